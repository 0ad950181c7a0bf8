#include "Frameworks/XQVKTranscode/XQVKPictureImage.h"

#include <QVariantList>
#include <QVariantMap>

namespace XQVKTranscode {

namespace {

int colorOr(int value, int fallback) { return (value == 0 || value == 2) ? fallback : value; }

bool sameColor(const PictureColor& a, const PictureColor& b) {
    return a.primaries == b.primaries && a.transfer == b.transfer && a.matrix == b.matrix && a.range == b.range;
}

}  // namespace

PictureColor pictureColorOf(const AVFrame* frame, const VideoFormat& input) {
    PictureColor color{colorOr(frame->color_primaries, input.colorPrimaries),
                       colorOr(frame->color_trc, input.colorTransfer), colorOr(frame->colorspace, input.colorMatrix),
                       input.codingRange == 2 ? 2 : 1};
    // The decoder's own tag wins: it knows full-range (JPEG-style) streams even when the container is silent.
    if (frame->color_range == AVCOL_RANGE_JPEG) color.range = 2;
    if (frame->color_range == AVCOL_RANGE_MPEG) color.range = 1;
    return color;
}

PictureImageConverter::PictureImageConverter(int32_t primaries, int32_t transfer, int32_t matrix)
    : primaries_(primaries), transfer_(transfer), matrix_(matrix) {}

PictureImageConverter::~PictureImageConverter() = default;

QImage PictureImageConverter::imageOf(const AVFrame* frame, const VideoFormat& input, const QSize& size,
                                      Platform::ErrorRef* error) {
    const PictureColor source = pictureColorOf(frame, input);
    if (!engine_ || engineSize_ != size || !sameColor(engineColor_, source)) {
        engine_.reset();
        EffectsSettings settings;
        settings.output = input;
        settings.output.encodedWidth = settings.output.displayWidth = size.width();
        settings.output.encodedHeight = settings.output.displayHeight = size.height();
        settings.output.colorPrimaries = source.primaries;
        settings.output.colorTransfer = source.transfer;
        settings.output.colorMatrix = source.matrix;
        // Without a colour of its own the picture goes straight to 8-bit BGRA, the display's pixels: the
        // 16-bit way costs a playing preview more than twice the time per picture. A colour conversion keeps
        // the 16-bit way, whose levels it is measured by.
        const bool ownColor = colorOr(primaries_, 0) || colorOr(transfer_, 0) || colorOr(matrix_, 0);
        settings.outputPixelFormat = ownColor ? AV_PIX_FMT_RGBA64LE : AV_PIX_FMT_BGRA;
        if (ownColor) {
            settings.fxOptions = {
                {QStringLiteral("filters"),
                 QVariantList{QVariantMap{{QStringLiteral("filtertype"), QStringLiteral("outputColor")},
                                          {QStringLiteral("colorPrimaries"), primaries_},
                                          {QStringLiteral("colorTransfer"), transfer_},
                                          {QStringLiteral("colorMatrix"), matrix_}}}}};
        }
        engine_ = EffectsEngine::create(settings, error);
        if (!engine_) return {};
        engineSize_ = size;
        engineColor_ = source;
    }
    FramePtr rgba = engine_->process(frame, source, 0, error);
    if (!rgba) return {};
    // BGRA bytes are Qt's 32-bit ARGB on a little-endian machine.
    const QImage wrapped(rgba->data[0], rgba->width, rgba->height, rgba->linesize[0],
                         rgba->format == AV_PIX_FMT_BGRA ? QImage::Format_ARGB32 : QImage::Format_RGBA64);
    return wrapped.convertToFormat(QImage::Format_RGB32);
}

}  // namespace XQVKTranscode
