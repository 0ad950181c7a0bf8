/*
 * Hosts an onboarding flow: a slot that swaps pages with a transition, a skip link, and the base
 * view that stacks backdrop, background and page column. A model notification schedules one queued
 * rebuild, which makes new content and background, hands the content to the slot, and then
 * refreshes the tab bar and the buttons. The transition marks are stored as a dynamic property on
 * the page widgets, and the slot reads them to decide whether to animate. Replaced widgets are
 * hidden and deleted later, from the event loop.
 */
#include "TLVComponents/UI/OnboardingView.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtMath>

#include "TLVComponents/OnboardingButtonStyle.h"
#include "TLVComponents/Spring.h"
#include "TLVComponents/UI/ViewModifiers.h"
#include "TLVComponents/UI/VisualEffectView.h"
#include "TLVDesignSystem/Tokens.h"
#include "TLVDesignSystem/UI/StyledButton.h"

namespace TLVComponents {
namespace {

constexpr Spring kInsertionSpring{0.3, 0.55};
constexpr int kRemovalMs = 10;
constexpr const char* kTransitionProperty = "onboardingPageTransition";

enum class Transition { none, page, pageIcon };

// A null view passes through unmarked, so a page maker's null result can go straight on to
// setView().
QWidget* markTransition(QWidget* view, Transition transition) {
    if (view) view->setProperty(kTransitionProperty, static_cast<int>(transition));
    return view;
}

}  // namespace

QWidget* onboardingPageTransition(QWidget* view) { return markTransition(view, Transition::page); }
QWidget* onboardingPageIconTransition(QWidget* view) { return markTransition(view, Transition::pageIcon); }

bool hasPageTransition(const QWidget* view) {
    // A view that was never marked has no such property; its invalid value converts to 0, which
    // equals Transition::none.
    return view && view->property(kTransitionProperty).toInt() != static_cast<int>(Transition::none);
}

PageTransitionSlot::PageTransitionSlot(QWidget* parent)
    : QWidget(parent), insertion_(new SpringAnimation(kInsertionSpring, this)) {
    // The offset is a fraction of the slot's width: 1 puts the view one full width aside, 0 puts
    // it in its place.
    connect(insertion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        offset_ = value.toReal();
        place();
    });
}

bool PageTransitionSlot::isInserting() const { return insertion_->state() == QAbstractAnimation::Running; }

// Takes over the view as a child and disposes of the previous one. Null empties the slot, and
// passing the current view again does nothing.
void PageTransitionSlot::setView(QWidget* view) {
    if (view == view_) return;
    QWidget* old = view_;
    // Identity is the object name, not the pointer, since a rebuild makes a new widget even for an
    // unchanged page. Equal names swap without animation, and so do two views that both have no
    // name.
    const bool sameIdentity = old && view && old->objectName() == view->objectName();
    view_ = view;
    if (old) remove(old, !sameIdentity && hasPageTransition(old));
    // A spring still running for the previous view would go on writing offset_, so it is stopped
    // before the reset.
    insertion_->stop();
    offset_ = 0;
    if (view) {
        view->setParent(this);
        view->installEventFilter(this);
        // The very first view has no predecessor and appears in place without sliding.
        if (old && !sameIdentity && hasPageTransition(view)) {
            // Set before place() below, so the view is first shown outside the slot's area and
            // does not flash at its final position.
            offset_ = 1;
            insertion_->springTo(1, 0);
        }
        place();
        view->show();
        // The old view may still be fading out here, so the new one is put above it.
        view->raise();
    }
    updateGeometry();
}

void PageTransitionSlot::remove(QWidget* view, bool fade) {
    view->removeEventFilter(this);
    if (!fade) {
        view->hide();
        view->deleteLater();
        return;
    }
    // The effect and the animation are children of the view, so neither can outlive it if the slot
    // is destroyed during the fade.
    auto* opacity = new QGraphicsOpacityEffect(view);
    view->setGraphicsEffect(opacity);
    auto* fading = new QVariantAnimation(view);
    fading->setDuration(kRemovalMs);
    fading->setStartValue(1.0);
    fading->setEndValue(0.0);
    connect(fading, &QVariantAnimation::valueChanged, opacity,
            [opacity](const QVariant& value) { opacity->setOpacity(value.toReal()); });
    connect(fading, &QVariantAnimation::finished, view, [view] {
        view->hide();
        view->deleteLater();
    });
    fading->start(QAbstractAnimation::DeleteWhenStopped);
}

// Gives the view's resting rectangle, centred in the slot. An axis whose policy has the expand
// flag takes the slot's full length; the others take the hint, raised to the minimum and then
// limited by the maximum and the slot. In a slot of 400 by 300, a non-expanding view with a hint
// of 200 by 500 gets 200 by 300, at x = 100.
QRect PageTransitionSlot::placeOf(const QWidget* view) const {
    const QSizePolicy policy = view->sizePolicy();
    QSize hint = view->sizeHint().expandedTo(view->minimumSizeHint()).expandedTo(view->minimumSize());
    hint = hint.boundedTo(view->maximumSize()).boundedTo(size());
    const QSize laid(policy.horizontalPolicy() & QSizePolicy::ExpandFlag ? width() : hint.width(),
                     policy.verticalPolicy() & QSizePolicy::ExpandFlag ? height() : hint.height());
    return QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, laid, rect());
}

void PageTransitionSlot::place() {
    if (!view_) return;
    // Towards the trailing edge: the right in a left-to-right layout.
    const int direction = layoutDirection() == Qt::RightToLeft ? -1 : 1;
    // With an offset of 0.25 in a slot 400 wide, the view lies 100 to the right of its place, or
    // 100 to the left in a right-to-left layout.
    view_->setGeometry(placeOf(view_).translated(qRound(direction * offset_ * width()), 0));
}

QSize PageTransitionSlot::sizeHint() const { return view_ ? view_->sizeHint() : QSize(0, 0); }
QSize PageTransitionSlot::minimumSizeHint() const { return view_ ? view_->minimumSizeHint() : QSize(0, 0); }

void PageTransitionSlot::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

bool PageTransitionSlot::eventFilter(QObject* watched, QEvent* event) {
    // The slot has no layout of its own, so it must pass on a change inside the view:
    // updateGeometry() tells the layout around the slot, and place() covers the case where the
    // slot's size stays the same. The event is not consumed, so the view still handles it.
    if (watched == view_ && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::eventFilter(watched, event);
}

OnboardingSkipButton::OnboardingSkipButton(QWidget* parent) : QPushButton(skipText(), parent) {
    setFlat(true);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize OnboardingSkipButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    // The text's size is rounded up, and the additions leave 2 points at each side and 1 above and
    // below, where the focus frame is drawn.
    return QSize(qCeil(metrics.horizontalAdvance(skipText())) + 4, qCeil(metrics.height()) + 2);
}

void OnboardingSkipButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Added onto the backdrop's colours, so the link brightens whatever lies under it.
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.setPen(TLVDesignSystem::withOpacity(
        TLVDesignSystem::Color::neutral(TLVDesignSystem::Color::Neutral::neutral100), 0.4));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, skipText());
    if (hasFocus()) {
        // Back to normal painting, or the frame would be added onto the backdrop as the text is
        // and lose the highlight colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        // The half-point inset keeps the whole one-point line inside the widget.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

// Builds only the lasting frame. The slot and the button area stay empty until rebuild() runs. The
// backdrop and the page column share one grid cell, so they overlap, with the later one on top.
OnboardingViewBase::OnboardingViewBase(OnboardingNotifier* model, QWidget* parent) : QWidget(parent) {
    // The pager reaches the edges of whatever it is given.
    stack_ = new QGridLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(0);
    stack_->addWidget(new SemiTransparantBackgroundVisualEffect, 0, 0);

    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("onboardingPageColumn"));
    column_ = new QVBoxLayout(column);
    column_->setContentsMargins(32, 32, 32, 32);
    column_->setSpacing(16);
    content_ = new PageTransitionSlot;
    column_->addWidget(content_, 0, Qt::AlignHCenter);
    tabBarRow_ = new QVBoxLayout;
    tabBarRow_->setContentsMargins(0, 8, 0, 8);
    column_->addLayout(tabBarRow_);
    buttonArea_ = new QWidget;
    buttonLayout_ = new QVBoxLayout(buttonArea_);
    buttonLayout_->setContentsMargins(8, 0, 8, 0);
    buttonLayout_->setSpacing(0);
    column_->addWidget(buttonArea_, 0, Qt::AlignHCenter);
    stack_->addWidget(column, 0, 0, Qt::AlignCenter);

    connect(model, &OnboardingNotifier::objectWillChange, this, [this] { scheduleRebuild(); });
}

void OnboardingViewBase::setTabBar(CircleTabBarView* tabBar) {
    tabBar_ = tabBar;
    tabBarRow_->addWidget(tabBar, 0, Qt::AlignHCenter);
}

void OnboardingViewBase::scheduleRebuild() {
    // The model notifies before it changes: it is read once it has, and once for a burst of notifications.
    if (std::exchange(rebuildPending_, true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before rebuilding, so a notification sent during rebuild() schedules another
            // run instead of being lost.
            rebuildPending_ = false;
            rebuild();
        },
        Qt::QueuedConnection);
}

void OnboardingViewBase::rebuild() {
    content_->setView(onboardingPageTransition(makeContent()));

    QWidget* background = makeBackground();
    if (background_) {
        background_->hide();
        background_->deleteLater();
    }
    background_ = background;
    if (background_) {
        // Adding to the grid also makes the background a child of this view, which stackUnder()
        // needs, as it works only between siblings.
        stack_->addWidget(background_, 0, 0);
        // Over the backdrop, under the page column.
        background_->stackUnder(content_->parentWidget());
    }

    refreshTabBar();
    showButtons();
}

// Shows either the default section or the custom buttons, never both. The default section is kept
// across rebuilds, with only its title updated, while custom buttons are made anew each time.
void OnboardingViewBase::showButtons() {
    if (usesDefaultButtons()) {
        if (customButtons_) {
            customButtons_->hide();
            customButtons_->deleteLater();
            customButtons_ = nullptr;
        }
        if (!defaultSection_) {
            defaultSection_ = new QWidget;
            auto* section = new QVBoxLayout(defaultSection_);
            section->setContentsMargins(0, 0, 0, 0);
            section->setSpacing(16);
            defaultButton_ = new TLVDesignSystem::StyledButton(
                defaultButtonTitle(), OnboardingButtonStyle(OnboardingButtonStyle::height::tall).style());
            conditionalDefaultActionKeyboardShortCut(defaultButton_);
            connect(defaultButton_, &QPushButton::clicked, this, [this] { runDefaultButtonAction(); });
            section->addWidget(defaultButton_, 0, Qt::AlignHCenter);
            skipButton_ = new OnboardingSkipButton;
            conditionalCancelActionKeyboardShortCut(skipButton_);
            connect(skipButton_, &QPushButton::clicked, this, [this] { runSkip(); });
            section->addWidget(skipButton_, 0, Qt::AlignHCenter);
            buttonLayout_->addWidget(defaultSection_);
        } else if (defaultButton_->title() != defaultButtonTitle()) {
            defaultButton_->setTitle(defaultButtonTitle());
        }
        return;
    }
    if (defaultSection_) {
        // Its shortcuts go with it.
        defaultSection_->hide();
        defaultSection_->deleteLater();
        // All three pointers are cleared together, since both buttons are children of the section.
        // A later return to the default buttons then builds them again.
        defaultSection_ = nullptr;
        defaultButton_ = nullptr;
        skipButton_ = nullptr;
    }
    if (customButtons_) {
        customButtons_->hide();
        customButtons_->deleteLater();
    }
    customButtons_ = makeCustomButtons();
    // A null result is allowed and leaves the button area empty.
    if (customButtons_) buttonLayout_->addWidget(customButtons_);
}

}  // namespace TLVComponents
