/*
 * Reports conversion batches to the Tallyport service as transfers whose size is counted in
 * seconds of media. Starting a batch registers a transfer group and returns the transfer's ID;
 * progress items carrying that ID are then tallied by update passes, which reschedule themselves
 * on the main queue while conversions are unfinished. Finalizing sends the closing state and
 * answers the caller. The passes share maps keyed by transfer ID, and updates wait until the
 * service has confirmed the group.
 */
#include "Vano/Application/VellorinTallyportController.h"

#include <cmath>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Frameworks/XQVK/XQVKTimeCodeDescription.h"
#include "Platform/Dispatch.h"
#include "Vano/Pipeline/XQVanoBatchBuilder.h"
#include "Vano/Pipeline/XQVanoFileConverter.h"

using namespace TLVTallyport;

namespace {

constexpr int kApplicationCode = 1;

// Gives 0 for a missing clip and for a duration that is invalid, not finite or negative, so one
// odd clip cannot spoil the batch's sums.
float clipSeconds(const XQVanoSourceClipItemPtr& clip) {
    if (!clip || CMTIME_IS_INVALID(clip->movieDuration())) return 0;
    const double seconds = CMTimeGetSeconds(clip->movieDuration());
    return std::isfinite(seconds) && seconds > 0 ? float(seconds) : 0;
}

// Whole numbers for the service: fractions cut toward zero, and what is not a number as 0.
qint64 whole(double value) { return std::isfinite(value) ? qint64(std::trunc(value)) : 0; }

// refreshRate is in seconds; the product is cut to whole milliseconds.
Platform::Milliseconds refreshInterval() {
    return Platform::Milliseconds(qint64(VellorinTallyportController::refreshRate * 1000));
}

}  // namespace

// The figures of one transfer in one pass, built anew by tally() each time. Both total and
// converted are seconds of media, not bytes or elapsed time.
struct VellorinTallyportController::TransferTally {
    float total = 0;
    float converted = 0;
    // Conversion items that carry the transfer's ID. The transfer has ended when done reaches this
    // count.
    int matched = 0;
    int done = 0;
    int running = 0;
    // The running converters with a rate of their own: a converter's first pass only takes its starting point.
    int measured = 0;
    float speedupSum = 0;
    float fpsSum = 0;
    bool errors = false;
    bool cancelled = false;

    // Errors outrank cancelling: a batch with one failed and one cancelled clip ends as
    // finishedWithErrors. It does not look at done, so it is meaningful only once the items have
    // ended.
    int finalState() const {
        if (errors) return int(TallyportState::finishedWithErrors);
        if (cancelled) return int(TallyportState::cancelled);
        return int(TallyportState::finished);
    }
};

VellorinTallyportController::VellorinTallyportController()
    : VellorinTallyportController(
          std::make_shared<TallyportControllerForKern>(QStringLiteral("Vellorin"), kApplicationCode)) {}

// A null controller is accepted: updates are then not sent, and finalizeCompletion answers at once
// without an error. The object itself must be held by a shared_ptr, because the delayed calls
// reach it through weak_from_this().
VellorinTallyportController::VellorinTallyportController(TallyportControllerForKernPtr controller)
    : tallyportController_(std::move(controller)) {}

QUuid VellorinTallyportController::startTallyportBatchWithBatchBuilder(XQVanoBatchBuilder& builder) {
    const QUuid sourceID = QUuid::createUuid();
    const QUuid destinationID = QUuid::createUuid();
    const QUuid transferID = QUuid::createUuid();
    const QUuid groupID = QUuid::createUuid();

    const QString presetName = builder.batchSettings() ? builder.batchSettings()->presetName() : QString();
    const XQVanoBatchBuilder::FileConverters converters = builder.arrayOfFileConverters();
    float total = 0;
    for (const XQVanoFileConverterPtr& converter : converters) total += clipSeconds(converter->sourceClip());

    finalizeAttempts_ = 0;
    // Stays false until the service answers the group's creation; the update and finalize passes
    // hold their messages back until then.
    transferInitialization_[transferID] = false;

    const QString sourceName =
        (converters.size() == 1 ? QStringLiteral("%1 file") : QStringLiteral("%1 files")).arg(converters.size());
    const auto source = TallyportDiskCreateForKern::sourceWithIdNameSortIndexKind(sourceID, sourceName, 0, "dark");
    const auto destination =
        TallyportDiskCreateForKern::sourceWithIdNameSortIndexKind(destinationID, presetName, 0, "dark");
    const TallyportTransferOptionsForKern options{false, false};

    TallyportTransferCreateForKern transfer;
    transfer.transferID = transferID;
    transfer.source = source;
    transfer.destination = destination;
    transfer.stateDescription = QStringLiteral("Vellorin Transcode");
    transfer.totalSize = whole(total);
    // Before any rate is known, the remaining time is taken as the length of the media, as if
    // converting ran at real-time speed: 90.7 seconds of clips give 90 for both size and time.
    transfer.timeRemaining = whole(total);
    transfer.state = int(TallyportState::running);
    transfer.options = options;

    TallyportTransferGroupCreateForKern group;
    group.groupID = groupID;
    group.source = source;
    group.transfers = {transfer};
    group.options = options;
    // The answer is moved to the main queue, where the scheduled passes also run, so the maps are
    // not changed from two threads. The weak pointer lets an answer that arrives after this object
    // is gone do nothing.
    group.completion = [weakSelf = weak_from_this(), groupID, transferID](const Platform::ErrorRef& error) {
        Platform::DispatchQueue::main()->async([weakSelf, groupID, transferID, error] {
            const auto self = weakSelf.lock();
            if (!self) return;
            if (error) {
                PLXLogError("[Tallyport] Transfer Group %s failed due to: %s",
                            qPrintable(groupID.toString(QUuid::WithoutBraces)),
                            qPrintable(error->localizedDescription()));
                // Dropping the controller ends reporting for this object altogether, later batches
                // included, as nothing here creates another.
                self->tallyportController_.reset();
            } else {
                self->transferInitialization_[transferID] = true;
            }
        });
    };
    batchStartTimes_[transferID] = QDateTime::currentDateTimeUtc();
    batchProgressHistory_[transferID] = {};
    // An entry in this map marks the transfer as live. Update passes skip an ID without one, so it
    // must be set before the first pass.
    batchTotalDurations_[transferID] = total;
    if (tallyportController_) tallyportController_->createTransferGroup(group);
    return transferID;
}

// Gives each transfer ID once, in the order it first appears. Null items, items of type other and
// items without an ID are left out.
std::vector<QUuid> VellorinTallyportController::transferIDsOf(const ProgressItems& items) {
    std::vector<QUuid> identifiers;
    for (const auto& item : items) {
        if (!item || item->progressType() == int(XQVanoProgressType::other)) continue;
        const QUuid identifier = item->tolvaneTallyportTransferID();
        if (identifier.isNull()) continue;
        if (std::find(identifiers.begin(), identifiers.end(), identifier) == identifiers.end())
            identifiers.push_back(identifier);
    }
    return identifiers;
}

// Adds up the conversion items of one transfer. Measuring rates changes the converters' own
// counters, so only the update pass asks for it; finalizeCompletion passes false and leaves them
// alone.
VellorinTallyportController::TransferTally VellorinTallyportController::tally(const QUuid& transferID,
                                                                              const ProgressItems& items,
                                                                              bool measureRates) {
    TransferTally tally;
    tally.total = batchTotalDurations_.value(transferID, 0);
    for (const auto& item : items) {
        if (!item || item->progressType() != int(XQVanoProgressType::conversion) ||
            item->tolvaneTallyportTransferID() != transferID)
            continue;
        auto* converter = dynamic_cast<XQVanoFileConverter*>(item.get());
        // An item that is not a file converter counts as 0 seconds: it still has to end before the
        // transfer does, but adds nothing to the converted amount.
        const float seconds = converter ? clipSeconds(converter->sourceClip()) : 0;
        const int status = item->status();
        if (status == int(XQVanoConverterStatus::finished) || status == int(XQVanoConverterStatus::cancelled)) {
            // Errors are looked at only on items that have ended, so one still converting does not
            // mark the transfer as failed.
            if (const Platform::ErrorRef error = item->error()) {
                PLXLogWarning("[Tallyport] Batch item has errors: %s", qPrintable(error->localizedDescription()));
                tally.errors = true;
            }
            ++tally.done;
            if (status == int(XQVanoConverterStatus::cancelled)) tally.cancelled = true;
        } else if (status == int(XQVanoConverterStatus::converting) && measureRates) {
            float fps = 0;
            float speedup = 0;
            if (converter && calculateFramesPerSecondProcessedFpsSpeedup(*converter, &fps, &speedup)) {
                tally.fpsSum += fps;
                tally.speedupSum += speedup;
                ++tally.measured;
            }
            ++tally.running;
        }
        ++tally.matched;
        // Progress is a fraction of the clip: a 120-second clip at 0.25 adds 30 seconds.
        tally.converted += seconds * item->progress();
    }
    return tally;
}

// One pass over all transfers in the list: tally, work out text and remaining time, send the
// update, and schedule the next pass if anything is still converting.
void VellorinTallyportController::updateTallyportBatchWithFileConverters(const ProgressItems& items) {
    bool stillRunning = false;
    for (const QUuid& transferID : transferIDsOf(items)) {
        // A transfer already reported as ended has nothing more to say.
        if (!batchTotalDurations_.contains(transferID)) continue;
        const TransferTally tally = this->tally(transferID, items, true);

        // The figures of the converters that have a rate; a converter without one yet (it started since the last
        // pass) would only pull them towards 0. Until one has, the text says the speed is being measured.
        QString stateText;
        // Frame rates add up across converters, while the speedup is their average. Two converters
        // at 48 and 72 fps with speedups 2 and 3 give "120fps processed (2x real-time) - 2 clips",
        // as 2.5 is cut to 2.
        if (tally.measured > 0) {
            stateText = QStringLiteral("%1fps processed (%2x real-time) - %3 clips")
                            .arg(int(tally.fpsSum))
                            .arg(int(tally.speedupSum / float(tally.measured)))
                            .arg(tally.running);
        } else if (tally.running > 0) {
            stateText = QStringLiteral("Measuring speed - %1 clips").arg(tally.running);
        }

        // Only the number of entries is used below: the first pass has one and no rate yet. The
        // reference is dead once the entry is removed further down, so it must not be used after
        // that.
        std::vector<float>& history = batchProgressHistory_[transferID];
        history.push_back(tally.converted);
        double remaining = tally.total - tally.converted;
        if (history.size() >= 2) {
            const double elapsed = batchStartTimes_.value(transferID).msecsTo(QDateTime::currentDateTimeUtc()) / 1000.0;
            // The rate is media seconds converted per second of real time since the batch started.
            // With 150 of 600 seconds done after 50 seconds it is 3, so the remaining 450 take
            // another 150 seconds.
            const double rate = elapsed > 0 ? tally.converted / elapsed : 0;
            // Nothing converted yet: no rate to go by, so the whole rest counts in media seconds.
            if (rate > 0) remaining = (tally.total - tally.converted) / rate;
        }

        int state = int(TallyportState::running);
        // With no matching conversion item both counts are 0, and the transfer counts as ended.
        if (tally.done < tally.matched) {
            stillRunning = true;
        } else {
            state = tally.finalState();
            batchTotalDurations_.remove(transferID);
            batchStartTimes_.remove(transferID);
            batchProgressHistory_.remove(transferID);
        }

        if (!transferInitialization_.value(transferID)) {
            // The new pass covers the whole list, so this one returns at once; going on to the end
            // could schedule a second one beside it.
            scheduleUpdatePass(items);
            return;
        }
        if (!tallyportController_) continue;
        TallyportTransferUpdateForKern update;
        update.transferID = transferID;
        update.stateDescription = stateText;
        update.uploadedSize = whole(tally.converted);
        update.timeRemaining = whole(remaining);
        update.state = state;
        update.totalSize = whole(tally.total);
        // Captures only the ID, so it may run after this object is gone. A failed update is logged
        // and not sent again.
        update.completion = [transferID](const Platform::ErrorRef& error) {
            if (error)
                PLXLogWarning("[Tallyport] Error updating transfer %s: %s",
                              qPrintable(transferID.toString(QUuid::WithoutBraces)),
                              qPrintable(error->localizedDescription()));
        };
        tallyportController_->updateTransfer(update);
    }
    if (stillRunning) scheduleUpdatePass(items);
}

// The delayed call holds its own copy of the list, but only a weak pointer to this object: a pass
// that comes due after the object is gone does nothing and the chain ends.
void VellorinTallyportController::scheduleUpdatePass(const ProgressItems& items) {
    Platform::DispatchQueue::main()->after(refreshInterval(), [weakSelf = weak_from_this(), items] {
        if (const auto self = weakSelf.lock()) self->updateTallyportBatchWithFileConverters(items);
    });
}

// Sends the closing state of each transfer in the list. Call it once the items have ended, since
// finalState() does not check that. The completion is called directly when there is nothing to
// send or the wait is given up, and otherwise goes with the last update.
void VellorinTallyportController::finalizeCompletion(const ProgressItems& items, Completion completion) {
    // Also reached from a retry: if the group's creation failed while this was waiting, the
    // controller is gone by now and the caller is released here.
    if (!tallyportController_) {
        if (completion) completion(nullptr);
        return;
    }
    const std::vector<QUuid> transferIDs = transferIDsOf(items);
    if (transferIDs.empty()) {
        if (completion) completion(nullptr);
        return;
    }
    for (size_t i = 0; i < transferIDs.size(); ++i) {
        const QUuid& transferID = transferIDs[i];
        const TransferTally tally = this->tally(transferID, items, false);
        if (!transferInitialization_.value(transferID)) {
            // The wait is bounded so that a service that never confirms the group cannot hold the
            // caller's completion forever. The counter is shared by all transfers and set back
            // when a batch starts.
            if (finalizeAttempts_ > 5) {
                PLXLogWarning("[Tallyport] Transfer Group Not Found After 5 Attempts");
                if (completion) completion(nullptr);
                return;
            }
            ++finalizeAttempts_;
            // Each retry starts again from the first transfer. The completion travels with the
            // call and is answered even if this object has gone by then, so the caller is not left
            // waiting.
            Platform::DispatchQueue::main()->after(refreshInterval(), [weakSelf = weak_from_this(), items, completion] {
                if (const auto self = weakSelf.lock()) {
                    self->finalizeCompletion(items, completion);
                } else if (completion) {
                    completion(nullptr);
                }
            });
            return;
        }
        TallyportTransferUpdateForKern update;
        update.transferID = transferID;
        update.uploadedSize = whole(tally.converted);
        update.state = tally.matched == 0 ? int(TallyportState::finished) : tally.finalState();
        update.totalSize = whole(tally.total);
        // The caller hears once, with the last transfer's answer.
        if (i + 1 == transferIDs.size()) update.completion = completion;
        tallyportController_->updateTransfer(update);
    }
}

bool VellorinTallyportController::calculateFramesPerSecondProcessedFpsSpeedup(XQVanoFileConverter& converter,
                                                                              float* fps, float* speedup) {
    const XQVanoSourceClipItemPtr clip = converter.sourceClip();
    const double duration = clipSeconds(clip);
    // Stays 0 without a clip; the frame count and both rates then come out as 0, and the division
    // below is skipped.
    const int nominal = clip ? XQVKTimeCodeDescription::frameRateFrameCountPerSecond(clip->framerate()) : 0;
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    bool measured = false;
    const double last = converter.lastTimestamp();
    // The first call has no earlier timestamp and only sets the starting point. The clock is wall
    // time and may be set back; such a span is left out instead of being added as negative.
    if (last > 0 && now - last > 0) {
        converter.setAccumulatedTimeElapsed(converter.accumulatedTimeElapsed() + (now - last));
        converter.setAccumulatedProgressDelta(converter.accumulatedProgressDelta() +
                                              (converter.progress() - converter.lastProgress()));
        // Short spans are collected until they pass half a second, since a rate over a tiny span
        // would jump about. With calls 0.3 seconds apart, the first span is kept and the second,
        // at 0.6, gives the rate.
        if (converter.accumulatedTimeElapsed() > 0.5) {
            const double totalFrames = std::trunc(duration * nominal);
            const double framesDone = std::trunc(double(converter.accumulatedProgressDelta()) * totalFrames);
            const double framesPerSecond = framesDone / converter.accumulatedTimeElapsed();
            if (fps) *fps = float(framesPerSecond);
            if (speedup) *speedup = nominal > 0 ? float(framesPerSecond / nominal) : 0;
            // Starting over makes the next rate cover only its own span, so it follows changes in
            // speed instead of averaging over the whole conversion.
            converter.setAccumulatedTimeElapsed(0);
            converter.setAccumulatedProgressDelta(0);
            measured = true;
        }
    }
    // Moved forward on every call, measured or not, because the span up to now has already been
    // added above and must not be counted twice.
    converter.setLastTimestamp(now);
    converter.setLastProgress(converter.progress());
    return measured;
}
