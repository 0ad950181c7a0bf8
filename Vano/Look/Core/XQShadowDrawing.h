// Soft shadows and blurs for the look's drawings. Qt's painter has no shadow state, so a shape is drawn into an
// offscreen picture, blurred there and drawn back in the shadow's colour.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <functional>

#include "Vano/Style/XQTextAttributes.h"

class QPainter;

// Blurs the picture in place, every channel, so a blur radius of r spreads an edge over about r pixels on each
// side (three box passes approximating a Gaussian of sigma r / 2). Pixels beyond the picture's border count as
// copies of the border, so a picture that is opaque up to its edges stays opaque there. Radius 0 or less
// leaves it unchanged. The picture must be in Format_ARGB32_Premultiplied.
void blurImage(QImage& image, qreal radius);

// Draws the soft shadow of a shape: the shape is drawn by `drawShape` (in the painter's coordinates, any
// opaque colour) into a picture of the area grown by the blur, blurred, coloured with the shadow's colour and
// drawn back moved by the shadow's offset. The offset has y upwards, as the look's shadows are written, so
// it is drawn at (x, -y). The area should hold the shape. Nothing is drawn for a shadow without a colour,
// a fully transparent colour or an area without size.
void drawShadow(QPainter& painter, const QRectF& area, const XQShadow& shadow,
                const std::function<void(QPainter&)>& drawShape);

// The mask picture drawShadow and the path drawings start from: transparent, covering the area at the
// painter's device pixel ratio, with a painter origin at the area's top left. Null for an area without size.
QImage shadowMaskImage(const QPainter& painter, const QRectF& area);

// Replaces the colour of every pixel of a mask by the colour, keeping the mask's coverage.
void colorizeMask(QImage& mask, const QColor& color);
