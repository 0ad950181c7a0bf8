// The views of the scripting settings model: the list of events beside the selected event's detail, the notice
// that covers both until the user accepts responsibility for scripts, and the model's alert. They keep nothing of
// their own but the notice's check box, and follow every change the model announces. Main thread only.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "ZEVEventScripting/ScriptingSettings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace TLVSharedModels {
class AlertPresenter;
}

namespace ZEVEventScriptingUI {

// The views' texts, each translated once, on first use.
struct String {
    static const QString& clear();
    static const QString& browse();
    // Three lines joined by line feeds, 256 characters.
    static const QString& scriptResponsibilityExplainer();
    static const QString& confirmResponsibility();
};

// One event's detail: its description (two lines at most, unwrapped), the chosen script's name in a field that
// only displays, "Browse…" and "Clear".
class ScriptDetailView : public QWidget {
    Q_OBJECT

public:
    ScriptDetailView(ZEVEventScripting::ScriptTrigger trigger, ZEVEventScripting::ScriptingSettings& settings,
                     QWidget* parent = nullptr);

    const ZEVEventScripting::ScriptTrigger& trigger() const { return trigger_; }
    QLabel* infoLabel() const { return info_; }
    QLineEdit* scriptField() const { return field_; }
    QPushButton* browseButton() const { return browse_; }
    QPushButton* clearButton() const { return clear_; }

private:
    ZEVEventScripting::ScriptTrigger trigger_;
    QLabel* info_;
    QLineEdit* field_;
    QPushButton* browse_;
    QPushButton* clear_;
};

// The notice over the list and the detail: the explainer, the check box and "OK", which runs confirm and is
// enabled only while the box is ticked. It fills its area in the design system's disabled-background colour and
// takes every click aimed at what lies beneath.
class ScriptResponsibilityView : public QWidget {
    Q_OBJECT

public:
    explicit ScriptResponsibilityView(std::function<void()> confirm, QWidget* parent = nullptr);

    bool isChecked() const;
    QCheckBox* checkBox() const { return check_; }
    QPushButton* okButton() const { return ok_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QCheckBox* check_;
    QPushButton* ok_;
};

class ScriptingSettingsView : public QWidget {
    Q_OBJECT

public:
    // The view shares the model with whoever made it.
    explicit ScriptingSettingsView(std::shared_ptr<ZEVEventScripting::ScriptingSettings> model,
                                   QWidget* parent = nullptr);
    ~ScriptingSettingsView() override;

    // The list and the detail ("content"), and the notice over them ("scriptResponsibilityOverlay").
    QWidget* content() const { return content_; }
    QListWidget* eventList() const { return list_; }
    // The shown event's detail, none while nothing is selected.
    ScriptDetailView* detailView() const { return detail_; }
    ScriptResponsibilityView* scriptResponsibilityOverlay() const { return overlay_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showTriggers();
    void showSelection();
    void showResponsibility();
    void showAlert();

    const std::shared_ptr<ZEVEventScripting::ScriptingSettings> modelOwner_;
    ZEVEventScripting::ScriptingSettings& model_;
    std::shared_ptr<TLVSharedModels::AlertPresenter> alertPresenter_;
    QWidget* content_;
    QListWidget* list_;
    QWidget* detailColumn_;
    QPointer<ScriptDetailView> detail_;
    ScriptResponsibilityView* overlay_;
};

}  // namespace ZEVEventScriptingUI
