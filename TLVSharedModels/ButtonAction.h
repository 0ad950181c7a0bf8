// One button of an alert or a settings footer: its title, what a click does (on the main thread) and its role.
#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace TLVSharedModels {

enum class ButtonRole { destructive, cancel };

struct ButtonAction {
    QString title;
    std::function<void()> action;
    std::optional<ButtonRole> role;  // none for an ordinary button
};

}  // namespace TLVSharedModels
