/*
 * Builds the sheet that lists presets and wires it to the controller that owns the model and makes
 * the decisions. Clicks and the selected row numbers go down to the controller; its signals come
 * back to enable the delete button and to close the dialog. A file dialog is lent to the
 * controller as a callback that answers later. Drops on the list are handed to the model as a
 * whole, with no row, and a row delegate keeps the names aligned.
 */
#include "Vano/Settings/XQVanoPresetManagerWindow.h"

#include <QDragMoveEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "TLVSharedModels/UI/AlertPresentation.h"
#include "Vano/Look/XQStyledContainers.h"
#include "Vano/Style/XQStyleController.h"

namespace {

// The list: drops from elsewhere import; a drag of its own rows onto itself is no import.
class PresetTable : public XQVanoDarkOutlineView {
public:
    using XQVanoDarkOutlineView::XQVanoDarkOutlineView;

protected:
    // For a drag begun in this list, source() is the list itself; a drag from another program has
    // a null source and goes on to the base class.
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->source() == this) {
            event->ignore();
            return;
        }
        XQVanoDarkOutlineView::dragEnterEvent(event);
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (event->source() == this) {
            event->ignore();
            return;
        }
        // The base class runs first for its own drag handling, such as scrolling at the edges. It
        // may refuse the spot under the pointer, so its answer is overruled below whenever the
        // model takes the data.
        XQVanoDarkOutlineView::dragMoveEvent(event);
        // The list takes the drop as a whole, wherever it falls.
        if (model()->canDropMimeData(event->mimeData(), Qt::CopyAction, -1, -1, {})) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        }
    }
    // Replaces the base handler, which would work out a target row from the pointer. Row and
    // column -1 with an invalid parent mean the whole list.
    void dropEvent(QDropEvent* event) override {
        if (event->source() == this) return;
        if (model()->dropMimeData(event->mimeData(), Qt::CopyAction, -1, -1, {})) {
            // Reports a copy to the drag's source, so that a source offering a move doesn't remove
            // its originals.
            event->setDropAction(Qt::CopyAction);
            event->accept();
        }
        // The base handler isn't called, so the drag state and scrolling it would have ended are
        // ended here.
        stopAutoScroll();
        setState(NoState);
        viewport()->update();
    }
};

// Every row keeps the lock's place, so that all names line up; the lock is drawn at the list's icon size.
class PresetRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Gives a row without a lock a transparent pixmap of the same size. With 16 by 16 icons, a 32
    // by 64 lock is drawn 8 by 16, yet the row still reserves 16 by 16.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QSize size =
            option->widget ? static_cast<const QAbstractItemView*>(option->widget)->iconSize() : QSize(16, 16);
        const QImage lock = index.data(Qt::DecorationRole).value<QImage>();
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        if (!lock.isNull())
            pixmap = QPixmap::fromImage(lock.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        // The base sets this flag just for rows with a decoration; without it the style would
        // reserve no room and those names would shift left.
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->icon = QIcon(pixmap);
        option->decorationSize = size;
    }
};

}  // namespace

XQVanoPresetManagerWindow::XQVanoPresetManagerWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(XQVanoPresetManagerWindowController::windowNibName);
    setWindowTitle(tr("Presets"));
    setWindowModality(Qt::WindowModal);
    alerts_ = TLVSharedModels::AlertPresenter::make();
    TLVSharedModels::alert(*this, alerts_);

    XQVanoPresetManagerPorts ports;
    ports.alerts = alerts_;
    ports.choosePresetFiles = [this](std::function<void(const QList<QUrl>&)> completion) {
        auto* panel = new QFileDialog(this, tr("Import Presets"));
        panel->setAttribute(Qt::WA_DeleteOnClose);
        panel->setFileMode(QFileDialog::ExistingFiles);
        panel->setNameFilter(tr("Presets (*.%1)").arg(XQVanoPresetManagerWindowController::presetExtension));
        // Cancelling answers with an empty list. With this window as the connection's context, no
        // answer arrives once the window is gone.
        connect(panel, &QFileDialog::finished, this, [panel, completion](int result) {
            completion(result == QDialog::Accepted ? panel->selectedUrls() : QList<QUrl>());
        });
        panel->open();
    };
    controller_ = std::make_unique<XQVanoPresetManagerWindowController>(std::move(ports));

    auto* table = new PresetTable(this);
    table_ = table;
    table->awakeFromNib();
    table->setObjectName(QStringLiteral("table"));
    table->setAccessibleName(tr("Presets"));
    // The row look shared with the metadata list.
    const QColor selected = XQStyleController::defaultController().colorForSelectorObject(
        QStringLiteral("selectedColor"), QStringLiteral("XQVanoMetadataListRowView"));
    if (selected.isValid()) table->setSelectionColor(selected);
    const QColor background = XQStyleController::defaultController().colorForSelectorObject(
        QStringLiteral("backgroundColor"), XQVanoPresetManagerWindowController::windowNibName);
    // An invalid colour leaves the default palette; a valid one colours both the list and the
    // dialog around it.
    if (background.isValid()) {
        QPalette palette = table->palette();
        palette.setColor(QPalette::Base, background);
        palette.setColor(QPalette::Window, background);
        table->setPalette(palette);
        setPalette(palette);
    }
    table->setRootIsDecorated(false);
    table->setHeaderHidden(true);
    table->setUniformRowHeights(true);
    table->setIconSize(QSize(16, 16));
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::SelectedClicked);
    table->setDragEnabled(true);
    table->setAcceptDrops(true);
    table->setDropIndicatorShown(false);
    table->setDragDropMode(QAbstractItemView::DragDrop);
    // Proposes a copy for drags out, because Qt's item views remove the dragged rows when a drag
    // ends as a move.
    table->setDefaultDropAction(Qt::CopyAction);
    table->setItemDelegate(new PresetRowDelegate(table));
    table->setModel(&controller_->presetController());
    // Must follow setModel, which creates the selection model. The full selection is sent each
    // time, not the change: with row 2 selected, adding row 5 sends both, and clearing sends an
    // empty list.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        QList<int> rows;
        for (const QModelIndex& index : table_->selectionModel()->selectedRows()) rows.append(index.row());
        controller_->tableViewSelectionDidChange(rows);
    });

    addButton_ = new QPushButton(tr("Import..."), this);
    addButton_->setObjectName(QStringLiteral("addItem"));
    addButton_->setAccessibleName(tr("Import Presets"));
    // Keeps Return on Done even while this button has the focus.
    addButton_->setAutoDefault(false);
    deleteButton_ = new QPushButton(tr("Delete"), this);
    deleteButton_->setObjectName(QStringLiteral("deleteItem"));
    deleteButton_->setAccessibleName(tr("Delete Presets"));
    deleteButton_->setAutoDefault(false);
    // Sets the starting state, as the signal connected below reports later changes.
    deleteButton_->setEnabled(controller_->canDeleteSelectedItem());
    okButton_ = new QPushButton(tr("Done"), this);
    okButton_->setObjectName(QStringLiteral("ok"));
    okButton_->setAccessibleName(tr("Done"));
    okButton_->setDefault(true);
    connect(addButton_, &QPushButton::clicked, controller_.get(), &XQVanoPresetManagerWindowController::addItem);
    connect(deleteButton_, &QPushButton::clicked, controller_.get(), &XQVanoPresetManagerWindowController::deleteItem);
    connect(okButton_, &QPushButton::clicked, controller_.get(), &XQVanoPresetManagerWindowController::ok);
    connect(controller_.get(), &XQVanoPresetManagerWindowController::canDeleteSelectedItemChanged, deleteButton_,
            &QPushButton::setEnabled);
    // Done doesn't close the dialog directly: its click goes to the controller, and the dialog
    // ends on this signal.
    connect(controller_.get(), &XQVanoPresetManagerWindowController::endSheetRequested, this, &QDialog::done);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addButton_);
    buttons->addWidget(deleteButton_);
    buttons->addStretch(1);
    buttons->addWidget(okButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
    resize(420, 460);
    // Comes last, so that whatever the controller signals while loading finds the widgets and
    // connections ready.
    controller_->windowDidLoad();
}

// Members are destroyed before the base class deletes the child widgets, so the table outlives the
// controller and would otherwise still point at its model.
XQVanoPresetManagerWindow::~XQVanoPresetManagerWindow() {
    // The view lets go of the model before the controller that owns it goes.
    table_->setModel(nullptr);
}
