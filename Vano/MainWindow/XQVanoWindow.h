// The main window on screen over its controller: the toolbar, whose centred item holds the batch progress text
// over the overall bar; the clip list (list rows or tiles, as the controller's view mode says) with the drop
// prompt in the left pane of a split; the sidebar with the batch settings and the progress list; and the info
// ribbon that slides in over the top.
// The window owns its controller and its settings pane. Every rule is the controller's: the window shows its
// state and forwards clicks, drops and closing to it.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <memory>

#include "TLVSharedModels/Alert.h"
#include "Vano/MainWindow/Core/XQVanoWindowController.h"
#include "Vano/Settings/Core/XQVanoBatchSettingsController.h"

class GLMInfoRibbonView;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVariantAnimation;
class XQErrorCountButton;
class XQVanoBatchSettingsView;
class XQVanoClipListCollectionView;
class XQVanoClipThumbCollectionView;
class XQVanoClipBatchProgressView;
class XQVanoProgressSidebarView;
class XQVanoTileView;
class XQVanoToolbarCenteredItemView;
class QToolBar;
class XQVanoPresetSheetWidgets;
class XQVanoWindowActions;
class XQVanoWindowCollectionDelegate;

class XQVanoWindow : public QMainWindow {
    Q_OBJECT

public:
    // The ribbon's height; hidden, it lies this far above the window's top.
    static constexpr int infoRibbonHeight = 24;

    // Shows an alert as a sheet over the window and runs the chosen button's action when it ends; `critical`
    // for an alert whose first button loses work (the caution look).
    using AlertSheet = std::function<void(QWidget& window, const TLVSharedModels::AlertDetails& alert, bool critical)>;

    // Builds the window over the controller and loads it: the remembered view mode, the update notice, the two
    // sidebar tabs. The controller's file picker, alerts and problems sheet show over this window; its alerts
    // through `alertSheet` when given, else in the shared alert box.
    explicit XQVanoWindow(std::unique_ptr<XQVanoWindowController> controller, AlertSheet alertSheet = {},
                          QWidget* parent = nullptr);
    ~XQVanoWindow() override;

    XQVanoWindowController& controller() const { return *controller_; }
    XQVanoBatchSettingsController& batchSettingsController() const { return *controller_->batchSettingsPane(); }

    // The parts, by the names the window's rules give them.
    QWidget* leftSplit() const { return leftSplit_; }
    QScrollArea* cliplistView() const { return cliplistView_; }
    QScrollArea* clipthumbView() const { return clipthumbView_; }
    XQVanoClipListCollectionView* sourceClipListCollection() const { return sourceClipListCollection_; }
    XQVanoClipThumbCollectionView* sourceClipThumbCollection() const { return sourceClipThumbCollection_; }
    // The clip container in the left pane now.
    QScrollArea* currentClipView() const;
    XQVanoTileView* dragPrompt() const { return dragPrompt_; }
    QStackedWidget* sidebarTabView() const { return sidebarTabView_; }
    QWidget* batchSettingsTab() const { return batchSettingsTab_; }
    QWidget* progressTab() const { return progressTab_; }
    XQVanoBatchSettingsView* batchSettingsView() const { return batchSettingsView_; }
    XQVanoProgressSidebarView* progressController() const { return progressController_; }
    // The toolbar and its centred item, which holds the batch progress text, the overall bar and the error count.
    QToolBar* toolbar() const { return toolbar_; }
    XQVanoToolbarCenteredItemView* toolbarCenteredItem() const { return centeredItem_; }
    XQVanoClipBatchProgressView* batchProgressStatus() const { return batchProgressStatus_; }
    QLabel* batchProgressDescription() const { return batchProgressDescription_; }
    XQErrorCountButton* errorCountButton() const { return errorCountButton_; }
    GLMInfoRibbonView* infoRibbon() const { return infoRibbon_; }
    QPushButton* infoRibbonButton() const { return infoRibbonButton_; }
    // The window's commands, with their titles, shortcuts and enabled states.
    XQVanoWindowActions& windowActions() const { return *actions_; }
    // Places the commands in the menu bar: in the menus of the same title it has already (the application's
    // File menu), the others before `before` (none: at the end).
    void installWindowMenus(QAction* before = nullptr);

    // Ends the editing of the window's field that has the focus, which then hands its value on. The controller runs
    // it before a preset is saved and a batch starts.
    void endEditing();
    // The save sheet, the preset manager and the feature sheet over this window.
    XQVanoPresetSheetWidgets& presetSheets() const { return *presetSheets_; }

    // The ribbon's top edge as drawn now (it follows the controller's constant over the animation).
    int shownInfoRibbonOffset() const { return shownRibbonOffset_; }

signals:
    // The window became the active window.
    void windowActivated();

protected:
    // Asks the controller; a close it allows tears the window down.
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Content;

    void showAlerts(AlertSheet alertSheet);
    void installUndoItems(QMenu& edit);
    void buildClipViews();
    void setupBatchSettingsTab();
    void setupProgressTab();
    void buildToolbar();
    void showViewMode(bool thumbView);
    void fadeOutDragPrompt();
    void runRibbonAnimation(double duration, const std::function<void()>& changes, std::function<void()> completion);
    void placeRibbon(int offset);

    std::unique_ptr<XQVanoWindowController> controller_;
    Content* content_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* leftSplit_ = nullptr;
    QScrollArea* cliplistView_ = nullptr;
    QScrollArea* clipthumbView_ = nullptr;
    XQVanoClipListCollectionView* sourceClipListCollection_ = nullptr;
    XQVanoClipThumbCollectionView* sourceClipThumbCollection_ = nullptr;
    XQVanoWindowCollectionDelegate* collectionDelegate_ = nullptr;
    XQVanoWindowActions* actions_ = nullptr;
    std::shared_ptr<XQVanoPresetSheetWidgets> presetSheets_;
    XQVanoTileView* dragPrompt_ = nullptr;
    QStackedWidget* sidebarTabView_ = nullptr;
    QWidget* batchSettingsTab_ = nullptr;
    QWidget* progressTab_ = nullptr;
    XQVanoBatchSettingsView* batchSettingsView_ = nullptr;
    XQVanoProgressSidebarView* progressController_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    XQVanoToolbarCenteredItemView* centeredItem_ = nullptr;
    XQVanoClipBatchProgressView* batchProgressStatus_ = nullptr;
    QLabel* batchProgressDescription_ = nullptr;
    XQErrorCountButton* errorCountButton_ = nullptr;
    GLMInfoRibbonView* infoRibbon_ = nullptr;
    QPushButton* infoRibbonButton_ = nullptr;
    QPointer<QVariantAnimation> ribbonAnimation_;
    std::function<void()> ribbonCompletion_;
    int shownRibbonOffset_ = -infoRibbonHeight;
};
