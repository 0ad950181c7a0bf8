// The effects engine on single pictures: LUTs, colour conversion, resize with insets, rotation, overlays
// and the burnt-in timecode. Every test runs under a comma-decimal locale: numbers in the effects dictionary
// and its LUTs read the same whatever the user's locale is.
#include <gtest/gtest.h>

#include <QImage>

#include "Frameworks/XQVKTranscode/XQVKEffectsEngine.h"
#include "Frameworks/XQVKTranscode/XQVKLutParser.h"
#include "Frameworks/XQVKTranscode/XQVKOverlayDrawing.h"
#include "tests/Frameworks/XQVKTranscode/FrameHelpers.h"
#include "tests/support/NumericLocale.h"

using namespace XQVKTranscode;

namespace {

// Drives the effects engine one picture at a time and measures the pixels that come back. Small
// builders turn filter and overlay descriptions into the dictionary that engineFor puts into
// EffectsSettings; run then sends a synthetic frame through the engine, and the test compares the
// result with the source, with a second engine's output or with values worked out by hand. The
// engine's output size and pixel format are fixed when it is created, so a test that needs others
// passes them to engineFor. The fixture shares one locale object among all its tests. The last
// test stops at creation, because a bad filter must fail there.
constexpr int W = 320, H = 180;

// Describes 25 frames per second (timeScale 25 over frameDuration 1), with all three colour codes
// and the coding range set to 1. Encoded and display size are equal, so no pixel aspect enters the
// geometry checks. The rotation test passes H and W swapped.
VideoFormat format(int width = W, int height = H) {
    VideoFormat f;
    f.codec = XQVKFourCC("apch");
    f.encodedWidth = f.displayWidth = width;
    f.encodedHeight = f.displayHeight = height;
    f.timeScale = 25;
    f.frameDuration = 1;
    f.colorPrimaries = f.colorTransfer = f.colorMatrix = 1;
    f.codingRange = 1;
    return f;
}

// What run tells the engine about its sources: code 1 throughout, under which 10-bit black is luma
// 64 and white 940. A source in another range has to call process itself with its own
// PictureColor.
const PictureColor kRec709{1, 1, 1, 1};

// Leaves the interpolation at the EffectsSettings default. Creation is checked with EXPECT, since
// the ASSERT macros return without a value and cannot be used in a function that returns one;
// after a refusal the caller therefore still gets a null engine.
std::unique_ptr<EffectsEngine> engineFor(const QVariantMap& fx, AVPixelFormat pixelFormat = AV_PIX_FMT_YUV422P10LE,
                                         VideoFormat output = format(), int rotation = 0) {
    EffectsSettings settings;
    settings.fxOptions = fx;
    settings.output = output;
    settings.outputPixelFormat = pixelFormat;
    settings.rotation = rotation;
    Platform::ErrorRef error;
    auto engine = EffectsEngine::create(settings, &error);
    EXPECT_TRUE(engine) << (error ? error->localizedDescription().toStdString() : "");
    return engine;
}

// The three input codes state the colour space in which the LUT expects its input, here the same
// as kRec709, so no conversion is asked for ahead of the lookup.
QVariantMap lutFilter(XQVKLutPtr lut) {
    return {{"filtertype", "filter3DLut"},
            {"LUTObject", QVariant::fromValue(lut)},
            {"inputColorPrimaries", 1},
            {"inputColorTransfer", 1},
            {"inputColorMatrix", 1}};
}

QVariantMap outputColorFilter(int primaries, int transfer, int matrix, int range) {
    return {{"filtertype", "outputColor"},
            {"colorPrimaries", primaries},
            {"colorTransfer", transfer},
            {"colorMatrix", matrix},
            {"codingRange", range}};
}

// The index is the output frame number. It matters only to tests with a timecode token; the others
// keep 0. A failed process is recorded here and null returned, so callers assert on the result
// before reading pixels.
FramePtr run(EffectsEngine& engine, const AVFrame* source, int64_t index = 0) {
    Platform::ErrorRef error;
    FramePtr out = engine.process(source, kRec709, index, &error);
    EXPECT_TRUE(out) << (error ? error->localizedDescription().toStdString() : "");
    return out;
}

// The locale object is created before the first test of the suite and released after the last, so
// the tests share one installation of it. Where no such locale is available the tests still run,
// and commaDecimal lets a test that would prove nothing without it skip itself.
class Effects : public ::testing::Test {
protected:
    static void SetUpTestSuite() { locale_ = std::make_unique<TestSupport::CommaDecimalLocale>(); }
    static void TearDownTestSuite() { locale_.reset(); }
    static bool commaDecimal() { return locale_ && locale_->active(); }

private:
    static inline std::unique_ptr<TestSupport::CommaDecimalLocale> locale_;
};

// linesize counts bytes, so the row offset is added to the byte pointer before the cast, and x
// then counts 16-bit samples. The coordinates belong to the plane: in 4:2:2 a caller halves x for
// planes 1 and 2, in 4:4:4 it does not.
uint16_t sample16(const AVFrame* frame, int plane, int x, int y) {
    return reinterpret_cast<const uint16_t*>(frame->data[plane] + y * frame->linesize[plane])[x];
}

// An identity table must give back its input under either interpolation, so whatever is lost comes
// from the engine's own conversions and rounding. The settings are filled in by hand because
// engineFor has no parameter for the interpolation.
TEST_F(Effects, IdentityLutKeepsThePicture) {
    for (auto interpolation : {XQVKLut::Interpolation::trilinear, XQVKLut::Interpolation::tetrahedral}) {
        EffectsSettings settings;
        settings.fxOptions = {
            {"filters", QVariantList{lutFilter(XQVKLut::identity(33)), outputColorFilter(1, 1, 1, 1)}}};
        settings.output = format();
        settings.outputPixelFormat = AV_PIX_FMT_YUV422P10LE;
        settings.interpolation = interpolation;
        auto engine = EffectsEngine::create(settings, nullptr);
        ASSERT_TRUE(engine);
        FramePtr source = TranscodeTest::makePatternFrame(W, H, AV_PIX_FMT_YUV422P10LE, 0);
        FramePtr out = run(*engine, source.get());
        ASSERT_TRUE(out);
        EXPECT_GE(TranscodeTest::psnr(source.get(), out.get()), 50.0);
    }
}

TEST_F(Effects, InvertingLutInverts) {
    // Through the parser, as a LUT reaches the engine from a file.
    QString cube = QStringLiteral("LUT_3D_SIZE 17\n");
    const int n = 17;
    // Red varies fastest and blue slowest, the order of entries in a cube file. With n = 17 the
    // nodes are 1/16 apart, so r = 4 writes 1 - 0.25 = 0.75. Dividing by a double keeps the
    // fraction, and QString::arg writes a decimal point for %1 whatever the locale.
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                cube += QStringLiteral("%1 %2 %3\n")
                            .arg(1.0 - r / double(n - 1))
                            .arg(1.0 - g / double(n - 1))
                            .arg(1.0 - b / double(n - 1));
            }
    XQVKLutPtr lut = XQVKLutParser::lutParserOfType(QStringLiteral("cube"))->parseLutInString(cube);
    ASSERT_TRUE(lut);
    auto engine = engineFor({{"filters", QVariantList{lutFilter(lut)}}}, AV_PIX_FMT_YUV444P10LE);
    FramePtr source = TranscodeTest::makePatternFrame(W, H, AV_PIX_FMT_YUV444P10LE, 0);
    FramePtr out = run(*engine, source.get());
    ASSERT_TRUE(out);
    // Both pictures are compared as 8-bit RGB, because the LUT inverts RGB and not the YUV
    // samples. A source value of 200 must come out as 55; the tolerance of 4 leaves room for
    // rounding in the conversions. Inversion is linear, so interpolating between the 17 nodes adds
    // no error of its own.
    FramePtr a = TranscodeTest::toRGBA(source.get()), b = TranscodeTest::toRGBA(out.get());
    int worst = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                const int expected = 255 - a->data[0][y * a->linesize[0] + 4 * x + c];
                worst = std::max(worst, std::abs(expected - b->data[0][y * b->linesize[0] + 4 * x + c]));
            }
    EXPECT_LE(worst, 4);
}

// Sends the same pixels down two paths, the whole engine and applyToBGRA8, and allows them to
// differ by one 8-bit step. The eight cube corners are put in on purpose, as random pixels would
// hardly hit them: corner 5 is binary 101, which sets bytes 0 and 2 to 255 and gives full blue and
// red without green.
TEST_F(Effects, TheEightBitLookupGivesWhatTheEngineWrites) {
    // 8-bit colours widened to the engine's 16 bits, through a LUT and out in 16 bits, shown in 8 bits: what
    // the table's own lookup on the 8-bit pixels gives, as a preview applies it.
    const XQVKLutPtr lut = TranscodeTest::mixingCube(33);
    constexpr int width = 64, height = 48;
    std::vector<uint8_t> bgra(size_t(width) * height * 4);
    uint32_t seed = 7;
    // The fixed seed makes the same pixels on every run. The top byte of the generator's state is
    // used because the low bits of such a sequence repeat after short periods.
    for (size_t i = 0; i < bgra.size(); ++i) bgra[i] = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    // Corners of the cube in the first row.
    for (int corner = 0; corner < 8; ++corner)
        for (int c = 0; c < 3; ++c) bgra[size_t(corner) * 4 + size_t(c)] = (corner >> c) & 1 ? 255 : 0;
    FramePtr source = makeFrame();
    ASSERT_TRUE(source);
    source->width = width;
    source->height = height;
    source->format = AV_PIX_FMT_RGBA64LE;
    ASSERT_GE(av_frame_get_buffer(source.get(), 0), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* from = bgra.data() + (size_t(y) * width + x) * 4;
            uint16_t* to = reinterpret_cast<uint16_t*>(source->data[0] + y * source->linesize[0]) + 4 * x;
            // Multiplying by 257 spreads 8 bits evenly over 16: 0 stays 0 and 255 becomes 65535.
            // The indices swap because the bytes are in BGRA order and the frame in RGBA.
            to[0] = uint16_t(from[2] * 257), to[1] = uint16_t(from[1] * 257), to[2] = uint16_t(from[0] * 257);
            to[3] = 0xFFFF;
        }
    VideoFormat output = format(width, height);
    // Range 2 is given for the output, in the outputColor filter and for the source, so that 0 and
    // 65535 stand for black and white all the way and no range scaling separates the two paths.
    output.codingRange = 2;
    auto engine = engineFor({{"filters", QVariantList{lutFilter(lut), outputColorFilter(1, 1, 1, 2)}}},
                            AV_PIX_FMT_RGBA64LE, output);
    ASSERT_TRUE(engine);
    Platform::ErrorRef error;
    // Calls process directly because run would describe this source with kRec709, whose range is
    // 1.
    FramePtr out = engine->process(source.get(), PictureColor{1, 1, 1, 2}, 0, &error);
    ASSERT_TRUE(out) << (error ? error->localizedDescription().toStdString() : "");
    std::vector<uint8_t> looked(bgra.size());
    // The default interpolation is the one engineFor left in place, so both paths interpolate
    // between the table's nodes in the same way.
    lut->applyToBGRA8(bgra.data(), width * 4, looked.data(), width * 4, width, height, EffectsSettings{}.interpolation);
    int worst = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint16_t* engineWrote =
                reinterpret_cast<const uint16_t*>(out->data[0] + y * out->linesize[0]) + 4 * x;
            const uint8_t* lookup = looked.data() + (size_t(y) * width + x) * 4;
            for (int c = 0; c < 3; ++c) {
                // Rounds 16 bits to the nearest 8-bit value, undoing the widening: 128 × 257 =
                // 32896 comes back as 128. The index 2 - c below pairs the engine's RGB with the
                // lookup's BGR.
                const int shown = int((engineWrote[c] * 255 + 32767) / 65535);
                worst = std::max(worst, std::abs(shown - lookup[2 - c]));
            }
        }
    EXPECT_LE(worst, 1);
}

// The QRectF in edgeInsets holds four edge amounts and not a position and size: its x and width
// are the two 40-pixel sides, and 40 + 240 + 40 makes the 320 of the output. The 400 × 300 source
// has the shape of the 240 × 180 picture, so it is scaled without distortion.
TEST_F(Effects, ResizeWithInsetsPutsBlackBarsOfTheRightWidth) {
    // A 4:3 picture pillar-boxed into a 16:9 frame: 40-pixel bars left and right.
    const QVariantMap resize{
        {"filtertype", "filterResize"}, {"frameSize", QSizeF(240, 180)}, {"edgeInsets", QRectF(40, 0, 40, 0)}};
    auto engine = engineFor({{"filters", QVariantList{resize}}});
    FramePtr source = TranscodeTest::makePatternFrame(400, 300, AV_PIX_FMT_YUV422P10LE, 0);
    FramePtr out = run(*engine, source.get());
    ASSERT_TRUE(out);
    ASSERT_EQ(out->width, W);
    // 64 and 512 are black and neutral chroma in 10-bit video range. Only x is halved for chroma,
    // since 4:2:2 keeps every row. The bars are an even number of pixels wide, so no chroma sample
    // straddles a bar and the picture.
    auto isBlack = [&](int x, int y) {
        return std::abs(sample16(out.get(), 0, x, y) - 64) <= 1 &&
               std::abs(sample16(out.get(), 1, x / 2, y) - 512) <= 1 &&
               std::abs(sample16(out.get(), 2, x / 2, y) - 512) <= 1;
    };
    for (int y : {0, 90, 179}) {
        for (int x = 0; x < 40; ++x) EXPECT_TRUE(isBlack(x, y)) << x << "," << y;
        for (int x = 280; x < W; ++x) EXPECT_TRUE(isBlack(x, y)) << x << "," << y;
    }
    // The picture reaches both bars: the first and last picture columns are not black.
    int pictureColumns = 0;
    // The checks above would also pass with bars that are too wide; this count would not. A column
    // counts as bar only if every seventh row of it is black, and the scan leaves a column at its
    // first pixel that is not.
    for (int x = 0; x < W; ++x) {
        bool black = true;
        for (int y = 0; y < H && black; y += 7) black = isBlack(x, y);
        pictureColumns += black ? 0 : 1;
    }
    EXPECT_EQ(pictureColumns, 240);
}

// A clockwise quarter turn takes source (x, y) to (H - 1 - y, x), so the left edge becomes the top
// and the bottom edge becomes the left. Red must then grow downwards and green must be larger at
// the left. A turn the other way would reverse both comparisons.
TEST_F(Effects, RotationTurnsThePictureClockwise) {
    auto engine = engineFor({}, AV_PIX_FMT_YUV444P10LE, format(H, W), 90);
    FramePtr source = TranscodeTest::makePatternFrame(W, H, AV_PIX_FMT_YUV444P10LE, 0);
    FramePtr out = run(*engine, source.get());
    ASSERT_TRUE(out);
    ASSERT_EQ(out->width, H);
    ASSERT_EQ(out->height, W);
    // The source's red ramp runs left to right; turned clockwise it runs top to bottom, and its green ramp
    // (top to bottom) runs right to left.
    FramePtr rgba = TranscodeTest::toRGBA(out.get());
    auto at = [&](int x, int y, int c) { return int(rgba->data[0][y * rgba->linesize[0] + 4 * x + c]); };
    EXPECT_LT(at(90, 5, 0), at(90, W - 5, 0) - 150);
    EXPECT_GT(at(5, 160, 1), at(H - 5, 160, 1) + 150);
}

TEST_F(Effects, OutputColorConvertsToPQ) {
    auto engine = engineFor({{"filters", QVariantList{outputColorFilter(9, 16, 9, 1)}}});
    // The output settings still carry code 1, so these values can only come from the outputColor
    // filter. Callers read the colours actually written from outputColor().
    EXPECT_EQ(engine->outputColor().primaries, 9);
    EXPECT_EQ(engine->outputColor().transfer, 16);
    FramePtr white = TranscodeTest::makePatternFrame(W, H, AV_PIX_FMT_YUV422P10LE, 0);
    // The pattern frame serves only as an allocated buffer; its samples are all replaced, with
    // luma 940 for white here and neutral chroma below, where a row has W / 2 samples.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) reinterpret_cast<uint16_t*>(white->data[0] + y * white->linesize[0])[x] = 940;
    for (int p = 1; p < 3; ++p)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W / 2; ++x)
                reinterpret_cast<uint16_t*>(white->data[p] + y * white->linesize[p])[x] = 512;
    FramePtr out = run(*engine, white.get());
    ASSERT_TRUE(out);
    // Reference white (203 cd/m²) sits at 58 % of the PQ signal: 64 + 0.58 × 876 ≈ 572.
    EXPECT_NEAR(sample16(out.get(), 0, 100, 100), 572, 8);
    // Grey has to stay grey through the change of primaries and matrix, so chroma remains at 512.
    // Chroma column 50 belongs to the luma column 100 checked above.
    EXPECT_NEAR(sample16(out.get(), 1, 50, 100), 512, 2);
}

// The bounds string is {{x, y}, {width, height}} in fractions of the frame, measured from the top
// left. Colour components run from 0 to 1, so this is opaque yellow text on a half-transparent
// blue fill.
QVariantMap textOverlay(const QString& text, const QString& bounds) {
    return {{"overlayType", "textOverlay"},
            {"bounds", bounds},
            {"tokenString", text},
            {"fontName", "DejaVu Sans"},
            {"fontColor", "rgba(1.000000,1.000000,0.000000,1.000000)"},
            {"backgroundColor", "rgba(0.000000,0.000000,1.000000,0.500000)"},
            {"textAlignment", 2},
            {"fontSizePercentage", 0.08}};
}

// The reference is an engine without overlays and not the source itself, so changes the engine
// makes to any picture cancel out. On 320 × 180 the bounds give x = 80, y = 90, width 160 and
// height 45. In 4:4:4 the same x and y address all three planes, so one box serves for them all.
TEST_F(Effects, TextOverlayChangesPixelsOnlyInsideItsBox) {
    auto plain = engineFor({}, AV_PIX_FMT_YUV444P10LE);
    auto withText =
        engineFor({{"overlayItems", QVariantList{textOverlay("Vellorin 42", "{{0.25, 0.5}, {0.5, 0.25}}")}}},
                  AV_PIX_FMT_YUV444P10LE);
    FramePtr source = TranscodeTest::makePatternFrame(W, H, AV_PIX_FMT_YUV444P10LE, 0);
    FramePtr a = run(*plain, source.get()), b = run(*withText, source.get());
    ASSERT_TRUE(a && b);
    const QRect box(80, 90, 160, 45);
    int changedInside = 0, changedOutside = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            bool changed = false;
            for (int p = 0; p < 3; ++p)
                changed |= std::abs(sample16(a.get(), p, x, y) - sample16(b.get(), p, x, y)) > 2;
            (box.contains(x, y) ? changedInside : changedOutside) += changed ? 1 : 0;
        }
    EXPECT_EQ(changedOutside, 0);
    EXPECT_GT(changedInside, box.width() * box.height() / 2);  // the background fill covers the box
}

TEST_F(Effects, OverlayColoursAreDrawnAsGiven) {
    // With a decimal point in the current locale even a locale-dependent reader would get these
    // colours right, so the test would show nothing.
    if (!commaDecimal()) GTEST_SKIP() << "no comma-decimal locale could be installed or generated";
    // The whole frame: Qt fills an area this tall with its own worker threads.
    QVariantMap item = textOverlay("WWW", "{{0, 0}, {1, 1}}");
    // Both colours are opaque, which keeps the source pattern out of the result. Scaled to 255,
    // the background's 0.5, 0.25 and 0.75 give 128, 64 and 191; a reader that stopped at the point
    // would make them all 0.
    item["fontColor"] = "rgba(1.0, 0.5, 0.0, 1.0)";
    item["backgroundColor"] = "rgba(0.5, 0.25, 0.75, 1.0)";
    item["fontSizePercentage"] = 0.3;
    auto engine = engineFor({{"overlayItems", QVariantList{item}}}, AV_PIX_FMT_YUV444P10LE);
    FramePtr source = TranscodeTest::makePatternFrame(W, H, AV_PIX_FMT_YUV444P10LE, 0);
    FramePtr out = run(*engine, source.get());
    ASSERT_TRUE(out);
    FramePtr rgba = TranscodeTest::toRGBA(out.get());
    const auto near = [&](int x, int y, std::array<int, 3> colour) {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(int(rgba->data[0][y * rgba->linesize[0] + 4 * x + c]) - colour[c]) > 3) return false;
        }
        return true;
    };
    // The text sits at the top; the bottom corners show the background alone.
    for (auto [x, y] : {std::pair{2, H - 3}, std::pair{W - 3, H - 3}}) {
        EXPECT_TRUE(near(x, y, {128, 64, 191}))
            << "background at " << x << "," << y << ": " << int(rgba->data[0][y * rgba->linesize[0] + 4 * x]) << " "
            << int(rgba->data[0][y * rgba->linesize[0] + 4 * x + 1]) << " "
            << int(rgba->data[0][y * rgba->linesize[0] + 4 * x + 2]);
    }
    // The narrow tolerance of near leaves out the blended pixels at glyph edges, so this counts
    // solid strokes only.
    int textPixels = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) textPixels += near(x, y, {255, 128, 0}) ? 1 : 0;
    EXPECT_GT(textPixels, 200) << "the glyphs are drawn in the font colour";
}

// Both runs use the same source and engine, so the frame index alone can make the pictures differ.
TEST_F(Effects, BurntInTimecodeDiffersFrameToFrame) {
    QVariantMap fx{{"overlayItems", QVariantList{textOverlay("TC {{TIMECODE}}", "{{0, 0}, {1, 0.2}}")}},
                   {"timecode", QVariant::fromValue(XQVKTimeCodeDescription::timecodeWithStringFramerate(
                                    "01:00:00:00", XQVKFourCC("f25p")))}};
    auto engine = engineFor(fx, AV_PIX_FMT_YUV444P10LE);
    FramePtr source = TranscodeTest::makePatternFrame(W, H, AV_PIX_FMT_YUV444P10LE, 0);
    FramePtr first = run(*engine, source.get(), 0), second = run(*engine, source.get(), 1);
    ASSERT_TRUE(first && second);
    EXPECT_LT(TranscodeTest::psnr(first.get(), second.get()), 60.0);
}

// The drawn digits can be read only as pixels, so a second engine draws the expected text as a
// plain string and the two pictures must practically coincide.
TEST_F(Effects, BurntInTimecodeRunsFromTheStartTimecode) {
    // The token drawn at output frame n reads exactly like the text of start + n, drop-frame counting included,
    // counted at the output's rate: a retimed clip keeps its start's digits, as the file's timecode track does.
    struct Case {
        const char* start;
        FourCharCode rate;
        int outputTimeScale;
        int outputFrameDuration;
        int frame;
        const char* shown;
    };
    // 25 frames at 25 per second add one second. Drop-frame counting skips ;00 and ;01 at the
    // start of a minute, except every tenth, so the frame after 59;29 is 01:00;02. In the last
    // case 48 frames at the output's 24 per second make two seconds; counted at the start's 25
    // they would read 00:00:01:23.
    for (const Case& c : {Case{"01:00:00:00", XQVKFourCC("f25p"), 25, 1, 25, "TC 01:00:01:00"},
                          Case{"00:00:59;29", XQVKFourCC("f30i"), 30000, 1001, 1, "TC 00:01:00;02"},
                          Case{"01:00:00:00", XQVKFourCC("f25p"), 24, 1, 48, "TC 01:00:02:00"}}) {
        auto start = XQVKTimeCodeDescription::timecodeWithStringFramerate(c.start, c.rate);
        ASSERT_TRUE(start) << c.start;
        VideoFormat output = format();
        output.timeScale = c.outputTimeScale;
        output.frameDuration = c.outputFrameDuration;
        auto running = engineFor({{"overlayItems", QVariantList{textOverlay("TC {{TIMECODE}}", "{{0, 0}, {1, 0.2}}")}},
                                  {"timecode", QVariant::fromValue(start)}},
                                 AV_PIX_FMT_YUV444P10LE, output);
        auto literal = engineFor({{"overlayItems", QVariantList{textOverlay(c.shown, "{{0, 0}, {1, 0.2}}")}}},
                                 AV_PIX_FMT_YUV444P10LE, output);
        FramePtr source = TranscodeTest::makePatternFrame(W, H, AV_PIX_FMT_YUV444P10LE, 0);
        FramePtr a = run(*running, source.get(), c.frame), b = run(*literal, source.get(), c.frame);
        ASSERT_TRUE(a && b);
        EXPECT_GE(TranscodeTest::psnr(a.get(), b.get()), 99.0) << c.start;
    }
}

// An image overlay carrying the picture as Base64 of its PNG bytes, as the editor writes it.
QVariantMap imageOverlay(const QImage& picture, const QString& bounds) {
    return {{"overlayType", "imageOverlay"},
            {"bounds", bounds},
            {"image", XQVKTranscode::pngDataForImage(picture).toBase64()}};
}

// Black in 10-bit 4:4:4 video range.
FramePtr blackFrame() {
    // Taken for its buffer only, since every sample is overwritten. 4:4:4 gives all three planes
    // the full W × H, so one loop covers them.
    FramePtr black = TranscodeTest::makePatternFrame(W, H, AV_PIX_FMT_YUV444P10LE, 0);
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                reinterpret_cast<uint16_t*>(black->data[p] + y * black->linesize[p])[x] = p == 0 ? 64 : 512;
    return black;
}

TEST_F(Effects, ImageOverlayIsCompositedWithAlpha) {
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0, 128));
    auto engine = engineFor({{"overlayItems", QVariantList{imageOverlay(red, "{{0.5, 0.5}, {0.5, 0.5}}")}}},
                            AV_PIX_FMT_YUV444P10LE);
    // The temporary black frame lives until the end of this statement, which covers the whole
    // call.
    FramePtr out = run(*engine, blackFrame().get());
    ASSERT_TRUE(out);
    FramePtr rgba = TranscodeTest::toRGBA(out.get());
    auto at = [&](int x, int y, int c) { return int(rgba->data[0][y * rgba->linesize[0] + 4 * x + c]); };
    // The box is the lower right quarter and (240, 135) its centre. Alpha 128 of 255 over black
    // leaves 255 × 128 / 255 = 128 of red.
    EXPECT_NEAR(at(240, 135, 0), 128, 6);  // half of red over black
    EXPECT_LE(at(240, 135, 1), 4);
    EXPECT_LE(at(40, 40, 0), 4);  // outside the image nothing changes
}

TEST_F(Effects, ImageOverlayIsAspectFittedAsTheCanvasShowsIt) {
    // A wide picture in a tall box: full width, centred vertically, the rest of the box left as it was.
    QImage wide(40, 10, QImage::Format_RGB32);
    wide.fill(Qt::red);
    auto engine =
        engineFor({{"overlayItems", QVariantList{imageOverlay(wide, "{{0, 0}, {0.25, 1}}")}}}, AV_PIX_FMT_YUV444P10LE);
    FramePtr out = run(*engine, blackFrame().get());
    ASSERT_TRUE(out);
    FramePtr rgba = TranscodeTest::toRGBA(out.get());
    auto red = [&](int x, int y) { return int(rgba->data[0][y * rgba->linesize[0] + 4 * x]); };
    // The box is 80 × 180: the picture fills 80 × 20 from y 80 to 100.
    EXPECT_GE(red(2, 90), 250);
    // One row inside the picture's top edge. The probes at 76 and 104 stand about four rows
    // outside it, which leaves room for edges softened by scaling.
    EXPECT_GE(red(77, 81), 250);
    EXPECT_LE(red(40, 76), 4);
    EXPECT_LE(red(40, 104), 4);
    EXPECT_LE(red(84, 90), 4);
}

// The three cases are a LUT filter without its table, a resize to an empty size and an unknown
// filter type. Creation must return null and also fill in the error, so that the caller learns the
// reason before any picture is processed.
TEST_F(Effects, MalformedFiltersAreRefused) {
    for (const QVariantMap& filter : {QVariantMap{{"filtertype", "filter3DLut"}},
                                      QVariantMap{{"filtertype", "filterResize"}, {"frameSize", QSizeF(0, 0)}},
                                      QVariantMap{{"filtertype", "sharpen"}}}) {
        EffectsSettings settings;
        settings.fxOptions = {{"filters", QVariantList{filter}}};
        settings.output = format();
        settings.outputPixelFormat = AV_PIX_FMT_YUV422P10LE;
        Platform::ErrorRef error;
        EXPECT_FALSE(EffectsEngine::create(settings, &error));
        EXPECT_TRUE(error);
    }
}

}  // namespace
