// Media descriptions: the planar row sizes, the static values and that every field reads back as given.
#include <gtest/gtest.h>

#include "PellixKit/Media/PLXMediaDescription.h"
#include "tests/PellixKit/Media/MediaPrinters.h"

using namespace PellixKit;

// Runs one table through the constructor that takes a list of row sizes, then checks the overload
// that takes a single size. The first accessor returns a plain number and the other three return
// optionals, so an empty list reads as 0 from rowBytes() but as nullopt from the rest.
TEST(MediaDescriptions, PlanarRowSizes) {
    using Planes = std::vector<std::int64_t>;
    // Each row holds the list passed in and what the four accessors must give back. With {1, 2, 3,
    // 4, 5} they give 1 to 4, and the fifth entry shows up in none of them.
    const struct {
        Planes rowBytes;
        std::int64_t first;
        std::optional<std::int64_t> second, third, fourth;
    } cases[] = {
        {{}, 0, std::nullopt, std::nullopt, std::nullopt},
        {{7680}, 7680, std::nullopt, std::nullopt, std::nullopt},
        {{7680, 3840, 3840}, 7680, 3840, 3840, std::nullopt},
        {{7680, 3840, 3840, 7680}, 7680, 3840, 3840, 7680},
        {{1, 2, 3, 4, 5}, 1, 2, 3, 4},
    };
    const PLXMediaTimingDescription timing{1001, 0, 1001, 24000};
    for (const auto& c : cases) {
        const PLXVideoMediaDescription planar(timing, PLXCodecFourCC::uncompressedYCbCr10bit422Planar,
                                              QSizeF(3840, 2160), QSizeF(3840, 2160), c.rowBytes,
                                              PLXMediaVideoColor::unknown());
        EXPECT_EQ(planar.rowBytes(), c.first);
        EXPECT_EQ(planar.rowBytes2(), c.second);
        EXPECT_EQ(planar.rowBytes3(), c.third);
        EXPECT_EQ(planar.rowBytes4(), c.fourth);
    }

    const PLXMediaVideoColor color{PLXColorPrimaries::ituR709_2, PLXColorTransfer::ituR709_2,
                                   PLXColorMatrix::ituR_709_2, PLXColorCodingRange::custom(0.1f, 0.9f)};
    const PLXVideoMediaDescription single(timing, PLXCodecFourCC::uncompressedYCbCr10bit422, QSizeF(1920, 1080),
                                          QSizeF(1920, 1080), 7680, color);
    EXPECT_EQ(single.rowBytes(), 7680);
    // An optional tests true when it holds a value, even 0, so this asserts that the single-size
    // overload leaves the other three planes absent, not merely zero.
    EXPECT_FALSE(single.rowBytes2() || single.rowBytes3() || single.rowBytes4());
    EXPECT_EQ(single.codec(), PLXCodecFourCC::uncompressedYCbCr10bit422);
    EXPECT_EQ(single.timing().timeScale, 24000);
    EXPECT_EQ(single.encodedSize(), QSizeF(1920, 1080));
    EXPECT_EQ(single.colorspace().codingRange, PLXColorCodingRange::custom(0.1f, 0.9f));
    EXPECT_EQ(single.colorspace().colorMatrix, PLXColorMatrix::ituR_709_2);
}

TEST(MediaDescriptions, StaticValuesAndAudioFields) {
    const PLXMediaTimingDescription zero = PLXMediaTimingDescription::zero();
    EXPECT_EQ(zero.pts, 0);
    EXPECT_EQ(zero.dts, 0);
    EXPECT_EQ(zero.sampleDuration, 0);
    EXPECT_EQ(zero.timeScale, 0);

    const PLXMediaVideoColor unknown = PLXMediaVideoColor::unknown();
    EXPECT_EQ(unknown.colorPrimaries, PLXColorPrimaries::unknown);
    EXPECT_EQ(unknown.colorTransfer, PLXColorTransfer::unknown);
    EXPECT_EQ(unknown.colorMatrix, PLXColorMatrix::unknown);
    EXPECT_EQ(unknown.codingRange, PLXColorCodingRange::unknown);
    EXPECT_NE(unknown.codingRange.kind(), PLXColorCodingRange::Case::custom);

    // The numbers describe consistent packed PCM: 2 channels of 24 bits make 2 * 24 / 8 = 6 bytes
    // per frame, and with one frame per packet the packet is 6 bytes too. The layout tag (101 <<
    // 16) | 2 is 6619138.
    const PLXAudioMediaDescription audio({0, 0, 1024, 48000}, (101 << 16) | 2, 48000,
                                         rawValue(PLXAudioCodecFourCC::linearPCM), 12, 6, 1, 6, 2, 24, 1);
    EXPECT_EQ(audio.timing().sampleDuration, 1024);
    EXPECT_EQ(audio.AudioChannelLayout(), (101 << 16) | 2);
    EXPECT_EQ(audio.mSampleRate(), 48000);
    // The format ID is handed over and read back as a raw number, so it is converted before
    // comparing. An unknown number would give nullopt, which never equals a case.
    EXPECT_EQ(fromRawValue<PLXAudioCodecFourCC>(audio.mFormatID()), PLXAudioCodecFourCC::linearPCM);
    EXPECT_EQ(audio.mFormatFlags(), 12);
    EXPECT_EQ(audio.mBytesPerPacket(), 6);
    EXPECT_EQ(audio.mFramesPerPacket(), 1);
    EXPECT_EQ(audio.mBytesPerFrame(), 6);
    EXPECT_EQ(audio.mChannelsPerFrame(), 2);
    EXPECT_EQ(audio.mBitsPerChannel(), 24);
    EXPECT_EQ(audio.channelIndex(), 1);
}
