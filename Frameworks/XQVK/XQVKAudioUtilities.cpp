/*
 * Does the arithmetic behind planar float conversion: stream formats, buffer lists, a ring buffer
 * of planes and a gain matrix mixer. A format decides how many buffers a list gets and how many
 * channels each one carries. The ring buffer takes frames out of such a list in store and gives
 * them back in fetch, both addressed on one running time line of frame numbers. The mapper has to
 * be opened before its downmix matrix can be built, and mix then applies whatever gains the matrix
 * holds at that moment. The mapper reports failures with the ring buffer's error codes.
 */
#include "Frameworks/XQVK/XQVKAudioUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Frameworks/XQVK/XQVKFFmpegBridge.h"

CAStreamBasicDescription CAStreamBasicDescription::canonicalFloatPlanar(double sampleRate, uint32_t channels) {
    CAStreamBasicDescription format;
    format.mSampleRate = sampleRate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
    // Packet and frame sizes describe a single plane, so they stay at 4 bytes whatever the channel
    // count is.
    format.mBytesPerPacket = 4;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = 4;
    format.mChannelsPerFrame = channels;
    format.mBitsPerChannel = 32;
    return format;
}

QString CAStreamBasicDescription::invalidReason() const {
    if (mChannelsPerFrame == 0) return QStringLiteral("The audio format has no channels.");
    // The negated comparison also catches NaN, which fails every comparison; infinity passes it
    // and is caught by isfinite.
    if (!(mSampleRate > 0) || !std::isfinite(mSampleRate))
        return QStringLiteral("The audio format has no sample rate.");
    if (isPCM() && (mBytesPerFrame == 0 || mBitsPerChannel == 0 || mFramesPerPacket != 1))
        return QStringLiteral("The linear PCM format has no frame size.");
    return QString();
}

CAStreamBasicDescription CAStreamBasicDescription::withChannels(uint32_t channels) const {
    CAStreamBasicDescription copy = *this;
    // Formats other than PCM keep their sizes, and a channel count of zero must not reach the
    // division below.
    if (isPCM() && mChannelsPerFrame > 0) {
        const uint32_t bytesPerSample =
            isInterleaved() ? mBytesPerFrame / mChannelsPerFrame : mBytesPerFrame;  // a plane holds one
        // Interleaved 16-bit stereo has 4 bytes per frame, so 2 per sample, and becomes 12 for six
        // channels. A planar float format stays at 4.
        copy.mBytesPerFrame = isInterleaved() ? bytesPerSample * channels : bytesPerSample;
        copy.mBytesPerPacket = copy.mBytesPerFrame * copy.mFramesPerPacket;
    }
    copy.mChannelsPerFrame = channels;
    return copy;
}

// MARK: - Buffer lists

std::unique_ptr<CABufferList> CABufferList::allocate(const QString& name, const CAStreamBasicDescription& format,
                                                     uint32_t capacityBytes) {
    // Interleaved stereo gives one buffer of 2 channels, planar stereo gives two buffers of 1
    // channel.
    const uint32_t streams = format.numberChannelStreams();
    return allocate(name, streams, streams == 1 ? format.mChannelsPerFrame : 1, capacityBytes);
}

std::unique_ptr<CABufferList> CABufferList::allocate(const QString& name, uint32_t count, uint32_t channelsPerBuffer,
                                                     uint32_t capacityBytes) {
    auto list = std::make_unique<CABufferList>();
    list->name_ = name;
    list->capacity_ = capacityBytes;
    list->storage_.resize(count);
    list->buffers_.resize(count);
    for (uint32_t index = 0; index < count; ++index) {
        // Floats are read from these bytes, so each buffer is kept zeroed and aligned by its vector.
        list->storage_[index].assign(capacityBytes, 0);
        // The pointer is taken only after assign has given the vector its final size, since a
        // later reallocation would leave mData dangling.
        list->buffers_[index] = AudioBuffer{channelsPerBuffer, capacityBytes, list->storage_[index].data()};
    }
    return list;
}

// storage_ stays empty here, so destroying the view frees none of the borrowed sample memory.
CABufferList CABufferList::view(std::vector<AudioBuffer> buffers, uint32_t capacityBytes) {
    CABufferList list;
    list.buffers_ = std::move(buffers);
    list.capacity_ = capacityBytes;
    return list;
}

// Needed before a list is filled again, because fetch and mix shrink mDataByteSize to what they
// wrote. The sample bytes themselves are left as they are.
void CABufferList::reset(uint32_t channelsPerBuffer) {
    for (AudioBuffer& buffer : buffers_) {
        buffer.mNumberChannels = channelsPerBuffer;
        buffer.mDataByteSize = capacity_;
    }
}

// MARK: - Ring buffer

void CARingBuffer::allocate(uint32_t numberBuffers, uint32_t bytesPerFrame, uint32_t capacityFrames) {
    bytesPerFrame_ = bytesPerFrame;
    capacity_ = capacityFrames;
    // Left as it comes: a frame is only ever fetched after it was stored (a gap is stored as silence), and
    // memory nobody writes costs nothing.
    planes_.clear();
    for (uint32_t index = 0; index < numberBuffers; ++index)
        planes_.push_back(std::make_unique_for_overwrite<uint8_t[]>(size_t(bytesPerFrame) * capacityFrames));
    // Equal start and end mean that no frames are held.
    start_ = end_ = 0;
}

void CARingBuffer::reserve(uint32_t capacityFrames) {
    // The ring only grows; a smaller request keeps the present capacity and contents.
    if (capacityFrames <= capacity_) return;
    CARingBuffer larger;
    larger.allocate(uint32_t(planes_.size()), bytesPerFrame_, capacityFrames);
    const uint32_t held = uint32_t(end_ - start_);
    for (uint32_t index = 0; index < planes_.size(); ++index) {
        // Frame f sits at f modulo the capacity, so the held run is copied over to its new places.
        int64_t frame = start_;
        // Each round stops at the end of the new ring, while copyOut handles the wrap in the old
        // one. Growing from 4 to 6 with frames 2 to 5 held, one run of 4 goes to offset 2, read
        // from old offsets 2, 3, 0 and 1.
        for (uint32_t left = held; left > 0;) {
            const uint32_t offset = uint32_t(frame % capacityFrames);
            const uint32_t run = std::min(left, capacityFrames - offset);
            copyOut(index, larger.planes_[index].get() + size_t(offset) * bytesPerFrame_, frame, run);
            frame += run;
            left -= run;
        }
    }
    // Frame numbers survive the move, so callers go on fetching with the times they already use.
    larger.start_ = start_;
    larger.end_ = end_;
    *this = std::move(larger);
}

// Writes one plane, or silence when source is null. It neither checks nor moves the held range;
// store does both.
void CARingBuffer::copyIn(uint32_t buffer, const uint8_t* source, int64_t frame, uint32_t frames) {
    uint8_t* plane = planes_[buffer].get();
    while (frames > 0) {
        const uint32_t offset = uint32_t(frame % capacity_);
        // A run ends at the end of the plane and the next round goes on at offset 0. With capacity
        // 8, five frames from frame 6 are written as 2 at offset 6 and 3 at offset 0.
        const uint32_t run = std::min(frames, capacity_ - offset);
        if (source) {
            std::memcpy(plane + size_t(offset) * bytesPerFrame_, source, size_t(run) * bytesPerFrame_);
            source += size_t(run) * bytesPerFrame_;
        } else {
            std::memset(plane + size_t(offset) * bytesPerFrame_, 0, size_t(run) * bytesPerFrame_);
        }
        frame += run;
        frames -= run;
    }
}

// The mirror of copyIn. The caller must know that the frames are held, as nothing here tells stale
// or unwritten bytes from stored ones.
void CARingBuffer::copyOut(uint32_t buffer, uint8_t* target, int64_t frame, uint32_t frames) const {
    const uint8_t* plane = planes_[buffer].get();
    while (frames > 0) {
        const uint32_t offset = uint32_t(frame % capacity_);
        const uint32_t run = std::min(frames, capacity_ - offset);
        std::memcpy(target, plane + size_t(offset) * bytesPerFrame_, size_t(run) * bytesPerFrame_);
        target += size_t(run) * bytesPerFrame_;
        frame += run;
        frames -= run;
    }
}

int CARingBuffer::store(const CABufferList& list, uint32_t frames, int64_t startTime) {
    if (frames == 0) return noError;
    // A negative time would give a negative remainder in the offset calculation and so an index
    // outside the plane.
    if (capacity_ == 0 || startTime < 0 || list.numberBuffers() < planes_.size()) return badArguments;
    if (frames > capacity_) return tooMuch;
    // All buffers are checked before anything is written, so a refused store leaves the ring
    // unchanged.
    for (uint32_t index = 0; index < planes_.size(); ++index) {
        if (list.buffer(index).mDataByteSize < uint64_t(frames) * bytesPerFrame_) return badArguments;
    }
    if (startTime < end_) {
        // Storing again over held frames (a rewind) starts the buffer over there.
        start_ = end_ = startTime;
    } else if (startTime > end_) {
        // Silence beyond one capacity would only overwrite itself. With capacity 8 and frames up
        // to 4 held, a store at 6 writes 2 silent frames; a store at 100 writes 8, from 92 to 99.
        const int64_t gap = std::min<int64_t>(startTime - end_, capacity_);
        for (uint32_t index = 0; index < planes_.size(); ++index)
            copyIn(index, nullptr, startTime - gap, uint32_t(gap));
        // An empty ring has no older frames to keep, so its range begins with the silence just
        // written.
        if (start_ == end_) start_ = startTime - gap;
    }
    for (uint32_t index = 0; index < planes_.size(); ++index)
        copyIn(index, static_cast<const uint8_t*>(list.buffer(index).mData), startTime, frames);
    end_ = startTime + frames;
    // Frames older than one capacity have been overwritten. With capacity 8 and an end of 11, the
    // oldest frame held is 3.
    start_ = std::max(start_, end_ - int64_t(capacity_));
    return noError;
}

// Fetching does not consume: the held range stays as it is, and the same frames can be fetched
// again until later stores overwrite them or a rewind drops them.
int CARingBuffer::fetch(CABufferList& list, uint32_t frames, int64_t startTime) const {
    if (list.numberBuffers() < planes_.size()) return badArguments;
    if (frames == 0) {
        for (AudioBuffer& buffer : list.buffers()) buffer.mDataByteSize = 0;
        return noError;
    }
    // The whole range must be held; there is no partial fetch. With frames 3 to 10 held, 4 frames
    // from 8 are refused because they would end at 12, past the end of 11.
    if (startTime < start_ || startTime + frames > end_) return cpuOverload;
    if (uint64_t(frames) * bytesPerFrame_ > list.capacityBytes()) return tooMuch;
    for (uint32_t index = 0; index < planes_.size(); ++index) {
        AudioBuffer& buffer = list.buffer(index);
        copyOut(index, static_cast<uint8_t*>(buffer.mData), startTime, frames);
        buffer.mDataByteSize = frames * bytesPerFrame_;
    }
    return noError;
}

// MARK: - Channel mapper

CAChannelMapper::CAChannelMapper(const CAStreamBasicDescription& source, const CAStreamBasicDescription& target,
                                 const CAAudioChannelLayout& sourceLayout, const CAAudioChannelLayout& targetLayout)
    : sourceLayout_(sourceLayout),
      targetLayout_(targetLayout),
      inputs_(source.mChannelsPerFrame),
      outputs_(target.mChannelsPerFrame) {}

int CAChannelMapper::openMixer(double sampleRate) {
    if (inputs_ == 0 || outputs_ == 0 || !(sampleRate > 0)) return CARingBuffer::badArguments;
    // All gains start at zero, so mix gives silence until a downmix or a plain gain is set.
    matrix_.assign(size_t(inputs_) * outputs_, 0.0f);
    open_ = true;
    return 0;
}

namespace {

// Where a speaker sits for a stereo downmix: its gain into the left and the right output.
std::pair<float, float> stereoGains(AVChannel channel) {
    constexpr float kSide = float(M_SQRT1_2);
    switch (channel) {
        case AV_CHAN_FRONT_LEFT:
        case AV_CHAN_STEREO_LEFT:
        case AV_CHAN_WIDE_LEFT:
        case AV_CHAN_TOP_FRONT_LEFT:
            return {1.0f, 0.0f};
        case AV_CHAN_FRONT_RIGHT:
        case AV_CHAN_STEREO_RIGHT:
        case AV_CHAN_WIDE_RIGHT:
        case AV_CHAN_TOP_FRONT_RIGHT:
            return {0.0f, 1.0f};
        case AV_CHAN_FRONT_LEFT_OF_CENTER:
        case AV_CHAN_SIDE_LEFT:
        case AV_CHAN_BACK_LEFT:
        case AV_CHAN_SURROUND_DIRECT_LEFT:
        case AV_CHAN_TOP_BACK_LEFT:
            return {kSide, 0.0f};
        case AV_CHAN_FRONT_RIGHT_OF_CENTER:
        case AV_CHAN_SIDE_RIGHT:
        case AV_CHAN_BACK_RIGHT:
        case AV_CHAN_SURROUND_DIRECT_RIGHT:
        case AV_CHAN_TOP_BACK_RIGHT:
            return {0.0f, kSide};
        case AV_CHAN_FRONT_CENTER:
        case AV_CHAN_BACK_CENTER:
        case AV_CHAN_TOP_CENTER:
        case AV_CHAN_TOP_FRONT_CENTER:
        case AV_CHAN_TOP_BACK_CENTER:
            return {kSide, kSide};
        // The low frequency channels are known speakers with zero gain, which drops them from the
        // downmix instead of treating them as unplaced.
        case AV_CHAN_LOW_FREQUENCY:
        case AV_CHAN_LOW_FREQUENCY_2:
            return {0.0f, 0.0f};
        default:
            // No real gain is negative, so the caller can recognise this case by testing the left
            // value alone.
            return {-1.0f, -1.0f};  // not a known speaker
    }
}

}  // namespace

int CAChannelMapper::configureMixerForDownmix() {
    if (!open_) return CARingBuffer::badArguments;
    if (sourceLayout_.numberChannels() == 0 || targetLayout_.numberChannels() == 0) return CARingBuffer::badArguments;
    // stereoGains yields exactly one left and one right gain, so no other output count can be
    // filled.
    if (outputs_ != 2) return CARingBuffer::badArguments;
    AVChannelLayout in{};
    // Channels of unknown order have no speaker to place them by, however many there are.
    const bool placed = XQVKSetChannelLayoutForTag(&in, sourceLayout_.tag(), int(inputs_));
    matrix_.assign(size_t(inputs_) * outputs_, 0.0f);
    for (uint32_t input = 0; input < inputs_; ++input) {
        auto [left, right] = placed ? stereoGains(av_channel_layout_channel_from_index(&in, input))
                                    : std::pair<float, float>{-1.0f, -1.0f};
        if (left < 0 && inputs_ == 1) {
            // A lone channel plays in the middle.
            left = right = float(M_SQRT1_2);
        } else if (left < 0) {
            // A channel of unknown position goes to the side of its index, as in a run of stereo pairs.
            left = input % 2 == 0 ? 1.0f : 0.0f;
            right = 1.0f - left;
        }
        matrix_[size_t(input) * outputs_] = left;
        matrix_[size_t(input) * outputs_ + 1] = right;
    }
    av_channel_layout_uninit(&in);
    // Normalised so that inputs at full scale in phase cannot clip an output.
    float loudest = 0;
    for (uint32_t output = 0; output < outputs_; ++output) {
        float sum = 0;
        for (uint32_t input = 0; input < inputs_; ++input) sum += matrix_[size_t(input) * outputs_ + output];
        loudest = std::max(loudest, sum);
    }
    // One divisor for the whole matrix keeps the balance between left and right. Front left 1,
    // centre 0.707 and a left surround 0.707 add up to 2.414, so they become about 0.414, 0.293
    // and 0.293. Sums up to 1 are not raised.
    if (loudest > 1.0f) {
        for (float& gain : matrix_) gain /= loudest;
    }
    return 0;
}

void CAChannelMapper::resetMixerToGain(float gain) {
    matrix_.assign(size_t(inputs_) * outputs_, 0.0f);
    // Only the diagonal is set, up to the smaller count, so outputs without an input of their own
    // index stay silent.
    for (uint32_t channel = 0; channel < std::min(inputs_, outputs_); ++channel)
        matrix_[size_t(channel) * outputs_ + channel] = gain;
}

float CAChannelMapper::volume(uint32_t input, uint32_t output) const {
    // Out of range counts as no gain, so mix skips an input plane whose index has no matrix row.
    if (input >= inputs_ || output >= outputs_ || matrix_.empty()) return 0.0f;
    return matrix_[size_t(input) * outputs_ + output];
}

QString CAChannelMapper::matrixDescription() const {
    QString text;
    for (uint32_t input = 0; input < inputs_; ++input) {
        text += QStringLiteral("in %1:").arg(input);
        for (uint32_t output = 0; output < outputs_; ++output) text += QStringLiteral(" %1").arg(volume(input, output));
        text += QLatin1Char('\n');
    }
    return text;
}

int CAChannelMapper::mix(const std::vector<const float*>& inputPlanes, const std::vector<uint32_t>& inputIndex,
                         CABufferList& output, uint32_t frames) const {
    if (inputPlanes.size() != inputIndex.size() || output.numberBuffers() < outputs_) return CARingBuffer::badArguments;
    if (uint64_t(frames) * sizeof(float) > output.capacityBytes()) return CARingBuffer::tooMuch;
    for (uint32_t out = 0; out < outputs_; ++out) {
        float* target = output.plane(out);
        // Cleared first because the inputs are added up below. An input plane must therefore not
        // share memory with an output plane.
        std::fill(target, target + frames, 0.0f);
        for (size_t plane = 0; plane < inputPlanes.size(); ++plane) {
            const float gain = volume(inputIndex[plane], out);
            if (gain == 0.0f) continue;
            const float* source = inputPlanes[plane];
            for (uint32_t frame = 0; frame < frames; ++frame) target[frame] += gain * source[frame];
        }
        output.buffer(out).mDataByteSize = frames * uint32_t(sizeof(float));
    }
    return 0;
}
