// Ready-made pieces for onboarding flows: the standard page (a large icon over a bold title and a centred message
// that scrolls) and a decorative background of three large, heavily blurred colour blobs. Main thread only.
#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QScrollArea;

namespace TLVComponents {

// The icon (made once by the closure) in a frame 140 points high at its own width, with the page-icon transition,
// 8 points above a block of exactly 320 by 180 points holding the title in bold and, 20 points below it, the
// message in "neutral200", centred, scrolling when it is longer than the block.
class OnboardingPageTemplate : public QWidget {
public:
    OnboardingPageTemplate(const std::function<QWidget*()>& icon, const QString& title, const QString& message,
                           QWidget* parent = nullptr);

    QWidget* iconView() const { return icon_; }
    QWidget* textBlock() const { return block_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* messageLabel() const { return message_; }
    QScrollArea* messageScroller() const { return scroller_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    QWidget* icon_;
    QWidget* block_;
    QLabel* title_;
    QLabel* message_;
    QScrollArea* scroller_;
};

// Three blobs, one magenta and two cyan, blurred by 50.5 points, on a canvas of 385 by 527 points: its size,
// whatever it is offered. Given more room, it draws the canvas centred and the blobs past its edges, as far as
// the room goes. Drawn once per size into a picture that later paints reuse.
class TessoryOnboardingBackground : public QWidget {
public:
    explicit TessoryOnboardingBackground(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The picture of the given size (points) at the pixel ratio, as paints use it.
    static QImage rendered(QSize size, qreal pixelRatio);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace TLVComponents
