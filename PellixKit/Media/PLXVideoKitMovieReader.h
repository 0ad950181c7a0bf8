// The media kit's movie reader over the video kit: a file's picture and sound tracks read by track. Pictures come
// decoded, in presentation order, as samples over the decoder's own pictures (at a reduced size when the context
// prefers a smaller frame and the codec can decode one); sound comes as the stored bytes with the description a
// writer needs to store them again. Each track is read by one thread at a time; tracks may be read from different
// threads.
#pragma once

#include <QUrl>
#include <memory>
#include <mutex>

#include "PellixKit/Media/PLXMovieReader.h"

class XQVKMovieReader;
class XQVKMovieReaderTrack;
class XQVKPictureReader;

namespace PellixKit {

class PLXVideoKitMovieReader;

class PLXVideoKitVideoTrackReader final : public PLXMovieVideoTrackReader {
public:
    struct Shared;
    PLXVideoKitVideoTrackReader(std::shared_ptr<XQVKMovieReaderTrack> track, std::shared_ptr<Shared> shared);
    ~PLXVideoKitVideoTrackReader() override;

    PLXTime duration() const override;
    // The picture shown at the time (the last whose time is not after it), decoded from the key frame before it.
    // Throws notSupported for a time that is invalid, infinite or before 0, EOF_ at or past the end, and the video
    // kit's error (PLXPlatformError) when the file or the decoder fails.
    PLXAnySample sampleAt(const PLXTime& time) override;
    void stopReading() override;
    // `start` is a time in the track's time scale: reading begins with the picture shown then (0: the first).
    void startReading(std::intptr_t start) override;
    // The next picture; EOF_ after the last, at every later call. A damaged or cut-short file throws its error
    // (PLXPlatformError) instead, also at every later call.
    PLXAnySample nextSample() override;
    PLXVideoMediaDescription mediaDescription() const override;

private:
    void openPictures();
    std::shared_ptr<PLXVideoSample> sampleOf(const std::shared_ptr<class XQVKPicture>& picture) const;

    std::shared_ptr<XQVKMovieReaderTrack> track_;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<XQVKPictureReader> pictures_;
    int reduction_ = 0;
    std::intptr_t start_ = 0;
    bool ended_ = false;
    bool stopped_ = false;
};

class PLXVideoKitAudioTrackReader final : public PLXMovieAudioTrackReader {
public:
    // `channelIndex` is the track's place among the clip's sound tracks.
    PLXVideoKitAudioTrackReader(std::shared_ptr<XQVKMovieReaderTrack> track, std::int64_t channelIndex);
    ~PLXVideoKitAudioTrackReader() override;

    PLXTime duration() const override;
    // The stored sample that holds the time. Errors as for nextSample(); notSupported for a time that is invalid,
    // infinite or before 0.
    PLXAnySample sampleAt(const PLXTime& time) override;
    void stopReading() override;
    // `start` is a time in the track's time scale (0: from the beginning).
    void startReading(std::intptr_t start) override;
    // The next stored sample (a PLXSampleData sharing the video kit's bytes); EOF_ after the last, or the file's
    // error when it is damaged, at this and every later call.
    PLXAnySample nextSample() override;
    PLXAudioMediaDescription mediaDescription() const override;

private:
    PLXAnySample readSample();

    std::shared_ptr<XQVKMovieReaderTrack> track_;
    std::int64_t channelIndex_;
    bool ended_ = false;
};

class PLXVideoKitMovieReader final : public PLXMovieReaderOf<PLXVideoKitVideoTrackReader, PLXVideoKitAudioTrackReader>,
                                     public PLXMovieMetadataReader {
    struct Private {};

public:
    // The reader of a file. Throws wrongClipItemType for a kind the video kit cannot decode (camera RAW), nilReader
    // for anything else that cannot be opened (missing, a folder, a FIFO, empty, not media, cut short before its
    // index), with the video kit's reason on the log.
    static std::shared_ptr<PLXVideoKitMovieReader> withURL(const QUrl& url);
    // Whether the file is of a kind the video kit decodes (camera RAW is not).
    static bool isDecodableKind(const QUrl& url);

    PLXVideoKitMovieReader(Private, const QUrl& url, std::shared_ptr<XQVKMovieReader> reader);
    ~PLXVideoKitMovieReader() override;

    // A preferred frame size makes the picture tracks decode at the smallest reduction the codec has that is no
    // smaller; the colour and thumbnailing wishes change nothing.
    void configure(const PLXMovieReaderContext& context) override;
    std::vector<std::shared_ptr<PLXMovieTrackReader>> tracks() const override { return tracks_; }
    QUrl url() const override { return url_; }
    // The video kit reads every container by track.
    bool hasInterleavedTrack() const override { return false; }
    std::shared_ptr<PLXMovieInterleavedTrackReader> interleavedTrack() override { return nullptr; }
    // What the file says about the clip, as text items keyed by the video kit's keys (with their key spaces and
    // common keys as master keys); empty when the file says nothing.
    PLXMetadataCollection readMetadata() override;

private:
    QUrl url_;
    std::shared_ptr<XQVKMovieReader> reader_;
    std::shared_ptr<PLXVideoKitVideoTrackReader::Shared> shared_;
    std::vector<std::shared_ptr<PLXMovieTrackReader>> tracks_;
};

}  // namespace PellixKit
