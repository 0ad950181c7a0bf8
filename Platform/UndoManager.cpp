/*
 * Records undo steps in groups and replays a group backwards to undo or redo it. Steps gather in
 * building_, which moves to a stack when the outermost group closes. During a replay the same path
 * collects what the steps register, so undoing fills the redo stack and redoing the undo stack.
 * With grouping by event, the first registration opens a group that a queued call closes later.
 * Nothing is locked, so calls must not overlap between threads.
 */
#include "Platform/UndoManager.h"

#include <QtDebug>
#include <algorithm>

namespace Platform {

UndoManager::UndoManager(QObject* parent) : QObject(parent) {}

UndoManager::~UndoManager() = default;

void UndoManager::openEventGroup() {
    building_ = Group{};
    buildingFor_ = Destination::undoStack;
    openGroups_ = 1;
    eventGroupOpen_ = true;
    queueEventGroupEnd();
}

void UndoManager::queueEventGroupEnd() {
    // One queued end is enough. If undo() closes the event group early, the pending call does
    // nothing, or closes an event group opened since.
    if (eventGroupEndQueued_) return;
    eventGroupEndQueued_ = true;
    // Runs when control is back in the event loop, after the event that registered has been handled.
    QMetaObject::invokeMethod(this, &UndoManager::endEventGroup, Qt::QueuedConnection);
}

void UndoManager::endEventGroup() {
    eventGroupEndQueued_ = false;
    // An explicit group still open inside it queues the end again when it ends.
    if (eventGroupOpen_ && openGroups_ == 1) endUndoGrouping();
}

void UndoManager::registerUndo(QObject* target, Step step) {
    if (disabled_ > 0 || !step) return;
    if (openGroups_ == 0) {
        if (!groupsByEvent_) {
            qWarning("An undo step was registered outside any undo group; it is dropped");
            return;
        }
        openEventGroup();
    }
    // A new step makes the undone groups obsolete. Steps registered during a replay must not clear
    // them, or one redo would discard the remaining ones.
    if (!undoing_ && !redoing_) redoStack_.clear();
    // The flag tells a step registered without a target, which always runs, from one whose target
    // has since become null, which replay() skips.
    building_->entries.push_back(Entry{target, target != nullptr, std::move(step)});
    emit changed();
}

void UndoManager::setActionName(const QString& name) {
    // Names the open group, or else the group last closed. A name given to a group that stays
    // empty is dropped with it.
    if (building_) {
        building_->name = name;
    } else if (!undoStack_.empty()) {
        undoStack_.back().name = name;
    } else {
        return;
    }
    emit changed();
}

void UndoManager::beginUndoGrouping() {
    if (openGroups_ == 0) {
        if (groupsByEvent_) {
            openEventGroup();
        } else {
            building_ = Group{};
            buildingFor_ = Destination::undoStack;
        }
    }
    // Inside an event group the explicit group makes the depth 2; without event grouping it is 1.
    ++openGroups_;
}

void UndoManager::endUndoGrouping() {
    if (openGroups_ == 0) {
        qWarning("An undo group was ended that was never begun");
        return;
    }
    if (--openGroups_ > 0) {
        if (openGroups_ == 1 && eventGroupOpen_) queueEventGroupEnd();
        return;
    }
    eventGroupOpen_ = false;
    Group group = std::move(*building_);
    building_.reset();
    // Empty groups are not stored, so an undo is not spent on a group that recorded nothing.
    if (group.entries.empty()) return;
    stackFor(buildingFor_).push_back(std::move(group));
    emit changed();
}

void UndoManager::disableUndoRegistration() { ++disabled_; }

void UndoManager::enableUndoRegistration() {
    if (disabled_ == 0) {
        qWarning("Undo registration was enabled more often than it was disabled");
        return;
    }
    --disabled_;
}

bool UndoManager::canUndo() const {
    // Steps in the open group count as well, because undo() closes a group at depth 1 before it
    // replays.
    return !undoStack_.empty() ||
           (building_ && buildingFor_ == Destination::undoStack && !building_->entries.empty() && !redoing_);
}

QString UndoManager::undoActionName() const {
    if (building_ && buildingFor_ == Destination::undoStack && !building_->entries.empty() && !redoing_) {
        return building_->name;
    }
    return undoStack_.empty() ? QString() : undoStack_.back().name;
}

QString UndoManager::redoActionName() const { return redoStack_.empty() ? QString() : redoStack_.back().name; }

void UndoManager::undo() {
    if (undoing_ || redoing_) return;
    // Closes an event group, or a single explicit one, so that its steps are the ones undone.
    // Deeper nesting is refused below.
    if (openGroups_ == 1) endUndoGrouping();
    if (openGroups_ > 0) {
        qWarning("Undo was asked for while an undo group is open; nothing is undone");
        return;
    }
    if (undoStack_.empty()) return;
    undoing_ = true;
    replay(undoStack_, Destination::redoStack);
    undoing_ = false;
    emit changed();
}

void UndoManager::redo() {
    if (undoing_ || redoing_) return;
    // Unlike undo(), this closes no open group; a step registered in one has already emptied the
    // redo stack.
    if (openGroups_ > 0) {
        qWarning("Redo was asked for while an undo group is open; nothing is redone");
        return;
    }
    if (redoStack_.empty()) return;
    redoing_ = true;
    replay(redoStack_, Destination::undoStack);
    redoing_ = false;
    emit changed();
}

void UndoManager::replay(std::vector<Group>& from, Destination to) {
    // Taken off the stack before its steps run, so a step that changes the stacks does not disturb
    // this loop.
    Group group = std::move(from.back());
    from.pop_back();
    // What the steps register is the group that reverses them, named like the group they reverse unless a
    // step names it.
    building_ = Group{group.name, {}};
    buildingFor_ = to;
    openGroups_ = 1;
    eventGroupOpen_ = false;
    // Steps registered as A, B, C run as C, B, A. Their reversals are recorded in that order, so
    // the next replay starts with A's.
    for (auto entry = group.entries.rbegin(); entry != group.entries.rend(); ++entry) {
        if (entry->hasTarget && !entry->target) continue;
        entry->step();
    }
    // Groups a step left open end with the replay.
    openGroups_ = 1;
    endUndoGrouping();
}

void UndoManager::removeAllActions() {
    undoStack_.clear();
    redoStack_.clear();
    // The open group stays open without its entries, so the pending end call still has a group to
    // close.
    if (building_) building_->entries.clear();
    // Lifts every earlier disable; an enableUndoRegistration() that comes later for one of them
    // only warns.
    disabled_ = 0;
    emit changed();
}

void UndoManager::removeAllActionsWithTarget(const QObject* target) {
    const auto drop = [target](std::vector<Entry>& entries) {
        std::erase_if(entries,
                      [target](const Entry& entry) { return entry.hasTarget && entry.target.data() == target; });
    };
    for (std::vector<Group>* stack : {&undoStack_, &redoStack_}) {
        for (Group& group : *stack) drop(group.entries);
        // Groups left without entries go too, or canUndo() would report a step where none remains.
        std::erase_if(*stack, [](const Group& group) { return group.entries.empty(); });
    }
    if (building_) drop(building_->entries);
    emit changed();
}

}  // namespace Platform
