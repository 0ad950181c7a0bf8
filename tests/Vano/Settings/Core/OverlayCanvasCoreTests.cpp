// The overlay canvas without its widget: drawing (guides, centre lines, items, selection marks) probed on
// pictures, selecting, moving and resizing by corner, arrow keys, undo names of one gesture, in-place editing
// written back, and drops, bound to an editor's array controller as the window binds it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>
#include <QTemporaryDir>

#include "Vano/Settings/Core/XQVanoOverlayCanvas.h"
#include "Vano/Settings/Core/XQVanoOverlayEditorWindowController.h"

namespace {

using XQVKTranscode::OverlayColor;

// GoogleTest builds a new fixture for each test, so items, selection and undo steps never carry
// over from one test to the next. The canvas and the undo history both belong to the one editor,
// so a change made through the controller shows up in both.
class CanvasFixture : public ::testing::Test {
protected:
    void SetUp() override {
        editor_.windowDidLoad();
        // Item bounds are fractions of this size: 0.1 is 40 points across but 20 down. The pixel
        // positions probed below are worked out from 400 by 200, so another size here would break
        // them.
        canvas().setSize(QSizeF(400, 200));
    }

    XQVanoOverlayCanvas& canvas() { return editor_.overlayView(); }
    Platform::UndoManager& history() { return editor_.undoManager(); }
    // Undo steps are grouped by event, so running the event loop closes the step that is open.
    // Tests call this between changes that must be undone apart, and before reading a step's name.
    static void endEvent() { QCoreApplication::processEvents(); }

    // Makes a text box unless another item type is named. The item goes in through the controller,
    // not the canvas, so it reaches the canvas by the binding. Items are numbered in the order
    // they are added, and later ones lie in front.
    template <typename Item = XQVanoTextOverlayItem>
    std::shared_ptr<Item> add(const QRectF& bounds) {
        auto item = std::make_shared<Item>();
        item->setBounds(bounds);
        item->setOverlayView(&canvas());
        editor_.overlayItemsController().addObject(item);
        return item;
    }
    // Sets the selection on the controller, so the canvas must pick it up through its binding.
    void select(const Platform::IndexSet& indexes) { editor_.overlayItemsController().setSelectionIndexes(indexes); }
    Platform::IndexSet selection() { return editor_.overlayItemsController().selectionIndexes(); }

    // Draws onto opaque black at one pixel per point, so canvas points can be used directly as
    // pixel positions and a translucent colour can be read from its brightness.
    QImage drawn(const XQVanoOverlayCanvas::DrawOptions& options = {}) {
        QImage image(canvas().size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        canvas().draw(painter, options);
        return image;
    }
    // A gesture: press, drags, release, then the event ends.
    void drag(const QPointF& from, const QList<QPointF>& steps, bool shift = false) {
        canvas().mouseDown(from, shift, 1);
        for (const QPointF& step : steps) canvas().mouseDragged(step);
        canvas().mouseUp();
        endEvent();
    }

    XQVanoOverlayEditorWindowController editor_;
};

// Checks red against the minimum and lets green and blue differ from it by at most 2, which leaves
// room for rounding in the blend.
bool isGrey(const QColor& c, int atLeast) {
    return c.red() >= atLeast && std::abs(c.red() - c.green()) <= 2 && std::abs(c.red() - c.blue()) <= 2;
}

TEST_F(CanvasFixture, GuidesCentreLinesAndSelectionMarks) {
    // Guides: 90 % and 80 % of the frame, white at alpha 0.4.
    const QImage empty = drawn();
    // A line centred on a pixel border may land in the row below it, the row above, or half in
    // each, so both rows are read. White at alpha 0.4 over black is 255 * 0.4 = 102. Split over
    // two rows it is about 51, still above the limit of 40.
    const auto guideAt = [&](int x, int y) {
        return isGrey(empty.pixelColor(x, y), 40) || isGrey(empty.pixelColor(x, y - 1), 40);
    };
    EXPECT_TRUE(guideAt(200, 10)) << "outer guide at 5 % of the height";
    EXPECT_TRUE(guideAt(200, 20)) << "inner guide at 10 %";
    EXPECT_FALSE(guideAt(200, 15));
    EXPECT_LE(empty.pixelColor(200, 10).red(), 110) << "white at alpha 0.4 over black";
    // The middle of the canvas, where the two centre lines would cross and no guide runs.
    EXPECT_EQ(empty.pixelColor(200, 100), QColor(Qt::black)) << "no centre line without a centred selection";

    // A centred item: the vertical and horizontal centre lines once it is selected, not before.
    auto centred = add(QRectF(0.4, 0.4, 0.2, 0.2));
    // With a clear background the box does not paint over the pixels probed at its own corners.
    centred->setBackgroundColor(OverlayColor{0, 0, 0, 0});
    select({});
    // Needs strong green and blue with little red, so a grey guide, whose red equals its other
    // channels, cannot pass for a centre line.
    const auto cyanAt = [](const QImage& image, int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return c.green() > 100 && c.blue() > 100 && c.red() < 40;
    };
    // The item covers 160,80 to 240,120. This point lies above it, so nothing but the vertical
    // centre line could colour it.
    EXPECT_FALSE(cyanAt(drawn(), 200, 40));
    select({0});
    const QImage marked = drawn();
    EXPECT_TRUE(cyanAt(marked, 200, 40) || cyanAt(marked, 199, 40)) << "vertical centre line";
    EXPECT_TRUE(cyanAt(marked, 60, 100) || cyanAt(marked, 60, 99)) << "horizontal centre line";
    // The handles are filled in the selection colour on the corners.
    EXPECT_EQ(marked.pixel(160, 80), XQVanoOverlayCanvas::selectionColor().rgb());
    // The box ends at 0.4 + 0.2 = 0.6 of each side, which is 0.6 * 400 = 240 across and 0.6 * 200
    // = 120 down.
    EXPECT_EQ(marked.pixel(240, 120), XQVanoOverlayCanvas::selectionColor().rgb());
    EXPECT_EQ(drawn({true, false}).pixelColor(160, 80), QColor(Qt::black)) << "marks can be left out";
    // Off-centre by more than a point: no lines.
    centred->setBounds(QRectF(0.41, 0.42, 0.2, 0.2));
    // The item's centre is now at 0.51 * 400 = 204 and 0.52 * 200 = 104, four points off the
    // middle both ways, while the item stays selected.
    const QImage moved = drawn();
    EXPECT_FALSE(cyanAt(moved, 200, 40) || cyanAt(moved, 199, 40));
}

TEST_F(CanvasFixture, ItemsDrawInOrderWithPicturesAspectFitted) {
    // A 40 by 10 picture in a box 40 wide and 200 high already fits the width, so it keeps its
    // size and lies centred in rows 95 to 104. Row 100 is therefore red, and rows 90 and 110 stay
    // black.
    QImage wide(40, 10, QImage::Format_RGB32);
    wide.fill(Qt::red);
    auto tall = add<XQVanoImageOverlayItem>(QRectF(0, 0, 0.1, 1));  // 40 × 200 points
    tall->setImage(wide);
    // A box of no width, where fitting the picture has no usable scale. Drawing must get past it
    // and still paint the items after it.
    auto zero = add<XQVanoImageOverlayItem>(QRectF(0.5, 0, 0, 1));
    zero->setImage(wide);
    auto box = add(QRectF(0.75, 0.5, 0.25, 0.5));
    box->setTokenString("");
    box->setBackgroundColor(OverlayColor{0, 0, 1, 1});
    auto clear = add(QRectF(0.75, 0, 0.25, 0.5));
    clear->setTokenString("WWWW");
    clear->setBackgroundColor(OverlayColor{0, 0, 0, 0});
    clear->setFontSizePercentage(0.2f);
    select({});
    // Guides and marks are both off: the guides cross x = 200 at rows 10 and 20, which the
    // zero-width check expects to be black.
    const QImage image = drawn({false, false});
    EXPECT_EQ(image.pixelColor(20, 100), QColor(Qt::red)) << "full width, centred vertically";
    EXPECT_EQ(image.pixelColor(20, 90), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(20, 110), QColor(Qt::black));
    for (int y = 0; y < 200; y += 10) EXPECT_EQ(image.pixelColor(200, y), QColor(Qt::black)) << "zero width: nothing";
    EXPECT_EQ(image.pixelColor(350, 150), QColor(Qt::blue));
    int white = 0, elsewhere = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 300; x < 400; ++x) (image.pixelColor(x, y).red() > 200 ? white : elsewhere) += 1;
    // A loose lower bound, since the exact number of white pixels depends on the font and its
    // smoothing.
    EXPECT_GT(white, 100) << "the text alone, no box";
    EXPECT_EQ(image.pixelColor(398, 98), QColor(Qt::black));

    // Being edited in place: the box without its text.
    clear->setBackgroundColor(OverlayColor{0, 1, 0, 1});
    canvas().beginEditingOfTextItem(clear.get());
    const QImage editing = drawn({false, false});
    // One white glyph pixel would fail this, so it shows that the text is left out and that the
    // fill reaches the box's edges. ASSERT stops at the first wrong pixel instead of reporting up
    // to ten thousand.
    for (int y = 0; y < 100; ++y)
        for (int x = 300; x < 400; ++x) ASSERT_EQ(editing.pixelColor(x, y), QColor(Qt::green)) << x << "," << y;
}

TEST_F(CanvasFixture, PressesSelectAndTakeHandles) {
    auto back = add(QRectF(0.1, 0.1, 0.3, 0.3));   // 40,20 .. 160,80
    auto front = add(QRectF(0.3, 0.3, 0.3, 0.3));  // 120,60 .. 240,120, over back's bottom-right corner
    auto far = add(QRectF(0.8, 0.8, 0.1, 0.1));    // 320,160 .. 360,180
    select({});
    // The point lies in the area both boxes share, 120,60 to 160,80, so stacking order decides
    // which one is hit.
    canvas().mouseDown(QPointF(130, 70), false, 1);
    canvas().mouseUp();
    EXPECT_EQ(selection(), Platform::IndexSet({1})) << "the front-most item under the point";
    canvas().mouseDown(QPointF(340, 170), true, 1);
    canvas().mouseUp();
    EXPECT_EQ(selection(), Platform::IndexSet({1, 2})) << "shift adds";
    canvas().mouseDown(QPointF(340, 170), true, 1);
    canvas().mouseUp();
    EXPECT_EQ(selection(), Platform::IndexSet({1, 2})) << "shift never removes";
    canvas().mouseDown(QPointF(10, 190), false, 1);
    canvas().mouseUp();
    EXPECT_TRUE(selection().isEmpty()) << "empty canvas clears";

    // A handle of the selected back item under the front item starts a resize of the back item.
    select({0});
    // Two points inside the back item's corner at 160,80, and also inside the front item. Handles
    // of the selection have to be tried before item bodies, or this press would select the front
    // item instead.
    canvas().mouseDown(QPointF(158, 78), false, 1);
    EXPECT_EQ(canvas().draggingItem(), back.get());
    EXPECT_EQ(canvas().draggingCorner(), XQVanoOverlayCanvas::bottomRightCorner);
    canvas().mouseUp();
    EXPECT_EQ(canvas().draggingItem(), nullptr);
    // The press on the handle left the selection alone, although another item lies on top at that
    // point.
    EXPECT_EQ(selection(), Platform::IndexSet({0}));
    (void)front;
    (void)far;
}

TEST_F(CanvasFixture, CornerTable) {
    struct Case {
        int corner;
        QPointF press;  // on the handle of (0.2, 0.2, 0.4, 0.4): 80,40 .. 240,120
        // For the top left corner the opposite corner stays at 0.6: x goes from 0.2 to 0.45 and
        // the width from 0.4 to 0.15. The other corners move just the two edges they touch.
        QRectF expected;
    };
    // Each drag: a quarter of the width right and a quarter of the height down.
    const Case cases[] = {
        {XQVanoOverlayCanvas::topLeftCorner, {80, 40}, {0.45, 0.45, 0.15, 0.15}},
        {XQVanoOverlayCanvas::topRightCorner, {240, 40}, {0.2, 0.45, 0.65, 0.15}},
        {XQVanoOverlayCanvas::bottomRightCorner, {240, 120}, {0.2, 0.2, 0.65, 0.65}},
        {XQVanoOverlayCanvas::bottomLeftCorner, {80, 120}, {0.45, 0.2, 0.15, 0.65}},
        {XQVanoOverlayCanvas::noCorner, {160, 80}, {0.45, 0.45, 0.4, 0.4}},  // the body: a move
    };
    auto item = add(QRectF(0.2, 0.2, 0.4, 0.4));
    for (const Case& c : cases) {
        // Each case starts again from the same box. No event ends between this reset and the drag,
        // so both fall into one step, yet the name checked below has to be the drag's.
        item->setBounds(QRectF(0.2, 0.2, 0.4, 0.4));
        select({0});
        canvas().mouseDown(c.press, false, 1);
        EXPECT_EQ(canvas().draggingCorner(), c.corner);
        // The argument is the distance since the last mouse event, not a position: 100 / 400 and
        // 50 / 200 are both 0.25.
        canvas().mouseDragged(QPointF(100, 50));
        const QRectF b = item->bounds();
        EXPECT_NEAR(b.x(), c.expected.x(), 1e-7) << c.corner;
        EXPECT_NEAR(b.y(), c.expected.y(), 1e-7) << c.corner;
        EXPECT_NEAR(b.width(), c.expected.width(), 1e-7) << c.corner;
        EXPECT_NEAR(b.height(), c.expected.height(), 1e-7) << c.corner;
        canvas().mouseUp();
        endEvent();
        // The name depends on whether the origin moved, not on whether the size changed. Dragging
        // the bottom right corner is the one case here that leaves the origin in place, so the
        // other three corners read as a move too.
        EXPECT_EQ(history().undoActionName(),
                  c.corner == XQVanoOverlayCanvas::bottomRightCorner ? "Resize Overlay" : "Move Overlay");
    }
}

TEST_F(CanvasFixture, DraggedPastTheOppositeCornerTheBoxIsTurnedOnRelease) {
    auto item = add(QRectF(0.1, 0.1, 0.2, 0.2));  // 40,20 .. 120,60
    select({0});
    endEvent();
    // Drops the steps recorded by the setup, so that the last check can prove the gesture left
    // exactly one.
    history().removeAllActions();
    canvas().mouseDown(QPointF(40, 20), false, 1);
    // Each drag adds 60 / 400 = 0.15 across and 30 / 200 = 0.15 down. After two, the left edge is
    // at 0.1 + 0.3 = 0.4 and the width is 0.2 - 0.3 = -0.1.
    canvas().mouseDragged(QPointF(60, 30));
    canvas().mouseDragged(QPointF(60, 30));  // 0.3 across and down in all: past the opposite corner
    EXPECT_LT(item->bounds().width(), 0) << "nothing is clamped while dragging";
    canvas().mouseUp();
    endEvent();
    // The release turns the box round without moving its edges: from x 0.4 and width -0.1 to x 0.3
    // and width 0.1, and the same downwards.
    const QRectF b = item->bounds();
    EXPECT_NEAR(b.x(), 0.3, 1e-7);
    EXPECT_NEAR(b.width(), 0.1, 1e-7);
    EXPECT_NEAR(b.y(), 0.3, 1e-7);
    EXPECT_NEAR(b.height(), 0.1, 1e-7);
    EXPECT_EQ(history().undoActionName(), "Move Overlay");
    history().undo();
    EXPECT_EQ(item->bounds(), QRectF(0.1, 0.1, 0.2, 0.2)) << "one gesture, one step, the turn included";
    EXPECT_FALSE(history().canUndo());
}

TEST_F(CanvasFixture, ArrowKeysNudgeByAPointOrFive) {
    // On a square canvas a point is 1 / 400 of either side, so both directions can be checked with
    // the same fraction.
    canvas().setSize(QSizeF(400, 400));
    auto item = add(QRectF(0.25, 0.5, 0.1, 0.1));
    select({0});
    // The second argument stands for shift and makes the step five points. Up lowers y, from 0.5
    // to 0.4875.
    EXPECT_TRUE(canvas().keyDown(Qt::Key_Up, true));
    EXPECT_NEAR(item->bounds().y(), 0.5 - 5.0 / 400, 1e-9);
    endEvent();
    EXPECT_TRUE(canvas().keyDown(Qt::Key_Right, false));
    EXPECT_NEAR(item->bounds().x(), 0.25 + 1.0 / 400, 1e-9);
    EXPECT_EQ(item->bounds().size(), QSizeF(0.1, 0.1));
    EXPECT_FALSE(canvas().keyDown(Qt::Key_A, false)) << "other keys go up the chain";
    endEvent();
    EXPECT_EQ(history().undoActionName(), "Move Overlay");
    // Takes back the step to the right alone; y keeps the 0.4875 of the first key press because an
    // event ended between the two.
    history().undo();
    EXPECT_NEAR(item->bounds().y(), 0.5 - 5.0 / 400, 1e-9) << "each key press its own step";
}

// The keyboard reaches every item: Tab into the canvas selects the first (Shift+Tab the last), Tab and Shift+Tab
// step from item to item and say when the focus moves on; Return finds the text box to edit; assistive tools read
// each item by its text or as a picture, with its place.
TEST_F(CanvasFixture, TheKeyboardGoesFromItemToItem) {
    auto text = add(QRectF(0.4, 0.45, 0.2, 0.1));
    text->setTokenString("Reel {{reel}} of the day");
    auto picture = add<XQVanoImageOverlayItem>(QRectF(0.1, 0.2, 0.25, 0.5));
    auto empty = add(QRectF(0.7, 0.7, 0.2, 0.1));
    empty->setTokenString("");
    select({});
    canvas().focusIn(false);
    EXPECT_EQ(selection(), Platform::IndexSet{2}) << "Shift+Tab comes in at the last";
    select({});
    canvas().focusIn(true);
    EXPECT_EQ(selection(), Platform::IndexSet{0}) << "Tab comes in at the first";
    // Coming in backwards would choose item 2 if nothing were selected, so staying at 0 shows that
    // an existing selection wins.
    canvas().focusIn(false);
    EXPECT_EQ(selection(), Platform::IndexSet{0}) << "a selection stays";
    EXPECT_EQ(canvas().textItemForReturn(), text.get());

    // The rows run one after the other, starting from item 0. At either end the call returns false
    // and keeps the selection instead of wrapping round, which lets the focus leave the canvas.
    const struct {
        bool forward;
        bool stays;
        qsizetype selected;
    } steps[] = {{true, true, 1},  {true, true, 2},  {true, false, 2},
                 {false, true, 1}, {false, true, 0}, {false, false, 0}};
    for (const auto& step : steps) {
        EXPECT_EQ(canvas().selectNextItem(step.forward), step.stays);
        EXPECT_EQ(selection(), Platform::IndexSet{step.selected});
    }
    select({0, 1});
    EXPECT_TRUE(canvas().selectNextItem(true)) << "on from the last selected";
    EXPECT_EQ(selection(), Platform::IndexSet{2});
    // A text box without text can still be edited; otherwise an emptied box could not be filled
    // from the keyboard.
    EXPECT_EQ(canvas().textItemForReturn(), empty.get());
    select({1});
    EXPECT_EQ(canvas().textItemForReturn(), nullptr) << "a picture has no text to edit";

    // The token is read out by its display name, so {{reel}} becomes "Reel" between the plain
    // words around it.
    EXPECT_EQ(XQVanoOverlayCanvas::accessibleName(*text), "Reel Reel of the day");
    EXPECT_EQ(XQVanoOverlayCanvas::accessibleName(*picture), "Picture");
    EXPECT_EQ(XQVanoOverlayCanvas::accessibleName(*empty), "Text Box");
    EXPECT_EQ(XQVanoOverlayCanvas::accessibleDescription(*text),
              "Text box at 40 % across and 45 % down, 20 % wide and 10 % high");
    EXPECT_TRUE(XQVanoOverlayCanvas::accessibleDescription(*picture).startsWith("Picture at 10 % across"));
}

TEST_F(CanvasFixture, PropertyChangesAreNamedUndoneAndRedone) {
    auto item = add(QRectF(0.1, 0.1, 0.2, 0.2));
    // Ends the step in which the item was added, so that undoing the colour takes back the colour
    // alone.
    endEvent();
    item->setFontColor(OverlayColor{1, 0, 0, 1});
    endEvent();
    EXPECT_EQ(history().undoActionName(), "Set Text Color");
    history().undo();
    EXPECT_EQ(item->fontColor(), (OverlayColor{1, 1, 1, 1}));
    EXPECT_EQ(history().redoActionName(), "Set Text Color");
    history().redo();
    EXPECT_EQ(item->fontColor(), (OverlayColor{1, 0, 0, 1}));
    struct Case {
        std::function<void()> change;
        const char* name;
    };
    // The changes run in this order on the same item, each in an event of its own. The last one
    // keeps the origin and widens the box from 0.2 to 0.3, which is why it counts as a resize.
    const Case cases[] = {
        {[&] { item->setTextAlignment(2); }, "Set Text Alignment"},
        {[&] { item->setFontName("DejaVu Serif"); }, "Set Font"},
        {[&] {
             item->setBackgroundColor(OverlayColor{0, 0, 0, 0.5f});
         },
         "Set Background Color"},
        {[&] { item->setFontSizePercentage(0.1f); }, "Set Text Size"},
        {[&] { item->setBounds(QRectF(0.1, 0.1, 0.3, 0.2)); }, "Resize Overlay"},
    };
    for (const Case& c : cases) {
        c.change();
        endEvent();
        EXPECT_EQ(history().undoActionName(), c.name);
    }

    // Two pills written back in their places, named "Typing".
    canvas().beginEditingOfTextItem(item.get());
    EXPECT_EQ(canvas().editingItem(), item.get());
    // A pill carries a shown text and a key. Only the key is written back, in double braces, so
    // "Reel Name" comes out as {{reel}}.
    XQAttributedString edited("Reel ");
    edited.append(XQAttributedString::token("Reel Name", "reel"));
    edited.appendText(" take ");
    edited.append(XQAttributedString::token("Take", "take"));
    canvas().textDidEndEditing(edited);
    endEvent();
    EXPECT_EQ(item->tokenString(), "Reel {{reel}} take {{take}}");
    EXPECT_EQ(canvas().editingItem(), nullptr);
    EXPECT_EQ(history().undoActionName(), "Typing");

    // An item that left the list is no longer observed.
    editor_.overlayItemsController().removeObject(item);
    endEvent();
    // Removing the item may itself leave a step, so the history is emptied before the item is
    // changed. The test's own pointer keeps the item alive.
    history().removeAllActions();
    item->setTokenString("gone");
    endEvent();
    EXPECT_FALSE(history().canUndo());
}

TEST_F(CanvasFixture, DoubleClicksEditTextAndRightClicksSelect) {
    auto text = add(QRectF(0.1, 0.1, 0.4, 0.4));                           // 40,20 .. 200,100
    auto image = add<XQVanoImageOverlayItem>(QRectF(0.2, 0.2, 0.4, 0.4));  // 80,40 .. 240,120, over the text
    select({});
    // A double click looks past the picture in front for a text item and returns it to be edited.
    // The caller gets null when there is none, as at 220,110, which lies beyond the text box's end
    // at 200,100.
    EXPECT_EQ(canvas().mouseDown(QPointF(100, 60), false, 2), text.get()) << "the text under the picture";
    canvas().mouseUp();
    EXPECT_TRUE(selection().isEmpty()) << "the selection is unchanged";
    EXPECT_EQ(canvas().mouseDown(QPointF(220, 110), false, 2), nullptr);
    canvas().mouseUp();
    EXPECT_EQ(selection(), Platform::IndexSet({1})) << "a picture alone is selected";

    // Returns the pointer's place as fractions of the canvas: 100 / 400 = 0.25 and 150 / 200 =
    // 0.75.
    EXPECT_EQ(canvas().rightMouseDown(QPointF(100, 150), false), QPointF(0.25, 0.75));
    EXPECT_EQ(selection(), Platform::IndexSet({1})) << "nothing under the pointer: unchanged";
    canvas().rightMouseDown(QPointF(100, 60), false);
    EXPECT_EQ(selection(), Platform::IndexSet({1})) << "the front-most under the pointer";
    select({});
    canvas().rightMouseDown(QPointF(100, 60), true);
    EXPECT_EQ(selection(), Platform::IndexSet({0, 1})) << "with shift, every item under it";
    (void)image;
}

TEST_F(CanvasFixture, DropsAddItemsWithoutUndoSteps) {
    QTemporaryDir folder;
    QStringList files;
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::magenta);
        files << folder.filePath(name);
        ASSERT_TRUE(picture.save(files.last()));
    }
    endEvent();
    history().removeAllActions();
    QString why;
    EXPECT_TRUE(canvas().dropImageFiles(files, &why));
    ASSERT_EQ(canvas().itemsArray().size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QRectF b = canvas().itemsArray()[i]->bounds();
        // The expected values are computed in float and then widened, as the canvas's are. 0.4f is
        // not exactly 0.4, so plain double literals would not compare equal. Each further picture
        // is shifted by 0.02 and 0.01: the third starts at 0.44, 0.47.
        EXPECT_EQ(b, QRectF(double(0.4f + 0.02f * i), double(0.45f + 0.01f * i), double(0.2f), double(0.1f))) << i;
        EXPECT_EQ(canvas().itemsArray()[i]->overlayView(), &canvas());
    }
    EXPECT_FALSE(canvas().dropImageFiles({folder.filePath("none.png")}, &why)) << "no picture: refused";
    EXPECT_TRUE(why.contains("none.png")) << why.toStdString();

    EXPECT_TRUE(canvas().dropMetadataKey("reel"));
    // The cast gives null for anything but a text item, and the ASSERT then ends the test before
    // the pointer is used.
    auto* token = qobject_cast<XQVanoTextOverlayItem*>(canvas().itemsArray().last().get());
    ASSERT_TRUE(token);
    EXPECT_EQ(token->tokenString(), "{{reel}}");
    EXPECT_EQ(token->bounds(), QRectF(XQVanoOverlayCanvas::kDefaultOrigin, XQVanoOverlayCanvas::kTextBoxSize));
    endEvent();
    EXPECT_FALSE(history().canUndo()) << "drops record no step";

    // A key dragged over a text item picks that item for editing.
    select({});
    // The first two pictures, starting at 160,90 and 168,92, also cover this point. The text item
    // was added last, lies in front, and is selected as index 3.
    EXPECT_EQ(canvas().textItemForMetadataDragAt(QPointF(170, 95)), token);
    EXPECT_EQ(selection(), Platform::IndexSet({3}));
    EXPECT_EQ(canvas().textItemForMetadataDragAt(QPointF(5, 5)), nullptr);
}

TEST_F(CanvasFixture, BindingsFollowTheControllerAndReplaceEachOther) {
    auto item = add(QRectF(0, 0, 0.1, 0.1));
    // The test has bound nothing itself: the item reached the canvas through the binding the
    // editor set up.
    EXPECT_EQ(canvas().itemsArray().size(), 1);
    const auto info = canvas().infoForBinding("itemsArray");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->observedObject, &editor_.overlayItemsController());
    EXPECT_EQ(info->observedKeyPath, "arrangedObjects");
    // Bound again: observed once, so one change records one step.
    canvas().bind("itemsArray", &editor_.overlayItemsController(), "arrangedObjects");
    endEvent();
    history().removeAllActions();
    item->setTokenString("once");
    endEvent();
    // If the canvas still observed the item through the earlier binding as well, the change would
    // have been recorded twice and a step would remain after this undo.
    history().undo();
    EXPECT_EQ(item->tokenString(), "");
    EXPECT_FALSE(history().canUndo());
    EXPECT_FALSE(canvas().bind("somethingElse", &editor_.overlayItemsController(), "arrangedObjects"));
    canvas().unbind("itemsArray");
    EXPECT_FALSE(canvas().infoForBinding("itemsArray"));
    // The canvas's selection is written to the controller.
    select({});
    // The selection has a binding of its own, so it still reaches the controller after the items
    // were unbound.
    canvas().setSelectionIndexes({0});
    EXPECT_EQ(selection(), Platform::IndexSet({0}));
}

}  // namespace
