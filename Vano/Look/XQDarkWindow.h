// The system's dark windows and the flat title bar a frameless one can host. Window managers draw their own
// title bars, so the bar goes only into frameless windows, which keep a strip above their content for it.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QPalette;

// The dark appearance the dark windows and sheets take: the application's dark palette.
void setVibrantDarkAppearance(QWidget& widget);

class XQDarkWindow : public QWidget {
    Q_OBJECT
public:
    // The height a frameless window keeps above its content for a title bar view.
    static constexpr int kTitlebarStripHeight = 22;

    // A window whose content has the rectangle's size at its position; a frameless window is that much
    // higher, for its title bar.
    explicit XQDarkWindow(const QRect& contentRect, Qt::WindowFlags flags = Qt::Window, QWidget* parent = nullptr);

    // The view the window's own widgets go into, below the title bar strip.
    QWidget* contentView() const { return contentView_; }

    QWidget* titleBarView() const { return titleBarView_; }
    // Installs the view along the top of the window, behind everything else, as high as the window minus its
    // content and as wide as the window; it stays at the top as the window is resized. The view it replaces
    // is deleted. Nothing happens for none or the view already installed.
    void setTitleBarView(QWidget* view);

    // Sets the dark appearance again, as after loading from a window file.
    void awakeFromNib();
    // Makes and installs a new dark title bar.
    void _createTitlebarView();
    void _hideView();
    void _showView();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void layOutContentView();
    void _doInitialWindowSetup();
    void _recalculateFrameForTitleBarView();
    void _displayWindowAndTitlebar();

    QWidget* contentView_ = nullptr;
    QPointer<QWidget> titleBarView_;
    int titlebarStrip_ = 0;
};

// A dark band with the window's title centred in it and a line along its bottom. The title is bright only while
// its window is the active one of the active application. A double click minimises the window when the user
// asked for that (kXQMiniaturizeOnDoubleClickKey).
class XQDarkTitlebarView : public QWidget {
    Q_OBJECT
public:
    explicit XQDarkTitlebarView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Clicks in quick succession: Qt reports a second one, not a third, so the bar counts them itself.
    int clickCount_ = 0;
    QElapsedTimer sinceLastPress_;
};
