// Transcodes the video of one file through the transcode client and writes it to a new movie, printing the
// number of frames written. The benchmark script times the whole process, as it times the ffmpeg program.
#include <QCoreApplication>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <cstdio>

#include "Frameworks/XQVK/XQVKClipItem.h"
#include "Frameworks/XQVK/XQVKFourCC.h"
#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Frameworks/XQVK/XQVKMovieWriter.h"
#include "Frameworks/XQVKTranscode/XQVKTranscodeClient.h"
#include "Platform/UserDefaults.h"

namespace {

// Writes what comes back, as the video channel does: on the delegate's queue, into a writer track.
class Writer : public XQVKTranscodeClientDelegate {
public:
    explicit Writer(XQVKMovieWriterTrackPtr track) : track_(std::move(track)) {}
    void returnOneSampleFromTranscodeWithFormat(const XQVKSampleDataPtr& sample,
                                                const XQVKVideoDescriptionPtr& format) override {
        if (!track_->writeSampleDescription(sample, format)) failed = true;
        ++received;
    }
    void finalFrameTranscoded() override {
        track_->finishWriting();
        done = true;
    }
    void returnedError(const Platform::ErrorRef& error) override {
        std::fprintf(stderr, "error: %s\n", qPrintable(error->localizedDescription()));
        failed = true;
    }

    std::atomic<int> received{0};
    std::atomic<bool> done{false};
    std::atomic<bool> failed{false};

private:
    XQVKMovieWriterTrackPtr track_;
};

int fail(const Platform::ErrorRef& error, const char* fallback) {
    std::fprintf(stderr, "error: %s\n", error ? qPrintable(error->localizedDescription()) : fallback);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: transcode_bench <source> <four-character code> <output.mov>\n");
        return 2;
    }
    // One conversion at a time: the codecs get the machine's cores, as the ffmpeg program's do.
    Platform::UserDefaults::standard().registerDefaults({{QStringLiteral("maxThreadCount"), 1}});
    Platform::ErrorRef error;
    auto reader = XQVKMovieReader::movieReaderForSourceClip(
        XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1]))), &error);
    XQVKMovieReaderTrackPtr input = reader ? reader->findTrackOfType(kXQVKMediaTypeVideo) : nullptr;
    if (!input) return fail(error, "the source has no video track");
    auto movie = XQVKMovieWriter::writerOfTypeWithPath(0, QString::fromLocal8Bit(argv[3]), &error);
    if (!movie) return fail(error, "the output cannot be made");

    auto queue = Platform::DispatchQueue::serial(QStringLiteral("bench delegate"));
    Writer writer(movie->newMovieTrackOfType(kXQVKMediaTypeVideo));
    XQVKTranscodeClient client(nullptr, nullptr,
                               {{kOutputVideoCodecKey, FourCCFromNSString(QString::fromLatin1(argv[2]))}});
    client.setDelegateWithQueue(&writer, queue);
    int sent = 0;
    while (true) {
        auto [sample, description] = input->retrieveNextSample();
        if (!sample) break;
        // The video channel's in-flight limit for long-GOP output.
        while (sent - writer.received > 500 && !writer.failed) QThread::usleep(200);
        client.enqueueOneSampleForTranscodeWithFormatOptions(sample, description, {});
        ++sent;
    }
    client.flushFramesAndFinish();
    while (!writer.done) QThread::usleep(500);
    const bool finished = movie->finishMovie();
    std::printf("%d\n", int(writer.received));
    return writer.failed || !finished || input->lastError() ? 1 : 0;
}
