/*
 * Builds the typed track lists of readers and writers by passing each element of tracks() through
 * the object's own asVideoTrack or asAudioTrack.
 */
#include "PellixKit/Media/PLXMovieReader.h"

#include "PellixKit/Media/PLXMovieWriter.h"

namespace PellixKit {

namespace {

// The elements of `all` that `as` turns into a track of the wanted type, in their order.
template <typename Wanted, typename Track, typename As>
std::vector<std::shared_ptr<Wanted>> filtered(const std::vector<std::shared_ptr<Track>>& all, As&& as) {
    std::vector<std::shared_ptr<Wanted>> result;
    for (const std::shared_ptr<Track>& track : all) {
        // Null from `as` means another type, so the result holds no nulls: video, audio, video
        // gives two video tracks.
        if (std::shared_ptr<Wanted> typed = as(track)) result.push_back(std::move(typed));
    }
    return result;
}

}  // namespace

std::vector<std::shared_ptr<PLXMovieVideoTrackReader>> PLXMovieReader::videoTracks() const {
    // The list tracks() returns by value outlives the call, so `filtered` can take it by
    // reference.
    return filtered<PLXMovieVideoTrackReader>(tracks(), [this](const auto& track) { return asVideoTrack(track); });
}

std::vector<std::shared_ptr<PLXMovieAudioTrackReader>> PLXMovieReader::audioTracks() const {
    // Empty when no track converts, which isVideoOnlyReader() relies on.
    return filtered<PLXMovieAudioTrackReader>(tracks(), [this](const auto& track) { return asAudioTrack(track); });
}

std::vector<std::shared_ptr<PLXMovieVideoTrackWriter>> PLXMovieWriter::videoTracks() const {
    return filtered<PLXMovieVideoTrackWriter>(tracks(), [this](const auto& track) { return asVideoTrack(track); });
}

std::vector<std::shared_ptr<PLXMovieAudioTrackWriter>> PLXMovieWriter::audioTracks() const {
    // Only `Wanted` is spelled out, since no argument reveals it; `Track` is deduced from
    // tracks().
    return filtered<PLXMovieAudioTrackWriter>(tracks(), [this](const auto& track) { return asAudioTrack(track); });
}

}  // namespace PellixKit
