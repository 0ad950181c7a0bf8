// Overlays end to end: a text box and a picture placed in the overlay editor go through the settings pane, the
// batch builder and a file converter onto a clip in "ProRes 422 (HQ)"; the frame the ffmpeg program decodes
// from the output shows the boxes where the canvas draws them, and looks as the canvas does at the frame's size.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <iostream>

#include "Vano/Pipeline/XQVanoBatchBuilder.h"
#include "Vano/Pipeline/XQVanoFileConverter.h"
#include "Vano/Settings/Core/XQVanoBatchSettingsController.h"
#include "Vano/Settings/Core/XQVanoOverlayEditorWindowController.h"
#include "tests/Vano/Pipeline/PipelineTestHelpers.h"
#include "tests/Vano/Settings/Core/OverlayEditorPort.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

namespace {

using XQVKTranscode::OverlayColor;

constexpr int kWidth = 1280, kHeight = 720;

class Finish : public XQVanoConverterDelegate {
public:
    void fileConverterSetProgressValue(XQVanoFileConverter*, float) override {}
    void fileConverterFinishedWriting(XQVanoFileConverter*) override { finished = true; }
    bool finished = false;
};

// Magenta over orange, four times as wide as high.
QImage twoColourPicture() {
    QImage picture(400, 100, QImage::Format_RGB32);
    picture.fill(QColor(255, 0, 255));
    QPainter(&picture).fillRect(0, 50, 400, 50, QColor(255, 140, 0));
    return picture;
}

bool near(QRgb pixel, QColor colour, int tolerance = 24) {
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// From a point inside a run of the colour, the last pixel of the run in one direction.
int runEnd(const QImage& frame, QPoint from, QPoint step, QColor colour) {
    QPoint at = from;
    while (frame.rect().contains(at + step) && near(frame.pixel(at + step), colour)) at += step;
    return step.x() != 0 ? at.x() : at.y();
}

// The mean difference of two pictures inside a rectangle, as a fraction of full scale.
double meanDifference(const QImage& a, const QImage& b, const QRect& inside) {
    double sum = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * 255.0 * inside.width() * inside.height());
}

TEST(OverlayConversion, TheOutputFrameShowsWhatTheCanvasShows) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TestSupport::ClipSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.frames = 3;
    spec.audioChannels = 0;
    const QString source = TestSupport::makeClip(spec);
    ASSERT_FALSE(source.isEmpty());
    const QString picturePath = folder.filePath("two-colours.png");
    ASSERT_TRUE(twoColourPicture().save(picturePath));

    // The pane with "ProRes 422 (HQ)" and overlays on, and its editor.
    Platform::UserDefaults defaults(folder.filePath("prefs.ini"));
    XQVanoOverlayEditorWindowController editor;
    editor.windowDidLoad();
    XQVanoBatchSettingsPorts ports;
    ports.defaults = &defaults;
    ports.makeOverlayEditor = [&editor] { return std::make_unique<OverlayTests::EditorPort>(editor); };
    XQVanoBatchSettingsController pane(std::move(ports));
    pane.awakeFromNib();
    qint64 prores = -1;
    for (qint64 i = 0; i < pane.presetArray().size(); ++i)
        if (pane.presetArray()[i]->presetName() == "ProRes 422 (HQ)") prores = i;
    ASSERT_GE(prores, 0);
    pane.setSelectedPreset(prores);
    pane.setEnableOverlayOptions(true);
    pane.openOverlayEditor();

    // Placed with the pointer on a canvas of the frame's size: a text box moved to the top left and widened, and
    // a picture moved down and to the left (wide in a box of 16:9, so fitted to its width).
    XQVanoOverlayCanvas& canvas = editor.overlayView();
    canvas.setSize(QSizeF(kWidth, kHeight));
    editor.addTextBox();
    const auto gesture = [&canvas](QPointF press, QPointF by) {
        canvas.mouseDown(press, false, 1);
        canvas.mouseDragged(by);
        canvas.mouseUp();
        QCoreApplication::processEvents();
    };
    gesture(QPointF(600, 350), QPointF(-384, -252));  // the body: to (0.1, 0.1)
    gesture(QPointF(384, 144), QPointF(256, 36));     // the bottom-right handle: 0.4 × 0.15
    auto* text = qobject_cast<XQVanoTextOverlayItem*>(editor.overlayItems()[0].get());
    ASSERT_TRUE(text);
    text->setTokenString("Vellorin 58 overlays");
    text->setFontName("DejaVu Sans");
    text->setFontSizePercentage(0.05f);
    const QColor teal(26, 140, 89);
    text->setBackgroundColor(OverlayColor::fromColor(teal));
    editor.addImageFromFile(picturePath);
    ASSERT_EQ(editor.overlayItems().size(), 2);
    gesture(QPointF(600, 350), QPointF(-384, 108));  // to (0.1, 0.6), over red and green: unlike either half

    const QRectF textBox = canvas.canvasRectForItem(*editor.overlayItems()[0]);
    const QRectF imageBox = canvas.canvasRectForItem(*editor.overlayItems()[1]);
    EXPECT_NEAR(textBox.left(), 128, 0.01);
    EXPECT_NEAR(textBox.width(), 512, 0.01);
    EXPECT_NEAR(textBox.height(), 108, 0.01);
    const QRectF fit = XQVKTranscode::aspectFitRect(QSizeF(400, 100), imageBox);
    EXPECT_EQ(pane.overlayItems(), editor.overlayItemsDescription()) << "the pane follows the editor";

    // Converted as a batch of the window is.
    const XQVanoBatchSettingsPtr settings = pane.retrieveCurrentBatchSettings();
    settings->setDestinationFolderURL(QUrl::fromLocalFile(folder.path()));
    settings->setFileNameTemplate("burnt");
    XQVanoBatchBuilder builder;
    builder.setSourceClips({PipelineTests::loadedSourceClip(source)});
    builder.setBatchSettings(settings);
    const auto converters = builder.arrayOfFileConverters();
    ASSERT_EQ(converters.size(), 1u);
    Finish finish;
    converters[0]->setDelegate(&finish);
    converters[0]->start();
    ASSERT_TRUE(TestSupport::processEventsUntil([&finish] { return finish.finished; }, 120000));
    ASSERT_EQ(converters[0]->error(), nullptr) << converters[0]->error()->localizedDescription().toStdString();
    const QString output = converters[0]->destinationURL().toLocalFile();
    const TestSupport::ProbeResult probed = TestSupport::probe(output);
    ASSERT_TRUE(probed.ok) << probed.error.toStdString();
    ASSERT_FALSE(probed.streams.empty());
    EXPECT_EQ(probed.streams[0].codecTag, "apch");

    // The first frame as ffmpeg decodes it, read as the engine coded it (BT.709, video range).
    const QString framePath = folder.filePath("frame.png");
    QString failure;
    ASSERT_TRUE(TestSupport::runFFmpeg(
        {"-i", output, "-frames:v", "1", "-vf", "scale=in_color_matrix=bt709:in_range=tv,format=rgb24", framePath},
        &failure))
        << failure.toStdString();
    QImage decoded(framePath);
    ASSERT_EQ(decoded.size(), QSize(kWidth, kHeight));
    decoded = decoded.convertToFormat(QImage::Format_RGB32);

    // The boxes where the canvas has them: the text box's edges along a row and a column below its text, the
    // picture's along each of its halves.
    const QPoint belowText(int(textBox.center().x()), int(textBox.bottom()) - 4);
    const QPoint rightOfText(int(textBox.right()) - 4, int(textBox.center().y()));
    EXPECT_NEAR(runEnd(decoded, belowText, {-1, 0}, teal), textBox.left(), 1);
    EXPECT_NEAR(runEnd(decoded, belowText, {1, 0}, teal) + 1, textBox.right(), 1);
    EXPECT_NEAR(runEnd(decoded, rightOfText, {0, -1}, teal), textBox.top(), 1);
    EXPECT_NEAR(runEnd(decoded, rightOfText, {0, 1}, teal) + 1, textBox.bottom(), 1);
    const QPoint magenta(int(fit.center().x()), int(fit.top() + fit.height() / 4));
    const QPoint orange(int(fit.center().x()), int(fit.bottom() - fit.height() / 4));
    EXPECT_NEAR(runEnd(decoded, magenta, {-1, 0}, QColor(255, 0, 255)), fit.left(), 1);
    EXPECT_NEAR(runEnd(decoded, magenta, {1, 0}, QColor(255, 0, 255)) + 1, fit.right(), 1);
    EXPECT_NEAR(runEnd(decoded, magenta, {0, -1}, QColor(255, 0, 255)), fit.top(), 1);
    EXPECT_NEAR(runEnd(decoded, orange, {0, 1}, QColor(255, 140, 0)) + 1, fit.bottom(), 1);

    // The canvas at the frame's size, without guides and marks, over the decoded frame: inside the boxes it
    // matches.
    QImage drawn = decoded.copy();
    {
        QPainter painter(&drawn);
        canvas.draw(painter, {false, false});
    }
    const QRect textInside = textBox.toAlignedRect().adjusted(2, 2, -2, -2);
    const QRect imageInside = fit.toAlignedRect().adjusted(2, 2, -2, -2);
    const double textDifference = meanDifference(drawn, decoded, textInside);
    const double imageDifference = meanDifference(drawn, decoded, imageInside);
    EXPECT_LT(textDifference, 0.03);
    EXPECT_LT(imageDifference, 0.03);
    std::cerr << "mean difference inside the text box " << textDifference << ", inside the picture " << imageDifference
              << "\n";
    QImage sideBySide(kWidth, kHeight * 2, QImage::Format_RGB32);
    {
        QPainter painter(&sideBySide);
        painter.drawImage(0, 0, drawn);
        painter.drawImage(0, kHeight, decoded);
    }
    EXPECT_FALSE(TestSupport::keepPicture(sideBySide, "overlay-canvas-over-decoded-frame").isEmpty());
}

}  // namespace
