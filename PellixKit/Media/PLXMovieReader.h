// The media kit's movie reader protocols: a reader shows a clip's tracks, each track hands out samples in
// presentation order or the sample shown at a time, and an optional capability reads the clip's metadata. The frame
// pipeline holds readers only through these interfaces; PLXVideoKitMovieReader.h is the reader over the video kit.
// Every failure is thrown: PLXMovieReaderError, or the error of whatever the reader reads through.
#pragma once

#include <QSizeF>
#include <QUrl>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "PellixKit/Core/PLXTime.h"
#include "PellixKit/Media/PLXMediaDescription.h"
#include "PellixKit/Media/PLXSample.h"
#include "PellixKit/Metadata/PLXMetadataCollection.h"

namespace PellixKit {

// Error code = the case's index. `EOF_` is the end-of-stream case (EOF is the C library's macro): a track throws it,
// or `nilSample`, when it has no further sample, and again at every later call.
enum class PLXMovieReaderError { wrongClipItemType, noVideoTrack, notSupported, nilSample, nilReader, EOF_ };
enum class PLXMovieWriterError { wrongClipItemType, noVideoTrack, notSupported, nilSample };
// PLXCompressedFrameType, the picture type of a compressed frame, is one of the kit's enums (PLXMediaTypes.h).

constexpr int errorCode(PLXMovieReaderError error) { return static_cast<int>(error); }
constexpr int errorCode(PLXMovieWriterError error) { return static_cast<int>(error); }
// Whether the error only says that a track has ended.
constexpr bool isEndOfStream(PLXMovieReaderError error) {
    return error == PLXMovieReaderError::EOF_ || error == PLXMovieReaderError::nilSample;
}

// Any sample: a video or an audio one (or none). Converts from a shared pointer to any sample container.
class PLXAnySample {
public:
    PLXAnySample() = default;
    template <typename S>
    requires std::derived_from<S, PLXVideoSample> PLXAnySample(std::shared_ptr<S> sample)  // NOLINT: converts
        : video_(std::move(sample)) {}
    template <typename S>
    requires std::derived_from<S, PLXAudioSample> PLXAnySample(std::shared_ptr<S> sample)  // NOLINT: converts
        : audio_(std::move(sample)) {}

    // The sample when it is of that kind, else null.
    const std::shared_ptr<PLXVideoSample>& video() const { return video_; }
    const std::shared_ptr<PLXAudioSample>& audio() const { return audio_; }
    explicit operator bool() const { return video_ || audio_; }

private:
    std::shared_ptr<PLXVideoSample> video_;
    std::shared_ptr<PLXAudioSample> audio_;
};

// What the consumer will do with the pictures. The no-argument form is the zero size, unknown colour, thumbnailing.
struct PLXMovieReaderContext {
    // The frame size the consumer will scale to; a reader may decode at a reduced size close to it.
    QSizeF preferedFrameSize{0, 0};
    PLXMediaVideoColor preferedColorSpace = PLXMediaVideoColor::unknown();
    // Single frames are fetched, not a stream.
    bool isThumbnailing = true;
};

struct PLXMovieWriterContext {
    bool enableFastStart = false;
    std::optional<std::int64_t> compressionTargetBitrate;
};

// One track of a source. The frame pipeline calls startReading(0) once, then nextSample() until it throws an
// end-of-stream error, and asks an exhausted track again; sample(at:) is used on its own.
class PLXMovieTrackReader {
public:
    virtual ~PLXMovieTrackReader() = default;

    // The length of the track.
    virtual PLXTime duration() const = 0;
    // sample(at:): the sample presented at the time.
    virtual PLXAnySample sampleAt(const PLXTime& time) = 0;
    // Lets go of what the track holds for reading (files, decoder); later calls throw EOF_.
    virtual void stopReading() = 0;
    // The argument is a start position or flag of the reader's own; the kit always passes 0.
    virtual void startReading(std::intptr_t start) = 0;
    // The next sample in presentation order.
    virtual PLXAnySample nextSample() = 0;
};

// A track whose samples have descriptions of type D (its MediaDescriptionType).
template <PLXMediaDescription D>
class PLXMovieTrackReaderOf : public PLXMovieTrackReader {
public:
    using MediaDescriptionType = D;
    // The description of the track's samples (size, codec, colour, timing scale).
    virtual D mediaDescription() const = 0;
};

class PLXMovieVideoTrackReader : public PLXMovieTrackReaderOf<PLXVideoMediaDescription> {};
class PLXMovieAudioTrackReader : public PLXMovieTrackReaderOf<PLXAudioMediaDescription> {};

// A single multiplexed stream (video and audio in one track) read as a whole.
class PLXMovieInterleavedTrackReader {
public:
    // A handler gets a sample or none; its error passes out of readNextSamples.
    using VideoHandler = std::function<void(std::shared_ptr<PLXVideoSample>)>;
    using AudioHandler = std::function<void(std::shared_ptr<PLXAudioSample>)>;

    virtual ~PLXMovieInterleavedTrackReader() = default;

    virtual PLXTime duration() const = 0;
    virtual void startReading(std::intptr_t start) = 0;
    // Reads the next unit of the stream and hands what it found to the handlers. The end of the video is a call of
    // the video handler with none; the end of one audio stream a PLXSampleNil whose description's channelIndex names
    // it; the end of everything throws EOF_ or nilSample.
    virtual void readNextSamples(const VideoHandler& videoHandler, const AudioHandler& audioHandler) = 0;
    // The elementary streams inside, in stream order.
    virtual std::vector<std::shared_ptr<PLXMovieTrackReader>> tracks() = 0;
};

// The optional capability of reading a clip's metadata.
class PLXMovieMetadataReader {
public:
    virtual ~PLXMovieMetadataReader() = default;
    virtual PLXMetadataCollection readMetadata() = 0;
};

// A whole source clip. A reader is made by its own initialiser (its type's, not the protocol's) and configured at
// most once, before reading. Conformers derive from PLXMovieReaderOf, which names the track types.
class PLXMovieReader {
public:
    virtual ~PLXMovieReader() = default;

    virtual void configure(const PLXMovieReaderContext& context) = 0;
    // Every track of the clip, in track order.
    virtual std::vector<std::shared_ptr<PLXMovieTrackReader>> tracks() const = 0;
    // The file the reader reads.
    virtual QUrl url() const = 0;
    // Whether the clip is one multiplexed stream.
    virtual bool hasInterleavedTrack() const = 0;
    virtual std::shared_ptr<PLXMovieInterleavedTrackReader> interleavedTrack() = 0;

    // The elements of tracks() of the reader's VideoTrackType (AudioTrackType), in their order; computed each time.
    std::vector<std::shared_ptr<PLXMovieVideoTrackReader>> videoTracks() const;
    std::vector<std::shared_ptr<PLXMovieAudioTrackReader>> audioTracks() const;
    bool isAudioOnlyReader() const { return videoTracks().empty(); }
    bool isVideoOnlyReader() const { return audioTracks().empty(); }

protected:
    // The track as the reader's VideoTrackType (AudioTrackType), or null when it is not of that type.
    virtual std::shared_ptr<PLXMovieVideoTrackReader> asVideoTrack(
        const std::shared_ptr<PLXMovieTrackReader>& track) const = 0;
    virtual std::shared_ptr<PLXMovieAudioTrackReader> asAudioTrack(
        const std::shared_ptr<PLXMovieTrackReader>& track) const = 0;
};

// A reader whose video and audio tracks are of the types V and A (its associated types).
template <std::derived_from<PLXMovieVideoTrackReader> V = PLXMovieVideoTrackReader,
          std::derived_from<PLXMovieAudioTrackReader> A = PLXMovieAudioTrackReader>
class PLXMovieReaderOf : public PLXMovieReader {
public:
    using VideoTrackType = V;
    using AudioTrackType = A;

protected:
    std::shared_ptr<PLXMovieVideoTrackReader> asVideoTrack(
        const std::shared_ptr<PLXMovieTrackReader>& track) const override {
        return std::dynamic_pointer_cast<V>(track);
    }
    std::shared_ptr<PLXMovieAudioTrackReader> asAudioTrack(
        const std::shared_ptr<PLXMovieTrackReader>& track) const override {
        return std::dynamic_pointer_cast<A>(track);
    }
};

}  // namespace PellixKit
