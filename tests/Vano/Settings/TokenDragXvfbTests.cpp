// A real drag from the metadata tag onto a token field that is not being edited, on a display, driven by
// xdotool; and a drop of the same data from outside the program, refused. One test case: each costs an X server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QProcess>
#include <QVBoxLayout>
#include <QWindow>

#include "Platform/ValueTransformer.h"
#include "Vano/Settings/Core/XQFileNameTemplateToTokenTransformer.h"
#include "Vano/Settings/Core/XQTokenPasteboard.h"
#include "Vano/Settings/XQMetadataDragView.h"
#include "Vano/Settings/XQTokenField.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

namespace {

// The fields' look is made for the program's dark windows.
void darken(QWidget& window) {
    QPalette colours = window.palette();
    colours.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    window.setPalette(colours);
    window.setAutoFillBackground(true);
}

void settle() {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QStringList moveTo(const QPoint& global) {
    return {"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())};
}

}  // namespace

TEST(TokenDragOnDisplay, TagDraggedOntoAFieldInsertsOneTokenAtTheStartAndEndsEditing) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Platform::ValueTransformer::setValueTransformer(makeFileNameTemplateToTokenTransformer(),
                                                    kFileNameTemplateToTokenTransformerName);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Naming"));
    auto* layout = new QVBoxLayout(&window);
    auto* tag = new XQMetadataDragView;
    tag->setFixedSize(24, 24);
    tag->setDisplayString(QStringLiteral("Scene"));
    tag->setKeyString(QStringLiteral("scene"));
    auto* field = new XQTokenField;
    auto* other = new XQTokenField;
    layout->addWidget(tag);
    layout->addWidget(field);
    layout->addWidget(other);
    QObject pane;
    pane.setProperty("fileNameTemplate", QStringLiteral("{{reel}}_take"));
    field->setValueBinding({&pane, "fileNameTemplate", kFileNameTemplateToTokenTransformerName});
    darken(window);
    window.resize(360, 120);
    window.move(60, 60);
    window.show();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return window.windowHandle()->isExposed(); }, 20000));
    other->setFocus();
    settle();
    ASSERT_FALSE(field->isBeingEdited());

    // Press on the tag, move in steps onto the end of the field, release: xdotool runs beside the drag's loop.
    const QPoint from = tag->mapToGlobal(tag->rect().center());
    const QPoint to = field->mapToGlobal(QPoint(field->width() - 20, field->height() / 2));
    QStringList script = moveTo(from) + QStringList{"mousedown", "1", "sleep", "0.3"};
    for (int step = 1; step <= 6; ++step) {
        script += moveTo(from + (to - from) * step / 6) + QStringList{"sleep", "0.15"};
    }
    script += QStringList{"sleep", "0.3", "mouseup", "1"};
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), script);
    ASSERT_TRUE(xdotool.waitForStarted());
    const bool dropped = TestSupport::processEventsUntil(
        [&] { return pane.property("fileNameTemplate").toString() == "{{scene}}{{reel}}_take"; }, 20000);
    xdotool.waitForFinished(20000);
    EXPECT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
    EXPECT_TRUE(dropped) << pane.property("fileNameTemplate").toString().toStdString();
    EXPECT_FALSE(field->isBeingEdited()) << "editing ended with the drop";
    const XQAttributedString value = field->attributedValue();
    ASSERT_EQ(value.runs().size(), 3);
    EXPECT_EQ(value.runs()[0].text, "Scene");
    settle();
    EXPECT_FALSE(TestSupport::keepScreenshot(window, "token-drag-dropped").isEmpty());

    // The same data from outside the program (no drag source here): refused, nothing inserted.
    std::unique_ptr<QMimeData> data(tag->makeMimeData());
    const QPointF inside(field->viewport()->width() / 2.0, field->viewport()->height() / 2.0);
    QDragEnterEvent enter(inside.toPoint(), Qt::CopyAction, data.get(), Qt::NoButton, {});
    QApplication::sendEvent(field->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(inside, Qt::CopyAction, data.get(), Qt::NoButton, {});
    QApplication::sendEvent(field->viewport(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(field->attributedValue(), value);
    EXPECT_EQ(pane.property("fileNameTemplate").toString(), "{{scene}}{{reel}}_take");
}
