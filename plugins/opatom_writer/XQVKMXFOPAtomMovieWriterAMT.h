// The movie writer of output type 2 that the XQVK_amt_extensions plug-in adds to the kit: it turns the kit's
// tracks (DNxHD or DNxHR video first, then mono 48 kHz PCM sound tracks) into one MediaProcessor job, which
// writes one OP-Atom MXF file per track; the files end up beside the requested output path.
//
// The job starts once every track has written its first sample; until then samples wait: until it starts, a
// cancel or a failure, or a track that has written nothing finishes (the job can then never start), and at
// most setupWaitLimit() each. A slow first picture (a busy machine, a costly encoder) is not a failure.
// finishMovie() ends every track's stream, waits for the job, moves the files out of the working
// folder without replacing any file, and answers NO with the reason when any file failed. A movie cancelled
// before it (cancelMovie()) keeps its files under " (partial)" names, or removes them when its conversion
// starts again.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Frameworks/MediaProcessor/MediaProcessor.h"
#include "Frameworks/XQVK/XQVKMovieWriter.h"
#include "Platform/Dispatch.h"

class XQVKMXFOPAtomMovieWriterAMT : public XQVKMovieWriter {
public:
    static int32_t typeForWriter() { return 2; }
    // Registers the class with the kit's writer registry; runs when the library is loaded.
    static void load();

    XQVKMXFOPAtomMovieWriterAMT();
    ~XQVKMXFOPAtomMovieWriterAMT() override;

    // Chooses the working folder beside the path (nothing is made on disk yet).
    bool initMovieWithPath(const QString& path) override;
    // A track of the type; null for 'tmcd': the start timecode goes into the asset description instead.
    XQVKMovieWriterTrackPtr newMovieTrackOfType(FourCharCode type) override;
    // Called by the track at `trackIndex` of allTracks(). NO when the sample was not handed to the library:
    // the format was refused, the job cannot start or did not within setupWaitLimit(), or the library did not
    // take it.
    bool writeSampleDescriptionForTrack(const XQVKSampleDataPtr& sample, const XQVKMediaDescriptionPtr& description,
                                        int32_t trackIndex);
    // The track has no more samples. Its stream ends with finishMovie(), which then knows whether the movie
    // is complete; until then the job waits. A track that finishes before it was described lets the samples
    // waiting for the job go at once: the job can never start.
    void finishTrack(int32_t trackIndex);
    // How long a sample waits at most for the job to start (60 seconds unless set): a bound for a track that
    // neither writes nor finishes.
    std::chrono::milliseconds setupWaitLimit() const { return setupWaitLimit_.load(); }
    void setSetupWaitLimit(std::chrono::milliseconds limit) { setupWaitLimit_ = limit; }
    bool finishMovie() override;
    // Stops the job at once: samples waiting for it are let go and later ones refused; its files are finished
    // as they stand, named " (partial)", or removed with `discard`.
    bool cancelMovie(XQVKIncompleteMovie what) override;
    // The clip's files, the picture's first, where finishMovie() left them: beside the requested path, or in
    // the working folder when they could not be moved there.
    QStringList outputFiles() const override;

    // The working folder: beside the requested path, named after it without white space, never a folder that
    // existed when it was chosen.
    QString originalPathForMovie() const;
    // The last component of the requested path without its extension.
    QString originalFilename() const;

    // The asset description handed to the library, and its picture and sound track elements.
    QString mediaAssetDescriptionXML() const;
    QString videoTrackXMLForTrack(const XQVKMovieWriterTrack& track) const;
    QString audioTrackXMLForTrackWithVideoNumeratorAndDenominator(const XQVKMovieWriterTrack& track, int32_t numerator,
                                                                  int32_t denominator) const;

    // Moves the finished files from the working folder into the folder of the requested path, never replacing
    // a file there, and removes the emptied working folder; a cancelled movie's files are named " (partial)"
    // (numbered when such names are taken) or removed. Runs once per writer, once finishMovie() was called.
    void cleanUpWorkingFolder();

private:
    // A file, folder or link of any kind (a dangling link too) is at the path.
    static bool isTaken(const QString& path);
    // Hands the library its console log appender; once per process.
    static void initializeMediaProcessor();
    // Builds the document and maps each track of allTracks() to its sink (-1 for none).
    QString assetDescription(std::vector<int>* sinkForTrack) const;
    // Why the kit's description cannot go into an OP-Atom file; empty when it can.
    QString refusalForDescription(FourCharCode trackType, const XQVKMediaDescriptionPtr& description,
                                  int32_t trackIndex) const;
    void setupMovieBasedOnTracks();
    // The clean-up block the notifier queues once the library has put the files in the working folder.
    void filesReported();
    void failJob(const QString& reason);
    // Ends the stream of every track that has a sink.
    void endSinks();
    // What goes into a track's file before its first sample when the sound starts before the first picture:
    // the files start together, so the first picture is held (DNx pictures stand alone) and the sound padded
    // with silence to the held pictures' whole frames. Empty for a later sample, or when nothing goes first.
    std::vector<QByteArray> leadInBeforeSample(int32_t trackIndex, const XQVKSampleData& sample);
    // How the files keep sound before the first picture in step with it, once the picture track is described.
    XQVKLeadInPlan leadInPlan() const;

    friend class XQVKMXFOPAtomMovieWriterTrackAMT;

    // The object's monitor: the first-write bookkeeping.
    std::mutex monitor_;
    bool movieInited_ = false;
    QString originalPathForMovie_;  // set once, before any track exists

    // Filled by the set-up alone, on its one thread.
    MediaProcessor::JobDefinition jobDefinition_;

    // Read and replaced whole under propertiesMutex_.
    mutable std::mutex propertiesMutex_;
    MediaProcessor::ISampleBasedPushInputAsset* sampleBasedPushInputAsset_ = nullptr;  // owned by the job
    std::shared_ptr<Platform::DispatchSemaphore> movieInitSempaphor_;
    QString originalFilename_;
    MediaProcessor::FileBasedAsset targetAsset_;
    MediaProcessor::Core::SharedPtr<MediaProcessor::MediaSession> mediaSession_;
    std::vector<int> sinkForTrack_;  // per track of allTracks(): its sink, or -1
    bool setupDone_ = false;
    // The running job's chain, to cancel it.
    std::shared_ptr<MediaProcessor::ChainProcessing::ChainManager> chain_;
    std::optional<XQVKIncompleteMovie> incomplete_;
    bool finishing_ = false;
    bool filesReported_ = false;
    QStringList outputFiles_;
    std::vector<bool> trackStarted_;  // per track of allTracks(): its first sample went to its sink

    // The set-up and the clean-up it queues; finishMovie() waits for both.
    Platform::DispatchGroup jobGroup_;
    std::atomic<bool> cleanedUp_{false};
    std::atomic<std::chrono::milliseconds> setupWaitLimit_{std::chrono::seconds(60)};
};

class XQVKMXFOPAtomMovieWriterTrackAMT : public XQVKMovieWriterTrack {
public:
    XQVKMXFOPAtomMovieWriterTrackAMT(const std::shared_ptr<XQVKMovieWriter>& parentMovie, FourCharCode type);

    // The track's position in the writer's allTracks().
    int32_t trackId() const { return trackId_.load(); }
    void setTrackId(int32_t trackId) { trackId_ = trackId; }
    // The UMID (in the library's text form) of the track's file package, made with the track: every asset
    // description of the movie names the track's file by it.
    QString fileMobID() const { return fileMobID_; }

    // Keeps the first description (after the writer accepts its format) and hands the sample to the writer.
    bool writeSampleDescription(const XQVKSampleDataPtr& sample, const XQVKMediaDescriptionPtr& description) override;
    void finishWriting() override;
    // 1 once the track is described, else 0, whatever the time scale.
    uint64_t trackDurationInBase(int32_t timeScale) const override;
    void suspendTrackSampleWriting() override {}
    void resumeTrackSampleWriting() override {}

private:
    std::atomic<int32_t> trackId_{0};
    const QString fileMobID_;
};
