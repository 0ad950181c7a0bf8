// The batch settings pane on screen: the fixed rows, the nine option sections with their headers and close
// buttons, and the convert buttons, placed by the core's layout pass. Every control binds to the pane's
// controller and forwards the user's choices to it; the menus show the core's item lists, the tag as item data.
#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include "Vano/Settings/Core/XQVanoBatchSettingsController.h"
#include "Vano/Settings/Core/XQVanoBatchSettingsLayout.h"
#include "Vano/Settings/Core/XQVanoBatchSettingsMenus.h"

class QAction;
class QButtonGroup;
class QComboBox;
class QFileDialog;
class XQTokenField;

class XQVanoBatchSettingsView : public QWidget {
    Q_OBJECT

public:
    // The controller has woken already; the view shows its values and follows them.
    explicit XQVanoBatchSettingsView(XQVanoBatchSettingsController& pane, QWidget* parent = nullptr);

    // A control by its outlet name ("videoPopup", "lutHeaderView", ...); null for a name the pane has not.
    QWidget* view(const QString& name) const { return views_.value(name); }
    template <typename T>
    T* viewAs(const QString& name) const {
        return qobject_cast<T*>(view(name));
    }
    QButtonGroup* stripAudioGroup() const { return stripAudioGroup_; }
    // The frames of the last layout pass.
    const XQVanoBatchSettingsLayout& lastLayout() const { return layout_; }

    // Lays the pane out again from the controller's flags, frame size, colour space and mirror style.
    void setupView();
    // The folder and LUT panels: non-modal dialogs that answer the controller when they close. The folder panel
    // carries a "Use Source Folder" check box.
    QFileDialog* chooseDestinationFolder();
    QFileDialog* chooseLutFile();

    // The window's commands behind the preset row's buttons and the "+" of Additional Options; the buttons are
    // enabled as the actions are.
    void setCommandActions(QAction* savePreset, QAction* managePresets, QAction* showLibrary);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    template <typename T>
    T* make(const QString& name, T* widget);
    QWidget* makeHeader(const QString& name, const QString& title, std::function<void()> close);
    QComboBox* makePopup(const QString& name, const QString& key);
    void fill(const QString& popup, const XQVanoMenuItems& items);
    void selectTag(const QString& popup, std::optional<qint64> tag);
    void fillFileFormats();
    void fillPresets();
    void fillSuggestions();
    void nameControls();
    void showValue(const QString& key);
    XQVanoViewMetrics metricsOf(const QString& name) const;

    XQVanoBatchSettingsController& pane_;
    QHash<QString, QWidget*> views_;
    // Pop-up → the property it edits.
    QHash<QString, QString> popupKeys_;
    QButtonGroup* stripAudioGroup_ = nullptr;
    XQTokenField* fileNameField_ = nullptr;
    XQVanoBatchSettingsLayout layout_;
    bool filling_ = false;
};
