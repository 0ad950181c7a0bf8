/*
 * Keeps the window's list of items and moves its conversions from queued to ended. A pass takes a
 * slot for a queued conversion, then posts its start to the work queue with a ticket; the ticket's
 * atomic state is what the two threads share to decide whether that start runs. Reports come back
 * through the listener methods, and endConversion frees the slot, settles the batch and the
 * totals, and runs the next pass. Pausing and cancelling withdraw the ticket first, because what
 * they do next depends on whether the start has already run.
 */
#include "Vano/MainWindow/Core/XQVanoConversionScheduler.h"

#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <utility>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Platform/FileOutput.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"
#include "Vano/Pipeline/XQVanoBridgeAdapters.h"

namespace {

// An entry's status is a plain int, so the enum values are cast here once for comparing and
// setting it.
constexpr int kQueued = int(XQVanoConverterStatus::queued);
constexpr int kConverting = int(XQVanoConverterStatus::converting);
constexpr int kFinished = int(XQVanoConverterStatus::finished);
constexpr int kCancelled = int(XQVanoConverterStatus::cancelled);
constexpr int kPaused = int(XQVanoConverterStatus::paused);

// A failed conversion has no status of its own here; statusText tells it by the entry's error.
bool statusHasEnded(int status) { return status == kFinished || status == kCancelled; }

bool writeALEForFileConverters(const XQVanoConversionScheduler::Conversions& conversions, const QUrl& url,
                               Platform::ErrorRef* error) {
    std::vector<XQVanoFileConverterPtr> converters;
    for (const XQVanoConversionPtr& conversion : conversions) {
        // Conversions that are not over a file converter are left out of the ALE file.
        if (const auto file = std::dynamic_pointer_cast<XQVanoFileConverterConversion>(conversion))
            converters.push_back(file->fileConverter());
    }
    return XQVanoBridgeAdapters::writeALEFileForToError(converters, url, error);
}

}  // namespace

XQVanoConversionScheduler::XQVanoConversionScheduler(XQVanoConversionSlots& conversionSlots,
                                                     const XQVanoWindowPorts& ports,
                                                     std::shared_ptr<XQVanoExecutor> workQueue, QObject* parent)
    : QObject(parent),
      conversionSlots_(conversionSlots),
      ports_(ports),
      workQueue_(std::move(workQueue)),
      aleWriter_(writeALEForFileConverters) {}

XQVanoConversionScheduler::~XQVanoConversionScheduler() {
    for (const ItemPtr& item : items_) {
        if (!item->conversion) continue;
        // A start still waiting on the work queue must not run for a window that has gone.
        if (item->ticket) withdrawStart(*item);
        // Others may still hold the conversion, and it knows its listener by a raw pointer.
        item->conversion->setListener(nullptr);
    }
}

XQVanoConversionScheduler::Entries XQVanoConversionScheduler::enqueuedFileConverters() const {
    Entries entries;
    entries.reserve(items_.size());
    for (const ItemPtr& item : items_) entries.push_back(item->entry);
    return entries;
}

XQVanoConversionPtr XQVanoConversionScheduler::conversionForEntry(const XQVanoBatchItemProgress* entry) const {
    // Null means either that no item has this entry or that its item is not a conversion.
    for (const ItemPtr& item : items_) {
        if (item->entry.get() == entry) return item->conversion;
    }
    return nullptr;
}

void XQVanoConversionScheduler::appendEntry(const std::shared_ptr<XQVanoBatchItemProgress>& entry) {
    auto item = std::make_shared<Item>();
    // The item's conversion stays null, so passes, pausing and cancelling skip it, and hasEnded
    // goes by the entry's status alone.
    item->entry = entry;
    items_.push_back(item);
    emit entriesAdded({entry});
}

void XQVanoConversionScheduler::enqueueBatch(const Conversions& conversions) {
    // Asked before the new items join the list, since their own queued status would make the
    // window look busy. A cancelled conversion that has not yet reported its end does not count as
    // busy.
    const bool idle = std::none_of(items_.begin(), items_.end(), [](const ItemPtr& item) {
        if (!item->conversion || item->ended) return false;
        const int status = item->entry->status();
        return status == kQueued || status == kConverting || status == kPaused;
    });
    if (idle) {
        totals_.reset();
        aleFailure_.clear();
    }
    Entries added;
    for (const XQVanoConversionPtr& conversion : conversions) {
        auto item = std::make_shared<Item>();
        item->entry = conversion->entry();
        item->conversion = conversion;
        // Set before the pass below can start the conversion, so that no report is lost.
        conversion->setListener(this);
        totals_.addClip(conversion->seconds());
        items_.push_back(item);
        added.push_back(item->entry);
    }
    if (!added.empty()) emit entriesAdded(added);
    setProgress(float(totals_.fraction()));
    popNextClipAndProcess();
}

bool XQVanoConversionScheduler::hasEnded(const Item& item) {
    // A conversion told to cancel shows status 3 at once but has ended only once it reported so (or never
    // began): until then its batch is not complete and its outputs are not settled.
    return item.conversion ? item.ended : statusHasEnded(item.entry->status());
}

// The ticket tells of the latest start and ranOnce of earlier ones whose ticket was dropped.
// ranOnce is not cleared again, so a conversion that ran, was paused and is queued again still
// counts as run.
bool XQVanoConversionScheduler::hasRun(const Item& item) {
    return item.ranOnce || (item.ticket && item.ticket->state.load() == StartTicket::ran);
}

bool XQVanoConversionScheduler::withdrawStart(Item& item) {
    if (!item.ticket) return false;
    int expected = StartTicket::posted;
    // The work queue makes the same exchange from posted, so exactly one side wins. If this one
    // does, the posted task finds the ticket withdrawn and skips the start; if the task won, the
    // start has run or is running.
    const bool withdrawn = item.ticket->state.compare_exchange_strong(expected, StartTicket::withdrawn);
    // The ticket that shows the start ran is dropped next, so the fact is kept here for hasRun.
    if (!withdrawn) item.ranOnce = true;
    item.ticket.reset();
    return withdrawn;
}

void XQVanoConversionScheduler::popNextClipAndProcess() {
    // A copy, so that a change to the list during the pass cannot upset the loop.
    const std::vector<ItemPtr> snapshot = items_;
    for (const ItemPtr& item : snapshot) {
        if (!item->conversion || item->ended || item->entry->status() != kQueued) continue;
        // Its start is posted, or ran and has not shown its new status yet: a second start would set it up twice
        // and hold two slots.
        if (item->ticket) continue;
        // The slot is taken when the start is posted, not when it runs, so waiting starts count
        // against the limit too. With two slots free and three clips queued, the first two are
        // posted and the third ends the pass; when one of them ends, endConversion gives its slot
        // back and a new pass starts the third.
        if (!conversionSlots_.tryTake(item->conversion->slotHolder())) return;
        auto ticket = std::make_shared<StartTicket>();
        item->ticket = ticket;
        // The task holds the conversion and the ticket but not the scheduler, so it can still be
        // reached after the scheduler has gone.
        workQueue_->async([conversion = item->conversion, ticket] {
            int expected = StartTicket::posted;
            if (ticket->state.compare_exchange_strong(expected, StartTicket::ran)) conversion->start();
        });
        ports_.executors->postToMain([self = QPointer<XQVanoConversionScheduler>(this)] {
            if (self) self->updateProgress();
        });
    }
}

XQVanoConversionScheduler::ItemPtr XQVanoConversionScheduler::itemFor(const XQVanoConversion* conversion) const {
    for (const ItemPtr& item : items_) {
        if (item->conversion.get() == conversion) return item;
    }
    return nullptr;
}

void XQVanoConversionScheduler::conversionSetProgressValue(XQVanoConversion* conversion, float value) {
    const ItemPtr item = itemFor(conversion);
    // A late value must not overwrite what the totals recorded when the conversion ended.
    if (!item || item->ended) return;
    totals_.setFraction(conversion, conversion->seconds(), value);
    setProgress(float(totals_.fraction()));
}

void XQVanoConversionScheduler::conversionFinished(XQVanoConversion* conversion) {
    const ItemPtr item = itemFor(conversion);
    // A conversion reports its end once; one the window has already ended gives no second account.
    if (!item || item->ended) return;
    endConversion(item, true);
}

// A null ID names no batch, so conversions without one never complete one. Other entries carrying
// the ID count as well: a batch whose preprocessing entry has not ended is not complete, even when
// its conversions are.
bool XQVanoConversionScheduler::batchIsComplete(const QUuid& batchID) const {
    if (batchID.isNull()) return false;
    return std::all_of(items_.begin(), items_.end(),
                       [&](const ItemPtr& item) { return item->entry->batchID() != batchID || hasEnded(*item); });
}

// The order matters: the item is marked ended first, so that batchIsComplete counts it and a
// repeated report is ignored, and the slot is given back before the pass that may hand it on.
void XQVanoConversionScheduler::endConversion(const ItemPtr& item, bool thenUpdate) {
    item->ended = true;
    if (item->ticket) withdrawStart(*item);
    // Does nothing for a conversion that holds no slot, such as one cancelled while it waited for
    // its first.
    conversionSlots_.giveBack(item->conversion->slotHolder());
    const QUuid batchID = item->conversion->batchID();
    // Comes before updateProgress, because the finish text includes a failure to write the ALE
    // file.
    if (batchIsComplete(batchID) && Platform::UserDefaults::standard().boolForKey(writeALEFilesKey))
        writeALEfilesForBatch(batchID);
    totals_.conversionEnded(item->conversion.get(), item->conversion->seconds());
    setProgress(float(totals_.fraction()));
    callEndWaitersWhenIdle();
    if (!thenUpdate) return;
    popNextClipAndProcess();
    updateProgress();
}

bool XQVanoConversionScheduler::writeALEfilesForBatch(const QUuid& batchID) {
    Conversions batch;
    // The batch's failed and cancelled conversions are included too; status is not looked at.
    for (const ItemPtr& item : items_) {
        if (item->conversion && !batchID.isNull() && item->entry->batchID() == batchID)
            batch.push_back(item->conversion);
    }
    if (batch.empty()) return false;
    const QString stamp = ports_.clock->now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    const QString folder = QFileInfo(batch.front()->destinationURL().toLocalFile()).absolutePath();
    const QString name = folder + QStringLiteral("/batch-%1.ale").arg(stamp);
    // A file of that name (an earlier batch's in the same second, or the user's) is never replaced.
    QString path = name;
    // exists() follows links and is false for a link whose target is missing, so links are asked
    // about separately. The number is applied to the first name on every turn, so suffixes do not
    // pile up.
    for (int number = 1; QFileInfo(path).exists() || QFileInfo(path).isSymLink(); ++number)
        path = Platform::numberedPath(name, number);
    Platform::ErrorRef error;
    if (aleWriter_(batch, QUrl::fromLocalFile(path), &error)) return true;
    const QString description = error ? error->localizedDescription() : QStringLiteral("unknown error");
    PLXLogError("Error writing ALE file: %s", qPrintable(description));
    // Kept as well as shown, because the next status text replaces the description; statusText
    // adds the failure again once everything has ended.
    aleFailure_ = QStringLiteral("Error writing ALE file: %1").arg(description);
    setBatchProgressDescription(aleFailure_);
    return false;
}

void XQVanoConversionScheduler::updateProgress() { describeProgress(); }

// Cancelled is looked at before the error, so a conversion is counted once. Of five ended
// conversions, one cancelled, one with an error and three without, the text says 1 failed, 2 lines
// of thought aside, 1 cancelled. With no conversions listed, allEnded is true, so
// clearBatchProgress looks at the count first.
QString XQVanoConversionScheduler::statusText(int& conversions, bool& allEnded) const {
    int done = 0;
    int failed = 0;
    int cancelled = 0;
    conversions = 0;
    for (const ItemPtr& item : items_) {
        if (item->entry->progressType() != int(XQVanoProgressType::conversion)) continue;
        ++conversions;
        if (!hasEnded(*item)) continue;
        const int status = item->entry->status();
        ++done;
        if (status == kCancelled) {
            ++cancelled;
        } else if (item->entry->error()) {
            ++failed;
        }
    }
    allEnded = done == conversions;
    if (!allEnded) return QStringLiteral("Converting files");
    QString text = failed == 0 && cancelled == 0
                       ? QStringLiteral("Conversion complete.")
                       : QStringLiteral("Conversion finished: %1 failed, %2 cancelled.").arg(failed).arg(cancelled);
    if (!aleFailure_.isEmpty()) text += u' ' + aleFailure_;
    return text;
}

// No earlier notice is remembered: a call made while everything has ended delivers one again. A
// caller that wants the text without the notice uses statusText.
bool XQVanoConversionScheduler::describeProgress() {
    int conversions = 0;
    bool allEnded = false;
    const QString text = statusText(conversions, allEnded);
    setBatchProgressDescription(text);
    if (!allEnded) return false;
    if (ports_.userNotifications)
        ports_.userNotifications->deliverNotification(QStringLiteral("Conversions Finished"), text, true);
    postStatusChanges();
    return true;
}

void XQVanoConversionScheduler::setIdleDescription(const QString& text) {
    idleDescription_ = text;
    setBatchProgressDescription(text);
}

void XQVanoConversionScheduler::clearBatchProgress() {
    Entries removed;
    std::vector<ItemPtr> kept;
    for (const ItemPtr& item : items_) {
        // Both must hold: a cancelled entry shows its status at once but stays listed until its
        // run has reported its end.
        if (statusHasEnded(item->entry->status()) && hasEnded(*item)) {
            removed.push_back(item->entry);
            if (item->conversion) item->conversion->setListener(nullptr);
        } else {
            kept.push_back(item);
        }
    }
    // Replaced before the signal goes out, so that its receivers see the shortened list.
    items_ = std::move(kept);
    if (removed.empty()) return;
    emit entriesRemoved(removed);
    // The status line speaks of what the list holds now: the ended batches went with their failures, so it
    // gives no finish notice again.
    aleFailure_.clear();
    int conversions = 0;
    bool allEnded = false;
    const QString text = statusText(conversions, allEnded);
    setBatchProgressDescription(conversions == 0 ? idleDescription_ : text);
}

bool XQVanoConversionScheduler::canClearBatchProgress() const {
    return std::any_of(items_.begin(), items_.end(),
                       [](const ItemPtr& item) { return statusHasEnded(item->entry->status()) && hasEnded(*item); });
}

void XQVanoConversionScheduler::pauseConversions() {
    for (const ItemPtr& item : std::vector<ItemPtr>(items_)) {
        if (!item->conversion || item->ended) continue;
        const int status = item->entry->status();
        if (status != kQueued && status != kConverting) continue;
        // Must come before hasRun, which relies on the ranOnce it may set.
        const bool startPending = withdrawStart(*item);
        // A conversion still waiting for its first slot has nothing to pause or give back and is
        // just marked paused. One that shows queued although its start has just run is caught by
        // hasRun and paused like a running one.
        if (startPending || status == kConverting || hasRun(*item)) {
            // A start not run yet never runs: the conversion stays paused and its slot is free now.
            item->conversion->pause();
            conversionSlots_.giveBack(item->conversion->slotHolder());
        }
        item->entry->setStatus(kPaused);
    }
    postStatusChanges();
}

void XQVanoConversionScheduler::resumeConversions() {
    bool resumed = false;
    for (const ItemPtr& item : std::vector<ItemPtr>(items_)) {
        if (!item->conversion || item->ended || item->entry->status() != kPaused) continue;
        // Queued again: a pass takes a slot for it, and its start resumes a run under way.
        item->entry->setStatus(kQueued);
        resumed = true;
    }
    if (!resumed) return;
    popNextClipAndProcess();
    postStatusChanges();
}

void XQVanoConversionScheduler::cancelConversions() {
    std::vector<ItemPtr> endedHere;
    for (const ItemPtr& item : std::vector<ItemPtr>(items_)) {
        if (!item->conversion || item->ended || statusHasEnded(item->entry->status())) continue;
        // From here on no start can slip in, so the answer hasRun gives below stays true.
        withdrawStart(*item);
        // A run under way reports its end, also one paused and resumed whose new start had not run yet: it is
        // still suspended and ends (its output under the partial name) only once told to cancel.
        const bool reportsEnd = hasRun(*item);
        item->conversion->cancel();
        // Shown at once, and it makes a second cancel skip this item while its end is awaited.
        item->entry->setStatus(kCancelled);
        // One that never began reports nothing: the window ends it.
        if (!reportsEnd) endedHere.push_back(item);
    }
    for (const ItemPtr& item : endedHere) {
        // No pass is needed, since nothing in this window is left queued. If a batch has one clip
        // running and two that never began, the two end here and the batch completes, with its ALE
        // file, when the running one reports.
        if (!item->ended) endConversion(item, false);
    }
    // One account of the outcome for all of them, not one finish notice each; and one status-change post for
    // the action, which the finish notice already is when everything has ended.
    const bool posted = !endedHere.empty() && describeProgress();
    if (!posted) postStatusChanges();
}

void XQVanoConversionScheduler::setBatchProgressDescription(const QString& text) {
    if (text == batchProgressDescription_) return;
    batchProgressDescription_ = text;
    emit batchProgressDescriptionChanged(text);
}

void XQVanoConversionScheduler::setProgress(float progress) {
    if (progress == progress_) return;
    progress_ = progress;
    emit progressChanged(progress);
}

void XQVanoConversionScheduler::postStatusChanges() {
    Platform::NotificationCenter::defaultCenter().post(statusChangesNotification);
}

bool XQVanoConversionScheduler::hasConversionsUnderWay() const {
    return std::any_of(items_.begin(), items_.end(), [](const ItemPtr& item) {
        // A posted start counts even before it runs, and a paused run counts through ranOnce. A
        // conversion paused before it ever ran does not.
        return item->conversion && !item->ended && (item->ticket || hasRun(*item));
    });
}

void XQVanoConversionScheduler::whenConversionsEnd(std::function<void()> ended) {
    if (!ended) return;
    endWaiters_.push_back(std::move(ended));
    // Asked at once, because with nothing under way no later end would call the waiter.
    callEndWaitersWhenIdle();
}

void XQVanoConversionScheduler::callEndWaitersWhenIdle() {
    if (endWaiters_.empty() || hasConversionsUnderWay()) return;
    // After the current call: a waiter may end the application, which must not happen inside a report.
    for (std::function<void()>& waiter : std::exchange(endWaiters_, {}))
        ports_.executors->postToMain(std::move(waiter));
}
