/*
 * Gives Qt's tree view, splitter, header, dialog and plain windows their own look. The common
 * method is to make Qt's highlight or background transparent and to paint beneath or in place of
 * Qt's drawing. The outline view and the sheet take colours from the style controller in
 * awakeFromNib, which their constructors do not call, so it has to be called once they are set up.
 * The header view keeps a cell for each section and lets it draw the title through drawString.
 */
#include "Vano/Look/XQStyledContainers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "Vano/Look/Core/GLMStyleKit.h"
#include "Vano/Look/Core/XQTextDrawing.h"
#include "Vano/Look/XQDarkWindow.h"
#include "Vano/Style/XQStyleController.h"

XQVanoDarkOutlineView::XQVanoDarkOutlineView(QWidget* parent) : QTreeView(parent) {
    // The platform's own highlight is replaced by the selection colour, painted before the rows.
    QPalette clearHighlight = palette();
    clearHighlight.setBrush(QPalette::Highlight, Qt::transparent);
    setPalette(clearHighlight);
}

void XQVanoDarkOutlineView::awakeFromNib() {
    setSelectionColor(
        XQStyleController::defaultController().colorForSelectorObject(QStringLiteral("selectionColor"), this));
}

QColor XQVanoDarkOutlineView::selectionColor() const {
    // The colour is copied while the mutex is held, so a reader never gets one that is half
    // written.
    QMutexLocker lock(&selectionColorMutex_);
    return selectionColor_;
}

void XQVanoDarkOutlineView::setSelectionColor(const QColor& color) {
    {
        // The lock covers the assignment alone and is gone before the viewport is asked to update.
        QMutexLocker lock(&selectionColorMutex_);
        selectionColor_ = color;
    }
    viewport()->update();
}

void XQVanoDarkOutlineView::highlightSelectionInClipRect(QPainter& painter, const QRect& clipRect) const {
    const QColor color = selectionColor();
    // Without a valid colour no selection is painted at all, since Qt's highlight is transparent.
    if (!color.isValid() || model() == nullptr || selectionModel() == nullptr) return;
    // The rows that meet the clip, top to bottom; each selected one is filled across the whole view.
    for (QModelIndex row = indexAt(QPoint(0, clipRect.top())); row.isValid(); row = indexBelow(row)) {
        const QRect cell = visualRect(row);
        // Rows come in order from the top, so the first one below the clip ends the walk, and long
        // trees cost no more than the rows being repainted.
        if (cell.top() > clipRect.bottom()) break;
        // True only when the row is selected in all its columns. The fill takes just top and
        // height from the cell and starts at 0, so it also covers the indentation.
        if (selectionModel()->isRowSelected(row.row(), row.parent())) {
            painter.fillRect(QRect(0, cell.top(), viewport()->width(), cell.height()), color);
        }
    }
}

void XQVanoDarkOutlineView::paintEvent(QPaintEvent* event) {
    {
        // This painter has to end before the base class opens its own on the same viewport, hence
        // the inner block. The rows are then drawn over the fill.
        QPainter painter(viewport());
        highlightSelectionInClipRect(painter, event->rect());
    }
    QTreeView::paintEvent(event);
}

namespace {

// A handle that leaves its painting to the split view. The view is also its parent and deletes it,
// so the plain pointer stays valid as long as the handle is in use.
class XQDarkSplitViewHandle : public QSplitterHandle {
public:
    XQDarkSplitViewHandle(Qt::Orientation orientation, XQDarkSplitView* parent)
        : QSplitterHandle(orientation, parent), view_(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        view_->drawDividerInRect(painter, rect());
    }

private:
    XQDarkSplitView* view_;
};

}  // namespace

void XQDarkSplitView::drawDividerInRect(QPainter& painter, const QRectF& rect) const {
    // 90° in the look's y-up terms: drawn under a flip, so the faint white is at the top.
    painter.save();
    flipToYUp(painter, rect);
    GLMStyleKit::borderGradient().drawInRectAngle(painter, rect, 90);
    painter.restore();
}

QSplitterHandle* XQDarkSplitView::createHandle() { return new XQDarkSplitViewHandle(orientation(), this); }

XQVanoTableHeaderCell::XQVanoTableHeaderCell(const QString& title, QObject* parent) : QObject(parent), title_(title) {}

// Insets the title by 15 at both sides and 10 at the top: a frame of 100 by 30 leaves 70 by 20.
QRectF XQVanoTableHeaderCell::titleRectForFrame(const QRectF& frame) { return frame.adjusted(15, 10, -15, 0); }

// The cell's own text attributes come first; font and colour of the view fill the gaps, or the
// application font and white when there is no view.
void XQVanoTableHeaderCell::drawWithFrameInView(QPainter& painter, const QRectF& frame, const QWidget* view) const {
    const QFont fallbackFont = view ? view->font() : QApplication::font();
    const QColor fallbackColor = view ? view->palette().color(QPalette::WindowText) : QColor(Qt::white);
    drawString(painter, titleRectForFrame(frame), title_, text_, fallbackFont, fallbackColor);
}

XQVanoTableHeaderView::XQVanoTableHeaderView(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent) {
    // With no sort arrow and no filled background, what lies behind the header shows through.
    setSortIndicatorShown(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
}

XQVanoTableHeaderCell* XQVanoTableHeaderView::headerCell(int logicalIndex) {
    // Looking up a new section adds an empty entry, and a cell deleted elsewhere turns its
    // QPointer null; in both cases a cell is made here. The title is read from the model at that
    // moment only, so a later change of the model's header does not reach an existing cell.
    QPointer<XQVanoTableHeaderCell>& cell = cells_[logicalIndex];
    if (!cell) {
        const QString title =
            model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
        cell = XQVanoTableHeaderCell::initTextCell(title, this);
    }
    return cell;
}

void XQVanoTableHeaderView::setHeaderCell(int logicalIndex, XQVanoTableHeaderCell* cell) {
    // A cell without a parent becomes the header's and is deleted with it; one that has a parent
    // stays with its owner. Setting null makes headerCell build a default cell at the next
    // request.
    if (cell && cell->parent() == nullptr) cell->setParent(this);
    cells_[logicalIndex] = cell;
    viewport()->update();
}

void XQVanoTableHeaderView::viewDidMoveToSuperview() {
    QWidget* superview = parentWidget();
    // Compares the exact class, so that only a bare QWidget container loses its fill and
    // subclasses keep their background.
    if (superview != nullptr && superview->metaObject() == &QWidget::staticMetaObject) {
        superview->setAutoFillBackground(false);
    }
}

bool XQVanoTableHeaderView::event(QEvent* event) {
    // Qt sends this event after the change, so parentWidget already gives the new parent.
    if (event->type() == QEvent::ParentChange) viewDidMoveToSuperview();
    return QHeaderView::event(event);
}

void XQVanoTableHeaderView::paintEvent(QPaintEvent* event) {
    if (count() > 0 && !isSectionHidden(0)) {
        QPainter painter(viewport());
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // The position is asked by logical index, so the band follows the first section when it is
        // scrolled or moved. The painter ends with this block, before the base class starts its
        // own.
        const int start = sectionViewportPosition(0);
        const QRect band = orientation() == Qt::Horizontal ? QRect(start, 0, sectionSize(0), viewport()->height())
                                                           : QRect(0, start, viewport()->width(), sectionSize(0));
        painter.fillRect(band, QColor::fromRgbF(0.19, 0.19, 0.22, 0.5));
    }
    QHeaderView::paintEvent(event);
}

void XQVanoTableHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // Cells are kept per section; asking for one the first time makes it, which the drawing may do.
    XQVanoTableHeaderCell* cell = const_cast<XQVanoTableHeaderView*>(this)->headerCell(logicalIndex);
    // The base class is not called, so Qt's section frame and label do not appear. Saving keeps a
    // cell's painter changes from reaching the next section.
    painter->save();
    cell->drawWithFrameInView(*painter, rect, this);
    painter->restore();
}

XQVanoSheet::XQVanoSheet(QWidget* parent) : QDialog(parent) {
    setWindowModality(Qt::WindowModal);
    setAutoFillBackground(true);
}

void XQVanoSheet::awakeFromNib() {
    syncKeyWithStyleController(this, QStringLiteral("backgroundColor"));
    // The dark appearance replaces the whole palette, and the background colour lives in it, so
    // the colour is read before and put back after.
    const QColor background = backgroundColor();
    setVibrantDarkAppearance(*this);
    setBackgroundColor(background);
}

QColor XQVanoSheet::backgroundColor() const { return palette().color(QPalette::Window); }

void XQVanoSheet::setBackgroundColor(const QColor& color) {
    // Works on a copy of the palette so that the other roles keep their colours.
    QPalette withBackground = palette();
    withBackground.setColor(QPalette::Window, color);
    setPalette(withBackground);
}

XQVanoClipView::XQVanoClipView(QWidget* parent) : QWidget(parent) {}

void XQVanoClipView::awakeFromNib() { setAutoFillBackground(false); }

// A frameless window above the others that a click or a key press closes. The translucent
// background leaves unpainted parts see-through.
XQAboutWindow::XQAboutWindow(const QRect& contentRect, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    // Key presses go to the widget with the focus, so it must be able to take it.
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(contentRect);
}

void XQAboutWindow::cleanupAndDie() {
    hide();
    close();
}

void XQAboutWindow::mousePressEvent(QMouseEvent* event) {
    event->accept();
    cleanupAndDie();
}

void XQAboutWindow::keyPressEvent(QKeyEvent* event) {
    event->accept();
    cleanupAndDie();
}
