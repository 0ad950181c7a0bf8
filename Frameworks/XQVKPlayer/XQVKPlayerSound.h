// The sound of a movie as a player plays it: every sound track decoded at the output's rate from a time on,
// and all their channels mixed down to interleaved stereo (the pipeline's downmix; a lone channel goes to both
// sides), with silence where a track has ended. Used from the player's queue only.
#pragma once

#include <memory>
#include <vector>

#include "Frameworks/XQVK/XQVKAudioConverter.h"
#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Platform/Error.h"

class XQVKPlayerSound {
public:
    XQVKPlayerSound(std::vector<XQVKMovieReaderTrackPtr> tracks, int sampleRate);
    ~XQVKPlayerSound();

    // Positions every track so that the next frame read is the one at the time (in seconds); false, with the
    // reason, when a track could not be positioned.
    bool seekToSeconds(double seconds, Platform::ErrorRef* error);
    // The next `frames` stereo frames, appended to `interleaved`; false, with the reason, when a track could not
    // be read or decoded (a damaged file ends its track on an error, never as a shorter good one).
    bool read(int64_t frames, std::vector<float>& interleaved, Platform::ErrorRef* error);

private:
    struct Track;
    // Decodes more of the track; false on a failure.
    bool pull(Track& track, Platform::ErrorRef* error);

    std::vector<std::unique_ptr<Track>> tracks_;
    const int sampleRate_;
    // Gains of each channel (all tracks' channels in order) into the left and the right output.
    std::vector<std::pair<float, float>> gains_;
};
