// Helpers of the OP-Atom writer's tests: hand-made descriptions and samples, the writer for a path, and the
// capture of what the process writes to standard output and standard error.
#pragma once

#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "Frameworks/XQVK/XQVKMediaDescription.h"
#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Frameworks/XQVK/XQVKMovieWriter.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "plugins/opatom_writer/XQVKMXFOPAtomMovieWriterAMT.h"
#include "tests/support/MediaMaker.h"

namespace OPAtomTest {

using WriterPtr = std::shared_ptr<XQVKMXFOPAtomMovieWriterAMT>;

// A DNxHR LB clip at 320 x 180 with the given number of mono 24-bit 48 kHz sound tracks, made with ffmpeg.
inline TestSupport::ClipSpec dnxhrClip(int frames, int soundTracks,
                                       const QString& rate = QStringLiteral("24000/1001")) {
    TestSupport::ClipSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.rate = rate;
    spec.videoCodec = "dnxhd";
    spec.extraArgs = {"-profile:v", "dnxhr_lb"};
    spec.frames = frames;
    spec.audioChannels = 1;
    spec.audioTracks = soundTracks;
    spec.audioCodec = "pcm_s24le";
    return spec;
}

// The registered writer of output type 2 for the path.
inline WriterPtr writerFor(const QString& path, Platform::ErrorRef* error = nullptr) {
    return std::dynamic_pointer_cast<XQVKMXFOPAtomMovieWriterAMT>(
        XQVKMovieWriter::writerOfTypeWithPath(2, path, error));
}

// A DNxHR picture description at 24000/1001.
inline XQVKVideoDescriptionPtr dnxDescription(int width = 1920, int height = 1080) {
    auto video = std::make_shared<XQVKVideoDescription>();
    video->setCodec(XQVKFourCC("AVdh"));
    video->setTimeScale(24000);
    video->setSampleDuration(1001);
    video->setEncodedSize(QSizeF(width, height));
    video->setDisplaySize(QSizeF(width, height));
    video->setVideoFrameRate(kXQVKFrameRate23_976);
    return video;
}

// Packed little-endian integer PCM.
inline XQVKAudioDescriptionPtr pcmDescription(uint32_t channels = 1, double rate = 48000, uint32_t bits = 24) {
    auto audio = std::make_shared<XQVKAudioDescription>();
    AudioStreamBasicDescription asbd;
    asbd.mSampleRate = rate;
    asbd.mFormatID = kAudioFormatLinearPCM;
    asbd.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
    asbd.mBitsPerChannel = bits;
    asbd.mChannelsPerFrame = channels;
    asbd.mBytesPerFrame = asbd.mBytesPerPacket = bits / 8 * channels;
    asbd.mFramesPerPacket = 1;
    audio->setAsbd(asbd);
    audio->setTimeScale(int32_t(rate));
    audio->setSampleDuration(1);
    return audio;
}

inline XQVKSampleDataPtr bytes(qsizetype size, char fill = '\0') {
    return std::make_shared<XQVKSampleData>(QByteArray(size, fill));
}

// What the process wrote to its standard output and standard error while the block ran.
struct CapturedOutput {
    QByteArray standardOutput;
    QByteArray standardError;
};

inline CapturedOutput captureOutput(const std::function<void()>& block) {
    QTemporaryFile out, err;
    out.open();
    err.open();
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = dup(STDOUT_FILENO), savedErr = dup(STDERR_FILENO);
    dup2(out.handle(), STDOUT_FILENO);
    dup2(err.handle(), STDERR_FILENO);
    block();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, STDOUT_FILENO);
    dup2(savedErr, STDERR_FILENO);
    close(savedOut);
    close(savedErr);
    QFile outRead(out.fileName()), errRead(err.fileName());
    outRead.open(QIODevice::ReadOnly);
    errRead.open(QIODevice::ReadOnly);
    return {outRead.readAll(), errRead.readAll()};
}

// The first picture and the first sound sample of a clip, each with its description.
struct FirstSamples {
    XQVKSampleDataPtr frame;
    XQVKMediaDescriptionPtr frameDescription;
    XQVKSampleDataPtr audio;
    XQVKMediaDescriptionPtr audioDescription;
};

inline FirstSamples firstSamplesOf(const XQVKMovieReaderPtr& reader) {
    FirstSamples first;
    if (!reader) return first;
    std::tie(first.frame, first.frameDescription) = reader->findTrackOfType(kXQVKMediaTypeVideo)->retrieveNextSample();
    std::tie(first.audio, first.audioDescription) = reader->findTrackOfType(kXQVKMediaTypeSound)->retrieveNextSample();
    return first;
}

using Names = std::vector<std::string>;

// The names in a folder, sorted.
inline Names entriesOf(const QString& folder) {
    Names names;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        names.push_back(name.toStdString());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace OPAtomTest
