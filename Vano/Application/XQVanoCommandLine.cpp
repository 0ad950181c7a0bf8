#include "Vano/Application/XQVanoCommandLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "Frameworks/CrashReporter/CrashReporter.h"
#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Frameworks/XQVK/XQMetadata.h"
#include "Frameworks/XQVK/XQVKMediaDescription.h"
#include "Frameworks/XQVK/XQVKMediaProbe.h"
#include "Platform/UserDefaults.h"
#include "Vano/Application/VellorinTallyportController.h"
#include "Vano/Application/XQCrashReportStartupOperation.h"
#include "Vano/Application/XQVanoCommandLineOutputs.h"
#include "Vano/Application/XQVanoStatusLines.h"
#include "Vano/Pipeline/XQVanoBatchBuilder.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"
#include "Vano/Pipeline/XQVanoSourceClipItem.h"
#include "Vano/Pipeline/XQVanoSourceClipReader.h"
#include "Vano/Presets/XQVanoBatchPreset.h"
#include "Vellorin_Server/BridgedConverter.h"
#include "Vellorin_Server/JSONClipPreparseCoderWrapper.h"

using Vano::printStatusLine;

namespace {

const QString kStatus = QStringLiteral("STATUS");
const QString kError = QStringLiteral("ERROR");
const QString kWarning = QStringLiteral("WARNING");

const QString kNoClipFound = QStringLiteral("No clip was found in this source.");
const QString kNothingToConvert = QStringLiteral("No clip in this source can be converted.");

// The application's defaults domain, named in the crash notice.
const QString kDefaultsDomain = QStringLiteral(VELLORIN_BUNDLE_IDENTIFIER);
// Set in the environment by the tests: the process dies of a fatal signal right after the set-up.
constexpr const char* kTestCrashVariable = "VELLORIN_TEST_CRASH";

constexpr FourCharCode kAudioCodecLPCM = XQVKFourCC("lpcm");
constexpr FourCharCode kAudioCodecNoAudio = XQVKFourCC("none");
constexpr FourCharCode kAudioCodecAAC = XQVKFourCC("aac ");

// Whether the path is a sound file (cover art aside), or a folder holding sound files and nothing else (hidden
// files aside): recordings with nothing in them to convert. A folder is read no further than its first file that is
// not one, and its links to folders are not followed.
bool holdsSoundOnly(const QString& path) {
    if (!QFileInfo(path).isDir()) return XQVKProbeIsSoundOnly(path);
    bool any = false;
    for (QDirIterator files(path, QDir::Files, QDirIterator::Subdirectories); files.hasNext();) {
        if (!XQVKProbeIsSoundOnly(files.next())) return false;
        any = true;
    }
    return any;
}

// A URL as an absolute URL string, percent-encoded as the platform writes one.
QString urlString(const QUrl& url) { return url.isEmpty() ? QString() : url.toString(QUrl::FullyEncoded); }

// An error's message for a status line, with the system's reason beside it when the error carries one (what
// a full disk said, behind "Error writing to output movie.").
QString messageWithReason(const Platform::ErrorRef& error) {
    if (!error) return QString();
    const QString message = error->localizedDescription();
    QString reason = error->userInfo().value(Platform::NSLocalizedFailureReasonErrorKey).toString().trimmed();
    if (reason.isEmpty() || message.contains(reason)) return message;
    if (!reason.endsWith(u'.')) reason += u'.';
    return message + u' ' + reason;
}

// The platform's full description of an error: its domain, code and message.
QString fullDescription(const Platform::ErrorRef& error) {
    if (!error) return QString();
    return QStringLiteral("Error Domain=%1 Code=%2 \"%3\"")
        .arg(error->domain())
        .arg(error->code())
        .arg(error->localizedDescription());
}

qint64 hostTimeMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Whether the clip came from the source the user named, or is made of files that source names: a source given
// twice (as a folder and as a file in it) finds its clip once, and both found it.
bool clipBelongsToSource(const XQVKClipItemPtr& clip, const QUrl& source) {
    const QUrl userSource = clip->userSourceURL();
    if (!userSource.isEmpty() &&
        (userSource.matches(source, QUrl::StripTrailingSlash) || Vellorin_Server::urlContainsPath(source, userSource)))
        return true;
    if (Vellorin_Server::urlContainsPath(source, clip->clipURL())) return true;
    const QList<QUrl> files = clip->allURLs();
    return std::any_of(files.begin(), files.end(),
                       [&](const QUrl& file) { return Vellorin_Server::urlContainsPath(source, file); });
}

}  // namespace

XQVanoCommandLine::XQVanoCommandLine()
    : runTallyport_(
          Platform::UserDefaults::standard().boolForKey(QStringLiteral("GLMDefaultsTallyportNotifications"))) {}

XQVanoCommandLine::~XQVanoCommandLine() = default;

void XQVanoCommandLine::setInputs(const Vano::CommandLineInputs& inputs) { inputs_ = inputs; }

void XQVanoCommandLine::applicationDidFinishLaunching() {
    Platform::DispatchQueue::global()->async([self = shared_from_this()] { self->runWorker(); });
}

void XQVanoCommandLine::applicationWillTerminate() {
    std::fflush(stdout);
    std::fflush(stderr);
}

void XQVanoCommandLine::noteFailure() {
    Vano::ExitStatus expected = Vano::ExitStatus::success;
    exitStatus_.compare_exchange_strong(expected, Vano::ExitStatus::workFailed);
}

void XQVanoCommandLine::runWorker() {
    doAppSetup();
    if (runTallyport_) Platform::DispatchQueue::main()->sync([this] { setupTallyport(); });
    if (inputs_.generateThumbs) startThumbGeneration();
    const bool convertOrDescribe =
        (!inputs_.destinationURL.isEmpty() && !inputs_.preset.isNull()) || !inputs_.outputMetadataURL.isEmpty();
    if (convertOrDescribe) startConversion();
    workInflight_.wait();
    finish();
}

void XQVanoCommandLine::finish() {
    // An interrupt that came before any clip was converted (while the clips were read or tested) is said too.
    if (batchCancelled_ && !cancelReported_) {
        printStatusLine(kError, {{QStringLiteral("errorDescription"), QStringLiteral("The batch was cancelled.")}});
    }
    const int status = static_cast<int>(exitStatus());
    Platform::DispatchQueue::main()->async([status] {
        std::fflush(stdout);
        QCoreApplication::exit(status);
    });
}

void XQVanoCommandLine::doAppSetup() {
    Platform::UserDefaults::standard().registerDefaults({
        {QStringLiteral("audioBitDepth"), 24},
        {QStringLiteral("maxThreadCount"), 1},
        {QStringLiteral("disableSpanDetection"), 0},
        {QStringLiteral("writeALEFiles"), 0},
        {QStringLiteral("disableSonyEIAdjustment"), 0},
    });

    CrashReporter::Options options = Vano::crashClientOptions();
    options.beforeSend = commandLineBeforeSend;
    options.afterHandling = commandLineReportHandled;
    CrashReporter::start(options);

    if (qEnvironmentVariableIsSet(kTestCrashVariable)) std::abort();
}

std::optional<CrashReporter::Event> XQVanoCommandLine::commandLineBeforeSend(const CrashReporter::Event& event) {
    if (Platform::UserDefaults::standard().boolForKey(QStringLiteral("disableCrashReporting"))) return std::nullopt;
    return event;
}

void XQVanoCommandLine::commandLineReportHandled(const CrashReporter::Event&, bool sent, const QString& keptPath) {
    const QString fate = sent ? QStringLiteral("We've sent the crash report to Tolvane HQ for review.")
                         : keptPath.isEmpty()
                             ? QStringLiteral("The crash report was not sent and could not be kept.")
                             : QStringLiteral("The crash report was not sent; it is kept in %1.").arg(keptPath);
    Vano::writeStatusText(QStringLiteral("A crash was detected on your last run. ") + fate +
                          QStringLiteral(" To disable future crash reporting, enter\ndefaults ") + kDefaultsDomain +
                          QStringLiteral(" write 'disableCrashReporting' YES\n on the commmand line.\n"));
}

void XQVanoCommandLine::setupTallyport() {
    PLXLogInfo("Setting up Tallyport 3.0...");
    vellorinTallyportController_ = std::make_shared<VellorinTallyportController>();
}

VellorinTallyportController::ProgressItems XQVanoCommandLine::progressItems(const FileConverters& converters) {
    return VellorinTallyportController::ProgressItems(converters.begin(), converters.end());
}

XQVanoBatchSettingsPtr XQVanoCommandLine::buildBatchSettings() {
    auto settings = std::make_shared<XQVanoBatchSettings>();
    if (!inputs_.preset.isNull()) {
        QString unreadable;
        const XQVanoBatchPresetPtr preset = XQVanoBatchPreset::presetWithNameOrUUID(inputs_.preset, &unreadable);
        if (!preset && !unreadable.isEmpty()) {
            // The file is there: the reason it cannot be used is what the user needs, not that it is missing.
            printStatusLine(
                kError, {{QStringLiteral("preset"), inputs_.preset}, {QStringLiteral("errorDescription"), unreadable}});
            exitStatus_ = Vano::ExitStatus::presetNotFound;
            return nullptr;
        }
        if (!preset) {
            Vano::writeStatusText(
                QStringLiteral(
                    "ERROR: Can't find preset (%1). You can pass a builtin preset name, UUID, or full path.\n")
                    .arg(inputs_.preset));
            exitStatus_ = Vano::ExitStatus::presetNotFound;
            return nullptr;
        }
        QString lutError;
        settings = preset->getBatchSettings(&lutError);
        // The batch goes on without the LUT; the user learns why the pictures keep their colours.
        if (!lutError.isEmpty()) printStatusLine(kError, {{QStringLiteral("errorDescription"), lutError}});
    }
    if (inputs_.enableIconikMultichannelAACMode) {
        const qint64 codec = settings->audiocodec().value_or(0);
        if (codec == kAudioCodecLPCM || codec == kAudioCodecNoAudio) {
            settings->setEnableIconikMultichannelAACMode(false);
        } else {
            settings->setAudiocodec(kAudioCodecAAC);
            settings->setEnableIconikMultichannelAACMode(true);
        }
    }
    settings->setDestinationFolderURL(inputs_.destinationURL);
    return settings;
}

void XQVanoCommandLine::reportSourcesWithoutClips(const std::vector<QUrl>& sourcesWithClips) {
    for (const QUrl& source : inputs_.sourceURLs) {
        if (std::find(sourcesWithClips.begin(), sourcesWithClips.end(), source) != sourcesWithClips.end()) continue;
        // A sound file of a kind no clip is looked for in (M4A, MP3), or a folder of them, is told what a WAV file
        // or a folder of WAV files is told: there are recordings, but nothing in them to convert.
        const bool sound = source.isLocalFile() && holdsSoundOnly(source.toLocalFile());
        printStatusLine(kError, {{QStringLiteral("clip"), urlString(source)},
                                 {QStringLiteral("errorDescription"), sound ? kNothingToConvert : kNoClipFound}});
        noteFailure();
    }
}

void XQVanoCommandLine::reportSourcesWithNothingToConvert(const std::vector<XQVKClipItemPtr>& found,
                                                          const std::vector<XQVKClipItemPtr>& named,
                                                          const std::vector<XQVanoSourceClipItemPtr>& remaining) {
    for (const QUrl& source : inputs_.sourceURLs) {
        const auto inSource = [&](const XQVKClipItemPtr& clip) { return clip && clipBelongsToSource(clip, source); };
        if (std::none_of(found.begin(), found.end(), inSource)) continue;  // named as giving no clip
        if (std::any_of(named.begin(), named.end(), inSource)) continue;
        if (std::any_of(remaining.begin(), remaining.end(),
                        [&](const XQVanoSourceClipItemPtr& clip) { return inSource(clip->clipitem()); }))
            continue;
        printStatusLine(kError, {{QStringLiteral("clip"), urlString(source)},
                                 {QStringLiteral("errorDescription"), kNothingToConvert}});
        noteFailure();
    }
}

XQVanoSourceClipItemPtr XQVanoCommandLine::loadSourceClip(const XQVKClipItemPtr& clipItem, Platform::ErrorRef* error) {
    return XQVanoSourceClipReader::loadSourceClip(clipItem, error);
}

void XQVanoCommandLine::startConversion() {
    const XQVanoBatchSettingsPtr settings = buildBatchSettings();
    if (!settings) return;
    workInflight_.enter();

    std::vector<Platform::Error> unreadableFiles;
    const std::vector<XQVKClipItemPtr> clipItems =
        JSONClipPreparseCoderWrapper::cliplistForURLs(inputs_.sourceURLs, &unreadableFiles);
    // A file that no text names cannot be converted under its name; it is named, never left out silently.
    for (const Platform::Error& error : unreadableFiles) {
        printStatusLine(kError,
                        {{QStringLiteral("clip"), error.userInfo().value(Platform::NSFilePathErrorKey).toString()},
                         {QStringLiteral("errorDescription"), error.localizedDescription()}});
        noteFailure();
    }
    std::vector<XQVanoSourceClipItemPtr> kept;
    std::vector<QUrl> sourcesWithClips;
    std::vector<XQVKClipItemPtr> named;  // clips an "ERROR:" line names
    for (const XQVKClipItemPtr& clipItem : clipItems) {
        Platform::ErrorRef error;
        const XQVanoSourceClipItemPtr clip = loadSourceClip(clipItem, &error);
        for (const QUrl& source : inputs_.sourceURLs) {
            if (clipBelongsToSource(clipItem, source)) sourcesWithClips.push_back(source);
        }
        if (!clip) {
            // A clip that cannot be read (corrupt, truncated, unsupported) is named, never left out silently.
            const QString reason =
                error ? error->localizedDescription() : QStringLiteral("The clip has no tracks that can be read.");
            printStatusLine(kError, {{QStringLiteral("clip"), urlString(clipItem->clipURL())},
                                     {QStringLiteral("errorDescription"), reason}});
            noteFailure();
            named.push_back(clipItem);
            continue;
        }
        kept.push_back(clip);
    }
    reportSourcesWithoutClips(sourcesWithClips);

    // Fatal clips and audio-only clips leave the batch; the audio-only ones are listed only beside a fatal one.
    std::vector<XQVanoSourceClipItemPtr> removedLines;
    bool anyFatal = false;
    XQVanoBatchBuilder::SourceClips remaining;
    for (const XQVanoSourceClipItemPtr& clip : kept) {
        const Platform::ErrorRef error = clip->error();
        const bool fatal = error && error->domain() == kXQVanoClipFatal;
        const bool audioOnly = XQVKIsMemberOfClass<XQVKAudioClipItem>(clip->clipitem());
        anyFatal = anyFatal || fatal;
        if (fatal) removedLines.push_back(clip);
        if (audioOnly) removedLines.push_back(clip);
        if (!fatal && !audioOnly) remaining.push_back(clip);
    }
    if (anyFatal) {
        noteFailure();
        for (const XQVanoSourceClipItemPtr& clip : removedLines) {
            const Platform::ErrorRef error = clip->error();
            printStatusLine(
                kError, {{QStringLiteral("clip"), urlString(clip->clipURL())},
                         {QStringLiteral("errorDescription"),
                          error ? fullDescription(error) : QStringLiteral("An audio-only clip is not converted.")}});
            named.push_back(clip->clipitem());
        }
    }
    reportSourcesWithNothingToConvert(clipItems, named, remaining);
    if (remaining.empty()) {
        leaveGroup();
        return;
    }

    // A clip given its metadata learns its rotation and reel on the main thread; those writes land before the
    // clips are copied into converters here.
    Platform::DispatchQueue::main()->sync([] {});

    XQVanoBatchBuilder builder;
    builder.setBatchSettings(settings);
    builder.setSourceClips(remaining);
    if (runTallyport_ && vellorinTallyportController_) {
        Platform::DispatchQueue::main()->sync(
            [&] { transferID_ = vellorinTallyportController_->startTallyportBatchWithBatchBuilder(builder); });
    }
    const FileConverters converters = builder.arrayOfFileConverters();
    const bool converting = !inputs_.destinationURL.isEmpty() && !inputs_.preset.isNull();
    const bool metadataWritten = checkOutputTargets(converting ? converters : FileConverters());

    // Every clip is described, also one whose name makes no output file (a run without a preset names none).
    if (metadataWritten &&
        !writeXMLforConvertersToFile(XQVanoCommandLineOutputs::convertersDescribingClips(remaining, converters),
                                     inputs_.outputMetadataURL))
        noteFailure();

    if (!converting) {
        leaveGroup();
        return;
    }

    for (const XQVanoFileConverterPtr& converter : converters) {
        converter->setDelegate(this);
        if (runTallyport_) converter->setTolvaneTallyportTransferID(transferID_);
    }

    bool passed = false;
    Platform::DispatchQueue::main()->sync([&] {
        for (const XQVanoFileConverterPtr& converter : converters)
            totals_.addClip(durationSeconds(converter->sourceClip()));
        passed = builder.testOutputFiles();
    });
    if (!passed) {
        for (const XQVanoOutputFileError& problem : builder.errorList()) {
            const QUrl destination = problem.destination().isEmpty() ? inputs_.destinationURL : problem.destination();
            // A problem of the whole batch (its naming, its folder) stops every clip of it: each is named.
            std::vector<XQVanoSourceClipItemPtr> clips{problem.clipItem()};
            if (!problem.clipItem() && !remaining.empty()) clips.assign(remaining.begin(), remaining.end());
            for (const XQVanoSourceClipItemPtr& clip : clips) {
                printStatusLine(kError, {{QStringLiteral("clip"), clip ? urlString(clip->clipURL()) : QString()},
                                         {QStringLiteral("destination"), urlString(destination)},
                                         {QStringLiteral("errorDescription"), problem.errorDomain()},
                                         {QStringLiteral("reason"), problem.errorDescription()}});
            }
        }
        noteFailure();
        leaveGroup();
        return;
    }
    Platform::DispatchQueue::main()->sync([&] {
        enqueuedConverters_ = converters;
        allConverters_ = converters;
    });
    if (runTallyport_ && vellorinTallyportController_) {
        Platform::DispatchQueue::main()->sync(
            [&] { vellorinTallyportController_->updateTallyportBatchWithFileConverters(progressItems(converters)); });
    }
    Platform::DispatchQueue::main()->async([self = shared_from_this()] { self->popNextClip(); });
}

bool XQVanoCommandLine::checkOutputTargets(const FileConverters& converters) {
    // Refused before anything is written: the metadata file over a clip's output, or the ALE file, written
    // last, over a clip's output or the metadata file.
    bool metadataAllowed = !inputs_.outputMetadataURL.isEmpty();
    if (metadataAllowed) {
        const QString clash = XQVanoCommandLineOutputs::clashWithOtherOutputs(inputs_.outputMetadataURL, converters, {},
                                                                              QStringLiteral("metadata file"));
        if (!clash.isEmpty()) {
            XQVanoCommandLineOutputs::reportMetadataNotWritten(Vellorin_Server::pathOfURL(inputs_.outputMetadataURL),
                                                               clash, XQVanoStandardStreamsPrinter());
            noteFailure();
            metadataAllowed = false;
        }
    }
    if (!inputs_.aleOutputURL.isEmpty() && !converters.empty()) {
        const QString clash = XQVanoCommandLineOutputs::clashWithOtherOutputs(
            inputs_.aleOutputURL, converters, {inputs_.outputMetadataURL}, QStringLiteral("ALE file"));
        if (!clash.isEmpty()) {
            XQVanoCommandLineOutputs::reportALENotWritten(clash, XQVanoStandardStreamsPrinter());
            noteFailure();
            aleRefused_ = true;
        }
    }
    return metadataAllowed;
}

void XQVanoCommandLine::cancelBatch() {
    noteFailure();
    batchCancelled_ = true;
    enqueuedConverters_.clear();
    for (const XQVanoFileConverterPtr& converter : allConverters_) converter->cancel();
}

void XQVanoCommandLine::popNextClip() {
    // An interrupt that came while the clips were read starts none of them; each is named.
    if (batchCancelled_) {
        for (const XQVanoFileConverterPtr& converter : enqueuedConverters_) {
            const XQVanoSourceClipItemPtr clip = converter->sourceClip();
            printStatusLine(kError, {{QStringLiteral("clip"), urlString(clip ? clip->clipURL() : QUrl())},
                                     {QStringLiteral("destination"), urlString(converter->outputFileURL())},
                                     {QStringLiteral("errorDescription"), XQVanoFileConverter::cancelledErrorText}});
            cancelReported_ = true;
        }
        enqueuedConverters_.clear();
    }
    if (!enqueuedConverters_.empty()) {
        const XQVanoFileConverterPtr converter = enqueuedConverters_.front();
        enqueuedConverters_.erase(enqueuedConverters_.begin());
        converter->setDelegate(this);
        converter->start();
        return;
    }
    if (!inputs_.aleOutputURL.isEmpty() && !aleRefused_ && !writeALEFilesForConverters(allConverters_)) noteFailure();
    if (runTallyport_ && vellorinTallyportController_) {
        // Tallyport finishing gets at most 5 seconds: its completion or the timer, whichever comes first.
        workInflight_.enter();
        const auto leaveTallyport = std::make_shared<Platform::DispatchOnceFlag>();
        const auto leave = [self = shared_from_this(), leaveTallyport] {
            Platform::dispatchOnce(*leaveTallyport, [&] { self->workInflight_.leave(); });
        };
        vellorinTallyportController_->finalizeCompletion(progressItems(allConverters_),
                                                         [leave](const Platform::ErrorRef&) { leave(); });
        Platform::DispatchQueue::main()->after(std::chrono::seconds(5), leave);
    }
    leaveGroup();
}

void XQVanoCommandLine::leaveGroup() {
    Platform::dispatchOnce(leaveOnce_, [this] { workInflight_.leave(); });
}

QString XQVanoCommandLine::progressText(double progress) {
    if (!std::isfinite(progress)) progress = 0;
    return QString::number(std::clamp(progress, 0.0, 1.0), 'f', 6);
}

void XQVanoCommandLine::updateProgress(XQVanoFileConverter* converter, double fraction) {
    totals_.setFraction(converter, durationSeconds(converter->sourceClip()), fraction);
    progress_ = totals_.fraction();
    // Shown progress never goes back, though whole-second sums may make the next clip start lower.
    progressShown_ = std::max(progressShown_, progress_);
}

void XQVanoCommandLine::printProgressLine(XQVanoFileConverter* converter) {
    lastLogTime_ = hostTimeMilliseconds();
    const XQVanoSourceClipItemPtr clip = converter->sourceClip();
    printStatusLine(kStatus, {{QStringLiteral("clip"), urlString(clip ? clip->clipURL() : QUrl())},
                              {QStringLiteral("action"), QStringLiteral("transcode")},
                              {QStringLiteral("destination"), urlString(converter->outputFileURL())},
                              {QStringLiteral("progress"), progressText(progressShown_)}});
}

void XQVanoCommandLine::fileConverterSetProgressValue(XQVanoFileConverter* converter, float value) {
    updateProgress(converter, value);
    if (lastLogTime_ == 0 || hostTimeMilliseconds() - lastLogTime_ > 1000) printProgressLine(converter);
}

void XQVanoCommandLine::fileConverterFinishedWriting(XQVanoFileConverter* converter) {
    const XQVanoSourceClipItemPtr clip = converter->sourceClip();
    const Platform::ErrorRef error = converter->error();
    const bool cancelled = converter->status() == int(XQVanoConverterStatus::cancelled);
    if (error || cancelled) {
        noteFailure();
        if (cancelled) cancelReported_ = true;
        printStatusLine(kError, {{QStringLiteral("clip"), urlString(clip ? clip->clipURL() : QUrl())},
                                 {QStringLiteral("destination"), urlString(converter->outputFileURL())},
                                 {QStringLiteral("errorDescription"),
                                  error ? messageWithReason(error) : XQVanoFileConverter::cancelledErrorText}});
    } else {
        // Each converted clip ends with a line of its own, whatever the time since the last one.
        updateProgress(converter, 1);
        printProgressLine(converter);
        for (const QString& warning : converter->warnings()) {
            printStatusLine(kWarning, {{QStringLiteral("clip"), urlString(clip ? clip->clipURL() : QUrl())},
                                       {QStringLiteral("destination"), urlString(converter->outputFileURL())},
                                       {QStringLiteral("warning"), warning}});
        }
    }
    totals_.conversionEnded(converter, durationSeconds(clip));
    popNextClip();
}
