/*
 * Keeps an ordered list of observed objects and turns their current progress into rectangles; it
 * draws nothing itself. Progress is not cached: a delegate's notify signal is passed on as
 * needsDisplay(), and barRects() reads the property afresh. Entries leave by removal or when their
 * object is destroyed, and the bars above then move down one place.
 */
#include "Vano/MainWindow/Core/XQVanoBatchProgressBars.h"

#include <QMetaProperty>
#include <algorithm>
#include <optional>

namespace {

// Only properties declared with Q_PROPERTY are found here, not dynamic ones. Without a notify
// signal there would be nothing to connect to, so such a property counts as missing.
std::optional<QMetaProperty> progressPropertyOf(const QObject& object) {
    const int index = object.metaObject()->indexOfProperty("progress");
    if (index < 0) return std::nullopt;
    const QMetaProperty property = object.metaObject()->property(index);
    if (!property.hasNotifySignal()) return std::nullopt;
    return property;
}

}  // namespace

XQVanoBatchProgressBars::XQVanoBatchProgressBars(QObject* parent) : QObject(parent) {}

XQVanoBatchProgressBars::~XQVanoBatchProgressBars() {
    for (const Delegate& delegate : delegates_) {
        disconnect(delegate.observation);
        disconnect(delegate.destruction);
    }
}

bool XQVanoBatchProgressBars::addProgressDelegate(QObject* delegate) {
    if (!delegate) return false;
    if (std::any_of(delegates_.begin(), delegates_.end(),
                    [delegate](const Delegate& held) { return held.identity == delegate; }))
        return false;
    const auto property = progressPropertyOf(*delegate);
    if (!property) return false;
    Delegate held;
    held.object = delegate;
    held.identity = delegate;
    // The property's signal is known only at run time, so the connection is made through
    // meta-methods, signal to signal. needsDisplay() takes no arguments and therefore fits a
    // notify signal with or without a value.
    const QMetaMethod redraw = metaObject()->method(metaObject()->indexOfSignal("needsDisplay()"));
    held.observation = connect(delegate, property->notifySignal(), this, redraw);
    // QPointers to the object are already null when destroyed() is emitted, so the raw address is
    // captured; it serves only for comparison.
    held.destruction = connect(delegate, &QObject::destroyed, this, [this, delegate] { dropDelegate(delegate); });
    delegates_ << held;
    emit intrinsicSizeChanged();
    emit needsDisplay();
    return true;
}

void XQVanoBatchProgressBars::removeProgressDelegate(QObject* delegate) {
    for (qsizetype i = 0; i < delegates_.size(); ++i) {
        if (delegates_[i].identity != delegate) continue;
        disconnect(delegates_[i].observation);
        disconnect(delegates_[i].destruction);
        delegates_.removeAt(i);
        emit needsDisplay();
        break;
    }
    emit intrinsicSizeChanged();
}

void XQVanoBatchProgressBars::removeAllProgressDelegates() {
    for (const Delegate& delegate : delegates_) {
        disconnect(delegate.observation);
        disconnect(delegate.destruction);
    }
    delegates_.clear();
    emit intrinsicSizeChanged();
    emit needsDisplay();
}

// The object is being destroyed, so its address must not be dereferenced. Its connections end with
// it and need no disconnecting.
void XQVanoBatchProgressBars::dropDelegate(const QObject* identity) {
    const auto gone = std::remove_if(delegates_.begin(), delegates_.end(),
                                     [identity](const Delegate& delegate) { return delegate.identity == identity; });
    if (gone == delegates_.end()) return;
    delegates_.erase(gone, delegates_.end());
    emit intrinsicSizeChanged();
    emit needsDisplay();
}

QList<QObject*> XQVanoBatchProgressBars::progressDelegates() const {
    QList<QObject*> list;
    for (const Delegate& delegate : delegates_) list << delegate.object.data();
    return list;
}

QList<QRectF> XQVanoBatchProgressBars::barRects(const QSizeF& bounds) const {
    QList<QRectF> rects;
    for (qsizetype i = 0; i < delegates_.size(); ++i) {
        // An entry whose object has gone but is not dropped yet still takes up its index, so the
        // other bars keep their places.
        if (!delegates_[i].object) continue;
        const double progress = delegates_[i].object->property("progress").toDouble();
        const double width = progress * bounds.width();
        // Written this way round, the test also leaves out a NaN width.
        if (!(width > 0)) continue;
        // In a 200 × 10 view the third bar (i = 2) at progress 0.25 has its bottom at 6 and
        // becomes the rectangle (0, 4, 50, 2).
        const double bottom = bounds.height() - barHeight * double(i);
        rects << QRectF(0, bottom - barHeight, width, barHeight);
    }
    return rects;
}
