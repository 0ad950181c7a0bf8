// One source audio track as a stream of canonical frames (32-bit float, one plane per channel, at the
// canonical rate), asked for by absolute frame number. It pulls samples from the reader track as far as a
// request needs, decodes them with the kit's audio converter and keeps the decoded frames in a ring buffer.
// Not synchronised: every call comes from one serial queue.
#pragma once

#include <memory>
#include <optional>

#include "Frameworks/XQVK/XQVKAudioConverter.h"
#include "Frameworks/XQVK/XQVKAudioUtilities.h"
#include "Frameworks/XQVK/XQVKMovieReader.h"

// Frames a ring buffer of the audio path holds beyond one second: a source sample or an encoder packet.
inline constexpr uint32_t kXQVanoAudioRingSlackFrames = 8192;

class XQVanoAudioConverterTrackInput {
public:
    // initWithInputTrack:.
    explicit XQVanoAudioConverterTrackInput(XQVKMovieReaderTrackPtr inputTrack);
    ~XQVanoAudioConverterTrackInput();

    const XQVKMovieReaderTrackPtr& inputTrack() const { return inputTrack_; }
    const XQVKAudioDescriptionPtr& audioDescription() const { return audioDescription_; }
    uint32_t channelCount() const { return inputASBD_.mChannelsPerFrame; }
    const CAStreamBasicDescription& inputASBD() const { return inputASBD_; }
    const CAStreamBasicDescription& canonicalASBD() const { return canonicalASBD_; }

    static bool canDecodeFormat(AudioFormatID format);
    // Where the track's sound starts on the movie's time line, in seconds (before zero for sound that starts
    // before the first picture); nothing when the track has no timed sample. Leaves the track at its start.
    static std::optional<double> soundStartSeconds(const XQVKMovieReaderTrackPtr& track);
    // Prepares decoding to the canonical format (its channel count replaced by the track's). False when the
    // track cannot be decoded: no decoder, Apple Lossless without its magic cookie, a description that
    // cannot be used; lastError() says why.
    bool setUpAUGraph(const CAStreamBasicDescription& canonical);
    // Fills the list's planes (the track's channels) with `sampleCount` canonical frames from `startTime`,
    // fewer at the end of the track; each plane's byte size says how many (0 past the end).
    void refillBufferQueue(CABufferList& list, int64_t startTime, uint32_t sampleCount);
    // A list of planes for the format with room for that many frames.
    static std::unique_ptr<CABufferList> allocateBuffer(const CAStreamBasicDescription& format,
                                                        uint32_t capacityFrames);

    // Why set-up failed, or why the track ended early (a read or decoding error); null otherwise.
    Platform::ErrorRef lastError() const { return lastError_; }
    int64_t writeSampleLocation() const { return writeSampleLocation_; }
    int64_t readSampleLocation() const { return readSampleLocation_; }

private:
    // Stores decoded planes at writeSampleLocation(), keeping every frame from `oldestNeeded` on.
    bool storeDecoded(std::vector<std::vector<float>>& planes, int64_t oldestNeeded);
    // A decoder gives whole packets: the encoder's padding at the end of the last one (AAC fills it to 1024
    // frames) lies beyond the end of the track as its samples' times say (the source's edit list), and is
    // never handed out.
    void noteSampleEnd(const XQVKSampleData& sample);
    int64_t deliverableEnd() const;
    // Drops from the front of freshly decoded planes what the samples said lies before the track's start. The
    // count is kept across samples: a decoder may give a sample's sound only with a later one.
    void leaveOutTrimmedFrames(std::vector<std::vector<float>>& planes);
    // Drops from the back of a sample's freshly decoded planes (`decodedFrames` of them before the front was
    // trimmed) what lies after its end: what it said lies after the end of its piece of the track (an out point),
    // and the padding a short last packet decodes to beyond its duration. The decoders read here give a sample's
    // sound with that sample.
    void leaveOutFramesAfterEnd(const XQVKSampleData& sample, size_t decodedFrames,
                                std::vector<std::vector<float>>& planes);

    const XQVKMovieReaderTrackPtr inputTrack_;
    XQVKAudioDescriptionPtr audioDescription_;
    CAStreamBasicDescription inputASBD_;
    CAStreamBasicDescription canonicalASBD_;
    XQVKAudioConverterPtr inputAudioConverter_;
    CARingBuffer ringBuffer_;
    int64_t writeSampleLocation_ = 0;
    int64_t readSampleLocation_ = 0;
    bool ended_ = false;
    // The end of the samples read so far, in canonical frames from the first; none when a sample came
    // without its times.
    std::optional<int64_t> samplesEnd_ = 0;
    std::optional<double> firstSampleSeconds_;
    int64_t framesToLeaveOut_ = 0;
    int64_t previousSampleDuration_ = 0;
    Platform::ErrorRef lastError_;
};
