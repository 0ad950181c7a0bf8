// Rectangle arithmetic the styled controls draw with: the aspect fit of images, snapping rectangles to the pixel
// grid, and the slider's knob and bar. Pure functions over Qt's geometry types: no painter, no application.
//
// Coordinates are Qt's (y grows downwards) unless a function says otherwise. Widgets are "flipped" in the
// sense the look's rules use: their y axis points down.
#pragma once

#include <QFlags>
#include <QRectF>
#include <QSizeF>

// Whether a rectangle can be drawn into: finite, with a width and a height above 0. Drawing code checks it
// before dividing by a size, so no rectangle of not-a-number reaches a painter.
bool hasDrawableArea(const QRectF& rect);

// The largest rectangle of the content's proportions that fits in the bounds, centred in them. When the
// bounds are proportionally taller than the content (a wider content), the width is the bounds' width;
// otherwise, ties included, the height is the bounds' height. Both ratios are taken in single precision.
// Content or bounds without area (a zero, negative or not finite width or height) give an empty rectangle at
// the bounds' centre, so callers draw nothing: check isEmpty() before drawing.
QRectF resizedRectForContentInBounds(const QSizeF& contentSize, const QRectF& bounds);

// How each edge of a rectangle moves to a whole coordinate: inwards (towards the middle), outwards or to the
// nearest whole number (halves away from the middle's side: upwards). An edge without an option stays as is.
// The values are the ones the look's rules name: 15 is all four edges inwards.
enum class XQAlignmentOption : unsigned {
    alignMinXInward = 1u << 0,
    alignMinYInward = 1u << 1,
    alignMaxXInward = 1u << 2,
    alignMaxYInward = 1u << 3,
    alignMinXOutward = 1u << 8,
    alignMinYOutward = 1u << 9,
    alignMaxXOutward = 1u << 10,
    alignMaxYOutward = 1u << 11,
    alignMinXNearest = 1u << 16,
    alignMinYNearest = 1u << 17,
    alignMaxXNearest = 1u << 18,
    alignMaxYNearest = 1u << 19,
};
Q_DECLARE_FLAGS(XQAlignmentOptions, XQAlignmentOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(XQAlignmentOptions)

inline constexpr XQAlignmentOptions kXQAlignAllEdgesInward{0xF};

// The rectangle with its edges moved to whole coordinates as the options say. A rectangle whose edges cross
// (inward alignment of a rectangle thinner than a pixel) keeps a width or height of 0. Not finite input
// gives an empty rectangle.
QRectF integralRectWithOptions(const QRectF& rect, XQAlignmentOptions options);

// Snaps a rectangle so that 1-pixel lines drawn along it are crisp: made integral by the options, then moved
// by half a pixel: +0.5 in x, and +0.5 in y in a flipped (y-down) coordinate system or -0.5 in an unflipped
// one. Widgets are flipped; pass flipped = false only for a y-up drawing. The progress bars and the slider of
// the look share it.
QRectF alignRectForDrawing(const QRectF& rect, XQAlignmentOptions options, bool flipped = true);

// The styled slider's knob: a 10 x 15 rectangle centred in the knob rectangle the slider gives (the insets
// are taken in single precision, as the look's rules do). A 21 x 21 knob rectangle gives (5.5, 3, 10, 15)
// from its origin.
QRectF styledSliderKnobRect(const QRectF& knobRect);

// The styled slider's bar before it is aligned: the track rectangle 1 point in from each end, 3 points high,
// centred vertically.
QRectF styledSliderBarRect(const QRectF& trackRect);
