/*
 * Takes a batch from the user's clips to the scheduler's queue. A request waits until its clips
 * are loaded, polled by checkClips(); runPreflight() then tests the output files, and either goes
 * ahead or asks through the problems sheet. goAhead() closes the request and
 * startBatchWithBuilder() makes the conversions and posts them to the main thread. Requests are
 * held in requests_ until they go ahead, are cancelled or the window closes; postponed callbacks
 * guard against a starter that has gone by then.
 */
#include "Vano/MainWindow/Core/XQVanoBatchStart.h"

#include <QPointer>
#include <QSet>
#include <algorithm>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Platform/UserDefaults.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"

namespace {

// A null clip does not count as unloaded, so it cannot keep a batch waiting.
int unloadedCount(const QList<XQVanoSourceClipItemPtr>& clips) {
    return int(std::count_if(clips.begin(), clips.end(),
                             [](const XQVanoSourceClipItemPtr& clip) { return clip && !clip->clipLoaded(); }));
}

}  // namespace

// What one start needs until it is decided. The entry is shared with the scheduler when there is
// preprocessing to show, the timer exists only while clips are polled, and the builder is null
// until the preflight.
struct XQVanoBatchStarter::Request {
    QList<XQVanoSourceClipItemPtr> clips;
    XQVanoBatchSettingsPtr settings;
    std::shared_ptr<XQVanoGenericItemProgress> entry = std::make_shared<XQVanoGenericItemProgress>();
    std::unique_ptr<XQVanoTimer> timer;
    std::shared_ptr<XQVanoBatchBuilder> builder;
};

XQVanoBatchStarter::XQVanoBatchStarter(XQVanoConversionScheduler& scheduler, const XQVanoWindowPorts& ports,
                                       QObject* parent)
    : QObject(parent), scheduler_(scheduler), ports_(ports) {}

XQVanoBatchStarter::~XQVanoBatchStarter() { windowWillClose(); }

void XQVanoBatchStarter::windowWillClose() {
    for (const auto& request : requests_) {
        if (request->timer) request->timer->cancel();
    }
    requests_.clear();
}

// Callers pass a pointer of their own, not an element of requests_: the erase shifts the elements,
// and goAhead() still uses the request afterwards.
void XQVanoBatchStarter::forget(const std::shared_ptr<Request>& request) {
    if (request->timer) request->timer->cancel();
    requests_.erase(std::remove(requests_.begin(), requests_.end(), request), requests_.end());
}

void XQVanoBatchStarter::startBatchForClipsWithSettings(const QList<XQVanoSourceClipItemPtr>& clips,
                                                        const XQVanoBatchSettingsPtr& settings) {
    auto request = std::make_shared<Request>();
    request->clips = clips;
    request->settings = settings;
    requests_.push_back(request);
    const bool needsPreprocessing = unloadedCount(request->clips) > 0;
    if (!needsPreprocessing) {
        ports_.executors->postToMain([self = QPointer<XQVanoBatchStarter>(this), request] {
            // The window may close before the posted call runs; a request no longer in the list is
            // not started.
            if (self && std::count(self->requests_.begin(), self->requests_.end(), request))
                self->runPreflight(request);
        });
        return;
    }
    if (showProgressSidebarTab) showProgressSidebarTab();
    scheduler_.setBatchProgressDescription(QStringLiteral("Preprocessing clips."));
    request->entry->setProgressType(int(XQVanoProgressType::other));
    request->entry->setStatus(int(XQVanoConverterStatus::converting));
    request->entry->setProgressLabelString(preprocessingLabel);
    scheduler_.appendEntry(request->entry);
    // The first check runs at once, so the count shows without waiting an interval. It may already
    // complete the request.
    checkClips(request);
    if (unloadedCount(request->clips) == 0) return;
    // The timer belongs to the request, which the starter holds: a closed window's request goes with its timer.
    request->timer = ports_.clock->scheduleRepeating(
        preprocessingInterval, [self = QPointer<XQVanoBatchStarter>(this), weak = std::weak_ptr<Request>(request)] {
            // The request owns the timer, so a strong pointer in the timer's callback would form a
            // cycle and keep both alive. The locked copy holds the request through checkClips(),
            // which may forget it.
            const auto request = weak.lock();
            if (self && request) self->checkClips(request);
        });
}

void XQVanoBatchStarter::checkClips(const std::shared_ptr<Request>& request) {
    const int count = int(request->clips.size());
    const int unloaded = unloadedCount(request->clips);
    const QString text = QStringLiteral("Preprocessing clips (%1 of %2)").arg(count - unloaded).arg(count);
    scheduler_.setBatchProgressDescription(text);
    request->entry->setProgressLabelString(text);
    // With 3 of 10 clips unloaded the text says 7 of 10 and the progress is 0.7. This method is
    // reached only after an unloaded clip was counted, so count is at least 1.
    request->entry->setProgress(1.0f - float(unloaded) / float(count));
    if (unloaded > 0) return;
    // There is no timer yet when the very first check finds everything loaded.
    if (request->timer) request->timer->cancel();
    runPreflight(request);
}

void XQVanoBatchStarter::runPreflight(const std::shared_ptr<Request>& request) {
    request->builder = std::make_shared<XQVanoBatchBuilder>();
    request->builder->setBatchSettings(request->settings);
    request->builder->setSourceClips({request->clips.begin(), request->clips.end()});
    if (fileSystemInfo_) request->builder->setFileSystemInfoProvider(fileSystemInfo_);
    // Settings, clips and file system provider have to be in place before this test; the errors
    // and remaining clips are read after it.
    const bool passed = request->builder->testOutputFiles();
    // The entry added below for an empty batch goes into this copy for the sheet, not into the
    // builder's own list.
    XQVanoOutputFileErrors errors = request->builder->errorList();
    // A batch left with no clip (none flagged, or none that can be read) has nothing to convert: it says so in
    // the sheet, where Continue stays off, and does not start.
    if (request->builder->sourceClips().empty()) {
        errors.push_back(XQVanoOutputFileError::errorWithDescriptionDomainFatalClipDestination(
            nothingToConvertDescription, nothingToConvertHeading, true, nullptr, QUrl()));
    } else if (passed) {
        // Nobody was asked, so no replacement counts as accepted.
        goAhead(request, false);
        return;
    }
    for (const XQVanoOutputFileError& error : errors)
        PLXLogWarning("%s %s", qPrintable(error.errorDomain()), qPrintable(error.errorDescription()));
    if (!sheet_) {
        // Nobody can be asked: problems never pass unseen.
        PLXLogError("The batch has problems and no window to show them: it does not start.");
        request->entry->setStatus(int(XQVanoConverterStatus::cancelled));
        forget(request);
        return;
    }
    sheet_->requestUserAttention();
    // The callback holds the request, which keeps the builder alive until the user answers.
    sheet_->beginProblemsSheet(errors, [self = QPointer<XQVanoBatchStarter>(this), request](int returnCode) {
        if (!self) return;
        // Any code but cancel means going on, yet a builder without clips ends as cancelled
        // whatever the code.
        if (returnCode != XQVanoProblemsSheetPresenter::cancelReturnCode && !request->builder->sourceClips().empty()) {
            self->goAhead(request, true);
            return;
        }
        request->entry->setError(Platform::makeError(kXQVanoClipFatal, -1, cancelledText));
        request->entry->setStatus(int(XQVanoConverterStatus::cancelled));
        if (self->showBatchSettingsSidebarTab) self->showBatchSettingsSidebarTab();
        self->forget(request);
    });
}

void XQVanoBatchStarter::goAhead(const std::shared_ptr<Request>& request, bool overwritesAccepted) {
    // If no clip had to be loaded, the entry was never appended to the scheduler and these updates
    // touch only the request's own object.
    request->entry->setProgressLabelString(preprocessingLabel);
    request->entry->setProgress(1.0f);
    request->entry->setStatus(int(XQVanoConverterStatus::finished));
    forget(request);
    startBatchWithBuilder(*request->builder, overwritesAccepted);
}

void XQVanoBatchStarter::startBatchWithBuilder(XQVanoBatchBuilder& builder, bool overwritesAccepted) {
    QUuid transferID;
    const bool reporting =
        tallyport_.startBatch && Platform::UserDefaults::standard().boolForKey(tallyportNotificationsKey);
    if (reporting) transferID = tallyport_.startBatch(builder);
    // Consent covers just the destinations the user was warned about. If a converter writes a.mov
    // and b.mov and only a.mov had an overwrite warning, only a.mov is passed on as replaceable.
    QSet<QString> replaceable;
    if (overwritesAccepted) {
        for (const XQVanoOutputFileError& error : builder.errorList()) {
            if (error.errorDomain() == kXQVanoOverwriteWarning) replaceable.insert(error.destination().toLocalFile());
        }
    }
    const XQVanoBatchBuilder::FileConverters converters = builder.arrayOfFileConverters();
    // One ID is shared by all converters of this start, which marks them as one batch.
    const QUuid batchID = QUuid::createUuid();
    XQVanoConversionScheduler::Conversions conversions;
    for (const XQVanoFileConverterPtr& converter : converters) {
        converter->setBatchID(batchID);
        if (reporting) converter->setTolvaneTallyportTransferID(transferID);
        QList<QUrl> accepted;
        for (const QUrl& url : converter->outputFileURLs())
            if (replaceable.contains(url.toLocalFile())) accepted << url;
        if (!accepted.isEmpty()) {
            converter->setDestinationReplacementAccepted(true);
            converter->setAcceptedReplacements(accepted);
        }
        conversions.push_back(std::make_shared<XQVanoFileConverterConversion>(converter));
    }
    // The conversions are captured by value, so the builder need not outlive this call.
    // updateBatch comes after enqueueBatch because it is given the scheduler's enqueued
    // converters.
    ports_.executors->postToMain([self = QPointer<XQVanoBatchStarter>(this), conversions, reporting] {
        if (!self) return;
        if (self->showProgressSidebarTab) self->showProgressSidebarTab();
        self->scheduler_.enqueueBatch(conversions);
        if (reporting && self->tallyport_.updateBatch)
            self->tallyport_.updateBatch(self->scheduler_.enqueuedFileConverters());
    });
}
