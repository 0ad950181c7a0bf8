// Inside the movie reader: one demuxer of a media file shared by the sound tracks that read it. A demuxer holds
// the index of every track of its file, so one demuxer per track would hold the file's index once per track:
// 64 sound tracks of a minute, 65 copies of an index that grows with the clip. Each track reads its stream
// through a lane. Packets of the other lanes met on the way wait in those lanes, up to a bound; past it a lane
// misses packets and, when it next reads, has the demuxer sought back to where it left off, every lane passing
// over what it has already had. Only the reader's sources include this.
#pragma once

#include <QString>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Frameworks/XQVK/XQVKFFmpeg.h"
#include "Frameworks/XQVK/XQVKReading.h"

namespace XQVKReading {

class SharedDemuxer;

// A track's way into a shared demuxer: its stream's packets in order, as from a demuxer of its own.
class DemuxerLane {
public:
    ~DemuxerLane();
    DemuxerLane(const DemuxerLane&) = delete;
    DemuxerLane& operator=(const DemuxerLane&) = delete;

    // The next packet of the lane's stream (av_read_frame's contract: 0, AVERROR_EOF at the end, or an error).
    int read(AVPacket* packet);
    // The next packets are read from the key frame at or before the timestamp (the stream's time base), as
    // av_seek_frame with AVSEEK_FLAG_BACKWARD places a demuxer; a negative result when that cannot be done.
    int seek(int64_t timestamp);
    // The next packets are read from the stream's start.
    void rewind();

private:
    friend class SharedDemuxer;
    friend class DemuxerShares;
    DemuxerLane(std::shared_ptr<SharedDemuxer> owner, int stream) : owner_(std::move(owner)), stream_(stream) {}

    const std::shared_ptr<SharedDemuxer> owner_;
    const int stream_;
    // Guarded by the owner's mutex.
    std::deque<AVPacketPtr> queue_;
    std::optional<int64_t> lastDts_;  // of the last packet the lane took
    int64_t lastDuration_ = 0;        // of that packet, 0 when unknown
    bool missed_ = false;             // the demuxer may have passed packets of the lane after lastDts_
    std::optional<int64_t> target_;   // a seek asked for and not yet done (missed_ is then set)
    // Since the demuxer was placed further back, packets up to lastDts_ come again and are passed over.
    bool catchingUp_ = false;
    // Placed back for another lane's stream: the first new packet must follow on from lastDts_, else the lane
    // places the demuxer itself.
    bool checkFollowsOn_ = false;
};

// The shared demuxers of one reader, one per media file, made on a track's first read.
class DemuxerShares {
public:
    // mostQueuedBytes bounds the packets waiting in each demuxer's lanes.
    explicit DemuxerShares(size_t mostQueuedBytes = kMostQueuedBytes) : mostQueuedBytes_(mostQueuedBytes) {}

    // Packets waiting in lanes other than the one reading, in bytes: a few seconds of 64 tracks of sound.
    static constexpr size_t kMostQueuedBytes = size_t(32) << 20;

    // A lane over the file's stream at its start; null with the reason when the file cannot be opened.
    std::shared_ptr<DemuxerLane> laneFor(const MediaFilePtr& file, int stream, QString* error);

private:
    const size_t mostQueuedBytes_;
    std::mutex mutex_;
    std::map<const MediaFile*, std::weak_ptr<SharedDemuxer>> demuxers_;
};

class SharedDemuxer : public std::enable_shared_from_this<SharedDemuxer> {
public:
    SharedDemuxer(MediaFilePtr file, size_t mostQueuedBytes)
        : file_(std::move(file)), mostQueuedBytes_(mostQueuedBytes) {}

private:
    friend class DemuxerLane;
    friend class DemuxerShares;

    // A new demuxer at the start of the file, which every lane reads through again.
    bool open(QString* error);
    // Places the demuxer for the lane (its start, or its target); lanes that may lose packets by it are marked.
    int reposition(DemuxerLane& lane);
    void setDiscards();
    double seconds(int stream, int64_t timestamp) const;

    const MediaFilePtr file_;
    const size_t mostQueuedBytes_;
    std::mutex mutex_;
    AVFormatInputPtr demuxer_;
    bool fresh_ = true;  // nothing read since it was opened
    int endResult_ = 0;  // AVERROR_EOF or the error the demuxer ended on; 0 while it reads
    std::vector<DemuxerLane*> lanes_;
    size_t queuedBytes_ = 0;
};

}  // namespace XQVKReading
