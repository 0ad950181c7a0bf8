// The main window's controller, without its widgets: what it sets up when made (its queues, lists and the
// one-second scheduling timer, the process's limit on running conversions) and when its window has loaded.
// The clip list, batches, scheduling and progress build on this. Main thread only.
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
#include "Vano/MainWindow/Core/XQVanoConversionScheduler.h"
#include "Vano/MainWindow/Core/XQVanoConversionSlots.h"
#include "Vano/MainWindow/Core/XQVanoWindowCompanions.h"
#include "Vano/MainWindow/Core/XQVanoWindowPorts.h"
#include "Vano/Pipeline/XQVanoFileConverter.h"
#include "Vano/Pipeline/XQVanoSourceClipItem.h"

namespace Platform {
class UserDefaults;
}
namespace TLVSystemServicesInjection {
class SystemWorkspace;
}
class QAction;
class QKeyEvent;

class XQVanoWindowController : public QObject {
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

    // Opening clips and drawing thumbnails, one at a time.
    const std::shared_ptr<XQVanoExecutor>& thumbnailQueue() const { return thumbnailQueue_; }
    // Running conversions, side by side up to the limit.
    const std::shared_ptr<XQVanoExecutor>& workQueue() const { return workQueue_; }

    QList<XQVanoSourceClipItemPtr>& sourceClips() { return sourceClips_; }
    Platform::ObjectList& previewWindows() { return previewWindows_; }
    Platform::ObjectList& metaWindows() { return metaWindows_; }
    // The scheduler's progress entries: conversions and other entries, in the order they were added.
    XQVanoConversionScheduler::Entries enqueuedFileConverters() const { return scheduler_->enqueuedFileConverters(); }

    QString presetName() const { return presetName_; }
    void setPresetName(const QString& name);
    qreal infoRibbonVisibleContraint() const { return infoRibbonVisibleContraint_; }
    void setInfoRibbonVisibleContraint(qreal constant);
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
    static inline const QString disableSpanDetectionKey = QStringLiteral("disableSpanDetection");
    // Posted on the default centre, with no object, after cancel, pause and resume (by the scheduler).
    static inline const QString& statusChangesNotification = XQVanoConversionScheduler::statusChangesNotification;
    // The thumbnail colour target: three colour codes, all 0 until first set.
    struct ThumbColorTarget {
        int32_t primaries = 0;
        int32_t transfer = 0;
        int32_t matrix = 0;
        bool operator==(const ThumbColorTarget&) const = default;
    };
    // Draws the clip's first frame in the target and calls `done` once, on any thread, with the image or a null
    // image; without a picture it returns false and calls nothing. Runs on the thumbnail queue.
    using ThumbnailDrawer = std::function<bool(const XQVKMovieReaderPtr& reader, const ThumbColorTarget& target,
                                               std::function<void(const QImage& image)> done)>;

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
        metadataSheet_ = std::move(sheet);
    }
    // The key table of those commands; the kit's unless set. It outlives the window.
    void setMetadataLookup(const XQMetadataLookupHelper* lookup) { metadataLookup_ = lookup; }
    // The kit's thumbnail generator unless set; set before the first clip is opened.
    void setThumbnailDrawer(ThumbnailDrawer drawer) { clipLoader_->drawer = std::move(drawer); }

    // Edits and arranges sourceClips and holds the selection; the two clip collections show its arranged
    // objects.
    Platform::ArrayController& sourceArrayController() { return sourceArrayController_; }

    // The window has loaded: the remembered view mode (the list when none is remembered) and the update notice.
    void windowDidLoad();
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

    // ---- Metadata for many clips ----

    static inline const QString addMetadataActionName = QStringLiteral("Add Metadata");
    // The add-metadata sheet without a container (every writable key offered); when it ends with Add, its value
    // under its key goes into every clip of the list, or into the flagged clips in shown order.
    void setGlobalMetadata();
    void setGlobalMetadataForFlagged();
    // One undo step: each clip's collection of the common key holds copies of the items (items of its own) in
    // place of what it held, its override cleared and the collection shown. Undo puts back exactly what each clip
    // had. No items: nothing changes and nothing is recorded.
    void replaceMetadataItems(const std::vector<XQMetadataItemPtr>& items, const QString& commonKey,
                              const QList<XQVanoSourceClipItemPtr>& clips);

    // Removes the selected clips.
    void removeClip();
    // Undoable removal; clips not in the list are passed over.
    void removeClipsInArray(const QList<XQVanoSourceClipItemPtr>& clips);
    // Adds the clips found under the URLs at the end, with span detection unless "disableSpanDetection" is set.
    QList<XQVKClipItemPtr> appendNewSourceClipsWithURLArray(const QList<QUrl>& urls);
    // Adds them at the arranged index (Platform::NotFound: at the end), sorted by path, exact sound-only items
    // left out; one undo step. Returns the added clip items.
    QList<XQVKClipItemPtr> insertNewSourceClipsWithURLArray(const QList<QUrl>& urls, qsizetype index, bool findSpans);
    XQVanoSourceClipItemPtr addNewSourceClip(const XQVanoSourceClipItemPtr& clip, qsizetype index);
    // Undoable add; inserted at the indexes when there are as many as clips, else appended.
    void addClipsInArray(const QList<XQVanoSourceClipItemPtr>& clips, const Platform::IndexSet& indexes);
    // What the user dropped or chose: appended as above; when no clip comes of it, the user is told so.
    QList<XQVKClipItemPtr> appendUserChosenURLs(const QList<QUrl>& urls);

    // Opens the clip on the thumbnail queue: its facts and texts, then its thumbnail. A clip that failed is not
    // opened again; a loaded one only gets a new thumbnail.
    void openClipAndGenerateThumb(const XQVanoSourceClipItemPtr& clip);
    // Opens every clip again, which redraws the loaded ones' thumbnails in the current target.
    void recomputeThumbnails();
    ThumbColorTarget thumbColorTarget() const { return thumbColorTarget_; }
    // The settings pane's target colour changed: a different target redraws every thumbnail.
    void targetColorDidChange(const ThumbColorTarget& target);

    // The texts of a clip for the list and the information view.
    static QString pathDescriptionForClipItem(const XQVKClipItemPtr& item);
    static QString pathDetailsForClipItem(const XQVKClipItemPtr& item);
    static QString audioDescriptionForMovieReader(const XQVKMovieReaderPtr& reader);
    static QString videoDescriptionForMovieReader(const XQVKMovieReaderPtr& reader);

    // The info ribbon's text and what a click on it does. A text slides the ribbon in with that text; none or
    // the empty text slides it out, and the old text stays until it is out of sight.
    QString infoRibbonText() const { return infoRibbonText_; }
    void setInfoRibbonText(const QString& text);
    const std::function<void()>& infoRibbonAction() const { return infoRibbonAction_; }
    void setInfoRibbonAction(std::function<void()> action) { infoRibbonAction_ = std::move(action); }
    // The ribbon was clicked: runs the action, if one is set.
    void performInfoRibbonAction();
    // Moves the ribbon: applies the changes and calls the completion at the end of the run (the clip views'
    // animation routine); at once unless set.
    using RibbonAnimationRunner =
        std::function<void(double duration, const std::function<void()>& changes, std::function<void()> completion)>;
    void setInfoRibbonAnimationRunner(RibbonAnimationRunner runner) { ribbonAnimation_ = std::move(runner); }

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

    // The selected clips, in arranged order.
    QList<XQVanoSourceClipItemPtr> selectedClips() const;
    // The flagged clips in the order the list shows them.
    QList<XQVanoSourceClipItemPtr> flaggedClips() const;
    bool hasFlaggedClip() const { return !flaggedClips().isEmpty(); }
    void flagClipsForClipArray(const QList<XQVanoSourceClipItemPtr>& clips);
    void flagClip() { flagClipsForClipArray(selectedClips()); }
    // Clips without an in or out point are left alone.
    void clearTrimsForClipArray(const QList<XQVanoSourceClipItemPtr>& clips);
    // At least two opened clips of exactly one clip kind with the same video and sound and duration timescale.
    static bool canClipsBeJoined(const QList<XQVanoSourceClipItemPtr>& clips);
    static bool areClipsJoined(const QList<XQVanoSourceClipItemPtr>& clips);
    // Callers offer it only when canClipsBeJoined(): one spanned clip when the files are muxed and their time
    // stamps continue, else a timeline in the given order; either takes the first given clip's place.
    void joinClipsForClipArray(const QList<XQVanoSourceClipItemPtr>& clips);
    void joinSelectedClips() { joinClipsForClipArray(selectedClips()); }
    // The joined clips among them come back as their parts at their place; others are passed over.
    void separateJoinedClipForClipArray(const QList<XQVanoSourceClipItemPtr>& clips);
    void separateJoinedClip() { separateJoinedClipForClipArray(selectedClips()); }
    // The clip collections' context menu, in its order: the selected clips are its targets, or the clip under
    // the pointer alone when it is not among them; building it changes no selection. Its items belong to the
    // parent and do nothing once this controller is gone.
    QList<QAction*> clipMenuItemsForItem(const Platform::ObjectPtr& item, QObject* parent);
    // The file manager shows the clips' files; what has gone is left to it.
    void showInFinderForClipArray(const QList<XQVanoSourceClipItemPtr>& clips);
    void showInFinder() { showInFinderForClipArray(selectedClips()); }
    // The desktop's unless set; not owned, it outlives the window.
    void setWorkspace(TLVSystemServicesInjection::SystemWorkspace* workspace) { workspace_ = workspace; }
    TLVSystemServicesInjection::SystemWorkspace& workspace() const;

    // A key pressed over the clips: Backspace or Delete removes the selection and takes the key (true);
    // Ctrl+A selects every clip and, as every other key, goes on (false); the arrows move a single selection
    // to the clip before or after it and take the key.
    bool keyDown(const QKeyEvent& event);
    bool moveSelectionBy(int step);
    void selectAll();
    // "Add files...": files and folders from the file picker, added at the end.
    void openFile();
    // Whether a window command may run now. The item names its command by its object name and may carry the
    // three validation flags; the view switch also gets the title of where it leads.
    bool validateMenuItem(QAction& item);

    // ---- Automation: another program's request to add clips and convert them ----

    // Adds the clips as appendNewSourceClipsWithURLArray does, then starts a batch of separate clips (read again
    // by the batch's reader, those that cannot be read left out) with the preset's settings into the folder,
    // and shows the progress tab. An unknown preset, or no clip under the URLs, is an alert and converts nothing.
    void appendNewSourceClipsWithURLArrayAndTriggerTranscodeWithPresetToDestination(const QList<QUrl>& urls,
                                                                                    const QString& preset,
                                                                                    const QUrl& destinationFolder);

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
    std::shared_ptr<XQVanoExecutor> thumbnailQueue_;
    std::shared_ptr<XQVanoExecutor> workQueue_;
    QList<XQVanoSourceClipItemPtr> sourceClips_;
    Platform::ObjectList previewWindows_;
    Platform::ObjectList metaWindows_;
    QString presetName_ = QStringLiteral("");
    qreal infoRibbonVisibleContraint_ = 0;
    std::unique_ptr<XQVanoTimer> popClipAndProcessTimer_;

    // What the thumbnail queue's work shares with the controller, which may go before that work ends.
    struct ClipLoader {
        std::atomic<bool> dropped{false};
        ThumbnailDrawer drawer;
    };
    void setUpClipList();
    void tearDown();
    void showUpdateNotice();
    void openClipWindows(XQVanoClipWindowController::Kind kind);
    void beginGlobalMetadataSheet(bool flaggedOnly);
    const XQMetadataLookupHelper& metadataLookup() const;

    Platform::UserDefaults* defaults_ = nullptr;
    XQVanoWindowApplicationDelegate* applicationDelegate_ = nullptr;
    XQVanoClipWindowFactory previewWindowFactory_;
    XQVanoClipWindowFactory metadataWindowFactory_;
    std::shared_ptr<XQVanoGlobalMetadataSheetPort> metadataSheet_;
    const XQMetadataLookupHelper* metadataLookup_ = nullptr;
    Platform::ArrayController sourceArrayController_;
    bool isThumbView_ = false;
    bool tornDown_ = false;
    ThumbColorTarget thumbColorTarget_;
    std::shared_ptr<ClipLoader> clipLoader_;
    QString infoRibbonText_;
    std::function<void()> infoRibbonAction_;
    RibbonAnimationRunner ribbonAnimation_;
    // Counts the ribbon's runs: only the last one's end may clear the text.
    quint64 ribbonRuns_ = 0;
    SidebarTab selectedSidebarTab_ = SidebarTab::batchSettings;
    Platform::ArrayController batchErrorsController_;
    void setUpBatchErrors();
    QMetaObject::Connection updateObservation_;
    std::list<std::unique_ptr<XQVanoTimer>> ribbonClearTimers_;

    TLVSystemServicesInjection::SystemWorkspace* workspace_ = nullptr;

    std::unique_ptr<XQVanoConversionScheduler> scheduler_;
    std::unique_ptr<XQVanoBatchStarter> batchStarter_;
};
