// Inside the movie reader: media files probed once, and the plan of each track as pieces of files placed
// on the movie's time line (with the windows that trims cut out). Only the reader's sources include this.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <vector>

#include "Frameworks/XQVK/XQMetadata.h"
#include "Frameworks/XQVK/XQVKClipItem.h"
#include "Frameworks/XQVK/XQVKFFmpegBridge.h"

namespace XQVKReading {

struct Options {
    bool ignoreEditList = false;  // "disableELST"
    bool mapXvycc = false;        // "disableXvycc"
};

struct StreamInfo {
    int index = -1;
    FourCharCode type = 0;
    XQVKMediaDescriptionPtr description;
    AVRational timeBase{0, 1};
    int64_t start = 0;     // first timestamp relative to the file's start, in the stream's time base
    int64_t duration = 0;  // in the stream's time base
    uint32_t maxGOP = 0;   // 0 when the file has no index to tell
    // Whether the file's header states the length (rather than FFmpeg estimating it): reading must reach it.
    bool durationDeclared = false;
    QVariantMap tags;
};

// One media file as probed: its audio and video streams, timing and tags. Immutable once opened.
class MediaFile {
public:
    static std::shared_ptr<const MediaFile> open(const QString& path, const Options& options,
                                                 Platform::ErrorRef* error);

    QString path;
    Options options;
    const AVInputFormat* format = nullptr;
    QString formatName;
    int64_t startMicroseconds = 0;  // the file's first timestamp
    CMTime duration = kCMTimeZero;  // length of its first video stream, else of its first audio stream
    std::vector<StreamInfo> streams;
    QVariantMap formatTags;
    QString timecode;  // start timecode text as stored, or empty
    QString reelName;
    // What reading the file took otherwise than the file says (a timecode counted as it can be counted).
    QStringList warnings;
    std::optional<double> rotation;  // degrees clockwise

    const StreamInfo* stream(int index) const;
    // A fresh demuxer positioned at the start, reading only the given stream.
    AVFormatInputPtr openDemuxer(int streamIndex, QString* error) const;
    // Offset of the file's start in a stream's time base; nothing when it does not fit.
    std::optional<int64_t> startInTimeBase(AVRational timeBase) const;
};

using MediaFilePtr = std::shared_ptr<const MediaFile>;

// A stretch of one stream of one file on the movie's time line: the file's start plays at `offset`, and
// only samples inside [windowStart, windowEnd) belong to the movie.
struct Piece {
    MediaFilePtr file;
    int streamIndex = -1;
    CMTime offset = kCMTimeZero;
    CMTime windowStart = kCMTimeNegativeInfinity;
    CMTime windowEnd = kCMTimePositiveInfinity;
};

struct TrackPlan {
    FourCharCode type = 0;
    std::vector<Piece> pieces;
    XQVKMediaDescriptionPtr description;  // of the first piece's stream
    int32_t timeScale = 0;
    int64_t duration = 0;  // in timeScale units
    uint32_t maxGOP = 0;
};

struct Layout {
    std::vector<TrackPlan> tracks;
    CMTime duration = kCMTimeZero;
    MediaFilePtr primaryFile;  // where the clip's metadata comes from
};

// The layout of a clip item; nullopt with an error for clips that cannot be read. The clip's error is
// set for camera RAW kinds.
std::optional<Layout> layoutForClip(const XQVKClipItemPtr& clip, const Options& options, Platform::ErrorRef* error);

// Fills each track's time scale, description and duration once the layout is final.
void finishLayout(Layout& layout);

// The metadata a clip's files carry, plus the file facts of the clip's own URL.
XQMetadataContainerPtr metadataForLayout(const Layout& layout, const XQVKClipItemPtr& clip);

// A movie time in a track's units. Infinities, and times too far out to convert, become ± half the 64-bit
// range, so that sums and differences of two such values cannot overflow.
int64_t toUnits(const CMTime& time, int32_t timeScale);
// The same for a timestamp in a stream's time base.
int64_t toUnits(int64_t value, AVRational timeBase, int32_t timeScale);
// A stream's timestamp as a movie time; an infinity when it is too large for one.
CMTime streamTime(int64_t value, AVRational timeBase);

}  // namespace XQVKReading
