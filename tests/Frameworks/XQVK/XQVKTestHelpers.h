// Helpers of the kit's tests: fixture clips as clip items, reading whole tracks, and copying a reader's
// tracks into a writer the way the conversion pipeline does (one thread per track).
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <thread>
#include <vector>

#include "Frameworks/XQVK/XQMetadata.h"
#include "Frameworks/XQVK/XQVKClipItem.h"
#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Frameworks/XQVK/XQVKMovieWriter.h"
#include "Frameworks/XQVK/XQVKTimeCodeDescription.h"
#include "tests/support/MediaMaker.h"

namespace KitTest {

inline XQVKClipItemPtr clipOf(const QString& path) { return XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(path)); }

// Packed little-endian integer PCM at 48 kHz.
inline XQVKAudioDescriptionPtr pcmOutput(uint32_t channels, uint32_t bits) {
    AudioStreamBasicDescription asbd;
    asbd.mSampleRate = 48000;
    asbd.mFormatID = kAudioFormatLinearPCM;
    asbd.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
    asbd.mBitsPerChannel = bits;
    asbd.mChannelsPerFrame = channels;
    asbd.mBytesPerFrame = asbd.mBytesPerPacket = channels * bits / 8;
    asbd.mFramesPerPacket = 1;
    auto description = std::make_shared<XQVKAudioDescription>();
    description->setAsbd(asbd);
    return description;
}

struct PulledTrack {
    std::vector<int64_t> pts;
    std::vector<int64_t> dts;
    std::vector<bool> keys;
    std::vector<bool> hidden;  // decoded only, not shown
    int64_t bytes = 0;
    int64_t end = 0;  // end of the last sample, in track units
};

inline PulledTrack pullAll(const XQVKMovieReaderTrackPtr& track) {
    PulledTrack pulled;
    while (true) {
        auto [sample, description] = track->retrieveNextSample();
        if (!sample) break;
        pulled.pts.push_back(description->pts());
        pulled.dts.push_back(description->dts());
        pulled.keys.push_back(sample->isKeyFrame());
        pulled.hidden.push_back(sample->doNotDisplay());
        pulled.bytes += sample->getSampleLength();
        pulled.end = std::max(pulled.end, description->pts() + description->sampleDuration());
    }
    return pulled;
}

// Copies every track of the reader into a new writer of the output type, each track from a thread of its
// own, with the reader's start timecode on a timecode track. Returns the writer's verdict and its error, or
// false with the reader's error when a track ended on one. `usedWriter`, when given, gets the writer.
inline bool remux(const XQVKMovieReaderPtr& reader, int32_t type, const QString& path, Platform::ErrorRef* error,
                  XQVKMovieWriterPtr* usedWriter = nullptr) {
    Platform::ErrorRef made;
    auto writer = XQVKMovieWriter::writerOfTypeWithPath(type, path, &made);
    if (usedWriter) *usedWriter = writer;
    if (!writer) {
        if (error) *error = made;
        return false;
    }
    writer->setMetadata(reader->metadata());
    std::vector<std::pair<XQVKMovieReaderTrackPtr, XQVKMovieWriterTrackPtr>> pairs;
    for (FourCharCode type : {kXQVKMediaTypeVideo, kXQVKMediaTypeSound}) {
        for (const auto& track : reader->findTracksOfType(type))
            pairs.emplace_back(track, writer->newMovieTrackOfType(type));
    }
    if (auto timecode =
            reader->metadata() ? reader->metadata()->getBestValueForCommonKeyInKeyspace("timecode") : nullptr) {
        if (auto output = writer->newMovieTrackOfType(kXQVKMediaTypeTimeCode)) {
            output->setTrackMediaDescription(timecode->metadataValue().value<XQVKTimeCodeDescriptionPtr>());
        }
    }
    std::vector<std::thread> threads;
    for (auto& [input, output] : pairs) {
        threads.emplace_back([input = input, output = output] {
            input->seekToTime(kCMTimeZero);
            while (true) {
                auto [sample, description] = input->retrieveNextSample();
                if (!sample || !output->writeSampleDescription(sample, description)) break;
            }
            output->finishWriting();
        });
    }
    for (auto& thread : threads) thread.join();
    const bool finished = writer->finishMovie();
    if (error) *error = writer->error();
    // A track that ended on a read error makes the copy incomplete, whatever the writer thinks of it.
    for (const auto& pair : pairs) {
        if (const Platform::ErrorRef failed = pair.first->lastError()) {
            if (error) *error = failed;
            return false;
        }
    }
    return finished;
}

}  // namespace KitTest
