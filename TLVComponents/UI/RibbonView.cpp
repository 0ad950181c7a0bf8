/*
 * Turns a prioritizer's stream of winning ribbons into clickable labels that cross-fade. Each
 * value goes through present() on the view's own thread, directly or by a queued call, and there
 * either updates the current label or swaps it for a new one. The child widgets are themselves the
 * record of what is shown: label_ marks the current one and other direct RibbonLabel children are
 * on their way out. Size, placement and visibility are worked out from those children, so they are
 * refreshed whenever a label comes or goes.
 */
#include "TLVComponents/UI/RibbonView.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QThread>
#include <QVariantAnimation>
#include <QtMath>

#include "TLVComponents/RibbonBackground.h"
#include "TLVDesignSystem/Tokens.h"

namespace TLVComponents {
namespace {

using TLVSharedModels::Ribbon;

constexpr int kHeight = 24;
constexpr qreal kSidePadding = 10, kCornerRadius = 4, kTextOpacity = 0.95;

// Shared by sizeHint() and paintEvent(), so the measured width fits the text that is drawn.
QFont titleFont() { return TLVDesignSystem::Font::system(12, QFont::Medium); }

}  // namespace

RibbonBackgroundView::RibbonBackgroundView(Ribbon::Background background, QWidget* parent)
    : QWidget(parent), background_(background) {}

void RibbonBackgroundView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ribbonBackgroundFill(background_));
}

RibbonLabel::RibbonLabel(Ribbon ribbon, QWidget* parent) : QAbstractButton(parent), ribbon_(std::move(ribbon)) {
    // Reached with Tab; a click does not take the focus from where it is.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The title names the button to assistive tools; doubled, "&" stays a character.
    setText(QString(ribbon_.title()).replace(u'&', QStringLiteral("&&")));
    // The action of the ribbon shown at the time of the click.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (ribbon_.action()) ribbon_.action()();
    });
}

// The new ribbon must have the same title: the button text set in the constructor and the geometry
// are not refreshed here.
void RibbonLabel::setRibbon(Ribbon ribbon) {
    ribbon_ = std::move(ribbon);
    update();
}

QSize RibbonLabel::sizeHint() const {
    const qreal text = QFontMetricsF(titleFont()).horizontalAdvance(ribbon_.title());
    // Rounded up so the title is not squeezed: a text 61.3 wide gives 61.3 + 20 = 81.3, hence 82
    // by 24.
    return QSize(qCeil(text + 2 * kSidePadding), kHeight);
}

void RibbonLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.setClipPath(shape);
    painter.fillRect(rect(), ribbonBackgroundFill(ribbon_.background()));
    painter.setFont(titleFont());
    painter.setPen(TLVDesignSystem::withOpacity(
        TLVDesignSystem::Color::style(TLVDesignSystem::Color::Style::textWhiteAllColorSchemes), kTextOpacity));
    painter.drawText(QRectF(rect()).adjusted(kSidePadding, 0, -kSidePadding, 0), Qt::AlignCenter | Qt::TextSingleLine,
                     ribbon_.title());
    if (hasFocus()) {
        // The clip set above still applies, so only the inner half of this 2-wide outline is seen,
        // following the rounded corners.
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawPath(shape);
    }
}

RibbonView::RibbonView(TLVSharedModels::Prioritizer<Ribbon>* ribbonPrioritizer, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Hidden before subscribing, because the first value arrives inside sink() and may already
    // show the view.
    setVisible(false);
    // The publisher gives the value now at once, then each value as it is written, on the writer's thread.
    subscription_ = ribbonPrioritizer->valuePublisher().sink([this](std::optional<Ribbon> ribbon) {
        if (QThread::currentThread() == thread()) {
            // The value the view is made with shows without a fade.
            present(ribbon, subscribed_.load());
        } else {
            QMetaObject::invokeMethod(
                this, [this, ribbon = std::move(ribbon)] { present(ribbon, true); }, Qt::QueuedConnection);
        }
    });
    // Set only after sink() has returned, so the value delivered during the call still reads
    // false.
    subscribed_ = true;
}

RibbonView::~RibbonView() {
    // No value reaches the view from here on; values already queued go with it.
    subscription_.cancel();
}

QList<RibbonLabel*> RibbonView::fadingLabels() const {
    QList<RibbonLabel*> fading;
    for (RibbonLabel* child : findChildren<RibbonLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child != label_) fading << child;
    }
    return fading;
}

// With no ribbon, an animated change leaves the view visible until the old label has faded; the
// end of that fade hides it.
void RibbonView::present(const std::optional<Ribbon>& ribbon, bool animated) {
    // Another title is another label: the old one fades out as the new one fades in. The same title keeps the
    // label and changes its background and action in place.
    if (ribbon && label_ && label_->ribbon().title() == ribbon->title()) {
        label_->setRibbon(*ribbon);
        return;
    }
    if (label_) {
        RibbonLabel* leaving = label_;
        // Cleared first, so the leaving label counts among fadingLabels() from here on.
        label_ = nullptr;
        if (animated) {
            fade(leaving, false);
        } else {
            delete leaving;
        }
    }
    if (ribbon) {
        label_ = new RibbonLabel(*ribbon, this);
        // Before show(), so the label's first paint is already at opacity 0.
        if (animated) fade(label_, true);
        label_->show();
        setVisible(true);
    }
    updateGeometry();
    // A resize event comes only if the size changes, so the new label is placed here as well.
    place();
    settleVisibility();
}

void RibbonView::fade(RibbonLabel* label, bool in) {
    auto* opacity = new QGraphicsOpacityEffect(label);
    opacity->setOpacity(in ? 0 : 1);
    label->setGraphicsEffect(opacity);
    auto* animation = new QVariantAnimation(label);
    animation->setDuration(kFadeMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(in ? 0.0 : 1.0);
    animation->setEndValue(in ? 1.0 : 0.0);
    // The effect is the connection's context: if another effect replaces it on the label, it is
    // deleted and the updates to it stop.
    connect(animation, &QVariantAnimation::valueChanged, opacity,
            [opacity](const QVariant& value) { opacity->setOpacity(value.toReal()); });
    connect(animation, &QVariantAnimation::finished, this, [this, label, in] {
        if (in) {
            // Drawn directly again: an effect costs a picture per paint.
            label->setGraphicsEffect(nullptr);
            return;
        }
        delete label;
        // The label counted towards sizeHint() until now, so the view may shrink to what is left.
        updateGeometry();
        place();
        settleVisibility();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QSize RibbonView::sizeHint() const {
    QSize size(0, 0);
    for (const RibbonLabel* child : findChildren<RibbonLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Labels fading out count too: 120 wide leaving and 80 wide arriving keep the view at 120
        // until the fade ends. Without labels the size is 0 by 0.
        size = size.expandedTo(child->sizeHint());
    }
    return size;
}

void RibbonView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void RibbonView::place() {
    for (RibbonLabel* child : findChildren<RibbonLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Old and new labels share one centre during a cross-fade: an 80-wide label in a 120-wide
        // view starts at 20.
        child->setGeometry(QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, child->sizeHint(), rect()));
    }
}

// Only ever hides; showing is left to present().
void RibbonView::settleVisibility() {
    if (!label_ && fadingLabels().isEmpty()) setVisible(false);
}

QWidget* TLVRibbonViewForKern::ribbonView(TLVSharedModels::Prioritizer<Ribbon>* prioritizer) {
    return new RibbonView(prioritizer);
}

}  // namespace TLVComponents
