/*
 * Shows the bars that bars_ keeps for its progress delegates. A change there comes back as a
 * signal that asks for a repaint or a new layout, and painting then fetches the rectangles for the
 * view's current size. The other constructors run through the first, so the signals are connected
 * before the scheduler is added.
 */
#include "Vano/MainWindow/XQVanoClipBatchProgressView.h"

#include <QPainter>
#include <cmath>

#include "TLVDesignSystem/Appearance.h"
#include "Vano/MainWindow/Core/XQVanoWindowController.h"

XQVanoClipBatchProgressView::XQVanoClipBatchProgressView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("batchProgressStatus"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&bars_, &XQVanoBatchProgressBars::needsDisplay, this, [this] { update(); });
    connect(&bars_, &XQVanoBatchProgressBars::intrinsicSizeChanged, this, [this] { updateGeometry(); });
}

XQVanoClipBatchProgressView::XQVanoClipBatchProgressView(XQVanoConversionScheduler& scheduler, QWidget* parent)
    : XQVanoClipBatchProgressView(parent) {
    addProgressDelegate(&scheduler);
}

XQVanoClipBatchProgressView::XQVanoClipBatchProgressView(XQVanoWindowController& window, QWidget* parent)
    : XQVanoClipBatchProgressView(window.scheduler(), parent) {}

// Rounded up so that a fractional height does not cut off a bar: 2.5 would give 3.
QSize XQVanoClipBatchProgressView::sizeHint() const { return {0, int(std::ceil(bars_.intrinsicHeight()))}; }

void XQVanoClipBatchProgressView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The scheme is read from the palette at each paint, so no colour has to be kept in step with
    // it.
    const QColor color = XQVanoBatchProgressBars::barColorFor(TLVDesignSystem::colorSchemeOf(palette()) ==
                                                              TLVDesignSystem::ColorScheme::dark);
    for (const QRectF& bar : bars_.barRects(size())) painter.fillRect(bar, color);
}
