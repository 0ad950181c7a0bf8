/*
 * Finds a picture by name and paints it. Bundled images are tried before the desktop theme, so a
 * bundled file wins over a theme icon of the same name. drawSymbol then rasterises the icon,
 * recolours it and places it; a name found nowhere gives a null icon, which draws nothing.
 */
#include "TLVComponents/Symbols.h"

#include <QFileInfo>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QUrl>
#include <QtMath>

#include "PellixKit/Core/ResourceBundle.h"

namespace TLVComponents {

QIcon bundleImage(const QString& name) {
    // A name that would leave the images folder is no picture of the bundle.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(QChar(0))) return QIcon();
    for (const QString& extension : {QStringLiteral("svg"), QStringLiteral("png")}) {
        const QUrl url = PellixKit::Bundle::module().urlForResource(QStringLiteral("images/") + name, extension);
        if (url.isEmpty()) continue;
        QIcon icon(url.toLocalFile());
        // A QIcon made from a file name is non-null even for an unreadable file, so sizes or a
        // trial rendering must prove it.
        if (!icon.availableSizes().isEmpty() || !icon.pixmap(QSize(16, 16)).isNull()) return icon;
    }
    return QIcon();
}

QIcon systemSymbol(const QString& name) {
    const QIcon own = bundleImage(name);
    if (!own.isNull()) return own;
    return QIcon::hasThemeIcon(name) ? QIcon::fromTheme(name) : QIcon();
}

QSizeF naturalSize(const QIcon& icon, QSizeF otherwise) {
    const QList<QSize> sizes = icon.availableSizes();
    if (!sizes.isEmpty()) return sizes.first();
    const QSize actual = icon.actualSize(QSize(4096, 4096));
    // An echo of the 4096 request is taken to mean the icon has no size of its own.
    return actual.isValid() && actual != QSize(4096, 4096) ? QSizeF(actual) : otherwise;
}

void drawSymbol(QPainter& painter, const QRectF& box, const QIcon& icon, const QColor& color, SymbolFit fit) {
    // The negated comparisons also reject NaN.
    if (icon.isNull() || !(box.width() > 0) || !(box.height() > 0)) return;
    const qreal pixelRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Asked for at the box's size, so a scalable picture is drawn sharp rather than scaled up.
    const QSize wanted(qMax(1, qCeil(box.width())), qMax(1, qCeil(box.height())));
    QImage picture = icon.pixmap(wanted, pixelRatio).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) return;
    if (color.isValid()) {
        QPainter tint(&picture);
        // SourceIn keeps the picture's alpha and replaces its colours; an invalid colour leaves
        // them as they are.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(picture.rect(), color);
    }
    QRectF target = box;
    if (fit == SymbolFit::aspectFit) {
        // A 16 by 16 picture in a 40 by 20 box becomes 20 by 20, with 10 free on either side.
        const QSizeF size = picture.deviceIndependentSize().scaled(box.size(), Qt::KeepAspectRatio);
        target = QRectF(QPointF(0, 0), size);
        target.moveCenter(box.center());
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
    painter.restore();
}

}  // namespace TLVComponents
