// The shared components in one window on a real display, in the program's dark appearance, driven by real
// keyboard and pointer input (xdotool): typing into the text field, Return and Escape on their buttons, a click,
// hovering after the delay, and the field's border once the application is no longer active.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWindow>
#include <memory>

#include "TLVComponents/DelayedOnHover.h"
#include "TLVComponents/UI/ActivityIndicator.h"
#include "TLVComponents/UI/Placeholder.h"
#include "TLVComponents/UI/TextField.h"
#include "TLVComponents/UI/ViewModifiers.h"
#include "TLVComponents/UI/VisualEffectView.h"
#include "TLVDesignSystem/Tokens.h"
#include "TLVDesignSystem/UI/StyledButton.h"
#include "tests/support/Palettes.h"
#include "tests/support/Process.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

using namespace TLVComponents;
using namespace TLVDesignSystem;

namespace {

bool xdotool(const QStringList& arguments) {
    const TestSupport::ProcessResult result = TestSupport::runProcess("xdotool", arguments, 30000);
    EXPECT_TRUE(result.finished && result.exitCode == 0)
        << arguments.join(' ').toStdString() << ": " << result.standardError.toStdString();
    return result.finished && result.exitCode == 0;
}

void pointAt(const QWidget& widget, QPoint at = QPoint(-1, -1)) {
    const QPoint point = widget.mapToGlobal(at.x() < 0 ? widget.rect().center() : at);
    xdotool({"mousemove", "--sync", QString::number(point.x()), QString::number(point.y())});
}

// Lets the server and the application draw before a picture is taken.
void settle() {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QColor borderOf(const QImage& picture, const QWidget& field) {
    const QPoint left = field.mapTo(field.window(), QPoint(1, field.height() / 2));
    return picture.pixelColor(left);
}

}  // namespace

TEST(ComponentsOnDisplay, KeyboardPointerAndTheInactiveApplication) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const TestSupport::ScopedApplicationPalette dark(TestSupport::darkPalette());
    xdotool({"mousemove", "--sync", "2", "2"});  // away from where the window will show

    QString name;
    int converts = 0, cancels = 0, reveals = 0;
    QList<bool> hovers;
    bool busy = true;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Shared components"));
    auto* outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* backdrop = new VisualEffectView(VisualEffect::Material::sidebar);
    outer->addWidget(backdrop);
    auto* column = new QVBoxLayout(backdrop);

    auto* field = TextField::with(
        QStringLiteral("Clip name"),
        TLVSharedModels::Binding<QString>([&] { return name; }, [&](QString text) { name = std::move(text); }), false);
    column->addWidget(field);

    auto* convert = new StyledButton(QStringLiteral("Convert"), PrimaryButtonStyle{ButtonSize::normal});
    auto* cancel = new StyledButton(QStringLiteral("Cancel"), SecondaryButtonStyle{ButtonSize::normal});
    conditionalDefaultActionKeyboardShortCut(convert);
    conditionalCancelActionKeyboardShortCut(cancel);
    QObject::connect(convert, &QPushButton::clicked, [&] { ++converts; });
    QObject::connect(cancel, &QPushButton::clicked, [&] { ++cancels; });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancel);
    buttons->addWidget(convert);
    column->addLayout(buttons);

    auto* actions = new QHBoxLayout;
    QPixmap square(24, 24);
    square.fill(Qt::black);
    auto* reveal = new StyledButton(QStringLiteral("Reveal"), SmallSecondaryActionButtonStyle{});
    reveal->setIcon(QIcon(square));
    QObject::connect(reveal, &QPushButton::clicked, [&] { ++reveals; });
    actions->addWidget(reveal);
    actions->addWidget(new StyledButton(QStringLiteral("Skip"), SecondaryActionButtonStyle{30, std::nullopt, 1}));
    actions->addWidget(new StyledButton(QStringLiteral("Start"), PrimaryActionButtonStyle{30, 160, 0.9}));
    column->addLayout(actions);

    auto* hoverArea = new QLabel(QStringLiteral("Hover here"));
    hoverArea->setAlignment(Qt::AlignCenter);
    hoverArea->setMinimumHeight(40);
    delayedOnHover(hoverArea, 100, [&](bool inside) { hovers << inside; });
    column->addWidget(conditionalOverlay(hoverArea, [] { return new QLabel(QStringLiteral("●")); }));

    auto* hud = new SemiTransparantBackgroundVisualEffect;
    auto* progress = new QHBoxLayout(hud);
    progress->addWidget(new InProgressView(ActivityIndicator::ControlSize::regular));
    auto* bar = new ActivityIndicator(TLVSharedModels::Binding<bool>([&] { return busy; }, [&](bool v) { busy = v; }),
                                      ActivityIndicator::Style::bar, ActivityIndicator::ControlSize::regular);
    progress->addWidget(bar);
    hud->setMinimumHeight(56);
    column->addWidget(hud);

    window.resize(420, 300);
    window.move(100, 100);
    window.show();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return window.windowHandle()->isExposed(); }, 20000));
    settle();
    // No window manager: the window gets the keyboard when asked.
    const QString id = QString::number(window.winId());
    xdotool({"windowfocus", "--sync", id});
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return window.isActiveWindow(); }, 20000));

    // Clicking into the field and typing: every key is written, the placeholder goes.
    pointAt(*field->field());
    xdotool({"click", "1"});
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return field->field()->hasFocus(); }, 20000));
    xdotool({"type", "--delay", "30", "A001"});
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return name == QStringLiteral("A001"); }, 20000))
        << name.toStdString();
    EXPECT_EQ(field->stack()->placeholderWidget(), nullptr);

    // Return and Escape click their buttons, the field keeping the focus.
    xdotool({"key", "Return"});
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return converts == 1; }, 20000));
    xdotool({"key", "Escape"});
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return cancels == 1; }, 20000));
    pointAt(*reveal);
    xdotool({"click", "1"});
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return reveals == 1; }, 20000));

    // The hover delay has long passed: entering and leaving are reported.
    ASSERT_TRUE(
        TestSupport::processEventsUntil([&] { return hoverArea->findChild<DelayedOnHover*>()->enableHover(); }, 20000));
    pointAt(*hoverArea, QPoint(20, hoverArea->height() / 2));  // beside the overlay, which lies over the middle
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return hovers == QList<bool>{true}; }, 20000)) << hovers.size();
    pointAt(*convert);
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return hovers == (QList<bool>{true, false}); }, 20000));

    settle();
    const QString activePath = TestSupport::keepScreenshot(window, QStringLiteral("components-xvfb"));
    ASSERT_FALSE(activePath.isEmpty());
    EXPECT_EQ(borderOf(QImage(activePath), *field->field()).rgb(),
              Color::style(Color::Style::textFieldBorderSelected).rgb());
    const QColor backdropActive = backdrop->fill(), hudActive = hud->fill();

    // The keyboard goes to the screen's root window: the application is no longer active.
    const TestSupport::ProcessResult root =
        TestSupport::runProcess("xdotool", QStringList{"search", "--maxdepth", "0", "--name", ""}, 10000);
    const QString rootId = QString::fromUtf8(root.standardOutput).split(u'\n', Qt::SkipEmptyParts).value(0);
    ASSERT_FALSE(rootId.isEmpty());
    xdotool({"windowfocus", "--sync", rootId});
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }, 20000));
    settle();
    EXPECT_EQ(window.focusWidget(), field->field());  // still the window's focus
    const QString inactivePath = TestSupport::keepScreenshot(window, QStringLiteral("components-xvfb-inactive"));
    ASSERT_FALSE(inactivePath.isEmpty());
    EXPECT_EQ(borderOf(QImage(inactivePath), *field->field()).rgb(), Color::style(Color::Style::textFieldBorder).rgb());
    EXPECT_EQ(backdrop->fill(), backdropActive);  // always active
    EXPECT_NE(hud->fill(), hudActive);            // follows its window
}
