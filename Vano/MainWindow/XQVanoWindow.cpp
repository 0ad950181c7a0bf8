/*
 * Assembles the main window round its controller: toolbar, info ribbon, the two clip views with
 * the drop prompt, and the settings and progress tabs. State such as the view mode, the selected
 * tab and the ribbon's constant stays in the controller; widgets report to it and change when its
 * signals come back. The constructor therefore makes the views and connections first, then calls
 * windowDidLoad(), then fills the tabs and makes the commands. The controller also holds callbacks
 * into the window, which the destructor takes back before the controller goes.
 */
#include "Vano/MainWindow/XQVanoWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <utility>

#include "TLVSharedModels/UI/AlertPresentation.h"
#include "Vano/Look/GLMRibbonViews.h"
#include "Vano/Look/XQVanoTileView.h"
#include "Vano/MainWindow/Core/XQVanoClipViews.h"
#include "Vano/MainWindow/Core/XQVanoWindowActions.h"
#include "Vano/MainWindow/XQErrorCountButton.h"
#include "Vano/MainWindow/XQVanoClipBatchProgressView.h"
#include "Vano/MainWindow/XQVanoClipListCollectionView.h"
#include "Vano/MainWindow/XQVanoClipThumbCollectionView.h"
#include "Vano/MainWindow/XQVanoMainWindowAccessibility.h"
#include "Vano/MainWindow/XQVanoMetadataClipWindow.h"
#include "Vano/MainWindow/XQVanoPresetSheetWidgets.h"
#include "Vano/MainWindow/XQVanoPreviewWindow.h"
#include "Vano/MainWindow/XQVanoProgressSidebarView.h"
#include "Vano/MainWindow/XQVanoToolbarCenteredItemView.h"
#include "Vano/MainWindow/XQVanoWindowCollectionDelegate.h"
#include "Vano/MainWindow/XQVanoWindowFilePicker.h"
#include "Vano/Presets/XQVanoLibraryItem.h"
#include "Vano/Settings/XQVanoBatchSettingsView.h"
#include "Vano/Settings/XQVanoConflictWindow.h"
#include "Vano/Settings/XQVanoOverlayEditorWindow.h"
#include "Vano/Settings/XQVanoSettingsAccessibility.h"

namespace {

// Looks texts up in the context "XQVanoWindow", which the toolbar's centred item uses as well.
// Menu titles are compared with its result, so a text has to be the same in both places.
QString windowText(const char* text) { return QCoreApplication::translate("XQVanoWindow", text); }

QScrollArea* makeScrollArea(QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // What it holds takes the focus (the clips, the pane's controls) and is scrolled to: the area is no stop of Tab.
    area->setFocusPolicy(Qt::NoFocus);
    return area;
}

// The left pane: the current clip container fills it, the drop prompt lies on top in its middle.
class LeftSplitPane : public QWidget {
public:
    using QWidget::QWidget;
    // Null until showViewMode() picks one of the two clip areas; place() copes with that.
    QWidget* container = nullptr;
    QWidget* prompt = nullptr;

    void place() {
        if (container) container->setGeometry(rect());
        if (prompt) {
            // At most 360x240, and 20 points from each edge in a small pane: 320x200 gives 280x160
            // at (20, 20), while a pane 800 wide gives 360 at x = 220.
            const QSize size(std::min(width() - 40, 360), std::min(height() - 40, 240));
            prompt->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
            prompt->raise();
        }
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
};

}  // namespace

// The window's content: the ribbon at its offset from the top, the body right under it.
class XQVanoWindow::Content : public QWidget {
public:
    Content(XQVanoWindow& window) : QWidget(&window), window_(window) {}

protected:
    // Uses the offset last drawn rather than the controller's constant, so a resize in the middle
    // of a ribbon run doesn't make the ribbon jump to its end.
    void resizeEvent(QResizeEvent*) override { window_.placeRibbon(window_.shownRibbonOffset_); }

private:
    XQVanoWindow& window_;
};

XQVanoWindow::XQVanoWindow(std::unique_ptr<XQVanoWindowController> controller, AlertSheet alertSheet, QWidget* parent)
    : QMainWindow(parent), controller_(std::move(controller)) {
    // Before any widget: a control's accessible interface, once made, stays.
    XQVanoMainWindowAccessibility::install();
    XQVanoSettingsAccessibility::install();
    setWindowTitle(QStringLiteral("Vellorin"));
    // Closing only hides the window; its lifetime stays with whoever owns it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    XQVanoWindowController& window = *controller_;
    // The file picker is a port and may be of another kind; then the cast gives null and the
    // picker is left as it is.
    if (auto* picker = dynamic_cast<XQVanoWindowFilePicker*>(window.ports().filePicker.get())) picker->setWindow(this);
    showAlerts(std::move(alertSheet));
    // Clip > Preview and a double click on a tile open these windows.
    window.setClipWindowFactory(XQVanoClipWindowController::Kind::preview,
                                [&window](XQVanoClipWindowController::Kind) -> XQVanoClipWindowControllerPtr {
                                    // The controller is held by reference, so this factory must
                                    // not be called once the controller is gone.
                                    return XQVanoPreviewWindow::makeController(window.ports(), &window.userDefaults());
                                });
    window.batchStarter().setProblemsSheet(std::make_shared<XQVanoProblemsSheet>(this));
    window.setClipWindowFactory(XQVanoClipWindowController::Kind::metadata,
                                [](XQVanoClipWindowController::Kind) -> XQVanoClipWindowControllerPtr {
                                    return std::make_shared<XQVanoMetadataClipWindow>();
                                });
    window.setGlobalMetadataSheet(std::make_shared<XQVanoGlobalMetadataSheets>(this));

    content_ = new Content(*this);
    setCentralWidget(content_);
    body_ = new QWidget(content_);
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    auto* split = new QSplitter(Qt::Horizontal, body_);
    split->setChildrenCollapsible(false);
    bodyLayout->addWidget(split, 1);
    auto* pane = new LeftSplitPane(split);
    leftSplit_ = pane;
    leftSplit_->setObjectName(QStringLiteral("leftSplit"));
    leftSplit_->setMinimumWidth(320);

    auto* sidebar = new QWidget(split);
    auto* sidebarLayout = new QVBoxLayout(sidebar);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    sidebarLayout->setSpacing(0);
    // The tab view's tabs: settings first, progress last.
    auto* tabs = new QTabBar(sidebar);
    tabs->setObjectName(QStringLiteral("sidebarTabs"));
    tabs->setDocumentMode(true);
    tabs->setExpanding(true);
    tabs->setDrawBase(false);
    tabs->setFocusPolicy(Qt::NoFocus);
    tabs->addTab(windowText("Settings"));
    tabs->addTab(windowText("Progress"));
    sidebarLayout->addWidget(tabs);
    sidebarTabView_ = new QStackedWidget(sidebar);
    sidebarTabView_->setObjectName(QStringLiteral("sidebarTabView"));
    sidebarLayout->addWidget(sidebarTabView_, 1);
    batchSettingsTab_ = new QWidget(sidebarTabView_);
    progressTab_ = new QWidget(sidebarTabView_);
    sidebarTabView_->addWidget(batchSettingsTab_);
    sidebarTabView_->addWidget(progressTab_);
    // Both widgets already entered the splitter as its children. Adding them again moves them to
    // the end in turn, which fixes the pane at index 0 and the sidebar at 1, as the stretch
    // factors below need.
    split->addWidget(leftSplit_);
    split->addWidget(sidebar);
    // Width gained or lost by the window goes to the clip pane; the sidebar keeps its own as long
    // as the minimum widths allow.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    sidebar->setMinimumWidth(380);
    // Any change of the tab (a click, or a reader's select, which clicks nothing) shows its pane.
    connect(tabs, &QTabBar::currentChanged, &window, [&window, tabs](int index) {
        if (index == 0)
            window.showBatchSettingsSidebarTab();
        else if (index == tabs->count() - 1)
            window.showProgressSidebarTab();
    });
    // Sets the stack and the tab bar from the controller's choice. A click thus goes from the tab
    // bar to the controller and back here, where setting the index the tab bar already has emits
    // nothing, which ends the round.
    const auto showTab = [this, tabs](XQVanoWindowController::SidebarTab tab) {
        const bool settings = tab == XQVanoWindowController::SidebarTab::batchSettings;
        sidebarTabView_->setCurrentIndex(settings ? 0 : sidebarTabView_->count() - 1);
        tabs->setCurrentIndex(settings ? 0 : tabs->count() - 1);
    };
    connect(&window, &XQVanoWindowController::selectedSidebarTabChanged, this, showTab);
    // The signal tells of changes only, so the tab selected at the start is shown by hand.
    showTab(window.selectedSidebarTab());

    buildToolbar();

    infoRibbon_ = new GLMInfoRibbonView(content_);
    infoRibbon_->setObjectName(QStringLiteral("infoRibbon"));
    auto* ribbonLayout = new QHBoxLayout(infoRibbon_);
    ribbonLayout->setContentsMargins(0, 0, 0, 0);
    infoRibbonButton_ = new GLMInfoRibbonButtonCell(window.infoRibbonText(), infoRibbon_);
    infoRibbonButton_->setFlat(true);
    infoRibbonButton_->setCursor(Qt::PointingHandCursor);
    infoRibbonButton_->setFocusPolicy(Qt::NoFocus);
    ribbonLayout->addWidget(infoRibbonButton_);
    connect(infoRibbonButton_, &QPushButton::clicked, &window, &XQVanoWindowController::performInfoRibbonAction);
    connect(&window, &XQVanoWindowController::infoRibbonTextChanged, infoRibbonButton_, &QPushButton::setText);
    // A constant set without a run (the window file's -24) places the ribbon at once.
    connect(&window, &XQVanoWindowController::infoRibbonVisibleContraintChanged, this, [this](qreal constant) {
        if (!ribbonAnimation_) placeRibbon(int(constant));
    });
    window.setInfoRibbonAnimationRunner(
        [this](double duration, const std::function<void()>& changes, std::function<void()> completion) {
            runRibbonAnimation(duration, changes, std::move(completion));
        });

    buildClipViews();
    connect(&window, &XQVanoWindowController::viewModeChanged, this, &XQVanoWindow::showViewMode);
    connect(&window, &XQVanoWindowController::windowHideRequested, this, &QWidget::hide);
    connect(&window, &XQVanoWindowController::dragPromptFadeRequested, this, &XQVanoWindow::fadeOutDragPrompt);
    connect(&window, &XQVanoWindowController::scrollToDisplayIndex, this, [this](qsizetype index) {
        sourceClipListCollection_->model().scrollToDisplayIndex(index);
        sourceClipThumbCollection_->model().scrollToDisplayIndex(index);
    });

    // Comes after the views, their bindings and the connections above, so that a view mode, a
    // scroll or a ribbon change signalled while loading finds its slot. Both clip areas are still
    // hidden until then.
    window.windowDidLoad();
    dragPrompt_->setImage(XQVanoLibraryItem::imageNamed(QStringLiteral("drop_here")));
    setupBatchSettingsTab();
    setupProgressTab();
    presetSheets_ = std::make_shared<XQVanoPresetSheetWidgets>(*this, window);
    window.setPresetSheets(presetSheets_);
    // Lets the controller have a field being edited hand over its value; see endEditing().
    window.setEditingEnder([this] { endEditing(); });
    actions_ = new XQVanoWindowActions(window, this);
    // Needs both sides: the view was made by setupBatchSettingsTab() and the actions just above.
    // The view shares these actions with the menus, so a command has one enabled state in both.
    batchSettingsView_->setCommandActions(actions_->action(XQVanoWindowActions::savePreset),
                                          actions_->action(XQVanoWindowActions::managePresets),
                                          actions_->action(XQVanoWindowActions::showLibrary));
    // Places ribbon and body once by hand, now that all parts exist, since the constant may not
    // have changed and so not have been signalled.
    placeRibbon(int(window.infoRibbonVisibleContraint()));
    resize(1180, 760);
}

XQVanoWindow::~XQVanoWindow() {
    // The views go before the controller and the pane they show.
    if (ribbonAnimation_) ribbonAnimation_->stop();
    // Dropped without being called, as the completion would otherwise reach a controller and
    // window being taken apart.
    ribbonCompletion_ = {};
    // Deletes the ribbon, the body and all they hold while the controller, a member that outlives
    // this destructor's body, can still be reached by them.
    delete takeCentralWidget();
    delete actions_;
    // These hooks lead into the window, so the controller must not keep them through its own
    // destruction.
    controller_->setInfoRibbonAnimationRunner({});
    controller_->setEditingEnder({});
    controller_->setPresetSheets(nullptr);
}

// Without a presenter there is nothing to show, and without a sheet of the caller's the shared
// alert box is used. Otherwise each change of the presenter's details is turned into one call of
// the given sheet.
void XQVanoWindow::showAlerts(AlertSheet alertSheet) {
    const std::shared_ptr<TLVSharedModels::AlertPresenter>& alerts = controller_->ports().alerts;
    if (!alerts) return;
    if (!alertSheet) {
        TLVSharedModels::alert(*this, alerts);
        return;
    }
    // As the shared box does: the alert is over (its details cleared) before the chosen button's action runs.
    const auto present = [this, alertSheet, presenter = std::weak_ptr(alerts)] {
        // The presenter is held weakly because the connection made below belongs to it: a shared
        // pointer inside would keep the presenter alive through itself.
        const std::shared_ptr<TLVSharedModels::AlertPresenter> alerts = presenter.lock();
        // Ending an alert clears the details, which is a change too and leads back here; with no
        // details there is nothing to present.
        if (!alerts || !alerts->details()) return;
        const TLVSharedModels::AlertDetails& details = *alerts->details();
        QList<TLVSharedModels::ButtonAction> buttons;
        for (const TLVSharedModels::ButtonAction& button : details.buttons()) {
            buttons.append(TLVSharedModels::ButtonAction(
                button.title(),
                [presenter, action = button.action()] {
                    // The action was copied into this lambda beforehand, because ending the alert
                    // clears the details it came from.
                    if (const auto alerts = presenter.lock()) alerts->show().set(false);
                    if (action) action();
                },
                button.role()));
        }
        // Only the first button counts: a destructive button followed by Cancel makes the alert
        // critical, the same two the other way round do not. An alert without buttons is not
        // critical.
        const bool critical = !buttons.isEmpty() && buttons.first().role() == TLVSharedModels::ButtonRole::destructive;
        alertSheet(*this,
                   TLVSharedModels::AlertDetails(details.title(), details.message(), buttons, details.isSuppressed()),
                   critical);
    };
    connect(alerts.get(), &TLVSharedModels::AlertPresenter::detailsChanged, this, present);
}

QScrollArea* XQVanoWindow::currentClipView() const {
    return controller_->isThumbView() ? clipthumbView_ : cliplistView_;
}

// Makes the list and the thumbnail view together and binds both to the same items and the same
// selection. Switching the mode then only swaps which one is visible, with nothing to copy between
// them.
void XQVanoWindow::buildClipViews() {
    XQVanoWindowController& window = *controller_;
    auto* pane = static_cast<LeftSplitPane*>(leftSplit_);
    collectionDelegate_ = new XQVanoWindowCollectionDelegate(window, this);

    cliplistView_ = makeScrollArea(leftSplit_);
    cliplistView_->setObjectName(QStringLiteral("cliplistView"));
    sourceClipListCollection_ = new XQVanoClipListCollectionView;
    sourceClipListCollection_->setAccessibleName(QStringLiteral("Clips"));
    cliplistView_->setWidget(sourceClipListCollection_);
    sourceClipListCollection_->awakeFromNib();
    // Both collections get the controller's one history, the same that Undo and Redo in the Edit
    // menu work on.
    sourceClipListCollection_->setUndoManager(&window.undoManager());

    clipthumbView_ = makeScrollArea(leftSplit_);
    clipthumbView_->setObjectName(QStringLiteral("clipthumbView"));
    sourceClipThumbCollection_ = new XQVanoClipThumbCollectionView;
    sourceClipThumbCollection_->setAccessibleName(QStringLiteral("Clips"));
    clipthumbView_->setWidget(sourceClipThumbCollection_);
    sourceClipThumbCollection_->awakeFromNib();
    sourceClipThumbCollection_->setUndoManager(&window.undoManager());
    connect(&sourceClipThumbCollection_->thumbModel(), &XQVanoClipThumbCollectionModel::openPreviewRequested, &window,
            &XQVanoWindowController::openPreview);

    for (XQVanoClipCollectionViewBase* collection :
         {static_cast<XQVanoClipCollectionViewBase*>(sourceClipThumbCollection_),
          static_cast<XQVanoClipCollectionViewBase*>(sourceClipListCollection_)}) {
        collectionDelegate_->attach(*collection);
        // Sends the collection's events through eventFilter() first, where the controller gets the
        // keys.
        collection->installEventFilter(this);
        collection->model().bind(QStringLiteral("itemsArray"), &window.sourceArrayController(),
                                 QStringLiteral("arrangedObjects"));
        collection->model().bind(QStringLiteral("selectionIndexes"), &window.sourceArrayController(),
                                 QStringLiteral("selectionIndexes"));
        // What comes into sight is opened and drawn before what is out of it.
        connect(&collection->model(), &XQVanoCollectionViewModel::itemCameIntoView, this,
                [this](const Platform::ObjectPtr& item) {
                    controller_->clipLoading().clipCameIntoView(qobject_cast<XQVanoSourceClipItem*>(item.get()));
                });
    }

    dragPrompt_ = new XQVanoTileView(leftSplit_);
    dragPrompt_->setObjectName(QStringLiteral("dragPrompt"));
    dragPrompt_->awakeFromNib();
    // Drops on the prompt reach the collection under it.
    dragPrompt_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The picture's words, for those who read the window rather than see it.
    dragPrompt_->setAccessibleName(windowText("Drop clips or folders here"));
    // From here on the pane places the prompt and raises it above the clip area at each place().
    pane->prompt = dragPrompt_;
    // Neither is shown until showViewMode() chooses; the prompt doesn't depend on that choice.
    cliplistView_->hide();
    clipthumbView_->hide();
}

// Swaps the clip area in the left pane. The pane's container has to change before place() runs, as
// place() sizes the container alone.
void XQVanoWindow::showViewMode(bool thumbView) {
    auto* pane = static_cast<LeftSplitPane*>(leftSplit_);
    QScrollArea* shown = thumbView ? clipthumbView_ : cliplistView_;
    QScrollArea* other = thumbView ? cliplistView_ : clipthumbView_;
    other->hide();
    pane->container = shown;
    shown->show();
    // The area now shown got no new size while it was out of sight, so it may still have that of
    // an earlier, smaller or larger pane.
    pane->place();
    // Keys reach the controller only through a focused collection, so the focus moves along with
    // the view.
    shown->widget()->setFocus();
}

void XQVanoWindow::fadeOutDragPrompt() {
    // A prompt already hidden has nothing to fade, so a later request ends here.
    if (!dragPrompt_ || dragPrompt_->isHidden()) return;
    auto* effect = new QGraphicsOpacityEffect(dragPrompt_);
    dragPrompt_->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", dragPrompt_);
    fade->setDuration(100);
    fade->setStartValue(1.0);
    // The effect stays on the prompt at opacity 0 after the run. Code that shows the prompt again
    // has to take the effect off first, or nothing will be seen.
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, dragPrompt_, &QWidget::hide);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void XQVanoWindow::setupBatchSettingsTab() {
    // The pane owns its editor, a window of its own; the pane gives its canvas the output frame.
    controller_->setOverlayEditorFactory(
        []() -> std::unique_ptr<XQVanoOverlayEditor> { return std::make_unique<XQVanoOverlayEditorWindow>(); });
    // Loaded after the factory is set, so the pane can get its overlay editor from the start. The
    // controller owns the pane; the view made below only refers to it.
    XQVanoBatchSettingsController& pane = controller_->loadBatchSettingsPane();
    auto* layout = new QVBoxLayout(batchSettingsTab_);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = makeScrollArea(batchSettingsTab_);
    batchSettingsView_ = new XQVanoBatchSettingsView(pane);
    scroll->setWidget(batchSettingsView_);
    layout->addWidget(scroll);
    batchSettingsView_->setupView();
}

// The progress list of the window's batch entries, in the order they were added; it follows the scheduler.
void XQVanoWindow::setupProgressTab() {
    auto* layout = new QVBoxLayout(progressTab_);
    layout->setContentsMargins(0, 0, 0, 0);
    progressController_ = new XQVanoProgressSidebarView(*controller_, progressTab_);
    layout->addWidget(progressController_);
}

// The toolbar as the controller, its delegate, allows it: flexible spaces around the centred item, which holds the
// batch progress text over the overall bar (both bound to the scheduler) and the count of failed entries.
void XQVanoWindow::buildToolbar() {
    toolbar_ = new QToolBar(windowText("Toolbar"), this);
    toolbar_->setObjectName(QStringLiteral("mainWindowToolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    // This action is the toolbar's entry in Qt's own show and hide menus; disabled, it can't be
    // used to hide the toolbar.
    toolbar_->toggleViewAction()->setEnabled(false);
    // Prevents the menu altogether. Qt's NoContextMenu would pass the request on to the main
    // window, which has a toolbar menu of its own.
    toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar_->setContentsMargins(0, 4, 0, 4);
    addToolBar(Qt::TopToolBarArea, toolbar_);
    XQVanoToolbar& model = controller_->toolbar();
    // Builds the toolbar anew from the model's list of identifiers. It runs once now and again at
    // each itemsChanged, so it must leave nothing of the earlier pass behind.
    const auto build = [this, &model] {
        // The items of an earlier pass go with their actions (an item's action owns its widget).
        for (QAction* action : toolbar_->actions()) {
            // Removing while looping is fine, since actions() returned a copy of the list.
            toolbar_->removeAction(action);
            // Separators and the actions made by addWidget() are the toolbar's children and are
            // deleted here; an action owned elsewhere is only taken out.
            if (action->parent() == toolbar_) delete action;
        }
        // These point into the centred item just deleted. They stay null when the model's list has
        // no centred item.
        centeredItem_ = nullptr;
        batchProgressStatus_ = nullptr;
        batchProgressDescription_ = nullptr;
        errorCountButton_ = nullptr;
        for (const QString& identifier : model.shownItemIdentifiers()) {
            if (identifier == XQVanoToolbar::separatorItemIdentifier) {
                toolbar_->addSeparator();
                continue;
            }
            if (identifier == model.centeredItemIdentifier()) {
                centeredItem_ = new XQVanoToolbarCenteredItemView(*controller_, toolbar_);
                batchProgressStatus_ = centeredItem_->batchProgressStatus();
                batchProgressDescription_ = centeredItem_->batchProgressDescription();
                errorCountButton_ = centeredItem_->errorCountButton();
                toolbar_->addWidget(centeredItem_);
                continue;
            }
            // What is neither separator nor centred item becomes an empty widget: a flexible space
            // grows with the toolbar, and any other identifier gives a fixed gap of 8.
            auto* space = new QWidget(toolbar_);
            space->setObjectName(identifier);
            if (identifier == XQVanoToolbar::flexibleSpaceItemIdentifier) {
                space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            } else {
                space->setFixedWidth(8);
            }
            toolbar_->addWidget(space);
        }
    };
    build();
    // With the toolbar as context, the connection ends when the toolbar is destroyed.
    connect(&model, &XQVanoToolbar::itemsChanged, toolbar_, build);
}

// The window's commands in menus of their titles: a menu the application already has (File) takes them after
// its own items. Their enabled states are asked again whenever a menu is about to show.
void XQVanoWindow::installWindowMenus(QAction* before) {
    for (const XQVanoWindowActions::Menu& menu : actions_->menus()) {
        QMenu* target = nullptr;
        // Menus are matched by their exact text, so a title written with a mnemonic, such as
        // "&File", doesn't match "File" and a second menu is made. Should two match, the later one
        // is taken.
        for (QAction* existing : menuBar()->actions())
            if (existing->menu() && existing->text() == menu.title) target = existing->menu();
        if (target) {
            target->addSeparator();
        } else {
            target = new QMenu(menu.title, menuBar());
            // New menus go in front of the given action, in the order of the list; a null action
            // puts them at the end.
            menuBar()->insertMenu(before, target);
        }
        // A null entry in the list stands for a separator.
        for (QAction* action : menu.actions) {
            if (action)
                target->addAction(action);
            else
                target->addSeparator();
        }
        connect(target, &QMenu::aboutToShow, actions_, &XQVanoWindowActions::validateActions);
        // Done after the menu's own commands are in, since installUndoItems() puts its items in
        // front of the first action it finds.
        if (menu.title == windowText("Edit")) installUndoItems(*target);
    }
}

// Undo and Redo of the window's history, first in the Edit menu, named after the step they take back or again.
void XQVanoWindow::installUndoItems(QMenu& edit) {
    Platform::UndoManager& history = controller_->undoManager();
    // Null for an empty menu, and inserting before null appends. As the three inserts below go
    // before this same action, they end up as Undo, Redo, separator.
    QAction* first = edit.actions().value(0);
    auto* undo = new QAction(&edit);
    undo->setShortcut(QKeySequence::Undo);
    connect(undo, &QAction::triggered, &history, &Platform::UndoManager::undo);
    auto* redo = new QAction(&edit);
    redo->setShortcut(QKeySequence::Redo);
    connect(redo, &QAction::triggered, &history, &Platform::UndoManager::redo);
    edit.insertAction(first, undo);
    edit.insertAction(first, redo);
    edit.insertSeparator(first);
    // "Undo" with the step "Move" reads "Undo Move"; without a step name the verb stands alone,
    // with no space after it.
    const auto name = [](const QString& verb, const QString& step) {
        return step.isEmpty() ? verb : verb + u' ' + step;
    };
    // The name is asked for only when there is a step to take back or do again, so an empty
    // history shows the plain, disabled verb.
    const auto refresh = [&history, undo, redo, name] {
        undo->setText(name(windowText("Undo"), history.canUndo() ? history.undoActionName() : QString()));
        undo->setEnabled(history.canUndo());
        redo->setText(name(windowText("Redo"), history.canRedo() ? history.redoActionName() : QString()));
        redo->setEnabled(history.canRedo());
    };
    refresh();
    // The slot holds both items as plain pointers. They belong to the same menu, and with one of
    // them as context the connection ends when they go.
    connect(&history, &Platform::UndoManager::changed, undo, refresh);
}

bool XQVanoWindow::eventFilter(QObject* watched, QEvent* event) {
    // Keys over the clips go to the controller; the ones it takes go no further.
    if (event->type() == QEvent::KeyPress &&
        (watched == sourceClipListCollection_ || watched == sourceClipThumbCollection_) &&
        controller_->keyDown(*static_cast<QKeyEvent*>(event)))
        return true;
    // A key the controller doesn't take comes through here and then reaches the collection's own
    // handling.
    return QMainWindow::eventFilter(watched, event);
}

void XQVanoWindow::runRibbonAnimation(double duration, const std::function<void()>& changes,
                                      std::function<void()> completion) {
    // Read before changes() runs: with no run going, a change of the constant places the ribbon at
    // its new offset at once, and the start of the way would be lost.
    const int from = shownRibbonOffset_;
    // An overtaken run stops where it is and still completes, as the controller expects of each run.
    if (ribbonAnimation_) ribbonAnimation_->stop();
    // Stopping a run midway emits no finished signal, so its completion is called by hand. The
    // member is emptied first, which keeps the completion from being called twice.
    if (std::function<void()> overtaken = std::exchange(ribbonCompletion_, {})) overtaken();
    // The change is the controller's constant; the drawing follows it over the run.
    changes();
    const int to = int(controller_->infoRibbonVisibleContraint());
    // With no time, no distance or no visible window there is nothing to animate. The ribbon goes
    // to its place and the completion runs before this method returns.
    if (duration <= 0 || from == to || !isVisible()) {
        placeRibbon(to);
        if (completion) completion();
        return;
    }
    auto* run = new QVariantAnimation(this);
    // The duration comes in seconds and Qt takes milliseconds: 0.25 becomes 250.
    run->setDuration(int(duration * 1000));
    run->setStartValue(from);
    run->setEndValue(to);
    run->setEasingCurve(QEasingCurve::InOutQuad);
    connect(run, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { placeRibbon(value.toInt()); });
    // Kept in a member rather than in the slot, so that a following run, or the destructor, can
    // get at it when this run doesn't reach its end.
    ribbonCompletion_ = std::move(completion);
    connect(run, &QVariantAnimation::finished, this, [this] {
        // The member is emptied before the call because the completion may start another run,
        // whose own completion must not be wiped afterwards.
        if (std::function<void()> completion = std::exchange(ribbonCompletion_, {})) completion();
    });
    ribbonAnimation_ = run;
    run->start(QAbstractAnimation::DeleteWhenStopped);
}

void XQVanoWindow::placeRibbon(int offset) {
    // Stored before the check below: Content can be resized while the constructor is still making
    // the parts, and the offset then waits for the next placing.
    shownRibbonOffset_ = offset;
    if (!content_ || !body_ || !infoRibbon_) return;
    // The ribbon's lower edge, where the body begins. At an offset of minus the ribbon's height it
    // is 0: the ribbon is hidden and the body fills the content. At offset 0 the whole ribbon
    // shows and the body is shorter by its height.
    const int top = offset + infoRibbonHeight;
    infoRibbon_->setGeometry(0, offset, content_->width(), infoRibbonHeight);
    infoRibbon_->setVisible(top > 0);
    body_->setGeometry(0, top, content_->width(), content_->height() - top);
    infoRibbon_->raise();
}

// The controller calls this through the editing ender set in the constructor. With no focused
// widget there is no edit to end.
void XQVanoWindow::endEditing() {
    // A field hands its value on when it loses the focus (the naming field its template, a number field its number).
    if (QWidget* focus = focusWidget()) focus->clearFocus();
}

// The controller decides: if it refuses, the event is ignored and the window stays open with
// nothing changed here.
void XQVanoWindow::closeEvent(QCloseEvent* event) {
    if (!controller_->windowShouldClose()) {
        event->ignore();
        return;
    }
    // Settled before windowWillClose(), as the event can't be left until after a call that may
    // destroy this window.
    event->accept();
    // The delegate may let go of this window's owner here; nothing of it is touched afterwards.
    controller_->windowWillClose();
}

void XQVanoWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The event comes when the window loses activation as well as when it gains it; the signal is
    // for gaining it only.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) emit windowActivated();
}
