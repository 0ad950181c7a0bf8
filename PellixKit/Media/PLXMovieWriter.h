// The media kit's movie writer protocols: a writer makes output tracks that take samples, with an optional
// capability of writing the clip's metadata. The frame pipeline calls configure first, adds every track before the
// first sample, writes the metadata, the samples, finishes each track and then the writer. PLXVideoKitMovieWriter.h
// is the writer over the video kit. Every failure is thrown.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "PellixKit/Media/PLXMovieReader.h"

namespace PellixKit {

// One output track.
class PLXMovieTrackWriter {
public:
    virtual ~PLXMovieTrackWriter() = default;
    virtual void write(const PLXAnySample& sample) = 0;
    // Called once after the track's last sample.
    virtual void finishTrack() = 0;
};

// A track that takes samples described by D (its MediaDescriptionType).
template <PLXMediaDescription D>
class PLXMovieTrackWriterOf : public PLXMovieTrackWriter {
public:
    using MediaDescriptionType = D;
};

class PLXMovieVideoTrackWriter : public PLXMovieTrackWriterOf<PLXVideoMediaDescription> {};
class PLXMovieAudioTrackWriter : public PLXMovieTrackWriterOf<PLXAudioMediaDescription> {};

// The optional capability of writing a clip's metadata.
class PLXMovieMetadataWriter {
public:
    virtual ~PLXMovieMetadataWriter() = default;
    virtual void writeMetadata(const PLXMetadataCollection& metadata) = 0;
};

// A whole output file. Conformers derive from PLXMovieWriterOf, which names the track types.
class PLXMovieWriter {
public:
    virtual ~PLXMovieWriter() = default;

    // The tracks made so far, in creation order.
    virtual std::vector<std::shared_ptr<PLXMovieTrackWriter>> tracks() const = 0;
    // A preset's fastStart and targetBitrate (bits per second), absent values included; before any track.
    virtual void configure(std::optional<bool> fastStart, std::optional<std::int64_t> targetBitrate) = 0;
    // A new track of the writer's VideoTrackType (AudioTrackType) for the output description.
    virtual std::shared_ptr<PLXMovieVideoTrackWriter> addVideoTrack(const PLXVideoMediaDescription& description) = 0;
    virtual std::shared_ptr<PLXMovieAudioTrackWriter> addAudioTrack(const PLXAudioMediaDescription& description) = 0;
    // Called once, last, after every track has been finished.
    virtual void finishWriting() = 0;

    // The elements of tracks() of the writer's VideoTrackType (AudioTrackType), in their order.
    std::vector<std::shared_ptr<PLXMovieVideoTrackWriter>> videoTracks() const;
    std::vector<std::shared_ptr<PLXMovieAudioTrackWriter>> audioTracks() const;

protected:
    virtual std::shared_ptr<PLXMovieVideoTrackWriter> asVideoTrack(
        const std::shared_ptr<PLXMovieTrackWriter>& track) const = 0;
    virtual std::shared_ptr<PLXMovieAudioTrackWriter> asAudioTrack(
        const std::shared_ptr<PLXMovieTrackWriter>& track) const = 0;
};

template <std::derived_from<PLXMovieVideoTrackWriter> V = PLXMovieVideoTrackWriter,
          std::derived_from<PLXMovieAudioTrackWriter> A = PLXMovieAudioTrackWriter>
class PLXMovieWriterOf : public PLXMovieWriter {
public:
    using VideoTrackType = V;
    using AudioTrackType = A;

protected:
    std::shared_ptr<PLXMovieVideoTrackWriter> asVideoTrack(
        const std::shared_ptr<PLXMovieTrackWriter>& track) const override {
        return std::dynamic_pointer_cast<V>(track);
    }
    std::shared_ptr<PLXMovieAudioTrackWriter> asAudioTrack(
        const std::shared_ptr<PLXMovieTrackWriter>& track) const override {
        return std::dynamic_pointer_cast<A>(track);
    }
};

}  // namespace PellixKit
