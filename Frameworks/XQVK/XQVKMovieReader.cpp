#include "Frameworks/XQVK/XQVKMovieReader.h"

#include <QFileInfo>
#include <cmath>

#include "Frameworks/XQVK/XQVKError.h"
#include "Frameworks/XQVK/XQVKReading.h"
#include "Frameworks/XQVK/XQVKSharedDemuxer.h"
#include "Platform/UserDefaults.h"

using namespace XQVKReading;

namespace {

constexpr int kGOPScanLimit = 3000;

AVRational unitsOf(int32_t timeScale) { return AVRational{1, timeScale}; }

// Times of a track stay within half the 64-bit range (see toUnits()).
constexpr int64_t kFarUnits = std::numeric_limits<int64_t>::max() / 2;

}  // namespace

struct XQVKMovieReaderTrack::State {
    std::shared_ptr<const TrackPlan> plan;

    size_t pieceIndex = 0;
    AVFormatInputPtr demuxer;  // of the current piece; null until it is opened
    // Sound reads the current piece through a lane of the reader's demuxer of its file instead.
    std::shared_ptr<DemuxerShares> shares;
    std::shared_ptr<DemuxerLane> lane;
    AVPacketPtr packet = XQVKMakePacket();
    bool finished = false;
    // A seek asked for this movie time (in track units) in the current piece.
    std::optional<int64_t> pendingSeek;
    // Samples that end before this time (track units) are dropped: the start of a window or a seek.
    std::optional<int64_t> dropBefore;
    // Pictures read from the key frame before such a start that end by this time are decoded but not shown.
    std::optional<int64_t> hideBefore;
    // Added to the current piece's times to keep decoding times rising across pieces.
    int64_t pieceShift = 0;
    // The latest presentation time of a picture read from the current piece (track units).
    std::optional<int64_t> latestPts;
    std::optional<int64_t> lastDts;
    // End of the latest sample read from the current piece's file, and the duration of the last one, in
    // its stream's time base.
    std::optional<int64_t> readEnd;
    int64_t lastDuration = 0;
    Platform::ErrorRef error;
    std::optional<uint32_t> gop;

    const Piece& piece() const { return plan->pieces[pieceIndex]; }
    QString fileName() const { return QFileInfo(piece().file->path).fileName(); }
    const StreamInfo& stream() const { return *piece().file->stream(piece().streamIndex); }

    void closePiece() {
        demuxer.reset();
        lane.reset();
        pendingSeek.reset();
        hideBefore.reset();
        latestPts.reset();
        soundFrom.reset();
        pieceShift = 0;
        readEnd.reset();
        lastDuration = 0;
    }

    // One frame of the current piece's video in its stream's time base (0 for sound or when unknown).
    int64_t frameDurationInStream() const {
        const StreamInfo& info = stream();
        if (info.type != kXQVKMediaTypeVideo || info.description->timeScale() <= 0) return 0;
        return XQVKRescaleTime(info.description->sampleDuration(), AVRational{1, info.description->timeScale()},
                               info.timeBase)
            .value_or(0);
    }

    // At the end of the current piece's file: how much of what its header declares (up to the end of the
    // piece's window) was not there; nothing when the file was whole or declares no length.
    std::optional<double> secondsMissingAtEnd() const {
        const StreamInfo& info = stream();
        if (!info.durationDeclared) return std::nullopt;
        const int64_t fileStart = piece().file->startInTimeBase(info.timeBase).value_or(0);
        int64_t expected = fileStart + info.start + info.duration;  // checked when the file was opened
        if (const auto windowEnd = toStream(toUnits(piece().windowEnd, plan->timeScale)))
            expected = std::min(expected, *windowEnd);
        // A good file may end a sample or two short of its declared length (a reordering delay, rounding).
        const int64_t reached = readEnd.value_or(fileStart + info.start);
        if (reached >= expected || expected - reached <= 2 * std::max<int64_t>(lastDuration, 1)) return std::nullopt;
        return double(expected - reached) * av_q2d(info.timeBase);
    }

    void fail(XQVKErrorCode code, const QString& text) {
        error = XQVKMakeError(code, text);
        closePiece();
        finished = true;
    }

    // Track units of a timestamp of the current piece's stream; nothing for a time too far out to be one of
    // the movie's (a damaged file's).
    std::optional<int64_t> toTrack(int64_t timestamp) const {
        const StreamInfo& info = stream();
        const auto fromStart = XQVKSubtractTime(timestamp, piece().file->startInTimeBase(info.timeBase).value_or(0));
        const int64_t units = fromStart ? toUnits(*fromStart, info.timeBase, plan->timeScale) : kFarUnits;
        if (units <= -kFarUnits || units >= kFarUnits) return std::nullopt;
        return units + toUnits(piece().offset, plan->timeScale);
    }

    // The stream time of a track time, for seeking; nothing when it is not a time of this piece's stream.
    std::optional<int64_t> toStream(int64_t trackUnits) const {
        const StreamInfo& info = stream();
        const auto fromOffset = XQVKSubtractTime(trackUnits, toUnits(piece().offset, plan->timeScale));
        const auto inStream =
            fromOffset ? XQVKRescaleTime(*fromOffset, unitsOf(plan->timeScale), info.timeBase) : std::nullopt;
        return inStream ? XQVKAddTime(*inStream, piece().file->startInTimeBase(info.timeBase).value_or(0))
                        : std::nullopt;
    }

    // Where a piece's stream starts on the track (its first sample, not the file's start).
    int64_t startOf(const Piece& candidate) const {
        const StreamInfo& info = *candidate.file->stream(candidate.streamIndex);
        return toUnits(candidate.offset, plan->timeScale) + toUnits(info.start, info.timeBase, plan->timeScale);
    }

    bool isOpen() const { return demuxer || lane; }
    int readPacket(AVPacket* into) { return lane ? lane->read(into) : XQVKReadPacket(demuxer.get(), into); }

    // Where the sound of the current piece starts (track units): its stream's start, an edit's, a window's or a
    // seek's, whichever is last. What lies before it is decoded but left out (trimmedAtStart).
    std::optional<int64_t> soundFrom;

    // Track units of sound read before soundFrom, so that a decoder that needs what came before (AAC's
    // overlapping transforms, MP3's bit reservoir) has it when the kept sound starts.
    int64_t soundPreroll() const { return plan->timeScale / 2; }

    bool openPiece() {
        QString reason;
        if (shares) {
            lane = shares->laneFor(piece().file, piece().streamIndex, &reason);
        } else {
            demuxer = piece().file->openDemuxer(piece().streamIndex, &reason);
        }
        if (!isOpen()) {
            fail(XQVKErrorReadFailed, reason);
            return false;
        }
        pieceShift = 0;
        const int64_t windowStart = toUnits(piece().windowStart, plan->timeScale);
        int64_t target = std::numeric_limits<int64_t>::min();
        if (CMTIME_IS_NUMERIC(piece().windowStart)) target = windowStart;
        if (pendingSeek) target = std::max(target, *pendingSeek);
        pendingSeek.reset();
        const bool sound = plan->type == kXQVKMediaTypeSound;
        soundFrom.reset();
        if (sound) soundFrom = std::max(target, startOf(piece()));
        if (target > startOf(piece())) {
            dropBefore = std::max(dropBefore.value_or(target), target);
            const std::optional<int64_t> position =
                toStream(sound ? XQVKSubtractTime(target, soundPreroll()).value_or(target) : target);
            int seeked = AVERROR(ERANGE);
            if (position && lane) {
                seeked = lane->seek(*position);
            } else if (position) {
                seeked = av_seek_frame(demuxer.get(), piece().streamIndex, *position, AVSEEK_FLAG_BACKWARD);
            }
            if (seeked < 0) {
                // Reading from the start and dropping what lies before the target gets there too.
                if (lane) {
                    lane->rewind();
                } else {
                    demuxer = piece().file->openDemuxer(piece().streamIndex, &reason);
                    if (!demuxer) {
                        fail(XQVKErrorReadFailed, reason);
                        return false;
                    }
                }
            }
        }
        return true;
    }

    // The next sample of the track, or nothing at its end.
    std::pair<XQVKSampleDataPtr, XQVKMediaDescriptionPtr> next() {
        while (!finished) {
            if (pieceIndex >= plan->pieces.size()) {
                finished = true;
                break;
            }
            if (!packet) {
                fail(XQVKErrorReadFailed, QStringLiteral("Out of memory."));
                break;
            }
            if (!isOpen() && !openPiece()) break;
            XQVKClearFFmpegMessage();
            const int read = readPacket(packet.get());
            if (read < 0) {
                // A file ends where its header says it does; one that ends sooner was cut short.
                if (read != AVERROR_EOF) {
                    fail(XQVKErrorReadFailed,
                         QStringLiteral("Reading “%1” stopped early: %2.").arg(fileName(), XQVKFFmpegErrorText(read)));
                    break;
                }
                if (const std::optional<double> missing = secondsMissingAtEnd()) {
                    fail(XQVKErrorTruncatedFile,
                         QStringLiteral("The file “%1” is incomplete: it ends %2 seconds before the end its header "
                                        "declares.")
                             .arg(fileName())
                             .arg(*missing, 0, 'f', 3));
                    break;
                }
                closePiece();
                ++pieceIndex;
                continue;
            }
            std::unique_ptr<AVPacket, void (*)(AVPacket*)> unref(packet.get(), av_packet_unref);
            if (packet->stream_index != piece().streamIndex || !packet->data || packet->size <= 0) continue;
            const int64_t packetTime = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (packetTime != AV_NOPTS_VALUE) {
                lastDuration = packet->duration > 0 ? packet->duration : frameDurationInStream();
                const int64_t end = XQVKAddTime(packetTime, lastDuration).value_or(packetTime);
                readEnd = std::max(readEnd.value_or(end), end);
            }
            const bool video = plan->type == kXQVKMediaTypeVideo;
            // Before the start of an edit list's edit lie the pictures from the key frame before it: the
            // ones after them cannot be decoded without them, so they are read and only not shown.
            const bool leadIn = packet->flags & AV_PKT_FLAG_DISCARD;

            const int64_t rawDts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
            const int64_t rawPts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (rawDts == AV_NOPTS_VALUE) continue;
            // Damaged files hold any timestamps at all: every step below is checked, and a time that does
            // not fit ends the track with an error rather than a wrong time.
            bool fits = true;
            auto add = [&fits](std::optional<int64_t> a, int64_t b) {
                const auto sum = a ? XQVKAddTime(*a, b) : std::nullopt;
                fits = fits && sum;
                return sum.value_or(0);
            };
            int64_t dts = add(toTrack(rawDts), pieceShift);
            int64_t pts = add(toTrack(rawPts), pieceShift);
            if (!fits) {
                fail(XQVKErrorReadFailed,
                     QStringLiteral("The file “%1” is damaged: a sample's time cannot be right.").arg(fileName()));
                break;
            }
            int64_t duration =
                std::clamp(toUnits(packet->duration, stream().timeBase, plan->timeScale), int64_t(0), kFarUnits - 1);
            if (duration <= 0 && plan->type == kXQVKMediaTypeVideo) duration = plan->description->sampleDuration();

            // A piece ends on presentation time. Pictures shown after its end may be decoded before pictures
            // shown before it (a B-frame refers to the picture after it): they are read, for those, and not
            // shown. A picture shows no earlier than it is decoded, so once decoding reaches the end, no
            // picture of the piece is left to show. The pictures decoded after that which show before one already
            // read are read too, not shown: what is read then shows no gap, for a copy that shows it all (MXF).
            const int64_t windowEnd = toUnits(piece().windowEnd, plan->timeScale);
            const bool fillsGap = video && latestPts && pts < *latestPts;
            if ((video ? dts : pts) >= windowEnd && !fillsGap) {
                closePiece();
                ++pieceIndex;
                continue;
            }
            int64_t trimmed = 0;
            int64_t trimmedEnd = 0;
            if (!video) {
                // Sound is read from a little before where it starts, for the decoder; a sample marked to be
                // left out after that start belongs to no edit of the track.
                const int64_t from = soundFrom.value_or(startOf(piece()));
                const int64_t end = add(pts, std::max<int64_t>(duration, 1));
                if (fits && (end <= add(from, -soundPreroll()) || (leadIn && pts >= from))) continue;
                trimmed = std::clamp<int64_t>(add(from, -pts), 0, std::max<int64_t>(duration, 0));
                trimmedEnd = std::clamp<int64_t>(add(end, -windowEnd), 0, std::max<int64_t>(duration - trimmed, 0));
                dropBefore.reset();
            } else if (dropBefore) {
                // Pictures start at a key frame (at or before the target).
                if (!(packet->flags & AV_PKT_FLAG_KEY)) continue;
                hideBefore = dropBefore;
                dropBefore.reset();
            }
            bool hidden = video && (leadIn || pts >= windowEnd);
            if (hideBefore) {
                // Reordered pictures decoded after one that is shown may still come before the start; once
                // decoding has passed it, none can.
                hidden = hidden || add(pts, std::max<int64_t>(duration, 1)) <= *hideBefore;
                if (dts >= *hideBefore) hideBefore.reset();
            }
            if (lastDts && dts <= *lastDts) {
                // A decoding time that does not rise is only a guess made too early (an MXF without reordering
                // read from its first packet repeats its first time): it moves just past the one before while
                // the picture keeps its time. Only where that would show a picture before it is decoded (a
                // piece whose times start again) do the rest of the piece's times move with it. Sound that only
                // prepares the decoder for a piece (its encoder's priming, before the piece starts) overlaps the
                // end of the piece before: it is left out whole, and moving the piece after it would move its sound.
                const int64_t nudged = add(*lastDts, 1);
                if (pts >= nudged) {
                    dts = nudged;
                } else if (!video && trimmed >= duration) {
                    dts = nudged;
                    pts = nudged;
                } else {
                    const int64_t lift = add(XQVKSubtractTime(*lastDts, dts), 1);
                    pieceShift = add(pieceShift, lift);
                    dts = add(dts, lift);
                    pts = add(pts, lift);
                }
            }
            if (!fits) {
                fail(XQVKErrorReadFailed,
                     QStringLiteral("The file “%1” is damaged: a sample's time cannot be right.").arg(fileName()));
                break;
            }
            lastDts = dts;
            if (video) latestPts = std::max(latestPts.value_or(pts), pts);

            auto sample =
                std::make_shared<XQVKSampleData>(QByteArray(reinterpret_cast<const char*>(packet->data), packet->size));
            sample->setPts(pts);
            sample->setDts(dts);
            sample->setDuration(duration);
            sample->setTimeScale(plan->timeScale);
            sample->setKeyFrame(packet->flags & AV_PKT_FLAG_KEY);
            sample->setDoNotDisplay(hidden);
            sample->setTrimmedAtStart(trimmed);
            sample->setTrimmedAtEnd(trimmedEnd);
            XQVKMediaDescriptionPtr description = plan->description->copy();
            description->setPts(pts);
            description->setDts(dts);
            if (duration > 0) description->setSampleDuration(duration);
            return {sample, description};
        }
        return {nullptr, nullptr};
    }

    bool seek(int64_t target) {
        closePiece();
        finished = false;
        error.reset();
        lastDts.reset();
        dropBefore.reset();
        size_t index = 0;
        for (; index < plan->pieces.size(); ++index) {
            const Piece& candidate = plan->pieces[index];
            const StreamInfo& info = *candidate.file->stream(candidate.streamIndex);
            const int64_t length = toUnits(info.duration, info.timeBase, plan->timeScale);
            const int64_t end = std::min(XQVKAddTime(startOf(candidate), length).value_or(kFarUnits),
                                         toUnits(candidate.windowEnd, plan->timeScale));
            if (target < end) break;
        }
        pieceIndex = index;
        if (index >= plan->pieces.size()) {
            finished = true;
            return true;
        }
        if (target > 0) pendingSeek = target;
        return openPiece();
    }

    uint32_t longestGOP() {
        if (gop) return *gop;
        uint32_t longest = plan->maxGOP;
        if (longest == 0 && plan->type == kXQVKMediaTypeVideo) {
            // No index: look at the first few thousand samples of the first file.
            const Piece& first = plan->pieces.front();
            QString reason;
            AVFormatInputPtr scan = first.file->openDemuxer(first.streamIndex, &reason);
            AVPacketPtr scanned = XQVKMakePacket();
            uint32_t run = 0;
            bool started = false;
            for (int count = 0;
                 scan && scanned && count < kGOPScanLimit && XQVKReadPacket(scan.get(), scanned.get()) >= 0;) {
                if (scanned->stream_index == first.streamIndex) {
                    ++count;
                    if (scanned->flags & AV_PKT_FLAG_KEY) {
                        if (started) longest = std::max(longest, run);
                        run = 0;
                        started = true;
                    }
                    ++run;
                }
                av_packet_unref(scanned.get());
            }
            longest = std::max(longest, run);
        }
        gop = std::max<uint32_t>(longest, 1);
        return *gop;
    }
};

XQVKMovieReaderTrack::XQVKMovieReaderTrack(std::shared_ptr<const TrackPlan> plan,
                                           std::shared_ptr<XQVKReading::DemuxerShares> shares)
    : state_(std::make_unique<State>()) {
    state_->plan = std::move(plan);
    if (state_->plan->type == kXQVKMediaTypeSound) state_->shares = std::move(shares);
}

XQVKMovieReaderTrack::~XQVKMovieReaderTrack() = default;

FourCharCode XQVKMovieReaderTrack::trackType() const { return state_->plan->type; }

XQVKMediaDescriptionPtr XQVKMovieReaderTrack::trackMediaDescription() const {
    return state_->plan->description->copy();
}

int32_t XQVKMovieReaderTrack::timeScale() const { return state_->plan->timeScale; }

int64_t XQVKMovieReaderTrack::trackDuration() const { return state_->plan->duration; }

XQVKInterlacingStyle XQVKMovieReaderTrack::interlacingStyle() const {
    const auto* video = dynamic_cast<const XQVKVideoDescription*>(state_->plan->description.get());
    return video ? video->interlacingStyle() : XQVKInterlacingStyle::unknown;
}

uint32_t XQVKMovieReaderTrack::maxGOPLengthInSamples() {
    std::lock_guard lock(mutex_);
    return state_->longestGOP();
}

bool XQVKMovieReaderTrack::seekToTime(const CMTime& time) {
    std::lock_guard lock(mutex_);
    int64_t target = 0;
    if (CMTIME_IS_POSITIVE_INFINITY(time)) {
        target = std::numeric_limits<int64_t>::max() / 2;
    } else if (CMTIME_IS_NUMERIC(time)) {
        target = std::max<int64_t>(0, toUnits(time, state_->plan->timeScale));
    }
    if (state_->seek(target)) return true;
    // Could not position: start over from the beginning, reporting the failure.
    const Platform::ErrorRef reason = state_->error;
    state_->seek(0);
    state_->error = reason;
    return false;
}

void XQVKMovieReaderTrack::retrieveNextSample(const SampleHandler& handler) {
    auto [sample, description] = retrieveNextSample();
    if (handler) handler(std::move(sample), std::move(description));
}

std::pair<XQVKSampleDataPtr, XQVKMediaDescriptionPtr> XQVKMovieReaderTrack::retrieveNextSample() {
    std::lock_guard lock(mutex_);
    return state_->next();
}

Platform::ErrorRef XQVKMovieReaderTrack::lastError() const {
    std::lock_guard lock(mutex_);
    return state_->error;
}

std::shared_ptr<XQVKMovieReader> XQVKMovieReader::movieReaderForSourceClip(const XQVKClipItemPtr& clip,
                                                                           Platform::ErrorRef* error) {
    Options options;
    options.ignoreEditList = Platform::UserDefaults::standard().boolForKey(QStringLiteral("disableELST"));
    options.mapXvycc = Platform::UserDefaults::standard().boolForKey(QStringLiteral("disableXvycc"));
    Platform::ErrorRef reason;
    std::optional<Layout> layout = layoutForClip(clip, options, &reason);
    if (!layout) {
        if (error) *error = reason;
        return nullptr;
    }

    std::shared_ptr<XQVKMovieReader> reader(new XQVKMovieReader());
    reader->clip_ = clip;
    // The sound tracks of a file share one demuxer of it (and its index of every track).
    const auto shares = std::make_shared<DemuxerShares>();
    for (TrackPlan& plan : layout->tracks) {
        reader->tracks_.push_back(
            std::make_shared<XQVKMovieReaderTrack>(std::make_shared<const TrackPlan>(plan), shares));
    }
    const XQVKMovieReaderTrackPtr timing = reader->findTrackOfType(kXQVKMediaTypeVideo)
                                               ? reader->findTrackOfType(kXQVKMediaTypeVideo)
                                               : reader->tracks_.front();
    reader->duration_ = CMTimeConvertScale(layout->duration, timing->timeScale());
    reader->metadata_ = metadataForLayout(*layout, clip);
    if (layout->primaryFile) reader->warnings_ = layout->primaryFile->warnings;
    return reader;
}

XQVKMovieReaderTrackPtr XQVKMovieReader::findTrackOfType(FourCharCode type) const {
    for (const auto& track : tracks_) {
        if (track->trackType() == type) return track;
    }
    return nullptr;
}

std::vector<XQVKMovieReaderTrackPtr> XQVKMovieReader::findTracksOfType(FourCharCode type) const {
    std::vector<XQVKMovieReaderTrackPtr> found;
    for (const auto& track : tracks_) {
        if (track->trackType() == type) found.push_back(track);
    }
    return found;
}
