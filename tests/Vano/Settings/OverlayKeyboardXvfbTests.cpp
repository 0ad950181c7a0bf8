// The overlay editor on a display, by the keyboard alone (real key presses from xdotool), for a phone's 9:16 clip in
// the dark look: a text box added with its button, reached with Tab, moved with the arrow keys, its text typed in
// place and the typing undone; then the clip converted as the window converts it, and the box found in the frame the
// ffmpeg program decodes where the canvas shows it. One test case: each costs an X server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QWindow>
#include <cmath>
#include <iostream>

#include "TLVDesignSystem/Appearance.h"
#include "Vano/Settings/Core/XQVanoBatchSettingsController.h"
#include "Vano/Settings/XQTokenTextEditor.h"
#include "Vano/Settings/XQVanoOverlayEditorWindow.h"
#include "Vano/Settings/XQVanoOverlayView.h"
#include "tests/Vano/Pipeline/PipelineTestHelpers.h"
#include "tests/Vano/Settings/PaneConversion.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/Palettes.h"
#include "tests/support/Process.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

namespace OverlayKeyboard {

bool xdotool(const QStringList& arguments) {
    const TestSupport::ProcessResult result = TestSupport::runProcess("xdotool", arguments, 30000);
    EXPECT_TRUE(result.finished && result.exitCode == 0)
        << arguments.join(' ').toStdString() << ": " << result.standardError.toStdString();
    return result.finished && result.exitCode == 0;
}

void settle() {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The bounding box of the pixels darker than the slate source, as fractions of the picture: the text box's black.
QRectF darkBox(const QImage& image) {
    QRect found;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 30) found |= QRect(x, y, 1, 1);
    return QRectF(double(found.x()) / image.width(), double(found.y()) / image.height(),
                  double(found.width()) / image.width(), double(found.height()) / image.height());
}

}  // namespace OverlayKeyboard

TEST(OverlayEditorByKeyboard, AddMoveTypeUndoAndConvert) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    // The program's look: Fusion over the dark palette.
    const QString style = QApplication::style()->name();
    const auto restoreStyle = qScopeGuard([&style] { QApplication::setStyle(style); });
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const TestSupport::ScopedApplicationPalette dark(TLVDesignSystem::darkPalette());
    OverlayKeyboard::xdotool({"mousemove", "--sync", "1", "1"});  // the pointer out of the way: keys only

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A phone's portrait clip of a flat slate, so that the box's black is found in the output.
    const QString source = folder.filePath("phone.mov");
    QString failure;
    ASSERT_TRUE(TestSupport::runFFmpeg({"-f", "lavfi", "-i", "color=c=0x5a6e82:s=270x480:r=25", "-frames:v", "2",
                                        "-c:v", "libx264", "-pix_fmt", "yuv420p", source},
                                       &failure))
        << failure.toStdString();
    const XQVanoSourceClipItemPtr clip = PipelineTests::loadedSourceClip(source);
    ASSERT_TRUE(clip);

    Platform::UserDefaults defaults(folder.filePath("prefs.ini"));
    XQVanoOverlayEditorWindow* window = nullptr;
    const auto pane = OverlayTests::paneForClip(
        defaults,
        [&window] {
            auto made = std::make_unique<XQVanoOverlayEditorWindow>();
            window = made.get();
            return made;
        },
        clip, "ProRes 422 (Proxy)");
    pane->openOverlayEditor();
    ASSERT_TRUE(window);
    window->resize(620, 720);
    window->move(20, 20);
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 20000));
    OverlayKeyboard::settle();
    ASSERT_TRUE(OverlayKeyboard::xdotool({"windowfocus", "--sync", QString::number(window->winId())}));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return window->isActiveWindow(); }, 20000));
    EXPECT_NEAR(window->canvasAspect(), 9.0 / 16.0, 1e-9) << "the clip's frame";

    XQVanoOverlayEditorWindowController& editor = window->controller();
    XQVanoOverlayView& canvas = *window->overlayView();
    auto* addText = window->findChild<QPushButton*>("addTextBoxButton");
    ASSERT_TRUE(addText);
    const auto press = [](const QString& keys) {
        OverlayKeyboard::xdotool({"key", keys});
        OverlayKeyboard::settle();
    };
    // Tab to "Add Text Box" and press it.
    for (int i = 0; i < 30 && QApplication::focusWidget() != addText; ++i) press("Tab");
    ASSERT_EQ(QApplication::focusWidget(), addText);
    press("space");
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return editor.overlayItems().size() == 1; }, 5000));
    auto* box = qobject_cast<XQVanoTextOverlayItem*>(editor.overlayItems()[0].get());
    ASSERT_TRUE(box);
    EXPECT_EQ(pane->overlayItems().size(), 1) << "the pane follows";

    // Tab on to the canvas: the new box stays selected; three points right, two down, five more right with Shift.
    for (int i = 0; i < 30 && QApplication::focusWidget() != &canvas; ++i) press("Tab");
    ASSERT_EQ(QApplication::focusWidget(), &canvas);
    EXPECT_EQ(editor.overlayItemsController().selectionIndexes(), Platform::IndexSet{0});
    const QRectF added = box->bounds();
    for (const char* key : {"Right", "Right", "Right", "Down", "Down", "shift+Right"}) press(key);
    const QSizeF size = canvas.canvas().size();
    EXPECT_NEAR(box->bounds().x(), added.x() + 8 / size.width(), 1e-6);
    EXPECT_NEAR(box->bounds().y(), added.y() + 2 / size.height(), 1e-6);
    EXPECT_EQ(box->bounds().size(), added.size());
    EXPECT_EQ(editor.undoManager().undoActionName(), "Move Overlay");

    // Return edits the box in place; typed text replaces it; Return ends.
    press("Return");
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return canvas.fieldEditor()->hasFocus(); }, 5000));
    OverlayKeyboard::xdotool({"type", "--delay", "30", "Keys only"});
    press("Return");
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !canvas.fieldEditor()->isVisible(); }, 5000));
    EXPECT_EQ(box->tokenString(), "Keys only");
    EXPECT_EQ(QApplication::focusWidget(), &canvas) << "back on the canvas";
    OverlayKeyboard::settle();
    EXPECT_FALSE(TestSupport::keepScreenshot(*window, "overlay-editor-portrait").isEmpty());

    // Undone with the keys: the typing goes, the moves stay.
    press("ctrl+z");
    EXPECT_EQ(box->tokenString(), "New Text Box");
    EXPECT_NEAR(box->bounds().x(), added.x() + 8 / size.width(), 1e-6);
    EXPECT_EQ(pane->overlayItems().at(0).toMap().value("tokenString"), "New Text Box");

    // The output's box where the canvas shows it.
    const QString output = OverlayTests::convertWithPane(*pane, clip, folder.path(), "keys");
    ASSERT_FALSE(output.isEmpty());
    const QString frame = folder.filePath("frame.png");
    ASSERT_TRUE(TestSupport::runFFmpeg(
        {"-i", output, "-frames:v", "1", "-vf", "scale=in_color_matrix=bt709:in_range=tv,format=rgb24", frame},
        &failure))
        << failure.toStdString();
    const QImage decoded = QImage(frame).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(decoded.size(), QSize(270, 480));
    const QRectF found = OverlayKeyboard::darkBox(decoded);
    const QRectF shown = box->bounds();
    std::cerr << "box in the output (" << found.x() << ", " << found.y() << ", " << found.width() << " × "
              << found.height() << "), on the canvas (" << shown.x() << ", " << shown.y() << ", " << shown.width()
              << " × " << shown.height() << ")\n";
    EXPECT_NEAR(found.left(), shown.left(), 0.01);
    EXPECT_NEAR(found.top(), shown.top(), 0.01);
    EXPECT_NEAR(found.right(), shown.right(), 0.01);
    EXPECT_NEAR(found.bottom(), shown.bottom(), 0.01);
}
