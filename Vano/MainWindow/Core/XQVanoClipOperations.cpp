// What the user does to the clips of the list beyond adding and removing them: flags, in and out points, joins
// of several files into one clip and their separation, revealing the files; and the window's keys, select-all,
// "Add files..." and the rules by which its commands are enabled.
#include "Vano/MainWindow/Core/XQVanoClipOperations.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <algorithm>

#include "TLVSystemServicesInjection/System workspace/SystemWorkspace.h"
#include "Vano/MainWindow/Core/XQVanoBlockMenuItem.h"
#include "Vano/MainWindow/Core/XQVanoClipViews.h"
#include "Vano/MainWindow/Core/XQVanoMenuItemValidation.h"
#include "Vano/MainWindow/Core/XQVanoWindowActions.h"
#include "Vano/MainWindow/Core/XQVanoWindowController.h"
#include "Vano/Pipeline/XQVanoMetadataEdits.h"
#include "Vellorin_Server/JSONClipPreparseCoderWrapper.h"

namespace {

// Looks the text up under the window controller's translation context, so a text registered under
// another context would come out untranslated. With no translation found, Qt returns the text as
// given. The UTF-8 temporary lives until the call ends, which keeps its data pointer valid for the
// lookup.
QString operationsText(const QString& text) {
    return QCoreApplication::translate("XQVanoWindowController", text.toUtf8().constData());
}

// Backspace, where some keyboards label it Delete, and Delete itself.
bool isDeleteKey(const QKeyEvent& event) { return event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete; }

// Sets a clip's flag and records the step that sets it back, which records its own inverse when undone, so
// Redo has a step to run.
void setFlaggedUndoably(Platform::UndoManager& undo, const XQVanoSourceClipItemPtr& clip, bool flagged) {
    // Registered before the flag changes, because the step is given the flag's present value as
    // the one to go back to. In the other order undo would set the new value again.
    XQVanoClipFacts::registerFlagRestore(clip.get(), undo, clip->flagged());
    clip->setFlagged(flagged);
}

// Undo calls this same function with the old points, and that call registers the opposite step,
// which becomes Redo. For example, points at 2 s and 5 s are cleared to the infinities; undo sets
// 2 s and 5 s and records the infinities. The step holds the clip by shared pointer, so a clip
// removed from the list can still be restored, but the undo manager by reference.
void setTrimsUndoably(Platform::UndoManager& undo, const XQVanoSourceClipItemPtr& clip, const CMTime& start,
                      const CMTime& end) {
    // Both points are read before either setter runs, so the recorded step describes the clip as
    // it was before the change.
    const CMTime previousStart = clip->trimStart();
    const CMTime previousEnd = clip->trimEnd();
    undo.registerUndo(clip.get(), [&undo, clip, previousStart, previousEnd] {
        setTrimsUndoably(undo, clip, previousStart, previousEnd);
    });
    clip->setTrimStart(start);
    clip->setTrimEnd(end);
}

// Distance of two time stamps, whichever is larger, in whole ticks: near 2^33 a float keeps only 1,024-tick
// steps, which would blur the edge between a span and two separate recordings.
uint64_t timeStampDistance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

// Whether the clips, in path order, are files of one recording: all muxed, each starting where the last ended.
bool formContinuousSpan(const QList<XQVanoSourceClipItemPtr>& sorted) {
    // Once cleared this stays false, whatever the later clips look like. A true result therefore
    // means that each item is a muxed one, which the join relies on for its static casts. An empty
    // list would also give true; the join returns before asking in that case.
    bool continuous = true;
    std::optional<uint64_t> lastPTS;
    for (const XQVanoSourceClipItemPtr& clip : sorted) {
        auto muxed = std::dynamic_pointer_cast<XQVKMuxedClipItem>(clip->clipitem());
        if (!muxed) {
            continuous = false;
            continue;
        }
        // The first file has nothing before it to be measured against and just supplies the end
        // time for the next one. After that the distance counts in both directions: a file
        // starting 3,003 ticks before the last end measures the same as one starting 3,003 ticks
        // after it. A distance equal to the maximum gap already breaks the span.
        if (!lastPTS) {
            lastPTS = muxed->lastPTS();
        } else if (timeStampDistance(muxed->firstPTS(), *lastPTS) >= XQVanoWindowController::maximumSpanGap) {
            continuous = false;
        } else {
            lastPTS = muxed->lastPTS();
        }
    }
    return continuous;
}

// Where the list shows the clip (found by identity); NotFound when it does not.
qsizetype arrangedIndexOf(const Platform::ArrayController& list, const XQVanoSourceClipItem& clip) {
    // Objects that are not clips are passed over but still count as positions, so the result is an
    // index into the arranged list as a whole and can be used for inserting there.
    const Platform::ObjectList arranged = list.arrangedObjects();
    for (qsizetype position = 0; position < arranged.size(); ++position) {
        const auto candidate = std::dynamic_pointer_cast<XQVanoSourceClipItem>(arranged[position]);
        if (candidate && candidate->isEqual(clip)) return position;
    }
    return Platform::NotFound;
}

}  // namespace

// Fills the cache on the first request after a change; the constructor's two connections empty it
// again. An empty selection is cached as well, since an optional holding an empty list differs
// from an unset one.
QList<XQVanoSourceClipItemPtr> XQVanoClipOperations::selectedClips() const {
    if (!selectedClips_) {
        QList<XQVanoSourceClipItemPtr> clips;
        for (const Platform::ObjectPtr& object : window_.sourceArrayController().selectedObjects())
            if (auto clip = std::dynamic_pointer_cast<XQVanoSourceClipItem>(object)) clips.append(clip);
        selectedClips_ = std::move(clips);
    }
    return *selectedClips_;
}

void XQVanoClipOperations::flagClipsForClipArray(const QList<XQVanoSourceClipItemPtr>& clips) {
    // Without a step of its own the name would go to the step before.
    if (clips.isEmpty()) return;
    // Each clip is switched from its own state rather than set to a common one: a flagged and an
    // unflagged clip given together swap their flags.
    for (const XQVanoSourceClipItemPtr& clip : clips)
        if (clip) setFlaggedUndoably(window_.undoManager(), clip, !clip->flagged());
    window_.undoManager().setActionName(operationsText(clips.size() < 2
                                                           ? XQVanoWindowController::toggleFlagActionName
                                                           : XQVanoWindowController::toggleFlagsActionName));
}

void XQVanoClipOperations::clearTrimsForClipArray(const QList<XQVanoSourceClipItemPtr>& clips) {
    bool cleared = false;
    for (const XQVanoSourceClipItemPtr& clip : clips) {
        // Clips without in or out points record no step. If none has any, the name below is not
        // set either, as it would otherwise go to an earlier, unrelated step.
        if (!clip || !clip->trimEnabled()) continue;
        // A range from minus to plus infinity has no bound at either end, which is how both points
        // are taken away at once.
        setTrimsUndoably(window_.undoManager(), clip, kCMTimeNegativeInfinity, kCMTimePositiveInfinity);
        cleared = true;
    }
    if (cleared)
        window_.undoManager().setActionName(operationsText(XQVanoWindowController::clearInOutPointsActionName));
}

// Compares each clip with the first, which is enough because equality carries over between the
// rest. The first is also compared with itself, so its own missing texts make the whole answer
// false.
bool XQVanoClipOperations::canClipsBeJoined(const QList<XQVanoSourceClipItemPtr>& clips) {
    if (clips.size() < 2) return false;
    const XQVanoSourceClipItemPtr& reference = clips.first();
    if (!reference || !reference->clipitem()) return false;
    // The typeid of a dereferenced polymorphic object gives its actual class, so a muxed item and
    // a timeline item do not match although both are clip items. The texts are tested for null and
    // not for empty: opened clips that share an empty audio text can still be joined.
    const XQVKClipItem& referenceItem = *reference->clipitem();
    return std::ranges::all_of(clips, [&](const XQVanoSourceClipItemPtr& clip) {
        // Texts are set when a clip is opened: an unopened clip matches nothing, not even another unopened one.
        return clip && clip->clipitem() && typeid(*clip->clipitem()) == typeid(referenceItem) &&
               !clip->videoDetails().isNull() && clip->videoDetails() == reference->videoDetails() &&
               !clip->audioDetails().isNull() && clip->audioDetails() == reference->audioDetails() &&
               clip->movieDuration().timescale == reference->movieDuration().timescale;
    });
}

// One joined clip among many is enough, because the separation passes over the clips that are not
// joined.
bool XQVanoClipOperations::areClipsJoined(const QList<XQVanoSourceClipItemPtr>& clips) {
    return std::ranges::any_of(clips, [](const XQVanoSourceClipItemPtr& clip) { return clip && clip->isJoinedClip(); });
}

// Turns the clips into one at the place of the first one given. Files of one recording become a
// muxed item with further files attached; other clips become a timeline. Null clips and clips
// without an item are left out at the start and stay in the list.
void XQVanoClipOperations::joinClipsForClipArray(const QList<XQVanoSourceClipItemPtr>& clips) {
    QList<XQVanoSourceClipItemPtr> given;
    for (const XQVanoSourceClipItemPtr& clip : clips)
        if (clip && clip->clipitem()) given.append(clip);
    if (given.isEmpty()) return;
    // Two orders are kept: a span is built in path order, a timeline in the order the clips were
    // given. The comparison goes character by character, so "clip_10" comes before "clip_2", and
    // capitals come before small letters.
    QList<XQVanoSourceClipItemPtr> sorted = given;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a->clipURL().path().compare(b->clipURL().path(), Qt::CaseSensitive) < 0;
    });

    // Has to be found before the removals below, while the clip is still in the list. With A, B,
    // C, D shown and B and D joined, the index is 1, and the joined clip lands between A and C.
    const qsizetype index = arrangedIndexOf(window_.sourceArrayController(), *given.first());

    XQVKClipItemPtr joined;
    if (formContinuousSpan(sorted)) {
        // The first file's item, its own further files included, with the others' files after them.
        auto span = std::static_pointer_cast<XQVKMuxedClipItem>(sorted.first()->clipitem()->copy());
        // The joined item starts without an error, whatever the copy took over from the first
        // file's item.
        span->setError({});
        // Position 0 is removed from the list like the others but not added, since the span began
        // as a copy of its item. Working on a copy leaves the first clip's own item without the
        // added files, should undo bring that clip back.
        for (qsizetype position = 0; position < sorted.size(); ++position) {
            if (position > 0)
                span->addJoinClip(std::static_pointer_cast<XQVKMuxedClipItem>(sorted[position]->clipitem()));
            window_.removeClipsInArray({sorted[position]});
        }
        joined = span;
    } else {
        // A timeline can hold items of different kinds, so the clips that do not form one
        // recording go here, in the order they were given.
        auto timeline = std::make_shared<XQVKTimelineClipItem>();
        for (const XQVanoSourceClipItemPtr& clip : std::as_const(given)) {
            timeline->addSourceClipToTimeline(clip->clipitem());
            window_.removeClipsInArray({clip});
        }
        joined = timeline;
    }
    auto clip = std::make_shared<XQVanoSourceClipItem>();
    clip->setClipitem(joined);
    window_.addNewSourceClip(clip, index);
    // While an undo is running, the history keeps the name it has.
    if (!window_.undoManager().isUndoing())
        window_.undoManager().setActionName(operationsText(XQVanoWindowController::joinedSelectedClipsActionName));
}

// Takes each joined clip out of the list and puts its parts at the same place. Clips that are not
// joined are passed over, so a mixed selection may be given.
void XQVanoClipOperations::separateJoinedClipForClipArray(const QList<XQVanoSourceClipItemPtr>& clips) {
    bool separated = false;
    for (const XQVanoSourceClipItemPtr& joined : clips) {
        if (!joined || !joined->isJoinedClip()) continue;
        separated = true;
        // Looked up afresh for each joined clip, since separating the one before has shifted the
        // list, and before the removal, after which the clip could not be found.
        qsizetype index = arrangedIndexOf(window_.sourceArrayController(), *joined);
        window_.removeClipsInArray({joined});
        const XQVKClipItemPtr item = joined->clipitem();
        // A timeline holds its parts as items, which go straight into new clips. A muxed span
        // yields the addresses of its files instead, the first file before the joined ones, and
        // the window makes new clips from these.
        if (auto timeline = std::dynamic_pointer_cast<XQVKTimelineClipItem>(item)) {
            QList<QUrl> userSourceURLs;
            for (const XQVKClipItemPtr& part : timeline->sourceClips()) {
                // Several parts may come from one source; it is noted once among the recent
                // documents, in the order of first appearance.
                if (!userSourceURLs.contains(part->userSourceURL())) userSourceURLs.append(part->userSourceURL());
                auto clip = std::make_shared<XQVanoSourceClipItem>();
                clip->setClipitem(part);
                window_.addNewSourceClip(clip, index);
                // Moves on so that the parts keep their order: from index 2, three parts go to 2,
                // 3 and 4. NotFound is a marker and not a position, so counting it up would turn
                // it into a wrong index.
                if (index != Platform::NotFound) ++index;
            }
            if (window_.ports().recentDocuments)
                for (const QUrl& url : std::as_const(userSourceURLs))
                    window_.ports().recentDocuments->noteNewRecentDocumentURL(url);
        } else if (auto muxed = std::dynamic_pointer_cast<XQVKMuxedClipItem>(item)) {
            window_.insertNewSourceClipsWithURLArray(QList<QUrl>{muxed->clipURL()} + muxed->joinURLs(), index, false);
        }
    }
    if (separated && !window_.undoManager().isUndoing())
        window_.undoManager().setActionName(operationsText(XQVanoWindowController::separateJoinedClipActionName));
}

// Both signals are needed. The selected indexes can stay the same while the list under them
// changes: after a sort, index 0 may be another clip, and the cached one would be stale.
XQVanoClipOperations::XQVanoClipOperations(XQVanoWindowController& window) : window_(window) {
    Platform::ArrayController& clips = window_.sourceArrayController();
    const auto forget = [this] { selectedClips_.reset(); };
    selectionObservations_ = {QObject::connect(&clips, &Platform::ArrayController::selectionIndexesChanged, forget),
                              QObject::connect(&clips, &Platform::ArrayController::arrangedObjectsChanged, forget)};
}

// The connections were made without a context object, so Qt does not end them when this object
// goes. The window outlives its operations, and a later signal would otherwise call into a
// destroyed object.
XQVanoClipOperations::~XQVanoClipOperations() {
    for (const QMetaObject::Connection& observation : std::as_const(selectionObservations_))
        QObject::disconnect(observation);
}

// A workspace that was set is held as a plain pointer and must live as long as it is used here;
// otherwise the shared one serves.
TLVSystemServicesInjection::SystemWorkspace& XQVanoClipOperations::workspace() const {
    return workspace_ ? *workspace_ : TLVSystemServicesInjection::Workspace::shared();
}

// All files go to the workspace in one call, so that they are selected together rather than one
// replacing another.
void XQVanoClipOperations::showInFinderForClipArray(const QList<XQVanoSourceClipItemPtr>& clips) {
    QList<QUrl> urls;
    for (const XQVanoSourceClipItemPtr& clip : clips)
        if (clip) urls.append(clip->clipURL());
    workspace().activateFileViewerSelecting(urls);
}

// Builds the context menu for the clicked item. A click on a selected clip makes the commands act
// on the whole selection, a click on another clip on that one alone: with three clips selected, a
// click on a fourth targets just the fourth. The selection itself is not changed. An item that is
// no clip, or null, leaves the selection as the target.
QList<QAction*> XQVanoClipOperations::clipMenuItemsForItem(const Platform::ObjectPtr& item, QObject* parent) {
    QList<XQVanoSourceClipItemPtr> targets = selectedClips();
    if (const auto clip = std::dynamic_pointer_cast<XQVanoSourceClipItem>(item)) {
        const bool selected = std::any_of(targets.begin(), targets.end(),
                                          [&clip](const XQVanoSourceClipItemPtr& target) { return target == clip; });
        if (!selected) targets = {clip};
    }
    // The menu's entries can outlast the window. The guarded pointer turns null when the
    // controller is destroyed, and the torn-down test covers a controller that still exists but
    // has ended its work.
    const QPointer<XQVanoWindowController> self(&window_);
    using Operation = void (XQVanoWindowController::*)(const QList<XQVanoSourceClipItemPtr>&);
    // The outer block borrows the locals by reference and is used up within this function. The
    // action stored in each entry holds its own copy of the targets, so it works on the clips the
    // menu was built for, even if the selection changes before the choice.
    const auto blockItem = [&](const QString& title, Operation operation, bool enabled) {
        auto* made = new XQVanoBlockMenuItem(
            title, QKeySequence(),
            [self, targets, operation](XQVanoBlockMenuItem*) {
                if (self && !self->isTornDown()) (self.data()->*operation)(targets);
            },
            parent);
        made->setEnabled(enabled);
        return made;
    };
    const bool any = !targets.isEmpty();
    // One clip with in or out points is enough to enable the command, as clearing passes over the
    // rest.
    const bool trimmed = std::any_of(targets.begin(), targets.end(),
                                     [](const XQVanoSourceClipItemPtr& clip) { return clip && clip->trimEnabled(); });
    auto* addFiles = new XQVanoBlockMenuItem(
        operationsText("Add files..."), QKeySequence(),
        [self](XQVanoBlockMenuItem*) {
            if (self && !self->isTornDown()) self->openFile();
        },
        parent);
    return {addFiles,
            blockItem(operationsText(targets.size() == 1 ? XQVanoWindowController::toggleFlagActionName
                                                         : XQVanoWindowController::toggleFlagsActionName),
                      &XQVanoWindowController::flagClipsForClipArray, any),
            blockItem(operationsText(XQVanoWindowController::clearInOutPointsActionName),
                      &XQVanoWindowController::clearTrimsForClipArray, trimmed),
            blockItem(operationsText("Join Clips"), &XQVanoWindowController::joinClipsForClipArray,
                      any && canClipsBeJoined(targets)),
            blockItem(operationsText("Split Joined Clips"), &XQVanoWindowController::separateJoinedClipForClipArray,
                      any && areClipsJoined(targets)),
            blockItem(operationsText("Show in Finder..."), &XQVanoWindowController::showInFinderForClipArray, any)};
}

bool XQVanoClipOperations::keyDown(const QKeyEvent& event) {
    // Tested before the modifiers, so the delete keys also work with a modifier held.
    if (isDeleteKey(event)) {
        window_.removeClip();
        return true;
    }
    if (event.matches(QKeySequence::SelectAll)) selectAll();
    // Shift and the keypad flag are let through because macOS sets the keypad flag for ordinary
    // arrow keys; rejecting it would stop the arrows there. With other modifiers, such as Ctrl,
    // the arrow is reported as not handled.
    if (event.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) return false;
    switch (event.key()) {
        case Qt::Key_Up:
        case Qt::Key_Left:
            return moveSelectionBy(-1);
        case Qt::Key_Down:
        case Qt::Key_Right:
            return moveSelectionBy(1);
        default:
            return false;
    }
}

// The arrows walk the list in its shown order: one clip selected, the one before or after the selection; from
// no selection, the first (forwards) or the last (backwards). The ends stay where they are.
bool XQVanoClipOperations::moveSelectionBy(int step) {
    const qsizetype count = window_.sourceArrayController().arrangedObjects().size();
    // An empty list has no clip to go to, and the upper limit of -1 would be below the lower one,
    // which std::clamp does not allow.
    if (count == 0) return false;
    const Platform::IndexSet selection = window_.sourceArrayController().selectionIndexes();
    qsizetype target = step > 0 ? 0 : count - 1;
    // A selection of several clips is left from the edge that faces the direction: with 2, 3 and 4
    // selected out of six, down goes to 5 and up to 1. From 5, down gives 6, which is held at 5.
    // Just the sign of the step matters here, not its size.
    if (!selection.isEmpty())
        target = std::clamp<qsizetype>(step > 0 ? selection.lastIndex() + 1 : selection.firstIndex() - 1, 0, count - 1);
    window_.sourceArrayController().setSelectionIndexes(Platform::IndexSet{target});
    // Sent even when the target was already selected, so that pressing an arrow at the end of the
    // list brings that clip back into sight.
    emit window_.scrollToDisplayIndex(target);
    return true;
}

void XQVanoClipOperations::selectAll() {
    window_.sourceArrayController().setSelectionIndexes(Platform::IndexSet::range(0, window_.sourceClips().size() - 1));
}

void XQVanoClipOperations::openFile() {
    if (!window_.ports().filePicker) return;
    XQVanoFilePicker::Options options;
    options.canChooseFiles = true;
    options.canChooseDirectories = true;
    options.allowsMultipleSelection = true;
    options.allowedFileTypes = JSONClipPreparseCoderWrapper::supportedFileTypes();
    // The answer may arrive after the window has gone, so the callback holds a guarded pointer and
    // not this object. An empty choice adds nothing.
    window_.ports().filePicker->chooseURLs(
        options, [controller = QPointer<XQVanoWindowController>(&window_)](const QList<QUrl>& urls) {
            if (controller && !controller->isTornDown() && !urls.isEmpty())
                controller->appendNewSourceClipsInBackground(urls);
        });
}

// Two stages decide: first what the entry itself demands of the selection, then a rule found by
// its object name. An entry that passes the first and has no rule of its own is enabled.
bool XQVanoClipOperations::validateMenuItem(QAction& item) {
    using namespace XQVanoMenuItemValidation;
    const QList<XQVanoSourceClipItemPtr> selection = selectedClips();
    if (needsClipSelected(item) && selection.isEmpty()) return false;
    if (needsJoinSelected(item) && !areClipsJoined(selection)) return false;
    if (canJoinSelected(item) && !canClipsBeJoined(selection)) return false;

    const QString action = item.objectName();
    using Names = XQVanoWindowActions;
    // Entries of every kind count, a batch's preprocessing step too.
    if (action == Names::cancelConverters) return window_.hasActiveConversions() || window_.hasPausedConversions();
    if (action == Names::pauseConverters) return window_.hasActiveConversions();
    if (action == Names::resumeConverters) return window_.hasPausedConversions();
    if (action == Names::clearBatchProgress) return window_.scheduler().canClearBatchProgress();
    if (action == Names::startBatchForSelectedClips) return hasFlaggedClip();
    if (action == Names::startBatchForAllClips) return !window_.sourceClips().isEmpty();
    // Without a maker of their windows these commands would do nothing when chosen.
    if (action == Names::openPreview) return window_.canOpenClipWindows(XQVanoClipWindowController::Kind::preview);
    if (action == Names::openMetadata) return window_.canOpenClipWindows(XQVanoClipWindowController::Kind::metadata);
    if (action == Names::setGlobalMetadata)
        return static_cast<bool>(metadataSheet_) && !window_.sourceClips().isEmpty();
    if (action == Names::setGlobalMetadataForFlagged) return static_cast<bool>(metadataSheet_) && hasFlaggedClip();
    // Without the sheets or the pane they would do nothing.
    if (action == Names::savePreset || action == Names::managePresets || action == Names::showLibrary)
        return window_.canShowPresetSheets();
    // Validation also renames this entry, so that it names the view it would switch to: in the
    // thumbnail view it offers the list.
    if (action == Names::switchClipListVsThumb)
        item.setText(
            operationsText(window_.isThumbView() ? Names::switchToListViewTitle : Names::switchToThumbnailViewTitle));
    return true;
}

// Metadata for many clips

QList<XQVanoSourceClipItemPtr> XQVanoClipOperations::flaggedClips() const {
    // Goes through the arranged objects and not the window's source clips, so a flagged clip the
    // list does not show is left out.
    QList<XQVanoSourceClipItemPtr> clips;
    for (const Platform::ObjectPtr& object : window_.sourceArrayController().arrangedObjects()) {
        auto clip = std::dynamic_pointer_cast<XQVanoSourceClipItem>(object);
        if (clip && clip->flagged()) clips.append(clip);
    }
    return clips;
}

const XQMetadataLookupHelper& XQVanoClipOperations::metadataLookup() const {
    return metadataLookup_ ? *metadataLookup_ : XQMetadataLookupHelper::sharedHelper();
}

// The clips are chosen when the sheet ends: the user may flag or add clips while it is open.
void XQVanoClipOperations::setGlobalMetadata(bool flaggedOnly) {
    if (!metadataSheet_ || window_.isTornDown()) return;
    // The callback reaches the operations through the guarded window instead of capturing this
    // object, since the sheet can end after both are gone. Any return code but that of Add leaves
    // the clips unchanged.
    metadataSheet_->beginGlobalMetadataSheet([window = QPointer<XQVanoWindowController>(&window_), flaggedOnly](
                                                 int returnCode, const QString& commonKey, const QVariant& value) {
        if (!window || window->isTornDown() || returnCode != XQVanoGlobalMetadataSheetPort::addReturnCode) return;
        if (commonKey.isEmpty()) return;
        XQVanoClipOperations& operations = window->clipOperations();
        // The items are made once from the value and key; each clip later receives copies of them.
        const std::vector<XQMetadataItemPtr> items =
            XQVanoMetadataEdits::newItemsForValue(value, commonKey, operations.metadataLookup());
        operations.replaceMetadataItems(items, commonKey,
                                        flaggedOnly ? operations.flaggedClips() : window->sourceClips());
    });
}

// Each clip gets items of its own: with shared objects an edit in one clip's window would change every clip's
// value, and an item's collection would be the last clip's.
void XQVanoClipOperations::replaceMetadataItems(const std::vector<XQMetadataItemPtr>& items, const QString& commonKey,
                                                const QList<XQVanoSourceClipItemPtr>& clips) {
    if (items.empty() || commonKey.isEmpty()) return;
    bool changed = false;
    for (const XQVanoSourceClipItemPtr& clip : clips) {
        // Null clips and clips without a metadata container are skipped. If that leaves none, no
        // step was recorded and the action name below is not set.
        const XQMetadataContainerPtr container = clip ? clip->metadata() : nullptr;
        if (!container) continue;
        XQVanoMetadataEdits::addItemsUndoably(&window_.undoManager(), &window_, container, commonKey,
                                              XQVanoMetadataEdits::copiesOf(items), true);
        changed = true;
    }
    if (changed) window_.undoManager().setActionName(operationsText(XQVanoWindowController::addMetadataActionName));
}
