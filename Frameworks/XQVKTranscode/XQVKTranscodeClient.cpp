#include "Frameworks/XQVKTranscode/XQVKTranscodeClient.h"

#include <QThread>
#include <atomic>
#include <cmath>
#include <deque>
#include <functional>
#include <mutex>

#include "Frameworks/XQVK/XQVKFFmpegBridge.h"
#include "Frameworks/XQVKTranscode/XQVKEffectsEngine.h"
#include "Frameworks/XQVKTranscode/XQVKVideoDecoder.h"
#include "Frameworks/XQVKTranscode/XQVKVideoEncoder.h"
#include "Platform/UserDefaults.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

using namespace XQVKTranscode;

namespace {

// Decoded pictures waiting for their effects, and pictures with their effects waiting for the encoder; bounds
// memory for large rasters (each is 33 MB at UHD 10-bit). One place each keeps every step busy: the decoder
// decodes the next picture while the effects do one, and the effects do the next while the encoder codes one;
// a picture the effects leave as it is (the same format) stays in flight until it is coded, so a second place
// for decoded pictures would hold one more of them than decoding and encoding on one queue did.
constexpr long kPicturesInFlight = 1;
constexpr long kProcessedPicturesInFlight = 1;

int colorOr(int value, int fallback) { return (value == 0 || value == 2) ? fallback : value; }

}  // namespace

struct XQVKTranscodeClient::State : std::enable_shared_from_this<XQVKTranscodeClient::State> {
    using Work = std::function<void()>;

    mutable std::mutex mutex;  // guards settings, formats and the delegate's queue
    // Held through every delegate call, so that clearing the delegate waits for a call under way; never to
    // find the queue, so that no worker waits for a delegate call to post its own.
    std::recursive_mutex delegateMutex;
    XQVKTranscodeClientDelegate* delegate = nullptr;
    Platform::DispatchQueuePtr delegateQueue;
    QVariantMap settings;
    XQVKVideoDescriptionPtr inputFormat;
    XQVKVideoDescriptionPtr outputFormat;

    Platform::DispatchQueuePtr decodeQueue = Platform::DispatchQueue::serial(QStringLiteral("XQVKTranscode decode"));
    // The effects (conversion, scaling, overlays) run beside the encoder: a picture's are done while the one
    // before it is coded, as a frame-threaded encoder would have them done, and slice-threaded encoders (DNx)
    // no longer wait for them.
    Platform::DispatchQueuePtr effectsQueue = Platform::DispatchQueue::serial(QStringLiteral("XQVKTranscode effects"));
    Platform::DispatchQueuePtr encodeQueue = Platform::DispatchQueue::serial(QStringLiteral("XQVKTranscode encode"));
    Platform::DispatchSemaphore pictures{kPicturesInFlight};
    Platform::DispatchSemaphore processedPictures{kProcessedPicturesInFlight};
    // Closed while suspended: the encoder's pictures under way wait between their parts.
    std::shared_ptr<EncoderGate> encoderGate = std::make_shared<EncoderGate>();
    std::atomic<bool> failed{false};
    std::atomic<bool> stopped{false};
    std::atomic<bool> flushRequested{false};
    // What is in flight is dropped: work still queued returns at once.
    std::atomic<bool> abandoned{false};
    std::atomic<bool> suspended{false};
    std::atomic<bool> finalReported{false};
    // Work of each queue that came while the client was suspended, in order; each owned by its queue.
    std::deque<Work> heldDecodes;
    std::deque<Work> heldEffects;
    std::deque<Work> heldEncodes;

    // Owned by the decode queue.
    std::unique_ptr<VideoDecoder> decoder;
    VideoFormat decodeFormat;
    // Owned by the effects queue.
    std::unique_ptr<EffectsEngine> engine;
    PictureColor sourceDefaults;
    // Made on the effects queue with the first picture, before any work for the encode queue; then the
    // encode queue's.
    std::unique_ptr<VideoEncoder> encoder;
    // An encoder with frame threads keeps pictures of its own ahead (one a thread, and one more): it needs none
    // made before it can take it, so the effects make a picture once the encoder's place is free, and one picture
    // fewer is held (8 MB at 1080 10-bit 4:2:2). A slice-threaded encoder (DNx) codes one picture at a time: the
    // next one's effects are done meanwhile.
    bool encoderKeepsPicturesAhead = false;
    VideoFormat encodeOutput;
    XQVKVideoDescriptionPtr encodeDescription;

    template <typename F>
    void toDelegate(F&& call) {
        Platform::DispatchQueuePtr queue;
        {
            std::lock_guard lock(mutex);
            queue = delegateQueue;
        }
        if (!queue) return;
        queue->async([self = shared_from_this(), call = std::forward<F>(call)]() mutable {
            std::lock_guard lock(self->delegateMutex);
            if (self->delegate && !self->stopped) call(*self->delegate);
        });
    }

    void fail(const Platform::ErrorRef& error) {
        // What fails after an abandon was dropped already.
        if (abandoned || failed.exchange(true)) return;
        toDelegate([error](XQVKTranscodeClientDelegate& delegate) { delegate.returnedError(error); });
    }

    void reportFinal() {
        if (finalReported.exchange(true)) return;
        toDelegate([](XQVKTranscodeClientDelegate& delegate) { delegate.finalFrameTranscoded(); });
    }

    // Whether work still queued is to be dropped rather than done.
    bool dropping() const { return stopped || abandoned; }

    // Runs the work on the queue, after the work held there; while suspended it is held too.
    void submit(const Platform::DispatchQueuePtr& queue, std::deque<Work>& held, Work work) {
        queue->async([self = shared_from_this(), &held, work = std::move(work)]() mutable {
            if (!self->dropping() && (self->suspended || !held.empty())) {
                held.push_back(std::move(work));
                return;
            }
            work();
        });
    }

    // On the queue that owns `held`: the work held there, in order, unless suspended again meanwhile. Work
    // that is dropped still runs, to give back what it holds (a picture's place).
    void runHeld(std::deque<Work>& held) {
        while (!held.empty() && (!suspended || dropping())) {
            Work work = std::move(held.front());
            held.pop_front();
            work();
        }
    }

    // Hands a picture to the next step once one of its places is free; the place is given back when the step
    // is done with it (or drops it). False when the client is dropping its work.
    bool handOn(FramePtr picture, Platform::DispatchSemaphore& places, const Platform::DispatchQueuePtr& queue,
                std::deque<Work>& held, void (State::*step)(FramePtr)) {
        if (!takePlace(places)) return false;
        passOn(std::move(picture), places, queue, held, step);
        return true;
    }
    // The two halves of handOn, for a picture that is made only once its place is free.
    bool takePlace(Platform::DispatchSemaphore& places) {
        places.wait();
        if (!dropping()) return true;
        places.signal();
        return false;
    }
    void passOn(FramePtr picture, Platform::DispatchSemaphore& places, const Platform::DispatchQueuePtr& queue,
                std::deque<Work>& held, void (State::*step)(FramePtr)) {
        auto shared = std::make_shared<FramePtr>(std::move(picture));
        submit(queue, held, [self = shared_from_this(), shared, &places, step] {
            ((*self).*step)(std::move(*shared));
            places.signal();
        });
    }
    void decode(const XQVKSampleData* sample, const VideoFormat& format);
    void process(FramePtr frame);
    void encode(FramePtr picture);
    // Runs the work held on every queue (after a resume, an abandon or the end of the client).
    void runAllHeld() {
        const std::shared_ptr<State> state = shared_from_this();
        encodeQueue->async([state] { state->runHeld(state->heldEncodes); });
        effectsQueue->async([state] { state->runHeld(state->heldEffects); });
        decodeQueue->async([state] { state->runHeld(state->heldDecodes); });
    }
    bool openEncoder(const AVFrame* frame);
    void drainEncoder();
    void deliver(std::vector<XQVKSampleDataPtr>& samples);
    // The input as the workers see it: the client's input format, else the first sample's.
    VideoFormat input() {
        std::lock_guard lock(mutex);
        return inputFormat ? formatFromDescription(*inputFormat) : decodeFormat;
    }
};

void XQVKTranscodeClient::State::decode(const XQVKSampleData* sample, const VideoFormat& format) {
    if (sample) toDelegate([](XQVKTranscodeClientDelegate& delegate) { delegate.sampleTakenForTranscode(); });
    if (failed || dropping()) return;
    Platform::ErrorRef error;
    if (!decoder) {
        if (!sample) return;
        int scaleFactor;
        {
            std::lock_guard lock(mutex);
            scaleFactor = std::max(1, settings.value(kOutputScaleFactorKey).toInt());
        }
        decodeFormat = format;
        decoder = VideoDecoder::open(format, scaleFactor, &error);
        if (!decoder) return fail(error);
    }
    std::vector<FramePtr> frames;
    if (!decoder->decode(sample, frames, &error)) return fail(error);
    for (FramePtr& frame : frames) {
        if (!handOn(std::move(frame), pictures, effectsQueue, heldEffects, &State::process)) return;
    }
}

bool XQVKTranscodeClient::State::openEncoder(const AVFrame* frame) {
    QVariantMap settingsCopy;
    XQVKVideoDescriptionPtr requested;
    {
        std::lock_guard lock(mutex);
        settingsCopy = settings;
        requested = outputFormat;
    }
    const VideoFormat input = this->input();
    const int rotation = settingsCopy.value(kInputClipRotationKey).toInt();
    const bool quarterTurn = ((rotation % 180) + 180) % 180 == 90;
    VideoFormat output = requested ? formatFromDescription(*requested) : input;
    if (!requested) output.codec = uint32_t(settingsCopy.value(kOutputVideoCodecKey).toLongLong());
    if (output.codec == 0) output.codec = input.codec;
    // An output description is often a copy of the input's: its decoder configuration is the source's.
    output.codecConfig.clear();
    output.codecID = AV_CODEC_ID_NONE;
    output.codecParameters.reset();
    if (output.encodedWidth <= 0 || output.encodedHeight <= 0) {
        output.encodedWidth = quarterTurn ? input.encodedHeight : input.encodedWidth;
        output.encodedHeight = quarterTurn ? input.encodedWidth : input.encodedHeight;
        if (output.encodedWidth <= 0) output.encodedWidth = quarterTurn ? frame->height : frame->width;
        if (output.encodedHeight <= 0) output.encodedHeight = quarterTurn ? frame->width : frame->height;
    }
    if (output.displayWidth <= 0 || output.displayHeight <= 0) {
        output.displayWidth = output.encodedWidth;
        output.displayHeight = output.encodedHeight;
    }
    if (output.timeScale <= 0 || output.frameDuration <= 0) {
        output.timeScale = input.timeScale;
        output.frameDuration = input.frameDuration;
    }

    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    const bool alpha = descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA);
    const int depth = descriptor ? descriptor->comp[0].depth : 8;
    Platform::ErrorRef error;
    std::optional<EncoderChoice> choice = chooseEncoder(output, settingsCopy, alpha, depth, &error);
    if (!choice) {
        fail(error);
        return false;
    }
    // ProRes has no way to say its samples are full range, and every decoder reads them as video range: a
    // full-range source written as it is would come back with its mid-tones moved and its ends clipped.
    if (choice->codecID == AV_CODEC_ID_PRORES) output.codingRange = 1;
    const AVPixFmtDescriptor* coded = av_pix_fmt_desc_get(choice->pixelFormat);
    // RGB pictures become Y'CbCr by the matrix the scaler takes for an untagged one (BT.709 from 720 lines up,
    // BT.601 below); the file says which.
    if (descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_RGB) && coded && !(coded->flags & AV_PIX_FMT_FLAG_RGB) &&
        (output.colorMatrix == 0 || output.colorMatrix == 2)) {
        output.colorMatrix = output.encodedHeight >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
    }
    // A width or height the encoder's chroma cannot halve is coded one pixel larger; the picture keeps its size
    // as the clean aperture, and its pixels their shape.
    if (choice->evenSizesOnly && coded) {
        const int width = output.encodedWidth, height = output.encodedHeight;
        const int codedWidth = width + (width & ((1 << coded->log2_chroma_w) - 1) ? 1 : 0);
        const int codedHeight = height + (height & ((1 << coded->log2_chroma_h) - 1) ? 1 : 0);
        if (codedWidth != width || codedHeight != height) {
            output.pictureWidth = width;
            output.pictureHeight = height;
            output.displayWidth = int(std::lround(double(output.displayWidth) * codedWidth / width));
            output.displayHeight = int(std::lround(double(output.displayHeight) * codedHeight / height));
            output.encodedWidth = codedWidth;
            output.encodedHeight = codedHeight;
        }
    }
    EffectsSettings effects;
    effects.fxOptions = settingsCopy.value(kFxOptionsKey).toMap();
    effects.rotation = rotation;
    effects.output = output;
    effects.outputPixelFormat = choice->pixelFormat;
    engine = EffectsEngine::create(effects, &error);
    if (!engine) {
        fail(error);
        return false;
    }
    const PictureColor color = engine->outputColor();
    output.colorPrimaries = color.primaries;
    output.colorTransfer = color.transfer;
    output.colorMatrix = color.matrix;
    output.codingRange = color.range;
    // HDR10 static metadata goes with pictures that stay in the source's HDR transfer; the decoder reads it from
    // the stream itself, the reader from the container.
    output.masteringDisplay.clear();
    output.contentLightLevel.clear();
    if ((color.transfer == AVCOL_TRC_SMPTE2084 || color.transfer == AVCOL_TRC_ARIB_STD_B67) &&
        colorOr(frame->color_trc, input.colorTransfer) == color.transfer) {
        const AVFrameSideData* display = av_frame_get_side_data(frame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA);
        output.masteringDisplay =
            display ? XQVKMasteringDisplayAtomBody(*reinterpret_cast<const AVMasteringDisplayMetadata*>(display->data))
                    : input.masteringDisplay;
        const AVFrameSideData* light = av_frame_get_side_data(frame, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL);
        output.contentLightLevel =
            light ? XQVKContentLightAtomBody(*reinterpret_cast<const AVContentLightMetadata*>(light->data))
                  : input.contentLightLevel;
    }
    encoder = VideoEncoder::open(output, *choice, &error, encoderGate);
    if (!encoder) {
        fail(error);
        return false;
    }
    encoderKeepsPicturesAhead = encoder->context()->active_thread_type == FF_THREAD_FRAME;
    encodeOutput = encoder->encodedFormat();
    encodeDescription = descriptionFromFormat(encodeOutput, encoder->context());
    if (!encodeDescription) {
        fail(Platform::makeError(kTranscodeErrorDomain, -12,
                                 QStringLiteral("The video could not be encoded: out of memory.")));
        return false;
    }

    sourceDefaults = {input.colorPrimaries, input.colorTransfer, input.colorMatrix, input.codingRange == 2 ? 2 : 1};
    // "Ignore H.264/HEVC data levels": such sources are taken at the output's levels, never remapped.
    const AVCodecID inputCodec = input.codecID != AV_CODEC_ID_NONE ? input.codecID : XQVKCodecIDForFourCC(input.codec);
    if ((inputCodec == AV_CODEC_ID_H264 || inputCodec == AV_CODEC_ID_HEVC) &&
        Platform::UserDefaults::standard().boolForKey(QStringLiteral("disableRangeMapping"))) {
        sourceDefaults.range = -color.range;  // negative: override whatever the frames say
    }
    return true;
}

void XQVKTranscodeClient::State::process(FramePtr frame) {
    if (failed || dropping()) return;
    if (!encoder && !openEncoder(frame.get())) return;
    const VideoFormat input = this->input();
    PictureColor color = sourceDefaults;
    color.primaries = colorOr(frame->color_primaries, color.primaries);
    color.transfer = colorOr(frame->color_trc, color.transfer);
    color.matrix = colorOr(frame->colorspace, color.matrix);
    if (color.range < 0) {
        color.range = -color.range;
    } else if (frame->color_range == AVCOL_RANGE_JPEG || frame->color_range == AVCOL_RANGE_MPEG) {
        color.range = frame->color_range == AVCOL_RANGE_JPEG ? 2 : 1;
    }
    const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    const int64_t index = input.frameDuration > 0 && pts != AV_NOPTS_VALUE
                              ? int64_t(std::llround(double(pts) / double(input.frameDuration)))
                              : 0;
    const std::optional<int64_t> outputPts = XQVKRescaleTime(index, encodeOutput.frameDuration, 1);
    if (!outputPts) {
        return fail(
            Platform::makeError(kTranscodeErrorDomain, -12,
                                QStringLiteral("The video could not be encoded: a frame's time is out of range.")));
    }
    if (encoderKeepsPicturesAhead && !takePlace(processedPictures)) return;
    Platform::ErrorRef error;
    FramePtr picture = engine->process(frame.get(), color, index, &error);
    if (!picture) {
        if (encoderKeepsPicturesAhead) processedPictures.signal();
        return fail(error);
    }
    picture->pts = *outputPts;
    // The decoded picture goes before the processed one waits for the encoder's place: it is not needed any more,
    // and held meanwhile it would be one picture more than decoding and encoding on one queue held.
    frame.reset();
    if (encoderKeepsPicturesAhead) {
        passOn(std::move(picture), processedPictures, encodeQueue, heldEncodes, &State::encode);
    } else {
        handOn(std::move(picture), processedPictures, encodeQueue, heldEncodes, &State::encode);
    }
}

void XQVKTranscodeClient::State::encode(FramePtr picture) {
    if (failed || dropping()) return;
    std::vector<XQVKSampleDataPtr> samples;
    Platform::ErrorRef error;
    if (!encoder->encode(picture.get(), samples, &error)) return fail(error);
    deliver(samples);
}

void XQVKTranscodeClient::State::deliver(std::vector<XQVKSampleDataPtr>& samples) {
    if (abandoned) return;
    for (XQVKSampleDataPtr& sample : samples) {
        XQVKVideoDescriptionPtr format = encodeDescription->videoCopy();
        format->setPts(sample->pts());
        format->setDts(sample->dts());
        // Tested again on the delegate's queue: after the final frame of an abandon, nothing more arrives.
        toDelegate(
            [this, sample = std::move(sample), format = std::move(format)](XQVKTranscodeClientDelegate& delegate) {
                if (!abandoned) delegate.returnOneSampleFromTranscodeWithFormat(sample, format);
            });
    }
}

void XQVKTranscodeClient::State::drainEncoder() {
    if (!failed && !dropping() && encoder) {
        std::vector<XQVKSampleDataPtr> samples;
        Platform::ErrorRef error;
        // A long-GOP encoder gives back dozens of pictures it held for its look-ahead, one encode each.
        if (!encoder->encode(nullptr, samples, &error, [this] { return dropping(); })) {
            fail(error);
        } else {
            deliver(samples);
        }
    }
    reportFinal();
}

XQVKTranscodeClient::XQVKTranscodeClient(XQVKVideoDescriptionPtr inputFormat, XQVKVideoDescriptionPtr outputFormat,
                                         QVariantMap outputSettings)
    : state_(std::make_shared<State>()) {
    state_->inputFormat = std::move(inputFormat);
    state_->outputFormat = std::move(outputFormat);
    state_->settings = std::move(outputSettings);
}

XQVKTranscodeClient::~XQVKTranscodeClient() {
    {
        std::lock_guard lock(state_->delegateMutex);
        state_->delegate = nullptr;
    }
    state_->stopped = true;
    state_->encoderGate->openForGood();
    // Blocks queued or held see the stop and return at once; each holds the state, so the last one closes the
    // codecs. Held pictures go at once: a decode may be waiting for their places.
    state_->runAllHeld();
}

void XQVKTranscodeClient::setDelegateWithQueue(XQVKTranscodeClientDelegate* delegate,
                                               Platform::DispatchQueuePtr queue) {
    std::scoped_lock lock(state_->delegateMutex, state_->mutex);
    state_->delegate = delegate;
    state_->delegateQueue = std::move(queue);
}

QVariantMap XQVKTranscodeClient::outputSettings() const {
    std::lock_guard lock(state_->mutex);
    return state_->settings;
}

void XQVKTranscodeClient::setOutputSettings(const QVariantMap& settings) {
    std::lock_guard lock(state_->mutex);
    state_->settings = settings;
}

XQVKVideoDescriptionPtr XQVKTranscodeClient::inputFormat() const {
    std::lock_guard lock(state_->mutex);
    return state_->inputFormat;
}

void XQVKTranscodeClient::setInputFormat(const XQVKVideoDescriptionPtr& format) {
    std::lock_guard lock(state_->mutex);
    state_->inputFormat = format;
}

XQVKVideoDescriptionPtr XQVKTranscodeClient::outputFormat() const {
    std::lock_guard lock(state_->mutex);
    return state_->outputFormat;
}

void XQVKTranscodeClient::setOutputFormat(const XQVKVideoDescriptionPtr& format) {
    std::lock_guard lock(state_->mutex);
    state_->outputFormat = format;
}

void XQVKTranscodeClient::enqueueOneSampleForTranscodeWithFormatOptions(const XQVKSampleDataPtr& sample,
                                                                        const XQVKMediaDescriptionPtr& format,
                                                                        const QVariantMap& /*options*/) {
    if (state_->flushRequested || !sample) return;
    auto video = std::dynamic_pointer_cast<const XQVKVideoDescription>(format);
    if (!video) {
        state_->fail(Platform::makeError(kTranscodeErrorDomain, -12,
                                         QStringLiteral("The sample to transcode has no video description.")));
        return;
    }
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->inputFormat) {
            state_->inputFormat = video->videoCopy();
            state_->inputFormat->setPts(kXQVKNoTimestamp);
            state_->inputFormat->setDts(kXQVKNoTimestamp);
        }
    }
    XQVKSampleData timed = *sample;
    if (video->hasTimestamps()) {
        timed.setPts(video->pts());
        timed.setDts(video->dts());
    }
    State& state = *state_;
    state.submit(state.decodeQueue, state.heldDecodes,
                 [state = state_, timed = std::move(timed), input = formatFromDescription(*video)] {
                     state->decode(&timed, input);
                 });
}

void XQVKTranscodeClient::flushFramesAndFinish() {
    if (state_->flushRequested.exchange(true)) return;
    State& state = *state_;
    state.submit(state.decodeQueue, state.heldDecodes, [state = state_] {
        if (state->decoder) state->decode(nullptr, state->decodeFormat);
        // Behind the last picture's effects, which hand it to the encoder first.
        state->submit(state->effectsQueue, state->heldEffects, [state] {
            state->submit(state->encodeQueue, state->heldEncodes, [state] { state->drainEncoder(); });
        });
    });
}

void XQVKTranscodeClient::abandonFramesAndFinish() {
    if (state_->abandoned.exchange(true)) return;
    const std::shared_ptr<State> state = state_;
    // A picture held under way is finished on its own and dropped.
    state->encoderGate->openForGood();
    // Nothing in flight comes back, so the final frame waits for none of it: a codec call under way may take
    // as long as a picture takes (at UHD, most of a second).
    state->reportFinal();
    // Held work returns at once; held pictures give back their places, so a decode waiting for one goes on
    // (and ends).
    state->runAllHeld();
}

void XQVKTranscodeClient::suspendTranscoding() {
    state_->suspended = true;
    state_->encoderGate->close();
}

void XQVKTranscodeClient::resumeTranscoding() {
    if (!state_->suspended.exchange(false)) return;
    state_->encoderGate->open();
    state_->runAllHeld();
}

bool XQVKTranscodeClient::isOutputFormatLongGOP() const {
    std::lock_guard lock(state_->mutex);
    if (state_->outputFormat) return state_->outputFormat->isInterframeCompression();
    const uint32_t codec = uint32_t(state_->settings.value(kOutputVideoCodecKey).toLongLong());
    return codec == XQVKFourCC("avc1") || codec == XQVKFourCC("ffmp") || codec == XQVKFourCC("hvc1");
}

bool shouldTryFFMpegFallback(FourCharCode /*codec*/) { return false; }
