// The kit's vocabulary: four-character codes, media times, timecode counting, rate and format tables,
// DNx bit rates, retiming and the esds atom form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Frameworks/XQVK/XQVKCoreMedia.h"
#include "Frameworks/XQVK/XQVKDNXFormatMatrix.h"
#include "Frameworks/XQVK/XQVKFFmpegBridge.h"
#include "Frameworks/XQVK/XQVKFourCC.h"
#include "Frameworks/XQVK/XQVKMediaDescriptionUtils.h"
#include "Frameworks/XQVK/XQVKTimeCodeDescription.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Frameworks/XQVK/XQVanoFrameRetiming.h"

// The first character lands in the top byte, so 'a' (0x61) leads 0x6170636E. Text that does not
// give exactly four single-byte characters yields zero instead of a partial code, which is why a
// caller cannot tell bad text from the "0" key by the result alone.
TEST(FourCC, PacksBigEndianAndRoundTripsText) {
    EXPECT_EQ(FourCCFromNSString("apcn"), 0x6170636Eu);
    // The trailing space belongs to the code and becomes the low byte 0x20; trimming the text
    // first would leave three characters.
    EXPECT_EQ(FourCCFromNSString("aac "), 0x61616320u);
    EXPECT_EQ(NSStringFromFourCC(0x61766331u), "avc1");
    EXPECT_EQ(FourCCFromNSString("0"), 0u);  // the passthrough key
    EXPECT_EQ(FourCCFromNSString("toolong"), 0u);
    EXPECT_EQ(FourCCFromNSString(QString::fromUtf8("ä€cd")), 0u);  // not one byte per character
    EXPECT_EQ(NSStringFromFourCC(0), QString());
    // An asterisk is packed as the plain byte 0x2A; it has no wildcard meaning here.
    EXPECT_EQ(XQVKFourCC("dn**"), 0x646E2A2Au);
}

TEST(CMTime, ArithmeticComparisonAndRanges) {
    // The two times have different timescales, so comparing raw values would mislead: 1001 is
    // larger than 1, yet 1001/30000 is about 0.0334 s and 1/25 is 0.04 s.
    const CMTime a = CMTimeMake(1001, 30000), b = CMTimeMake(1, 25);
    EXPECT_NEAR(CMTimeGetSeconds(CMTimeAdd(a, b)), 1001.0 / 30000 + 0.04, 1e-12);
    EXPECT_EQ(CMTimeCompare(a, b), -1);
    EXPECT_EQ(CMTimeCompare(CMTimeMake(2, 48), CMTimeMake(1, 24)), 0);
    EXPECT_EQ(CMTimeCompare(kCMTimeNegativeInfinity, CMTimeMake(-5, 1)), -1);
    EXPECT_EQ(CMTimeCompare(kCMTimePositiveInfinity, CMTimeMake(5, 1)), 1);
    EXPECT_FALSE(CMTIME_IS_NUMERIC(kCMTimePositiveInfinity));
    // NaN compares unequal even to itself, so an equality check could not test this result.
    EXPECT_TRUE(std::isnan(CMTimeGetSeconds(kCMTimeInvalid)));
    EXPECT_EQ(CMTimeConvertScale(CMTimeMake(1, 3), 10).value, 3);  // 3.33 rounds to 3
    EXPECT_EQ(CMTimeMultiplyByFloat64(CMTimeMake(1000, 1000), 1.001).value, 1001);

    const CMTimeRange clip = CMTimeRangeMake(kCMTimeZero, CMTimeMake(10, 1));
    // The second argument is an end time, not a duration, so this range is 12 seconds long. The
    // clip stops at 10, which leaves 8 to 10 as the overlap, 2 seconds long.
    const CMTimeRange trim = CMTimeRangeFromTimeToTime(CMTimeMake(8, 1), CMTimeMake(20, 1));
    const CMTimeRange overlap = CMTimeRangeGetIntersection(clip, trim);
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(overlap.start), 8);
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(overlap.duration), 2);
}

// These cases sit on or just past the edge of the signed 64-bit value. An overflowing result has
// to become the infinity of the matching sign, because a wrapped value would still look like an
// ordinary time.
TEST(CMTime, ResultsTooLargeForSixtyFourBitsAreInfinities) {
    constexpr int64_t kMost = std::numeric_limits<int64_t>::max(), kLeast = std::numeric_limits<int64_t>::min();
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(CMTimeAdd(CMTimeMake(kMost, 25), CMTimeMake(1, 25))));
    // The sum itself is not what overflows. Bringing 25 and 48000 to the common scale 48000
    // multiplies the first value by 1920, and that product no longer fits.
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(CMTimeAdd(CMTimeMake(kMost / 2, 25), CMTimeMake(1, 48000))));
    // -2 minus the maximum is one below the smallest 64-bit value.
    EXPECT_TRUE(CMTIME_IS_NEGATIVE_INFINITY(CMTimeSubtract(CMTimeMake(-2, 25), CMTimeMake(kMost, 25))));
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(CMTimeSubtract(CMTimeMake(0, 25), CMTimeMake(kLeast, 25))));
    // The exact result is the maximum and still fits. Subtracting by negating the second value and
    // then adding would fail here, since the minimum has no positive counterpart in 64 bits.
    EXPECT_EQ(CMTimeSubtract(CMTimeMake(-1, 25), CMTimeMake(kLeast, 25)).value, kMost);
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(CMTimeMultiplyByFloat64(CMTimeMake(kMost / 2, 1), 4.0)));
    EXPECT_TRUE(CMTIME_IS_NEGATIVE_INFINITY(CMTimeMakeWithSeconds(-1e300, 600)));
}

// One row of the table: the text, its rate code, the frame count it stands for and whether it is
// drop-frame. The text must be in the form the class prints, semicolon included, because the test
// compares the printed result with it exactly.
struct TimecodeCase {
    const char* text;
    FourCharCode rate;
    int64_t frames;
    bool drop;
};

class TimecodeText : public ::testing::TestWithParam<TimecodeCase> {};

// Runs each row in both directions, text to count and count to text. Worked for ten minutes of
// drop-frame at 29.97: 10 x 60 x 30 = 18000 labels, less two in nine of the ten minutes, gives
// 17982.
TEST_P(TimecodeText, ParsesCountsAndPrintsBack) {
    const TimecodeCase& c = GetParam();
    const auto timecode = XQVKTimeCodeDescription::timecodeWithStringFramerate(c.text, c.rate);
    // This has to be an ASSERT, as the lines below dereference the pointer and a failed parse
    // returns null.
    ASSERT_TRUE(timecode);
    EXPECT_EQ(timecode->frameCount(), c.frames);
    EXPECT_EQ(timecode->dropframe(), c.drop);
    EXPECT_EQ(timecode->timecodeString(), QString::fromLatin1(c.text));
    // The constructor takes no drop-frame flag, so the flag is set afterwards on a copy. It
    // changes how the count is labelled, not the count: 1800 frames at 29.97 must read 00:01:00;02
    // once it is on.
    const XQVKTimeCodeDescription fromCount(c.frames, c.rate);
    XQVKTimeCodeDescription counted = fromCount;
    counted.setDropframe(c.drop);
    EXPECT_EQ(counted.timecodeString(), QString::fromLatin1(c.text));
}

// SMPTE 12M drop-frame: frame numbers 00 and 01 (00-03 at 59.94) are skipped at each minute but every tenth.
INSTANTIATE_TEST_SUITE_P(Counting, TimecodeText,
                         ::testing::Values(TimecodeCase{"01:00:00:00", kXQVKFrameRate25, 90000, false},
                                           TimecodeCase{"00:00:59:29", kXQVKFrameRate29_97, 1799, false},
                                           TimecodeCase{"00:00:59;29", kXQVKFrameRate29_97, 1799, true},
                                           TimecodeCase{"00:01:00;02", kXQVKFrameRate29_97, 1800, true},
                                           TimecodeCase{"00:10:00;00", kXQVKFrameRate29_97, 17982, true},
                                           TimecodeCase{"01:00:00;00", kXQVKFrameRate29_97, 107892, true},
                                           TimecodeCase{"00:01:00;04", kXQVKFrameRate59_94, 3600, true},
                                           TimecodeCase{"23:59:59:23", kXQVKFrameRate23_976, 2073599, false}));

TEST(Timecode, ArithmeticWrapsAndRefusesBadText) {
    const auto start = XQVKTimeCodeDescription::timecodeWithStringFramerate("10:00:00:00", kXQVKFrameRate25);
    // 10.5 seconds at 25 frames: 10 seconds and 12 frames, added by frame count.
    const auto duration =
        XQVKTimeCodeDescription::timecodeWithHoursMinutesSecondsFramesFramerate(0, 0, 10, 12, kXQVKFrameRate25);
    // 10:00:00:00 is 900000 frames and the duration is 10 x 25 + 12 = 262, so the sum 900262 reads
    // 10:00:10:12.
    const auto end = start->timecodePlus(duration);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->timecodeString(), "10:00:10:12");
    // Frame counts at different rates cannot be added directly, so the result is null and callers
    // have to check for it.
    EXPECT_FALSE(start->timecodePlus(std::make_shared<XQVKTimeCodeDescription>(1, kXQVKFrameRate29_97)));
    // A day at 25 frames holds 2160000 frames; -1 wraps to 2159999, the last frame before
    // midnight.
    EXPECT_EQ(XQVKTimeCodeDescription(-1, kXQVKFrameRate25).timecodeString(), "23:59:59:24");
    // A zero rate has no frames per second to divide by, and still has to print as all zeros.
    EXPECT_EQ(XQVKTimeCodeDescription(0, 0).timecodeString(), "00:00:00:00");
    // In turn: empty text, a missing field, minutes past 59, a frame number past 24 at this rate,
    // and letters for digits. Each must give null.
    for (const char* bad : {"", "1:2:3", "00:60:00:00", "00:00:00:25", "ab:cd:ef:gh"}) {
        EXPECT_FALSE(XQVKTimeCodeDescription::timecodeWithStringFramerate(bad, kXQVKFrameRate25)) << bad;
    }
    // Drop-frame counting is only for the 1000/1001 rates.
    EXPECT_FALSE(XQVKTimeCodeDescription::timecodeWithStringFramerate("00:00:01;00", kXQVKFrameRate25)->dropframe());
    // The count is the whole number used for labelling, hence 30 for 29.97. Interlaced 50i counts
    // its 25 frames, not its 50 fields.
    EXPECT_EQ(XQVKTimeCodeDescription::frameRateFrameCountPerSecond(kXQVKFrameRate29_97), 30);
    EXPECT_EQ(XQVKTimeCodeDescription::frameRateFrameCountPerSecond(kXQVKFrameRate50i), 25);
}

// The label is kept and the count is worked out again: 3600 x 24 + 12 = 86412 becomes 3600 x 25 +
// 12 = 90012. Keeping the old count instead would show 00:57:36:12.
TEST(Timecode, ChangingTheRateKeepsTheShownTime) {
    auto timecode = XQVKTimeCodeDescription::timecodeWithStringFramerate("01:00:00:12", kXQVKFrameRate23_976);
    timecode->setFramerate(kXQVKFrameRate25);
    EXPECT_EQ(timecode->timecodeString(), "01:00:00:12");
    EXPECT_EQ(timecode->frameCount(), 90012);
    EXPECT_EQ(timecode->timeScale(), 25000);
}

TEST(VideoFormatMatrix, RatesFormatsAndFamilies) {
    // Every rate the settings menu offers has timing and a readable name.
    for (const char* code :
         {"f239", "f24p", "f25p", "f30i", "f30p", "f50i", "f50p", "f599", "f60i", "f60p", "f100", "f120"}) {
        const FourCharCode rate = FourCCFromNSString(code);
        EXPECT_GT(XQVKVideoFormatMatrix::defaultTimeScaleForVideoFramerate(rate), 0) << code;
        EXPECT_GT(XQVKVideoFormatMatrix::defaultSampleDurationForVideoFramerate(rate), 0) << code;
        EXPECT_NE(XQVKMediaDescriptionUtils::readableFramerateForVideoFramerate(rate), "Unknown") << code;
    }
    // The rate is found from the ratio, not from the raw numbers: 12800 / 512 is 25, and 90000 /
    // 3003 below is 30000 / 1001 with both parts tripled.
    EXPECT_EQ(XQVKVideoFormatMatrix::videoFramerateForTimeScale(12800, 512, false), kXQVKFrameRate25);
    EXPECT_EQ(XQVKVideoFormatMatrix::videoFramerateForTimeScale(30000, 1001, false), kXQVKFrameRate29_97);
    // Interlaced rates are named by fields, so the same frame timing gives 60i here and 50i for 25
    // frames.
    EXPECT_EQ(XQVKVideoFormatMatrix::videoFramerateForTimeScale(30000, 1001, true), kXQVKFrameRate60i);
    EXPECT_EQ(XQVKVideoFormatMatrix::videoFramerateForTimeScale(25, 1, true), kXQVKFrameRate50i);
    EXPECT_EQ(XQVKVideoFormatMatrix::videoFramerateForTimeScale(90000, 3003, false), kXQVKFrameRate29_97);
    // 1000 / 77 is about 12.99, which matches no known rate, and zero reports that.
    EXPECT_EQ(XQVKVideoFormatMatrix::videoFramerateForTimeScale(1000, 77, false), 0u);

    const uint32_t anamorphic = FourCCFromNSString("748a");
    EXPECT_EQ(XQVKVideoFormatMatrix::getEncodedWidthForFrameFormat(anamorphic), 720);
    EXPECT_GT(XQVKVideoFormatMatrix::getDisplayWidthForFrameFormat(anamorphic), 720);
    EXPECT_EQ(XQVKVideoFormatMatrix::getEncodedWidthForFrameFormat(kXQVKFrameFormatCustom), 0);
    EXPECT_EQ(XQVKVideoFormatMatrix::frameFormatForEncodedSize(QSizeF(1920, 1080), QSizeF(1920, 1080)),
              FourCCFromNSString("1910"));
    // The encoded size alone is not enough to pick the format; the wider display size is what
    // leads to the anamorphic code.
    EXPECT_EQ(XQVKVideoFormatMatrix::frameFormatForEncodedSize(QSizeF(720, 480), QSizeF(853, 480)), anamorphic);

    EXPECT_TRUE(XQVKVideoFormatMatrix::isCodecInCodecFamily(FourCCFromNSString("apch"), kXQVKCodecFamilyProRes));
    EXPECT_TRUE(XQVKVideoFormatMatrix::isCodecInCodecFamily(FourCCFromNSString("dh44"), kXQVKCodecFamilyDNx));
    EXPECT_TRUE(XQVKVideoFormatMatrix::isCodecInCodecFamily(FourCCFromNSString("dnxL"), kXQVKCodecFamilyDNx));
    EXPECT_FALSE(XQVKVideoFormatMatrix::isCodecInCodecFamily(FourCCFromNSString("avc1"), kXQVKCodecFamilyDNx));
    EXPECT_FALSE(XQVKVideoFormatMatrix::isCodecInCodecFamily(0, kXQVKCodecFamilyProRes));
    // The DNxHD check is narrower than the DNx family: dh44 belongs to the family above, while
    // dhsq, with the same prefix, is not DNxHD.
    EXPECT_TRUE(XQVKVideoFormatMatrix::isDNxHD(FourCCFromNSString("dnxX")));
    EXPECT_FALSE(XQVKVideoFormatMatrix::isDNxHD(FourCCFromNSString("dhsq")));
    EXPECT_TRUE(XQVKVideoFormatMatrix::codecSupportsAlpha(FourCCFromNSString("ap4h")));
    EXPECT_EQ(XQVKVideoFormatMatrix::chromaSubsamplingForCodec(FourCCFromNSString("apcn")), "4:2:2");
}

TEST(DNXFormatMatrix, ZeroMarksUnsupportedCombinations) {
    const uint32_t hd = FourCCFromNSString("1910"), hd720 = FourCCFromNSString("1207"),
                   dci = FourCCFromNSString("2010");
    // The bit rate depends on raster and frame rate as well as codec: dnxH gives 175 here and 220
    // for the 1207 raster at 59.94.
    EXPECT_EQ(XQVKDNXFormatMatrix::bitRateForCodec(FourCCFromNSString("dnxH"), hd, kXQVKFrameRate23_976, 8, false),
              175);
    EXPECT_EQ(XQVKDNXFormatMatrix::bitRateForCodec(FourCCFromNSString("dnxM"), hd, kXQVKFrameRate25, 8, false), 120);
    EXPECT_EQ(XQVKDNXFormatMatrix::bitRateForCodec(FourCCFromNSString("dnxH"), hd720, kXQVKFrameRate59_94, 8, false),
              220);
    // A known codec still gets zero when one other input does not suit it: the raster here, the
    // interlaced rate for dnxL next, then an unknown rate.
    EXPECT_EQ(XQVKDNXFormatMatrix::bitRateForCodec(FourCCFromNSString("dnxH"), dci, kXQVKFrameRate24, 8, false), 0);
    EXPECT_EQ(XQVKDNXFormatMatrix::bitRateForCodec(FourCCFromNSString("dnxL"), hd, kXQVKFrameRate50i, 8, false), 0);
    EXPECT_EQ(XQVKDNXFormatMatrix::bitRateForCodec(FourCCFromNSString("dnxH"), hd, 0, 8, false), 0);
    // DNxHR takes any raster at a standard rate, and none at an unknown one.
    EXPECT_GT(XQVKDNXFormatMatrix::bitRateForCodec(FourCCFromNSString("dhsq"), dci, kXQVKFrameRate24, 8, false), 0);
    EXPECT_GT(XQVKDNXFormatMatrix::bitRateForCodec(FourCCFromNSString("dh44"), 0, kXQVKFrameRate25, 12, true), 0);
    EXPECT_EQ(XQVKDNXFormatMatrix::bitRateForCodec(FourCCFromNSString("dhsq"), dci, 0, 8, false), 0);
    EXPECT_EQ(XQVKDNXFormatMatrix::bitRateForCodec(FourCCFromNSString("apch"), hd, kXQVKFrameRate25, 10, false), 0);
}

// Times are converted through the frame number, not scaled as seconds: pts 3584 / 512 is frame 7,
// which becomes 7 x 1001 = 7007. Decode and presentation times start one frame apart so that a
// mix-up between them would show.
TEST(FrameRetiming, RewritesRateAndSampleTimesByFrameNumber) {
    XQVanoFrameRetiming retiming(kXQVKFrameRate23_976);
    auto description = std::make_shared<XQVKVideoDescription>();
    description->setTimeScale(12288);  // 24 frames of 512
    description->setSampleDuration(512);
    description->setPts(512 * 7);
    description->setDts(512 * 6);
    retiming.retimeVideoDescription(description);
    EXPECT_EQ(description->videoFrameRate(), kXQVKFrameRate23_976);
    EXPECT_EQ(description->timeScale(), 24000);
    EXPECT_EQ(description->sampleDuration(), 1001);
    EXPECT_EQ(description->pts(), 1001 * 7);
    EXPECT_EQ(description->dts(), 1001 * 6);
    // The scale is the new frame duration over the old one: (1001 / 24000) / (512 / 12288) =
    // 1.001.
    EXPECT_NEAR(retiming.framerateScale(), 1.001, 1e-9);

    // Sound descriptions are left alone.
    auto sound = std::make_shared<XQVKAudioDescription>();
    sound->setTimeScale(48000);
    retiming.retimeVideoDescription(sound);
    EXPECT_EQ(sound->timeScale(), 48000);
}

TEST(EsdsAtom, CarriesTheDecoderConfigBothWays) {
    const QByteArray config = QByteArray::fromHex("1190");
    const QByteArray body = XQVKMakeEsdsAtomBody(config);
    // The body opens with four zero bytes of version and flags. The explicit length matters,
    // because a plain C string would end at the first zero.
    EXPECT_TRUE(body.startsWith(QByteArray(4, '\0')));
    EXPECT_EQ(XQVKDecoderConfigFromEsdsAtomBody(body), config);
    // A bare config after version and flags is taken as it is.
    EXPECT_EQ(XQVKDecoderConfigFromEsdsAtomBody(QByteArray(4, '\0') + config), config);
    // Three bytes are too short even for version and flags, so the result is empty.
    EXPECT_TRUE(XQVKDecoderConfigFromEsdsAtomBody(QByteArray(3, '\0')).isEmpty());
}

TEST(MediaDescriptionUtils, DescribesFormats) {
    AudioStreamBasicDescription pcm;
    pcm.mSampleRate = 48000;
    pcm.mFormatID = kAudioFormatLinearPCM;
    // No big-endian flag is set, which is what makes the text say little-endian. The byte and
    // packet sizes are not filled in, so the description must not depend on them.
    pcm.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
    pcm.mBitsPerChannel = 24;
    pcm.mChannelsPerFrame = 2;
    EXPECT_EQ(XQVKMediaDescriptionUtils::descriptionForASBD(pcm),
              "Linear PCM, 24-bit little-endian integer, 2 channels, 48000 Hz");
    XQVKVideoDescription video;
    video.setCodec(FourCCFromNSString("apch"));
    // The encoded and display sizes differ on purpose, so that the "shown at" part appears in the
    // text.
    video.setEncodedSize(QSizeF(1440, 1080));
    video.setDisplaySize(QSizeF(1920, 1080));
    EXPECT_EQ(XQVKMediaDescriptionUtils::descriptionForVideoDescription(video),
              "Apple ProRes 422 (HQ), 1440 x 1080 (shown at 1920 x 1080)");
    EXPECT_EQ(XQVKMediaDescriptionUtils::readableStringForColorPrimary(1), "ITU-R BT.709");
    // A transfer function may also be given as a four-character code, cast to the signed type; the
    // result is a readable name just as for the small number used for the primaries above.
    EXPECT_EQ(XQVKMediaDescriptionUtils::readableStringForColorTransferFunction(int32_t(FourCCFromNSString("LogC"))),
              "ARRI LogC3");
}
