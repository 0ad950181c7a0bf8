// Alerts as models describe them: the content of one alert (AlertDetails), the observable presenter a view
// watches (AlertPresenter), and the classic two-button form of an alert (legacyAlert). The widgets that show
// them are in TLVSharedModels/UI.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "Platform/Error.h"
#include "TLVSharedModels/Binding.h"
#include "TLVSharedModels/ButtonAction.h"

namespace TLVSharedModels {

class AlertDetails {
public:
    // isSuppressed, when given, is the user's choice not to see this alert again; the box offers it as a check
    // box. Button titles within one alert are distinct: they are the buttons' identities.
    AlertDetails(QString title, QString message, QList<ButtonAction> buttons,
                 std::optional<Binding<bool>> isSuppressed);
    // An error alert: the error's failure reason as the title (String::error() when it has none), its
    // description as the message.
    AlertDetails(const Platform::Error& error, QList<ButtonAction> buttons, std::optional<Binding<bool>> isSuppressed);

    const QString& title() const { return title_; }
    const QString& message() const { return message_; }
    const QList<ButtonAction>& buttons() const { return buttons_; }
    const std::optional<Binding<bool>>& isSuppressed() const { return isSuppressed_; }

private:
    QString title_;
    QString message_;
    QList<ButtonAction> buttons_;
    std::optional<Binding<bool>> isSuppressed_;
};

// The alert a model wants shown: showing while it holds details, hidden otherwise. Shared between the model
// and the views (made only through make(), so that show() can refer to it weakly). Main thread only.
class AlertPresenter : public QObject, public std::enable_shared_from_this<AlertPresenter> {
    Q_OBJECT
    Q_PROPERTY(std::optional<TLVSharedModels::AlertDetails> details READ details WRITE setDetails NOTIFY detailsChanged)

    struct Made {
        explicit Made() = default;
    };

public:
    static std::shared_ptr<AlertPresenter> make();
    explicit AlertPresenter(Made);

    const std::optional<AlertDetails>& details() const { return details_; }
    // Every write notifies, an equal value too: detailsWillChange before it takes effect, detailsChanged after.
    void setDetails(std::optional<AlertDetails> details);

    // For the view: reads true while this presenter exists and holds details. Writing false (the alert ended)
    // clears the details; writing true does nothing, as an alert is shown only by setting details. Once the
    // presenter is gone it reads false and ignores writes.
    Binding<bool> show();

    // Shows the error alert of the error, without buttons and without the suppression check box.
    void showError(const Platform::Error& error);
    void showError(AlertDetails details);

signals:
    void detailsWillChange();
    void detailsChanged(const std::optional<TLVSharedModels::AlertDetails>& details);

private:
    std::optional<AlertDetails> details_;
};

// One button of the classic alert. Its action runs on the main thread.
struct LegacyAlertButton {
    enum class Style { defaultStyle, cancel };
    QString label;
    Style style;
    std::function<void()> action;
};

// The classic alert: a title, a message and its buttons in order, the first being the default one.
struct LegacyAlert {
    QString title;
    QString message;
    QList<LegacyAlertButton> buttons;
};

// No buttons give one String::ok() button that does nothing; one button is the dismiss button; two are the
// primary and, in the cancel style, the secondary button. Roles play no part. More than two are all kept, the
// first as the default: keeping only the first would leave the user no way to decline.
LegacyAlert legacyAlert(const AlertDetails& details);

}  // namespace TLVSharedModels
