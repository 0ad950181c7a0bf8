// The media kit's movie writer over the video kit: a QuickTime movie or an MPEG-4 file whose picture tracks encode
// 8-bit Y'CbCr 4:2:0 pictures ("y420") to H.264 or HEVC through the pipeline's encoders, and whose sound tracks store
// the samples they are given as they are. Tracks may be written from different threads, each from one at a time.
#pragma once

#include <QUrl>
#include <memory>
#include <mutex>
#include <optional>

#include "PellixKit/Media/PLXMovieWriter.h"
#include "PellixKit/Media/TranscodePreset.h"

class XQVKMovieWriter;
class XQVKMovieWriterTrack;
class XQVKPictureEncoder;
class XQVKAudioDescription;
class XQVKVideoDescription;

namespace PellixKit {

class PLXVideoKitVideoTrackWriter final : public PLXMovieVideoTrackWriter {
public:
    struct Settings;
    PLXVideoKitVideoTrackWriter(std::shared_ptr<XQVKMovieWriter> movie, std::shared_ptr<XQVKMovieWriterTrack> track,
                                PLXVideoMediaDescription description, std::shared_ptr<const Settings> settings);
    ~PLXVideoKitVideoTrackWriter() override;

    // Takes a "y420" picture of the track's size (read in place when it is a picture sample, copied otherwise) and
    // encodes it with the output description's codec (avc1: H.264, h265: HEVC), its colour tags and the writer's
    // target bit rate, at the time its timing gives. Throws PLXMovieWriterError::notSupported for an audio sample, a
    // picture of another layout or size and a codec that is neither, and the video kit's error (PLXPlatformError)
    // when the encoder or the file fails.
    void write(const PLXAnySample& sample) override;
    // Drains the encoder into the file and ends the track.
    void finishTrack() override;

private:
    void writeEncoded(const std::vector<std::shared_ptr<class XQVKSampleData>>& samples);

    std::shared_ptr<XQVKMovieWriter> movie_;
    std::shared_ptr<XQVKMovieWriterTrack> track_;
    PLXVideoMediaDescription description_;
    std::shared_ptr<const Settings> settings_;
    std::unique_ptr<XQVKPictureEncoder> encoder_;
    std::shared_ptr<XQVKVideoDescription> encodedDescription_;
    std::int64_t timeScale_ = 0;
    std::int64_t nextPts_ = 0;
    bool finished_ = false;
};

class PLXVideoKitAudioTrackWriter final : public PLXMovieAudioTrackWriter {
public:
    PLXVideoKitAudioTrackWriter(std::shared_ptr<XQVKMovieWriter> movie, std::shared_ptr<XQVKMovieWriterTrack> track,
                                const PLXAudioMediaDescription& description);
    ~PLXVideoKitAudioTrackWriter() override;

    // Stores the sound sample's bytes as they are, in the track's format (its magic cookie included), at the time
    // its timing gives. Throws notSupported for a video sample; the file's refusal (a format the container cannot
    // hold, PCM in MPEG-4) as the video kit's error.
    void write(const PLXAnySample& sample) override;
    void finishTrack() override;

private:
    std::shared_ptr<XQVKMovieWriter> movie_;
    std::shared_ptr<XQVKMovieWriterTrack> track_;
    std::shared_ptr<XQVKAudioDescription> description_;
};

class PLXVideoKitMovieWriter final : public PLXMovieWriterOf<PLXVideoKitVideoTrackWriter, PLXVideoKitAudioTrackWriter>,
                                     public PLXMovieMetadataWriter {
    struct Private {};

public:
    // A writer of the container at the file URL. The file appears with the first sample. Throws PLXPlatformError
    // when the video kit refuses the place: a file that exists (never replaced), a missing or unwritable folder.
    static std::shared_ptr<PLXVideoKitMovieWriter> withURL(const QUrl& url, TranscodePreset::OutputFormat format);

    PLXVideoKitMovieWriter(Private, std::shared_ptr<XQVKMovieWriter> movie);
    ~PLXVideoKitMovieWriter() override;

    std::vector<std::shared_ptr<PLXMovieTrackWriter>> tracks() const override;
    // fastStart true also puts an index that outgrows the room kept for it at the front; targetBitrate (bits per
    // second) drives the picture encoders' rate, none their own.
    void configure(std::optional<bool> fastStart, std::optional<std::int64_t> targetBitrate) override;
    std::shared_ptr<PLXMovieVideoTrackWriter> addVideoTrack(const PLXVideoMediaDescription& description) override;
    std::shared_ptr<PLXMovieAudioTrackWriter> addAudioTrack(const PLXAudioMediaDescription& description) override;
    // Items with a text, number or Boolean value, in the "mdta" key space unless they name their own (the container
    // stores that key space only).
    void writeMetadata(const PLXMetadataCollection& metadata) override;
    // Finishes the file. A movie that failed keeps what was written (as playable as the container allows) and throws
    // the video kit's error.
    void finishWriting() override;

private:
    std::shared_ptr<XQVKMovieWriter> movie_;
    std::shared_ptr<PLXVideoKitVideoTrackWriter::Settings> settings_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<PLXMovieTrackWriter>> tracks_;
};

}  // namespace PellixKit
