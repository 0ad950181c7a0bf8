/*
 * Finds the bit rate in megabits per second for a DNx codec at a given raster and frame rate. The
 * codec code, helped by bit depth and 4:4:4 for the generic codes, is first reduced to a quality
 * level. DNxHR rates are then calculated from pixels per second, while DNxHD rates are read from a
 * fixed table for each raster. Zero means unsupported on both paths.
 */
#include "Frameworks/XQVK/XQVKDNXFormatMatrix.h"

#include <array>
#include <cmath>

#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"

namespace {

// The order is also the column order of both rate tables and of kDNxHRBitsPerPixel, so a new or
// moved level has to change all three.
enum Level { kLow = 0, kMedium, kHigh, kHigh10, k444, kLevelCount };

struct Row {
    FourCharCode rate;
    std::array<int32_t, kLevelCount> rates;
};

// A zero entry marks a level that does not exist at that rate: the low level stops at 30 frames a
// second, and the interlaced rates have no 4:4:4.
constexpr std::array<Row, 10> k1080{{
    {kXQVKFrameRate23_976, {36, 115, 175, 175, 350}},
    {kXQVKFrameRate24, {36, 115, 175, 175, 350}},
    {kXQVKFrameRate25, {36, 120, 185, 185, 365}},
    {kXQVKFrameRate29_97, {45, 145, 220, 220, 440}},
    {kXQVKFrameRate30, {45, 145, 220, 220, 440}},
    {kXQVKFrameRate50i, {0, 120, 185, 185, 0}},
    {kXQVKFrameRate60i, {0, 145, 220, 220, 0}},
    {kXQVKFrameRate50, {0, 240, 365, 365, 730}},
    {kXQVKFrameRate59_94, {0, 290, 440, 440, 880}},
    {kXQVKFrameRate60, {0, 290, 440, 440, 880}},
}};

constexpr std::array<Row, 8> k720{{
    {kXQVKFrameRate23_976, {0, 60, 90, 90, 0}},
    {kXQVKFrameRate24, {0, 60, 90, 90, 0}},
    {kXQVKFrameRate25, {0, 60, 90, 90, 0}},
    {kXQVKFrameRate29_97, {0, 75, 110, 110, 0}},
    {kXQVKFrameRate30, {0, 75, 110, 110, 0}},
    {kXQVKFrameRate50, {0, 120, 180, 180, 0}},
    {kXQVKFrameRate59_94, {0, 145, 220, 220, 0}},
    {kXQVKFrameRate60, {0, 145, 220, 220, 0}},
}};

template <size_t N>
int32_t lookUp(const std::array<Row, N>& table, FourCharCode rate, Level level) {
    // An unlisted rate falls through to 0, the same answer as a zero entry. The level indexes the
    // row unchecked, so callers must rule out -1 first.
    for (const Row& row : table) {
        if (row.rate == rate) return row.rates[level];
    }
    return 0;
}

int levelOf(FourCharCode codec, int32_t bitDepth, bool is444) {
    switch (codec) {
        case XQVKFourCC("dnxL"):
        case XQVKFourCC("dhlq"):
            return kLow;
        case XQVKFourCC("dnxM"):
        case XQVKFourCC("dhsq"):
            return kMedium;
        case XQVKFourCC("dnxH"):
        case XQVKFourCC("dh08"):
            return kHigh;
        case XQVKFourCC("dnxX"):
        case XQVKFourCC("dh10"):
            return kHigh10;
        case XQVKFourCC("dnx4"):
        case XQVKFourCC("dh44"):
            return k444;
        // Generic codes name no level. 4:4:4 wins over bit depth, then more than 8 bits selects
        // the 10-bit level. The specific codes above ignore both arguments.
        case XQVKFourCC("AVdn"):
        case XQVKFourCC("AVdh"):
            if (is444) return k444;
            return bitDepth > 8 ? kHigh10 : kHigh;
        default:
            return -1;
    }
}

// Bits per pixel of each DNxHR level, from its published rate at 1920 x 1080, 24 frames a second.
constexpr std::array<double, kLevelCount> kDNxHRBitsPerPixel{0.72, 2.33, 3.54, 3.54, 7.07};

}  // namespace

int32_t XQVKDNXFormatMatrix::bitRateForCodec(FourCharCode codec, uint32_t frameFormat, FourCharCode framerate,
                                             int32_t bitDepth, bool is444) {
    const int level = levelOf(codec, bitDepth, is444);
    if (level < 0) return 0;
    if (XQVKVideoFormatMatrix::isDNxHR(codec)) {
        const double fps = XQVKVideoFormatMatrix::framesPerSecondForVideoFramerate(framerate);
        if (fps <= 0) return 0;
        int32_t width = XQVKVideoFormatMatrix::getEncodedWidthForFrameFormat(frameFormat);
        int32_t height = XQVKVideoFormatMatrix::getEncodedHeightForFrameFormat(frameFormat);
        if (width <= 0 || height <= 0) {
            width = 1920;
            height = 1080;
        }
        // Medium at 1920 x 1080 and 24 frames a second gives 2.33 * 1920 * 1080 * 24 / 1e6 =
        // 115.96, rounded to 116. The floor of 1 keeps a tiny raster from reading as unsupported.
        return std::max<int32_t>(1, int32_t(std::lround(kDNxHRBitsPerPixel[level] * width * height * fps / 1e6)));
    }
    switch (frameFormat) {
        case kXQVKFrameFormat1920x1080:
            return lookUp(k1080, framerate, Level(level));
        case kXQVKFrameFormat1280x720:
            return lookUp(k720, framerate, Level(level));
        default:
            return 0;
    }
}
