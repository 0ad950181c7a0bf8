#include "Frameworks/MediaProcessor/OPAtomTrackFile.h"

#include <QFile>
#include <algorithm>
#include <climits>
#include <cstring>

#include "Frameworks/XQVK/XQVKFFmpegBridge.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/timecode.h>
}

namespace MediaProcessor::Detail {
namespace {

struct OutputDeleter {
    void operator()(AVFormatContext* context) const {
        if (context->pb) avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
using OutputPtr = std::unique_ptr<AVFormatContext, OutputDeleter>;

// FFmpeg's own line about the failure when it logged one on this thread, else the text of the code.
QString failureText(int code) {
    const QString logged = XQVKLastFFmpegMessage();
    return logged.isEmpty() ? XQVKFFmpegErrorText(code) : logged;
}

}  // namespace

struct OPAtomTrackFile::State {
    OutputPtr output;
    AVPacketPtr packet{av_packet_alloc()};
    bool picture = true;
    int blockAlign = 0;
    int64_t position = 0;  // edit units for pictures, sample frames for sound
    bool finished = false;
};

OPAtomTrackFile::OPAtomTrackFile(std::unique_ptr<State> state) : state_(std::move(state)) {}

OPAtomTrackFile::~OPAtomTrackFile() = default;

QString OPAtomTrackFile::timecodeText(int32_t base, int64_t frameCounter, bool dropFrame) {
    if (base <= 0) return QStringLiteral("00:00:00:00");
    int64_t frames = frameCounter;
    // Drop-frame timecode skips labels, not frames: count the labels the frames reach.
    if (dropFrame && base % 30 == 0)
        frames = av_timecode_adjust_ntsc_framenum2(int(std::min<int64_t>(frameCounter, INT_MAX)), base);
    const int64_t perHour = int64_t(base) * 3600;
    return QStringLiteral("%1:%2:%3%4%5")
        .arg(frames / perHour % 24, 2, 10, QLatin1Char('0'))
        .arg(frames / (int64_t(base) * 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(frames / base % 60, 2, 10, QLatin1Char('0'))
        .arg(dropFrame ? QLatin1Char(';') : QLatin1Char(':'))
        .arg(frames % base, 2, 10, QLatin1Char('0'));
}

std::unique_ptr<OPAtomTrackFile> OPAtomTrackFile::create(const OPAtomTrackFileSpec& spec, QString* error) {
    XQVKConfigureFFmpegLogging();
    XQVKClearFFmpegMessage();
    auto fail = [&](const QString& reason) {
        if (error) *error = QStringLiteral("The file “%1” could not be made: %2").arg(spec.path, reason);
        return nullptr;
    };
    if (QFile::exists(spec.path)) return fail(QStringLiteral("a file of that name exists."));

    auto state = std::make_unique<State>();
    state->picture = spec.picture;
    AVFormatContext* raw = nullptr;
    const QByteArray path = QFile::encodeName(spec.path);
    int result = avformat_alloc_output_context2(&raw, nullptr, "mxf_opatom", path.constData());
    state->output.reset(raw);
    if (result < 0 || !raw || !state->packet) return fail(failureText(result));

    AVStream* stream = avformat_new_stream(raw, nullptr);
    if (!stream) return fail(failureText(AVERROR(ENOMEM)));
    const AVRational editRate{int(spec.editRateNumerator), int(spec.editRateDenominator)};
    AVCodecParameters* parameters = stream->codecpar;
    AVDictionary* rawOptions = nullptr;
    if (spec.picture) {
        parameters->codec_type = AVMEDIA_TYPE_VIDEO;
        parameters->codec_id = AV_CODEC_ID_DNXHD;
        parameters->width = spec.storedWidth;
        parameters->height = spec.storedHeight;
        // Pixels as wide as the display size asks.
        av_reduce(&parameters->sample_aspect_ratio.num, &parameters->sample_aspect_ratio.den,
                  int64_t(spec.displayWidth) * spec.storedHeight, int64_t(spec.displayHeight) * spec.storedWidth,
                  INT_MAX);
        stream->sample_aspect_ratio = parameters->sample_aspect_ratio;
        stream->time_base = av_inv_q(editRate);
        stream->avg_frame_rate = editRate;
    } else {
        parameters->codec_type = AVMEDIA_TYPE_AUDIO;
        parameters->codec_id = spec.quantizationBits == 16 ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_PCM_S24LE;
        parameters->sample_rate = 48000;
        av_channel_layout_default(&parameters->ch_layout, 1);
        parameters->bits_per_coded_sample = spec.quantizationBits;
        parameters->block_align = spec.quantizationBits / 8;
        stream->time_base = AVRational{1, 48000};
        state->blockAlign = parameters->block_align;
        // The edit rate of the material: the muxer cuts the sound into edit units of it.
        av_dict_set(&rawOptions, "mxf_audio_edit_rate",
                    QStringLiteral("%1/%2").arg(editRate.num).arg(editRate.den).toUtf8().constData(), 0);
    }
    AVDictionaryPtr options(rawOptions);

    auto tag = [&](const char* key, const QString& value) {
        if (!value.isEmpty()) av_dict_set(&raw->metadata, key, value.toUtf8().constData(), 0);
    };
    if (spec.timecodeBase > 0)
        tag("timecode", timecodeText(spec.timecodeBase, spec.timecodeFrameCounter, spec.timecodeDropFrame));
    tag("material_package_name", spec.materialName);
    tag("reel_name", spec.tapeName);
    tag("company_name", spec.companyName);
    tag("product_name", spec.productName);
    tag("product_version", spec.productVersion);

    result = avio_open(&raw->pb, path.constData(), AVIO_FLAG_WRITE);
    if (result < 0) return fail(failureText(result));
    AVDictionary* remaining = options.release();
    result = avformat_write_header(raw, &remaining);
    options.reset(remaining);
    if (result < 0) {
        state->output.reset();
        QFile::remove(spec.path);
        return fail(failureText(result));
    }
    return std::make_unique<OPAtomTrackFile>(std::move(state));
}

bool OPAtomTrackFile::write(const uint8_t* bytes, size_t size, QString* error) {
    State& state = *state_;
    XQVKClearFFmpegMessage();
    if (state.finished || size == 0 || size > size_t(INT_MAX)) {
        if (error)
            *error = state.finished ? QStringLiteral("the file is closed.") : QStringLiteral("the element is empty.");
        return false;
    }
    AVPacket* packet = state.packet.get();
    int result = av_new_packet(packet, int(size));
    if (result < 0) {
        if (error) *error = failureText(result);
        return false;
    }
    std::memcpy(packet->data, bytes, size);
    const int64_t duration = state.picture ? 1 : int64_t(size) / state.blockAlign;
    packet->pts = packet->dts = state.position;
    packet->duration = duration;
    packet->stream_index = 0;
    packet->flags |= AV_PKT_FLAG_KEY;
    result = av_interleaved_write_frame(state.output.get(), packet);
    av_packet_unref(packet);
    if (result < 0) {
        if (error) *error = failureText(result);
        return false;
    }
    state.position += duration;
    return true;
}

bool OPAtomTrackFile::finish(QString* error) {
    State& state = *state_;
    if (state.finished) return true;
    state.finished = true;
    XQVKClearFFmpegMessage();
    int result = av_write_trailer(state.output.get());
    if (result >= 0) result = avio_closep(&state.output->pb);
    state.output.reset();
    if (result < 0) {
        if (error) *error = failureText(result);
        return false;
    }
    return true;
}

}  // namespace MediaProcessor::Detail
