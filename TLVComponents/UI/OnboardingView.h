// The full-window onboarding pager: a translucent backdrop and the model's background, the current page's view,
// a row of page dots, and below them a large default button with a "Skip" link (Return and Escape) or the
// model's own buttons. The model (TLVComponents/Onboarding.h) decides what the pages are and what the buttons do;
// the pager lays them out, animates page changes and routes the buttons and keys. Main thread only.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <type_traits>
#include <utility>

#include "TLVComponents/Onboarding.h"
#include "TLVComponents/UI/CircleTabBar.h"

class QGridLayout;
class QVBoxLayout;

namespace TLVDesignSystem {
class StyledButton;
}

namespace TLVComponents {

class SpringAnimation;

// The page transitions: a view marked with one slides in from the trailing edge with a spring (0.3 s, 0.55)
// when a PageTransitionSlot puts it in place of a view of another identity, and the view it replaces vanishes at
// once (a 0.01 s fade). Both return the view they mark.
QWidget* onboardingPageTransition(QWidget* view);
QWidget* onboardingPageIconTransition(QWidget* view);
bool hasPageTransition(const QWidget* view);

// Shows one view at a time, at its preferred size centred (or filling it where the view expands). A view's
// identity is its object name: setView with a view of the same name puts it in place of the shown one at once; with
// another name it runs the views' transitions.
class PageTransitionSlot : public QWidget {
public:
    explicit PageTransitionSlot(QWidget* parent = nullptr);

    QWidget* view() const { return view_; }
    // Takes the view (re-parented here); the one it replaces is deleted once it is gone.
    void setView(QWidget* view);
    // Whether a view is still sliding in.
    bool isInserting() const;
    // How far the shown view is from its place, as a fraction of the slot's width towards the trailing edge.
    qreal insertionOffset() const { return offset_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect placeOf(const QWidget* view) const;
    void place();
    void remove(QWidget* view, bool fade);

    QPointer<QWidget> view_;
    qreal offset_ = 0;
    SpringAnimation* insertion_;
};

// The "Skip" link: the title alone, in "neutral100" at 40 %, added onto what lies under it (plus lighter).
class OnboardingSkipButton : public QPushButton {
public:
    explicit OnboardingSkipButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// What the pager does with any model; OnboardingView<Model> connects it to the model's type.
class OnboardingViewBase : public QWidget {
public:
    PageTransitionSlot* contentSlot() const { return content_; }
    QWidget* backgroundView() const { return background_; }
    CircleTabBarView* tabBar() const { return tabBar_; }
    // Null while the model uses its own buttons.
    TLVDesignSystem::StyledButton* defaultButton() const { return defaultButton_; }
    QPushButton* skipButton() const { return skipButton_; }
    // Null while the model uses the default buttons.
    QWidget* customButtonsView() const { return customButtons_; }

protected:
    OnboardingViewBase(OnboardingNotifier* model, QWidget* parent);
    // Shows the model as it is now; runs once the derived pager is made, and on a later turn of the event loop
    // after each notification of the model.
    void rebuild();
    void setTabBar(CircleTabBarView* tabBar);

    virtual QWidget* makeContent() = 0;
    virtual QWidget* makeBackground() = 0;
    virtual QWidget* makeCustomButtons() = 0;
    virtual bool usesDefaultButtons() const = 0;
    virtual QString defaultButtonTitle() const = 0;
    virtual void runDefaultButtonAction() = 0;
    virtual void runSkip() = 0;
    virtual void refreshTabBar() = 0;

private:
    void scheduleRebuild();
    void showButtons();

    QGridLayout* stack_;
    QVBoxLayout* column_;
    QVBoxLayout* tabBarRow_;
    QWidget* buttonArea_;
    QVBoxLayout* buttonLayout_;
    PageTransitionSlot* content_;
    QWidget* background_ = nullptr;
    CircleTabBarView* tabBar_ = nullptr;
    QWidget* defaultSection_ = nullptr;
    TLVDesignSystem::StyledButton* defaultButton_ = nullptr;
    QPushButton* skipButton_ = nullptr;
    QWidget* customButtons_ = nullptr;
    bool rebuildPending_ = false;
};

// Model: a type derived from Onboarding<Page>. The pager owns the model it is made with, for its life; the dots
// are made from the model's pages when the pager is made and keep that list.
template <typename Model>
class OnboardingView : public OnboardingViewBase {
public:
    using Page = std::remove_cvref_t<decltype(std::declval<const Model&>().currentPage())>;
    static_assert(std::is_base_of_v<Onboarding<Page>, Model>, "the model adopts Onboarding");

    explicit OnboardingView(Model* model, QWidget* parent = nullptr)
        : OnboardingViewBase(model, parent), model_(model) {
        model_->setParent(this);
        setTabBar(new CircleTabBar<Page>(
            TLVSharedModels::Binding<Page>([model] { return model->currentPage(); },
                                           [model](Page page) { model->setCurrentPage(std::move(page)); }),
            model_->pages()));
        rebuild();
    }

    Model* model() const { return model_; }

protected:
    QWidget* makeContent() override { return model_->content(); }
    QWidget* makeBackground() override { return model_->background(); }
    QWidget* makeCustomButtons() override { return model_->customButtons(); }
    bool usesDefaultButtons() const override { return model_->usesDefaultButtons(); }
    QString defaultButtonTitle() const override { return model_->defaultButtonTitle(); }
    void runDefaultButtonAction() override {
        if (const auto action = model_->defaultButtonAction()) action();
    }
    void runSkip() override { model_->skip(); }
    void refreshTabBar() override { static_cast<CircleTabBar<Page>*>(tabBar())->rebuild(); }

private:
    Model* model_;
};

}  // namespace TLVComponents
