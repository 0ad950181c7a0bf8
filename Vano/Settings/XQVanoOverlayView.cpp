#include "Vano/Settings/XQVanoOverlayView.h"

#include <QAccessible>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QUrl>
#include <functional>

#include "Frameworks/XQVKTranscode/XQVKOverlayDrawing.h"
#include "Vano/Settings/Core/XQTokenPasteboard.h"
#include "Vano/Settings/Core/XQTokenTextDocument.h"
#include "Vano/Settings/Core/XQVanoOverlayEditorWindowController.h"
#include "Vano/Settings/XQTokenTextEditor.h"

namespace {

// The in-place editor ends, as a field editor does, when it loses the keyboard, on Return and on Escape (and
// after a dropped metadata key, through endEditing).
class OverlayFieldEditor : public XQTokenTextEditor {
public:
    explicit OverlayFieldEditor(std::function<void()> ended, QWidget* parent)
        : XQTokenTextEditor(parent), ended_(std::move(ended)) {}

protected:
    void focusOutEvent(QFocusEvent* event) override {
        XQTokenTextEditor::focusOutEvent(event);
        // A menu of the editor's own (its context menu) leaves it editing.
        if (event->reason() != Qt::PopupFocusReason && isVisible() && ended_) ended_();
    }
    void keyPressEvent(QKeyEvent* event) override {
        const bool ends =
            event->key() == Qt::Key_Escape || ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                                               !(event->modifiers() & Qt::ShiftModifier));
        if (ends) {
            if (ended_) ended_();
            event->accept();
            return;
        }
        XQTokenTextEditor::keyPressEvent(event);
    }

private:
    std::function<void()> ended_;
};

bool carriesTokens(const QMimeData* data) {
    return data &&
           (data->hasFormat(XQTokenPasteboard::templateType) || data->hasFormat(XQTokenPasteboard::metadataType) ||
            data->hasFormat(XQTokenPasteboard::tokenFieldType));
}

}  // namespace

XQVanoOverlayView::XQVanoOverlayView(XQVanoOverlayEditorWindowController& editor, QWidget* parent)
    : QWidget(parent), editor_(editor), fieldEditor_(new OverlayFieldEditor([this] { textDidEndEditing(); }, this)) {
    setObjectName(QStringLiteral("overlayView"));
    setAccessibleName(QStringLiteral("Overlay Canvas"));
    setAccessibleDescription(QStringLiteral("The output frame with its overlays"));
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setMouseTracking(false);
    setMinimumSize(160, 90);
    fieldEditor_->setObjectName(QStringLiteral("overlayFieldEditor"));
    fieldEditor_->setAccessibleName(QStringLiteral("Overlay Text"));
    fieldEditor_->setFrameShape(QFrame::NoFrame);
    fieldEditor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fieldEditor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fieldEditor_->setAcceptRichText(true);
    // The canvas goes on drawing the item's box under the editor.
    fieldEditor_->viewport()->setAutoFillBackground(false);
    fieldEditor_->setStyleSheet(QStringLiteral("background: transparent;"));
    fieldEditor_->hide();
    connect(&canvas(), &XQVanoOverlayCanvas::needsDisplay, this, qOverload<>(&QWidget::update));
    canvas().setSize(QSizeF(size()));
}

XQVanoOverlayView::~XQVanoOverlayView() = default;

XQVanoOverlayCanvas& XQVanoOverlayView::canvas() const { return editor_.overlayView(); }

void XQVanoOverlayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The frame the overlays lie on.
    painter.fillRect(rect(), QColor(24, 24, 28));
    canvas().draw(painter);
}

void XQVanoOverlayView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    canvas().setSize(QSizeF(size()));
    placeFieldEditor();
}

void XQVanoOverlayView::mousePressEvent(QMouseEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (event->button() == Qt::RightButton) {
        QMenu* menu = buildContextMenu(event->position().toPoint(), shift);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    pressed_ = true;
    lastPointer_ = event->position();
    canvas().mouseDown(event->position(), shift, 1);
}

void XQVanoOverlayView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    lastPointer_ = event->position();
    if (XQVanoTextOverlayItem* item = canvas().mouseDown(event->position(), event->modifiers() & Qt::ShiftModifier, 2))
        beginEditingOfTextItem(item);
}

void XQVanoOverlayView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
    const QPointF delta = event->position() - lastPointer_;
    lastPointer_ = event->position();
    if (!delta.isNull()) canvas().mouseDragged(delta);
}

void XQVanoOverlayView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    canvas().mouseUp();
}

void XQVanoOverlayView::keyPressEvent(QKeyEvent* event) {
    if (canvas().keyDown(event->key(), event->modifiers() & Qt::ShiftModifier)) {
        event->accept();
        return;
    }
    // Up the chain: the editor window deletes the selection.
    event->ignore();
}

// ---- context menu

QMenu* XQVanoOverlayView::buildMetadataMenu(QWidget* parent) {
    auto* menu = new QMenu(QStringLiteral("New Metadata Item"), parent);
    for (const auto& category : XQVanoOverlayEditorWindowController::buildMetadataMenu()) {
        QMenu* keys = menu->addMenu(category.title);
        for (const auto& entry : category.entries) {
            const QPointer<XQVanoOverlayEditorWindowController> editor(&editor_);
            keys->addAction(entry.title, this, [editor, key = entry.key] {
                if (editor) editor->addMetadataKey(key);
            });
        }
    }
    return menu;
}

QMenu* XQVanoOverlayView::buildContextMenu(const QPoint& point, bool shift) {
    using Action = XQVanoOverlayEditorWindowController::Action;
    const QPointF at = canvas().rightMouseDown(QPointF(point), shift);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("overlayContextMenu"));
    menu->setAccessibleName(QStringLiteral("Overlay Commands"));
    const QPointer<XQVanoOverlayEditorWindowController> editor(&editor_);
    const auto add = [&](const QString& title, Action action, std::function<void()> run) {
        QAction* item = menu->addAction(title, this, [editor, run] {
            if (editor) run();
        });
        item->setEnabled(editor_.validateAction(action));
    };
    add(QStringLiteral("New Text Item"), Action::addTextBox, [this, at] { editor_.addTextBox(at); });
    add(QStringLiteral("New Image Item..."), Action::addImage, [this, at] { editor_.addImage(at); });
    menu->addMenu(buildMetadataMenu(menu));
    menu->addSeparator();
    add(QStringLiteral("Bring to Front"), Action::sendToFront, [this] { editor_.sendToFront(); });
    add(QStringLiteral("Bring Forward"), Action::moveForward, [this] { editor_.moveForward(); });
    add(QStringLiteral("Send Backward"), Action::moveBackward, [this] { editor_.moveBackward(); });
    add(QStringLiteral("Send to Back"), Action::sendToBack, [this] { editor_.sendToBack(); });
    return menu;
}

// ---- in-place editing

void XQVanoOverlayView::beginEditingOfTextItem(XQVanoTextOverlayItem* item) {
    if (!item) return;
    if (canvas().editingItem() && canvas().editingItem() != item) textDidEndEditing();
    XQTokenTextEditor& editor = *fieldEditor_;
    item->fillStyledDocument(*editor.document());
    // The editor is 5 points wider on each side than the box; the text keeps the place it is drawn at.
    QTextFrameFormat padding = editor.document()->rootFrame()->frameFormat();
    padding.setLeftMargin(5);
    padding.setRightMargin(5);
    editor.document()->rootFrame()->setFrameFormat(padding);
    const XQTextAttributes attributes = item->textAttributes();
    editor.setFont(*attributes.font);
    QPalette colours = editor.palette();
    colours.setColor(QPalette::Text, attributes.foregroundColor);
    editor.setPalette(colours);
    editor.setCurrentCharFormat(XQVKTranscode::overlayTextFormat(*attributes.font, attributes.foregroundColor));
    canvas().beginEditingOfTextItem(item);
    placeFieldEditor();
    editor.show();
    editor.selectAll();
    editor.setFocus(Qt::OtherFocusReason);
    update();
}

void XQVanoOverlayView::placeFieldEditor() {
    XQVanoTextOverlayItem* item = canvas().editingItem();
    if (!item) return;
    const QRectF r = canvas().canvasRectForItem(*item).normalized();
    fieldEditor_->setGeometry(r.adjusted(-5, 0, 5, 0).toAlignedRect());
}

void XQVanoOverlayView::textDidEndEditing() {
    if (!canvas().editingItem() || !fieldEditor_->isVisible()) return;
    const XQAttributedString text = XQTokenText::attributedString(*fieldEditor_->document());
    fieldEditor_->hide();
    canvas().textDidEndEditing(text);
    setFocus(Qt::OtherFocusReason);
    update();
}

// ---- drops

bool XQVanoOverlayView::acceptsDrag(QDropEvent* event) {
    // Token data comes only from this program; a drag of it from elsewhere is refused.
    if (carriesTokens(event->mimeData()) && !event->source()) {
        event->ignore();
        return false;
    }
    window()->raise();
    window()->activateWindow();
    if (!canvas().editingItem()) setFocus(Qt::OtherFocusReason);
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

void XQVanoOverlayView::dragEnterEvent(QDragEnterEvent* event) { acceptsDrag(event); }

void XQVanoOverlayView::dragMoveEvent(QDragMoveEvent* event) {
    if (!acceptsDrag(event)) return;
    if (!event->mimeData()->hasFormat(XQTokenPasteboard::templateType)) return;
    // A key over a text item: the item opens for editing, and its field editor takes the key.
    XQVanoTextOverlayItem* item = canvas().textItemForMetadataDragAt(event->position());
    if (!item || item == canvas().editingItem()) return;
    beginEditingOfTextItem(item);
    QTextCursor start(fieldEditor_->document());
    fieldEditor_->setTextCursor(start);
}

void XQVanoOverlayView::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (carriesTokens(data) && !event->source()) {
        event->ignore();
        return;
    }
    bool accepted = false;
    if (data->hasFormat(XQTokenPasteboard::templateType)) {
        if (const auto key = XQTokenPasteboard::decodeTemplateData(data->data(XQTokenPasteboard::templateType)))
            accepted = canvas().dropMetadataKey(key->keyString);
    } else {
        QStringList paths;
        for (const QUrl& url : data->urls())
            if (url.isLocalFile()) paths << url.toLocalFile();
        accepted = !paths.isEmpty() && canvas().dropImageFiles(paths);
    }
    if (accepted) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}
