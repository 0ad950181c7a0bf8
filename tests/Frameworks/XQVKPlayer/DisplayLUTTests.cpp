// A LUT over the player's pictures as the conversions' effects engine applies it: a table that swaps red and
// blue on a shown picture, the new picture's description, pictures of another gamut, and pictures it cannot read.
#include <gtest/gtest.h>

#include <functional>

#include "Frameworks/XQVKPlayer/XQVKDisplayLUT.h"
#include "Frameworks/XQVKTranscode/XQVKLutParser.h"
#include "tests/Frameworks/XQVKPlayer/PlayerTestSupport.h"
#include "tests/support/CubeLuts.h"

using namespace PlayerTest;

namespace {

XQVKLutPtr swapRedBlue() {
    return XQVKLutParser::lutParserOfType(QStringLiteral("cube"))
        ->parseLutInString(QString::fromLatin1(TestSupport::kSwapRedBlueCube));
}

// The first picture of the fixture clip as the player shows it.
XQVKMoviePlayer::Frame shownPicture() {
    auto clock = std::make_shared<ManualClock>();
    XQVKMoviePlayer player(readerOf(clip(false)), XQVKMoviePlayer::Options{clock});
    EXPECT_TRUE(showsFrame(player, 0));
    XQVKMoviePlayer::Frame frame = player.displayedFrame();
    player.finishPlayer();
    return frame;
}

}  // namespace

TEST(DisplayLUT, SwapsRedAndBlueOfAShownPictureAndKeepsItsTiming) {
    const XQVKDisplayLUTPtr display = XQVKDisplayLUT::make(swapRedBlue());
    ASSERT_TRUE(display);
    const XQVKMoviePlayer::Frame shown = shownPicture();
    ASSERT_TRUE(shown.sample);
    const QByteArray before = shown.sample->bytes();
    Platform::ErrorRef error;
    // Twice: the second picture goes through the engine kept from the first.
    for (int pass = 0; pass < 2; ++pass) {
        const XQVKMoviePlayer::Frame processed = display->runOneFrame(shown.sample, shown.description, &error);
        ASSERT_TRUE(processed.sample) << (error ? error->localizedDescription().toStdString() : "");
        const XQVKVideoDescription& format = *processed.description;
        EXPECT_EQ(format.codec(), kXQVKPixelFormat32BGRA);
        EXPECT_EQ(format.encodedSize(), QSizeF(320, 180));
        EXPECT_EQ(format.displaySize(), shown.description->displaySize());
        EXPECT_EQ(format.rowBytes(), 320 * 4);
        EXPECT_EQ(format.colorPrimaries(), 1);
        EXPECT_EQ(format.colorTransferFunction(), 1);
        EXPECT_EQ(format.colorMatrix(), 1);
        EXPECT_EQ(processed.sample->pts(), shown.sample->pts());
        EXPECT_EQ(processed.sample->timeScale(), shown.sample->timeScale());

        QImage expected = imageOf(shown).rgbSwapped();
        const QImage got = imageOf(processed);
        // 8-bit pixels through the engine's 16-bit working picture: rounding only.
        EXPECT_LT(meanDifference(got, expected), 0.6);
        const QColor probe = got.pixelColor(40, 20), source = imageOf(shown).pixelColor(40, 20);
        EXPECT_NEAR(probe.red(), source.blue(), 1);
        EXPECT_NEAR(probe.blue(), source.red(), 1);
        EXPECT_NEAR(probe.green(), source.green(), 1);
    }
    // The shown picture is only read.
    EXPECT_EQ(shown.sample->bytes(), before);
}

TEST(DisplayLUT, PicturesOfAnotherGamutAreConvertedBeforeTheTable) {
    // Untagged and Rec. 709 pictures reach the table as they are; a Rec. 2020 picture is first converted to
    // the table's Rec. 709, as a conversion does, so it comes out more saturated.
    const XQVKDisplayLUTPtr display = XQVKDisplayLUT::make(XQVKLut::identity(2));
    const XQVKMoviePlayer::Frame shown = shownPicture();
    ASSERT_TRUE(shown.sample);
    const QImage source = imageOf(shown);
    struct Case {
        int primaries, transfer;
        bool converted;
    };
    for (const Case c : {Case{1, 1, false}, Case{2, 2, false}, Case{1, 6, false}, Case{9, 1, true}}) {
        SCOPED_TRACE(std::to_string(c.primaries) + "/" + std::to_string(c.transfer));
        XQVKVideoDescriptionPtr format = shown.description->videoCopy();
        format->setColorPrimaries(c.primaries);
        format->setColorTransferFunction(c.transfer);
        const XQVKMoviePlayer::Frame processed = display->runOneFrame(shown.sample, format);
        ASSERT_TRUE(processed.sample);
        EXPECT_EQ(processed.description->colorPrimaries(), 1);
        EXPECT_EQ(processed.description->colorTransferFunction(), 1);
        const double difference = meanDifference(imageOf(processed), source);
        if (c.converted)
            EXPECT_GT(difference, 3.0);
        else
            EXPECT_LT(difference, 0.6);
    }
}

TEST(DisplayLUT, PicturesItCannotReadGiveAnErrorAndNoPicture) {
    const XQVKDisplayLUTPtr display = XQVKDisplayLUT::make(XQVKLut::identity(2));
    ASSERT_TRUE(display);
    EXPECT_FALSE(XQVKDisplayLUT::make(nullptr));
    const XQVKMoviePlayer::Frame shown = shownPicture();
    ASSERT_TRUE(shown.sample);
    struct Case {
        const char* what;
        std::function<void(XQVKSampleDataPtr&, XQVKVideoDescriptionPtr&)> spoil;
    };
    const Case cases[] = {
        {"no sample", [](XQVKSampleDataPtr& sample, XQVKVideoDescriptionPtr&) { sample.reset(); }},
        {"no description", [](XQVKSampleDataPtr&, XQVKVideoDescriptionPtr& format) { format.reset(); }},
        {"another pixel format",
         [](XQVKSampleDataPtr&, XQVKVideoDescriptionPtr& format) { format->setCodec(XQVKFourCC("2vuy")); }},
        {"a sample shorter than its rows",
         [](XQVKSampleDataPtr& sample, XQVKVideoDescriptionPtr&) {
             sample = std::make_shared<XQVKSampleData>(sample->bytes().left(sample->bytes().size() - 1));
         }},
        {"rows shorter than the width",
         [](XQVKSampleDataPtr&, XQVKVideoDescriptionPtr& format) { format->setRowBytes(320 * 4 - 4); }},
        {"no size", [](XQVKSampleDataPtr&, XQVKVideoDescriptionPtr& format) { format->setEncodedSize(QSizeF()); }},
        {"a size under one pixel",
         [](XQVKSampleDataPtr&, XQVKVideoDescriptionPtr& format) { format->setEncodedSize(QSizeF(320, 0.5)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XQVKSampleDataPtr sample = std::make_shared<XQVKSampleData>(*shown.sample);
        XQVKVideoDescriptionPtr format = shown.description->videoCopy();
        c.spoil(sample, format);
        Platform::ErrorRef error;
        const XQVKMoviePlayer::Frame processed = display->runOneFrame(sample, format, &error);
        EXPECT_FALSE(processed.sample);
        EXPECT_FALSE(processed.description);
        ASSERT_TRUE(error);
        EXPECT_FALSE(error->localizedDescription().isEmpty());
    }
    // A fractional size is truncated to the pixels the buffer holds.
    XQVKVideoDescriptionPtr fractional = shown.description->videoCopy();
    fractional->setEncodedSize(QSizeF(320.9, 180.7));
    const XQVKMoviePlayer::Frame processed = display->runOneFrame(shown.sample, fractional);
    ASSERT_TRUE(processed.sample);
    EXPECT_EQ(processed.description->encodedSize(), QSizeF(320, 180));
}
