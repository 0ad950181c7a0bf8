/*
 * Builds one QAction per command, ties it to an operation and lays the actions out in menus.
 * Triggering an action runs its operation and then queues a validation, which asks the controller
 * about each action in turn. Changes to the clip list or the batch entries also queue an
 * observation pass, which connects the notify signals of new objects to that same validation. Two
 * flags merge a burst of changes into one queued call of each kind. The controller is held weakly:
 * validation and observation do nothing once it has gone.
 */
#include "Vano/MainWindow/Core/XQVanoWindowActions.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QSet>
#include <initializer_list>
#include <utility>

#include "Platform/Dispatch.h"
#include "Vano/MainWindow/Core/XQVanoMenuItemValidation.h"
#include "Vano/MainWindow/Core/XQVanoWindowController.h"

namespace {

// The context must stay the one the translations are filed under; a text without a translation
// comes back unchanged.
QString actionText(const char* text) { return QCoreApplication::translate("XQVanoWindowActions", text); }

// The properties of a clip that decide whether commands are enabled: flags for a batch of flagged clips, the
// facts of the join test.
const std::initializer_list<const char*> observedClipProperties = {"flagged", "videoDetails", "audioDetails",
                                                                   "movieDuration", "clipitem"};
// And those of a batch entry.
const std::initializer_list<const char*> observedEntryProperties = {"status"};

}  // namespace

XQVanoWindowActions::XQVanoWindowActions(XQVanoWindowController& controller, QObject* parent)
    : QObject(parent), controller_(&controller) {
    using Controller = XQVanoWindowController;
    // Turns a controller method into a function that looks at the weak pointer at each trigger, so
    // an action that outlives the controller does nothing.
    const auto call = [this](void (Controller::*operation)()) {
        return [this, operation] {
            if (controller_) (controller_.data()->*operation)();
        };
    };

    QAction* addFiles = make(openFile, actionText("Add files..."), call(&Controller::openFile));
    addFiles->setShortcut(QKeySequence::Open);
    // The menu's starts are the settings pane's, as its buttons: the same LUT question before a batch.
    const auto paneStart = [this](void (XQVanoBatchSettingsController::*start)()) {
        return [this, start] {
            // Looked up at each trigger, not once here: the pane is null until the window loads
            // it, and until then the start does nothing.
            XQVanoBatchSettingsController* pane = controller_ ? controller_->batchSettingsPane() : nullptr;
            if (pane) (pane->*start)();
        };
    };
    startBatchForSelectedClips_ = paneStart(&XQVanoBatchSettingsController::startBatchForSelectedClips);
    startBatchForAllClips_ = paneStart(&XQVanoBatchSettingsController::startBatchForAllClips);
    // The action reads the member when it is triggered. Handing it the function itself would fix
    // today's start in the action, and setStartBatchHandlers() would have no effect.
    QAction* convertSelected = make(startBatchForSelectedClips, actionText("Convert Selected"), [this] {
        if (startBatchForSelectedClips_) startBatchForSelectedClips_();
    });
    QAction* convertAll = make(startBatchForAllClips, actionText("Convert All"), [this] {
        if (startBatchForAllClips_) startBatchForAllClips_();
    });
    // Delete, Backspace and Ctrl+A reach the controller from the clip views as keys (keyDown), so that the
    // key still goes on where it should: these two carry no shortcut of their own.
    QAction* selectEverything = make(selectAll, actionText("Select All"), call(&Controller::selectAll));
    QAction* remove = make(removeClip, actionText("Remove Clips"), call(&Controller::removeClip));
    XQVanoMenuItemValidation::setNeedsClipSelected(*remove, true);

    QAction* flag = make(flagClip, actionText("Toggle Flags"), call(&Controller::flagClip));
    XQVanoMenuItemValidation::setNeedsClipSelected(*flag, true);
    QAction* join = make(joinSelectedClips, actionText("Join Clips"), call(&Controller::joinSelectedClips));
    join->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    XQVanoMenuItemValidation::setNeedsClipSelected(*join, true);
    XQVanoMenuItemValidation::setCanJoinSelected(*join, true);
    QAction* separate =
        make(separateJoinedClip, actionText("Split Joined Clips"), call(&Controller::separateJoinedClip));
    separate->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J));
    XQVanoMenuItemValidation::setNeedsClipSelected(*separate, true);
    XQVanoMenuItemValidation::setNeedsJoinSelected(*separate, true);
    QAction* reveal = make(showInFinder, actionText("Show in Finder..."), call(&Controller::showInFinder));
    XQVanoMenuItemValidation::setNeedsClipSelected(*reveal, true);
    QAction* preview = make(openPreview, actionText("Preview"), call(&Controller::openPreview));
    XQVanoMenuItemValidation::setNeedsClipSelected(*preview, true);
    QAction* metadata = make(openMetadata, actionText("Metadata"), call(&Controller::openMetadata));
    XQVanoMenuItemValidation::setNeedsClipSelected(*metadata, true);
    QAction* metadataForAll =
        make(setGlobalMetadata, actionText("Add Metadata to All Clips..."), call(&Controller::setGlobalMetadata));
    QAction* metadataForFlagged = make(setGlobalMetadataForFlagged, actionText("Add Metadata to Flagged Clips..."),
                                       call(&Controller::setGlobalMetadataForFlagged));

    QAction* switchView =
        make(switchClipListVsThumb, actionText("Switch To Thumbnail View"), call(&Controller::switchClipListVsThumb));

    QAction* pause = make(pauseConverters, actionText("Pause Conversions"), call(&Controller::pauseConverters));
    QAction* resume = make(resumeConverters, actionText("Resume Conversions"), call(&Controller::resumeConverters));
    QAction* cancel = make(cancelConverters, actionText("Cancel Conversions"), call(&Controller::cancelConverters));
    QAction* clear =
        make(clearBatchProgress, actionText(clearBatchProgressTitle), call(&Controller::clearBatchProgress));

    QAction* save = make(savePreset, actionText("Save Preset..."), call(&Controller::savePreset));
    save->setShortcut(QKeySequence::Save);
    QAction* manage = make(managePresets, actionText("Manage Presets..."), call(&Controller::managePresets));
    QAction* library = make(showLibrary, actionText("Add Options..."), call(&Controller::showLibrary));

    // The order here is also the order of actions(). An action made above but not listed here is
    // still validated and found by action(), yet appears in neither menus() nor actions().
    menus_ = {
        {actionText("File"), {addFiles, nullptr, convertSelected, convertAll, nullptr, save, manage}},
        {actionText("Edit"), {selectEverything, remove}},
        {actionText("Clip"),
         {flag, nullptr, join, separate, nullptr, reveal, nullptr, preview, metadata, metadataForAll,
          metadataForFlagged}},
        {actionText("View"), {switchView, nullptr, library}},
        {actionText("Conversions"), {pause, resume, cancel, nullptr, clear}},
    };

    Platform::ArrayController& clips = controller.sourceArrayController();
    // A change of content can bring objects not yet observed, so it queues an observation pass,
    // which queues a validation too. A new arrangement or selection concerns the same clips and
    // needs the validation alone; the scheduler's signals below are divided in the same way.
    connect(&clips, &Platform::ArrayController::contentChanged, this, &XQVanoWindowActions::scheduleObservation);
    connect(&clips, &Platform::ArrayController::arrangedObjectsChanged, this, &XQVanoWindowActions::scheduleValidation);
    connect(&clips, &Platform::ArrayController::selectionIndexesChanged, this,
            &XQVanoWindowActions::scheduleValidation);
    connect(&controller, &XQVanoWindowController::viewModeChanged, this, &XQVanoWindowActions::scheduleValidation);
    XQVanoConversionScheduler& scheduler = controller.scheduler();
    connect(&scheduler, &XQVanoConversionScheduler::entriesAdded, this, &XQVanoWindowActions::scheduleObservation);
    connect(&scheduler, &XQVanoConversionScheduler::entriesRemoved, this, &XQVanoWindowActions::scheduleObservation);
    connect(&scheduler, &XQVanoConversionScheduler::progressChanged, this, &XQVanoWindowActions::scheduleValidation);
    statusObservation_ = Platform::ScopedObservation(Platform::NotificationCenter::defaultCenter().addObserver(
        XQVanoWindowController::statusChangesNotification, nullptr,
        [self = QPointer<XQVanoWindowActions>(this)](const auto&) {
            if (self) self->scheduleValidation();
        }));
    // Both run directly, so the actions have their right states as soon as the constructor
    // returns. If there are too many clips for one slice, the rest are observed from the event
    // loop.
    observeClipsAndEntries();
    validateActions();
}

// The observation members are destroyed before QObject's destructor deletes the actions, which are
// this object's children.
XQVanoWindowActions::~XQVanoWindowActions() = default;

// The object name set here is what action() searches by, so changing it later would hide the
// command from that lookup. The validation is queued after the operation has run and so sees its
// result.
QAction* XQVanoWindowActions::make(const QString& command, const QString& title, std::function<void()> run) {
    auto* item = new QAction(title, this);
    item->setObjectName(command);
    connect(item, &QAction::triggered, this, [this, run = std::move(run)] {
        run();
        // A command that changes nothing the actions observe (a reveal) needs no validation, others get theirs.
        scheduleValidation();
    });
    actions_.push_back(item);
    return item;
}

QAction* XQVanoWindowActions::action(const QString& command) const {
    for (QAction* item : actions_)
        if (item->objectName() == command) return item;
    return nullptr;
}

QList<QAction*> XQVanoWindowActions::actions() const {
    QList<QAction*> ordered;
    for (const Menu& menu : menus_)
        for (QAction* item : menu.actions)
            if (item) ordered.append(item);
    return ordered;
}

QList<XQVanoWindowActions::Menu> XQVanoWindowActions::menus() const { return menus_; }

// Replaces both starts at once. An empty function does not bring the pane's start back: its
// command then does nothing.
void XQVanoWindowActions::setStartBatchHandlers(std::function<void()> forSelectedClips,
                                                std::function<void()> forAllClips) {
    startBatchForSelectedClips_ = std::move(forSelectedClips);
    startBatchForAllClips_ = std::move(forAllClips);
}

void XQVanoWindowActions::validateActions() {
    // Cleared before anything else, so a change that comes while the controller is being asked
    // queues another validation. A direct call from a menu clears it too; a call already queued
    // then still runs, which costs only a repeated check.
    validationScheduled_ = false;
    if (!controller_) return;
    for (QAction* item : actions_) item->setEnabled(controller_->validateMenuItem(*item));
    // As the clip menu names it: one clip's flag, or several.
    if (QAction* flag = action(flagClip))
        flag->setText(controller_->sourceArrayController().selectionIndexes().count() == 1
                          ? actionText("Toggle Flag")
                          : actionText("Toggle Flags"));
}

void XQVanoWindowActions::scheduleValidation() {
    if (validationScheduled_) return;
    validationScheduled_ = true;
    // Queued even on the same thread, so it runs after the current handler returns: a thousand
    // changes in one turn post one call. Qt drops the call if this object is destroyed first.
    QMetaObject::invokeMethod(this, &XQVanoWindowActions::validateActions, Qt::QueuedConnection);
}

void XQVanoWindowActions::scheduleObservation() {
    scheduleValidation();
    if (observationScheduled_) return;
    observationScheduled_ = true;
    QMetaObject::invokeMethod(this, &XQVanoWindowActions::observeClipsAndEntries, Qt::QueuedConnection);
}

void XQVanoWindowActions::observeClipsAndEntries() {
    // Cleared first, since the scheduleObservation() calls below would otherwise return early and
    // the remaining objects would never get their turn.
    observationScheduled_ = false;
    if (!controller_) return;
    // What is to be observed: each clip's properties, each entry's status.
    QList<std::pair<QObject*, std::initializer_list<const char*>>> wanted;
    // The pair copies only a view of the property names; the array behind it lives as long as the
    // program.
    for (const XQVanoSourceClipItemPtr& clip : controller_->sourceClips())
        wanted.append({clip.get(), observedClipProperties});
    for (const auto& entry : controller_->enqueuedFileConverters())
        if (auto* object = dynamic_cast<QObject*>(entry.get())) wanted.append({object, observedEntryProperties});
    QSet<const QObject*> wantedObjects;
    wantedObjects.reserve(wanted.size());
    for (const auto& [object, properties] : std::as_const(wanted)) wantedObjects.insert(object);

    // Objects observed before keep their observations. The others' are ended and the new ones' made within a
    // slice of the turn, the rest at the next: thousands of clips added or removed at once hold the window no
    // longer than that.
    Platform::MainThreadSlice slice;
    // Nothing new is connected until the outdated observations are all ended; when the slice runs
    // out first, the next pass builds the wanted set afresh from the current lists.
    if (!observations_.endUnless([&wantedObjects](const QObject* object) { return wantedObjects.contains(object); },
                                 [&slice] { return slice.over(); }))
        return scheduleObservation();
    // The notify signals are found at run time as QMetaMethods, and connect() then wants the
    // receiver as one too. scheduleValidation() must therefore stay a slot with exactly this
    // signature, or the lookup gives no valid method.
    const QMetaMethod validate = metaObject()->method(metaObject()->indexOfSlot("scheduleValidation()"));
    for (const auto& [object, properties] : std::as_const(wanted)) {
        // This is how a later pass resumes: if a slice ended after 400 of 1000 new clips, the next
        // one skips those 400 and goes on with the 401st.
        if (observations_.contains(object)) continue;
        QList<QMetaObject::Connection>& connections = observations_.of(object);
        const QMetaObject* type = object->metaObject();
        for (const char* property : properties) {
            const int index = type->indexOfProperty(property);
            // A property the object lacks, or one without a notify signal, is passed over
            // silently, so a misspelt name in the lists above shows only as an action that does
            // not update.
            if (index < 0 || !type->property(index).hasNotifySignal()) continue;
            // Entries change their status on their converter's thread: the validation comes to the main thread.
            connections.append(connect(object, type->property(index).notifySignal(), this, validate));
        }
        // Tested after an object is connected, not before, so a pass that reaches a new object
        // observes at least one and the work always moves on. If it was the last one, the extra
        // pass finds nothing left to connect.
        if (slice.over()) return scheduleObservation();
    }
}
