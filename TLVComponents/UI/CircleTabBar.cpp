/*
 * Draws a row of page dots whose widths, and so places, change while springs run. A click goes
 * from the dot to the bar's select(); refresh() reads the selected index again and hands each dot
 * its state. The dot's spring then updates selection_ with each value and calls back into the bar,
 * which measures the row anew and moves the dots. Pointer hover takes the same path through
 * hovering_. The derived bar must call refresh() once made, since the base constructor leaves
 * every dot unselected.
 */
#include "TLVComponents/UI/CircleTabBar.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QtMath>
#include <algorithm>

#include "TLVComponents/Spring.h"
#include "TLVDesignSystem/Tokens.h"

namespace TLVComponents {
namespace {

constexpr Spring kDotSpring{0.5, 0.85};
constexpr qreal kDotHeight = 6, kDotWidth = 6, kPillWidth = 24;
// A hovered pill is 24 * 1.3 = 31.2 wide, 3.6 more on either side, and 7.8 high, which still fits
// the bar's 8.
constexpr qreal kHoverScale = 1.3, kHoverPadding = 2;
// Room beyond the dot's frame for the enlarged pill, which reaches 1.6 points past its padding.
constexpr qreal kOverhang = 2;

// Not clamped: progress outside 0 to 1 gives a value beyond the ends, which the callers limit
// where it matters.
qreal between(qreal from, qreal to, qreal progress) { return from + (to - from) * progress; }

}  // namespace

TabItem::TabItem(bool selected, QWidget* parent)
    : QAbstractButton(parent),
      selected_(selected),
      selection_(selected ? 1 : 0),
      selectionAnimation_(new SpringAnimation(kDotSpring, this)),
      hoverAnimation_(new SpringAnimation(kDotSpring, this)) {
    setCheckable(true);
    setChecked(selected);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    // The new value is stored before the callback, because the row reads this dot's width from it
    // while laying out.
    connect(selectionAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        selection_ = value.toReal();
        if (onResize_) onResize_();
        update();
    });
    connect(hoverAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        hovering_ = value.toReal();
        if (onResize_) onResize_();
        update();
    });
}

void TabItem::setSelected(bool selected, bool animated) {
    // Set even when nothing else changes, so the button's checked state agrees with the selection.
    setChecked(selected);
    if (selected == selected_) return;
    selected_ = selected;
    if (!animated) {
        // A spring still running would overwrite selection_ with its next value.
        selectionAnimation_->stop();
        selection_ = selected ? 1 : 0;
        if (onResize_) onResize_();
        update();
        return;
    }
    // From wherever the dot is now, so an interrupted change turns back smoothly.
    selectionAnimation_->springTo(selection_, selected ? 1 : 0);
}

void TabItem::setHover(bool hover) {
    if (hover == hover_) return;
    hover_ = hover;
    hoverAnimation_->springTo(hovering_, hover ? 1 : 0);
}

// Halfway, at selection_ 0.5, the dot is 6 + 18 * 0.5 = 15 wide with opacity 0.7. The lower bound
// of 0 keeps a spring that swings past its end from giving a negative width.
qreal TabItem::dotWidth() const { return std::max<qreal>(0, between(kDotWidth, kPillWidth, selection_)); }
qreal TabItem::dotOpacity() const { return std::clamp<qreal>(between(0.4, 1, selection_), 0, 1); }
qreal TabItem::scale() const { return std::max<qreal>(0, between(1, kHoverScale, hovering_)); }
qreal TabItem::sidePadding() const { return std::max<qreal>(0, between(0, kHoverPadding, hovering_)); }

void TabItem::setDotCenter(QPointF center) {
    if (center == dotCenter_) return;
    dotCenter_ = center;
    update();
}

void TabItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal width = dotWidth() * scale(), height = kDotHeight * scale();
    QRectF dot(0, 0, width, height);
    dot.moveCenter(dotCenter_);
    // A corner radius beyond half of every side rounds the ends fully.
    const qreal radius = std::min(width, height) / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(TLVDesignSystem::withOpacity(
        TLVDesignSystem::Color::neutral(TLVDesignSystem::Color::Neutral::neutral100), dotOpacity()));
    painter.drawRoundedRect(dot, radius, radius);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(dot.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    }
}

void TabItem::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    setHover(true);
}

void TabItem::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    setHover(false);
}

CircleTabBarView::CircleTabBarView(qsizetype count, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (qsizetype index = 0; index < count; ++index) {
        auto* item = new TabItem(false, this);
        item->setAccessibleName(QCoreApplication::translate("Localizable", "Page %1").arg(index + 1));
        // updateGeometry() tells the surrounding layout of the new width, but no resize follows if
        // the bar keeps its size, so the dots are laid out here too.
        item->setOnResize([this] {
            updateGeometry();
            layoutItems();
        });
        connect(item, &QAbstractButton::clicked, this, [this, index] { select(static_cast<int>(index)); });
        items_ << item;
    }
}

// With selectedIndex() at -1 no index matches and every dot becomes unselected.
void CircleTabBarView::refresh() {
    const int selected = selectedIndex();
    for (qsizetype index = 0; index < items_.size(); ++index) {
        items_.at(index)->setSelected(index == selected, refreshed_);
    }
    // The dots show the first selection as it is; changes after it spring.
    refreshed_ = true;
}

// Three pages, one selected, none hovered: 24 + 6 + 6 and two gaps of 5 make 46. The max keeps an
// empty row from counting -1 gaps.
qreal CircleTabBarView::rowWidth() const {
    qreal width = 0;
    for (const TabItem* item : items_) width += item->footprintWidth();
    return width + kSpacing * std::max<qsizetype>(0, items_.size() - 1);
}

QSize CircleTabBarView::sizeHint() const {
    if (items_.isEmpty()) return QSize(0, 0);
    return QSize(qCeil(rowWidth()), kHeight);
}

QRectF CircleTabBarView::dotFrame(int index) const { return frames_.value(index); }

void CircleTabBarView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutItems();
}

void CircleTabBarView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) layoutItems();
}

void CircleTabBarView::layoutItems() {
    // The row is centred in whatever the bar is given.
    qreal x = (width() - rowWidth()) / 2;
    const qreal centerY = height() / 2.0;
    frames_.clear();
    // The first page leads: on the right in a right-to-left layout.
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    const auto placed = [&](QRectF rect) {
        // In a bar 46 wide, a first pill from 0 to 24 moves to 22 to 46.
        if (mirrored) rect.moveLeft(width() - rect.right());
        return rect;
    };
    for (TabItem* item : items_) {
        const qreal footprint = item->footprintWidth();
        const QRectF frame =
            placed(QRectF(x + item->sidePadding(), centerY - kDotHeight / 2, item->dotWidth(), kDotHeight));
        frames_ << frame;
        // The item covers its footprint and the overhang, whole pixels; the dot is drawn at its exact place in it.
        const QRect area = placed(QRectF(x - kOverhang, 0, footprint + 2 * kOverhang, height())).toAlignedRect();
        item->setGeometry(area);
        // Measured from the area's whole-pixel corner, the centre keeps its fraction: with x at
        // 0.5 a pill's centre is 12.5 and its area starts at -2, so the dot is drawn at 14.5.
        item->setDotCenter(frame.center() - QPointF(area.topLeft()));
        x += footprint + kSpacing;
    }
}

}  // namespace TLVComponents
