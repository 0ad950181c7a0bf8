/*
 * Turns design tokens into Qt fonts and gradients and scales the opacity of colours. Named fonts
 * go through Font::system, which starts from the application's font and replaces its size and
 * weight. Gradients pick two colour tokens and a start and end point in a unit square, then mirror
 * the points for right-to-left layouts. Colours are resolved while the gradient is built, so a
 * stored gradient keeps the appearance it was made in.
 */
#include "TLVDesignSystem/Tokens.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointF>
#include <algorithm>

namespace TLVDesignSystem {
namespace {

// The cast fails both without an application object and with a console-only one. Either way there
// is no application font to ask for, and a default QFont is used.
QFont applicationFont() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return QFont();
    return QGuiApplication::font();
}

// Points of a gradient's unit square; leading is left in a left-to-right layout, right otherwise.
struct UnitPoint {
    qreal leading;  // 0 at the leading edge, 1 at the trailing one
    qreal y;        // 0 at the top
};
constexpr UnitPoint kTop{0.5, 0}, kBottom{0.5, 1}, kTopLeading{0, 0}, kBottomTrailing{1, 1};

QPointF place(UnitPoint point, Qt::LayoutDirection direction) {
    return {direction == Qt::RightToLeft ? 1 - point.leading : point.leading, point.y};
}

}  // namespace

QColor withOpacity(QColor color, qreal opacity) {
    color.setAlphaF(std::clamp(color.alphaF() * static_cast<float>(opacity), 0.0f, 1.0f));
    return color;
}

QFont Font::system(qreal points, QFont::Weight weight) {
    QFont font = applicationFont();
    // QFont takes whole pixels, so a fractional size is rounded: 12.5 becomes 13.
    font.setPixelSize(qRound(points));
    font.setWeight(weight);
    return font;
}

QFont Font::style(Style token) {
    switch (token) {
        case Style::paragraphP4:
            break;
    }
    return system(12, QFont::Medium);
}

QFont Font::largeTitle() { return system(26, QFont::Normal); }

QFont Font::body() { return system(13, QFont::Normal); }

QFont Font::callout() { return system(12, QFont::Normal); }

QFont Font::caption2() { return system(10, QFont::Normal); }

QLinearGradient Gradient::style(Style token) {
    const Qt::LayoutDirection direction = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                              ? QGuiApplication::layoutDirection()
                                              : Qt::LeftToRight;
    return style(token, direction);
}

QLinearGradient Gradient::style(Style token, Qt::LayoutDirection direction) {
    QColor first, second;
    UnitPoint start = kTop, end = kBottom;
    switch (token) {
        case Style::primaryButton:
            first = color(Color::Style::primaryButtonLight);
            second = color(Color::Style::primaryButtonDark);
            break;
        case Style::secondaryButton:
            first = color(Color::Style::secondaryButtonLight);
            second = color(Color::Style::secondaryButtonDark);
            break;
        case Style::betaRibbon:
            first = color(Color::Style::betaRibbonLight);
            second = color(Color::Style::betaRibbonDark);
            start = kTopLeading;
            end = kBottomTrailing;
            break;
        case Style::sprigletDropZone:
            first = color(Color::Neutral::neutral800dropzoneGradientDark);
            second = color(Color::Neutral::neutral800dropzoneGradientLight);
            start = kBottom;
            end = kTop;
            break;
        case Style::dividerGradient:
            first = color(Color::Neutral::neutral50gradientLight);
            second = color(Color::Neutral::neutral50gradientDark);
            start = kBottom;
            end = kTop;
            break;
        case Style::sidebarGradient:
            // Both ends share one colour and differ in alpha alone, so the fade from clear at the
            // bottom to 45 % at the top does not shift in hue.
            first = withOpacity(color(Color::Neutral::neutral800), 0);
            second = withOpacity(color(Color::Neutral::neutral800), 0.45);
            start = kBottom;
            end = kTop;
            break;
    }
    QLinearGradient gradient(place(start, direction), place(end, direction));
    // Without this mode the 0 to 1 coordinates would be read as logical pixels, and the whole
    // transition would fit into a single one.
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, first);
    gradient.setColorAt(1, second);
    return gradient;
}

}  // namespace TLVDesignSystem
