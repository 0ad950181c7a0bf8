/*
 * Paints a spinner or an indeterminate bar by hand and steps it with a timer. Reading the bound
 * flag sets animating_. While that holds and the widget is visible the timer runs, and each tick
 * moves phase_ on by one and asks for a repaint, which turns phase_ into the spokes' shades or the
 * stripe's place. Showing and hiding the widget start and stop the timer but leave animating_
 * alone, so an indicator hidden in mid-turn goes on when it comes back.
 */
#include "TLVComponents/UI/ActivityIndicator.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QtMath>

namespace TLVComponents {
namespace {

constexpr int kSpokes = 12;
// A turn of the spinner in about a second; the bar's stripe moves at the same pace.
constexpr int kSpinnerStepMs = 1000 / kSpokes;
constexpr int kBarSteps = 40;
// 30 ms a step, so the stripe's 40 steps take 1.2 s.
constexpr int kBarStepMs = 1200 / kBarSteps;

}  // namespace

ActivityIndicator::ActivityIndicator(TLVSharedModels::Binding<bool> isAnimating, Style style, ControlSize size,
                                     QWidget* parent)
    : QWidget(parent),
      isAnimatingBinding_(std::move(isAnimating)),
      style_(style),
      size_(size),
      timer_(new QTimer(this)) {
    timer_->setInterval(style_ == Style::spinning ? kSpinnerStepMs : kBarStepMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        phase_ = (phase_ + 1) % (style_ == Style::spinning ? kSpokes : kBarSteps);
        update();
    });
    if (style_ == Style::spinning) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    } else {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The widget is not visible yet, so this can set animating_ but not start the timer; showEvent
    // does that.
    rebuild();
}

void ActivityIndicator::rebuild(TLVSharedModels::Binding<bool> isAnimating, Style, ControlSize) {
    isAnimatingBinding_ = std::move(isAnimating);
    rebuild();
}

void ActivityIndicator::rebuild() {
    if (isAnimatingBinding_.get()) {
        startAnimation();
    } else {
        stopAnimation();
    }
}

// Starting an active timer would begin its interval again, and rebuilds in quick succession would
// hold the phase still; hence the isActive check.
void ActivityIndicator::startAnimation() {
    animating_ = true;
    // The timer runs only while there is something to see.
    if (isVisible() && !timer_->isActive()) timer_->start();
    update();
}

void ActivityIndicator::stopAnimation() {
    animating_ = false;
    timer_->stop();
    update();
}

void ActivityIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (animating_) timer_->start();
}

void ActivityIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_->stop();
}

QSize ActivityIndicator::naturalSize(Style style, ControlSize size) {
    // By the control size's raw value: the spinner's side and the bar's height.
    static constexpr struct { int spinner, bar; } kNatural[] = {{32, 20}, {16, 12}, {10, 10}, {40, 24}};
    // The raw value is the index, so the rows must stay in the enum's order: large, 3, gives a
    // spinner of 40 and a bar of 24.
    const auto natural = kNatural[static_cast<int>(size)];
    return style == Style::spinning ? QSize(natural.spinner, natural.spinner) : QSize(0, natural.bar);
}

QSize ActivityIndicator::sizeHint() const {
    const QSize natural = naturalSize(style_, size_);
    return style_ == Style::spinning ? natural : QSize(120, natural.height());
}

QSize ActivityIndicator::minimumSizeHint() const {
    const QSize natural = naturalSize(style_, size_);
    return style_ == Style::spinning ? natural : QSize(natural.height(), natural.height());
}

void ActivityIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (style_ == Style::spinning) {
        // Like the platform's spinner, it shows nothing while stopped.
        if (animating_) paintSpinner(painter);
    } else {
        paintBar(painter);
    }
}

void ActivityIndicator::paintSpinner(QPainter& painter) const {
    const QSizeF natural = naturalSize(style_, size_);
    const qreal radius = std::min(natural.width(), natural.height()) / 2;
    const QColor ink = palette().color(QPalette::WindowText);
    painter.translate(QRectF(rect()).center());
    for (int spoke = 0; spoke < kSpokes; ++spoke) {
        // The spoke at the phase is the darkest; those behind it fade.
        const int behind = (phase_ - spoke + kSpokes) % kSpokes;
        QColor color = ink;
        // The spoke at the phase has alpha 1; the last, 11 behind, has 1 - 0.75 * 11 / 12, about
        // 0.31.
        color.setAlphaF(1.0f - 0.75f * static_cast<float>(behind) / kSpokes);
        painter.setPen(QPen(color, std::max<qreal>(1, radius * 0.18), Qt::SolidLine, Qt::RoundCap));
        // The -90 puts spoke 0 at the top; y grows downwards, so the numbers run clockwise and
        // spoke 3 points right.
        const qreal angle = qDegreesToRadians(spoke * 360.0 / kSpokes - 90);
        const QPointF direction(std::cos(angle), std::sin(angle));
        painter.drawLine(direction * radius * 0.5, direction * radius * 0.85);
    }
}

void ActivityIndicator::paintBar(QPainter& painter) const {
    const qreal height = naturalSize(style_, size_).height() / 3.0;
    const QRectF track(0, (this->height() - height) / 2, width(), height);
    QColor trough = palette().color(QPalette::WindowText);
    trough.setAlphaF(0.12f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trough);
    painter.drawRoundedRect(track, height / 2, height / 2);
    if (!animating_) return;
    // An indeterminate bar: a stripe a third of the track wide runs along it and comes round again.
    const qreal stripe = track.width() / 3;
    // On a track 120 wide the stripe is 40 and a step 4: phase 0 starts at -40, just out of sight,
    // and phase 39 at 116. One more step would be 120, out of sight on the right, so wrapping to
    // phase 0 shows no jump.
    const qreal left = track.left() - stripe + (track.width() + stripe) * phase_ / kBarSteps;
    QPainterPath inside;
    inside.addRoundedRect(track, height / 2, height / 2);
    painter.setClipPath(inside);
    painter.setBrush(palette().color(QPalette::Highlight));
    painter.drawRoundedRect(QRectF(left, track.top(), stripe, track.height()), height / 2, height / 2);
}

// The binding is a constant true whose setter drops what it is given, so reading it again cannot
// stop the spinner.
InProgressView::InProgressView(ControlSize size, QWidget* parent)
    : ActivityIndicator(TLVSharedModels::Binding<bool>([] { return true; }, [](bool) {}), Style::spinning, size,
                        parent) {}

}  // namespace TLVComponents
