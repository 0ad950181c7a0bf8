/*
 * Keeps one process-wide list of writer factories by output type, and holds the state that a movie
 * and its tracks share with their subclasses. A movie is made by finding a factory under the
 * list's lock, calling it, handing it the existing-file rule and then the path; a refusal at any
 * step gives null and a reason. A movie's fields lie behind its own mutex and a track's behind the
 * track's, and no function here holds both at once, so tracks can be used from several threads
 * without a lock order to keep.
 */
#include "Frameworks/XQVK/XQVKMovieWriter.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "Frameworks/XQVK/XQVKError.h"
#include "Frameworks/XQVK/XQVKFFmpegMovieWriter.h"

namespace {

// Entries stay in the order of registration, and one type may have several; the mutex guards the
// list.
struct Registry {
    std::mutex mutex;
    std::vector<std::pair<int32_t, XQVKMovieWriter::Factory>> classes;
};

// Built at first use, once even when threads race for it, so a registration from another file's
// static initializer finds it ready. The built-in types go in first, which lets a later
// registration take precedence over them.
Registry& registry() {
    static Registry* shared = [] {
        auto* made = new Registry();  // lives for the whole process
        for (const int32_t type : XQVKFFmpegMovieWriter::builtInTypes()) {
            made->classes.emplace_back(type, [type] { return std::make_shared<XQVKFFmpegMovieWriter>(type); });
        }
        return made;
    }();
    return *shared;
}

}  // namespace

// Tracks

XQVKMovieWriterTrack::XQVKMovieWriterTrack(const std::shared_ptr<XQVKMovieWriter>& parentMovie)
    : parent_(parentMovie) {}

XQVKMovieWriterTrack::~XQVKMovieWriterTrack() = default;

FourCharCode XQVKMovieWriterTrack::trackType() const {
    std::lock_guard lock(trackMutex_);
    return type_;
}

void XQVKMovieWriterTrack::setTrackType(FourCharCode type) {
    std::lock_guard lock(trackMutex_);
    type_ = type;
}

XQVKMediaDescriptionPtr XQVKMovieWriterTrack::trackMediaDescription() const {
    std::lock_guard lock(trackMutex_);
    return description_;
}

// The pointer itself is kept, not a copy, so what the caller changes in the description afterwards
// shows in the track too.
void XQVKMovieWriterTrack::setTrackMediaDescription(const XQVKMediaDescriptionPtr& description) {
    std::lock_guard lock(trackMutex_);
    description_ = description;
}

std::shared_ptr<XQVKMovieWriter> XQVKMovieWriterTrack::parentMovie() const {
    std::lock_guard lock(trackMutex_);
    return parent_.lock();
}

bool XQVKMovieWriterTrack::writeSampleDescription(const XQVKSampleDataPtr&,
                                                  const XQVKMediaDescriptionPtr& description) {
    std::lock_guard lock(trackMutex_);
    // The first description wins, and one set by hand is not replaced. It is copied because the
    // caller may go on changing its own.
    if (!description_ && description) description_ = description->copy();
    return false;  // a bare track has nowhere to put samples
}

void XQVKMovieWriterTrack::finishWriting() {
    std::lock_guard lock(trackMutex_);
    finished_ = true;
}

bool XQVKMovieWriterTrack::isFinishedWriting() const {
    std::lock_guard lock(trackMutex_);
    return finished_;
}

uint64_t XQVKMovieWriterTrack::trackDurationInBase(int32_t) const { return 0; }

// Movies

XQVKMovieWriter::XQVKMovieWriter() = default;
XQVKMovieWriter::~XQVKMovieWriter() = default;

std::shared_ptr<XQVKMovieWriter> XQVKMovieWriter::writerOfTypeWithPath(int32_t type, const QString& path,
                                                                       Platform::ErrorRef* error,
                                                                       XQVKExistingFile existing) {
    Factory factory;
    {
        Registry& shared = registry();
        std::lock_guard lock(shared.mutex);
        // Searched from the back, so the latest registration for a type is met first: with a
        // built-in 1 and a plug-in's 1 added later, the plug-in's is taken.
        for (auto it = shared.classes.rbegin(); it != shared.classes.rend(); ++it) {
            if (it->first == type) {
                factory = it->second;
                break;
            }
        }
    }
    if (!factory) {
        if (error) {
            *error = XQVKMakeError(XQVKErrorUnsupportedWriterType,
                                   QStringLiteral("No movie writer is registered for output type %1.").arg(type));
        }
        return nullptr;
    }
    // Called after the registry's lock is released: the mutex is not recursive, so a factory that
    // registers or looks up a writer would otherwise wait for itself.
    std::shared_ptr<XQVKMovieWriter> writer = factory();
    // This has to come before initMovieWithPath(), which reads the rule to decide about a file
    // already there.
    if (writer) writer->setExistingFile(existing);
    if (!writer || !writer->initMovieWithPath(path)) {
        // The writer's own reason is preferred; the general one serves when the factory made
        // nothing or the writer failed without saying why.
        if (error) {
            *error = writer && writer->error()
                         ? writer->error()
                         : XQVKMakeError(
                               XQVKErrorCannotCreateFile,
                               QStringLiteral("The movie “%1” could not be created.").arg(QFileInfo(path).fileName()));
        }
        return nullptr;
    }
    return writer;
}

void XQVKMovieWriter::appendRegisteredMovieWriterClass(int32_t typeForWriter, Factory makeWriter) {
    // An empty factory must not enter the list: the lookup would stop at it, take the type for
    // unregistered and hide a usable entry before it.
    if (!makeWriter) return;
    Registry& shared = registry();
    std::lock_guard lock(shared.mutex);
    shared.classes.emplace_back(typeForWriter, std::move(makeWriter));
}

// The checks run in order and the first that applies gives the reason; nothing is created on disk.
// error_ is set directly because setError() would lock mutex_ a second time.
bool XQVKMovieWriter::initMovieWithPath(const QString& path) {
    std::lock_guard lock(mutex_);
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (path.isEmpty()) {
        error_ = XQVKMakeError(XQVKErrorCannotCreateFile, QStringLiteral("No path was given for the movie."));
    } else if (path.contains(QChar(u'\0'))) {
        // The system reads a name only up to a NUL: the file opened would be another than the one named.
        error_ = XQVKMakeError(XQVKErrorCannotCreateFile,
                               QStringLiteral("The movie “%1” could not be created: its name holds a NUL character.")
                                   .arg(QString(name).replace(QChar(u'\0'), QStringLiteral("\\0"))));
    } else if (info.isDir()) {
        error_ =
            XQVKMakeError(XQVKErrorCannotCreateFile, QStringLiteral("“%1” is a folder, not a movie file.").arg(name));
    } else if ((info.exists() || info.isSymLink()) && existing_ == XQVKExistingFile::refuse) {
        // QFileInfo::exists() follows links and answers false when the target is gone, so
        // isSymLink() is asked as well: a dangling link also counts as a file already there.
        error_ = XQVKMakeError(
            XQVKErrorFileExists,
            QStringLiteral("The movie “%1” was not written: a file of that name already exists.").arg(name));
    } else {
        path_ = path;
        return true;
    }
    return false;
}

QString XQVKMovieWriter::path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

XQVKExistingFile XQVKMovieWriter::existingFile() const {
    std::lock_guard lock(mutex_);
    return existing_;
}

void XQVKMovieWriter::setExistingFile(XQVKExistingFile existing) {
    std::lock_guard lock(mutex_);
    existing_ = existing;
}

bool XQVKMovieWriter::fastStart() const {
    std::lock_guard lock(mutex_);
    return fastStart_;
}

void XQVKMovieWriter::setFastStart(bool fastStart) {
    std::lock_guard lock(mutex_);
    fastStart_ = fastStart;
}

QStringList XQVKMovieWriter::replaceableFiles() const {
    std::lock_guard lock(mutex_);
    return replaceableFiles_;
}

void XQVKMovieWriter::setReplaceableFiles(const QStringList& paths) {
    std::lock_guard lock(mutex_);
    replaceableFiles_ = paths;
}

void XQVKMovieWriter::setMetadata(const XQMetadataContainerPtr& metadata) {
    // Copied before the lock is taken, so mutex_ is held for no more than the assignment. A null
    // container clears what was kept.
    XQMetadataContainerPtr copy = metadata ? metadata->copy() : nullptr;
    std::lock_guard lock(mutex_);
    metadata_ = std::move(copy);
}

XQMetadataContainerPtr XQVKMovieWriter::metadata() const {
    std::lock_guard lock(mutex_);
    return metadata_;
}

XQVKMovieWriterTrackPtr XQVKMovieWriter::newMovieTrackOfType(FourCharCode type) {
    // shared_from_this() needs a movie already owned by a shared_ptr; called from a constructor,
    // it throws.
    auto track = std::make_shared<XQVKMovieWriterTrack>(shared_from_this());
    track->setTrackType(type);
    addMovieTrack(track);
    return track;
}

void XQVKMovieWriter::addMovieTrack(const XQVKMovieWriterTrackPtr& track) {
    if (!track) return;
    std::lock_guard lock(mutex_);
    tracks_.push_back(track);
}

std::vector<XQVKMovieWriterTrackPtr> XQVKMovieWriter::allTracks() const {
    std::lock_guard lock(mutex_);
    return tracks_;
}

bool XQVKMovieWriter::finishMovie() {
    // allTracks() returns a copy, so mutex_ is free while the tracks finish and an overriding
    // finishWriting() can call setError(). The answer is taken afterwards and so includes errors
    // from finishing.
    for (const auto& track : allTracks()) track->finishWriting();
    return error() == nullptr;
}

bool XQVKMovieWriter::cancelMovie(XQVKIncompleteMovie) {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    return false;
}

bool XQVKMovieWriter::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

QStringList XQVKMovieWriter::outputFiles() const { return {path()}; }

Platform::ErrorRef XQVKMovieWriter::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void XQVKMovieWriter::setError(const Platform::ErrorRef& error) {
    std::lock_guard lock(mutex_);
    // The first error stays: a later failure does not replace it, and passing null does not clear
    // it.
    if (!error_) error_ = error;
}

void XQVKMovieWriter::setSoundLeadIn(double seconds) {
    std::lock_guard lock(mutex_);
    // NaN and infinity become 0, and so does a negative lead-in such as -0.5.
    soundLeadIn_ = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
}

double XQVKMovieWriter::soundLeadIn() const {
    std::lock_guard lock(mutex_);
    return soundLeadIn_;
}

double XQVKMovieWriter::soundLeftOut() const {
    std::lock_guard lock(mutex_);
    return soundLeftOut_;
}

void XQVKMovieWriter::setSoundLeftOut(double seconds) {
    std::lock_guard lock(mutex_);
    soundLeftOut_ = seconds;
}

XQVKLeadInPlan XQVKLeadInPlan::plan(double leadIn, double frameDuration, bool tracksStartApart,
                                    bool picturesStandAlone) {
    XQVKLeadInPlan plan;
    // Written as a negation so that NaN also gives the empty plan.
    if (!(leadIn > 0)) return plan;
    if (tracksStartApart) {
        plan.shift = leadIn;
    } else if (picturesStandAlone && frameDuration > 0) {
        // Whole pictures, at least as long as the sound before the first one; silence makes up the rest.
        plan.heldPictures = int64_t(std::ceil(leadIn / frameDuration - 1e-9));
        // The 1e-9 taken off before rounding up keeps a lead-in of exact frames from gaining one
        // through floating-point error. For a lead-in of 0.1 and frames of 0.04, 2.5 becomes 3
        // held pictures, the shift is 0.12 and the padding 0.02.
        plan.shift = double(plan.heldPictures) * frameDuration;
        // That same 1e-9 can leave the shift a hair below the lead-in, hence the floor at zero.
        plan.soundPadding = std::max(plan.shift - leadIn, 0.0);
    } else {
        // Pictures that need others to decode, or a frame duration that is not positive, end here:
        // nothing moves and the whole lead-in is dropped.
        plan.soundLeftOut = leadIn;
    }
    return plan;
}
