/*
 * Opens a video encoder from plain settings and feeds it pictures without copying their pixels.
 * Opening turns the settings into an output format, lets the encoder choice pick a pixel format,
 * then starts the encoder and builds the description from it. The layout found on the way is the
 * one that callers must deliver, since encoding refuses other layouts and sizes instead of
 * converting. Pictures go in one at a time, and a last call without a picture ends the stream.
 */
#include "Frameworks/XQVKTranscode/XQVKPictureEncoder.h"

#include "Frameworks/XQVKTranscode/XQVKEncoderChoice.h"
#include "Frameworks/XQVKTranscode/XQVKPictureLayouts.h"
#include "Frameworks/XQVKTranscode/XQVKVideoEncoder.h"

using namespace XQVKTranscode;

namespace {

Platform::ErrorRef encoderError(const QString& text) { return Platform::makeError(kTranscodeErrorDomain, -32, text); }

// The picture's planes as a frame of the encoder's, in place: the frame's buffer holds the picture until the encoder
// lets go of it (frame threads keep pictures for a while).
FramePtr frameOverPicture(const XQVKPicturePtr& picture, AVPixelFormat format) {
    FramePtr frame = makeFrame();
    if (!frame) return nullptr;
    // A heap copy of the shared pointer keeps the whole picture alive, so this single buffer also
    // covers the planes after the first. The callback deletes the copy once the last reference to
    // the buffer is gone. The read-only flag makes FFmpeg copy before writing, as others may share
    // the picture.
    auto* holder = new XQVKPicturePtr(picture);
    AVBufferRef* buffer = av_buffer_create(
        picture->baseAddress(), size_t(picture->plane(0).size()),
        [](void* opaque, uint8_t*) { delete static_cast<XQVKPicturePtr*>(opaque); }, holder, AV_BUFFER_FLAG_READONLY);
    // When creation fails the callback never runs, so the holder has to be deleted here or the
    // picture would leak.
    if (!buffer) {
        delete holder;
        return nullptr;
    }
    frame->buf[0] = buffer;
    frame->format = format;
    frame->width = picture->width();
    frame->height = picture->height();
    for (int plane = 0; plane < picture->planeCount(); ++plane) {
        frame->data[plane] = picture->plane(plane).data;
        frame->linesize[plane] = int(picture->plane(plane).rowBytes);
    }
    return frame;
}

}  // namespace

struct XQVKPictureEncoder::State {
    Settings settings;
    std::unique_ptr<VideoEncoder> encoder;
    const PictureLayout* layout = nullptr;
    XQVKVideoDescriptionPtr description;
};

XQVKPictureEncoder::XQVKPictureEncoder(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Defined here, where State is complete, because destroying the unique_ptr needs the full type.
XQVKPictureEncoder::~XQVKPictureEncoder() = default;

std::unique_ptr<XQVKPictureEncoder> XQVKPictureEncoder::open(const Settings& settings, Platform::ErrorRef* error) {
    VideoFormat output;
    output.codec = settings.codec;
    output.encodedWidth = settings.width;
    output.encodedHeight = settings.height;
    // A display size of zero or less falls back to the encoded size: width 1920 with displayWidth
    // 0 gives 1920. Each dimension falls back on its own.
    output.displayWidth = settings.displayWidth > 0 ? settings.displayWidth : settings.width;
    output.displayHeight = settings.displayHeight > 0 ? settings.displayHeight : settings.height;
    output.timeScale = settings.timeScale;
    output.frameDuration = settings.frameDuration;
    output.colorPrimaries = settings.color.primaries;
    output.colorTransfer = settings.color.transfer;
    output.colorMatrix = settings.color.matrix;
    output.codingRange = int(settings.color.range);
    std::optional<EncoderChoice> choice = chooseEncoder(output, {}, false, 8, error);
    if (!choice) return nullptr;
    // Zero or a negative rate keeps the one that came with the choice.
    if (settings.bitRate > 0) choice->bitRate = settings.bitRate;
    auto state = std::make_unique<State>();
    state->settings = settings;
    state->layout = pictureLayoutOfFormat(choice->pixelFormat);
    // Refusing here lets layout() dereference the pointer unchecked later.
    if (!state->layout) {
        if (error) {
            *error = encoderError(QStringLiteral("The encoder for '%1' takes pictures in no layout of the kit's.")
                                      .arg(NSStringFromFourCC(settings.codec)));
        }
        return nullptr;
    }
    state->encoder = VideoEncoder::open(output, *choice, error);
    if (!state->encoder) return nullptr;
    // Must follow the opening, since it reads the format and context of the running encoder.
    state->description = descriptionFromFormat(state->encoder->encodedFormat(), state->encoder->context());
    if (!state->description) {
        if (error) *error = encoderError(QStringLiteral("Out of memory."));
        return nullptr;
    }
    return std::unique_ptr<XQVKPictureEncoder>(new XQVKPictureEncoder(std::move(state)));
}

FourCharCode XQVKPictureEncoder::layout() const { return state_->layout->code; }

XQVKVideoDescriptionPtr XQVKPictureEncoder::description() const { return state_->description; }

bool XQVKPictureEncoder::encode(const XQVKPicturePtr& picture, int64_t pts, std::vector<XQVKSampleDataPtr>& samples,
                                Platform::ErrorRef* error) {
    const Settings& settings = state_->settings;
    // The null test comes first, as the others dereference the picture. Sizes must match exactly,
    // so an encoder set to 1920 × 1080 refuses 1920 × 1088.
    if (!picture || picture->layout() != layout() || picture->width() != settings.width ||
        picture->height() != settings.height || !picture->baseAddress()) {
        // A missing picture is reported as 0 × 0 with layout code 0.
        if (error) {
            *error = encoderError(
                QStringLiteral("The encoder takes pictures of %1 × %2 in the layout '%3'; this one is %4 × %5 in '%6'.")
                    .arg(settings.width)
                    .arg(settings.height)
                    .arg(NSStringFromFourCC(layout()))
                    .arg(picture ? picture->width() : 0)
                    .arg(picture ? picture->height() : 0)
                    .arg(NSStringFromFourCC(picture ? picture->layout() : 0)));
        }
        return false;
    }
    FramePtr frame = frameOverPicture(picture, state_->encoder->pixelFormat());
    if (!frame) {
        if (error) *error = encoderError(QStringLiteral("Out of memory."));
        return false;
    }
    frame->pts = pts;
    return state_->encoder->encode(frame.get(), samples, error);
}

// The null frame marks the end of input, as in FFmpeg's own encoding calls, and samples still held
// back are handed over through `samples`.
bool XQVKPictureEncoder::finish(std::vector<XQVKSampleDataPtr>& samples, Platform::ErrorRef* error) {
    return state_->encoder->encode(nullptr, samples, error);
}
