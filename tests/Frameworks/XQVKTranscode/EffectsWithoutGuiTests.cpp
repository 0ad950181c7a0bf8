// The effects engine in a process with only a QCoreApplication: text cannot be drawn there (fonts need a GUI
// application), so a text overlay is refused with an error instead of ending the process; pictures still work.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include "Frameworks/XQVKTranscode/XQVKEffectsEngine.h"
#include "tests/Frameworks/XQVKTranscode/FrameHelpers.h"

using namespace XQVKTranscode;

namespace {

// Builds engine settings around a single overlay for a 64 × 36 output and checks which overlays
// can do without a GUI application. The text test expects creation itself to fail with a readable
// error, while the image test creates an engine, processes one pattern frame and looks at a pixel
// of the result. Both depend on the process holding no QGuiApplication.
EffectsSettings settingsWith(const QVariantMap& overlay) {
    EffectsSettings settings;
    settings.fxOptions = {{"overlayItems", QVariantList{overlay}}};
    settings.output.codec = XQVKFourCC("apch");
    settings.output.encodedWidth = settings.output.displayWidth = 64;
    settings.output.encodedHeight = settings.output.displayHeight = 36;
    settings.output.timeScale = 25;
    settings.output.frameDuration = 1;
    settings.output.colorPrimaries = settings.output.colorTransfer = settings.output.colorMatrix = 1;
    settings.output.codingRange = 1;
    settings.outputPixelFormat = AV_PIX_FMT_YUV444P10LE;
    return settings;
}

}  // namespace

TEST(EffectsWithoutGui, TextOverlayIsRefusedWithAnError) {
    // Guards the premise: under a GUI application the text could be drawn and the refusal below
    // would not be tested.
    ASSERT_EQ(qobject_cast<QGuiApplication*>(QCoreApplication::instance()), nullptr);
    const QVariantMap text{{"overlayType", "textOverlay"},
                           {"bounds", "{{0, 0}, {1, 0.5}}"},
                           {"tokenString", "Vellorin"},
                           {"fontColor", "rgba(1.0, 1.0, 1.0, 1.0)"}};
    Platform::ErrorRef error;
    EXPECT_FALSE(EffectsEngine::create(settingsWith(text), &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains("Text overlays cannot be drawn"))
        << error->localizedDescription().toStdString();
}

TEST(EffectsWithoutGui, ImageOverlayIsStillDrawn) {
    QImage red(4, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // The image is passed as a QImage and not as Base64 PNG bytes. Fitted with its aspect kept,
    // the square covers 36 × 36 pixels from x 14 to 50, and the pixel read below, (30, 20), lies
    // inside it.
    const QVariantMap image{{"overlayType", "imageOverlay"}, {"bounds", "{{0, 0}, {1, 1}}"}, {"image", red}};
    Platform::ErrorRef error;
    auto engine = EffectsEngine::create(settingsWith(image), &error);
    ASSERT_TRUE(engine) << (error ? error->localizedDescription().toStdString() : "");
    FramePtr source = TranscodeTest::makePatternFrame(64, 36, AV_PIX_FMT_YUV444P10LE, 0);
    FramePtr out = engine->process(source.get(), PictureColor{1, 1, 1, 1}, 0, &error);
    ASSERT_TRUE(out);
    FramePtr rgba = TranscodeTest::toRGBA(out.get());
    EXPECT_GE(rgba->data[0][20 * rgba->linesize[0] + 4 * 30], 250);  // red everywhere
    EXPECT_LE(rgba->data[0][20 * rgba->linesize[0] + 4 * 30 + 1], 4);
}
