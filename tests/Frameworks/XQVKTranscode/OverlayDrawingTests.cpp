// The overlay values and drawing the effects engine and the overlay canvas share: colour strings and
// rectangles read and written whatever the locale, pictures decoded defensively, the aspect fit, and the one
// drawing of a text and of a picture overlay.
#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <cmath>

#include "Frameworks/XQVKTranscode/XQVKOverlayDrawing.h"
#include "Platform/LogSink.h"
#include "tests/support/NumericLocale.h"
#include "tests/support/ScopedLogThreshold.h"

using namespace XQVKTranscode;

namespace {

TEST(OverlayValues, ColourStrings) {
    struct Case {
        const char* text;
        std::optional<OverlayColor> expected;
    };
    const Case cases[] = {
        {"rgba(1.000000,0.000000,0.000000,0.500000)", OverlayColor{1, 0, 0, 0.5f}},  // half-transparent red
        {"rgba(0.5, 0.25, 0.75, 1.0)", OverlayColor{0.5f, 0.25f, 0.75f, 1}},         // blanks before numbers
        {"rgba(,x,0.5abc,1)", OverlayColor{0, 0, 0.5f, 1}},  // empty and no-number parts read as 0
        {"rgba(1,0,0,nan)", OverlayColor{1, 0, 0, 0}},
        {"rgba(2,-1,0,1)", OverlayColor{1, 0, 0, 1}},  // held to 0…1
        {"rgba(1,0,0)", std::nullopt},                 // three parts
        {"rgba(1,0,0,1,1)", std::nullopt},
        {"#ff0000", std::nullopt},
        {"rgba(1,0,0,1", std::nullopt},
        {") rgba(1,0,0,1)", std::nullopt},  // the first ")" stands before "rgba("
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(colorForString(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(OverlayValues, ColourStringsKeepSixDecimalsWhateverTheLocale) {
    const OverlayColor colour{0.123456f, 0.5f, 1, 0.4f};
    const QString written = stringForColor(colour);
    EXPECT_EQ(written, "rgba(0.123456,0.500000,1.000000,0.400000)");
    EXPECT_EQ(colorForString(written), colour);
    TestSupport::CommaDecimalLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no comma-decimal locale could be installed or generated";
    EXPECT_EQ(stringForColor(colour), written);
    EXPECT_EQ(colorForString(written), colour);
}

TEST(OverlayValues, Rectangles) {
    EXPECT_EQ(*rectForValue("{{0.1, 0.2}, {0.3, 0.4}}"), QRectF(0.1, 0.2, 0.3, 0.4));
    EXPECT_EQ(*rectForValue(QRectF(1, 2, 3, 4)), QRectF(1, 2, 3, 4));
    EXPECT_FALSE(rectForValue("{{0.1, 0.2}, {0.3}}"));
    // Single-precision constants widened to double come back exactly.
    const QRectF widened(double(0.4f), double(0.45f), double(0.2f), -0.25);
    EXPECT_EQ(stringForRect(widened), "{{0.4000000059604645, 0.44999998807907104}, {0.20000000298023224, -0.25}}");
    EXPECT_EQ(*rectForValue(stringForRect(widened)), widened);
    EXPECT_EQ(stringForRect(QRectF(0, 0, 1, 1)), "{{0, 0}, {1, 1}}");
}

TEST(OverlayValues, PicturesDecodeOrAreRefusedWithOneLogLine) {
    QImage picture(6, 4, QImage::Format_ARGB32);
    picture.fill(QColor(10, 200, 30, 128));
    const QByteArray png = pngDataForImage(picture);
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    const QImage back = overlayImageForValue(png.toBase64());
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), picture);

    TestSupport::ScopedLogThreshold threshold(Platform::LogSeverity::warning);
    for (const QByteArray& value : {QByteArray("bplist00\xd4\x01\x02").toBase64(), QByteArray("garbage").toBase64(),
                                    QByteArray("not base64 at all!")}) {
        testing::internal::CaptureStderr();
        EXPECT_TRUE(overlayImageForValue(value).isNull()) << value.constData();
        const std::string logged = testing::internal::GetCapturedStderr();
        const size_t first = logged.find("picture left out");
        EXPECT_NE(first, std::string::npos) << logged;
        EXPECT_EQ(logged.find("picture left out", first + 1), std::string::npos) << "logged once: " << logged;
    }
    QString why;
    EXPECT_TRUE(decodeOverlayImage(QByteArray("bplist00"), &why).isNull());
    EXPECT_TRUE(why.contains("archive")) << why.toStdString();
}

TEST(OverlayValues, PictureFilesOnTheUsersWord) {
    QTemporaryDir folder;
    QImage picture(3, 3, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QString good = folder.filePath("good.png"), bad = folder.filePath("bad.png");
    ASSERT_TRUE(picture.save(good));
    QFile text(bad);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("no picture");
    text.close();
    QString why;
    EXPECT_FALSE(readOverlayImageFile(good, &why).isNull());
    for (const QString& path : {bad, folder.filePath("missing.png"), folder.path()}) {
        why.clear();
        EXPECT_TRUE(readOverlayImageFile(path, &why).isNull()) << path.toStdString();
        EXPECT_FALSE(why.isEmpty()) << path.toStdString();
    }
}

TEST(OverlayValues, AspectFit) {
    // A wide picture in a tall box: full width, centred vertically.
    EXPECT_EQ(aspectFitRect(QSizeF(200, 100), QRectF(10, 20, 40, 100)), QRectF(10, 60, 40, 20));
    // A tall picture in a wide box: full height, centred across.
    EXPECT_EQ(aspectFitRect(QSizeF(100, 200), QRectF(0, 0, 100, 50)), QRectF(37.5, 0, 25, 50));
    // No width in the box or the content: a zero size at the centre.
    EXPECT_EQ(aspectFitRect(QSizeF(200, 100), QRectF(10, 20, 0, 100)), QRectF(10, 70, 0, 0));
    EXPECT_EQ(aspectFitRect(QSizeF(0, 100), QRectF(0, 0, 10, 10)), QRectF(5, 5, 0, 0));
}

QImage blank(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

TEST(OverlayDrawing, TextFillsItsBoxAndStaysInside) {
    QImage image = blank(200, 100);
    QTextDocument text;
    setOverlayText(text, "Wide words wrap", overlayFont("", 20), Qt::white, 2);
    {
        QPainter painter(&image);
        drawTextOverlay(painter, QRectF(20, 10, 100, 60), QColor(0, 0, 255, 128), &text, kOverlayLayoutHeight);
    }
    const QColor halfBlue = image.pixelColor(21, 68);  // half blue over black, bottom left of the box
    EXPECT_EQ(halfBlue.red(), 0);
    EXPECT_NEAR(halfBlue.blue(), 128, 2);
    EXPECT_EQ(image.pixelColor(19, 68), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(121, 20), QColor(Qt::black));
    int white = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 200) {
                ++white;
                EXPECT_TRUE(QRect(20, 10, 100, 60).contains(x, y)) << x << "," << y;
            }
        }
    EXPECT_GT(white, 50);
    // Wrapped: text lies on more than one line of the 20-pixel font.
    int lowest = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 20; x < 120; ++x)
            if (image.pixelColor(x, y).red() > 200) lowest = y;
    EXPECT_GT(lowest, 10 + 25);
}

// Text is laid out once for every frame size: on a frame of a few dozen pixels and on one of thousands, lines break
// at the same words and the glyphs cover the same share of the frame (whole-pixel font sizes alone would not).
TEST(OverlayDrawing, TextWrapsAlikeOnFramesOfEverySize) {
    QTextDocument text;
    setOverlayText(text, "Lines break at the same words", overlayLayoutFont("DejaVu Sans", 0.07), Qt::white, 0);
    const QRectF bounds(0.1, 0.1, 0.2, 0.8);
    const auto inked = [&](int height) {
        QImage image = blank(height * 16 / 9, height);
        {
            QPainter painter(&image);
            drawTextOverlay(painter, overlayBoxInFrame(bounds, image.size()), Qt::transparent, &text, height);
        }
        QRect found;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) > 100) found |= QRect(x, y, 1, 1);
        return QRectF(double(found.x()) / image.width(), double(found.y()) / image.height(),
                      double(found.width()) / image.width(), double(found.height()) / image.height());
    };
    const QRectF large = inked(2160);
    EXPECT_GT(large.height(), 0.07 * 2.5) << "wrapped onto several lines";
    for (const int height : {77, 150, 313, 720}) {
        SCOPED_TRACE(height);
        const QRectF small = inked(height);
        const double pixel = 1.5 / height;  // the edges of a glyph fall on whole pixels
        EXPECT_NEAR(small.left(), large.left(), 16 * pixel / 9);
        EXPECT_NEAR(small.right(), large.right(), 0.01);
        EXPECT_NEAR(small.top(), large.top(), pixel + 0.005);
        EXPECT_NEAR(small.bottom(), large.bottom(), pixel + 0.005) << "the same number of lines";
    }
}

TEST(OverlayDrawing, PictureIsAspectFittedAndAnEmptyBoxDrawsNothing) {
    QImage picture(40, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QImage image = blank(100, 100);
    {
        QPainter painter(&image);
        drawImageOverlay(painter, QRectF(0, 0, 20, 100), picture);
        drawImageOverlay(painter, QRectF(50, 0, 0, 100), picture);
        drawImageOverlay(painter, QRectF(60, 0, -10, 100), picture);
    }
    EXPECT_EQ(image.pixelColor(10, 50), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(10, 40), QColor(Qt::black));  // fit is 20 × 5 around y 50
    EXPECT_EQ(image.pixelColor(10, 60), QColor(Qt::black));
    for (int x = 40; x < 100; ++x) EXPECT_EQ(image.pixelColor(x, 50), QColor(Qt::black)) << x;
    // A copy already scaled to the fit lands where the full picture would.
    QImage scaled = blank(100, 100);
    {
        QPainter painter(&scaled);
        drawImageOverlay(painter, QRectF(0, 0, 20, 100), picture.scaled(20, 5), QSizeF(picture.size()));
    }
    EXPECT_EQ(scaled.pixelColor(10, 50), QColor(Qt::red));
    EXPECT_EQ(scaled.pixelColor(10, 40), QColor(Qt::black));
    EXPECT_EQ(scaled.pixelColor(10, 60), QColor(Qt::black));
}

TEST(OverlayDrawing, FontLookupDefaultsAndRounds) {
    const QFont named = overlayFont("DejaVu Sans", 16.4);
    EXPECT_EQ(named.family(), "DejaVu Sans");
    EXPECT_EQ(named.pixelSize(), 16);
    EXPECT_EQ(overlayFont("", 0).family(), kDefaultOverlayFontName);
    EXPECT_EQ(overlayFont("", 0).pixelSize(), 1);
    EXPECT_EQ(overlayAlignment(2), Qt::AlignHCenter);
    EXPECT_EQ(overlayAlignment(1), Qt::AlignRight);
    EXPECT_EQ(overlayAlignment(7), Qt::AlignLeft);
}

}  // namespace
