// Every drawing of the style kit once, with arguments that show it, for the tests that loop over all of them
// (the painter's state, bad frames, the sheet kept as an artefact); and a snapshot of a painter's state.
#pragma once

#include <gtest/gtest.h>

#include <QBrush>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QTransform>
#include <functional>
#include <vector>

#include "Vano/Look/Core/GLMStyleKit.h"

namespace LookTests {

// Pairs a table of drawing calls with a before-and-after check of painter state. A caller takes
// the vector from everyKitDrawing, builds a rectangle at the origin from an entry's frameSize, and
// calls draw with its own painter and that rectangle. To check for leaks it first positions the
// painter, then calls setUnusualState, takes a PainterStateSnapshot, draws, takes a second
// snapshot and compares it with the first. The entries don't set up coordinates themselves, so the
// caller flips the painter to y-up before drawing, as the sheet test does with flipToYUp. Apart
// from the strip picture, arguments such as colours and gradients are fetched when an entry is
// drawn, not when the table is built.
struct KitDrawing {
    // Serves as the caption on the sheet and as the text of failure messages. The sheet test also
    // compares it with "DividerLine" to reserve 93 extra points of width, so renaming that entry
    // changes the layout.
    const char* name;
    QSizeF frameSize;  // the frame it is drawn in; for a frameless drawing, the space it draws in
    // True when draw hands its rectangle on to the kit. False for entries built by the frameless
    // helper, whose draw ignores the rectangle, so passing a different one has no effect on them.
    bool framed;
    // Owns whatever it captured, so an entry stays callable after everyKitDrawing has returned.
    std::function<void(QPainter&, const QRectF&)> draw;
};

// A picture for the tile view's image strip: a band from blue to green.
inline QImage tileStripPicture() {
    // A QImage made from a size starts with undefined pixels. No clearing is needed here because
    // the fill below covers the whole rectangle with opaque colours.
    QImage strip(150, 18, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&strip);
    // Both ends have y = 0, so the colour varies only from left to right, and the 150 matches the
    // strip's width. Halfway, at x = 75, the two stops mix to about (40, 155, 170). If the width
    // changes, this end point has to change with it.
    QLinearGradient band(0, 0, 150, 0);
    band.setColorAt(0, QColor(40, 110, 220));
    band.setColorAt(1, QColor(40, 200, 120));
    painter.fillRect(strip.rect(), band);
    return strip;
}

// Builds a new vector on each call, in the order the sheet lays the cells out. The sheet test
// keeps pointers to the elements, so a caller doing the same must hold the vector in a variable
// and leave it unmodified while those pointers are in use.
inline std::vector<KitDrawing> everyKitDrawing() {
    using K = GLMStyleKit;
    using R = const QRectF&;
    using P = QPainter&;
    // Made once per table, ahead of the entries, because the tile view entry captures it. That
    // capture is by value: a reference would dangle once this function returns.
    const QImage strip = tileStripPicture();
    // Adapts a drawing that takes only a painter to the two-argument signature of
    // KitDrawing::draw, so loops can call every entry the same way. The space argument becomes
    // frameSize, which then only tells the caller how much room to reserve.
    const auto frameless = [](const char* name, QSizeF space, std::function<void(QPainter&)> draw) {
        // The inner lambda copies draw because the parameter is gone by the time the entry is
        // used.
        return KitDrawing{name, space, false, [draw](P p, R) { draw(p); }};
    };
    // The braced entries are aggregates filled by position: name, size, framed, draw. Reordering
    // the fields of KitDrawing would therefore break or change these rows.
    return {
        {"WindowBackgroundView", {120, 80}, true, [](P p, R f) { K::drawWindowBackgroundViewWithFrame(p, f); }},
        {"DiskOverviewView", {120, 80}, true, [](P p, R f) { K::drawDiskOverviewViewWithFrame(p, f); }},
        {"FileCopyView", {120, 80}, true, [](P p, R f) { K::drawFileCopyViewWithFrame(p, f); }},
        {"Toolbar",
         {120, 40},
         true,
         [](P p, R f) { K::drawToolbarWithFrameWithGradient(p, f, K::toolbarGradientActive()); }},
        {"OverlayBackdrop", {120, 80}, true, [](P p, R f) { K::drawOverlayBackdropWithFrame(p, f); }},
        {"TransportPaneRow",
         {120, 50},
         true,
         [](P p, R f) { K::drawTransportPaneRowWithFrameWithColor(p, f, K::transportPanePresetToggleBGEnabled()); }},
        {"FileCopyTableRow", {120, 20}, true, [](P p, R f) { K::drawFileCopyTableRowWithFrame(p, f); }},
        {"DividerLine", {100, 4}, true, [](P p, R f) { K::drawDividerLineWithFrame(p, f); }},
        {"ViewDivider", {10, 80}, true, [](P p, R f) { K::drawViewDividerWithFrame(p, f); }},
        {"DiskCollectionItemSelected",
         {120, 100},
         true,
         [](P p, R f) { K::drawDiskCollectionItemSelectedWithFrame(p, f); }},
        {"Tag", {60, 20}, true, [](P p, R f) { K::drawTagWithFrameWithColor(p, f, K::tagNewColor()); }},
        {"AccessCodeFrame",
         {80, 30},
         true,
         [](P p, R f) { K::drawAccessCodeFrameWithFrameWithColor(p, f, K::white10()); }},
        {"DiskLabel", {60, 16}, true, [](P p, R f) { K::drawDiskLabelWithFrame(p, f); }},
        {"AutoLabel", {60, 16}, true, [](P p, R f) { K::drawAutoLabelWithFrame(p, f); }},
        {"ButtonNotification", {20, 20}, true, [](P p, R f) { K::drawButtonNotificationWithFrame(p, f); }},
        {"BigButton",
         {120, 40},
         true,
         [](P p, R f) { K::drawBigButtonWithFrameWithGradient(p, f, K::startButtonGradient()); }},
        {"TransportAddButton",
         {140, 60},
         true,
         [](P p, R f) { K::drawTransportAddButtonWithFrameWithColor(p, f, K::addTransferButtonColor()); }},
        {"SelectableTile",
         {120, 80},
         true,
         [](P p, R f) {
             // The trailing 2 is the line width. The fill colour comes before the line colour, and
             // swapping the two would still compile.
             K::drawSelectableTileWithFrameWithColorWithLineColorWithLineWidth(p, f, K::white10(), K::blue700(), 2);
         }},
        {"DropZoneView", {300, 200}, true, [](P p, R f) { K::drawDropZoneViewWithFrame(p, f); }},
        {"ClickableDropZoneView", {300, 200}, true, [](P p, R f) { K::drawClickableDropZoneViewWithFrame(p, f); }},
        {"ActiveDropZoneView", {300, 200}, true, [](P p, R f) { K::drawActiveDropZoneViewWithFrame(p, f); }},
        {"EjectButton", {30, 30}, true, [](P p, R f) { K::drawEjectButtonWithFrame(p, f); }},
        {"EjectButtonBusy", {30, 30}, true, [](P p, R f) { K::drawEjectButtonBusyWithFrame(p, f); }},
        {"EjectButtonStillBusy", {30, 30}, true, [](P p, R f) { K::drawEjectButtonStillBusyWithFrame(p, f); }},
        {"ProgressBarTrack",
         {150, 6},
         true,
         [](P p, R f) { K::drawProgressBarTrackWithFrameProgressBarTrackRadius(p, f, 3); }},
        {"ProgressBar",
         {150, 6},
         true,
         [](P p, R f) {
             // The radius is half the bar's height, 3 for a height of 6. Keep the two in step when
             // changing the frame.
             K::drawProgressBarWithFrameWithGradientProgressBarTrackRadius(p, f, K::defaultGradient(), 3);
         }},
        {"SubProgressBar",
         {150, 12},
         true,
         [](P p, R f) {
             // This bar is twice as high as the one above, 12 instead of 6, so its radius doubles
             // to 6.
             K::drawSubProgressBarWithFrameWithGradientProgressBarTrackRadius(p, f, K::successGradient(), 6);
         }},
        {"TransferProgressImageFailed",
         {100, 6},
         true,
         [](P p, R f) { K::drawTransferProgressImageFailedWithFrameProgressBarTrackRadius(p, f, 3); }},
        {"TransferProgressImageWarning",
         {150, 6},
         true,
         [](P p, R f) {
             K::drawTransferProgressImageWarningWithFrameWithColorProgressBarTrackRadius(p, f, K::errorGradient2Color(),
                                                                                         3);
         }},
        {"TransferProgressImageDeselected",
         {150, 6},
         true,
         [](P p, R f) {
             K::drawTransferProgressImageDeselectedWithFrameWithLineColorProgressBarTrackRadius(p, f, K::lineColor(),
                                                                                                3);
         }},
        {"ActivityIndicator",
         {128, 128},
         true,
         [](P p, R f) { K::drawActivityIndicatorWithFrameWithColorRotation(p, f, K::blue700(), 0); }},
        {"ActivityIndicator30",
         {128, 128},
         true,
         [](P p, R f) { K::drawActivityIndicatorWithFrameWithColorRotation(p, f, K::blue700(), 30); }},
        frameless("ToggleButtonSmallON", {42, 21},
                  [](P p) { K::drawToggleButtonSmallONWithWithColor(p, K::premiumColor()); }),
        frameless("ToggleButtonSmallOFF", {42, 21},
                  [](P p) { K::drawToggleButtonSmallOFFWithWithColor(p, K::transportPanePresetToggleBGEnabled()); }),
        {"ToggleButtonSmallKnob", {19, 19}, true, [](P p, R f) { K::drawToggleButtonSmallKnobWithFrame(p, f); }},
        {"SelectableTileView",
         {180, 200},
         true,
         [strip](P p, R f) {
             // The three colours are, in order, for the outline, the text and the label; after the
             // image and the line width come the text and then the label. The label is optional:
             // the sheet tests pass std::nullopt for it and expect its box to stay empty.
             K::drawSelectableTileViewWithFrameWithLineColorWithTextColorWithLabelColorWithImageWithLineWidthWithTextWithLabel(
                 p, f, K::blue700(), K::white80(), K::white60(), strip, 2,
                 QStringLiteral("Card reader A, 4 clips, 128 GB"), QStringLiteral("Camera A"));
         }},
        {"TallyportImg", {80, 60}, true, [](P p, R f) { K::drawTallyportImgWithFrame(p, f); }},
        frameless("Confetti1", {12, 12}, [](P p) { K::drawConfetti1WithWithGradient(p, K::kingsdayGradient()); }),
        frameless("Confetti2", {12, 12}, [](P p) { K::drawConfetti2WithWithGradient(p, K::kingsdayGradient()); }),
        frameless("Confetti3", {12, 12}, [](P p) { K::drawConfetti3WithWithGradient(p, K::kingsdayGradient()); }),
        {"IconClipboard",
         {30, 30},
         true,
         [](P p, R f) {
             // The square 30 by 30 frame has another shape than the 15 by 17 space of the
             // frameless entry that follows, so this call has to state how the icon is fitted.
             K::drawIconClipboardWithFrameResizingWithColor(
                 p, f, GLMStyleKitResizingBehavior::GLMStyleKitResizingBehaviorAspectFit, K::white100());
         }},
        frameless("IconClipboardDesignSize", {15, 17},
                  [](P p) { K::drawIconClipboardWithWithColor(p, K::white100()); }),
        {"IconCancel",
         {20, 20},
         true,
         [](P p, R f) { K::drawIconCancelWithFrameWithColor(p, f, K::withGradientColor()); }},
        {"CancelButton",
         {20, 22},
         true,
         [](P p, R f) { K::drawCancelButtonWithFrameWithColor(p, f, K::withGradientColor()); }},
        {"IconOpenInFinder",
         {20, 20},
         true,
         [](P p, R f) { K::drawIconOpenInFinderWithFrameWithColor(p, f, K::blue700()); }},
        {"IconRedo", {20, 20}, true, [](P p, R f) { K::drawIconRedoWithFrameWithColor(p, f, K::premiumColor()); }},
        {"IconPlay", {16, 16}, true, [](P p, R f) { K::drawIconPlayWithFrameWithColor(p, f, K::white100()); }},
        {"IconEject", {16, 14}, true, [](P p, R f) { K::drawIconEjectWithFrameWithColor(p, f, K::white100()); }},
        {"Quicklook", {20, 20}, true, [](P p, R f) { K::drawQuicklookWithFrameWithColor(p, f, K::white100()); }},
        {"OrganizeEditIcon",
         {16, 16},
         true,
         [](P p, R f) { K::drawOrganizeEditIconWithFrameWithColor(p, f, K::white100()); }},
        {"DiscloseButtonOld",
         {20, 20},
         true,
         [](P p, R f) { K::drawDiscloseButtonOldWithFrameWithColor(p, f, K::white100()); }},
        {"DiskMenu", {16, 12}, true, [](P p, R f) { K::drawDiskMenuWithFrameWithColor(p, f, K::white100()); }},
        {"TransportCancelButton",
         {22, 22},
         true,
         [](P p, R f) { K::drawTransportCancelButtonWithFrameWithColor(p, f, K::white100()); }},
        {"ArrowRight", {16, 16}, true, [](P p, R f) { K::drawArrowRightWithFrame(p, f); }},
        {"IconDown", {22, 23}, true, [](P p, R f) { K::drawIconDownWithFrameWithColor(p, f, K::white100()); }},
        {"IconUp", {22, 23}, true, [](P p, R f) { K::drawIconUpWithFrameWithColor(p, f, K::white100()); }},
        {"IconDownSmall", {8, 10}, true, [](P p, R f) { K::drawIconDownSmallWithFrameWithColor(p, f, K::white100()); }},
        {"InfoIcon", {16, 16}, true, [](P p, R f) { K::drawInfoIconWithFrame(p, f); }},
        {"PinIconOn", {16, 16}, true, [](P p, R f) { K::drawPinIconOnWithFrame(p, f); }},
        {"PinIconOff", {16, 16}, true, [](P p, R f) { K::drawPinIconOffWithFrame(p, f); }},
        frameless("RefreshIcon", {37, 35}, [](P p) { K::drawRefreshIcon(p); }),
        frameless("RefreshIconDisabled", {37, 35}, [](P p) { K::drawRefreshIconDisabled(p); }),
        frameless("RefreshIconDark", {37, 35}, [](P p) { K::drawRefreshIconDark(p); }),
        frameless("RefreshIconDisabledDark", {37, 35}, [](P p) { K::drawRefreshIconDisabledDark(p); }),
        {"IntegrationsIcon", {20, 20}, true, [](P p, R f) { K::drawIntegrationsIconWithFrame(p, f); }},
        {"TransfersIcon", {20, 20}, true, [](P p, R f) { K::drawTransfersIconWithFrame(p, f); }},
        {"TallyportIcon", {20, 20}, true, [](P p, R f) { K::drawTallyportIconWithFrame(p, f); }},
        {"OrganizeIcon", {24, 24}, true, [](P p, R f) { K::drawOrganizeIconWithFrame(p, f); }},
        {"CancelIcon", {30, 30}, true, [](P p, R f) { K::drawCancelIconWithFrame(p, f); }},
    };
}

// What a drawing must leave as it found it.
struct PainterStateSnapshot {
    // Copies the values and keeps no reference to the painter, so the snapshot stays fixed while
    // drawing goes on. The clip path is requested only when clipping is on; otherwise an empty
    // path takes its place, and two unclipped states compare equal.
    explicit PainterStateSnapshot(const QPainter& painter)
        : transform(painter.worldTransform()),
          clipping(painter.hasClipping()),
          clip(painter.hasClipping() ? painter.clipPath() : QPainterPath()),
          pen(painter.pen()),
          brush(painter.brush()),
          opacity(painter.opacity()),
          mode(painter.compositionMode()),
          hints(painter.renderHints()),
          brushOrigin(painter.brushOrigin()) {}

    // Call it on the later snapshot and pass the earlier one as before. The checks are EXPECT, not
    // ASSERT, so one drawing reports every property it changed and the caller's loop goes on to
    // the next.
    void expectSameAs(const PainterStateSnapshot& before, const char* name) const {
        EXPECT_EQ(transform, before.transform) << name;
        // Tells an unclipped painter from one clipped to an empty path, which the path comparison
        // below can't do.
        EXPECT_EQ(clipping, before.clipping) << name;
        EXPECT_EQ(clip, before.clip) << name;
        EXPECT_EQ(pen, before.pen) << name;
        EXPECT_EQ(brush, before.brush) << name;
        // Exact comparison of the floating-point value works because an untouched opacity, such as
        // the 0.9 from setUnusualState, is read back identically both times.
        EXPECT_EQ(opacity, before.opacity) << name;
        EXPECT_EQ(mode, before.mode) << name;
        // Compares the whole set of flags, so a drawing that turns antialiasing on and leaves it
        // on fails here.
        EXPECT_EQ(hints, before.hints) << name;
        EXPECT_EQ(brushOrigin, before.brushOrigin) << name;
    }
    QTransform transform;
    bool clipping;
    // In logical coordinates, so a leaked transform can make this differ as well as the transform
    // itself.
    QPainterPath clip;
    QPen pen;
    QBrush brush;
    qreal opacity;
    QPainter::CompositionMode mode;
    QPainter::RenderHints hints;
    QPointF brushOrigin;
};

// A painter state no drawing sets: a thick green pen, a yellow brush, a clip, no antialiasing.
inline void setUnusualState(QPainter& painter, const QRectF& clip) {
    // Values unlike a new painter's defaults expose a drawing that resets to the defaults instead
    // of restoring what it found. Nothing is saved here, so the caller wraps the call in save and
    // restore.
    painter.setPen(QPen(Qt::green, 3, Qt::DashLine));
    painter.setBrush(Qt::yellow);
    // Replaces any earlier clip and is read in the current coordinates, so the painter must be
    // translated and flipped first. The sheet test widens the frame by 2 points, plus 93 on the
    // right: for the 100 by 4 divider the clip runs from x = -2 to 195.
    painter.setClipRect(clip);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Applies to everything drawn until the state is restored, so the sheet shows the drawings
    // slightly blended with its background.
    painter.setOpacity(0.9);
}

}  // namespace LookTests
