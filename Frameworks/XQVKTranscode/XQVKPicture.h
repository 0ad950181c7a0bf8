// An uncompressed picture as the kit hands it to the media kit and takes it back: up to four planes of pixel rows in
// one of the kit's layouts, its size, its colour and its timing. It stands for the platform's pixel buffer. The
// planes are the picture's own memory or memory someone else keeps (a decoder's frame, a sample), which the
// picture holds on to, so a decoded picture is read where the decoder put it. Not synchronised: one thread at a
// time uses a picture.
//
// Layouts are four-character codes, each one of FFmpeg's pixel formats (the table is in the kit, once):
// "2vuy" uyvy422, the number 32 argb, "BGRA" bgra, "RGBA" rgba, "y416" ayuv64le, "l64r" rgba64le, "l48r" rgb48le,
// "y420" yuv420p, "xxx4" yuv422p, "p410" yuv420p10le, "p210" yuv422p10le, "xx88" yuv444p10le (yuva444p10le with
// a fourth, alpha plane), and three FFmpeg has no packed form of: "RGfA" float RGBA and "fffr" float RGB (R, G,
// B, A in that order, 32-bit floats) and "b64a" big-endian 16-bit ARGB.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "Frameworks/XQVK/XQVKFourCC.h"
#include "Frameworks/XQVK/XQVKMediaDescription.h"
#include "Frameworks/XQVK/XQVKSampleData.h"

// One plane: `rows` rows of `rowBytes` bytes from `data` (rows of 4:2:0 chroma planes: half the picture's,
// rounded up).
struct XQVKPicturePlane {
    uint8_t* data = nullptr;
    int64_t rowBytes = 0;
    int64_t rows = 0;

    int64_t size() const { return rowBytes * rows; }
};

// Colour codes: H.273 code points and the kit's camera codes (2 unspecified).
struct XQVKPictureColor {
    int32_t primaries = kXQVKColorUnspecified;
    int32_t transfer = kXQVKColorUnspecified;
    int32_t matrix = kXQVKColorUnspecified;
    XQVKCodingRange range = XQVKCodingRange::unknown;
};

// When the picture is shown and for how long, in units of timeScale per second.
struct XQVKPictureTiming {
    int64_t pts = kXQVKNoTimestamp;
    int64_t duration = 0;
    int32_t timeScale = 0;
};

class XQVKPicture {
public:
    static constexpr int kMaximumPlanes = 4;
    using Planes = std::array<XQVKPicturePlane, kMaximumPlanes>;

    // Whether the code is one of the layouts above.
    static bool isKnownLayout(FourCharCode layout);
    // Whether a picture of the layout may have an alpha plane besides its colour planes ("xx88").
    static bool layoutHasAlphaPlane(FourCharCode layout);
    // The planes of a tightly packed picture of the layout and size (rowBytes and rows; no memory): its colour
    // planes, and the alpha plane when asked for and the layout has one. Zero planes when the layout is unknown or
    // a side is not above 0 or too large for FFmpeg's pictures.
    static int tightPlanes(FourCharCode layout, int width, int height, bool alpha, Planes& planes);

    // A zero-filled picture of its own memory, each row starting on a 64-byte boundary as a decoder's do; null when
    // tightPlanes gives none.
    static std::shared_ptr<XQVKPicture> pictureWithLayout(FourCharCode layout, int width, int height,
                                                          bool alpha = false);

    // A picture over planes of someone else's: `owner` keeps their memory valid for as long as the picture (or a
    // copy of it) lives; a null owner leaves that to the caller. A read-only picture copies its planes into memory
    // of its own before they are written (makeWritable).
    XQVKPicture(FourCharCode layout, int width, int height, int planeCount, const Planes& planes,
                std::shared_ptr<const void> owner, bool readOnly);

    FourCharCode layout() const { return layout_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int planeCount() const { return planeCount_; }
    // Plane 0 to 3; an absent plane has no memory.
    const XQVKPicturePlane& plane(int index) const { return planes_[size_t(index)]; }
    const Planes& planes() const { return planes_; }
    bool isPlanar() const { return planeCount_ > 1; }
    // The start of plane 0, and its row length: the picture as a whole, as a planar buffer reports itself.
    uint8_t* baseAddress() const { return planes_[0].data; }
    int64_t bytesPerRow() const { return planes_[0].rowBytes; }
    // The bytes of all planes together.
    int64_t dataSize() const;

    const XQVKPictureColor& color() const { return color_; }
    void setColor(const XQVKPictureColor& color) { color_ = color; }
    const XQVKPictureTiming& timing() const { return timing_; }
    void setTiming(const XQVKPictureTiming& timing) { timing_ = timing; }

    // Whether the planes are shared with someone who may still read them (a decoder's reference pictures).
    bool isReadOnly() const { return readOnly_; }
    // Whether the planes are laid out as FFmpeg lays out its own pictures: each plane and row starting on a 64-byte
    // boundary, and room after each plane's last row for the wide reads and writes of FFmpeg's SIMD code, which
    // crosses a row's end. The kit's own pictures and decoded ones are; others are scaled through a copy.
    bool isLaidOutForScaler() const { return laidOutForScaler_; }
    void setLaidOutForScaler(bool laidOut) { laidOutForScaler_ = laidOut; }
    // Makes the planes the picture's own before anyone writes them: read-only memory is copied once, row by row,
    // into memory of the picture's own. False when memory ran out (the picture is unchanged).
    bool makeWritable();

    // The base-address lock of the platform's buffers: every access locks before it hands out memory and unlocks
    // with the same flag before it returns. Nothing else waits on it; the counts show that locks are paired.
    void lockBaseAddress(bool readOnly) { ++locks_[readOnly ? 1 : 0]; }
    void unlockBaseAddress(bool readOnly);
    int lockCount(bool readOnly) const { return locks_[readOnly ? 1 : 0]; }

private:
    FourCharCode layout_;
    int width_, height_;
    int planeCount_;
    Planes planes_{};
    std::shared_ptr<const void> owner_;
    bool readOnly_;
    bool laidOutForScaler_ = false;
    XQVKPictureColor color_;
    XQVKPictureTiming timing_;
    int locks_[2] = {0, 0};
};

using XQVKPicturePtr = std::shared_ptr<XQVKPicture>;
