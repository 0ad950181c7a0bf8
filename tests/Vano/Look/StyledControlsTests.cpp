// The styled text field, text view, slider and image button offscreen, in the shipped style sheet's look, and
// window centring on the offscreen screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTextCursor>
#include <memory>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Vano/Look/Core/XQDrawingGeometry.h"
#include "Vano/Look/XQStyledSliderCell.h"
#include "Vano/Look/XQStyledTextField.h"
#include "Vano/Look/XQStyledTextView.h"
#include "Vano/Look/XQTransparentButtonCell.h"
#include "Vano/Look/XQWindowNiceCenter.h"
#include "tests/Vano/Look/LookTestSupport.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

using LookTests::pixel;
using LookTests::showsColor;

namespace {

// Levels 0.2, 0.4 and 0.6 come out as exactly 51, 102 and 153 of 255, so the slider test can
// compare these colours with 8-bit pixels by plain equality, with no tolerance.
QColor grey(qreal level) { return QColor::fromRgbF(float(level), float(level), float(level)); }

// A field of 200 x 24 showing "Sample" on a dark window, shown, so it can take focus.
struct FieldOnWindow {
    FieldOnWindow() {
        window.resize(240, 60);
        QPalette dark = window.palette();
        dark.setColor(QPalette::Window, QColor(30, 31, 34));
        window.setPalette(dark);
        field = new XQStyledTextField(&window);
        field->setGeometry(20, 18, 200, 24);
        field->setText(QStringLiteral("Sample"));
        // A second place for the focus: giving it to this field is how the test ends editing in
        // the first. It covers y 0 to 9, clear of the field that starts at y 18.
        other = new XQStyledTextField(&window);
        other->setGeometry(20, 0, 10, 10);
        window.show();
        // A widget has the keyboard focus only inside the active window, so a later setFocus()
        // depends on this call.
        window.activateWindow();
    }
    // The grab holds the field alone, so probe coordinates count from the field's own corner: y 23
    // is its bottom row, x 199 its last column.
    QImage picture() const { return field->grab().toImage(); }

    // Owns both fields as their parent; the raw pointers below are valid for as long as this
    // window lives and must not be deleted.
    QWidget window;
    XQStyledTextField* field = nullptr;
    XQStyledTextField* other = nullptr;
};

}  // namespace

// One field goes through all the steps, so each step depends on the state the one before it left:
// bezel and enabled state, then override colour, then focus.
TEST(StyledTextField, UnderlineTitleColoursAndTheEditorsLook) {
    FieldOnWindow shown;
    XQStyledTextField& field = *shown.field;
    const XQStyledTextFieldCell& cell = field.cell();
    const QColor border = cell.borderColor();
    const QColor enabledText = cell.text().foregroundColor;
    const QColor disabledText = cell.text_disabled().foregroundColor;
    // The checks below would mean little with unset colours, as an invalid border could pass every
    // "not the border" comparison; hence the test stops here.
    ASSERT_TRUE(border.isValid() && enabledText.isValid() && disabledText.isValid()) << "the sheet styles fields";
    EXPECT_TRUE(field.isBezeled());
    EXPECT_EQ(field.font(), *cell.text().font);

    // The underline along the bottom edge, its ends turned up: only when bezeled and enabled.
    const QRect bottomRow(0, 23, 200, 1);
    // The last of the four rounds leaves the field plain and disabled, which is why both
    // properties are set again after the loop.
    for (const bool bezeled : {true, false}) {
        for (const bool enabled : {true, false}) {
            SCOPED_TRACE(testing::Message() << (bezeled ? "bezeled" : "plain") << (enabled ? " enabled" : " disabled"));
            field.setBezeled(bezeled);
            field.setEnabled(enabled);
            const QImage picture = shown.picture();
            // Comparing the match with the flags tests both directions: the border colour must be
            // there when bezeled and enabled, and absent in the other three cases.
            EXPECT_EQ(pixel(picture, 100, 23) == border, bezeled && enabled);
            EXPECT_EQ(pixel(picture, 0, 21) == border, bezeled && enabled);
            EXPECT_EQ(pixel(picture, 199, 21) == border, bezeled && enabled);
            // Two rows above the underline only the end columns 0 and 199 carry the border colour;
            // the middle of that row must not, or the line would be too thick.
            EXPECT_NE(pixel(picture, 100, 21), border);
            // The strip stops at y 19, above the underline and its turned-up ends. Together the
            // two checks also demand that the enabled and disabled colours differ.
            EXPECT_EQ(showsColor(picture, QRect(0, 0, 200, 20), enabledText), enabled);
            EXPECT_EQ(showsColor(picture, QRect(0, 0, 200, 20), disabledText), !enabled);
        }
    }
    field.setBezeled(true);
    field.setEnabled(true);
    TestSupport::keepScreenshot(shown.window, QStringLiteral("text-field"));

    // An override colour wins over "text", enabled or not, until it is cleared.
    const QColor red(220, 30, 30);
    field.setOverrideColor(red);
    field.update();
    EXPECT_TRUE(showsColor(shown.picture(), QRect(0, 0, 200, 20), red));
    EXPECT_FALSE(showsColor(shown.picture(), QRect(0, 0, 200, 20), enabledText));

    // Being edited, the cell draws its background and underline but no title: Qt draws the text in the
    // cell's colour (not the override), with a white caret.
    field.setFocus();
    // Focus may arrive only once events have run, so the test waits for it instead of reading the
    // state at once.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return field.hasFocus(); }));
    // Puts the caret between "Sam" and "ple" with nothing selected, so the picture shows plain
    // text and a caret.
    field.setCursorPosition(3);
    const QImage editing = shown.picture();
    EXPECT_TRUE(field.isBeingEdited());
    EXPECT_FALSE(showsColor(editing, QRect(0, 0, 200, 20), red));
    EXPECT_TRUE(showsColor(editing, QRect(0, 0, 200, 20), enabledText));
    EXPECT_TRUE(showsColor(editing, QRect(0, 0, 200, 20), Qt::white));
    EXPECT_EQ(pixel(editing, 100, 23), border);
    // Selected text keeps the colour of unselected text; only the grey behind it marks the
    // selection.
    EXPECT_EQ(field.palette().color(QPalette::HighlightedText), enabledText);
    EXPECT_EQ(field.palette().color(QPalette::Highlight), QColor(85, 85, 85));
    TestSupport::keepScreenshot(shown.window, QStringLiteral("text-field-editing"));
    shown.other->setFocus();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !field.hasFocus(); }));
    // An invalid colour stands for "no override"; the title then returns to the colour of the
    // enabled text.
    field.setOverrideColor(QColor());
    field.update();
    EXPECT_TRUE(showsColor(shown.picture(), QRect(0, 0, 200, 20), enabledText));

    // A copied cell keeps the plain state, not the style: no "text_disabled", no override colour.
    field.setOverrideColor(red);
    field.grab();  // the cell learns the title when it draws
    // The caller owns the copy. Title, font, text colour, bezel and background must match the
    // source, while both attribute sets equal default-constructed ones and the override and border
    // colours are invalid.
    const std::unique_ptr<XQStyledTextFieldCell> copy = field.cell().copy();
    EXPECT_EQ(copy->title(), QStringLiteral("Sample"));
    EXPECT_EQ(copy->font(), cell.font());
    EXPECT_EQ(copy->textColor(), cell.textColor());
    EXPECT_TRUE(copy->isBezeled());
    EXPECT_TRUE(copy->drawsBackground());
    EXPECT_EQ(copy->backgroundColor(), cell.backgroundColor());
    EXPECT_EQ(copy->text_disabled(), XQTextAttributes());
    EXPECT_EQ(copy->text(), XQTextAttributes());
    EXPECT_FALSE(copy->overrideColor().isValid());
    EXPECT_FALSE(copy->borderColor().isValid());

    // A disabled title is logged with its attributes from logging level 7 on.
    XQStyledTextFieldCell disabled;
    disabled.awakeFromNib();
    disabled.setTitle(QStringLiteral("Off"));
    disabled.setEnabled(false);
    // Draws the cell at a given logging level and returns all that reached stderr meanwhile. The
    // level is global, so it is put back before returning, and each capture is closed by reading
    // it, as a second one cannot start while the first is open.
    const auto logOfDrawing = [&](unsigned level) {
        const unsigned saved = PLXLogging::logLevel();
        PLXLogging::setLogLevel(level);
        QImage picture(100, 24, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&picture);
        testing::internal::CaptureStderr();
        disabled.drawWithFrame(painter, QRectF(0, 0, 100, 24), QRectF(2, 4, 96, 16), false);
        PLXLogging::setLogLevel(saved);
        return QString::fromStdString(testing::internal::GetCapturedStderr());
    };
    // Level 6 is the last silent one. The whole of stderr must be empty, so a message from
    // elsewhere during the drawing fails this too.
    EXPECT_EQ(logOfDrawing(6), "");
    const QString log = logOfDrawing(7);
    // The prefix is matched literally, number included, and the colour in the #aarrggbb form that
    // HexArgb yields.
    EXPECT_TRUE(log.contains(QStringLiteral("[XQStyledTextFieldCell:97] text_disabled = {")) &&
                log.contains(disabledText.name(QColor::HexArgb)))
        << log.toStdString();
}

TEST(StyledTextView, TypesWithTextWhateverTypingFormatWasSet) {
    XQStyledTextView view;
    view.resize(200, 80);
    // Kept from before the typing, as the reference for the typed characters and for
    // typingAttributes() at the end.
    const XQTextAttributes text = view.text();
    ASSERT_TRUE(text.foregroundColor.isValid() && text.font);
    EXPECT_EQ(view.palette().color(QPalette::Base), view.backgroundColor());
    EXPECT_EQ(view.palette().color(QPalette::Highlight), view.text_selected().backgroundColor);
    EXPECT_EQ(view.palette().color(QPalette::HighlightedText), view.text_selected().foregroundColor);

    // Differs from the view's own look in colour, weight and background; each of the three is
    // checked on the typed characters.
    QTextCharFormat other;
    other.setForeground(Qt::red);
    other.setFontWeight(QFont::Bold);
    other.setBackground(Qt::yellow);
    view.setCurrentCharFormat(other);
    view.show();
    for (const char* key : {"a", "b"}) {
        // The inserted character comes from the event's text, not its key code, so Key_A serves
        // for "b" as well.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString::fromLatin1(key));
        QApplication::sendEvent(&view, &press);
        // Set again after each key, so the second character meets the foreign format too, and
        // typingAttributes() is read while it is the current one.
        view.setCurrentCharFormat(other);
    }
    ASSERT_EQ(view.toPlainText(), QStringLiteral("ab"));
    // A cursor reports the format of the character before it: position 1 reads "a", position 2
    // reads "b". Position 0 has none before it.
    for (int position : {1, 2}) {
        QTextCursor cursor(view.document());
        cursor.setPosition(position);
        const QTextCharFormat typed = cursor.charFormat();
        EXPECT_EQ(typed.foreground().color(), text.foregroundColor) << position;
        EXPECT_EQ(typed.font().pixelSize(), text.font->pixelSize());
        EXPECT_NE(typed.fontWeight(), QFont::Bold);
        EXPECT_FALSE(typed.hasProperty(QTextFormat::BackgroundBrush));
    }
    EXPECT_EQ(view.typingAttributes(), text);

    // A caret colour of its own hides Qt's caret (drawn in the text colour) for the view's.
    EXPECT_GT(view.cursorWidth(), 0);
    view.setInsertionPointColor(QColor(0, 200, 0));
    EXPECT_EQ(view.cursorWidth(), 0);
    view.setInsertionPointColor(text.foregroundColor);
    EXPECT_GT(view.cursorWidth(), 0);
}

TEST(StyledSlider, KnobAndBarGreysEnabledAndDisabled) {
    QWidget window;
    window.resize(240, 60);
    auto* slider = new XQStyledSliderCell(&window);
    slider->setGeometry(20, 15, 200, 30);
    slider->setRange(0, 100);
    slider->setValue(70);
    window.show();
    const QRectF knob = styledSliderKnobRect(slider->knobRect());
    const QRectF bar = alignRectForDrawing(styledSliderBarRect(slider->trackRect()), kXQAlignAllEdgesInward);
    // The bar is probed 10 points from its left end; this keeps the knob at least another 10 away
    // from that point.
    ASSERT_LT(bar.left() + 20, knob.left());
    const QPoint knobCentre = knob.center().toPoint();
    const QPoint barPoint(int(bar.left()) + 10, int(bar.center().y()));
    // Just outside the knob's lower right corner, where only the shadow can make a difference.
    const QPoint shadowPoint(int(knob.right()) + 1, int(knob.bottom()) + 1);

    QImage enabled = slider->grab().toImage();
    EXPECT_EQ(pixel(enabled, knobCentre.x(), knobCentre.y()), grey(0.6));
    EXPECT_EQ(pixel(enabled, barPoint.x(), barPoint.y()), grey(0.4));
    TestSupport::keepScreenshot(window, QStringLiteral("slider-enabled"));
    slider->setEnabled(false);
    QImage disabled = slider->grab().toImage();
    EXPECT_EQ(pixel(disabled, knobCentre.x(), knobCentre.y()), grey(0.2));
    EXPECT_EQ(pixel(disabled, barPoint.x(), barPoint.y()), grey(0.2));
    // The shadow falls down and to the right, and only while enabled.
    EXPECT_LT(pixel(enabled, shadowPoint.x(), shadowPoint.y()).lightness(),
              pixel(disabled, shadowPoint.x(), shadowPoint.y()).lightness());
    // The opposite corner looks the same in both states, so the shadow does not reach up and to
    // the left.
    EXPECT_EQ(pixel(enabled, int(knob.left()) - 2, int(knob.top()) - 2),
              pixel(disabled, int(knob.left()) - 2, int(knob.top()) - 2));
}

TEST(TransparentButton, DrawsOnlyItsImageFittedAndNothingForAnEmptyOne) {
    QImage wide(100, 50, QImage::Format_ARGB32_Premultiplied);
    wide.fill(Qt::red);
    XQTransparentButtonCell button;
    button.resize(40, 40);
    button.setIcon(QIcon(QPixmap::fromImage(wide)));
    // The icon size is the image's full size, larger than the button, so the fitting into 40 x 40
    // is left to the button.
    button.setIconSize(QSize(100, 50));
    QImage picture(40, 40, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    // Empty render flags leave out the window background, which would otherwise fill the picture
    // and spoil the alpha checks.
    button.render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
    // The 100 x 50 image is scaled by 0.4, the smaller of 40/100 and 40/50, to 40 x 20 and
    // centred, so it covers y 10 to 29: rows 11 and 20 are red, 8 and 31 stay clear.
    EXPECT_EQ(pixel(picture, 20, 20), QColor(Qt::red));
    EXPECT_EQ(pixel(picture, 20, 11), QColor(Qt::red));
    EXPECT_EQ(pixel(picture, 20, 8).alpha(), 0);
    EXPECT_EQ(pixel(picture, 20, 31).alpha(), 0);

    QImage empty = picture;
    empty.fill(Qt::transparent);
    QPainter painter(&empty);
    button.drawImage(painter, QImage(0, 10, QImage::Format_ARGB32_Premultiplied), QRectF());
    button.drawImage(painter, QImage(), QRectF());
    // Painting has to end before the image's pixels are read.
    painter.end();
    EXPECT_FALSE(LookTests::anyPixel(empty, empty.rect(), [](const QColor& c) { return c.alpha() > 0; }));
    EXPECT_EQ(XQTransparentButtonCell::resizedRectForContentInBounds(QSizeF(100, 50), QRectF(0, 0, 40, 40)),
              QRectF(0, 10, 40, 20));
}

TEST(CenterWindowNice, CentresOnTheScreenAndShrinksAWindowMuchLargerThanIt) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Leaves the 500 x 400 frame more than 40 points smaller than the screen each way, so the
    // first case tests centring without any shrinking.
    ASSERT_GT(available.width(), 540);
    ASSERT_GT(available.height(), 440);
    // Frames are what is placed: the window's size is set so that its frame has the size asked for.
    const auto showWithFrame = [](QWidget& window, QSize frame) {
        // Shown first, because the size of the window's decorations is known only then; resize()
        // sets the size without them.
        window.show();
        const QSize decorations = window.frameGeometry().size() - window.size();
        window.resize(frame - decorations);
        // An off-centre start, so that a call that moved nothing would be noticed.
        window.move(3, 7);
        EXPECT_EQ(window.frameGeometry().size(), frame);
    };
    QWidget small;
    showWithFrame(small, QSize(500, 400));
    centerWindowNice(small);
    // On an 800 x 800 area at the origin, for example, the frame lands at (150, 200).
    EXPECT_EQ(small.frameGeometry(), QRect(available.x() + (available.width() - 500) / 2,
                                           available.y() + (available.height() - 400) / 2, 500, 400));

    // Wider by more than 20: 20 narrower than the screen; higher by 20 exactly: kept, overhanging by 10.
    QWidget large;
    showWithFrame(large, available.size() + QSize(200, 20));
    centerWindowNice(large);
    // On the same 800 x 800 area a 1000 x 820 frame becomes 780 x 820 at (10, -10): each direction
    // is judged by itself.
    EXPECT_EQ(large.frameGeometry(),
              QRect(available.x() + 10, available.y() - 10, available.width() - 20, available.height() + 20));
}
