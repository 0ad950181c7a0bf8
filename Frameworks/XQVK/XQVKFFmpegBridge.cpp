/*
 * Translates stream facts between FFmpeg's codec parameters and the kit's media descriptions, in
 * both directions, and keeps the first error line FFmpeg logs on each thread. Reading goes from a
 * stream through its codec parameters to a description, which keeps a shared copy of those
 * parameters. Writing starts from that copy when the description still names the same codec, else
 * builds parameters from the codec table, and then lays the description's own values on top. Small
 * pairs of functions encode and decode the MPEG-4 audio and HDR10 atom bodies, and each pair must
 * agree on its byte layout.
 */
#include "Frameworks/XQVK/XQVKFFmpegBridge.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
}

#include <QtEndian>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "Frameworks/XQVK/XQVKFFmpegLog.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"

namespace {

// The xvYCC transfer shares the BT.709 curve over the nominal range, so callers that pass mapXvycc
// have it replaced by BT.709 on reading and on writing.
constexpr int32_t kTransferXvycc = AVCOL_TRC_IEC61966_2_4;

// Zero and negative numbers name no colour code here and become the kit's unspecified value.
// Matrix codes do not pass through this function, because zero is a real matrix.
int32_t colorCode(int value) { return value <= 0 ? kXQVKColorUnspecified : value; }

// A standard H.273 code FFmpeg knows; camera codes and unknown numbers are written as unspecified.
int standardColor(int32_t code, int limit) {
    // In H.273 the code 2 means unspecified and 3 is reserved. The limit is FFmpeg's count for the
    // enum at hand, so a code equal to it is already out of range.
    if (code < 0 || code >= limit || code == 3) return 2;
    return code;
}

// The bytes are copied, so the result stays valid after the parameters are freed.
QByteArray extradata(const AVCodecParameters* parameters) {
    // A missing buffer and a size of zero or less both read as empty, which callers take as no
    // configuration.
    if (!parameters->extradata || parameters->extradata_size <= 0) return {};
    return QByteArray(reinterpret_cast<const char*>(parameters->extradata), parameters->extradata_size);
}

// Passes pointer and size together, since both must change as one; false means memory ran out.
bool setExtradata(AVCodecParameters* parameters, const QByteArray& bytes) {
    return XQVKSetExtradata(&parameters->extradata, &parameters->extradata_size, bytes);
}

// The atoms hold the primaries green, blue, red; FFmpeg red, green, blue.
constexpr int kPrimaryOfAtom[3] = {1, 2, 0};
// Chromaticity is stored in steps of 0.00002: a coordinate of 0.708 becomes 35400.
constexpr int kChromaticityUnits = 50000;
// Luminance is stored in steps of 0.0001 cd/m²: 1000 cd/m² becomes 10,000,000.
constexpr int kLuminanceUnits = 10000;

// A fraction as a whole number of 1/units steps. Zero stands in for a zero denominator, a negative
// value and anything too large for 32 bits, so the cast to unsigned is always defined.
uint32_t inUnits(AVRational value, int units) {
    if (value.den == 0) return 0;
    const double scaled = std::round(av_q2d(value) * units);
    return scaled > 0 && scaled < 4294967295.0 ? uint32_t(scaled) : 0;
}

// One named atom from the description's map of sample description atoms; empty when the map or the
// entry is missing.
QByteArray atom(const XQVKMediaDescription& description, const char* name) {
    const QVariantMap atoms = description.mediaExtension(kXQVKSampleDescriptionExtensionAtoms).toMap();
    return atoms.value(QLatin1String(name)).toByteArray();
}

// Pairs a speaker mask of FFmpeg's with a Core Audio layout tag; the same rows are searched in
// both directions.
struct KnownLayout {
    uint64_t mask;
    AudioChannelLayoutTag tag;
};

// Order matters when going from tag to mask, because the first matching row wins. The side and
// back forms of 5.0 and 5.1 share a tag, so both read as one tag and that tag is written as the
// side form.
constexpr KnownLayout kKnownLayouts[] = {
    {AV_CH_LAYOUT_MONO, kAudioChannelLayoutTag_Mono},
    {AV_CH_LAYOUT_STEREO, kAudioChannelLayoutTag_Stereo},
    {AV_CH_LAYOUT_SURROUND, kAudioChannelLayoutTag_MPEG_3_0_A},
    {AV_CH_LAYOUT_QUAD, kAudioChannelLayoutTag_Quadraphonic},
    {AV_CH_LAYOUT_5POINT0, kAudioChannelLayoutTag_MPEG_5_0_A},
    {AV_CH_LAYOUT_5POINT0_BACK, kAudioChannelLayoutTag_MPEG_5_0_A},
    {AV_CH_LAYOUT_5POINT1, kAudioChannelLayoutTag_MPEG_5_1_A},
    {AV_CH_LAYOUT_5POINT1_BACK, kAudioChannelLayoutTag_MPEG_5_1_A},
    {AV_CH_LAYOUT_HEXAGONAL, kAudioChannelLayoutTag_Hexagonal},
    {AV_CH_LAYOUT_6POINT1, kAudioChannelLayoutTag_MPEG_6_1_A},
    {AV_CH_LAYOUT_7POINT0, kAudioChannelLayoutTag_AAC_7_0},
    {AV_CH_LAYOUT_7POINT1, kAudioChannelLayoutTag_MPEG_7_1_A},
    {AV_CH_LAYOUT_OCTAGONAL, kAudioChannelLayoutTag_Octagonal},
};

// Finds the tag by exact mask, and falls back to the channel count when the mask has no row or the
// layout is not in native order.
AudioChannelLayoutTag layoutTagFor(const AVChannelLayout& layout) {
    const int channels = layout.nb_channels;
    // The mask member of the layout's union has a meaning as a speaker mask only in native order;
    // other orders must not be compared with the table.
    if (layout.order == AV_CHANNEL_ORDER_NATIVE) {
        for (const KnownLayout& known : kKnownLayouts) {
            if (layout.u.mask == known.mask) return known.tag;
        }
    }
    if (channels == 1) return kAudioChannelLayoutTag_Mono;
    if (channels == 2) return kAudioChannelLayoutTag_Stereo;
    // A layout tag holds its channel count in the low 16 bits, so an unrecognised six-channel
    // layout becomes the unknown tag with 6 in those bits and the count is not lost.
    return kAudioChannelLayoutTag_Unknown | uint32_t(channels & 0xFFFF);
}

// The result is dropped on purpose of the callers' needs: whether or not the tag was recognised,
// the layout ends up with the requested number of channels.
void setLayoutForTag(AVCodecParameters* parameters, AudioChannelLayoutTag tag, int channels) {
    XQVKSetChannelLayoutForTag(&parameters->ch_layout, tag, channels);
}

}  // namespace

// Replaces the layout with the one the tag names and returns true only if that layout has exactly
// the given number of channels. Otherwise the layout becomes FFmpeg's default for the count and
// the result is false: a 5.1 tag with 2 channels gives plain stereo and false.
bool XQVKSetChannelLayoutForTag(AVChannelLayout* layout, AudioChannelLayoutTag tag, int channels) {
    // The old layout may own a channel map, which must be released before the structure is filled
    // again.
    av_channel_layout_uninit(layout);
    uint64_t mask = 0;
    // This tag has no row of its own but names the same three speakers as the MPEG one.
    if (tag == kAudioChannelLayoutTag_AAC_3_0) tag = kAudioChannelLayoutTag_MPEG_3_0_A;
    for (const KnownLayout& known : kKnownLayouts) {
        if (known.tag == tag) {
            mask = known.mask;
            break;
        }
    }
    // The mask stays 0 when no row matched. The count is compared last, because the layout is only
    // filled once the mask has been accepted.
    if (mask == 0 || av_channel_layout_from_mask(layout, mask) < 0 || layout->nb_channels != channels) {
        // A layout built from the mask but with the wrong channel count is cleared before the
        // default takes its place.
        av_channel_layout_uninit(layout);
        av_channel_layout_default(layout, channels);
        return false;
    }
    return true;
}

namespace {

// Linear PCM of a stream description as FFmpeg's codec.
AVCodecID pcmCodecFor(const AudioStreamBasicDescription& asbd) {
    // The flags and the bit depth together choose the codec; a combination without a case gives no
    // codec, which the writer reports as a format it cannot write.
    const bool isFloat = asbd.mFormatFlags & kAudioFormatFlagIsFloat;
    const bool bigEndian = asbd.mFormatFlags & kAudioFormatFlagIsBigEndian;
    const bool isSigned = asbd.mFormatFlags & kAudioFormatFlagIsSignedInteger;
    // FFmpeg's codecs used here store the channels interleaved. With a single channel the two
    // arrangements are the same, so mono passes whatever the flag says.
    if (asbd.mFormatFlags & kAudioFormatFlagIsNonInterleaved && asbd.mChannelsPerFrame > 1) return AV_CODEC_ID_NONE;
    switch (asbd.mBitsPerChannel) {
        case 8:
            return isSigned ? AV_CODEC_ID_PCM_S8 : AV_CODEC_ID_PCM_U8;
        case 16:
            return isFloat ? AV_CODEC_ID_NONE : (bigEndian ? AV_CODEC_ID_PCM_S16BE : AV_CODEC_ID_PCM_S16LE);
        case 24:
            return isFloat ? AV_CODEC_ID_NONE : (bigEndian ? AV_CODEC_ID_PCM_S24BE : AV_CODEC_ID_PCM_S24LE);
        case 32:
            if (isFloat) return bigEndian ? AV_CODEC_ID_PCM_F32BE : AV_CODEC_ID_PCM_F32LE;
            return bigEndian ? AV_CODEC_ID_PCM_S32BE : AV_CODEC_ID_PCM_S32LE;
        case 64:
            return isFloat ? (bigEndian ? AV_CODEC_ID_PCM_F64BE : AV_CODEC_ID_PCM_F64LE) : AV_CODEC_ID_NONE;
        // Depths without a case, such as 20 bits, are refused rather than rounded to a
        // neighbouring size.
        default:
            return AV_CODEC_ID_NONE;
    }
}

// The stream description of an FFmpeg PCM codec; false for codecs that are not plain linear PCM.
bool pcmDescriptionFor(AVCodecID codec, AudioStreamBasicDescription* asbd) {
    // The reverse of pcmCodecFor, one row for each codec that function can return.
    struct Row {
        AVCodecID codec;
        uint32_t bits;
        AudioFormatFlags flags;
    };
    constexpr AudioFormatFlags S = kAudioFormatFlagIsSignedInteger, F = kAudioFormatFlagIsFloat,
                               B = kAudioFormatFlagIsBigEndian;
    static const Row rows[] = {
        {AV_CODEC_ID_PCM_U8, 8, 0},         {AV_CODEC_ID_PCM_S8, 8, S},         {AV_CODEC_ID_PCM_S16LE, 16, S},
        {AV_CODEC_ID_PCM_S16BE, 16, S | B}, {AV_CODEC_ID_PCM_S24LE, 24, S},     {AV_CODEC_ID_PCM_S24BE, 24, S | B},
        {AV_CODEC_ID_PCM_S32LE, 32, S},     {AV_CODEC_ID_PCM_S32BE, 32, S | B}, {AV_CODEC_ID_PCM_F32LE, 32, F},
        {AV_CODEC_ID_PCM_F32BE, 32, F | B}, {AV_CODEC_ID_PCM_F64LE, 64, F},     {AV_CODEC_ID_PCM_F64BE, 64, F | B},
    };
    // The caller sets the channel count before the call, as the byte sizes below are multiplied by
    // it. When no row matches, the description is left untouched.
    for (const Row& row : rows) {
        if (row.codec != codec) continue;
        asbd->mFormatID = kAudioFormatLinearPCM;
        // The samples fill their bytes completely, hence the packed flag on every row.
        asbd->mFormatFlags = row.flags | kAudioFormatFlagIsPacked;
        asbd->mBitsPerChannel = row.bits;
        // 24-bit stereo gives 24 / 8 * 2 = 6 bytes per frame. In linear PCM a packet is a single
        // frame, so the packet size is the same.
        asbd->mBytesPerFrame = row.bits / 8 * asbd->mChannelsPerFrame;
        asbd->mBytesPerPacket = asbd->mBytesPerFrame;
        asbd->mFramesPerPacket = 1;
        return true;
    }
    return false;
}

// Only the first letter of FFmpeg's order decides the style, so TB counts as upper and BT as
// lower. The second letter is lost here; fieldOrderFor recovers it from the source parameters.
XQVKInterlacingStyle interlacingFor(AVFieldOrder order) {
    switch (order) {
        case AV_FIELD_PROGRESSIVE:
            return XQVKInterlacingStyle::progressive;
        case AV_FIELD_TT:
        case AV_FIELD_TB:
            return XQVKInterlacingStyle::upper;
        case AV_FIELD_BB:
        case AV_FIELD_BT:
            return XQVKInterlacingStyle::lower;
        default:
            return XQVKInterlacingStyle::unknown;
    }
}

// The fallback is the order already in the parameters being written. It is returned for an unknown
// style, and it also refines a known one: upper with a fallback of TB stays TB, while upper with
// any other fallback becomes TT.
AVFieldOrder fieldOrderFor(XQVKInterlacingStyle style, AVFieldOrder fallback) {
    switch (style) {
        case XQVKInterlacingStyle::progressive:
        // Segmented frames hold one moment in time in both fields, so they are written as
        // progressive.
        case XQVKInterlacingStyle::psf:
            return AV_FIELD_PROGRESSIVE;
        case XQVKInterlacingStyle::upper:
            return fallback == AV_FIELD_TB ? AV_FIELD_TB : AV_FIELD_TT;
        case XQVKInterlacingStyle::lower:
            return fallback == AV_FIELD_BT ? AV_FIELD_BT : AV_FIELD_BB;
        default:
            return fallback;
    }
}

// Descriptors of an ES descriptor: a tag byte, a length in 7-bit groups, then the body.
QByteArray descriptor(uint8_t tag, const QByteArray& body) {
    QByteArray result;
    result.append(char(tag));
    int length = int(body.size());
    QByteArray lengthBytes;
    // The lowest seven bits go last and carry no continuation bit; higher groups are put in front
    // with the top bit set. A length of 200 becomes 0x81 0x48, and a length below 128 takes one
    // byte.
    lengthBytes.prepend(char(length & 0x7F));
    length >>= 7;
    while (length > 0) {
        lengthBytes.prepend(char(0x80 | (length & 0x7F)));
        length >>= 7;
    }
    result.append(lengthBytes);
    result.append(body);
    return result;
}

// Reads a tag and a length, and moves the offset to the first byte of the body. False when the
// header is cut short or the body would run past the end of the bytes; the offset may have moved
// even then.
bool readDescriptorHeader(const QByteArray& bytes, int* offset, uint8_t* tag, int* length) {
    if (*offset >= bytes.size()) return false;
    *tag = uint8_t(bytes[*offset]);
    ++*offset;
    *length = 0;
    // At most four length bytes are read, which is 28 bits and fits an int. Padded lengths work
    // too: 0x80 0x80 0x80 0x22 gives 34.
    for (int i = 0; i < 4; ++i) {
        if (*offset >= bytes.size()) return false;
        const auto byte = uint8_t(bytes[*offset]);
        ++*offset;
        *length = (*length << 7) | (byte & 0x7F);
        if (!(byte & 0x80)) break;
    }
    // A body that ends exactly at the end of the bytes is accepted.
    return *offset + *length <= bytes.size();
}

}  // namespace

XQVKCodecParameters::XQVKCodecParameters(const AVCodecParameters* source) : parameters(avcodec_parameters_alloc()) {
    // A failed copy drops the half-filled object, so the member is either usable or null;
    // XQVKCodecParametersForDescription tests for null before it relies on it. A null source
    // leaves freshly allocated defaults.
    if (parameters && source && avcodec_parameters_copy(parameters.get(), source) < 0) parameters.reset();
}

namespace {

// One message per thread, so that calls failing at the same time on different threads do not mix
// up their reasons.
thread_local QString lastMessage;

// Installed for the whole process by XQVKConfigureFFmpegLogging and called on whichever thread
// FFmpeg logs from.
void logCallback(void* object, int level, const char* format, va_list arguments) {
    // FFmpeg hands a custom callback lines of every level, and lower numbers are more severe, so
    // the filter has to be here.
    if (level <= AV_LOG_ERROR) {
        va_list copy;
        // Formatting uses up an argument list, and the original is still needed for the sink
        // below.
        va_copy(copy, arguments);
        char line[1024];
        // Longer lines are cut to fit the buffer and still end in a terminator.
        vsnprintf(line, sizeof line, format, copy);
        va_end(copy);
        const QString text = QString::fromUtf8(line).trimmed();
        // The first line is the reason; lines after it say what failed because of it.
        if (!text.isEmpty() && lastMessage.isEmpty()) lastMessage = text;
    }
    // The sink gets each line, whatever its level and whether or not it was kept above.
    XQVKFFmpegLogToSink(object, level, format, arguments);
}

}  // namespace

void XQVKConfigureFFmpegLogging() {
    static std::once_flag once;
    // Level and callback are process-wide settings in FFmpeg; the flag makes repeated calls, also
    // from several threads at once, set them a single time.
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_ERROR);
        av_log_set_callback(logCallback);
    });
}

// Empty when no error line was logged on the calling thread since it last cleared the message.
QString XQVKLastFFmpegMessage() { return lastMessage; }

// Until this runs, the first stored line stays and later errors on the same thread are not
// recorded, so an old reason could be reported for a new failure.
void XQVKClearFFmpegMessage() { lastMessage.clear(); }

namespace {

// A stream's own tag as a code, when it is printable.
FourCharCode printableTag(const AVCodecParameters* parameters) {
    const FourCharCode tag = XQVKFourCCFromCodecTag(parameters->codec_tag);
    // Zero means there is no usable tag. Some containers store numbers here that are not text, and
    // those must not pass as codes.
    return tag != 0 && FourCCIsPrintable(tag) ? tag : 0;
}

}  // namespace

// Chooses the code from tag and codec together. For most codecs the table decides by codec and
// profile and the tag is only a last resort; the codecs with cases of their own let the tag say
// more.
FourCharCode XQVKVideoCodecForParameters(const AVCodecParameters* parameters) {
    const FourCharCode tag = printableTag(parameters);
    const XQVKCodecEntry* tagged = XQVKCodecEntryForFourCC(tag);
    switch (parameters->codec_id) {
        case AV_CODEC_ID_PRORES:
            // The tag names the flavour; without one, the profile does.
            if (tagged && tagged->codecID == AV_CODEC_ID_PRORES) return tag;
            break;
        case AV_CODEC_ID_DNXHD:
            // One FFmpeg codec covers both DNxHD and DNxHR. Either the DNxHR tag or a DNxHR
            // profile is enough; an unknown profile is a negative number, so without a tag it
            // falls to DNxHD.
            return tag == XQVKFourCC("AVdh") || parameters->profile >= FF_PROFILE_DNXHR_LB ? XQVKFourCC("AVdh")
                                                                                           : XQVKFourCC("AVdn");
        case AV_CODEC_ID_MPEG2VIDEO:
        case AV_CODEC_ID_MJPEG:
        case AV_CODEC_ID_DVVIDEO:
            // Their tags tell variants apart ('xd5c', 'mjpb', 'dvh5', ...).
            if (tag) return tag;
            break;
        default:
            break;
    }
    const XQVKCodecEntry* entry = XQVKCodecEntryForCodecID(parameters->codec_id, parameters->profile);
    // Zero when the table has no row and the stream has no printable tag.
    return entry ? entry->code : tag;
}

// All plain PCM codecs share one format ID, and their differences lie in the flags and bit depth.
// Other codecs go through the table, then through the stream's own tag.
AudioFormatID XQVKAudioFormatForParameters(const AVCodecParameters* parameters) {
    AudioStreamBasicDescription pcm;
    if (pcmDescriptionFor(parameters->codec_id, &pcm)) return kAudioFormatLinearPCM;
    const XQVKCodecEntry* entry = XQVKCodecEntryForCodecID(parameters->codec_id);
    return entry ? entry->code : printableTag(parameters);
}

XQVKMediaDescriptionPtr XQVKDescriptionForStream(const AVStream* stream, bool mapXvycc) {
    // The average rate is preferred; FFmpeg's base rate stands in when the average is not known.
    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
    // The container's pixel aspect wins over the one in the codec parameters.
    AVRational aspect = stream->sample_aspect_ratio;
    if (aspect.num <= 0 || aspect.den <= 0) aspect = stream->codecpar->sample_aspect_ratio;
    XQVKMediaDescriptionPtr description =
        XQVKDescriptionForCodecParameters(stream->codecpar, stream->time_base, rate, aspect, mapXvycc);
    // Only video can carry the HDR10 atoms added below; a null result is passed on as it is.
    if (!description || description->mediaType() != kXQVKMediaTypeVideo) return description;
    // HDR10 metadata the container states (QuickTime's 'mdcv' and 'clli', MXF's descriptor, Matroska's colour).
    QVariantMap atoms = description->mediaExtension(kXQVKSampleDescriptionExtensionAtoms).toMap();
    size_t size = 0;
    if (const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, &size);
        data && size >= sizeof(AVMasteringDisplayMetadata)) {
        const QByteArray body =
            XQVKMasteringDisplayAtomBody(*reinterpret_cast<const AVMasteringDisplayMetadata*>(data));
        // The body is empty when the primaries or the luminance are not stated, and then no atom
        // is stored.
        if (!body.isEmpty()) atoms.insert(QStringLiteral("mdcv"), body);
    }
    if (const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, &size);
        data && size >= sizeof(AVContentLightMetadata)) {
        atoms.insert(QStringLiteral("clli"),
                     XQVKContentLightAtomBody(*reinterpret_cast<const AVContentLightMetadata*>(data)));
    }
    // The map began as the description's own atoms, so an 'avcC' or 'hvcC' stored earlier survives
    // when it is set again.
    if (!atoms.isEmpty()) description->setMediaExtension(kXQVKSampleDescriptionExtensionAtoms, atoms);
    return description;
}

XQVKMediaDescriptionPtr XQVKDescriptionForCodecParameters(const AVCodecParameters* parameters, AVRational timeBase,
                                                          AVRational rate, AVRational aspect, bool mapXvycc) {
    // The denominator becomes the description's time scale, so a time base that is not positive
    // gives no description.
    if (!parameters || timeBase.num <= 0 || timeBase.den <= 0) return nullptr;
    // The description keeps a full copy of the parameters. XQVKCodecParametersForDescription later
    // starts from it, which preserves details the description has no field for.
    auto shared = std::make_shared<const XQVKCodecParameters>(parameters);

    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
        auto video = std::make_shared<XQVKVideoDescription>();
        video->setCodecParameters(shared);
        video->setCodec(XQVKVideoCodecForParameters(parameters));
        video->setTimeScale(timeBase.den);
        // With a time base of 1/30000 and a rate of 30000/1001, a frame lasts 30000 * 1001 / 30000
        // = 1001 units. Without a known rate the duration is not set here.
        if (rate.num > 0 && rate.den > 0) {
            // One frame in units of 1/den: den * rate.den / rate.num.
            video->setSampleDuration(XQVKRescaleTime(timeBase.den, rate.den, rate.num).value_or(0));
        }
        // An unknown field order counts as not interlaced for the frame rate.
        const bool interlaced =
            parameters->field_order != AV_FIELD_PROGRESSIVE && parameters->field_order != AV_FIELD_UNKNOWN;
        video->setVideoFrameRate(
            XQVKVideoFormatMatrix::videoFramerateForTimeScale(video->timeScale(), video->sampleDuration(), interlaced));
        video->setEncodedSize(QSizeF(parameters->width, parameters->height));
        double displayWidth = parameters->width;
        // Pixel aspect is applied to the width alone: 1440 pixels at 4:3 are shown 1920 wide, and
        // the height stays.
        if (aspect.num > 0 && aspect.den > 0) displayWidth = std::round(parameters->width * av_q2d(aspect));
        video->setDisplaySize(QSizeF(displayWidth, parameters->height));
        video->setColorPrimaries(colorCode(parameters->color_primaries));
        int32_t transfer = colorCode(parameters->color_trc);
        if (mapXvycc && transfer == kTransferXvycc) transfer = AVCOL_TRC_BT709;
        video->setColorTransferFunction(transfer);
        // Matrix 0 is the identity matrix of RGB video, so it must not be folded into unspecified
        // as colorCode would do.
        video->setColorMatrix(parameters->color_space == AVCOL_SPC_UNSPECIFIED ? kXQVKColorUnspecified
                                                                               : int32_t(parameters->color_space));
        // Clamped so that the cast gives one of the values 0 to 2, which FFmpeg uses for
        // unspecified, limited and full range.
        video->setCodingRange(XQVKCodingRange(std::clamp(int(parameters->color_range), 0, 2)));
        video->setInterlacingStyle(interlacingFor(parameters->field_order));
        const AVCodecDescriptor* codec = avcodec_descriptor_get(parameters->codec_id);
        // FFmpeg's own codec properties decide; the kit's list is asked only for codecs FFmpeg has
        // no descriptor for.
        video->setIsInterframeCompression(codec ? !(codec->props & AV_CODEC_PROP_INTRA_ONLY)
                                                : XQVKVideoFormatMatrix::isCodecInterframe(video->codec()));
        // The depth of the first component, so 10 for YUV422P10. An unset pixel format has no
        // descriptor, and then the raw sample depth is used if it is stated.
        if (const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(AVPixelFormat(parameters->format))) {
            video->setBitDepth(format->comp[0].depth);
        } else if (parameters->bits_per_raw_sample > 0) {
            video->setBitDepth(parameters->bits_per_raw_sample);
        }
        const QByteArray extra = extradata(parameters);
        if (!extra.isEmpty()) {
            QVariantMap atoms;
            // Both configuration records start with version 1. Extradata in start code form begins
            // with a zero byte and does not belong in these atoms.
            if (parameters->codec_id == AV_CODEC_ID_H264 && extra.at(0) == 1)
                atoms.insert(QStringLiteral("avcC"), extra);
            if (parameters->codec_id == AV_CODEC_ID_HEVC && extra.at(0) == 1)
                atoms.insert(QStringLiteral("hvcC"), extra);
            if (!atoms.isEmpty()) video->setMediaExtension(kXQVKSampleDescriptionExtensionAtoms, atoms);
        }
        return video;
    }

    if (parameters->codec_type == AVMEDIA_TYPE_AUDIO) {
        auto audio = std::make_shared<XQVKAudioDescription>();
        audio->setCodecParameters(shared);
        AudioStreamBasicDescription asbd;
        asbd.mSampleRate = parameters->sample_rate;
        // Set before the PCM lookup, which multiplies its byte sizes by this count.
        asbd.mChannelsPerFrame = uint32_t(std::max(parameters->ch_layout.nb_channels, 0));
        // Compressed formats get their packet size from the codec's frame size; negative numbers
        // become 0, since the fields are unsigned.
        if (!pcmDescriptionFor(parameters->codec_id, &asbd)) {
            asbd.mFormatID = XQVKAudioFormatForParameters(parameters);
            asbd.mFramesPerPacket = uint32_t(std::max(parameters->frame_size, 0));
            asbd.mBitsPerChannel = uint32_t(std::max(parameters->bits_per_raw_sample, 0));
            audio->setFramesPerPacket(asbd.mFramesPerPacket);
        }
        audio->setAsbd(asbd);
        audio->setChannelLayoutTag(layoutTagFor(parameters->ch_layout));
        audio->setTimeScale(timeBase.den);
        // One sample is a single frame in PCM and a whole packet in compressed sound, such as 1024
        // frames for a frame size of 1024.
        audio->setSampleDuration(asbd.mFormatID == kAudioFormatLinearPCM ? 1 : std::max(parameters->frame_size, 0));
        const QByteArray extra = extradata(parameters);
        if (!extra.isEmpty()) {
            QVariantMap atoms;
            // FFmpeg keeps the bare decoder configuration for AAC, so it is wrapped in descriptors
            // here; the ALAC bytes are stored unchanged.
            if (parameters->codec_id == AV_CODEC_ID_AAC)
                atoms.insert(QStringLiteral("esds"), XQVKMakeEsdsAtomBody(extra));
            if (parameters->codec_id == AV_CODEC_ID_ALAC) atoms.insert(QStringLiteral("alac"), extra);
            if (!atoms.isEmpty()) audio->setMediaExtension(kXQVKSampleDescriptionExtensionAtoms, atoms);
        }
        return audio;
    }
    return nullptr;
}

AVPixelFormat XQVKPixelFormatOfVC3Frame(const uint8_t* bytes, size_t size) {
    // The header prefix (two zero bytes, the header's size, then the version: 1 or 2 for DNxHD, 3 for DNxHR),
    // the bit depth in the top bits of byte 0x21 (1: 8, 2: 10, 3: 12 bits) and the 4:4:4 flag in byte 0x2C.
    if (!bytes || size < 0x2D || bytes[0] != 0 || bytes[1] != 0 || bytes[4] < 1 || bytes[4] > 3) return AV_PIX_FMT_NONE;
    // The size check above covers this byte, the furthest one read.
    const bool is444 = (bytes[0x2C] >> 6) & 1;
    // The top three bits hold the depth: 0x58 shifted right by 5 is 2, which means 10 bits.
    switch (bytes[0x21] >> 5) {
        case 1:
            // A 4:4:4 flag with 8 bits has no format here and is refused.
            return is444 ? AV_PIX_FMT_NONE : AV_PIX_FMT_YUV422P;
        case 2:
            return is444 ? AV_PIX_FMT_YUV444P10 : AV_PIX_FMT_YUV422P10;
        case 3:
            return is444 ? AV_PIX_FMT_YUV444P12 : AV_PIX_FMT_YUV422P12;
        default:
            return AV_PIX_FMT_NONE;
    }
}

// Fills the parameters for a track to be written, from the source copy if its codec still matches,
// else from the table. On failure it returns false with a reason if one was asked for, and the
// parameters may already be partly filled.
bool XQVKCodecParametersForDescription(const XQVKMediaDescription& description, bool mapXvycc,
                                       AVCodecParameters* parameters, QString* reason) {
    auto fail = [&](const QString& text) {
        if (reason) *reason = text;
        return false;
    };
    const XQVKCodecParameters* source = description.codecParameters().get();
    // The copy counts only if it is of the same kind as the description, so sound parameters can
    // never seed a video track.
    const bool hasSource =
        source && source->parameters &&
        source->parameters->codec_type ==
            (description.mediaType() == kXQVKMediaTypeVideo ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO);

    if (const auto* video = dynamic_cast<const XQVKVideoDescription*>(&description)) {
        const FourCharCode codec = video->codec();
        const bool sourceMatches = hasSource && XQVKVideoCodecForParameters(source->parameters.get()) == codec;
        // A code of 0 means the description names no codec, and then the source's codec is taken.
        if (hasSource && (sourceMatches || codec == 0)) {
            if (avcodec_parameters_copy(parameters, source->parameters.get()) < 0)
                return fail(QStringLiteral("Out of memory."));
        } else {
            // The table also holds audio codes, so the type of the codec found is checked as well.
            const XQVKCodecEntry* entry = XQVKCodecEntryForFourCC(codec);
            if (!entry || avcodec_get_type(entry->codecID) != AVMEDIA_TYPE_VIDEO)
                return fail(QStringLiteral("The video codec '%1' cannot be written.").arg(NSStringFromFourCC(codec)));
            parameters->codec_type = AVMEDIA_TYPE_VIDEO;
            parameters->codec_id = entry->codecID;
            parameters->profile = entry->profile;
            // H.264 and HEVC take their decoder configuration from the atom of the description;
            // other codecs get none.
            const char* configuration = entry->codecID == AV_CODEC_ID_H264   ? "avcC"
                                        : entry->codecID == AV_CODEC_ID_HEVC ? "hvcC"
                                                                             : nullptr;
            if (configuration && !setExtradata(parameters, atom(description, configuration)))
                return fail(QStringLiteral("Out of memory."));
        }
        // The tag a file stores for the code; codecs whose tag depends on the container leave it to the muxer.
        const XQVKCodecEntry* written =
            XQVKCodecEntryForFourCC(codec ? codec : XQVKVideoCodecForParameters(parameters));
        // The row must be for the very codec being written. Its tag then replaces one copied from
        // the source, and a file tag of 0 leaves the choice to the muxer.
        if (written && written->codecID == parameters->codec_id) {
            parameters->codec_tag = XQVKCodecTagFromFourCC(written->fileTag);
        }
        const QSizeF encoded = video->encodedSize();
        // A description without a size keeps the one copied from the source, if there was a copy.
        if (encoded.width() > 0 && encoded.height() > 0) {
            parameters->width = int(std::lround(encoded.width()));
            parameters->height = int(std::lround(encoded.height()));
        }
        if (parameters->width <= 0 || parameters->height <= 0)
            return fail(QStringLiteral("The video track has no picture size."));
        const QSizeF display = video->displaySize();
        if (display.width() > 0 && display.height() > 0 && parameters->width > 0) {
            AVRational aspect{1, 1};
            // Pixel aspect is display width * coded height to display height * coded width. Shown
            // at 1920x1080 and coded at 1440x1080, that is 2073600 to 1555200, reduced to 4:3.
            // Both terms are kept within 2^20.
            av_reduce(&aspect.num, &aspect.den, int64_t(std::llround(display.width() * parameters->height)),
                      int64_t(std::llround(display.height() * parameters->width)), 1 << 20);
            parameters->sample_aspect_ratio = (aspect.num == aspect.den) ? AVRational{1, 1} : aspect;
        }
        parameters->color_primaries = AVColorPrimaries(standardColor(video->colorPrimaries(), AVCOL_PRI_NB));
        int transfer = standardColor(video->colorTransferFunction(), AVCOL_TRC_NB);
        // Done after the check for standard codes, so the comparison is with FFmpeg's number.
        if (mapXvycc && transfer == kTransferXvycc) transfer = AVCOL_TRC_BT709;
        parameters->color_trc = AVColorTransferCharacteristic(transfer);
        // Matrix 0 is kept, as it stands for RGB.
        parameters->color_space =
            AVColorSpace(video->colorMatrix() == 0 ? 0 : standardColor(video->colorMatrix(), AVCOL_SPC_NB));
        // An unknown range says nothing new, so the value already in the parameters stays.
        if (video->codingRange() != XQVKCodingRange::unknown) {
            parameters->color_range = AVColorRange(int(video->codingRange()));
        }
        // Passing the present order lets a TB or BT from the source survive when the style agrees
        // with it.
        parameters->field_order = fieldOrderFor(video->interlacingStyle(), parameters->field_order);
        return true;
    }

    if (const auto* audio = dynamic_cast<const XQVKAudioDescription*>(&description)) {
        const AudioStreamBasicDescription& asbd = audio->asbd();
        if (asbd.mChannelsPerFrame == 0) return fail(QStringLiteral("The audio track has no channels."));
        if (asbd.mSampleRate <= 0) return fail(QStringLiteral("The audio track has no sample rate."));
        // For compressed formats this stays at none and is not used for the comparison below.
        const AVCodecID wanted = asbd.mFormatID == kAudioFormatLinearPCM ? pcmCodecFor(asbd) : AV_CODEC_ID_NONE;
        // PCM is compared by exact codec, because every PCM stream has the same format ID: 16-bit
        // source parameters must not be reused for a 24-bit description.
        const bool sourceMatches =
            hasSource && (asbd.mFormatID == kAudioFormatLinearPCM
                              ? source->parameters->codec_id == wanted
                              : XQVKAudioFormatForParameters(source->parameters.get()) == asbd.mFormatID);
        if (sourceMatches) {
            if (avcodec_parameters_copy(parameters, source->parameters.get()) < 0)
                return fail(QStringLiteral("Out of memory."));
        } else {
            parameters->codec_type = AVMEDIA_TYPE_AUDIO;
            switch (asbd.mFormatID) {
                case kAudioFormatLinearPCM:
                    parameters->codec_id = wanted;
                    if (wanted == AV_CODEC_ID_NONE) {
                        return fail(QStringLiteral("Linear PCM of %1 bits with format flags 0x%2 cannot be written.")
                                        .arg(asbd.mBitsPerChannel)
                                        .arg(asbd.mFormatFlags, 0, 16));
                    }
                    parameters->bits_per_coded_sample = int(asbd.mBitsPerChannel);
                    break;
                case kAudioFormatMPEG4AAC:
                    parameters->codec_id = AV_CODEC_ID_AAC;
                    // An AAC packet normally holds 1024 frames, and the description's atom is not
                    // examined for another number.
                    parameters->frame_size = 1024;
                    // The 'esds' body is unwrapped, since FFmpeg expects only the configuration
                    // inside it.
                    if (!setExtradata(parameters, XQVKDecoderConfigFromEsdsAtomBody(atom(description, "esds")))) {
                        return fail(QStringLiteral("Out of memory."));
                    }
                    break;
                case kAudioFormatAppleLossless:
                    parameters->codec_id = AV_CODEC_ID_ALAC;
                    if (!setExtradata(parameters, atom(description, "alac")))
                        return fail(QStringLiteral("Out of memory."));
                    break;
                case kAudioFormatAC3:
                    parameters->codec_id = AV_CODEC_ID_AC3;
                    break;
                default:
                    return fail(QStringLiteral("The audio format '%1' cannot be written.")
                                    .arg(NSStringFromFourCC(asbd.mFormatID)));
            }
        }
        // The description's rate overrides the copied one and is rounded to whole hertz.
        parameters->sample_rate = int(std::lround(asbd.mSampleRate));
        // Checked after both branches, so it also stops parameters copied from a source that had
        // no extradata.
        if (parameters->codec_id == AV_CODEC_ID_AAC && parameters->extradata_size <= 0) {
            return fail(QStringLiteral("The AAC track carries no decoder configuration."));
        }
        const AudioChannelLayoutTag tag = audio->hasChannelLayout() ? audio->channelLayoutTag() : 0;
        // The copied layout stays when its channel count is right and the description names no
        // layout of its own.
        if (int(asbd.mChannelsPerFrame) != parameters->ch_layout.nb_channels || tag != 0) {
            // A tag for another number of channels is dropped, and the layout then becomes the
            // default one for the real count.
            const AudioChannelLayoutTag effective =
                AudioChannelLayoutTag_GetNumberOfChannels(tag) == asbd.mChannelsPerFrame ? tag : 0;
            setLayoutForTag(parameters, effective, int(asbd.mChannelsPerFrame));
        }
        if (asbd.mFormatID == kAudioFormatLinearPCM) {
            // Bytes for one frame over all channels: 16-bit stereo gives 16 / 8 * 2 = 4.
            parameters->block_align = int(asbd.mBitsPerChannel / 8 * asbd.mChannelsPerFrame);
        }
        return true;
    }
    return fail(QStringLiteral("Only video and sound tracks carry samples."));
}

// Nests the configuration in a decoder config descriptor inside an ES descriptor, built from the
// inside out because each length must be known first. A 2-byte configuration gives a body of 31
// bytes.
QByteArray XQVKMakeEsdsAtomBody(const QByteArray& decoderConfig) {
    QByteArray config;
    config.append(char(0x40));                   // MPEG-4 audio
    config.append(char(0x15));                   // audio stream
    config.append(QByteArray(3 + 4 + 4, '\0'));  // buffer size, maximum and average bit rate
    config.append(descriptor(0x05, decoderConfig));
    QByteArray es;
    es.append(QByteArray(3, '\0'));  // ES ID and flags
    es.append(descriptor(0x04, config));
    // The sync layer descriptor; its value 2 is the one predefined for MP4 files.
    es.append(descriptor(0x06, QByteArray(1, char(0x02))));
    // The four zero bytes in front are the atom's version and flags, which the reader below skips
    // again.
    return QByteArray(4, '\0') + descriptor(0x03, es);
}

QByteArray XQVKDecoderConfigFromEsdsAtomBody(const QByteArray& body) {
    // With nothing after the version and flags there is no configuration to return.
    if (body.size() <= 4) return {};
    const QByteArray payload = body.mid(4);
    // Without an ES descriptor the rest of the body is taken to be the bare configuration.
    if (uint8_t(payload.at(0)) != 0x03) return payload;
    int offset = 0;
    uint8_t tag = 0;
    int length = 0;
    if (!readDescriptorHeader(payload, &offset, &tag, &length)) return {};
    offset += 3;  // ES ID and flags (no dependent stream, URL or OCR stream in what the kit writes)
    // Walks the descriptors that follow until it meets the decoder config; each header read leaves
    // the offset at a body, and adding the length moves to the next one.
    while (readDescriptorHeader(payload, &offset, &tag, &length)) {
        if (tag == 0x04) {
            // The fixed fields take 13 bytes: object type 1, stream type 1, buffer size 3, and 4
            // for each of the two bit rates.
            int inner = offset + 13;
            // Must be worked out before the inner loop, which reuses the length variable.
            const int end = offset + length;
            while (inner < end && readDescriptorHeader(payload, &inner, &tag, &length)) {
                if (tag == 0x05) return payload.mid(inner, length);
                inner += length;
            }
            return {};
        }
        offset += length;
    }
    return {};
}

QByteArray XQVKMasteringDisplayAtomBody(const AVMasteringDisplayMetadata& metadata) {
    // Both parts are needed, since the body has no way to mark one of them as absent.
    if (!metadata.has_primaries || !metadata.has_luminance) return {};
    // Three primaries and the white point at 4 bytes each, then two luminances at 4 bytes each: 16
    // + 8 = 24.
    QByteArray body(24, '\0');
    char* at = body.data();
    // The pointer moves on by 2 for each coordinate, so after the primaries and the white point it
    // stands at byte 16, where the luminances start.
    for (const int primary : kPrimaryOfAtom) {
        for (int axis = 0; axis < 2; ++axis, at += 2)
            qToBigEndian(uint16_t(inUnits(metadata.display_primaries[primary][axis], kChromaticityUnits)), at);
    }
    for (int axis = 0; axis < 2; ++axis, at += 2)
        qToBigEndian(uint16_t(inUnits(metadata.white_point[axis], kChromaticityUnits)), at);
    // The maximum comes before the minimum, and XQVKMasteringDisplayFromAtomBody reads them in
    // that order.
    qToBigEndian(inUnits(metadata.max_luminance, kLuminanceUnits), at);
    qToBigEndian(inUnits(metadata.min_luminance, kLuminanceUnits), at + 4);
    return body;
}

QByteArray XQVKContentLightAtomBody(const AVContentLightMetadata& metadata) {
    QByteArray body(4, '\0');
    // The fields have 16 bits; larger values are held at 65535 instead of wrapping round to a
    // small number.
    qToBigEndian(uint16_t(std::min(metadata.MaxCLL, 65535u)), body.data());
    qToBigEndian(uint16_t(std::min(metadata.MaxFALL, 65535u)), body.data() + 2);
    return body;
}

bool XQVKMasteringDisplayFromAtomBody(const QByteArray& body, AVMasteringDisplayMetadata* metadata) {
    // Any other size is refused before anything is written to the metadata.
    if (body.size() != 24) return false;
    const char* at = body.constData();
    for (const int primary : kPrimaryOfAtom) {
        for (int axis = 0; axis < 2; ++axis, at += 2)
            metadata->display_primaries[primary][axis] = AVRational{qFromBigEndian<uint16_t>(at), kChromaticityUnits};
    }
    for (int axis = 0; axis < 2; ++axis, at += 2)
        metadata->white_point[axis] = AVRational{qFromBigEndian<uint16_t>(at), kChromaticityUnits};
    // Luminance of up to 429,496 cd/m² in units of 0.0001 exceeds an int: the fraction is reduced.
    av_reduce(&metadata->max_luminance.num, &metadata->max_luminance.den, qFromBigEndian<uint32_t>(at), kLuminanceUnits,
              INT_MAX);
    // The fraction is stored in lowest terms: 50 units become 1/200 cd/m².
    av_reduce(&metadata->min_luminance.num, &metadata->min_luminance.den, qFromBigEndian<uint32_t>(at + 4),
              kLuminanceUnits, INT_MAX);
    metadata->has_primaries = 1;
    metadata->has_luminance = 1;
    return true;
}

bool XQVKContentLightFromAtomBody(const QByteArray& body, AVContentLightMetadata* metadata) {
    // Exactly two 16-bit values; an empty body, meaning no atom, also ends here and leaves the
    // metadata alone.
    if (body.size() != 4) return false;
    metadata->MaxCLL = qFromBigEndian<uint16_t>(body.constData());
    metadata->MaxFALL = qFromBigEndian<uint16_t>(body.constData() + 2);
    return true;
}

// Attaches whichever of the two bodies can be decoded. A missing or wrongly sized body is skipped
// and still counts as success; false means that attaching a block failed.
bool XQVKAddHDR10SideData(AVStream* stream, const QByteArray& masteringDisplay, const QByteArray& contentLightLevel) {
    const auto add = [stream](AVPacketSideDataType type, const void* bytes, size_t size) {
        // The stream takes over the block and frees it later, so it must be a heap copy from
        // FFmpeg's allocator and not the local variable.
        auto* data = static_cast<uint8_t*>(av_memdup(bytes, size));
        if (data && av_stream_add_side_data(stream, type, data, size) >= 0) return true;
        // On failure the block still belongs to this function; freeing null after a failed copy
        // does nothing.
        av_free(data);
        return false;
    };
    AVMasteringDisplayMetadata display{};
    if (XQVKMasteringDisplayFromAtomBody(masteringDisplay, &display) &&
        !add(AV_PKT_DATA_MASTERING_DISPLAY_METADATA, &display, sizeof display))
        return false;
    AVContentLightMetadata light{};
    // True when there is no light level to add, else the result of adding it.
    return !XQVKContentLightFromAtomBody(contentLightLevel, &light) ||
           add(AV_PKT_DATA_CONTENT_LIGHT_LEVEL, &light, sizeof light);
}
