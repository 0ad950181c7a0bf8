#include "TLVSettingsComponents/UI/FeatureSettingsView.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "TLVSettingsComponents/UI/SettingsFooterView.h"
#include "TLVSettingsComponents/UI/SettingsHeaderView.h"

namespace TLVSettingsComponents {
namespace {

constexpr int kSectionSpacing = 20;
constexpr int kFooterHeight = 20;

}  // namespace

FeatureSettingsView::FeatureSettingsView(SettingsHeader header, QWidget* content, SettingsFooter footer,
                                         QWidget* parent)
    : QWidget(parent), headerView_(new SettingsHeaderView(std::move(header), this)), content_(content) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kSectionSpacing, kSectionSpacing, kSectionSpacing, kSectionSpacing);
    column->setSpacing(kSectionSpacing);
    // Without an alignment a part narrower than the column (one of fixed width) is centred, a flexible one fills
    // the width.
    column->addWidget(headerView_);
    if (content_) column->addWidget(content_);
    // Made after the content joined the section, so that Tab reaches the content's controls before the footer's.
    footerView_ = new SettingsFooterView(std::move(footer), this);
    // The footer row is exactly 20 high, empty or not, and its buttons are made to fit it.
    footerView_->setFixedHeight(kFooterHeight);
    for (QPushButton* button : footerView_->findChildren<QPushButton*>()) button->setFixedHeight(kFooterHeight);
    column->addWidget(footerView_);
}

}  // namespace TLVSettingsComponents
