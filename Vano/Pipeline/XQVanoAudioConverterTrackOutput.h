// Encodes canonical audio (32-bit float planes) into one output track's format and writes it to the writer
// track. Frames handed in wait in a ring buffer until one second (linear PCM) or one packet (compressed) has
// gathered; finishWriting() drains the rest and finishes the track. For AAC it sets the bit rate asked for
// and gives the output format the encoder's configuration as an "esds" atom. Not synchronised: every call
// comes from the audio channel converter's queue.
#pragma once

#include <memory>

#include "Frameworks/XQVK/XQVKAudioConverter.h"
#include "Frameworks/XQVK/XQVKAudioUtilities.h"
#include "Frameworks/XQVK/XQVKMovieWriter.h"
#include "Platform/Dispatch.h"

class XQVanoAudioConverterTrackOutput {
public:
    // initWithOutputTrack:.
    explicit XQVanoAudioConverterTrackOutput(XQVKMovieWriterTrackPtr outputTrack);
    ~XQVanoAudioConverterTrackOutput();

    const XQVKMovieWriterTrackPtr& outputTrack() const { return outputTrack_; }
    // Copied on assignment.
    XQVKAudioDescriptionPtr outputFormat() const { return outputFormat_; }
    void setOutputFormat(const XQVKAudioDescriptionPtr& format);
    // In units of the output sample rate.
    int64_t currentPts() const { return currentPts_; }
    void setCurrentPts(int64_t pts) { currentPts_ = pts; }
    const CAStreamBasicDescription& canonicalASBD() const { return canonicalASBD_; }

    static bool canDecodeFormat(AudioFormatID format);
    // Creates the encoder and the buffers. False, with lastError(), when the encoder cannot be made: the
    // caller must not start writing what would then be lost.
    bool setupWithCanonicalFormat(const CAStreamBasicDescription& canonical);
    // Stores the list's frames (its planes beyond the canonical channels are left out; missing ones are
    // silence) and encodes and writes what the threshold allows. False when storing, encoding or writing
    // failed.
    bool writeBufferList(const CABufferList* list, bool forceOutput = false);
    // Encodes and writes everything buffered, then finishes the writer track. False when that failed.
    bool finishWriting();

    Platform::ErrorRef lastError() const { return lastError_; }
    int64_t writeSampleLocation() const { return writeSampleLocation_; }
    int64_t readSampleLocation() const { return readSampleLocation_; }
    uint32_t maxOutputBufferSize() const { return maxOutputBufferSize_; }

private:
    // Canonical frames gathered before the encoder runs: one second of output for linear PCM, one packet for
    // a compressed format.
    double thresholdFrames() const;
    bool writePackets(const std::vector<XQVKAudioPacket>& packets);

    const XQVKMovieWriterTrackPtr outputTrack_;
    XQVKAudioDescriptionPtr outputFormat_;
    int64_t currentPts_ = 0;
    CAStreamBasicDescription canonicalASBD_;
    CAStreamBasicDescription outputASBD_;
    XQVKAudioConverterPtr outputAudioConverter_;
    uint32_t maxOutputBufferSize_ = 0;
    std::unique_ptr<CABufferList> readbackBuffer_;
    std::unique_ptr<CABufferList> silence_;
    CARingBuffer ringBuffer_;
    int64_t writeSampleLocation_ = 0;
    int64_t readSampleLocation_ = 0;
    bool finished_ = false;
    Platform::ErrorRef lastError_;
    const Platform::DispatchQueuePtr writingQueue_;
};
