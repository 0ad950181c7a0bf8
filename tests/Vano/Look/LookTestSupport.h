// For the look's tests: failure messages that show rectangles, points and colours, and pixel probes of
// pictures.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <functional>
#include <optional>
#include <ostream>

inline void PrintTo(const QRectF& r, std::ostream* out) {
    *out << '(' << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ')';
}
inline void PrintTo(const QPointF& p, std::ostream* out) { *out << '(' << p.x() << ", " << p.y() << ')'; }
inline void PrintTo(const QColor& c, std::ostream* out) { *out << c.name(QColor::HexArgb).toStdString(); }

namespace LookTests {

// A picture of the size, transparent, for drawing into at a device pixel ratio of 1.
inline QImage clearPicture(int width, int height) {
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    return picture;
}

// The colour of one pixel, with its alpha, unpremultiplied.
inline QColor pixel(const QImage& picture, int x, int y) { return picture.pixelColor(x, y); }

// Whether some pixel within the area (clipped to the picture) passes the test.
inline bool anyPixel(const QImage& picture, const QRect& area, const std::function<bool(const QColor&)>& test) {
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (test(picture.pixelColor(x, y))) return true;
        }
    }
    return false;
}

// Whether some pixel within the area has exactly the colour (alpha ignored unless the colour has one below 255).
inline bool showsColor(const QImage& picture, const QRect& area, const QColor& color) {
    return anyPixel(picture, area, [&](const QColor& c) {
        return c.rgb() == color.rgb() && (color.alpha() == 255 ? c.alpha() == 255 : true);
    });
}

// The leftmost column of the area holding a pixel that passes the test; none when no pixel does.
inline std::optional<int> leftmostColumn(const QImage& picture, const QRect& area,
                                         const std::function<bool(const QColor&)>& test) {
    const QRect inside = area.intersected(picture.rect());
    for (int x = inside.left(); x <= inside.right(); ++x) {
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            if (test(picture.pixelColor(x, y))) return x;
        }
    }
    return std::nullopt;
}

}  // namespace LookTests
