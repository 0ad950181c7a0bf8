// Turns a start request into queued conversions: waits while clips of the batch are still being opened (a
// preprocessing entry shows how many are ready), runs the batch builder's pre-flight, shows the problems to the
// user when it finds some, and builds, stamps and enqueues one converter per clip. Main thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QUuid>
#include <functional>
#include <memory>
#include <vector>

#include "Vano/MainWindow/Core/XQVanoConversion.h"
#include "Vano/MainWindow/Core/XQVanoConversionScheduler.h"
#include "Vano/MainWindow/Core/XQVanoWindowPorts.h"
#include "Vano/Pipeline/XQVanoBatchBuilder.h"
#include "Vano/Settings/Core/XQVanoProblemsSheetPresenter.h"

class XQVanoBatchStarter : public QObject {
    Q_OBJECT

public:
    static inline const QString preprocessingLabel = QStringLiteral("Preprocessing clips");
    static inline const QString cancelledText = QStringLiteral("User cancelled batch.");
    // The fatal problem of a batch without a clip that can be converted.
    static inline const QString nothingToConvertHeading = QStringLiteral("❗️Nothing to convert.");
    static inline const QString nothingToConvertDescription =
        QStringLiteral("The batch holds no clip that can be converted.");
    // How often the clips of a waiting batch are looked at.
    static constexpr XQVanoClock::Milliseconds preprocessingInterval{100};

    // Whether batches are reported to the monitoring service (absent: no).
    static inline const QString tallyportNotificationsKey = QStringLiteral("GLMDefaultsTallyportNotifications");
    // The reporting of batches to the monitoring service, when the default is on: the transfer ID the batch's
    // converters carry, and the window's whole list once a batch is enqueued.
    struct Tallyport {
        std::function<QUuid(XQVanoBatchBuilder& builder)> startBatch;
        std::function<void(const XQVanoConversionScheduler::Entries& entries)> updateBatch;
    };

    XQVanoBatchStarter(XQVanoConversionScheduler& scheduler, const XQVanoWindowPorts& ports, QObject* parent = nullptr);
    ~XQVanoBatchStarter() override;

    void setProblemsSheet(std::shared_ptr<XQVanoProblemsSheetPresenter> sheet) { sheet_ = std::move(sheet); }
    void setTallyport(Tallyport tallyport) { tallyport_ = std::move(tallyport); }
    // Where the builder learns about volumes; the system's when unset.
    void setFileSystemInfoProvider(const XQVanoFileSystemInfoProvider& provider) { fileSystemInfo_ = provider; }
    // The window's sidebar tabs.
    std::function<void()> showProgressSidebarTab;
    std::function<void()> showBatchSettingsSidebarTab;

    // The common start path: the batch keeps its own copy of the clip list.
    void startBatchForClipsWithSettings(const QList<XQVanoSourceClipItemPtr>& clips,
                                        const XQVanoBatchSettingsPtr& settings);
    // Builds the converters of a builder whose pre-flight passed or was overridden, stamps them with a new batch
    // ID and enqueues them after the current call has returned. With `overwritesAccepted`, a converter whose
    // output the pre-flight reported as replacing a file may replace it.
    void startBatchWithBuilder(XQVanoBatchBuilder& builder, bool overwritesAccepted);

    // The window closed: batches still waiting for their clips are dropped.
    void windowWillClose();
    int waitingRequests() const { return int(requests_.size()); }

private:
    struct Request;
    void checkClips(const std::shared_ptr<Request>& request);
    void runPreflight(const std::shared_ptr<Request>& request);
    void goAhead(const std::shared_ptr<Request>& request, bool overwritesAccepted);
    void forget(const std::shared_ptr<Request>& request);

    XQVanoConversionScheduler& scheduler_;
    XQVanoWindowPorts ports_;
    std::shared_ptr<XQVanoProblemsSheetPresenter> sheet_;
    Tallyport tallyport_;
    XQVanoFileSystemInfoProvider fileSystemInfo_;
    std::vector<std::shared_ptr<Request>> requests_;
};
