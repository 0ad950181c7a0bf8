// One button of an alert or a settings footer: its title (also its identity within a list), what a click does
// and its role. An immutable value; copies share one action.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace TLVSharedModels {

enum class ButtonRole { destructive, cancel };

class ButtonAction {
public:
    // A plain button is made by passing std::nullopt as its role.
    ButtonAction(QString title, std::function<void()> action, std::optional<ButtonRole> role);

    const QString& title() const { return title_; }
    // What a click does, bound to the main thread: called there it runs at once, called on any other thread it
    // is posted there. Every copy of this button runs the same closure.
    std::function<void()> action() const;
    std::optional<ButtonRole> role() const { return role_; }

private:
    QString title_;
    std::shared_ptr<const std::function<void()>> action_;
    std::optional<ButtonRole> role_;
};

}  // namespace TLVSharedModels
