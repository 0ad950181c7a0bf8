// The settings section on a real display, in the light and the dark palette, with its "Show Log" button pressed
// by real pointer input (xdotool).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QWindow>
#include <memory>

#include "ScriptingLikeSection.h"
#include "TLVDesignSystem/Appearance.h"
#include "TLVDesignSystem/Tokens.h"
#include "TLVSettingsComponents/UI/SettingsFooterView.h"
#include "tests/support/Palettes.h"
#include "tests/support/Process.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

namespace {

// Lets the server and the application draw what they have to before a picture is taken.
void settle() {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Whether the picture holds a pixel of the colour within the widget's area (the window at the picture's origin).
bool showsColor(const QImage& picture, const QWidget& widget, const QColor& color) {
    const QRect area(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (picture.pixelColor(x, y).rgb() == color.rgb()) return true;
        }
    }
    return false;
}

}  // namespace

TEST(SettingsSectionOnDisplay, LightAndDarkPalettes) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    int logsShown = 0;
    std::unique_ptr<TLVSettingsComponents::FeatureSettingsView> section(
        ScriptingLikeSection::make([&logsShown] { ++logsShown; }));
    section->setWindowTitle(QStringLiteral("Scripting"));
    section->move(120, 100);
    section->show();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return section->windowHandle()->isExposed(); }, 20000));
    settle();
    const QLabel* description = nullptr;
    for (const QLabel* label : section->findChildren<QLabel*>()) {
        if (label->text().startsWith("Add automation")) description = label;
    }
    ASSERT_NE(description, nullptr);
    using TLVDesignSystem::Color;

    const QString lightPath = TestSupport::keepScreenshot(*section, QStringLiteral("settings-section-xvfb-light"));
    ASSERT_FALSE(lightPath.isEmpty());
    const QImage light(lightPath);
    const QColor lightSecondary = Color::style(Color::Style::textSecondary);
    EXPECT_EQ(light.pixelColor(5, 5).rgb(), QApplication::palette().color(QPalette::Window).rgb());
    EXPECT_TRUE(showsColor(light, *description, lightSecondary));

    {
        TestSupport::ScopedApplicationPalette dark(TLVDesignSystem::darkPalette());
        settle();
        const QString darkPath = TestSupport::keepScreenshot(*section, QStringLiteral("settings-section-xvfb-dark"));
        ASSERT_FALSE(darkPath.isEmpty());
        const QImage darkPicture(darkPath);
        EXPECT_EQ(darkPicture.pixelColor(5, 5).rgb(), TLVDesignSystem::darkPalette().color(QPalette::Window).rgb());
        const QColor darkSecondary = Color::style(Color::Style::textSecondary);
        EXPECT_NE(darkSecondary, lightSecondary);
        EXPECT_TRUE(showsColor(darkPicture, *description, darkSecondary));

        // A real click on the 20-point button reaches it.
        const QPushButton* showLog = ScriptingLikeSection::buttonTitled(*section, "Show Log");
        ASSERT_NE(showLog, nullptr);
        const QPoint middle = showLog->mapToGlobal(showLog->rect().center());
        const TestSupport::ProcessResult click = TestSupport::runProcess(
            "xdotool",
            QStringList{"mousemove", "--sync", QString::number(middle.x()), QString::number(middle.y()), "click", "1"},
            30000);
        EXPECT_TRUE(click.finished && click.exitCode == 0) << click.standardError.toStdString();
        EXPECT_TRUE(TestSupport::processEventsUntil([&] { return logsShown == 1; }, 20000));
    }
}
