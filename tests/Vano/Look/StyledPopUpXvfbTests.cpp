// A combo box pop-up of styled entries on a real display, opened and chosen with the keyboard (xdotool): the
// checked entry, the disabled one that neither the arrows nor a click can choose, and the rows bleeding into
// the pop-up's margins. Every step is kept as a picture.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QWindow>
#include <memory>

#include "TLVDesignSystem/Appearance.h"
#include "Vano/Look/XQStyledMenuItemHosts.h"
#include "tests/Vano/Look/LookTestSupport.h"
#include "tests/support/Palettes.h"
#include "tests/support/Process.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

namespace {

// Lets the server and the application draw what they have to before a picture is taken.
void settle() {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool xdotool(const QStringList& arguments) {
    const TestSupport::ProcessResult result = TestSupport::runProcess("xdotool", arguments, 30000);
    EXPECT_TRUE(result.finished && result.exitCode == 0) << result.standardError.toStdString();
    return result.finished && result.exitCode == 0;
}

bool key(const QString& name) { return xdotool({"key", "--clearmodifiers", name}); }

}  // namespace

TEST(StyledPopUpOnDisplay, ChosenByKeyboardNeverTheDisabledEntry) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    TestSupport::ScopedApplicationPalette dark(TLVDesignSystem::darkPalette());
    QWidget window;
    window.setWindowTitle(QStringLiteral("Styled pop-up"));
    window.setGeometry(100, 100, 320, 240);
    auto* combo = new QComboBox(&window);
    // Low enough that the pop-up, which opens with its current entry over the combo, stays in the window.
    combo->setGeometry(20, 90, 220, 26);
    for (const char* title : {"Apple ProRes 422", "Avid DNxHR (not for this size)", "H.264"})
        XQStyledMenuItemDelegate::addItem(*combo, QString::fromLatin1(title));
    XQStyledMenuItemDelegate::setItemEnabled(*combo, 1, false);
    int activated = 0;
    QObject::connect(combo, &QComboBox::activated, [&activated] { ++activated; });
    window.show();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return window.windowHandle()->isExposed(); }, 20000));
    // The pointer stays off the pop-up, so only the keyboard moves its highlight until the click.
    ASSERT_TRUE(xdotool({"mousemove", "--sync", "5", "5"}));
    window.activateWindow();
    combo->setFocus();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return combo->hasFocus(); }, 20000));
    settle();
    TestSupport::keepScreenshot(window, QStringLiteral("styled-popup-1-closed"));

    // Opened by the keyboard: the current (checked) entry highlighted.
    ASSERT_TRUE(key("space"));
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return view->isVisible(); }, 20000));
    settle();
    EXPECT_EQ(view->currentIndex().row(), 0);
    const QRect popup(view->viewport()->mapToGlobal(QPoint(0, 0)), view->viewport()->size());
    const QImage open = QImage(TestSupport::keepScreenshot(window, QStringLiteral("styled-popup-2-open")));
    const XQStyledMenuItem* first = XQStyledMenuItemDelegate::styledItem(*combo, 0);
    const QRect firstRow = view->visualRect(combo->model()->index(0, 0));
    const QPoint rowOrigin = popup.topLeft() - window.frameGeometry().topLeft();
    // The first row's top 4 points, above its bounds, are in the row colour; below them, the highlight.
    EXPECT_EQ(open.pixelColor(rowOrigin + QPoint(firstRow.right() - 3, 1)).rgb(), first->backgroundColor().rgb());
    EXPECT_EQ(open.pixelColor(rowOrigin + QPoint(firstRow.right() - 3, 8)).rgb(),
              view->palette().color(QPalette::Active, QPalette::Highlight).rgb());

    // A real click on the disabled entry chooses nothing; the pop-up stays open.
    const QRect disabledRow = view->visualRect(combo->model()->index(1, 0));
    const QPoint disabledCentre = view->viewport()->mapToGlobal(disabledRow.center());
    ASSERT_TRUE(xdotool({"mousemove", "--sync", QString::number(disabledCentre.x()),
                         QString::number(disabledCentre.y()), "click", "1"}));
    settle();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(activated, 0);
    TestSupport::keepScreenshot(window, QStringLiteral("styled-popup-3-disabled-clicked"));

    // The arrows pass over the disabled entry: Home, Down lands on the third; Return chooses it.
    ASSERT_TRUE(key("Home"));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return view->currentIndex().row() == 0; }, 20000));
    ASSERT_TRUE(key("Down"));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return view->currentIndex().row() == 2; }, 20000));
    settle();
    TestSupport::keepScreenshot(window, QStringLiteral("styled-popup-4-third-highlighted"));
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !view->isVisible(); }, 20000));
    settle();
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_EQ(activated, 1);
    TestSupport::keepScreenshot(window, QStringLiteral("styled-popup-5-chosen"));

    // Opened again, the chosen entry carries the check mark.
    ASSERT_TRUE(key("space"));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return view->isVisible(); }, 20000));
    settle();
    TestSupport::keepScreenshot(window, QStringLiteral("styled-popup-6-reopened"));
    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !view->isVisible(); }, 20000));
    EXPECT_EQ(combo->currentIndex(), 2);
}
