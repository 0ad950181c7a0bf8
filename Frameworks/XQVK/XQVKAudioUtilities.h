// The kit's small audio helpers the pipeline's audio converters are built from: a checked stream description,
// a channel layout, lists of sample buffers (planes), a ring buffer of planes addressed by absolute frame
// number, and a channel mapper that mixes planes down to stereo. None of them is synchronised: each is used
// from one serial queue.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "Frameworks/XQVK/XQVKCoreAudioTypes.h"

// A stream description with the checks a converter needs before it divides by its fields.
class CAStreamBasicDescription : public AudioStreamBasicDescription {
public:
    CAStreamBasicDescription() = default;
    CAStreamBasicDescription(const AudioStreamBasicDescription& asbd) : AudioStreamBasicDescription(asbd) {}

    // 32-bit float linear PCM, one plane per channel (flags float, packed, non-interleaved).
    static CAStreamBasicDescription canonicalFloatPlanar(double sampleRate, uint32_t channels);

    bool isPCM() const { return mFormatID == kAudioFormatLinearPCM; }
    bool isInterleaved() const { return !(mFormatFlags & kAudioFormatFlagIsNonInterleaved); }
    // Planes a buffer list of this format has: one per channel when non-interleaved, else one.
    uint32_t numberChannelStreams() const { return isInterleaved() ? 1 : mChannelsPerFrame; }
    // Why the description cannot be used for conversion (no channels, no sample rate, PCM without a frame
    // size); empty when it can.
    QString invalidReason() const;
    // The same copy with another channel count; PCM frame and packet sizes follow it.
    CAStreamBasicDescription withChannels(uint32_t channels) const;
};

// A channel layout: a layout tag and the channel count it is for.
class CAAudioChannelLayout {
public:
    CAAudioChannelLayout() = default;
    CAAudioChannelLayout(AudioChannelLayoutTag tag, uint32_t channels) : tag_(tag), channels_(channels) {}
    // The layout a tag stands for, with the tag's own channel count.
    static CAAudioChannelLayout fromTag(AudioChannelLayoutTag tag) {
        return {tag, AudioChannelLayout_GetNumberOfChannels(tag)};
    }
    // A layout of unknown order with that many channels.
    static CAAudioChannelLayout unknown(uint32_t channels) {
        return {kAudioChannelLayoutTag_Unknown | (channels & 0xFFFFu), channels};
    }

    AudioChannelLayoutTag tag() const { return tag_; }
    uint32_t numberChannels() const { return channels_; }
    // A tag whose count names no channels or another count than the layout's is not a usable layout.
    bool isValid() const { return channels_ > 0 && AudioChannelLayout_GetNumberOfChannels(tag_) == channels_; }

private:
    static uint32_t AudioChannelLayout_GetNumberOfChannels(AudioChannelLayoutTag tag) { return tag & 0xFFFFu; }
    AudioChannelLayoutTag tag_ = 0;
    uint32_t channels_ = 0;
};

// One buffer of a list: its bytes, how many of them are valid, and how many interleaved channels they hold.
struct AudioBuffer {
    uint32_t mNumberChannels = 1;
    uint32_t mDataByteSize = 0;
    void* mData = nullptr;
};

// A list of buffers, owning its storage (made by allocate()) or borrowing another list's (a view).
class CABufferList {
public:
    CABufferList() = default;
    // One buffer of `capacityBytes` per channel stream of the format, each reset to its full capacity.
    static std::unique_ptr<CABufferList> allocate(const QString& name, const CAStreamBasicDescription& format,
                                                  uint32_t capacityBytes);
    // `count` buffers of `capacityBytes`, each holding `channelsPerBuffer` interleaved channels.
    static std::unique_ptr<CABufferList> allocate(const QString& name, uint32_t count, uint32_t channelsPerBuffer,
                                                  uint32_t capacityBytes);
    // A list over buffers of another list (which must outlive it); sizes written to it are its own.
    static CABufferList view(std::vector<AudioBuffer> buffers, uint32_t capacityBytes);

    const QString& name() const { return name_; }
    uint32_t numberBuffers() const { return uint32_t(buffers_.size()); }
    AudioBuffer& buffer(uint32_t index) { return buffers_[index]; }
    const AudioBuffer& buffer(uint32_t index) const { return buffers_[index]; }
    std::vector<AudioBuffer>& buffers() { return buffers_; }
    const std::vector<AudioBuffer>& buffers() const { return buffers_; }
    uint32_t capacityBytes() const { return capacity_; }
    // Every buffer back to one channel (or its own count) and its full capacity.
    void reset(uint32_t channelsPerBuffer = 1);
    float* plane(uint32_t index) { return static_cast<float*>(buffers_[index].mData); }
    const float* plane(uint32_t index) const { return static_cast<const float*>(buffers_[index].mData); }

private:
    QString name_;
    std::vector<AudioBuffer> buffers_;
    std::vector<std::vector<uint8_t>> storage_;
    uint32_t capacity_ = 0;
};

// Frames of a fixed number of planes stored and fetched by absolute frame number; holds the last
// `capacityFrames` frames stored.
class CARingBuffer {
public:
    enum Error : int { noError = 0, tooMuch = 3, cpuOverload = 4, badArguments = -50 };

    // Sets the shape; the contents are dropped.
    void allocate(uint32_t numberBuffers, uint32_t bytesPerFrame, uint32_t capacityFrames);
    // Makes room for at least that many frames, keeping the frames held.
    void reserve(uint32_t capacityFrames);
    uint32_t capacityFrames() const { return capacity_; }
    // Frames [startTime, startTime + frames) from the list's buffers. Stores must follow each other without
    // gaps (a gap is filled with silence); a store of more frames than the capacity is refused.
    int store(const CABufferList& list, uint32_t frames, int64_t startTime);
    // Frames [startTime, startTime + frames) into the list's buffers, setting each buffer's byte size to
    // frames × bytes per frame (0 for no frames). Frames no longer or not yet held are refused.
    int fetch(CABufferList& list, uint32_t frames, int64_t startTime) const;
    int64_t startTime() const { return start_; }
    int64_t endTime() const { return end_; }

private:
    void copyIn(uint32_t buffer, const uint8_t* source, int64_t frame, uint32_t frames);
    void copyOut(uint32_t buffer, uint8_t* target, int64_t frame, uint32_t frames) const;

    std::vector<std::unique_ptr<uint8_t[]>> planes_;
    uint32_t bytesPerFrame_ = 0;
    uint32_t capacity_ = 0;
    int64_t start_ = 0;
    int64_t end_ = 0;
};

// Mixes float planes of one layout into float planes of another with a gain matrix (a matrix mixer). The
// downmix matrix follows the usual coefficients (centre and surrounds at -3 dB, no LFE), normalised so that
// no output can clip.
class CAChannelMapper {
public:
    CAChannelMapper(const CAStreamBasicDescription& source, const CAStreamBasicDescription& target,
                    const CAAudioChannelLayout& sourceLayout, const CAAudioChannelLayout& targetLayout);

    // Prepares the mixer at a sample rate; 0 on success.
    int openMixer(double sampleRate);
    // The downmix matrix from the layouts; non-zero when the layouts cannot be mixed (the matrix is then
    // left empty).
    int configureMixerForDownmix();
    // Every input to the output of its own index (inputs past the outputs are left out), at the gain.
    void resetMixerToGain(float gain);
    // Gain from input to output.
    float volume(uint32_t input, uint32_t output) const;
    uint32_t inputChannels() const { return inputs_; }
    uint32_t outputChannels() const { return outputs_; }
    // The matrix as text, one line per input.
    QString matrixDescription() const;

    // Mixes `frames` frames of the listed input planes (inputIndex[i] is the matrix row of input plane i)
    // into the output list's planes, setting their byte sizes. 0 on success.
    int mix(const std::vector<const float*>& inputPlanes, const std::vector<uint32_t>& inputIndex, CABufferList& output,
            uint32_t frames) const;

private:
    CAAudioChannelLayout sourceLayout_;
    CAAudioChannelLayout targetLayout_;
    uint32_t inputs_ = 0;
    uint32_t outputs_ = 0;
    bool open_ = false;
    std::vector<float> matrix_;  // inputs_ rows of outputs_ gains
};
