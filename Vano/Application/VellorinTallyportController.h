// Reports conversion batches to the Tallyport monitoring service: one transfer in one transfer group per batch,
// an update every refreshRate seconds while the batch runs, and a final report. Media seconds stand for the
// transfer's size.
//
// Every call, re-scheduled pass, retry and the group's completion run on the main queue, which serialises the
// bookkeeping; the update completions only log.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QUuid>
#include <functional>
#include <memory>
#include <vector>

#include "Frameworks/TLVTallyport/TLVTallyport.h"
#include "Platform/Error.h"

class XQVanoBatchBuilder;
class XQVanoBatchItemProgress;
class XQVanoFileConverter;

class VellorinTallyportController : public std::enable_shared_from_this<VellorinTallyportController> {
public:
    // Converters and other entries of a progress list. Held strongly while a pass is scheduled.
    using ProgressItems = std::vector<std::shared_ptr<XQVanoBatchItemProgress>>;
    using Completion = std::function<void(const Platform::ErrorRef& error)>;

    // Seconds between update passes and between the final report's retries.
    static inline float refreshRate = 2.0f;

    // The framework's controller for the application (code 1), over its default transport.
    VellorinTallyportController();
    explicit VellorinTallyportController(TLVTallyport::TallyportControllerForKernPtr controller);

    // Null once the framework rejected a transfer group: nothing more is sent in this process.
    TLVTallyport::TallyportControllerForKernPtr tallyportController() const { return tallyportController_; }

    // Creates the batch's transfer group and returns the transfer ID to store on its converters.
    QUuid startTallyportBatchWithBatchBuilder(XQVanoBatchBuilder& builder);
    // One update pass over the items; schedules the next while a transfer runs or is unconfirmed.
    void updateTallyportBatchWithFileConverters(const ProgressItems& items);
    // The final report; the completion goes with the last update, or is called at once with no error.
    void finalizeCompletion(const ProgressItems& items, Completion completion);
    // The converter's frames per second and real-time factor, once more than half a second of progress has
    // gathered since the last measurement; false while it has not.
    static bool calculateFramesPerSecondProcessedFpsSpeedup(XQVanoFileConverter& converter, float* fps, float* speedup);

    // Bookkeeping, for the tests.
    bool hasBookkeepingFor(const QUuid& transferID) const { return batchTotalDurations_.contains(transferID); }
    bool transferConfirmed(const QUuid& transferID) const { return transferInitialization_.value(transferID); }
    int finalizeAttempts() const { return finalizeAttempts_; }

private:
    struct TransferTally;
    // The distinct transfer IDs of the file conversions among the items, in list order.
    static std::vector<QUuid> transferIDsOf(const ProgressItems& items);
    TransferTally tally(const QUuid& transferID, const ProgressItems& items, bool measureRates);
    void scheduleUpdatePass(const ProgressItems& items);

    TLVTallyport::TallyportControllerForKernPtr tallyportController_;
    QHash<QUuid, float> batchTotalDurations_;
    QHash<QUuid, QDateTime> batchStartTimes_;
    QHash<QUuid, std::vector<float>> batchProgressHistory_;
    QHash<QUuid, bool> transferInitialization_;
    int finalizeAttempts_ = 0;
};

using VellorinTallyportControllerPtr = std::shared_ptr<VellorinTallyportController>;
