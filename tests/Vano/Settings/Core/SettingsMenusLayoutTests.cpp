// The settings pane's option menus and its layout pass as data, without widgets: item lists, tags and enabled
// containers; frames of the views for the section flags, the frame size, the colour space and the mirror style.
#include <gtest/gtest.h>

#include <QUuid>
#include <algorithm>

#include "Frameworks/XQVK/XQVKFourCC.h"
#include "Vano/Settings/Core/XQVanoBatchSettingsLayout.h"
#include "Vano/Settings/Core/XQVanoBatchSettingsMenus.h"

namespace {

namespace Menus = XQVanoBatchSettingsMenus;
namespace Pass = XQVanoBatchSettingsLayoutPass;

// Keeps the menu order and any repeated tag, so comparing its result with a list checks order as
// well as content. Uniqueness needs the separate set check in the first test.
QList<quint32> tagsOf(const XQVanoMenuItems& items) {
    QList<quint32> tags;
    for (const XQVanoMenuItem& item : items) tags.append(item.tag);
    return tags;
}

// Table-driven: each row fixes one menu by its length, its first item and its last item. The lines
// after the loop pin single entries in the middle, where a swap of two items would leave the table
// satisfied.
TEST(SettingsMenus, ItemsTitlesAndTags) {
    struct Case {
        const char* menu;
        XQVanoMenuItems items;
        qsizetype count;
        XQVanoMenuItem first;
        XQVanoMenuItem last;
    };
    const std::vector<Case> cases = {
        {"video", Menus::videoCodecItems(), 19, {"Passthrough (no change)", 0}, {"H.265 (HEVC)", XQVKFourCC("hvc1")}},
        {"audio", Menus::audioCodecItems(), 5, {"Passthrough (no change)", 0}, {"None", XQVKFourCC("none")}},
        {"frame rate", Menus::framerateItems(), 13, {"Source (no change)", 0}, {"120", XQVKFourCC("f120")}},
        {"frame size", Menus::frameSizeItems(), 16, {"Source (no change)", 0}, {"Custom", 0xFFFFFFFFu}},
        {"scaling", Menus::scalingModeItems(), 3, {"Source Aspect", 0}, {"Destination Size (Stretch)", 2}},
        {"quality", Menus::scalingQualityItems(), 2, {"Best (slowest)", 0}, {"Good (fastest)", 1}},
        {"entropy", Menus::entropyItems(), 3, {"Auto", 0}, {"CAVLAC", 0x63766C63}},
        {"profile", Menus::profileItems(), 4, {"Auto", 0}, {"High", 0x68696768}},
        {"mirror", Menus::mirrorStyleItems(), 2, {"Clip Up", 0x6D637570}, {"Root Down", 0x6D63646E}},
        {"colour space", Menus::colorspaceItems(), 13, {"Source (no change)", 0}, {"DJI D-Log/D-Gamut", 0x444C4F47}},
        {"primaries", Menus::colorPrimariesItems(), 13, {"Source (no change)", 2}, {"", XQVKFourCC("dgam")}},
        {"transfer", Menus::colorTransferItems(), 14, {"Source (no change)", 2}, {"", XQVKFourCC("DLOG")}},
        {"matrix",
         Menus::colorMatrixItems(),
         6,
         {"Source (no change)", 2},
         {"ITU-R BT.2020 (non-constant luminance)", 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        // ASSERT rather than EXPECT, because first() and last() below need a non-empty list. A
        // failure here leaves the whole test, so the remaining rows are not run.
        ASSERT_EQ(c.items.size(), c.count);
        EXPECT_EQ(c.items.first(), c.first);
        EXPECT_EQ(c.items.last().tag, c.last.tag);
        // The kit's titles are its own; only those the menu fixes are compared.
        if (!c.last.title.isEmpty()) {
            // The primaries and transfer rows leave last.title empty. For their last item the tag
            // is compared, and the loop below still demands that the title is not blank.
            EXPECT_EQ(c.items.last().title, c.last.title);
        }
        // The tag is printed on failure because an item without a title could not be identified
        // otherwise.
        for (const XQVanoMenuItem& item : c.items) EXPECT_FALSE(item.title.isEmpty()) << item.tag;
        const QList<quint32> tags = tagsOf(c.items);
        // A set drops repeats, so equal sizes mean that no tag occurs twice. Selections are looked
        // up by tag through indexOfTag, and a repeated tag would make one of the two items
        // unreachable.
        EXPECT_EQ(QSet<quint32>(tags.begin(), tags.end()).size(), tags.size()) << "a tag twice";
    }
    const XQVanoMenuItems video = Menus::videoCodecItems();
    EXPECT_EQ(video[2], (XQVanoMenuItem{"Apple ProRes 422 (HQ)", XQVKFourCC("apch")}));
    EXPECT_EQ(video[17], (XQVanoMenuItem{"H.264", XQVKFourCC("avc1")}));
    EXPECT_EQ(Menus::audioCodecItems()[2], (XQVanoMenuItem{"AAC", XQVKFourCC("aac ")}));
    // mid(1) skips the leading source item with tag 0, which leaves the other 12 of the 13
    // entries, compared in menu order.
    EXPECT_EQ(tagsOf(Menus::framerateItems()).mid(1),
              (QList<quint32>{0x66323339, 0x66323470, 0x66323570, 0x66333069, 0x66333070, 0x66353069, 0x66353070,
                              0x66353939, 0x66363069, 0x66363070, 0x66313030, 0x66313230}));
    EXPECT_EQ(Menus::frameSizeItems()[6], (XQVanoMenuItem{"720 x 486 Anamorphic", 0x30373461}));
    // The menu order is not numeric. Tag 9 comes last, at position 5, which is the index that the
    // lookup at the end of this test expects.
    EXPECT_EQ(tagsOf(Menus::colorMatrixItems()), (QList<quint32>{2, 0, 1, 10, 7, 9}));
    EXPECT_EQ(tagsOf(Menus::colorspaceItems()).mid(0, 4), (QList<quint32>{0, 1, 16, 18}));

    // A preset's 'ffmp' and the custom colour space have no item: the pop-ups show no selection.
    EXPECT_EQ(Menus::indexOfTag(video, qint64{XQVKFourCC("ffmp")}), -1);
    EXPECT_EQ(Menus::indexOfTag(Menus::colorspaceItems(), qint64{XQVKFourCC("xxxx")}), -1);
    // No value at all gives -1, the same answer as an unknown tag. It does not fall back to the
    // item with tag 0, so "nothing set" and "passthrough" stay distinct.
    EXPECT_EQ(Menus::indexOfTag(video, std::nullopt), -1);
    EXPECT_EQ(Menus::indexOfTag(video, qint64{-1}), -1);
    // Tags are unsigned 32-bit while the lookup takes 64 bits. 4294967295 is 0xFFFFFFFF, the tag
    // of "Custom", the last of 16 items and so index 15. In a signed 32-bit type the same bits
    // would read as -1.
    EXPECT_EQ(Menus::indexOfTag(Menus::frameSizeItems(), qint64{4294967295}), 15);
    EXPECT_EQ(Menus::indexOfTag(Menus::colorMatrixItems(), qint64{9}), 5);
}

// The list of containers does not depend on the codecs; only the enabled marks do. Each row gives
// a video and audio pair and the four marks expected for it.
TEST(SettingsMenus, ContainersEnabledByCodec) {
    const qint64 dnx = XQVKFourCC("dnxH");
    const qint64 lpcm = XQVKFourCC("lpcm");
    const qint64 none = XQVKFourCC("none");
    const qint64 aac = XQVKFourCC("aac ");
    struct Case {
        const char* name;
        std::optional<qint64> video;
        std::optional<qint64> audio;
        // QuickTime, MP4, OP1a, OP-Atom in menu order.
        std::array<bool, 4> enabled;
    };
    // In these rows QuickTime is enabled throughout and MP4 only for avc1 and hvc1. The DNx rows
    // turn on OP1a with lpcm alone, but OP-Atom with lpcm or no audio. Passthrough (0) and a
    // missing codec give the same marks.
    const std::vector<Case> cases = {
        {"DNx + lpcm", dnx, lpcm, {true, false, true, true}},
        {"DNx + none", dnx, none, {true, false, false, true}},
        {"DNx + aac", dnx, aac, {true, false, false, false}},
        {"dh44 + lpcm", qint64{XQVKFourCC("dh44")}, lpcm, {true, false, true, true}},
        {"avc1", qint64{XQVKFourCC("avc1")}, aac, {true, true, false, false}},
        {"hvc1", qint64{XQVKFourCC("hvc1")}, lpcm, {true, true, false, false}},
        {"ProRes", qint64{XQVKFourCC("apch")}, lpcm, {true, false, false, false}},
        {"passthrough", 0, 0, {true, false, false, false}},
        {"nil", std::nullopt, std::nullopt, {true, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const XQVanoMenuItems items = Menus::fileFormatItems(c.video, c.audio);
        // Tags do not follow positions: MP4 is second in the menu but has tag 3. Code that stores
        // a container must keep the tag, not the row. The ASSERT also guards the indexing of
        // items[0] to items[3].
        ASSERT_EQ(tagsOf(items), (QList<quint32>{0, 3, 1, 2}));
        EXPECT_EQ(items[0].title, "QuickTime (.mov)");
        EXPECT_EQ(items[1].title, "Mpeg (.mp4)");
        EXPECT_EQ(items[2].title, "OP1a (.mxf)");
        EXPECT_EQ(items[3].title, "OPAtom (.mxf)");
        for (int i = 0; i < 4; ++i) EXPECT_EQ(items[i].enabled, c.enabled[i]) << items[i].title.toStdString();
    }
    // After a refill the remembered container stays while enabled; otherwise, or with none, QuickTime.
    const XQVanoMenuItems h264 = Menus::fileFormatItems(qint64{XQVKFourCC("avc1")}, aac);
    EXPECT_EQ(Menus::fileFormatSelection(h264, qint64{3}), 3u);
    // Tag 1 is OP1a, which exists in the list but is disabled for avc1, so the selection falls
    // back to tag 0, QuickTime.
    EXPECT_EQ(Menus::fileFormatSelection(h264, qint64{1}), 0u);
    EXPECT_EQ(Menus::fileFormatSelection(h264, std::nullopt), 0u);
    // No item has tag 7. An unknown remembered value ends at QuickTime just as a disabled one
    // does, so the result names an item of the list in each of these cases.
    EXPECT_EQ(Menus::fileFormatSelection(h264, qint64{7}), 0u);
}

TEST(SettingsMenus, PresetItemsAndSuggestions) {
    // Each call gives the preset its own fresh UUID, so two presets made here differ in identity
    // as well as in name. The "Custom" preset below is built by hand and gets no UUID from this
    // test.
    auto make = [](const QString& name) {
        auto preset = std::make_shared<XQVanoBatchPreset>();
        preset->setPresetName(name);
        preset->setUUIDString(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        return preset;
    };
    const auto a = make("A");
    const auto b = make("B");
    const auto custom = std::make_shared<XQVanoBatchPreset>();
    custom->setPresetName("Custom");
    // The same shared pointer is passed at positions 0 and 2 to provoke a repeated preset. The
    // list is not shortened: four presets in, four items out. Tags may therefore repeat here,
    // unlike in the codec menus.
    const XQVanoMenuItems items = Menus::presetItems({a, b, a, custom});
    ASSERT_EQ(items.size(), 4);
    // The second "A" is the same preset: its tag is the first one's position.
    EXPECT_EQ(tagsOf(items), (QList<quint32>{0, 1, 0, 3}));
    EXPECT_EQ(items.last().title, "Custom");

    const auto suggestions = Menus::fileNameSuggestions();
    ASSERT_EQ(suggestions.size(), 4);
    const QStringList expected = {"{{sourcename}}", "{{autoincrement}}", "{{creationDate}}", "{{outputDimensions}}"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(suggestions[i].templateText, expected[i]);
        // One pill, for the key between the braces.
        ASSERT_EQ(suggestions[i].title.runs().size(), 1);
        EXPECT_EQ(suggestions[i].title.runs().first().kind, XQTextRun::Kind::token);
        // Strips two braces from each end: "{{sourcename}}" has 14 characters, so mid(2, 10)
        // leaves "sourcename". The key keeps its upper and lower case, as in creationDate.
        EXPECT_EQ(suggestions[i].title.runs().first().key, expected[i].mid(2, expected[i].size() - 4));
    }
}

// Sizes as a small system font gives them: labels 17 high, pop-ups 26, fields 22, each with its baseline.
XQVanoViewMetrics metricsOf(const QString& view) {
    // The values are width, height and baseline measured from the top. Width 0 stands for views
    // whose width the layout must supply: the tests expect 390 for section headers and 30 or 35
    // for the small number fields.
    if (view.endsWith("HeaderView")) return {0, 24, 24};
    if (view.endsWith("Popup")) return {90, 26, 18};
    // unusedAudioFieldLabel is named outright because it ends in "Label" and would otherwise get
    // the default label size at the end of this function.
    if (view.endsWith("Field") || view == "unusedAudioFieldLabel") return {0, 22, 16};
    if (view.endsWith("Slider")) return {0, 20, 20};
    if (view.endsWith("Stepper")) return {15, 22, 22};
    // The baseline equals the height, so these buttons stand with their bottom edge on the text
    // baseline of the row.
    if (view == "chooseDestinationButton" || view == "chooseLutButton") return {16, 16, 16};
    if (view == "customFrameSizeXImage") return {7, 7, 7};
    if (view.startsWith("convert")) return {110, 28, 19};
    if (view.endsWith("Toggle") || view.endsWith("Checkbox")) return {60, 18, 14};
    // Everything not matched above, which covers plain labels and also buttons such as
    // managePresetsButton and savePresetButton. The 70 and 17 reappear as literals in the expected
    // frames, so changing them here breaks those.
    return {70, 17, 13};
}

// Takes pointers to the boolean members, so a test names just the sections it wants on. The other
// flags, and the frame size, colour space and mirror style, stay at the defaults of the input
// type.
XQVanoBatchSettingsLayoutInput inputWith(std::initializer_list<bool XQVanoBatchSettingsLayoutInput::*> flags) {
    XQVanoBatchSettingsLayoutInput input;
    // The expected edges follow from this width: rows end at 384 (400 - 16), section headers are
    // 390 wide (5 free on each side), and the two unit labels of the H.264 section end at 380.
    input.width = 400;
    input.metrics = metricsOf;
    for (auto flag : flags) input.*flag = true;
    return input;
}

using In = XQVanoBatchSettingsLayoutInput;
// The array behind a namespace-scope initializer_list lives as long as the list itself, so it can
// be read in any test. The order has no effect, since inputWith merely sets each flag.
const std::initializer_list<bool In::*> kAllFlags = {
    &In::enableStripEmptyAudio, &In::enableRetimingOptions,   &In::enableScalingOptions,
    &In::enableOverlayOptions,  &In::enableColorConversion,   &In::enableLUTOptions,
    &In::enableH264Options,     &In::enableTimecodeOverwrite, &In::enableMirrorSource};

// Turns a frame into the height of its text line, so that views of different heights can be
// compared. A label at top 15 has its baseline at 28; a pop-up must start at 10 to match, because
// its own baseline is 18.
qreal baseline(const XQVanoBatchSettingsLayout& layout, const QString& view) {
    return layout.frames[view].top() + metricsOf(view).baseline;
}

TEST(SettingsLayout, FixedRowsAndNoSections) {
    const XQVanoBatchSettingsLayout layout = Pass::layout(inputWith({}));
    const auto& f = layout.frames;
    EXPECT_EQ(f["presetLabel"], QRectF(45, 15, 70, 17));
    EXPECT_EQ(f["videoFormatLabel"].top(), 15 + 17 + 16);
    // The preset buttons at the row's end, the pop-up up to them.
    EXPECT_EQ(f["managePresetsButton"], QRectF(384 - 70, 15, 70, 17));
    // Frames are QRectF, whose right() is exactly left plus width, without the off-by-one of
    // QRect. The gaps can therefore be written as plain differences: 314 - 2 gives 312 here.
    EXPECT_EQ(f["savePresetButton"].right(), f["managePresetsButton"].left() - 2);
    // The label ends at 115 and the pop-up starts 5 later. With a save button 70 wide, its left
    // edge is 242, so the pop-up is 242 - 4 - 120 = 118 wide. The row is resolved from the right,
    // and the pop-up takes what is left.
    EXPECT_EQ(f["presetPopup"], QRectF(120, 15 + 13 - 18, f["savePresetButton"].left() - 4 - 120, 26));
    // Equal baselines, not equal tops: the field's baseline is 16 and the label's 13, so the field
    // starts 3 above the label.
    EXPECT_EQ(baseline(layout, "destinationFolderField"), baseline(layout, "destFolderLabel"));
    EXPECT_EQ(f["destinationFolderField"].left(), 131);
    EXPECT_EQ(f["destinationFolderField"].right(), f["chooseDestinationButton"].left() - 2);
    EXPECT_EQ(f["chooseDestinationButton"].right(), 384);
    // The one pop-up here that is deliberately off the shared baseline. With baselines of 18 and
    // 16, a shift of 3 puts its top 1 below the top of the field.
    EXPECT_EQ(baseline(layout, "fileNameTemplateSuggestionsPopup"), baseline(layout, "fileNameTemplateField") + 3);
    EXPECT_EQ(f["fileNameTemplateField"].right(), f["fileNameTemplateSuggestionsPopup"].left() - 2);
    // The frame is 32 high although the metrics report 24 for a header view, so this height comes
    // from the layout and not from the view.
    EXPECT_EQ(f["additionalOptionsHeaderView"], QRectF(5, f["destFormatLabel"].bottom() + 16, 390, 32));
    // All sections off: the convert buttons 24 below the header, right-aligned 16 apart.
    const qreal buttonsTop = f["additionalOptionsHeaderView"].bottom() + 24;
    EXPECT_EQ(f["convertAllButton"], QRectF(384 - 110, buttonsTop, 110, 28));
    EXPECT_EQ(f["convertSelectedButton"], QRectF(384 - 110 - 16 - 110, buttonsTop, 110, 28));
    // The total height is measured from the convert buttons, the last row: their height of 28 plus
    // a margin of 20. Whatever moves the buttons also changes the height of the pane.
    EXPECT_EQ(layout.height, buttonsTop + 28 + 20);
    for (const QStringList& section : Pass::sectionViews())
        for (const QString& view : section) EXPECT_FALSE(layout.isShown(view)) << view.toStdString();
    EXPECT_EQ(Pass::allViews().size(), 19 + 64);
}

TEST(SettingsLayout, OnlyTheLutSection) {
    const XQVanoBatchSettingsLayout layout = Pass::layout(inputWith({&In::enableLUTOptions}));
    const auto& f = layout.frames;
    EXPECT_EQ(f["lutHeaderView"].top(), f["additionalOptionsHeaderView"].bottom() + 16);
    EXPECT_EQ(f["lutFileLabel"].top(), f["lutHeaderView"].bottom() + 10);
    EXPECT_EQ(f["lutFileField"].left(), 131);
    EXPECT_EQ(f["lutFileField"].right(), f["clearLutButton"].left() - 2);
    // The metrics would give this button the default 70 by 17. The layout overrides them with a
    // fixed square, and for that reason centres it on the label instead of aligning baselines.
    EXPECT_EQ(f["clearLutButton"].size(), QSizeF(12, 12));
    EXPECT_EQ(f["clearLutButton"].center().y(), f["lutFileLabel"].center().y());
    // The row is built from the right edge: the choose button spans 368 to 384, the clear button
    // 352 to 364, and the field ends at 350, which leaves it 219 wide from 131.
    EXPECT_EQ(f["clearLutButton"].right(), f["chooseLutButton"].left() - 4);
    EXPECT_EQ(f["chooseLutButton"].right(), 384);
    EXPECT_EQ(baseline(layout, "chooseLutButton"), baseline(layout, "lutFileField"));
    // With later sections off, the buttons hang from the last view of the section that is on. That
    // view is the field, not its label.
    EXPECT_EQ(f["convertAllButton"].top(), f["lutFileField"].bottom() + 24);
    QStringList shown;
    for (const QStringList& section : Pass::sectionViews())
        for (const QString& view : section)
            if (layout.isShown(view)) shown << view;
    // Index 5 is the LUT section, the sixth. Comparing the whole list proves two things at once:
    // all views of this section are shown, and none of another section.
    EXPECT_EQ(shown, Pass::sectionViews()[5]);
}

TEST(SettingsLayout, AllNineInTheirOrderAndTwoPassesAlike) {
    XQVanoBatchSettingsLayoutInput input = inputWith(kAllFlags);
    // Without this style the mirror section would show its other depth row, and the mirrorSource
    // checks below would fail.
    input.mirrorStyle = XQVKFourCC("mcup");
    const XQVanoBatchSettingsLayout layout = Pass::layout(input);
    const auto& f = layout.frames;
    const QStringList headers = {"stripSilentAudioHeaderView", "retimingHeaderView",          "scalingHeaderView",
                                 "overlaySettingsHeaderView",  "colorConversionHeaderView",   "lutHeaderView",
                                 "h264SettingsHeaderView",     "timecodeOverwriteHeaderView", "mirrorSourceHeaderView"};
    // The view that closes each of the first eight sections, in the order of the headers. The
    // ninth has none because the convert buttons follow it, checked at the end of this test.
    // colorspaceLabel closes its section only while the component rows are hidden.
    const QStringList anchors = {
        "stripAudioTrackCountLabel", "framerateLabel", "scalingQualityLabel", "overlaysLabel",
        "colorspaceLabel",           "lutFileField",   "entropyLabel",        "timecodeOverwriteLabel"};
    EXPECT_EQ(f[headers[0]].top(), f["additionalOptionsHeaderView"].bottom() + 16);
    for (int i = 1; i < headers.size(); ++i) {
        // Each header is tied to the end of the section before it: for i = 5, lutHeaderView starts
        // 16 below colorspaceLabel. A section placed out of order fails here.
        EXPECT_EQ(f[headers[i]].top(), f[anchors[i - 1]].bottom() + 16) << headers[i].toStdString();
        EXPECT_EQ(f[headers[i]].left(), 5);
        EXPECT_EQ(f[headers[i]].width(), 390);
    }
    // Rows inside the sections.
    EXPECT_EQ(f["stripSilentAudioToggle"].topLeft(), QPointF(15, f[headers[0]].bottom() + 10));
    EXPECT_EQ(f["labelForStripSilentRadio"].left(), f["stripSilentAudioToggle"].right() + 5);
    EXPECT_EQ(f["stripTracksAudioToggle"].top(), f["stripSilentAudioToggle"].bottom() + 10);
    EXPECT_EQ(f["unusedAudioFieldLabel"].width(), 30);
    EXPECT_EQ(f["stripAudioTrackCountLabel"].left(), f["unusedAudioFieldLabel"].right() + 5);
    // The first row of this section starts 16 below its header, as in the colour section, while
    // the strip-audio and LUT sections start 10 below theirs.
    EXPECT_EQ(f["overlaysLabel"].top(), f[headers[3]].bottom() + 16);
    EXPECT_EQ(f["openOverlayEditorButton"].left(), 150);
    EXPECT_EQ(f["colorspaceLabel"].top(), f[headers[4]].bottom() + 16);
    EXPECT_EQ(f["targetBitrateSlider"].top(), f["autoBitrateCheckbox"].bottom() + 16);
    EXPECT_EQ(f["kbpsLabel"].right(), 380);
    EXPECT_EQ(f["secsLabel"].right(), 380);
    // The keyframe checkbox takes its right edge from the kbps label, so a change to that label's
    // width moves the checkbox too.
    EXPECT_EQ(f["autoKeyframeCheckbox"].right(), f["kbpsLabel"].left() - 2);
    EXPECT_EQ(f["keyframesLabel"].top(), f["targetBitrateSlider"].bottom() + 16);
    EXPECT_EQ(f["entropyLabel"].top(), f["profileLabel"].bottom() + 16);
    // This pop-up follows the end of its own label, while the pop-ups checked further down start
    // at the common column of 120.
    EXPECT_EQ(f["mirrorStylePopup"].left(), f["mirrorStyleLabel"].right() + 6);
    EXPECT_EQ(f["mirrorSourceDepthField"].width(), 30);
    EXPECT_EQ(f["mirrorSourceDepthLabelPost"].right(), 384);
    for (const QString& view : Pass::allViews()) {
        // Switching a section on is not enough for these views. They also depend on a chosen
        // value: the custom frame size, the custom colour space, or a mirror style other than the
        // one set above.
        if (view.startsWith("custom") || view.startsWith("colorPrimaries") || view.startsWith("colorTransfer") ||
            view.startsWith("colorMatrix") || view.startsWith("mirrorAfter"))
            EXPECT_FALSE(layout.isShown(view)) << view.toStdString();
        else
            EXPECT_TRUE(layout.isShown(view)) << view.toStdString();
    }
    // A pop-up's baseline is its label's throughout.
    for (const auto& [label, popup] : std::vector<std::pair<QString, QString>>{{"framerateLabel", "frameratePopup"},
                                                                               {"profileLabel", "profilePopup"},
                                                                               {"frameSizeLabel", "frameSizePopup"}}) {
        EXPECT_EQ(baseline(layout, popup), baseline(layout, label)) << popup.toStdString();
        EXPECT_EQ(f[popup].left(), 120);
        // The pop-ups stretch from 120 to 384, so they are 264 wide and the 90 from the metrics is
        // not used for them.
        EXPECT_EQ(f[popup].right(), 384);
    }
    // The layout holds nothing from an earlier pass.
    const XQVanoBatchSettingsLayout again = Pass::layout(input);
    EXPECT_EQ(again.frames, layout.frames);
    EXPECT_EQ(again.height, layout.height);
    EXPECT_EQ(f["convertAllButton"].top(), f["mirrorSourceDepthLabelPre"].bottom() + 24);
}

// Compares passes that differ in one chosen value, so that each difference in the frames can be
// put down to that value.
TEST(SettingsLayout, CustomSizeColourSpaceAndMirrorStyle) {
    const XQVanoBatchSettingsLayout listed = Pass::layout(inputWith({&In::enableScalingOptions}));
    XQVanoBatchSettingsLayoutInput input = inputWith({&In::enableScalingOptions});
    // The tag of the "Custom" item in the frame size menu.
    input.selectedFrameSize = 0xFFFFFFFFu;
    const XQVanoBatchSettingsLayout custom = Pass::layout(input);
    const auto& f = custom.frames;
    // From the right: the height field spans 349 to 384, the X image 338 to 345, the width field
    // 299 to 334, and the pop-up ends at 291 instead of 384.
    EXPECT_EQ(f["customFrameHeightField"], QRectF(384 - 35, baseline(custom, "frameSizeLabel") - 16, 35, 22));
    EXPECT_EQ(f["customFrameHeightField"].left(), f["customFrameSizeXImage"].right() + 4);
    EXPECT_EQ(f["customFrameSizeXImage"].width(), 7);
    EXPECT_EQ(f["customFrameSizeXImage"].center().y(), f["customFrameWidthField"].center().y());
    EXPECT_EQ(f["customFrameSizeXImage"].left(), f["customFrameWidthField"].right() + 4);
    EXPECT_EQ(f["customFrameWidthField"].width(), 35);
    EXPECT_EQ(f["frameSizePopup"].right(), f["customFrameWidthField"].left() - 8);
    EXPECT_EQ(listed.frames["frameSizePopup"].right(), 384);
    EXPECT_FALSE(listed.isShown("customFrameWidthField"));
    // The custom fields share the pop-up's row and take their room from its width, so nothing
    // below them moves.
    EXPECT_EQ(custom.height, listed.height);

    // The LUT section is on as well to give a header below the colour section, whose shift shows
    // how much height the extra rows add.
    XQVanoBatchSettingsLayoutInput colour = inputWith({&In::enableColorConversion, &In::enableLUTOptions});
    const XQVanoBatchSettingsLayout known = Pass::layout(colour);
    colour.targetColorspace = XQVKFourCC("xxxx");
    const XQVanoBatchSettingsLayout components = Pass::layout(colour);
    // One view from each of the three component rows, mixing labels and pop-ups.
    for (const char* view : {"colorPrimariesPopup", "colorTransferLabel", "colorMatrixPopup"}) {
        EXPECT_TRUE(components.isShown(view)) << view;
        EXPECT_FALSE(known.isShown(view)) << view;
    }
    EXPECT_EQ(components.frames["colorPrimariesLabel"].top(), components.frames["colorspaceLabel"].bottom() + 10);
    EXPECT_EQ(components.frames["colorMatrixLabel"].top(), components.frames["colorTransferLabel"].bottom() + 10);
    // Three rows of 17 and 10 between: the next section moves down by their height.
    EXPECT_EQ(components.frames["lutHeaderView"].top() - known.frames["lutHeaderView"].top(), 3 * (17 + 10));

    struct Case {
        quint64 style;
        bool sourceRow;
    };
    // A style of 0, meaning none of the listed ones, gives the same row as 'mcdn'. Only 'mcup'
    // brings up the mirrorSource row.
    for (const Case c : {Case{XQVKFourCC("mcup"), true}, Case{XQVKFourCC("mcdn"), false}, Case{0, false}}) {
        XQVanoBatchSettingsLayoutInput mirror = inputWith({&In::enableMirrorSource});
        mirror.mirrorStyle = c.style;
        const XQVanoBatchSettingsLayout layout = Pass::layout(mirror);
        // The two rows have the same four parts under different prefixes, so one loop can check
        // that exactly one row is visible.
        const QString shown = c.sourceRow ? "mirrorSource" : "mirrorAfter";
        const QString hidden = c.sourceRow ? "mirrorAfter" : "mirrorSource";
        for (const char* part : {"DepthLabelPre", "DepthField", "DepthStepper", "DepthLabelPost"}) {
            EXPECT_TRUE(layout.isShown(shown + part)) << c.style << part;
            EXPECT_FALSE(layout.isShown(hidden + part)) << c.style << part;
        }
        // Both rows take the same place, 10 below the style label, which is why they must not be
        // shown together.
        EXPECT_EQ(layout.frames[shown + "DepthLabelPre"].top(), layout.frames["mirrorStyleLabel"].bottom() + 10);
        EXPECT_EQ(layout.frames[shown + "DepthField"].left(), layout.frames[shown + "DepthLabelPre"].right() + 6);
        EXPECT_EQ(layout.frames[shown + "DepthStepper"].left(), layout.frames[shown + "DepthField"].right() + 4);
    }
}

}  // namespace
