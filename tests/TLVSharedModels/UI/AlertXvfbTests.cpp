// The alerts on a real X display, answered by real pointer input (xdotool): the box is window-modal, so a click
// on the window behind it does nothing, and a click on its button answers it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include "AlertBoxes.h"
#include "TLVSharedModels/UI/AlertPresentation.h"
#include "tests/support/Process.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

using namespace TLVSharedModels;
using namespace AlertBoxes;

namespace {

// Moves the pointer to the widget's middle and clicks there, as a user would.
void clickOnScreen(const QWidget& widget) {
    const QPoint middle = widget.mapToGlobal(widget.rect().center());
    const TestSupport::ProcessResult click = TestSupport::runProcess(
        "xdotool",
        QStringList{"mousemove", "--sync", QString::number(middle.x()), QString::number(middle.y()), "click", "1"},
        30000);
    EXPECT_TRUE(click.finished && click.exitCode == 0) << click.standardError.toStdString();
}

// Lets the server and the application draw what they have to before a picture is taken.
void settle() {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

TEST(AlertOnDisplay, WindowModalBoxAnsweredByAClick) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QWidget window;
    window.setWindowTitle(QStringLiteral("Vellorin"));
    window.setGeometry(120, 100, 640, 400);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Clips of the batch"), &window));
    layout->addStretch();
    auto* behind = new QPushButton(QStringLiteral("Convert"), &window);
    layout->addWidget(behind);
    int behindClicks = 0;
    QObject::connect(behind, &QPushButton::clicked, [&] { ++behindClicks; });
    window.show();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return window.windowHandle()->isExposed(); }, 20000));

    // The presenter's box.
    QStringList clicks;
    const std::shared_ptr<AlertPresenter> presenter = AlertPresenter::make();
    alert(window, presenter);
    bool suppressed = false;
    presenter->setDetails(
        AlertDetails(QStringLiteral("Remove “A001C003” from the batch?"), QStringLiteral("The clip stays on its card."),
                     {ButtonAction(
                          "Remove", [&] { clicks << "Remove"; }, ButtonRole::destructive),
                      ButtonAction(
                          "Cancel", [&] { clicks << "Cancel"; }, ButtonRole::cancel)},
                     Binding<bool>([&] { return suppressed; }, [&](bool value) { suppressed = value; })));
    QMessageBox* box = waitForBox();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return box->windowHandle()->isExposed(); }, 20000));
    settle();
    EXPECT_FALSE(TestSupport::keepScreenshot(window, QStringLiteral("alert-presenter-xvfb")).isEmpty());
    // On the display's own button order too, the buttons stand in the alert's order, whatever their roles.
    EXPECT_EQ(titlesLeftToRight(*box), (QStringList{"Remove", "Cancel"}));
    clickOnScreen(*behind);
    settle();
    EXPECT_EQ(behindClicks, 0);  // the box keeps the window from input
    clickOnScreen(*buttonTitled(*box, "Cancel"));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !presenter->details(); }, 20000));
    EXPECT_EQ(clicks, QStringList{"Cancel"});

    // The one-off alert, answered through its future.
    QFuture<int> answer = show(&window, AlertDetails(QStringLiteral("Save the preset “Dailies”?"),
                                                     QStringLiteral("Your changes are lost if you do not save them."),
                                                     {ButtonAction(
                                                          "Save", [&] { clicks << "Save"; }, std::nullopt),
                                                      ButtonAction(
                                                          "Don’t Save", [&] { clicks << "Don’t Save"; }, std::nullopt),
                                                      ButtonAction(
                                                          "Cancel", [&] { clicks << "Cancel"; }, std::nullopt)},
                                                     std::nullopt));
    box = waitForBox();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return box->windowHandle()->isExposed(); }, 20000));
    settle();
    EXPECT_FALSE(TestSupport::keepScreenshot(window, QStringLiteral("alert-panel-xvfb")).isEmpty());
    EXPECT_EQ(titlesLeftToRight(*box), (QStringList{"Save", "Don’t Save", "Cancel"}));
    clickOnScreen(*buttonTitled(*box, "Don’t Save"));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return answer.isFinished(); }, 20000));
    EXPECT_EQ(answer.result(), 1001);
    EXPECT_EQ(clicks, (QStringList{"Cancel", "Don’t Save"}));
    EXPECT_EQ(behindClicks, 0);
}
