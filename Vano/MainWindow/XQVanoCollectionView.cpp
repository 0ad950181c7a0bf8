/*
 * Carries out on screen what the layout model decides and feeds it pointer input. The model calls
 * the host methods to add, place and remove item views, to set the content height and to scroll.
 * Requests for a new layout are gathered into one posted event that event() answers, while a
 * resize or a move updates the model directly. Item widgets belong to their controllers and are
 * only lent to this view as children, so they are unparented, not deleted, when they leave.
 */
#include "Vano/MainWindow/XQVanoCollectionView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <cmath>

#include "Vano/Style/XQStyleController.h"

namespace {

// The drag rectangle: a blue line around a faint black fill, over the item views, letting the mouse through.
class BoundingBox : public QWidget {
public:
    explicit BoundingBox(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.05f));
        painter.setPen(QPen(QColor(Qt::blue), 1));
        // The half pixel inset centres the one pixel pen on the outermost pixels; on the bare
        // edge, half of the line would fall outside the widget and be cut off.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

// With load the controller may make its view; without it only an existing one is returned. Null
// when there is none or it is not a widget.
QWidget* widgetOf(XQVanoCollectionItemViewController& controller, bool load) {
    return qobject_cast<QWidget*>(load ? controller.view() : controller.viewIfLoaded());
}

}  // namespace

XQVanoCollectionView::XQVanoCollectionView(QWidget* parent)
    : XQVanoCollectionView(std::make_unique<XQVanoCollectionViewModel>(), parent) {}

XQVanoCollectionView::XQVanoCollectionView(std::unique_ptr<XQVanoCollectionViewModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), boundingBox_(new BoundingBox(this)) {
    // Set in the body, when the bounding box exists, since the host methods use it.
    model_->setHost(this);
    setFocusPolicy(Qt::ClickFocus);
}

XQVanoCollectionView::~XQVanoCollectionView() {
    // First of all, so that the model cannot call back into a view that is being destroyed.
    model_->setHost(nullptr);
    // The item views are the controllers' (the model's): they leave this view before it goes.
    const QObjectList children = this->children();
    // The loop needs its own copy of the list, because setParent(nullptr) takes the child out of
    // children(). A child left here would be deleted by QWidget's destructor although its
    // controller owns it.
    for (QObject* child : children) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && widget != boundingBox_) widget->setParent(nullptr);
    }
}

void XQVanoCollectionView::awakeFromNib() {
    const QColor color =
        XQStyleController::defaultController().colorForSelectorObject(QStringLiteral("backgroundColor"), this);
    if (color.isValid()) setBackgroundColor(color);
    model_->setAllowDragSelection(true);
    model_->setVerticalPadding(10);
    model_->setMinPadding(10);
    setNeedsUpdateConstraints();
    update();
}

void XQVanoCollectionView::setBackgroundColor(const QColor& color) {
    backgroundColor_ = color;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, color);
    setPalette(palette);
    // An invalid colour turns the fill off here, while colorSuperview() then leaves the parent as
    // it was.
    setAutoFillBackground(color.isValid());
    colorSuperview();
}

void XQVanoCollectionView::colorSuperview() {
    QWidget* superview = parentWidget();
    if (!superview || !backgroundColor_.isValid()) return;
    QPalette palette = superview->palette();
    palette.setColor(QPalette::Window, backgroundColor_);
    superview->setPalette(palette);
    superview->setAutoFillBackground(true);
}

QScrollArea* XQVanoCollectionView::enclosingScrollArea() const {
    QWidget* viewport = parentWidget();
    auto* area = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
    // The last test turns away a view that sits in some other child of the scroll area and is not
    // what it scrolls.
    return area && area->viewport() == viewport ? area : nullptr;
}

QRectF XQVanoCollectionView::visibleRect() const {
    const QScrollArea* area = enclosingScrollArea();
    if (!area) return rect();
    // Scrolling moves the view to negative positions, so -pos() is the scroll offset. At y -300
    // under a viewport 600 high, the visible part runs from 300 to 900, cut to the view's own
    // height.
    return QRectF(QPointF(-pos()), QSizeF(area->viewport()->size())).intersected(rect());
}

QMenu* XQVanoCollectionView::menuForEvent(QMouseEvent*, const Platform::ObjectPtr&) { return nullptr; }

// MARK: - Placing item views

void XQVanoCollectionView::addControllerView(XQVanoCollectionItemViewController& controller) {
    QWidget* view = widgetOf(controller, true);
    if (!view) return;
    if (view->parentWidget() != this) view->setParent(this);
    // setParent() hides a widget, so it has to be shown again. It also lands on top of its
    // siblings, hence the raise() of the drag rectangle after it.
    view->show();
    boundingBox_->raise();
}

void XQVanoCollectionView::removeControllerView(XQVanoCollectionItemViewController& controller) {
    QWidget* view = widgetOf(controller, false);
    // A view that another parent has taken since is left alone.
    if (!view || view->parentWidget() != this) return;
    // A view leaving with the focus would hand it to the next child, which the scroll area then scrolls back
    // into sight: scrolling would jump back. The focus stays with the collection instead.
    if (QWidget* focus = QApplication::focusWidget(); focus && view->isAncestorOf(focus)) {
        setFocus(Qt::OtherFocusReason);
    }
    view->hide();
    view->setParent(nullptr);
}

void XQVanoCollectionView::placeControllerView(XQVanoCollectionItemViewController& controller, const QRectF& frame) {
    // Placing never makes a view: a controller whose view is not loaded is passed over.
    if (QWidget* view = widgetOf(controller, false)) view->setGeometry(frame.toRect());
}

void XQVanoCollectionView::setMinimumContentHeight(double height) {
    // Rounded up so that a fraction does not cut the last row: 1200.2 gives 1201. The cap is Qt's
    // largest widget size and is applied before the cast, so a huge height cannot overflow the
    // int.
    setMinimumHeight(static_cast<int>(std::min(std::ceil(height), double(QWIDGETSIZE_MAX))));
}

void XQVanoCollectionView::setNeedsUpdateConstraints() {
    // One event is enough for any number of requests made before it is delivered.
    if (constraintsRequested_) return;
    constraintsRequested_ = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

void XQVanoCollectionView::layoutSubtreeNow() {
    if (QScrollArea* area = enclosingScrollArea()) area->updateGeometry();
}

void XQVanoCollectionView::scrollRectToVisible(const QRectF& rect) {
    QScrollArea* area = enclosingScrollArea();
    if (!area) return;
    const QPointF center = rect.center();
    // ensureVisible() takes a point and margins around it, so the centre with half the size covers
    // the whole rectangle: y 1000 with height 200 becomes 1100 with a margin of 100, from 1000 to
    // 1200.
    area->ensureVisible(qRound(center.x()), qRound(center.y()), qRound(rect.width() / 2), qRound(rect.height() / 2));
}

void XQVanoCollectionView::showBoundingBox(const QRectF& frame) {
    boundingBox_->setGeometry(frame.toRect());
    boundingBox_->raise();
    boundingBox_->show();
}

void XQVanoCollectionView::hideBoundingBox() { boundingBox_->hide(); }

// MARK: - Events

bool XQVanoCollectionView::event(QEvent* event) {
    // Qt sends LayoutRequest for its own reasons too; the flag tells this view's request apart. It
    // is cleared before the update, so that a request made during the update posts a new event and
    // is not lost.
    if (event->type() == QEvent::LayoutRequest && constraintsRequested_) {
        constraintsRequested_ = false;
        model_->updateConstraints();
    }
    return QWidget::event(event);
}

void XQVanoCollectionView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        if (parentWidget()) {
            // A new parent has not been given the colour yet.
            colorSuperview();
        } else {
            // Leaving what showed it: the bindings end.
            model_->unbind(QStringLiteral("itemsArray"));
            model_->unbind(QStringLiteral("selectionIndexes"));
        }
    }
    QWidget::changeEvent(event);
}

// The visible part changes with the size and, inside a scroll area, with the position.
void XQVanoCollectionView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    model_->updateConstraints();
}

// Scrolling arrives here, as the scroll area moves this widget under its viewport.
void XQVanoCollectionView::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    model_->updateConstraints();
}

void XQVanoCollectionView::menuDidClose() { model_->menuDidClose(); }

XQVanoCollectionViewModel::PointerEvent XQVanoCollectionView::pointerEvent(const QMouseEvent& event) const {
    // Qt's mouse event carries no click count, so the press handlers keep it in clickCount_ for
    // the drag and the release that follow.
    return {event.position(), event.modifiers(), clickCount_};
}

void XQVanoCollectionView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // The model finds the item first, since the menu depends on it; null stands for the
        // background.
        const Platform::ObjectPtr item = model_->rightMouseDown(event->position());
        QMenu* menu = menuForEvent(event, item);
        if (!menu) {
            // No menu opens, so none closes: nothing stays marked.
            menuDidClose();
            return;
        }
        // popup() returns at once, so the end of the menu is known only by this signal. A menu
        // that menuForEvent() hands out again is not connected twice, and each closing is reported
        // once.
        connect(menu, &QMenu::aboutToHide, this, &XQVanoCollectionView::menuDidClose, Qt::UniqueConnection);
        menu->popup(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    clickCount_ = 1;
    model_->mouseDown(pointerEvent(*event));
}

void XQVanoCollectionView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    // Qt sends this in place of the second press, so the model gets mouseDown() with 1 and then
    // with 2.
    clickCount_ = 2;
    model_->mouseDown(pointerEvent(*event));
}

void XQVanoCollectionView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    model_->mouseDragged(pointerEvent(*event));
}

void XQVanoCollectionView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // Sent before the reset, so the release carries the same count as its press.
    model_->mouseUp(pointerEvent(*event));
    clickCount_ = 1;
}
