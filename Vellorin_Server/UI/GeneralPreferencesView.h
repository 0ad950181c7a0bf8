// The General preferences pane: the parallel-job and bit-depth pickers, the ALE and hardware switches with their
// hints, and "Learn More", over a GeneralPreferencesModel that it follows and writes through. A stored value that
// is not among a picker's options shows as its text with no entry selected. Main thread only.
#pragma once

#include <QWidget>
#include <memory>

#include "TLVSettingsComponents/UI/PreferencePane.h"
#include "Vellorin_Server/GeneralPreferencesModel.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace Vellorin_Server {

class GeneralPreferencesToggle;

class GeneralPreferencesView : public QWidget {
    Q_OBJECT

public:
    explicit GeneralPreferencesView(std::shared_ptr<GeneralPreferencesModel> model, QWidget* parent = nullptr);

    QComboBox* parallelJobCountPicker() const { return jobs_; }
    QComboBox* audioBitDepthPicker() const { return bits_; }
    GeneralPreferencesToggle* writeALEFilesSwitch() const { return ale_; }
    GeneralPreferencesToggle* hardwareAccelerationSwitch() const { return hardware_; }
    // Shown, fading in and out, while the model needs a restart.
    QLabel* restartHint() const { return restartHint_; }
    QPushButton* learnMoreButton() const { return learnMore_; }

private:
    void showModel();

    std::shared_ptr<GeneralPreferencesModel> model_;
    QComboBox* jobs_;
    QComboBox* bits_;
    GeneralPreferencesToggle* ale_;
    GeneralPreferencesToggle* hardware_;
    QLabel* restartHint_;
    QPushButton* learnMore_;
};

// The pane: it owns its model, made when the pane is.
class GeneralPreferencesViewController
    : public TLVSettingsComponents::ModelPreferencePane<GeneralPreferencesModel, GeneralPreferencesView> {
public:
    explicit GeneralPreferencesViewController(std::shared_ptr<GeneralPreferencesModel> model = nullptr);

    std::optional<QString> toolbarItemLabel() const override;
    QIcon toolbarItemImage() const override;
};

}  // namespace Vellorin_Server
