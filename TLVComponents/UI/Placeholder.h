// A view with a placeholder underneath it while a condition holds: the usual use is hint text under an empty
// text field whose background lets it show through. Main thread only.
#pragma once

#include <QWidget>
#include <functional>

class QGridLayout;

namespace TLVComponents {

class PlaceholderStack : public QWidget {
public:
    // Takes the view (re-parented here). The placeholder is made by makePlaceholder, only while the condition
    // holds: made when it turns true, deleted when it turns false.
    PlaceholderStack(QWidget* view, bool when, Qt::Alignment alignment, std::function<QWidget*()> makePlaceholder,
                     QWidget* parent = nullptr);

    bool when() const { return when_; }
    void setWhen(bool when);

    QWidget* view() const { return view_; }
    // Null while the condition does not hold.
    QWidget* placeholderWidget() const { return placeholder_; }

private:
    QGridLayout* layout_;
    QWidget* view_;
    QWidget* placeholder_ = nullptr;
    bool when_ = false;
    Qt::Alignment alignment_;
    std::function<QWidget*()> makePlaceholder_;
};

// Stacks the view over its placeholder in one cell: the view fills it and stays on top; the placeholder sits at
// the alignment underneath. The stack takes the view's place in its parent's layout only if the caller puts it
// there.
PlaceholderStack* placeholder(QWidget* view, bool when, Qt::Alignment alignment,
                              std::function<QWidget*()> makePlaceholder);

}  // namespace TLVComponents
