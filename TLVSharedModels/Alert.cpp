/*
 * Keeps the alert a model wants shown and builds alerts from errors. Both showError overloads and
 * the binding from show() go through setDetails, the one place that writes details_ and emits the
 * signals, so a watching view learns of each change the same way. legacyAlert stands apart: it
 * maps a details value to the classic form and touches no presenter.
 */
#include "TLVSharedModels/Alert.h"

#include "TLVSharedModels/SharedTexts.h"

namespace TLVSharedModels {
namespace {

QString titleOfError(const Platform::Error& error) {
    // An empty reason counts as none, so the title never ends up blank for lack of one.
    const QString reason = error.userInfo().value(Platform::NSLocalizedFailureReasonErrorKey).toString();
    return reason.isEmpty() ? String::error() : reason;
}

}  // namespace

AlertDetails::AlertDetails(QString title, QString message, QList<ButtonAction> buttons,
                           std::optional<Binding<bool>> isSuppressed)
    : title_(std::move(title)),
      message_(std::move(message)),
      buttons_(std::move(buttons)),
      isSuppressed_(std::move(isSuppressed)) {}

AlertDetails::AlertDetails(const Platform::Error& error, QList<ButtonAction> buttons,
                           std::optional<Binding<bool>> isSuppressed)
    : AlertDetails(titleOfError(error), error.localizedDescription(), std::move(buttons), std::move(isSuppressed)) {}

std::shared_ptr<AlertPresenter> AlertPresenter::make() { return std::make_shared<AlertPresenter>(Made{}); }

AlertPresenter::AlertPresenter(Made) {}

void AlertPresenter::setDetails(std::optional<AlertDetails> details) {
    // Emitted before the assignment, so a directly connected slot still reads the old details
    // here.
    emit detailsWillChange();
    details_ = std::move(details);
    emit detailsChanged(details_);
}

Binding<bool> AlertPresenter::show() {
    // Both closures hold the presenter weakly, so a view that keeps the binding does not keep the
    // presenter alive; lock() holds it for the length of one call.
    const std::weak_ptr<AlertPresenter> presenter = weak_from_this();
    return Binding<bool>(
        [presenter] {
            const std::shared_ptr<AlertPresenter> alive = presenter.lock();
            return alive && alive->details_.has_value();
        },
        [presenter](bool showing) {
            if (showing) return;
            if (const std::shared_ptr<AlertPresenter> alive = presenter.lock()) alive->setDetails(std::nullopt);
        });
}

void AlertPresenter::showError(const Platform::Error& error) { setDetails(AlertDetails(error, {}, std::nullopt)); }

void AlertPresenter::showError(AlertDetails details) { setDetails(std::move(details)); }

LegacyAlert legacyAlert(const AlertDetails& details) {
    LegacyAlert alert{details.title(), details.message(), {}};
    const QList<ButtonAction>& buttons = details.buttons();
    if (buttons.isEmpty()) {
        // The action is a lambda that does nothing, not an empty std::function, which would throw
        // when called.
        alert.buttons.append({String::ok(), LegacyAlertButton::Style::defaultStyle, [] {}});
        return alert;
    }
    for (const ButtonAction& button : buttons) {
        // alert.buttons.size() counts the buttons appended so far: of two, the first sees 0 and
        // gets the default style, the second sees 1 and gets cancel. With three the first test
        // fails throughout.
        const bool secondOfTwo = buttons.size() == 2 && alert.buttons.size() == 1;
        alert.buttons.append({button.title(),
                              secondOfTwo ? LegacyAlertButton::Style::cancel : LegacyAlertButton::Style::defaultStyle,
                              button.action()});
    }
    return alert;
}

}  // namespace TLVSharedModels
