/*
 * Settles the output video format when a sample arrives and none is set yet, then leaves the
 * transcoding to the base client. The format starts from the sample's own description, and the
 * settings replace codec, sizes and frame rate where they hold a non-zero value. One user default
 * can also change the coding range.
 */
#include "Vano/Pipeline/XQVanoTranscodeClient.h"

#include <QSizeF>
#include <optional>

#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Platform/UserDefaults.h"
#include "Vano/Pipeline/XQVanoSettingsKeys.h"

namespace {

// A size value of the settings, when present and not 0 x 0.
std::optional<QSizeF> nonZeroSize(const QVariantMap& settings, const QString& key) {
    if (!settings.contains(key)) return std::nullopt;
    const QSizeF size = settings.value(key).toSizeF();
    // Both sides must be zero for the size to count as unset.
    if (size.width() == 0 && size.height() == 0) return std::nullopt;
    return size;
}

}  // namespace

XQVanoTranscodeClient::XQVanoTranscodeClient(const QVariantMap& outputSettings)
    : XQVKTranscodeClient(nullptr, nullptr, QVariantMap()) {
    setOutputSettings(outputSettings);
}

void XQVanoTranscodeClient::enqueueOneSampleForTranscodeWithFormatOptions(const XQVKSampleDataPtr& sample,
                                                                          const XQVKMediaDescriptionPtr& format,
                                                                          const QVariantMap& options) {
    // This runs before the base call, so the format is in place when the sample is enqueued. Once
    // set, it is not recomputed for later samples; a format that is not a video description leaves
    // it unset, and the next sample tries again.
    if (!outputFormat()) {
        if (const auto* video = dynamic_cast<const XQVKVideoDescription*>(format.get()))
            setOutputFormat(makeOutputFormatFromInputFormat(*video));
    }
    XQVKTranscodeClient::enqueueOneSampleForTranscodeWithFormatOptions(sample, format, options);
}

XQVKVideoDescriptionPtr XQVanoTranscodeClient::makeOutputFormatFromInputFormat(
    const XQVKVideoDescription& inputFormat) const {
    const QVariantMap settings = outputSettings();
    auto output = std::make_shared<XQVKVideoDescription>();

    // A missing key converts to 0, the same as an explicit 0, and both keep the input's codec.
    FourCharCode codec = FourCharCode(settings.value(kXQVanoOutputVideoCodecKey).toULongLong());
    if (codec == 0) codec = inputFormat.codec();
    output->setCodec(codec);
    output->setIsInterframeCompression(codec == XQVKFourCC("avc1") || codec == XQVKFourCC("hvc1"));

    output->setColorPrimaries(inputFormat.colorPrimaries());
    output->setColorTransferFunction(inputFormat.colorTransferFunction());
    output->setColorMatrix(inputFormat.colorMatrix());
    output->setCodingRange(inputFormat.codingRange());
    // The range changes only when the default is on, the input is full range and the output codec
    // is ProRes. The codec tested is the one chosen above, not the input's.
    if (Platform::UserDefaults::standard().boolForKey(QStringLiteral("alwaysWriteVideoRangeProRes")) &&
        inputFormat.codingRange() == XQVKCodingRange::full &&
        XQVKVideoFormatMatrix::isCodecInCodecFamily(codec, kXQVKCodecFamilyProRes)) {
        output->setCodingRange(XQVKCodingRange::video);
    }
    output->setInterlacingStyle(inputFormat.interlacingStyle());

    const std::optional<QSizeF> encoded = nonZeroSize(settings, kXQVanoOutputEncodedFrameSizeKey);
    const std::optional<QSizeF> display = nonZeroSize(settings, kXQVanoOutputDisplayFrameSizeKey);
    // One non-zero size is enough to take both from the settings, and they are then used as given,
    // without the rotation swap below.
    if (encoded || display) {
        output->setEncodedSize(settings.value(kXQVanoOutputEncodedFrameSizeKey).toSizeF());
        output->setDisplaySize(settings.value(kXQVanoOutputDisplayFrameSizeKey).toSizeF());
    } else {
        QSizeF encodedSize = inputFormat.encodedSize();
        QSizeF displaySize = inputFormat.displaySize();
        // A picture turned by a quarter keeps its shape only when the output's sides are swapped too.
        const int rotation = settings.value(kXQVanoInputClipRotationKey).toInt();
        // The double remainder brings negative angles into 0 to 179: -90 gives -90, then 90, and
        // 270 also gives 90, so both swap 1920 x 1080 to 1080 x 1920. For 180 the result is 0 and
        // the sides stay.
        if (((rotation % 180) + 180) % 180 == 90) {
            encodedSize.transpose();
            displaySize.transpose();
        }
        output->setEncodedSize(encodedSize);
        output->setDisplaySize(displaySize);
    }

    const FourCharCode framerate = FourCharCode(settings.value(kXQVanoOutputFramerateKey).toULongLong());
    // Frame rate and time scale change together: a chosen rate brings its own default time scale,
    // and 0 keeps both from the input.
    if (framerate != 0) {
        output->setVideoFrameRate(framerate);
        output->setTimeScale(XQVKVideoFormatMatrix::defaultTimeScaleForVideoFramerate(framerate));
    } else {
        output->setVideoFrameRate(inputFormat.videoFrameRate());
        output->setTimeScale(inputFormat.timeScale());
    }
    return output;
}

QString XQVanoTranscodeClient::currentDecodeService() const { return decodeService(); }

bool XQVanoTranscodeClient::shouldTryFFMpegFallbackForCodec(FourCharCode codec) const {
    return shouldTryFFMpegFallback(codec);
}
