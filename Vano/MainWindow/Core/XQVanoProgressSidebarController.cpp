/*
 * Keeps the rows of a progress list in one array controller, which the collection shows through
 * bindings. Entries come in by direct calls or from a followed scheduler's signals, and both ways
 * end in the same append. Removal goes by each entry's own status, not by what the scheduler says
 * it dropped. awakeFromNib empties the list, so it has to come before any entries are added or a
 * scheduler is followed.
 */
#include "Vano/MainWindow/Core/XQVanoProgressSidebarController.h"

XQVanoProgressSidebarController::XQVanoProgressSidebarController(QObject* parent) : QObject(parent) {
    // Rows are for looking at: a new entry does not take the selection.
    progressItemsArrayController_.setSelectsInsertedObjects(false);
}

XQVanoProgressSidebarController::~XQVanoProgressSidebarController() {
    // Done before the members go, so no scheduler signal can reach a lambda whose list is already
    // destroyed.
    for (const auto& connection : schedulerObservations_) disconnect(connection);
}

void XQVanoProgressSidebarController::awakeFromNib(XQVanoCollectionViewModel* progressCollectionView) {
    progressItemsArrayController_.setContent({});
    progressCollectionView_ = progressCollectionView;
    if (!progressCollectionView) return;
    progressCollectionView->bind(QStringLiteral("itemsArray"), &progressItemsArrayController_,
                                 QStringLiteral("arrangedObjects"));
    progressCollectionView->bind(QStringLiteral("selectionIndexes"), &progressItemsArrayController_,
                                 QStringLiteral("selectionIndexes"));
}

void XQVanoProgressSidebarController::addProgressItems(const Platform::ObjectList& items) {
    if (!items.isEmpty()) progressItemsArrayController_.addObjects(items);
}

void XQVanoProgressSidebarController::addProgressItems(const XQVanoConversionScheduler::Entries& entries) {
    // The list holds objects: every entry the window makes is one (a converter or a generic entry).
    Platform::ObjectList items;
    for (const auto& entry : entries) {
        // The cast shares ownership with the scheduler's pointer; an entry that is not a QObject
        // is left out silently.
        if (auto object = std::dynamic_pointer_cast<QObject>(entry)) items << object;
    }
    addProgressItems(items);
}

void XQVanoProgressSidebarController::clearProgressItems() {
    Platform::ObjectList over;
    for (const Platform::ObjectPtr& item : progressItems()) {
        const auto* entry = dynamic_cast<const XQVanoBatchItemProgress*>(item.get());
        // An object that is no progress entry has no status to judge by, so it stays.
        if (!entry) continue;
        const int status = entry->status();
        if (status == int(XQVanoConverterStatus::finished) || status == int(XQVanoConverterStatus::cancelled))
            over << item;
    }
    // Gathered first and removed together: of a running, a finished and a cancelled row, the last
    // two go in one call.
    if (!over.isEmpty()) progressItemsArrayController_.removeObjects(over);
}

void XQVanoProgressSidebarController::followScheduler(XQVanoConversionScheduler& scheduler) {
    // Without this, a second call would leave the former scheduler still adding rows; the rows it
    // already added stay.
    for (const auto& connection : schedulerObservations_) disconnect(connection);
    schedulerObservations_.clear();
    addProgressItems(scheduler.enqueuedFileConverters());
    schedulerObservations_ << connect(
        &scheduler, &XQVanoConversionScheduler::entriesAdded, this,
        [this](const XQVanoConversionScheduler::Entries& entries) { addProgressItems(entries); });
    // The window drops ended conversions from its own list first; the list then clears by the same rule.
    schedulerObservations_ << connect(&scheduler, &XQVanoConversionScheduler::entriesRemoved, this,
                                      [this] { clearProgressItems(); });
    // Rows outlive the scheduler; only the connection handles are dropped.
    schedulerObservations_ << connect(&scheduler, &QObject::destroyed, this, [this] {
        for (const auto& connection : schedulerObservations_) disconnect(connection);
        schedulerObservations_.clear();
    });
}
