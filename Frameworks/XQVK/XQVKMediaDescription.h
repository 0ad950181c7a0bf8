// Media descriptions: what a track or a single sample holds (codec, time scale, frame or stream format,
// colour, layout) as readers report it and writers take it. A description handed out with a sample also
// carries that sample's presentation and decoding times. Descriptions are values: copy() before changing a
// shared one; no method is synchronised.
#pragma once

#include <QSize>
#include <QSizeF>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <memory>

#include "Frameworks/XQVK/XQVKCoreAudioTypes.h"
#include "Frameworks/XQVK/XQVKFourCC.h"
#include "Frameworks/XQVK/XQVKSampleData.h"

// The demuxer's or encoder's own codec parameters, kept so that samples can be written back unchanged.
// Immutable once made; defined in XQVKFFmpegBridge.h.
struct XQVKCodecParameters;

// The media-extension key under which sample-description atoms (name -> body bytes) travel. Besides a codec's
// configuration ('avcC', 'hvcC', 'esds', 'alac'), a video description may carry HDR10 static metadata as the
// atoms hold it: 'mdcv' (the mastering display's green, blue and red primaries and white point, x then y, in units
// of 0.00002; then its most and least luminance in units of 0.0001 cd/m²: 24 bytes, big-endian) and 'clli' (the
// most light level of the content and of a frame's average, in cd/m²: 4 bytes); and 'clap', the clean aperture
// of a picture coded in a larger frame.
inline const QString kXQVKSampleDescriptionExtensionAtoms = QStringLiteral("SampleDescriptionExtensionAtoms");

// The body of a 'clap' atom for a picture of `clean` pixels at the top left of a frame coded at `coded` pixels;
// and the picture size a body gives (empty when it says no whole size).
QByteArray XQVKCleanApertureAtomBody(const QSize& clean, const QSize& coded);
QSize XQVKCleanApertureSize(const QByteArray& body);

class XQVKMediaDescription {
public:
    virtual ~XQVKMediaDescription();

    // 'vide', 'soun' or 'tmcd'.
    FourCharCode mediaType() const { return mediaType_; }
    // Codec or format code: 'apch', 'avc1', 'lpcm', 'aac ', 'tmcd', ...
    FourCharCode codec() const { return codec_; }
    void setCodec(FourCharCode codec) { codec_ = codec; }

    // Units per second of the times and durations below.
    int32_t timeScale() const { return timeScale_; }
    void setTimeScale(int32_t timeScale) { timeScale_ = timeScale; }
    // Duration of one sample (one frame for video; the frames of the sample for audio).
    int64_t sampleDuration() const { return sampleDuration_; }
    void setSampleDuration(int64_t duration) { sampleDuration_ = duration; }

    // Timing of the one sample this description accompanies; kXQVKNoTimestamp for a track description.
    int64_t pts() const { return pts_; }
    void setPts(int64_t pts) { pts_ = pts; }
    int64_t dts() const { return dts_; }
    void setDts(int64_t dts) { dts_ = dts; }
    bool hasTimestamps() const { return pts_ != kXQVKNoTimestamp; }

    // Free-form extensions ("SampleDescriptionExtensionAtoms", "mixdownAudio", "iconikAACBitrate", ...).
    QVariantMap getMediaExtensionsAsDictionary() const { return extensions_; }
    void setMediaExtensions(const QVariantMap& extensions) { extensions_ = extensions; }
    QVariant mediaExtension(const QString& key) const { return extensions_.value(key); }
    void setMediaExtension(const QString& key, const QVariant& value);

    // The parameters of the demuxer or encoder this description came from; null for one made by hand.
    const std::shared_ptr<const XQVKCodecParameters>& codecParameters() const { return codecParameters_; }
    void setCodecParameters(std::shared_ptr<const XQVKCodecParameters> parameters) {
        codecParameters_ = std::move(parameters);
    }

    virtual std::shared_ptr<XQVKMediaDescription> copy() const = 0;

protected:
    explicit XQVKMediaDescription(FourCharCode mediaType) : mediaType_(mediaType) {}
    XQVKMediaDescription(const XQVKMediaDescription&) = default;
    XQVKMediaDescription& operator=(const XQVKMediaDescription&) = default;

private:
    FourCharCode mediaType_;
    FourCharCode codec_ = 0;
    int32_t timeScale_ = 0;
    int64_t sampleDuration_ = 0;
    int64_t pts_ = kXQVKNoTimestamp;
    int64_t dts_ = kXQVKNoTimestamp;
    QVariantMap extensions_;
    std::shared_ptr<const XQVKCodecParameters> codecParameters_;
};

using XQVKMediaDescriptionPtr = std::shared_ptr<XQVKMediaDescription>;

// How the lines of a picture are laid out in time.
enum class XQVKInterlacingStyle : int32_t {
    unknown = 0,
    upper = 1,  // interlaced, upper (top) field first
    lower = 2,  // interlaced, lower (bottom) field first
    interlacedUnknown = 3,
    progressive = 4,
    psf = 5,  // progressive picture carried as two fields
};

// Colour codes: the small numbers are the code points of ITU-T H.273 (2 is "unspecified"); camera gamuts
// and log curves are four-character codes ('LogC', 'SGmt', ...).
inline constexpr int32_t kXQVKColorUnspecified = 2;

// Coding range of the samples.
enum class XQVKCodingRange : int32_t { unknown = 0, video = 1, full = 2 };

class XQVKVideoDescription : public XQVKMediaDescription {
public:
    XQVKVideoDescription() : XQVKMediaDescription(kXQVKMediaTypeVideo) {}

    // Stored picture size in pixels, and the size it is shown at (wider for anamorphic pixels).
    QSizeF encodedSize() const { return encodedSize_; }
    void setEncodedSize(const QSizeF& size) { encodedSize_ = size; }
    QSizeF displaySize() const { return displaySize_; }
    void setDisplaySize(const QSizeF& size) { displaySize_ = size; }

    // Frame-rate code ('f25p', 'f239', ...; see XQVKVideoFormatMatrix); 0 when not a standard rate.
    FourCharCode videoFrameRate() const { return videoFrameRate_; }
    void setVideoFrameRate(FourCharCode rate) { videoFrameRate_ = rate; }

    int32_t colorPrimaries() const { return colorPrimaries_; }
    void setColorPrimaries(int32_t code) { colorPrimaries_ = code; }
    int32_t colorTransferFunction() const { return colorTransfer_; }
    void setColorTransferFunction(int32_t code) { colorTransfer_ = code; }
    int32_t colorMatrix() const { return colorMatrix_; }
    void setColorMatrix(int32_t code) { colorMatrix_ = code; }
    XQVKCodingRange codingRange() const { return codingRange_; }
    void setCodingRange(XQVKCodingRange range) { codingRange_ = range; }

    XQVKInterlacingStyle interlacingStyle() const { return interlacingStyle_; }
    void setInterlacingStyle(XQVKInterlacingStyle style) { interlacingStyle_ = style; }

    // Whether frames depend on other frames (long-GOP codecs such as H.264).
    bool isInterframeCompression() const { return interframe_; }
    void setIsInterframeCompression(bool interframe) { interframe_ = interframe; }

    // Bits per colour component of the decoded picture; 0 when unknown.
    int32_t bitDepth() const { return bitDepth_; }
    void setBitDepth(int32_t depth) { bitDepth_ = depth; }
    // Bytes per row of an uncompressed buffer; 0 for coded video.
    int32_t rowBytes() const { return rowBytes_; }
    void setRowBytes(int32_t rowBytes) { rowBytes_ = rowBytes; }

    std::shared_ptr<XQVKMediaDescription> copy() const override;
    std::shared_ptr<XQVKVideoDescription> videoCopy() const;

private:
    QSizeF encodedSize_;
    QSizeF displaySize_;
    FourCharCode videoFrameRate_ = 0;
    int32_t colorPrimaries_ = kXQVKColorUnspecified;
    int32_t colorTransfer_ = kXQVKColorUnspecified;
    int32_t colorMatrix_ = kXQVKColorUnspecified;
    XQVKCodingRange codingRange_ = XQVKCodingRange::unknown;
    XQVKInterlacingStyle interlacingStyle_ = XQVKInterlacingStyle::unknown;
    bool interframe_ = false;
    int32_t bitDepth_ = 0;
    int32_t rowBytes_ = 0;
};

class XQVKAudioDescription : public XQVKMediaDescription {
public:
    XQVKAudioDescription() : XQVKMediaDescription(kXQVKMediaTypeSound) {}

    // The stream format; setting it also sets codec() to its format identifier.
    const AudioStreamBasicDescription& asbd() const { return asbd_; }
    void setAsbd(const AudioStreamBasicDescription& asbd);

    AudioChannelLayoutTag channelLayoutTag() const { return layoutTag_; }
    void setChannelLayoutTag(AudioChannelLayoutTag tag) { layoutTag_ = tag; }
    bool hasChannelLayout() const { return layoutTag_ != 0; }

    // Frames in every sample when the format fixes it (1024 for AAC); 0 when samples vary (linear PCM).
    uint32_t framesPerPacket() const { return framesPerPacket_; }
    void setFramesPerPacket(uint32_t frames) { framesPerPacket_ = frames; }

    double sampleRate() const { return asbd_.mSampleRate; }
    uint32_t channelCount() const { return asbd_.mChannelsPerFrame; }
    // Formats other than linear PCM need a decoder.
    bool isCompressed() const { return asbd_.mFormatID != kAudioFormatLinearPCM; }

    std::shared_ptr<XQVKMediaDescription> copy() const override;
    std::shared_ptr<XQVKAudioDescription> audioCopy() const;

private:
    AudioStreamBasicDescription asbd_;
    AudioChannelLayoutTag layoutTag_ = 0;
    uint32_t framesPerPacket_ = 0;
};

using XQVKVideoDescriptionPtr = std::shared_ptr<XQVKVideoDescription>;
using XQVKAudioDescriptionPtr = std::shared_ptr<XQVKAudioDescription>;

// The channel layout a plain channel count stands for: mono, stereo, AAC 3.0, quadraphonic, the MPEG
// layouts for 5 to 8, else an unknown layout with that many channels.
AudioChannelLayoutTag XQVKDefaultChannelLayoutTagForChannelCount(uint32_t channels);
