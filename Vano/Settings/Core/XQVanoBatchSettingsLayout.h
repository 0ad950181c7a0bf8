// One layout pass of the batch settings pane: from the section flags, the frame size, the colour space and the
// mirror style to the frame of every view that shows, in the container's coordinates (y down). Views are named
// by their outlet names; the widgets report their own sizes and baselines and apply the frames. Each pass
// starts from nothing, so two passes over the same input give the same frames.
#pragma once

#include <QHash>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

struct XQVanoViewMetrics {
    // The width counts only for views whose width the pass does not set (labels, buttons, check boxes).
    qreal width = 0;
    qreal height = 0;
    // From the view's top; views without text have theirs at the bottom.
    qreal baseline = 0;
};

struct XQVanoBatchSettingsLayoutInput {
    qreal width = 0;
    bool enableStripEmptyAudio = false;
    bool enableRetimingOptions = false;
    bool enableScalingOptions = false;
    bool enableOverlayOptions = false;
    bool enableColorConversion = false;
    bool enableLUTOptions = false;
    bool enableH264Options = false;
    bool enableTimecodeOverwrite = false;
    bool enableMirrorSource = false;
    quint64 selectedFrameSize = 0;
    quint64 targetColorspace = 0;
    quint64 mirrorStyle = 0;
    // The newer systems' entropy row; always there on this platform.
    bool showEntropyRow = true;
    // A view's own size; views it does not know are empty.
    std::function<XQVanoViewMetrics(const QString& view)> metrics;
};

struct XQVanoBatchSettingsLayout {
    // The views that show, and where; every other view of the pane is hidden.
    QHash<QString, QRectF> frames;
    qreal height = 0;

    bool isShown(const QString& view) const { return frames.contains(view); }
};

namespace XQVanoBatchSettingsLayoutPass {

inline constexpr qreal kLabelColumn = 115;
inline constexpr qreal kPopupLeft = 120;
inline constexpr qreal kFieldLeft = 131;
inline constexpr qreal kRightMargin = 16;

// Every view the pass places or hides: the fixed rows, the headers, the sections' rows and the convert buttons.
const QStringList& allViews();
// The nine sections' views, in layout order, each list beginning with its header.
const QList<QStringList>& sectionViews();

XQVanoBatchSettingsLayout layout(const XQVanoBatchSettingsLayoutInput& input);

}  // namespace XQVanoBatchSettingsLayoutPass
