// Runs a window's enqueued conversions: starts queued ones in list order while the process's conversion slots
// allow, counts the batch's progress, writes a finished batch's ALE file when the user wants one, and says when
// everything has ended. Main thread only; a conversion's start runs on the window's work queue.
#pragma once

#include <QObject>
#include <QString>
#include <QUuid>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "Vano/MainWindow/Core/XQVanoConversion.h"
#include "Vano/MainWindow/Core/XQVanoConversionSlots.h"
#include "Vano/MainWindow/Core/XQVanoWindowPorts.h"
#include "Vano/Pipeline/XQVanoBatchProgressTotals.h"

class XQVanoConversionScheduler : public QObject, public XQVanoConversionListener {
    Q_OBJECT
    Q_PROPERTY(float progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString batchProgressDescription READ batchProgressDescription WRITE setBatchProgressDescription NOTIFY
                   batchProgressDescriptionChanged)

public:
    using Entries = std::vector<std::shared_ptr<XQVanoBatchItemProgress>>;
    using Conversions = std::vector<XQVanoConversionPtr>;
    // Writes the ALE file of a batch's conversions; false with the error when it could not.
    using ALEWriter = std::function<bool(const Conversions& conversions, const QUrl& url, Platform::ErrorRef* error)>;

    static inline const QString statusChangesNotification = QStringLiteral("VanoFileConverterStatusChangesContext");
    static inline const QString writeALEFilesKey = QStringLiteral("writeALEFiles");

    // `conversionSlots` is shared with every other window and outlives this scheduler.
    XQVanoConversionScheduler(XQVanoConversionSlots& conversionSlots, const XQVanoWindowPorts& ports,
                              std::shared_ptr<XQVanoExecutor> workQueue, QObject* parent = nullptr);
    ~XQVanoConversionScheduler() override;

    // The window's progress entries in the order they were added: conversions and other entries.
    Entries enqueuedFileConverters() const;
    // The conversion behind an entry; null for an entry that is not one.
    XQVanoConversionPtr conversionForEntry(const XQVanoBatchItemProgress* entry) const;

    // Adds an entry that is not a conversion (a batch's preprocessing step).
    void appendEntry(const std::shared_ptr<XQVanoBatchItemProgress>& entry);
    // Adds a built batch after the entries there are and runs a pass. Its clips join the totals; when nothing of
    // this window is queued, running or paused, the totals start afresh, so a new run's bar starts at 0.
    void enqueueBatch(const Conversions& conversions);

    // Starts queued conversions in list order while slots are free; the first that finds none ends the pass.
    void popNextClipAndProcess();
    // The status text, and when every conversion has ended the finish notice.
    void updateProgress();
    // Removes the entries that have ended; the totals stay. The status text then tells of what is left: the
    // conversions still listed, or the idle text when none is.
    void clearBatchProgress();
    // Whether an entry has ended, so that clearing would remove something.
    bool canClearBatchProgress() const;
    // Writes the batch's ALE file beside its first output, under a name that is free; false when none was
    // written.
    bool writeALEfilesForBatch(const QUuid& batchID);
    void setALEWriter(ALEWriter writer) { aleWriter_ = std::move(writer); }

    // The window's controls over its conversions. Pausing frees the slots of running ones; resuming queues
    // paused ones again; cancelling stops every unfinished one that began (running, paused, or resumed and
    // waiting), and ends at once those that never began. Each posts statusChangesNotification once (resuming
    // only when it resumed one).
    void pauseConversions();
    void resumeConversions();
    void cancelConversions();
    // Calls `ended` once, on the main thread, when no conversion of the window is under way (started and not
    // ended, paused ones included): soon when none is, else once the last one has reported its end. A quit waits
    // for this after cancelling, so cancelled outputs get their partial names.
    void whenConversionsEnd(std::function<void()> ended);

    float progress() const { return progress_; }
    const XQVanoBatchProgressTotals& totals() const { return totals_; }
    QString batchProgressDescription() const { return batchProgressDescription_; }
    void setBatchProgressDescription(const QString& text);
    // The text shown while the list holds no conversion; set, it is shown.
    void setIdleDescription(const QString& text);

    void conversionSetProgressValue(XQVanoConversion* conversion, float value) override;
    void conversionFinished(XQVanoConversion* conversion) override;

signals:
    void progressChanged(float progress);
    void batchProgressDescriptionChanged(const QString& text);
    void entriesAdded(const Entries& entries);
    void entriesRemoved(const Entries& entries);

private:
    // A start posted to the work queue: it runs the conversion's start unless withdrawn first.
    struct StartTicket {
        enum State { posted, ran, withdrawn };
        std::atomic<int> state{posted};
    };
    struct Item {
        std::shared_ptr<XQVanoBatchItemProgress> entry;
        XQVanoConversionPtr conversion;
        std::shared_ptr<StartTicket> ticket;  // while a posted start may still run, or has run unpaused
        bool ranOnce = false;
        bool ended = false;
    };
    using ItemPtr = std::shared_ptr<Item>;

    ItemPtr itemFor(const XQVanoConversion* conversion) const;
    static bool hasRun(const Item& item);
    static bool hasEnded(const Item& item);
    // Drops the item's posted start; true when it had not run yet, so the conversion never began.
    bool withdrawStart(Item& item);
    // Frees its slot, writes its batch's ALE file when the batch is complete, counts its seconds; then, when
    // asked, runs a pass and updates the status text.
    void endConversion(const ItemPtr& item, bool thenUpdate);
    bool batchIsComplete(const QUuid& batchID) const;
    // updateProgress(); true when everything had ended, so the finish notice and the status-change post went out.
    bool describeProgress();
    // The status text for the listed conversions: their count, and whether every one has ended.
    QString statusText(int& conversions, bool& allEnded) const;
    void setProgress(float progress);
    void postStatusChanges();
    bool hasConversionsUnderWay() const;
    void callEndWaitersWhenIdle();

    XQVanoConversionSlots& conversionSlots_;
    XQVanoWindowPorts ports_;
    std::shared_ptr<XQVanoExecutor> workQueue_;
    std::vector<ItemPtr> items_;
    XQVanoBatchProgressTotals totals_;
    float progress_ = 0;
    QString batchProgressDescription_;
    QString aleFailure_;
    QString idleDescription_;
    ALEWriter aleWriter_;
    std::vector<std::function<void()>> endWaiters_;
};
