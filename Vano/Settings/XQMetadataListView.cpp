/*
 * Fills a two-column metadata outline with live widgets and keeps them in step with the row
 * objects behind the tree model. The model's signals decide when cells are made: inserted, moved
 * or reset rows get new ones, while a data change replaces a value cell only if its kind no longer
 * fits. Between those events a cell follows its own row object's rowChanged signal. Edits run the
 * other way, from the cell's field to the list controller, and a flag keeps values shown by the
 * program from being taken for edits.
 */
#include "Vano/Settings/XQMetadataListView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QToolTip>

#include "Vano/Look/XQStyledTextField.h"
#include "Vano/Pipeline/XQVanoSourceClipItem.h"
#include "Vano/Presets/XQVanoLibraryItem.h"
#include "Vano/Settings/XQMetadataDragView.h"
#include "Vano/Style/XQStyleController.h"

namespace {

// The key column's band, as the outline draws its background.
const QColor kKeyColumnColor = QColor::fromRgbF(0.19f, 0.19f, 0.22f, 1.0f);
constexpr int kHeaderHeight = 40;

// Everything after the first dot: "x.enum" gives "enum". Without a dot the result is empty, and
// the value cell then gets the plain text field.
QString typeWordOf(const QString& identifier) { return identifier.section(u'.', 1); }

// The cells are widgets of their own: the rows only give them their height, and draw no text under them.
class RowHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), XQMetadataListController::rowHeight};
    }
};

// Null when the index is invalid or carries no row object; makeViewForColumn and refreshCells both
// allow for that.
XQVanoMetadataRow* rowOf(const QModelIndex& index) {
    return qobject_cast<XQVanoMetadataRow*>(index.data(XQMetadataTreeController::rowObjectRole).value<QObject*>());
}

}  // namespace

// Key cells

XQMetadataKeyCellView::XQMetadataKeyCellView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 4, 0);
    layout->setSpacing(6);
    text_ = new QLabel(this);
    // Keeps a key that contains markup characters from being rendered as rich text.
    text_->setTextFormat(Qt::PlainText);
    dragView_ = new XQMetadataDragView(this);
    dragView_->setFixedSize(16, 16);
    dragView_->setToolTip(tr("Drag into a naming template or an overlay"));
    layout->addWidget(text_, 1);
    layout->addWidget(dragView_, 0, Qt::AlignVCenter);
}

// The old connection goes first, so that a cell given another row does not go on refreshing for
// the previous one. A null row leaves the cell blank.
void XQMetadataKeyCellView::setObjectValue(XQVanoMetadataRow* row) {
    disconnect(connection_);
    row_ = row;
    if (row) connection_ = connect(row, &XQVanoMetadataRow::rowChanged, this, &XQMetadataKeyCellView::refresh);
    refresh();
}

void XQMetadataKeyCellView::refresh() {
    text_->setText(row_ ? row_->displayKeyString() : QString());
    setToolTip(row_ ? row_->keyDetails() : QString());
    // Only a collection row has a draggable tag. For other rows the tag keeps its earlier strings,
    // but it is hidden and so cannot be dragged.
    const bool collection = row_ && row_->isCollection();
    if (collection) {
        dragView_->setKeyString(row_->dragKeyString());
        dragView_->setDisplayString(row_->dragDisplayString());
        dragView_->setAccessibleName(tr("%1 token").arg(row_->dragDisplayString()));
    }
    dragView_->setVisible(collection);
}

// Value cells

XQMetadataValueCellView::XQMetadataValueCellView(const QString& identifier, QWidget* parent)
    : QWidget(parent), identifier_(identifier) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 4, 0);
    layout->setSpacing(8);

    conflictLabel_ = new QLabel(XQVanoSourceClipItem::conflictingValuesText, this);
    QPalette red = conflictLabel_->palette();
    red.setColor(QPalette::WindowText, QColor(Qt::red));
    conflictLabel_->setPalette(red);

    // The word picks the editor once, for the life of the cell; a row that changes kind needs a
    // new cell, which refreshCells provides. "gps" and unknown words both get the text field.
    const QString word = typeWordOf(identifier);
    if (word == u"boolean") {
        auto* box = new QCheckBox(this);
        // toggled is also sent when showValue calls setChecked, so without the showing_ test
        // displaying a value would write it back.
        connect(box, &QCheckBox::toggled, this, [this](bool on) {
            if (!showing_ && delegate_ && row_) delegate_->setMetadataValueForRowItem(on, row_);
        });
        fieldView_ = box;
    } else if (word == u"enum") {
        auto* menu = new QComboBox(this);
        connect(menu, &QComboBox::activated, this, [this, menu](int index) {
            // The position in the menu is not the code, so the code is read from the item's data.
            // The blank entry of an empty lookup has no data, and choosing it sets nothing.
            const QVariant code = menu->itemData(index);
            if (!showing_ && delegate_ && row_ && code.isValid())
                delegate_->setMetadataValueForRowItem(code.toLongLong(), row_);
        });
        fieldView_ = menu;
    } else if (word == u"date") {
        auto* date = new QDateTimeEdit(this);
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        date->setFrame(false);
        connect(date, &QDateTimeEdit::editingFinished, this, [this, date] {
            if (!showing_ && delegate_ && row_) delegate_->setMetadataValueForRowItem(date->dateTime(), row_);
        });
        fieldView_ = date;
    } else {
        auto* field = new XQStyledTextField(this);
        field->setBezeled(false);
        field->setDrawsBackground(false);
        // Text takes its own way through commitText because it can be refused, and the user then
        // has to see why.
        connect(field, &QLineEdit::editingFinished, this, &XQMetadataValueCellView::commitText);
        fieldView_ = field;
    }
    fieldView_->setObjectName(QStringLiteral("fieldView"));

    conflictOverrideBtn_ = new QToolButton(this);
    conflictOverrideBtn_->setObjectName(QStringLiteral("conflictOverrideBtn"));
    conflictOverrideBtn_->setAutoRaise(true);
    conflictOverrideBtn_->setIconSize(QSize(14, 14));
    // Without focus of its own, the button does not end an edit in the field when it is clicked.
    conflictOverrideBtn_->setFocusPolicy(Qt::NoFocus);
    connect(conflictOverrideBtn_, &QToolButton::clicked, this, [this] {
        if (delegate_ && row_) delegate_->overrideConflict(row_);
    });
    layout->addWidget(conflictLabel_);
    layout->addWidget(fieldView_, 1);
    // The button sits a point below the middle, as the cell's design has it.
    layout->addWidget(conflictOverrideBtn_, 0, Qt::AlignVCenter);
    conflictOverrideBtn_->setContentsMargins(0, 1, 0, 0);
    // Only this kind has the button; mapButton_ is tested before use in refresh for that reason.
    if (word == u"gps") {
        mapButton_ = new QToolButton(this);
        mapButton_->setObjectName(QStringLiteral("mapButton"));
        mapButton_->setText(tr("Map"));
        mapButton_->setAccessibleName(tr("Show on Map"));
        mapButton_->setAutoRaise(true);
        mapButton_->setFocusPolicy(Qt::NoFocus);
        connect(mapButton_, &QToolButton::clicked, this, [this] {
            if (delegate_ && row_) delegate_->openMapForLocationRow(row_);
        });
        layout->addWidget(mapButton_, 0, Qt::AlignVCenter);
    }
    // Takes the room the field leaves while the conflict text stands in for it, so the button follows the text.
    layout->addStretch(0);
}

// Detaches the cell from its row while the label and button still exist: the refresh this causes
// hides both, and the QWidget base deletes them only later.
XQMetadataValueCellView::~XQMetadataValueCellView() { setObjectValue(nullptr); }

void XQMetadataValueCellView::setObjectValue(XQVanoMetadataRow* row) {
    disconnect(connection_);
    row_ = row;
    if (row) connection_ = connect(row, &XQVanoMetadataRow::rowChanged, this, &XQMetadataValueCellView::refresh);
    refresh();
}

void XQMetadataValueCellView::setOverrideImage(const QString& name) {
    // refresh passes a name on every row change, so an unchanged one returns before the image is
    // loaded again.
    if (name == overrideImageName_) return;
    overrideImageName_ = name;
    conflictOverrideBtn_->setIcon(QIcon(QPixmap::fromImage(XQVanoLibraryItem::imageNamed(name))));
}

void XQMetadataValueCellView::refresh() {
    if (!row_) {
        conflictLabel_->hide();
        conflictOverrideBtn_->hide();
        return;
    }
    const bool collection = row_->isCollection();
    const bool conflicted = row_->isConflicted();
    // Red while a conflict is open, green once a value wins; a child row shows whether it is the one.
    if (collection)
        setOverrideImage(!conflicted                  ? QStringLiteral("metaconflict_empty")
                         : row_->isConflictResolved() ? QStringLiteral("metaconflict_green")
                                                      : QStringLiteral("metaconflict_red"));
    else
        setOverrideImage(row_->isOverrideItem() ? QStringLiteral("metaconflict_green")
                                                : QStringLiteral("metaconflict_empty"));
    // Example: a collection with an unresolved conflict shows the red image and the conflict text
    // and hides its field. Once a value wins, open turns false, the field comes back and the image
    // is green. A child row is never open, so its field stays visible.
    const bool open = collection && conflicted && !row_->isConflictResolved();
    conflictLabel_->setVisible(open);
    fieldView_->setVisible(!open);
    auto* cells = static_cast<QHBoxLayout*>(layout());
    // The last layout item must be the stretch that the constructor adds at its end. Something
    // appended after it would receive the stretch factor instead.
    cells->setStretch(cells->count() - 1, open ? 1 : 0);
    // The button shows for both the collection and its child rows while there is a conflict,
    // resolved or not, so the choice can still be changed.
    conflictOverrideBtn_->setVisible(conflicted);
    conflictOverrideBtn_->setAccessibleName(!collection ? tr("Use This Value")
                                            : open      ? tr("Conflicting Values")
                                                        : tr("Conflict Resolved"));
    if (mapButton_) {
        mapButton_->setEnabled(XQMetadataListController::mapLinkForRow(*row_).has_value());
        // Off for want of a map service, it says so; off for want of a position, there is nothing to say.
        mapButton_->setToolTip(XQMetadataListController::mapHost().isEmpty()
                                   ? tr("This build of Vellorin names no map service: there is no map to open.")
                                   : QString());
    }
    // Runs even while the field is hidden, so that it holds the current value when it appears.
    showValue();
}

// row_ must be set; refresh and commitText test it before they call.
void XQMetadataValueCellView::showValue() {
    const bool editable = row_->isValueEditable();
    fieldView_->setAccessibleName(row_->displayKeyString());
    // Marks the changes below as the program's own. It has to be cleared on every way out, or the
    // check box, menu and date field would ignore the user from then on.
    showing_ = true;
    if (auto* box = qobject_cast<QCheckBox*>(fieldView_)) {
        box->setChecked(row_->metadataValue().toBool());
        box->setEnabled(editable);
    } else if (auto* menu = qobject_cast<QComboBox*>(fieldView_)) {
        // Rebuilt on each refresh, since the lookup belongs to the row and may differ from what
        // the menu holds.
        menu->clear();
        const QMap<qint64, QString> codes = row_->enumLookup();
        // The codes in the order the lookup gives them; an empty lookup is one blank entry.
        for (auto code = codes.begin(); code != codes.end(); ++code) menu->addItem(code.value(), code.key());
        if (codes.isEmpty()) menu->addItem(QString());
        bool isCode = false;
        const qint64 current = row_->metadataValue().toLongLong(&isCode);
        // With the codes 1, 2 and 4, the value 4 selects index 2. For the value 3 findData gives
        // -1, which becomes 0, the first entry; a value that is no number ends there too.
        menu->setCurrentIndex(isCode ? std::max(0, menu->findData(current)) : 0);
        menu->setEnabled(editable && !codes.isEmpty());
    } else if (auto* date = qobject_cast<QDateTimeEdit*>(fieldView_)) {
        date->setDateTime(row_->metadataValue().toDateTime());
        date->setReadOnly(!editable);
    } else if (auto* field = qobject_cast<QLineEdit*>(fieldView_)) {
        // What the user is typing stays until the field is left.
        if (!field->hasFocus() || !field->isModified()) {
            field->setText(XQMetadataValueFormatting::textForValue(
                XQMetadataListController::valueFormatterForRow(*row_), row_->metadataValue()));
            field->setModified(false);
            // A text longer than the field then shows its beginning rather than its end.
            field->setCursorPosition(0);
        }
        field->setReadOnly(!editable);
    }
    showing_ = false;
}

void XQMetadataValueCellView::commitText() {
    auto* field = qobject_cast<QLineEdit*>(fieldView_);
    // editingFinished also comes when the field is merely left. Without the isModified test,
    // passing through a field would write its formatted text back as a new value.
    if (!field || !field->isModified() || !delegate_ || !row_) return;
    QString reason;
    // Listens just for the call below, which sends the reason while it runs. The lambda holds a
    // reference to the local reason, so the connection has to be cut before this method returns.
    const QMetaObject::Connection told = connect(delegate_, &XQMetadataListController::valueRefused, this,
                                                 [&reason](const QString& why) { reason = why; });
    const bool taken = delegate_->setMetadataTextForRowItem(field->text(), row_);
    disconnect(told);
    // After Return the field still has focus, and showValue leaves a modified, focused field
    // alone. Clearing the mark lets it put in the stored value: the newly formatted one if the
    // text was taken, the old one if not.
    field->setModified(false);
    if (!taken) {
        // The value stays as it was; the reason shows where the user typed.
        QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), reason, field);
        field->setToolTip(reason);
    } else {
        field->setToolTip(QString());
    }
    if (row_) showValue();
}

// The outline

XQMetadataListView::XQMetadataListView(QWidget* parent) : XQVanoDarkOutlineView(parent) {
    setObjectName(QStringLiteral("metaDataTable"));
    setAccessibleName(tr("Metadata"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Holds because RowHeightDelegate gives each row the same height; a delegate with varying
    // heights would need this off.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new RowHeightDelegate(this));
}

void XQMetadataListView::setMetadataTreeController(XQMetadataTreeController* treeController) {
    // Cut first, so that a replaced tree controller can no longer place cells in this view.
    for (const QMetaObject::Connection& connection : std::as_const(connections_)) disconnect(connection);
    connections_.clear();
    treeController_ = treeController;
    setModel(treeController);
    if (!treeController) return;
    // setModel gives the view a selection model of its own, which is swapped for the tree
    // controller's shared one. The view does not delete the one it loses, so that happens here. If
    // the same controller is set again, the current selection model is already the shared one and
    // must be kept.
    QItemSelectionModel* made = selectionModel();
    setSelectionModel(&treeController->selectionModel());
    if (made && made != &treeController->selectionModel()) made->deleteLater();
    // Connected after setModel, so the view's own slots, which run in order of connection, have
    // taken in the new rows before cells are placed on them.
    connections_ << connect(treeController, &QAbstractItemModel::rowsInserted, this,
                            [this](const QModelIndex& parent, int first, int last) {
                                placeCells(parent, first, last);
                                // A collection that opened into its items shows them at once.
                                if (parent.isValid()) expand(parent);
                            });
    connections_ << connect(treeController, &QAbstractItemModel::modelReset, this, &XQMetadataListView::placeAllCells);
    connections_ << connect(treeController, &QAbstractItemModel::rowsMoved, this, &XQMetadataListView::placeAllCells);
    connections_ << connect(treeController, &QAbstractItemModel::dataChanged, this, &XQMetadataListView::refreshCells);
    // The controller may already hold rows, for which no insertion signal will come.
    placeAllCells();
}

void XQMetadataListView::awakeFromNib() {
    XQVanoDarkOutlineView::awakeFromNib();
    // The row view's selection colour.
    const QColor selected = XQStyleController::defaultController().colorForSelectorObject(
        QStringLiteral("selectedColor"), QStringLiteral("XQVanoMetadataListRowView"));
    // If the style names no such colour, the selection colour stays as it was.
    if (selected.isValid()) setSelectionColor(selected);

    auto* header = new XQVanoTableHeaderView(Qt::Horizontal, this);
    header->setFixedHeight(kHeaderHeight);
    // The value column takes up whatever width the view has left, while the key column keeps the
    // size given below.
    header->setStretchLastSection(true);
    setHeader(header);
    const auto styleCell = [header](int column, const QString& styleClass, const QString& title) {
        auto* cell = XQVanoTableHeaderCell::initTextCell(title, header);
        setStyleClass(cell, styleClass);
        cell->setText(XQStyleController::defaultController().textAttributesForSelectorObject(QStringLiteral("text"),
                                                                                             QString(), styleClass));
        header->setHeaderCell(column, cell);
    };
    styleCell(XQMetadataTreeController::keyColumn, QStringLiteral("metadata_header_key"), tr("Metadata Type"));
    styleCell(XQMetadataTreeController::valueColumn, QStringLiteral("metadata_header_value"), tr("Value"));
    header->setMinimumSectionSize(60);
    header->resizeSection(XQMetadataTreeController::keyColumn, 200);
    // The value column holds the disclosure triangles.
    setTreePosition(XQMetadataTreeController::valueColumn);
    setIndentation(14);

    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// The cell is returned without a parent; setIndexWidget takes it over. A missing row or another
// column gives null, which leaves the index without a widget.
QWidget* XQMetadataListView::makeViewForColumn(int column, XQVanoMetadataRow* row) {
    if (!row) return nullptr;
    if (column == XQMetadataTreeController::keyColumn) {
        auto* cell = new XQMetadataKeyCellView;
        cell->setObjectName(XQMetadataTreeController::keyColumnIdentifier);
        cell->setObjectValue(row);
        return cell;
    }
    if (column != XQMetadataTreeController::valueColumn) return nullptr;
    const QString identifier = XQMetadataListController::valueCellIdentifierForRow(*row);
    auto* cell = new XQMetadataValueCellView(identifier);
    cell->setObjectName(identifier);
    // The cell gets the list controller that is set at this moment; with a null one it shows
    // values but commits nothing.
    cell->setDelegate(listController_);
    cell->setObjectValue(row);
    return cell;
}

// Null without a tree controller, and also where no key cell has been placed.
XQMetadataKeyCellView* XQMetadataListView::keyCellAt(const XQMetadataTreeController::IndexPath& path) const {
    if (!treeController_) return nullptr;
    return qobject_cast<XQMetadataKeyCellView*>(
        indexWidget(treeController_->indexForIndexPath(path, XQMetadataTreeController::keyColumn)));
}

XQMetadataValueCellView* XQMetadataListView::valueCellAt(const XQMetadataTreeController::IndexPath& path) const {
    if (!treeController_) return nullptr;
    return qobject_cast<XQMetadataValueCellView*>(
        indexWidget(treeController_->indexForIndexPath(path, XQMetadataTreeController::valueColumn)));
}

// Places the cells of the rows and then, by recursion, those of their children. For rows 2 to 3
// where row 3 has four children, it fills 2 and 3, then calls itself with 0 to 3 under row 3. An
// empty range does nothing.
void XQMetadataListView::placeCells(const QModelIndex& parent, int first, int last) {
    if (!treeController_) return;
    for (int row = first; row <= last; ++row) {
        for (int column : {int(XQMetadataTreeController::keyColumn), int(XQMetadataTreeController::valueColumn)}) {
            const QModelIndex index = treeController_->index(row, column, parent);
            // Replacing a widget deletes the one that was there, so calling this again for the
            // same rows leaves no old cells behind.
            setIndexWidget(index, makeViewForColumn(column, rowOf(index)));
        }
        // Children hang on the key column's index, so that one serves as the parent for the count,
        // the recursion and the expansion.
        const QModelIndex key = treeController_->index(row, XQMetadataTreeController::keyColumn, parent);
        if (treeController_->rowCount(key) > 0) {
            placeCells(key, 0, treeController_->rowCount(key) - 1);
            expand(key);
        }
    }
}

void XQMetadataListView::placeAllCells() {
    if (treeController_ && treeController_->rowCount() > 0)
        placeCells(QModelIndex(), 0, treeController_->rowCount() - 1);
}

// A row whose value changed kind gets the cell of its new kind.
void XQMetadataListView::refreshCells(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
    if (!treeController_) return;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        // Whichever columns the signal names, the value cell is the one whose kind can change.
        const QModelIndex value = treeController_->index(row, XQMetadataTreeController::valueColumn, topLeft.parent());
        XQVanoMetadataRow* shown = rowOf(value);
        // A cell of the right kind stays, since it refreshes itself from its row; replacing it
        // would throw away focus and half-typed text.
        auto* cell = qobject_cast<XQMetadataValueCellView*>(indexWidget(value));
        if (shown && (!cell || cell->identifier() != XQMetadataListController::valueCellIdentifierForRow(*shown)))
            setIndexWidget(value, makeViewForColumn(XQMetadataTreeController::valueColumn, shown));
    }
}

void XQMetadataListView::keyPressEvent(QKeyEvent* event) {
    // Without a list controller both keys go on to the base class like the others.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && listController_) {
        listController_->deleteSelection();
        event->accept();
        return;
    }
    XQVanoDarkOutlineView::keyPressEvent(event);
}

// The inner block ends its painter before the base class runs, because a widget can have only one
// active painter at a time and the base paints on the same viewport.
void XQMetadataListView::paintEvent(QPaintEvent* event) {
    {
        // The key column's band behind everything, drawn over the whole height.
        QPainter painter(viewport());
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // Taken from the view on each paint, so the band follows the column when it is resized.
        const int left = columnViewportPosition(XQMetadataTreeController::keyColumn);
        painter.fillRect(QRect(left, 0, columnWidth(XQMetadataTreeController::keyColumn), viewport()->height()),
                         kKeyColumnColor);
    }
    XQVanoDarkOutlineView::paintEvent(event);
}

void XQMetadataListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    // Child rows are tinted so that they read as the collection's parts.
    if (index.parent().isValid() && !selectionModel()->isRowSelected(index.row(), index.parent())) {
        // Filled before the base class draws the row, so the tint lies beneath it. Selected rows
        // are left out so that the white does not lighten the selection colour.
        QColor tint(Qt::white);
        tint.setAlphaF(XQMetadataListController::childRowWhiteAlpha);
        painter->fillRect(QRect(0, option.rect.top(), viewport()->width(), option.rect.height()), tint);
    }
    XQVanoDarkOutlineView::drawRow(painter, option, index);
}
