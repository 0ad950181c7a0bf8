/*
 * Lets the user choose an icon and its colour: a button face shows the current setting as a tile,
 * and its popover offers a grid of colours and a grid of icons. Clicks on cells and tabs write to
 * the shared IconPicker; its changed signal then brings the tile, the checked cells and the
 * visible page into line, so no widget keeps a selection of its own. The face makes a new popover
 * for each opening and holds the search text between openings. A popover dismissed from outside
 * reports back through its hideEvent, which keeps the face's flag true to the screen.
 */
#include "TLVComponents/UI/IconPickerView.h"

#include <QAbstractListModel>
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QVBoxLayout>
#include <QtMath>

#include "TLVComponents/Symbols.h"
#include "TLVComponents/VisualEffect.h"
#include "TLVDesignSystem/Appearance.h"
#include "TLVDesignSystem/Tokens.h"

namespace TLVComponents {
namespace {

using TLVDesignSystem::Color;

constexpr qreal kFaceTile = 56, kFacePadding = 10, kFaceCorner = 12;
// The 56-point tile sits 5 points in from each edge of the face, and the badge fills a 24-point
// square in a corner of it.
constexpr int kFace = 66, kBadge = 24;
constexpr int kPickerWidth = 180, kPopoverHeight = 180, kPopoverPadding = 12, kPopoverSpacing = 24;
// The grids' columns: the platform's spacing between columns, and the rows' spacing.
constexpr int kColumnSpacing = 8;
// A colour cell is 34 + 8 = 42 wide and 24 + 16 = 40 high, with the spacing inside the cell, since
// the grid itself uses none. Four columns take 168.
constexpr int kColorColumns = 4, kColorColumn = 34, kSwatch = 24, kColorRowSpacing = 16;
// An icon cell is at least 36 + 8 = 44 wide and is 38 + 4 = 42 high; the width grows with the
// grid.
constexpr int kIconColumns = 3, kIconColumnMinimum = 36, kIconCell = 38, kIconRowSpacing = 4;
// More icons than this get a search field.
constexpr qsizetype kIconsWithoutSearch = 20;

// A new effect for each caller: a graphics effect belongs to one widget at a time, and setting it
// on a second would take it from the first.
QGraphicsDropShadowEffect* badgeShadow(QObject* parent) {
    auto* shadow = new QGraphicsDropShadowEffect(parent);
    // Black at a third in linear light is this much in sRGB.
    shadow->setColor(TLVDesignSystem::withOpacity(Qt::black, 0.33));
    shadow->setBlurRadius(6);
    shadow->setOffset(0, 0);
    return shadow;
}

class BadgeCircle : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Color::neutral(Color::Neutral::neutral500));
        painter.drawEllipse(QRectF(rect()));
    }
};

// The brush at its natural size, white, tilted by -12 degrees while the pointer is over it.
class BrushSymbol : public QWidget {
public:
    explicit BrushSymbol(QWidget* parent) : QWidget(parent), symbol_(systemSymbol(QStringLiteral("paintbrush.fill"))) {
        // The 14 by 14 fallback serves a scalable icon, which has no size of its own to report.
        const QSize natural = naturalSize(symbol_, QSizeF(14, 14)).toSize();
        setFixedSize(natural);
        setAttribute(Qt::WA_Hover);
    }
    void setTilted(bool tilted) {
        tilted_ = tilted;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF center = QRectF(rect()).center();
        // Rotation is about the origin, so the origin moves to the centre and back; otherwise the
        // brush would swing about its top-left corner. A negative angle turns it anticlockwise.
        painter.translate(center);
        painter.rotate(tilted_ ? -12 : 0);
        painter.translate(-center);
        drawSymbol(painter, QRectF(rect()), symbol_, Qt::white);
    }

private:
    QIcon symbol_;
    bool tilted_ = false;
};

// The cells of one grid: each is read by its text (its identity), and the one chosen is checked.
class PickerOptionsModel : public QAbstractListModel {
public:
    PickerOptionsModel(IconPicker* model, QObject* parent) : QAbstractListModel(parent), model_(model) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        // The list is flat, so a valid parent has no children. Once the picker is gone the rows
        // drop to 0, which keeps data() from reaching the overrides below that dereference model_.
        return parent.isValid() || !model_ ? 0 : count();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!model_ || !index.isValid() || index.row() >= rowCount()) return QVariant();
        // No display text is given: the delegates paint the cell themselves, and the name is there
        // for accessibility and for lookups through UserRole.
        switch (role) {
            case Qt::AccessibleTextRole:
            case Qt::UserRole:
                return text(index.row());
            case Qt::DecorationRole:
                return decoration(index.row());
            case Qt::CheckStateRole:
                return isChosen(index.row()) ? Qt::Checked : Qt::Unchecked;
            default:
                return QVariant();
        }
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // Enabled so that clicks are reported, but not selectable, because the choice is shown by
        // the check state.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::NoItemFlags;
    }
    void selectionChanged() {
        // A change of choice alters two cells, the old and the new, and the old one is not known
        // here, so the whole range is announced. An empty list has no first or last index to name.
        if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1), {Qt::CheckStateRole});
    }

protected:
    virtual int count() const = 0;
    virtual QString text(int row) const = 0;
    virtual bool isChosen(int row) const = 0;
    virtual QVariant decoration(int) const { return QVariant(); }

    // Becomes null when the picker is destroyed, which is what the checks above test for.
    QPointer<IconPicker> model_;
};

// The colours offered; the chosen one has exactly the selection's text.
class ColorOptionsModel : public PickerOptionsModel {
public:
    using PickerOptionsModel::PickerOptionsModel;

protected:
    int count() const override { return static_cast<int>(model_->options().colors().size()); }
    QString text(int row) const override { return model_->options().colors().at(row).value(); }
    bool isChosen(int row) const override { return model_->options().colors().at(row) == model_->selection().color(); }
    QVariant decoration(int row) const override { return model_->options().colors().at(row).color(); }
};

// The icons offered whose names contain the search text (case-sensitive, as plain text); all for an empty text.
class IconOptionsModel : public PickerOptionsModel {
public:
    IconOptionsModel(IconPicker* model, const QString& search, QObject* parent) : PickerOptionsModel(model, parent) {
        setSearch(search);
    }

    // shown_ maps rows to positions in the full list: if the icons at 3 and 7 match, row 1 stands
    // for icon 7. The reset around the change makes the views drop indexes counted by the old
    // mapping.
    void setSearch(const QString& search) {
        beginResetModel();
        shown_.clear();
        if (model_) {
            const QList<SystemImage>& icons = model_->options().icons();
            for (qsizetype index = 0; index < icons.size(); ++index) {
                if (search.isEmpty() || icons.at(index).name().contains(search, Qt::CaseSensitive)) shown_ << index;
            }
        }
        endResetModel();
    }
    // Needs a live picker and a row below count(); it checks neither, so callers outside data()
    // must test the picker first.
    const SystemImage& iconAt(int row) const { return model_->options().icons().at(shown_.at(row)); }

protected:
    int count() const override { return static_cast<int>(shown_.size()); }
    QString text(int row) const override { return iconAt(row).name(); }
    bool isChosen(int row) const override { return iconAt(row) == model_->selection().icon(); }

private:
    QList<qsizetype> shown_;
};

VisualEffect popoverMaterial() {
    VisualEffect material;
    material.material = VisualEffect::Material::popover;
    return material;
}

// Reads the choice through the model's role, so the delegates need not know which kind of option
// they paint.
bool isChosen(const QModelIndex& index) { return index.data(Qt::CheckStateRole).toInt() == Qt::Checked; }

// A cell's picture is drawn only when the cell is in view; the check state is the model's, not a control.
class CellDelegate : public QStyledItemDelegate {
public:
    CellDelegate(QSize cell, QObject* parent) : QStyledItemDelegate(parent), cell_(cell) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return cell_; }
    // The default would treat a click on a checkable cell as a toggle of its check state.
    // Returning false leaves the click to the grid's clicked signal, whose handler writes to the
    // picker.
    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) override {
        return false;
    }

protected:
    // The centre is taken as a QRectF because QRect::center() rounds to whole pixels. A 24-point
    // swatch in a 42 by 40 cell gets margins of 9 at the sides and 8 above and below.
    static QRectF centred(const QRect& area, qreal side) {
        QRectF box(0, 0, side, side);
        box.moveCenter(QRectF(area).center());
        return box;
    }

private:
    QSize cell_;
};

class SwatchDelegate : public CellDelegate {
public:
    // The check symbol is looked up once here rather than at each paint of a chosen cell.
    explicit SwatchDelegate(QObject* parent)
        : CellDelegate(QSize(kColorColumn + kColumnSpacing, kSwatch + kColorRowSpacing), parent),
          check_(systemSymbol(QStringLiteral("checkmark.circle.fill"))) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QRectF swatch = centred(option.rect, kSwatch);
        // The view paints its cells with one painter, so what is set here must be undone before
        // the next cell.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(index.data(Qt::DecorationRole).value<QColor>());
        painter->drawEllipse(swatch);
        if (isChosen(index)) {
            // Four points off each side of the 24-point swatch leave a 16-point box for the check.
            drawSymbol(*painter, swatch.adjusted(4, 4, -4, -4), check_,
                       TLVDesignSystem::withOpacity(Color::neutral(Color::Neutral::neutral900), 0.5),
                       SymbolFit::stretch);
        }
        painter->restore();
    }

private:
    QIcon check_;
};

class IconCellDelegate : public CellDelegate {
public:
    IconCellDelegate(QObject* parent) : CellDelegate(QSize(kIconCell, kIconCell + kIconRowSpacing), parent) {}
    // Set before the grid can paint, and to the same model the grid shows: paint() reads the icon
    // by row through it, as the model gives no decoration for icons.
    const IconOptionsModel* options = nullptr;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QRectF cell = centred(option.rect, kIconCell);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (isChosen(index)) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(TLVDesignSystem::withOpacity(Qt::white, 0.1));
            painter->drawRoundedRect(cell, 8, 8);
        }
        // In the text colour, without the icon's offset.
        drawSymbol(*painter, cell.adjusted(8, 8, -8, -8), options->iconAt(index.row()).image(),
                   option.palette.color(QPalette::WindowText));
        painter->restore();
    }
};

// A grid of cells laid lazily: only the cells in view are drawn. With flexible columns the cells share the width.
class GridList : public QListView {
public:
    GridList(int columns, bool flexible, QSize cell, QWidget* parent)
        : QListView(parent), columns_(columns), flexible_(flexible), cell_(cell) {
        setViewMode(QListView::IconMode);
        // Icon mode on its own lets cells be dragged about; static movement holds them in the
        // grid.
        setMovement(QListView::Static);
        // Lays the cells out again when the width changes, so the number in a row follows it.
        setResizeMode(QListView::Adjust);
        setFlow(QListView::LeftToRight);
        setWrapping(true);
        // One cell's size hint stands for all, which holds because CellDelegate returns a
        // constant.
        setUniformItemSizes(true);
        setSelectionMode(QAbstractItemView::NoSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setFrameShape(QFrame::NoFrame);
        setSpacing(0);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        setGridSize(cell);
        setMouseTracking(false);
    }
    // Room for the columns and a scroll bar, which the list keeps free while one may show.
    QSize sizeHint() const override {
        const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        // Two rows is a modest wish for the height; the popover's fixed height and the layout's
        // stretch decide what the grid gets. For colours the width is 4 * 42 = 168 plus the scroll
        // bar, the frames and 1.
        return QSize(columns_ * cell_.width() + scrollBar + 2 * frameWidth() + 1, cell_.height() * 2);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        if (flexible_) {
            // Three columns in a viewport 170 wide get 56 each, with 2 points left over on the
            // right. Below 132 the cells stay at 44 and fewer fit in a row.
            const int width = std::max(cell_.width(), viewport()->width() / columns_);
            // Set only on a real change, to spare a new layout, and before the base class handles
            // the resize, so that it works with the new width.
            if (gridSize().width() != width) setGridSize(QSize(width, cell_.height()));
        }
        QListView::resizeEvent(event);
    }

private:
    int columns_;
    bool flexible_;
    QSize cell_;
};

// A file or picture shown scaled to fit its frame with its aspect ratio kept.
class SourceImageView : public QWidget {
public:
    explicit SourceImageView(QIcon picture) : picture_(std::move(picture)) {}
    // A picture without a size of its own asks for no room, so its frame must come from the
    // surrounding layout.
    QSize sizeHint() const override { return naturalSize(picture_, QSizeF(0, 0)).toSize(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The invalid colour draws the picture in its own colours instead of as a template.
        drawSymbol(painter, QRectF(rect()), picture_, QColor());
    }

private:
    QIcon picture_;
};

}  // namespace

// Translated at the first call and kept for the rest of the run, so a translator must be installed
// before then to have effect. The reference stays valid because the string is static. The two
// functions below work the same way.
const QString& colorTabText() {
    static const QString text = QCoreApplication::translate("Localizable", "Color");
    return text;
}

const QString& iconTabText() {
    static const QString text = QCoreApplication::translate("Localizable", "Icon");
    return text;
}

const QString& searchPromptText() {
    static const QString text = QCoreApplication::translate("Localizable", "Search");
    return text;
}

IconTile::IconTile(IconSetting setting, qreal squareSize, qreal padding, qreal cornerRadius, QWidget* parent)
    : QWidget(parent),
      setting_(std::move(setting)),
      squareSize_(squareSize),
      padding_(padding),
      cornerRadius_(cornerRadius) {
    // sizeHint() reads squareSize_, which the initialisers have already set. The size is fixed
    // from here on, so a new setting needs a repaint and no layout.
    setFixedSize(sizeHint());
}

void IconTile::setSetting(IconSetting setting) {
    setting_ = std::move(setting);
    update();
}

QSize IconTile::sizeHint() const {
    // Rounded up so that a fractional square is not cut off: 24.5 gets a widget of 25 and is still
    // drawn at 24.5. A negative size counts as 0.
    const int side = qCeil(std::max<qreal>(0, squareSize_));
    return QSize(side, side);
}

void IconTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawIconTile(painter, QRectF(0, 0, squareSize_, squareSize_), setting_, padding_, cornerRadius_);
}

// The tile is made without a parent, so it is the caller's to delete until it is put into a widget
// or layout.
IconTile* icon(const IconSetting& setting, qreal squareSize, qreal padding, qreal cornerRadius) {
    return new IconTile(setting, squareSize, padding, cornerRadius);
}

// The picker must not be null here: its selection and options are read and its signal is connected
// at once. Later uses check model_, as the picker may go before the face does.
IconPickerView::IconPickerView(IconPicker* model, QWidget* parent)
    : QAbstractButton(parent),
      model_(model),
      tile_(TLVComponents::icon(model->selection(), kFaceTile, kFacePadding, kFaceCorner)) {
    setFixedSize(kFace, kFace);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(iconTabText());
    tile_->setParent(this);
    tile_->move((kFace - tile_->width()) / 2, (kFace - tile_->height()) / 2);
    // Clicks on the tile and the badge are the face's.
    tile_->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Unlike the tile, the badge and brush must keep receiving pointer events for the hover tilt.
    // They do not handle presses, so Qt passes those up to the face.
    badge_ = new BadgeCircle(this);
    placeBadge();
    badge_->setGraphicsEffect(badgeShadow(badge_));
    auto* brush = new BrushSymbol(badge_);
    brush->move((kBadge - brush->width()) / 2, (kBadge - brush->height()) / 2);
    brush->setGraphicsEffect(badgeShadow(brush));
    // The brush has no hover callback, so the face watches its enter and leave events instead.
    brush->installEventFilter(this);
    brush_ = brush;

    connect(this, &QAbstractButton::clicked, this, [this] { setShowPopover(!showPopover_); });
    connect(model, &IconPicker::changed, this, [this] {
        if (model_) tile_->setSetting(model_->selection());
    });
}

// The popover is a top-level widget without a parent, so nothing else would delete it along with
// the face.
IconPickerView::~IconPickerView() { delete popover_; }

void IconPickerView::placeBadge() {
    // At the bottom-trailing corner: bottom-left in a right-to-left layout.
    badge_->setGeometry(isRightToLeft() ? 0 : kFace - kBadge, kFace - kBadge, kBadge, kBadge);
}

void IconPickerView::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) placeBadge();
}

// The events are watched but not consumed: the base class's answer is returned and the brush still
// gets them.
bool IconPickerView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == brush_ && event->type() == QEvent::Enter) setBrushHover(true);
    if (watched == brush_ && event->type() == QEvent::Leave) setBrushHover(false);
    return QAbstractButton::eventFilter(watched, event);
}

void IconPickerView::setBrushHover(bool hover) {
    brushHover_ = hover;
    // brush_ is held as a plain QWidget because BrushSymbol is local to this file; the constructor
    // assigns nothing else to it, which makes the cast valid.
    static_cast<BrushSymbol*>(brush_)->setTilted(hover);
}

// The flag changes before anything is shown or hidden, so a call made again from within, with the
// same value, returns at the first line.
void IconPickerView::setShowPopover(bool show) {
    if (show == showPopover_ || !model_) return;
    showPopover_ = show;
    if (show) {
        popover_ = new IconPickerPopover(this, model_);
        // Placed before it is shown, so that it does not appear elsewhere first and jump.
        popover_->placeBelow(*this);
        popover_->show();
    } else if (popover_) {
        // popover_ is cleared before hide(), so the popover's hideEvent no longer finds itself
        // there and does not call back. Deletion is deferred because this may be running inside
        // that very hideEvent, after a click outside.
        IconPickerPopover* closing = std::exchange(popover_, nullptr);
        closing->hide();
        closing->deleteLater();
    }
}

// Kept here because the popover is deleted on closing; the next one starts with this text.
void IconPickerView::setSearchEntry(const QString& text) { searchEntry_ = text; }

void IconPickerView::paintEvent(QPaintEvent*) {
    // The tile and badge are child widgets that paint themselves, which leaves the focus ring to
    // the face.
    if (!hasFocus()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRoundedRect(QRectF(tile_->geometry()).adjusted(-1, -1, 1, 1), kFaceCorner + 1, kFaceCorner + 1);
}

IconPickerPopover::IconPickerPopover(IconPickerView* view, IconPicker* model)
    : QWidget(nullptr, Qt::Popup), view_(view), model_(model) {
    // The click that closes the popover outside it is not passed on: on the face it would open it again.
    setAttribute(Qt::WA_NoMouseReplay);
    setFixedHeight(kPopoverHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPopoverPadding, kPopoverPadding, kPopoverPadding, kPopoverPadding);
    column->setSpacing(kPopoverSpacing);

    tabs_ = new QTabBar;
    // Tab 0 is colours and tab 1 is icons, the same order as the pages added below; followModel()
    // and the currentChanged handler rely on it.
    tabs_->addTab(colorTabText());
    tabs_->addTab(iconTabText());
    tabs_->setExpanding(true);
    tabs_->setDrawBase(false);
    tabs_->setFixedWidth(kPickerWidth);
    tabs_->setFocusPolicy(Qt::TabFocus);
    column->addWidget(tabs_, 0, Qt::AlignHCenter);

    pages_ = new QStackedWidget;
    column->addWidget(pages_, 1);

    auto* colors = new ColorOptionsModel(model, this);
    colorGrid_ =
        new GridList(kColorColumns, false, QSize(kColorColumn + kColumnSpacing, kSwatch + kColorRowSpacing), nullptr);
    // A view does not take ownership of its delegate, so the grid is made its parent.
    colorGrid_->setItemDelegate(new SwatchDelegate(colorGrid_));
    colorGrid_->setModel(colors);
    colorGrid_->setAccessibleName(colorTabText());
    // Keeps the layout from squeezing the grid below four columns, which would wrap the swatches
    // differently.
    colorGrid_->setMinimumWidth(colorGrid_->sizeHint().width());
    pages_->addWidget(colorGrid_);

    auto* iconPage = new QWidget;
    auto* iconColumn = new QVBoxLayout(iconPage);
    iconColumn->setContentsMargins(0, 0, 0, 0);
    iconColumn->setSpacing(6);
    // At 20 icons there is no field and search_ stays unset; at 21 there is one.
    if (model->options().icons().size() > kIconsWithoutSearch) {
        search_ = new QLineEdit(view->searchEntry());
        search_->setPlaceholderText(searchPromptText());
        search_->setAccessibleName(searchPromptText());
        search_->addAction(systemSymbol(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
        auto* searchRow = new QHBoxLayout;
        searchRow->setContentsMargins(10, 0, 10, 0);
        searchRow->addWidget(search_);
        iconColumn->addLayout(searchRow);
    }
    // Starts from the same text as the field, whose textChanged is connected later and so would
    // not report it.
    auto* icons = new IconOptionsModel(model, view->searchEntry(), this);
    auto* iconDelegate = new IconCellDelegate(nullptr);
    iconDelegate->options = icons;
    iconGrid_ = new GridList(kIconColumns, true,
                             QSize(kIconColumnMinimum + kColumnSpacing, kIconCell + kIconRowSpacing), nullptr);
    // The grid takes the delegate's row count and cell size but did not exist when the delegate
    // was made, so ownership is handed over here.
    iconDelegate->setParent(iconGrid_);
    iconGrid_->setItemDelegate(iconDelegate);
    iconGrid_->setModel(icons);
    iconGrid_->setAccessibleName(iconTabText());
    iconColumn->addWidget(iconGrid_, 1);
    pages_->addWidget(iconPage);

    if (search_) {
        connect(search_, &QLineEdit::textChanged, this, [this, icons](const QString& text) {
            // The face gets the text as well, so that it outlives this popover.
            view_->setSearchEntry(text);
            icons->setSearch(text);
        });
    }
    // Connected after the tabs were added: the first addTab() makes tab 0 current and emits this
    // signal, which would otherwise set the picker to colours at each opening.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        if (model_) model_->setSelectedTab(index == 0 ? IconPicker::Tab::color : IconPicker::Tab::icon);
    });
    connect(colorGrid_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (!model_) return;
        // The setting is copied, one part replaced and the whole written back, so choosing a
        // colour keeps the icon, and the other way round below.
        IconSetting setting = model_->selection();
        setting.setColor(model_->options().colors().at(index.row()));
        model_->setSelection(setting);
    });
    connect(iconGrid_, &QListView::clicked, this, [this, icons](const QModelIndex& index) {
        if (!model_) return;
        IconSetting setting = model_->selection();
        // The row counts the icons that pass the search, so it goes through iconAt() and not
        // straight into the picker's options.
        setting.setIcon(icons->iconAt(index.row()));
        model_->setSelection(setting);
    });
    // The signal does not say what changed, so both grids and the page are brought up to date.
    // With this as the context, the connection ends with the popover.
    connect(model, &IconPicker::changed, this, [this, colors, icons] {
        colors->selectionChanged();
        icons->selectionChanged();
        followModel();
    });
    // The picker may already be on the icon tab, and no signal announces that to a new popover.
    followModel();
    adjustSize();
}

void IconPickerPopover::followModel() {
    if (!model_) return;
    const int page = model_->selectedTab() == IconPicker::Tab::color ? 0 : 1;
    // The comparison stops the circle in which a tab click sets the picker, the picker signals,
    // and the tab bar would be set again.
    if (tabs_->currentIndex() != page) tabs_->setCurrentIndex(page);
    pages_->setCurrentIndex(page);
}

namespace {

// Where the cell with the text lies in the grid's viewport.
QRect cellOf(const QListView& grid, const QString& text) {
    const QAbstractItemModel* cells = grid.model();
    // The first cell with the text wins. A cell scrolled out of view gives a rectangle outside the
    // viewport, and a text not in the grid gives an empty one.
    for (int row = 0; row < cells->rowCount(); ++row) {
        const QModelIndex index = cells->index(row, 0);
        if (index.data(Qt::UserRole).toString() == text) return grid.visualRect(index);
    }
    return QRect();
}

}  // namespace

QRect IconPickerPopover::colorCell(const QString& value) const { return cellOf(*colorGrid_, value); }
QRect IconPickerPopover::iconCell(const QString& name) const { return cellOf(*iconGrid_, name); }

// Goes through the model, so the names are those left by the search, in grid order, including
// cells scrolled out of view.
QStringList IconPickerPopover::shownIcons() const {
    QStringList names;
    QAbstractItemModel* icons = iconGrid_->model();
    for (int row = 0; row < icons->rowCount(); ++row) names << icons->index(row, 0).data(Qt::UserRole).toString();
    return names;
}

void IconPickerPopover::placeBelow(const QWidget& face) {
    // The size must be settled first, since both the centring and the limits below use it.
    adjustSize();
    // Centred under the face: a popover 200 wide below the 66-point face starts 33 - 100 = -67
    // points from the face's left edge.
    QPoint topLeft = face.mapToGlobal(QPoint(face.width() / 2 - width() / 2, face.height()));
    if (const QScreen* screen = face.screen()) {
        const QRect available = screen->availableGeometry();
        // On a screen area from 0 to 1919, a popover 200 wide starts at 1719 at the latest. The
        // inner max covers a popover larger than the screen: std::clamp needs an upper limit no
        // lower than the lower one, and the popover then starts at the left edge.
        topLeft.setX(
            std::clamp(topLeft.x(), available.left(), std::max(available.left(), available.right() - width())));
        topLeft.setY(
            std::clamp(topLeft.y(), available.top(), std::max(available.top(), available.bottom() - height())));
    }
    move(topLeft);
}

// The comparison with popover_ tells the two ways of closing apart: setShowPopover() has cleared
// it by now, while a dismissal from outside has not.
void IconPickerPopover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Dismissed by a click outside or Escape: the face's flag follows.
    if (view_ && view_->popover_ == this) view_->setShowPopover(false);
}

void IconPickerPopover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), popoverMaterial().fill(TLVDesignSystem::colorScheme(), true));
}

// A source with a setting becomes a tile, 56 points for detail as on the picker's face and 24 for
// other uses, where the corner is scaled down to match: 12 * 24 / 56 is about 5.14. A picture
// ignores the usage and takes its size from its frame. The widget has no parent, so the caller
// owns it until it is placed.
QWidget* image(const ImageSource& source, IconUsage usage) {
    if (const std::optional<IconSetting> setting = source.setting()) {
        return usage == IconUsage::detail ? TLVComponents::icon(*setting, 56, 10, 12)
                                          : TLVComponents::icon(*setting, 24, 4, 5.14);
    }
    return new SourceImageView(source.image());
}

}  // namespace TLVComponents
