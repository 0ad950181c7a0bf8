/*
 * Stores a button's action behind a shared pointer and hands out closures that run it on the main
 * thread.
 */
#include "TLVSharedModels/ButtonAction.h"

#include "Platform/Dispatch.h"

namespace TLVSharedModels {

ButtonAction::ButtonAction(QString title, std::function<void()> action, std::optional<ButtonRole> role)
    : title_(std::move(title)),
      action_(std::make_shared<const std::function<void()>>(std::move(action))),
      role_(role) {}

std::function<void()> ButtonAction::action() const {
    // Captures the shared pointer, not this, so the closure may outlive the button; an empty
    // action does nothing.
    return [action = action_] {
        Platform::runOnMainThread([action] {
            if (*action) (*action)();
        });
    };
}

}  // namespace TLVSharedModels
