// A preferences pane laid out as one settings section: header, the pane's own content and the footer's buttons,
// 20 points apart and 20 from the section's edges, the footer row 20 high. Main thread only.
#pragma once

#include <QWidget>

#include "TLVSettingsComponents/SettingsFooter.h"
#include "TLVSettingsComponents/SettingsHeader.h"

namespace TLVSettingsComponents {

class SettingsFooterView;
class SettingsHeaderView;

class FeatureSettingsView : public QWidget {
public:
    // Takes the content (re-parented here).
    FeatureSettingsView(SettingsHeader header, QWidget* content, SettingsFooter footer, QWidget* parent = nullptr);

    SettingsHeaderView* headerView() const { return headerView_; }
    QWidget* content() const { return content_; }
    SettingsFooterView* footerView() const { return footerView_; }

private:
    SettingsHeaderView* headerView_;
    QWidget* content_;
    SettingsFooterView* footerView_;
};

}  // namespace TLVSettingsComponents
