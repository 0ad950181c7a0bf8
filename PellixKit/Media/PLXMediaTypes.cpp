/*
 * Derives a frame format from an encoded size and a frame rate from a frame count or a time scale
 * with its sample duration, and keeps the settable zero size. The size and timing lookups scan
 * constant tables for an exact match and otherwise return nothing, after a warning if that level
 * is logged. raster expands the header's frame format list instead, so that list decides its
 * answers. The zero size is changeable state, read and written under its own mutex.
 */
#include "PellixKit/Media/PLXMediaTypes.h"

#include <charconv>
#include <mutex>

#include "PellixKit/Core/KitLogging.h"

namespace PellixKit {

namespace {

// A double as the shortest text that reads back to it ("720", "480.5", "nan", "inf", "1e+300").
QString doubleText(double value) {
    // The shortest form of a double has at most 24 characters, as in "-2.2250738585072014e-308",
    // so it fits and result.ec needs no check. to_chars writes no terminator, hence the explicit
    // length below.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, qsizetype(result.ptr - buffer));
}

QString sizeText(const QSizeF& size) {
    return QStringLiteral("(%1, %2)").arg(doubleText(size.width()), doubleText(size.height()));
}

struct EncodedSizeFormat {
    double width;
    double height;
    PLXFrameFormat format;
};

// Sizes are stored rasters, so 960 by 720 stands here although its format is shown 1280 wide. No
// size occurs twice, so the row order does not affect a result.
constexpr EncodedSizeFormat kEncodedSizeFormats[] = {
    {640, 480, PLXFrameFormat::format640x480_4x3},       {640, 486, PLXFrameFormat::format640x486_4x3},
    {720, 480, PLXFrameFormat::format720x480_4x3},       {720, 486, PLXFrameFormat::format720x486_4x3},
    {720, 576, PLXFrameFormat::format720x576_4x3},       {960, 720, PLXFrameFormat::format960x720_16x9a},
    {1280, 720, PLXFrameFormat::format1280x720_16x9},    {1280, 1080, PLXFrameFormat::format1280x1080_16x9a},
    {1440, 1080, PLXFrameFormat::format1440x1080_16x9a}, {1920, 1080, PLXFrameFormat::format1920x1080_16x9},
    {2048, 1080, PLXFrameFormat::format2048x1080_16x9},  {2048, 1556, PLXFrameFormat::format2048x1556_16x9},
    {3840, 2160, PLXFrameFormat::format3840x2160_16x9},  {4096, 2160, PLXFrameFormat::format4096x2160_16x9},
};

struct TimingRate {
    std::int64_t timescale;
    std::int64_t sampleDuration;
    PLXVideoFrameRate rate;
};

// Pairs are compared as written and not reduced, so both 24000/1000 and 24/1 need a row.
// 90000/1501 stands for 59.94 because the exact duration at that scale, 1501.5 ticks, is no whole
// number.
constexpr TimingRate kTimingRates[] = {
    {24000, 1000, PLXVideoFrameRate::fps24p},    {24, 1, PLXVideoFrameRate::fps24p},
    {24000, 1001, PLXVideoFrameRate::fps23_976}, {2997, 125, PLXVideoFrameRate::fps23_976},
    {25, 1, PLXVideoFrameRate::fps25p},          {25000, 1000, PLXVideoFrameRate::fps25p},
    {30000, 1000, PLXVideoFrameRate::fps30p},    {30, 1, PLXVideoFrameRate::fps30p},
    {30000, 1001, PLXVideoFrameRate::fps29_97},  {2997, 100, PLXVideoFrameRate::fps29_97},
    {60, 1, PLXVideoFrameRate::fps60p},          {90000, 1501, PLXVideoFrameRate::fps59_94},
    {90000, 1800, PLXVideoFrameRate::fps50p},    {60000, 1000, PLXVideoFrameRate::fps60p},
};

struct SizeZero {
    std::mutex lock;
    QSizeF value{0, 0};
};

// A function-local static is built on first use, so a caller that runs during static
// initialisation already finds the mutex and the value ready.
SizeZero& sizeZero() {
    static SizeZero instance;
    return instance;
}

}  // namespace

QString caseName(const PLXColorCodingRange& range) {
    switch (range.kind()) {
        case PLXColorCodingRange::Case::custom:
            return QStringLiteral("custom");
        case PLXColorCodingRange::Case::unknown:
            return QStringLiteral("unknown");
        case PLXColorCodingRange::Case::video:
            return QStringLiteral("video");
        case PLXColorCodingRange::Case::full:
            return QStringLiteral("full");
    }
    return QStringLiteral("unknown");
}

std::optional<PLXRaster> raster(PLXFrameFormat format) {
    switch (format) {
// Makes one switch branch per row of the format list, so a new row is covered without edits here.
// Two rows with the same code would not compile, being duplicate case labels. format960x720_16x9a
// yields height 720 and width 1280.
#define PLX_RASTER_CASE(name, raw, height, width) \
    case PLXFrameFormat::name:                    \
        if (height == 0) return std::nullopt;     \
        return PLXRaster{height, width};
        PLX_FRAME_FORMAT_CASES(PLX_RASTER_CASE)
#undef PLX_RASTER_CASE
    }
    return std::nullopt;
}

std::optional<PLXFrameFormat> frameFormat(const QSizeF& encodedSize, const QSizeF& displaySize) {
    for (const EncodedSizeFormat& row : kEncodedSizeFormats) {
        if (encodedSize.width() == row.width && encodedSize.height() == row.height) return row.format;
    }
    // The level is tested first so that the text is put together just when it will be logged.
    if (logger().isLogging(LogLevel::warning)) {
        logger().warning(QStringLiteral("frameFormat lookup error: encodedSize ") + sizeText(encodedSize) +
                         QStringLiteral(" displaySize ") + sizeText(displaySize));
    }
    return std::nullopt;
}

std::optional<PLXVideoFrameRate> frameRate(std::int64_t frameCount) {
    switch (frameCount) {
        case 24:
            return PLXVideoFrameRate::fps24p;
        case 25:
            return PLXVideoFrameRate::fps25p;
        case 30:
            return PLXVideoFrameRate::fps30p;
        case 50:
            return PLXVideoFrameRate::fps50p;
        case 60:
            return PLXVideoFrameRate::fps60p;
        case 100:
            return PLXVideoFrameRate::fps100p;
        case 120:
            return PLXVideoFrameRate::fps120p;
        default:
            return std::nullopt;
    }
}

std::optional<PLXVideoFrameRate> frameRate(std::int64_t timescale, std::int64_t sampleduration) {
    // 60000 and 1000 give fps60p; 60000 and 2000 find no row, though their quotient is 30.
    for (const TimingRate& row : kTimingRates) {
        if (row.timescale == timescale && row.sampleDuration == sampleduration) return row.rate;
    }
    if (logger().isLogging(LogLevel::warning)) {
        logger().warning(QStringLiteral("frameRate lookup error: timescale %1 sampleduration %2")
                             .arg(timescale)
                             .arg(sampleduration));
    }
    return std::nullopt;
}

QSizeF PLXSizeAdditions::zero() {
    SizeZero& z = sizeZero();
    std::lock_guard guard(z.lock);
    return z.value;
}

void PLXSizeAdditions::setZero(const QSizeF& size) {
    SizeZero& z = sizeZero();
    std::lock_guard guard(z.lock);
    z.value = size;
}

// Compares with literal 0, not with the settable zero: after setZero with 1920 by 1080,
// isZero(PLXSizeAdditions::zero()) is false.
bool isZero(const QSizeF& size) { return size.width() == 0 && size.height() == 0; }

}  // namespace PellixKit
