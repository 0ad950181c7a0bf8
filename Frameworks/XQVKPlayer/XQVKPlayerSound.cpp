/*
 * Turns the sound tracks of a movie into one interleaved stereo stream. The constructor works out
 * a left and a right gain for each channel, seekToSeconds() gives each track a new decoder and
 * positions its reader, and read() pulls samples until a track holds enough decoded frames, then
 * adds them to the output through the gains. Between calls a track keeps its surplus frames in its
 * planes. A successful seekToSeconds() must come before the first read(), because the decoders
 * that pull() uses are created there.
 */
#include "Frameworks/XQVKPlayer/XQVKPlayerSound.h"

#include <algorithm>
#include <cmath>

#include "Frameworks/XQVK/XQVKAudioUtilities.h"
#include "Platform/LogSink.h"

namespace {

Platform::ErrorRef soundError(const QString& text) {
    return Platform::makeError(QStringLiteral("XQVKTranscodeErrorDomain"), -42, text);
}

}  // namespace

struct XQVKPlayerSound::Track {
    XQVKMovieReaderTrackPtr track;
    XQVKAudioDescriptionPtr description;
    uint32_t channels = 0;
    // Null until the first seek, and afterwards for a track that plays as silence. Such a track is
    // marked ended, which keeps pull() from being called on it.
    std::unique_ptr<XQVKAudioConverter> decoder;
    std::vector<std::vector<float>> planes;  // decoded frames; the first `consumed` are used up
    size_t consumed = 0;
    int64_t toDrop = 0;    // frames before the asked time still to leave out
    bool started = false;  // the first sample since the seek has been read
    bool ended = false;    // no more frames: silence from here
    // The asked time, kept until the first sample after the seek tells where the track's frames
    // begin.
    double startSeconds = 0;

    // Plane 0 speaks for the others, so whatever adds or erases frames must treat the planes of a
    // track alike.
    size_t available() const { return planes.empty() ? 0 : planes[0].size() - consumed; }
};

XQVKPlayerSound::XQVKPlayerSound(std::vector<XQVKMovieReaderTrackPtr> tracks, int sampleRate)
    : sampleRate_(sampleRate) {
    uint32_t channels = 0;
    for (XQVKMovieReaderTrackPtr& reader : tracks) {
        auto track = std::make_unique<Track>();
        track->description = std::dynamic_pointer_cast<XQVKAudioDescription>(reader->trackMediaDescription());
        // A track without an audio description still counts as one channel, so that gains_ has an
        // entry for it and the channels of later tracks keep their places.
        track->channels = track->description ? std::max<uint32_t>(1, track->description->channelCount()) : 1;
        track->track = std::move(reader);
        channels += track->channels;
        tracks_.push_back(std::move(track));
    }
    if (channels == 1) {
        gains_ = {{1.0f, 1.0f}};
        return;
    }
    // The pipeline's downmix: a single track by its layout, several as a run of stereo pairs.
    const CAStreamBasicDescription all = CAStreamBasicDescription::canonicalFloatPlanar(sampleRate, channels);
    const CAAudioChannelLayout sourceLayout =
        tracks_.size() == 1 && tracks_[0]->description && tracks_[0]->description->hasChannelLayout()
            ? CAAudioChannelLayout(tracks_[0]->description->channelLayoutTag(), channels)
            : CAAudioChannelLayout::unknown(channels);
    CAChannelMapper mapper(all, all.withChannels(2), sourceLayout,
                           CAAudioChannelLayout::fromTag(kAudioChannelLayoutTag_Stereo));
    // Zero counts as success. When the mixer opens but takes no downmix, the gains read below are
    // those that resetMixerToGain() leaves.
    if (mapper.openMixer(sampleRate) == 0 && mapper.configureMixerForDownmix() != 0) mapper.resetMixerToGain(1.0f);
    for (uint32_t channel = 0; channel < channels; ++channel)
        gains_.emplace_back(mapper.volume(channel, 0), mapper.volume(channel, 1));
}

XQVKPlayerSound::~XQVKPlayerSound() = default;

// A failure returns at once and leaves the tracks after the failed one as they were, so another
// seek has to succeed before reading goes on.
bool XQVKPlayerSound::seekToSeconds(double seconds, Platform::ErrorRef* error) {
    for (const auto& track : tracks_) {
        track->planes.assign(track->channels, {});
        track->consumed = 0;
        track->toDrop = 0;
        track->started = false;
        track->ended = false;
        track->startSeconds = seconds;
        track->decoder.reset();
        if (!track->description) {
            track->ended = true;
            continue;
        }
        // A new decoder: nothing of the old position may come out of it.
        Platform::ErrorRef reason;
        track->decoder = XQVKAudioConverter::newDecoder(
            *track->description, CAStreamBasicDescription::canonicalFloatPlanar(sampleRate_, track->channels), &reason);
        if (!track->decoder) {
            // A format this machine cannot decode plays as silence; the pictures still play.
            if (Platform::isLogged(Platform::LogSeverity::warning)) {
                Platform::writeLogLine(QByteArray("warning XQVKMoviePlayer: a sound track plays as silence: ") +
                                       (reason ? reason->localizedDescription().toUtf8() : QByteArray()));
            }
            track->ended = true;
            continue;
        }
        const int32_t timeScale = std::max(1, track->track->timeScale());
        // Rounded down, so the reader is asked for a time at or before the wanted one: 1.00001 s
        // in a time scale of 48000 is 48000.48 and becomes 48000. What comes too early is dropped
        // in pull().
        if (!track->track->seekToTime(CMTimeMake(int64_t(std::floor(seconds * timeScale)), timeScale))) {
            const Platform::ErrorRef failed = track->track->lastError();
            if (error) *error = failed ? failed : soundError(QStringLiteral("The sound could not be positioned."));
            return false;
        }
    }
    return true;
}

// Takes one sample from the reader and decodes it into the planes. Without a sample, the reader's
// error decides whether this is a failure or the regular end.
bool XQVKPlayerSound::pull(Track& track, Platform::ErrorRef* error) {
    auto [sample, description] = track.track->retrieveNextSample();
    QString reason;
    if (!sample) {
        if (const Platform::ErrorRef failed = track.track->lastError()) {
            if (error) *error = failed;
            return false;
        }
        track.ended = true;
        // The decoder may still hold frames of the last samples. They join the planes and are
        // played although the track is already marked ended.
        if (!track.decoder->drainDecoder(&track.planes, &reason)) {
            if (error) *error = soundError(QStringLiteral("The sound could not be decoded: %1").arg(reason));
            return false;
        }
        return true;
    }
    if (!track.started) {
        track.started = true;
        // The track starts at the sample holding the asked time: the frames before it are left out, and a
        // track that starts later begins with silence.
        const int32_t timeScale = std::max(1, track.track->timeScale());
        const double first =
            description && description->hasTimestamps() ? double(description->pts()) / timeScale : track.startSeconds;
        // At 48000 frames a second, asking for 2.0 s with a sample that starts at 1.98 s gives 960
        // frames to drop. A sample that starts at 2.5 s gives -24000, which becomes half a second
        // of silence.
        const int64_t offset = std::llround((track.startSeconds - first) * sampleRate_);
        if (offset > 0) track.toDrop = offset;
        if (offset < 0) {
            for (auto& plane : track.planes) plane.insert(plane.end(), size_t(-offset), 0.0f);
        }
    }
    if (!track.decoder->decode(sample->bytes(), &track.planes, &reason)) {
        if (error) *error = soundError(QStringLiteral("The sound could not be decoded: %1").arg(reason));
        return false;
    }
    // The frames to drop may outlast one sample: with 1500 to drop and 1024 decoded, 476 are left
    // for the next call.
    const int64_t dropped = std::min<int64_t>(track.toDrop, int64_t(track.available()));
    track.consumed += size_t(dropped);
    track.toDrop -= dropped;
    return true;
}

bool XQVKPlayerSound::read(int64_t frames, std::vector<float>& interleaved, Platform::ErrorRef* error) {
    const size_t start = interleaved.size();
    // The new frames start as zeros because the tracks are added on top of each other; a track
    // that ends early simply adds nothing more. On a failure the vector stays at its new length.
    interleaved.resize(start + size_t(frames) * 2, 0.0f);
    float* out = interleaved.data() + start;
    size_t channel = 0;
    for (const auto& track : tracks_) {
        while (!track->ended && int64_t(track->available()) < frames) {
            if (!pull(*track, error)) return false;
        }
        // Fewer than the asked frames are left only when the track has ended.
        const int64_t count = std::min<int64_t>(frames, int64_t(track->available()));
        for (uint32_t index = 0; index < track->channels; ++index, ++channel) {
            // The loop still advances `channel` here, so the following channels find their own
            // gains.
            if (index >= track->planes.size()) continue;
            const float* plane = track->planes[index].data() + track->consumed;
            const auto [left, right] = gains_[channel];
            for (int64_t frame = 0; frame < count; ++frame) {
                out[2 * frame] += plane[frame] * left;
                out[2 * frame + 1] += plane[frame] * right;
            }
        }
        track->consumed += size_t(count);
        // Used frames go once they outweigh a second, so the planes stay small.
        if (track->consumed > size_t(sampleRate_)) {
            // Erasing at the front moves all the frames behind it, which is why it is not done on
            // each read. The index has to return to 0 together with it.
            for (auto& plane : track->planes) plane.erase(plane.begin(), plane.begin() + ptrdiff_t(track->consumed));
            track->consumed = 0;
        }
    }
    return true;
}
