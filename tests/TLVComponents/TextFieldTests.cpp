// The text field offscreen: what its keys do, what it writes into its binding, how it draws its border and
// placeholder, and that writing the binding back while the user types leaves the cursor and selection alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QVBoxLayout>
#include <memory>

#include "TLVComponents/UI/Placeholder.h"
#include "TLVComponents/UI/TextField.h"
#include "TLVDesignSystem/Tokens.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestSupport.h"

using namespace TLVComponents;
using TLVDesignSystem::Color;

namespace {

// A text the caller owns, with every write the field makes.
struct Owned {
    QString text;
    QStringList writes;
    // Decides what the owner stores for a written text. By default that is the text itself; a test
    // can replace it to alter the text or to rebuild the view in the middle of a write.
    std::function<QString(const QString&)> keep = [](const QString& written) { return written; };
    // Both functions refer to this object and copy nothing, so a text set directly by a test is
    // what the next read returns, without an entry in writes.
    TLVSharedModels::Binding<QString> binding() {
        return {[this] { return text; },
                [this](QString written) {
                    // Logged before keep runs, so the list holds what the field sent even when
                    // something else is stored.
                    writes << written;
                    text = keep(written);
                }};
    }
};

// Sends a key press as the keyboard would and tells whether anyone took it.
bool press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    // The event is delivered before sendEvent returns. An ignored key press moves on to the parent
    // widgets, so a refusal means that none of them took it either.
    QCoreApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

void type(QWidget* widget, const QString& text) {
    // Qt's letter key codes are those of the capitals, so b is sent as Key_B while the event's
    // text carries the small letter that gets inserted.
    for (const QChar c : text) press(widget, c.toUpper().unicode(), Qt::NoModifier, QString(c));
}

class Refusing : public Formatter {
public:
    // No value stands for a refusal, which is different from formatting to an empty text.
    std::optional<QString> formattedString(const QString&) const override { return std::nullopt; }
};
class Upper : public Formatter {
public:
    std::optional<QString> formattedString(const QString& text) const override { return text.toUpper(); }
};

void setClipboardImage() {
    auto* data = new QMimeData;
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    data->setImageData(image);
    // The clipboard takes ownership of the data, so it is not deleted here. It holds an image and
    // no text, which leaves a text field nothing to paste.
    QGuiApplication::clipboard()->setMimeData(data);
}

}  // namespace

TEST(TextField, EveryKeystrokeWritesTheWholeText) {
    Owned owned;
    const TextField binding(owned.binding(), false, nullptr);
    // The field is made without a parent, so the test owns it and deletes it.
    std::unique_ptr<TLVNSTextField> field(binding.makeNSView());
    type(field.get(), QStringLiteral("abc"));
    EXPECT_EQ(owned.writes, (QStringList{"a", "ab", "abc"}));
    // A rebuild writes the binding's text into the field; the same text changes nothing.
    owned.text = QStringLiteral("changed elsewhere");
    // The text was replaced behind the field's back, without the setter, so only this call can
    // bring it into the field.
    binding.updateNSView(field.get());
    EXPECT_EQ(field->text(), owned.text);
    EXPECT_EQ(owned.writes.size(), 3);  // the field's own update is no edit
}

TEST(TextField, KeysTheFieldHandles) {
    // 1,048,576 characters, used both as the clipboard text and inside the expected result.
    const QString bigText(1 << 20, u'x');
    // Each row starts from the same field and selection, fills the clipboard, presses one key and
    // states whether it is taken. Extra modifiers turn a shortcut into another key that the field
    // must leave alone, except the keypad flag, which makes no difference.
    const struct {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::function<void()> clipboard;
        bool handled;
        QString text;      // from "hello" with "ll" selected
        QString selected;  // afterwards
    } cases[] = {
        {"Ctrl+V with text", Qt::Key_V, Qt::ControlModifier, [] { QGuiApplication::clipboard()->setText("XYZ"); }, true,
         "heXYZo", ""},
        {"Ctrl+V with an image", Qt::Key_V, Qt::ControlModifier, setClipboardImage, false, "hello", "ll"},
        {"Ctrl+V, clipboard empty", Qt::Key_V, Qt::ControlModifier, [] { QGuiApplication::clipboard()->clear(); },
         false, "hello", "ll"},
        {"Ctrl+V with a megabyte", Qt::Key_V, Qt::ControlModifier,
         [&] { QGuiApplication::clipboard()->setText(bigText); }, true, "he" + bigText + "o", ""},
        {"Ctrl+Shift+V", Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier,
         [] { QGuiApplication::clipboard()->setText("XYZ"); }, false, "hello", "ll"},
        {"Ctrl+Alt+V", Qt::Key_V, Qt::ControlModifier | Qt::AltModifier,
         [] { QGuiApplication::clipboard()->setText("XYZ"); }, false, "hello", "ll"},
        {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, [] {}, true, "hello", "hello"},
        {"Ctrl+A on the keypad", Qt::Key_A, Qt::ControlModifier | Qt::KeypadModifier, [] {}, true, "hello", "hello"},
        {"Ctrl+Alt+A", Qt::Key_A, Qt::ControlModifier | Qt::AltModifier, [] {}, false, "hello", "ll"},
        {"Ctrl+Meta+A", Qt::Key_A, Qt::ControlModifier | Qt::MetaModifier, [] {}, false, "hello", "ll"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh owner for each row, so that writes counts the edits of this key alone.
        Owned owned;
        owned.text = QStringLiteral("hello");
        const TextField binding(owned.binding(), false, nullptr);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // The field sits in a plain window that takes no keys, so a key the field refuses is
        // reported as refused.
        TLVNSTextField* field = binding.makeNSView();
        layout->addWidget(field);
        // Start 2 and length 2 select the two l's; pasting XYZ over them turns hello into heXYZo.
        field->setSelection(2, 2);
        c.clipboard();
        EXPECT_EQ(press(field, c.key, c.modifiers), c.handled);
        EXPECT_EQ(field->text().size(), c.text.size());
        // Compared as a plain condition, so a failure in the megabyte row does not print both
        // texts in full.
        EXPECT_TRUE(field->text() == c.text);
        EXPECT_EQ(field->selectedText(), c.selected);
        // A paste is an edit: the binding gets the whole text.
        EXPECT_EQ(owned.writes.size(), c.key == Qt::Key_V && c.handled ? 1 : 0);
        // Only the rows that paste have a write to look at; selecting everything is handled too
        // but changes no text.
        if (!owned.writes.isEmpty()) {
            EXPECT_TRUE(owned.writes.last() == c.text);
        }
    }
}

TEST(TextField, BorderFontAndSize) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    Owned owned;
    auto* field = TextField(owned.binding(), false, nullptr).makeNSView();
    auto* other = new QLineEdit;
    layout->addWidget(field);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    // The selected border depends on the application being active as well as on the focus, so the
    // colours mean nothing before this.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return window.isActiveWindow(); }));
    // Takes a new picture at each call and reads it one pixel in from the left edge, at half
    // height.
    const auto border = [&] { return field->grab().toImage().pixelColor(1, field->height() / 2); };
    const struct {
        const char* name;
        QWidget* focus;
        bool selected;
    } focuses[] = {{"being edited", field, true}, {"another field has the focus", other, false}};
    for (const auto& f : focuses) {
        SCOPED_TRACE(f.name);
        f.focus->setFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(field->isEditingInActiveApplication(), f.selected);
        EXPECT_EQ(
            border().rgb(),
            Color::style(f.selected ? Color::Style::textFieldBorderSelected : Color::Style::textFieldBorder).rgb());
    }
    // The font it was made with stays, whoever sets another.
    const QFont made = field->font();
    EXPECT_EQ(made.pixelSize(), 13);
    field->setFont(QFont(QStringLiteral("DejaVu Serif"), 30));
    EXPECT_EQ(field->font(), made);
    // The application font is shared by the whole process, so it is kept here and put back after
    // the check; otherwise later tests would run with the larger one.
    const QFont application = QApplication::font();
    QFont larger = application;
    larger.setPixelSize(24);
    QApplication::setFont(larger);
    EXPECT_EQ(field->font(), made);
    QApplication::setFont(application);
    const QFont monospaced = TextField(owned.binding(), true, nullptr).makeNSView()->font();
    // QFontInfo describes the font actually found on the system, not merely the one asked for.
    EXPECT_TRUE(QFontInfo(monospaced).fixedPitch());
    EXPECT_EQ(monospaced.pixelSize(), 13);
    // 8 points taller than a plain field; as wide.
    QLineEdit plain;
    // Without a frame and with the same font, the plain field differs from the tested one only by
    // the extra height.
    plain.setFrame(false);
    plain.setFont(made);
    EXPECT_EQ(field->sizeHint(), plain.sizeHint() + QSize(0, 8));
}

TEST(TextField, PlaceholderWhileEmpty) {
    Owned owned;
    // Full block characters fill their cells, so a single pixel inside the text reliably has the
    // text's colour.
    std::unique_ptr<TextField::Styled> styled(TextField::with(QStringLiteral("███"), owned.binding(), false));
    styled->resize(300, 40);
    styled->show();
    QCoreApplication::processEvents();
    TLVNSTextField* field = styled->field();
    EXPECT_EQ(field->accessibleName(), QStringLiteral("███"));
    ASSERT_NE(styled->stack()->placeholderWidget(), nullptr);
    // 24 points in, the background; 6 points further, the hint in "textThird" behind the transparent field.
    const QImage picture = styled->grab().toImage();
    const int middle = picture.height() / 2;
    const QColor background = TLVDesignSystem::withOpacity(Color::style(Color::Style::textFieldBackground), 0.9);
    // Three samples along one row: 10 lies in the outer margin, 28 in the field but before the
    // hint, and 33 is three pixels into the first block.
    EXPECT_EQ(picture.pixelColor(10, middle), QApplication::palette().color(QPalette::Window));
    EXPECT_NE(picture.pixelColor(24 + 4, middle), Color::style(Color::Style::textThird));
    EXPECT_EQ(picture.pixelColor(24 + 6 + 3, middle).rgb(), Color::style(Color::Style::textThird).rgb());
    EXPECT_NEAR(picture.pixelColor(24 + 150, 3).red(), background.red(), 2);

    type(field, QStringLiteral("a"));
    EXPECT_EQ(owned.text, QStringLiteral("a"));
    // The hint goes within the key press itself; no event loop turn is needed.
    EXPECT_EQ(styled->stack()->placeholderWidget(), nullptr);
    press(field, Qt::Key_Backspace);
    EXPECT_EQ(owned.text, QString());
    EXPECT_NE(styled->stack()->placeholderWidget(), nullptr);
    // Emptied elsewhere, it shows at the next rebuild.
    type(field, QStringLiteral("b"));
    owned.text.clear();
    // Clearing the owner's text tells the field nothing, so the field and its hint only follow
    // here.
    styled->rebuild();
    EXPECT_EQ(field->text(), QString());
    EXPECT_NE(styled->stack()->placeholderWidget(), nullptr);

    // Disabled by the flag, or by a container.
    std::unique_ptr<TextField::Styled> disabled(TextField::with(QStringLiteral("Name"), owned.binding(), true));
    EXPECT_FALSE(disabled->field()->isEnabled());
    QWidget container;
    container.setEnabled(false);
    auto* inside = TextField::with(QStringLiteral("Name"), owned.binding(), false);
    // Qt passes a container's disabled state on to a child that joins it, so the field ends up
    // disabled although its own flag says otherwise.
    inside->setParent(&container);
    EXPECT_FALSE(inside->field()->isEnabled());
}

TEST(TextField, WritingTheValueBackKeepsCursorAndSelection) {
    Owned owned;
    owned.text = QStringLiteral("hello");
    std::unique_ptr<TextField::Styled> styled(TextField::with(QStringLiteral("Name"), owned.binding(), false));
    TLVNSTextField* field = styled->field();
    // Puts the cursor between he and llo. The typed X lands there and the cursor moves from 2 to
    // 3, where it has to stay although the write also rebuilds the view.
    field->setCursorPosition(2);
    type(field, QStringLiteral("X"));
    EXPECT_EQ(owned.text, QStringLiteral("heXllo"));
    EXPECT_EQ(field->cursorPosition(), 3);  // not moved to the end by the rebuild
    field->setSelection(1, 3);
    // The text is unchanged, so the rebuild must not touch the selection; setting the text again
    // would drop it.
    styled->rebuild();
    EXPECT_EQ(field->selectionStart(), 1);
    EXPECT_EQ(field->selectedText(), QStringLiteral("eXl"));

    // A binding that keeps something else and rebuilds the view from inside its setter.
    Owned shouting;
    shouting.text = QStringLiteral("abcd");
    std::unique_ptr<TextField::Styled> loud(TextField::with(QStringLiteral("Name"), shouting.binding(), false));
    // Installed only after the view exists, because it rebuilds that view. The new text is stored
    // before the rebuild so that the rebuild reads the capitals, and returning it makes the setter
    // store the same value again.
    shouting.keep = [&](const QString& written) {
        shouting.text = written.toUpper();
        loud->rebuild();
        return shouting.text;
    };
    loud->field()->setCursorPosition(2);
    type(loud->field(), QStringLiteral("x"));
    // The field sent abxcd once. Taking over ABXCD during the setter is not another edit; if it
    // were, each rebuild would write again and call itself without end.
    EXPECT_EQ(shouting.writes, QStringList{"abxcd"});
    EXPECT_EQ(loud->field()->text(), QStringLiteral("ABXCD"));
    // The replacement has the same length, and the cursor stays right behind the typed letter
    // instead of jumping to the end at 5.
    EXPECT_EQ(loud->field()->cursorPosition(), 3);
}

TEST(TextField, FormatterActsWhenEditingEnds) {
    // Each row names a formatter and the text that must remain in both the field and the binding
    // after Return.
    const struct {
        const char* name;
        std::shared_ptr<const Formatter> formatter;
        QString kept;
    } cases[] = {
        {"refuses every text: the binding still gets it", std::make_shared<Refusing>(), "abc"},
        {"formats", std::make_shared<Upper>(), "ABC"},
        {"none", nullptr, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Owned owned;
        const TextField binding(owned.binding(), false, c.formatter);
        std::unique_ptr<TLVNSTextField> field(binding.makeNSView());
        EXPECT_EQ(field->formatter(), c.formatter);
        type(field.get(), QStringLiteral("abc"));
        // While typing, the binding gets the raw text whatever the formatter would say, so even
        // Upper leaves small letters at this point.
        EXPECT_EQ(owned.text, QStringLiteral("abc"));
        press(field.get(), Qt::Key_Return);  // editing ends
        EXPECT_EQ(field->text(), c.kept);
        // A formatted text is written back to the binding as well, so abc becomes ABC in both
        // places. A refusal, or no formatter, leaves what was typed.
        EXPECT_EQ(owned.text, c.kept);
    }
}
