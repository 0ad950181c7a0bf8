// The main window's controller, without its widgets: what it sets up when made (its queues, lists and the
// one-second scheduling timer, the process's limit on running conversions) and when its window has loaded, its
// life and its sidebar. The rest is done by collaborators it owns and forwards to: the clip list and its undo
// (XQVanoClipList), clip loading and thumbnails (XQVanoClipLoading), the info ribbon (XQVanoInfoRibbon), clip
// operations with menu validation (XQVanoClipOperations), automation (XQVanoWindowAutomation), scheduling
// (XQVanoConversionScheduler) and batch starts (XQVanoBatchStarter). Main thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "Frameworks/XQVK/XQMetadataLookupHelper.h"
#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Platform/ArrayController.h"
#include "Platform/UndoManager.h"
#include "Vano/MainWindow/Core/XQVanoBatchStart.h"
#include "Vano/MainWindow/Core/XQVanoClipList.h"
#include "Vano/MainWindow/Core/XQVanoClipLoading.h"
#include "Vano/MainWindow/Core/XQVanoClipOperations.h"
#include "Vano/MainWindow/Core/XQVanoConversionScheduler.h"
#include "Vano/MainWindow/Core/XQVanoConversionSlots.h"
#include "Vano/MainWindow/Core/XQVanoInfoRibbon.h"
#include "Vano/MainWindow/Core/XQVanoPresetSheets.h"
#include "Vano/MainWindow/Core/XQVanoToolbar.h"
#include "Vano/MainWindow/Core/XQVanoWindowAutomation.h"
#include "Vano/MainWindow/Core/XQVanoWindowCompanions.h"
#include "Vano/MainWindow/Core/XQVanoWindowPorts.h"
#include "Vano/Pipeline/XQVanoFileConverter.h"
#include "Vano/Pipeline/XQVanoSourceClipItem.h"
#include "Vano/Settings/Core/XQVanoBatchSettingsController.h"

namespace Platform {
class UserDefaults;
}
namespace TLVSystemServicesInjection {
class SystemWorkspace;
}
class QAction;
class QKeyEvent;

class XQVanoWindowController : public QObject, public XQVanoToolbarDelegate {
    Q_OBJECT
    Q_PROPERTY(QString presetName READ presetName WRITE setPresetName NOTIFY presetNameChanged)
    // The top offset of the window's info ribbon; -24 hides the 24-point ribbon above the window's top.
    Q_PROPERTY(qreal infoRibbonVisibleContraint READ infoRibbonVisibleContraint WRITE setInfoRibbonVisibleContraint
                   NOTIFY infoRibbonVisibleContraintChanged)

public:
    // The window file the widgets build the window from.
    static inline const QString windowNibName = QStringLiteral("XQVanoWindow");
    static inline const QString thumbnailQueueLabel = QStringLiteral("com.vellorin.thumbnailQueue");
    static inline const QString workQueueLabel = QStringLiteral("com.vellorin.workQueue");

    // Registers the class's value transformers ("XQFileNameTemplateToTokenTransformer"). Runs when the program
    // starts, before any window exists; later calls do nothing.
    static void registerValueTransformers();
    // The one limit on running conversions of the process, shared by every main window; made by the first
    // controller.
    static XQVanoConversionSlots& transcodeThreadCountSemaphore();

    // Makes the queues and lists and starts the scheduling timer, which calls popNextClipAndProcess() on the main
    // thread one second from now and then every second until the window closes or the controller goes.
    explicit XQVanoWindowController(XQVanoWindowPorts ports, QObject* parent = nullptr);
    ~XQVanoWindowController() override;

    const XQVanoWindowPorts& ports() const { return ports_; }
    // The window's history; the windows that show this window's clips (previews, metadata) use it too.
    Platform::UndoManager& undoManager() { return undoManager_; }

    // Opening clips and drawing thumbnails, one clip a core at a time.
    const std::shared_ptr<XQVanoExecutor>& thumbnailQueue() const { return thumbnailQueue_; }
    // Running conversions, side by side up to the limit.
    const std::shared_ptr<XQVanoExecutor>& workQueue() const { return workQueue_; }

    QList<XQVanoSourceClipItemPtr>& sourceClips() { return clipList_->clips(); }
    Platform::ObjectList& previewWindows() { return previewWindows_; }
    Platform::ObjectList& metaWindows() { return metaWindows_; }
    // The scheduler's progress entries: conversions and other entries, in the order they were added.
    XQVanoConversionScheduler::Entries enqueuedFileConverters() const { return scheduler_->enqueuedFileConverters(); }

    QString presetName() const { return presetName_; }
    void setPresetName(const QString& name);
    qreal infoRibbonVisibleContraint() const { return infoRibbon_->visibleConstraint(); }
    void setInfoRibbonVisibleContraint(qreal constant) { infoRibbon_->setVisibleConstraint(constant); }
    bool isSchedulingTimerRunning() const;

    // The window has loaded: the info ribbon starts hidden.
    void awakeFromNib();
    // The window is closing: it is torn down (no timer, no observation, no batch still waiting for its clips)
    // and the application delegate is told.
    void windowWillClose();

    // The scheduler's step, run by the timer: starts queued conversions while slots are free.
    virtual void popNextClipAndProcess();

    // ---- The clip list, the window's life and clip loading ----

    static inline const QString defaultViewIsThumbKey = QStringLiteral("defaultViewIsThumb");
    static inline const QString& disableSpanDetectionKey = XQVanoClipList::disableSpanDetectionKey;
    // Posted on the default centre, with no object, after cancel, pause and resume (by the scheduler).
    static inline const QString& statusChangesNotification = XQVanoConversionScheduler::statusChangesNotification;
    using ThumbColorTarget = XQVanoClipLoading::ThumbColorTarget;
    using ThumbnailDrawer = XQVanoClipLoading::ThumbnailDrawer;

    // Where the window's choices (view mode, span detection) are kept; the standard store unless set.
    void setUserDefaults(Platform::UserDefaults* defaults) { defaults_ = defaults; }
    Platform::UserDefaults& userDefaults() const;
    // Held weakly: the delegate outlives its windows.
    void setApplicationDelegate(XQVanoWindowApplicationDelegate* delegate) { applicationDelegate_ = delegate; }
    // Makes the windows of one kind (preview or metadata); without a maker of a kind, its command opens nothing
    // and is disabled.
    void setClipWindowFactory(XQVanoClipWindowController::Kind kind, XQVanoClipWindowFactory factory);
    bool canOpenClipWindows(XQVanoClipWindowController::Kind kind) const;
    // Shows the add-metadata sheet of the commands for many clips over the window; without one they do nothing.
    void setGlobalMetadataSheet(std::shared_ptr<XQVanoGlobalMetadataSheetPort> sheet) {
        clipOperations_->setGlobalMetadataSheet(std::move(sheet));
    }
    // The key table of those commands; the kit's unless set. It outlives the window.
    void setMetadataLookup(const XQMetadataLookupHelper* lookup) { clipOperations_->setMetadataLookup(lookup); }
    // The kit's thumbnail generator unless set; set before the first clip is opened.
    void setThumbnailDrawer(ThumbnailDrawer drawer) { clipLoading_->setDrawer(std::move(drawer)); }

    // Edits and arranges sourceClips and holds the selection; the two clip collections show its arranged
    // objects.
    Platform::ArrayController& sourceArrayController() { return clipList_->arrayController(); }

    // The window has loaded: the toolbar's delegate and centred item, the batch progress text, the update notice
    // and the remembered view mode (the list when none is remembered).
    void windowDidLoad();

    // The toolbar's centred item: the batch progress text over the overall progress.
    static inline const QString toolbarCenteredItemIdentifier =
        QStringLiteral("com.vuvezezovuzu.vellorin.mainwindowtoolbarcentered");
    // The toolbar as the window file places it: the centred item between two flexible spaces. The controller is
    // its delegate once the window has loaded.
    XQVanoToolbar& toolbar() { return toolbar_; }
    // The flexible space, the space, the separator and the centred item, in this order.
    QStringList toolbarAllowedItemIdentifiers(const XQVanoToolbar& toolbar) const override;
    bool isThumbView() const { return isThumbView_; }
    void switchToThumbView();
    void switchToClipView();
    void switchClipListVsThumb();

    // Whether the window may close now. With unfinished or paused conversions it asks first, through the alert
    // port, and answers false; "Close Window" then tears the window down (its converters cancelled).
    bool windowShouldClose();
    // Nothing more happens in this window: no timer, no observation, no late clip result. Its clips stay.
    bool isTornDown() const { return tornDown_; }

    // Converter control: the scheduler's pause, resume and cancel, which post statusChangesNotification.
    void cancelConverters() { scheduler_->cancelConversions(); }
    void pauseConverters() { scheduler_->pauseConversions(); }
    void resumeConverters() { scheduler_->resumeConversions(); }
    // The user's clearing of the progress list: the entries that are over go, queued, running and paused stay.
    void clearBatchProgress() { scheduler_->clearBatchProgress(); }
    // An enqueued entry of any kind is queued or converting (status 0 or 1); one is paused (status 4).
    bool hasActiveConversions() const;
    bool hasPausedConversions() const;

    // A preview or metadata window for each selected clip.
    void openPreview();
    void openMetadata();
    void windowControllerWillClose(XQVanoClipWindowController* controller);

    // Metadata for many clips (XQVanoClipOperations).
    static inline const QString addMetadataActionName = QStringLiteral("Add Metadata");
    void setGlobalMetadata() { clipOperations_->setGlobalMetadata(false); }
    void setGlobalMetadataForFlagged() { clipOperations_->setGlobalMetadata(true); }
    void replaceMetadataItems(const std::vector<XQMetadataItemPtr>& items, const QString& commonKey,
                              const QList<XQVanoSourceClipItemPtr>& clips) {
        clipOperations_->replaceMetadataItems(items, commonKey, clips);
    }

    // The clip list and its history (XQVanoClipList).
    XQVanoClipList& clipList() { return *clipList_; }
    void removeClip() { clipList_->removeSelectedClips(); }
    void removeClipsInArray(const QList<XQVanoSourceClipItemPtr>& clips) { clipList_->removeClipsInArray(clips); }
    QList<XQVKClipItemPtr> appendNewSourceClipsWithURLArray(const QList<QUrl>& urls) {
        return clipList_->appendNewSourceClipsWithURLArray(urls);
    }
    QList<XQVKClipItemPtr> insertNewSourceClipsWithURLArray(const QList<QUrl>& urls, qsizetype index, bool findSpans) {
        return clipList_->insertNewSourceClipsWithURLArray(urls, index, findSpans);
    }
    XQVanoSourceClipItemPtr addNewSourceClip(const XQVanoSourceClipItemPtr& clip, qsizetype index) {
        return clipList_->addNewSourceClip(clip, index);
    }
    void addClipsInArray(const QList<XQVanoSourceClipItemPtr>& clips, const Platform::IndexSet& indexes) {
        clipList_->addClipsInArray(clips, indexes);
    }
    QList<XQVKClipItemPtr> appendUserChosenURLs(const QList<QUrl>& urls, const QString& address = QString()) {
        return clipList_->appendUserChosenURLs(urls, address);
    }
    // A drop: its files are listed in the background, then added as appendUserChosenURLs adds them.
    void appendDroppedURLs(const QList<QUrl>& urls) { clipList_->appendDroppedURLs(urls); }
    // The same for an address (`address`, its text); `added` hears what was added, once it is.
    void appendUserChosenURLsInBackground(const QList<QUrl>& urls, const QString& address,
                                          XQVanoClipList::AddedInBackground added = {}) {
        clipList_->appendURLsInBackground(urls, true, address, std::move(added));
    }
    // A panel's choice: listed in the background, then added as appendNewSourceClipsWithURLArray adds them.
    void appendNewSourceClipsInBackground(const QList<QUrl>& urls) { clipList_->appendURLsInBackground(urls, false); }

    // Clip loading and thumbnails (XQVanoClipLoading).
    XQVanoClipLoading& clipLoading() { return *clipLoading_; }
    void openClipAndGenerateThumb(const XQVanoSourceClipItemPtr& clip) { clipLoading_->openClipAndGenerateThumb(clip); }
    void recomputeThumbnails() { clipLoading_->recomputeThumbnails(clipList_->clips()); }
    ThumbColorTarget thumbColorTarget() const { return clipLoading_->target(); }
    // The settings pane's target colour changed: a different target redraws every thumbnail.
    void targetColorDidChange(const ThumbColorTarget& target) {
        if (clipLoading_->setTarget(target)) recomputeThumbnails();
    }
    static QString pathDescriptionForClipItem(const XQVKClipItemPtr& item) {
        return XQVanoClipLoading::pathDescriptionForClipItem(item);
    }
    static QString pathDetailsForClipItem(const XQVKClipItemPtr& item) {
        return XQVanoClipLoading::pathDetailsForClipItem(item);
    }
    static QString audioDescriptionForMovieReader(const XQVKMovieReaderPtr& reader) {
        return XQVanoClipLoading::audioDescriptionForMovieReader(reader);
    }
    static QString videoDescriptionForMovieReader(const XQVKMovieReaderPtr& reader) {
        return XQVanoClipLoading::videoDescriptionForMovieReader(reader);
    }

    // The info ribbon (XQVanoInfoRibbon).
    XQVanoInfoRibbon& infoRibbon() { return *infoRibbon_; }
    QString infoRibbonText() const { return infoRibbon_->text(); }
    void setInfoRibbonText(const QString& text) { infoRibbon_->setText(text); }
    const std::function<void()>& infoRibbonAction() const { return infoRibbon_->action(); }
    void setInfoRibbonAction(std::function<void()> action) { infoRibbon_->setAction(std::move(action)); }
    void performInfoRibbonAction() { infoRibbon_->performAction(); }
    using RibbonAnimationRunner = XQVanoInfoRibbon::AnimationRunner;
    void setInfoRibbonAnimationRunner(RibbonAnimationRunner runner) {
        infoRibbon_->setAnimationRunner(std::move(runner));
    }

    // The sidebar: the batch settings first, the progress list last.
    enum class SidebarTab { batchSettings = 0, progress = 1 };
    SidebarTab selectedSidebarTab() const { return selectedSidebarTab_; }
    void showBatchSettingsSidebarTab();
    void showProgressSidebarTab();
    // Failed entries show their errors in the progress list.
    void showBatchErrors() { showProgressSidebarTab(); }
    // The window's progress entries that carry an error, in list order; it follows the entries and their errors.
    Platform::ArrayController& batchErrorsController() { return batchErrorsController_; }

    // The settings pane's two starts: a copy of all the clips in list order, or the flagged ones in the arranged
    // order (the selection plays no part).
    void startBatchForAllClipsWithSettings(const XQVanoBatchSettingsPtr& settings);
    void startBatchForSelectedClipsWithSettings(const XQVanoBatchSettingsPtr& settings);

    // The settings pane the window shows, made once when the window's settings tab loads (null before): its
    // alerts, defaults, history and two batch starts are the window's. It always sees the window's clips, and its
    // target colour is the thumbnails' colour target from the start.
    // Makes the pane's overlay editor, a window of the widgets; without one the pane opens none. Set before the
    // pane is loaded.
    void setOverlayEditorFactory(std::function<std::unique_ptr<XQVanoOverlayEditor>()> factory) {
        overlayEditorFactory_ = std::move(factory);
    }
    XQVanoBatchSettingsController& loadBatchSettingsPane();
    XQVanoBatchSettingsController* batchSettingsPane() const { return batchSettingsPane_.get(); }

    // The window's conversions, their progress and status text; and the start of batches into them.
    XQVanoConversionScheduler& scheduler() { return *scheduler_; }
    XQVanoBatchStarter& batchStarter() { return *batchStarter_; }

    // ---- Clip operations, keys and menu validation ----

    // Each operation acts on the clips given (the context menu's) or, in its selection form, on the selected
    // clips. Changes are undoable, one undo step per user event.
    static inline const QString toggleFlagActionName = QStringLiteral("Toggle Flag");
    static inline const QString toggleFlagsActionName = QStringLiteral("Toggle Flags");
    static inline const QString clearInOutPointsActionName = QStringLiteral("Clear In/Out Points");
    static inline const QString joinedSelectedClipsActionName = QStringLiteral("Joined Selected Clips");
    static inline const QString separateJoinedClipActionName = QStringLiteral("Separate Joined Clip");
    // Muxed clips whose time stamps (90 kHz) lie closer than this from one file's last to the next one's first
    // join as one span; others join as a timeline.
    static constexpr uint64_t maximumSpanGap = 40000;

    // The operations (XQVanoClipOperations).
    XQVanoClipOperations& clipOperations() { return *clipOperations_; }
    // The selected clips, in arranged order.
    QList<XQVanoSourceClipItemPtr> selectedClips() const { return clipOperations_->selectedClips(); }
    QList<XQVanoSourceClipItemPtr> flaggedClips() const { return clipOperations_->flaggedClips(); }
    bool hasFlaggedClip() const { return clipOperations_->hasFlaggedClip(); }
    void flagClipsForClipArray(const QList<XQVanoSourceClipItemPtr>& clips) {
        clipOperations_->flagClipsForClipArray(clips);
    }
    void flagClip() { flagClipsForClipArray(selectedClips()); }
    // Clips without an in or out point are left alone.
    void clearTrimsForClipArray(const QList<XQVanoSourceClipItemPtr>& clips) {
        clipOperations_->clearTrimsForClipArray(clips);
    }
    // At least two opened clips of exactly one clip kind with the same video and sound and duration timescale.
    static bool canClipsBeJoined(const QList<XQVanoSourceClipItemPtr>& clips) {
        return XQVanoClipOperations::canClipsBeJoined(clips);
    }
    static bool areClipsJoined(const QList<XQVanoSourceClipItemPtr>& clips) {
        return XQVanoClipOperations::areClipsJoined(clips);
    }
    // Callers offer it only when canClipsBeJoined(): one spanned clip when the files are muxed and their time
    // stamps continue, else a timeline in the given order; either takes the first given clip's place.
    void joinClipsForClipArray(const QList<XQVanoSourceClipItemPtr>& clips) {
        clipOperations_->joinClipsForClipArray(clips);
    }
    void joinSelectedClips() { joinClipsForClipArray(selectedClips()); }
    // The joined clips among them come back as their parts at their place; others are passed over.
    void separateJoinedClipForClipArray(const QList<XQVanoSourceClipItemPtr>& clips) {
        clipOperations_->separateJoinedClipForClipArray(clips);
    }
    void separateJoinedClip() { separateJoinedClipForClipArray(selectedClips()); }
    // The clip collections' context menu, in its order: the selected clips are its targets, or the clip under
    // the pointer alone when it is not among them; building it changes no selection. Its items belong to the
    // parent and do nothing once this controller is gone.
    QList<QAction*> clipMenuItemsForItem(const Platform::ObjectPtr& item, QObject* parent) {
        return clipOperations_->clipMenuItemsForItem(item, parent);
    }
    // The file manager shows the clips' files; what has gone is left to it.
    void showInFinderForClipArray(const QList<XQVanoSourceClipItemPtr>& clips) {
        clipOperations_->showInFinderForClipArray(clips);
    }
    void showInFinder() { showInFinderForClipArray(selectedClips()); }
    // The desktop's unless set; not owned, it outlives the window.
    void setWorkspace(TLVSystemServicesInjection::SystemWorkspace* workspace) {
        clipOperations_->setWorkspace(workspace);
    }
    TLVSystemServicesInjection::SystemWorkspace& workspace() const { return clipOperations_->workspace(); }

    // A key pressed over the clips: Backspace or Delete removes the selection and takes the key (true);
    // Ctrl+A selects every clip and, as every other key, goes on (false); the arrows move a single selection
    // to the clip before or after it and take the key.
    bool keyDown(const QKeyEvent& event) { return clipOperations_->keyDown(event); }
    bool moveSelectionBy(int step) { return clipOperations_->moveSelectionBy(step); }
    void selectAll() { clipOperations_->selectAll(); }
    // "Add files...": files and folders from the file picker, added at the end.
    void openFile() { clipOperations_->openFile(); }
    // Whether a window command may run now. The item names its command by its object name and may carry the
    // three validation flags; the view switch also gets the title of where it leads.
    bool validateMenuItem(QAction& item) { return clipOperations_->validateMenuItem(item); }

    // ---- Presets and features ----

    // Shows the save sheet, the preset manager and the feature sheet; the window's widgets give it. Without it the
    // three commands show nothing.
    void setPresetSheets(std::shared_ptr<XQVanoPresetSheetsPort> sheets) { presetSheets_ = std::move(sheets); }
    bool canShowPresetSheets() const { return presetSheets_ && batchSettingsPane_; }
    // Ends the editing of the window's field being edited, which hands its value on; the window's widgets give it.
    void setEditingEnder(std::function<void()> ender) { editingEnder_ = std::move(ender); }
    // Runs before a save and a batch start read the pane's settings, so that a value being typed counts.
    void endEditing();
    // Save Preset: settings taken from a user preset are written over it in place; those of a built-in preset
    // (proposed as "%@ (modified)") or of Custom go through the save sheet as a new preset.
    void savePreset();
    // The save sheet's buttons: the sheet ends with -1002 for "Save", which stores a new preset named presetName,
    // and with 0 for any other title, which stores nothing.
    void closeSavePanel(const QString& senderTitle);
    // The preset manager as a sheet; whenever it ends, the presets are read again.
    void managePresets();
    // The feature sheet over the pane's nine section flags; its confirmation sets them.
    void showLibrary();

    // ---- Automation: another program's request to add clips and convert them ----

    // Adds the clips as appendNewSourceClipsWithURLArray does, then starts a batch of separate clips (read again
    // by the batch's reader, those that cannot be read left out) with the preset's settings into the folder,
    // and shows the progress tab. An unknown preset, or no clip under the URLs, is an alert and converts nothing;
    // the alert names the address (its text) that asked.
    void appendNewSourceClipsWithURLArrayAndTriggerTranscodeWithPresetToDestination(
        const QList<QUrl>& urls, const QString& preset, const QUrl& destinationFolder,
        const QString& address = QString()) {
        automation_->appendNewSourceClipsWithURLArrayAndTriggerTranscodeWithPresetToDestination(
            urls, preset, destinationFolder, address);
    }

signals:
    void presetNameChanged(const QString& name);
    void infoRibbonVisibleContraintChanged(qreal constant);
    void viewModeChanged(bool thumbView);
    // After "Close Window": the window goes from the screen.
    void windowHideRequested();
    // The collections show the arranged index.
    void scrollToDisplayIndex(qsizetype index);
    // Clips were added: the drop prompt fades out and leaves the window.
    void dragPromptFadeRequested();
    void infoRibbonTextChanged(const QString& text);
    void selectedSidebarTabChanged(XQVanoWindowController::SidebarTab tab);

private:
    XQVanoWindowPorts ports_;
    Platform::UndoManager undoManager_;
    XQVanoToolbar toolbar_{{XQVanoToolbar::flexibleSpaceItemIdentifier, toolbarCenteredItemIdentifier,
                            XQVanoToolbar::flexibleSpaceItemIdentifier}};
    std::shared_ptr<XQVanoExecutor> thumbnailQueue_;
    std::shared_ptr<XQVanoExecutor> workQueue_;
    Platform::ObjectList previewWindows_;
    Platform::ObjectList metaWindows_;
    QString presetName_ = QStringLiteral("");
    std::unique_ptr<XQVanoTimer> popClipAndProcessTimer_;

    void setUpClipList();
    void tearDown();
    void showUpdateNotice();
    void openClipWindows(XQVanoClipWindowController::Kind kind);

    Platform::UserDefaults* defaults_ = nullptr;
    XQVanoWindowApplicationDelegate* applicationDelegate_ = nullptr;
    XQVanoClipWindowFactory previewWindowFactory_;
    XQVanoClipWindowFactory metadataWindowFactory_;
    std::function<std::unique_ptr<XQVanoOverlayEditor>()> overlayEditorFactory_;
    bool isThumbView_ = false;
    bool tornDown_ = false;
    SidebarTab selectedSidebarTab_ = SidebarTab::batchSettings;
    Platform::ArrayController batchErrorsController_;
    void setUpBatchErrors();
    QMetaObject::Connection updateObservation_;
    std::list<std::unique_ptr<XQVanoTimer>> ribbonClearTimers_;

    std::shared_ptr<XQVanoPresetSheetsPort> presetSheets_;
    std::function<void()> editingEnder_;
    bool savePanelShown_ = false;
    void savePanelDidEnd(int returnCode);
    void storePreset(XQVanoBatchPreset& preset, const XQVanoBatchSettings& settings, bool withName);

    std::unique_ptr<XQVanoConversionScheduler> scheduler_;
    std::unique_ptr<XQVanoBatchStarter> batchStarter_;
    std::unique_ptr<XQVanoInfoRibbon> infoRibbon_;
    std::unique_ptr<XQVanoClipLoading> clipLoading_;
    std::unique_ptr<XQVanoClipList> clipList_;
    std::unique_ptr<XQVanoClipOperations> clipOperations_;
    std::unique_ptr<XQVanoWindowAutomation> automation_;
    // Last: it goes first, before the history and the clip list it follows.
    std::unique_ptr<XQVanoBatchSettingsController> batchSettingsPane_;
};
