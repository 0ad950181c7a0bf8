/*
 * Picks the output frame the overlay canvas stands for and fits its shape into a box. The choice
 * of clip and the comparison of shapes both use the sizes the batch builder gives for the
 * settings. A clip that is null or has no such size is passed over.
 */
#include "Vano/Settings/Core/XQVanoOverlayFrame.h"

#include <QRectF>
#include <cmath>

#include "Vano/Pipeline/XQVanoBatchBuilder.h"

namespace {

// Compares the ratios relative to b. Both heights must be non-zero, which the caller ensures by
// skipping empty sizes. 854 × 480 (1.779) matches 1920 × 1080 (1.778), while 1920 × 1088 (1.765)
// is 0.7 per cent off and does not.
bool sameProportions(const QSizeF& a, const QSizeF& b) {
    const double ratioA = a.width() / a.height(), ratioB = b.width() / b.height();
    return std::abs(ratioA - ratioB) <= 0.005 * ratioB;
}

QString sizeText(const QSizeF& size) {
    return QStringLiteral("%1 × %2").arg(std::lround(size.width())).arg(std::lround(size.height()));
}

}  // namespace

XQVanoOverlayFrame XQVanoOverlayFrame::forClips(const QList<XQVanoSourceClipItemPtr>& clips,
                                                const QList<XQVanoSourceClipItemPtr>& selected,
                                                const XQVanoBatchSettings& settings) {
    const auto frameOf = [&settings](const XQVanoSourceClipItemPtr& clip) {
        return clip ? XQVanoBatchBuilder::outputDisplayFrameSizeForClip(*clip, settings) : QSizeF();
    };
    XQVanoOverlayFrame frame;
    XQVanoSourceClipItemPtr shown;
    bool wasSelected = false;
    for (const XQVanoSourceClipItemPtr& clip : selected) {
        if (!frameOf(clip).isEmpty()) {
            shown = clip;
            wasSelected = true;
            break;
        }
    }
    bool differ = false;
    for (const XQVanoSourceClipItemPtr& clip : clips) {
        const QSizeF size = frameOf(clip);
        if (size.isEmpty()) continue;
        // Without a usable selected clip the first sized one becomes the reference; comparing it
        // with itself below leaves differ false.
        if (!shown) shown = clip;
        differ = differ || !sameProportions(size, frameOf(shown));
    }
    if (!shown) {
        const QSizeF named = settings.scaledDisplayFrameSize();
        if (!named.isEmpty()) frame.size = named;
        return frame;
    }
    frame.size = frameOf(shown);
    if (differ) {
        frame.note = wasSelected
                         ? QStringLiteral(
                               "The clips' frames differ in shape: the canvas shows the frame of the selected clip, "
                               "“%1” (%2).")
                               .arg(shown->clipName(), sizeText(frame.size))
                         : QStringLiteral(
                               "The clips' frames differ in shape: the canvas shows the frame of the first clip, "
                               "“%1” (%2). Select a clip to see its frame.")
                               .arg(shown->clipName(), sizeText(frame.size));
    }
    return frame;
}

QRectF XQVanoOverlayFrame::canvasRectInBox(const QSizeF& frame, const QSizeF& box) {
    if (frame.isEmpty() || box.isEmpty()) return QRectF();
    const double aspect = frame.width() / frame.height();
    // Full width first and, when that is too tall, full height. 1920 × 1080 in an 800 × 400 box
    // would be 450 high, so it becomes about 711 × 400 with 44 free on either side.
    QSizeF fitted(box.width(), box.width() / aspect);
    if (fitted.height() > box.height()) fitted = QSizeF(box.height() * aspect, box.height());
    return QRectF(QPointF((box.width() - fitted.width()) / 2, (box.height() - fitted.height()) / 2), fitted);
}
