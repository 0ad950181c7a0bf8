// The Advanced preferences pane: the master switch with its warning, the six expert checkboxes, each with its
// description, and "Learn More", over an AdvancedPreferencesModel that it follows and writes through. The master
// switch only enables the checkboxes; their descriptions never grey. Main thread only.
#pragma once

#include <QList>
#include <QWidget>
#include <memory>

#include "TLVSettingsComponents/UI/PreferencePane.h"
#include "Vellorin_Server/AdvancedPreferencesModel.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace Vellorin_Server {

class GeneralPreferencesToggle;

class AdvancedPreferencesView : public QWidget {
    Q_OBJECT

public:
    // The content asks for this much room.
    static constexpr QSize contentSize{575, 470};

    explicit AdvancedPreferencesView(std::shared_ptr<AdvancedPreferencesModel> model, QWidget* parent = nullptr);

    GeneralPreferencesToggle* enableAdvancedSettingsSwitch() const { return master_; }
    // The six rows' checkboxes and descriptions, in the pane's order.
    const QList<QCheckBox*>& checkBoxes() const { return checkBoxes_; }
    const QList<QLabel*>& descriptions() const { return descriptions_; }
    QPushButton* learnMoreButton() const { return learnMore_; }

    // At least the content's size, more where the rows need it.
    QSize minimumSizeHint() const override;

private:
    void showModel();

    std::shared_ptr<AdvancedPreferencesModel> model_;
    GeneralPreferencesToggle* master_;
    QList<QCheckBox*> checkBoxes_;
    QList<QLabel*> descriptions_;
    QPushButton* learnMore_;
};

// The pane: it owns its model, made when the pane is.
class AdvancedPreferencesViewController
    : public TLVSettingsComponents::ModelPreferencePane<AdvancedPreferencesModel, AdvancedPreferencesView> {
public:
    explicit AdvancedPreferencesViewController(std::shared_ptr<AdvancedPreferencesModel> model = nullptr);

    std::optional<QString> toolbarItemLabel() const override;
    QIcon toolbarItemImage() const override;
};

}  // namespace Vellorin_Server
