// A settings section's header: the title in the large-title font, the description under it in the body font and
// the secondary text colour, and a divider. Texts are shown as given, as plain text. Main thread only.
#pragma once

#include <QWidget>

#include "TLVSettingsComponents/SettingsHeader.h"

namespace TLVSettingsComponents {

class SettingsHeaderView : public QWidget {
public:
    explicit SettingsHeaderView(SettingsHeader model, QWidget* parent = nullptr);

    const SettingsHeader& model() const { return model_; }

private:
    SettingsHeader model_;
};

}  // namespace TLVSettingsComponents
