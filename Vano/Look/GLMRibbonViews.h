// The views that show the style kit's ribbons, and a button whose title is always white.
#pragma once

#include <QPushButton>
#include <QWidget>

// The info ribbon in the ribbon blue across the whole view, and nothing else.
class GLMInfoRibbonView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The view's own drawing, then the beta ribbon over the whole view.
class GLMReleaseRibbonView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A plain button whose title is drawn white whatever colour it was given.
class GLMInfoRibbonButtonCell : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};
