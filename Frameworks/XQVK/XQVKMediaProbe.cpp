#include "Frameworks/XQVK/XQVKMediaProbe.h"

#include <QFileInfo>

#include "Frameworks/XQVK/XQVKFFmpegBridge.h"

namespace {

// Reading this much from the end of a file finds its last frames without reading all of it.
constexpr int64_t kTailBytes = 4 * 1024 * 1024;

}  // namespace

bool XQVKProbeVideoPTSRange(const QString& path, int64_t* firstPts, int64_t* lastPts) {
    XQVKConfigureFFmpegLogging();
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.toUtf8().constData(), nullptr, nullptr) < 0) return false;
    AVFormatInputPtr context(raw);
    if (avformat_find_stream_info(context.get(), nullptr) < 0) return false;
    const int video = av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0) return false;
    const AVRational timeBase = context->streams[video]->time_base;
    const AVRational ninetyKHz{1, 90000};
    AVPacketPtr packet = XQVKMakePacket();
    if (!packet) return false;

    int64_t first = 0, last = 0;
    bool haveFirst = false, haveLast = false;
    auto scan = [&](bool stopAtFirst) {
        while (XQVKReadPacket(context.get(), packet.get()) >= 0) {
            const auto converted = XQVKRescaleTime(packet->pts, timeBase, ninetyKHz);
            if (packet->stream_index == video && converted) {
                const int64_t pts = *converted;
                if (!haveFirst) {
                    first = pts;
                    haveFirst = true;
                }
                if (!haveLast || pts > last) last = pts;
                haveLast = true;
                if (stopAtFirst) {
                    av_packet_unref(packet.get());
                    return;
                }
            }
            av_packet_unref(packet.get());
        }
    };
    scan(true);
    const int64_t size = context->pb ? avio_size(context->pb) : -1;
    // The tail holds the last frames; a file too small (or a format that cannot seek by bytes) is read on.
    if (size > kTailBytes &&
        avformat_seek_file(context.get(), -1, INT64_MIN, size - kTailBytes, INT64_MAX, AVSEEK_FLAG_BYTE) >= 0) {
        haveLast = false;
    }
    scan(false);
    if (!haveFirst || !haveLast) return false;
    if (firstPts) *firstPts = first;
    if (lastPts) *lastPts = last;
    return true;
}

bool XQVKProbeIsSoundOnly(const QString& path) {
    // Only a regular file: a FIFO or a device would hold the probe until someone writes to it.
    if (!QFileInfo(path).isFile()) return false;
    XQVKConfigureFFmpegLogging();
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.toUtf8().constData(), nullptr, nullptr) < 0) return false;
    AVFormatInputPtr context(raw);
    if (avformat_find_stream_info(context.get(), nullptr) < 0) return false;
    bool sound = false;
    for (unsigned index = 0; index < context->nb_streams; ++index) {
        const AVStream* stream = context->streams[index];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) sound = true;
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return false;
    }
    return sound;
}
