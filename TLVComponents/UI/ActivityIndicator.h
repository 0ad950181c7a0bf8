// Progress indicators for the shared views: one that animates while a bound flag holds, and a spinner that
// animates from the moment it is shown. Main thread only.
#pragma once

#include <QWidget>

#include "TLVSharedModels/Binding.h"

class QTimer;

namespace TLVComponents {

class ActivityIndicator : public QWidget {
public:
    // The platform's raw values.
    enum class Style { bar = 0, spinning = 1 };
    enum class ControlSize { regular = 0, small = 1, mini = 2, large = 3 };

    // Made with its style and size, which it keeps for its life, and animating if the binding holds true.
    ActivityIndicator(TLVSharedModels::Binding<bool> isAnimating, Style style, ControlSize size,
                      QWidget* parent = nullptr);

    // A later evaluation with the view's inputs: the binding is read again and the animation started or stopped
    // to match; a style or size other than the first does not reach the indicator.
    void rebuild(TLVSharedModels::Binding<bool> isAnimating, Style style, ControlSize size);
    // The same, with the inputs it has.
    void rebuild();

    Style style() const { return style_; }
    ControlSize controlSize() const { return size_; }
    bool isAnimating() const { return animating_; }

    // The natural size of an indicator of the style and size, in points. A bar has a natural height only; it
    // offers the width its layout gives it.
    static QSize naturalSize(Style style, ControlSize size);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startAnimation();
    void stopAnimation();
    void paintSpinner(QPainter& painter) const;
    void paintBar(QPainter& painter) const;

    TLVSharedModels::Binding<bool> isAnimatingBinding_;
    const Style style_;
    const ControlSize size_;
    bool animating_ = false;
    int phase_ = 0;
    QTimer* timer_;
};

// A spinning indicator that animates from its first showing until it leaves the window.
class InProgressView : public ActivityIndicator {
public:
    explicit InProgressView(ControlSize size, QWidget* parent = nullptr);
};

}  // namespace TLVComponents
