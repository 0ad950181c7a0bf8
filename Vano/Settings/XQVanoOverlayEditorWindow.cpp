/*
 * Lets the user compose overlays on a canvas shaped like the output frame, with tools above it and
 * a text inspector below. The window owns the controller, and buttons, keys and inspector act on
 * the items selected there. The controller's signals come back to showSelection, validateControls
 * and showOutputFrame, which bring the widgets up to date. Because the same inspector controls
 * both show and change the items, showing a selection must not set off an edit. The widgets refer
 * to the controller throughout, so it is made before them and destroyed after them.
 */
#include "Vano/Settings/XQVanoOverlayEditorWindow.h"

#include <QAction>
#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "TLVSharedModels/UI/AlertPresentation.h"
#include "Vano/Settings/XQVanoOverlayView.h"

namespace {

using Action = XQVanoOverlayEditorWindowController::Action;

// Holds the canvas at the largest size of the frame's proportions, centred.
class CanvasBox : public QWidget {
public:
    CanvasBox(const XQVanoOverlayEditorWindowController& editor, QWidget* parent) : QWidget(parent), editor_(editor) {}
    // Places the canvas at once, since the box may already have its size and no resize event need
    // follow.
    void setCanvas(QWidget* canvas) {
        canvas_ = canvas;
        place();
    }
    // Called when the box is resized and when the output frame changes. If no area results from
    // the fit, the canvas keeps its last geometry. No layout manages the canvas, so this is the
    // only place in the box that positions it.
    void place() {
        if (!canvas_) return;
        const QRectF fitted = XQVanoOverlayFrame::canvasRectInBox(editor_.outputFrame().size, QSizeF(size()));
        if (!fitted.isEmpty()) canvas_->setGeometry(fitted.toRect());
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }

private:
    const XQVanoOverlayEditorWindowController& editor_;
    QWidget* canvas_ = nullptr;
};

QIcon swatch(const QColor& colour) {
    QPixmap picture(14, 14);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    // A checkerboard under the colour shows its transparency.
    painter.fillRect(0, 0, 14, 14, Qt::white);
    // Light grey goes to the upper left and lower right 7 by 7 squares; the other two stay white.
    // An opaque colour hides the pattern, a half transparent one lets it through.
    painter.fillRect(0, 0, 7, 7, Qt::lightGray);
    painter.fillRect(7, 7, 7, 7, Qt::lightGray);
    painter.fillRect(0, 0, 14, 14, colour);
    painter.setPen(Qt::darkGray);
    // A one pixel outline reaches one pixel beyond the given size, so 13 puts it on the last of
    // the 14 pixels.
    painter.drawRect(0, 0, 13, 13);
    return QIcon(picture);
}

QPushButton* makeButton(const QString& objectName, const QString& title, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setObjectName(objectName);
    // Takes the ellipsis character out of the spoken name: the image button shows it after its
    // title but is announced as "Add Image".
    button->setAccessibleName(QString(title).remove(QChar(0x2026)));
    button->setAutoDefault(false);
    return button;
}

}  // namespace

XQVanoOverlayEditorWindow::XQVanoOverlayEditorWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("XQVanoOverlayEditorWindow"));
    setWindowTitle(QStringLiteral("Overlay Editor"));
    setAccessibleName(QStringLiteral("Overlay Editor"));
    XQVanoOverlayEditorPorts ports;
    // The controller asks for a file through this port and so needs no knowledge of dialogs. The
    // function captures the window, which owns the controller that keeps it.
    ports.chooseImageFile = [this](std::function<void(const QString&)> done) { chooseImageFile(std::move(done)); };
    controller_ = std::make_unique<XQVanoOverlayEditorWindowController>(std::move(ports));
    controller_->windowDidLoad();
    buildControls();
    TLVSharedModels::alert(*this, controller_->alerts());

    Platform::ArrayController& list = controller_->overlayItemsController();
    // A new selection changes both what the inspector shows and which commands apply.
    connect(&list, &Platform::ArrayController::selectionIndexesChanged, this, [this] {
        showSelection();
        validateControls();
    });
    // Adding, removing or restacking items can change which stacking moves are possible even when
    // the selection stays the same.
    connect(&list, &Platform::ArrayController::arrangedObjectsChanged, this, [this] { validateControls(); });
    // An item can also change without the inspector, for instance through undo, and the fields
    // then have to follow it.
    connect(&controller_->overlayView(), &XQVanoOverlayCanvas::itemChanged, this, [this] { showSelection(); });
    connect(controller_.get(), &XQVanoOverlayEditorWindowController::outputFrameChanged, this,
            &XQVanoOverlayEditorWindow::showOutputFrame);
    // The signals tell of changes only, so the first state is shown by hand once all the controls
    // exist.
    showOutputFrame();
    showSelection();
    validateControls();
    resize(960, 640);
}

// Members are destroyed after this body but before QWidget deletes its children, which would leave
// the canvas referring to a controller already gone. Only direct children are listed, since each
// deletes its own; a list with grandchildren would hold pointers that had died with their parents.
XQVanoOverlayEditorWindow::~XQVanoOverlayEditorWindow() {
    // The widgets go before the core they show.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void XQVanoOverlayEditorWindow::buildControls() {
    // The click handlers below keep this reference, which holds because the destructor removes the
    // buttons before the controller.
    XQVanoOverlayEditorWindowController& editor = *controller_;
    auto* layout = new QVBoxLayout(this);

    auto* tools = new QHBoxLayout;
    auto* addText = makeButton(QStringLiteral("addTextBoxButton"), QStringLiteral("Add Text Box"), this);
    connect(addText, &QPushButton::clicked, this, [&editor] { editor.addTextBox(); });
    auto* addImage = makeButton(QStringLiteral("addImageButton"), QStringLiteral("Add Image\u2026"), this);
    connect(addImage, &QPushButton::clicked, this, [&editor] { editor.addImage(); });
    metadataButton_ = makeButton(QStringLiteral("metadataButton"), QStringLiteral("Add Metadata"), this);
    tools->addWidget(addText);
    tools->addWidget(addImage);
    tools->addWidget(metadataButton_);
    tools->addSpacing(16);
    // Makes one restacking button and records it with its action, so that validateControls can
    // enable it by asking the controller about that action. The method pointer is copied into the
    // click handler, as it is a parameter that ends with this call.
    const auto stacking = [&](const QString& name, const QString& title, Action action,
                              void (XQVanoOverlayEditorWindowController::*run)()) {
        auto* button = makeButton(name, title, this);
        connect(button, &QPushButton::clicked, this, [&editor, run] { (editor.*run)(); });
        stackingButtons_.append({button, action});
        tools->addWidget(button);
    };
    stacking(QStringLiteral("sendToFrontButton"), QStringLiteral("Bring to Front"), Action::sendToFront,
             &XQVanoOverlayEditorWindowController::sendToFront);
    stacking(QStringLiteral("moveForwardButton"), QStringLiteral("Bring Forward"), Action::moveForward,
             &XQVanoOverlayEditorWindowController::moveForward);
    stacking(QStringLiteral("moveBackwardButton"), QStringLiteral("Send Backward"), Action::moveBackward,
             &XQVanoOverlayEditorWindowController::moveBackward);
    stacking(QStringLiteral("sendToBackButton"), QStringLiteral("Send to Back"), Action::sendToBack,
             &XQVanoOverlayEditorWindowController::sendToBack);
    tools->addSpacing(16);
    deleteButton_ = makeButton(QStringLiteral("deleteOverlaysButton"), QStringLiteral("Delete"), this);
    deleteButton_->setAccessibleName(QStringLiteral("Delete Overlays"));
    // The selection is read at the click, not when the button is made.
    connect(deleteButton_, &QPushButton::clicked, this, [&editor] { editor.deleteOverlays(editor.selectedItems()); });
    tools->addWidget(deleteButton_);
    tools->addStretch();
    layout->addLayout(tools);

    frameNote_ = new QLabel(this);
    frameNote_->setObjectName(QStringLiteral("frameNote"));
    frameNote_->setWordWrap(true);
    frameNote_->hide();
    layout->addWidget(frameNote_);
    auto* box = new CanvasBox(editor, this);
    canvasBox_ = box;
    box->setMinimumSize(320, 180);
    // The canvas is a child of the box, not of the window's layout, which would stretch it out of
    // proportion.
    overlayView_ = new XQVanoOverlayView(editor, box);
    box->setCanvas(overlayView_);
    layout->addWidget(box, 1);
    // The metadata menu opens on press (a button's menu does); it is the canvas's menu of keys.
    metadataButton_->setMenu(overlayView_->buildMetadataMenu(metadataButton_));

    auto* inspector = new QHBoxLayout;
    // Adds a caption and its control side by side. The buddy link ties the caption to the control
    // it names.
    const auto label = [&](const QString& text, QWidget* buddy) {
        auto* shown = new QLabel(text, this);
        shown->setBuddy(buddy);
        inspector->addWidget(shown);
        inspector->addWidget(buddy);
    };
    fontMenu_ = new QComboBox(this);
    fontMenu_->setObjectName(QStringLiteral("fontMenu"));
    fontMenu_->setAccessibleName(QStringLiteral("Font"));
    fontMenu_->addItems(editor.fontList());
    // activated is sent for the user's choice only, so showSelection can set the index without
    // changing an item.
    connect(fontMenu_, &QComboBox::activated, this, [this](int index) {
        const QString name = fontMenu_->itemText(index);
        forSelectedText([&name](XQVanoTextOverlayItem& item) { item.setFontName(name); });
    });
    label(QStringLiteral("Font:"), fontMenu_);
    sizeField_ = new QDoubleSpinBox(this);
    sizeField_->setObjectName(QStringLiteral("textSizeField"));
    sizeField_->setAccessibleName(QStringLiteral("Text Size"));
    sizeField_->setSuffix(QStringLiteral(" %"));
    sizeField_->setDecimals(1);
    sizeField_->setRange(0.5, 50);
    sizeField_->setSingleStep(0.5);
    sizeField_->setToolTip(QStringLiteral("Text size as a share of the frame height"));
    // The field shows percent while the item stores a fraction: 12.5 becomes 0.125. This signal
    // also comes when code sets the value, so showSelection has to block it.
    connect(sizeField_, &QDoubleSpinBox::valueChanged, this, [this](double percent) {
        forSelectedText([percent](XQVanoTextOverlayItem& item) { item.setFontSizePercentage(float(percent / 100)); });
    });
    label(QStringLiteral("Size:"), sizeField_);

    // Segments left, centre, right carry the text-alignment codes 0, 2, 1.
    alignmentControl_ = new QButtonGroup(this);
    alignmentControl_->setExclusive(true);
    const QStringList titles{QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")};
    const QList<int> tags = XQVanoOverlayEditorWindowController::alignmentTags();
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    for (int segment = 0; segment < 3; ++segment) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("alignment") + titles[segment] + QStringLiteral("Button"));
        button->setText(titles[segment]);
        button->setAccessibleName(QStringLiteral("Align ") + titles[segment]);
        button->setCheckable(true);
        // The chosen segment in the highlight colour: the style's own checked look is hard to tell apart in the
        // dark look.
        button->setStyleSheet(QStringLiteral(
            "QToolButton:checked { background-color: palette(highlight); color: palette(highlighted-text); "
            "border: 1px solid palette(highlight); border-radius: 3px; padding: 3px 6px; }"));
        // The button's id is the alignment code itself, not its position: Right is the third
        // segment but has id 1. idClicked thus delivers the value to store, and showSelection
        // finds the segment by the item's code.
        alignmentControl_->addButton(button, tags[segment]);
        segments->addWidget(button);
    }
    connect(alignmentControl_, &QButtonGroup::idClicked, this,
            [this](int tag) { forSelectedText([tag](XQVanoTextOverlayItem& item) { item.setTextAlignment(tag); }); });
    inspector->addWidget(new QLabel(QStringLiteral("Alignment:"), this));
    inspector->addLayout(segments);
    fontColorButton_ = makeButton(QStringLiteral("fontColorButton"), QStringLiteral("Text Color"), this);
    connect(fontColorButton_, &QPushButton::clicked, this, [this] { chooseColor(false); });
    backgroundColorButton_ =
        makeButton(QStringLiteral("backgroundColorButton"), QStringLiteral("Background Color"), this);
    connect(backgroundColorButton_, &QPushButton::clicked, this, [this] { chooseColor(true); });
    inspector->addWidget(fontColorButton_);
    inspector->addWidget(backgroundColorButton_);
    inspector->addStretch();
    layout->addLayout(inspector);

    // The editor's own history.
    Platform::UndoManager& history = editor.undoManager();
    auto* undo = new QAction(QStringLiteral("Undo"), this);
    undo->setShortcut(QKeySequence::Undo);
    connect(undo, &QAction::triggered, &history, &Platform::UndoManager::undo);
    auto* redo = new QAction(QStringLiteral("Redo"), this);
    redo->setShortcut(QKeySequence::Redo);
    connect(redo, &QAction::triggered, &history, &Platform::UndoManager::redo);
    // The actions are in no menu or toolbar; adding them to the window is what makes their
    // shortcuts work there.
    addAction(undo);
    addAction(redo);
}

// Stacking buttons follow the controller's answer for their action, while Delete needs nothing
// more than a selection.
void XQVanoOverlayEditorWindow::validateControls() {
    for (const auto& [button, action] : stackingButtons_) button->setEnabled(controller_->validateAction(action));
    deleteButton_->setEnabled(!controller_->selectedItems().isEmpty());
}

// Applies one change to every selected text item and passes over items of other kinds, so a mixed
// selection can be edited. With no text selected nothing happens.
void XQVanoOverlayEditorWindow::forSelectedText(const std::function<void(XQVanoTextOverlayItem&)>& change) {
    for (const XQVanoOverlayItemPtr& item : controller_->selectedItems())
        if (auto* text = qobject_cast<XQVanoTextOverlayItem*>(item.get())) change(*text);
}

// Shows the first text item of the selection, which stands for all of them even where they differ.
// An edit made afterwards still goes to every selected text item.
void XQVanoOverlayEditorWindow::showSelection() {
    XQVanoTextOverlayItem* text = nullptr;
    for (const XQVanoOverlayItemPtr& item : controller_->selectedItems()) {
        // The cast gives null for an item that is not text, so after an image and a text the
        // pointer is the text, and after images alone it is null.
        if ((text = qobject_cast<XQVanoTextOverlayItem*>(item.get()))) break;
    }
    for (QWidget* control :
         std::initializer_list<QWidget*>{fontMenu_, sizeField_, fontColorButton_, backgroundColorButton_})
        control->setEnabled(text != nullptr);
    for (QAbstractButton* segment : alignmentControl_->buttons()) segment->setEnabled(text != nullptr);
    // With no text selected the controls are disabled and keep their last values.
    if (!text) return;
    // Without the block on the size field, merely selecting would edit: with texts of 5 and 10
    // percent selected, showing 5 would set both to 5. A single item would change too, as a
    // fraction of 0.0533 is shown as 5.3 and would be written back rounded.
    const QSignalBlocker fontBlock(fontMenu_), sizeBlock(sizeField_);
    // A font that is not installed ("Helvetica" here) is no entry of the list, yet the box names it: fontconfig
    // draws a substitute.
    fontMenu_->setPlaceholderText(text->fontName());
    // A font missing from the list gives index -1, which is what lets the box show the
    // placeholder.
    fontMenu_->setCurrentIndex(fontMenu_->findText(text->fontName()));
    sizeField_->setValue(double(text->fontSizePercentage()) * 100);
    // Checking a button from code does not emit idClicked, so the group needs no blocker.
    if (QAbstractButton* segment = alignmentControl_->button(text->textAlignment())) segment->setChecked(true);
    fontColorButton_->setIcon(swatch(text->fontColor().toColor()));
    backgroundColorButton_->setIcon(swatch(text->backgroundColor().toColor()));
}

// Picks a colour for the text or its background. The dialog starts from the first selected text
// item's colour, but the choice goes to every selected text item; with no text selected no dialog
// opens.
void XQVanoOverlayEditorWindow::chooseColor(bool background) {
    XQVanoTextOverlayItem* first = nullptr;
    for (const XQVanoOverlayItemPtr& item : controller_->selectedItems())
        if ((first = qobject_cast<XQVanoTextOverlayItem*>(item.get()))) break;
    if (!first) return;
    const QColor start = (background ? first->backgroundColor() : first->fontColor()).toColor();
    // With opacity, so a background can be made transparent.
    const QColor chosen = QColorDialog::getColor(
        start, this, background ? QStringLiteral("Background Color") : QStringLiteral("Text Color"),
        QColorDialog::ShowAlphaChannel | QColorDialog::DontUseNativeDialog);
    // A cancelled dialog returns an invalid colour, and the items stay as they are.
    if (!chosen.isValid()) return;
    const XQVanoOverlayItem::Color colour = XQVanoOverlayItem::Color::fromColor(chosen);
    forSelectedText([background, &colour](XQVanoTextOverlayItem& item) {
        if (background) {
            item.setBackgroundColor(colour);
        } else {
            item.setFontColor(colour);
        }
    });
}

// Opens the file dialog and returns at once. The answer comes through the callback when the dialog
// finishes: the chosen path, or an empty string if the user cancelled, so the caller hears of both
// outcomes.
void XQVanoOverlayEditorWindow::chooseImageFile(std::function<void(const QString&)> done) {
    auto* dialog = new QFileDialog(this, QStringLiteral("Choose Image"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    QStringList patterns;
    // Builds the filter from the formats Qt can read here, so a format named png adds the pattern
    // *.png.
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    dialog->setNameFilter(QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' '))));
    connect(dialog, &QFileDialog::finished, this, [dialog, done = std::move(done)](int result) {
        // A cancelled dialog may still have a file marked, so the result is tested as well as the
        // list.
        const QStringList files = dialog->selectedFiles();
        done(result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
    });
    dialog->open();
}

// The controller is offered the key first. What it does not use goes to the base class, so that it
// can travel on as usual.
void XQVanoOverlayEditorWindow::keyPressEvent(QKeyEvent* event) {
    if (controller_->keyDown(event->key())) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// show() does nothing for a window already open behind others, so it is also raised and made
// active.
void XQVanoOverlayEditorWindow::showWindow() {
    show();
    raise();
    activateWindow();
}

void XQVanoOverlayEditorWindow::setOutputFrame(const XQVanoOverlayFrame& frame) { controller_->setOutputFrame(frame); }

// Computed from the output frame, not from the canvas, whose sides are rounded to whole pixels:
// 1920 by 1080 gives about 1.78.
double XQVanoOverlayEditorWindow::canvasAspect() const {
    const QSizeF frame = controller_->outputFrame().size;
    return frame.width() / frame.height();
}

// Shows the frame's note, or gives its room back when there is none. The canvas is placed again by
// hand because a frame of another shape does not resize the box, and no resize event would come.
void XQVanoOverlayEditorWindow::showOutputFrame() {
    const QString note = controller_->outputFrame().note;
    frameNote_->setText(note);
    frameNote_->setVisible(!note.isEmpty());
    // The cast holds because buildControls stores a CanvasBox in this member.
    static_cast<CanvasBox*>(canvasBox_)->place();
}

void XQVanoOverlayEditorWindow::loadOverlayItemsDescription(const QVariantList& items) {
    controller_->loadOverlayItemsDescription(items);
}

QVariantList XQVanoOverlayEditorWindow::overlayItemsDescription() const {
    return controller_->overlayItemsDescription();
}

void XQVanoOverlayEditorWindow::setChangedHandler(std::function<void()> handler) {
    controller_->setChangedHandler(std::move(handler));
}
