/*
 * Builds a dark window from a content view and, when frameless, a strip above it that a title bar
 * view can fill, and implements such a bar. The strip's height is fixed in the constructor and
 * sets where the content begins; there is no layout object, so resizeEvent places content and bar
 * by hand. A change of activation repaints the bar, because the level of its title depends on it.
 * The bar counts clicks on press and double click and acts on the count at release.
 */
#include "Vano/Look/XQDarkWindow.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>

#include "Platform/UserDefaults.h"
#include "Vano/Look/Core/XQDarkTitlebarDrawing.h"

void setVibrantDarkAppearance(QWidget& widget) { widget.setPalette(QApplication::palette()); }

XQDarkWindow::XQDarkWindow(const QRect& contentRect, Qt::WindowFlags flags, QWidget* parent)
    : QWidget(parent, flags | Qt::Window),
      contentView_(new QWidget(this)),
      titlebarStrip_(flags.testFlag(Qt::FramelessWindowHint) ? kTitlebarStripHeight : 0) {
    // Grows the window upwards so that the content keeps the place asked for. A frameless window
    // for content at y 100, 300 high, starts at y 78 and is 322 high.
    setGeometry(contentRect.adjusted(0, -titlebarStrip_, 0, 0));
    layOutContentView();
    _doInitialWindowSetup();
}

void XQDarkWindow::layOutContentView() {
    // A window lower than its strip gives the content a height of 0 rather than a negative one.
    contentView_->setGeometry(0, titlebarStrip_, width(), qMax(0, height() - titlebarStrip_));
}

void XQDarkWindow::_doInitialWindowSetup() {
    setVibrantDarkAppearance(*this);
    // Read after the dark appearance is set, so that the window and its content view are both
    // filled with the dark colour.
    const QColor windowBackground = palette().color(QPalette::Window);
    contentView_->setAutoFillBackground(true);
    QPalette contentPalette = contentView_->palette();
    contentPalette.setColor(QPalette::Window, windowBackground);
    contentView_->setPalette(contentPalette);
    setAutoFillBackground(true);
    QPalette ownPalette = palette();
    ownPalette.setColor(QPalette::Window, windowBackground);
    setPalette(ownPalette);
}

void XQDarkWindow::awakeFromNib() { setVibrantDarkAppearance(*this); }

void XQDarkWindow::setTitleBarView(QWidget* view) {
    // Going on with the view already installed would hide it and schedule its deletion.
    if (view == nullptr || view == titleBarView_) return;
    if (titleBarView_) {
        titleBarView_->hide();
        // Deleted later, not at once, so that a bar replaced during one of its own events can
        // finish handling it.
        titleBarView_->deleteLater();
    }
    titleBarView_ = view;
    view->setParent(this);
    _recalculateFrameForTitleBarView();
    view->lower();
    // setParent hides a widget, so it has to be shown again.
    view->show();
    _displayWindowAndTitlebar();
}

void XQDarkWindow::_createTitlebarView() { setTitleBarView(new XQDarkTitlebarView); }

void XQDarkWindow::_recalculateFrameForTitleBarView() {
    if (!titleBarView_) return;
    // The window is its own frame view; the bar's frame comes y-up and is turned into the widget's rows.
    const QRectF frameView(0, 0, width(), height());
    const QRectF upward = darkTitlebarFrame(frameView, height(),
                                            contentView_ ? std::optional<qreal>(contentView_->height()) : std::nullopt);
    // Counted upwards, y plus height is the upper edge. In a window 322 high, a frame at y 300
    // with height 22 ends at 322 and so starts in row 0.
    titleBarView_->setGeometry(
        QRectF(upward.x(), frameView.height() - upward.bottom(), upward.width(), upward.height()).toRect());
}

void XQDarkWindow::_displayWindowAndTitlebar() {
    if (titleBarView_) titleBarView_->update();
}

void XQDarkWindow::_hideView() {
    if (titleBarView_) titleBarView_->hide();
}

void XQDarkWindow::_showView() {
    if (titleBarView_) titleBarView_->show();
}

void XQDarkWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOutContentView();
    // The bar keeps its height at the top and follows the width.
    if (titleBarView_) titleBarView_->setGeometry(0, titleBarView_->y(), width(), titleBarView_->height());
}

void XQDarkWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) _displayWindowAndTitlebar();
}

XQDarkTitlebarView::XQDarkTitlebarView(QWidget* parent) : QWidget(parent) {}

void XQDarkTitlebarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QWidget* owner = window();
    const bool applicationActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    drawDarkTitlebar(painter, rect(), owner->windowTitle(), QFontDatabase::systemFont(QFontDatabase::TitleFont),
                     darkTitlebarTitleLevel(owner->isActiveWindow(), applicationActive));
}

void XQDarkTitlebarView::mousePressEvent(QMouseEvent* event) {
    const bool quick = sinceLastPress_.isValid() && sinceLastPress_.elapsed() <= QApplication::doubleClickInterval();
    // Qt reports the second click as a double click, which sets 2, so a quick press after that is
    // the third. A quick press that follows a single click starts again at 1, since Qt did not
    // take the two as a pair.
    clickCount_ = quick && clickCount_ >= 2 ? clickCount_ + 1 : 1;
    sinceLastPress_.start();
    event->accept();
}

void XQDarkTitlebarView::mouseDoubleClickEvent(QMouseEvent* event) {
    clickCount_ = 2;
    sinceLastPress_.start();
    event->accept();
}

void XQDarkTitlebarView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (miniaturizesOnClickCount(clickCount_, Platform::UserDefaults::standard())) window()->showMinimized();
}
