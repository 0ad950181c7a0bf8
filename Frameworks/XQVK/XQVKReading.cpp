/*
 * Turns a clip into a plan for reading it: a layout of picture and sound tracks, each a list of
 * pieces that name a file, one of its streams, an offset and the window that shows. layoutForClip
 * walks the clip and whatever it nests with layoutOf, which opens files through MediaFile::open
 * and joins, shifts and cuts their layouts; finishLayout then derives each track's time scale,
 * description and length. MediaFile::open probes a file and refuses damaged or shortened ones, and
 * openDemuxer later opens a fresh demuxer for one stream. Times stay rational until finishLayout
 * counts them in a track's units. metadataForLayout describes the result.
 */
#include "Frameworks/XQVK/XQVKReading.h"

extern "C" {
#include <libavutil/display.h>
}

#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "Frameworks/XQVK/XQVKError.h"
#include "Frameworks/XQVK/XQVKQuickTimeAtoms.h"
#include "Frameworks/XQVK/XQVKTimeCodeDescription.h"

namespace XQVKReading {
namespace {

QString displayName(const QString& path) { return QFileInfo(path).fileName(); }

QVariantMap tagsOf(const AVDictionary* dictionary) {
    QVariantMap tags;
    const AVDictionaryEntry* entry = nullptr;
    // An empty key with this flag matches every entry, and handing back the previous entry
    // continues after it, so the loop visits the whole dictionary. Where a key occurs twice,
    // insert lets the later value win.
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        tags.insert(QString::fromUtf8(entry->key), QString::fromUtf8(entry->value));
    }
    return tags;
}

// Opens a demuxer on the file with the reader's options; FFmpeg's error code when it cannot.
int openInput(const QString& path, const AVInputFormat* format, const Options& options, AVFormatInputPtr* opened) {
    AVDictionary* dictionary = nullptr;
    int result = options.ignoreEditList ? av_dict_set(&dictionary, "ignore_editlist", "1", 0) : 0;
    AVFormatContext* raw = nullptr;
    XQVKClearFFmpegMessage();
    // A null format lets FFmpeg probe for one, as MediaFile::open does. openDemuxer passes the
    // format found then, so that a second opening cannot settle on another demuxer.
    if (result >= 0) result = avformat_open_input(&raw, path.toUtf8().constData(), format, &dictionary);
    // FFmpeg leaves the options it did not use in the dictionary, so it is freed on success and
    // failure alike. A failed open has already released the context and leaves raw null.
    av_dict_free(&dictionary);
    if (result >= 0) opened->reset(raw);
    return result;
}

// A track whose kind or format nothing can name: a damaged sample description, or pictures in a format FFmpeg
// does not know. Leaving it out would turn the file into a "good" one without its pictures, so the file is
// refused. Cover art and tracks that name their format (timecode, metadata) are not meant.
std::optional<QString> unreadableTrack(const AVFormatContext* context) {
    const bool quickTime = QByteArray(context->iformat->name).contains("mov");
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        const AVCodecParameters* parameters = stream->codecpar;
        if (parameters->codec_id != AV_CODEC_ID_NONE || stream->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO)
            return QStringLiteral("its picture track %1 is in a format that cannot be read").arg(i + 1);
        // A timecode or metadata track also has no codec, but its sample description gives a
        // four-character tag, so it passes. A tag of zero means that not even the type could be
        // read.
        if (quickTime && parameters->codec_tag == 0)
            return QStringLiteral("the description of its track %1 is damaged").arg(i + 1);
    }
    return std::nullopt;
}

// Decides which streams can become tracks. The search for the file's time origin and the check for
// missing samples use the same test, so cover art or a data stream influences neither.
bool isUsableStream(const AVStream* stream) {
    const AVCodecParameters* parameters = stream->codecpar;
    if (parameters->codec_id == AV_CODEC_ID_NONE) return false;
    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) return !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
    return parameters->codec_type == AVMEDIA_TYPE_AUDIO;
}

// The longest run from one key frame to the next in the stream's index; 0 when there is no index.
uint32_t longestGOPFromIndex(AVStream* stream) {
    // Counts samples from each key frame up to the next. For an index of key, other, other, key,
    // other the runs are 3 and 2, and the result is 3. A single entry gives 0 as well, since it
    // says nothing about spacing.
    const int count = avformat_index_get_entries_count(stream);
    if (count < 2) return 0;
    uint32_t longest = 1, run = 0;
    bool started = false;
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
        if (!entry) break;
        if (entry->flags & AVINDEX_KEYFRAME) {
            // Samples listed before the first key frame belong to no complete run, so the count is
            // dropped there instead of compared.
            if (started) longest = std::max(longest, run);
            run = 0;
            started = true;
        }
        ++run;
    }
    // The last run ends with the index and not at a key frame, so the loop has not compared it
    // yet.
    return std::max(longest, run);
}

// QuickTime and MPEG-4 files list every sample in their header; a track with a length but no samples listed
// comes from a header that was cut short.
bool headerListsNoSamples(AVFormatContext* context) {
    if (!QByteArray(context->iformat->name).startsWith("mov,")) return false;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        // A track of no length and no samples is merely empty and passes; only a declared length
        // without samples shows that the header is incomplete.
        if (isUsableStream(stream) && stream->duration > 0 && avformat_index_get_entries_count(stream) == 0)
            return true;
    }
    return false;
}

// A file whose index points past its end was cut short; its last samples would read as garbage.
bool indexPointsPastEnd(AVFormatContext* context) {
    // Some demuxers do their own input and have no pb, and avio_size is negative when the size is
    // unknown. Neither says anything about damage, so both count as intact.
    if (!context->pb) return false;
    const int64_t size = avio_size(context->pb);
    if (size <= 0) return false;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        const int count = avformat_index_get_entries_count(stream);
        if (count <= 0) continue;
        const AVIndexEntry* last = avformat_index_get_entry(stream, count - 1);
        // The last entry of each stream stands for the rest. With a sample of 5,000 bytes at
        // 9,000,000 in a file of 9,002,000 bytes, the sum 9,005,000 lies past the end and the file
        // is refused.
        if (last && last->pos >= 0 && last->size > 0 && last->pos + last->size > size) return true;
    }
    return false;
}

// Lays out one file from time zero. The duration stays that of the file even when the flags leave
// out the track it was measured by.
Layout layoutOfFile(const MediaFilePtr& file, bool video, bool audio) {
    Layout layout;
    layout.primaryFile = file;
    layout.duration = file->duration;
    for (const StreamInfo& stream : file->streams) {
        if ((stream.type == kXQVKMediaTypeVideo && !video) || (stream.type == kXQVKMediaTypeSound && !audio)) continue;
        TrackPlan plan;
        plan.type = stream.type;
        plan.maxGOP = stream.maxGOP;
        // The window is open at both ends, so nothing is cut until trim narrows it. Infinite
        // limits stay infinite when shiftPiece adds to them.
        plan.pieces.push_back(Piece{file, stream.index, kCMTimeZero, kCMTimeNegativeInfinity, kCMTimePositiveInfinity});
        layout.tracks.push_back(std::move(plan));
    }
    return layout;
}

std::optional<Layout> layoutOfURL(const QUrl& url, const Options& options, Platform::ErrorRef* error, bool video = true,
                                  bool audio = true) {
    const MediaFilePtr file = MediaFile::open(url.toLocalFile(), options, error);
    if (!file) return std::nullopt;
    return layoutOfFile(file, video, audio);
}

// The window is given in layout time, not file time, so it has to move with the offset for the
// same samples to stay visible. A piece at 0 with the window 2 to 5 s, shifted by 10 s, sits at 10
// with the window 12 to 15 s.
void shiftPiece(Piece& piece, const CMTime& by) {
    piece.offset = CMTimeAdd(piece.offset, by);
    piece.windowStart = CMTimeAdd(piece.windowStart, by);
    piece.windowEnd = CMTimeAdd(piece.windowEnd, by);
}

// The track's place among those of its own type, counted from 0: in picture, sound, sound, index 2
// gives 1. Together with trackOf it pairs the second sound track of one layout with the second of
// another.
int ordinalOf(const Layout& layout, size_t trackIndex) {
    int ordinal = 0;
    for (size_t i = 0; i < trackIndex; ++i) {
        if (layout.tracks[i].type == layout.tracks[trackIndex].type) ++ordinal;
    }
    return ordinal;
}

TrackPlan* trackOf(Layout& layout, FourCharCode type, int ordinal) {
    for (TrackPlan& plan : layout.tracks) {
        // The count goes down only for tracks of the right type, because the decrement is not
        // evaluated when the first test fails.
        if (plan.type == type && ordinal-- == 0) return &plan;
    }
    return nullptr;
}

// Plays the layouts one after the other. Tracks follow the first layout; a later part without a matching
// track leaves a gap in it.
Layout concatenate(std::vector<Layout> parts) {
    // Needs at least one part. Both callers see to it: a timeline without clips is refused
    // beforehand, and a muxed clip's list begins with its own file.
    Layout result = std::move(parts.front());
    CMTime position = result.duration;
    for (size_t k = 1; k < parts.size(); ++k) {
        Layout& part = parts[k];
        for (size_t t = 0; t < result.tracks.size(); ++t) {
            TrackPlan* source = trackOf(part, result.tracks[t].type, ordinalOf(result, t));
            if (!source) continue;
            for (Piece piece : source->pieces) {
                // Each part is moved by the length of all parts before it: after parts of 10 s and
                // 4 s, the third part's pieces start at 14 s.
                shiftPiece(piece, position);
                result.tracks[t].pieces.push_back(std::move(piece));
            }
            result.tracks[t].maxGOP = std::max(result.tracks[t].maxGOP, source->maxGOP);
        }
        // The position moves on by the part's full length whether or not its tracks found a match,
        // which keeps the later parts of all tracks in step.
        position = CMTimeAdd(position, part.duration);
    }
    result.duration = position;
    return result;
}

// Keeps [start, end) of the layout and moves it to start at 0.
void trim(Layout& layout, CMTime start, CMTime end) {
    // A start at or before zero, an end at or past the duration and any time that is not a number
    // all mean that this side is not cut.
    const bool hasStart = CMTIME_IS_NUMERIC(start) && CMTimeCompare(start, kCMTimeZero) > 0;
    const bool hasEnd = CMTIME_IS_NUMERIC(end) && CMTimeCompare(end, layout.duration) < 0;
    if (!hasStart && !hasEnd) return;
    if (!hasStart) start = kCMTimeZero;
    if (!hasEnd) end = layout.duration;
    // An end before the start becomes an empty range: every piece is dropped below and the
    // duration becomes zero, never negative.
    if (CMTimeCompare(end, start) < 0) end = start;
    const CMTime back = CMTimeSubtract(kCMTimeZero, start);
    for (TrackPlan& plan : layout.tracks) {
        std::vector<Piece> kept;
        for (Piece piece : plan.pieces) {
            piece.windowStart = CMTimeMaximum(piece.windowStart, start);
            piece.windowEnd = CMTimeMinimum(piece.windowEnd, end);
            const CMTime fileEnd = CMTimeAdd(piece.offset, piece.file->duration);
            const CMTime visibleStart = CMTimeMaximum(piece.windowStart, piece.offset);
            const CMTime visibleEnd = CMTimeMinimum(piece.windowEnd, fileEnd);
            // Take two 10 s files joined and trimmed to 12 to 15 s. The first piece would show
            // from 12 to 10 and is dropped. The second, at offset 10, gets the window 12 to 15 and
            // is then moved back by 12, to offset -2 and window 0 to 3, so it shows its file from
            // 2 s on. The shift must come last, as start and end are times of the untrimmed
            // layout.
            if (CMTimeCompare(visibleEnd, visibleStart) <= 0) continue;
            shiftPiece(piece, back);
            kept.push_back(std::move(piece));
        }
        // A track may be left without pieces here. It keeps its place so that the ordinals of the
        // other tracks do not change; layoutForClip removes it at the end.
        plan.pieces = std::move(kept);
    }
    layout.duration = CMTimeSubtract(end, start);
}

// An empty name means that the clip is not of a camera raw kind. layoutOf asks this before it
// touches a file, so such clips are refused by their class alone.
QString rawKindName(const XQVKClipItemPtr& clip) {
    if (XQVKIsKindOfClass<XQVKR3DClipItem>(clip)) {
        const QString suffix = QFileInfo(clip->clipURL().toLocalFile()).suffix();
        return suffix.contains(QLatin1String("nev"), Qt::CaseInsensitive) ? QStringLiteral("Nikon N-RAW")
                                                                          : QStringLiteral("RED R3D");
    }
    if (XQVKIsKindOfClass<XQVKBRAWClipItem>(clip)) return QStringLiteral("Blackmagic RAW");
    if (XQVKIsKindOfClass<XQVKCRAWClipItem>(clip)) return QStringLiteral("Canon RAW");
    if (XQVKIsKindOfClass<XQVKArriRAWClipItem>(clip)) return QStringLiteral("ARRIRAW");
    return QString();
}

// Builds the layout of a clip by recursion. The kinds made of other clips come first, because they
// need no file of their own; the rest must name a local file. A nested failure has already filled
// in the error, so it is passed up unchanged, and one unreadable source fails the whole clip.
std::optional<Layout> layoutOf(const XQVKClipItemPtr& clip, const Options& options, Platform::ErrorRef* error,
                               int depth) {
    auto fail = [&](XQVKErrorCode code, const QString& text) -> std::optional<Layout> {
        if (error) *error = XQVKMakeError(code, text);
        return std::nullopt;
    };
    if (!clip) return fail(XQVKErrorUnsupportedClip, QStringLiteral("No clip was given."));
    // The limit also ends the recursion for a timeline that contains itself, directly or through
    // another clip.
    if (depth > 16) return fail(XQVKErrorUnsupportedClip, QStringLiteral("The clip nests timelines too deeply."));

    const QString rawKind = rawKindName(clip);
    if (!rawKind.isEmpty()) {
        auto rawError = XQVKMakeError(
            XQVKErrorUnsupportedClip,
            QStringLiteral(
                "%1 clips cannot be read here: “%2” needs the camera maker's decoder, which is not available.")
                .arg(rawKind, clip->clipName()));
        // The clip keeps the error too, so the reason is not lost when the caller passed no place
        // for it.
        clip->setError(rawError);
        if (error) *error = rawError;
        return std::nullopt;
    }

    if (auto* timeline = dynamic_cast<XQVKTimelineClipItem*>(clip.get())) {
        const auto sources = timeline->sourceClips();
        if (sources.empty()) return fail(XQVKErrorUnsupportedClip, QStringLiteral("The timeline holds no clips."));
        std::vector<Layout> parts;
        for (const auto& source : sources) {
            auto part = layoutOf(source, options, error, depth + 1);
            if (!part) return std::nullopt;
            parts.push_back(std::move(*part));
        }
        Layout layout = concatenate(std::move(parts));
        // The trim times count along the joined sources, so the cut has to follow the joining. A
        // trimmed timeline inside another is already cut when the outer one places it.
        trim(layout, timeline->trimStart(), timeline->trimEnd());
        return layout;
    }

    if (auto* sidecar = dynamic_cast<XQVKVideoWithAudioSidecarClipItem*>(clip.get())) {
        const auto video = sidecar->videoSource();
        const auto audio = sidecar->audioSource();
        if (!video && !audio)
            return fail(XQVKErrorUnsupportedClip, QStringLiteral("The clip names no video or sound."));
        std::optional<Layout> layout;
        if (video) {
            layout = layoutOf(video, options, error, depth + 1);
            if (!layout) return std::nullopt;
            // Sound recorded with the pictures is dropped even when no separate sound source is
            // given.
            std::erase_if(layout->tracks, [](const TrackPlan& plan) { return plan.type != kXQVKMediaTypeVideo; });
        }
        if (audio) {
            auto sound = layoutOf(audio, options, error, depth + 1);
            if (!sound) return std::nullopt;
            // Without a video source the sound clip's layout is taken whole, with its own primary
            // file and with any pictures it holds.
            if (!layout) {
                layout = std::move(sound);
            } else {
                for (TrackPlan& plan : sound->tracks) {
                    if (plan.type == kXQVKMediaTypeSound) layout->tracks.push_back(std::move(plan));
                }
                // The pictures decide how long the clip is. As the video source's other tracks
                // were erased, the first track is of another type only when it had no pictures at
                // all, and then the sound's length counts.
                if (layout->tracks.empty() || layout->tracks.front().type != kXQVKMediaTypeVideo) {
                    layout->duration = sound->duration;
                }
            }
        }
        return layout;
    }

    const QUrl url = clip->clipURL();
    if (!url.isLocalFile()) return fail(XQVKErrorFileNotFound, QStringLiteral("The clip names no file."));

    if (auto* mxf = dynamic_cast<XQVKMXFClipItem*>(clip.get())) {
        auto layout = layoutOfURL(url, options, error);
        if (!layout) return std::nullopt;
        for (const QUrl& sidecarURL : mxf->sidecarURLs()) {
            // Only sound is taken from the sidecar files. The duration and the primary file remain
            // those of the main file, so finishLayout cuts sidecar sound that runs on past its
            // end.
            auto sound = layoutOfURL(sidecarURL, options, error, false, true);
            if (!sound) return std::nullopt;
            for (TrackPlan& plan : sound->tracks) layout->tracks.push_back(std::move(plan));
        }
        return layout;
    }

    if (auto* muxed = dynamic_cast<XQVKMuxedClipItem*>(clip.get())) {
        std::vector<Layout> parts;
        // The clip's own file comes first, so it determines the tracks of the joined result and
        // becomes its primary file.
        for (const QUrl& part : QList<QUrl>{url} + muxed->joinURLs()) {
            auto layout = layoutOfURL(part, options, error);
            if (!layout) return std::nullopt;
            parts.push_back(std::move(*layout));
        }
        return concatenate(std::move(parts));
    }

    return layoutOfURL(url, options, error);
}

QDateTime creationDateOf(const QFileInfo& info) {
    const QDateTime birth = info.birthTime();
    // Not every file system records when a file was created; the time of its last change stands
    // in.
    return birth.isValid() ? birth : info.lastModified();
}

void addItem(const XQMetadataContainerPtr& container, std::shared_ptr<XQMetadataItem> item) {
    item->setEditable(false);
    container->addValue(item);
}

}  // namespace

// Opens and probes the file, rejects what cannot be played, and then fills the MediaFile that
// layouts share as read-only. The context lives only for this call; later reading goes through
// openDemuxer. On failure the result is null and the reason goes into the error, if the caller
// gave one.
std::shared_ptr<const MediaFile> MediaFile::open(const QString& path, const Options& options,
                                                 Platform::ErrorRef* error) {
    auto fail = [&](XQVKErrorCode code, const QString& text) -> std::shared_ptr<const MediaFile> {
        if (error) *error = XQVKMakeError(code, text);
        return nullptr;
    };
    XQVKConfigureFFmpegLogging();
    const QFileInfo info(path);
    if (!info.exists()) return fail(XQVKErrorFileNotFound, QStringLiteral("The file “%1” does not exist.").arg(path));
    if (!info.isFile()) return fail(XQVKErrorCannotOpenFile, QStringLiteral("“%1” is not a file.").arg(path));
    if (!info.isReadable())
        return fail(XQVKErrorCannotOpenFile, QStringLiteral("The file “%1” cannot be read.").arg(path));

    AVFormatInputPtr context;
    const int opened = openInput(path, nullptr, options, &context);
    if (opened < 0) {
        return fail(XQVKErrorCannotOpenFile, QStringLiteral("The file “%1” could not be opened as a movie: %2.")
                                                 .arg(displayName(path), XQVKFFmpegErrorText(opened)));
    }
    XQVKClearFFmpegMessage();
    const int probed = avformat_find_stream_info(context.get(), nullptr);
    if (probed < 0) {
        return fail(XQVKErrorCannotOpenFile, QStringLiteral("The tracks of “%1” could not be read: %2.")
                                                 .arg(displayName(path), XQVKFFmpegErrorText(probed)));
    }
    // A picture file FFmpeg's probe recognised whatever its name says: it has no time for a movie to run.
    if (const QLatin1String demuxer(context->iformat->name);
        demuxer == QLatin1String("image2") || demuxer.endsWith(QLatin1String("_pipe"))) {
        const AVCodecDescriptor* codec =
            context->nb_streams > 0 ? avcodec_descriptor_get(context->streams[0]->codecpar->codec_id) : nullptr;
        return fail(
            XQVKErrorCannotOpenFile,
            QStringLiteral("The file “%1” is not a movie: it holds a single %2 picture.")
                .arg(displayName(path), codec ? QString::fromLatin1(codec->name).toUpper() : QStringLiteral("still")));
    }
    if (headerListsNoSamples(context.get())) {
        return fail(XQVKErrorTruncatedFile,
                    QStringLiteral("The file “%1” is incomplete: its header declares a track but lists none of its "
                                   "samples.")
                        .arg(displayName(path)));
    }
    if (const std::optional<QString> damage = unreadableTrack(context.get())) {
        return fail(XQVKErrorCannotOpenFile,
                    QStringLiteral("The file “%1” is damaged or cannot be read: %2.").arg(displayName(path), *damage));
    }
    if (indexPointsPastEnd(context.get())) {
        return fail(XQVKErrorTruncatedFile,
                    QStringLiteral("The file “%1” is incomplete: its sample table points past the end of the file.")
                        .arg(displayName(path)));
    }

    auto file = std::make_shared<MediaFile>();
    file->path = path;
    file->options = options;
    file->format = context->iformat;
    file->formatName = QString::fromLatin1(context->iformat->name);
    // The file's time starts with its first picture (else its first sound), so that the pictures of a
    // span's files follow each other without gaps; sound that leads in starts a little before zero.
    // Damaged headers declare times no file has; none of them may reach the movie's arithmetic.
    auto damaged = [&](const QString& what) {
        return fail(XQVKErrorCannotOpenFile,
                    QStringLiteral("The file “%1” is damaged: %2.").arg(displayName(path), what));
    };
    const QString impossibleTimes = QStringLiteral("the times its header declares cannot be right");
    std::optional<int64_t> start = context->start_time == AV_NOPTS_VALUE ? 0 : context->start_time;
    const AVStream* origin = nullptr;
    // Pictures are looked for in all streams before any sound is considered, so a sound stream
    // listed first does not become the origin.
    for (const AVMediaType wanted : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
        for (unsigned i = 0; i < context->nb_streams && !origin; ++i) {
            const AVStream* stream = context->streams[i];
            if (stream->codecpar->codec_type == wanted && isUsableStream(stream)) origin = stream;
        }
    }
    if (origin && origin->start_time != AV_NOPTS_VALUE) {
        start = XQVKRescaleTime(origin->start_time, origin->time_base, AV_TIME_BASE_Q);
    }
    // Holds no value when the origin's start does not fit 64 bits in microseconds.
    if (!start) return damaged(impossibleTimes);
    file->startMicroseconds = *start;
    file->formatTags = tagsOf(context->metadata);

    const StreamInfo* primary = nullptr;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        const QVariantMap streamTags = tagsOf(stream->metadata);
        // Tags are read before unusable streams are skipped, because a timecode track is itself
        // such a stream. The first stream that carries a value wins.
        if (file->timecode.isEmpty() && streamTags.contains(QStringLiteral("timecode"))) {
            file->timecode = streamTags.value(QStringLiteral("timecode")).toString();
        }
        if (file->reelName.isEmpty() && streamTags.contains(QStringLiteral("reel_name"))) {
            file->reelName = streamTags.value(QStringLiteral("reel_name")).toString();
        }
        if (!isUsableStream(stream)) continue;
        XQVKMediaDescriptionPtr description = XQVKDescriptionForStream(stream, options.mapXvycc);
        if (!description) continue;
        // FFmpeg names an MXF picture's field order by the field stored first, then the one shown first
        // (its field dominance): "tb" is shown bottom first there, where in QuickTime it is top first.
        const AVFieldOrder fields = stream->codecpar->field_order;
        if (auto* video = dynamic_cast<XQVKVideoDescription*>(description.get());
            video && file->formatName == QLatin1String("mxf") && (fields == AV_FIELD_TB || fields == AV_FIELD_BT)) {
            video->setInterlacingStyle(fields == AV_FIELD_TB ? XQVKInterlacingStyle::lower
                                                             : XQVKInterlacingStyle::upper);
        }
        StreamInfo info;
        // This is FFmpeg's number and not the place in file->streams, which differ as soon as a
        // stream is skipped. MediaFile::stream searches by it and openDemuxer selects by it.
        info.index = int(i);
        info.type = description->mediaType();
        info.description = description;
        info.timeBase = stream->time_base;
        info.tags = streamTags;
        // The value for an unknown length is itself negative, so it has to be excluded first.
        if (stream->duration != AV_NOPTS_VALUE && stream->duration < 0)
            return damaged(QStringLiteral("its header declares a negative length"));
        std::optional<int64_t> streamStart = 0;
        if (stream->start_time != AV_NOPTS_VALUE) {
            const auto fileStart = XQVKRescaleTime(file->startMicroseconds, AV_TIME_BASE_Q, stream->time_base);
            // Stream starts are kept relative to the file's zero. With pictures starting at 0.5 s
            // and 48 kHz sound at 0.48 s, the sound starts at 23040 - 24000 = -960 units.
            streamStart = fileStart ? XQVKSubtractTime(stream->start_time, *fileStart) : std::nullopt;
        }
        std::optional<int64_t> duration = 0;
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
            duration = stream->duration;
        } else if (context->duration != AV_NOPTS_VALUE && context->duration > 0 && streamStart) {
            // A stream that gives no length of its own is taken to run to the end of the file: 10
            // s at 48 kHz is 480000 units, and a stream starting at 960 gets 479040.
            const auto whole = XQVKRescaleTime(context->duration, AV_TIME_BASE_Q, stream->time_base);
            duration = whole ? XQVKSubtractTime(*whole, *streamStart) : std::nullopt;
            // A stream that starts after the file's stated end gets no length instead of a
            // negative one.
            if (duration) duration = std::max<int64_t>(*duration, 0);
        }
        // Start and end must be times of the movie too: in microseconds and as its rational times.
        const auto end = streamStart && duration ? XQVKAddTime(*streamStart, *duration) : std::nullopt;
        // A start or length that overflowed above is missing and leaves end without a value, so
        // one test catches every such case. It must stay first, since the tests after it read the
        // values of end and streamStart.
        if (!end || !XQVKRescaleTime(*end, stream->time_base, AV_TIME_BASE_Q) ||
            !CMTIME_IS_NUMERIC(streamTime(*streamStart, stream->time_base)) ||
            !CMTIME_IS_NUMERIC(streamTime(*end, stream->time_base))) {
            return damaged(impossibleTimes);
        }
        info.start = *streamStart;
        info.duration = *duration;
        // False when FFmpeg estimated the duration from time stamps or the bit rate instead of
        // taking it from a stream.
        info.durationDeclared = info.duration > 0 && context->duration_estimation_method == AVFMT_DURATION_FROM_STREAM;
        if (info.type == kXQVKMediaTypeVideo) {
            const AVCodecDescriptor* codec = avcodec_descriptor_get(stream->codecpar->codec_id);
            // In a codec that codes every picture by itself each one is a key frame, so the index
            // need not be read. For the others 0 means that the spacing is unknown.
            info.maxGOP = (codec && (codec->props & AV_CODEC_PROP_INTRA_ONLY)) ? 1 : longestGOPFromIndex(stream);
            if (const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
                // FFmpeg gives the angle counterclockwise and the sign turns it clockwise. Its -90
                // becomes 90, then 450, then 90; its 90 becomes -90, then 270. A matrix that
                // cannot be inverted gives no number and is passed over.
                double degrees = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
                if (std::isfinite(degrees)) {
                    degrees = std::fmod(std::round(degrees) + 360.0, 360.0);
                    // The first picture track with a usable matrix decides for the whole file.
                    if (!file->rotation) file->rotation = degrees;
                }
            }
        }
        file->streams.push_back(std::move(info));
    }
    if (file->streams.empty()) {
        return fail(XQVKErrorNoTracks,
                    QStringLiteral("The file “%1” holds no video or sound tracks.").arg(displayName(path)));
    }
    // The tags of the file count only when no stream carried a timecode; reading the track itself
    // is the last resort.
    if (file->timecode.isEmpty()) file->timecode = file->formatTags.value(QStringLiteral("timecode")).toString();
    // FFmpeg gives no timecode for a track whose flags it refuses (drop-frame at a rate other than 29.97 or
    // 59.94): the track itself says where the file starts, counted as it can be counted.
    const bool timecodeTrack =
        std::any_of(context->streams, context->streams + context->nb_streams,
                    [](AVStream* stream) { return stream->codecpar->codec_tag == MKTAG('t', 'm', 'c', 'd'); });
    if (file->timecode.isEmpty() && timecodeTrack && file->formatName.contains(QLatin1String("mov"))) {
        if (const auto start = XQVKQuickTimeAtoms::readTimecodeStart(path)) {
            const int64_t perSecond = start->framesPerSecond;
            const int64_t frame = start->frame;
            // Splits the frame number into hours, minutes, seconds and frames, the hours wrapping
            // at 24. At 24 frames per second, frame 90005 gives 1 hour, 62 % 60 = 2 minutes, 3750
            // % 60 = 30 seconds and 5 frames: 01:02:30:05.
            file->timecode = QStringLiteral("%1:%2:%3:%4")
                                 .arg(frame / (perSecond * 3600) % 24, 2, 10, QLatin1Char('0'))
                                 .arg(frame / (perSecond * 60) % 60, 2, 10, QLatin1Char('0'))
                                 .arg(frame / perSecond % 60, 2, 10, QLatin1Char('0'))
                                 .arg(frame % perSecond, 2, 10, QLatin1Char('0'));
            if (start->dropFrame) {
                file->warnings << QStringLiteral(
                                      "The timecode of “%1” is marked drop-frame, which counts no frames at %2 "
                                      "frames per second: its start %3 is counted as non-drop.")
                                      .arg(displayName(path))
                                      .arg(double(start->timeScale) / start->frameDuration, 0, 'f', 3)
                                      .arg(file->timecode);
            }
        }
    }
    if (file->reelName.isEmpty()) file->reelName = file->formatTags.value(QStringLiteral("reel_name")).toString();

    // Chosen only now that the list is complete, because a pointer taken while it was growing
    // could dangle after a push_back.
    for (const StreamInfo& stream : file->streams) {
        if (stream.type == kXQVKMediaTypeVideo) {
            primary = &stream;
            break;
        }
    }
    if (!primary) primary = &file->streams.front();
    // The file lasts until the end of its primary track, counted from the file's zero, so a gap
    // before that track is included. Other tracks may end later; finishLayout cuts them.
    file->duration = streamTime(std::max<int64_t>(primary->start + primary->duration, 0), primary->timeBase);
    return file;
}

const StreamInfo* MediaFile::stream(int index) const {
    for (const StreamInfo& info : streams) {
        if (info.index == index) return &info;
    }
    return nullptr;
}

// Gives the file's zero in the units of a stream. MediaFile::open subtracts this same rounded
// value from the stream starts, so packet times of a demuxer line up with them once it is taken
// off.
std::optional<int64_t> MediaFile::startInTimeBase(AVRational timeBase) const {
    return XQVKRescaleTime(startMicroseconds, AV_TIME_BASE_Q, timeBase);
}

// Each call returns a context of its own with its own read position, owned by the caller, so
// several tracks of a file can be read independently.
AVFormatInputPtr MediaFile::openDemuxer(int streamIndex, QString* error) const {
    AVFormatInputPtr context;
    int opened = openInput(path, format, options, &context);
    // Formats that find their streams only while reading need the same probe to number them alike.
    if (opened >= 0 && (context->ctx_flags & AVFMTCTX_NOHEADER || int(context->nb_streams) <= streamIndex)) {
        XQVKClearFFmpegMessage();
        opened = avformat_find_stream_info(context.get(), nullptr);
    }
    if (opened < 0) {
        if (error)
            *error = QStringLiteral("The file “%1” could not be opened again: %2.")
                         .arg(displayName(path), XQVKFFmpegErrorText(opened));
        return nullptr;
    }
    const StreamInfo* info = stream(streamIndex);
    // The file may have been replaced since it was probed. The number and kind of the stream are
    // compared before it is used, so that a sound track is not read as pictures.
    if (!info || int(context->nb_streams) <= streamIndex ||
        context->streams[streamIndex]->codecpar->codec_type !=
            (info->type == kXQVKMediaTypeVideo ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO)) {
        if (error) *error = QStringLiteral("The tracks of “%1” changed while it was read.").arg(displayName(path));
        return nullptr;
    }
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        // The demuxer drops the packets of all other streams, so the caller receives those of its
        // own stream.
        context->streams[i]->discard = int(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    return context;
}

// Saturates instead of failing: a result too large for 64 bits becomes the limit of its sign. The
// limit is half the range, so that the difference of two results cannot overflow.
int64_t toUnits(int64_t value, AVRational timeBase, int32_t timeScale) {
    constexpr int64_t kFar = std::numeric_limits<int64_t>::max() / 2;
    const std::optional<int64_t> units = XQVKRescaleTime(value, timeBase, AVRational{1, timeScale});
    if (!units) return value < 0 ? -kFar : kFar;
    return std::clamp(*units, -kFar, kFar);
}

int64_t toUnits(const CMTime& time, int32_t timeScale) {
    constexpr int64_t kFar = std::numeric_limits<int64_t>::max() / 2;
    // An invalid or indefinite time counts as the far future, like positive infinity; only
    // negative infinity becomes the far past.
    if (!CMTIME_IS_NUMERIC(time)) return CMTIME_IS_NEGATIVE_INFINITY(time) ? -kFar : kFar;
    return toUnits(time.value, AVRational{1, time.timescale}, timeScale);
}

CMTime streamTime(int64_t value, AVRational timeBase) {
    int64_t product = 0;
    if (timeBase.num <= 0 || timeBase.den <= 0) return kCMTimeInvalid;
    // The numerator goes into the value and the denominator becomes the time scale, so nothing is
    // rounded: 100 units of 1001/30000 s become 100100/30000. An overflow gives an infinity, which
    // MediaFile::open rejects because it is not numeric.
    if (__builtin_mul_overflow(value, int64_t(timeBase.num), &product))
        return value < 0 ? kCMTimeNegativeInfinity : kCMTimePositiveInfinity;
    return CMTimeMake(product, timeBase.den);
}

std::optional<Layout> layoutForClip(const XQVKClipItemPtr& clip, const Options& options, Platform::ErrorRef* error) {
    auto layout = layoutOf(clip, options, error, 0);
    if (!layout) return std::nullopt;
    // Trimming can leave tracks without pieces. They have to go before finishLayout, which reads
    // the first piece of every track.
    std::erase_if(layout->tracks, [](const TrackPlan& plan) { return plan.pieces.empty(); });
    if (layout->tracks.empty()) {
        if (error)
            *error = XQVKMakeError(XQVKErrorNoTracks, QStringLiteral("The clip holds no video or sound to read."));
        return std::nullopt;
    }
    finishLayout(*layout);
    return layout;
}

// Needs a settled layout duration and at least one piece in every track. The stream lookups are
// used without a null test, which holds as long as a piece's stream index comes from its own
// file's list, as layoutOfFile sets it.
void finishLayout(Layout& layout) {
    constexpr int64_t kFar = std::numeric_limits<int64_t>::max() / 2;
    for (TrackPlan& plan : layout.tracks) {
        const Piece& first = plan.pieces.front();
        const StreamInfo* stream = first.file->stream(first.streamIndex);
        // The first piece sets the scale for the whole track: a time base of 1001/30000 gives
        // 30000, with 1001 units to a frame. Pieces from files with another time base are
        // converted to it below.
        plan.timeScale = stream->timeBase.den;
        // The description belongs to the file, which other tracks and layouts may share, so the
        // time scale is set on a copy.
        plan.description = stream->description->copy();
        plan.description->setTimeScale(plan.timeScale);
        int64_t total = 0;
        for (const Piece& piece : plan.pieces) {
            const StreamInfo* info = piece.file->stream(piece.streamIndex);
            const CMTime start = CMTimeAdd(piece.offset, streamTime(info->start, info->timeBase));
            const CMTime end = CMTimeAdd(start, streamTime(info->duration, info->timeBase));
            // What shows is limited by the stream's own extent, by the window and by the layout. A
            // piece at offset -2 s with the window 0 to 3 s and a 10 s stream runs from -2 to 8 s
            // and shows 0 to 3 s, which is 144000 units at 48 kHz.
            const CMTime visibleStart = CMTimeMaximum(CMTimeMaximum(start, piece.windowStart), kCMTimeZero);
            const CMTime visibleEnd = CMTimeMinimum(CMTimeMinimum(end, piece.windowEnd), layout.duration);
            if (CMTimeCompare(visibleEnd, visibleStart) > 0) {
                // Both lie within half the 64-bit range, so their difference fits; the sum is kept there too.
                const int64_t visible = toUnits(visibleEnd, plan.timeScale) - toUnits(visibleStart, plan.timeScale);
                total = std::min(XQVKAddTime(total, visible).value_or(kFar), kFar);
            }
        }
        // The sum of what shows, so gaps between the pieces are not counted and it can be less
        // than the layout's duration.
        plan.duration = total;
    }
}

XQMetadataContainerPtr metadataForLayout(const Layout& layout, const XQVKClipItemPtr& clip) {
    auto container = XQMetadataContainer::container();
    const MediaFilePtr& file = layout.primaryFile;

    // A clip without a local file of its own, such as a timeline may be, is described by the
    // layout's primary file. The clip may also be null.
    const QString path =
        clip && clip->clipURL().isLocalFile() ? clip->clipURL().toLocalFile() : (file ? file->path : QString());
    const QFileInfo info(path);
    if (info.exists()) {
        addItem(container, std::make_shared<XQMetadataItemDate>(QStringLiteral("creationDate"), QStringLiteral("file"),
                                                                creationDateOf(info)));
        addItem(container, std::make_shared<XQMetadataItemDate>(QStringLiteral("modificationDate"),
                                                                QStringLiteral("file"), info.lastModified()));
    }
    if (!path.isEmpty()) {
        addItem(container, std::make_shared<XQMetadataItemString>(QStringLiteral("sourcename"), QStringLiteral("file"),
                                                                  info.completeBaseName()));
    }
    if (!file) return container;

    FourCharCode rate = 0;
    for (const TrackPlan& plan : layout.tracks) {
        if (auto* video = dynamic_cast<const XQVKVideoDescription*>(plan.description.get())) {
            // The timecode text can be counted only at a frame rate. The first picture track
            // supplies it; it stays 0 when the layout has sound alone.
            rate = video->videoFrameRate();
            break;
        }
    }
    if (!file->timecode.isEmpty()) {
        // Text that yields no timecode adds no item, while the reel name below is still added.
        if (auto timecode = XQVKTimeCodeDescription::timecodeWithStringFramerate(file->timecode, rate)) {
            if (!file->reelName.isEmpty()) timecode->setSourceName(file->reelName);
            addItem(container, std::make_shared<XQMetadataItemTimecode>(
                                   QStringLiteral("timecode"), QStringLiteral("tmcd"), QVariant::fromValue(timecode)));
        }
    }
    if (!file->reelName.isEmpty()) {
        addItem(container,
                std::make_shared<XQMetadataItemString>(QStringLiteral("reel"), QStringLiteral("tmcd"), file->reelName));
    }
    if (file->rotation) {
        addItem(container, std::make_shared<XQMetadataItemNumber>(QStringLiteral("rotation"), QStringLiteral("vide"),
                                                                  *file->rotation));
    }

    const bool quickTime = file->formatName.contains(QLatin1String("mov"));
    const bool mxf = file->formatName == QLatin1String("mxf");
    for (auto it = file->formatTags.begin(); it != file->formatTags.end(); ++it) {
        const QString key = it.key();
        // These two have been added above as items of their own, and would otherwise appear twice.
        if (key == QLatin1String("timecode") || key == QLatin1String("reel_name")) continue;
        QString keySpace = QStringLiteral("format");
        if (quickTime)
            keySpace = key.startsWith(QLatin1String("com.")) ? QStringLiteral("mdta") : QStringLiteral("udta");
        if (mxf) keySpace = QStringLiteral("mxf");
        const QString text = it.value().toString();
        if (key == QLatin1String("creation_time") || key == QLatin1String("modification_date")) {
            const QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
            // A date that cannot be parsed falls through and is kept as plain text, so the tag is
            // not lost.
            if (when.isValid()) {
                addItem(container, std::make_shared<XQMetadataItemDate>(key, keySpace, when));
                continue;
            }
        }
        addItem(container, std::make_shared<XQMetadataItemString>(key, keySpace, text));
    }
    return container;
}

}  // namespace XQVKReading
