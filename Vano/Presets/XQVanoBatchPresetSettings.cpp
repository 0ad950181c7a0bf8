// The output codec tables and the batch settings a preset stands for.
#include <QFileInfo>

#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Frameworks/XQVKTranscode/XQVKLutParser.h"
#include "Vano/Presets/XQVanoBatchPreset.h"
#include "Vano/Presets/XQVanoBatchSettingsTable.h"
#include "Vano/Presets/XQVanoPresetFiles.h"

namespace {

// The key of a code in the tables: its four characters, and "0" for passthrough.
QString codecKey(quint64 code) { return code == 0 ? QStringLiteral("0") : NSStringFromFourCC(FourCharCode(code)); }

QString codecLabel(const QMap<QString, QString>& table, const std::optional<quint64>& code) {
    const QString key = codecKey(code.value_or(0));
    return table.value(key, key);
}

}  // namespace

QMap<QString, QString> XQVanoBatchPreset::getVideoCodecs() {
    return {
        {QStringLiteral("0"), QStringLiteral("Passthrough (no change)")},
        {QStringLiteral("apcn"), QStringLiteral("Apple ProRes 422")},
        {QStringLiteral("apch"), QStringLiteral("Apple ProRes 422 (HQ)")},
        {QStringLiteral("apco"), QStringLiteral("Apple ProRes 422 (Proxy)")},
        {QStringLiteral("apcs"), QStringLiteral("Apple ProRes 422 (LT)")},
        {QStringLiteral("ap4h"), QStringLiteral("Apple ProRes 4444")},
        {QStringLiteral("ap4x"), QStringLiteral("Apple ProRes 4444 XQ")},
        {QStringLiteral("dnx4"), QStringLiteral("Avid DNxHD 444")},
        {QStringLiteral("dnxL"), QStringLiteral("Avid DNxHD Low")},
        {QStringLiteral("dnxM"), QStringLiteral("Avid DNxHD Medium")},
        {QStringLiteral("dnxH"), QStringLiteral("Avid DNxHD High")},
        {QStringLiteral("dnxX"), QStringLiteral("Avid DNxHD 10bit")},
        {QStringLiteral("dh44"), QStringLiteral("Avid DNxHR 4444")},
        {QStringLiteral("dh10"), QStringLiteral("Avid DNxHR HQ 10bit")},
        {QStringLiteral("dh08"), QStringLiteral("Avid DNxHR HQ 8bit")},
        {QStringLiteral("dhsq"), QStringLiteral("Avid DNxHR SQ")},
        {QStringLiteral("dhlq"), QStringLiteral("Avid DNxHR Low Bandwidth")},
        {QStringLiteral("avc1"), QStringLiteral("H.264")},
        {QStringLiteral("ffmp"), QStringLiteral("H.264 (10 bit)")},
        {QStringLiteral("hvc1"), QStringLiteral("H.265 (HEVC)")},
    };
}

QStringList XQVanoBatchPreset::getSortedVideoCodecs() {
    // The 10-bit H.264 entry keeps its label for presets that hold it but has no place in the menu.
    return {QStringLiteral("0"),    QStringLiteral("apcn"), QStringLiteral("apch"), QStringLiteral("apco"),
            QStringLiteral("apcs"), QStringLiteral("ap4h"), QStringLiteral("ap4x"), QStringLiteral("dnx4"),
            QStringLiteral("dnxL"), QStringLiteral("dnxM"), QStringLiteral("dnxH"), QStringLiteral("dnxX"),
            QStringLiteral("dh44"), QStringLiteral("dh10"), QStringLiteral("dh08"), QStringLiteral("dhsq"),
            QStringLiteral("dhlq"), QStringLiteral("avc1"), QStringLiteral("hvc1")};
}

QMap<QString, QString> XQVanoBatchPreset::getAudioCodecs() {
    return {
        {QStringLiteral("0"), QStringLiteral("Passthrough (no change)")},
        {QStringLiteral("lpcm"), QStringLiteral("Uncompressed (PCM)")},
        {QStringLiteral("aac "), QStringLiteral("AAC")},
        {QStringLiteral("aacm"), QStringLiteral("AAC (Mixdown)")},
        {QStringLiteral("none"), QStringLiteral("None")},
    };
}

QStringList XQVanoBatchPreset::getSortedAudioCodecs() {
    return {QStringLiteral("0"), QStringLiteral("lpcm"), QStringLiteral("aac "), QStringLiteral("aacm"),
            QStringLiteral("none")};
}

QString XQVanoBatchPreset::description() const {
    // A code without a label shows its four characters.
    return QStringLiteral("Video: %1, Audio: %2")
        .arg(codecLabel(getVideoCodecs(), videocodec_), codecLabel(getAudioCodecs(), audiocodec_));
}

QString XQVanoBatchPreset::unusableLutDescription() { return QStringLiteral("Error parsing LUT in preset file"); }

XQVanoBatchSettingsPtr XQVanoBatchPreset::getBatchSettings(QString* lutError) const {
    if (lutError) lutError->clear();
    auto settings = std::make_shared<XQVanoBatchSettings>();
    XQVanoBatchSettings& s = *settings;
    for (const XQVanoBatchSettingRow& row : XQVanoBatchSettingsTable()) {
        if (!row.presetGet) continue;
        const QVariant value = row.presetGet(*this);
        // A switch without a count keeps the settings' own default, every channel: read as 0, a missing count
        // would silently leave every audio channel out.
        if (qstrcmp(row.key, "preserveFirstAudioTracksCount") == 0 && !value.isValid()) continue;
        row.set(s, value);
    }

    // The target sizes come from the frame format, and the LUT from its file or the contents kept here.
    const qint64 frameFormat = selectedFrameSize_.value_or(0);
    if (frameFormat == qint64(kXQVKFrameFormatCustom)) {
        s.setScaledEncodedFrameSize(customFrameSize_);
        s.setScaledDisplayFrameSize(customFrameSize_);
    } else if (frameFormat > 0 && frameFormat < qint64(kXQVKFrameFormatCustom)) {
        const auto format = uint32_t(frameFormat);
        s.setScaledEncodedFrameSize(QSizeF(XQVKVideoFormatMatrix::getEncodedWidthForFrameFormat(format),
                                           XQVKVideoFormatMatrix::getEncodedHeightForFrameFormat(format)));
        s.setScaledDisplayFrameSize(QSizeF(XQVKVideoFormatMatrix::getDisplayWidthForFrameFormat(format),
                                           XQVKVideoFormatMatrix::getDisplayHeightForFrameFormat(format)));
    }

    if (!lutURL_.isEmpty()) {
        s.setLutURL(lutURL_);
        XQVKLutPtr lut;
        if (const auto parser = XQVKLutParser::lutParserOfType(QFileInfo(lutURL_.toLocalFile()).suffix())) {
            lut = parser->parseLutAtURL(lutURL_);
            if (!lut && !lutContents_.isEmpty()) lut = parser->parseLutInString(QString::fromUtf8(lutContents_));
        }
        if (lut) {
            s.setLUT(lut);
        } else if (lutError) {
            *lutError = unusableLutDescription();
        }
    }
    return settings;
}

void XQVanoBatchPreset::writeBatchSettings(const XQVanoBatchSettings& settings) {
    for (const XQVanoBatchSettingRow& row : XQVanoBatchSettingsTable()) {
        // The preset's identity is its own, and its name the caller's.
        if (!row.presetSet || qstrcmp(row.key, "presetUUID") == 0 || qstrcmp(row.key, "presetName") == 0) continue;
        row.presetSet(*this, row.get(settings));
    }
    // Kept so that the preset works without the file; none when the file cannot be read.
    lutContents_ =
        lutURL_.isEmpty()
            ? QByteArray()
            : XQVanoPresetFiles::readSmallFile(lutURL_.toLocalFile(), kLargestKeptLutSize).value_or(QByteArray());
    customFrameSize_ = settings.scaledEncodedFrameSize();
}
