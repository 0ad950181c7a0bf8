// The ribbon that currently wins a prioritizer, as a small rounded label (its title on its background) that runs
// the ribbon's action when clicked and cross-fades when the winning title changes. Without a ribbon the view hides
// itself and takes no room; its owner lays it out and leaves its visibility to it. Main thread only.
#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <optional>

#include "TLVSharedExtensions/Subscription.h"
#include "TLVSharedModels/Prioritizer.h"
#include "TLVSharedModels/Ribbon.h"

namespace TLVComponents {

// A ribbon background's fill over the whole view.
class RibbonBackgroundView : public QWidget {
public:
    explicit RibbonBackgroundView(TLVSharedModels::Ribbon::Background background, QWidget* parent = nullptr);
    TLVSharedModels::Ribbon::Background background() const { return background_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TLVSharedModels::Ribbon::Background background_;
};

// One ribbon's label: the title in the system font at 12 points, medium, "textWhiteAllColorSchemes" at 95 %, 10
// points from either end, 24 points high on the background, corners of 4 points. A click runs the action once.
class RibbonLabel : public QAbstractButton {
public:
    explicit RibbonLabel(TLVSharedModels::Ribbon ribbon, QWidget* parent = nullptr);

    const TLVSharedModels::Ribbon& ribbon() const { return ribbon_; }
    // Another background or action for the same title: changed in place.
    void setRibbon(TLVSharedModels::Ribbon ribbon);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TLVSharedModels::Ribbon ribbon_;
};

class RibbonView : public QWidget {
public:
    static constexpr int kFadeMs = 300;

    // Follows the prioritizer, which it does not own and which must outlive it. A prioritizer may change its value
    // on any thread: the view takes each value as it is written and shows it on its own thread.
    explicit RibbonView(TLVSharedModels::Prioritizer<TLVSharedModels::Ribbon>* ribbonPrioritizer,
                        QWidget* parent = nullptr);
    ~RibbonView() override;

    // The label of the ribbon shown; null without one.
    RibbonLabel* label() const { return label_; }
    // Labels still fading out.
    QList<RibbonLabel*> fadingLabels() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void present(const std::optional<TLVSharedModels::Ribbon>& ribbon, bool animated);
    void fade(RibbonLabel* label, bool in);
    void place();
    void settleVisibility();

    QPointer<RibbonLabel> label_;
    std::atomic<bool> subscribed_ = false;
    TLVSharedExtensions::Subscription subscription_;
};

// For window code that is not built from shared views: the ribbon view of a prioritizer, which the caller owns.
class TLVRibbonViewForKern {
public:
    static QWidget* ribbonView(TLVSharedModels::Prioritizer<TLVSharedModels::Ribbon>* prioritizer);
};

}  // namespace TLVComponents
