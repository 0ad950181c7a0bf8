// A page indicator: a row of small dots 5 points apart, one per page, in which the current page's dot is a wider,
// opaque pill; clicking a dot selects its page. The onboarding pager shows one under its pages. Main thread only.
#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointF>
#include <QWidget>
#include <functional>

#include "TLVSharedModels/Binding.h"

namespace TLVComponents {

class SpringAnimation;

// One dot: a 6-point circle at 40 % opacity, or a 24 by 6 pill at full opacity while selected; under the pointer
// 1.3 times as large, with 2 points of extra room on either side. Every change springs (0.5 s, 0.85).
class TabItem : public QAbstractButton {
public:
    explicit TabItem(bool selected, QWidget* parent = nullptr);

    bool selected() const { return selected_; }
    // With the spring, or at once.
    void setSelected(bool selected, bool animated = true);
    bool hover() const { return hover_; }

    // The dot as it is drawn now, mid-spring included.
    qreal dotWidth() const;
    qreal dotOpacity() const;
    qreal scale() const;
    qreal sidePadding() const;
    // The room it takes in the row: its width and padding by 6 points.
    qreal footprintWidth() const { return dotWidth() + 2 * sidePadding(); }

    // Where the row puts the dot's centre, in the item's coordinates.
    void setDotCenter(QPointF center);
    // Called whenever the room it takes changes, so the row lays itself out again.
    void setOnResize(std::function<void()> onResize) { onResize_ = std::move(onResize); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // The bar decides what a click selects; the dot does not toggle itself.
    void nextCheckState() override {}

private:
    void setHover(bool hover);

    bool selected_;
    bool hover_ = false;
    qreal selection_;  // 0 unselected, 1 selected; between while springing
    qreal hovering_ = 0;
    QPointF dotCenter_;
    SpringAnimation* selectionAnimation_;
    SpringAnimation* hoverAnimation_;
    std::function<void()> onResize_;
};

// The row of dots, by page number; CircleTabBar<Page> binds it to pages.
class CircleTabBarView : public QWidget {
public:
    static constexpr qreal kSpacing = 5;
    // The row is 6 points high; a point above and below leaves room for an enlarged dot.
    static constexpr int kHeight = 8;

    QList<TabItem*> items() const { return items_; }
    // The frame of a dot (its width by 6 points, not enlarged), in the bar's coordinates.
    QRectF dotFrame(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    CircleTabBarView(qsizetype count, QWidget* parent);
    // Reads the selection again and marks its dot; call once the derived bar is made.
    void refresh();
    // The dot of the current page, or -1 when no page is current.
    virtual int selectedIndex() const = 0;
    virtual void select(int index) = 0;

    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    qreal rowWidth() const;
    void layoutItems();

    QList<TabItem*> items_;
    QList<QRectF> frames_;
    bool refreshed_ = false;
};

// Page: a value type with ==. The pages are those given first, for the bar's life; the selection lives with the
// caller, read through the binding and written when a dot is clicked (no animation of the bar's own).
template <typename Page>
class CircleTabBar : public CircleTabBarView {
public:
    CircleTabBar(TLVSharedModels::Binding<Page> selectedPage, QList<Page> pages, QWidget* parent = nullptr)
        : CircleTabBarView(pages.size(), parent), selectedPage_(std::move(selectedPage)), pages_(std::move(pages)) {
        refresh();
    }

    // A later evaluation: the binding is taken and read again; other pages than the first do not reach the bar.
    void rebuild(TLVSharedModels::Binding<Page> selectedPage, const QList<Page>& /*pages*/) {
        selectedPage_ = std::move(selectedPage);
        refresh();
    }
    // The same, with the binding it has (its value may have changed).
    void rebuild() { refresh(); }

    Page selectedPage() const { return selectedPage_.get(); }
    void setSelectedPage(Page page) { selectedPage_.set(std::move(page)); }
    const QList<Page>& pages() const { return pages_; }

protected:
    int selectedIndex() const override {
        const Page current = selectedPage_.get();
        for (qsizetype index = 0; index < pages_.size(); ++index) {
            if (pages_.at(index) == current) return static_cast<int>(index);
        }
        return -1;
    }
    void select(int index) override {
        selectedPage_.set(pages_.at(index));
        refresh();
    }

private:
    TLVSharedModels::Binding<Page> selectedPage_;
    const QList<Page> pages_;
};

}  // namespace TLVComponents
