#include "Frameworks/XQVKTranscode/XQVKPictureConverter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <vector>

#include "Frameworks/XQVK/XQVKFFmpegBridge.h"
#include "Frameworks/XQVKTranscode/XQVKPictureLayouts.h"
#include "Frameworks/XQVKTranscode/XQVKScaler.h"
#include "Platform/Dispatch.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

using namespace XQVKTranscode;

namespace {

constexpr size_t kScratchAlign = 64;

// Memory for the planes of a reordering step, kept with its scaler for the next picture of the same shape.
class Scratch {
public:
    uint8_t* get(size_t size) {
        if (size > size_) {
            // Zero-filled once (fresh pages from the system, not written): bytes the scaler reads past a row's
            // end (the odd pixel of a packed 4:2:2 pair) are the same every time, and none of another picture's.
            memory_.reset(static_cast<uint8_t*>(std::calloc(size + kScratchAlign, 1)));
            size_ = memory_ ? size : 0;
        }
        if (!memory_) return nullptr;
        return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(memory_.get()) + kScratchAlign - 1) &
                                          ~uintptr_t(kScratchAlign - 1));
    }
    size_t size() const { return size_; }
    void release() {
        memory_.reset();
        size_ = 0;
    }

private:
    struct Free {
        void operator()(uint8_t* memory) const { std::free(memory); }
    };
    std::unique_ptr<uint8_t, Free> memory_;
    size_t size_ = 0;
};

// What makes two conversions use the same scaler: the shapes, the formats, the colour and the threads.
using ScalerKey = std::array<int, 11>;

// A region of a reordered destination: its own single-threaded scaler and the cache-sized planes it scales a band
// into before reordering it.
struct RegionScaler {
    SwsPtr scaler;
    Scratch band;
};

struct CachedScaler {
    ScalerKey key{};
    SwsPtr scaler;
    Scratch sourcePlanes, destinationPlanes;
    std::vector<RegionScaler> regions;
};

// Scalers kept between calls: a scaler serves one call at a time, so a call takes one out and puts it back. Idle
// ones are few, and their reordering memory is dropped beyond a UHD float picture's, so what stays is bounded.
class ScalerCache {
public:
    std::unique_ptr<CachedScaler> take(const ScalerKey& key) {
        std::lock_guard lock(mutex_);
        for (auto it = idle_.begin(); it != idle_.end(); ++it) {
            if ((*it)->key == key) {
                std::unique_ptr<CachedScaler> found = std::move(*it);
                idle_.erase(it);
                return found;
            }
        }
        return nullptr;
    }
    void give(std::unique_ptr<CachedScaler> entry) {
        constexpr size_t kIdleScalers = 4;
        constexpr size_t kKeptScratch = size_t(64) << 20;
        if (entry->sourcePlanes.size() > kKeptScratch) entry->sourcePlanes.release();
        if (entry->destinationPlanes.size() > kKeptScratch) entry->destinationPlanes.release();
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(entry));
        if (idle_.size() > kIdleScalers) idle_.pop_front();
    }

private:
    std::mutex mutex_;
    std::deque<std::unique_ptr<CachedScaler>> idle_;
};

ScalerCache& scalerCache() {
    static ScalerCache cache;
    return cache;
}

// One side of a conversion as the scaler sees it: its format and its planes (the picture's, or those of the
// reordering step).
struct ScalerSide {
    AVPixelFormat format = AV_PIX_FMT_NONE;
    uint8_t* data[4] = {};
    int linesize[4] = {};
};

bool fail(QString* reason, const QString& text) {
    if (reason) *reason = text;
    return false;
}

// Whether the picture's planes hold the rows and row lengths of its layout at its size; the tight planes in
// `tight`, their count in `count`.
bool holdsPlanes(const XQVKPicture& picture, bool alpha, XQVKPicture::Planes& tight, int& count) {
    count = XQVKPicture::tightPlanes(picture.layout(), picture.width(), picture.height(), alpha, tight);
    if (count == 0 || picture.planeCount() < count) return false;
    for (int plane = 0; plane < count; ++plane) {
        const XQVKPicturePlane& have = picture.plane(plane);
        const XQVKPicturePlane& need = tight[size_t(plane)];
        if (!have.data || have.rowBytes < need.rowBytes || have.rows < need.rows ||
            have.rowBytes > std::numeric_limits<int>::max()) {
            return false;
        }
    }
    return true;
}

// Runs body(first, last) over the rows [0, rows) on the calling thread. The reordering and copying steps are bound
// by memory, not arithmetic: threads started for each picture cost more than they saved, four to six times the
// copy on a busy machine (bench/media_kernels).
template <typename Body>
void forRowBands(int rows, const Body& body) {
    body(0, rows);
}

// Packed floats (R, G, B[, A]) <-> FFmpeg's G, B, R[, A] planes.
template <int Channels>
void floatsToPlanes(const XQVKPicture& picture, const ScalerSide& side) {
    const XQVKPicturePlane& packed = picture.plane(0);
    forRowBands(picture.height(), [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const auto* in = reinterpret_cast<const float*>(packed.data + y * packed.rowBytes);
            float* out[Channels] = {};
            for (int plane = 0; plane < Channels; ++plane)
                out[plane] = reinterpret_cast<float*>(side.data[plane] + ptrdiff_t(y) * side.linesize[plane]);
            for (int x = 0; x < picture.width(); ++x, in += Channels) {
                out[2][x] = in[0];
                out[0][x] = in[1];
                out[1][x] = in[2];
                if constexpr (Channels == 4) out[3][x] = in[3];
            }
        }
    });
}

// Rows [first, first + rows) of the picture from the scaler's G, B, R[, A] planes, whose row 0 is the picture's row
// `first`.
template <int Channels, bool OpaqueAlpha = false>
void planesToFloats(const ScalerSide& side, XQVKPicture& picture, int first, int rows) {
    const XQVKPicturePlane& packed = picture.plane(0);
    const int width = picture.width();
    for (int row = 0; row < rows; ++row) {
        float* __restrict out = reinterpret_cast<float*>(packed.data + ptrdiff_t(first + row) * packed.rowBytes);
        const auto planeRow = [&](int plane) {
            return reinterpret_cast<const float*>(side.data[plane] + ptrdiff_t(row) * side.linesize[plane]);
        };
        const float* __restrict g = planeRow(0);
        const float* __restrict b = planeRow(1);
        const float* __restrict r = planeRow(2);
        if constexpr (Channels == 4) {
            const float* __restrict a = OpaqueAlpha ? nullptr : planeRow(3);
            int x = 0;
#if defined(__SSE2__)
            // Four pixels at a time, written past the cache: the picture is far larger than the cache and its old
            // bytes are not read first, which halves what goes over the memory bus.
            if (reinterpret_cast<uintptr_t>(out) % 16 == 0) {
                for (; x + 4 <= width; x += 4) {
                    __m128 red = _mm_loadu_ps(r + x), green = _mm_loadu_ps(g + x), blue = _mm_loadu_ps(b + x),
                           alpha = OpaqueAlpha ? _mm_set1_ps(1.0f) : _mm_loadu_ps(a + x);
                    _MM_TRANSPOSE4_PS(red, green, blue, alpha);
                    _mm_stream_ps(out + 4 * x, red);
                    _mm_stream_ps(out + 4 * x + 4, green);
                    _mm_stream_ps(out + 4 * x + 8, blue);
                    _mm_stream_ps(out + 4 * x + 12, alpha);
                }
            }
#endif
            for (; x < width; ++x) {
                out[4 * x] = r[x];
                out[4 * x + 1] = g[x];
                out[4 * x + 2] = b[x];
                out[4 * x + 3] = OpaqueAlpha ? 1.0f : a[x];
            }
        } else {
            for (int x = 0; x < width; ++x) {
                out[3 * x] = r[x];
                out[3 * x + 1] = g[x];
                out[3 * x + 2] = b[x];
            }
        }
    }
#if defined(__SSE2__)
    // The streamed rows are in memory before anyone else reads the picture.
    _mm_sfence();
#endif
}

// A, R, G, B words <-> R, G, B, A words, both big-endian: a move of whole words.
void moveAlphaWord(const uint8_t* from, ptrdiff_t fromRowBytes, uint8_t* to, ptrdiff_t toRowBytes, int width,
                   int height, bool alphaFirstIn) {
    forRowBands(height, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const uint8_t* in = from + y * fromRowBytes;
            uint8_t* out = to + y * toRowBytes;
            for (int x = 0; x < width; ++x, in += 8, out += 8) {
                if (alphaFirstIn) {
                    std::memcpy(out, in + 2, 6);
                    std::memcpy(out + 6, in, 2);
                } else {
                    std::memcpy(out + 2, in, 6);
                    std::memcpy(out, in + 6, 2);
                }
            }
        }
    });
}

// Copies rows between a picture's planes and the scaler's: each plane's rows of `bytes[plane]` bytes.
void copyRows(const XQVKPicture& picture, const ScalerSide& side, const XQVKPicture::Planes& tight, int count,
              bool intoScaler) {
    for (int plane = 0; plane < count; ++plane) {
        const XQVKPicturePlane& p = picture.plane(plane);
        const auto bytes = size_t(tight[size_t(plane)].rowBytes);
        forRowBands(int(tight[size_t(plane)].rows), [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                uint8_t* mine = p.data + y * p.rowBytes;
                uint8_t* theirs = side.data[plane] + ptrdiff_t(y) * side.linesize[plane];
                if (intoScaler) {
                    std::memcpy(theirs, mine, bytes);
                } else {
                    std::memcpy(mine, theirs, bytes);
                }
            }
        });
    }
}

// Scratch planes of the format for `rows` rows of `width` pixels: each row on a 64-byte boundary and room after each
// plane for the scaler's wide reads and writes past a row's end. False when memory ran out.
bool scratchPlanes(AVPixelFormat format, int width, int rows, Scratch& scratch, ScalerSide& side) {
    side.format = format;
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    int linesizes[4] = {};
    if (av_image_fill_linesizes(linesizes, format, width) < 0) return false;
    const int planes = av_pix_fmt_count_planes(format);
    size_t offsets[4] = {}, total = 0;
    for (int plane = 0; plane < planes; ++plane) {
        linesizes[plane] = FFALIGN(linesizes[plane], int(kScratchAlign));
        const bool chroma = (plane == 1 || plane == 2) && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB);
        const int planeRows = chroma ? AV_CEIL_RSHIFT(rows, descriptor->log2_chroma_h) : rows;
        offsets[plane] = total;
        total += size_t(linesizes[plane]) * size_t(planeRows) + kScratchAlign;
    }
    uint8_t* memory = scratch.get(total);
    if (!memory) return false;
    for (int plane = 0; plane < planes; ++plane) {
        side.data[plane] = memory + offsets[plane];
        side.linesize[plane] = linesizes[plane];
    }
    return true;
}

// Points the scaler at the picture's planes when they are laid out as FFmpeg's own, else at scratch planes of the
// scaler's format for the whole picture (filled from the picture when `fill`: copied, or put through the layout's
// reordering step). False when memory ran out.
bool prepareSide(const XQVKPicture& picture, const PictureLayout& layout, bool alpha, Scratch& scratch, bool fill,
                 ScalerSide& side) {
    side.format = alpha ? layout.alphaFormat : layout.format;
    if (layout.reorder == PictureReorder::none && picture.isLaidOutForScaler()) {
        for (int plane = 0; plane < picture.planeCount() && plane < 4; ++plane) {
            side.data[plane] = picture.plane(plane).data;
            side.linesize[plane] = int(picture.plane(plane).rowBytes);
        }
        return true;
    }
    if (!scratchPlanes(side.format, picture.width(), picture.height(), scratch, side)) return false;
    if (!fill) return true;
    switch (layout.reorder) {
        case PictureReorder::floatRGBA:
            floatsToPlanes<4>(picture, side);
            break;
        case PictureReorder::floatRGB:
            floatsToPlanes<3>(picture, side);
            break;
        case PictureReorder::bigEndianARGB16:
            moveAlphaWord(picture.plane(0).data, picture.plane(0).rowBytes, side.data[0], side.linesize[0],
                          picture.width(), picture.height(), true);
            break;
        case PictureReorder::none: {
            XQVKPicture::Planes tight;
            const int count =
                XQVKPicture::tightPlanes(picture.layout(), picture.width(), picture.height(), alpha, tight);
            copyRows(picture, side, tight, count, true);
            break;
        }
    }
    return true;
}

// Brings the scaler's result into the picture where it went to scratch planes of the whole picture.
void finishSide(const ScalerSide& side, bool alpha, XQVKPicture& picture) {
    if (picture.isLaidOutForScaler()) return;
    XQVKPicture::Planes tight;
    const int count = XQVKPicture::tightPlanes(picture.layout(), picture.width(), picture.height(), alpha, tight);
    copyRows(picture, side, tight, count, false);
}

// The scaler's format for float RGBA from a picture without alpha: the colour planes only. FFmpeg's scaler fills the
// alpha plane of such a picture with 1.0 after the colours, which the reordering writes as it goes.
constexpr AVPixelFormat kOpaqueFloatFormat = AV_PIX_FMT_GBRPF32LE;

// Reorders rows [first, first + rows) of the picture from a band of the scaler's planes (its row 0 the picture's
// row `first`).
void reorderBand(const ScalerSide& band, const PictureLayout& layout, XQVKPicture& picture, int first, int rows) {
    switch (layout.reorder) {
        case PictureReorder::floatRGBA:
            if (band.format == kOpaqueFloatFormat) {
                planesToFloats<4, true>(band, picture, first, rows);
            } else {
                planesToFloats<4>(band, picture, first, rows);
            }
            break;
        case PictureReorder::floatRGB:
            planesToFloats<3>(band, picture, first, rows);
            break;
        case PictureReorder::bigEndianARGB16:
            moveAlphaWord(band.data[0], band.linesize[0], picture.plane(0).data + first * picture.plane(0).rowBytes,
                          picture.plane(0).rowBytes, picture.width(), rows, false);
            break;
        case PictureReorder::none:
            break;
    }
}

// The scaler writes into and reads from frames (its threaded road takes frames only): frames over the planes,
// whose buffers free nothing.
FramePtr frameOver(const ScalerSide& side, int width, int height, bool readOnly) {
    FramePtr frame = makeFrame();
    if (!frame) return nullptr;
    frame->buf[0] = av_buffer_create(
        side.data[0], 1, [](void*, uint8_t*) {}, nullptr, readOnly ? AV_BUFFER_FLAG_READONLY : 0);
    if (!frame->buf[0]) return nullptr;
    frame->format = side.format;
    frame->width = width;
    frame->height = height;
    for (int plane = 0; plane < 4; ++plane) {
        frame->data[plane] = side.data[plane];
        frame->linesize[plane] = side.linesize[plane];
    }
    frame->extended_data = frame->data;
    return frame;
}

// FFmpeg's same-size road from packed 4:2:2 to 4:2:0 writes a chroma row for each pair of rows only, so the last
// chroma row of a picture of odd height stays unwritten: it gets the chroma of the last row, as the 4:2:0 layouts
// keep it for a row without a partner.
void completeChromaOfLastRow(const ScalerSide& in, const ScalerSide& out, int sourceWidth, int sourceHeight, int width,
                             int height) {
    if (in.format != AV_PIX_FMT_UYVY422 || out.format != AV_PIX_FMT_YUV420P || height % 2 == 0 ||
        sourceWidth != width || sourceHeight != height) {
        return;
    }
    const uint8_t* pairs = in.data[0] + ptrdiff_t(height - 1) * in.linesize[0];
    uint8_t* cb = out.data[1] + ptrdiff_t(height / 2) * out.linesize[1];
    uint8_t* cr = out.data[2] + ptrdiff_t(height / 2) * out.linesize[2];
    for (int x = 0; x < (width + 1) / 2; ++x) {
        cb[x] = pairs[4 * x];
        cr[x] = pairs[4 * x + 2];
    }
}

// Rows a thread scales and reorders at once: a band of float RGBA 1080p rows is 64 × 30 kB, within the processor's
// outer cache. The scaler starts each band afresh, scaling again the source rows its vertical filter shares with the
// band before (three chroma rows of 4:2:0 for bicubic): with bands of 16 rows that was a tenth of a one-core
// conversion's time.
constexpr int kRowsPerBand = 64;

// Runs body(index) for each index in [0, count), on the calling thread and up to count - 1 helpers at once, blocks of
// the program's worker pool (long-lived threads, not started for each picture). Each index runs once, on whichever
// thread takes it first: the caller takes indices too and only then waits for the ones a helper has begun, so a call
// finishes even when no worker is free.
template <typename Body>
void forEachRegion(int count, const Body& body) {
    struct State {
        std::atomic<int> next{0};
        std::mutex mutex;
        std::condition_variable finished;
        int running = 0;
    };
    const auto state = std::make_shared<State>();
    const auto work = [state, count, &body] {
        for (;;) {
            {
                std::lock_guard lock(state->mutex);
                if (state->next.load() >= count) return;
                ++state->running;
            }
            const int index = state->next.fetch_add(1);
            if (index < count) body(index);
            std::lock_guard lock(state->mutex);
            if (--state->running == 0) state->finished.notify_all();
        }
    };
    // Helpers starting after the last index was taken find nothing left and never touch `body`.
    for (int helper = 1; helper < count; ++helper) Platform::DispatchQueue::global()->async(work);
    work();
    std::unique_lock lock(state->mutex);
    state->finished.wait(lock, [&] { return state->running == 0; });
}

// Scales into a destination of a reordered layout: the destination's rows are cut into one region a thread, and each
// thread scales its region a band at a time into scratch planes small enough to stay in its processor's cache and
// reorders the band into the picture while it is there. Whole-picture planes (33 MB for a 1080p float picture) would
// go out to memory and be read back, and reordering on one thread what four scaled leaves three idle for a quarter of
// the picture. Each region has its own single-threaded scaler of the same set-up, so its rows are the ones FFmpeg's
// own slice threads would give. A band is a frame of its own over the scratch, shifted so that the band's first row
// lands on the scratch's first. FFmpeg's result, or 0.
int scaleInRegions(const ScalerSetup& setup, std::vector<RegionScaler>& regions, const AVFrame& in,
                   const PictureLayout& layout, XQVKPicture& destination) {
    const int height = destination.height();
    const int count = int(regions.size());
    for (RegionScaler& region : regions) {
        if (!region.scaler) region.scaler = makeScaler(setup);
        if (!region.scaler) return AVERROR(EINVAL);
    }
    // Regions start on a row the scaler can start a slice on.
    const int align = int(std::max(1u, sws_receive_slice_alignment(regions.front().scaler.get())));
    const int regionRows = FFALIGN((height + count - 1) / count, align);
    std::atomic<int> failure{0};
    forEachRegion(count, [&](int index) {
        RegionScaler& region = regions[size_t(index)];
        const int begin = std::min(height, index * regionRows), end = std::min(height, begin + regionRows);
        const int bandRows = std::min(end - begin, FFALIGN(kRowsPerBand, align));
        if (bandRows <= 0) return;
        ScalerSide band;
        if (!scratchPlanes(setup.targetFormat, destination.width(), bandRows, region.band, band)) {
            failure = AVERROR(ENOMEM);
            return;
        }
        for (int first = begin; first < end && failure.load() == 0; first += bandRows) {
            const int rows = std::min(bandRows, end - first);
            ScalerSide shifted = band;
            for (int plane = 0; plane < 4 && band.data[plane]; ++plane)
                shifted.data[plane] = band.data[plane] - ptrdiff_t(first) * band.linesize[plane];
            FramePtr out = frameOver(shifted, destination.width(), height, false);
            if (!out) {
                failure = AVERROR(ENOMEM);
                return;
            }
            int result = sws_frame_start(region.scaler.get(), out.get(), &in);
            if (result >= 0) result = sws_send_slice(region.scaler.get(), 0, unsigned(in.height));
            if (result >= 0) result = sws_receive_slice(region.scaler.get(), unsigned(first), unsigned(rows));
            sws_frame_end(region.scaler.get());
            if (result < 0) {
                failure = result;
                return;
            }
            reorderBand(band, layout, destination, first, rows);
        }
    });
    return failure.load();
}

int rangeCode(XQVKCodingRange range) { return range == XQVKCodingRange::full ? 2 : 1; }

}  // namespace

bool XQVKPictureConverter::convert(const XQVKPicture& source, XQVKPicture& destination, int threads, QString* reason) {
    XQVKConfigureFFmpegLogging();
    const PictureLayout* from = pictureLayout(source.layout());
    const PictureLayout* to = pictureLayout(destination.layout());
    if (!from || !to) {
        return fail(reason, QStringLiteral("The picture layout '%1' is not one the converter knows.")
                                .arg(NSStringFromFourCC(from ? destination.layout() : source.layout())));
    }
    const bool sourceEmpty = source.width() < 1 || source.height() < 1;
    const bool destinationEmpty = destination.width() < 1 || destination.height() < 1;
    if (sourceEmpty || destinationEmpty) {
        return sourceEmpty == destinationEmpty ||
               fail(reason, QStringLiteral("A picture without pixels cannot be converted into one with pixels."));
    }
    // An alpha plane is read and written where the layout has one and the picture carries it.
    const bool sourceAlpha = from->alphaFormat != AV_PIX_FMT_NONE && source.planeCount() == 4;
    const bool destinationAlpha = to->alphaFormat != AV_PIX_FMT_NONE && destination.planeCount() == 4;
    XQVKPicture::Planes tight;
    int count = 0;
    if (!holdsPlanes(source, sourceAlpha, tight, count) || !holdsPlanes(destination, destinationAlpha, tight, count)) {
        return fail(reason, QStringLiteral("A picture's planes are smaller than its layout and size need."));
    }
    threads = std::clamp(threads, 1, 16);
    // Float RGBA from a picture without alpha takes three planes from the scaler, unless the picture is in them
    // already: the scaler copies such planes as they are, where its road to four planes rounds them as it rounds any
    // other source.
    const AVPixelFormat sourceScalerFormat = sourceAlpha ? from->alphaFormat : from->format;
    const AVPixFmtDescriptor* sourceDescriptor = av_pix_fmt_desc_get(sourceScalerFormat);
    const bool opaqueFloat = to->reorder == PictureReorder::floatRGBA && sourceDescriptor &&
                             !(sourceDescriptor->flags & AV_PIX_FMT_FLAG_ALPHA) &&
                             sourceScalerFormat != kOpaqueFloatFormat;
    const XQVKPictureColor& sourceColor = source.color();
    const XQVKPictureColor& destinationColor = destination.color();
    const ScalerKey key{source.width(),
                        source.height(),
                        int(sourceAlpha ? from->alphaFormat : from->format),
                        destination.width(),
                        destination.height(),
                        int(opaqueFloat        ? kOpaqueFloatFormat
                            : destinationAlpha ? to->alphaFormat
                                               : to->format),
                        sourceColor.matrix,
                        rangeCode(sourceColor.range),
                        destinationColor.matrix,
                        rangeCode(destinationColor.range),
                        threads};
    const bool reordered = to->reorder != PictureReorder::none;
    const auto sourceFormat = AVPixelFormat(key[2]), destinationFormat = AVPixelFormat(key[5]);
    // A reordered destination is cut into regions, each with a single-threaded scaler of its own.
    const ScalerSetup setup{source.width(),
                            source.height(),
                            sourceFormat,
                            destination.width(),
                            destination.height(),
                            destinationFormat,
                            key[6],
                            key[7],
                            key[8],
                            key[9],
                            destination.height(),
                            sameChromaLayout(sourceFormat, destinationFormat),
                            reordered ? 1 : threads};
    std::unique_ptr<CachedScaler> entry = scalerCache().take(key);
    if (!entry) {
        entry = std::make_unique<CachedScaler>();
        entry->key = key;
        if (reordered) {
            // A region a thread, of at least a band's rows; each region's scaler is made when first used.
            entry->regions.resize(size_t(std::clamp(destination.height() / kRowsPerBand, 1, threads)));
            entry->regions.front().scaler = makeScaler(setup);
            if (!entry->regions.front().scaler)
                return fail(reason, QStringLiteral("The scaler refused the pictures' shapes."));
        } else {
            entry->scaler = makeScaler(setup);
            if (!entry->scaler) return fail(reason, QStringLiteral("The scaler refused the pictures' shapes."));
        }
    }
    ScalerSide in;
    if (!prepareSide(source, *from, sourceAlpha, entry->sourcePlanes, true, in))
        return fail(reason, QStringLiteral("Out of memory."));
    FramePtr inFrame = frameOver(in, source.width(), source.height(), true);
    if (!inFrame) return fail(reason, QStringLiteral("Out of memory."));
    XQVKClearFFmpegMessage();
    if (reordered) {
        const int result = scaleInRegions(setup, entry->regions, *inFrame, *to, destination);
        if (result < 0) return fail(reason, XQVKFFmpegErrorText(result));
    } else {
        ScalerSide out;
        if (!prepareSide(destination, *to, destinationAlpha, entry->destinationPlanes, false, out))
            return fail(reason, QStringLiteral("Out of memory."));
        FramePtr outFrame = frameOver(out, destination.width(), destination.height(), false);
        if (!outFrame) return fail(reason, QStringLiteral("Out of memory."));
        const int result = sws_scale_frame(entry->scaler.get(), outFrame.get(), inFrame.get());
        if (result < 0) return fail(reason, XQVKFFmpegErrorText(result));
        completeChromaOfLastRow(in, out, source.width(), source.height(), destination.width(), destination.height());
        finishSide(out, destinationAlpha, destination);
    }
    scalerCache().give(std::move(entry));
    return true;
}
