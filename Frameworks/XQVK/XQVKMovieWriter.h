// Writing movies. writerOfTypeWithPath() makes the writer registered for an output type (0 QuickTime
// movie, 1 MXF OP1a, 3 MPEG-4 are built in; 2, OP-Atom MXF, comes from a plug-in that registers itself).
// The caller adds all its tracks by media type, hands over metadata, then writes samples to each track
// (each track from its own serial queue; tracks may write at the same time), finishes each track and then
// the movie. A track asked for after the first samples have gone to the file is refused.
//
// Subclasses (plug-ins) override initMovieWithPath(), newMovieTrackOfType() and finishMovie(), and give
// their tracks writeSampleDescription()/finishWriting().
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Frameworks/XQVK/XQMetadata.h"
#include "Frameworks/XQVK/XQVKMediaDescription.h"
#include "Frameworks/XQVK/XQVKSampleData.h"
#include "Platform/Error.h"

class XQVKMovieWriter;

// What a writer does when its path names a file that is already there: refuse it (the default: deciding
// about existing outputs is the caller's pre-flight), or replace it once the first sample is written.
enum class XQVKExistingFile { refuse, replace };

// What becomes of a movie that will not be completed: kept under " (partial)" names, or removed because its
// conversion starts again.
enum class XQVKIncompleteMovie { keepAsPartial, discard };

class XQVKMovieWriterTrack {
public:
    // initWithParentMovie:. The track refers to its movie weakly; the movie owns its tracks.
    explicit XQVKMovieWriterTrack(const std::shared_ptr<XQVKMovieWriter>& parentMovie);
    virtual ~XQVKMovieWriterTrack();
    XQVKMovieWriterTrack(const XQVKMovieWriterTrack&) = delete;
    XQVKMovieWriterTrack& operator=(const XQVKMovieWriterTrack&) = delete;

    // 'vide', 'soun' or 'tmcd'.
    FourCharCode trackType() const;
    void setTrackType(FourCharCode type);
    // The track's format: set by hand for a 'tmcd' track (an XQVKTimeCodeDescription), and by the first
    // sample written for the others.
    XQVKMediaDescriptionPtr trackMediaDescription() const;
    void setTrackMediaDescription(const XQVKMediaDescriptionPtr& description);
    // Null once the movie is gone.
    std::shared_ptr<XQVKMovieWriter> parentMovie() const;

    // Writes one sample with its description (whose times, when set, place the sample; else the sample's
    // own). Thread-safe; samples of one track must come in decoding order. False when the sample was not
    // taken (the movie's error() says why).
    virtual bool writeSampleDescription(const XQVKSampleDataPtr& sample, const XQVKMediaDescriptionPtr& description);
    // Whether the track may take another sample now without running further ahead of the movie's other
    // tracks than the writer interleaves (a writer that keeps no queue is always ready). A sample handed in
    // when not ready is still taken; callers that feed faster than the others ask first and come back later,
    // so that what waits for the file stays bounded however long the movie.
    virtual bool isReadyForMoreSamples() const { return true; }
    // No more samples for this track. Calling it twice does no harm.
    virtual void finishWriting();
    bool isFinishedWriting() const;

    // Length of what was written, in units of the given time scale.
    virtual uint64_t trackDurationInBase(int32_t timeScale) const;
    virtual void suspendTrackSampleWriting() {}
    virtual void resumeTrackSampleWriting() {}

protected:
    mutable std::mutex trackMutex_;

private:
    std::weak_ptr<XQVKMovieWriter> parent_;
    FourCharCode type_ = 0;
    XQVKMediaDescriptionPtr description_;
    bool finished_ = false;
};

using XQVKMovieWriterTrackPtr = std::shared_ptr<XQVKMovieWriterTrack>;

// How a movie whose sound starts before its first picture keeps that sound in step: its tracks are moved
// later by `shift` (seconds), `heldPictures` copies of the first picture fill the start, and `soundPadding`
// seconds of silence go before the sound; `soundLeftOut` seconds of sound before the first picture are not
// written at all.
struct XQVKLeadInPlan {
    double shift = 0;
    int64_t heldPictures = 0;
    double soundPadding = 0;
    double soundLeftOut = 0;

    // For sound `leadIn` seconds ahead of pictures of `frameDuration` seconds. A container whose tracks can
    // start apart (an edit list) moves the pictures; one whose tracks all start together holds the first
    // picture where pictures stand alone (intra-only) and pads the sound to the held pictures' whole frames;
    // otherwise the sound before the first picture is left out.
    static XQVKLeadInPlan plan(double leadIn, double frameDuration, bool tracksStartApart, bool picturesStandAlone);
};

class XQVKMovieWriter : public std::enable_shared_from_this<XQVKMovieWriter> {
public:
    using Factory = std::function<std::shared_ptr<XQVKMovieWriter>()>;

    // The writer for an output type, made for a path; null when no writer is registered for the type or
    // the file cannot be made there, or already exists and `existing` does not allow replacing it (`error`,
    // when given, says why). The file appears with the first sample: a movie refused before it leaves none.
    static std::shared_ptr<XQVKMovieWriter> writerOfTypeWithPath(int32_t type, const QString& path,
                                                                 Platform::ErrorRef* error = nullptr,
                                                                 XQVKExistingFile existing = XQVKExistingFile::refuse);
    // Registers a writer class for an output type; a later registration for the same type wins.
    static void appendRegisteredMovieWriterClass(int32_t typeForWriter, Factory makeWriter);
    // For a class with a static typeForWriter() and a default constructor.
    template <typename T>
    static void appendRegisteredMovieWriterClass() {
        appendRegisteredMovieWriterClass(T::typeForWriter(), [] { return std::make_shared<T>(); });
    }

    XQVKMovieWriter();
    virtual ~XQVKMovieWriter();
    XQVKMovieWriter(const XQVKMovieWriter&) = delete;
    XQVKMovieWriter& operator=(const XQVKMovieWriter&) = delete;

    // Prepares the movie for a path. The base keeps the path; it refuses an empty one, a folder, and a file
    // that exists unless existingFile() allows replacing it.
    virtual bool initMovieWithPath(const QString& path);
    QString path() const;
    // Set before initMovieWithPath(); subclasses honour it when they create the file.
    XQVKExistingFile existingFile() const;
    void setExistingFile(XQVKExistingFile existing);
    // For a writer that names its files itself: the files of those names, found there when the movie is put in
    // place, that it may replace (the user accepted it). Any other file there is never replaced. Set before
    // finishMovie().
    QStringList replaceableFiles() const;
    void setReplaceableFiles(const QStringList& paths);
    // Whether a QuickTime or MPEG-4 movie gets its index at the front even when it outgrows the room kept for it:
    // the finished movie is then moved back by the index's size (FFmpeg's fast start), which reads the whole file
    // once more. Off by default; a movie whose index fits its room has it at the front either way. Set before
    // finishMovie().
    bool fastStart() const;
    void setFastStart(bool fastStart);

    // A copy of the container is kept; the writer stores what its container can hold.
    virtual void setMetadata(const XQMetadataContainerPtr& metadata);
    XQMetadataContainerPtr metadata() const;

    // A new track owned by the movie (and by the caller); null for types the writer does not keep.
    virtual XQVKMovieWriterTrackPtr newMovieTrackOfType(FourCharCode type);
    void addMovieTrack(const XQVKMovieWriterTrackPtr& track);
    std::vector<XQVKMovieWriterTrackPtr> allTracks() const;

    // Finishes every track and closes the file. True only when the file is complete; a failed movie keeps
    // what was written, made as playable as the container allows, and answers false.
    virtual bool finishMovie();
    // Says, before finishMovie(), that the movie will not be completed (its conversion was cancelled or failed,
    // or starts again), as soon as that is known: any thread, and it may come again. A writer that runs work of
    // its own (a job) tells it to stop at once; samples written after it may be refused. True when the writer
    // names or removes its files itself, as a writer of several files does; false, as here, when its one file at
    // path() is the caller's to rename.
    virtual bool cancelMovie(XQVKIncompleteMovie what);
    // cancelMovie() was called.
    bool isCancelled() const;
    // Says that every track is about to be stopped before its end (its conversion is being cancelled), before
    // the tracks learn it: a writer that interleaves them then writes nothing that starts past the end of the
    // first picture or sound track to end, so the tracks of what is kept end together. Samples are still
    // taken; cancelMovie() follows. The base does nothing.
    virtual void stopTracksTogether() {}
    // The files the movie was written to, where finishMovie() left them: path() for a movie of one file.
    virtual QStringList outputFiles() const;

    // Why the movie failed, or null.
    Platform::ErrorRef error() const;

    // How long the movie's sound starts before its first picture (time zero), in seconds: its samples then
    // come with times below zero. Set before the first sample. The writer keeps that sound in step with the
    // pictures as its container allows (XQVKLeadInPlan); soundLeftOut() says how much it could not keep.
    void setSoundLeadIn(double seconds);
    double soundLeadIn() const;
    double soundLeftOut() const;

protected:
    void setError(const Platform::ErrorRef& error);
    void setSoundLeftOut(double seconds);

private:
    mutable std::mutex mutex_;
    QString path_;
    XQVKExistingFile existing_ = XQVKExistingFile::refuse;
    QStringList replaceableFiles_;
    bool fastStart_ = false;
    XQMetadataContainerPtr metadata_;
    std::vector<XQVKMovieWriterTrackPtr> tracks_;
    Platform::ErrorRef error_;
    bool cancelled_ = false;
    double soundLeadIn_ = 0;
    double soundLeftOut_ = 0;
};

using XQVKMovieWriterPtr = std::shared_ptr<XQVKMovieWriter>;
