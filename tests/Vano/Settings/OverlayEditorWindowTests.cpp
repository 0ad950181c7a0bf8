// The overlay editor's window offscreen: its controls named for assistive tools, the canvas in the frame's
// proportions, a press-drag-release on the canvas as one undo step, in-place editing with pills written back,
// the context menu, and drops (token data only from this program, picture files from anywhere).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QUrl>
#include <cmath>

#include "TLVDesignSystem/Appearance.h"
#include "Vano/Settings/Core/XQTokenPasteboard.h"
#include "Vano/Settings/Core/XQTokenTextDocument.h"
#include "Vano/Settings/XQMetadataDragView.h"
#include "Vano/Settings/XQTokenTextEditor.h"
#include "Vano/Settings/XQVanoOverlayEditorWindow.h"
#include "Vano/Settings/XQVanoOverlayView.h"
#include "tests/support/Palettes.h"
#include "tests/support/Screenshot.h"

namespace {

using XQVKTranscode::OverlayColor;

// Lets posted events and the layouts they cause run before a test measures anything. One pass may
// post more work, such as a resize followed by a repaint, so there are five, each limited to about
// 10 ms and ending sooner once the queue is empty.
void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Red rises from left to right and blue from top to bottom while green stays at 96, so a flipped
// or shifted picture can be told from a correct one. The division is by the size and not by size -
// 1, so full 255 is not reached: at width 160 the last column has 255 * 159 / 160 = 253.
QImage gradient(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(255 * x / width, 96, 255 * y / height));
    return image;
}

// The tests rely on this order and these places: the text is item 0, at the bottom of the stack,
// and the picture is item 1. As fractions of the canvas the text covers 0.06 to 0.48 across and
// 0.08 to 0.22 down, the picture 0.6 to 0.9 across and 0.5 to 0.9 down. Points such as (0.25, 0.5)
// and (0.3, 0.6) hit neither; moving a box means checking the points the tests press.
QVariantList sampleOverlays() {
    return {QVariantMap{{"overlayType", "textOverlay"},
                        {"bounds", "{{0.06, 0.08}, {0.42, 0.14}}"},
                        {"tokenString", "Reel {{reel}} take {{take}}"},
                        {"fontName", "DejaVu Sans"},
                        {"fontColor", "rgba(1.000000,1.000000,1.000000,1.000000)"},
                        {"backgroundColor", "rgba(0.100000,0.100000,0.400000,0.800000)"},
                        {"textAlignment", 0},
                        {"fontSizePercentage", 0.05f}},
            QVariantMap{{"overlayType", "imageOverlay"},
                        {"bounds", "{{0.6, 0.5}, {0.3, 0.4}}"},
                        {"image", QString::fromLatin1(XQVKTranscode::pngDataForImage(gradient(160, 90)).toBase64())}}};
}

// Delivers the event synchronously, so its handler has finished when this returns and the event
// may live on the stack. The position is relative to the target.
void send(QWidget* target, QEvent::Type type, const QPointF& at, Qt::MouseButton button,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Qt reports in buttons() what is still held after the event, so a release has none, while a
    // press or a move has the given button down.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, modifiers);
    QApplication::sendEvent(target, &event);
}

// Gives each test its own shown window with the two sample overlays, so selection, undo steps and
// edits do not carry over from one test to the next.
class EditorWindowFixture : public ::testing::Test {
protected:
    // The window must be shown and settled before a test starts: pointOf() and the expected
    // distances use the canvas's size, which the layout has to have set by then.
    void SetUp() override {
        window_ = std::make_unique<XQVanoOverlayEditorWindow>();
        window_->setOutputFrame({QSizeF(1920, 1080), {}});
        window_->loadOverlayItemsDescription(sampleOverlays());
        window_->showWindow();
        settle();
    }
    XQVanoOverlayView& view() { return *window_->overlayView(); }
    XQVanoOverlayEditorWindowController& editor() { return window_->controller(); }
    // Turns fractions of the canvas, the unit of an item's bounds, into widget coordinates. It
    // reads the size at the time of the call, so a point taken before a resize no longer fits
    // afterwards.
    QPointF pointOf(const QPointF& normalised) {
        return QPointF(normalised.x() * view().width(), normalised.y() * view().height());
    }
    std::unique_ptr<XQVanoOverlayEditorWindow> window_;
};

TEST_F(EditorWindowFixture, ControlsAreNamedAndTheCanvasKeepsTheFramesProportions) {
    // The tolerance allows for sides in whole pixels: 640 × 359 gives 1.783 where 16:9 is 1.778.
    EXPECT_NEAR(double(view().width()) / view().height(), 16.0 / 9.0, 0.02);
    for (QWidget* control : window_->findChildren<QWidget*>()) {
        // The canvas is none of the three control classes, so it is added by address; labels and
        // plain containers need no name here.
        const bool reachable = qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control) ||
                               qobject_cast<QAbstractSpinBox*>(control) || control == &view();
        if (reachable) {
            EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
        }
    }
    // The alignment control's segments carry the codes 0, 2, 1.
    QButtonGroup* alignment = window_->alignmentControl();
    // buttons() goes by the order in which the segments were added, whereas button(n) further down
    // looks up the code. So button(2) is the middle segment, not the third.
    EXPECT_EQ(alignment->id(alignment->buttons()[0]), 0);
    EXPECT_EQ(alignment->id(alignment->buttons()[1]), 2);
    EXPECT_EQ(alignment->id(alignment->buttons()[2]), 1);
    // The text item selected: its controls show it; the stacking buttons follow the selection.
    editor().overlayItemsController().setSelectionIndexes({0});
    settle();
    auto* font = window_->findChild<QComboBox*>("fontMenu");
    ASSERT_TRUE(font);
    EXPECT_EQ(font->currentText(), "DejaVu Sans");
    EXPECT_TRUE(alignment->button(0)->isChecked());
    // Item 0 has nothing beneath it and the picture above it, so it can go forward but not
    // backward.
    EXPECT_FALSE(window_->findChild<QAbstractButton*>("moveBackwardButton")->isEnabled());
    EXPECT_TRUE(window_->findChild<QAbstractButton*>("moveForwardButton")->isEnabled());
    // A click has to reach the model as well as the control: the selected item takes the code 2,
    // under an undo step of its own.
    alignment->button(2)->click();
    auto* text = qobject_cast<XQVanoTextOverlayItem*>(editor().overlayItems()[0].get());
    EXPECT_EQ(text->textAlignment(), 2);
    EXPECT_EQ(editor().undoManager().undoActionName(), "Set Text Alignment");
    EXPECT_FALSE(TestSupport::keepScreenshot(*window_, "overlay-editor").isEmpty());

    // A 4:3 output: the canvas follows at once, and a note is shown only while the pane gives one.
    EXPECT_FALSE(window_->frameNote()->isVisible());
    window_->setOutputFrame({QSizeF(1440, 1080), QStringLiteral("The clips' frames differ in shape.")});
    settle();
    EXPECT_NEAR(double(view().width()) / view().height(), 4.0 / 3.0, 0.02);
    EXPECT_TRUE(window_->frameNote()->isVisible());
    window_->setOutputFrame({QSizeF(1080, 1920), {}});
    settle();
    EXPECT_NEAR(double(view().width()) / view().height(), 9.0 / 16.0, 0.02);
    EXPECT_FALSE(window_->frameNote()->isVisible());
}

// In the dark look the chosen alignment stands out from the others, and the selection's outline from the frame.
TEST_F(EditorWindowFixture, TheSelectionAndTheChosenAlignmentStandOutInTheDarkLook) {
    // Set after SetUp() has shown the window, so a window already on screen has to take up the new
    // colours. It stays in scope until the grab has been made.
    const TestSupport::ScopedApplicationPalette dark(TLVDesignSystem::darkPalette());
    editor().overlayItemsController().setSelectionIndexes({0});
    settle();
    const QImage shown = window_->grab().toImage();
    // The grab covers the whole window, so a widget's own point is first mapped to the window.
    // This expects one image pixel per widget unit.
    const auto at = [&](QWidget* widget, QPoint point) {
        return shown.pixelColor(widget->mapTo(window_.get(), point));
    };
    // The sum over three channels runs from 0 to 765, so the limit of 120 below equals, for
    // instance, 40 in each channel.
    const auto distance = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    QAbstractButton* left = window_->alignmentControl()->button(0);
    QAbstractButton* centre = window_->alignmentControl()->button(2);
    ASSERT_TRUE(left->isChecked());
    // The same offset is read in both segments, so that the chosen state accounts for the
    // difference.
    const QPoint inside(4, left->height() / 2);
    EXPECT_GT(distance(at(left, inside), at(centre, inside)), 120) << "the chosen segment";
    // Just outside the selected box's outline: the light edge, far from the dark frame around it.
    const QRectF box = view().canvas().canvasRectForItem(*editor().overlayItems()[0]);
    // The pixel row directly above the box: for a top of 28.8 this is floor(28.8) - 1 = 27. The
    // comparison colour is taken at row 20, which needs a box at least 8 pixels below the canvas's
    // top.
    const QPoint edge(int(box.center().x()), int(std::floor(box.top())) - 1);
    const QColor frame = at(&view(), QPoint(int(box.center().x()), int(box.top()) - 8));
    EXPECT_GT(distance(at(&view(), edge), frame), 300) << "the outline's edge";
}

TEST_F(EditorWindowFixture, ADragOnTheCanvasIsOneStep) {
    // Starts from an empty undo stack, so the step named and undone below can come from nothing
    // but this drag.
    editor().undoManager().removeAllActions();
    const QRectF before = editor().overlayItems()[1]->bounds();
    // The centre of the picture's box, 0.6 + 0.3 / 2 and 0.5 + 0.4 / 2, far from its corners, so
    // the press moves the box and does not resize it.
    const QPointF start = pointOf(QPointF(0.75, 0.7));
    send(&view(), QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Each offset is measured from the press, not from the previous move. The fifth is (-20, -10),
    // where the release also lies, so the release adds no distance.
    for (int step = 1; step <= 5; ++step)
        send(&view(), QEvent::MouseMove, start + QPointF(-4 * step, -2 * step), Qt::LeftButton);
    send(&view(), QEvent::MouseButtonRelease, start + QPointF(-20, -10), Qt::LeftButton);
    settle();
    const QRectF after = editor().overlayItems()[1]->bounds();
    EXPECT_NEAR(after.x(), before.x() - 20.0 / view().width(), 1e-6);
    EXPECT_NEAR(after.y(), before.y() - 10.0 / view().height(), 1e-6);
    EXPECT_EQ(editor().undoManager().undoActionName(), "Move Overlay");
    // One undo must bring back the box from before the press. Had each move been a step, this
    // would take back just the last (-4, -2).
    editor().undoManager().undo();
    EXPECT_EQ(editor().overlayItems()[1]->bounds(), before);
    // The delete key reaches the window and deletes the selection.
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    // The press selected the picture and the undo left a selection, so there is something to
    // delete. Qt passes a key event the canvas ignores on to its parents.
    QApplication::sendEvent(&view(), &backspace);
    EXPECT_EQ(editor().overlayItems().size(), 1);
}

TEST_F(EditorWindowFixture, InPlaceEditingWritesPillsBackAsTokens) {
    auto* text = qobject_cast<XQVanoTextOverlayItem*>(editor().overlayItems()[0].get());
    const QPointF inside = pointOf(QPointF(0.1, 0.12));
    // The order Qt uses for a real double click: the second press arrives as a double-click event,
    // and each of the two has its release.
    send(&view(), QEvent::MouseButtonPress, inside, Qt::LeftButton);
    send(&view(), QEvent::MouseButtonRelease, inside, Qt::LeftButton);
    send(&view(), QEvent::MouseButtonDblClick, inside, Qt::LeftButton);
    send(&view(), QEvent::MouseButtonRelease, inside, Qt::LeftButton);
    XQTokenTextEditor* field = view().fieldEditor();
    ASSERT_TRUE(field->isVisible());
    EXPECT_EQ(view().canvas().editingItem(), text);
    const XQAttributedString shown = XQTokenText::attributedString(*field->document());
    // "Reel {{reel}} take {{take}}" splits into "Reel ", the reel pill, " take " and the take
    // pill; the run at index 1 is therefore the first pill.
    ASSERT_EQ(shown.runs().size(), 4) << "text, pill, text, pill";
    EXPECT_EQ(shown.runs()[1].key, "reel");
    // characterCount() includes the paragraph separator that ends the document, which a selection
    // of all the text does not contain.
    EXPECT_EQ(field->textCursor().selectedText().size(), field->document()->characterCount() - 1) << "all selected";
    EXPECT_FALSE(TestSupport::keepScreenshot(*window_, "overlay-editor-editing").isEmpty());

    // A second cursor, starting at position 0. Inserting through the field's own cursor would
    // replace the text, since all of it is selected.
    QTextCursor cursor(field->document());
    cursor.insertText(QStringLiteral("Roll "));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    settle();
    EXPECT_FALSE(field->isVisible());
    // Return ends the edit and writes the text back: the pills become their {{key}} form again,
    // and the item is the same object as before the edit.
    EXPECT_EQ(text->tokenString(), "Roll Reel {{reel}} take {{take}}");
    EXPECT_EQ(editor().undoManager().undoActionName(), "Typing");
}

// Assistive tools find the canvas's items as its children (role, name, place), follow them as the list changes, and
// the keyboard reaches them: Tab from item to item, Return to edit a text box.
TEST_F(EditorWindowFixture, TheCanvasItemsAreAccessibleChildren) {
    QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(&view());
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->role(), QAccessible::Canvas);
    EXPECT_EQ(canvas->text(QAccessible::Name), "Overlay Canvas");
    ASSERT_GE(canvas->childCount(), 2);
    // The items come first among the children and the widgets after them, so indexes 0 and 1 match
    // the overlay list. The number of widgets is kept to check the count after a deletion.
    const int widgets = canvas->childCount() - 2;  // the in-place editor
    QAccessibleInterface* text = canvas->child(0);
    QAccessibleInterface* picture = canvas->child(1);
    ASSERT_TRUE(text && picture);
    EXPECT_EQ(text->role(), QAccessible::StaticText);
    // The pill is read by its display name, so the typed "Reel " is followed by "Reel" and not by
    // the braces and key.
    EXPECT_TRUE(text->text(QAccessible::Name).startsWith("Reel Reel take "))
        << text->text(QAccessible::Name).toStdString();
    EXPECT_TRUE(text->text(QAccessible::Description).startsWith("Text box at 6 % across and 8 % down"));
    EXPECT_EQ(picture->role(), QAccessible::Graphic);
    EXPECT_EQ(picture->text(QAccessible::Name), "Picture");
    EXPECT_EQ(picture->parent(), canvas);
    EXPECT_EQ(canvas->indexOfChild(picture), 1);
    const QRect placed = view().canvas().canvasRectForItem(*editor().overlayItems()[1]).toAlignedRect();
    // Accessible rectangles are in screen coordinates and whole pixels, hence the mapping and the
    // rounding outwards to the rectangle that encloses the box.
    EXPECT_EQ(picture->rect(), QRect(view().mapToGlobal(placed.topLeft()), placed.size()));
    EXPECT_EQ(canvas->childAt(picture->rect().center().x(), picture->rect().center().y()), picture);
    editor().overlayItemsController().setSelectionIndexes({1});
    EXPECT_TRUE(picture->state().selected);
    EXPECT_FALSE(text->state().selected);

    // Tab comes in at the selection and steps on; after the last item it leaves the canvas.
    view().setFocus(Qt::TabFocusReason);
    // Looks up the focused widget at each press, because focus moves during the test: Return opens
    // the in-place editor, and the Escape after it has to go there and not to the canvas.
    const auto key = [this](int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, code, modifiers);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &view(), &press);
        settle();
    };
    // The selection is at item 1, the last, so a step forward would leave the canvas. The step
    // back goes to item 0 and keeps the focus inside.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(editor().overlayItemsController().selectionIndexes(), Platform::IndexSet{0});
    ASSERT_EQ(QApplication::focusWidget(), &view());
    EXPECT_EQ(canvas->focusChild(), text);
    EXPECT_TRUE(text->state().focused);
    key(Qt::Key_Return);
    EXPECT_TRUE(view().fieldEditor()->isVisible()) << "Return edits the text box";
    key(Qt::Key_Escape);
    EXPECT_FALSE(view().fieldEditor()->isVisible());

    // A deleted item leaves the canvas's children; the other keeps its interface.
    editor().deleteOverlays({editor().overlayItems()[0]});
    EXPECT_EQ(canvas->childCount(), 1 + widgets);
    EXPECT_EQ(canvas->child(0), picture);
    EXPECT_EQ(canvas->indexOfChild(picture), 0);
}

TEST_F(EditorWindowFixture, ContextMenuCommands) {
    // With nothing selected and the click on an empty spot, the four stacking commands have no
    // item to act on and are off.
    editor().overlayItemsController().setSelectionIndexes({});
    // Rounded to whole pixels, which is why the new box is compared with this point divided by the
    // canvas's size and not with 0.25 and 0.5.
    const QPoint empty = pointOf(QPointF(0.25, 0.5)).toPoint();
    std::unique_ptr<QMenu> menu(view().buildContextMenu(empty, false));
    QStringList titles;
    for (QAction* action : menu->actions())
        titles << (action->isSeparator() ? "-" : action->text() + (action->isEnabled() ? "" : " (off)"));
    EXPECT_EQ(titles,
              (QStringList{"New Text Item", "New Image Item...", "New Metadata Item", "-", "Bring to Front (off)",
                           "Bring Forward (off)", "Send Backward (off)", "Send to Back (off)"}));
    // The menu is never opened; triggering the action runs its command with the position given
    // when the menu was built. The new box goes on top, as item 2.
    menu->actions()[0]->trigger();
    const QRectF made = editor().overlayItems().last()->bounds();
    EXPECT_NEAR(made.x(), double(empty.x()) / view().width(), 1e-9) << "the box's top-left corner at the click";
    EXPECT_NEAR(made.y(), double(empty.y()) / view().height(), 1e-9);
    // Over the picture: it is selected, and the top-most item cannot come forward.
    std::unique_ptr<QMenu> over(view().buildContextMenu(pointOf(QPointF(0.75, 0.55)).toPoint(), false));
    // The picture now lies between the text below and the new box above, so it can move either
    // way. Action indexes count the separator at 3, which makes 4 "Bring to Front".
    EXPECT_EQ(editor().overlayItemsController().selectionIndexes(), Platform::IndexSet({1}));
    EXPECT_TRUE(over->actions()[5]->isEnabled()) << "Bring Forward";
    EXPECT_TRUE(over->actions()[6]->isEnabled()) << "Send Backward";
    over->actions()[4]->trigger();
    // The std::string makes this a comparison of characters; two C strings would be compared by
    // address.
    EXPECT_EQ(editor().overlayItems().last()->metaObject()->className(), std::string("XQVanoImageOverlayItem"));
}

TEST_F(EditorWindowFixture, DropsOfKeysFromThisProgramAndOfPictureFiles) {
    XQMetadataDragView tag;
    tag.setDisplayString("Scene");
    tag.setKeyString("scene");
    std::unique_ptr<QMimeData> key(tag.makeMimeData());
    const QPointF empty = pointOf(QPointF(0.3, 0.6));
    const qsizetype before = editor().overlayItems().size();

    // An event built by hand belongs to no drag in progress, so its source() is null, just as for
    // a drag that began in another program.
    QDragEnterEvent foreign(empty.toPoint(), Qt::CopyAction, key.get(), Qt::NoButton, {});
    QApplication::sendEvent(&view(), &foreign);
    EXPECT_FALSE(foreign.isAccepted()) << "token data from another program";
    // The drop is sent although the enter was refused, to show that the drop handler checks the
    // source itself.
    QDropEvent foreignDrop(empty, Qt::CopyAction, key.get(), Qt::NoButton, {});
    QApplication::sendEvent(&view(), &foreignDrop);
    EXPECT_FALSE(foreignDrop.isAccepted());
    EXPECT_EQ(editor().overlayItems().size(), before);

    // From this program: only a drag in progress has a source, so the key is dropped through the canvas's rules
    // as the widget hands it on (the drag itself is shown under a display).
    EXPECT_TRUE(view().canvas().dropMetadataKey("scene"));
    EXPECT_EQ(editor().overlayItems().size(), before + 1);

    QTemporaryDir folder;
    const QString file = folder.filePath("logo.png");
    ASSERT_TRUE(gradient(40, 20).save(file));
    QMimeData files;
    // One file that exists and one that does not: the good one must still be added, so the count
    // ends at before + 2, the key's box and one picture.
    files.setUrls({QUrl::fromLocalFile(file), QUrl::fromLocalFile(folder.filePath("missing.png"))});
    QDragEnterEvent enter(empty.toPoint(), Qt::CopyAction, &files, Qt::NoButton, {});
    QApplication::sendEvent(&view(), &enter);
    EXPECT_TRUE(enter.isAccepted()) << "files from anywhere";
    QDropEvent drop(empty, Qt::CopyAction, &files, Qt::NoButton, {});
    QApplication::sendEvent(&view(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_EQ(editor().overlayItems().size(), before + 2);
    // A dropped picture file starts at the default origin, not under the pointer at (0.3, 0.6).
    EXPECT_EQ(editor().overlayItems().last()->bounds().topLeft(), XQVanoOverlayCanvas::kDefaultOrigin);
    ASSERT_TRUE(editor().alerts()->details()) << "the missing file is named";
    EXPECT_TRUE(editor().alerts()->details()->message().contains("missing.png"));
    // Clears the alert, so none is still set when the window is destroyed.
    editor().alerts()->setDetails(std::nullopt);
}

}  // namespace
