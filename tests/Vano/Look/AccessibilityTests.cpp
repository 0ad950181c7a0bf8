// What a reader meets of any window's parts offscreen: a plain widget is a window named by its title only while it
// is one, a one-line field is editable or read-only as it is now and edits only while editable, a password field
// shows its marks, and a scroll bar is named by its direction with its value.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include "Vano/Look/XQAccessibility.h"
#include "Vano/Look/XQStyledTextField.h"

namespace {

QAccessibleInterface* readerOf(QWidget& widget) { return QAccessible::queryAccessibleInterface(&widget); }

// Installed before the first widget, as the program does: an interface, once made, stays, and Qt makes one as soon
// as a widget is named.
class Accessibility : public ::testing::Test {
protected:
    void SetUp() override { XQAccessibility::install(); }
};

}  // namespace

// Made without a parent, a widget is a window until it is placed in one, and its interface stays the one made.
TEST_F(Accessibility, APlainWidgetIsAWindowNamedByItsTitleWhileItIsOne) {
    QWidget window;
    window.setWindowTitle(QStringLiteral("A001"));
    window.setAccessibleName(QStringLiteral("Preview"));
    auto* part = new QWidget;
    part->setWindowTitle(QStringLiteral("Part"));
    QAccessibleInterface* shownWindow = readerOf(window);
    QAccessibleInterface* shownPart = readerOf(*part);
    ASSERT_TRUE(shownWindow && shownPart);
    EXPECT_EQ(shownWindow->role(), QAccessible::Window);
    EXPECT_EQ(shownWindow->text(QAccessible::Name), "A001") << "its title, not its accessible name";
    EXPECT_EQ(shownPart->role(), QAccessible::Window);

    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(part);
    EXPECT_EQ(readerOf(*part), shownPart);
    EXPECT_EQ(shownPart->role(), QAccessible::Client);
    EXPECT_NE(shownPart->text(QAccessible::Name), "Part");
}

// One interface, made while the field is read-only, follows it as it becomes editable and back.
TEST_F(Accessibility, AFieldIsEditableOrReadOnlyAsItIsNow) {
    XQStyledTextField field;
    field.setAccessibleName(QStringLiteral("Destination"));
    field.setText(QStringLiteral("~/Videos"));
    field.setReadOnly(true);
    QAccessibleInterface* reader = readerOf(field);
    ASSERT_TRUE(reader && reader->textInterface());
    for (const bool readOnly : {true, false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "editable");
        field.setReadOnly(readOnly);
        EXPECT_EQ(reader->state().readOnly, readOnly);
        EXPECT_EQ(reader->state().editable, !readOnly);
        EXPECT_EQ(reader->editableTextInterface() == nullptr, readOnly);
        EXPECT_EQ(reader->textInterface()->text(0, reader->textInterface()->characterCount()), field.text());
        EXPECT_EQ(reader->text(QAccessible::Name), "Destination");
    }

    field.setReadOnly(false);
    QAccessibleEditableTextInterface* editing = reader->editableTextInterface();
    ASSERT_TRUE(editing);
    editing->insertText(1, QStringLiteral("/home"));
    editing->replaceText(6, 13, QStringLiteral("/Movies"));
    editing->deleteText(0, 1);
    EXPECT_EQ(field.text(), "/home/Movies");
    reader->textInterface()->setSelection(0, 1, 5);
    EXPECT_EQ(field.selectedText(), "home");
    int start = -1, end = -1;
    reader->textInterface()->selection(0, &start, &end);
    EXPECT_EQ(std::pair(start, end), std::pair(1, 5));

    field.setEchoMode(QLineEdit::Password);
    EXPECT_TRUE(reader->state().passwordEdit);
    EXPECT_FALSE(reader->textInterface()->text(0, -1).contains(QStringLiteral("home")));
    EXPECT_FALSE(reader->text(QAccessible::Value).contains(QStringLiteral("home")));
}

TEST_F(Accessibility, AScrollBarIsNamedByItsDirectionWithItsValue) {
    for (const Qt::Orientation direction : {Qt::Vertical, Qt::Horizontal}) {
        QScrollBar bar(direction);
        bar.setRange(0, 40);
        bar.setValue(12);
        QAccessibleInterface* reader = readerOf(bar);
        ASSERT_TRUE(reader && reader->valueInterface());
        EXPECT_EQ(reader->role(), QAccessible::ScrollBar);
        EXPECT_EQ(reader->text(QAccessible::Name),
                  direction == Qt::Vertical ? "Vertical Scroll Bar" : "Horizontal Scroll Bar");
        EXPECT_EQ(reader->valueInterface()->currentValue().toInt(), 12);
        reader->valueInterface()->setCurrentValue(30);
        EXPECT_EQ(bar.value(), 30);
    }
}
