#include "TLVSharedModels/UI/AlertPresentation.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPromise>
#include <QPushButton>

#include "Platform/Dispatch.h"
#include "TLVSharedModels/UI/AlertWithDetails.h"

namespace TLVSharedModels {
namespace {

constexpr int kFirstButtonResponse = 1000;

// The index of a button among the box's own buttons, -1 for none.
qsizetype indexOf(const QList<QAbstractButton*>& buttons, QAbstractButton* button) {
    return button ? buttons.indexOf(button) : -1;
}

}  // namespace

QMessageBox* makeAlertBox(QWidget* parent, const AlertDetails& details, AlertLook look,
                          QList<QAbstractButton*>& buttons) {
    auto* box = new QMessageBox(parent);
    if (look != AlertLook::plain) {
        box->setIcon(look == AlertLook::critical ? QMessageBox::Warning : QMessageBox::Information);
        // The picture tells what kind of alert it is: readers say the kind.
        if (auto* icon = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label")))
            icon->setAccessibleName(look == AlertLook::critical
                                        ? QCoreApplication::translate("TLVSharedModels", "Warning")
                                        : QCoreApplication::translate("TLVSharedModels", "Information"));
    }
    box->setTextFormat(Qt::PlainText);
    box->setText(details.title());
    box->setInformativeText(details.message());
    // The question in bold above its explanation, which wraps at a width an alert reads well at.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        label->setMinimumWidth(260);
    }
    buttons.clear();
    const QList<QPushButton*> made = addAlertButtons(
        details.buttons(), [box](const QString& title) { return box->addButton(title, QMessageBox::ActionRole); });
    for (qsizetype index = 0; index < made.size(); ++index) {
        if (details.buttons().at(index).role() == ButtonRole::cancel) box->setEscapeButton(made.at(index));
        buttons.append(made.at(index));
    }
    if (!made.isEmpty()) box->setDefaultButton(made.first());
    return box;
}

QList<QPushButton*> addAlertButtons(const QList<ButtonAction>& actions,
                                    const std::function<QPushButton*(const QString& title)>& add) {
    // One role for every button (the action role): a box then keeps them in this order on every platform, where
    // roles would have each platform's button order reorder them.
    QList<QPushButton*> buttons;
    for (const ButtonAction& action : actions) {
        QPushButton* button = add(action.title());
        button->setAccessibleName(action.title());
        buttons.append(button);
    }
    if (!buttons.isEmpty()) buttons.first()->setDefault(true);
    return buttons;
}

QDialogButtonBox* makeAlertButtonRow(QWidget* parent, const QList<ButtonAction>& actions,
                                     QList<QPushButton*>& buttons) {
    auto* row = new QDialogButtonBox(parent);
    buttons = addAlertButtons(
        actions, [row](const QString& title) { return row->addButton(title, QDialogButtonBox::ActionRole); });
    for (qsizetype index = 0; index < buttons.size(); ++index)
        QObject::connect(buttons.at(index), &QPushButton::clicked, row, [action = actions.at(index).action()] {
            if (action) action();
        });
    return row;
}

AlertWithDetails::AlertWithDetails(QWidget& view, std::shared_ptr<AlertPresenter> alert, AlertLook look)
    : QObject(&view), view_(view), alert_(std::move(alert)), look_(look) {
    connect(alert_.get(), &AlertPresenter::detailsChanged, this, &AlertWithDetails::update);
    update();
}

AlertWithDetails::~AlertWithDetails() {
    // The box belongs to the view's window, which may outlive the view.
    if (box_) {
        box_->disconnect(this);
        box_->deleteLater();
    }
}

void AlertWithDetails::update() {
    if (alert_->details()) {
        present(*alert_->details());
    } else {
        dismiss();
    }
}

void AlertWithDetails::dismiss() {
    if (!box_) return;
    QMessageBox* box = box_;
    box_ = nullptr;
    box->disconnect(this);
    box->hide();
    box->deleteLater();
}

void AlertWithDetails::present(const AlertDetails& details) {
    dismiss();
    QList<QAbstractButton*> buttons;
    QMessageBox* box = makeAlertBox(view_.window(), details, look_, buttons);
    if (const std::optional<Binding<bool>>& suppressed = details.isSuppressed()) {
        auto* check =
            new QCheckBox(QCoreApplication::translate("TLVSharedModels", "Do not show this message again"), box);
        check->setChecked(suppressed->get());
        connect(check, &QCheckBox::toggled, box, [binding = *suppressed](bool checked) { binding.set(checked); });
        box->setCheckBox(check);
    }
    connect(box, &QDialog::finished, this, [this, box, buttons, details] {
        const qsizetype index = indexOf(buttons, box->clickedButton());
        ended(box, index >= 0 ? std::optional(details.buttons().at(index)) : std::nullopt);
    });
    box_ = box;
    box->open();  // window-modal
}

void AlertWithDetails::ended(QMessageBox* box, const std::optional<ButtonAction>& chosen) {
    if (box != box_) return;
    box_ = nullptr;
    box->disconnect(this);
    box->deleteLater();
    // The alert is over before the action runs, so an action may show the next alert.
    alert_->show().set(false);
    if (chosen) chosen->action()();
}

QWidget& alert(QWidget& view, std::shared_ptr<AlertPresenter> presenter, AlertLook look) {
    if (!presenter || view.findChild<AlertWithDetails*>(QString(), Qt::FindDirectChildrenOnly)) return view;
    new AlertWithDetails(view, std::move(presenter), look);  // owned by the view
    return view;
}

QFuture<int> show(QWidget* window, AlertDetails alertDetails) {
    auto promise = std::make_shared<QPromise<int>>();
    promise->start();
    QFuture<int> future = promise->future();
    Platform::runOnMainThread([promise, window = QPointer<QWidget>(window), hadWindow = window != nullptr,
                               details = std::move(alertDetails)] {
        // The box may end several ways (a button, the window closing or destroyed); the first one answers.
        auto answered = std::make_shared<bool>(false);
        auto answer = [promise, answered, details](int response) {
            if (*answered) return;
            *answered = true;
            const qsizetype index = response - kFirstButtonResponse;
            if (index >= 0 && index < details.buttons().size()) details.buttons().at(index).action()();
            promise->addResult(response);
            promise->finish();
        };
        if (hadWindow && !window) {
            answer(0);
            return;
        }
        QList<QAbstractButton*> buttons;
        QMessageBox* box = makeAlertBox(window, details, AlertLook::informational, buttons);
        QObject::connect(box, &QDialog::finished, box, [box, buttons, answer] {
            // Without buttons of ours the box shows its own single button, which counts as the first.
            const qsizetype index = buttons.isEmpty() ? indexOf(box->buttons(), box->clickedButton())
                                                      : indexOf(buttons, box->clickedButton());
            box->deleteLater();
            answer(index >= 0 ? kFirstButtonResponse + static_cast<int>(index) : 0);
        });
        QObject::connect(box, &QObject::destroyed, [answer] { answer(0); });
        if (window) {
            box->open();  // window-modal
        } else {
            box->setWindowModality(Qt::ApplicationModal);
            box->show();
        }
    });
    return future;
}

}  // namespace TLVSharedModels
