/*
 * Draws a clip's picture, turned and fitted, from an image that is either set directly or pulled
 * from a source. With a source, the decoded image lives only while the view is visible: showing
 * fetches it, hiding drops it, and a reported change fetches it again or leaves it to the next
 * show. The tile border and the trim button's drawing are here too.
 */
#include "Vano/MainWindow/XQVanoThumbView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include "Vano/Presets/XQVanoLibraryItem.h"

// paintEvent() fills the whole rectangle with black first, so Qt need not clear the background
// before it.
XQVanoThumbView::XQVanoThumbView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void XQVanoThumbView::setImage(const QImage& image) {
    image_ = image;
    update();
}

void XQVanoThumbView::setImageSource(std::function<QImage()> source) {
    source_ = std::move(source);
    imageSourceChanged();
}

void XQVanoThumbView::imageSourceChanged() {
    if (!source_) return;
    image_ = isVisible() ? source_() : QImage();
    update();
}

void XQVanoThumbView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (source_) image_ = source_();
}

void XQVanoThumbView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Without a source nothing could bring the picture back, so an image given through setImage()
    // stays.
    if (source_) image_ = QImage();
}

void XQVanoThumbView::setRotation(std::optional<int> rotation) {
    if (rotation == rotation_) return;
    rotation_ = rotation;
    update();
}

void XQVanoThumbView::setError(const Platform::ErrorRef& error) {
    error_ = error;
    // The icon is loaded when the first error arrives. A further error finds it there and keeps
    // it; a null error drops it.
    if (error && caution_.isNull()) {
        caution_ = XQVanoLibraryItem::imageNamed(QStringLiteral("Caution"));
    } else if (!error) {
        caution_ = QImage();
    }
    update();
}

QRectF XQVanoThumbView::cautionRect() const {
    QRectF icon(0, 0, 60, 60);
    icon.moveCenter(QRectF(rect()).center());
    return icon;
}

void XQVanoThumbView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), Qt::black);
    if (!image_.isNull()) {
        const int degrees = rotation_.value_or(0);
        // The turned picture fills the view: a quarter turn swaps the box it fits into.
        const bool quarter = ((degrees % 180) + 180) % 180 == 90;
        // A 1920x1080 image at 90 degrees in a 160x90 view is fitted into 90x160, giving about
        // 90x51; turned, it covers 51x90. The sum above also takes -90 and 270 as quarter turns.
        const QSizeF box = quarter ? QSizeF(height(), width()) : QSizeF(size());
        QSizeF fitted = QSizeF(image_.size()).scaled(box, Qt::KeepAspectRatio);
        painter.save();
        painter.translate(QRectF(rect()).center());
        painter.rotate(degrees);  // clockwise on screen
        // The origin now lies in the middle of the view, so starting at minus half the size
        // centres the picture at any angle.
        painter.drawImage(QRectF(QPointF(-fitted.width() / 2, -fitted.height() / 2), fitted), image_);
        painter.restore();
    }
    if (!caution_.isNull()) painter.drawImage(cautionRect(), caution_);
}

void paintTileLook(QPainter& painter, const QRect& rect, const XQVanoTileLook& look) {
    if (look.background.isValid()) painter.fillRect(rect, look.background);
    if (look.borderWidth <= 0) return;
    // A pen draws half its width to each side of the line. For a border of 2 the line moves in by
    // 1, and its outer edge meets the rectangle's.
    const double half = look.borderWidth / 2.0;
    painter.setPen(QPen(look.borderColor, look.borderWidth));
    painter.drawRect(QRectF(rect).adjusted(half, half, -half, -half));
}

XQTrimButton::XQTrimButton(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
}

void XQTrimButton::paintEvent(QPaintEvent*) {
    // The image keeps its full strength when the button is disabled.
    QPainter painter(this);
    const QPixmap pixmap = icon().pixmap(iconSize(), QIcon::Normal);
    QRect target(QPoint(), pixmap.deviceIndependentSize().toSize());
    target.moveCenter(rect().center());
    painter.drawPixmap(target, pixmap);
}

// The base class is not called, so the button never goes down and sends no click. Accepting the
// press also keeps it from passing on to the parent widget.
void XQTrimButton::mousePressEvent(QMouseEvent* event) { event->accept(); }
