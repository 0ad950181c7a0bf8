/*
 * Ties picture codes to FFmpeg pixel formats through one table and builds pictures over plane
 * memory. A picture comes about in two ways: pictureOfFrame wraps a decoder's frame without
 * copying and marks it read-only, while pictureWithLayout sizes its planes with tightPlanes, pads
 * them and allocates zeroed memory. makeWritable turns the first kind into the second by copying
 * the planes. Planes are raw pointers, so they stay valid as long as the owner stored beside them
 * does.
 */
#include "Frameworks/XQVKTranscode/XQVKPicture.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Frameworks/XQVKTranscode/XQVKPictureLayouts.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace XQVKTranscode {

namespace {

// The format is the one the scaler works in; for a reordered layout it does not describe the
// picture's own bytes. The last number is then the size of a packed pixel, such as 16 for four
// 32-bit floats, and is 0 where FFmpeg computes the row length itself.
constexpr PictureLayout kLayouts[] = {
    {XQVKFourCC("2vuy"), AV_PIX_FMT_UYVY422, AV_PIX_FMT_NONE, PictureReorder::none, 0},
    {32, AV_PIX_FMT_ARGB, AV_PIX_FMT_NONE, PictureReorder::none, 0},
    {XQVKFourCC("BGRA"), AV_PIX_FMT_BGRA, AV_PIX_FMT_NONE, PictureReorder::none, 0},
    {XQVKFourCC("RGBA"), AV_PIX_FMT_RGBA, AV_PIX_FMT_NONE, PictureReorder::none, 0},
    {XQVKFourCC("y416"), AV_PIX_FMT_AYUV64LE, AV_PIX_FMT_NONE, PictureReorder::none, 0},
    {XQVKFourCC("l64r"), AV_PIX_FMT_RGBA64LE, AV_PIX_FMT_NONE, PictureReorder::none, 0},
    {XQVKFourCC("l48r"), AV_PIX_FMT_RGB48LE, AV_PIX_FMT_NONE, PictureReorder::none, 0},
    {XQVKFourCC("y420"), AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE, PictureReorder::none, 0},
    {XQVKFourCC("xxx4"), AV_PIX_FMT_YUV422P, AV_PIX_FMT_NONE, PictureReorder::none, 0},
    {XQVKFourCC("p410"), AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_NONE, PictureReorder::none, 0},
    {XQVKFourCC("p210"), AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_NONE, PictureReorder::none, 0},
    {XQVKFourCC("xx88"), AV_PIX_FMT_YUV444P10LE, AV_PIX_FMT_YUVA444P10LE, PictureReorder::none, 0},
    {XQVKFourCC("RGfA"), AV_PIX_FMT_GBRAPF32LE, AV_PIX_FMT_NONE, PictureReorder::floatRGBA, 16},
    {XQVKFourCC("fffr"), AV_PIX_FMT_GBRPF32LE, AV_PIX_FMT_NONE, PictureReorder::floatRGB, 12},
    {XQVKFourCC("b64a"), AV_PIX_FMT_RGBA64BE, AV_PIX_FMT_NONE, PictureReorder::bigEndianARGB16, 8},
};

// Room after each plane of the kit's own pictures, for the SIMD reads past a row's end of scalers and encoders.
constexpr int64_t kPlaneAlign = 64;

// FFmpeg's own limit on a picture's size (av_image_check_size's test, which would log a line for each refusal):
// 8 bytes a pixel and 128 rows of margin stay below 2^31 bytes.
bool fitsFFmpegPicture(int width, int height) {
    if (width < 1 || height < 1) return false;
    // Worked out in 64 bits: 1920×1080 gives 16384 × 1208, about 20 million, and passes;
    // 16384×16384 gives 132096 × 16512, about 2.18 billion, and is refused.
    const int64_t stride = int64_t(width) * 8 + 128 * 8;
    // The stride is tested first so that the product cannot overflow 64 bits for a huge width and
    // height.
    return stride < INT_MAX && stride * (int64_t(height) + 128) < INT_MAX;
}

// Rounds up to a multiple of 64: 0 stays 0, 1 becomes 64, 64 stays, 65 becomes 128.
int64_t planeAligned(int64_t value) { return (value + kPlaneAlign - 1) / kPlaneAlign * kPlaneAlign; }

// Memory of the picture's own: zero-filled, its start on a 64-byte boundary. Null when memory ran out.
std::shared_ptr<uint8_t> allocatePlanes(int64_t size) {
    // The 64 extra bytes pay for moving the start up by at most 63, so the full size still fits
    // behind it.
    void* memory = std::calloc(size_t(size + kPlaneAlign), 1);
    if (!memory) return nullptr;
    auto* start = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(memory) + kPlaneAlign - 1) &
                                             ~uintptr_t(kPlaneAlign - 1));
    // The aliasing constructor: the pointer is the aligned start, the memory freed is the allocation.
    return std::shared_ptr<uint8_t>(std::shared_ptr<void>(memory, std::free), start);
}

}  // namespace

// The result points into the static table: it stays valid for the whole run and is not the
// caller's to free.
const PictureLayout* pictureLayout(FourCharCode code) {
    for (const PictureLayout& layout : kLayouts) {
        if (layout.code == code) return &layout;
    }
    return nullptr;
}

const PictureLayout* pictureLayoutOfFormat(AVPixelFormat format) {
    // The J formats have the same planes as the plain ones and differ in range alone. That
    // difference is lost here, so pictureOfFrame sets the full range itself.
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
            format = AV_PIX_FMT_YUV420P;
            break;
        case AV_PIX_FMT_YUVJ422P:
            format = AV_PIX_FMT_YUV422P;
            break;
        default:
            break;
    }
    for (const PictureLayout& layout : kLayouts) {
        // A reordered layout's bytes are not its scaler format's: no decoder writes them.
        if (layout.reorder == PictureReorder::none && (layout.format == format || layout.alphaFormat == format))
            return &layout;
    }
    return nullptr;
}

// Takes the frame over: when null is returned, the frame is freed with the parameter.
XQVKPicturePtr pictureOfFrame(FramePtr frame, const XQVKPictureColor& color, const XQVKPictureTiming& timing) {
    if (!frame) return nullptr;
    const auto format = AVPixelFormat(frame->format);
    const PictureLayout* layout = pictureLayoutOfFormat(format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    if (!layout || !descriptor || frame->width < 1 || frame->height < 1) return nullptr;
    const int planeCount = av_pix_fmt_count_planes(format);
    XQVKPicture::Planes planes{};
    for (int plane = 0; plane < planeCount && plane < XQVKPicture::kMaximumPlanes; ++plane) {
        // A picture upside down in memory (a negative line size) is no layout of the kit's.
        if (!frame->data[plane] || frame->linesize[plane] <= 0) return nullptr;
        // Planes 1 and 2 have fewer rows only when they hold chroma; in planar RGB they are
        // full-height colours. With 4:2:0, 1080 rows give 540 and 1081 give 541.
        const bool chroma = (plane == 1 || plane == 2) && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB);
        planes[size_t(plane)] = {frame->data[plane], frame->linesize[plane],
                                 chroma ? AV_CEIL_RSHIFT(frame->height, descriptor->log2_chroma_h) : frame->height};
    }
    XQVKPictureColor pictureColor = color;
    // Tests the frame's own format, since the layout no longer tells the two apart, and overrides
    // the range the caller passed.
    if (format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P) pictureColor.range = XQVKCodingRange::full;
    // Read before release() below, which leaves the frame pointer null.
    const int width = frame->width, height = frame->height;
    std::shared_ptr<const void> owner(frame.release(), [](const void* held) {
        auto* decoded = static_cast<AVFrame*>(const_cast<void*>(held));
        av_frame_free(&decoded);
    });
    auto picture =
        std::make_shared<XQVKPicture>(layout->code, width, height, planeCount, planes, std::move(owner), true);
    picture->setColor(pictureColor);
    picture->setTiming(timing);
    // The decoders' buffers are FFmpeg's own layout: aligned planes and rows, room after each plane.
    bool aligned = true;
    // One plane or row length off the 64-byte grid is enough to clear the flag, and the converter
    // then copies the picture into scratch planes first.
    for (int plane = 0; plane < planeCount; ++plane) {
        aligned = aligned && reinterpret_cast<uintptr_t>(planes[size_t(plane)].data) % kPlaneAlign == 0 &&
                  planes[size_t(plane)].rowBytes % kPlaneAlign == 0;
    }
    picture->setLaidOutForScaler(aligned);
    return picture;
}

}  // namespace XQVKTranscode

using XQVKTranscode::pictureLayout;

bool XQVKPicture::isKnownLayout(FourCharCode layout) { return pictureLayout(layout) != nullptr; }

// Concerns a separate plane: "BGRA" answers false although each of its pixels carries alpha.
bool XQVKPicture::layoutHasAlphaPlane(FourCharCode layout) {
    const auto* entry = pictureLayout(layout);
    return entry && entry->alphaFormat != AV_PIX_FMT_NONE;
}

// On failure the count is 0. For "y420" at 1921×1081 the planes are 1921×1081, 961×541 and 961×541
// bytes by rows.
int XQVKPicture::tightPlanes(FourCharCode layout, int width, int height, bool alpha, Planes& planes) {
    planes = {};
    const auto* entry = pictureLayout(layout);
    if (!entry || !XQVKTranscode::fitsFFmpegPicture(width, height)) return 0;
    // Must come before the FFmpeg path, whose format for the float layouts is planar: "fffr" is
    // one plane here, 1920 pixels making rows of 23040 bytes, not three planes.
    if (entry->reorder != XQVKTranscode::PictureReorder::none) {
        planes[0] = {nullptr, int64_t(width) * entry->packedBytesPerPixel, height};
        return 1;
    }
    // Asking for alpha where the layout has no such plane is no error; the colour planes are
    // returned.
    const AVPixelFormat format = alpha && entry->alphaFormat != AV_PIX_FMT_NONE ? entry->alphaFormat : entry->format;
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    int linesizes[4] = {};
    if (!descriptor || av_image_fill_linesizes(linesizes, format, width) < 0) return 0;
    const int count = av_pix_fmt_count_planes(format);
    for (int plane = 0; plane < count; ++plane) {
        const bool chroma = (plane == 1 || plane == 2) && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB);
        planes[size_t(plane)] = {nullptr, linesizes[plane],
                                 chroma ? AV_CEIL_RSHIFT(height, descriptor->log2_chroma_h) : height};
    }
    return count;
}

std::shared_ptr<XQVKPicture> XQVKPicture::pictureWithLayout(FourCharCode layout, int width, int height, bool alpha) {
    Planes planes;
    const int count = tightPlanes(layout, width, height, alpha, planes);
    if (count == 0) return nullptr;
    int64_t total = 0;
    for (int plane = 0; plane < count; ++plane) {
        // Padding the row first makes the plane's size a multiple of 64 too: a "BGRA" row of 1000
        // pixels grows from 4000 to 4032 bytes.
        planes[size_t(plane)].rowBytes = XQVKTranscode::planeAligned(planes[size_t(plane)].rowBytes);
        total += XQVKTranscode::planeAligned(planes[size_t(plane)].size()) + XQVKTranscode::kPlaneAlign;
    }
    std::shared_ptr<uint8_t> memory = XQVKTranscode::allocatePlanes(total);
    if (!memory) return nullptr;
    int64_t offset = 0;
    // Offsets must grow by the same sum as the total above, or the last plane would run past the
    // allocation. For "y420" at 1920×1080 the planes start at 0, 2073664 and 2592128.
    for (int plane = 0; plane < count; ++plane) {
        planes[size_t(plane)].data = memory.get() + offset;
        offset += XQVKTranscode::planeAligned(planes[size_t(plane)].size()) + XQVKTranscode::kPlaneAlign;
    }
    auto picture = std::make_shared<XQVKPicture>(layout, width, height, count, planes, std::move(memory), false);
    picture->setLaidOutForScaler(true);
    return picture;
}

// Copies the plane descriptions, not the pixels, and does not check them against the layout and
// size; the flag for the scaler starts out false, so whoever knows the planes are aligned sets it
// afterwards.
XQVKPicture::XQVKPicture(FourCharCode layout, int width, int height, int planeCount, const Planes& planes,
                         std::shared_ptr<const void> owner, bool readOnly)
    : layout_(layout),
      width_(width),
      height_(height),
      planeCount_(std::clamp(planeCount, 0, kMaximumPlanes)),
      owner_(std::move(owner)),
      readOnly_(readOnly) {
    for (int plane = 0; plane < planeCount_; ++plane) planes_[size_t(plane)] = planes[size_t(plane)];
}

// Counts row padding but not the gaps between planes, so it can be less than what was allocated.
int64_t XQVKPicture::dataSize() const {
    int64_t total = 0;
    for (int plane = 0; plane < planeCount_; ++plane) total += planes_[size_t(plane)].size();
    return total;
}

// Pointers taken from the picture earlier must be fetched again after a copy, as the planes move.
// The scaler flag stays right: row lengths are kept and each new plane starts on a 64-byte
// boundary with room behind it.
bool XQVKPicture::makeWritable() {
    if (!readOnly_) return true;
    int64_t total = 0;
    for (int plane = 0; plane < planeCount_; ++plane)
        total += XQVKTranscode::planeAligned(planes_[size_t(plane)].size()) + XQVKTranscode::kPlaneAlign;
    std::shared_ptr<uint8_t> memory = XQVKTranscode::allocatePlanes(total);
    if (!memory) return false;
    // The row lengths stay: whoever described the planes keeps describing them rightly.
    int64_t offset = 0;
    for (int plane = 0; plane < planeCount_; ++plane) {
        XQVKPicturePlane& p = planes_[size_t(plane)];
        // A plane without memory has nothing to copy and becomes zero-filled.
        if (p.data) std::memcpy(memory.get() + offset, p.data, size_t(p.size()));
        p.data = memory.get() + offset;
        offset += XQVKTranscode::planeAligned(p.size()) + XQVKTranscode::kPlaneAlign;
    }
    // Comes after the copying, because dropping the old owner may free the memory the planes were
    // read from.
    owner_ = std::move(memory);
    readOnly_ = false;
    return true;
}

// Read-only and writing locks are counted apart, so unlocking with the other flag leaves the first
// count standing. An unlock without a lock is ignored and the count stays at 0.
void XQVKPicture::unlockBaseAddress(bool readOnly) {
    int& count = locks_[readOnly ? 1 : 0];
    if (count > 0) --count;
}
