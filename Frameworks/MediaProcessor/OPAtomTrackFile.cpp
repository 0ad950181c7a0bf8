/*
 * Writes one track of a clip as an OP-Atom MXF file through FFmpeg's muxer. Pictures go to the
 * muxer as they arrive, and the first one opens it, since its pixel format is needed for the
 * header. Sound is gathered in a temporary file, because its final length can depend on the
 * pictures and is settled at the end, where it is cut or padded. Finishing closes the file, then
 * changes the header on disk to that of the clip, and last adds the field order of pictures that
 * are not progressive.
 */
#include "Frameworks/MediaProcessor/OPAtomTrackFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "Frameworks/XQVK/XQVKFFmpeg.h"
#include "Frameworks/XQVK/XQVKFFmpegBridge.h"
#include "Frameworks/XQVK/XQVKFieldOrderTags.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
#include <libavutil/timecode.h>
}

namespace MediaProcessor::Detail {
namespace {

// avformat_free_context() does not close the byte stream, so that is done first.
struct OutputDeleter {
    void operator()(AVFormatContext* context) const {
        if (context->pb) avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
using OutputPtr = std::unique_ptr<AVFormatContext, OutputDeleter>;

// FFmpeg's own line about the failure when it logged one on this thread, else the text of the code.
QString failureText(int code) {
    // The message outlasts the call that caused it, so the callers clear it before they start; an
    // older failure could be reported otherwise.
    const QString logged = XQVKLastFFmpegMessage();
    return logged.isEmpty() ? XQVKFFmpegErrorText(code) : logged;
}

}  // namespace

struct OPAtomTrackFile::State {
    OPAtomTrackFileSpec spec;
    // Null until the muxer is opened: at the first picture, or in finish() for sound and for a
    // file that got no picture.
    OutputPtr output;
    AVPacketPtr packet{av_packet_alloc()};
    // Bytes of one sample of the single channel: 2 at 16 bits, 3 at 24.
    int blockAlign = 0;
    int64_t position = 0;  // edit units for pictures, sample frames for sound
    int64_t pictures = 0;
    // Sound until finish().
    std::unique_ptr<QTemporaryFile> scratch;
    // Set as finish() begins, whatever comes of it; write() refuses from then on.
    bool finished = false;

    bool openMuxer(AVPixelFormat pixelFormat, QString* error);
    bool writePacket(const uint8_t* bytes, size_t size, QString* error);
};

OPAtomTrackFile::OPAtomTrackFile(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Defined here, where State is complete, as deleting it requires. Without finish(), an open output
// is closed with no trailer and the file stays on disk, while the temporary file is removed.
OPAtomTrackFile::~OPAtomTrackFile() = default;

// Splits a frame count into hours, minutes, seconds and frames. At base 25, 90000 frames are 90000
// / (25 * 3600) = 1 hour, 01:00:00:00. A base of zero or less cannot be divided by and gives
// zeros.
QString OPAtomTrackFile::timecodeText(int32_t base, int64_t frameCounter, bool dropFrame) {
    if (base <= 0) return QStringLiteral("00:00:00:00");
    int64_t frames = frameCounter;
    // Drop-frame timecode skips labels, not frames: count the labels the frames reach.
    if (dropFrame && base % 30 == 0)
        frames = av_timecode_adjust_ntsc_framenum2(int(std::min<int64_t>(frameCounter, INT_MAX)), base);
    // With drop-frame at base 30, frame 1800 has become 1802 by now, as two labels are skipped at
    // the first minute, and it reads 00:01:00;02.
    const int64_t perHour = int64_t(base) * 3600;
    return QStringLiteral("%1:%2:%3%4%5")
        .arg(frames / perHour % 24, 2, 10, QLatin1Char('0'))
        .arg(frames / (int64_t(base) * 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(frames / base % 60, 2, 10, QLatin1Char('0'))
        .arg(dropFrame ? QLatin1Char(';') : QLatin1Char(':'))
        .arg(frames % base, 2, 10, QLatin1Char('0'));
}

// Takes the name and, for sound, opens the temporary file. The muxer is not opened yet, since the
// pixel format of the pictures is still unknown.
std::unique_ptr<OPAtomTrackFile> OPAtomTrackFile::create(const OPAtomTrackFileSpec& spec, QString* error) {
    XQVKConfigureFFmpegLogging();
    auto fail = [&](const QString& reason) {
        if (error) *error = QStringLiteral("The file “%1” could not be made: %2").arg(spec.path, reason);
        return nullptr;
    };
    auto state = std::make_unique<State>();
    state->spec = spec;
    state->blockAlign = spec.quantizationBits / 8;
    if (!state->packet) return fail(failureText(AVERROR(ENOMEM)));
    // The name is taken now, exclusively; the muxer writes into the file it finds there.
    const int descriptor =
        ::open(QFile::encodeName(spec.path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return fail(errno == EEXIST ? QStringLiteral("a file of that name exists.")
                                    : QString::fromLocal8Bit(std::strerror(errno)) + u'.');
    }
    ::close(descriptor);
    if (!spec.picture) {
        const QFileInfo info(spec.path);
        state->scratch = std::make_unique<QTemporaryFile>(info.dir().filePath(u'.' + info.fileName() + ".XXXXXX"));
        if (!state->scratch->open()) {
            // The name was taken above, so the empty file has to go, or a second attempt would
            // find it in the way.
            QFile::remove(spec.path);
            return fail(state->scratch->errorString() + u'.');
        }
    }
    return std::make_unique<OPAtomTrackFile>(std::move(state));
}

// Describes the single stream and writes the header. The output stays set only if all of this
// succeeds, so write() and finish() can take a set output as a file ready for packets.
bool OPAtomTrackFile::State::openMuxer(AVPixelFormat pixelFormat, QString* error) {
    XQVKClearFFmpegMessage();
    auto fail = [&](int code) {
        output.reset();
        if (error) *error = failureText(code);
        return false;
    };
    AVFormatContext* raw = nullptr;
    const QByteArray path = QFile::encodeName(spec.path);
    int result = avformat_alloc_output_context2(&raw, nullptr, "mxf_opatom", path.constData());
    // Owned before the checks, so the failures below free it.
    output.reset(raw);
    if (result < 0 || !raw) return fail(result < 0 ? result : AVERROR(ENOMEM));

    AVStream* stream = avformat_new_stream(raw, nullptr);
    if (!stream) return fail(AVERROR(ENOMEM));
    const AVRational editRate{int(spec.editRateNumerator), int(spec.editRateDenominator)};
    AVCodecParameters* parameters = stream->codecpar;
    AVDictionary* rawOptions = nullptr;
    if (spec.picture) {
        parameters->codec_type = AVMEDIA_TYPE_VIDEO;
        parameters->codec_id = AV_CODEC_ID_DNXHD;
        parameters->format = pixelFormat;
        parameters->width = spec.storedWidth;
        parameters->height = spec.storedHeight;
        // Pixels as wide as the display size asks.
        av_reduce(&parameters->sample_aspect_ratio.num, &parameters->sample_aspect_ratio.den,
                  int64_t(spec.displayWidth) * spec.storedHeight, int64_t(spec.displayHeight) * spec.storedWidth,
                  INT_MAX);
        // A stored 1440x1080 shown as 1920x1080 gives 1920 * 1080 : 1080 * 1440, reduced to 4:3.
        // FFmpeg refuses a stream whose ratio disagrees with that of its codec parameters, so both
        // get the same.
        stream->sample_aspect_ratio = parameters->sample_aspect_ratio;
        stream->time_base = av_inv_q(editRate);
        stream->avg_frame_rate = editRate;
        // The colour the caller describes: the muxer writes the labels it has for it, and the mastering display.
        const PictureDescription& pictures = spec.pictures;
        // A null name means that FFmpeg does not know the number; the field then keeps its
        // unspecified default. The same goes for the two below.
        if (av_color_primaries_name(AVColorPrimaries(pictures.colorPrimaries)))
            parameters->color_primaries = AVColorPrimaries(pictures.colorPrimaries);
        if (av_color_transfer_name(AVColorTransferCharacteristic(pictures.transferCharacteristics)))
            parameters->color_trc = AVColorTransferCharacteristic(pictures.transferCharacteristics);
        if (av_color_space_name(AVColorSpace(pictures.matrixCoefficients)))
            parameters->color_space = AVColorSpace(pictures.matrixCoefficients);
        if (const auto& display = pictures.masteringDisplay;
            display &&
            !XQVKAddHDR10SideData(
                stream, QByteArray(reinterpret_cast<const char*>(display->data()), qsizetype(display->size())), {}))
            return fail(AVERROR(ENOMEM));
    } else {
        parameters->codec_type = AVMEDIA_TYPE_AUDIO;
        parameters->codec_id = spec.quantizationBits == 16 ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_PCM_S24LE;
        // trackDuration() and the time base below count on this same rate.
        parameters->sample_rate = 48000;
        av_channel_layout_default(&parameters->ch_layout, 1);
        parameters->bits_per_coded_sample = spec.quantizationBits;
        parameters->block_align = blockAlign;
        stream->time_base = AVRational{1, 48000};
        // The edit rate of the material: the muxer cuts the sound into edit units of it.
        av_dict_set(&rawOptions, "mxf_audio_edit_rate",
                    QStringLiteral("%1/%2").arg(editRate.num).arg(editRate.den).toUtf8().constData(), 0);
    }
    // Taken over after the last av_dict_set() on it, which may change the raw pointer.
    AVDictionaryPtr options(rawOptions);

    // An empty value adds no tag. The padding name below is stored as UTF-16, two bytes a
    // character, hence the half: 2400 bytes reserved give 1201 spaces, or 2402 bytes. The cap of
    // 32000 characters makes 64000 bytes, within the 65535 that an item's length can state.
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
    tag("creation_time", spec.creationTime);
    // The file package's name is not kept: it holds the room the rewrite of the header metadata takes.
    if (spec.reservedHeaderBytes > 0)
        tag("file_package_name", QString(std::min(spec.reservedHeaderBytes / 2 + 1, 32000), u' '));

    result = avio_open(&raw->pb, path.constData(), AVIO_FLAG_WRITE);
    if (result < 0) return fail(result);
    // avformat_write_header() frees the dictionary and leaves the options it did not use in its
    // place, so ownership is given up for the call and taken back after it.
    AVDictionary* remaining = options.release();
    result = avformat_write_header(raw, &remaining);
    options.reset(remaining);
    if (result < 0) return fail(result);
    return true;
}

// The size must fit an int: write() checks it, and the chunks of finish() have at most 48000 * 3 =
// 144000 bytes at 24 bits.
bool OPAtomTrackFile::State::writePacket(const uint8_t* bytes, size_t size, QString* error) {
    AVPacket* held = packet.get();
    int result = av_new_packet(held, int(size));
    if (result < 0) {
        if (error) *error = failureText(result);
        return false;
    }
    std::memcpy(held->data, bytes, size);
    // In ticks of the stream: one for a picture, while 96000 bytes of sound at 2 bytes a sample
    // are 48000.
    const int64_t duration = spec.picture ? 1 : int64_t(size) / blockAlign;
    held->pts = held->dts = position;
    held->duration = duration;
    held->stream_index = 0;
    held->flags |= AV_PKT_FLAG_KEY;
    result = av_interleaved_write_frame(output.get(), held);
    // The muxer has taken over the data by now; this leaves the packet blank for the next call, on
    // success and failure alike.
    av_packet_unref(held);
    if (result < 0) {
        if (error) *error = failureText(result);
        return false;
    }
    position += duration;
    return true;
}

bool OPAtomTrackFile::write(const uint8_t* bytes, size_t size, QString* error) {
    State& state = *state_;
    XQVKClearFFmpegMessage();
    if (state.finished || size == 0 || size > size_t(INT_MAX)) {
        if (error)
            *error = state.finished ? QStringLiteral("the file is closed.") : QStringLiteral("the element is empty.");
        return false;
    }
    // Sound does not reach the muxer here. A short write to the temporary file counts as a
    // failure.
    if (!state.spec.picture) {
        if (state.scratch->write(reinterpret_cast<const char*>(bytes), qint64(size)) != qint64(size)) {
            if (error) *error = state.scratch->errorString();
            return false;
        }
        return true;
    }
    // The first picture settles the pixel format of the file; later ones are not examined for it.
    if (!state.output && !state.openMuxer(XQVKPixelFormatOfVC3Frame(bytes, size), error)) return false;
    if (!state.writePacket(bytes, size, error)) return false;
    ++state.pictures;
    return true;
}

int64_t OPAtomTrackFile::pictureCount() const { return state_->pictures; }

// The length in the track's own units: pictures unchanged, sound in samples. 100 units at 25/1 are
// 100 * 48000 / 25 = 192000.
int64_t OPAtomTrackFile::trackDuration(bool picture, int64_t pictureUnits, int64_t editRateNumerator,
                                       int64_t editRateDenominator) {
    if (picture || editRateNumerator <= 0) return pictureUnits;
    // The samples of that many edit units, rounded as the muxer spreads them (1602, 1601, 1602, ... at 29.97).
    const __int128 twice = __int128(2) * pictureUnits * 48000 * editRateDenominator;
    // Adding half the divisor rounds to the nearest sample. At 30000/1001 one unit is 1601.6
    // samples, so 1602, and two are 3203.2, so 3203, which leaves 1601 for the second. The 128
    // bits keep the product from overflowing.
    return int64_t((twice + editRateNumerator) / (__int128(2) * editRateNumerator));
}

// The order matters: the MXF muxer returns to the header when it writes the trailer, so the
// changes to the header on disk have to wait until the file is closed.
bool OPAtomTrackFile::finish(std::optional<int64_t> pictureUnits, const OPAtomClipIdentity& clip, QString* error) {
    State& state = *state_;
    if (state.finished) return true;
    state.finished = true;
    XQVKClearFFmpegMessage();
    const OPAtomTrackFileSpec& spec = state.spec;
    // A picture file that got no picture still becomes a file.
    if (!state.output && !state.openMuxer(spec.picture ? AV_PIX_FMT_YUV422P : AV_PIX_FMT_NONE, error)) return false;
    if (!spec.picture) {
        // The sound, as long as the pictures: cut where it runs on, filled with silence where it ends early.
        const int64_t written = state.scratch->size() / state.blockAlign;
        // Without a picture count the sound keeps its own length. An incomplete sample at the end
        // is not counted, as the division above rounds down.
        const int64_t wanted =
            pictureUnits ? trackDuration(false, *pictureUnits, spec.editRateNumerator, spec.editRateDenominator)
                         : written;
        if (!state.scratch->seek(0)) {
            if (error) *error = state.scratch->errorString();
            return false;
        }
        constexpr int64_t kChunk = 48000;
        QByteArray chunk;
        // With 150000 samples written and 192000 wanted, three full chunks are read, and the
        // fourth reads 6000 and keeps 42000 of silence. If more was written than is wanted, the
        // loop stops at the wanted count.
        for (int64_t done = 0; done < wanted;) {
            const int64_t frames = std::min(kChunk, wanted - done);
            // Cleared in each round, since whatever the read below does not cover must be silence.
            chunk.fill('\0', qsizetype(frames * state.blockAlign));
            if (done < written) {
                const qint64 available = std::min(frames, written - done) * state.blockAlign;
                if (state.scratch->read(chunk.data(), available) != available) {
                    if (error) *error = state.scratch->errorString();
                    return false;
                }
            }
            if (!state.writePacket(reinterpret_cast<const uint8_t*>(chunk.constData()), size_t(chunk.size()), error))
                return false;
            done += frames;
        }
        state.scratch.reset();
    }
    int result = av_write_trailer(state.output.get());
    // Closing flushes what is still buffered, so its result counts too. It also sets pb to null,
    // which keeps the deleter from closing it again.
    if (result >= 0) result = avio_closep(&state.output->pb);
    state.output.reset();
    if (result < 0) {
        if (error) *error = failureText(result);
        return false;
    }
    QString reason;
    if (!rewriteOPAtomHeaderMetadata(spec.path, clip, &reason)) {
        if (error) *error = QStringLiteral("its header could not be made that of its clip: %1").arg(reason);
        return false;
    }
    // FFmpeg's muxer describes DNxHR pictures as full frames whatever their fields, and the fields of interlaced
    // DNxHD without the one shown first.
    if (spec.picture && spec.pictures.fieldOrder != PictureDescription::FieldOrder::progressive) {
        const int descriptor = ::open(QFile::encodeName(spec.path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (descriptor < 0) reason = QString::fromLocal8Bit(std::strerror(errno));
        const bool described =
            descriptor >= 0 &&
            XQVKFieldOrderTags::addToMXF(
                descriptor, spec.pictures.fieldOrder == PictureDescription::FieldOrder::topFieldFirst, &reason);
        // Closed before the result is looked at, so neither way out leaves it open.
        if (descriptor >= 0) ::close(descriptor);
        if (!described) {
            if (error) *error = QStringLiteral("the order of its fields could not be written: %1").arg(reason);
            return false;
        }
    }
    return true;
}

}  // namespace MediaProcessor::Detail
