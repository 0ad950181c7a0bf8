/*
 * Shows a batch's problems as an outline and asks whether to continue or cancel. For each list of
 * errors the presenter makes a controller, fills it and opens a dialog on it; the dialog's
 * constructor reads the controller's state, so the errors must be set first. The buttons act
 * through the controller, whose sheetEnded signal closes the dialog and then hands the return code
 * to the caller. Controller and dialog are kept as weak pairs, so whichever goes first leaves null
 * behind.
 */
#include "Vano/Settings/XQVanoConflictWindow.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <climits>

#include "TLVSharedModels/UI/AlertPresentation.h"

namespace {

// Rows that wrap their text within the width left beside their indentation.
class WrappingDelegate : public QStyledItemDelegate {
public:
    explicit WrappingDelegate(QTreeView* view) : QStyledItemDelegate(view), view_(view) {}

    // Gives the height of the wrapped text plus 6 pixels. The width depends on the row's level,
    // since group rows and the rows under them are indented differently; it is held at 1 or more
    // so that a very narrow column still yields a usable rectangle.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const int width = XQVanoConflictWindowController::textWidthForRow(
            view_->columnWidth(0), view_->indentation(), XQVanoConflictWindowController::isGroup(index));
        const QRect needed =
            item.fontMetrics.boundingRect(QRect(0, 0, std::max(width, 1), INT_MAX), Qt::TextWordWrap, item.text);
        return {std::max(width, 1), needed.height() + 6};
    }

protected:
    // Painting and measuring both pass through here, so the text is drawn with the same wrapping
    // that sizeHint counted on.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->features |= QStyleOptionViewItem::WrapText;
    }

private:
    QTreeView* view_;
};

}  // namespace

XQVanoConflictWindow::XQVanoConflictWindow(XQVanoConflictWindowController& controller, QWidget* parent)
    : QDialog(parent), controller_(controller) {
    setObjectName(XQVanoConflictWindowController::windowNibName);
    setWindowTitle(tr("Problems with this batch"));
    auto* message =
        new QLabel(tr("The batch has these problems. Continue anyway, or cancel and change its settings."), this);
    message->setWordWrap(true);
    errorOutline_ = new QTreeView(this);
    errorOutline_->setAccessibleName(tr("Problems"));
    errorOutline_->setHeaderHidden(true);
    errorOutline_->setUniformRowHeights(false);
    errorOutline_->setWordWrap(true);
    errorOutline_->setItemDelegate(new WrappingDelegate(errorOutline_));
    errorOutline_->setModel(&controller_);
    errorOutline_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A new width changes how many lines each description takes: every row is measured again.
    connect(errorOutline_->header(), &QHeaderView::sectionResized, errorOutline_,
            [outline = errorOutline_] { outline->doItemsLayout(); });
    // The buttons in the order of every confirmation of the program, as an alert shows them.
    QList<QPushButton*> buttons;
    QDialogButtonBox* buttonRow = TLVSharedModels::makeAlertButtonRow(this, controller_.buttons(), buttons);
    // The list follows the order of the controller's actions, whatever order the row shows them
    // in.
    continueButton_ = buttons.at(0);
    cancelButton_ = buttons.at(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addWidget(errorOutline_, 1);
    layout->addWidget(buttonRow);
    resize(520, 320);

    const auto follow = [this](bool fatal) { continueButton_->setEnabled(!fatal); };
    // The signal reports later changes only, so the present state is applied by hand.
    follow(controller_.haveFatalErrors());
    connect(&controller_, &XQVanoConflictWindowController::haveFatalErrorsChanged, this, follow);
    // Closing the sheet by the window's own means (Escape) cancels the batch.
    connect(this, &QDialog::rejected, &controller_, [this] {
        // An unset property reads as false, so an Escape before any answer cancels once, and a
        // sheet that has ended is not cancelled again.
        if (!controller_.property("ended").toBool()) controller_.cancel();
    });
    connect(&controller_, &XQVanoConflictWindowController::sheetEnded, this, [this] {
        controller_.setProperty("ended", true);
        accept();
    });
    // Comes after the connections, so a change made while loading reaches the button; expandAll
    // then opens the rows the model has by now.
    controller_.windowDidLoad();
    errorOutline_->expandAll();
}

XQVanoProblemsSheet::~XQVanoProblemsSheet() {
    // The window goes before the controller it refers to. Pairs already released hold null
    // pointers, and deleting null does nothing.
    for (auto& [controller, sheet] : kept_) {
        delete sheet.data();
        delete controller.data();
    }
}

void XQVanoProblemsSheet::requestUserAttention() {
    if (window_) QApplication::alert(window_, 0);
}

void XQVanoProblemsSheet::beginProblemsSheet(const XQVanoOutputFileErrors& errors,
                                             std::function<void(int)> completion) {
    auto* controller = new XQVanoConflictWindowController;
    controller->setClipErrors(errors);
    auto* sheet = new XQVanoConflictWindow(*controller, window_);
    sheet->setWindowModality(window_ ? Qt::WindowModal : Qt::ApplicationModal);
    current_ = sheet;
    // Drops the pairs whose controller has been released, so the list does not grow with every
    // batch.
    std::erase_if(kept_, [](const auto& pair) { return pair.first.isNull(); });
    kept_.emplace_back(controller, sheet);
    // The dialog connected to this signal in its constructor, so it has closed before the
    // completion runs. The controller is also the timer's context: if it is deleted within the ten
    // seconds, the timer's function is not run.
    QObject::connect(controller, &XQVanoConflictWindowController::sheetEnded, controller,
                     [controller, sheet = QPointer<XQVanoConflictWindow>(sheet),
                      completion = std::move(completion)](int returnCode) {
                         completion(returnCode);
                         // Kept a while after the sheet ended, then released with its window (unless the main
                         // window took it along already).
                         QTimer::singleShot(releaseDelayMs, controller, [controller, sheet] {
                             delete sheet.data();
                             controller->deleteLater();
                         });
                     });
    sheet->open();
}
