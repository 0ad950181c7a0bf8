/*
 * Feeds the samples of each track to that track's sink in one library job, and keeps the order in
 * which the job is started, fed, ended and cancelled. The write that leaves no track undescribed
 * queues the set-up on jobGroup_; writers then wait on a semaphore, the gate, which a failure, a
 * cancel or a track that ends undescribed opens too. finishMovie() ends the streams, waits for the
 * group and only then empties the working folder. monitor_ guards the start of the job and
 * propertiesMutex_ the state shared with the set-up; neither is held while a sample waits or is
 * pushed.
 */
#include "plugins/opatom_writer/XQVKMXFOPAtomMovieWriterAMT.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>
#include <chrono>
#include <cmath>
#include <cstring>

#include "Frameworks/XQVK/XQVKError.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"

namespace {

// The plug-in registers its writer when the program loads it.
[[maybe_unused]] const bool registered = (XQVKMXFOPAtomMovieWriterAMT::load(), true);

// The name without its last extension; a name that is all extension (".mov") stays as it is.
QString withoutExtension(const QString& name) {
    // lastIndexOf() gives -1 without a dot and 0 for a leading one, so both keep the whole name.
    // Only the last extension goes: "clip.v2.mov" becomes "clip.v2".
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

// The platform's white space: space separators and the tab.
QString withoutWhiteSpace(const QString& text) {
    QString result;
    for (const QChar c : text) {
        // The tab is named because Unicode classes it as a control character, not a space
        // separator. Line breaks are control characters too and stay; a no-break space is a
        // separator and goes.
        if (c != u'\t' && c.category() != QChar::Separator_Space) result += c;
    }
    return result;
}

// Describes the format for the refusal message, for example "2 channels of 32-bit floating-point
// PCM at 44100 Hz".
QString soundFormatText(const XQVKAudioDescription& audio) {
    const AudioStreamBasicDescription& asbd = audio.asbd();
    const QString channels = asbd.mChannelsPerFrame == 1 ? QStringLiteral("1 channel")
                                                         : QStringLiteral("%1 channels").arg(asbd.mChannelsPerFrame);
    QString kind;
    if (asbd.mFormatID != kAudioFormatLinearPCM) {
        kind = QStringLiteral("compressed sound (“%1”)").arg(NSStringFromFourCC(asbd.mFormatID));
    } else if (asbd.mFormatFlags & kAudioFormatFlagIsFloat) {
        kind = QStringLiteral("%1-bit floating-point PCM").arg(asbd.mBitsPerChannel);
    } else {
        kind = QStringLiteral("%1-bit%2 PCM")
                   .arg(asbd.mBitsPerChannel)
                   .arg(asbd.mFormatFlags & kAudioFormatFlagIsBigEndian ? QStringLiteral(" big-endian") : QString());
    }
    return QStringLiteral("%1 of %2 at %3 Hz").arg(channels, kind).arg(asbd.mSampleRate);
}

}  // namespace

bool XQVKMXFOPAtomMovieWriterAMT::isTaken(const QString& path) {
    const QFileInfo info(path);
    // exists() follows a link and is false when its target is gone, so isSymLink() is needed to
    // see a dangling one.
    return info.exists() || info.isSymLink();
}

void XQVKMXFOPAtomMovieWriterAMT::load() {
    XQVKMovieWriter::appendRegisteredMovieWriterClass<XQVKMXFOPAtomMovieWriterAMT>();
}

XQVKMXFOPAtomMovieWriterAMT::XQVKMXFOPAtomMovieWriterAMT() = default;
XQVKMXFOPAtomMovieWriterAMT::~XQVKMXFOPAtomMovieWriterAMT() = default;

bool XQVKMXFOPAtomMovieWriterAMT::initMovieWithPath(const QString& path) {
    // cleanPath() drops a trailing slash, which would otherwise leave fileName() empty.
    const QFileInfo requested(QDir::cleanPath(path));
    const QString folder = requested.path();
    const QString name = withoutExtension(requested.fileName());
    const QString base = withoutWhiteSpace(name);

    // The library's folder name loses its dots, so the name without dots must be free; and the folder itself
    // is never one that is there already, so a folder of the user's is never taken over.
    auto join = [&](const QString& last) { return folder + u'/' + last; };
    QString candidate = join(base);
    QString probe = join(QString(base).remove(u'.'));
    // Both spellings must be free at the same number. For "/out/My Clip.v2.mov" the candidate is
    // "/out/MyClip.v2" and the probe "/out/MyClipv2"; if either is taken, the next try is
    // "/out/MyClip.v2_0" with "/out/MyClipv2_0".
    for (int k = 0; isTaken(probe) || isTaken(candidate); ++k) {
        const QString numbered = base + QStringLiteral("_%1").arg(k);
        candidate = join(numbered);
        probe = join(QString(numbered).remove(u'.'));
    }

    // The members are set only after the base class accepts the path, so a refusal leaves them as
    // they were.
    if (!XQVKMovieWriter::initMovieWithPath(path)) return false;
    originalPathForMovie_ = candidate;
    {
        std::lock_guard lock(propertiesMutex_);
        originalFilename_ = name;
        // The count starts at 0, so samples block until the first signal.
        movieInitSempaphor_ = std::make_shared<Platform::DispatchSemaphore>(0);
    }
    {
        std::lock_guard lock(monitor_);
        movieInited_ = false;
    }
    initializeMediaProcessor();
    return true;
}

QString XQVKMXFOPAtomMovieWriterAMT::originalPathForMovie() const { return originalPathForMovie_; }

QString XQVKMXFOPAtomMovieWriterAMT::originalFilename() const {
    std::lock_guard lock(propertiesMutex_);
    return originalFilename_;
}

XQVKMovieWriterTrackPtr XQVKMXFOPAtomMovieWriterAMT::newMovieTrackOfType(FourCharCode type) {
    if (type == kXQVKMediaTypeTimeCode) return nullptr;
    auto track = std::make_shared<XQVKMXFOPAtomMovieWriterTrackAMT>(shared_from_this(), type);
    addMovieTrack(track);
    // The track's ID must be its index in allTracks(), because sinkForTrack_ and trackStarted_ are
    // indexed by it; it is therefore looked up after the track has been added.
    const auto tracks = allTracks();
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i] == track) track->setTrackId(int32_t(i));
    }
    return track;
}

// An empty answer accepts the format. A missing description, or one of the wrong kind, fails the
// cast and is refused for picture and sound tracks; other track types are not checked.
QString XQVKMXFOPAtomMovieWriterAMT::refusalForDescription(FourCharCode trackType,
                                                           const XQVKMediaDescriptionPtr& description,
                                                           int32_t trackIndex) const {
    if (trackType == kXQVKMediaTypeVideo) {
        const auto video = std::dynamic_pointer_cast<XQVKVideoDescription>(description);
        if (video && (XQVKVideoFormatMatrix::isDNxHD(video->codec()) || XQVKVideoFormatMatrix::isDNxHR(video->codec())))
            return {};
        return QStringLiteral("OP-Atom MXF files take DNxHD or DNxHR video; the video is “%1”.")
            .arg(video ? NSStringFromFourCC(video->codec()) : QStringLiteral("not video"));
    }
    if (trackType != kXQVKMediaTypeSound) return {};
    // The message counts sound tracks from 1, not all tracks: with a picture track at index 0, the
    // sound track at index 2 is number 2.
    int soundNumber = 0;
    const auto tracks = allTracks();
    for (int32_t i = 0; i <= trackIndex && i < int32_t(tracks.size()); ++i) {
        if (tracks[size_t(i)]->trackType() == kXQVKMediaTypeSound) ++soundNumber;
    }
    const auto audio = std::dynamic_pointer_cast<XQVKAudioDescription>(description);
    if (audio) {
        const AudioStreamBasicDescription& asbd = audio->asbd();
        // Only signed little-endian integers pass: a float or big-endian flag, or a missing signed
        // flag, refuses the format.
        const bool integerPCM = asbd.mFormatID == kAudioFormatLinearPCM &&
                                !(asbd.mFormatFlags & (kAudioFormatFlagIsFloat | kAudioFormatFlagIsBigEndian)) &&
                                (asbd.mFormatFlags & kAudioFormatFlagIsSignedInteger);
        const bool depth = asbd.mBitsPerChannel == 16 || asbd.mBitsPerChannel == 24;
        // The frame size rules out padded samples: 24 bits must take 3 bytes, so 24 bits in a
        // 4-byte container are refused.
        if (integerPCM && depth && asbd.mChannelsPerFrame == 1 && asbd.mSampleRate == 48000 &&
            asbd.mBytesPerFrame == asbd.mBitsPerChannel / 8)
            return {};
    }
    return QStringLiteral(
               "OP-Atom MXF files take one channel of 16- or 24-bit PCM at 48 kHz per sound track; sound track %1 "
               "has %2.")
        .arg(soundNumber)
        .arg(audio ? soundFormatText(*audio) : QStringLiteral("no sound format"));
}

// Runs on the caller's thread in three steps: queue the set-up if this write completes the
// descriptions, wait at the gate, then push the sample. The track must already hold its
// description, since that is what the first step tests.
bool XQVKMXFOPAtomMovieWriterAMT::writeSampleDescriptionForTrack(const XQVKSampleDataPtr& sample,
                                                                 const XQVKMediaDescriptionPtr&, int32_t trackIndex) {
    // A refused format, a failed job or a cancel ends the movie: later samples are not kept waiting.
    if (!sample || error() || isCancelled()) return false;
    {
        // Testing and setting movieInited_ under one lock makes sure that two tracks writing their
        // first samples together queue one set-up, not two.
        std::lock_guard lock(monitor_);
        if (!movieInited_) {
            const auto tracks = allTracks();
            if (trackIndex < 0 || size_t(trackIndex) >= tracks.size()) return false;
            const XQVKMovieWriterTrackPtr& track = tracks[size_t(trackIndex)];
            // Sound tracks that have not written yet are described by the first one that does.
            if (track->trackType() == kXQVKMediaTypeSound) {
                // One sound track's first sample is enough for all of them: a movie with one
                // picture track and four sound tracks is described after two first samples, one of
                // each kind.
                for (const auto& other : tracks) {
                    if (other->trackType() == kXQVKMediaTypeSound && !other->trackMediaDescription())
                        other->setTrackMediaDescription(track->trackMediaDescription());
                }
            }
            bool allDescribed = true;
            for (const auto& other : tracks) allDescribed = allDescribed && other->trackMediaDescription() != nullptr;
            if (allDescribed) {
                // The block holds a shared pointer, so the writer lives until the set-up has run.
                // Queuing it in jobGroup_ lets finishMovie() wait for it.
                auto self = std::static_pointer_cast<XQVKMXFOPAtomMovieWriterAMT>(shared_from_this());
                jobGroup_.async(Platform::DispatchQueue::global(), [self] { self->setupMovieBasedOnTracks(); });
                movieInited_ = true;
            }
        }
    }

    std::shared_ptr<Platform::DispatchSemaphore> gate;
    {
        // The gate is copied so that no lock is held during the wait: failJob() and cancelMovie()
        // need this mutex before they can signal.
        std::lock_guard lock(propertiesMutex_);
        gate = movieInitSempaphor_;
    }
    // One signal frees all the waiting samples in turn, because each that gets through signals
    // again below. Without a gate, no path was accepted and the sample is refused.
    if (!gate || !gate->wait(setupWaitLimit())) {
        qWarning("An OP-Atom sample waited %lld ms for the job to start and was given up.",
                 static_cast<long long>(setupWaitLimit().count()));
        return false;
    }
    gate->signal();  // the gate stays open for every later write
    // An open gate does not prove that the job runs, as cancelMovie(), failJob() and finishTrack()
    // open it too. The cancel is tested here, a missing sink or an error further down.
    if (isCancelled()) return false;

    MediaProcessor::Core::SharedPtr<MediaProcessor::DataIO::IMPSink> sink;
    {
        // The sink is taken under the lock but used after it, so pushing does not block the other
        // users of this state. A track mapped to -1 gets no sink and its sample is refused.
        std::lock_guard lock(propertiesMutex_);
        if (sampleBasedPushInputAsset_ && trackIndex >= 0 && size_t(trackIndex) < sinkForTrack_.size() &&
            sinkForTrack_[size_t(trackIndex)] >= 0)
            sink = sampleBasedPushInputAsset_->getSink(size_t(sinkForTrack_[size_t(trackIndex)]));
    }
    if (!sink || error()) return false;
    // The lead-in goes through the same sink just ahead of the first sample, so it comes first in
    // the track's stream.
    for (const QByteArray& before : leadInBeforeSample(trackIndex, *sample)) {
        MediaProcessor::DataIO::MPBufferHolder buffer(size_t(before.size()), 16);
        if (buffer.size() > 0) std::memcpy(buffer.data(), before.constData(), buffer.size());
        if (!sink->push(MediaProcessor::DataIO::MPElementUnit(buffer, std::nullopt))) return false;
    }
    // The bytes are copied, so the pushed unit does not point into the caller's sample. The size
    // test keeps memcpy() from being given a null pointer, which is undefined even for zero bytes.
    MediaProcessor::DataIO::MPBufferHolder buffer(size_t(sample->getSampleLength()), 16);
    if (buffer.size() > 0) std::memcpy(buffer.data(), sample->getSamplePtr(), buffer.size());
    return sink->push(MediaProcessor::DataIO::MPElementUnit(buffer, std::nullopt));
}

std::vector<QByteArray> XQVKMXFOPAtomMovieWriterAMT::leadInBeforeSample(int32_t trackIndex,
                                                                        const XQVKSampleData& sample) {
    {
        std::lock_guard lock(propertiesMutex_);
        if (trackIndex < 0) return {};
        // Grows on demand: index 2 on an empty list makes three entries, all false.
        if (trackStarted_.size() <= size_t(trackIndex)) trackStarted_.resize(size_t(trackIndex) + 1, false);
        if (trackStarted_[size_t(trackIndex)]) return {};
        // Marked before the plan is known, so the question is settled by the track's first sample
        // even when nothing goes before it.
        trackStarted_[size_t(trackIndex)] = true;
    }
    const auto tracks = allTracks();
    const XQVKLeadInPlan plan = leadInPlan();
    // Written as a negated comparison so that a shift that is not a number also means no lead-in.
    if (!(plan.shift > 0) || size_t(trackIndex) >= tracks.size()) return {};
    const XQVKMovieWriterTrackPtr& track = tracks[size_t(trackIndex)];
    // The held pictures are copies of the first one: with 3 held, the same picture is pushed four
    // times in all, counting the sample itself.
    if (track->trackType() == kXQVKMediaTypeVideo)
        return std::vector<QByteArray>(size_t(plan.heldPictures), sample.bytes());
    const auto audio = std::dynamic_pointer_cast<XQVKAudioDescription>(track->trackMediaDescription());
    if (!audio || plan.soundPadding <= 0) return {};
    // Rounded to whole frames, so that no sample is split: a padding of 1001/30000 s at 48000 Hz
    // is 1601.6 frames, hence 1602, or 4806 bytes at 24 bits. Zero bytes are silence because only
    // signed PCM is accepted.
    const int64_t frames = std::llround(plan.soundPadding * audio->sampleRate());
    return {QByteArray(qsizetype(frames * audio->asbd().mBytesPerFrame), '\0')};
}

// The lead-in samples and the start timecode both use this plan, so the timecode moves back by as
// many pictures as the file holds.
XQVKLeadInPlan XQVKMXFOPAtomMovieWriterAMT::leadInPlan() const {
    const double lead = soundLeadIn();
    if (!(lead > 0)) return {};
    double frameDuration = 0;
    for (const auto& track : allTracks()) {
        const XQVKMediaDescriptionPtr video = track->trackMediaDescription();
        // The last described picture track gives the frame length: a duration of 1001 at time
        // scale 30000 is about 0.0334 s. With none described it stays 0.
        if (track->trackType() == kXQVKMediaTypeVideo && video && video->timeScale() > 0)
            frameDuration = double(video->sampleDuration()) / video->timeScale();
    }
    return XQVKLeadInPlan::plan(lead, frameDuration, false, true);
}

void XQVKMXFOPAtomMovieWriterAMT::finishTrack(int32_t trackIndex) {
    // The stream ends with finishMovie(): the job must not finish its files before it knows whether the movie
    // is complete. A track that ends undescribed keeps the job from ever starting: samples waiting for it go.
    {
        std::lock_guard lock(monitor_);
        const auto tracks = allTracks();
        // There is nothing to release once the set-up is queued, or when this track is described
        // and the job waits only for others.
        if (movieInited_ || trackIndex < 0 || size_t(trackIndex) >= tracks.size() ||
            tracks[size_t(trackIndex)]->trackMediaDescription())
            return;
    }
    std::shared_ptr<Platform::DispatchSemaphore> gate;
    {
        std::lock_guard lock(propertiesMutex_);
        gate = movieInitSempaphor_;
    }
    // No error is set here: the samples let through find no sink and are refused, and
    // finishMovie() gives the reason.
    if (gate) gate->signal();
}

void XQVKMXFOPAtomMovieWriterAMT::endSinks() {
    std::vector<MediaProcessor::Core::SharedPtr<MediaProcessor::DataIO::IMPSink>> sinks;
    {
        std::lock_guard lock(propertiesMutex_);
        // After a failed set-up there is no input to end.
        if (sampleBasedPushInputAsset_) {
            for (size_t index = 0; index < sampleBasedPushInputAsset_->sinkCount(); ++index)
                sinks.push_back(sampleBasedPushInputAsset_->getSink(index));
        }
    }
    // The streams are ended after the lock is released; the copied pointers keep the sinks alive
    // meanwhile.
    for (const auto& sink : sinks) {
        if (sink) sink->endOfStream();
    }
}

bool XQVKMXFOPAtomMovieWriterAMT::finishMovie() {
    // Every track ends, so the job can finish; then its files are moved out of the working folder.
    for (const auto& track : allTracks()) track->finishWriting();
    bool setupDone = false;
    {
        // finishing_ is set and setupDone_ read under one lock, so a set-up running at the same
        // time cannot complete between the two and leave the streams open.
        std::lock_guard lock(propertiesMutex_);
        finishing_ = true;
        setupDone = setupDone_;
    }
    // A job still being set up ends its streams itself once it has started.
    if (setupDone) endSinks();
    // Must follow the end of the streams, because the job does not finish its files before that.
    jobGroup_.wait();
    // Only a folder whose files the library reported is emptied: never one the job could not make.
    bool reported = false;
    {
        // Read only after the wait, since the block that reports the files runs inside the group.
        std::lock_guard lock(propertiesMutex_);
        reported = filesReported_;
    }
    if (reported) cleanUpWorkingFolder();
    bool started = false;
    {
        std::lock_guard lock(monitor_);
        started = movieInited_;
    }
    // An earlier error, such as a refused format, is kept because it names the real cause. A movie
    // without tracks ends here too, as no write ever queued a set-up.
    if (!started && !error()) {
        setError(
            XQVKMakeError(XQVKErrorFinishFailed,
                          QStringLiteral("No OP-Atom MXF files were written: not every track received a sample.")));
    }
    return error() == nullptr;
}

bool XQVKMXFOPAtomMovieWriterAMT::cancelMovie(XQVKIncompleteMovie what) {
    // Comes first so that samples freed by the signal below already find the movie cancelled.
    XQVKMovieWriter::cancelMovie(what);
    std::shared_ptr<MediaProcessor::ChainProcessing::ChainManager> chain;
    std::shared_ptr<Platform::DispatchSemaphore> gate;
    {
        // The chain and the gate are copied, so that cancelling and signalling happen without the
        // lock.
        std::lock_guard lock(propertiesMutex_);
        incomplete_ = what;
        chain = chain_;
        gate = movieInitSempaphor_;
    }
    // The library finishes the files as they stand and names them as partial ones. A job still being set up
    // is cancelled once it has started.
    if (chain) chain->cancel();
    // Samples waiting for the job are let go at once: they find the cancel and are refused.
    if (gate) gate->signal();
    return true;
}

QStringList XQVKMXFOPAtomMovieWriterAMT::outputFiles() const {
    std::lock_guard lock(propertiesMutex_);
    return outputFiles_;
}

void XQVKMXFOPAtomMovieWriterAMT::failJob(const QString& reason) {
    // The error must be in place before the gate opens, or a freed sample could pass its test for
    // one.
    setError(XQVKMakeError(XQVKErrorWriteFailed, reason));
    // Samples waiting for the job are let through at once: they find the error and are refused.
    std::shared_ptr<Platform::DispatchSemaphore> gate;
    {
        std::lock_guard lock(propertiesMutex_);
        gate = movieInitSempaphor_;
    }
    if (gate) gate->signal();
}

// Tracks

XQVKMXFOPAtomMovieWriterTrackAMT::XQVKMXFOPAtomMovieWriterTrackAMT(const std::shared_ptr<XQVKMovieWriter>& parentMovie,
                                                                   FourCharCode type)
    : XQVKMovieWriterTrack(parentMovie),
      fileMobID_(QString::fromStdWString(MediaProcessor::Core::UMID::create().toString())) {
    setTrackType(type);
}

bool XQVKMXFOPAtomMovieWriterTrackAMT::writeSampleDescription(const XQVKSampleDataPtr& sample,
                                                              const XQVKMediaDescriptionPtr& description) {
    auto movie = std::static_pointer_cast<XQVKMXFOPAtomMovieWriterAMT>(parentMovie());
    if (!movie) return false;
    // Only a track without a description has its format checked; later samples go straight to the
    // writer.
    if (!trackMediaDescription()) {
        // A format the files cannot hold is refused before it describes the track (and the job).
        const QString refusal = movie->refusalForDescription(trackType(), description, trackId());
        if (!refusal.isEmpty()) {
            movie->failJob(refusal);
            return false;
        }
        // A copy is kept, so that changes the caller makes to its description later do not reach
        // the one the job is set up from.
        setTrackMediaDescription(description ? description->copy() : nullptr);
    }
    return movie->writeSampleDescriptionForTrack(sample, description, trackId());
}

void XQVKMXFOPAtomMovieWriterTrackAMT::finishWriting() {
    resumeTrackSampleWriting();
    // This can run twice for a track, as finishMovie() finishes each track again; a repeated
    // finishTrack() at most signals the gate once more.
    if (auto movie = std::static_pointer_cast<XQVKMXFOPAtomMovieWriterAMT>(parentMovie()))
        movie->finishTrack(trackId());
    XQVKMovieWriterTrack::finishWriting();
}

uint64_t XQVKMXFOPAtomMovieWriterTrackAMT::trackDurationInBase(int32_t) const {
    return trackMediaDescription() ? 1 : 0;
}
