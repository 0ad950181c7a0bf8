// The flow layout as a pure function of width, paddings and sizes, and the model's records, attachments and
// height built on it.
#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>
#include <limits>

#include "CollectionTestSupport.h"
#include "Vano/MainWindow/Core/XQVanoCollectionLayout.h"
#include "tests/support/QtPrinters.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

XQVanoFlowLayoutItem tile(double width = 100, double height = 80, double paddingTop = 0, double paddingBottom = 0) {
    return {QSizeF(width, height), paddingTop, paddingBottom};
}

QList<XQVanoFlowLayoutItem> tiles(int count) { return QList<XQVanoFlowLayoutItem>(count, tile()); }

// Rectangles as text, so that an infinite width compares equal to itself (QRectF compares fuzzily).
QString text(const QRectF& rect) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}
QStringList text(const QList<QRectF>& rects) {
    QStringList result;
    for (const QRectF& rect : rects) result << text(rect);
    return result;
}

}  // namespace

TEST(CollectionLayout, RowsColumnsAndGaps) {
    const struct {
        const char* name;
        double width;
        QList<XQVanoFlowLayoutItem> items;
        QList<QRectF> expected;
    } cases[] = {
        // Five fit (the sixth fails 600 >= 590), spread with gaps of 25; the short second row keeps their columns.
        {"seven tiles",
         650,
         tiles(7),
         {{25, 10, 100, 80},
          {150, 10, 100, 80},
          {275, 10, 100, 80},
          {400, 10, 100, 80},
          {525, 10, 100, 80},
          {25, 100, 100, 80},
          {150, 100, 100, 80}}},
        // The tallest wish above the second row is 30: 20 more than the vertical padding already there.
        {"padding above a row",
         650,
         {tile(), tile(), tile(), tile(), tile(), tile(100, 80, 30), tile(100, 60, 5, 40), tile()},
         {{25, 10, 100, 80},
          {150, 10, 100, 80},
          {275, 10, 100, 80},
          {400, 10, 100, 80},
          {525, 10, 100, 80},
          {25, 120, 100, 80},
          {150, 120, 100, 60},
          {275, 120, 100, 80}}},
        // The items before a full-width one end a short row; it sits alone at x = P with its infinite width.
        {"full-width item",
         650,
         {tile(), tile(), tile(kInfinity, 50, 99, 99), tile()},
         {{25, 10, 100, 80}, {150, 10, 100, 80}, {10, 100, kInfinity, 50}, {25, 160, 100, 80}}},
        // Too wide even alone: a row of its own at x = P, its paddings kept; the item before it ends a row of one.
        {"too wide an item",
         650,
         {tile(), tile(700, 60, 0, 20), tile()},
         {{275, 10, 100, 80}, {10, 100, 700, 60}, {25, 180, 100, 80}}},
        {"empty", 650, {}, {}},
        // No room at all: each item alone, never at a wrapped-around place.
        {"zero width", 0, tiles(3), {{0, 10, 100, 80}, {0, 100, 100, 80}, {0, 190, 100, 80}}},
        {"narrower than two paddings", 15, tiles(2), {{7, 10, 100, 80}, {7, 100, 100, 80}}},
        {"negative width", -40, tiles(1), {{0, 10, 100, 80}}},
        {"zero-size items share a row", 30, {tile(0, 0), tile(0, 0)}, {{7, 10, 0, 0}, {14, 10, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(XQVanoFlowLayout(c.width, 10, 10, c.items)), text(c.expected));
    }
}

TEST(CollectionLayout, RecordsAttachmentsHeightAndSizeChanges) {
    // A model whose one attachment is a full-width band of 40 under the first item.
    class AttachingModel : public XQVanoCollectionViewModel {
    public:
        QRectF layoutAttachmentItemController(XQVanoCollectionItemViewController&) override {
            const QRectF first = cachedPositionForController(controllerAtIndex(0));
            return QRectF(0, first.isNull() ? 30 : first.bottom(), kInfinity, 40);
        }
    };
    FakeCollectionHost host;
    AttachingModel model;
    model.setHost(&host);
    model.registerViewControllerClass<CountingTileController>(TileItem::staticMetaObject);

    model.updateConstraints();
    EXPECT_TRUE(model.layoutCache().isEmpty());
    EXPECT_EQ(host.minimumHeight, 10) << "V alone without items or attachments";

    auto band = std::make_shared<XQVanoCollectionItemViewController>();
    band->setPaddingLeft(4);
    band->setPaddingRight(6);
    model.addAttachmentItemController(band);
    model.updateConstraints();
    ASSERT_EQ(model.layoutCache().size(), 1);
    EXPECT_EQ(text(model.layoutCache()[0].bounds), text(QRectF(0, 30, kInfinity, 40)));
    EXPECT_EQ(host.minimumHeight, 10 + 70) << "V plus the lowest attachment's bottom";

    std::vector<std::shared_ptr<TileItem>> items;
    for (int i = 0; i < 7; ++i) {
        items.push_back(std::make_shared<TileItem>(i));
        model.addItem(items.back());
    }
    model.updateConstraints();
    ASSERT_EQ(model.layoutCache().size(), 8) << "the items' records, then the attachment's";
    EXPECT_EQ(model.layoutCache()[7].controller, band);
    EXPECT_EQ(text(model.layoutCache()[7].bounds), text(QRectF(0, 90, kInfinity, 40)));
    EXPECT_EQ(model.frameForRecord(model.layoutCache()[7]), QRectF(4, 90, 640, 40))
        << "pinned between the edges, inset by its paddings";
    EXPECT_EQ(host.minimumHeight, 10 + 180);
    EXPECT_EQ(model.cachedPositionForItem(items[5].get()), QRectF(25, 100, 100, 80));
    EXPECT_EQ(model.cachedPositionForItem(nullptr), QRectF());
    EXPECT_TRUE(model.layoutCache()[0].description().endsWith(" : {{25, 10}, {100, 80}}"))
        << model.layoutCache()[0].description().toStdString();
    EXPECT_TRUE(model.layoutCache()[0].description().startsWith("CountingTileController(0x"));

    // A new size of a shown item moves those after it at once.
    host.placed.clear();
    model.controllerForItem(items[1].get())->setSize(QSizeF(300, 80));
    EXPECT_EQ(model.cachedPositionForItem(items[2].get()).topLeft(), QPointF(430, 10));
    EXPECT_FALSE(host.placed.empty()) << "the views were placed again";
}
