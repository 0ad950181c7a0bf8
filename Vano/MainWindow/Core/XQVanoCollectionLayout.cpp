#include "Vano/MainWindow/Core/XQVanoCollectionLayout.h"

#include <algorithm>
#include <cmath>

#include "Vano/MainWindow/Core/XQVanoCollectionItemViewController.h"

namespace {

// The row sums are whole numbers that never go below 0: a sum that would (a view narrower than its paddings)
// counts as 0 instead of wrapping around, and nothing converts beyond what a double holds exactly.
using Whole = quint64;
constexpr double kLargestWhole = 9.0e15;

Whole whole(double value) {
    if (!(value > 0)) return 0;  // not a number too
    return static_cast<Whole>(std::min(value, kLargestWhole));
}

QString number(double value) { return QString::number(value, 'g', 17); }

}  // namespace

QList<QRectF> XQVanoFlowLayout(double frameWidth, float verticalPadding, float minPadding,
                               const QList<XQVanoFlowLayoutItem>& items) {
    QList<QRectF> bounds;
    XQVanoFlowLayout(frameWidth, verticalPadding, minPadding, items, bounds);
    return bounds;
}

void XQVanoFlowLayout(double frameWidth, float verticalPadding, float minPadding,
                      const QList<XQVanoFlowLayoutItem>& items, QList<QRectF>& bounds) {
    QList<XQVanoFlowLayoutRow> rows;
    XQVanoFlowLayout(frameWidth, verticalPadding, minPadding, items, bounds, {0, verticalPadding}, rows);
}

void XQVanoFlowLayout(double frameWidth, float verticalPadding, float minPadding,
                      const QList<XQVanoFlowLayoutItem>& items, QList<QRectF>& bounds, XQVanoFlowLayoutRow row,
                      QList<XQVanoFlowLayoutRow>& rows) {
    // A row that cannot be one placed before: everything again.
    if (row.first < 0 || row.first > std::min(items.size(), bounds.size())) row = {0, verticalPadding};
    bounds.resize(row.first);
    bounds.reserve(items.size());
    while (!rows.isEmpty() && rows.last().first >= row.first) rows.removeLast();
    const Whole width = whole(frameWidth);
    const Whole padding = whole(minPadding);
    const double V = verticalPadding;
    const double P = minPadding;
    // A row that holds one item alone spans the view less a padding on either side, computed in single precision.
    const Whole aloneWidth = whole(static_cast<float>(static_cast<float>(width) - 2.0f * minPadding));
    const qsizetype count = items.size();

    double y = row.y;
    for (qsizetype start = row.first; start < count;) {
        rows.append({start, y});
        Whole R = 0, H = 0, T = 0, B = 0;
        qsizetype k = 0;  // items in the row
        bool full = false;
        for (;;) {
            const XQVanoFlowLayoutItem& item = items[start + k];
            const double w = item.size.width();
            const double h = item.size.height();
            if (std::isinf(w)) {
                if (k == 0) {
                    // Alone across the row; its paddings are not used.
                    R = aloneWidth;
                    H = std::max(H, whole(h));
                    k = 1;
                    full = true;
                }
                break;
            }
            // The room left for one more item, with a padding for each item of the row.
            const Whole paddings = padding * static_cast<Whole>(k + 1);
            const Whole room = padding != 0 && static_cast<Whole>(k + 1) > width / padding ? 0
                               : width > paddings                                          ? width - paddings
                                                                                           : 0;
            if (w + static_cast<double>(R) >= static_cast<double>(room)) {
                if (k == 0) {
                    // Too wide even alone: alone on its row, placed as a full-width item is.
                    R = aloneWidth;
                    H = std::max(H, whole(h));
                    T = std::max(T, whole(item.paddingTop));
                    B = std::max(B, whole(item.paddingBottom));
                    k = 1;
                }
                full = true;
                break;
            }
            R = whole(static_cast<double>(R) + w);
            H = std::max(H, whole(h));
            T = std::max(T, whole(item.paddingTop));
            B = std::max(B, whole(item.paddingBottom));
            ++k;
            if (start + k == count) break;  // a short last row
        }

        const double top = std::floor(std::floor(y) + std::max(0.0, static_cast<double>(T) - V));
        Whole columns = static_cast<Whole>(k);
        if (!full) {
            // A short row keeps the columns of full rows of items as wide as its first.
            const double first = items[start].size.width();
            columns = whole(std::floor(static_cast<float>(static_cast<double>(width) / (first + P))));
            R = whole(first * static_cast<double>(columns));
        }
        const Whole gap = (width > R ? width - R : 0) / (columns + 1);
        double x = static_cast<double>(gap);
        for (qsizetype i = 0; i < k; ++i) {
            const QSizeF size = items[start + i].size;
            bounds.append(QRectF(x, top, size.width(), size.height()));
            x = std::floor(x + size.width()) + static_cast<double>(gap);
        }
        y = top + static_cast<double>(H) + std::max(V, static_cast<double>(B));
        start += k;
    }
}

QString XQVanoCollectionLayoutCacheItem::description() const {
    return QStringLiteral("%1 : {{%2, %3}, {%4, %5}}")
        .arg(controller ? controller->description() : QStringLiteral("(null)"), number(bounds.x()), number(bounds.y()),
             number(bounds.width()), number(bounds.height()));
}
