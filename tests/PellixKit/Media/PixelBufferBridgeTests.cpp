// The bridge to the video kit: descriptions made from pictures (colour numbers, warnings, row lengths), video
// descriptions made from the kit's descriptions, samples that read pictures in place, and sample data that refers to
// a sample's memory and keeps the sample alive.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "PellixKit/Media/PLXImage.h"
#include "PellixKit/Media/PLXSampleCoreVideoBuffer.h"
#include "tests/PellixKit/Media/MediaPrinters.h"
#include "tests/PellixKit/Media/SampleHelpers.h"

using namespace PellixKit;
using PellixKit::Testing::loggedBy;

namespace {

using Codec = PLXCodecFourCC;
using Description = PLXVideoMediaDescription;

XQVKPicturePtr picture(FourCharCode layout, int width, int height, XQVKPictureColor color = {}) {
    XQVKPicturePtr made = XQVKPicture::pictureWithLayout(layout, width, height);
    if (made) made->setColor(color);
    return made;
}

constexpr FourCharCode kY420 = XQVKFourCC("y420");

}  // namespace

TEST(PixelBufferBridge, DescriptionOfAPicture) {
    // No colour: every colour field unknown but the codec's coding range, the planes' own row lengths.
    const XQVKPicturePtr y420 = picture(kY420, 5, 3);
    ASSERT_TRUE(y420);
    const Description d(*y420, std::nullopt);
    EXPECT_EQ(d.codec(), Codec::uncompressedYCbCr8bit420Planar);
    EXPECT_EQ(d.encodedSize(), QSizeF(5, 3));
    EXPECT_EQ(d.displaySize(), QSizeF(5, 3));
    EXPECT_EQ(d.timing().timeScale, 0);
    EXPECT_EQ(d.colorspace().colorPrimaries, PLXColorPrimaries::unknown);
    EXPECT_EQ(d.colorspace().colorTransfer, PLXColorTransfer::unknown);
    EXPECT_EQ(d.colorspace().colorMatrix, PLXColorMatrix::unknown);
    EXPECT_EQ(d.colorspace().codingRange, PLXColorCodingRange::video);
    EXPECT_EQ(d.rowBytes(), 64);
    EXPECT_EQ(d.rowBytes2(), 64);
    EXPECT_EQ(d.rowBytes3(), 64);
    EXPECT_EQ(d.rowBytes4(), std::nullopt);
    EXPECT_EQ(Description(*y420, PLXMediaTimingDescription{1, 2, 3, 25}).timing().pts, 1);

    // One buffer: one row length; a layout no codec names is `unknown`; the picture's own full range is kept.
    const XQVKPicturePtr bgra = picture(XQVKFourCC("BGRA"), 3, 2, {1, 1, 1, XQVKCodingRange::full});
    const Description packed(*bgra, std::nullopt);
    EXPECT_EQ(packed.codec(), Codec::uncompressedBGRA8bit);
    EXPECT_EQ(packed.rowBytes(), 64);
    EXPECT_EQ(packed.rowBytes2(), std::nullopt);
    EXPECT_EQ(packed.colorspace().codingRange, PLXColorCodingRange::full);
    const XQVKPicture other(XQVKFourCC("zzzz"), 2, 2, 1, {}, nullptr, false);
    EXPECT_EQ(Description(other, std::nullopt).codec(), Codec::unknown);
}

TEST(PixelBufferBridge, ColourNumbersAndTheirWarnings) {
    struct Case {
        XQVKPictureColor color;
        PLXColorPrimaries primaries;
        PLXColorTransfer transfer;
        PLXColorMatrix matrix;
        const char* warning;
    };
    const Case cases[] = {
        {{1, 1, 1}, PLXColorPrimaries::ituR709_2, PLXColorTransfer::ituR709_2, PLXColorMatrix::ituR_709_2, nullptr},
        {{2, 2, 2}, PLXColorPrimaries::unknown, PLXColorTransfer::unknown, PLXColorMatrix::unknown, nullptr},
        {{0, 0, 0}, PLXColorPrimaries::unknown, PLXColorTransfer::unknown, PLXColorMatrix::unknown, nullptr},
        // The platform's sRGB transfer reads as Rec. 709, both Rec. 601 matrices as the one case.
        {{9, 13, 5}, PLXColorPrimaries::smpteBT2020, PLXColorTransfer::ituR709_2, PLXColorMatrix::ituR_601_4, nullptr},
        {{12, 18, 9}, PLXColorPrimaries::dciP3D65, PLXColorTransfer::aribSTD_B67, PLXColorMatrix::bt2020_NCL, nullptr},
        {{int32_t(XQVKFourCC("awg3")), int32_t(XQVKFourCC("LogC")), 6},
         PLXColorPrimaries::arriWide,
         PLXColorTransfer::arriLogC,
         PLXColorMatrix::ituR_601_4,
         nullptr},
        {{4, 1, 1},
         PLXColorPrimaries::unknown,
         PLXColorTransfer::ituR709_2,
         PLXColorMatrix::ituR_709_2,
         "Unsupported color primaries 4"},
        {{1, 99, 1},
         PLXColorPrimaries::ituR709_2,
         PLXColorTransfer::unknown,
         PLXColorMatrix::ituR_709_2,
         "Unsupported transfer function 99"},
        {{1, 1, 3},
         PLXColorPrimaries::ituR709_2,
         PLXColorTransfer::ituR709_2,
         PLXColorMatrix::unknown,
         "Unsupported color matrix 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning ? c.warning : "");
        const XQVKPicturePtr y420 = picture(kY420, 2, 2, c.color);
        std::optional<Description> d;
        const std::string log = loggedBy([&] { d.emplace(*y420, std::nullopt); });
        EXPECT_EQ(d->colorspace().colorPrimaries, c.primaries);
        EXPECT_EQ(d->colorspace().colorTransfer, c.transfer);
        EXPECT_EQ(d->colorspace().colorMatrix, c.matrix);
        if (c.warning) {
            EXPECT_NE(log.find(std::string(" warning ")), std::string::npos) << log;
            EXPECT_NE(log.find(c.warning), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, "");
        }
    }
}

TEST(PixelBufferBridge, FormatDescriptionsOfDescriptions) {
    const auto describe = [](QSizeF size, PLXMediaVideoColor color) {
        return Description(PLXMediaTimingDescription{}, Codec::uncompressedYCbCr8bit422, size, QSizeF(1, 1), 0, color);
    };
    struct Case {
        PLXMediaVideoColor color;
        int primaries, transfer, matrix;
    };
    const Case cases[] = {
        {{PLXColorPrimaries::ituR709_2, PLXColorTransfer::ituR709_2, PLXColorMatrix::ituR_709_2}, 1, 1, 1},
        // 170M stays 170M.
        {{PLXColorPrimaries::smpteC, PLXColorTransfer::smpte170M, PLXColorMatrix::ituR_601_4}, 6, 6, 6},
        {{PLXColorPrimaries::smpte240M, PLXColorTransfer::smpte240M_1995, PLXColorMatrix::smpte240M_1995}, 7, 7, 7},
        {{PLXColorPrimaries::smpteBT2020, PLXColorTransfer::smpteST2084, PLXColorMatrix::bt2020_NCL}, 9, 16, 9},
        {{PLXColorPrimaries::dciP3, PLXColorTransfer::linear, PLXColorMatrix::bt2020_CL}, 11, 8, 10},
        // Camera gamuts and log curves, and unknown, make no entry.
        {{PLXColorPrimaries::arriWide, PLXColorTransfer::arriLogC, PLXColorMatrix::unknown}, 2, 2, 2},
        {PLXMediaVideoColor::unknown(), 2, 2, 2},
    };
    for (const Case& c : cases) {
        const auto format = describe(QSizeF(99.9, 50.5), c.color).asCMFormatDescription();
        ASSERT_TRUE(format);
        EXPECT_EQ(format->codec(), XQVKFourCC("2vuy"));
        EXPECT_EQ(format->encodedSize(), QSizeF(99, 50));
        EXPECT_EQ(format->colorPrimaries(), c.primaries);
        EXPECT_EQ(format->colorTransferFunction(), c.transfer);
        EXPECT_EQ(format->colorMatrix(), c.matrix);
    }
    // A size no 32-bit number holds, or no number at all, makes no description and says so.
    for (const QSizeF& size : {QSizeF(std::numeric_limits<double>::quiet_NaN(), 10), QSizeF(10, 4294967296.0),
                               QSizeF(-1, 10), QSizeF(std::numeric_limits<double>::infinity(), 1)}) {
        std::shared_ptr<XQVKVideoDescription> format;
        const std::string log =
            loggedBy([&] { format = describe(size, PLXMediaVideoColor::unknown()).asCMFormatDescription(); });
        EXPECT_FALSE(format);
        EXPECT_NE(log.find("error in CMVideoFormatDescriptionCreate"), std::string::npos) << log;
    }
}

TEST(PixelBufferBridge, SamplesReadPicturesInPlace) {
    const XQVKPicturePtr y420 = picture(kY420, 5, 3);
    const auto sample = PLXSampleCoreVideoBuffer::withBuffer(y420);
    EXPECT_TRUE(sample->isPlanar());
    EXPECT_EQ(sample->size(), y420->dataSize());
    // Plain access: the picture as a whole, under a lock without the read-only flag.
    sample->lockedAccessReadOnly([&](const std::uint8_t* bytes, std::int64_t count) {
        EXPECT_EQ(bytes, y420->plane(0).data);
        EXPECT_EQ(count, 64 * 3);
        EXPECT_EQ(y420->lockCount(false), 1);
        EXPECT_EQ(y420->lockCount(true), 0);
    });
    // Planar access: each plane, under a lock of the access's kind.
    sample->lockedAccessPlanarReadOnly([&](const std::uint8_t* p0, const std::uint8_t* p1, const std::uint8_t* p2,
                                           const std::uint8_t* p3, std::int64_t s0, std::int64_t s1, std::int64_t s2,
                                           std::int64_t s3) {
        EXPECT_EQ(p0, y420->plane(0).data);
        EXPECT_EQ(p1, y420->plane(1).data);
        EXPECT_EQ(p2, y420->plane(2).data);
        EXPECT_EQ(p3, nullptr);
        EXPECT_EQ(s0, 64 * 3);
        EXPECT_EQ(s1, 64 * 2);
        EXPECT_EQ(s2, 64 * 2);
        EXPECT_EQ(s3, 0);
        EXPECT_EQ(y420->lockCount(true), 1);
    });
    EXPECT_EQ(y420->lockCount(true) + y420->lockCount(false), 0);
    // Planar access of a picture of one plane: that plane, and three absent ones.
    const XQVKPicturePtr argb = picture(32, 3, 2);
    PLXSampleCoreVideoBuffer::withBuffer(argb)->lockedAccessPlanarMutable(
        [&](std::span<std::uint8_t> p0, std::optional<std::span<std::uint8_t>> p1,
            std::optional<std::span<std::uint8_t>> p2, std::optional<std::span<std::uint8_t>> p3, std::int64_t s0,
            std::int64_t s1, std::int64_t s2, std::int64_t s3) {
            (void)p0;
            EXPECT_FALSE(p1 || p2 || p3);
            EXPECT_EQ(s0, 64 * 2);
            EXPECT_EQ(s1 + s2 + s3, 0);
        });
    // A held lock stays until its unlock.
    sample->lockSampleData(true);
    EXPECT_EQ(y420->lockCount(true), 1);
    sample->unlockSampleData(true);
    EXPECT_EQ(y420->lockCount(true), 0);

    // A picture without memory for its planes is refused, not handed out, and its lock is given back.
    const auto empty = std::make_shared<XQVKPicture>(kY420, 4, 2, 3, XQVKPicture::Planes{}, nullptr, false);
    const auto withoutMemory = PLXSampleCoreVideoBuffer::withBuffer(empty);
    const auto cantDoThis = [](const std::function<void()>& access) {
        try {
            access();
        } catch (PLXSampleErrors error) {
            return error == PLXSampleErrors::cantDoThis;
        }
        return false;
    };
    EXPECT_TRUE(cantDoThis([&] { withoutMemory->lockedAccessReadOnly([](const std::uint8_t*, std::int64_t) {}); }));
    EXPECT_TRUE(cantDoThis([&] {
        withoutMemory->lockedAccessPlanarReadOnly([](const std::uint8_t*, const std::uint8_t*, const std::uint8_t*,
                                                     const std::uint8_t*, std::int64_t, std::int64_t, std::int64_t,
                                                     std::int64_t) {});
    }));
    EXPECT_EQ(empty->lockCount(true) + empty->lockCount(false), 0);
}

TEST(PixelBufferBridge, WritingAPictureOfSomeoneElsesCopiesItFirst) {
    // A read-only picture over memory of the test's (a decoder's reference picture would be such memory).
    std::vector<std::uint8_t> memory(4 * 4, 0x11);
    XQVKPicture::Planes planes{};
    planes[0] = {memory.data(), 16, 1};
    const auto shared = std::make_shared<XQVKPicture>(32, 4, 1, 1, planes, nullptr, true);
    const auto sample = PLXSampleCoreVideoBuffer::withBuffer(shared);
    sample->lockedAccessReadOnly([&](const std::uint8_t* bytes, std::int64_t) { EXPECT_EQ(bytes, memory.data()); });
    sample->lockedAccessMutable([&](std::uint8_t* bytes, std::int64_t count) {
        EXPECT_NE(bytes, memory.data());
        EXPECT_EQ(bytes[0], 0x11) << "the copy holds the picture";
        std::memset(bytes, 0x22, std::size_t(count));
    });
    EXPECT_EQ(memory[0], 0x11) << "the memory of someone else's is never written";
    sample->lockedAccessReadOnly([&](const std::uint8_t* bytes, std::int64_t) { EXPECT_EQ(bytes[15], 0x22); });

    // A picture without memory for plane 0 cannot be read: an error, not the end of the program.
    const auto empty = PLXSampleCoreVideoBuffer::withBuffer(
        std::make_shared<XQVKPicture>(kY420, 4, 2, 3, XQVKPicture::Planes{}, nullptr, false));
    EXPECT_THROW(empty->lockedAccessReadOnly([](const std::uint8_t*, std::int64_t) {}), PLXSampleErrors);
    EXPECT_THROW(empty->lockedAccessPlanarReadOnly([](const std::uint8_t*, const std::uint8_t*, const std::uint8_t*,
                                                      const std::uint8_t*, std::int64_t, std::int64_t, std::int64_t,
                                                      std::int64_t) {}),
                 PLXSampleErrors);
    EXPECT_EQ(empty->buffer()->lockCount(false) + empty->buffer()->lockCount(true), 0) << "locks released";
}

TEST(PixelBufferBridge, ImagesOfPicturesWithPaddedRows) {
    // A decoder's planes: rows longer than their pixels (64 bytes for 5 pixels, for 3 chroma samples). An image of
    // the picture reads each plane by its own row length, as an image of the same pixels tightly packed does.
    const XQVKPicturePtr padded = picture(kY420, 5, 3);
    QByteArray planes[3];
    for (int plane = 0; plane < 3; ++plane) {
        const XQVKPicturePlane& p = padded->plane(plane);
        const int width = plane == 0 ? 5 : 3;
        std::memset(p.data, 0xEE, std::size_t(p.size()));  // what lies beyond the pixels
        for (int y = 0; y < p.rows; ++y) {
            for (int x = 0; x < width; ++x) {
                const auto value = char(40 + 60 * plane + 10 * y + x);
                p.data[y * p.rowBytes + x] = std::uint8_t(value);
                planes[plane].append(value);
            }
        }
    }
    const auto fromPicture = PLXImage::withSample(PLXSampleCoreVideoBuffer::withBuffer(padded));
    const auto tight = PLXImage::withSample(PLXSampleDataPlanar<Description>::withData(
        planes[0], planes[1], planes[2], std::nullopt,
        Description(PLXMediaTimingDescription{}, Codec::uncompressedYCbCr8bit420Planar, QSizeF(5, 3), QSizeF(5, 3),
                    std::vector<std::int64_t>{5, 3, 3}, PLXMediaVideoColor::unknown())));
    const auto bytesOf = [](const PLXImage& image) {
        QByteArray bytes;
        image.sample()->lockedAccessReadOnly([&](const std::uint8_t* p, std::int64_t count) {
            bytes = QByteArray(reinterpret_cast<const char*>(p), qsizetype(count));
        });
        return bytes;
    };
    EXPECT_EQ(bytesOf(*fromPicture->makeCopyOfFormat(Codec::uncompressed16bitARGB)),
              bytesOf(*tight->makeCopyOfFormat(Codec::uncompressed16bitARGB)));
}

TEST(PixelBufferBridge, SampleDataRefersToTheSampleAndKeepsItAlive) {
    auto sample = PLXSampleData<Description>::withBytes(
        "0123456789", 10,
        Description(PLXMediaTimingDescription{}, Codec::uncompressedARGB8bit, QSizeF(1, 1), QSizeF(1, 1), 4,
                    PLXMediaVideoColor::unknown()));
    const std::uint8_t* memory = nullptr;
    sample->lockedAccessReadOnly([&](const std::uint8_t* bytes, std::int64_t) { memory = bytes; });
    XQVKSampleDataPtr data = asCMBlockBuffer(sample);
    EXPECT_EQ(data->getSamplePtr(), memory) << "no copy";
    EXPECT_EQ(data->getSampleLength(), 10);
    // The sample goes; its memory stays for as long as the data uses it (AddressSanitizer checks the reads).
    sample.reset();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(data->getSamplePtr()), 10), QByteArray("0123456789"));
    data.reset();

    // A sample without bytes cannot be referred to: an error, not data without memory.
    const auto empty = PLXSampleData<Description>::withLength(
        0, Description(PLXMediaTimingDescription{}, Codec::uncompressedARGB8bit, QSizeF(0, 0), QSizeF(0, 0), 0,
                       PLXMediaVideoColor::unknown()));
    try {
        asCMBlockBuffer(empty);
        ADD_FAILURE() << "no error";
    } catch (const PLXPlatformError& error) {
        EXPECT_EQ(error.error().domain(), kPLXBridgeErrorDomain);
        EXPECT_EQ(error.error().code(), kPLXBridgeNoMemoryBlock);
    }
}
