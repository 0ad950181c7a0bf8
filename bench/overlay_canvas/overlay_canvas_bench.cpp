// Times a drag on the overlay editor's canvas: 50 overlays (20 pictures of 1920 x 1080, 30 text boxes with a
// token each) on a 960 x 540 canvas, one picture dragged by 2 points a move for 300 moves. Each move is what the
// window does for a pointer move: the canvas's drag step (recorded for undo), the editor's changed handler
// writing the list into the settings pane, and a paint of the whole canvas. Prints the median, the 95th
// percentile and the slowest move, and, for comparison, a paint after every scaled picture was dropped (what
// each paint would cost if pictures were scaled as they are drawn).
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "Platform/UserDefaults.h"
#include "Vano/Settings/Core/XQVanoBatchSettingsController.h"
#include "Vano/Settings/Core/XQVanoOverlayEditorWindowController.h"
#include "tests/Vano/Settings/Core/OverlayEditorPort.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

QImage picture(int seed) {
    QImage image(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) line[x] = qRgb((x + seed * 40) & 255, (y + seed * 10) & 255, seed * 12);
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QTemporaryDir folder;
    Platform::UserDefaults defaults(folder.filePath("prefs.ini"));

    XQVanoOverlayEditorWindowController editor;
    editor.windowDidLoad();
    XQVanoOverlayCanvas& canvas = editor.overlayView();
    canvas.setSize(QSizeF(960, 540));

    // The list as a preset would bring it: pictures as Base64 PNG.
    QVariantList overlays;
    for (int i = 0; i < 50; ++i) {
        const double x = 0.02 * (i % 10) * 4.5, y = 0.18 * (i / 10);
        if (i % 5 < 2) {
            XQVanoImageOverlayItem item;
            item.setImage(picture(i));
            item.setBounds(QRectF(x, y, 0.2, 0.15));
            overlays << item.settingsDictionary();
        } else {
            XQVanoTextOverlayItem item;
            item.setTokenString(QStringLiteral("Clip {{sourcename}} %1").arg(i));
            item.setFontName(QStringLiteral("DejaVu Sans"));
            item.setBounds(QRectF(x, y + 0.02, 0.18, 0.08));
            overlays << item.settingsDictionary();
        }
    }
    XQVanoBatchSettingsPorts ports;
    ports.defaults = &defaults;
    ports.makeOverlayEditor = [&editor] { return std::make_unique<OverlayTests::EditorPort>(editor); };
    XQVanoBatchSettingsController pane(std::move(ports));
    pane.awakeFromNib();
    pane.setEnableOverlayOptions(true);
    pane.setOverlayItems(overlays);
    auto start = Clock::now();
    pane.openOverlayEditor();
    const double loading = since(start);

    QImage target(960, 540, QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&] {
        target.fill(QColor(24, 24, 28));
        QPainter painter(&target);
        canvas.draw(painter);
    };
    start = Clock::now();
    paint();
    const double firstPaint = since(start);

    // Press on the first picture (index 0, at the top left) and drag it.
    const QRectF first = canvas.canvasRectForItem(*canvas.itemsArray()[0]);
    canvas.mouseDown(first.center(), false, 1);
    std::vector<double> moves, steps, paints;
    for (int move = 0; move < 300; ++move) {
        start = Clock::now();
        canvas.mouseDragged(QPointF(move % 100 < 50 ? 2 : -2, 1));
        steps.push_back(since(start));
        const auto painted = Clock::now();
        paint();
        paints.push_back(since(painted));
        moves.push_back(since(start));
    }
    canvas.mouseUp();
    const bool followed = pane.overlayItems() == editor.overlayItemsDescription();

    // Where a paint's time goes: at rest, without the selection marks, then the pictures alone.
    const auto medianPaint = [&](const std::function<void()>& draw) {
        std::vector<double> times;
        for (int round = 0; round < 50; ++round) {
            const auto painted = Clock::now();
            draw();
            times.push_back(since(painted));
        }
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };
    const double unmarked = medianPaint([&] {
        target.fill(QColor(24, 24, 28));
        QPainter painter(&target);
        canvas.draw(painter, {true, false});
    });
    const double wholePaint = medianPaint(paint);
    QList<XQVanoOverlayItemPtr> texts;
    for (const XQVanoOverlayItemPtr& item : editor.overlayItems())
        if (qobject_cast<XQVanoTextOverlayItem*>(item.get())) texts << item;
    editor.deleteOverlays(texts);
    const double picturesOnly = medianPaint(paint);
    editor.undoManager().undo();

    // The same paint with every scaled picture dropped first.
    std::vector<double> rescaled;
    for (int round = 0; round < 5; ++round) {
        canvas.setSize(QSizeF(960, 540 + (round % 2)));  // a new height drops what was laid out and scaled
        start = Clock::now();
        paint();
        rescaled.push_back(since(start));
    }

    std::sort(moves.begin(), moves.end());
    std::sort(steps.begin(), steps.end());
    std::sort(paints.begin(), paints.end());
    std::sort(rescaled.begin(), rescaled.end());
    std::printf("load 50 overlays into the editor: %.1f ms; first paint (every picture scaled): %.1f ms\n", loading,
                firstPaint);
    std::printf(
        "move (drag step, pane written, whole paint): median %.2f ms, 95th percentile %.2f ms, slowest %.2f "
        "ms over %zu moves; the pane followed: %s\n",
        moves[moves.size() / 2], moves[moves.size() * 95 / 100], moves.back(), moves.size(), followed ? "yes" : "NO");
    std::printf("of which the drag step with the pane written: median %.2f ms; the paint: median %.2f ms\n",
                steps[steps.size() / 2], paints[paints.size() / 2]);
    std::printf(
        "paint at rest: %.2f ms; without the selection marks: %.2f ms; with the 30 text boxes deleted: %.2f "
        "ms\n",
        wholePaint, unmarked, picturesOnly);
    std::printf("paint with every picture scaled again: median %.1f ms\n", rescaled[rescaled.size() / 2]);
    return 0;
}
