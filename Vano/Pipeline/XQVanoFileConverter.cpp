#include "Vano/Pipeline/XQVanoFileConverter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <typeinfo>
#include <utility>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Frameworks/XQVK/XQVKFourCC.h"
#include "Frameworks/XQVK/XQVKTimeCodeDescription.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Frameworks/XQVK/XQVanoFrameRetiming.h"
#include "Platform/FileOutput.h"
#include "Platform/PowerAssertion.h"
#include "Vano/Pipeline/XQVanoAudioChannelConverter.h"
#include "Vano/Pipeline/XQVanoChannelPassthrough.h"
#include "Vano/Pipeline/XQVanoConversionEvents.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"
#include "Vano/Pipeline/XQVanoSettingsKeys.h"
#include "Vano/Pipeline/XQVanoVideoChannelConverter.h"

XQVanoFileConverter::XQVanoFileConverter()
    : serializationQueue_(Platform::DispatchQueue::serial(
          XQVanoSerializationQueueLabel(XQVanoObjectDescription("XQVanoFileConverter", this)),
          Platform::QualityOfService::userInitiated)) {}

XQVanoFileConverter::~XQVanoFileConverter() {
    // A converter let go of while it held the system awake (never started runs end through the finish).
    const uint32_t assertion = state_.get(&State::assertionID);
    if (assertion != 0) Platform::PowerAssertion::release(assertion);
}

XQVanoSourceClipItemPtr XQVanoFileConverter::sourceClip() const { return state_.get(&State::sourceClip); }

void XQVanoFileConverter::setSourceClip(const XQVanoSourceClipItemPtr& clip) {
    state_.set(&State::sourceClip, clip ? clip->copy() : nullptr);
}

QUrl XQVanoFileConverter::destinationURL() const { return state_.get(&State::destinationURL); }

void XQVanoFileConverter::setDestinationURL(const QUrl& url) {
    {
        auto state = state_.lock();
        if (state->destinationURL == url) return;
        state->destinationURL = url;
        if (state->progressLabelString.isNull()) state->progressLabelString = QFileInfo(url.path()).fileName();
    }
    emit destinationURLChanged();
}

int XQVanoFileConverter::outputType() const { return state_.get(&State::outputType); }

void XQVanoFileConverter::setOutputType(int type) { state_.set(&State::outputType, type); }

QVariantMap XQVanoFileConverter::videoSettings() const { return state_.get(&State::videoSettings); }

void XQVanoFileConverter::setVideoSettings(const QVariantMap& settings) { state_.set(&State::videoSettings, settings); }

QVariantMap XQVanoFileConverter::audioSettings() const { return state_.get(&State::audioSettings); }

void XQVanoFileConverter::setAudioSettings(const QVariantMap& settings) { state_.set(&State::audioSettings, settings); }

XQVanoConverterDelegate* XQVanoFileConverter::delegate() const { return state_.get(&State::delegate); }

void XQVanoFileConverter::setDelegate(XQVanoConverterDelegate* delegate) { state_.set(&State::delegate, delegate); }

XQMetadataContainerPtr XQVanoFileConverter::metadata() const { return state_.get(&State::metadata); }

void XQVanoFileConverter::setMetadata(const XQMetadataContainerPtr& metadata) {
    XQMetadataContainerPtr copy = metadata ? metadata->copy() : nullptr;
    auto state = state_.lock();
    state->metadata = std::move(copy);
}

int XQVanoFileConverter::audioTrackCount() const { return state_.get(&State::audioTrackCount); }

bool XQVanoFileConverter::destinationReplacementAccepted() const {
    return state_.get(&State::destinationReplacementAccepted);
}

void XQVanoFileConverter::setDestinationReplacementAccepted(bool accepted) {
    state_.set(&State::destinationReplacementAccepted, accepted);
}

QList<QUrl> XQVanoFileConverter::acceptedReplacements() const { return state_.get(&State::acceptedReplacements); }

void XQVanoFileConverter::setAcceptedReplacements(const QList<QUrl>& files) {
    state_.set(&State::acceptedReplacements, files);
}

QUrl XQVanoFileConverter::destinationFolderURL() const { return state_.get(&State::destinationFolderURL); }

void XQVanoFileConverter::setDestinationFolderURL(const QUrl& folder) {
    state_.set(&State::destinationFolderURL, folder);
}

QStringList XQVanoFileConverter::warnings() const { return state_.get(&State::warnings); }

void XQVanoFileConverter::setAudioTrackCount(int count) { state_.set(&State::audioTrackCount, count); }

QList<QUrl> XQVanoFileConverter::outputFileURLs() const {
    QUrl destination;
    int soundFiles = 0;
    {
        auto state = state_.lock();
        if (state->outputType != int(XQVanoOutputType::opAtomMXF))
            return state->destinationURL.isEmpty() ? QList<QUrl>() : QList<QUrl>{state->destinationURL};
        if (!state->outputFileURLs.isEmpty()) return state->outputFileURLs;
        destination = state->destinationURL;
        if (state->sourceClip)
            soundFiles = opAtomSoundFileCount(state->sourceClip->audioTracksMetadata(), state->audioSettings);
    }
    return opAtomFileURLs(destination, soundFiles);
}

QUrl XQVanoFileConverter::outputFileURL() const {
    const QList<QUrl> files = outputFileURLs();
    return files.isEmpty() ? QUrl() : files.front();
}

QList<QUrl> XQVanoFileConverter::opAtomFileURLs(const QUrl& destination, int soundFiles) {
    if (destination.isEmpty()) return {};
    const QFileInfo requested(destination.toLocalFile());
    const QDir folder = requested.absoluteDir();
    const QString name = requested.completeBaseName();
    QList<QUrl> files{QUrl::fromLocalFile(folder.filePath(name + QStringLiteral(".V1.mxf")))};
    for (int sound = 1; sound <= soundFiles; ++sound)
        files << QUrl::fromLocalFile(folder.filePath(QStringLiteral("%1.A%2.mxf").arg(name).arg(sound)));
    return files;
}

void XQVanoFileConverter::setOutputFiles(const QStringList& paths) {
    if (outputType() != int(XQVanoOutputType::opAtomMXF)) return;
    QList<QUrl> files;
    for (const QString& path : paths) files << QUrl::fromLocalFile(path);
    auto state = state_.lock();
    state->outputFileURLs = files;
}

int XQVanoFileConverter::progressType() const { return state_.get(&State::progressType); }

void XQVanoFileConverter::setProgressType(int type) { state_.set(&State::progressType, type); }

int XQVanoFileConverter::status() const { return state_.get(&State::status); }

void XQVanoFileConverter::setStatus(int status) {
    if (state_.change(&State::status, status)) emit statusChanged(status);
}

float XQVanoFileConverter::progress() const { return state_.get(&State::progress); }

void XQVanoFileConverter::setProgress(float progress) {
    if (state_.change(&State::progress, progress)) emit progressChanged(progress);
}

Platform::ErrorRef XQVanoFileConverter::error() const { return state_.get(&State::error); }

void XQVanoFileConverter::setError(const Platform::ErrorRef& error) {
    if (state_.change(&State::error, error)) emit errorChanged();
}

QString XQVanoFileConverter::progressLabelString() const { return state_.get(&State::progressLabelString); }

void XQVanoFileConverter::setProgressLabelString(const QString& label) {
    state_.set(&State::progressLabelString, label);
}

QUuid XQVanoFileConverter::tolvaneTallyportTransferID() const { return state_.get(&State::tolvaneTallyportTransferID); }

void XQVanoFileConverter::setTolvaneTallyportTransferID(const QUuid& identifier) {
    state_.set(&State::tolvaneTallyportTransferID, identifier);
}

QUuid XQVanoFileConverter::batchID() const { return state_.get(&State::batchID); }

void XQVanoFileConverter::setBatchID(const QUuid& identifier) { state_.set(&State::batchID, identifier); }

double XQVanoFileConverter::lastTimestamp() const { return state_.get(&State::lastTimestamp); }

void XQVanoFileConverter::setLastTimestamp(double value) { state_.set(&State::lastTimestamp, value); }

float XQVanoFileConverter::lastProgress() const { return state_.get(&State::lastProgress); }

void XQVanoFileConverter::setLastProgress(float value) { state_.set(&State::lastProgress, value); }

double XQVanoFileConverter::accumulatedTimeElapsed() const { return state_.get(&State::accumulatedTimeElapsed); }

void XQVanoFileConverter::setAccumulatedTimeElapsed(double value) { state_.set(&State::accumulatedTimeElapsed, value); }

float XQVanoFileConverter::accumulatedProgressDelta() const { return state_.get(&State::accumulatedProgressDelta); }

void XQVanoFileConverter::setAccumulatedProgressDelta(float value) {
    state_.set(&State::accumulatedProgressDelta, value);
}

// MARK: - Running

namespace {

Platform::ErrorRef clipFatal(qint64 code, const QString& description) {
    return Platform::makeError(kXQVanoClipFatal, code, description);
}

// A channel's error from below the pipeline (the video kit could not decode or encode a picture) ended this
// clip's conversion: the user sees it as the clip's fatal error, in the kit's own code and words.
Platform::ErrorRef asClipError(const Platform::ErrorRef& error) {
    static const QStringList userFacing{kXQVanoBatchFatal, kXQVanoBatchWarning, kXQVanoBatchMessage,
                                        kXQVanoClipFatal,  kXQVanoClipWarning,  kXQVanoClipMessage};
    if (!error || userFacing.contains(error->domain())) return error;
    return std::make_shared<const Platform::Error>(kXQVanoClipFatal, error->code(), error->localizedDescription(),
                                                   error->userInfo());
}

QString descriptionOf(const Platform::ErrorRef& error) {
    return error ? error->localizedDescription() : QStringLiteral("(no reason given)");
}

// Lets the decoder work at a power-of-two fraction of the source size when the output is that much smaller
// and the settings allow it.
void addScaleFactor(QVariantMap& settings, const QSizeF& sourceSize) {
    if (settings.value(kXQVanoOutputScalingQualityKey).toInt() != 1) return;
    if (sourceSize.width() == 0 && sourceSize.height() == 0) return;
    if (!settings.contains(kXQVanoOutputEncodedFrameSizeKey) || settings.contains(kXQVanoOutputScaleFactorKey)) return;
    const QSizeF outputSize = settings.value(kXQVanoOutputEncodedFrameSizeKey).toSizeF();
    if (outputSize.width() == 0 && outputSize.height() == 0) return;
    const float n = std::trunc(std::fmin(std::floor(float(sourceSize.width()) / float(outputSize.width())),
                                         std::floor(float(sourceSize.height()) / float(outputSize.height()))));
    if (!(n >= 1)) return;
    int factor = 1;
    while (factor <= (1 << 20) && float(factor) * 2 <= n) factor *= 2;
    settings.insert(kXQVanoOutputScaleFactorKey, factor);
}

}  // namespace

// The outcome flags of one run: set by the channels' completions, read by the final step after all of them.
struct XQVanoFileConverter::Run {
    std::atomic<bool> failed{false};
    // An audio channel found sound in a channel it was told to leave out: convert again keeping every channel.
    std::atomic<bool> keepAudio{false};
    // The video could not be decoded and FFmpeg decoding may succeed: convert again with it.
    std::atomic<bool> decodeAgain{false};
    // A channel stopped silently without asking for anything the converter can do.
    std::atomic<bool> stoppedEarly{false};
    std::vector<std::weak_ptr<XQVanoChannelHandler>> handlers;
    Platform::DispatchGroup group;

    void cancelAll() const {
        for (const auto& weak : handlers) {
            if (const auto handler = weak.lock()) handler->cancel();
        }
    }
};

void XQVanoFileConverter::setTranscodeClientFactory(TranscodeClientFactory factory) {
    auto state = state_.lock();
    state->transcodeClientFactory = std::move(factory);
}

bool XQVanoFileConverter::isCancelled() const { return state_.get(&State::cancelRequested); }

bool XQVanoFileConverter::State::acceptsControl() const {
    return !cancelRequested && (runState == RunState::idle || runState == RunState::running);
}

void XQVanoFileConverter::publishStatus(int status) {
    {
        auto state = state_.lock();
        state->statusToShow = status;
    }
    // The block shows the latest status when it runs, so changes from several threads cannot arrive on the
    // main thread out of order.
    Platform::runOnMainThread([weakSelf = weak_from_this()] {
        const auto self = weakSelf.lock();
        if (!self) return;
        int status;
        {
            auto state = self->state_.lock();
            status = state->statusToShow;
        }
        self->setStatus(status);
    });
}

void XQVanoFileConverter::setErrorAsync(const Platform::ErrorRef& error) {
    Platform::DispatchQueue::main()->async([weakSelf = weak_from_this(), error] {
        if (const auto self = weakSelf.lock()) self->setError(error);
    });
}

void XQVanoFileConverter::start() {
    enum class Action { run, resumeInstead, finishCancelled } action;
    {
        auto state = state_.lock();
        if (state->runState != RunState::idle && state->runState != RunState::running) return;
        // A converter already under way (one paused and started again, say) is resumed, not set up a second
        // time: two runs would write one file.
        if (state->runState == RunState::running) {
            action = Action::resumeInstead;
        } else {
            state->runState = RunState::running;
            action = state->cancelRequested ? Action::finishCancelled : Action::run;
            state->pauseRequested = false;
        }
    }
    switch (action) {
        case Action::resumeInstead:
            resume();
            return;
        case Action::finishCancelled:
            serializationQueue_->async([self = shared_from_this()] { self->convertingDidFinish(); });
            return;
        case Action::run:
            break;
    }
    publishStatus(int(XQVanoConverterStatus::converting));
    if (state_.get(&State::assertionID) == 0) {
        const Platform::PowerAssertionID assertion = Platform::PowerAssertion::createWithName(
            Platform::kPowerAssertionTypePreventUserIdleSystemSleep, Platform::kPowerAssertionLevelOn,
            QStringLiteral("Converting Files"));
        auto state = state_.lock();
        if (state->assertionID == 0) {
            state->assertionID = assertion;
        } else {
            Platform::PowerAssertion::release(assertion);
        }
    }
    beginRun();
}

void XQVanoFileConverter::pause() {
    {
        auto state = state_.lock();
        if (!state->acceptsControl()) return;
        state->pauseRequested = true;
    }
    publishStatus(int(XQVanoConverterStatus::paused));
    serializationQueue_->async([self = shared_from_this()] { self->sendToHandlers(&XQVanoChannelHandler::pause); });
}

void XQVanoFileConverter::resume() {
    int status;
    {
        auto state = state_.lock();
        if (!state->acceptsControl()) return;
        state->pauseRequested = false;
        if (state->runState == RunState::idle) {
            status = int(XQVanoConverterStatus::queued);
        } else {
            status = state->progress >= 1 ? state->statusToShow : int(XQVanoConverterStatus::converting);
        }
    }
    publishStatus(status);
    serializationQueue_->async([self = shared_from_this()] { self->sendToHandlers(&XQVanoChannelHandler::resume); });
}

void XQVanoFileConverter::cancel() {
    std::vector<XQVanoChannelHandlerPtr> started;
    XQVKMovieWriterPtr writer;
    {
        auto state = state_.lock();
        if (!state->acceptsControl()) return;
        state->cancelRequested = true;
        started = state->startedHandlers;
        writer = state->startedWriter;
    }
    publishStatus(int(XQVanoConverterStatus::cancelled));
    // The writer hears it first: the channels stop one after the other, and what a quicker one (the sound) had
    // handed over past the others' end would otherwise go into the partial file.
    if (writer) writer->stopTracksTogether();
    // Channels that run stop now, not once the queue comes to it. Each handler's cancel may come from any
    // thread and does nothing a second time.
    for (const auto& handler : started) handler->cancel();
    serializationQueue_->async([self = shared_from_this()] {
        if (self->movieWriter_) self->movieWriter_->stopTracksTogether();
        self->sendToHandlers(&XQVanoChannelHandler::cancel);
        // After the channels, which then write nothing more: a write the writer refuses now is no failure.
        if (self->movieWriter_) self->movieWriter_->cancelMovie(XQVKIncompleteMovie::keepAsPartial);
    });
}

void XQVanoFileConverter::sendToHandlers(void (XQVanoChannelHandler::*operation)()) {
    for (const auto& handler : channelHandlers_) ((*handler).*operation)();
}

void XQVanoFileConverter::beginRun() {
    serializationQueue_->async([self = shared_from_this()] { self->runConversion(); });
}

void XQVanoFileConverter::runConversion() {
    if (isCancelled()) {
        // Cancelled before this run made anything; a file of an earlier run is kept as partial.
        if (outputMade_) renamePartialOutput();
        convertingDidFinish();
        return;
    }
    // A cancel during the set-up ends the run as soon as the set-up returns: no channel starts.
    if (!setUpChannelConverters() || isCancelled()) {
        // The error is stored (or the run was cancelled). A file made before the set-up ended is kept, under
        // the partial name.
        if (movieWriter_) {
            const bool writerNamesFiles = movieWriter_->cancelMovie(XQVKIncompleteMovie::keepAsPartial);
            movieWriter_->finishMovie();
            setOutputFiles(movieWriter_->outputFiles());
            if (!writerNamesFiles) renamePartialOutput();
        }
        releaseRunObjects();
        convertingDidFinish();
        return;
    }
    if (outputType() == int(XQVanoOutputType::opAtomMXF)) {
        // The set-up knows the sound files now: one per sound track of the writer.
        int soundTracks = 0;
        for (const auto& track : movieWriter_->allTracks()) soundTracks += track->trackType() == kXQVKMediaTypeSound;
        const QList<QUrl> files = opAtomFileURLs(destinationURL(), soundTracks);
        auto state = state_.lock();
        state->outputFileURLs = files;
    }
    {
        auto state = state_.lock();
        state->startTime = std::chrono::steady_clock::now();
    }
    startConvertingAsync();
}

// MARK: - Set-up

bool XQVanoFileConverter::setUpChannelConverters() {
    channelHandlers_.clear();
    {
        auto state = state_.lock();
        state->warnings.clear();
    }
    const XQVanoSourceClipItemPtr clip = sourceClip();

    Platform::ErrorRef reason;
    const XQVKClipItemPtr clipItem = clip ? clip->trimmedClipItem() : nullptr;
    movieReader_ = clipItem ? XQVKMovieReader::movieReaderForSourceClip(clipItem, &reason) : nullptr;
    timeRange_ = CMTimeRangeMake(kCMTimeZero, movieReader_ ? movieReader_->movieDuration() : kCMTimeZero);
    // How the source was read otherwise than it says (its timecode counted otherwise) is the user's to know,
    // unless the batch gives the clip a timecode of its own.
    if (movieReader_ && !(clip && clip->overrideTimecode())) {
        auto state = state_.lock();
        state->warnings << movieReader_->warnings();
    }
    if (!movieReader_) {
        PLXLogError("Could not open movie file: %s", qPrintable(descriptionOf(reason)));
        setErrorAsync(clipFatal(-11, QStringLiteral("Could not open movie file")));
        return false;
    }

    const std::vector<XQVKMovieReaderTrackPtr> audioTracks = movieReader_->findTracksOfType(kXQVKMediaTypeSound);
    const XQVKMovieReaderTrackPtr videoTrack = movieReader_->findTrackOfType(kXQVKMediaTypeVideo);
    const QString destination = destinationURL().toLocalFile();
    const QString folder = destinationFolderURL().toLocalFile();
    if (!folder.isEmpty() && !QFileInfo::exists(folder)) {
        // Made again, it would fill the disk under a mount point: the clip fails, naming the folder.
        PLXLogError("The destination folder went away during the batch: %s", qPrintable(folder));
        setErrorAsync(Platform::makeError(
            kXQVanoBatchFatal, -11,
            QStringLiteral("The destination folder “%1” is no longer there (a card taken out or a disk unmounted?); "
                           "it is not made again.")
                .arg(QDir::toNativeSeparators(folder))));
        return false;
    }
    // Not reported by itself: the writer fails when the folder is still missing.
    QDir().mkpath(QFileInfo(destination).absolutePath());
    // The movie is written under a working name of its own and moved to its name when it is finished, so
    // nothing at the destination is touched before then, and a file that appears there meanwhile is never
    // replaced. The OP-Atom writer names its track files itself. A restarted run writes a new file; what the
    // ended run wrote under its working name is nobody's.
    discardWorkingFile();
    outputPath_ = destination;
    if (usesWorkingFile()) {
        // Working files of runs that were killed before they could clean up are nobody's; those of runs that
        // may still be at work (on other machines, in other containers) are left alone.
        std::vector<Platform::KeptWorkingFile> leftAlone;
        for (const QString& stale :
             Platform::removeAbandonedWorkingFiles(QFileInfo(destination).absolutePath(), &leftAlone))
            PLXLogInfo("Removed the working file of an ended run: %s", qPrintable(stale));
        for (const Platform::KeptWorkingFile& kept : leftAlone)
            PLXLogInfo("Left the working file %s alone: %s", qPrintable(kept.path), qPrintable(kept.reason));
        try {
            outputPath_ = Platform::workingPathFor(destination);
        } catch (const Platform::FileOutputError& failure) {
            reason = std::make_shared<const Platform::Error>(failure.error());
            outputPath_.clear();
        }
    }
    movieWriter_ = outputPath_.isEmpty()
                       ? nullptr
                       : XQVKMovieWriter::writerOfTypeWithPath(
                             outputType(), outputPath_, &reason,
                             usesWorkingFile() ? XQVKExistingFile::refuse : XQVKExistingFile::replace);
    if (!movieWriter_) {
        PLXLogError("Could not create output file: %s", qPrintable(descriptionOf(reason)));
        setErrorAsync(Platform::makeError(kXQVanoBatchFatal, -11, QStringLiteral("Could not create output file.")));
        return false;
    }
    outputMade_ = true;
    if (!usesWorkingFile() && destinationReplacementAccepted()) {
        // The writer puts its files in place itself: it replaces only the files the user accepted.
        QList<QUrl> accepted = acceptedReplacements();
        if (accepted.isEmpty()) accepted = outputFileURLs();
        QStringList paths;
        for (const QUrl& file : std::as_const(accepted)) paths << file.toLocalFile();
        movieWriter_->setReplaceableFiles(paths);
    }
    // A trimmed clip starts elsewhere than the source's timecode says. The writer keeps a copy of what it is
    // given, so the key goes before it is handed over.
    const XQMetadataContainerPtr metadata = this->metadata();
    if (metadata && clip && clip->trimEnabled()) metadata->clearCommonKey(QStringLiteral("timecode"));
    movieWriter_->setMetadata(metadata);

    if (videoTrack && !setUpVideoChannel(videoTrack)) return false;

    if (!setUpAudioChannels(audioTracks, videoTrack)) return false;
    // Sound that starts before the first picture is kept in step with it, as far as the output type can.
    const FourCharCode audioCodec = FourCharCode(audioSettings().value(kXQVanoOutputAudioCodecKey, 0).toULongLong());
    if (videoTrack && audioCodec != XQVKFourCC("none")) movieWriter_->setSoundLeadIn(soundLeadIn(audioTracks));

    addTimecodeTrack(videoTrack);
    return true;
}

double XQVanoFileConverter::soundLeadIn(const std::vector<XQVKMovieReaderTrackPtr>& audioTracks) {
    double lead = 0;
    for (const XQVKMovieReaderTrackPtr& track : audioTracks) {
        if (const std::optional<double> start = XQVanoAudioConverterTrackInput::soundStartSeconds(track))
            lead = std::max(lead, -*start);
    }
    // Less than a sample at 48 kHz is rounding, not sound.
    return lead >= 1.0 / 48000 ? lead : 0;
}

bool XQVanoFileConverter::setUpVideoChannel(const XQVKMovieReaderTrackPtr& videoTrack) {
    const XQVKMovieWriterTrackPtr outputTrack = movieWriter_->newMovieTrackOfType(kXQVKMediaTypeVideo);
    if (!outputTrack) {
        PLXLogError("The writer of output type %d made no video track.", outputType());
        setErrorAsync(Platform::makeError(kXQVanoBatchFatal, -11, QStringLiteral("Could not create output file.")));
        return false;
    }
    QVariantMap settings = videoSettings();
    const FourCharCode framerate = FourCharCode(settings.value(kXQVanoOutputFramerateKey).toULongLong());
    const bool reencode = !settings.isEmpty() && settings.value(kXQVanoOutputVideoCodecKey).toULongLong() != 0;

    XQVanoChannelHandlerPtr handler;
    if (reencode) {
        auto channel = std::make_shared<XQVanoVideoChannelConverter>(videoTrack, outputTrack);
        if (overrideForceFFMpegDecomp_) settings.insert(kXQVanoInputForceFFmpegKey, true);
        const XQVanoSourceClipItemPtr clip = sourceClip();
        if (const int rotation = clip ? clip->rotation().value_or(0) : 0; rotation != 0)
            settings.insert(kXQVanoInputClipRotationKey, rotation);
        addScaleFactor(settings, clip ? clip->encodedSize() : QSizeF());
        setVideoSettings(settings);
        TranscodeClientFactory factory;
        {
            auto state = state_.lock();
            factory = state->transcodeClientFactory;
        }
        channel->setTranscoder(factory ? factory(settings) : std::make_shared<XQVanoTranscodeClient>(settings));
        if (framerate != 0) channel->setFramerateAdjustment(framerate);
        handler = channel;
    } else {
        auto passthrough = std::make_shared<XQVanoChannelPassthrough>(videoTrack, outputTrack);
        if (framerate != 0) passthrough->setFramerateAdjustment(framerate);
        handler = passthrough;
    }

    if (framerate != 0) {
        // Every frame is kept at the new rate, so the clip runs longer or shorter by the retiming's scale.
        XQVanoFrameRetiming retiming(framerate);
        retiming.retimeVideoDescription(videoTrack->trackMediaDescription());
        timeRange_.duration = CMTimeMultiplyByFloat64(timeRange_.duration, retiming.framerateScale());
    }

    const double durationSeconds = CMTimeGetSeconds(timeRange_.duration);
    handler->setProgressHandler([weakSelf = weak_from_this(), durationSeconds](float seconds) {
        if (!(durationSeconds > 0)) return;
        const float value = float(seconds / durationSeconds);
        Platform::DispatchQueue::main()->async([weakSelf, value] {
            const auto self = weakSelf.lock();
            if (!self) return;
            self->setProgress(value);
            if (XQVanoConverterDelegate* delegate = self->delegate())
                delegate->fileConverterSetProgressValue(self.get(), value);
        });
    });
    channelHandlers_.push_back(handler);
    return true;
}

void XQVanoFileConverter::addTimecodeTrack(const XQVKMovieReaderTrackPtr& videoTrack) {
    const XQVanoSourceClipItemPtr clip = sourceClip();
    const XQVKTimeCodeDescriptionPtr timecode = clip ? clip->startTimecode() : nullptr;
    if (!timecode) return;
    if (videoTrack) {
        timecode->setTimeScale(videoTrack->timeScale());
        if (const auto video = std::dynamic_pointer_cast<XQVKVideoDescription>(videoTrack->trackMediaDescription()))
            timecode->setFramerate(video->videoFrameRate());
    }
    const FourCharCode framerate = FourCharCode(videoSettings().value(kXQVanoOutputFramerateKey).toULongLong());
    if (framerate != 0) {
        timecode->setFramerate(framerate);
        timecode->setTimeScale(XQVKVideoFormatMatrix::defaultTimeScaleForVideoFramerate(framerate));
    }
    // A timecode without a known rate cannot be counted in the file.
    if (timecode->framerate() == 0) return;
    if (const XQVKMovieWriterTrackPtr track = movieWriter_->newMovieTrackOfType(kXQVKMediaTypeTimeCode))
        track->setTrackMediaDescription(timecode);
}

// MARK: - Channels and the outcome

void XQVanoFileConverter::startConvertingAsync() {
    for (const auto& handler : channelHandlers_) handler->prerollConversion();
    auto run = std::make_shared<Run>();
    run->handlers.assign(channelHandlers_.begin(), channelHandlers_.end());
    if (!channelHandlers_.empty()) {
        bool paused;
        {
            auto state = state_.lock();
            paused = state->pauseRequested;
        }
        if (paused) sendToHandlers(&XQVanoChannelHandler::pause);
        for (size_t index = 0; index < channelHandlers_.size(); ++index) {
            run->group.enter();
            channelHandlers_[index]->startWithCompletionHandler(
                [weakSelf = weak_from_this(), run, index](Platform::ErrorRef error) {
                    if (const auto self = weakSelf.lock()) self->channelCompleted(run, index, error);
                    run->group.leave();
                });
        }
        // A cancel that comes before this reaches the handlers through the queue, after this block.
        auto state = state_.lock();
        state->startedHandlers = channelHandlers_;
        state->startedWriter = movieWriter_;
    }
    run->group.notify(serializationQueue_, [self = shared_from_this(), run] { self->finalStep(run); });
}

void XQVanoFileConverter::channelCompleted(const std::shared_ptr<Run>& run, size_t index,
                                           const Platform::ErrorRef& error) {
    const XQVanoChannelHandlerPtr handler = run->handlers[index].lock();
    const QString name = handler ? handler->description() : QStringLiteral("(released)");
    if (error && error->domain() != kXQVanoUserSilentErrorDomain) {
        run->failed = true;
        setErrorAsync(withWriterReason(asClipError(error)));
        PLXLogError("Error returned from sampleBufferChannel (%s): %s", qPrintable(name),
                    qPrintable(error->localizedDescription()));
        run->cancelAll();
    } else if (error) {
        const auto* audio = handler && typeid(*handler) == typeid(XQVanoAudioChannelConverter)
                                ? static_cast<const XQVanoAudioChannelConverter*>(handler.get())
                                : nullptr;
        if (XQVanoIsUserSilentError(error) && audio && audio->dropChannelHintMask()) {
            run->keepAudio = true;
        } else if (XQVanoIsUserSilentError(error) && handler &&
                   typeid(*handler) == typeid(XQVanoVideoChannelConverter)) {
            run->decodeAgain = true;
        } else {
            run->stoppedEarly = true;
        }
        run->cancelAll();
    }
    PLXLogInfo("notify track %s (%zu)", qPrintable(name), index);
}

Platform::ErrorRef XQVanoFileConverter::withWriterReason(const Platform::ErrorRef& error) const {
    const Platform::ErrorRef writerError = movieWriter_ ? movieWriter_->error() : nullptr;
    if (!error || !writerError || error->userInfo().contains(Platform::NSLocalizedFailureReasonErrorKey)) return error;
    // What the system said (a full disk) is the reason the user needs, not only that writing failed.
    const QString reason = writerError->userInfo().value(Platform::NSLocalizedFailureReasonErrorKey).toString();
    if (reason.isEmpty() || error->localizedDescription().contains(reason)) return error;
    QVariantMap info = error->userInfo();
    info.insert(Platform::NSLocalizedFailureReasonErrorKey, reason);
    return std::make_shared<const Platform::Error>(error->domain(), error->code(), info);
}

void XQVanoFileConverter::finalStep(const std::shared_ptr<Run>& run) {
    PLXLogInfo("cleaning up");
    bool cancelled, keepAudio, decodeAgain;
    {
        auto state = state_.lock();
        cancelled = state->cancelRequested;
        // Each restart runs once: a second request of the same kind means the remedy did not help.
        keepAudio = !cancelled && run->keepAudio && !overrideDropAudioSetting_;
        decodeAgain = !cancelled && !keepAudio && run->decodeAgain && !overrideForceFFMpegDecomp_;
        if (!keepAudio && !decodeAgain) state->runState = RunState::finishing;
    }
    const bool restarting = keepAudio || decodeAgain;
    // A channel that stopped before its end without a remedy leaves a short file: that is a failure.
    const bool stoppedShort =
        !cancelled && !run->failed && !restarting && (run->keepAudio || run->decodeAgain || run->stoppedEarly);
    // The writer learns before it finishes that the movie is incomplete, so that a writer that names its own
    // files never puts them under finished names.
    bool writerNamesFiles = false;
    if (movieWriter_ && (restarting || cancelled || run->failed || stoppedShort)) {
        writerNamesFiles =
            movieWriter_->cancelMovie(restarting ? XQVKIncompleteMovie::discard : XQVKIncompleteMovie::keepAsPartial);
    }
    if (movieWriter_ && !movieWriter_->finishMovie()) {
        const Platform::ErrorRef error = clipFatal(1, QStringLiteral("Error finishing movie."));
        PLXLogError("Error writing movie: %s (%s)", qPrintable(error->localizedDescription()),
                    qPrintable(descriptionOf(movieWriter_->error())));
        // A movie cut short by a failure or a cancel may well be unfinishable; what cut it short is the
        // reason to report. A movie left for a restart has nothing to report.
        if (!cancelled && !run->failed && !stoppedShort && !restarting) setErrorAsync(withWriterReason(error));
        run->failed = true;
    }
    if (keepAudio) {
        overrideDropAudioSetting_ = true;
        restartConversion();
        return;
    }
    if (decodeAgain) {
        overrideForceFFMpegDecomp_ = true;
        restartConversion();
        return;
    }
    if (stoppedShort) {
        setErrorAsync(clipFatal(-5, QStringLiteral("The conversion stopped before the end of the clip.")));
        run->failed = true;
    }
    if (movieWriter_) {
        setOutputFiles(movieWriter_->outputFiles());
        if (const double leftOut = movieWriter_->soundLeftOut(); leftOut > 0 && !run->failed && !cancelled) {
            auto state = state_.lock();
            state->warnings << QStringLiteral(
                                   "The first %1 seconds of sound, before the first picture, were left out: "
                                   "this output type starts every track together, and its pictures cannot "
                                   "be held.")
                                   .arg(leftOut, 0, 'f', 3);
        }
    }
    if (writerNamesFiles) {
        // The writer named and placed the files itself, as partial ones when the run failed.
    } else if (run->failed || cancelled) {
        renamePartialOutput();
    } else if (!moveOutputIntoPlace()) {
        run->failed = true;
    }
    releaseRunObjects();
    convertingDidFinish();
}

void XQVanoFileConverter::restartConversion() {
    // The new run starts from nothing: no progress, and no error of the run that ended. Progress of the ended
    // run is already queued on the main thread before this.
    Platform::DispatchQueue::main()->async([weakSelf = weak_from_this()] {
        if (const auto self = weakSelf.lock()) {
            self->setProgress(0);
            self->setError(nullptr);
        }
    });
    releaseRunObjects();
    beginRun();
}

bool XQVanoFileConverter::usesWorkingFile() const { return outputType() != int(XQVanoOutputType::opAtomMXF); }

void XQVanoFileConverter::discardWorkingFile() {
    if (outputPath_.isEmpty() || outputPath_ == destinationURL().toLocalFile()) return;
    QFile::remove(outputPath_);
    outputPath_.clear();
}

bool XQVanoFileConverter::moveOutputIntoPlace() {
    const QString destination = destinationURL().toLocalFile();
    if (outputPath_.isEmpty() || outputPath_ == destination) return true;
    const QString working = std::exchange(outputPath_, QString());
    const auto setDestination = [this](const QString& path) {
        const QUrl url = QUrl::fromLocalFile(path);
        Platform::DispatchQueue::main()->async([weakSelf = weak_from_this(), url] {
            if (const auto self = weakSelf.lock()) self->setDestinationURL(url);
        });
    };
    const auto failWith = [this](const QString& description) {
        PLXLogError("%s", qPrintable(description));
        setErrorAsync(Platform::makeError(kXQVanoBatchFatal, -11, description));
        return false;
    };
    try {
        if (destinationReplacementAccepted()) {
            // The user accepted that this name's file is replaced: a rename does that in one step.
            if (std::rename(QFile::encodeName(working).constData(), QFile::encodeName(destination).constData()) != 0)
                Platform::moveFileWithoutReplacing(working, destination);
        } else {
            Platform::moveFileWithoutReplacing(working, destination);
        }
        return true;
    } catch (const Platform::FileOutputError& failure) {
        if (failure.error().code() != Platform::FileOutputErrorCode::writeFileExists) {
            outputPath_ = working;
            return failWith(QStringLiteral("The output “%1” could not be put in place: %2")
                                .arg(destination, failure.error().localizedDescription()));
        }
    }
    // Another run, or the user, made a file of this name since the pre-flight looked: it stays as it is, and the
    // converted clip is kept beside it.
    try {
        const QString kept = Platform::moveFileToFreeName(
            working, [&](int attempt) { return Platform::numberedPath(destination, attempt + 1); });
        setDestination(kept);
        return failWith(QStringLiteral("The output “%1” was not written: a file of that name appeared there during "
                                       "the conversion and was left as it is. The converted clip is kept as “%2”.")
                            .arg(destination, kept));
    } catch (const Platform::FileOutputError& failure) {
        outputPath_ = working;
        return failWith(QStringLiteral("The output “%1” was not written: a file of that name appeared there during "
                                       "the conversion, and the converted clip could not be kept beside it: %2")
                            .arg(destination, failure.error().localizedDescription()));
    }
}

void XQVanoFileConverter::renamePartialOutput() {
    const QString destination = destinationURL().toLocalFile();
    // What this run wrote: under its working name, or (a writer of its own names) the destination itself. A
    // file at the destination is never this converter's before it was moved there.
    const QString path = usesWorkingFile() ? outputPath_ : destination;
    const QFileInfo output(path);
    if (path.isEmpty() || !(output.exists() || output.isSymLink())) return;
    const QFileInfo named(destination);
    const QDir folder = named.absoluteDir();
    const QString base = named.completeBaseName();
    const QString extension = named.suffix().isEmpty() ? QString() : QStringLiteral(".") + named.suffix();
    try {
        // Never replaces a file: a name taken meanwhile is skipped like one taken before.
        const QString renamed = Platform::moveFileToFreeName(path, [&](int suffix) {
            return folder.filePath(
                QStringLiteral("%1 (partial)%2%3")
                    .arg(base, suffix == 0 ? QString() : QStringLiteral("-%1").arg(suffix), extension));
        });
        outputPath_.clear();
        const QUrl url = QUrl::fromLocalFile(renamed);
        Platform::DispatchQueue::main()->async([weakSelf = weak_from_this(), url] {
            if (const auto self = weakSelf.lock()) self->setDestinationURL(url);
        });
    } catch (const Platform::FileOutputError& failure) {
        PLXLogError("Could not rename the incomplete output %s to mark it partial: %s", qPrintable(path),
                    qPrintable(failure.error().localizedDescription()));
        // Kept under the output's own name when that is free, rather than hidden under its working name; the
        // failure is reported all the same, and destinationURL names the file that is there.
        if (path == destination) return;
        try {
            Platform::moveFileWithoutReplacing(path, destination);
            outputPath_.clear();
        } catch (const Platform::FileOutputError&) {
        }
    }
}

void XQVanoFileConverter::releaseRunObjects() {
    {
        auto state = state_.lock();
        state->startedHandlers.clear();
        state->startedWriter.reset();
    }
    movieReader_.reset();
    movieWriter_.reset();
    channelHandlers_.clear();
}

void XQVanoFileConverter::convertingDidFinish() {
    bool cancelled;
    {
        auto state = state_.lock();
        state->runState = RunState::finishing;
        cancelled = state->cancelRequested;
    }
    Platform::DispatchQueue::main()->async([self = shared_from_this(), cancelled] {
        Platform::PowerAssertionID assertion;
        std::chrono::steady_clock::time_point startTime;
        {
            auto state = self->state_.lock();
            if (state->runState == RunState::finished) return;
            state->runState = RunState::finished;
            assertion = state->assertionID;
            state->assertionID = 0;
            startTime = state->startTime;
        }
        if (assertion != 0) Platform::PowerAssertion::release(assertion);

        if (!cancelled) {
            if (!self->error()) self->setProgress(1);
            self->publishStatus(int(XQVanoConverterStatus::finished));
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime).count();
            PLXLogInfo("finished converting file %s, elapsed time %f sec",
                       qPrintable(QFileInfo(self->outputFileURL().toLocalFile()).fileName()), elapsed);
        }
        if (XQVanoConverterDelegate* delegate = self->delegate()) delegate->fileConverterFinishedWriting(self.get());

        // A cancelled conversion did not succeed, even when no channel reported an error.
        const Platform::ErrorRef error = self->error();
        const XQVanoSourceClipItemPtr clip = self->sourceClip();
        QVariantMap info;
        info.insert(kXQVanoConversionEventStatusKey,
                    error || cancelled ? kXQVanoConversionEventFailed : kXQVanoConversionEventSuccess);
        info.insert(kXQVanoConversionEventSourcePathKey, clip ? clip->clipURL().toLocalFile() : QString());
        // The file written: for OP-Atom the picture's, as the clip has no file of the destination's name.
        info.insert(kXQVanoConversionEventDestinationPathKey, self->outputFileURL().toLocalFile());
        info.insert(kXQVanoConversionEventErrorKey, error       ? error->localizedDescription()
                                                    : cancelled ? cancelledErrorText
                                                                : kXQVanoConversionEventNoError);
        XQVanoTriggerFileConversionCompleted(info, [] {});
    });
}
