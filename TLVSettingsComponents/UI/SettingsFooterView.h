// A settings section's footer: one push button per action, in order, at the trailing edge of the row. A button
// runs its action when pressed; roles play no part, so every button looks alike. Main thread only.
#pragma once

#include <QWidget>

#include "TLVSettingsComponents/SettingsFooter.h"

namespace TLVSettingsComponents {

class SettingsFooterView : public QWidget {
public:
    explicit SettingsFooterView(SettingsFooter model, QWidget* parent = nullptr);

    const SettingsFooter& model() const { return model_; }

private:
    SettingsFooter model_;
};

}  // namespace TLVSettingsComponents
