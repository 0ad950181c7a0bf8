/*
 * Draws a push button whose look is described by a style instead of the platform's theme. The
 * style and the button's current state (pressed, enabled, font, text colour) yield a ButtonBody,
 * from which both the size and the picture are worked out. Painting renders the label into an
 * off-screen image, passes that image through the body's layers in order, and draws the result on
 * the widget in one step. The focus ring comes last, directly on the widget, so no layer can clip
 * or fade it.
 */
#include "TLVDesignSystem/UI/StyledButton.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

namespace TLVDesignSystem {
namespace {

// Layers act on the picture made so far (label, background, shadows are composited, not painted over one
// another), so each one is drawn into a picture of the frame's size at the device's pixel ratio.
QImage blankPicture(QSize pixels, qreal pixelRatio) {
    // A new QImage holds undefined pixels, so it must be filled before use. The pixel ratio lets
    // painters on the picture work in points, and the premultiplied format is what the blur relies
    // on.
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(pixelRatio);
    picture.fill(Qt::transparent);
    return picture;
}

qreal drawable(qreal opacity) { return std::clamp(opacity, 0.0, 1.0); }

// pixelSize() is -1 for a font sized in points; the line height then stands in for it.
qreal iconSide(const LabelBody& label) {
    const int pixels = label.iconFont.pixelSize();
    return pixels > 0 ? pixels : QFontMetricsF(label.iconFont).height();
}

// The picture's shape in one colour: each pixel takes the colour at the pixel's own opacity times the colour's.
QImage inOneColor(QImage image, const QColor& color) {
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter tint(&image);
    // SourceIn keeps the picture's alpha as a stencil for the new colour: a pixel at 50 % filled
    // with a colour at 80 % ends at 40 %.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(QRectF(QPointF(0, 0), image.deviceIndependentSize()), color);
    return image;
}

// Icons are drawn as the platform draws template symbols.
QImage tintedIcon(const QIcon& icon, qreal side, qreal pixelRatio, const QColor& color) {
    return inOneColor(icon.pixmap(QSize(qCeil(side), qCeil(side)), pixelRatio).toImage(), color);
}

void paintLabel(QPainter& painter, const QRectF& area, const LabelBody& label, const QString& title, const QIcon& icon,
                Qt::LayoutDirection direction, qreal pixelRatio) {
    const QFontMetricsF metrics(label.titleFont);
    const bool hasIcon = !icon.isNull();
    const qreal side = hasIcon ? iconSide(label) : 0;
    const qreal iconRoom = hasIcon ? side + (title.isEmpty() ? 0 : label.spacing) : 0;
    // The title gives way, never the icon: in an area 60 wide, an icon of 16 with spacing 4 leaves
    // 40 for the title. When the icon alone exceeds the area, the room for the title is held at 0.
    const QString shown = metrics.elidedText(title, Qt::ElideRight, std::max<qreal>(0, area.width() - iconRoom));
    const qreal titleWidth = metrics.horizontalAdvance(shown);
    // Icon, spacing and title are centred as one block. In an area from 0 to 100 with icon 16,
    // spacing 4 and title 50, the block starts at 15. Left to right, the icon is at 15 and the
    // title at 35; right to left, the title is at 15 and the icon at 69.
    const qreal start = area.left() + (area.width() - iconRoom - titleWidth) / 2;
    // The icon leads: on the left in a left-to-right layout, on the right otherwise.
    const bool leftToRight = direction != Qt::RightToLeft;
    const qreal iconLeft = leftToRight ? start : start + titleWidth + (iconRoom - side);
    const qreal titleLeft = leftToRight ? start + iconRoom : start;
    if (hasIcon) {
        const QRectF iconRect(iconLeft, area.center().y() - side / 2, side, side);
        painter.drawImage(iconRect, tintedIcon(icon, side, pixelRatio, label.iconColor));
    }
    painter.setLayoutDirection(direction);
    painter.setFont(label.titleFont);
    painter.setPen(label.titleColor);
    painter.drawText(QRectF(titleLeft, area.top(), titleWidth, area.height()),
                     Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, shown);
}

// Averages each pixel with its neighbours along one axis. The two images must be separate and of
// equal size, or the pass would read pixels it has already blurred. Both must hold 32-bit pixels,
// since the rows are read as QRgb. The work per pixel grows with the radius.
void boxBlurPass(const QImage& from, QImage& to, int radius, bool horizontal) {
    const int width = from.width(), height = from.height();
    const int lines = horizontal ? height : width, length = horizontal ? width : height;
    const int count = 2 * radius + 1;
    for (int line = 0; line < lines; ++line) {
        for (int at = 0; at < length; ++at) {
            int sum[4] = {0, 0, 0, 0};
            for (int k = at - radius; k <= at + radius; ++k) {
                // Pixels beyond the edge count as transparent, because the divisor stays at the
                // full window. With radius 1, an opaque pixel at the edge beside another opaque
                // one gets 510 / 3 = 170, so shapes fade out towards the border.
                if (k < 0 || k >= length) continue;
                const QRgb pixel = horizontal ? reinterpret_cast<const QRgb*>(from.constScanLine(line))[k]
                                              : reinterpret_cast<const QRgb*>(from.constScanLine(k))[line];
                sum[0] += qAlpha(pixel);
                sum[1] += qRed(pixel);
                sum[2] += qGreen(pixel);
                sum[3] += qBlue(pixel);
            }
            // Dividing all four sums by the same count keeps the colour channels no larger than
            // alpha, as premultiplied pixels require. qRgba takes alpha last.
            const QRgb blurred = qRgba(sum[1] / count, sum[2] / count, sum[3] / count, sum[0] / count);
            if (horizontal) {
                reinterpret_cast<QRgb*>(to.scanLine(line))[at] = blurred;
            } else {
                reinterpret_cast<QRgb*>(to.scanLine(at))[line] = blurred;
            }
        }
    }
}

// A box blur of premultiplied pixels, one pass across and one down.
QImage blurred(const QImage& picture, int radius) {
    if (radius <= 0) return picture;
    // Gives both results the right size, format and pixel ratio. The pixel data is shared until
    // scanLine() first writes to it, so the source stays untouched.
    QImage across = picture, down = picture;
    boxBlurPass(picture, across, radius, true);
    boxBlurPass(across, down, radius, false);
    return down;
}

// Visitor with one overload per layer kind. Each overload returns a new picture and leaves the one
// it was given unchanged. The picture is held by reference, so a LayerPainter must not outlive it.
struct LayerPainter {
    const QImage& picture;
    QRectF frame;  // in points, at the origin
    qreal pixelRatio;

    QImage blank() const { return blankPicture(picture.size(), pixelRatio); }

    QImage operator()(const ButtonBackground& background) const {
        QImage under = blank();
        QPainter painter(&under);
        // The opacity applies to the fill alone; the border and the label above it are drawn at
        // full strength.
        painter.setOpacity(drawable(background.opacity));
        painter.fillRect(frame, background.fill);
        painter.setOpacity(1);
        if (background.border) {
            painter.setPen(QPen(*background.border, 1));
            // Half a point of inset puts the one-point line wholly inside the frame, where
            // otherwise its outer half would be cut off.
            painter.drawRect(frame.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        painter.drawImage(QPointF(0, 0), picture);
        return under;
    }
    QImage operator()(const ButtonOverlay& overlay) const {
        QImage over = picture;
        QPainter painter(&over);
        // Covers the full frame, transparent parts included, so rounded corners survive only if a
        // clip layer follows.
        painter.fillRect(frame, overlay.color);
        return over;
    }
    QImage operator()(const ButtonOpacity& opacity) const {
        QImage faded = blank();
        QPainter painter(&faded);
        painter.setOpacity(drawable(opacity.opacity));
        painter.drawImage(QPointF(0, 0), picture);
        return faded;
    }
    QImage operator()(const ButtonShadow& shadow) const {
        // The shadow takes the outline of everything drawn so far, so its place among the layers
        // matters. The blur counts device pixels: a radius of 2 points at pixel ratio 2 becomes 4.
        const QImage shape = blurred(inOneColor(picture, shadow.color), qRound(shadow.radius * pixelRatio));
        QImage under = blank();
        QPainter painter(&under);
        // The picture is no larger than the frame, so any part of the shadow that falls outside it
        // is lost.
        painter.drawImage(shadow.offset, shape);
        painter.drawImage(QPointF(0, 0), picture);
        return under;
    }
    QImage operator()(const ButtonClip& clip) const {
        QImage mask = blank();
        {
            // This painter must finish before the mask is drawn below, hence the inner scope. Only
            // the mask's alpha matters, not its black.
            QPainter shape(&mask);
            shape.setRenderHint(QPainter::Antialiasing);
            shape.setPen(Qt::NoPen);
            shape.setBrush(Qt::black);
            shape.drawRoundedRect(frame, clip.cornerRadius, clip.cornerRadius);
        }
        QImage clipped = picture;
        QPainter painter(&clipped);
        // Multiplies the picture by the mask's alpha, so the antialiased corner pixels become
        // partly transparent and the edge stays smooth.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(QPointF(0, 0), mask);
        return clipped;
    }
    QImage operator()(const ButtonBorder& border) const {
        // A border behind starts on an empty picture and gets the label and earlier layers drawn
        // over it at the end; otherwise the line goes on top of them.
        QImage result = border.behind ? blank() : picture;
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(border.color, border.width));
        painter.setBrush(Qt::NoBrush);
        // The rounded shape inset by half the line, so the line lies inside the edge.
        const qreal inset = border.width / 2, radius = std::max<qreal>(0, border.cornerRadius - inset);
        // With width 2 and corner radius 8, the line's centre runs 1 inside the edge at radius 7,
        // so its outer side has the radius of 8 asked for.
        painter.drawRoundedRect(frame.adjusted(inset, inset, -inset, -inset), radius, radius);
        if (border.behind) painter.drawImage(QPointF(0, 0), picture);
        return result;
    }
};

// The last clip in the list decides the outline; without one the result is 0, a square corner.
qreal lastClipRadius(const ButtonBody& body) {
    qreal radius = 0;
    for (const ButtonLayer& layer : body.layers) {
        if (const auto* clip = std::get_if<ButtonClip>(&layer)) radius = clip->cornerRadius;
    }
    return radius;
}

}  // namespace

// Measures the full title, uncut. An infinite maxWidth sets no cap, and minWidth is applied last,
// so it wins over a smaller maximum. Title 40, icon 16, spacing 4 and padding 10 on both sides
// make 80; a maximum of 70 gives 70, and a minimum of 90 gives 90.
QSizeF sizeOfBody(const ButtonBody& body, const QString& title, const QIcon& icon) {
    qreal label = QFontMetricsF(body.label.titleFont).horizontalAdvance(title);
    if (!icon.isNull()) label += iconSide(body.label) + (title.isEmpty() ? 0 : body.label.spacing);
    qreal width = label + body.padding.left() + body.padding.right();
    if (body.maxWidth && std::isfinite(*body.maxWidth)) width = std::min(width, *body.maxWidth);
    return QSizeF(std::max(width, body.minWidth), body.height);
}

void paintBody(QPainter& painter, const QRectF& rect, const ButtonBody& body, const QString& title, const QIcon& icon,
               Qt::LayoutDirection direction) {
    const qreal pixelRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounded up so a fractional last row or column still has pixels to land in.
    const QSize pixels(qCeil(rect.width() * pixelRatio), qCeil(rect.height() * pixelRatio));
    if (pixels.isEmpty()) return;
    const QRectF frame(QPointF(0, 0), rect.size());
    QImage picture = blankPicture(pixels, pixelRatio);
    {
        // The label's painter has to end before the layers read and replace the picture, hence the
        // scope.
        QPainter label(&picture);
        label.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        paintLabel(label, frame.marginsRemoved(body.padding), body.label, title, icon, direction, pixelRatio);
    }
    // Each layer works on the result of the one before, so reordering them changes the look. The
    // new picture is assigned only after the visit has returned, so the borrowed reference stays
    // valid during it.
    for (const ButtonLayer& layer : body.layers) picture = std::visit(LayerPainter{picture, frame, pixelRatio}, layer);
    painter.drawImage(rect.topLeft(), picture);
}

StyledButton::StyledButton(const QString& title, ButtonStyle style, QWidget* parent)
    : QPushButton(parent), style_(std::move(style)) {
    // Like the platform's buttons, a click does not take the keyboard focus; Tab does, and shows it.
    setFocusPolicy(Qt::TabFocus);
    setTitle(title);
    applySizeRules();
}

void StyledButton::setButtonStyle(ButtonStyle style) {
    style_ = std::move(style);
    applySizeRules();
    update();
}

void StyledButton::setTitle(const QString& title) {
    title_ = title;
    // The button's text names it to assistive tools; doubled, "&" stays a character there too.
    setText(QString(title).replace(u'&', QStringLiteral("&&")));
    // The preferred width depends on the title, so the layout has to ask for it again.
    updateGeometry();
    update();
}

// Built afresh on each call, so a press, a disabled state or a new font shows without any cache to
// reset.
ButtonBody StyledButton::body() const { return makeBody(style_, isDown(), environment()); }

ButtonEnvironment StyledButton::environment() const {
    return ButtonEnvironment{isEnabled(), font(), palette().color(foregroundRole())};
}

void StyledButton::applySizeRules() {
    // Measured as not pressed, so a style that changes its body while pressed cannot alter these
    // limits.
    const ButtonBody atRest = makeBody(style_, false, environment());
    const int height = qCeil(atRest.height);
    setMinimumHeight(height);
    setMaximumHeight(height);
    setMinimumWidth(qCeil(atRest.minWidth));
    if (!atRest.maxWidth) {
        // The label's width: it may be cut shorter, never stretched.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A finite maximum is rounded down and kept from going negative: 200.7 becomes 200. An
        // infinite one lets the button take whatever width the layout offers.
        setMaximumWidth(std::isfinite(*atRest.maxWidth) ? qMax(0, qFloor(*atRest.maxWidth)) : QWIDGETSIZE_MAX);
    }
    updateGeometry();
}

QSize StyledButton::sizeHint() const {
    const QSizeF size = sizeOfBody(body(), title_, icon());
    // Rounded up, as losing a fraction of a point could be enough to cut the title.
    return QSize(qCeil(size.width()), qCeil(size.height()));
}

QSize StyledButton::minimumSizeHint() const {
    const ButtonBody atRest = body();
    const QSizeF ellipsis = sizeOfBody(atRest, QStringLiteral("…"), QIcon());
    // The button may shrink until just an ellipsis fits between its paddings; the icon is not
    // counted. Taking the smaller of the two widths keeps the minimum from exceeding the preferred
    // size when the title is narrower than an ellipsis.
    return QSize(qMin(qCeil(ellipsis.width()), sizeHint().width()), qCeil(atRest.height));
}

void StyledButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ButtonBody now = body();
    paintBody(painter, rect(), now, title_, icon(), layoutDirection());
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        // The ring's pen is 2 wide and its path lies 1 inside the edge, so the corner radius
        // shrinks by 1 to follow the button's outline: 8 becomes 7, and 0 stays 0.
        const qreal radius = std::max<qreal>(0, lastClipRadius(now) - 1);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    }
}

}  // namespace TLVDesignSystem
