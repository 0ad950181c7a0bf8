// Reading a clip: movieReaderForSourceClip() opens every file a clip item names (spans, joins, sidecars,
// timelines with trims) and shows them as one movie with tracks by media type. Each track pulls its own
// samples from its own demuxer, so tracks can be read and sought independently (from different serial
// queues); timestamps run on continuously across the files of a span. Compressed samples come out as
// stored; the descriptions carry what a decoder or writer needs.
#pragma once

#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Frameworks/XQVK/XQMetadata.h"
#include "Frameworks/XQVK/XQVKClipItem.h"
#include "Frameworks/XQVK/XQVKCoreMedia.h"
#include "Frameworks/XQVK/XQVKMediaDescription.h"
#include "Frameworks/XQVK/XQVKSampleData.h"
#include "Platform/Error.h"

namespace XQVKReading {
struct TrackPlan;
class DemuxerShares;
}  // namespace XQVKReading

class XQVKMovieReaderTrack {
public:
    // A sound track reads its files through the given shares (the reader's, one demuxer per file for all its
    // sound tracks), or through demuxers of its own without them.
    explicit XQVKMovieReaderTrack(std::shared_ptr<const XQVKReading::TrackPlan> plan,
                                  std::shared_ptr<XQVKReading::DemuxerShares> shares = nullptr);
    ~XQVKMovieReaderTrack();
    XQVKMovieReaderTrack(const XQVKMovieReaderTrack&) = delete;
    XQVKMovieReaderTrack& operator=(const XQVKMovieReaderTrack&) = delete;

    // 'vide' or 'soun'.
    FourCharCode trackType() const;
    // A new copy of the track's description (callers may change it freely).
    XQVKMediaDescriptionPtr trackMediaDescription() const;
    // Units per second of the track's timestamps and durations.
    int32_t timeScale() const;
    // Length of the track in units of timeScale().
    int64_t trackDuration() const;
    XQVKInterlacingStyle interlacingStyle() const;
    // The longest run of samples from one key frame to the next (1 for intra-only codecs); read from the
    // file's index, or from its first few thousand samples when it has none.
    uint32_t maxGOPLengthInSamples();

    // Positions the track so that the next sample is the key frame at or before the time (for sound, the
    // sample holding it); the pictures that end by the time come marked doNotDisplay(). Times past the end
    // leave the track at its end. False when the file could not be positioned (lastError() says why); the
    // track then starts over from its beginning.
    bool seekToTime(const CMTime& time);

    using SampleHandler = std::function<void(XQVKSampleDataPtr sample, XQVKMediaDescriptionPtr description)>;
    // Reads the next sample and calls the handler at once, on the calling thread, with the sample and a
    // description of it that carries its presentation and decoding times. At the end of the track (or on
    // a read error, see lastError()) the handler gets two nulls. A file that ends before the length its
    // header declares ends the track with such an error: a damaged file never reads as a shorter good one.
    // A picture track trimmed by an edit list starts at the key frame before the edit, its lead-in marked
    // doNotDisplay() with times before zero, so that a decoder shows exactly the edit's pictures. At the end
    // of a trim, the pictures decoded before its out point but shown after it come marked doNotDisplay() too,
    // with those decoded later that show before one of them (so the pictures read show no gap), and a sound
    // sample across the out point says how much of it lies beyond (trimmedAtEnd()).
    void retrieveNextSample(const SampleHandler& handler);
    std::pair<XQVKSampleDataPtr, XQVKMediaDescriptionPtr> retrieveNextSample();

    Platform::ErrorRef lastError() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    mutable std::mutex mutex_;
};

using XQVKMovieReaderTrackPtr = std::shared_ptr<XQVKMovieReaderTrack>;

class XQVKMovieReader {
public:
    // A reader over the clip, or null when it cannot be opened: a missing, unreadable, truncated or
    // non-media file, a clip without files, or a camera RAW kind the kit cannot decode (then the clip's
    // error is set too). `error`, when given, receives the reason.
    static std::shared_ptr<XQVKMovieReader> movieReaderForSourceClip(const XQVKClipItemPtr& clip,
                                                                     Platform::ErrorRef* error = nullptr);

    XQVKClipItemPtr clipItem() const { return clip_; }
    // Length of the movie (after trims), in the time scale of its first video track (else first track).
    CMTime movieDuration() const { return duration_; }
    // What the clip's files say about it; null when nothing could be read.
    XQMetadataContainerPtr metadata() const { return metadata_; }
    // What the reader took otherwise than the clip's files say, in the user's words (a drop-frame timecode at a
    // rate that has none counted as non-drop).
    QStringList warnings() const { return warnings_; }

    std::vector<XQVKMovieReaderTrackPtr> tracks() const { return tracks_; }
    XQVKMovieReaderTrackPtr findTrackOfType(FourCharCode type) const;
    std::vector<XQVKMovieReaderTrackPtr> findTracksOfType(FourCharCode type) const;

private:
    XQVKMovieReader() = default;

    XQVKClipItemPtr clip_;
    CMTime duration_ = kCMTimeZero;
    XQMetadataContainerPtr metadata_;
    QStringList warnings_;
    std::vector<XQVKMovieReaderTrackPtr> tracks_;
};

using XQVKMovieReaderPtr = std::shared_ptr<XQVKMovieReader>;
