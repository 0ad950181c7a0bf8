// The image filter and the image files without the ffmpeg program: what the filter presents to the operation for
// each kind of source and what it stores, MicroPNG's bytes, the writer's channel codes, its choice of file type and
// the writes it refuses. ImageFilesAgainstFFmpegTests.cpp compares whole frames and files with ffmpeg's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "PellixKit/Media/PLXImage.h"
#include "Platform/FileOutput.h"
#include "tests/PellixKit/Media/SampleHelpers.h"

using namespace PellixKit;
using PellixKit::Testing::loggedBy;

namespace {

using Codec = PLXCodecFourCC;
using Bytes = std::vector<std::uint8_t>;

// NaN compares unequal even to itself, so tests that carry it compare bytes or use std::isnan
// instead of EXPECT_EQ.
constexpr float kFloatNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kFloatInfinity = std::numeric_limits<float>::infinity();

// Primaries and transfer are fixed because the cases here vary only the coding range and, for
// Y'CbCr sources, the matrix.
PLXMediaVideoColor colorWith(PLXColorCodingRange range, PLXColorMatrix matrix = PLXColorMatrix::ituR_709_2) {
    return {PLXColorPrimaries::ituR709_2, PLXColorTransfer::ituR709_2, matrix, range};
}

// An image of the codec over the given bytes of its single buffer (tightly packed rows).
std::shared_ptr<PLXImage> imageOf(Codec codec, int width, int height, PLXMediaVideoColor color, const void* bytes,
                                  std::size_t size) {
    // The row length is derived from the byte count, so the bytes must divide evenly among the
    // rows: 24 bytes over 2 rows give 12, three ARGB pixels. A zero height gives 0 instead of
    // dividing by zero.
    const std::int64_t rowBytes = height > 0 ? std::int64_t(size) / height : 0;
    auto sample = PLXVideoSample::createNewSample(PLXVideoMediaDescription(
        PLXMediaTimingDescription{7, 6, 1, 25}, codec, QSizeF(width, height), QSizeF(width, height), rowBytes, color));
    sample->lockedAccessMutable([&](std::uint8_t* target, std::int64_t count) {
        // The sample allocates its own buffer from the description. If its size differs from the
        // bytes given, the description and the test data disagree and the copy below would not
        // match the buffer.
        EXPECT_EQ(std::size_t(count), size);
        // Empty images pass a null pointer, which memcpy must not be given even for a count of
        // zero.
        if (size) std::memcpy(target, bytes, size);
    });
    return PLXImage::withSample(sample);
}
// Takes four floats per pixel in R, G, B, A order. The range defaults to full, so the writer
// scales such values to codes without first stretching them.
std::shared_ptr<PLXImage> floatImage(const std::vector<float>& rgba, int width, int height,
                                     PLXColorCodingRange range = PLXColorCodingRange::full) {
    return imageOf(Codec::uncompressedRGBAfloat, width, height, colorWith(range), rgba.data(),
                   rgba.size() * sizeof(float));
}

// The values are copied out while the sample is locked, so the returned vector does not depend on
// the lock or the image. The buffer must hold whole floats: the vector's size is rounded down, but
// the copy takes every byte.
std::vector<float> floatsOf(const PLXImage& image) {
    std::vector<float> values;
    image.sample()->lockedAccessReadOnly([&](const std::uint8_t* bytes, std::int64_t count) {
        values.resize(std::size_t(count) / sizeof(float));
        if (count) std::memcpy(values.data(), bytes, std::size_t(count));
    });
    return values;
}

// Returning the pixel untouched makes the stored result equal to what the operation was given, so
// a test can check the filter's input mapping by reading its output.
const PLXPixelOperation kIdentityOperation = [](const RGBA<float>& pixel) { return pixel; };

// The filter's identity result as floats, and the pixels the operation saw.
std::vector<float> filtered(const PLXImage& image) { return floatsOf(*image.apply(kIdentityOperation)); }

// A file that cannot be opened gives an empty vector instead of an error; callers then fail on
// their size or content checks, or on at().
Bytes readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return Bytes(bytes.begin(), bytes.end());
}
// The range is not checked, so at + count must not exceed the size of bytes.
Bytes slice(const Bytes& bytes, std::size_t at, std::size_t count) {
    return Bytes(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + count));
}

// True only if the call throws exactly the expected value. Returning normally or throwing another
// value of the same type gives false; an exception of another type is not caught here and reaches
// the test itself.
template <typename Error, typename Call>
bool throwsError(Call call, Error expected) {
    try {
        call();
    } catch (Error error) {
        return error == expected;
    }
    return false;
}

// The codes of a one-row image written as PNG: MicroPNG's pixel bytes sit at fixed places.
std::vector<int> redCodesOfPNG(const Bytes& file, int width) {
    std::vector<int> codes;
    // Signature 8, the whole IHDR chunk 25 (length 4, type 4, data 13, CRC 4), IDAT length and
    // type 8, zlib header 2, stored-block header 5 and filter byte 1 put the first pixel at offset
    // 49. Pixels are R, G, B, A bytes, so reds are 4 apart. This holds only for the first row of
    // an RGBA file.
    const std::size_t pixels = 8 + 25 + 8 + 2 + 5 + 1;
    for (int x = 0; x < width; ++x) codes.push_back(file.at(pixels + std::size_t(x) * 4));
    return codes;
}

}  // namespace

// The image filter.

TEST(ImageFilter, IntegerSourcesTable) {
    struct Case {
        const char* name;
        Codec codec;
        PLXColorCodingRange range;
        std::vector<std::uint16_t> stored;  // one pixel's words (or bytes) in memory order
        std::vector<float> expected;        // R, G, B, A seen by the operation
    };
    // One 8-bit level of video range, counted from black at 16: code 126 becomes (126 − 16)/219.
    // Code 0 becomes −16/219, as values below black are kept. The 16-bit words follow the same
    // scale, since 4112 = 16 × 257 and 60395 = 235 × 257. Alpha is never stretched: 128 stays
    // 128/255 in a video-range pixel.
    const float v = 1.0f / 219.0f;
    const Case cases[] = {
        // ARGB: alpha first in memory.
        {"8-bit full",
         Codec::uncompressedARGB8bit,
         PLXColorCodingRange::full,
         {255, 0, 128, 255},
         {0.0f, 128.0f / 255.0f, 1.0f, 1.0f}},
        {"8-bit video black", Codec::uncompressedARGB8bit, PLXColorCodingRange::video, {255, 16, 16, 16}, {0, 0, 0, 1}},
        {"8-bit video white, alpha half",
         Codec::uncompressedARGB8bit,
         PLXColorCodingRange::video,
         {128, 235, 126, 0},
         {1, 110 * v, -16 * v, 128.0f / 255.0f}},
        {"8-bit unknown",
         Codec::uncompressedARGB8bit,
         PLXColorCodingRange::unknown,
         {0, 1, 2, 3},
         {1.0f / 255, 2.0f / 255, 3.0f / 255, 0}},
        {"16-bit RGB, no alpha",
         Codec::uncompressed16bitRGB,
         PLXColorCodingRange::full,
         {65535, 0, 32768},
         {1, 0, 32768.0f / 65535.0f, 1}},
        {"16-bit RGBA video",
         Codec::uncompressed16bitARGB,
         PLXColorCodingRange::video,
         {4112, 60395, 4112, 65535},
         {0, 1, 0, 1}},
        // y416: alpha, Y', Cb, Cr words; a grey keeps its level and its stored alpha.
        {"16-bit Y'CbCr full",
         Codec::uncompressedAYCbCr16bit4444,
         PLXColorCodingRange::full,
         {16384, 32768, 32768, 32768},
         {32768.0f / 65535, 32768.0f / 65535, 32768.0f / 65535, 16384.0f / 65535}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes;
        for (std::uint16_t word : c.stored) {
            // ARGB entries are single bytes. The entries of the other codecs are 16-bit words,
            // stored low byte first.
            if (c.codec == Codec::uncompressedARGB8bit) {
                bytes.push_back(std::uint8_t(word));
            } else {
                bytes.push_back(std::uint8_t(word));
                bytes.push_back(std::uint8_t(word >> 8));
            }
        }
        const auto image = imageOf(c.codec, 1, 1, colorWith(c.range), bytes.data(), bytes.size());
        const std::vector<float> seen = filtered(*image);
        ASSERT_EQ(seen.size(), 4u);
        // The tolerance is slightly more than one 16-bit level (1/65535 ≈ 1.5e-5) and far less
        // than one 8-bit level (about 0.0039), so a value off by a single 8-bit code still fails.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(seen[i], c.expected[i], 2e-5) << "lane " << i;
    }
}

TEST(ImageFilter, PlanarYCbCrIsMappedOnce) {
    // A video-range grey of Y' 126 is 110/219 of the way from black to white: the scaler undoes the range, the
    // filter does not do it again ((0.502 − 16/255) × 255/219 would be 0.512, code 131 in a file).
    const int w = 4, h = 2;
    // 8 luma bytes and two chroma planes of 2 bytes each, 12 in all. Everything starts at 128, the
    // neutral chroma value, and the next line overwrites only the luma part.
    std::vector<std::uint8_t> planes(w * h + 2 * (w / 2) * (h / 2), 128);
    std::fill_n(planes.begin(), w * h, 126);
    PLXVideoMediaDescription description(PLXMediaTimingDescription{7, 6, 1, 25}, Codec::uncompressedYCbCr8bit420Planar,
                                         QSizeF(w, h), QSizeF(w, h), std::vector<std::int64_t>{0, 0, 0},
                                         colorWith(PLXColorCodingRange::video, PLXColorMatrix::ituR_601_4));
    auto image = PLXImage::withDescription(description);
    image->sample()->lockedAccessPlanarMutable([&](std::uint8_t* y, std::uint8_t* cb, std::uint8_t* cr, std::uint8_t*,
                                                   std::int64_t, std::int64_t, std::int64_t, std::int64_t) {
        // Each plane is copied in one piece, which relies on its rows being tightly packed at this
        // size.
        std::memcpy(y, planes.data(), w * h);
        std::memcpy(cb, planes.data() + w * h, (w / 2) * (h / 2));
        std::memcpy(cr, planes.data() + w * h + (w / 2) * (h / 2), (w / 2) * (h / 2));
    });
    const std::vector<float> seen = filtered(*image);
    ASSERT_EQ(seen.size(), std::size_t(w * h * 4));
    // A flat picture with neutral chroma must give one value everywhere, so the remaining pixels
    // are compared exactly with the first pixel's red. Only that value then needs a tolerance.
    for (int i = 1; i < w * h; ++i) {
        for (int lane = 0; lane < 3; ++lane) EXPECT_EQ(seen[i * 4 + lane], seen[0]);
        EXPECT_EQ(seen[i * 4 + 3], 1.0f);
    }
    // The scaler's float is within half a level of 110/219 (0.5003 where 0.5023 is exact); mapped twice it would be
    // 0.512, code 130.
    EXPECT_NEAR(seen[0], 110.0f / 219.0f, 0.5f / 255.0f);

    QTemporaryDir folder;
    const QString path = folder.filePath("grey.png");
    image->writeImageToDisk(QUrl::fromLocalFile(path), ImageFormat::fromExtension);
    // The unfiltered source is written, so this checks the writer's own conversion. The width of 1
    // reads only the first pixel.
    const int code = redCodesOfPNG(readAll(path), 1).at(0);
    // Codes are cut down, not rounded: exactly 110/219 gives 128.08 and code 128, while the
    // scaler's 0.5003 gives 127.6 and code 127. Both are one correct mapping.
    EXPECT_TRUE(code == 127 || code == 128) << code;
}

TEST(ImageFilter, FloatSourcesAndOperationResultsAreNotClamped) {
    const std::vector<float> values{2.0f, -1.0f, kFloatNaN, 0.25f, kFloatInfinity, -kFloatInfinity, 0.5f, 3.0f};
    const auto image = floatImage(values, 2, 1);
    const std::vector<float> same = filtered(*image);
    ASSERT_EQ(same.size(), values.size());
    // The bytes are compared because the NaN lane would make equal vectors compare as different.
    // This also shows that infinities and values outside 0 to 1 pass through unchanged.
    EXPECT_EQ(std::memcmp(same.data(), values.data(), values.size() * sizeof(float)), 0);

    // RGB floats: alpha 1.
    const std::vector<float> rgb{1.5f, -0.5f, 0.25f};
    const auto rgbImage = imageOf(Codec::uncompressedRGBFloat, 1, 1, colorWith(PLXColorCodingRange::full), rgb.data(),
                                  rgb.size() * sizeof(float));
    EXPECT_EQ(filtered(*rgbImage), (std::vector<float>{1.5f, -0.5f, 0.25f, 1.0f}));

    const auto doubled =
        image->apply([](const RGBA<float>& p) { return RGBA<float>(2.0f, p.green() * 2, kFloatNaN, p.alpha()); });
    const std::vector<float> out = floatsOf(*doubled);
    // The first source pixel is {2, −1, NaN, 0.25}: red is replaced by 2, green doubles to −2,
    // blue is set to NaN and alpha is passed on. None of it is pulled back into 0 to 1.
    EXPECT_EQ(out[0], 2.0f);
    EXPECT_EQ(out[1], -2.0f);
    EXPECT_TRUE(std::isnan(out[2]));
    EXPECT_EQ(out[3], 0.25f);
}

TEST(ImageFilter, CallsAndTheResultsDescription) {
    std::vector<std::uint8_t> argb(3 * 2 * 4);
    // The largest value is 23 × 10 = 230, so nothing wraps. The alphas are 0, 40, 80, 120, 160 and
    // 200, all different, which lets them identify the pixels.
    for (std::size_t i = 0; i < argb.size(); ++i) argb[i] = std::uint8_t(i * 10);
    const auto image =
        imageOf(Codec::uncompressedARGB8bit, 3, 2, colorWith(PLXColorCodingRange::video), argb.data(), argb.size());
    std::vector<float> order;
    const std::thread::id caller = std::this_thread::get_id();
    bool sameThread = true;
    const auto result = image->apply([&](const RGBA<float>& p) {
        // The list of alphas records the order of the calls, which must run along each row from
        // the top down. The captured variables have no lock, so this operation relies on apply
        // making its calls one after another on the calling thread.
        order.push_back(p.alpha());
        sameThread = sameThread && std::this_thread::get_id() == caller;
        return p;
    });
    ASSERT_EQ(order.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(order[i], float(argb[i * 4]) / 255.0f) << "pixel " << i;
    EXPECT_TRUE(sameThread);

    const PLXVideoMediaDescription& from = image->sample()->description();
    const PLXVideoMediaDescription& d = result->sample()->description();
    EXPECT_EQ(d.codec(), Codec::uncompressedRGBAfloat);
    // 3 pixels of 4 floats of 4 bytes each, with no padding after the row.
    EXPECT_EQ(d.rowBytes(), 3 * 16);
    EXPECT_FALSE(d.rowBytes2().has_value());
    EXPECT_EQ(d.encodedSize(), from.encodedSize());
    EXPECT_EQ(d.displaySize(), from.displaySize());
    EXPECT_EQ(d.timing().pts, from.timing().pts);
    EXPECT_EQ(d.timing().timeScale, from.timing().timeScale);
    // The filter has already undone the video range, so its result must be marked full; if it
    // stayed video, a later writer or filter would stretch the values a second time.
    EXPECT_EQ(d.colorspace().codingRange, PLXColorCodingRange::full);
    EXPECT_EQ(d.colorspace().colorPrimaries, from.colorspace().colorPrimaries);
    EXPECT_EQ(d.colorspace().colorTransfer, from.colorspace().colorTransfer);
    EXPECT_EQ(d.colorspace().colorMatrix, from.colorspace().colorMatrix);
    // The source is not changed.
    EXPECT_EQ(image->sample()->description().codec(), Codec::uncompressedARGB8bit);

    // An empty width and an empty height are tried separately. Neither may call the operation, yet
    // the result still has the float codec and keeps the source's size, including the side that is
    // not zero.
    for (const auto& [w, h] : {std::pair{0, 4}, std::pair{4, 0}}) {
        int calls = 0;
        const auto empty = imageOf(Codec::uncompressedARGB8bit, w, h, colorWith(PLXColorCodingRange::video), nullptr, 0)
                               ->apply([&](const RGBA<float>& p) {
                                   ++calls;
                                   return p;
                               });
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(empty->sample()->description().codec(), Codec::uncompressedRGBAfloat);
        EXPECT_EQ(empty->width(), w);
        EXPECT_EQ(empty->height(), h);
    }
}

TEST(ImageFilter, CustomRangeWithoutSpanCountsAsFull) {
    // The white point equals the black point, lies below it, is infinite, or the black point is
    // NaN. Dividing by any of these spans would give no usable scale, so the values are read as
    // full range.
    for (const PLXColorCodingRange range :
         {PLXColorCodingRange::custom(0.5f, 0.5f), PLXColorCodingRange::custom(0.9f, 0.1f),
          PLXColorCodingRange::custom(0.0f, kFloatInfinity), PLXColorCodingRange::custom(kFloatNaN, 1.0f)}) {
        // Alpha comes first, so full range gives red 51/255 = 0.2, green 0.4 and blue 1.0.
        const std::uint8_t argb[4] = {255, 51, 102, 255};
        const auto image = imageOf(Codec::uncompressedARGB8bit, 1, 1, colorWith(range), argb, 4);
        std::vector<float> seen;
        const std::string log = loggedBy([&] { seen = filtered(*image); });
        EXPECT_NE(log.find("custom coding range"), std::string::npos) << log;
        // The first and the last newline are at the same position only when the log holds no more
        // than one line.
        EXPECT_EQ(log.find('\n'), log.rfind('\n')) << "one warning: " << log;
        EXPECT_NEAR(seen[0], 0.2f, 1e-6);
        EXPECT_NEAR(seen[2], 1.0f, 1e-6);
    }
    const std::uint8_t argb[4] = {255, 51, 102, 255};
    const auto custom =
        imageOf(Codec::uncompressedARGB8bit, 1, 1, colorWith(PLXColorCodingRange::custom(0.2f, 0.6f)), argb, 4);
    const std::vector<float> seen = filtered(*custom);
    // With black at 0.2 and white at 0.6 the span is 0.4: red (0.2 − 0.2)/0.4 = 0 and green (0.4 −
    // 0.2)/0.4 = 0.5. Alpha stays 1 because the range does not apply to it.
    EXPECT_NEAR(seen[0], 0.0f, 1e-6);
    EXPECT_NEAR(seen[1], 0.5f, 1e-6);
    EXPECT_NEAR(seen[3], 1.0f, 1e-6);
}

// MicroPNG.

TEST(MicroPNG, OneRedPixel) {
    // The input word holds alpha in its top byte, then red, green and blue; the file stores the
    // same pixel as R, G, B, A.
    const Bytes file = MicroPNG().encodeARGBUncompressed({0xFFFF0000u}, 1, 1);
    // Signature 8, IHDR 25, IDAT 12 + 16 and IEND 12 bytes. The offsets of the slices below follow
    // from these sizes, so this check has to stop the test before they are read.
    ASSERT_EQ(file.size(), 73u);
    EXPECT_EQ(slice(file, 0, 8), (Bytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}));
    EXPECT_EQ(slice(file, 8, 8), (Bytes{0, 0, 0, 13, 'I', 'H', 'D', 'R'}));
    // Width and height as big-endian words, 8 bits per channel, colour type 6 (RGB with alpha),
    // then zeros for compression, filter and interlace.
    EXPECT_EQ(slice(file, 16, 13), (Bytes{0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0}));
    // A chunk's CRC covers its type and data but not its length field.
    EXPECT_EQ(slice(file, 29, 4), (Bytes{0x1F, 0x15, 0xC4, 0x89}));
    EXPECT_EQ(slice(file, 33, 8), (Bytes{0, 0, 0, 16, 'I', 'D', 'A', 'T'}));
    // Two zlib header bytes, a final stored block of length 5 with the complement 0xFFFA, the
    // row's filter byte 0, the pixel, then Adler-32 over those five row bytes. Its first sum
    // starts at 1 and ends at 1 + 255 + 255 = 511 (0x01FF); the second adds up 1, 257, 513, 769
    // and 1280 (0x0500), giving 05 00 01 FF.
    EXPECT_EQ(slice(file, 41, 16),
              (Bytes{0x78, 0x01, 0x01, 0x05, 0x00, 0xFA, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x05, 0x00, 0x01, 0xFF}));
    EXPECT_EQ(slice(file, 57, 4), (Bytes{0xFA, 0x5C, 0x88, 0xD1}));
    EXPECT_EQ(slice(file, 61, 12), (Bytes{0, 0, 0, 0, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82}));

    // The same file from a float image (alpha not read), through the writer.
    QTemporaryDir folder;
    const QString path = folder.filePath("red.png");
    // The alpha of 0.3 must come out as 0xFF for the files to match, since the writer makes every
    // pixel opaque.
    floatImage({1.0f, 0.0f, 0.0f, 0.3f}, 1, 1)->writeImageToDisk(QUrl::fromLocalFile(path), ImageFormat::png);
    EXPECT_EQ(readAll(path), file);
}

TEST(MicroPNG, RowsAreStoredBlocksThatDecode) {
    const Bytes two = MicroPNG().encodeARGBUncompressed({0x80102030u, 0xFF405060u}, 1, 2);
    // Each row is a stored block of its own. This one starts with 0 because another follows; its 5
    // header bytes, filter byte and 4 pixel bytes take 10, so the next block starts at 53.
    EXPECT_EQ(slice(two, 43, 5), (Bytes{0x00, 0x05, 0x00, 0xFA, 0xFF}));
    EXPECT_EQ(slice(two, 53, 5), (Bytes{0x01, 0x05, 0x00, 0xFA, 0xFF}));
    EXPECT_EQ(slice(two, 58, 5), (Bytes{0x00, 0x40, 0x50, 0x60, 0xFF}));

    // Wide and tall enough for Adler-32's sums to be reduced many times, in both colour types; Qt's PNG reader
    // checks the CRCs and the checksum.
    const std::uint32_t w = 301, h = 97;
    std::vector<std::uint32_t> pixels(w * h);
    // The product wraps modulo 2^32, which is defined for unsigned values. An odd factor keeps all
    // the words distinct, so a swapped or shifted pixel shows up, and alpha varies along with the
    // colours.
    for (std::uint32_t i = 0; i < pixels.size(); ++i) pixels[i] = i * 2654435761u;
    for (const bool alpha : {true, false}) {
        const Bytes file =
            alpha ? MicroPNG().encodeARGBUncompressed(pixels, w, h) : MicroPNG().encodeRGBUncompressed(pixels, w, h);
        // The 57 bytes are the signature, IHDR, IEND and the 12 bytes around the IDAT data. Each
        // row adds a 5-byte block header and a filter byte to its pixels, and the last 6 are the
        // zlib header and Adler-32. With alpha that is 57 + 97 × 1210 + 6 = 117433.
        EXPECT_EQ(file.size(), 57 + h * (w * (alpha ? 4 : 3) + 6) + 6);
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(file.data(), int(file.size()), "PNG"));
        // This format is not premultiplied, so colours under a low alpha stay exact, and both
        // colour types can be compared as ARGB words.
        decoded = decoded.convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(decoded.size(), QSize(int(w), int(h)));
        int mismatches = 0;
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::uint32_t expected = alpha ? pixels[y * w + x] : (pixels[y * w + x] | 0xFF000000u);
                // Counting the differences gives one failure per file instead of up to 29197
                // messages.
                mismatches += decoded.pixel(int(x), int(y)) != expected;
            }
        }
        EXPECT_EQ(mismatches, 0) << (alpha ? "ARGB" : "RGB");
    }
}

TEST(MicroPNG, SizesTheLayoutCannotHoldAreRefused) {
    struct Case {
        std::uint32_t width, height;
        std::size_t count;
        bool alpha, refused;
    };
    // A row must fit the 16-bit length of one stored block, filter byte included: 16383 × 4 + 1 =
    // 65533 fits but 16384 × 4 + 1 = 65537 does not; without alpha, 21844 × 3 + 1 = 65533 fits and
    // 21845 × 3 + 1 = 65536 does not. Zero sides are refused, and so is a pixel count that differs
    // from width × height.
    const Case cases[] = {
        {0, 1, 0, true, true},          {1, 0, 0, true, true},         {2, 1, 1, true, true},
        {16383, 1, 16383, true, false}, {16384, 1, 16384, true, true}, {21844, 1, 21844, false, false},
        {21845, 1, 21845, false, true},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint32_t> data(c.count, 0xFF000000u);
        const bool refused = throwsError(
            [&] {
                c.alpha ? MicroPNG().encodeARGBUncompressed(data, c.width, c.height)
                        : MicroPNG().encodeRGBUncompressed(data, c.width, c.height);
            },
            MicroPNG::Errors::invalidDataSize);
        EXPECT_EQ(refused, c.refused) << c.width << " x " << c.height;
    }
    // The data chunk's length and the pixel count must fit in 32 bits.
    EXPECT_TRUE(MicroPNG::fitsLayout(16383, 65000, 4));
    // Each row takes 16383 × 4 + 6 = 65538 bytes, so 65000 rows need about 4.26e9 bytes, just
    // under 2^32, while 65536 rows go past it.
    EXPECT_FALSE(MicroPNG::fitsLayout(16383, 65536, 4));
    EXPECT_FALSE(MicroPNG::fitsLayout(1, std::uint64_t(1) << 32, 4));
}

// Writing image files.

TEST(ImageFileOutput, ChannelCodes) {
    struct Case {
        PLXColorCodingRange range;
        std::vector<float> reds;
        std::vector<int> codes;
    };
    // A value is stretched from its range, limited to 0 to 1, multiplied by 255 and cut down.
    // Video 0.5 gives (127.5 − 16)/219 × 255 = 129.8, code 129; full 0.999 gives 254.7, code 254.
    // NaN becomes 0, and the infinities go to the ends.
    const Case cases[] = {
        {PLXColorCodingRange::video,
         {0.0627451f, 0.9215686f, 235.0f / 255.0f, 0.0f, 0.5f, 1.0f},
         {0, 255, 255, 0, 129, 255}},
        {PLXColorCodingRange::full,
         {1.0f, 0.999f, kFloatNaN, kFloatInfinity, -kFloatInfinity, -1.0f, 2.0f, 0.5f},
         {255, 254, 0, 255, 0, 0, 255, 127}},
        {PLXColorCodingRange::unknown, {0.2f, 1.0f}, {51, 255}},
        {PLXColorCodingRange::custom(0.25f, 0.75f), {0.25f, 0.5f, 0.75f}, {0, 127, 255}},
        // No span: read as full, after a warning.
        {PLXColorCodingRange::custom(0.5f, 0.5f), {0.5f, 1.0f}, {127, 255}},
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        std::vector<float> rgba;
        // Each red becomes one pixel of a single-row image, the only layout redCodesOfPNG can
        // read.
        for (float red : c.reds) rgba.insert(rgba.end(), {red, 0.0f, 0.0f, 1.0f});
        const QString path = folder.filePath("codes.png");
        const std::string log = loggedBy([&] {
            floatImage(rgba, int(c.reds.size()), 1, c.range)
                ->writeImageToDisk(QUrl::fromLocalFile(path), ImageFormat::fromExtension);
        });
        EXPECT_EQ(redCodesOfPNG(readAll(path), int(c.reds.size())), c.codes) << caseName(c.range).toStdString();
        // A warning is expected only for the custom range without span, told apart here by its
        // white point of 0.5. A new custom case with a usable span needs a white point above 0.5,
        // or this condition has to change.
        EXPECT_EQ(log.empty(), c.range.kind() != PLXColorCodingRange::Case::custom || c.range.whitePoint() > 0.5f)
            << log;
    }
}

TEST(ImageFileOutput, FileTypeByExtension) {
    QTemporaryDir folder;
    const auto image = floatImage({0.5f, 0.25f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}, 2, 1);
    struct Case {
        const char* name;
        const char* type;  // the file's first bytes, or null for refused
    };
    // Case does not matter, and only the part after the last dot counts, so "h.png.exe" is refused
    // just like a missing or empty extension.
    const Case cases[] = {{"a.png", "\x89PNG"},
                          {"b.PNG", "\x89PNG"},
                          {"c.JPG", "\xFF\xD8\xFF"},
                          {"d.jpeg", "\xFF\xD8\xFF"},
                          {"e.Jpg", "\xFF\xD8\xFF"},
                          {"f.tiff", nullptr},
                          {"g", nullptr},
                          {"h.png.exe", nullptr},
                          {"i.", nullptr}};
    for (const Case& c : cases) {
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        const auto write = [&] { image->writeImageToDisk(QUrl::fromLocalFile(path), ImageFormat::fromExtension); };
        if (!c.type) {
            EXPECT_TRUE(throwsError(write, PLXImageError::unsupportedFormat)) << c.name;
            // The refusal must come before anything is created at the destination.
            EXPECT_FALSE(QFile::exists(path)) << c.name;
            continue;
        }
        write();
        const Bytes file = readAll(path);
        // strlen can measure these signatures because none of them contains a zero byte.
        const std::size_t length = std::strlen(c.type);
        ASSERT_GE(file.size(), length) << c.name;
        EXPECT_EQ(std::memcmp(file.data(), c.type, length), 0) << c.name;
        EXPECT_EQ(QImage(path).size(), QSize(2, 1)) << c.name;
    }
    // The type given wins over the extension.
    const QString named = folder.filePath("named.png");
    image->writeImageToDisk(QUrl::fromLocalFile(named), ImageFormat::jpeg);
    EXPECT_EQ(readAll(named).at(0), 0xFF);
    // The five accepted names and named.png. Hidden files are listed too, so a leftover working
    // file with a dot name would raise the count.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 6) << "no working files left";
}

TEST(ImageFileOutput, RefusedWritesLeaveTheDestinationAlone) {
    QTemporaryDir folder;
    // One older file for each format, with known content, shows whether a refused write touched
    // it.
    const QString older = folder.filePath("older.png"), olderJPEG = folder.filePath("older.jpg");
    for (const QString& path : {older, olderJPEG}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("older");
    }
    // An image with no rows is refused by both encoders, each with its own error type.
    const auto zeroHigh = floatImage({}, 4, 0);
    EXPECT_TRUE(throwsError([&] { zeroHigh->writeImageToDisk(QUrl::fromLocalFile(older), ImageFormat::png); },
                            MicroPNG::Errors::invalidDataSize));
    EXPECT_TRUE(throwsError([&] { zeroHigh->writeImageToDisk(QUrl::fromLocalFile(olderJPEG), ImageFormat::jpeg); },
                            JPEGEncoderError::encodingFailed));
    // One pixel wider than a PNG row can hold: 16384 × 4 + 1 = 65537 bytes.
    const auto tooWide = floatImage(std::vector<float>(16384 * 4, 0.5f), 16384, 1);
    EXPECT_TRUE(throwsError([&] { tooWide->writeImageToDisk(QUrl::fromLocalFile(older), ImageFormat::png); },
                            MicroPNG::Errors::invalidDataSize));
    EXPECT_EQ(readAll(older), (Bytes{'o', 'l', 'd', 'e', 'r'}));
    EXPECT_EQ(readAll(olderJPEG), (Bytes{'o', 'l', 'd', 'e', 'r'}));

    // The widest row that fits is written over the same older file, so the refusals above came
    // from the size and not from the destination.
    const auto widest = floatImage(std::vector<float>(16383 * 4, 0.5f), 16383, 1);
    widest->writeImageToDisk(QUrl::fromLocalFile(older), ImageFormat::png);
    // The first 6 is the row's block header and filter byte, the second the zlib header and
    // Adler-32.
    EXPECT_EQ(readAll(older).size(), 57u + 16383 * 4 + 6 + 6);

    // Destinations the file output refuses: a folder, a path in a missing folder, a full disk. The JPEG path says
    // encodingFailed, the PNG path passes the output's error on; no working file is left behind.
    const auto image = floatImage({0.5f, 0.5f, 0.5f, 1.0f}, 1, 1);
    // The folders carry image extensions so that the type is accepted and the failure comes from
    // the destination itself.
    ASSERT_TRUE(QDir(folder.path()).mkdir("folder.png"));
    ASSERT_TRUE(QDir(folder.path()).mkdir("folder.jpg"));
    for (const QString& name : {QStringLiteral("folder.png"), QStringLiteral("missing/x.png")}) {
        EXPECT_THROW(image->writeImageToDisk(QUrl::fromLocalFile(folder.filePath(name)), ImageFormat::fromExtension),
                     Platform::FileOutputError)
            << name.toStdString();
    }
    for (const QString& name : {QStringLiteral("folder.jpg"), QStringLiteral("missing/x.jpg")}) {
        bool refused = false;
        const std::string log = loggedBy([&] {
            refused = throwsError(
                [&] {
                    image->writeImageToDisk(QUrl::fromLocalFile(folder.filePath(name)), ImageFormat::fromExtension);
                },
                JPEGEncoderError::encodingFailed);
        });
        EXPECT_TRUE(refused) << name.toStdString();
        // The JPEG error value does not say what went wrong with the output, so the log has to
        // carry a line about it.
        EXPECT_NE(log.find("JPEG encoder: "), std::string::npos) << log;
    }
    // The write must not create missing parent folders.
    EXPECT_FALSE(QFile::exists(folder.filePath("missing")));
    // /dev/full is a Linux device that can be opened but fails every write with "no space left",
    // so this failure comes after the opening.
    EXPECT_THROW(image->writeImageToDisk(QUrl::fromLocalFile("/dev/full"), ImageFormat::png),
                 Platform::FileOutputError);
    EXPECT_TRUE(throwsError([&] { image->writeImageToDisk(QUrl::fromLocalFile("/dev/full"), ImageFormat::jpeg); },
                            JPEGEncoderError::encodingFailed));
    // Only older.png and older.jpg remain; the two folders are not counted, because the filter
    // lists files only.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // A link to a file: the file it leads to gets the picture, the link stays a link.
    const QString target = folder.filePath("target.png"), link = folder.filePath("link.png");
    // The target does not exist yet, so the link leads nowhere until the write creates the file
    // behind it.
    ASSERT_TRUE(QFile::link(target, link));
    image->writeImageToDisk(QUrl::fromLocalFile(link), ImageFormat::fromExtension);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QImage(target).size(), QSize(1, 1));
}
