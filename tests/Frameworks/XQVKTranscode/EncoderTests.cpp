// Every output code encodes a short clip that ffprobe reads back as the codec, profile, pixel format, size,
// rate and frame count it stands for, and whose frames decode again.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <atomic>
#include <map>
#include <thread>
#include <tuple>

#include "Frameworks/XQVK/XQVKDNXFormatMatrix.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Frameworks/XQVKTranscode/XQVKEncoderChoice.h"
#include "Frameworks/XQVKTranscode/XQVKVideoDecoder.h"
#include "Frameworks/XQVKTranscode/XQVKVideoEncoder.h"
#include "Platform/ThreadBudget.h"
#include "Platform/UserDefaults.h"
#include "tests/Frameworks/XQVKTranscode/FrameHelpers.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TrimmedMedia.h"

extern "C" {
#include <libavutil/imgutils.h>
}

using namespace XQVKTranscode;

// x265 keeps one allocation for the life of the process; x264 loses the settings of an encoder it could not
// open.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265\nleak:libx264\n"; }

namespace {

// One row of the matrix: the output code to ask for, the size and length of the clip, and what
// ffprobe must then report. Every row writes a .mov; mxf adds an MXF file of the same samples. The
// rows below fill the members by position, so a new member belongs at the end or in every row.
struct EncoderCase {
    const char* code;
    int width;
    int height;
    int frames;
    const char* codecName;
    const char* profile;
    const char* pixelFormat;
    bool mxf;
};

// Builds the plain request the tests start from and then alter: display size equal to encoded
// size, so square pixels, and BT.709 colour codes. The times give 2500 / 100 = 25 frames a second,
// which the "25/1" check and the key frame count further down rely on.
VideoFormat outputFormat(uint32_t code, int width, int height) {
    VideoFormat format;
    format.codec = code;
    format.encodedWidth = format.displayWidth = width;
    format.encodedHeight = format.displayHeight = height;
    format.timeScale = 2500;
    format.frameDuration = 100;
    format.colorPrimaries = format.colorTransfer = format.colorMatrix = 1;
    format.codingRange = 1;
    return format;
}

// Encodes frames of the pattern and writes them to each container; returns the written paths.
QStringList encodeClip(const VideoFormat& format, int frames, const QVariantMap& settings,
                       const QStringList& extensions, Platform::ErrorRef* error) {
    // An empty list is the single sign of failure here, whichever step failed; callers compare its
    // size with the number of extensions and take the reason from error.
    std::optional<EncoderChoice> choice = chooseEncoder(format, settings, false, 10, error);
    if (!choice) return {};
    std::unique_ptr<VideoEncoder> encoder = VideoEncoder::open(format, *choice, error);
    if (!encoder) return {};
    std::vector<XQVKSampleDataPtr> samples;
    for (int i = 0; i < frames; ++i) {
        FramePtr frame =
            TranscodeTest::makePatternFrame(format.encodedWidth, format.encodedHeight, encoder->pixelFormat(), i);
        // Times count in units of the time scale, so picture 3 gets 300, which is 0.12 s at 2500 a
        // second.
        frame->pts = i * format.frameDuration;
        if (!encoder->encode(frame.get(), samples, error)) return {};
    }
    // The null frame drains the encoder. Codecs that reorder pictures or work on several at once
    // still hold some after the last real frame, and without this call the files would come out
    // short.
    if (!encoder->encode(nullptr, samples, error)) return {};
    // The description comes from the opened encoder, its own format and context, and not from the
    // format asked for, so the file states what was really coded.
    const XQVKVideoDescriptionPtr encoded = descriptionFromFormat(encoder->encodedFormat(), encoder->context());
    std::vector<XQVKVideoDescriptionPtr> descriptions;
    for (const auto& sample : samples) {
        // Each sample needs a description of its own because the times are stored in it; one
        // shared object would leave every sample with the times of the last. writeVideo pairs the
        // two lists by index, so they must stay the same length.
        descriptions.push_back(encoded->videoCopy());
        descriptions.back()->setPts(sample->pts());
        descriptions.back()->setDts(sample->dts());
    }
    QStringList paths;
    // Counts across calls, since all tests write to one scratch folder and several encode the same
    // code. The second container of a clip gets a new number too, as in enc-apcn-1.mov and
    // enc-apcn-2.mxf.
    static int counter = 0;
    for (const QString& extension : extensions) {
        const QString path =
            QDir(TranscodeTest::scratchFolder())
                .filePath(
                    QStringLiteral("enc-%1-%2.%3").arg(NSStringFromFourCC(format.codec)).arg(++counter).arg(extension));
        // The same samples go into each container, encoded once, so a difference between the .mov
        // and the .mxf comes from the writing or the reading and not from the encoder.
        if (!TranscodeTest::writeVideo(path, samples, descriptions, error)) return {};
        paths << path;
    }
    return paths;
}

// Holds no state; it only carries the EncoderCase parameter to the test body.
class EncoderMatrix : public testing::TestWithParam<EncoderCase> {};

// Checks each file twice: first through ffprobe, which knows nothing of the kit, then through the
// kit's own reader and decoder. A mistake made alike in writing and reading would pass the second
// check but not the first.
TEST_P(EncoderMatrix, EncodesWhatTheCodeStandsFor) {
    const EncoderCase& c = GetParam();
    const uint32_t code = FourCCFromNSString(QString::fromLatin1(c.code));
    QStringList extensions{QStringLiteral("mov")};
    if (c.mxf) extensions << QStringLiteral("mxf");
    Platform::ErrorRef error;
    const QStringList paths = encodeClip(outputFormat(code, c.width, c.height), c.frames, {}, extensions, &error);
    // A failed encode returns no paths, so the size check catches it and prints the reason. It
    // must be fatal, as an empty list would skip the loop below and pass.
    ASSERT_EQ(paths.size(), extensions.size()) << (error ? error->localizedDescription().toStdString() : "");
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const TestSupport::ProbeResult probe = TestSupport::probe(path, true);
        ASSERT_TRUE(probe.ok) << probe.error.toStdString();
        const auto video = probe.first(QStringLiteral("video"));
        ASSERT_TRUE(video.has_value());
        EXPECT_EQ(video->codecName, QLatin1String(c.codecName));
        EXPECT_EQ(video->profile, QLatin1String(c.profile));
        EXPECT_EQ(video->pixelFormat, QLatin1String(c.pixelFormat));
        EXPECT_EQ(video->width, c.width);
        EXPECT_EQ(video->height, c.height);
        // 2500 / 100 from outputFormat, reduced by ffprobe to lowest terms.
        EXPECT_EQ(video->rFrameRate, QLatin1String("25/1"));
        EXPECT_EQ(video->frameCount, c.frames);
        // For ProRes the QuickTime tag is the very code asked for, and it is what tells the
        // flavours apart in a .mov. The check is left out for the MXF files and for the other
        // codecs, whose tag need not equal the code.
        if (path.endsWith(QLatin1String(".mov")) && c.codecName == std::string("prores")) {
            EXPECT_EQ(video->codecTag, QLatin1String(c.code));
        }
        // HEVC is stored as 'hvc1' (parameter sets in the sample description), the form QuickTime plays; the
        // muxer's own choice would be 'hev1'.
        if (c.codecName == std::string("hevc")) {
            EXPECT_EQ(video->codecTag, QLatin1String("hvc1"));
        } else if (c.codecName == std::string("h264")) {
            // Covers two rows: 'ffmp' asks for 10-bit H.264, but the file must still carry the
            // standard 'avc1' tag, so the tag is compared with a fixed name and not with the row's
            // code.
            EXPECT_EQ(video->codecTag, QLatin1String("avc1"));
        }

        // Our own decoder reads every frame back.
        const TranscodeTest::VideoTrack track = TranscodeTest::readVideo(path);
        ASSERT_TRUE(track.format);
        // The decoder is opened from the description read back from the file and not from the
        // encoder's, so this also shows that the decoder settings survived the container.
        std::unique_ptr<VideoDecoder> decoder = VideoDecoder::open(formatFromDescription(*track.format), 1, &error);
        ASSERT_TRUE(decoder);
        std::vector<FramePtr> frames;
        for (const auto& sample : track.samples) ASSERT_TRUE(decoder->decode(sample.get(), frames, &error));
        // The null sample drains the decoder, which may still hold pictures because of reordering
        // or frame threads. Pictures are appended to frames, so the count is right only after this
        // call.
        ASSERT_TRUE(decoder->decode(nullptr, frames, &error));
        EXPECT_EQ(int(frames.size()), c.frames);
    }
}

// The 'dnxL', 'dnxM', 'dnxH' and 'dnxX' rows need a full 1920x1080 or 1280x720 picture because
// DNxHD exists only for set rasters; the other rows can use a small one and run faster. The code
// also becomes the test's name, so it must be unique and hold only letters, digits or underscores,
// which is all GoogleTest takes.
INSTANTIATE_TEST_SUITE_P(AllCodes, EncoderMatrix,
                         testing::Values(EncoderCase{"apco", 320, 180, 5, "prores", "Proxy", "yuv422p10le", true},
                                         EncoderCase{"apcs", 320, 180, 5, "prores", "LT", "yuv422p10le", false},
                                         EncoderCase{"apcn", 320, 180, 5, "prores", "Standard", "yuv422p10le", true},
                                         EncoderCase{"apch", 320, 180, 5, "prores", "HQ", "yuv422p10le", false},
                                         EncoderCase{"ap4h", 320, 180, 5, "prores", "4444", "yuv444p12le", false},
                                         EncoderCase{"ap4x", 320, 180, 5, "prores", "XQ", "yuv444p12le", true},
                                         EncoderCase{"dnxL", 1920, 1080, 2, "dnxhd", "DNXHD", "yuv422p", false},
                                         EncoderCase{"dnxM", 1280, 720, 2, "dnxhd", "DNXHD", "yuv422p", true},
                                         EncoderCase{"dnxH", 1280, 720, 2, "dnxhd", "DNXHD", "yuv422p", false},
                                         EncoderCase{"dnxX", 1280, 720, 2, "dnxhd", "DNXHD", "yuv422p10le", false},
                                         EncoderCase{"dh44", 320, 180, 3, "dnxhd", "DNXHR 444", "yuv444p10le", false},
                                         EncoderCase{"dh10", 320, 180, 3, "dnxhd", "DNXHR HQX", "yuv422p10le", true},
                                         EncoderCase{"dh08", 320, 180, 3, "dnxhd", "DNXHR HQ", "yuv422p", false},
                                         EncoderCase{"dhsq", 320, 180, 3, "dnxhd", "DNXHR SQ", "yuv422p", false},
                                         EncoderCase{"dhlq", 320, 180, 3, "dnxhd", "DNXHR LB", "yuv422p", false},
                                         EncoderCase{"avc1", 320, 180, 8, "h264", "High", "yuv420p", false},
                                         EncoderCase{"ffmp", 320, 180, 8, "h264", "High 10", "yuv420p10le", false},
                                         EncoderCase{"hvc1", 320, 180, 8, "hevc", "Main 10", "yuv420p10le", false}),
                         [](const testing::TestParamInfo<EncoderCase>& info) { return std::string(info.param.code); });

// The refusal must come from chooseEncoder, before any encoder is opened, and must quote the code.
// Each literal needs exactly four characters, which is why "r3d " ends in a space.
TEST(EncoderChoice, CodesWithoutAnEncoderGiveAClearError) {
    for (const char* code : {"mp4v", "xyzw", "r3d ", "dnx4"}) {
        // A fresh error for each code, so that the message left by one cannot satisfy the check
        // for the next.
        Platform::ErrorRef error;
        VideoFormat format = outputFormat(FourCCFromNSString(QString::fromLatin1(code)), 320, 180);
        EXPECT_FALSE(chooseEncoder(format, {}, false, 8, &error));
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->localizedDescription().contains(QLatin1String(code)))
            << error->localizedDescription().toStdString();
    }
}

// First a raster DNxHD lacks, whose refusal must name the size, then two rates that depend on more
// than the raster: on the frame rate and on the scan.
TEST(EncoderChoice, DNxHDRefusesRastersItDoesNotDefine) {
    Platform::ErrorRef error;
    EXPECT_FALSE(chooseEncoder(outputFormat(XQVKFourCC("dnxH"), 320, 180), {}, false, 8, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains(QLatin1String("320x180")));
    // Rates come from the kit's DNx matrix: 220 Mb/s for 1080p at 29.97, 185 Mb/s for 1080i at 25.
    VideoFormat ntsc = outputFormat(XQVKFourCC("dnxH"), 1920, 1080);
    // 30000 / 1001 is 29.97 frames a second.
    ntsc.timeScale = 30000;
    ntsc.frameDuration = 1001;
    EXPECT_EQ(chooseEncoder(ntsc, {}, false, 8, nullptr)->bitRate, 220000000);
    VideoFormat pal = outputFormat(XQVKFourCC("dnxH"), 1920, 1080);
    // The field order alone makes this an interlaced request; the time base stays at 25 whole
    // frames a second, which is the 1080i at 25 named above.
    pal.fieldOrder = FieldOrder::topFieldFirst;
    EXPECT_EQ(chooseEncoder(pal, {}, false, 8, nullptr)->bitRate, 185000000);
}

// Every DNxHD bit rate of the kit's table is one FFmpeg's encoder makes for its raster, rate, scan and depth:
// a frame of each encodes, at about the table's rate (DNxHD frames have a fixed size). FFmpeg chooses the coding
// by raster, scan, depth and the rate asked, whatever the frame rate, so rows that ask the same share one
// encoded frame.
TEST(EncoderChoice, EveryDNxHDRateOfTheTableEncodes) {
    const FourCharCode rates[] = {kXQVKFrameRate23_976, kXQVKFrameRate24,  kXQVKFrameRate25,  kXQVKFrameRate29_97,
                                  kXQVKFrameRate30,     kXQVKFrameRate50i, kXQVKFrameRate60i, kXQVKFrameRate50,
                                  kXQVKFrameRate59_94,  kXQVKFrameRate60};
    const std::pair<int, int> rasters[] = {{1920, 1080}, {1280, 720}};
    // Holds the size in bytes of one encoded frame. The frame rate is left out of the key, so rows
    // that differ in nothing else reuse the entry and only the sum at the end changes.
    std::map<std::tuple<int, int, bool, int, int64_t>, int64_t> frameBytes;  // by what the encoder is asked
    int rows = 0;
    for (const char* code : {"dnxL", "dnxM", "dnxH", "dnxX"}) {
        for (const auto& [width, height] : rasters) {
            for (const FourCharCode rate : rates) {
                VideoFormat format = outputFormat(FourCCFromNSString(QString::fromLatin1(code)), width, height);
                // Both times must come from the matrix for the same rate: the table is looked up
                // by the rate's code, while chooseEncoder sees only the format, and the two have
                // to mean the same rate.
                format.timeScale = XQVKVideoFormatMatrix::defaultTimeScaleForVideoFramerate(rate);
                format.frameDuration = XQVKVideoFormatMatrix::defaultSampleDurationForVideoFramerate(rate);
                const bool interlaced = XQVKVideoFormatMatrix::isInterlacedVideoFramerate(rate);
                if (interlaced) {
                    if (height != 1080) continue;  // DNxHD has no interlaced 720
                    format.fieldOrder = FieldOrder::topFieldFirst;
                }
                const std::optional<EncoderChoice> choice = chooseEncoder(format, {}, false, 8, nullptr);
                if (!choice) continue;  // a combination the table says DNxHD does not have
                const uint32_t frameFormat =
                    XQVKVideoFormatMatrix::frameFormatForEncodedSize(QSizeF(width, height), QSizeF(width, height));
                // The table's figure is in megabits a second, while the choice carries bits a
                // second; hence the division by 1e6 below.
                const int32_t table = XQVKDNXFormatMatrix::bitRateForCodec(
                    format.codec, frameFormat, rate, XQVKVideoFormatMatrix::bitDepthForCodec(format.codec), false);
                SCOPED_TRACE(QStringLiteral("%1 %2x%3 at %4, %5 Mb/s")
                                 .arg(QLatin1String(code))
                                 .arg(width)
                                 .arg(height)
                                 .arg(NSStringFromFourCC(rate))
                                 .arg(table)
                                 .toStdString());
                // Counts the combinations that were really offered, reused frames included, for
                // the check after the loops.
                ++rows;
                const auto key = std::tuple{width, height, interlaced, int(choice->pixelFormat), choice->bitRate};
                if (!frameBytes.count(key)) {
                    Platform::ErrorRef error;
                    std::unique_ptr<VideoEncoder> encoder = VideoEncoder::open(format, *choice, &error);
                    // Not fatal, so one coding FFmpeg refuses is reported and the remaining rows
                    // still run. No entry is stored for it, so a later row with the same key tries
                    // again and reports itself too.
                    EXPECT_TRUE(encoder) << (error ? error->localizedDescription().toStdString() : "");
                    if (!encoder) continue;
                    std::vector<XQVKSampleDataPtr> samples;
                    FramePtr frame = TranscodeTest::makePatternFrame(width, height, encoder->pixelFormat(), 0);
                    frame->pts = 0;
                    ASSERT_TRUE(encoder->encode(frame.get(), samples, &error));
                    ASSERT_TRUE(encoder->encode(nullptr, samples, &error));
                    // One picture in must give one sample out, otherwise the length stored next
                    // would not be the size of a whole frame.
                    ASSERT_EQ(samples.size(), 1u);
                    frameBytes[key] = samples[0]->getSampleLength();
                }
                // Bytes to bits, times frames a second. A frame of 917504 bytes at 30000/1001
                // gives 219.98, against 220 in the table.
                const double mbps = double(frameBytes[key]) * 8 * format.frameRate() / 1e6;
                // Five percent either way: for 220 the result may lie between 209 and 231.
                EXPECT_NEAR(mbps, table, table * 0.05);  // the published figures are rounded
            }
        }
    }
    // Combinations without a choice are skipped in silence above, so if chooseEncoder refused them
    // all, the loops would pass without checking anything. This floor turns that into a failure.
    EXPECT_GT(rows, 40);
}

// The options travel in a map of their own under kH264OptionsKey, with profile and entropy coding
// given as four-character codes. The effects are read from the finished file and not from the
// encoder's context, so they must have reached the stream.
TEST(EncoderOutput, H264OptionsSetRateKeyFramesAndProfile) {
    QVariantMap settings{{kH264OptionsKey, QVariantMap{{"targetBitrate", 400},
                                                       {"keyFrameDuration", 0.2},
                                                       {"encodingProfile", XQVKFourCC("base")},
                                                       {"entropyCoding", XQVKFourCC("cvlc")}}}};
    Platform::ErrorRef error;
    const QStringList paths =
        encodeClip(outputFormat(XQVKFourCC("avc1"), 320, 180), 12, settings, {QStringLiteral("mov")}, &error);
    ASSERT_EQ(paths.size(), 1) << (error ? error->localizedDescription().toStdString() : "");
    const auto video = TestSupport::probe(paths[0]).first(QStringLiteral("video"));
    ASSERT_TRUE(video);
    EXPECT_EQ(video->profile, QLatin1String("Constrained Baseline"));
    int keyFrames = 0;
    for (const auto& packet : TestSupport::probePackets(paths[0])) keyFrames += packet.keyFrame ? 1 : 0;
    // 0.2 s at 25 frames a second is 5 frames, so of the 12 pictures numbers 0, 5 and 10 are key
    // frames.
    EXPECT_EQ(keyFrames, 3);  // a key frame every 5 frames at 25 fps
}

TEST(EncoderOutput, AnamorphicSizeFieldOrderAndColourTagsReachTheFile) {
    VideoFormat format = outputFormat(XQVKFourCC("apcn"), 1440, 1080);
    // 1440 stored columns shown as 1920 make each pixel 1920 / 1440 = 4:3 wide, and the whole
    // picture 1920 / 1080 = 16:9. Those are the two ratios expected below.
    format.displayWidth = 1920;
    format.fieldOrder = FieldOrder::topFieldFirst;
    // The standard colour codes for BT.2020 primaries (9), the SMPTE 2084 curve (16) and the
    // BT.2020 non-constant-luminance matrix (9). They differ from the BT.709 values of
    // outputFormat, so a tag that fell back to those would show.
    format.colorPrimaries = 9;
    format.colorTransfer = 16;
    format.colorMatrix = 9;
    Platform::ErrorRef error;
    const QStringList paths = encodeClip(format, 1, {}, {QStringLiteral("mov")}, &error);
    ASSERT_EQ(paths.size(), 1) << (error ? error->localizedDescription().toStdString() : "");
    const auto video = TestSupport::probe(paths[0]).first(QStringLiteral("video"));
    ASSERT_TRUE(video);
    EXPECT_EQ(video->sampleAspectRatio, QLatin1String("4:3"));
    EXPECT_EQ(video->displayAspectRatio, QLatin1String("16:9"));
    EXPECT_EQ(video->fieldOrder, QLatin1String("tt"));
    EXPECT_EQ(video->colorPrimaries, QLatin1String("bt2020"));
    EXPECT_EQ(video->colorTransfer, QLatin1String("smpte2084"));
    EXPECT_EQ(video->colorSpace, QLatin1String("bt2020nc"));
    EXPECT_EQ(video->colorRange, QLatin1String("tv"));
}

// FFmpeg codes no interlaced DNxHR: interlaced pictures are coded as frames, and their field order still
// reaches the file's tags, read by ffprobe as FFmpeg writes its own interlaced files (QuickTime's 'fiel';
// in MXF the field stored first, then the one shown first) and by the kit as the order it was given.
TEST(EncoderOutput, InterlacedSourcesEncodeToDNxHRWithTheirFieldOrder) {
    // The expected ffprobe answer is kept for each container because they word a bottom-first
    // picture differently: "bb" in a .mov, "tb" in an MXF. The kit's own style is one value, as
    // its reader must give the same order from both.
    struct Case {
        FieldOrder order;
        const char* mov;
        const char* mxf;
        XQVKInterlacingStyle style;
    };
    for (const Case& c : {Case{FieldOrder::topFieldFirst, "tt", "tt", XQVKInterlacingStyle::upper},
                          Case{FieldOrder::bottomFieldFirst, "bb", "tb", XQVKInterlacingStyle::lower}}) {
        VideoFormat format = outputFormat(XQVKFourCC("dh08"), 320, 180);
        format.fieldOrder = c.order;
        Platform::ErrorRef error;
        const QStringList paths = encodeClip(format, 2, {}, {QStringLiteral("mov"), QStringLiteral("mxf")}, &error);
        ASSERT_EQ(paths.size(), 2) << (error ? error->localizedDescription().toStdString() : "");
        for (const QString& path : paths) {
            const auto video = TestSupport::probe(path, true).first(QStringLiteral("video"));
            ASSERT_TRUE(video) << path.toStdString();
            EXPECT_EQ(video->profile, QLatin1String("DNXHR HQ"));
            EXPECT_EQ(video->frameCount, 2);
            // The full height, not 90: both fields lie in one coded frame. Likewise the count
            // above is 2 for two pictures and not 4 fields.
            EXPECT_EQ(video->height, 180);
            EXPECT_EQ(video->fieldOrder, QLatin1String(path.endsWith(QLatin1String(".mov")) ? c.mov : c.mxf))
                << path.toStdString();
            EXPECT_EQ(TranscodeTest::readVideo(path).format->interlacingStyle(), c.style) << path.toStdString();
        }
    }
}

// An encoder FFmpeg cannot open says why in FFmpeg's own words, not only on standard error.
TEST(EncoderOutput, AnEncoderThatCannotOpenGivesFFmpegsReason) {
    // The odd width is the point. 4:2:0 video halves the chroma width, which 321 does not allow,
    // so the encoder library refuses it.
    const VideoFormat format = outputFormat(XQVKFourCC("avc1"), 321, 180);
    Platform::ErrorRef error;
    std::optional<EncoderChoice> choice = chooseEncoder(format, {}, false, 8, &error);
    // The choice has to succeed, so that the failure arises inside VideoEncoder::open and its
    // error reporting is what gets tested.
    ASSERT_TRUE(choice);
    EXPECT_FALSE(VideoEncoder::open(format, *choice, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains(QLatin1String("width not divisible by 2")))
        << error->localizedDescription().toStdString();
}

TEST(CodecThreads, DecodersAndEncodersTakeTheirShareOfTheThreadBudget) {
    TestSupport::ClipSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.frames = 2;
    spec.audioChannels = 0;
    // A clip without sound; it serves only to give the decoder a real track description, and no
    // sample of it is decoded here.
    const TranscodeTest::VideoTrack track = TranscodeTest::readVideo(TestSupport::makeClip(spec));
    ASSERT_TRUE(track.format);
    auto& defaults = Platform::UserDefaults::standard();
    // One conversion at a time gets every core (up to 16); 64 at once leave one thread to each codec. x264
    // runs three threads for every two cores of its share, as it chooses by itself for the cores it may use.
    for (const qint64 conversions : {1, 64}) {
        // The setting is process-wide and the number derived from it is remembered, so each change
        // must be followed by the forget call. Otherwise codecThreadCount would go on giving the
        // share of the former setting.
        defaults.setInteger(conversions, QStringLiteral("maxThreadCount"));
        Platform::forgetConcurrentConversionCount();
        const int share = Platform::codecThreadCount();
        Platform::ErrorRef error;
        auto decoder = VideoDecoder::open(formatFromDescription(*track.format), 1, &error);
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->context()->thread_count, share);
        const VideoFormat format = outputFormat(XQVKFourCC("avc1"), 320, 180);
        auto encoder = VideoEncoder::open(format, *chooseEncoder(format, {}, false, 8, nullptr), &error);
        ASSERT_TRUE(encoder);
        // Whole-number arithmetic: a share of 8 gives 12 threads and a share of 16 gives 24, while
        // a share of 1 gives 3 / 2 = 1. ProRes below takes the plain share, without this factor.
        EXPECT_EQ(encoder->context()->thread_count, std::max(1, share * 3 / 2));
        const VideoFormat intra = outputFormat(XQVKFourCC("apch"), 320, 180);
        auto proRes = VideoEncoder::open(intra, *chooseEncoder(intra, {}, false, 8, nullptr), &error);
        ASSERT_TRUE(proRes);
        EXPECT_EQ(proRes->context()->thread_count, share);
        if (conversions == 64) {
            // Only the crowded case has a fixed answer; with a single conversion the share depends
            // on the machine's cores.
            EXPECT_EQ(share, 1);
        }
    }
    // Puts the process-wide setting and the remembered number back, so tests that run later see
    // the normal thread budget.
    defaults.removeObjectForKey(QStringLiteral("maxThreadCount"));
    Platform::forgetConcurrentConversionCount();
}

// A closed gate holds the ProRes encoder's pictures under way, on its own thread and on its frame threads; opened,
// it gives the samples of an encoder never held. Opened for good (a conversion that ends), it holds no more.
TEST(EncoderGate, HoldsTheIntraEncodersPicturesAndChangesNoSample) {
    // Each thread setting makes three runs of the same pictures: without a gate, held by a closed
    // gate and then released, and through a gate opened for good. The first run is the reference
    // for the other two.
    const VideoFormat format = outputFormat(XQVKFourCC("apch"), 640, 360);
    auto& defaults = Platform::UserDefaults::standard();
    for (const qint64 conversions : {1, 64}) {
        defaults.setInteger(conversions, QStringLiteral("maxThreadCount"));
        Platform::forgetConcurrentConversionCount();
        // Three more pictures than codec threads, so the encoder has further work waiting once
        // each thread has one: 4 pictures for one thread, 19 for sixteen.
        const int frames = Platform::codecThreadCount() + 3;
        SCOPED_TRACE(testing::Message() << "codec threads " << Platform::codecThreadCount());
        // Reports failure through its result because it also runs on a second thread, and because
        // GoogleTest's fatal checks need a function that returns nothing. It opens a new encoder
        // each time, so the runs share no state but the gate.
        const auto encodeAll = [&](std::shared_ptr<EncoderGate> gate, std::vector<QByteArray>& bytes) {
            Platform::ErrorRef error;
            auto encoder = VideoEncoder::open(format, *chooseEncoder(format, {}, false, 10, nullptr), &error, gate);
            if (!encoder) return false;
            std::vector<XQVKSampleDataPtr> samples;
            for (int i = 0; i < frames; ++i) {
                FramePtr frame = TranscodeTest::makePatternFrame(640, 360, encoder->pixelFormat(), i);
                frame->pts = i * format.frameDuration;
                if (!encoder->encode(frame.get(), samples, &error)) return false;
            }
            if (!encoder->encode(nullptr, samples, &error)) return false;
            // A sample's bytes are the encoder's buffer, held by the sample: copied to outlive it.
            for (const auto& sample : samples) bytes.emplace_back(sample->bytes().constData(), sample->bytes().size());
            return true;
        };
        std::vector<QByteArray> plain;
        ASSERT_TRUE(encodeAll(nullptr, plain));
        ASSERT_EQ(plain.size(), size_t(frames));

        // Shared ownership, since the encoder on the other thread is handed the same gate that
        // this thread opens and closes.
        auto gate = std::make_shared<EncoderGate>();
        // Closed before the thread starts, so even the first picture meets a closed gate.
        gate->close();
        std::vector<QByteArray> held;
        // Atomic because this thread reads it while the other still runs. encoded and held are
        // plain, as they are read only after the join, which makes the other thread's writes
        // visible.
        std::atomic<bool> done{false};
        bool encoded = false;
        std::thread encoding([&] {
            encoded = encodeAll(gate, held);
            done = true;
        });
        // Gives an encoder that ignored the gate time to finish and set done. The check that
        // follows can only notice a run that ended within this pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Must not be fatal: returning here would destroy a std::thread that was never joined,
        // which ends the whole process.
        EXPECT_FALSE(done) << "the encoder went on through a closed gate";
        // The gate has to open before the join, or this thread would wait for an encoder that
        // waits for the gate.
        gate->open();
        encoding.join();
        ASSERT_TRUE(encoded);
        // Compares the samples byte by byte and in order. EXPECT_TRUE is used so that a failure
        // prints the message and not the contents of the samples.
        EXPECT_TRUE(held == plain) << "a held encoder's samples differ";

        gate->openForGood();
        // After openForGood a close must have no effect. This run is on the test's own thread, so
        // a gate that still held would hang the test here instead of failing it.
        gate->close();
        std::vector<QByteArray> ended;
        ASSERT_TRUE(encodeAll(gate, ended));
        EXPECT_TRUE(ended == plain);
    }
    defaults.removeObjectForKey(QStringLiteral("maxThreadCount"));
    Platform::forgetConcurrentConversionCount();
}

// Every picture a player shows, exactly as the ffmpeg program decodes it: frame threads share one buffer
// pool, trimmed movies start from the key frame before their edit, and run-length and uncompressed RGB need
// the track's own pixel layout.
TEST(Decoder, PicturesMatchTheFFmpegProgram) {
    // Short clips without sound; the pixel format is named just for the RGB sources, where the
    // layout in the file is what is being tested.
    auto clip = [](const char* codec, const char* pixelFormat = "") {
        TestSupport::ClipSpec spec;
        spec.width = 320;
        spec.height = 180;
        spec.videoCodec = QLatin1String(codec);
        spec.pixelFormat = QLatin1String(pixelFormat);
        spec.frames = 12;
        spec.audioChannels = 0;
        return TestSupport::makeClip(spec);
    };
    using TestSupport::TrimmedMovie;
    const struct {
        const char* name;
        QString path;
    } sources[] = {
        {"prores", clip("prores")},
        {"h264", clip("h264")},
        {"mpeg2video", clip("mpeg2video")},
        {"h264 trimmed, one key frame", TestSupport::trimmedMovie(TrimmedMovie::keyFrameOnlyAtStart)},
        {"h264 trimmed, a key frame a second", TestSupport::trimmedMovie(TrimmedMovie::keyFrameEverySecond)},
        {"h264 with times below zero", TestSupport::trimmedMovie(TrimmedMovie::timesBelowZero)},
        {"qtrle 16 bits", clip("qtrle", "rgb555be")},
        {"qtrle 24 bits", clip("qtrle", "rgb24")},
        {"qtrle 32 bits", clip("qtrle", "argb")},
        {"uncompressed RGBA", clip("rawvideo", "rgba")},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        ASSERT_FALSE(source.path.isEmpty());
        // One MD5 text for each picture, in the order shown. For trimmed movies, pictures that are
        // decoded only to reach the edit are not shown, so the decoder has to drop them for the
        // lists to match.
        const QStringList expected = TestSupport::framesAPlayerShows(source.path);
        ASSERT_FALSE(expected.isEmpty());

        Platform::ErrorRef error;
        const TranscodeTest::VideoTrack track = TranscodeTest::readVideo(source.path);
        ASSERT_TRUE(track.format);
        auto decoder = VideoDecoder::open(formatFromDescription(*track.format), 1, &error);
        ASSERT_TRUE(decoder) << error->localizedDescription().toStdString();
        std::vector<FramePtr> frames;
        for (const auto& sample : track.samples)
            ASSERT_TRUE(decoder->decode(sample.get(), frames, &error)) << error->localizedDescription().toStdString();
        ASSERT_TRUE(decoder->decode(nullptr, frames, &error));
        QStringList actual;
        for (const FramePtr& frame : frames) {
            const AVPixelFormat format = AVPixelFormat(frame->format);
            // An alignment of 1 packs the rows without padding. Decoders pad rows as they like,
            // and hashing the padding would make equal pictures differ. A 320x180 yuv420p picture
            // packs to 57600 + 2 * 14400 = 86400 bytes.
            QByteArray packed(av_image_get_buffer_size(format, frame->width, frame->height, 1), 0);
            av_image_copy_to_buffer(reinterpret_cast<uint8_t*>(packed.data()), int(packed.size()), frame->data,
                                    frame->linesize, format, frame->width, frame->height, 1);
            // The picture is hashed in the decoder's own pixel format with no conversion, so a
            // single changed bit, or another format, gives another text.
            actual << QString::fromLatin1(QCryptographicHash::hash(packed, QCryptographicHash::Md5).toHex());
        }
        // Comparing whole lists catches a missing, extra or misplaced picture as well as a wrong
        // one.
        EXPECT_EQ(actual, expected);
    }
}

}  // namespace
