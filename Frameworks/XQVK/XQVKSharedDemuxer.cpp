/*
 * Lets several lanes pull packets of one media file from a single FFmpeg demuxer. A lane that
 * reads with an empty queue drives the demuxer and leaves the packets of other lanes in their
 * queues. A lane that lost packets is only marked, and at its own next read it seeks or reopens
 * the demuxer, after which lastDts_ tells the lanes which repeated packets to pass over. The
 * shared demuxer's mutex guards all this state, so open(), reposition() and setDiscards() need
 * their caller to hold it.
 */
#include "Frameworks/XQVK/XQVKSharedDemuxer.h"

#include <algorithm>

namespace XQVKReading {

std::shared_ptr<DemuxerLane> DemuxerShares::laneFor(const MediaFilePtr& file, int stream, QString* error) {
    std::shared_ptr<SharedDemuxer> shared;
    {
        std::lock_guard lock(mutex_);
        // Only a weak pointer is kept, so a demuxer goes with its last lane and a later call makes
        // a new one.
        std::weak_ptr<SharedDemuxer>& known = demuxers_[file.get()];
        shared = known.lock();
        if (!shared) {
            shared = std::make_shared<SharedDemuxer>(file, mostQueuedBytes_);
            known = shared;
        }
    }
    std::shared_ptr<DemuxerLane> lane(new DemuxerLane(shared, stream));
    bool opened = false;
    {
        // The lock ends with this block because a lane that failed to open is destroyed on return,
        // and its destructor takes the same mutex.
        std::lock_guard lock(shared->mutex_);
        // Registered before open(), which takes the stream to open from the first lane in the
        // list.
        shared->lanes_.push_back(lane.get());
        opened = shared->demuxer_ || shared->open(error);
        if (opened) {
            // A demuxer that has read on may have passed the lane's first packets.
            lane->missed_ = !shared->fresh_;
            shared->setDiscards();
        }
    }
    return opened ? lane : nullptr;  // a lane that is not handed out leaves again as it goes
}

bool SharedDemuxer::open(QString* error) {
    demuxer_ = file_->openDemuxer(lanes_.front()->stream_, error);
    fresh_ = true;
    endResult_ = 0;
    if (!demuxer_) return false;
    setDiscards();
    // Queues stay as they are: lastDts_ already covers the packets waiting in them, so reading
    // again from the start does not queue those twice.
    for (DemuxerLane* lane : lanes_) {
        lane->missed_ = false;
        lane->catchingUp_ = bool(lane->lastDts_);
        lane->checkFollowsOn_ = false;
    }
    return true;
}

void SharedDemuxer::setDiscards() {
    if (!demuxer_) return;
    for (unsigned i = 0; i < demuxer_->nb_streams; ++i) {
        const bool read =
            std::any_of(lanes_.begin(), lanes_.end(), [i](const DemuxerLane* lane) { return lane->stream_ == int(i); });
        demuxer_->streams[i]->discard = read ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
}

// Streams may have different time bases, so the positions of two lanes are compared in seconds.
double SharedDemuxer::seconds(int stream, int64_t timestamp) const {
    return double(timestamp) * av_q2d(demuxer_->streams[stream]->time_base);
}

int SharedDemuxer::reposition(DemuxerLane& lane) {
    const std::optional<int64_t> target = lane.target_ ? lane.target_ : lane.lastDts_;
    int result = -1;
    if (target && demuxer_) {
        XQVKClearFFmpegMessage();
        result = av_seek_frame(demuxer_.get(), lane.stream_, *target, AVSEEK_FLAG_BACKWARD);
    }
    if (result < 0) {
        if (lane.target_) return result;  // the caller reads from the start instead
        QString reason;
        return open(&reason) ? 0 : AVERROR(EIO);
    }
    // Every stream now reads from about that time: a lane that had not got so far may lose packets, and one
    // that had passes over what comes again.
    const double from = seconds(lane.stream_, *target);
    for (DemuxerLane* other : lanes_) {
        if (other == &lane || other->missed_) continue;
        // With the demuxer placed for 12 s, a lane that last took a packet at 10 s may lose some
        // and is marked, while one at 15 s just skips repeats.
        if (!other->lastDts_ || seconds(other->stream_, *other->lastDts_) < from) {
            other->missed_ = true;
        } else {
            other->catchingUp_ = true;
            other->checkFollowsOn_ = true;
        }
    }
    // A lane that joins now must not assume the demuxer stands at the file's start.
    fresh_ = false;
    endResult_ = 0;
    lane.missed_ = false;
    lane.target_.reset();
    lane.catchingUp_ = bool(lane.lastDts_);
    lane.checkFollowsOn_ = false;  // its own stream was placed: what follows is what the file holds
    return 0;
}

DemuxerLane::~DemuxerLane() {
    // The lock is released at the end of this body, before owner_ is let go, which may destroy the
    // mutex.
    std::lock_guard lock(owner_->mutex_);
    for (const AVPacketPtr& packet : queue_) owner_->queuedBytes_ -= size_t(packet->size);
    auto& lanes = owner_->lanes_;
    lanes.erase(std::remove(lanes.begin(), lanes.end(), this), lanes.end());
    owner_->setDiscards();
}

int DemuxerLane::seek(int64_t timestamp) {
    std::lock_guard lock(owner_->mutex_);
    for (const AVPacketPtr& packet : queue_) owner_->queuedBytes_ -= size_t(packet->size);
    queue_.clear();
    lastDts_.reset();
    target_ = timestamp;
    missed_ = true;
    const int result = owner_->reposition(*this);
    // With neither a target nor lastDts_ left, the next read() opens the file anew from its start.
    if (result < 0) target_.reset();
    return result;
}

void DemuxerLane::rewind() {
    std::lock_guard lock(owner_->mutex_);
    for (const AVPacketPtr& packet : queue_) owner_->queuedBytes_ -= size_t(packet->size);
    queue_.clear();
    lastDts_.reset();
    target_.reset();
    missed_ = true;
}

int DemuxerLane::read(AVPacket* packet) {
    SharedDemuxer& shared = *owner_;
    std::lock_guard lock(shared.mutex_);
    for (;;) {
        // Queued packets come before any gap, so they are handed out even when missed_ is set.
        if (!queue_.empty()) {
            AVPacketPtr front = std::move(queue_.front());
            queue_.pop_front();
            shared.queuedBytes_ -= size_t(front->size);
            av_packet_move_ref(packet, front.get());
            return 0;
        }
        if (missed_) {
            const int placed =
                lastDts_ || target_ ? shared.reposition(*this) : (shared.open(nullptr) ? 0 : AVERROR(EIO));
            if (placed < 0) return placed;
        }
        if (shared.endResult_ != 0) return shared.endResult_;
        const int result = XQVKReadPacket(shared.demuxer_.get(), packet);
        shared.fresh_ = false;
        if (result < 0) {
            shared.endResult_ = result;
            return result;
        }
        const int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        bool mine = false;
        for (DemuxerLane* lane : shared.lanes_) {
            if (lane->stream_ != packet->stream_index || lane->missed_) continue;
            if (lane->catchingUp_ && dts != AV_NOPTS_VALUE && lane->lastDts_) {
                if (dts <= *lane->lastDts_) continue;  // had already
                lane->catchingUp_ = false;
                // If the last packet had dts 1000 and duration 1024, the next is due by 2024; a
                // first new packet at 3072 means some were jumped over.
                if (lane->checkFollowsOn_ && lane->lastDuration_ > 0 && dts > *lane->lastDts_ + lane->lastDuration_) {
                    lane->missed_ = true;  // placed past its next packet: it places the demuxer itself
                    continue;
                }
            }
            if (lane == this) {
                mine = true;
                continue;
            }
            AVPacketPtr copy =
                shared.queuedBytes_ + size_t(packet->size) <= shared.mostQueuedBytes_ ? XQVKMakePacket() : nullptr;
            if (!copy || av_packet_ref(copy.get(), packet) < 0) {
                // The lane misses its packets from here; it places the demuxer back when it reads again.
                lane->missed_ = true;
                continue;
            }
            shared.queuedBytes_ += size_t(copy->size);
            lane->queue_.push_back(std::move(copy));
            if (dts != AV_NOPTS_VALUE) {
                lane->lastDts_ = dts;
                lane->lastDuration_ = packet->duration;
            }
        }
        if (mine) {
            if (dts != AV_NOPTS_VALUE) {
                lastDts_ = dts;
                lastDuration_ = packet->duration;
            }
            return 0;
        }
        // The packet was for other lanes or a repeat; its reference is dropped before the next
        // read fills the same structure.
        av_packet_unref(packet);
    }
}

}  // namespace XQVKReading
