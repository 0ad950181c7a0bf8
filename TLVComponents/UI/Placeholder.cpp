#include "TLVComponents/UI/Placeholder.h"

#include <QGridLayout>

namespace TLVComponents {

PlaceholderStack::PlaceholderStack(QWidget* view, bool when, Qt::Alignment alignment,
                                   std::function<QWidget*()> makePlaceholder, QWidget* parent)
    : QWidget(parent),
      layout_(new QGridLayout(this)),
      view_(view),
      alignment_(alignment),
      makePlaceholder_(std::move(makePlaceholder)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->addWidget(view_, 0, 0);
    setWhen(when);
}

void PlaceholderStack::setWhen(bool when) {
    when_ = when;
    if (when && !placeholder_ && makePlaceholder_) {
        placeholder_ = makePlaceholder_();
        if (!placeholder_) return;
        layout_->addWidget(placeholder_, 0, 0, alignment_);
        // Children paint in the order they are stacked: the view stays on top of what is added after it.
        placeholder_->stackUnder(view_);
        if (isVisible()) placeholder_->show();
    } else if (!when && placeholder_) {
        delete placeholder_;  // leaves the layout with it
        placeholder_ = nullptr;
    }
}

PlaceholderStack* placeholder(QWidget* view, bool when, Qt::Alignment alignment,
                              std::function<QWidget*()> makePlaceholder) {
    return new PlaceholderStack(view, when, alignment, std::move(makePlaceholder));
}

}  // namespace TLVComponents
