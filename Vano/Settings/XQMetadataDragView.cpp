/*
 * Shows the tag image and turns a pointer move with the left button down into a copy-only drag of
 * one metadata key. The move handler takes the key as it is at that moment for both the mime data
 * and the picture, then stays in the drag until it ends. The mime data lists its formats up front
 * and encodes the key on request.
 */
#include "Vano/Settings/XQMetadataDragView.h"

#include <QDrag>
#include <QMouseEvent>
#include <QPainter>

#include "PellixKit/Core/ResourceBundle.h"
#include "Vano/Settings/Core/XQTokenTextAttachment.h"

QStringList XQMetadataDragMimeData::formats() const {
    return {XQTokenPasteboard::metadataType, XQTokenPasteboard::templateType};
}

bool XQMetadataDragMimeData::hasFormat(const QString& mimeType) const { return formats().contains(mimeType); }

// Another type gives an invalid QVariant and is not counted.
QVariant XQMetadataDragMimeData::retrieveData(const QString& mimeType, QMetaType) const {
    if (mimeType == XQTokenPasteboard::metadataType) {
        ++providedCount_;
        return XQTokenPasteboard::metadataData(key_);
    }
    if (mimeType == XQTokenPasteboard::templateType) {
        ++providedCount_;
        return XQTokenPasteboard::templateData(key_);
    }
    return {};
}

namespace {

QImage tagImage() {
    const QUrl url =
        PellixKit::Bundle::module().urlForResource(QStringLiteral("images/tag_light"), QStringLiteral("png"));
    return url.isEmpty() ? QImage() : QImage(url.toLocalFile());
}

}  // namespace

XQMetadataDragView::XQMetadataDragView(QWidget* parent) : QWidget(parent), image_(tagImage()) {
    setFocusPolicy(Qt::ClickFocus);
}

XQMetadataDragMimeData* XQMetadataDragView::makeMimeData() const { return new XQMetadataDragMimeData(key_); }

QPixmap XQMetadataDragView::dragPixmap() const {
    XQTokenTextAttachment attachment(key_.displayString, key_.keyString);
    XQTokenTextAttachmentCell& cell = attachment.attachmentCell();
    const qreal ratio = devicePixelRatioF();
    // Allocated in device pixels but painted in logical ones: at a ratio of 2, a cell of 60 by 20
    // gets 120 by 40 pixels and is still drawn as 60 by 20.
    QPixmap pixmap((cell.cellSize() * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    cell.drawWithFrame(painter, QRectF(QPointF(0, 0), cell.cellSize()));
    return pixmap;
}

void XQMetadataDragView::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect()), image_);
}

// A press alone does nothing: the drag starts when the pointer moves with the button down.
void XQMetadataDragView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void XQMetadataDragView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void XQMetadataDragView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(makeMimeData());
    drag->setPixmap(dragPixmap());
    // The picture's frame starts at the tag's origin, so the pointer keeps its place on it.
    drag->setHotSpot(event->position().toPoint());
    // Returns only when the drag has ended, so the drag object is not released before that.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    drag->deleteLater();
}
