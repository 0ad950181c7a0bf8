// The token field and the drag tag offscreen: templates shown as pills and written back, copy and paste between
// fields, hand-made and malformed clipboard data, insertText while edited and not, the field's text as a reader
// meets it, and the tag's strings, data and clicks.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Platform/ValueTransformer.h"
#include "Vano/Settings/Core/XQFileNameTemplateToTokenTransformer.h"
#include "Vano/Settings/Core/XQTokenPasteboard.h"
#include "Vano/Settings/Core/XQTokenTextAttachment.h"
#include "Vano/Settings/Core/XQTokenTextDocument.h"
#include "Vano/Settings/XQMetadataDragView.h"
#include "Vano/Settings/XQTokenField.h"
#include "Vano/Settings/XQVanoSettingsAccessibility.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

namespace {

// The fields' look is made for the program's dark windows.
void darken(QWidget& window) {
    QPalette colours = window.palette();
    colours.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    window.setPalette(colours);
    window.setAutoFillBackground(true);
}

void sendKey(QWidget* widget, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

int tokenCount(const XQTokenField& field) {
    int count = 0;
    const XQAttributedString value = field.attributedValue();
    for (const XQTextRun& run : value.runs()) count += run.kind == XQTextRun::Kind::token;
    return count;
}

// A window of two fields, the first bound to a pane's template through the registered transformer.
struct TwoFields {
    TwoFields() {
        Platform::ValueTransformer::setValueTransformer(makeFileNameTemplateToTokenTransformer(),
                                                        kFileNameTemplateToTokenTransformerName);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        darken(window);
        window.resize(320, 90);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(TestSupport::processEventsUntil([this] { return window.isActiveWindow(); }, 10000));
        // The window gives its first field focus: the second takes it, so the first is not being edited.
        second->setFocus();
    }
    void bindFirst(const QString& fileNameTemplate) {
        pane.setProperty("fileNameTemplate", fileNameTemplate);
        first->setValueBinding({&pane, "fileNameTemplate", kFileNameTemplateToTokenTransformerName});
    }
    QString boundTemplate() const { return pane.property("fileNameTemplate").toString(); }

    QObject pane;
    QWidget window;
    XQTokenField* first = new XQTokenField;
    XQTokenField* second = new XQTokenField;
};

}  // namespace

TEST(TokenField, ShowsATemplateAsPillsAndHandsItBackWhenEditingEnds) {
    TwoFields fields;
    const struct {
        const char* name;
        const char* fileNameTemplate;
        int tokens;
    } cases[] = {
        {"token, then text", "{{reel}}_proxy", 1},
        {"adjacent tokens", "{{reel}}{{sourcename}}", 2},
        {"an unclosed {{", "A_{{reel", 0},
        {"no tokens", "day one", 0},
        {"empty", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fields.bindFirst(QString::fromUtf8(c.fileNameTemplate));
        EXPECT_EQ(tokenCount(*fields.first), c.tokens);
        // One character per pill, the literal text as it is.
        EXPECT_EQ(fields.first->toPlainText().count(QChar::ObjectReplacementCharacter), c.tokens);
        fields.pane.setProperty("fileNameTemplate", QString());
        fields.first->setFocus();
        sendKey(fields.first, Qt::Key_Return, QStringLiteral("\r"));
        EXPECT_FALSE(fields.first->isBeingEdited());
        EXPECT_EQ(fields.boundTemplate(), c.fileNameTemplate);
    }
    fields.bindFirst(QStringLiteral("{{reel}}_{{sourcename}}_proxy"));
    EXPECT_FALSE(TestSupport::keepScreenshot(fields.window, "token-field-pills").isEmpty());
}

TEST(TokenField, CopyAndPasteKeepPillsAndRefuseForeignData) {
    TwoFields fields;
    XQAttributedString aPillB(QStringLiteral("A"));
    aPillB.append(XQAttributedString::token(QStringLiteral("Reel"), QStringLiteral("reel")));
    aPillB.appendText(QStringLiteral("B"));
    fields.first->setAttributedValue(aPillB);
    fields.first->setFocus();
    fields.first->selectAll();
    fields.first->copy();
    EXPECT_EQ(QApplication::clipboard()->mimeData()->formats(), QStringList{XQTokenPasteboard::tokenFieldType});
    fields.second->setFocus();
    fields.second->paste();
    EXPECT_EQ(XQTokenText::attributedString(*fields.second->document()).runs().size(), 3);
    EXPECT_EQ(fields.second->attributedValue().runs()[1], aPillB.runs()[1]) << "same key and display text";
    EXPECT_EQ(fields.second->attributedValue().string(), aPillB.string());

    // A hand-made payload of two elements pastes both, in order, over the selection.
    const QByteArray two =
        QStringLiteral(R"([{"string": "x￼", "attributes": [{"range": [1, 1], "attributes": {"token": )"
                       R"({"keyString": "scene", "displayString": "Scene"}}}]}, {"string": "-y", "attributes": []}])")
            .toUtf8();
    const auto pasted = [&](const QByteArray& data) {
        fields.second->setAttributedValue(XQAttributedString(QStringLiteral("<sel>")));
        QTextCursor cursor = fields.second->textCursor();
        cursor.setPosition(1);
        cursor.setPosition(4, QTextCursor::KeepAnchor);
        fields.second->setTextCursor(cursor);
        auto* mime = new QMimeData;
        mime->setData(XQTokenPasteboard::tokenFieldType, data);
        QApplication::clipboard()->setMimeData(mime);
        fields.second->paste();
        return fields.second->attributedValue();
    };
    const XQAttributedString both = pasted(two);
    ASSERT_EQ(both.runs().size(), 3);
    EXPECT_EQ(both.runs()[0].text, "<x");
    EXPECT_EQ(both.runs()[1].key, "scene");
    EXPECT_EQ(both.runs()[2].text, "-y>");

    // Malformed data pastes nothing at all.
    const struct {
        const char* name;
        QByteArray data;
    } malformed[] = {
        {"wrong shape", R"({"string": "x"})"},
        {"a range past the end", R"([{"string": "x", "attributes": []}, {"string": "ab", "attributes": )"
                                 R"([{"range": [2, 1], "attributes": {}}]}])"},
        {"2 MB", "[{\"string\": \"" + QByteArray(2 * 1024 * 1024, 'a') + "\", \"attributes\": []}]"},
    };
    for (const auto& m : malformed) {
        SCOPED_TRACE(m.name);
        const QString log = [&] {
            const unsigned saved = PLXLogging::logLevel();
            PLXLogging::setLogLevel(5);
            testing::internal::CaptureStderr();
            pasted(m.data);
            PLXLogging::setLogLevel(saved);
            return QString::fromStdString(testing::internal::GetCapturedStderr());
        }();
        EXPECT_EQ(fields.second->toPlainText(), "<sel>");
        EXPECT_TRUE(fields.second->textCursor().hasSelection());
        EXPECT_EQ(log.count(QStringLiteral("Nothing pasted")), 1) << log.toStdString();
    }
}

TEST(TokenField, InsertTextAtTheCursorWhileEditedElseAppendedAndBound) {
    TwoFields fields;
    fields.bindFirst(QStringLiteral("A{{reel}}B"));
    const XQAttributedString scene = XQAttributedString::token(QStringLiteral("Scene"), QStringLiteral("scene"));

    // Not edited: appended, and the bound template follows at once.
    ASSERT_FALSE(fields.first->isBeingEdited());
    fields.first->insertText(scene);
    EXPECT_EQ(fields.boundTemplate(), "A{{reel}}B{{scene}}");

    // Edited: at the insertion point, the bound template only when editing ends.
    fields.first->setFocus();
    ASSERT_TRUE(fields.first->isBeingEdited());
    QTextCursor cursor = fields.first->textCursor();
    cursor.setPosition(1);
    fields.first->setTextCursor(cursor);
    fields.first->insertText(scene);
    EXPECT_EQ(fields.boundTemplate(), "A{{reel}}B{{scene}}");
    fields.second->setFocus();
    EXPECT_EQ(fields.boundTemplate(), "A{{scene}}{{reel}}B{{scene}}");

    // Typed characters take the field's text attributes, not the pill's next to them.
    fields.first->setFocus();
    cursor.setPosition(2);
    fields.first->setTextCursor(cursor);
    sendKey(fields.first, Qt::Key_Z, QStringLiteral("z"));
    EXPECT_EQ(fields.first->attributedValue().runs()[2].kind, XQTextRun::Kind::text);
    EXPECT_EQ(fields.first->attributedValue().runs()[2].text, "z");
}

// A reader meets the field's text with each pill read as its name, never as an object replacement character; the
// caret and the selection it reads or sets are where they are in that text: a pill is as long as its name there,
// one position in the field.
TEST(TokenField, AReaderReadsPillsByTheirNamesWithTheCaretWhereItIs) {
    XQVanoSettingsAccessibility::install();
    XQTokenField field;
    XQAttributedString value(QStringLiteral("A"));
    value.append(XQAttributedString::token(QStringLiteral("Reel"), QStringLiteral("reel")));
    value.appendText(QStringLiteral("_"));
    value.append(XQAttributedString::token(QStringLiteral("Source Name"), QStringLiteral("sourcename")));
    field.setAttributedValue(value);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&field);
    ASSERT_TRUE(reader);
    QAccessibleTextInterface* text = reader->textInterface();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->characterCount(), 17);
    EXPECT_EQ(text->text(0, 17), "AReel_Source Name");
    EXPECT_EQ(reader->text(QAccessible::Value), "AReel_Source Name");
    EXPECT_EQ(text->text(1, 6), "Reel_");

    // Field positions 0 to 4 (before A, the Reel pill, "_", the Source Name pill, the end) and the reader's offsets.
    const int offsets[] = {0, 1, 5, 6, 17};
    for (int position = 0; position < 5; ++position) {
        SCOPED_TRACE(position);
        QTextCursor cursor = field.textCursor();
        cursor.setPosition(position);
        field.setTextCursor(cursor);
        EXPECT_EQ(text->cursorPosition(), offsets[position]);
        text->setCursorPosition(offsets[position]);
        EXPECT_EQ(field.textCursor().position(), position);
    }
    // An offset inside a pill's name is the pill's own position.
    text->setCursorPosition(3);
    EXPECT_EQ(field.textCursor().position(), 1);

    text->setSelection(0, 1, 6);
    EXPECT_EQ(field.textCursor().selectionStart(), 1);
    EXPECT_EQ(field.textCursor().selectionEnd(), 3);
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(std::pair(start, end), std::pair(1, 6));
    text->removeSelection(0);
    EXPECT_EQ(text->selectionCount(), 0);
}

TEST(MetadataDragTag, KeepsCopiesOffersItsTwoFormsOnDemandAndIgnoresAClick) {
    QWidget window;
    auto* tag = new XQMetadataDragView(&window);
    tag->setGeometry(10, 10, 16, 16);
    QString display = QStringLiteral("Reel");
    QString key = QStringLiteral("reel");
    tag->setDisplayString(display);
    tag->setKeyString(key);
    display[0] = QLatin1Char('X');
    key.append(QStringLiteral("name"));
    EXPECT_EQ(tag->displayString(), "Reel");
    EXPECT_EQ(tag->keyString(), "reel");

    std::unique_ptr<XQMetadataDragMimeData> data(tag->makeMimeData());
    EXPECT_EQ(data->formats(), (QStringList{XQTokenPasteboard::metadataType, XQTokenPasteboard::templateType}));
    EXPECT_FALSE(data->hasText());
    EXPECT_EQ(data->providedCount(), 0) << "nothing is made before it is asked for";
    EXPECT_EQ(XQTokenPasteboard::decodeTemplateData(data->data(XQTokenPasteboard::templateType)),
              (XQTokenPasteboard::MetadataKey{QStringLiteral("Reel"), QStringLiteral("reel")}));
    EXPECT_EQ(data->providedCount(), 1);
    EXPECT_FALSE(tag->dragPixmap().isNull());
    EXPECT_EQ(tag->dragPixmap().size(), XQTokenTextAttachmentCell(QStringLiteral("Reel")).cellSize().toSize());

    // A click is the tag's own and starts nothing.
    struct PressWatcher : QObject {
        int presses = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            presses += event->type() == QEvent::MouseButtonPress;
            return false;
        }
    } watcher;
    window.installEventFilter(&watcher);
    window.show();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return window.isVisible(); }, 10000));
    const QPointF point(8, 8);
    QMouseEvent press(QEvent::MouseButtonPress, point, tag->mapToGlobal(point), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(tag, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, tag->mapToGlobal(point), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(tag, &release);
    EXPECT_EQ(watcher.presses, 0);
    EXPECT_TRUE(tag->findChildren<QDrag*>().isEmpty());
    EXPECT_FALSE(TestSupport::keepScreenshot(window, "drag-tag").isEmpty());
}
