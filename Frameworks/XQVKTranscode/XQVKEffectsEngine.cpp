/*
 * Turns decoded video pictures into the size, pixel format and colour an encoder is set up for,
 * applying rotation, LUTs, colour conversion, resizing and burnt-in overlays on the way. create()
 * parses the settings once into filter and overlay records, and process() then runs them on each
 * picture. Without effects a picture goes straight through one scaler call, or is passed on by
 * reference when it already fits. With effects it becomes a 16-bit RGBA working picture, is
 * turned, filtered in list order, scaled to the output size and drawn on, and is converted last.
 * Frame pools, scaler slots and laid-out text carry over between pictures and change without a
 * lock, so one engine must process one picture at a time.
 */
#include "Frameworks/XQVKTranscode/XQVKEffectsEngine.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QSize>
#include <QSizeF>
#include <QTextDocument>
#include <QThread>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Frameworks/XQVKTranscode/XQVKColorScience.h"
#include "Frameworks/XQVKTranscode/XQVKOverlayDrawing.h"
#include "Frameworks/XQVKTranscode/XQVKScaler.h"
#include "Frameworks/XQVKTranscode/XQVKTranscodeClient.h"
#include "PellixKit/Core/KitExtensions.h"
#include "Platform/NumberParser.h"
#include "Platform/ThreadBudget.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace XQVKTranscode {

namespace {

// The program's one colour arithmetic: gamut matrices and transfer curves by H.273 code.
using XQVKColorScience::fromLinear;
using XQVKColorScience::inverse;
using XQVKColorScience::knownTransfer;
using XQVKColorScience::Matrix3;
using XQVKColorScience::multiply;
using XQVKColorScience::rgbToXYZ;
using XQVKColorScience::toLinear;

// Codes 0 and 2 both count as "not specified" and give way to the fallback: orDefault(2, 9) is 9,
// orDefault(1, 9) is 1.
int orDefault(int code, int fallback) { return (code == 0 || code == 2) ? fallback : code; }

// Text is scanned for numbers whatever the punctuation, so "{1920, 1080}" and "1920x1080" both
// give 1920 by 1080. Unless exactly two numbers are found, the result is a default QSizeF, whose
// sides are -1; create() refuses that in its lower bound check.
QSizeF sizeForValue(const QVariant& value) {
    if (value.canConvert<QSizeF>() && value.typeId() != QMetaType::QString) return value.toSizeF();
    const QString text = value.toString();
    static const QRegularExpression number(QStringLiteral("-?[0-9]+(?:\\.[0-9]*)?(?:[eE][-+]?[0-9]+)?"));
    QList<double> numbers;
    for (auto it = number.globalMatch(text); it.hasNext();) numbers << it.next().captured().toDouble();
    return numbers.size() == 2 ? QSizeF(numbers[0], numbers[1]) : QSizeF();
}

// Four 16-bit components make 8 bytes per pixel. rotate() and the black fill rely on this when
// they move a pixel as one uint64_t, and drawOverlays() relies on it when it lays a QImage over
// the same memory.
constexpr AVPixelFormat kWorkingFormat = AV_PIX_FMT_RGBA64LE;

}  // namespace

// One parsed entry of the "filters" list. The kind decides which of the other fields hold
// anything: lut and color for a LUT, color alone for an output colour, and the last three for a
// resize.
struct EffectsEngine::Filter {
    enum class Kind { lut, outputColor, resize } kind;
    XQVKLutPtr lut;
    PictureColor color;  // LUT input colour, or output colour target
    QSize frameSize;
    // The origin is the left and top margin at which the scaled picture is placed. insetSize holds
    // the right and bottom margins, not the size of a box, and counts only when the output
    // settings give no frame size.
    QPoint insetOrigin;
    QSize insetSize;
};

// One parsed overlay, either text or a picture as the flag says. Apart from the document and the
// text it was laid out for, nothing here changes after create().
struct EffectsEngine::Overlay {
    bool text = true;
    // Fractions of the frame, not pixels: drawOverlays() multiplies them by the picture's width
    // and height, so a left edge of 0.5 is the middle.
    QRectF bounds;
    QString tokenString;
    QString fontName;
    double fontSize = 0;
    QColor fontColor;
    QColor backgroundColor;  // transparent: no box
    int alignment = 0;
    QImage image;
    // Laid out on the thread that draws, again when the text changes. A document makes child objects as it lays
    // out, which Qt allows only on the thread it belongs to; pictures are processed on whichever worker is free,
    // so a document from another thread is made anew.
    std::unique_ptr<QTextDocument> document;
    // The text after the timecode has been put in, not the raw token string; comparing against it
    // tells whether the layout is still good.
    QString laidOutText;
};

// Defined here because destroying the owned Filter and Overlay objects needs their complete types,
// which exist only from this point on.
EffectsEngine::~EffectsEngine() = default;

// Chooses the path in process(). An output colour filter counts as an effect too, so its presence
// alone sends pictures through the working format.
bool EffectsEngine::hasEffects() const { return settings_.rotation != 0 || !filters_.empty() || !overlays_.empty(); }

// Parsing is all or nothing for filters: one unknown or unusable entry fails the whole engine with
// an error and a null result. An overlay of an unknown type is merely skipped.
std::unique_ptr<EffectsEngine> EffectsEngine::create(const EffectsSettings& settings, Platform::ErrorRef* error) {
    auto fail = [&](const QString& text) -> std::unique_ptr<EffectsEngine> {
        if (error) *error = Platform::makeError(kTranscodeErrorDomain, -14, text);
        return nullptr;
    };
    std::unique_ptr<EffectsEngine> engine(new EffectsEngine);
    engine->settings_ = settings;
    // The second modulo brings negative turns into 0 to 359: -90 becomes 270, and 450 becomes 90.
    // process() and rotate() compare with 90, 180 and 270 only, so they depend on this.
    engine->settings_.rotation = ((settings.rotation % 360) + 360) % 360;
    if (engine->settings_.rotation % 90 != 0)
        return fail(QStringLiteral("The clip rotation %1 is not a quarter turn.").arg(settings.rotation));
    // Any range code other than 2 is stored as 1, so the target range is definite before the
    // filters get to change it.
    engine->outputColor_ = {settings.output.colorPrimaries, settings.output.colorTransfer, settings.output.colorMatrix,
                            settings.output.codingRange == 2 ? 2 : 1};

    for (const QVariant& entry : settings.fxOptions.value(QStringLiteral("filters")).toList()) {
        const QVariantMap filter = entry.toMap();
        const QString type = filter.value(QStringLiteral("filtertype")).toString();
        auto parsed = std::make_unique<Filter>();
        if (type == QLatin1String("filter3DLut")) {
            parsed->kind = Filter::Kind::lut;
            const QVariant object = filter.value(QStringLiteral("LUTObject"));
            if (object.canConvert<XQVKLutPtr>()) parsed->lut = object.value<XQVKLutPtr>();
            if (!parsed->lut) return fail(QStringLiteral("The LUT filter has no usable LUT."));
            // A missing entry reads as 0, which convertColor() takes as "same as the picture". A
            // LUT without a stated input colour therefore gets the picture's values unconverted.
            parsed->color.primaries = filter.value(QStringLiteral("inputColorPrimaries")).toInt();
            parsed->color.transfer = filter.value(QStringLiteral("inputColorTransfer")).toInt();
            parsed->color.matrix = filter.value(QStringLiteral("inputColorMatrix")).toInt();
        } else if (type == QLatin1String("outputColor")) {
            parsed->kind = Filter::Kind::outputColor;
            parsed->color.primaries = filter.value(QStringLiteral("colorPrimaries")).toInt();
            parsed->color.transfer = filter.value(QStringLiteral("colorTransfer")).toInt();
            parsed->color.matrix = filter.value(QStringLiteral("colorMatrix")).toInt();
            parsed->color.range = filter.value(QStringLiteral("codingRange")).toInt();
            // The entry acts twice: as a step in process(), where it converts or labels primaries
            // and transfer, and here on the engine's final target, whose matrix and range the last
            // conversion uses. With several such entries the later one wins, field by field, and
            // unspecified codes leave the earlier value standing.
            PictureColor& out = engine->outputColor_;
            out.primaries = orDefault(parsed->color.primaries, out.primaries);
            out.transfer = orDefault(parsed->color.transfer, out.transfer);
            out.matrix = orDefault(parsed->color.matrix, out.matrix);
            if (parsed->color.range == 1 || parsed->color.range == 2) out.range = parsed->color.range;
        } else if (type == QLatin1String("filterResize")) {
            parsed->kind = Filter::Kind::resize;
            const QSizeF size = sizeForValue(filter.value(QStringLiteral("frameSize")));
            const std::optional<QRectF> insets = rectForValue(filter.value(QStringLiteral("edgeInsets")));
            // Tested on the unrounded values, so a width of 0.6 is refused although it would round
            // to 1. The upper bound also keeps the rounded sizes well within an int.
            if (size.width() < 1 || size.height() < 1 || size.width() > 32768 || size.height() > 32768) {
                return fail(QStringLiteral("The resize filter has no usable frame size."));
            }
            parsed->frameSize = QSize(int(std::lround(size.width())), int(std::lround(size.height())));
            // Insets are optional. Without them the origin stays at 0,0 and the scaled picture
            // sits in the top left corner of the frame.
            if (insets) {
                parsed->insetOrigin = QPoint(int(std::lround(insets->x())), int(std::lround(insets->y())));
                parsed->insetSize = QSize(int(std::lround(insets->width())), int(std::lround(insets->height())));
                if (parsed->insetOrigin.x() < 0 || parsed->insetOrigin.y() < 0 || parsed->insetSize.width() < 0 ||
                    parsed->insetSize.height() < 0 || parsed->insetOrigin.x() > 32768 ||
                    parsed->insetOrigin.y() > 32768 || parsed->insetSize.width() > 32768 ||
                    parsed->insetSize.height() > 32768) {
                    return fail(QStringLiteral("The resize filter has unusable edge insets."));
                }
            }
        } else {
            return fail(QStringLiteral("The effect \"%1\" is not known.").arg(type));
        }
        engine->filters_.push_back(std::move(parsed));
    }

    for (const QVariant& entry : settings.fxOptions.value(QStringLiteral("overlayItems")).toList()) {
        const QVariantMap item = entry.toMap();
        const QString type = item.value(kOverlayTypeKey).toString();
        if (type != kTextOverlayType && type != kImageOverlayType) continue;
        auto overlay = std::make_unique<Overlay>();
        // Missing bounds become an empty rectangle, which drawOverlays() skips, so such an item is
        // kept but draws nothing.
        overlay->bounds = rectForValue(item.value(kOverlayBoundsKey)).value_or(QRectF());
        if (type == kTextOverlayType) {
            // Fonts exist only under a GUI application; without one Qt would end the process at the first text.
            if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
                return fail(
                    QStringLiteral("Text overlays cannot be drawn: the program runs without a graphical "
                                   "application object, which fonts need."));
            }
            overlay->tokenString = item.value(kOverlayTokenStringKey).toString();
            overlay->fontName = item.value(kOverlayFontNameKey).toString();
            overlay->fontSize = item.value(kOverlayFontSizePercentageKey).toDouble();
            overlay->fontColor = colorForString(item.value(kOverlayFontColorKey).toString())
                                     .value_or(OverlayColor{1, 1, 1, 1})
                                     .toColor();
            overlay->backgroundColor =
                colorForString(item.value(kOverlayBackgroundColorKey).toString()).value_or(OverlayColor{}).toColor();
            overlay->alignment = item.value(kOverlayTextAlignmentKey).toInt();
        } else {
            overlay->text = false;
            // As the editor reads it. A path is read on the user's word: only a regular file, opened without
            // blocking (a FIFO would hold the conversion for as long as nobody writes to it).
            OverlayPicture picture = overlayPictureForDictionary(item);
            if (!picture.why.isEmpty()) {
                return fail(
                    picture.path.isEmpty()
                        ? QStringLiteral("The picture of an image overlay cannot be used: %1.").arg(picture.why)
                        : QStringLiteral("The overlay image “%1” cannot be used: %2.").arg(picture.path, picture.why));
            }
            if (picture.image.isNull()) continue;  // an item without a picture draws nothing
            overlay->image = std::move(picture.image);
            // Converted once here rather than while drawing, since the same image is painted onto
            // every picture.
            overlay->image = overlay->image.convertToFormat(QImage::Format_RGBA64_Premultiplied);
        }
        engine->overlays_.push_back(std::move(overlay));
    }
    // The burnt-in timecode runs from the clip's start timecode, else from zero, at the output's rate.
    const FourCharCode outputRate =
        XQVKVideoFormatMatrix::videoFramerateForTimeScale(settings.output.timeScale, settings.output.frameDuration,
                                                          settings.output.fieldOrder != FieldOrder::progressive);
    const QVariant timecode = settings.fxOptions.value(QStringLiteral("timecode"));
    if (const auto start = timecode.value<XQVKTimeCodeDescriptionPtr>()) {
        engine->startTimecode_ = start->timecodeCopy();
        // A retimed clip keeps its start and counts output frames, as the file's timecode track does; a code of
        // the same rate (interlaced or not) keeps its own counting.
        const auto fps = XQVKVideoFormatMatrix::framesPerSecondForVideoFramerate;
        if (outputRate != 0 && fps(engine->startTimecode_->framerate()) != fps(outputRate))
            engine->startTimecode_->setFramerate(outputRate);
    } else {
        engine->startTimecode_ = std::make_shared<XQVKTimeCodeDescription>(0, outputRate);
    }
    return engine;
}

// Scales the source into the target rectangle of the destination, leaving the pixels around it
// alone. Of the two colours only matrix and range are used; primaries and transfer are the
// business of convertColor(), which works on RGB pixels.
bool EffectsEngine::convert(const AVFrame* source, AVFrame* destination, const PictureColor& from,
                            const PictureColor& to, const QRect& target, SwsPtr& cache, bool pickChroma) {
    const AVPixelFormat sourceFormat = AVPixelFormat(source->format);
    const AVPixelFormat destinationFormat = AVPixelFormat(destination->format);
    // Building a scaler costs more than running it on a small picture; keep one per shape and colour.
    const std::array<int, 12> key{source->width,   source->height,    sourceFormat,        target.width(),
                                  target.height(), destinationFormat, from.matrix,         from.range,
                                  to.matrix,       to.range,          destination->height, pickChroma};
    // Keys are filed under the address of the caller's slot, so the working, resize and output
    // scalers are remembered separately and do not evict one another.
    auto found = scalerKeys_.find(&cache);
    if (cache && found != scalerKeys_.end() && found->second == key) {
        SwsContext* context = cache.get();
        return scaleInto(context, source, destination, target);
    }
    // Stored before the scaler is built, which does no harm if building fails: the slot is then
    // empty, and the test above asks for a filled slot as well as a matching key, so the next
    // picture tries again.
    scalerKeys_[&cache] = key;
    // A picture is scaled in slices on the codecs' threads, as the ffmpeg program's scale filter does: on one
    // thread, converting a 1080p picture took as long as a slice-threaded DNxHR encoder took to code it, and
    // the encoder waited for it.
    cache = makeScaler({source->width, source->height, sourceFormat, target.width(), target.height(), destinationFormat,
                        from.matrix, from.range, to.matrix, to.range, destination->height, pickChroma,
                        scalerThreads(sourceFormat, destinationFormat, target.height())});
    if (!cache) return false;
    return scaleInto(cache.get(), source, destination, target);
}

// Hands out a frame whose buffer goes back to its pool when the last reference to it is dropped.
// The pixels are not cleared and may be those of an earlier picture, so a caller must write every
// pixel it wants defined. Returns null when the format is not usable or memory runs out.
FramePtr EffectsEngine::pooledFrame(int width, int height, AVPixelFormat format) {
    // The layout av_frame_get_buffer makes: lines on a 64-byte stride, the height rounded up to 32 lines,
    // and room past every plane for the SIMD over-reads of the scalers and encoders.
    constexpr int kAlign = 64;
    int linesizes[4] = {};
    // Widens the line until the first plane's stride is a multiple of 64. For RGBA64 at width
    // 1918, steps 1 and 2 give 15344 bytes, which is not; step 4 widens to 1920 pixels, 15360
    // bytes or 240 times 64, and the loop stops.
    for (int step = 1; step <= kAlign; step += step) {
        if (av_image_fill_linesizes(linesizes, format, FFALIGN(width, step)) < 0) return nullptr;
        if (!(linesizes[0] & (kAlign - 1))) break;
    }
    ptrdiff_t strides[4] = {};
    for (int plane = 0; plane < 4; ++plane) {
        // The loop looked only at the first plane. A 64-pixel line of 8-bit 4:2:0 passes at once
        // with 32-byte chroma lines, which are rounded up to 64 here.
        linesizes[plane] = FFALIGN(linesizes[plane], kAlign);
        strides[plane] = linesizes[plane];
    }
    size_t planeSizes[4] = {};
    if (av_image_fill_plane_sizes(planeSizes, format, FFALIGN(height, 32), strides) < 0) return nullptr;
    size_t offsets[4] = {}, total = 0;
    for (int plane = 0; plane < 4; ++plane) {
        // Strides are multiples of 64 and so is the gap after a plane, so each offset is too;
        // aligning the base address then aligns all the planes.
        offsets[plane] = total;
        if (planeSizes[plane]) total += planeSizes[plane] + kAlign;
    }
    total += kAlign;  // to align the start

    // Width, height and format determine the total computed above, so a pool never has to serve
    // two buffer sizes.
    const std::array<int, 3> key{width, height, int(format)};
    AVBufferPoolPtr& pool = framePools_[key];
    if (!pool) pool.reset(av_buffer_pool_init(total, nullptr));
    if (!pool) return nullptr;
    FramePtr frame = makeFrame();
    if (!frame) return nullptr;
    frame->buf[0] = av_buffer_pool_get(pool.get());
    if (!frame->buf[0]) return nullptr;
    frame->width = width;
    frame->height = height;
    frame->format = format;
    // Rounds the start up to the next multiple of 64, using at most 63 of the 64 bytes added for
    // this. An address ending in 0x10 moves up to 0x40.
    uint8_t* base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(frame->buf[0]->data) + kAlign - 1) &
                                               ~uintptr_t(kAlign - 1));
    for (int plane = 0; plane < 4; ++plane) {
        frame->data[plane] = planeSizes[plane] ? base + offsets[plane] : nullptr;
        frame->linesize[plane] = planeSizes[plane] ? linesizes[plane] : 0;
    }
    frame->extended_data = frame->data;
    return frame;
}

// Computes where the target rectangle begins in each plane and gives the scaler those addresses
// with the destination's own strides. There is no bounds check here: the rectangle must lie within
// the destination, as process() ensures.
bool EffectsEngine::scaleInto(SwsContext* context, const AVFrame* source, AVFrame* destination, const QRect& target) {
    // Scale straight into the target rectangle so letter- and pillar-boxes need no second copy.
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(destination->format));
    uint8_t* planes[4] = {};
    for (int plane = 0; plane < 4 && destination->data[plane]; ++plane) {
        // Planes 1 and 2 of planar RGB are full-size colour planes, so only non-RGB formats have
        // their offsets reduced. In 4:2:0 a target at (240, 100) starts at (120, 50) in the chroma
        // planes.
        const bool chroma = (plane == 1 || plane == 2) && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB);
        const int x = chroma ? (target.x() >> descriptor->log2_chroma_w) : target.x();
        const int y = chroma ? (target.y() >> descriptor->log2_chroma_h) : target.y();
        int bytesPerPixel = 0;
        for (int c = 0; c < descriptor->nb_components; ++c) {
            // Takes the largest step among the components stored in this plane: 8 bytes for
            // RGBA64, and 2 for the chroma plane of NV12, where the two components alternate.
            if (descriptor->comp[c].plane == plane) bytesPerPixel = std::max(bytesPerPixel, descriptor->comp[c].step);
        }
        planes[plane] =
            destination->data[plane] + ptrdiff_t(y) * destination->linesize[plane] + ptrdiff_t(x) * bytesPerPixel;
    }
    // A view needs a counted buffer to refer to. Frames that merely point at memory go through the
    // plain call, which returns the number of lines written, hence the test for more than zero.
    if (!source->buf[0] || !destination->buf[0])
        return sws_scale(context, source->data, source->linesize, 0, source->height, planes, destination->linesize) > 0;
    // The threaded scaler writes into a frame: a view of the target rectangle that shares the picture's buffer.
    FramePtr view = makeFrame();
    // One reference is enough for a pooled frame, as all its planes lie in buf[0]. It keeps the
    // pixels from returning to the pool while the view is in use.
    if (!view || !(view->buf[0] = av_buffer_ref(destination->buf[0]))) return false;
    view->format = destination->format;
    view->width = target.width();
    view->height = target.height();
    for (int plane = 0; plane < 4; ++plane) {
        view->data[plane] = planes[plane];
        view->linesize[plane] = destination->linesize[plane];
    }
    view->extended_data = view->data;
    return sws_scale_frame(context, view.get(), source) >= 0;
}

int EffectsEngine::scalerThreads(AVPixelFormat from, AVPixelFormat to, int height) {
    // Fewer bits are dithered, in a pattern that starts again with each slice: such a picture is scaled whole,
    // so that it comes out the same on any machine.
    const AVPixFmtDescriptor* source = av_pix_fmt_desc_get(from);
    const AVPixFmtDescriptor* target = av_pix_fmt_desc_get(to);
    // Going from 8-bit video to the 16-bit working format may use slices, while going from there
    // to a 10-bit output runs on one thread. A format without a descriptor also gets one.
    if (!source || !target || target->comp[0].depth < source->comp[0].depth) return 1;
    // Slices of fewer than 64 lines cost more to hand out than to scale.
    return std::clamp(std::min(Platform::codecThreadCount(), height / 64), 1, 16);
}

namespace {

// Turns the working picture by 90, 180 or 270 degrees into `out`, whose size is the turned one.
void rotate(const AVFrame* frame, int degrees, AVFrame* out) {
    // Turns are clockwise: in a 1920x1080 picture turned by 90 degrees, the pixel at (0, 0) lands
    // at (1079, 0), the top right of the 1080x1920 result. Source and result must be different
    // frames, since pixels are written while others are still to be read.
    for (int y = 0; y < frame->height; ++y) {
        const uint64_t* row = reinterpret_cast<const uint64_t*>(frame->data[0] + ptrdiff_t(y) * frame->linesize[0]);
        for (int x = 0; x < frame->width; ++x) {
            int nx = x, ny = y;
            if (degrees == 90)
                nx = frame->height - 1 - y, ny = x;
            else if (degrees == 180)
                nx = frame->width - 1 - x, ny = frame->height - 1 - y;
            else if (degrees == 270)
                nx = y, ny = frame->width - 1 - x;
            reinterpret_cast<uint64_t*>(out->data[0] + ptrdiff_t(ny) * out->linesize[0])[nx] = row[x];
        }
    }
}

// Applies a per-pixel function to a working picture, in float RGB.
template <typename F>
void forEachPixel(AVFrame* frame, F&& function) {
    for (int y = 0; y < frame->height; ++y) {
        uint16_t* row = reinterpret_cast<uint16_t*>(frame->data[0] + ptrdiff_t(y) * frame->linesize[0]);
        for (int x = 0; x < frame->width; ++x) {
            uint16_t* p = row + 4 * x;
            // Alpha, the fourth component, is neither passed to the function nor written back, so
            // a picture keeps the opacity it came with.
            float r = p[0] / 65535.0f, g = p[1] / 65535.0f, b = p[2] / 65535.0f;
            function(r, g, b);
            // Out-of-range results are clipped at each pass, so headroom does not survive from one
            // filter to the next. Rounding instead of truncating lets a function that changes
            // nothing return the exact code it was given.
            p[0] = uint16_t(std::lround(std::clamp(r, 0.0f, 1.0f) * 65535.0f));
            p[1] = uint16_t(std::lround(std::clamp(g, 0.0f, 1.0f) * 65535.0f));
            p[2] = uint16_t(std::lround(std::clamp(b, 0.0f, 1.0f) * 65535.0f));
        }
    }
}

// Converts primaries and transfer in place; codes we do not know leave the picture as it is.
void convertColor(AVFrame* frame, const PictureColor& from, const PictureColor& to) {
    // Besides saving work, this check is what permits dereferencing both rgbToXYZ() results below:
    // it has already turned away codes without a matrix. The defaults in the next lines must stay
    // the same as those in convertsColor().
    if (!EffectsEngine::convertsColor(from, to)) return;
    const int fromTransfer = orDefault(from.transfer, 1), toTransfer = orDefault(to.transfer, fromTransfer);
    const int fromPrimaries = orDefault(from.primaries, 1), toPrimaries = orDefault(to.primaries, fromPrimaries);
    // Read from right to left: linear source RGB goes to XYZ, then from XYZ to linear target RGB.
    const Matrix3 m = multiply(inverse(*rgbToXYZ(toPrimaries)), *rgbToXYZ(fromPrimaries));
    // One entry for each 16-bit code. The values forEachPixel() hands over are such codes divided
    // by 65535, so the lookup hits an exact entry, stays in range and spares three curve
    // evaluations per pixel.
    std::vector<float> linear(65536);
    for (int i = 0; i < 65536; ++i) linear[size_t(i)] = float(toLinear(fromTransfer, i / 65535.0));
    forEachPixel(frame, [&](float& r, float& g, float& bl) {
        const double lr = linear[size_t(std::lround(r * 65535.0f))], lg = linear[size_t(std::lround(g * 65535.0f))],
                     lb = linear[size_t(std::lround(bl * 65535.0f))];
        const double nr = m[0][0] * lr + m[0][1] * lg + m[0][2] * lb;
        const double ng = m[1][0] * lr + m[1][1] * lg + m[1][2] * lb;
        const double nb = m[2][0] * lr + m[2][1] * lg + m[2][2] * lb;
        r = float(fromLinear(toTransfer, nr));
        g = float(fromLinear(toTransfer, ng));
        bl = float(fromLinear(toTransfer, nb));
    });
}

}  // namespace

// An unspecified source counts as code 1, and an unspecified target takes over the source's value,
// so leaving the target open never causes a conversion. Unknown codes answer false, meaning the
// pixels stay as they are.
bool EffectsEngine::convertsColor(const PictureColor& from, const PictureColor& to) {
    const int fromTransfer = orDefault(from.transfer, 1), toTransfer = orDefault(to.transfer, fromTransfer);
    const int fromPrimaries = orDefault(from.primaries, 1), toPrimaries = orDefault(to.primaries, fromPrimaries);
    if (!knownTransfer(fromTransfer) || !knownTransfer(toTransfer)) return false;
    if (!rgbToXYZ(fromPrimaries) || !rgbToXYZ(toPrimaries)) return false;
    // Transfer codes 1, 6, 14 and 15 describe the same curve. Going from transfer 1 to 14 with
    // primaries 1 on both sides is no conversion, but with primaries 1 to 9 it is.
    const bool sameCurve = (fromTransfer == toTransfer) || (QList<int>{1, 6, 14, 15}.contains(fromTransfer) &&
                                                            QList<int>{1, 6, 14, 15}.contains(toTransfer));
    return !(sameCurve && fromPrimaries == toPrimaries);
}

// Returns a new frame, or null with the error set. The source is only read, but when nothing needs
// to change the result may share its pixels.
FramePtr EffectsEngine::process(const AVFrame* source, const PictureColor& sourceColor, int64_t frameIndex,
                                Platform::ErrorRef* error) {
    auto fail = [&](const QString& text) -> FramePtr {
        if (error) *error = Platform::makeError(kTranscodeErrorDomain, -15, text);
        return nullptr;
    };
    // The picture's own size; a frame coded larger gets it at its top left, its last column and row repeated.
    const VideoFormat& output = settings_.output;
    // True when the real picture is smaller than the coded one, as with 1919 columns coded as
    // 1920. The steps below then work at the picture's size, and padToCodedSize() fills the rest
    // at the very end, so the added edge is never scaled or drawn on.
    const bool padded = output.pictureWidth > 0 && output.pictureHeight > 0 &&
                        (output.pictureWidth != output.encodedWidth || output.pictureHeight != output.encodedHeight);
    const int outWidth = padded ? output.pictureWidth : output.encodedWidth;
    const int outHeight = padded ? output.pictureHeight : output.encodedHeight;
    const AVPixelFormat outFormat = settings_.outputPixelFormat;
    PictureColor target = outputColor_;
    // Decided from the source and the final output, then given to both the conversion into the
    // working format and the one out of it, so the two treat chroma alike.
    const bool pickChroma = sameChromaLayout(AVPixelFormat(source->format), outFormat);

    if (!hasEffects()) {
        // Primaries and transfer are not compared, because the direct conversion below would not
        // change them either. A target matrix of 2 is unspecified and accepts whatever the source
        // has.
        if (!padded && source->width == outWidth && source->height == outHeight && source->format == outFormat &&
            sourceColor.range == target.range && (sourceColor.matrix == target.matrix || target.matrix == 2)) {
            FramePtr same(av_frame_clone(source));
            return same ? std::move(same) : fail(QStringLiteral("The picture could not be passed on: out of memory."));
        }
        FramePtr out = pooledFrame(outWidth, outHeight, outFormat);
        if (!out ||
            !convert(source, out.get(), sourceColor, target, QRect(0, 0, outWidth, outHeight), toOutput_, pickChroma)) {
            return fail(QStringLiteral("The picture could not be converted for the encoder."));
        }
        if (padded) padToCodedSize(out.get());
        return out;
    }

    FramePtr working = pooledFrame(source->width, source->height, kWorkingFormat);
    // Only matrix and range are undone here. The RGB values still carry the source's primaries and
    // transfer curve, which is why the colour state below starts out as sourceColor.
    if (!working || !convert(source, working.get(), sourceColor, PictureColor{},
                             QRect(0, 0, source->width, source->height), toWorking_, pickChroma)) {
        return fail(QStringLiteral("The picture could not be prepared for effects."));
    }
    // Done before the filters, so resize insets and overlay positions refer to the turned picture.
    if (settings_.rotation != 0) {
        const bool swap = settings_.rotation == 90 || settings_.rotation == 270;
        FramePtr turned = pooledFrame(swap ? working->height : working->width, swap ? working->width : working->height,
                                      kWorkingFormat);
        if (!turned) return fail(QStringLiteral("The picture could not be rotated."));
        rotate(working.get(), settings_.rotation, turned.get());
        working = std::move(turned);
    }
    // Colour state of the working picture; a LUT's result is whatever the following output colour says.
    PictureColor current = sourceColor;
    // Cleared by a LUT and set again by the next output colour. While it is false no conversion is
    // attempted, so a second LUT directly after a first receives the first one's raw result.
    bool currentKnown = true;
    for (const auto& filter : filters_) {
        switch (filter->kind) {
            case Filter::Kind::lut: {
                if (currentKnown) convertColor(working.get(), current, filter->color);
                const XQVKLut& lut = *filter->lut;
                const XQVKLut::Interpolation interpolation = settings_.interpolation;
                forEachPixel(working.get(), [&](float& r, float& g, float& b) { lut.apply(r, g, b, interpolation); });
                currentKnown = false;
                break;
            }
            case Filter::Kind::outputColor: {
                // After a LUT this step only labels the pixels: the codes become the current
                // colour and nothing is recalculated. With a known colour the pixels are
                // converted, and unspecified codes keep their current value.
                PictureColor to = currentKnown ? current : PictureColor{};
                to.primaries = orDefault(filter->color.primaries, to.primaries);
                to.transfer = orDefault(filter->color.transfer, to.transfer);
                if (currentKnown) convertColor(working.get(), current, to);
                current = to;
                currentKnown = true;
                break;
            }
            case Filter::Kind::resize: {
                const QSize inner = filter->frameSize;
                const QSize frame(
                    outWidth > 0 ? outWidth : inner.width() + filter->insetOrigin.x() + filter->insetSize.width(),
                    outHeight > 0 ? outHeight : inner.height() + filter->insetOrigin.y() + filter->insetSize.height());
                QRect rect(filter->insetOrigin, inner);
                // scaleInto() writes wherever the rectangle points, so it must be cut to the frame
                // first. A 1440x1080 picture placed at x 240 in a 1920x1080 frame passes unchanged
                // and leaves a bar of 240 columns on either side.
                rect = rect.intersected(QRect(QPoint(0, 0), frame));
                if (rect.isEmpty())
                    return fail(QStringLiteral("The resize filter places the picture outside the frame."));
                FramePtr boxed = pooledFrame(frame.width(), frame.height(), kWorkingFormat);
                if (!boxed) return fail(QStringLiteral("Out of memory."));
                for (int y = 0; y < boxed->height; ++y) {
                    // The whole frame is filled before scaling, because the buffer may hold an
                    // earlier picture that would otherwise show in the bars. Alpha is the top 16
                    // bits of the little-endian pixel.
                    uint64_t* row = reinterpret_cast<uint64_t*>(boxed->data[0] + ptrdiff_t(y) * boxed->linesize[0]);
                    std::fill(row, row + boxed->width, uint64_t(0xFFFF) << 48);  // opaque black
                }
                if (!convert(working.get(), boxed.get(), PictureColor{}, PictureColor{}, rect, resize_)) {
                    return fail(QStringLiteral("The picture could not be resized."));
                }
                working = std::move(boxed);
                break;
            }
        }
    }
    // Reached with a different size when no resize filter has already produced the output frame.
    // The picture is stretched to fill it; keeping its proportions with bars takes a resize
    // filter.
    if (working->width != outWidth || working->height != outHeight) {
        FramePtr scaled = pooledFrame(outWidth, outHeight, kWorkingFormat);
        if (!scaled || !convert(working.get(), scaled.get(), PictureColor{}, PictureColor{},
                                QRect(0, 0, outWidth, outHeight), resize_)) {
            return fail(QStringLiteral("The picture could not be resized."));
        }
        working = std::move(scaled);
    }
    // Drawn after the filters and the scaling, so LUTs do not alter overlay colours and text is
    // rendered at the output's resolution.
    drawOverlays(working.get(), frameIndex);

    FramePtr out = pooledFrame(outWidth, outHeight, outFormat);
    if (!out || !convert(working.get(), out.get(), PictureColor{}, target, QRect(0, 0, outWidth, outHeight), toOutput_,
                         pickChroma)) {
        return fail(QStringLiteral("The picture could not be converted for the encoder."));
    }
    if (padded) padToCodedSize(out.get());
    return out;
}

void EffectsEngine::padToCodedSize(AVFrame* picture) const {
    // A pooled frame has room for whole 64-byte lines and 32 more rows: one column and one row more fit in it.
    const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(AVPixelFormat(picture->format));
    const int codedWidth = settings_.output.encodedWidth, codedHeight = settings_.output.encodedHeight;
    for (int plane = 0; plane < av_pix_fmt_count_planes(AVPixelFormat(picture->format)); ++plane) {
        const bool chroma = plane == 1 || plane == 2;
        const int shiftX = chroma ? layout->log2_chroma_w : 0, shiftY = chroma ? layout->log2_chroma_h : 0;
        // Rounding up matters for odd sizes: 1919 columns have 960 chroma columns in 4:2:0, as
        // many as 1920 do, so only luma gains a column.
        const int width = AV_CEIL_RSHIFT(picture->width, shiftX), height = AV_CEIL_RSHIFT(picture->height, shiftY);
        const int toWidth = AV_CEIL_RSHIFT(codedWidth, shiftX), toHeight = AV_CEIL_RSHIFT(codedHeight, shiftY);
        int step = 0;
        for (int component = 0; component < layout->nb_components; ++component) {
            if (layout->comp[component].plane == plane) step = std::max(step, layout->comp[component].step);
        }
        uint8_t* const data = picture->data[plane];
        const ptrdiff_t stride = picture->linesize[plane];
        // Columns come before rows: the row copy below takes the full coded width, so it also
        // fills the bottom right corner from pixels written here.
        for (int y = 0; y < height && width < toWidth; ++y) {
            uint8_t* row = data + y * stride;
            for (int x = width; x < toWidth; ++x) std::memcpy(row + x * step, row + (width - 1) * step, size_t(step));
        }
        for (int y = height; y < toHeight; ++y)
            std::memcpy(data + y * stride, data + (height - 1) * stride, size_t(toWidth) * size_t(step));
    }
    // Changed only after the loop, since each plane derives its old extent from these two fields.
    picture->width = codedWidth;
    picture->height = codedHeight;
}

void EffectsEngine::drawOverlays(AVFrame* rgba, int64_t frameIndex) {
    if (overlays_.empty()) return;
    // Wraps the frame's memory without copying, so the painter writes straight into the working
    // picture.
    QImage image(rgba->data[0], rgba->width, rgba->height, rgba->linesize[0], QImage::Format_RGBA64);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double width = rgba->width, height = rgba->height;
    // Overlays are laid out on the frame as it is shown: on pixels that are not square, text and pictures are
    // drawn in the display's proportions and squeezed into the coded ones, so that they look as on the canvas.
    const VideoFormat& output = settings_.output;
    // With 1440 coded columns shown as 1920 the factor is 4/3. A box 720 coded pixels wide is then
    // laid out 960 units wide, and the painter's scale of 3/4 brings it back to 720.
    const double across =
        output.displayWidth > 0 && output.encodedWidth > 0 ? double(output.displayWidth) / output.encodedWidth : 1.0;
    const double down = output.displayHeight > 0 && output.encodedHeight > 0
                            ? double(output.displayHeight) / output.encodedHeight
                            : 1.0;
    painter.scale(1 / across, 1 / down);
    QString timecode;
    for (const auto& overlay : overlays_) {
        // Whole pixels, so that neighbouring boxes neither overlap nor leave a seam.
        const QRect pixels(
            QPoint(int(std::lround(overlay->bounds.left() * width)), int(std::lround(overlay->bounds.top() * height))),
            QPoint(int(std::lround(overlay->bounds.right() * width)) - 1,
                   int(std::lround(overlay->bounds.bottom() * height)) - 1));
        if (pixels.isEmpty()) continue;
        const QRectF box(pixels.x() * across, pixels.y() * down, pixels.width() * across, pixels.height() * down);
        if (!overlay->text) {
            drawImageOverlay(painter, box, overlay->image);
            continue;
        }
        QString text = overlay->tokenString;
        if (text.contains(kTimecodeToken)) {
            // Worked out at most once per picture, when the first overlay with the token needs it,
            // and then shared by the others.
            if (timecode.isNull()) timecode = startTimecode_->timecodeByAddingFrames(frameIndex)->timecodeString();
            text.replace(kTimecodeToken, timecode);
        }
        if (overlay->document && overlay->document->thread() != QThread::currentThread()) overlay->document.reset();
        // Font, colour and alignment are fixed at creation and the layout call takes no frame
        // size, so the text alone decides. A plain caption is laid out once per document, a
        // running timecode whenever its text changes. After a reset the remembered text is stale,
        // which the check for a missing document covers.
        if (!overlay->document || overlay->laidOutText != text) {
            if (!overlay->document) overlay->document = std::make_unique<QTextDocument>();
            setOverlayText(*overlay->document, text, overlayLayoutFont(overlay->fontName, overlay->fontSize),
                           overlay->fontColor, overlay->alignment);
            overlay->laidOutText = text;
        }
        drawTextOverlay(painter, box, overlay->backgroundColor, overlay->document.get(), height * down);
    }
}

}  // namespace XQVKTranscode
