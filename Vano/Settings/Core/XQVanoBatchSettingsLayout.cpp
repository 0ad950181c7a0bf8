/*
 * Computes the frame of each visible view in the settings pane from measured sizes, the pane's
 * width and the sections switched on, without touching a widget. layout() sends one Pass through
 * the fixed rows, then through the row function of each section that is on, and last places the
 * two convert buttons and derives the pane's height. The Pass keeps the frames by view name, and
 * later rows read earlier ones, so a view has to be placed before anything is aligned to it. Views
 * of a section that is off, or of a row that does not apply, get no frame in the result. Y grows
 * downwards, and baselines are measured down from a view's top.
 */
#include "Vano/Settings/Core/XQVanoBatchSettingsLayout.h"

#include <algorithm>

#include "Frameworks/XQVK/XQVKFourCC.h"
#include "Vano/Settings/Core/XQVanoBatchSettingsMenus.h"

namespace XQVanoBatchSettingsLayoutPass {
namespace {

// These names are the keys for both metrics and frames, so they must match the strings used in
// fixedRows() and layout(). Their order here has no effect on positions.
const QStringList kFixedViews = {
    "presetLabel",
    "presetPopup",
    "savePresetButton",
    "managePresetsButton",
    "videoFormatLabel",
    "videoPopup",
    "audioFormatLabel",
    "audioPopup",
    "destFolderLabel",
    "destinationFolderField",
    "chooseDestinationButton",
    "destNameLabel",
    "fileNameTemplateField",
    "fileNameTemplateSuggestionsPopup",
    "destFormatLabel",
    "destFormatPopup",
    "additionalOptionsHeaderView",
    "convertSelectedButton",
    "convertAllButton",
};

// The gap between two views above each other, and the header's inset of the audio section's rows.
constexpr qreal kRowGap = 16;
// Used mostly between a section's header and its first row; the overlay and colour sections start
// with kRowGap instead.
constexpr qreal kSectionGap = 10;
// Applied on both sides, so a header is 10 narrower than the pane. The audio and mirror rows begin
// another 10 in, at x = 15.
constexpr qreal kHeaderInset = 5;

// The frames placed so far, with the rules for placing more. Placing a name again replaces its
// frame, which several rows rely on to set a provisional frame first and the final one later.
class Pass {
public:
    // The input is kept by reference and must outlive the pass; layout() satisfies this by using
    // the pass only within its own call.
    explicit Pass(const XQVanoBatchSettingsLayoutInput& input) : input_(input), width_(input.width) {}

    // An input without a metrics function is accepted: each view then gets default metrics.
    XQVanoViewMetrics metrics(const QString& view) const {
        return input_.metrics ? input_.metrics(view) : XQVanoViewMetrics{};
    }
    // A view not placed yet gives a null rectangle at 0,0 and is not added to the map.
    QRectF frame(const QString& view) const { return frames_.value(view); }
    qreal right() const { return width_ - kRightMargin; }
    // The subscript is the const one, so a missing view is not inserted; its baseline would then
    // count from y = 0, which is why the reference view must be placed first.
    qreal baselineOf(const QString& view) const { return frames_[view].top() + metrics(view).baseline; }

    QRectF place(const QString& view, qreal x, qreal y, qreal width, qreal height) {
        // A right edge left of the left edge gives width 0 instead of a negative one. This covers
        // narrow panes and the provisional calls that pass 0 as the right edge.
        return frames_[view] = QRectF(x, y, std::max<qreal>(0, width), height);
    }
    // A row label: its right edge on the label column, its top a gap below the view above.
    QRectF label(const QString& view, qreal top) {
        // The label grows to the left: with a wider text its x gets smaller while its right edge
        // stays on the column.
        const XQVanoViewMetrics m = metrics(view);
        return place(view, kLabelColumn - m.width, top, m.width, m.height);
    }
    // A view of its own width starting at x whose top is given.
    QRectF at(const QString& view, qreal x, qreal top) {
        const XQVanoViewMetrics m = metrics(view);
        return place(view, x, top, m.width, m.height);
    }
    // A control from left to right whose baseline lies on the baseline of another view, offset by some points.
    QRectF onBaseline(const QString& view, const QString& of, qreal left, qreal right, qreal offset = 0) {
        const XQVanoViewMetrics m = metrics(view);
        // A reference at top 15 with baseline 13 has its text line at 28; a control with baseline
        // 17 then gets top 11. A control can therefore start above its label, and a positive
        // offset moves it down.
        return place(view, left, baselineOf(of) + offset - m.baseline, right - left, m.height);
    }
    // The same for a control of its own width that ends at right.
    QRectF endingOnBaseline(const QString& view, const QString& of, qreal right, qreal offset = 0) {
        const XQVanoViewMetrics m = metrics(view);
        return onBaseline(view, of, right - m.width, right, offset);
    }
    QRectF header(const QString& view, qreal top, qreal height) {
        return place(view, kHeaderInset, top, width_ - 2 * kHeaderInset, height);
    }
    QRectF header(const QString& view, qreal top) { return header(view, top, metrics(view).height); }
    // A row label with its pop-up by the control rule; returns the label's frame.
    QRectF popupRow(const QString& labelView, const QString& popup, qreal top) {
        // The label goes first because the pop-up reads its baseline. Callers continue from the
        // returned label frame, so row spacing follows the labels' heights and not the pop-ups'.
        const QRectF labelFrame = label(labelView, top);
        onBaseline(popup, labelView, kPopupLeft, right());
        return labelFrame;
    }

    XQVanoBatchSettingsLayout result(qreal height) const { return {frames_, height}; }

private:
    const XQVanoBatchSettingsLayoutInput& input_;
    qreal width_;
    QHash<QString, QRectF> frames_;
};

// Places the rows that do not depend on any section flag, ending with the header that the first
// section is hung from.
void fixedRows(Pass& pass) {
    qreal top = 15;
    const auto nextTop = [&](const QRectF& labelFrame) { return labelFrame.bottom() + kRowGap; };
    // The preset buttons end the preset row; the pop-up takes what is left.
    const QRectF presetLabel = pass.label("presetLabel", top);
    // Laid out from right to left, since each view needs the left edge of the one after it. With
    // right() at 384 and widths 80 and 60, manage starts at 304, save spans 242 to 302 and the
    // pop-up ends at 238.
    const QRectF manage = pass.endingOnBaseline("managePresetsButton", "presetLabel", pass.right());
    const QRectF save = pass.endingOnBaseline("savePresetButton", "presetLabel", manage.left() - 2);
    pass.onBaseline("presetPopup", "presetLabel", kPopupLeft, save.left() - 4);
    top = nextTop(presetLabel);
    top = nextTop(pass.popupRow("videoFormatLabel", "videoPopup", top));
    top = nextTop(pass.popupRow("audioFormatLabel", "audioPopup", top));

    QRectF label = pass.label("destFolderLabel", top);
    // Provisional: the right edge is not known until the button is placed, but the button needs
    // this field's baseline. The second call keeps the top and sets the real width.
    pass.onBaseline("destinationFolderField", "destFolderLabel", kFieldLeft, 0);
    const QRectF choose = pass.endingOnBaseline("chooseDestinationButton", "destinationFolderField", pass.right());
    pass.onBaseline("destinationFolderField", "destFolderLabel", kFieldLeft, choose.left() - 2);
    top = nextTop(label);

    label = pass.label("destNameLabel", top);
    pass.onBaseline("fileNameTemplateField", "destNameLabel", kFieldLeft, 0);
    // The same two-step placing as in the folder row; the offset sets this pop-up's baseline 3
    // below the field's.
    const QRectF suggestions =
        pass.endingOnBaseline("fileNameTemplateSuggestionsPopup", "fileNameTemplateField", pass.right(), 3);
    pass.onBaseline("fileNameTemplateField", "destNameLabel", kFieldLeft, suggestions.left() - 2);
    top = nextTop(label);

    label = pass.popupRow("destFormatLabel", "destFormatPopup", top);
    // The height is fixed at 32 and does not come from the view's metrics.
    pass.header("additionalOptionsHeaderView", label.bottom() + kRowGap, 32);
}

// Each section lays out its rows below its header and names the view the next header goes below.
QString stripAudioRows(Pass& pass, const QRectF& header) {
    const qreal left = header.left() + 10;
    const QRectF silent = pass.at("stripSilentAudioToggle", left, header.bottom() + kSectionGap);
    // Aligned by its top with the toggle, not by baseline, as are the views of the row below.
    pass.at("labelForStripSilentRadio", silent.right() + 5, silent.top());
    const QRectF tracks = pass.at("stripTracksAudioToggle", left, silent.bottom() + kSectionGap);
    qreal x = tracks.right();
    // x carries the right edge of the view just placed, and each view starts 5 after it. If the
    // toggle ends at 33 and the first label is 100 wide, the label spans 38 to 138, the field 143
    // to 173, and the count label starts at 178.
    for (const char* view : {"labelForRemoveUnusedAudio", "unusedAudioFieldLabel", "stripAudioTrackCountLabel"}) {
        const QString name = QString::fromLatin1(view);
        const QRectF frame = name == "unusedAudioFieldLabel"
                                 ? pass.place(name, x + 5, tracks.top(), 30, pass.metrics(name).height)
                                 : pass.at(name, x + 5, tracks.top());
        x = frame.right();
    }
    // The next header is spaced from this label's bottom, so a taller toggle or field in the row
    // does not push it down.
    return QStringLiteral("stripAudioTrackCountLabel");
}

QString retimingRows(Pass& pass, const QRectF& header) {
    pass.popupRow("framerateLabel", "frameratePopup", header.bottom() + kSectionGap);
    return QStringLiteral("framerateLabel");
}

QString scalingRows(Pass& pass, const QRectF& header, quint64 frameSize) {
    const QRectF sizeLabel = pass.popupRow("frameSizeLabel", "frameSizePopup", header.bottom() + kSectionGap);
    // The two fields and the image between them are worked out from the right edge inwards. With
    // right() at 384 the height field starts at 349, the image at 338 and the width field at 299,
    // which leaves the pop-up ending at 291. For other sizes these three views get no frame.
    if (frameSize == XQVanoBatchSettingsMenus::kCustomFrameSize) {
        const qreal heightLeft = pass.right() - 35;
        const qreal imageLeft = heightLeft - 4 - 7;
        const qreal widthLeft = imageLeft - 4 - 35;
        const QRectF widthField = pass.onBaseline("customFrameWidthField", "frameSizeLabel", widthLeft, widthLeft + 35);
        pass.onBaseline("customFrameHeightField", "customFrameWidthField", heightLeft, heightLeft + 35);
        const qreal imageHeight = pass.metrics("customFrameSizeXImage").height;
        // The image is centred on the width field's middle instead of being set on a baseline.
        pass.place("customFrameSizeXImage", imageLeft, widthField.center().y() - imageHeight / 2, 7, imageHeight);
        // Replaces the full-width frame popupRow() gave the pop-up, which would otherwise run
        // under the fields. The label's frame is unchanged, so the rows below stay where they are.
        pass.onBaseline("frameSizePopup", "frameSizeLabel", kPopupLeft, widthLeft - 8);
    }
    const QRectF scaling = pass.popupRow("frameScalingLabel", "frameScalingPopup", sizeLabel.bottom() + kRowGap);
    pass.popupRow("scalingQualityLabel", "scalingQualityPopup", scaling.bottom() + kRowGap);
    return QStringLiteral("scalingQualityLabel");
}

QString overlayRows(Pass& pass, const QRectF& header) {
    pass.label("overlaysLabel", header.bottom() + kRowGap);
    pass.onBaseline("openOverlayEditorButton", "overlaysLabel", 150, pass.right());
    return QStringLiteral("overlaysLabel");
}

QString colorRows(Pass& pass, const QRectF& header, quint64 colorspace) {
    QRectF label = pass.popupRow("colorspaceLabel", "colorspacePopup", header.bottom() + kRowGap);
    // The three detail rows exist for the custom colour space alone; otherwise the next header
    // moves up below the first row.
    if (colorspace != XQVanoBatchSettingsMenus::kCustomColorspace) return QStringLiteral("colorspaceLabel");
    label = pass.popupRow("colorPrimariesLabel", "colorPrimariesPopup", label.bottom() + kSectionGap);
    label = pass.popupRow("colorTransferLabel", "colorTransferPopup", label.bottom() + kSectionGap);
    pass.popupRow("colorMatrixLabel", "colorMatrixPopup", label.bottom() + kSectionGap);
    return QStringLiteral("colorMatrixLabel");
}

QString lutRows(Pass& pass, const QRectF& header) {
    const QRectF label = pass.label("lutFileLabel", header.bottom() + kSectionGap);
    // Provisional, as in the folder row: it gives the button a baseline before the field's width
    // is known.
    pass.onBaseline("lutFileField", "lutFileLabel", kFieldLeft, 0);
    const QRectF choose = pass.endingOnBaseline("chooseLutButton", "lutFileField", pass.right());
    // A 12 by 12 square centred on the label's height. With the choose button starting at 314 it
    // spans 298 to 310, and the field then ends at 296.
    pass.place("clearLutButton", choose.left() - 4 - 12, label.center().y() - 6, 12, 12);
    pass.onBaseline("lutFileField", "lutFileLabel", kFieldLeft, choose.left() - 4 - 12 - 2);
    // The field is the anchor here, not the label as in the other labelled rows, so its height
    // sets where the next header goes.
    return QStringLiteral("lutFileField");
}

QString h264Rows(Pass& pass, const QRectF& header, bool showEntropyRow) {
    const qreal unitRight = pass.right() - 4;  // the unit labels end 20 before the container's edge
    // The width of the kbps label sets the column for both sliders and both check boxes. With
    // right() at 384 and a label 30 wide, the units run from 350 to 380 and the sliders end at
    // 348.
    const qreal unitLeft = unitRight - pass.metrics("kbpsLabel").width;
    pass.label("targetBitRateLabel", header.bottom() + kSectionGap);
    const QRectF bitrateBox = pass.onBaseline("autoBitrateCheckbox", "targetBitRateLabel", kFieldLeft, unitLeft - 2);
    const XQVanoViewMetrics slider = pass.metrics("targetBitrateSlider");
    // Placed by its top below the check box, not on a label's baseline; the unit label is then
    // aligned to the slider, so the slider has to come first.
    const QRectF bitrateSlider = pass.place("targetBitrateSlider", kFieldLeft, bitrateBox.bottom() + kRowGap,
                                            unitLeft - 2 - kFieldLeft, slider.height);
    pass.onBaseline("kbpsLabel", "targetBitrateSlider", unitLeft, unitRight);
    pass.label("keyframesLabel", bitrateSlider.bottom() + kRowGap);
    const QRectF keyframeBox = pass.onBaseline("autoKeyframeCheckbox", "keyframesLabel", kFieldLeft, unitLeft - 2);
    const QRectF keyframeSlider = pass.place("keyframeSlider", kFieldLeft, keyframeBox.bottom() + kRowGap,
                                             unitLeft - 2 - kFieldLeft, pass.metrics("keyframeSlider").height);
    pass.endingOnBaseline("secsLabel", "keyframeSlider", unitRight);
    const QRectF profile = pass.popupRow("profileLabel", "profilePopup", keyframeSlider.bottom() + kRowGap);
    // Without the entropy row its two views get no frame, and the next header follows the profile
    // row.
    if (!showEntropyRow) return QStringLiteral("profileLabel");
    pass.popupRow("entropyLabel", "entropyPopup", profile.bottom() + kRowGap);
    return QStringLiteral("entropyLabel");
}

QString timecodeRows(Pass& pass, const QRectF& header) {
    pass.popupRow("timecodeOverwriteLabel", "timecodeOverwriteModePopup", header.bottom() + kSectionGap);
    return QStringLiteral("timecodeOverwriteLabel");
}

// Returns the y where the section ends, while the other row functions return the name of a view;
// layout() treats this section separately for that reason.
qreal mirrorRows(Pass& pass, const QRectF& header, quint64 style) {
    const qreal left = header.left() + 10;
    const QRectF styleLabel = pass.at("mirrorStyleLabel", left, header.bottom() + kSectionGap);
    pass.onBaseline("mirrorStylePopup", "mirrorStyleLabel", styleLabel.right() + 6, pass.right());
    // Both depth rows share one line; the style decides which shows.
    const qreal top = styleLabel.bottom() + kSectionGap;
    // Any style other than this code shows the after-depth row; the views of the row not chosen
    // get no frame.
    const QString row =
        style == XQVKFourCC("mcup") ? QStringLiteral("mirrorSourceDepth") : QStringLiteral("mirrorAfterDepth");
    // View names are built from the row's prefix and a suffix, such as mirrorSourceDepth with
    // LabelPre, so renaming a view in sectionViews() has to keep this pattern.
    const QString preLabel = row + "LabelPre";
    const QRectF pre = pass.at(preLabel, left, top);
    const QRectF field = pass.onBaseline(row + "Field", preLabel, pre.right() + 6, pre.right() + 6 + 30);
    const qreal stepperLeft = field.right() + 4;
    const QRectF stepper =
        pass.onBaseline(row + "Stepper", preLabel, stepperLeft, stepperLeft + pass.metrics(row + "Stepper").width);
    pass.onBaseline(row + "LabelPost", preLabel, stepper.right() + 6, pass.right());
    // The next header goes below the after-depth row's label, shown or not.
    return top + pass.metrics("mirrorAfterDepthLabelPre").height;
}

}  // namespace

// The position of a list is the section number used by layout(), for its flags and its switch, so
// the three orders must change together. The first name of each list has to be the section's
// header.
const QList<QStringList>& sectionViews() {
    static const QList<QStringList> sections = {
        {"stripSilentAudioHeaderView", "stripSilentAudioToggle", "labelForStripSilentRadio", "stripTracksAudioToggle",
         "labelForRemoveUnusedAudio", "unusedAudioFieldLabel", "stripAudioTrackCountLabel"},
        {"retimingHeaderView", "framerateLabel", "frameratePopup"},
        {"scalingHeaderView", "frameSizeLabel", "frameSizePopup", "customFrameWidthField", "customFrameSizeXImage",
         "customFrameHeightField", "frameScalingLabel", "frameScalingPopup", "scalingQualityLabel",
         "scalingQualityPopup"},
        {"overlaySettingsHeaderView", "overlaysLabel", "openOverlayEditorButton"},
        {"colorConversionHeaderView", "colorspaceLabel", "colorspacePopup", "colorPrimariesLabel",
         "colorPrimariesPopup", "colorTransferLabel", "colorTransferPopup", "colorMatrixLabel", "colorMatrixPopup"},
        {"lutHeaderView", "lutFileLabel", "lutFileField", "clearLutButton", "chooseLutButton"},
        {"h264SettingsHeaderView", "targetBitRateLabel", "autoBitrateCheckbox", "targetBitrateSlider", "kbpsLabel",
         "keyframesLabel", "autoKeyframeCheckbox", "keyframeSlider", "secsLabel", "profileLabel", "profilePopup",
         "entropyLabel", "entropyPopup"},
        {"timecodeOverwriteHeaderView", "timecodeOverwriteLabel", "timecodeOverwriteModePopup"},
        {"mirrorSourceHeaderView", "mirrorStyleLabel", "mirrorStylePopup", "mirrorSourceDepthLabelPre",
         "mirrorSourceDepthField", "mirrorSourceDepthStepper", "mirrorSourceDepthLabelPost", "mirrorAfterDepthLabelPre",
         "mirrorAfterDepthField", "mirrorAfterDepthStepper", "mirrorAfterDepthLabelPost"},
    };
    return sections;
}

// The fixed views followed by those of each section, whether or not a given layout shows them. A
// view named here but absent from a layout's frames has no place in that layout.
const QStringList& allViews() {
    static const QStringList views = [] {
        QStringList all = kFixedViews;
        for (const QStringList& section : sectionViews()) all += section;
        return all;
    }();
    return views;
}

XQVanoBatchSettingsLayout layout(const XQVanoBatchSettingsLayoutInput& input) {
    Pass pass(input);
    // Has to run before the loop, because the first section, or the buttons when no section is on,
    // start from the bottom of the header placed here.
    fixedRows(pass);
    QString anchor = QStringLiteral("additionalOptionsHeaderView");
    qreal anchorBottom = pass.frame(anchor).bottom();
    // In the order of sectionViews() and of the cases below.
    const bool flags[] = {input.enableStripEmptyAudio, input.enableRetimingOptions,   input.enableScalingOptions,
                          input.enableOverlayOptions,  input.enableColorConversion,   input.enableLUTOptions,
                          input.enableH264Options,     input.enableTimecodeOverwrite, input.enableMirrorSource};
    for (int section = 0; section < 9; ++section) {
        // A section that is off leaves anchorBottom alone, so the next one closes the gap.
        if (!flags[section]) continue;
        const QString& headerView = sectionViews()[section].first();
        const QRectF header = pass.header(headerView, anchorBottom + kRowGap);
        switch (section) {
            case 0:
                anchor = stripAudioRows(pass, header);
                break;
            case 1:
                anchor = retimingRows(pass, header);
                break;
            case 2:
                anchor = scalingRows(pass, header, input.selectedFrameSize);
                break;
            case 3:
                anchor = overlayRows(pass, header);
                break;
            case 4:
                anchor = colorRows(pass, header, input.targetColorspace);
                break;
            case 5:
                anchor = lutRows(pass, header);
                break;
            case 6:
                anchor = h264Rows(pass, header, input.showEntropyRow);
                break;
            case 7:
                anchor = timecodeRows(pass, header);
                break;
            // Nothing to place yet: the mirror rows are laid out below the switch, where their
            // bottom is taken directly.
            case 8:
                break;
        }
        // For section 8 anchor still names a view of an earlier section, so its frame must not be
        // read.
        anchorBottom = section == 8 ? mirrorRows(pass, header, input.mirrorStyle) : pass.frame(anchor).bottom();
    }
    const qreal buttonsTop = anchorBottom + 24;
    // Placed at x = 0 just to get the button's size; the next call moves it to the right edge.
    const QRectF all = pass.at("convertAllButton", 0, buttonsTop);
    pass.place("convertAllButton", pass.right() - all.width(), buttonsTop, all.width(), all.height());
    const QRectF selected = pass.at("convertSelectedButton", 0, buttonsTop);
    // With right() at 384 and widths of 100 and 120, the all button starts at 284 and this one at
    // 148, leaving 16 between them.
    const QRectF placed = pass.place("convertSelectedButton", pass.right() - all.width() - 16 - selected.width(),
                                     buttonsTop, selected.width(), selected.height());
    // The height follows from this button's bottom. If the last row ends at 400, the buttons start
    // at 424, and a button 32 high gives a pane height of 476.
    return pass.result(placed.bottom() + 20);
}

}  // namespace XQVanoBatchSettingsLayoutPass
