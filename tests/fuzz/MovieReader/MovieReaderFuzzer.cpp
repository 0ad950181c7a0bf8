// Feeds arbitrary bytes to the kit's movie reader as a file: opening it, reading every track to its end,
// seeking each to the middle and reading on. A finding is a crash, a sanitizer report, a hang, or a reader
// that hands out a negative length, decoding times that do not rise or a negative sample duration.
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <cstdint>
#include <cstdlib>

extern "C" {
#include <libavutil/log.h>
}

#include "Frameworks/XQVK/XQVKFFmpegBridge.h"
#include "Frameworks/XQVK/XQVKMovieReader.h"

namespace {

// Enough samples to pass every structure a small input can declare, few enough to keep each run short.
constexpr int kMostSamplesPerTrack = 2000;

void readTrack(const XQVKMovieReaderTrackPtr& track) {
    int64_t lastDts = kXQVKNoTimestamp;
    for (int count = 0; count < kMostSamplesPerTrack; ++count) {
        auto [sample, description] = track->retrieveNextSample();
        if (!sample) return;
        if (!description || description->dts() <= lastDts || sample->duration() < 0) std::abort();
        lastDts = description->dts();
    }
}

QString inputPath() {
    static const QString path = QDir::temp().filePath(QStringLiteral("movie-reader-fuzz-%1").arg(getpid()));
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader's user defaults go to a folder of the fuzzer's own, never a real profile.
    qputenv("VELLORIN_CONFIG_DIR", QDir::temp().filePath(QStringLiteral("movie-reader-fuzz-config")).toUtf8());
    XQVKConfigureFFmpegLogging();
    av_log_set_level(AV_LOG_QUIET);  // at fuzzing speed FFmpeg's complaints are only noise
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QFile file(inputPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();

    auto reader =
        XQVKMovieReader::movieReaderForSourceClip(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(file.fileName())));
    if (!reader) return 0;
    if (CMTIME_IS_NUMERIC(reader->movieDuration()) && reader->movieDuration().value < 0) std::abort();
    for (const auto& track : reader->tracks()) {
        if (track->trackDuration() < 0) std::abort();
        readTrack(track);
        track->seekToTime(CMTimeMake(track->trackDuration() / 2, track->timeScale()));
        readTrack(track);
    }
    return 0;
}
