/*
 * Builds the pane's menus as plain lists, made afresh on each call. Many are fixed tables of title
 * and tag; codec rows come from the preset class's tables, while frame rates and colour components
 * get most titles from the description utilities. The container list is the one whose rows can be
 * disabled: fileFormatItems puts each tag through fileFormatAllowed. fileFormatSelection then
 * looks the remembered tag up with indexOfTag and reads the row's enabled flag, so it needs a list
 * filled for the current codecs.
 */
#include "Vano/Settings/Core/XQVanoBatchSettingsMenus.h"

#include <limits>

#include "Frameworks/XQVK/XQVKFourCC.h"
#include "Frameworks/XQVK/XQVKMediaDescriptionUtils.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Vano/Settings/Core/XQFileNameTemplateToTokenTransformer.h"

namespace XQVanoBatchSettingsMenus {
namespace {

// The tag beside this title is not the same in every menu: the three colour component menus pair
// it with 2, the others that use it with 0.
const QString kSource = QStringLiteral("Source (no change)");

// The order comes from sortedKeys and the titles from labels; the key itself becomes the tag. A
// key that labels lacks still gets a row, with an empty title.
XQVanoMenuItems codecItems(const QStringList& sortedKeys, const QMap<QString, QString>& labels) {
    XQVanoMenuItems items;
    for (const QString& key : sortedKeys) items.append({labels.value(key), FourCCFromNSString(key)});
    return items;
}

// Appends one row per tag, in the order given, after the rows passed in, which keep their own
// titles. The title function receives the code as a signed 32-bit value with the same bits.
template <typename Title>
XQVanoMenuItems titledByKit(XQVanoMenuItems items, std::initializer_list<quint32> tags, Title title) {
    for (const quint32 tag : tags) items.append({title(static_cast<int32_t>(tag)), tag});
    return items;
}

}  // namespace

XQVanoMenuItems presetItems(const QList<XQVanoBatchPresetPtr>& presets) {
    XQVanoMenuItems items;
    for (const XQVanoBatchPresetPtr& preset : presets) {
        // Equal presets share the first one's tag: for A, B and a second copy of A the tags are 0,
        // 1, 0. Choosing the copy therefore stores 0. The bound is tested before the list is read,
        // and entries are dereferenced, so none may be null.
        quint32 position = 0;
        while (position < static_cast<quint32>(presets.size()) && !presets[position]->isEqual(*preset)) ++position;
        items.append({preset->presetName(), position});
    }
    return items;
}

XQVanoMenuItems videoCodecItems() {
    return codecItems(XQVanoBatchPreset::getSortedVideoCodecs(), XQVanoBatchPreset::getVideoCodecs());
}

XQVanoMenuItems audioCodecItems() {
    return codecItems(XQVanoBatchPreset::getSortedAudioCodecs(), XQVanoBatchPreset::getAudioCodecs());
}

XQVanoMenuItems framerateItems() {
    return titledByKit(
        {{QStringLiteral("Source (no change)"), 0}},
        {kXQVKFrameRate23_976, kXQVKFrameRate24, kXQVKFrameRate25, kXQVKFrameRate29_97, kXQVKFrameRate30,
         kXQVKFrameRate50i, kXQVKFrameRate50, kXQVKFrameRate59_94, kXQVKFrameRate60i, kXQVKFrameRate60,
         kXQVKFrameRate100, kXQVKFrameRate120},
        [](int32_t code) {
            // Undoes the signed conversion made by titledByKit, so the lookup gets the original
            // code.
            return XQVKMediaDescriptionUtils::readableFramerateForVideoFramerate(static_cast<FourCharCode>(code));
        });
}

XQVanoMenuItems frameSizeItems() {
    // The tags are four characters, not numbers: "6480" is 0x36343830. They follow no single
    // pattern (720 x 576 is "0705"), so dimensions can't be computed from them. Anamorphic sizes
    // have tags of their own, which keeps them apart from the plain size with the same pixels.
    return {
        {kSource, 0},
        {QStringLiteral("640 x 480"), XQVKFourCC("6480")},
        {QStringLiteral("640 x 486"), XQVKFourCC("6486")},
        {QStringLiteral("720 x 480"), XQVKFourCC("7480")},
        {QStringLiteral("720 x 480 Anamorphic"), XQVKFourCC("748a")},
        {QStringLiteral("720 x 486"), XQVKFourCC("7486")},
        {QStringLiteral("720 x 486 Anamorphic"), XQVKFourCC("074a")},
        {QStringLiteral("720 x 576"), XQVKFourCC("0705")},
        {QStringLiteral("720 x 576 Anamorphic"), XQVKFourCC("075a")},
        {QStringLiteral("1280 x 720"), XQVKFourCC("1207")},
        {QStringLiteral("1920 x 1080"), XQVKFourCC("1910")},
        {QStringLiteral("2048 x 1080"), XQVKFourCC("2010")},
        {QStringLiteral("2048 x 1556"), XQVKFourCC("2015")},
        {QStringLiteral("3840 x 2160"), XQVKFourCC("3821")},
        {QStringLiteral("4096 x 2160"), XQVKFourCC("4021")},
        {QStringLiteral("Custom"), kCustomFrameSize},
    };
}

XQVanoMenuItems scalingModeItems() {
    return {{QStringLiteral("Source Aspect"), 0},
            {QStringLiteral("Destination Size (Pad)"), 1},
            {QStringLiteral("Destination Size (Stretch)"), 2}};
}

XQVanoMenuItems scalingQualityItems() {
    return {{QStringLiteral("Best (slowest)"), 0}, {QStringLiteral("Good (fastest)"), 1}};
}

XQVanoMenuItems entropyItems() {
    return {{QStringLiteral("Auto"), 0},
            {QStringLiteral("CABAC"), XQVKFourCC("cabc")},
            {QStringLiteral("CAVLAC"), XQVKFourCC("cvlc")}};
}

XQVanoMenuItems profileItems() {
    return {{QStringLiteral("Auto"), 0},
            {QStringLiteral("Base"), XQVKFourCC("base")},
            {QStringLiteral("Main"), XQVKFourCC("main")},
            {QStringLiteral("High"), XQVKFourCC("high")}};
}

XQVanoMenuItems mirrorStyleItems() {
    return {{QStringLiteral("Clip Up"), XQVKFourCC("mcup")}, {QStringLiteral("Root Down"), XQVKFourCC("mcdn")}};
}

XQVanoMenuItems timecodeOverwriteModeItems() {
    return {{kSource, 0}, {QStringLiteral("File Creation Date"), 1}, {QStringLiteral("File Modification Date"), 2}};
}

XQVanoMenuItems colorspaceItems() {
    // Small numbers and character codes can share one list because four printable characters make
    // a value of at least 0x20202020. kCustomColorspace has no row here, so indexOfTag returns -1
    // for it.
    return {
        {kSource, 0},
        {QStringLiteral("Rec 709"), 1},
        {QStringLiteral("Rec 2020 PQ"), 16},
        {QStringLiteral("Rec 2020 HLG"), 18},
        {QStringLiteral("Arri LogC/Wide"), XQVKFourCC("LogC")},
        {QStringLiteral("Arri LogC4/Wide4"), XQVKFourCC("LgC4")},
        {QStringLiteral("Sony S-Log3/SGamut"), XQVKFourCC("SGmt")},
        {QStringLiteral("Sony S-Log3/SGamut.Cine"), XQVKFourCC("SGcn")},
        {QStringLiteral("RED Log3G10/Wide"), XQVKFourCC("Rd3G")},
        {QStringLiteral("Blackmagic Film/Gen5"), XQVKFourCC("BMDF")},
        {QStringLiteral("Canon Log2/Cinema Gamut"), XQVKFourCC("Clg2")},
        {QStringLiteral("Canon Log3/Cinema Gamut"), XQVKFourCC("Clg3")},
        {QStringLiteral("DJI D-Log/D-Gamut"), XQVKFourCC("DLOG")},
    };
}

XQVanoMenuItems colorPrimariesItems() {
    // Source is 2 here, not 0, so a stored 0 selects nothing in this menu or in the transfer menu.
    return titledByKit({{kSource, 2}},
                       {1, 9, 11, XQVKFourCC("SGmt"), XQVKFourCC("SGcn"), XQVKFourCC("awg3"), XQVKFourCC("awg4"),
                        XQVKFourCC("BMDW"), XQVKFourCC("REDW"), 12, XQVKFourCC("Cano"), XQVKFourCC("dgam")},
                       &XQVKMediaDescriptionUtils::readableStringForColorPrimary);
}

XQVanoMenuItems colorTransferItems() {
    return titledByKit(
        {{kSource, 2}},
        {1, 16, 18, 8, XQVKFourCC("LogC"), XQVKFourCC("LgC4"), XQVKFourCC("SLg3"), XQVKFourCC("BMDF"),
         XQVKFourCC("BMDV"), XQVKFourCC("Rd3G"), XQVKFourCC("Clg2"), XQVKFourCC("Clg3"), XQVKFourCC("DLOG")},
        &XQVKMediaDescriptionUtils::readableStringForColorTransferFunction);
}

XQVanoMenuItems colorMatrixItems() {
    // In this menu 0 is a real choice, "None", and must stay distinct from the source row's 2.
    return titledByKit({{kSource, 2}, {QStringLiteral("None"), 0}}, {1, 10, 7, 9},
                       &XQVKMediaDescriptionUtils::readableStringForColorMatrix);
}

bool fileFormatAllowed(qint64 fileFormat, std::optional<qint64> videocodec, std::optional<qint64> audiocodec) {
    const qint64 video = videocodec.value_or(0);
    const qint64 audio = audiocodec.value_or(0);
    // Checked before the narrowing cast below: a value over 32 bits would lose its high bits there
    // and could pass for a DNx code. The comparisons with single codecs use all 64 bits and need
    // no such check.
    const bool fits = video >= 0 && video <= std::numeric_limits<quint32>::max();
    const bool dnx =
        fits && XQVKVideoFormatMatrix::isCodecInCodecFamily(static_cast<FourCharCode>(video), kXQVKCodecFamilyDNx);
    switch (fileFormat) {
        // Accepts every codec pair, which lets fileFormatSelection fall back to 0 whatever the
        // codecs are.
        case 0:
            return true;
        // Only the video codec decides here; the audio codec is not looked at. A missing video
        // codec counts as 0 and is refused.
        case 3:
            return video == XQVKFourCC("avc1") || video == XQVKFourCC("hvc1");
        case 1:
            return dnx && audio == XQVKFourCC("lpcm");
        // Differs from format 1 in also taking "none" as audio: a DNx video with "none" fits here
        // but not there.
        case 2:
            return dnx && (audio == XQVKFourCC("lpcm") || audio == XQVKFourCC("none"));
        default:
            return false;
    }
}

XQVanoMenuItems fileFormatItems(std::optional<qint64> videocodec, std::optional<qint64> audiocodec) {
    XQVanoMenuItems items = {{QStringLiteral("QuickTime (.mov)"), 0},
                             {QStringLiteral("Mpeg (.mp4)"), 3},
                             {QStringLiteral("OP1a (.mxf)"), 1},
                             {QStringLiteral("OPAtom (.mxf)"), 2}};
    for (XQVanoMenuItem& item : items) item.enabled = fileFormatAllowed(item.tag, videocodec, audiocodec);
    return items;
}

quint32 fileFormatSelection(const XQVanoMenuItems& items, std::optional<qint64> remembered) {
    // The index is tested before the row is read, since -1 means nothing was found. With 3
    // remembered, "avc1" video keeps 3; once the video is neither "avc1" nor "hvc1", the row is
    // disabled and the result is 0.
    const int index = indexOfTag(items, remembered);
    return index >= 0 && items[index].enabled ? items[index].tag : 0;
}

int indexOfTag(const XQVanoMenuItems& items, std::optional<qint64> tag) {
    // The range check must come before the cast below. Otherwise -1 would turn into 0xFFFFFFFF and
    // match the "Custom" frame size, which is found only when stored as 4294967295.
    if (!tag || *tag < 0 || *tag > std::numeric_limits<quint32>::max()) return -1;
    for (int index = 0; index < items.size(); ++index) {
        // The first match wins, in line with presetItems, where equal presets carry the position
        // of the first.
        if (items[index].tag == static_cast<quint32>(*tag)) return index;
    }
    return -1;
}

QList<XQVanoTemplateSuggestion> fileNameSuggestions() {
    QList<XQVanoTemplateSuggestion> suggestions;
    for (const char* text : {"{{sourcename}}", "{{autoincrement}}", "{{creationDate}}", "{{outputDimensions}}"}) {
        const QString templateText = QString::fromLatin1(text);
        // The title is derived from the same text that is stored, so the two can't drift apart.
        suggestions.append({templateText, attributedStringFromFileNameTemplate(templateText)});
    }
    return suggestions;
}

}  // namespace XQVanoBatchSettingsMenus
