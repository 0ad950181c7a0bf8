/*
 * Converts between the kit's video descriptions and the plain VideoFormat record, and rewrites
 * H.264 Annex B data into the length-prefixed form with its avcC record. The two description
 * functions work as a pair: one flattens codec parameters, timing, colour and atoms into fields,
 * the other rebuilds a description and, given an encoder, adds that encoder's parameters. Both
 * Annex B converters share one splitter, and the test for Annex B also decides which configuration
 * bytes may replace an encoder's extradata. The buffer pool stands apart and is the only code here
 * with state kept between calls, guarded by a mutex.
 */
#include "Frameworks/XQVKTranscode/XQVKTranscodeTypes.h"

#include <QList>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Frameworks/XQVK/XQVKFFmpegBridge.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace XQVKTranscode {

namespace {

// Copies the bytes, so the result does not depend on the lifetime of the codec parameters; null
// data or a size of zero or less gives an empty array.
QByteArray bytesOf(const uint8_t* data, int size) {
    return size > 0 && data ? QByteArray(reinterpret_cast<const char*>(data), size) : QByteArray();
}

}  // namespace

// Hands out a reference the caller must release with av_buffer_unref, or null when allocation
// fails. Buffers are recycled without being cleared, so expect old contents in them.
AVBufferRef* SizedBufferPool::take(size_t size) {
    std::lock_guard lock(mutex_);
    // One pool serves one size, so a new size replaces it; callers alternating between sizes would
    // lose the reuse. After a failed init the pool is still null, and the next call tries again.
    if (!pool_ || size_ != size) {
        pool_.reset(av_buffer_pool_init(size, nullptr));
        size_ = size;
    }
    return pool_ ? av_buffer_pool_get(pool_.get()) : nullptr;
}

namespace {

// The NAL units of an Annex B stream (start codes and their leading zeros removed).
QList<QByteArray> annexBUnits(const QByteArray& bytes) {
    // Bytes ahead of the first start code are dropped, and without one the list is empty. For 00
    // 00 00 01 67 AA 00 00 00 01 68 BB the matches are at offsets 1 and 7, and trimming the zero
    // at offset 6 leaves 67 AA and 68 BB. Empty units are left out, so callers may read the first
    // byte unchecked.
    QList<QByteArray> units;
    const QByteArrayView startCode("\x00\x00\x01", 3);
    qsizetype start = bytes.indexOf(startCode);
    while (start >= 0) {
        start += 3;
        const qsizetype next = bytes.indexOf(startCode, start);
        qsizetype end = next < 0 ? bytes.size() : next;
        while (end > start && bytes.at(end - 1) == 0) --end;  // the zero of a four-byte start code
        if (end > start) units << bytes.mid(start, end - start);
        start = next;
    }
    return units;
}

}  // namespace

bool isAnnexB(const QByteArray& bytes) {
    // The explicit lengths matter: these patterns contain zero bytes, at which a plain C string
    // would end. An avcC record begins with byte 1 and so matches neither.
    return bytes.startsWith(QByteArrayView("\x00\x00\x01", 3)) ||
           bytes.startsWith(QByteArrayView("\x00\x00\x00\x01", 4));
}

QByteArray lengthPrefixedFromAnnexB(const QByteArray& bytes) {
    QByteArray out;
    // A three-byte start code becomes a four-byte length, one byte more per unit; the spare 16
    // covers that many units before the array has to grow.
    out.reserve(bytes.size() + 16);
    for (const QByteArray& unit : annexBUnits(bytes)) {
        // Big-endian length, so a unit of 300 bytes is preceded by 00 00 01 2C. Four bytes is also
        // the length size that avcCFromAnnexB declares.
        const uint32_t size = uint32_t(unit.size());
        out.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
        out.append(unit);
    }
    return out;
}

QByteArray avcCFromAnnexB(const QByteArray& bytes) {
    QList<QByteArray> sps, pps;
    for (const QByteArray& unit : annexBUnits(bytes)) {
        // The record stores each parameter set's length in 16 bits, so a longer unit cannot be
        // represented.
        if (unit.size() > 0xFFFF) continue;
        if ((unit.at(0) & 0x1F) == 7) sps << unit;
        if ((unit.at(0) & 0x1F) == 8) pps << unit;
    }
    // The record needs at least one set of each kind, and three bytes after the header byte of the
    // first SPS. The SPS count has five bits and the PPS count eight, hence 31 and 255. An empty
    // result means no record could be built.
    if (sps.isEmpty() || pps.isEmpty() || sps.first().size() < 4 || sps.size() > 31 || pps.size() > 255) return {};
    QByteArray record;
    // Version 1, then profile, compatibility and level copied from the first SPS; 0xFF holds six
    // reserved bits and the length size minus one. An SPS starting 67 64 00 28, alone, gives 01 64
    // 00 28 FF E1.
    record.append(char(1)).append(sps.first().mid(1, 3)).append(char(0xFF)).append(char(0xE0 | sps.size()));
    auto appendUnit = [&](const QByteArray& unit) {
        record.append(char(unit.size() >> 8)).append(char(unit.size() & 0xFF)).append(unit);
    };
    for (const QByteArray& unit : sps) appendUnit(unit);
    record.append(char(pps.size()));
    for (const QByteArray& unit : pps) appendUnit(unit);
    return record;
}

VideoFormat formatFromDescription(const XQVKVideoDescription& description) {
    VideoFormat format;
    format.codec = description.codec();
    format.encodedWidth = int(std::lround(description.encodedSize().width()));
    format.encodedHeight = int(std::lround(description.encodedSize().height()));
    format.displayWidth = int(std::lround(description.displaySize().width()));
    format.displayHeight = int(std::lround(description.displaySize().height()));
    format.timeScale = description.timeScale();
    format.frameDuration = description.sampleDuration();
    // Explicit timing wins; the frame rate code fills in only when the duration or time scale is
    // missing. If the rate has no defaults either, the fields stay as they were, so callers can
    // still meet values of zero or less.
    if (format.frameDuration <= 0 || format.timeScale <= 0) {
        const FourCharCode rate = description.videoFrameRate();
        const int32_t timeScale = XQVKVideoFormatMatrix::defaultTimeScaleForVideoFramerate(rate);
        const int64_t duration = XQVKVideoFormatMatrix::defaultSampleDurationForVideoFramerate(rate);
        if (timeScale > 0 && duration > 0) {
            // Keep the description's time scale when it has one, so sample times stay in its units.
            format.frameDuration =
                format.timeScale > 0 ? XQVKRescaleTime(duration, format.timeScale, timeScale).value_or(0) : duration;
            if (format.timeScale <= 0) format.timeScale = timeScale;
        }
    }
    switch (description.interlacingStyle()) {
        case XQVKInterlacingStyle::upper:
            format.fieldOrder = FieldOrder::topFieldFirst;
            break;
        case XQVKInterlacingStyle::lower:
            format.fieldOrder = FieldOrder::bottomFieldFirst;
            break;
        default:
            format.fieldOrder = FieldOrder::progressive;
            break;
    }
    format.colorPrimaries = description.colorPrimaries();
    format.colorTransfer = description.colorTransferFunction();
    format.colorMatrix = description.colorMatrix();
    format.codingRange = int(description.codingRange());
    format.isInterframeCompression = description.isInterframeCompression();
    if (const auto& shared = description.codecParameters(); shared && shared->parameters) {
        const AVCodecParameters* parameters = shared->parameters.get();
        format.codecID = parameters->codec_id;
        format.codecConfig = bytesOf(parameters->extradata, parameters->extradata_size);
        format.codecParameters = shared;
    }
    // Atoms supply the configuration only when the codec parameters carried no extradata, with
    // avcC preferred to hvcC.
    const QVariantMap atoms = description.mediaExtension(kXQVKSampleDescriptionExtensionAtoms).toMap();
    if (format.codecConfig.isEmpty())
        format.codecConfig = atoms.value(QStringLiteral("avcC"), atoms.value(QStringLiteral("hvcC"))).toByteArray();
    format.masteringDisplay = atoms.value(QStringLiteral("mdcv")).toByteArray();
    format.contentLightLevel = atoms.value(QStringLiteral("clli")).toByteArray();
    return format;
}

// Without an encoder the description gets no codec parameters or bit depth. Null is returned when
// the parameters cannot be built, so callers must check.
XQVKVideoDescriptionPtr descriptionFromFormat(const VideoFormat& format, const AVCodecContext* encoder) {
    auto description = std::make_shared<XQVKVideoDescription>();
    description->setCodec(format.codec);
    description->setEncodedSize(QSizeF(format.encodedWidth, format.encodedHeight));
    description->setDisplaySize(QSizeF(format.displayWidth, format.displayHeight));
    description->setTimeScale(format.timeScale);
    description->setSampleDuration(format.frameDuration);
    const bool interlaced = format.fieldOrder != FieldOrder::progressive;
    description->setVideoFrameRate(
        XQVKVideoFormatMatrix::videoFramerateForTimeScale(format.timeScale, format.frameDuration, interlaced));
    description->setInterlacingStyle(format.fieldOrder == FieldOrder::topFieldFirst ? XQVKInterlacingStyle::upper
                                     : format.fieldOrder == FieldOrder::bottomFieldFirst
                                         ? XQVKInterlacingStyle::lower
                                         : XQVKInterlacingStyle::progressive);
    description->setColorPrimaries(format.colorPrimaries);
    description->setColorTransferFunction(format.colorTransfer);
    description->setColorMatrix(format.colorMatrix);
    // Keeps the integer within 0 to 2 before the cast to the enum; 5 would become 2.
    description->setCodingRange(XQVKCodingRange(std::clamp(format.codingRange, 0, 2)));
    description->setIsInterframeCompression(format.isInterframeCompression);
    QByteArray config = format.codecConfig;
    if (encoder) {
        AVCodecParametersPtr parameters(avcodec_parameters_alloc());
        if (!parameters || avcodec_parameters_from_context(parameters.get(), encoder) < 0) return nullptr;
        // The encoder's configuration in the form its samples come in (avcC for H.264), and the ProRes
        // profile and tag that QuickTime and MXF writers need and prores_ks keeps to itself.
        if (!config.isEmpty() && !isAnnexB(config) &&
            !XQVKSetExtradata(&parameters->extradata, &parameters->extradata_size, config)) {
            return nullptr;
        }
        const XQVKCodecEntry* entry = XQVKCodecEntryForFourCC(format.codec);
        if (entry && entry->codecID == AV_CODEC_ID_PRORES && parameters->codec_id == AV_CODEC_ID_PRORES) {
            parameters->profile = entry->profile;
            parameters->codec_tag = XQVKCodecTagFromFourCC(entry->fileTag);
        }
        auto shared = std::make_shared<const XQVKCodecParameters>(parameters.get());
        if (!shared->parameters) return nullptr;
        description->setCodecParameters(std::move(shared));
        // The first component's depth stands for the whole format, for example 10 for yuv422p10.
        if (const AVPixFmtDescriptor* pixels = av_pix_fmt_desc_get(encoder->pix_fmt))
            description->setBitDepth(pixels->comp[0].depth);
    }
    const AVCodecID codecID = format.codecID != AV_CODEC_ID_NONE ? format.codecID : XQVKCodecIDForFourCC(format.codec);
    QVariantMap atoms;
    // Both avcC and hvcC records open with version byte 1, while Annex B data opens with 0, so
    // start-code configurations are not stored as atoms.
    if (!config.isEmpty() && (codecID == AV_CODEC_ID_H264 || codecID == AV_CODEC_ID_HEVC) && config.at(0) == 1)
        atoms.insert(codecID == AV_CODEC_ID_H264 ? QStringLiteral("avcC") : QStringLiteral("hvcC"), config);
    if (!format.masteringDisplay.isEmpty()) atoms.insert(QStringLiteral("mdcv"), format.masteringDisplay);
    if (!format.contentLightLevel.isEmpty()) atoms.insert(QStringLiteral("clli"), format.contentLightLevel);
    // The clean aperture is written only when a picture size is set; formatFromDescription does
    // not fill that size in, so a description passed through both functions gets no clap atom from
    // here.
    if (format.pictureWidth > 0 && format.pictureHeight > 0) {
        atoms.insert(QStringLiteral("clap"),
                     XQVKCleanApertureAtomBody(QSize(format.pictureWidth, format.pictureHeight),
                                               QSize(format.encodedWidth, format.encodedHeight)));
    }
    if (!atoms.isEmpty()) description->setMediaExtension(kXQVKSampleDescriptionExtensionAtoms, atoms);
    return description;
}

}  // namespace XQVKTranscode
