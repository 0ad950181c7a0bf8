/*
 * Moves samples from a movie reader to track writers, one step per processSample call. Video
 * frames pass through postProcessSample, which scales them, applies a transfer curve where needed
 * and delivers 8-bit 4:2:0 planar pictures; audio samples are written as read. Each step records
 * how far the output reaches in seconds, and the end of the stream becomes an end-of-file state
 * instead of an error. The interleaved converter serves one video writer and several audio writers
 * from a single reader, and its start() must run before processSample, because it stores the video
 * description that frames need.
 */
#include "PellixKit/Media/ChannelConverter.h"

#include <algorithm>
#include <cmath>

#include "PellixKit/Core/KitLogging.h"
#include "PellixKit/Media/PLXImage.h"
#include "PellixKit/Media/PLXThumbnailColorOperations.h"

namespace PellixKit {

namespace {

using C = PLXCodecFourCC;

// The seconds of a sample's presentation time.
template <typename S>
double sampleSeconds(const S& sample) {
    // A time scale below 1 makes this NaN, which advancedProgress ignores.
    const PLXMediaTimingDescription& timing = sample.description().timing();
    return PLXTime(timing.pts, timing.timeScale).asSeconds();
}

// Where a sample ends, in seconds: its presentation time plus its duration; none without a usable time.
template <typename S>
std::optional<double> sampleEndSeconds(const S& sample) {
    const PLXMediaTimingDescription& timing = sample.description().timing();
    if (timing.timeScale <= 0) return std::nullopt;
    // The two parts are added as seconds, so large tick counts cannot overflow; a negative
    // duration counts as 0. A sample at 48000 lasting 1024 ticks at scale 48000 ends at about
    // 1.021.
    const double end = PLXTime(timing.pts, timing.timeScale).asSeconds() +
                       PLXTime(std::max<std::int64_t>(timing.sampleDuration, 0), timing.timeScale).asSeconds();
    if (!std::isfinite(end)) return std::nullopt;
    return end;
}

// A fraction that moves only forward, within 0 and 1: a duration of 0 or no duration at all gives no fraction.
double advancedProgress(double current, double fraction) {
    // With 0.5 reached, a fraction of 0.4 leaves 0.5 and 1.2 gives 1.
    if (!std::isfinite(fraction)) return current;
    return std::max(current, std::clamp(fraction, 0.0, 1.0));
}

// Runs one step; an end of stream sets the converter's end-of-file state instead of failing.
template <typename Step>
bool endedStream(Step&& step) {
    try {
        step();
        return false;
    } catch (PLXMovieReaderError error) {
        // Errors other than the end of the stream go on to the caller unchanged. What the step did
        // before throwing stays done.
        if (!isEndOfStream(error)) throw;
        return true;
    }
}

}  // namespace

std::optional<PLXPixelSize> ChannelConverter::scaledTargetSize(const PLXVideoMediaDescription& d,
                                                               const TranscodePreset& preset) {
    // An absent result means the frame keeps its size; a box that cannot be used throws instead,
    // so the two cases stay distinct.
    if (!preset.scaledSize) return std::nullopt;
    const double boxWidth = double(preset.scaledSize->width), boxHeight = double(preset.scaledSize->height);
    const QSizeF& display = d.displaySize();
    // The display size comes first because anamorphic pictures are stored narrower or wider than
    // shown: 1440 × 1080 stored may be 1920 × 1080 on screen. The encoded size serves when no
    // display size is given.
    const QSizeF base = display.width() > 0 && display.height() > 0 ? display : d.encodedSize();
    std::optional<PLXPixelSize> target;
    if (boxWidth > 0 && boxHeight > 0 && base.width() > 0 && base.height() > 0)
        target = usablePixelSize(fittedSize(base, boxWidth, boxHeight));
    if (!target) {
        logger().error(QStringLiteral("can't fit a %1 × %2 picture into a box of %3 × %4")
                           .arg(base.width())
                           .arg(base.height())
                           .arg(preset.scaledSize->width)
                           .arg(preset.scaledSize->height));
        throw PLXMovieReaderError::notSupported;
    }
    return target;
}

std::shared_ptr<PLXVideoSample> ChannelConverter::postProcessSample(
    const std::shared_ptr<PLXVideoSample>& sample, const TranscodePreset& preset,
    const PLXVideoMediaDescription& sourceTrackDescription) {
    const PLXVideoMediaDescription& d = sample->description();
    std::shared_ptr<PLXImage> image = PLXImage::withSample(sample);
    PLXColorScience::EncodeFunction curve = nullptr;
    // The transfer is read from the frame, but the codec from the source track. Linear frames of
    // other codecs get no curve.
    if (d.colorspace().colorTransfer == PLXColorTransfer::linear) {
        const C codec = sourceTrackDescription.codec();
        if (codec == C::proResRAW || codec == C::proResRAWHQ) curve = PLXColorScience::pqEncode;
        if (codec == C::sonyXOCN || codec == C::sonyRAW) curve = PLXColorScience::sLog3Encode;
    }
    // The track's size, not the frame's: a frame decoded at a reduced size still fills the output track's
    // pictures, and an anamorphic one gets square pixels. One pass of the scaler takes the frame to the size and
    // to the layout the next step reads.
    if (const std::optional<PLXPixelSize> target = scaledTargetSize(sourceTrackDescription, preset)) {
        if (target->width != image->width() || target->height != image->height()) {
            image = image->fastScaleIntoFormat(target->width, target->height,
                                               curve ? C::uncompressedRGBAfloat : C::uncompressedYCbCr8bit420Planar);
        }
    }
    // The curve comes after scaling, which works on float RGBA for these frames, and before the
    // reduction to 8 bits, where linear values would lose shadow detail.
    if (curve) image = image->apply(PLXThumbnailColorOperations::curve(curve));
    // Frames that skipped the scaler, or came out of the curve step, get their final layout here.
    return image->makeCopyOfFormat(C::uncompressedYCbCr8bit420Planar)->sample();
}

// ---- Video

void VideoChannelConverter::processSample(const TranscodePreset& preset) {
    // Kept outside the step so that progress can be computed after the frame is released.
    double seconds = 0;
    // The frame and every image made of it are released when the step's scope ends.
    const bool ended = endedStream([&] {
        const std::shared_ptr<PLXVideoSample> sample = readerTrack()->nextSample().video();
        if (!sample) throw PLXMovieReaderError::nilSample;
        seconds = sampleSeconds(*sample);
        writerTrack()->write(postProcessSample(sample, preset, readerTrack()->mediaDescription()));
        // Set after the write, so a frame whose write throws is not counted.
        if (const std::optional<double> end = sampleEndSeconds(*sample)) setWrittenSeconds(*end);
    });
    if (ended) return setEndOfFile(true);
    // A frame at 2.5 seconds of a 10-second track gives 0.25. A zero or invalid duration yields no
    // finite fraction and leaves progress alone.
    setProgress(advancedProgress(progress(), seconds / readerTrack()->duration().asSeconds()));
}

// ---- Audio

void AudioChannelConverter::processSample(const TranscodePreset&) {
    const bool ended = endedStream([&] {
        const PLXAnySample sample = readerTrack()->nextSample();
        if (!sample) throw PLXMovieReaderError::nilSample;
        writerTrack()->write(sample);
        // A sample that holds no audio is still written, but does not move the written time.
        const std::optional<double> end = sample.audio() ? sampleEndSeconds(*sample.audio()) : std::nullopt;
        if (end) setWrittenSeconds(*end);
    });
    if (ended) setEndOfFile(true);
}

// ---- Interleaved

InterleavedChannelConverter::InterleavedChannelConverter(
    std::shared_ptr<PLXMovieInterleavedTrackReader> readerTrack,
    const std::vector<std::shared_ptr<PLXMovieTrackWriter>>& writerTracks)
    : readerTrack_(std::move(readerTrack)) {
    // The first video writer is used and further ones are ignored. Audio writers keep their order,
    // since a sample's channel index selects its writer by position.
    for (const std::shared_ptr<PLXMovieTrackWriter>& track : writerTracks) {
        if (auto video = std::dynamic_pointer_cast<PLXMovieVideoTrackWriter>(track)) {
            if (!writerVideoTrack_) writerVideoTrack_ = std::move(video);
        } else if (auto audio = std::dynamic_pointer_cast<PLXMovieAudioTrackWriter>(track)) {
            writerAudioTracks_.push_back(std::move(audio));
        }
    }
    // Without a video writer the video side counts as ended from the start; otherwise the
    // converter would wait for an end that only a video callback can signal.
    videoTrackEOF_ = !writerVideoTrack_;
    audioTracksEOF_.assign(writerAudioTracks_.size(), false);
}

void InterleavedChannelConverter::start() {
    readerTrack()->startReading(0);
    for (const std::shared_ptr<PLXMovieTrackReader>& stream : readerTrack()->tracks()) {
        // The first video stream supplies the description. With none, it stays unset and
        // processSample treats a video callback as the end of video.
        if (auto* video = dynamic_cast<PLXMovieTrackReaderOf<PLXVideoMediaDescription>*>(stream.get())) {
            setVideoDescription(video->mediaDescription());
            return;
        }
    }
}

void InterleavedChannelConverter::finish() {
    if (writerVideoTrack()) writerVideoTrack()->finishTrack();
    for (const std::shared_ptr<PLXMovieAudioTrackWriter>& track : writerAudioTracks()) track->finishTrack();
}

void InterleavedChannelConverter::processSample(const TranscodePreset& preset) {
    const double duration = readerTrack()->duration().asSeconds();
    std::optional<double> lastTime;
    const auto reached = [&](std::optional<double> end) {
        // Tracks end at different points, so only a later end counts: video reaching 2.0 followed
        // by audio reaching 1.9 leaves 2.0.
        if (end && *end > writtenSeconds()) setWrittenSeconds(*end);
    };
    const auto video = [&](std::shared_ptr<PLXVideoSample> sample) {
        if (!sample || !videoDescription()) {
            setVideoTrackEOF(true);
            return;
        }
        // Only video sets this, so steps that deliver audio alone leave progress unchanged. It is
        // set even when there is no video writer.
        lastTime = sampleSeconds(*sample);
        if (writerVideoTrack()) writerVideoTrack()->write(postProcessSample(sample, preset, *videoDescription()));
        reached(sampleEndSeconds(*sample));
    };
    const auto audio = [&](std::shared_ptr<PLXAudioSample> sample) {
        if (!sample) return;
        const std::int64_t index = sample->description().channelIndex();
        // The sign is tested before the unsigned cast, which would turn a negative index into a
        // huge one.
        const bool known = index >= 0 && std::uint64_t(index) < writerAudioTracks().size();
        // A nil sample ends just the audio track it names, whereas a null pointer is skipped
        // above. For video, a null pointer is the end signal.
        if (dynamic_cast<const PLXSampleNil<PLXAudioMediaDescription>*>(sample.get())) {
            if (known) {
                std::vector<bool> eof = audioTracksEOF();
                eof[std::size_t(index)] = true;
                setAudioTracksEOF(std::move(eof));
            }
            return;
        }
        // Audio for a channel without a writer is dropped and does not count toward the written
        // time.
        if (!known) return;
        writerAudioTracks()[std::size_t(index)]->write(sample);
        reached(sampleEndSeconds(*sample));
    };
    // The end of the whole stream finishes the conversion even if some tracks never signalled
    // theirs; progress then stays where it was.
    if (endedStream([&] { readerTrack()->readNextSamples(video, audio); })) return setEndOfFile(true);

    const std::vector<bool>& audioEOF = audioTracksEOF();
    // With two audio tracks, flags of true and false keep the conversion going. An empty list
    // passes the test, so a movie without audio writers ends with its video.
    if (videoTrackEOF() && std::all_of(audioEOF.begin(), audioEOF.end(), [](bool eof) { return eof; })) {
        setEndOfFile(true);
        setProgress(1);
    } else if (lastTime) {
        setProgress(advancedProgress(progress(), *lastTime / duration));
    }
}

}  // namespace PellixKit
