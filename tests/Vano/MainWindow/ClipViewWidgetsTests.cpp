// The thumbnail mode's small widgets offscreen: the split view under the pointer, the pointed box's mask, the
// thumb view's caution icon, the trim indicator and the trimmed clip's marks, the growing text field and the feature
// tiles.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QRegion>

#include "Vano/MainWindow/XQVanoClipFactsView.h"
#include "Vano/MainWindow/XQVanoClipThumbCollectionView.h"
#include "Vano/MainWindow/XQVanoEditableTextField.h"
#include "Vano/MainWindow/XQVanoLibraryItemTile.h"
#include "Vano/MainWindow/XQVanoListViewSplitView.h"
#include "Vano/MainWindow/XQVanoMoreInfoPointedBox.h"
#include "Vano/MainWindow/XQVanoThumbView.h"
#include "tests/support/Screenshot.h"

namespace {

// Qt tells the button that changed from the buttons held after the event. A move changes none, so
// it carries NoButton; a press passes LeftButton as held, and a release passes NoButton because
// nothing is down any more.
void mouse(QWidget& widget, QEvent::Type type, QPointF point, Qt::MouseButtons buttons) {
    QMouseEvent event(type, point, widget.mapToGlobal(point), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// The pointer jumps from start to end in a single move, so a widget sees no points in between.
void drag(QWidget& widget, QPointF from, QPointF to) {
    mouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(widget, QEvent::MouseMove, to, Qt::LeftButton);
    mouse(widget, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

}  // namespace

TEST(ClipViewWidgets, SplitViewUnderThePointer) {
    XQVanoListViewSplitView split;
    auto* left = new QWidget(&split);
    left->setObjectName("LeftSplitSide");
    split.resize(600, 200);
    // The panes leave a gap of 10 around the position: the left one ends at 160 - 5 = 155, the
    // right one starts at 160 + 5 = 165 and takes the remaining 600 - 165 = 435.
    split.setPosition(160);
    EXPECT_EQ(split.findRightSplitSide(), nullptr);
    EXPECT_EQ(left->geometry(), QRect(0, 0, 155, 200));  // the missing pane is skipped
    auto* right = new QWidget(&split);
    right->setObjectName("RightSplitSide");
    // The position is the same as before, but the pane added since then still has to get its
    // place.
    split.setPosition(160);
    EXPECT_EQ(right->geometry(), QRect(165, 0, 435, 200));

    // Over the divider the cursor is the split one, away from it the view's own: set, never pushed.
    mouse(split, QEvent::MouseMove, QPointF(160, 100), Qt::NoButton);
    EXPECT_TRUE(split.testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(split.cursor().shape(), Qt::SplitHCursor);
    mouse(split, QEvent::MouseMove, QPointF(300, 100), Qt::NoButton);
    EXPECT_EQ(split.cursor().shape(), Qt::ArrowCursor);

    drag(split, QPointF(160, 100), QPointF(130, 100));
    // The pointer went to 130 but the divider stops at 140, which leaves the left pane 140 - 5 =
    // 135 wide.
    EXPECT_DOUBLE_EQ(split.position(), 140);
    EXPECT_EQ(left->width(), 135);

    split.setPosition(200);
    // Collapsed, the divider can't be dragged and the cursor over it stays the plain one, while
    // the position of 200 is kept.
    split.setIsCollapsed(true);
    drag(split, QPointF(200, 100), QPointF(260, 100));
    mouse(split, QEvent::MouseMove, QPointF(200, 100), Qt::NoButton);
    EXPECT_DOUBLE_EQ(split.position(), 200);
    EXPECT_EQ(split.cursor().shape(), Qt::ArrowCursor);
    // No grip: the gap is as clear as the rest.
    const QImage collapsed = split.grab().toImage();
    // Compares the middle of the divider with a point two pixels beside it; a drawn grip would
    // make them differ, as the gray pixel shows once the view is open again.
    EXPECT_EQ(collapsed.pixel(200, 100), collapsed.pixel(202, 100));
    split.setIsCollapsed(false);
    const QImage open = split.grab().toImage();
    EXPECT_EQ(QColor(open.pixel(200, 100)), QColor(Qt::gray));
}

TEST(ClipViewWidgets, PointedBoxClipsToItsShape) {
    XQVanoMoreInfoPointedBox box;
    box.resize(400, 300);
    box.setArrowPoint(QPointF(100, 0));
    const QRegion mask = box.mask();
    EXPECT_TRUE(mask.contains(QPoint(100, 6)));    // the arrow's tip
    EXPECT_FALSE(mask.contains(QPoint(300, 6)));   // beside the arrow, above the body
    EXPECT_TRUE(mask.contains(QPoint(300, 100)));  // the body
    EXPECT_FALSE(mask.contains(QPoint(1, 299)));   // outside the rounded corner
    // A child is clipped with it.
    auto* child = new QWidget(&box);
    // The child covers the whole box, corners included. Qt clips children to their parent's mask,
    // so it is enough that the mask still leaves out the point beside the arrow.
    child->setGeometry(box.rect());
    EXPECT_FALSE(box.mask().contains(QPoint(300, 6)));
    TestSupport::keepScreenshot(box, "pointed-box");
}

TEST(ClipViewWidgets, ThumbViewCautionAndTrimButton) {
    XQVanoThumbView thumb;
    thumb.resize(160, 120);
    const auto error = Platform::makeError("XQVanoClipFatal", -11, "Could not open movie file");
    thumb.setError(error);
    // Giving the same error a second time must leave the icon showing.
    thumb.setError(error);
    EXPECT_TRUE(thumb.showsCautionIcon());
    // The icon is 60 by 60 and centred: (160 - 60) / 2 = 50 across and (120 - 60) / 2 = 30 down.
    // After the resize to 300 by 200 its centre moves to (150, 100).
    EXPECT_EQ(thumb.cautionRect(), QRectF(50, 30, 60, 60));
    thumb.resize(300, 200);
    EXPECT_EQ(thumb.cautionRect().center(), QPointF(150, 100));
    // Without a picture the view paints black, as the last check on it confirms, so any other
    // colour in the middle comes from the icon.
    EXPECT_NE(QColor(thumb.grab().toImage().pixel(150, 100)), QColor(Qt::black));
    thumb.setError(nullptr);
    EXPECT_FALSE(thumb.showsCautionIcon());
    EXPECT_EQ(QColor(thumb.grab().toImage().pixel(150, 100)), QColor(Qt::black));

    XQTrimButton trim;
    QPixmap square(16, 16);
    square.fill(Qt::red);
    trim.setIcon(QIcon(square));
    trim.setCheckable(true);
    trim.resize(24, 24);
    int clicks = 0;
    QObject::connect(&trim, &QToolButton::clicked, [&] { ++clicks; });
    // The button only indicates: a full press and release inside it neither clicks it nor leaves
    // it down.
    mouse(trim, QEvent::MouseButtonPress, QPointF(12, 12), Qt::LeftButton);
    mouse(trim, QEvent::MouseButtonRelease, QPointF(12, 12), Qt::NoButton);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(trim.isDown());
    trim.setEnabled(false);
    // Disabled, it still draws its icon in full red, where a usual tool button would grey it.
    EXPECT_EQ(QColor(trim.grab().toImage().pixel(12, 12)), QColor(Qt::red));
}

// A trimmed clip's tile and row show a mark, named for readers, which comes and goes with the trim.
TEST(ClipViewWidgets, TrimmedClipsShowTheirMarkOnTileAndRow) {
    // The tile's controller and the row share this one clip, so a single change of its trim has to
    // reach both marks. The row is given a plain pointer; the clip is declared first and so
    // outlives it.
    auto clip = std::make_shared<XQVanoSourceClipItem>();
    XQVanoThumbnailViewController controller;
    controller.setRepresentedObject(clip);
    XQVanoThumbnailTile tile(controller);
    tile.resize(180, 180);
    XQVanoClipFactsView row(XQVanoClipFactsView::Offsets::row());
    row.resize(600, 120);
    row.setClip(clip.get());
    QWidget* marks[] = {tile.trimMark(), row.trimBtn()};
    // The mark is drawn in the play head's handle colour.
    const auto drawn = [](QWidget* mark) {
        // grab() renders a hidden widget too, which is why the colour can be checked even while
        // the mark is not shown.
        const QImage image = mark->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QColor c = image.pixelColor(x, y); c.red() > 200 && c.green() > 150 && c.blue() < 120)
                    return true;
        return false;
    };
    // Untrimmed, trimmed and untrimmed again, so that the mark is seen both to appear and to go
    // away.
    for (const bool trimmed : {false, true, false}) {
        SCOPED_TRACE(trimmed);
        // An end at positive infinity means no trim; CMTimeMake(1, 1) ends the clip at one second.
        clip->setTrimEnd(trimmed ? CMTimeMake(1, 1) : kCMTimePositiveInfinity);
        for (QWidget* mark : marks) {
            // Neither the tile nor the row is ever shown, so isVisible() would be false
            // throughout. isVisibleTo asks whether the mark would show if its parent did.
            EXPECT_EQ(mark->isVisibleTo(mark->parentWidget()), trimmed);
            EXPECT_EQ(mark->accessibleName(), "Trimmed");
            EXPECT_EQ(mark->toolTip(), "Trimmed");
            EXPECT_TRUE(drawn(mark));
        }
    }
}

TEST(ClipViewWidgets, GrowingTextFieldMeasuresWhatIsTyped) {
    QWidget window;
    auto* field = new XQVanoEditableTextField(&window);
    auto* other = new QLineEdit(&window);
    window.show();
    field->setCommittedValue("A001");
    const QSize committed = field->sizeHint();
    // Measures with the font of the field's text attributes when they have one, otherwise with the
    // widget's own, to match what the size hint is based on.
    const QFontMetricsF metrics(field->textAttributes().font.value_or(field->font()));
    EXPECT_EQ(committed.width(), qRound(metrics.horizontalAdvance("A001")));

    field->setFocus();
    QApplication::setActiveWindow(&window);
    // The rest depends on the field really having the focus, which an offscreen platform may not
    // grant.
    if (!field->hasFocus()) GTEST_SKIP() << "no focus offscreen";
    field->setText("A001 and a much longer reel");
    // While typing, the size follows the text in the field but the committed value stays A001;
    // only losing the focus to the other field commits the new text.
    EXPECT_GT(field->sizeHint().width(), committed.width());
    EXPECT_EQ(field->committedValue(), "A001");
    other->setFocus();
    EXPECT_EQ(field->committedValue(), "A001 and a much longer reel");
}

TEST(ClipViewWidgets, FeatureTilesShowTheNineFeatures) {
    const std::vector<XQVanoLibraryItemPtr> features = {
        XQVanoLibraryItem::overlaysLibraryItem(),        XQVanoLibraryItem::lutLibraryItem(),
        XQVanoLibraryItem::retimingLibraryItem(),        XQVanoLibraryItem::scalingLibraryItem(),
        XQVanoLibraryItem::targetBitratesLibraryItem(),  XQVanoLibraryItem::stripEmptyAudioLibraryItem(),
        XQVanoLibraryItem::colorConversionLibraryItem(), XQVanoLibraryItem::timecodeOverwriteLibraryItem(),
        XQVanoLibraryItem::mirrorSourceLibraryItem()};
    QWidget sheet;
    sheet.setStyleSheet("background: #1E1F22");
    // Each tile takes 88: 80 of its own and a gap of 8. The last starts at 8 + 8 * 88 = 712 and
    // ends at 792, which leaves 8 below it in the sheet's 800.
    sheet.resize(480, 9 * 88 + 8);
    // Keeps the controllers alive after the loop, since their tiles are used again below.
    std::vector<std::shared_ptr<XQVanoLibraryItemTileController>> tiles;
    for (size_t i = 0; i < features.size(); ++i) {
        SCOPED_TRACE(features[i]->itemName().toStdString());
        EXPECT_FALSE(features[i]->iconImage().isNull());
        auto tile = std::make_shared<XQVanoLibraryItemTileController>();
        // An infinite width means the tile has none of its own and takes what its container gives;
        // only the height is fixed.
        EXPECT_TRUE(qIsInf(tile->size().width()));
        EXPECT_EQ(tile->size().height(), 80);
        tile->setRepresentedObject(features[i]);
        auto* view = qobject_cast<XQVanoLibraryItemTile*>(tile->view());
        view->setParent(&sheet);
        view->setGeometry(7, 8 + int(i) * 88, 480 - 14, 80);
        EXPECT_EQ(view->nameLabel()->text(), features[i]->itemName());
        tiles.push_back(tile);
    }
    // The switch and the feature agree both ways.
    auto* first = qobject_cast<XQVanoLibraryItemTile*>(tiles[0]->view());
    // Ticking the box must switch the feature on, and switching the feature off in code must clear
    // the box.
    first->enabledBox()->setChecked(true);
    EXPECT_TRUE(features[0]->enabled());
    features[0]->setEnabled(false);
    EXPECT_FALSE(first->enabledBox()->isChecked());
    // Selection changes nothing of the look.
    const XQVanoTileLook before = tiles[1]->look();
    tiles[1]->setSelected(true);
    EXPECT_EQ(tiles[1]->look(), before);
    // An invalid colour stands for no background, so the sheet's own shows through.
    EXPECT_FALSE(before.background.isValid());
    sheet.show();
    TestSupport::keepScreenshot(sheet, "feature-tiles");
}

namespace {

// Answers with its own menu and remembers the item it was asked about. The menu is a member, so
// the pointer handed out is valid only as long as the delegate.
class MenuDelegate : public QObject, public XQClipCollectionViewDelegate {
public:
    QMenu menu;
    Platform::ObjectPtr asked;
    int asks = 0;
    void appendNewSourceClipsWithURLArray(const QList<QUrl>&) override {}
    QMenu* menuForEvent(QMouseEvent*, const Platform::ObjectPtr& item) override {
        ++asks;
        asked = item;
        return &menu;
    }
};

}  // namespace

TEST(ClipViewWidgets, ClipCollectionAsksItsDelegateForMenus) {
    XQVanoClipThumbCollectionView view;
    view.awakeFromNib();
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    EXPECT_EQ(view.menuForEvent(&click, nullptr), nullptr);  // no delegate
    auto item = std::make_shared<XQVanoSourceClipItem>();
    {
        // Lives only in this block and is never taken off the view, so its destruction alone has
        // to clear the view's reference.
        MenuDelegate delegate;
        view.setClipContentsDelegate(&delegate, &delegate);
        EXPECT_EQ(view.menuForEvent(&click, item), &delegate.menu);
        EXPECT_EQ(delegate.asked, item);
        // Setting the same delegate again must not keep the view from noticing its end.
        view.setClipContentsDelegate(&delegate, &delegate);
    }
    // Held weakly: the delegate gone, no menu.
    EXPECT_EQ(view.clipContentsDelegate(), nullptr);
    EXPECT_EQ(view.menuForEvent(&click, item), nullptr);
}
