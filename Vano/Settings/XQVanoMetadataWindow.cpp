/*
 * Presents clip metadata in a window and asks for new entries in a sheet with a category, a key
 * and a value. The widgets hold no state of their own: user edits go to the controller, and its
 * signals refill the menus, the value field and the Add button. Both constructors make their
 * connections first and call windowDidLoad last, so what loading announces is already heard. The
 * presenter opens a sheet over its window and passes on the return code; for the main window's
 * commands that code is turned into a completion with the chosen key and value.
 */
#include "Vano/Settings/XQVanoMetadataWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "TLVSharedModels/UI/AlertPresentation.h"
#include "Vano/Look/XQStyledMenuItemHosts.h"
#include "Vano/Settings/XQMetadataListView.h"

// The sheet

XQVanoGlobalMetadataSheet::XQVanoGlobalMetadataSheet(XQVanoGlobalMetadataSheetController& controller, QWidget* parent)
    : XQVanoSheet(parent), controller_(controller) {
    setObjectName(XQVanoGlobalMetadataSheetController::windowNibName);
    setWindowTitle(tr("Add Metadata"));
    awakeFromNib();
    categoryPopup_ = new QComboBox(this);
    categoryPopup_->setObjectName(QStringLiteral("categoryPopup"));
    categoryPopup_->setAccessibleName(tr("Category"));
    keyPopup_ = new QComboBox(this);
    keyPopup_->setObjectName(QStringLiteral("keyPopup"));
    keyPopup_->setAccessibleName(tr("Metadata Key"));
    metadataValue_ = new QLineEdit(this);
    metadataValue_->setObjectName(QStringLiteral("metadataValue"));
    metadataValue_->setAccessibleName(tr("Value"));
    valueError_ = new QLabel(this);
    valueError_->setObjectName(QStringLiteral("valueError"));
    valueError_->setWordWrap(true);
    // Starts from the label's own palette and changes the text colour alone, so the rest still
    // follows the style.
    QPalette red = valueError_->palette();
    red.setColor(QPalette::WindowText, QColor(Qt::red));
    valueError_->setPalette(red);
    valueError_->hide();
    // In the order of every confirmation of the program, as an alert shows them.
    const QPointer<XQVanoGlobalMetadataSheetController> sheet(&controller_);
    QList<QPushButton*> buttonList;
    // The actions hold the controller through a weak pointer and do nothing once it is gone. Only
    // Cancel is given a role, which tells the row which of the two it is.
    QDialogButtonBox* buttons = TLVSharedModels::makeAlertButtonRow(this,
                                                                    {TLVSharedModels::ButtonAction(
                                                                         tr("Add"),
                                                                         [sheet] {
                                                                             if (sheet) sheet->addMetadataItem();
                                                                         },
                                                                         std::nullopt),
                                                                     TLVSharedModels::ButtonAction(
                                                                         tr("Cancel"),
                                                                         [sheet] {
                                                                             if (sheet) sheet->cancelMetadataSheet();
                                                                         },
                                                                         TLVSharedModels::ButtonRole::cancel)},
                                                                    buttonList);
    // Index 0 is Add and index 1 Cancel, as the actions were passed in; the places on screen do
    // not matter here.
    addButton_ = buttonList.at(0);
    addButton_->setObjectName(QStringLiteral("addMetadataItem"));
    cancelButton_ = buttonList.at(1);
    cancelButton_->setObjectName(QStringLiteral("cancelMetadataSheet"));

    auto* form = new QFormLayout;
    form->addRow(tr("Category"), categoryPopup_);
    form->addRow(tr("Key"), keyPopup_);
    form->addRow(tr("Value"), metadataValue_);
    form->addRow(QString(), valueError_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(380);

    connect(&controller_, &XQVanoGlobalMetadataSheetController::categoryItemsChanged, this,
            &XQVanoGlobalMetadataSheet::fillCategories);
    connect(&controller_, &XQVanoGlobalMetadataSheetController::keyItemsChanged, this,
            &XQVanoGlobalMetadataSheet::fillKeys);
    // Setting an index from code does not emit activated, so showing the controller's choice is
    // not sent back to it as a new one.
    connect(&controller_, &XQVanoGlobalMetadataSheetController::selectionChanged, this, [this] {
        categoryPopup_->setCurrentIndex(controller_.selectedCategoryIndex());
        keyPopup_->setCurrentIndex(controller_.selectedKeyIndex());
        addButton_->setEnabled(controller_.canAdd());
    });
    connect(categoryPopup_, &QComboBox::activated, &controller_, &XQVanoGlobalMetadataSheetController::selectCategory);
    connect(keyPopup_, &QComboBox::activated, &controller_, &XQVanoGlobalMetadataSheetController::selectKey);
    // textEdited comes from typing only; the setText below does not raise it, so the text cannot
    // go round in a loop.
    connect(metadataValue_, &QLineEdit::textEdited, &controller_, &XQVanoGlobalMetadataSheetController::setValueText);
    connect(&controller_, &XQVanoGlobalMetadataSheetController::valueTextChanged, metadataValue_,
            [this](const QString& text) {
                // Setting the same text again would move the cursor to the end while the user
                // types in the middle, hence the comparison.
                if (metadataValue_->text() != text) metadataValue_->setText(text);
            });
    connect(&controller_, &XQVanoGlobalMetadataSheetController::valueErrorChanged, this, [this](const QString& error) {
        valueError_->setText(error);
        // An empty reason means the value is accepted, and the label then takes no room in the
        // form.
        valueError_->setVisible(!error.isEmpty());
        // The reason takes the lines it needs; the sheet grows to show them.
        QWidget::layout()->activate();
        // The width stays and the height only grows: a sheet 200 high that needs 230 becomes 230,
        // and stays so when the reason goes away.
        resize(width(), std::max(height(), sizeHint().height()));
    });
    // Escape and the window's close ask as Cancel does.
    connect(this, &QDialog::rejected, &controller_, &XQVanoGlobalMetadataSheetController::cancelMetadataSheet);
    // Closes the sheet for either answer, as the return code travels by the presenter's own
    // connection. accept() does not emit rejected, so ending the sheet does not ask for another
    // cancel.
    connect(&controller_, &XQVanoGlobalMetadataSheetController::sheetEnded, this, [this] { accept(); });

    // The window has loaded: its menus are filled.
    controller_.windowDidLoad();
}

namespace {

// Rebuilds a menu from the controller's items, in their order, so that a menu index is also an
// index into that list. An item is enabled or disabled right after it is added, when it is the
// last one. The selection is set at the end because clearing and adding move the current index.
void fillPopup(QComboBox& popup, const QList<XQVanoGlobalMetadataSheetController::MenuItem>& items, int selected) {
    popup.clear();
    for (const XQVanoGlobalMetadataSheetController::MenuItem& item : items) {
        XQStyledMenuItemDelegate::addItem(popup, item.title, item.representedObject);
        XQStyledMenuItemDelegate::setItemEnabled(popup, popup.count() - 1, item.enabled);
    }
    popup.setCurrentIndex(selected);
}

}  // namespace

void XQVanoGlobalMetadataSheet::fillCategories() {
    fillPopup(*categoryPopup_, controller_.categoryItems(), controller_.selectedCategoryIndex());
}

// New keys can change whether an entry may be added, so the Add button is brought up to date along
// with the menu.
void XQVanoGlobalMetadataSheet::fillKeys() {
    fillPopup(*keyPopup_, controller_.keyItems(), controller_.selectedKeyIndex());
    addButton_->setEnabled(controller_.canAdd());
}

// A sheet that has closed has already deleted itself and reads as null here; one still open goes
// with the presenter.
XQVanoMetadataSheets::~XQVanoMetadataSheets() { delete current_.data(); }

void XQVanoMetadataSheets::beginMetadataSheet(XQVanoGlobalMetadataSheetController& sheet,
                                              std::function<void(int)> completion) {
    auto* shown = new XQVanoGlobalMetadataSheet(sheet, window_);
    // The sheet deletes itself when it closes, and the weak current_ then becomes null, so
    // currentSheet() gives null between sheets.
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->setWindowModality(window_ ? Qt::WindowModal : Qt::ApplicationModal);
    current_ = shown;
    // The sheet's window goes when it ends; the answer is the controller's, which stays.
    QObject::connect(&sheet, &XQVanoGlobalMetadataSheetController::sheetEnded, &sheet,
                     [completion = std::move(completion)](int returnCode) { completion(returnCode); });
    // Returns at once; the answer comes later through the completion, after the sheet's own
    // handler for the same signal has closed it.
    shown->open();
}

// The window

XQVanoMetadataWindow::XQVanoMetadataWindow(XQVanoMetadataWindowController& controller, QWidget* parent)
    : QWidget(parent, Qt::Window), controller_(controller), sheets_(std::make_shared<XQVanoMetadataSheets>(this)) {
    setObjectName(XQVanoMetadataWindowController::windowNibName);
    // Closing only hides the window, so its owner can show it again and remains the one to delete
    // it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(controller.windowTitle());
    metaDataTable_ = new XQMetadataListView(this);
    // The view is given its list and tree controllers before it is woken.
    metaDataTable_->setListController(&controller.metadataList());
    metaDataTable_->setMetadataTreeController(&controller.metadataTreeController());
    metaDataTable_->awakeFromNib();
    addButton_ = new QPushButton(QStringLiteral("+"), this);
    addButton_->setObjectName(QStringLiteral("showAddItemSheet"));
    addButton_->setAccessibleName(tr("Add Metadata"));
    addButton_->setToolTip(tr("Add Metadata"));
    addButton_->setFixedWidth(32);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 8);
    bar->addWidget(addButton_);
    bar->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(metaDataTable_, 1);
    layout->addLayout(bar);
    resize(520, 420);

    connect(&controller, &XQVanoMetadataWindowController::windowTitleChanged, this, &QWidget::setWindowTitle);
    connect(addButton_, &QPushButton::clicked, &controller, &XQVanoMetadataWindowController::showAddItemSheet);
    // The presenter is in place before the controller learns that the window has loaded, so a
    // sheet can be asked for from then on.
    controller.setSheetPresenter(sheets_);
    controller.windowDidLoad();
}

// The controller outlives the window, so the presenter, which opens sheets over this window, is
// taken back from it.
XQVanoMetadataWindow::~XQVanoMetadataWindow() { controller_.setSheetPresenter(nullptr); }

// Closing is not refused here; the controller is told after the event has been accepted.
void XQVanoMetadataWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    controller_.windowWillClose();
}

// The sheets of the main window

void XQVanoGlobalMetadataSheets::beginGlobalMetadataSheet(Completion completion) {
    // Replaces the previous controller, which is destroyed here; pointers got earlier from
    // metadataSheet() end with it.
    metadataSheet_ = std::make_unique<XQVanoGlobalMetadataSheetController>();
    XQVanoGlobalMetadataSheetController* sheet = metadataSheet_.get();
    // The handler may hold the bare pointer because its connection belongs to that same controller
    // and ends with it.
    sheets_.beginMetadataSheet(*sheet, [sheet, completion = std::move(completion)](int returnCode) {
        // Turns the sheet's return code into the port's own. The key and value are read from the
        // controller only for Add; any other code counts as a cancel and carries an empty key and
        // value.
        if (returnCode == XQVanoGlobalMetadataSheetController::addReturnCode)
            completion(addReturnCode, sheet->selectedCommonKey(), sheet->metadataValue());
        else
            completion(cancelReturnCode, QString(), QVariant());
    });
}
