// The movie writer of output type 2 that the XQVK_amt_extensions plug-in adds to the kit: it turns the kit's
// tracks (DNxHD or DNxHR video first, then mono 48 kHz PCM sound tracks) into one MediaProcessor job, which
// writes one OP-Atom MXF file per track; the files end up beside the requested output path.
//
// The job starts once every track has written its first sample; until then samples wait (at most 5 seconds
// each). finishMovie() ends every track, waits for the job and for the files to leave the working folder,
// and answers NO with the library's reason when any file failed.
#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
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
    // the format was refused, the job did not start within 5 seconds, or the library did not take it.
    bool writeSampleDescriptionForTrack(const XQVKSampleDataPtr& sample, const XQVKMediaDescriptionPtr& description,
                                        int32_t trackIndex);
    // Ends that track's stream; a track ended before the job started is ended as soon as it starts.
    void finishTrack(int32_t trackIndex);
    bool finishMovie() override;
    // Stops the job: every track ends now, samples waiting for the job are let go, and later ones refused.
    void cancelMovie() override;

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

    // Moves the finished files from the working folder into the folder of the requested path (replacing
    // files of the same name) and removes the emptied working folder. Runs once per writer.
    void cleanUpWorkingFolder();

private:
    // Hands the library its console log appender; once per process.
    static void initializeMediaProcessor();
    // Builds the document and maps each track of allTracks() to its sink (-1 for none).
    QString assetDescription(std::vector<int>* sinkForTrack) const;
    // Why the kit's description cannot go into an OP-Atom file; empty when it can.
    QString refusalForDescription(FourCharCode trackType, const XQVKMediaDescriptionPtr& description,
                                  int32_t trackIndex) const;
    void setupMovieBasedOnTracks();
    void failJob(const QString& reason);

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
    std::vector<int> sinkForTrack_;          // per track of allTracks(): its sink, or -1
    std::vector<int32_t> endedBeforeStart_;  // tracks that ended while the job was being set up
    bool setupDone_ = false;

    // The set-up and the clean-up it queues; finishMovie() waits for both.
    Platform::DispatchGroup jobGroup_;
    std::atomic<bool> cleanedUp_{false};
};

class XQVKMXFOPAtomMovieWriterTrackAMT : public XQVKMovieWriterTrack {
public:
    XQVKMXFOPAtomMovieWriterTrackAMT(const std::shared_ptr<XQVKMovieWriter>& parentMovie, FourCharCode type);

    // The track's position in the writer's allTracks().
    int32_t trackId() const { return trackId_.load(); }
    void setTrackId(int32_t trackId) { trackId_ = trackId; }

    // Keeps the first description (after the writer accepts its format) and hands the sample to the writer.
    bool writeSampleDescription(const XQVKSampleDataPtr& sample, const XQVKMediaDescriptionPtr& description) override;
    void finishWriting() override;
    // 1 once the track is described, else 0, whatever the time scale.
    uint64_t trackDurationInBase(int32_t timeScale) const override;
    void suspendTrackSampleWriting() override {}
    void resumeTrackSampleWriting() override {}

private:
    std::atomic<int32_t> trackId_{0};
};
