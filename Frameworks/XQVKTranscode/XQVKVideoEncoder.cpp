#include "Frameworks/XQVKTranscode/XQVKVideoEncoder.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <numeric>

#include "Frameworks/XQVK/XQVKFFmpegBridge.h"
#include "Platform/ThreadBudget.h"

namespace XQVKTranscode {

namespace {

Platform::ErrorRef encodeError(const QString& what, int code) {
    return Platform::makeError(
        kTranscodeErrorDomain, -12,
        QStringLiteral("The video could not be encoded: %1 (%2).").arg(what, XQVKFFmpegErrorText(code)));
}

// FFmpeg's serial execute functions with the gate before each part. The parts run in the same order on the
// same thread, so the coded pictures are the ones the defaults make.
int gatedExecute(AVCodecContext* context, int (*part)(AVCodecContext*, void*), void* argument, int* results, int count,
                 int size) {
    EncoderGate* gate = static_cast<VideoEncoder::Callbacks*>(context->opaque)->gate;
    for (int index = 0; index < count; ++index) {
        gate->passWhenOpen();
        const int result = part(context, static_cast<char*>(argument) + ptrdiff_t(index) * size);
        if (results) results[index] = result;
    }
    // With no parts left, the default only ends as it always does (clearing the processor's MMX state).
    return avcodec_default_execute(context, part, argument, nullptr, 0, size);
}

int gatedExecute2(AVCodecContext* context, int (*part)(AVCodecContext*, void*, int, int), void* argument, int* results,
                  int count) {
    EncoderGate* gate = static_cast<VideoEncoder::Callbacks*>(context->opaque)->gate;
    for (int index = 0; index < count; ++index) {
        gate->passWhenOpen();
        const int result = part(context, argument, index, 0);
        if (results) results[index] = result;
    }
    return avcodec_default_execute2(context, part, argument, nullptr, 0);
}

// Coded pictures are written into buffers of the encoder's pool, and their samples refer to those bytes rather than
// copy them: a picture of an intra codec is a megabyte or more, always of one size for DNx. Copied out of FFmpeg's
// buffer (then again into the file's packet) they cost a tenth of a DNxHR conversion's processor time, and a fresh
// block for each picture as much again in page faults, as the kernel maps and zeroes it before the encoder writes.
int codedBytesBuffer(AVCodecContext* context, AVPacket* packet, int) {
    if (packet->size < 0 || packet->size > std::numeric_limits<int>::max() - AV_INPUT_BUFFER_PADDING_SIZE)
        return AVERROR(EINVAL);
    auto* callbacks = static_cast<VideoEncoder::Callbacks*>(context->opaque);
    packet->buf = callbacks->codedPictures.take(size_t(packet->size) + AV_INPUT_BUFFER_PADDING_SIZE);
    if (!packet->buf) return AVERROR(ENOMEM);
    packet->data = packet->buf->data;
    std::memset(packet->data + packet->size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    return 0;
}

// A sample of the packet's bytes: shared with FFmpeg's buffer when the packet has one, else copied.
XQVKSampleDataPtr sampleOfPacket(const AVPacket& packet) {
    if (!packet.buf)
        return std::make_shared<XQVKSampleData>(QByteArray(reinterpret_cast<const char*>(packet.data), packet.size));
    std::shared_ptr<AVBufferRef> held(av_buffer_ref(packet.buf), [](AVBufferRef* buffer) { av_buffer_unref(&buffer); });
    if (!held) return nullptr;
    return std::make_shared<XQVKSampleData>(
        QByteArray::fromRawData(reinterpret_cast<const char*>(packet.data), packet.size), std::move(held));
}

}  // namespace

void EncoderGate::close() {
    std::lock_guard lock(mutex_);
    if (!openForGood_) closed_ = true;
}

void EncoderGate::open() {
    {
        std::lock_guard lock(mutex_);
        closed_ = false;
    }
    opened_.notify_all();
}

void EncoderGate::openForGood() {
    {
        std::lock_guard lock(mutex_);
        openForGood_ = true;
        closed_ = false;
    }
    opened_.notify_all();
}

void EncoderGate::passWhenOpen() {
    // A part of a picture is a few milliseconds of work: the open gate costs no lock.
    if (!closed_.load(std::memory_order_acquire)) return;
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return !closed_.load(std::memory_order_relaxed); });
}

VideoEncoder::~VideoEncoder() {
    // Freeing the context waits for its frame threads, which must not be held meanwhile.
    if (gate_) gate_->openForGood();
}

std::unique_ptr<VideoEncoder> VideoEncoder::open(const VideoFormat& output, const EncoderChoice& choice,
                                                 Platform::ErrorRef* error, std::shared_ptr<EncoderGate> gate) {
    const AVCodec* codec = avcodec_find_encoder_by_name(choice.encoderName.toUtf8().constData());
    if (!codec) {
        if (error) {
            *error = Platform::makeError(kTranscodeErrorDomain, -11,
                                         QStringLiteral("The output codec '%1' cannot be encoded: the encoder %2 is "
                                                        "not available.")
                                             .arg(NSStringFromFourCC(output.codec), choice.encoderName));
        }
        return nullptr;
    }
    if (output.encodedWidth <= 0 || output.encodedHeight <= 0 || output.timeScale <= 0 || output.frameDuration <= 0) {
        if (error) {
            *error = Platform::makeError(kTranscodeErrorDomain, -13,
                                         QStringLiteral("The output format has no frame size or frame rate."));
        }
        return nullptr;
    }
    std::unique_ptr<VideoEncoder> encoder(new VideoEncoder);
    encoder->format_ = output;
    encoder->context_.reset(avcodec_alloc_context3(codec));
    encoder->packet_ = makePacket();
    if (!encoder->context_ || !encoder->packet_) {
        if (error) *error = encodeError(QStringLiteral("opening the encoder"), AVERROR(ENOMEM));
        return nullptr;
    }
    AVCodecContext* context = encoder->context_.get();
    context->width = output.encodedWidth;
    context->height = output.encodedHeight;
    context->pix_fmt = choice.pixelFormat;
    context->time_base = AVRational{1, output.timeScale};
    const int64_t rateGcd = std::gcd(int64_t(output.timeScale), output.frameDuration);
    context->framerate = AVRational{int(output.timeScale / rateGcd), int(output.frameDuration / rateGcd)};
    if (output.displayWidth > 0 && output.displayHeight > 0 &&
        (output.displayWidth != output.encodedWidth || output.displayHeight != output.encodedHeight)) {
        av_reduce(&context->sample_aspect_ratio.num, &context->sample_aspect_ratio.den,
                  int64_t(output.displayWidth) * output.encodedHeight,
                  int64_t(output.displayHeight) * output.encodedWidth, 1 << 20);
    } else {
        context->sample_aspect_ratio = AVRational{1, 1};
    }
    context->color_primaries = AVColorPrimaries(output.colorPrimaries);
    context->color_trc = AVColorTransferCharacteristic(output.colorTransfer);
    context->colorspace = AVColorSpace(output.colorMatrix);
    context->color_range = output.codingRange == 2 ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    switch (output.fieldOrder) {
        case FieldOrder::progressive:
            context->field_order = AV_FIELD_PROGRESSIVE;
            break;
        case FieldOrder::topFieldFirst:
            context->field_order = AV_FIELD_TT;
            break;
        case FieldOrder::bottomFieldFirst:
            context->field_order = AV_FIELD_BB;
            break;
    }
    if (output.fieldOrder != FieldOrder::progressive && choice.codesFields) {
        context->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
    }
    if (choice.bitRate > 0) context->bit_rate = choice.bitRate;
    if (choice.gopSize > 0) {
        context->gop_size = choice.gopSize;
        context->keyint_min = std::min(choice.gopSize, 25);
    }
    context->thread_count = std::max(1, Platform::codecThreadCount() * choice.threadHalvesPerCore / 2);
    context->thread_type = choice.threadType;
    // Set before opening: FFmpeg's frame threads take copies of the context as it is then.
    encoder->callbacks_ = std::make_unique<Callbacks>();
    context->opaque = encoder->callbacks_.get();
    if (gate) {
        // Slice threads replace these with their own (they split a picture into short parts by themselves).
        encoder->gate_ = std::move(gate);
        encoder->callbacks_->gate = encoder->gate_.get();
        context->execute = gatedExecute;
        context->execute2 = gatedExecute2;
    }
    // Containers that keep the decoder configuration outside the samples (mov, mp4, mxf) need it global.
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (codec->capabilities & AV_CODEC_CAP_DR1) context->get_encode_buffer = codedBytesBuffer;

    QMap<QString, QString> options = choice.options;
    if (!choice.profile.isEmpty()) options.insert(QStringLiteral("profile"), choice.profile);
    QStringList parameters;  // of x264 or x265, as their own command lines name them
    if (choice.encoderName == QLatin1String("libx265")) parameters << QStringLiteral("log-level=error");
    // HDR10 static metadata as SEI messages of the stream; FFmpeg's wrappers pass on only what they are told.
    const bool x26x = choice.encoderName == QLatin1String("libx264") || choice.encoderName == QLatin1String("libx265");
    AVMasteringDisplayMetadata display{};
    if (x26x && XQVKMasteringDisplayFromAtomBody(output.masteringDisplay, &display)) {
        const auto units = [](AVRational value, int scale) { return qint64(std::llround(av_q2d(value) * scale)); };
        QString text = QStringLiteral("master-display=");
        if (choice.encoderName == QLatin1String("libx264")) text = QStringLiteral("mastering-display=");
        // Green, blue, red, white point in units of 0.00002, then the luminance in units of 0.0001 cd/m².
        for (const auto& [name, point] :
             {std::pair{"G", display.display_primaries[1]}, std::pair{"B", display.display_primaries[2]},
              std::pair{"R", display.display_primaries[0]}, std::pair{"WP", display.white_point}})
            text += QStringLiteral("%1(%2,%3)")
                        .arg(QLatin1String(name))
                        .arg(units(point[0], 50000))
                        .arg(units(point[1], 50000));
        text += QStringLiteral("L(%1,%2)")
                    .arg(units(display.max_luminance, 10000))
                    .arg(units(display.min_luminance, 10000));
        parameters << text;
    }
    AVContentLightMetadata light{};
    if (x26x && XQVKContentLightFromAtomBody(output.contentLightLevel, &light)) {
        parameters << QStringLiteral("%1=%2,%3")
                          .arg(choice.encoderName == QLatin1String("libx264") ? QStringLiteral("cll")
                                                                              : QStringLiteral("max-cll"))
                          .arg(light.MaxCLL)
                          .arg(light.MaxFALL);
    }
    if (!parameters.isEmpty()) {
        options.insert(choice.encoderName == QLatin1String("libx265") ? QStringLiteral("x265-params")
                                                                      : QStringLiteral("x264-params"),
                       parameters.join(u':'));
    }
    AVDictionary* dictionary = nullptr;
    int result = 0;
    for (auto it = options.cbegin(); it != options.cend() && result >= 0; ++it) {
        result = av_dict_set(&dictionary, it.key().toUtf8().constData(), it.value().toUtf8().constData(), 0);
    }
    AVDictionaryPtr held(dictionary);
    XQVKConfigureFFmpegLogging();
    XQVKClearFFmpegMessage();
    if (result >= 0) {
        dictionary = held.release();
        result = avcodec_open2(context, codec, &dictionary);
        held.reset(dictionary);
    }
    if (result < 0) {
        // FFmpeg's own reason (it logs it; the code alone is often just "Invalid argument").
        if (error) {
            *error = Platform::makeError(kTranscodeErrorDomain, -12,
                                         QStringLiteral("The encoder for '%1' could not be opened for %2x%3 (%4).")
                                             .arg(NSStringFromFourCC(output.codec))
                                             .arg(output.encodedWidth)
                                             .arg(output.encodedHeight)
                                             .arg(XQVKFFmpegErrorText(result)));
        }
        return nullptr;
    }
    if (context->extradata_size > 0) {
        encoder->format_.codecConfig =
            QByteArray(reinterpret_cast<const char*>(context->extradata), context->extradata_size);
    }
    // libx264 speaks Annex B; samples and configuration leave in the length-prefixed form of QuickTime,
    // which writers and decoders take without guessing.
    if (choice.codecID == AV_CODEC_ID_H264 && isAnnexB(encoder->format_.codecConfig)) {
        const QByteArray record = avcCFromAnnexB(encoder->format_.codecConfig);
        if (!record.isEmpty()) {
            encoder->format_.codecConfig = record;
            encoder->lengthPrefixed_ = true;
        }
    }
    encoder->format_.isInterframeCompression = choice.interframe;
    encoder->decodingTimesFromPictures_ = choice.encoderName == QLatin1String("libx265");
    encoder->codesFields_ = choice.codesFields;
    encoder->format_.codecID = choice.codecID;
    return encoder;
}

bool VideoEncoder::encode(AVFrame* frame, std::vector<XQVKSampleDataPtr>& samples, Platform::ErrorRef* error,
                          const std::function<bool()>& stop) {
    if (drained_) return true;
    if (frame) {
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        // Intra codecs write the colour description from each frame, not from the encoder's settings.
        frame->color_primaries = context_->color_primaries;
        frame->color_trc = context_->color_trc;
        frame->colorspace = context_->colorspace;
        frame->color_range = context_->color_range;
        frame->sample_aspect_ratio = context_->sample_aspect_ratio;
        frame->interlaced_frame = codesFields_ && format_.fieldOrder != FieldOrder::progressive;
        frame->top_field_first = frame->interlaced_frame && format_.fieldOrder == FieldOrder::topFieldFirst;
    }
    if (frame && decodingTimesFromPictures_) {
        if (picturesSent_ == 0) firstPts_ = frame->pts;
        if (picturesSent_ == kX265ReorderDelay) reorderTime_ = frame->pts - firstPts_;
        ++picturesSent_;
        sentPts_.push_back(frame->pts);
    }
    XQVKClearFFmpegMessage();
    const int result = avcodec_send_frame(context_.get(), frame);
    if (result < 0 && result != AVERROR_EOF) {
        if (error) *error = encodeError(QStringLiteral("sending a frame"), result);
        return false;
    }
    if (!frame) drained_ = true;
    return receive(samples, error, stop);
}

bool VideoEncoder::receive(std::vector<XQVKSampleDataPtr>& samples, Platform::ErrorRef* error,
                           const std::function<bool()>& stop) {
    for (;;) {
        if (stop && stop()) return true;
        const int result = avcodec_receive_packet(context_.get(), packet_.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
        if (result < 0) {
            if (error) *error = encodeError(QStringLiteral("receiving a sample"), result);
            return false;
        }
        XQVKSampleDataPtr sample = sampleOfPacket(*packet_);
        if (!sample) {
            if (error) *error = encodeError(QStringLiteral("receiving a sample"), AVERROR(ENOMEM));
            return false;
        }
        if (lengthPrefixed_) sample->setBytes(lengthPrefixedFromAnnexB(sample->bytes()));
        sample->setPts(packet_->pts);
        sample->setDts(packet_->dts == AV_NOPTS_VALUE ? packet_->pts : packet_->dts);
        if (decodingTimesFromPictures_ && !sentPts_.empty()) {
            const int64_t reorder = reorderTime_.value_or(int64_t(kX265ReorderDelay) * format_.frameDuration);
            sample->setDts(sentPts_.front() - reorder);
            sentPts_.pop_front();
        }
        sample->setDuration(packet_->duration > 0 ? packet_->duration : format_.frameDuration);
        sample->setTimeScale(format_.timeScale);
        sample->setKeyFrame((packet_->flags & AV_PKT_FLAG_KEY) != 0);
        samples.push_back(std::move(sample));
        av_packet_unref(packet_.get());
    }
}

}  // namespace XQVKTranscode
