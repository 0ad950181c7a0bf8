/*
 * Converts a track's compressed or PCM audio to 32-bit float planes, and float planes to
 * interleaved PCM or AAC packets, using FFmpeg's codecs and resampler. A converter is made for one
 * direction, and its State carries the codec, the resampler and the end-of-stream mark between
 * calls, so calls must come in stream order. Decoding runs from packet to codec to frame to
 * resampler to planes; encoding runs from planes to resampler, then straight to a PCM packet or
 * through a FIFO and the AAC encoder. The last samples come out only with drainDecoder, or encode
 * with null planes, after which no more input is taken.
 */
#include "Frameworks/XQVK/XQVKAudioConverter.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "Frameworks/XQVK/XQVKError.h"
#include "Frameworks/XQVK/XQVKFFmpeg.h"
#include "Frameworks/XQVK/XQVKFFmpegBridge.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

// swr_free wants the address of the pointer and clears it. Here that is the deleter's own
// parameter, since the unique_ptr is letting go of its pointer anyway.
struct SwrFree {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
using SwrContextPtr = std::unique_ptr<SwrContext, SwrFree>;

// Unlike swr_free, this call takes the pointer itself.
struct FifoFree {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
using AVAudioFifoPtr = std::unique_ptr<AVAudioFifo, FifoFree>;

// A sample rate as the resampler takes it, a ratio of whole numbers: {rate, 1} for a whole rate, else the nearest
// fraction whose denominator keeps both of the resampler's rates (this one's numerator, and the other rate times its
// denominator) within an int. Sound retimed with its pictures runs at such a rate (48000 × 24 / 29.97 =
// 38438.4 Hz); rounded to a whole one it would drift from the pictures by a sample every second or so.
std::pair<int64_t, int64_t> rateAsFraction(double rate, int otherRate) {
    // For an other rate of 48000 this is 2147483647 / 48000 = 44739, the largest denominator whose
    // product with that rate still fits an int. The lower bound of 1 avoids a division by zero.
    const int64_t mostDenominator = INT_MAX / std::max(otherRate, 1);
    // The convergents of the rate's continued fraction, up to the first as near to it as a double tells.
    int64_t numerator = int64_t(std::floor(rate)), denominator = 1;
    // The usual starting pair 1/0, which makes the first step of the recurrence below come out
    // right.
    int64_t previousNumerator = 1, previousDenominator = 0;
    // Traced for 44100.5: it starts at 44100/1 with a rest of 0.5. The inverse is 2, so the next
    // fraction is (2 × 44100 + 1) / (2 × 1 + 0) = 88201/2, which is exact and ends the loop. In
    // the same way 38438.4 ends at 192192/5.
    double rest = rate - std::floor(rate);
    for (int step = 0; step < 64 && rest > 1e-12 &&
                       std::abs(rate * double(denominator) - double(numerator)) > rate * double(denominator) * 1e-12;
         ++step) {
        // The loop condition keeps the rest above 1e-12, so this division cannot be by zero.
        const double inverse = 1.0 / rest;
        const double term = std::floor(inverse);
        rest = inverse - term;
        // Computed as doubles so that a very large term can be compared with the limits before
        // anything is cast to an integer.
        const double nextNumerator = term * double(numerator) + double(previousNumerator);
        const double nextDenominator = term * double(denominator) + double(previousDenominator);
        // The fraction found so far is in range and stays the answer.
        if (nextNumerator > INT_MAX || nextDenominator > double(mostDenominator)) break;
        // The current fraction becomes the previous one as the new one takes its place; the next
        // step needs both.
        previousNumerator = std::exchange(numerator, int64_t(nextNumerator));
        previousDenominator = std::exchange(denominator, int64_t(nextDenominator));
    }
    // A whole rate, or one that no fraction in range comes nearer to.
    if (denominator == 1) numerator = std::llround(rate);
    return {numerator, denominator};
}

// Frees the layout on every way out of a function, early returns included. A layout of custom
// order holds its channel map on the heap, so hand on the address or use av_channel_layout_copy,
// not a plain copy of this struct.
struct LayoutOwner {
    AVChannelLayout layout{};
    ~LayoutOwner() { av_channel_layout_uninit(&layout); }
};

// Every refusal by newDecoder and newEncoder goes out under this one code, lack of memory
// included; only the text tells them apart.
Platform::ErrorRef unsupported(const QString& text) { return XQVKMakeError(XQVKErrorUnsupportedCodec, text); }

// The FFmpeg sample format of interleaved linear PCM output; AV_SAMPLE_FMT_NONE for what is not written.
AVSampleFormat pcmOutputFormat(const CAStreamBasicDescription& format) {
    // FFmpeg's sample formats are in the machine's byte order, and nothing here swaps bytes on the
    // way out.
    if (format.mFormatFlags & kAudioFormatFlagIsBigEndian) return AV_SAMPLE_FMT_NONE;
    if (format.mFormatFlags & kAudioFormatFlagIsFloat)
        return format.mBitsPerChannel == 32 ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_NONE;
    switch (format.mBitsPerChannel) {
        case 16:
            return AV_SAMPLE_FMT_S16;
        case 24:  // made as 32 bits, then packed to 3 bytes
        case 32:
            return AV_SAMPLE_FMT_S32;
        default:
            return AV_SAMPLE_FMT_NONE;
    }
}

// Named instead of looked up by codec id, so that FFmpeg's own encoder is used even in a build
// that has others. canEncodeFormat and newEncoder share the name and so agree, and
// mendedProgramConfig expects the form this encoder writes.
const char* kAACEncoderName = "aac";

// MARK: AAC's program configuration

// A layout AAC has no channel configuration of its own for (hexagonal, 7.0, octagonal: channels without a
// low-frequency one) is described by FFmpeg's AAC encoder in a program configuration element in the decoder
// configuration. What it writes there is mended in two ways:
// - its front elements list the left and right pair before the centre, where AAC lists them from the centre
//   outwards: decoders do not recognise the layout then (FFmpeg's own calls it unknown and guesses 5.1);
// - it fills its elements with the input channels in their order, front, side and back elements in turn,
//   although FFmpeg's own order of channels puts the back ones before the side ones: the input is handed to
//   it in the order of its elements instead.
// A configuration of any other form (or a layout of other channels) is left as the encoder made it.

// Bits of a byte string, most significant first. Reading beyond its end gives zeros and marks the reading failed.
class ConfigBits {
public:
    // QByteArray shares its data until it is written to, so put changes this object's bytes and
    // not the caller's.
    explicit ConfigBits(const QByteArray& bytes) : bytes_(bytes) {}
    // For the bytes 11 90 (hex), read(5), read(4), read(4) give 2, 3 and 2. A read that would pass
    // the end leaves the position where it is, but the failed mark stays set, so callers can read
    // on and check once at the end.
    uint32_t read(int count) {
        if (position_ + count > bytes_.size() * 8) {
            failed_ = true;
            return 0;
        }
        const uint32_t value = at(position_, count);
        position_ += count;
        return value;
    }
    bool failed() const { return failed_; }
    qsizetype position() const { return position_; }
    // `count` bits from `bit`, which the reading has passed.
    uint32_t at(qsizetype bit, int count) const {
        // Bit 9, for example, lies in byte 1 and is shifted down by 6.
        uint32_t value = 0;
        for (int index = 0; index < count; ++index, ++bit)
            value = value << 1 | ((uint8_t(bytes_[bit / 8]) >> (7 - bit % 8)) & 1u);
        return value;
    }
    // Overwrites bits in place and leaves the reading position alone. The range must lie within
    // the bytes, as it is not checked here.
    void put(qsizetype bit, int count, uint32_t value) {
        for (int index = count - 1; index >= 0; --index, ++bit) {
            // For the first bit of a byte the mask is 0x80, negative where char is signed. The
            // cast back to char keeps only the low eight bits, so the stored byte is the same
            // either way.
            const char mask = char(1u << (7 - bit % 8));
            bytes_[bit / 8] = char((value >> index) & 1u ? bytes_[bit / 8] | mask : bytes_[bit / 8] & ~mask);
        }
    }
    const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
    qsizetype position_ = 0;
    bool failed_ = false;
};

// The order in which a program configuration gives its counts and lists its elements. The values
// also index the arrays below, so they must start at 0 and keep this order.
enum ProgramPosition { kFront, kSide, kBack, kLowFrequency, kPositionCount };

// One element of the configuration: a channel pair (left and right coded together) or a single
// channel.
struct ProgramElement {
    ProgramPosition position;
    bool pair;
};

// The elements of the program configuration of an AAC-LC decoder configuration (channel configuration 0), in
// the order it lists them; `frontBit` is where the front ones start (5 bits each). Empty when there is none.
std::vector<ProgramElement> programElements(ConfigBits& bits, qsizetype* frontBit) {
    constexpr uint32_t kLowComplexity = 2;
    // Other object types may carry further fields here, so the positions read below would not hold
    // for them.
    if (bits.read(5) != kLowComplexity) return {};
    if (bits.read(4) == 15) bits.read(24);  // a sampling rate given in full
    if (bits.read(4) != 0) return {};       // a channel configuration of AAC's own
    bits.read(1);                           // the frame length
    if (bits.read(1)) bits.read(14);        // the core coder's delay
    bits.read(1 + 10);                      // extension flag; the element's tag, object type and sampling rate
    // Inside braces the reads run from left to right, which the bit order needs; as arguments of a
    // function call their order would not be fixed.
    const uint32_t counts[kPositionCount] = {bits.read(4), bits.read(4), bits.read(4), bits.read(2)};
    const uint32_t associated = bits.read(3), coupling = bits.read(4);
    // Each mixdown field is one flag bit, followed by its value only when the flag is set.
    for (const int extra : {4, 4, 3}) {  // mono and stereo mixdown, matrix mixdown
        if (bits.read(1)) bits.read(extra);
    }
    *frontBit = bits.position();
    std::vector<ProgramElement> elements;
    for (int position = kFront; position < kPositionCount; ++position) {
        for (uint32_t index = 0; index < counts[position]; ++index) {
            // Low-frequency elements have no pair bit and take 4 bits instead of 5, so nothing may
            // be read for them here.
            const bool pair = position != kLowFrequency && bits.read(1);
            // The element's tag, which is not needed to match elements with channels.
            bits.read(4);
            elements.push_back({ProgramPosition(position), pair});
        }
    }
    // A configuration that ended early has been read as zeros up to here. The counts come from 4
    // or 2 bits, so the loops stay short, and the result is dropped now. Associated-data and
    // coupling elements are not handled, so their presence also gives an empty result.
    if (bits.failed() || associated || coupling) return {};
    return elements;
}

// The channels of a layout an element of each position takes: pairs (left, right) and single channels, in the
// order FFmpeg's encoder fills them.
struct PositionChannels {
    // Channels are kept as their single AV_CH_ mask bits, not as indexes.
    std::vector<std::pair<uint64_t, uint64_t>> pairs;
    std::vector<uint64_t> singles;
};

// FFmpeg's AAC decoder configuration mended for the layout, and the order of the layout's channels in which the
// encoder is to take them; nothing when the configuration is not one to mend.
std::optional<std::pair<QByteArray, std::vector<int>>> mendedProgramConfig(const QByteArray& config,
                                                                           const AVChannelLayout& layout) {
    // Only a layout of native order keeps its channels in the mask; in a custom one the same union
    // holds a map.
    if (layout.order != AV_CHANNEL_ORDER_NATIVE) return std::nullopt;
    ConfigBits bits(config);
    qsizetype frontBit = 0;
    const std::vector<ProgramElement> elements = programElements(bits, &frontBit);
    if (elements.empty()) return std::nullopt;
    const uint64_t mask = layout.u.mask;
    PositionChannels channels[kPositionCount];
    // Takes a pair only when both halves are in the layout. A lone half is left out here, and so
    // the comparison of `taken` with the mask further down turns the layout away.
    const auto addPair = [&](ProgramPosition position, uint64_t left, uint64_t right) {
        if ((mask & left) && (mask & right)) channels[position].pairs.emplace_back(left, right);
    };
    addPair(kFront, AV_CH_FRONT_LEFT, AV_CH_FRONT_RIGHT);
    addPair(kFront, AV_CH_FRONT_LEFT_OF_CENTER, AV_CH_FRONT_RIGHT_OF_CENTER);
    addPair(kSide, AV_CH_SIDE_LEFT, AV_CH_SIDE_RIGHT);
    addPair(kBack, AV_CH_BACK_LEFT, AV_CH_BACK_RIGHT);
    for (const auto& [position, channel] : {std::pair{kFront, AV_CH_FRONT_CENTER}, std::pair{kBack, AV_CH_BACK_CENTER},
                                            std::pair{kLowFrequency, AV_CH_LOW_FREQUENCY}}) {
        if (mask & channel) channels[position].singles.push_back(channel);
    }
    std::vector<int> order;
    uint64_t taken = 0;
    // Records where a channel stands in the input. Counting the trailing zeros of its mask bit
    // gives FFmpeg's channel number: AV_CH_BACK_LEFT is 0x10, so channel 4.
    const auto take = [&](uint64_t channel) {
        order.push_back(av_channel_layout_index_from_channel(&layout, AVChannel(std::countr_zero(channel))));
        taken |= channel;
    };
    // For each position, how many of its singles [0] and pairs [1] have been given out.
    size_t used[kPositionCount][2] = {};
    // Front elements come first in the list, so the index of the front single is also its slot
    // among the front ones. There can be only one: a second would find no channel left and end the
    // function.
    int frontSingle = -1, frontPairs = 0;
    // Gives each element the next channels of its position. For 7.0 the input is FL FR FC BL BR SL
    // SR; with the elements front pair, front single, side pair and back pair the order becomes 0
    // 1 2 5 6 3 4.
    for (size_t index = 0; index < elements.size(); ++index) {
        const ProgramElement& element = elements[index];
        PositionChannels& place = channels[element.position];
        size_t& next = used[element.position][element.pair ? 1 : 0];
        if (element.pair) {
            // The configuration has more pairs here than the layout, so the two do not belong
            // together.
            if (next >= place.pairs.size()) return std::nullopt;
            take(place.pairs[next].first);
            take(place.pairs[next].second);
        } else {
            if (next >= place.singles.size()) return std::nullopt;
            take(place.singles[next]);
        }
        ++next;
        if (element.position != kFront) continue;
        if (element.pair)
            ++frontPairs;
        else
            frontSingle = int(index);
    }
    // Every channel of the layout must have found an element, or the encoder would be fed an
    // incomplete order. With more than one front pair, moving the centre to the front would not be
    // enough to give the order from the centre outwards.
    if (taken != mask || frontPairs > 1) return std::nullopt;
    // The centre first, then the pair.
    if (frontSingle > 0) {
        // Slots are 5 bits, pair flag and tag together, and they move whole, so each still names
        // the same element in the packets. With the centre in slot 1, the pair in slot 0 moves to
        // slot 1 and the centre goes to slot 0.
        const uint32_t centre = bits.at(frontBit + 5 * frontSingle, 5);
        // Runs downwards so that a slot is copied before it is overwritten.
        for (int index = frontSingle; index > 0; --index)
            bits.put(frontBit + 5 * index, 5, bits.at(frontBit + 5 * (index - 1), 5));
        bits.put(frontBit, 5, centre);
    }
    return std::pair{bits.bytes(), order};
}

}  // namespace

// What a converter of either direction keeps between calls. Some members serve one direction only;
// `decoder` says which one applies and is set when the converter is made.
struct XQVKAudioConverter::State {
    bool decoder = true;
    CAStreamBasicDescription input;
    CAStreamBasicDescription output;
    // Null when linear PCM is written, because the resampler's output is then already the result.
    AVCodecContextPtr codec;
    SwrContextPtr resampler;
    // An encoder's resampler is set up on creation, a decoder's on its first frame.
    bool resamplerReady = false;
    AVFramePtr frame;
    AVPacketPtr packet;
    // Encoder side.
    AVSampleFormat pcmFormat = AV_SAMPLE_FMT_NONE;
    AVAudioFifoPtr fifo;          // AAC frames gathered to whole packets
    QByteArray decoderConfig;     // AAC's, as written into the file
    std::vector<int> inputOrder;  // the channels in the order the AAC encoder takes them; empty: as they come
    // Counted in output samples, which fits the encoder's time base of one over the output rate.
    int64_t nextPts = 0;
    // Set when the end of the stream has been signalled, and not cleared again.
    bool drained = false;
    // Used by encode; convertInto has a local of the same name for the decoding side.
    std::vector<std::vector<uint8_t>> scratch;  // the resampler's output

    // Appends what the decoder has ready to the planes, resampled. The reason may be null.
    bool appendDecoded(std::vector<std::vector<float>>* planes, QString* reason);
    // Runs one block through the resampler and appends the result; null data with 0 frames fetches
    // what it still holds back.
    bool convertInto(const uint8_t* const* data, int frames, std::vector<std::vector<float>>* planes, QString* reason);
    // Encodes whole frames from the FIFO, and with flush also the short rest and whatever the
    // encoder holds back.
    bool sendFrames(bool flush, std::vector<XQVKAudioPacket>* packets, QString* reason);
    bool receivePackets(std::vector<XQVKAudioPacket>* packets, QString* reason);
    bool resampleForEncoder(const float* const* planes, uint32_t frames, std::vector<std::vector<float>>* out,
                            QString* reason);
};

XQVKAudioConverter::XQVKAudioConverter(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here because the unique_ptr can only destroy State where its definition is known.
XQVKAudioConverter::~XQVKAudioConverter() = default;

// AC-3 and linear PCM get a yes without asking FFmpeg. newDecoder still looks up the decoder and
// refuses when there is none.
bool XQVKAudioConverter::canDecodeFormat(AudioFormatID format) {
    if (format == kAudioFormatAC3 || format == kAudioFormatLinearPCM) return true;
    const AVCodecID codec = XQVKCodecIDForFourCC(format);
    return codec != AV_CODEC_ID_NONE && avcodec_find_decoder(codec) != nullptr;
}

bool XQVKAudioConverter::canEncodeFormat(AudioFormatID format) {
    // Speaks for the format as a whole. newEncoder still refuses PCM of a bit depth, byte order or
    // frame size it does not write.
    if (format == kAudioFormatLinearPCM) return true;
    if (format == kAudioFormatMPEG4AAC) return avcodec_find_encoder_by_name(kAACEncoderName) != nullptr;
    return false;
}

// Returns the codecs this FFmpeg build lacks, as text for a message; an empty list means nothing
// was missed.
QStringList XQVKAudioConverter::loadAndValidateCodecsFromBundle() {
    QStringList missing;
    for (const AudioFormatID format : {kAudioFormatMPEG4AAC, kAudioFormatAC3, kAudioFormatAppleLossless,
                                       kAudioFormatMPEGLayer3, kAudioFormatMPEGLayer2}) {
        const AVCodecID codec = XQVKCodecIDForFourCC(format);
        if (codec == AV_CODEC_ID_NONE || !avcodec_find_decoder(codec))
            missing << QStringLiteral("decoder '%1'").arg(NSStringFromFourCC(format));
    }
    if (!canEncodeFormat(kAudioFormatMPEG4AAC))
        missing << QStringLiteral("encoder '%1'").arg(NSStringFromFourCC(kAudioFormatMPEG4AAC));
    if (!avcodec_find_encoder(AV_CODEC_ID_PCM_S24LE)) missing << QStringLiteral("encoder 'lpcm'");
    return missing;
}

const CAStreamBasicDescription& XQVKAudioConverter::inputFormat() const { return state_->input; }
const CAStreamBasicDescription& XQVKAudioConverter::outputFormat() const { return state_->output; }

// The samples the AAC encoder puts before the first real one, known once it is open. Zero for
// decoders, and for PCM, which has no codec.
uint32_t XQVKAudioConverter::primingFrames() const {
    return !state_->decoder && state_->codec ? uint32_t(std::max(state_->codec->initial_padding, 0)) : 0;
}

int64_t XQVKAudioConverter::bitRate() const { return !state_->decoder && state_->codec ? state_->codec->bit_rate : 0; }

QByteArray XQVKAudioConverter::magicCookie() const {
    if (state_->decoder || state_->decoderConfig.isEmpty()) return {};
    // The esds body starts with four bytes of version and flags that the cookie leaves out.
    // newDecoder puts four zero bytes back before it parses an AAC cookie, so the two must change
    // together.
    return XQVKMakeEsdsAtomBody(state_->decoderConfig).mid(4);
}

// MARK: - Decoding

std::unique_ptr<XQVKAudioConverter> XQVKAudioConverter::newDecoder(const XQVKAudioDescription& input,
                                                                   const CAStreamBasicDescription& output,
                                                                   Platform::ErrorRef* error,
                                                                   const QByteArray& magicCookie) {
    XQVKConfigureFFmpegLogging();
    auto fail = [&](const QString& text) -> std::unique_ptr<XQVKAudioConverter> {
        if (error) *error = unsupported(text);
        return nullptr;
    };
    const CAStreamBasicDescription source(input.asbd());
    if (const QString reason = source.invalidReason(); !reason.isEmpty()) return fail(reason);
    // Written as a negated comparison so that a rate that is not a number is refused as well as
    // zero or less.
    if (!(output.mSampleRate > 0) || !(output.mFormatFlags & kAudioFormatFlagIsFloat) || output.mBitsPerChannel != 32 ||
        output.mChannelsPerFrame != source.mChannelsPerFrame) {
        return fail(QStringLiteral("Audio is decoded only to 32-bit float with the track's channels."));
    }
    if (input.hasChannelLayout() &&
        !CAAudioChannelLayout(input.channelLayoutTag(), source.mChannelsPerFrame).isValid()) {
        return fail(
            QStringLiteral("The channel layout does not match the track's %1 channels.").arg(source.mChannelsPerFrame));
    }

    AVCodecParametersPtr parameters(avcodec_parameters_alloc());
    if (!parameters) return fail(QStringLiteral("Out of memory."));
    // Parameters that came with the description are copied as they are, since they hold more than
    // can be worked out again from its other fields.
    if (input.codecParameters() && input.codecParameters()->parameters) {
        if (avcodec_parameters_copy(parameters.get(), input.codecParameters()->parameters.get()) < 0)
            return fail(QStringLiteral("Out of memory."));
    } else {
        QString reason;
        if (!XQVKCodecParametersForDescription(input, false, parameters.get(), &reason)) return fail(reason);
    }
    // Comes after the parameters are filled in, so a cookie given by the caller replaces any
    // extradata they brought.
    if (!magicCookie.isEmpty()) {
        const QByteArray config = source.mFormatID == kAudioFormatMPEG4AAC
                                      ? XQVKDecoderConfigFromEsdsAtomBody(QByteArray(4, '\0') + magicCookie)
                                      : magicCookie;
        if (!XQVKSetExtradata(&parameters->extradata, &parameters->extradata_size, config))
            return fail(QStringLiteral("Out of memory."));
    }
    // The Apple Lossless decoder takes its settings from the cookie and cannot start without it.
    if (parameters->codec_id == AV_CODEC_ID_ALAC && parameters->extradata_size <= 0)
        return fail(QStringLiteral("The Apple Lossless track has no magic cookie."));
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    if (!decoder) {
        return fail(
            QStringLiteral("There is no decoder for the audio format '%1'.").arg(NSStringFromFourCC(source.mFormatID)));
    }
    auto state = std::make_unique<State>();
    state->decoder = true;
    state->input = source;
    state->output = output;
    state->codec.reset(avcodec_alloc_context3(decoder));
    state->frame = XQVKMakeFrame();
    state->packet = XQVKMakePacket();
    if (!state->codec || !state->frame || !state->packet) return fail(QStringLiteral("Out of memory."));
    if (avcodec_parameters_to_context(state->codec.get(), parameters.get()) < 0)
        return fail(QStringLiteral("Out of memory."));
    // Frame threading would hold frames back, while decode collects its output right after each
    // packet.
    state->codec->thread_count = 1;
    // Times are counted in samples of the track; the lower bound keeps the denominator from
    // becoming 0.
    state->codec->pkt_timebase = AVRational{1, std::max(1, int(std::lround(source.mSampleRate)))};
    XQVKClearFFmpegMessage();
    if (const int result = avcodec_open2(state->codec.get(), decoder, nullptr); result < 0) {
        return fail(QStringLiteral("The audio decoder could not be opened: %1").arg(XQVKFFmpegErrorText(result)));
    }
    return std::unique_ptr<XQVKAudioConverter>(new XQVKAudioConverter(std::move(state)));
}

bool XQVKAudioConverter::State::convertInto(const uint8_t* const* data, int frames,
                                            std::vector<std::vector<float>>* planes, QString* reason) {
    const int channels = int(output.mChannelsPerFrame);
    // The resampler's own upper estimate, counting what it has buffered, plus some room.
    const int capacity = int(swr_get_out_samples(resampler.get(), frames)) + 32;
    if (capacity <= 0) return true;
    // One buffer per channel, sized for the estimate; only the samples really made are copied on.
    std::vector<std::vector<float>> scratch(static_cast<size_t>(channels),
                                            std::vector<float>(static_cast<size_t>(capacity)));
    std::vector<uint8_t*> targets(static_cast<size_t>(channels));
    for (int channel = 0; channel < channels; ++channel)
        targets[size_t(channel)] = reinterpret_cast<uint8_t*>(scratch[size_t(channel)].data());
    const int made = swr_convert(resampler.get(), targets.data(), capacity, const_cast<const uint8_t**>(data), frames);
    if (made < 0) {
        if (reason) *reason = QStringLiteral("Resampling failed: %1").arg(XQVKFFmpegErrorText(made));
        return false;
    }
    // Lets the caller start with an empty vector. Planes that already hold samples are kept and
    // added to.
    if (planes->size() < size_t(channels)) planes->resize(size_t(channels));
    for (int channel = 0; channel < channels; ++channel) {
        auto& plane = (*planes)[size_t(channel)];
        plane.insert(plane.end(), scratch[size_t(channel)].begin(), scratch[size_t(channel)].begin() + made);
    }
    return true;
}

bool XQVKAudioConverter::State::appendDecoded(std::vector<std::vector<float>>* planes, QString* reason) {
    for (;;) {
        const int result = avcodec_receive_frame(codec.get(), frame.get());
        // Either the decoder wants another packet or it has given its last frame; both end this
        // round normally.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
        if (result < 0) {
            if (reason) *reason = XQVKFFmpegErrorText(result);
            return false;
        }
        // Checked before resampling, because convertInto offers one target per output channel and
        // the resampler writes as many as the frame has.
        if (frame->ch_layout.nb_channels != int(output.mChannelsPerFrame)) {
            if (reason)
                *reason = QStringLiteral("The decoder gave %1 channels for a track of %2.")
                              .arg(frame->ch_layout.nb_channels)
                              .arg(output.mChannelsPerFrame);
            av_frame_unref(frame.get());
            return false;
        }
        // Waits for a frame because the decoder's sample format and rate are certain only then;
        // HE-AAC, for one, can come out at twice the rate its track states.
        if (!resamplerReady) {
            SwrContext* context = nullptr;
            LayoutOwner layout;
            // The same layout serves input and output, so only sample format and rate change and
            // no channels are mixed.
            av_channel_layout_copy(&layout.layout, &frame->ch_layout);
            const int made =
                swr_alloc_set_opts2(&context, &layout.layout, AV_SAMPLE_FMT_FLTP, int(std::lround(output.mSampleRate)),
                                    &layout.layout, AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
            // Owned before the checks, so a context that fails to start is freed too.
            resampler.reset(context);
            if (made < 0 || swr_init(resampler.get()) < 0) {
                if (reason) *reason = QStringLiteral("The resampler could not be set up.");
                av_frame_unref(frame.get());
                return false;
            }
            resamplerReady = true;
        }
        // extended_data reaches every plane, while a frame's data array stops at eight.
        const bool converted = convertInto(frame->extended_data, frame->nb_samples, planes, reason);
        av_frame_unref(frame.get());
        if (!converted) return false;
    }
}

// Decodes one packet and appends its samples to the planes. After a drain, or on an encoder, it
// returns false and leaves the reason alone.
bool XQVKAudioConverter::decode(const QByteArray& sample, std::vector<std::vector<float>>* planes, QString* reason) {
    State& s = *state_;
    if (!s.decoder || s.drained) return false;
    av_packet_unref(s.packet.get());
    // The sample is copied because FFmpeg needs zeroed padding after a packet's bytes, which
    // av_new_packet provides and the byte array does not promise.
    if (av_new_packet(s.packet.get(), int(sample.size())) < 0) {
        if (reason) *reason = QStringLiteral("Out of memory.");
        return false;
    }
    std::memcpy(s.packet->data, sample.constData(), size_t(sample.size()));
    XQVKClearFFmpegMessage();
    const int sent = avcodec_send_packet(s.codec.get(), s.packet.get());
    av_packet_unref(s.packet.get());
    if (sent < 0 && sent != AVERROR(EAGAIN)) {
        // The reason is set first and the salvage below gets none to write to, so the caller sees
        // why the packet was refused.
        if (reason) *reason = XQVKFFmpegErrorText(sent);
        // A damaged packet: what the decoder already holds still comes out.
        s.appendDecoded(planes, nullptr);
        return false;
    }
    return s.appendDecoded(planes, reason);
}

// Ends the stream and appends the remaining samples, first the decoder's, then the resampler's. A
// second call changes nothing and returns true.
bool XQVKAudioConverter::drainDecoder(std::vector<std::vector<float>>* planes, QString* reason) {
    State& s = *state_;
    if (!s.decoder || s.drained) return true;
    s.drained = true;
    // A null packet tells the decoder that the stream has ended, so it releases the frames it was
    // holding.
    avcodec_send_packet(s.codec.get(), nullptr);
    if (!s.appendDecoded(planes, reason)) return false;
    // No frame ever arrived, so there is no resampler and no tail to fetch.
    if (!s.resamplerReady) return true;
    return s.convertInto(nullptr, 0, planes, reason);
}

// MARK: - Encoding

std::unique_ptr<XQVKAudioConverter> XQVKAudioConverter::newEncoder(const CAStreamBasicDescription& input,
                                                                   const XQVKAudioDescription& output, uint32_t bitRate,
                                                                   Platform::ErrorRef* error) {
    XQVKConfigureFFmpegLogging();
    auto fail = [&](const QString& text) -> std::unique_ptr<XQVKAudioConverter> {
        if (error) *error = unsupported(text);
        return nullptr;
    };
    const CAStreamBasicDescription target(output.asbd());
    if (const QString reason = input.invalidReason(); !reason.isEmpty()) return fail(reason);
    if (const QString reason = target.invalidReason(); !reason.isEmpty()) return fail(reason);
    // encode takes one pointer per channel, so interleaved input cannot be described to it.
    if (!(input.mFormatFlags & kAudioFormatFlagIsFloat) || input.isInterleaved() || input.mBitsPerChannel != 32)
        return fail(QStringLiteral("Audio is encoded only from 32-bit float planes."));
    // The resampler gets one layout for both sides, so channels are neither added nor mixed down.
    if (input.mChannelsPerFrame != target.mChannelsPerFrame) {
        return fail(QStringLiteral("The encoder takes %1 channels for an output of %2.")
                        .arg(input.mChannelsPerFrame)
                        .arg(target.mChannelsPerFrame));
    }
    if (output.hasChannelLayout() &&
        !CAAudioChannelLayout(output.channelLayoutTag(), target.mChannelsPerFrame).isValid())
        return fail(QStringLiteral("The channel layout does not match the output's %1 channels.")
                        .arg(target.mChannelsPerFrame));

    auto state = std::make_unique<State>();
    state->decoder = false;
    state->input = input;
    state->output = target;
    state->frame = XQVKMakeFrame();
    state->packet = XQVKMakePacket();
    if (!state->frame || !state->packet) return fail(QStringLiteral("Out of memory."));
    const int channels = int(target.mChannelsPerFrame);
    const int outRate = int(std::lround(target.mSampleRate));
    // Only the input rate is kept as a fraction. The output rate is whole, and its limit is passed
    // in so that both scaled rates fit an int.
    const auto [inRate, inRateDenominator] = rateAsFraction(input.mSampleRate, outRate);
    LayoutOwner layout;
    XQVKSetChannelLayoutForTag(&layout.layout, output.hasChannelLayout() ? output.channelLayoutTag() : 0, channels);

    // Planar float is what the AAC encoder takes; the PCM branch replaces it.
    AVSampleFormat resampledFormat = AV_SAMPLE_FMT_FLTP;
    if (target.isPCM()) {
        // With one channel the planar and interleaved forms are the same bytes, so mono passes.
        if (!target.isInterleaved() && channels > 1) return fail(QStringLiteral("Linear PCM is written interleaved."));
        state->pcmFormat = pcmOutputFormat(target);
        if (state->pcmFormat == AV_SAMPLE_FMT_NONE) {
            return fail(QStringLiteral("Linear PCM of %1 bits with format flags 0x%2 cannot be written.")
                            .arg(target.mBitsPerChannel)
                            .arg(target.mFormatFlags, 0, 16));
        }
        // Samples must be packed without gaps: 24-bit stereo needs 24 / 8 × 2 = 6 bytes a frame,
        // and one that keeps 24 bits in 4-byte slots, 8 bytes a frame, is refused.
        if (target.mBytesPerFrame != target.mBitsPerChannel / 8 * target.mChannelsPerFrame)
            return fail(QStringLiteral("The linear PCM format's frame size does not match its channels."));
        resampledFormat = state->pcmFormat;
    } else if (target.mFormatID == kAudioFormatMPEG4AAC) {
        const AVCodec* encoder = avcodec_find_encoder_by_name(kAACEncoderName);
        if (!encoder) return fail(QStringLiteral("This build has no AAC encoder."));
        state->codec.reset(avcodec_alloc_context3(encoder));
        if (!state->codec) return fail(QStringLiteral("Out of memory."));
        AVCodecContext* context = state->codec.get();
        context->sample_fmt = AV_SAMPLE_FMT_FLTP;
        context->sample_rate = outRate;
        // Makes the frame times set in sendFrames plain sample counts.
        context->time_base = AVRational{1, outRate};
        av_channel_layout_copy(&context->ch_layout, &layout.layout);
        // AAC's own channel configurations have the surround pair of 5.0 and 5.1 behind the listener; as side
        // channels the same sound would need a program description in the stream, which many players ignore.
        if (layout.layout.order == AV_CHANNEL_ORDER_NATIVE &&
            (layout.layout.u.mask == AV_CH_LAYOUT_5POINT1 || layout.layout.u.mask == AV_CH_LAYOUT_5POINT0)) {
            // The earlier copy is released before a new layout is written over it.
            av_channel_layout_uninit(&context->ch_layout);
            av_channel_layout_from_mask(&context->ch_layout, layout.layout.u.mask == AV_CH_LAYOUT_5POINT1
                                                                 ? AV_CH_LAYOUT_5POINT1_BACK
                                                                 : AV_CH_LAYOUT_5POINT0_BACK);
        }
        // A bit rate of 0 asks for the default of 64000 per channel: 128000 for stereo, 384000 for
        // 5.1.
        context->bit_rate = bitRate > 0 ? int64_t(bitRate) : int64_t(channels) * 64000;
        // Puts the decoder configuration into extradata, where it is read below once the encoder
        // is open.
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        context->thread_count = 1;
        XQVKClearFFmpegMessage();
        if (const int result = avcodec_open2(context, encoder, nullptr); result < 0) {
            return fail(QStringLiteral("The AAC encoder could not be opened for %1 channels: %2")
                            .arg(channels)
                            .arg(XQVKFFmpegErrorText(result)));
        }
        if (context->extradata_size > 0) {
            state->decoderConfig =
                QByteArray(reinterpret_cast<const char*>(context->extradata), context->extradata_size);
        }
        // Uses the encoder's layout, not the requested one, because 5.0 and 5.1 may have been
        // switched to their back forms above. Without a result the configuration stays as it is
        // and inputOrder stays empty.
        if (auto mended = mendedProgramConfig(state->decoderConfig, context->ch_layout)) {
            state->decoderConfig = mended->first;
            state->inputOrder = std::move(mended->second);
        }
        // Room for four packets to start with; the FIFO grows by itself when more is written.
        state->fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels, context->frame_size * 4));
        if (!state->fifo) return fail(QStringLiteral("Out of memory."));
    } else {
        return fail(
            QStringLiteral("The audio format '%1' cannot be encoded.").arg(NSStringFromFourCC(target.mFormatID)));
    }

    SwrContext* resampler = nullptr;
    // Both rates are multiplied by the input rate's denominator, which leaves their ratio as it
    // was: 38438.4 to 48000 Hz becomes 192192 to 240000.
    if (swr_alloc_set_opts2(&resampler, &layout.layout, resampledFormat, int(outRate * inRateDenominator),
                            &layout.layout, AV_SAMPLE_FMT_FLTP, int(inRate), 0, nullptr) < 0 ||
        !resampler) {
        swr_free(&resampler);
        return fail(QStringLiteral("The resampler could not be set up."));
    }
    state->resampler.reset(resampler);
    if (swr_init(state->resampler.get()) < 0) return fail(QStringLiteral("The resampler could not be set up."));
    state->resamplerReady = true;
    return std::unique_ptr<XQVKAudioConverter>(new XQVKAudioConverter(std::move(state)));
}

// Collects every packet the encoder has ready. Needing more input and having reached the end are
// both normal ways to stop.
bool XQVKAudioConverter::State::receivePackets(std::vector<XQVKAudioPacket>* packets, QString* reason) {
    for (;;) {
        const int result = avcodec_receive_packet(codec.get(), packet.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
        if (result < 0) {
            if (reason) *reason = XQVKFFmpegErrorText(result);
            return false;
        }
        XQVKAudioPacket out;
        // Copied, because the packet is reused for the next round.
        out.bytes = QByteArray(reinterpret_cast<const char*>(packet->data), packet->size);
        // The duration is in samples and may be shorter for the last packet; a packet without one
        // counts as a full frame.
        out.frames = packet->duration > 0 ? uint32_t(packet->duration) : uint32_t(codec->frame_size);
        packets->push_back(std::move(out));
        av_packet_unref(packet.get());
    }
}

bool XQVKAudioConverter::State::sendFrames(bool flush, std::vector<XQVKAudioPacket>* packets, QString* reason) {
    const int frameSize = codec->frame_size > 0 ? codec->frame_size : 1024;
    // With 2500 samples waiting and frames of 1024, two frames go out and 452 samples stay for the
    // next call. On a flush those 452 follow as a short last frame.
    while (av_audio_fifo_size(fifo.get()) >= frameSize || (flush && av_audio_fifo_size(fifo.get()) > 0)) {
        const int count = std::min(frameSize, av_audio_fifo_size(fifo.get()));
        av_frame_unref(frame.get());
        frame->nb_samples = count;
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = codec->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
        // Sample count, format and layout must be set by now, since they decide the size of the
        // buffer.
        if (av_frame_get_buffer(frame.get(), 0) < 0) {
            if (reason) *reason = QStringLiteral("Out of memory.");
            return false;
        }
        av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(frame->extended_data), count);
        frame->pts = nextPts;
        // Advances by what was really sent, so the times run on without gaps.
        nextPts += count;
        XQVKClearFFmpegMessage();
        const int sent = avcodec_send_frame(codec.get(), frame.get());
        av_frame_unref(frame.get());
        if (sent < 0) {
            if (reason) *reason = XQVKFFmpegErrorText(sent);
            return false;
        }
        // Fetching the output after each frame keeps the encoder ready to accept the next.
        if (!receivePackets(packets, reason)) return false;
    }
    if (flush) {
        // A null frame ends the stream and makes the encoder give up its delayed packets. It
        // accepts no frames afterwards, which is why encode marks itself drained before it comes
        // here.
        avcodec_send_frame(codec.get(), nullptr);
        return receivePackets(packets, reason);
    }
    return true;
}

// Resamples one block and appends the packets it completes. Null planes mean the end of the input:
// the frame count is then ignored and what is held back comes out. Further calls return false.
bool XQVKAudioConverter::encode(const float* const* planes, uint32_t frames, std::vector<XQVKAudioPacket>* packets,
                                QString* reason) {
    State& s = *state_;
    if (s.decoder || s.drained) return false;
    const bool flush = planes == nullptr;
    if (flush) s.drained = true;
    const int channels = int(s.output.mChannelsPerFrame);
    // Counted in frames per channel; on a flush it covers only what the resampler still holds.
    const int capacity = int(swr_get_out_samples(s.resampler.get(), flush ? 0 : int(frames))) + 32;
    const int bytesPerSample =
        av_get_bytes_per_sample(s.pcmFormat == AV_SAMPLE_FMT_NONE ? AV_SAMPLE_FMT_FLTP : s.pcmFormat);
    // AAC leaves pcmFormat unset and gets one buffer per channel; PCM gets a single interleaved
    // one.
    const bool planar = s.pcmFormat == AV_SAMPLE_FMT_NONE;
    // Kept from call to call: a second of many channels is megabytes, made and dropped again every second.
    std::vector<std::vector<uint8_t>>& scratch = s.scratch;
    scratch.resize(planar ? size_t(channels) : 1);
    // For 32-bit stereo PCM and a capacity of 1056 frames the one buffer takes 1056 × 4 × 2 = 8448
    // bytes.
    for (auto& buffer : scratch) buffer.resize(size_t(capacity) * bytesPerSample * (planar ? 1 : size_t(channels)));
    std::vector<uint8_t*> targets;
    // Collected after all the resizing, which may move the buffers.
    for (auto& buffer : scratch) targets.push_back(buffer.data());
    const int made = swr_convert(s.resampler.get(), targets.data(), capacity,
                                 flush ? nullptr : reinterpret_cast<const uint8_t**>(const_cast<const float**>(planes)),
                                 flush ? 0 : int(frames));
    if (made < 0) {
        if (reason) *reason = QStringLiteral("Resampling failed: %1").arg(XQVKFFmpegErrorText(made));
        return false;
    }
    if (!planar) {
        // The resampler may keep a short block to itself, and no empty packet is made for it.
        if (made > 0) {
            // PCM needs no gathering, so each call's output is one packet of whatever length it
            // has.
            XQVKAudioPacket packet;
            packet.frames = uint32_t(made);
            const size_t samples = size_t(made) * size_t(channels);
            if (s.output.mBitsPerChannel == 24) {
                // Little-endian 32-bit samples keep their upper three bytes.
                packet.bytes.resize(qsizetype(samples * 3));
                const uint8_t* source = scratch[0].data();
                auto* target = reinterpret_cast<uint8_t*>(packet.bytes.data());
                for (size_t sample = 0; sample < samples; ++sample) {
                    // The sample 0x12345678 lies in memory as 78 56 34 12; skipping the first byte
                    // leaves 56 34 12, which is 0x123456.
                    std::memcpy(target + sample * 3, source + sample * 4 + 1, 3);
                }
            } else {
                packet.bytes = QByteArray(reinterpret_cast<const char*>(scratch[0].data()),
                                          qsizetype(samples * size_t(bytesPerSample)));
            }
            packets->push_back(std::move(packet));
        }
        // PCM has to leave here: it has neither FIFO nor codec for the steps below.
        return true;
    }
    if (made > 0) {
        // Changes the order of the pointers, not of the samples. In the 7.0 example, places 3 and
        // 4 of the encoder's input get buffers 5 and 6, the side channels.
        std::vector<void*> sources;
        for (size_t channel = 0; channel < scratch.size(); ++channel)
            sources.push_back(scratch[s.inputOrder.empty() ? channel : size_t(s.inputOrder[channel])].data());
        if (av_audio_fifo_write(s.fifo.get(), sources.data(), made) < made) {
            if (reason) *reason = QStringLiteral("Out of memory.");
            return false;
        }
    }
    // Called even when nothing was resampled, because a flush must still send the samples waiting
    // in the FIFO.
    return s.sendFrames(flush, packets, reason);
}
