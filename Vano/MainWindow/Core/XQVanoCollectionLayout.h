// The collection view's flow layout: items in wrapping rows, the free space of each row spread evenly between
// and around the items, as a pure function of the view's width, the paddings and the items' sizes; and the
// layout record the view keeps for each placed controller.
#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>

class XQVanoCollectionItemViewController;

// What the layout reads of one item's controller.
struct XQVanoFlowLayoutItem {
    QSizeF size;  // a width of +infinity: the item takes a row of its own, across the view
    double paddingTop = 0;
    double paddingBottom = 0;
};

// The bounds of each item, in order, in the view's y-down coordinates. verticalPadding: above the first row,
// at least between rows, below the last; minPadding: the least horizontal space per item. Rows always hold at
// least one item: an item too wide for the row, even alone, sits alone on its row at x = minPadding, like a
// full-width item; a view narrower than twice the padding places every item so, never at a negative offset.
QList<QRectF> XQVanoFlowLayout(double frameWidth, float verticalPadding, float minPadding,
                               const QList<XQVanoFlowLayoutItem>& items);
// The same into a list whose memory is used again pass after pass.
void XQVanoFlowLayout(double frameWidth, float verticalPadding, float minPadding,
                      const QList<XQVanoFlowLayoutItem>& items, QList<QRectF>& bounds);

// A row of a layout: its first item and the y from which it was placed (the bottom of the row before, or the
// vertical padding for the first row).
struct XQVanoFlowLayoutRow {
    qsizetype first = 0;
    double y = 0;
};
// The layout from the row that begins with item `row.first` on, the items before it kept where `bounds` has
// them, as when items were added after those placed before: the same bounds as a layout of all the items.
// `rows` keeps the rows before that one, and gets the new ones.
void XQVanoFlowLayout(double frameWidth, float verticalPadding, float minPadding,
                      const QList<XQVanoFlowLayoutItem>& items, QList<QRectF>& bounds, XQVanoFlowLayoutRow row,
                      QList<XQVanoFlowLayoutRow>& rows);

struct XQVanoCollectionLayoutCacheItem {
    std::shared_ptr<XQVanoCollectionItemViewController> controller;
    QRectF bounds;

    // "<controller's description> : {{x, y}, {width, height}}"
    QString description() const;
};
