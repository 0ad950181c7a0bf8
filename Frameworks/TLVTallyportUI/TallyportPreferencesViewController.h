// The Tallyport preferences pane: a switch that reports conversion batches to the Tallyport service, and the
// service's address, which the field takes only as an http or https address (empty: nothing is sent). Made with
// the framework controller the application reports through. Main thread only.
#pragma once

#include <QWidget>
#include <memory>

#include "Frameworks/TLVTallyport/TLVTallyport.h"
#include "Frameworks/TLVTallyport/TallyportPreferences.h"
#include "TLVSettingsComponents/UI/PreferencePane.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace TLVTallyport {

class TallyportPreferencesView : public QWidget {
    Q_OBJECT

public:
    explicit TallyportPreferencesView(std::shared_ptr<TallyportPreferencesModel> model, QWidget* parent = nullptr);

    QCheckBox* notificationsSwitch() const { return notifications_; }
    QLineEdit* serviceAddressField() const { return address_; }
    // Says why the field's text is not taken, while it is not.
    QLabel* refusalLabel() const { return refusal_; }

private:
    std::shared_ptr<TallyportPreferencesModel> model_;
    QCheckBox* notifications_;
    QLineEdit* address_;
    QLabel* refusal_;
};

class TallyportPreferencesViewController
    : public TLVSettingsComponents::ModelPreferencePane<TallyportPreferencesModel, TallyportPreferencesView> {
public:
    explicit TallyportPreferencesViewController(TallyportControllerForKernPtr tallyportController,
                                                std::shared_ptr<TallyportPreferencesModel> model = nullptr);

    const TallyportControllerForKernPtr& tallyportController() const { return tallyportController_; }

    std::optional<QString> toolbarItemLabel() const override;
    QIcon toolbarItemImage() const override;

private:
    TallyportControllerForKernPtr tallyportController_;
};

}  // namespace TLVTallyport
