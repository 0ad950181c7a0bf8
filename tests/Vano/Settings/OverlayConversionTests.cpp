// Overlays end to end: a text box and a picture placed in the overlay editor go through the settings pane, the
// batch builder and a file converter onto a clip in "ProRes 422 (HQ)"; the frame the ffmpeg program decodes
// from the output shows the boxes where the canvas draws them, and looks as the canvas does at the frame's size.
// Then every frame shape, with and without Scaling: the output's overlays lie where the canvas puts them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>

#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Vano/Pipeline/XQVanoBatchBuilder.h"
#include "Vano/Pipeline/XQVanoFileConverter.h"
#include "Vano/Settings/Core/XQVanoBatchSettingsController.h"
#include "Vano/Settings/Core/XQVanoOverlayEditorWindowController.h"
#include "tests/Vano/Pipeline/PipelineTestHelpers.h"
#include "tests/Vano/Settings/Core/OverlayEditorPort.h"
#include "tests/Vano/Settings/PaneConversion.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

namespace {

using XQVKTranscode::OverlayColor;

constexpr int kWidth = 1280, kHeight = 720;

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
    const QString output =
        OverlayTests::convertWithPane(pane, PipelineTests::loadedSourceClip(source), folder.path(), "burnt");
    ASSERT_FALSE(output.isEmpty());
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

namespace {

// A flat slate picture, so that every pixel of another colour is an overlay's.
const QColor kSlate(32, 48, 64);

// Sources of every frame shape, two frames each, made by one ffmpeg run per test run: 16:9, 9:16, 4:3, 2.39:1,
// pixels four thirds wide (shown 16:9), and 16:9 turned a quarter (shown 9:16).
struct Shape {
    const char* name;
    int width, height;
    const char* sar;       // stored pixel aspect
    const char* rotation;  // degrees the player turns the picture
};
const Shape kShapes[] = {
    {"wide", 480, 270, "1", nullptr},         {"portrait", 270, 480, "1", nullptr},
    {"four-thirds", 360, 270, "1", nullptr},  {"scope", 646, 270, "1", nullptr},
    {"anamorphic", 360, 270, "4/3", nullptr}, {"turned", 480, 270, "1", "90"},
};

QString shapeSources() {
    return TestSupport::makeShared(QStringLiteral("overlay-frame-shapes"), [](const QString& partial) {
        if (!QDir().mkpath(partial)) return false;
        QStringList arguments;
        for (const Shape& shape : kShapes)
            arguments << "-f"
                      << "lavfi"
                      << "-i"
                      << QStringLiteral("color=c=0x%1:s=%2x%3:r=25")
                             .arg(kSlate.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                             .arg(shape.width)
                             .arg(shape.height);
        int input = 0;
        for (const Shape& shape : kShapes) {
            arguments << "-map" << QStringLiteral("%1:v").arg(input++) << "-frames:v"
                      << "2"
                      << "-c:v"
                      << "libx264"
                      << "-pix_fmt"
                      << "yuv420p"
                      << "-vf" << QStringLiteral("setsar=%1").arg(shape.sar);
            // The turn is a tag the encoding run does not write: it is added to a copy below.
            arguments << QDir(partial).filePath(QString::fromLatin1(shape.name) +
                                                (shape.rotation ? "-unturned.mov" : ".mov"));
        }
        QString failure;
        bool made = TestSupport::runFFmpeg(arguments, &failure);
        for (const Shape& shape : kShapes) {
            if (!made || !shape.rotation) continue;
            const QString name = QDir(partial).filePath(QString::fromLatin1(shape.name));
            made = TestSupport::runFFmpeg({"-i", name + "-unturned.mov", "-c", "copy", "-metadata:s:v:0",
                                           QStringLiteral("rotate=%1").arg(shape.rotation), name + ".mov"},
                                          &failure);
        }
        if (!made) std::cerr << failure.toStdString() << "\n";
        return made;
    });
}

// The overlays of the table: wrapped yellow text on no box, a magenta picture four times as wide as high, and a
// cyan box with no text.
const QColor kText(255, 255, 0), kPicture(255, 0, 255), kBox(0, 200, 200);

QVariantList shapeOverlays() {
    QImage picture(400, 100, QImage::Format_RGB32);
    picture.fill(kPicture);
    const auto text = [](const char* bounds, const char* words, QColor background, float size) {
        return QVariantMap{{"overlayType", "textOverlay"},
                           {"bounds", bounds},
                           {"tokenString", words},
                           {"fontName", "DejaVu Sans"},
                           {"fontColor", XQVKTranscode::stringForColor(OverlayColor::fromColor(kText))},
                           {"backgroundColor", XQVKTranscode::stringForColor(OverlayColor::fromColor(background))},
                           {"textAlignment", 0},
                           {"fontSizePercentage", size}};
    };
    return {text("{{0.06, 0.08}, {0.4, 0.5}}", "Overlays wrap where the canvas wraps them", QColor(0, 0, 0, 0), 0.08f),
            QVariantMap{{"overlayType", "imageOverlay"},
                        {"bounds", "{{0.52, 0.5}, {0.4, 0.35}}"},
                        {"image", QString::fromLatin1(XQVKTranscode::pngDataForImage(picture).toBase64())}},
            text("{{0.1, 0.72}, {0.25, 0.16}}", "", kBox, 0.05f)};
}

// Where each overlay's pixels lie, as fractions of the picture's width and height: the bounding boxes of the
// text's glyphs (bright pixels in the text's quarter of the frame: the glyphs' thin strokes keep their brightness
// through the codec's halved colour resolution, not their colour), of the fitted picture and of the box (pixels near
// their colours).
struct Boxes {
    QRectF text, picture, box;
};

Boxes overlayBoxes(const QImage& image) {
    const auto near = [](QRgb p, QColor c) {
        return std::abs(qRed(p) - c.red()) < 90 && std::abs(qGreen(p) - c.green()) < 90 &&
               std::abs(qBlue(p) - c.blue()) < 90;
    };
    const auto bright = [](QRgb p) { return 0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p) > 135; };
    QRect text, picture, box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (x < image.width() / 2 && y < image.height() * 2 / 3 && bright(p)) text |= QRect(x, y, 1, 1);
            if (near(p, kPicture)) picture |= QRect(x, y, 1, 1);
            if (near(p, kBox)) box |= QRect(x, y, 1, 1);
        }
    const auto normalised = [&image](const QRect& r) {
        return QRectF(double(r.x()) / image.width(), double(r.y()) / image.height(), double(r.width()) / image.width(),
                      double(r.height()) / image.height());
    };
    return {normalised(text), normalised(picture), normalised(box)};
}

// The largest distance between two boxes' edges, each as a fraction of its side of the frame.
double edgeDistance(const QRectF& a, const QRectF& b) {
    return std::max({std::abs(a.left() - b.left()), std::abs(a.right() - b.right()), std::abs(a.top() - b.top()),
                     std::abs(a.bottom() - b.bottom())});
}

}  // namespace

// Every frame shape, with and without Scaling: the settings pane gives the editor the frame the batch writes, the
// canvas (at a window's size) places the overlays, and the output's frame as the ffmpeg program decodes it has
// each overlay's pixels within 1 % of the frame of where the canvas has them: text wrapped alike, pictures fitted
// alike, on non-square pixels too.
TEST(OverlayConversion, OverlaysLieWhereTheCanvasPutsThemOnEveryFrameShape) {
    const QString sources = shapeSources();
    ASSERT_FALSE(sources.isEmpty());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Platform::UserDefaults defaults(folder.filePath("prefs.ini"));
    XQVanoOverlayEditorWindowController editor;
    editor.windowDidLoad();
    struct Scaling {
        quint64 mode;  // 0 fit, 1 letterbox, 2 stretch
        quint64 frameSize;
        int width = 0, height = 0;  // a custom size
    };
    const struct {
        const char* source;
        std::optional<Scaling> scaling;
        double aspect;  // of the frame the output is shown in
    } cases[] = {
        {"wide", {}, 16.0 / 9},
        {"portrait", {}, 9.0 / 16},
        {"four-thirds", {}, 4.0 / 3},
        {"scope", {}, 646.0 / 270},
        {"anamorphic", {}, 16.0 / 9},
        {"turned", {}, 9.0 / 16},
        {"wide", Scaling{1, kXQVKFrameFormatCustom, 320, 320}, 1.0},
        {"portrait", Scaling{0, kXQVKFrameFormatCustom, 320, 320}, 180.0 / 320},
        {"scope", Scaling{2, kXQVKFrameFormatCustom, 320, 240}, 4.0 / 3},
        {"four-thirds", Scaling{1, kXQVKFrameFormat720x480Anamorphic}, 16.0 / 9},
    };
    const QList<QVariant> overlays = shapeOverlays();
    QStringList decodeArguments;
    std::vector<QString> frames;
    std::vector<Boxes> placed;
    std::vector<QImage> canvases;
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(index);
        const XQVanoSourceClipItemPtr clip =
            PipelineTests::loadedSourceClip(QDir(sources).filePath(QString::fromLatin1(c.source) + ".mov"));
        ASSERT_TRUE(clip);
        QCoreApplication::processEvents();  // the rotation from the metadata

        const auto made = OverlayTests::paneForClip(
            defaults, [&editor] { return std::make_unique<OverlayTests::EditorPort>(editor); }, clip,
            "ProRes 422 (Proxy)");
        XQVanoBatchSettingsController& pane = *made;
        pane.setOverlayItems(overlays);
        if (c.scaling) {
            pane.setEnableScalingOptions(true);
            pane.setSelectedScalingMode(c.scaling->mode);
            pane.setSelectedFrameSize(c.scaling->frameSize);
            pane.setCustomFrameWidth(quint64(c.scaling->width));
            pane.setCustomFrameHeight(quint64(c.scaling->height));
        }
        pane.openOverlayEditor();
        const QSizeF frame = editor.outputFrame().size;
        EXPECT_NEAR(frame.width() / frame.height(), c.aspect, 0.01 * c.aspect);

        // The canvas as the window sizes it, in a box of 640 × 400.
        XQVanoOverlayCanvas& canvas = editor.overlayView();
        canvas.setSize(XQVanoOverlayFrame::canvasRectInBox(frame, QSizeF(640, 400)).size().toSize());
        QImage drawn(canvas.size().toSize(), QImage::Format_RGB32);
        drawn.fill(kSlate);
        {
            QPainter painter(&drawn);
            canvas.draw(painter, {false, false});
        }
        placed.push_back(overlayBoxes(drawn));
        canvases.push_back(drawn);

        // Converted as a batch of the window is.
        const QString output =
            OverlayTests::convertWithPane(pane, clip, folder.path(), QStringLiteral("case%1").arg(index));
        ASSERT_FALSE(output.isEmpty());
        frames.push_back(folder.filePath(QStringLiteral("case%1.png").arg(index)));
        decodeArguments << "-i" << output;
        ++index;
    }
    // One ffmpeg run decodes the first frame of every output, in its coded pixels, read as the engine coded it.
    for (size_t i = 0; i < frames.size(); ++i)
        decodeArguments << "-map" << QStringLiteral("%1:v").arg(i) << "-frames:v"
                        << "1"
                        << "-vf"
                        << "scale=in_color_matrix=bt709:in_range=tv,format=rgb24" << frames[i];
    QString failure;
    ASSERT_TRUE(TestSupport::runFFmpeg(decodeArguments, &failure)) << failure.toStdString();

    QImage sheet(1300, int(frames.size()) * 410, QImage::Format_RGB32);
    sheet.fill(Qt::darkGray);
    QPainter sheetPainter(&sheet);
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(cases[i].source);
        SCOPED_TRACE(i);
        const QImage decoded = QImage(frames[i]).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(decoded.isNull());
        const Boxes out = overlayBoxes(decoded);
        const Boxes& canvas = placed[i];
        const double text = edgeDistance(out.text, canvas.text), picture = edgeDistance(out.picture, canvas.picture),
                     box = edgeDistance(out.box, canvas.box);
        const auto show = [](const QRectF& r) {
            return QStringLiteral("(%1, %2)-(%3, %4)").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
        };
        EXPECT_LT(text, 0.01) << "output " << show(out.text).toStdString() << ", canvas "
                              << show(canvas.text).toStdString();
        EXPECT_LT(picture, 0.01) << "output " << show(out.picture).toStdString() << ", canvas "
                                 << show(canvas.picture).toStdString();
        EXPECT_LT(box, 0.01) << "output " << show(out.box).toStdString() << ", canvas "
                             << show(canvas.box).toStdString();
        std::cerr << "case " << i << " (" << cases[i].source << (cases[i].scaling ? ", scaled" : "") << "), "
                  << decoded.width() << " × " << decoded.height() << ": text " << text << ", picture " << picture
                  << ", box " << box << " of the frame\n";

        // Canvas left, decoded output (shown at the canvas's size) right.
        sheetPainter.drawImage(QPointF(0, 410.0 * i), canvases[i]);
        sheetPainter.drawImage(QRectF(650, 410.0 * i, canvases[i].width(), canvases[i].height()), decoded);
    }
    sheetPainter.end();
    EXPECT_FALSE(TestSupport::keepPicture(sheet, "overlay-canvas-and-outputs-by-frame-shape").isEmpty());
}
