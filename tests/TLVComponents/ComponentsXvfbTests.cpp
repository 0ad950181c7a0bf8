// The shared components on a real display, driven by real keyboard and pointer input (xdotool). In one window, in
// the program's dark appearance: typing into the text field, Return and Escape on their buttons, a click, hovering
// after the delay, and the field's border once the application is no longer active. In another: the icon
// picker's popover opened, its pages and grids clicked, searched and closed by a click outside, and the onboarding
// pager's keys, dots and button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <memory>

#include "TLVComponents/DelayedOnHover.h"
#include "TLVComponents/IconSettings.h"
#include "TLVComponents/Onboarding.h"
#include "TLVComponents/UI/ActivityIndicator.h"
#include "TLVComponents/UI/CircleTabBar.h"
#include "TLVComponents/UI/IconPickerView.h"
#include "TLVComponents/UI/OnboardingPageTemplate.h"
#include "TLVComponents/UI/OnboardingView.h"
#include "TLVComponents/UI/Placeholder.h"
#include "TLVComponents/UI/TextField.h"
#include "TLVComponents/UI/ViewModifiers.h"
#include "TLVComponents/UI/VisualEffectView.h"
#include "TLVDesignSystem/Appearance.h"
#include "TLVDesignSystem/Tokens.h"
#include "TLVDesignSystem/UI/StyledButton.h"
#include "tests/support/Palettes.h"
#include "tests/support/Process.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

using namespace TLVComponents;
using namespace TLVDesignSystem;

namespace {

// Runs one xdotool command. A run that fails or does not finish is recorded as a test failure,
// with the arguments and the tool's error text, but does not end the test. The callers here drop
// the result and wait for the effect of the input instead.
bool xdotool(const QStringList& arguments) {
    const TestSupport::ProcessResult result = TestSupport::runProcess("xdotool", arguments, 30000);
    EXPECT_TRUE(result.finished && result.exitCode == 0)
        << arguments.join(' ').toStdString() << ": " << result.standardError.toStdString();
    return result.finished && result.exitCode == 0;
}

// Moves the real pointer to a point given in the widget's own coordinates; a negative x, as in the
// default, stands for the widget's centre. Qt's coordinates go to the X server unchanged, which
// fits a display scale of 1. With --sync the tool returns only after the pointer has moved, so a
// click sent next lands there.
void pointAt(const QWidget& widget, QPoint at = QPoint(-1, -1)) {
    const QPoint point = widget.mapToGlobal(at.x() < 0 ? widget.rect().center() : at);
    xdotool({"mousemove", "--sync", QString::number(point.x()), QString::number(point.y())});
}

// Lets the server and the application draw before a picture is taken.
void settle() {
    // Each round ends after 20 ms or as soon as no event is pending, so this is at most about 200
    // ms and may be far less. It is no substitute for waiting on a condition, which the tests do
    // with processEventsUntil.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A flow of three pages whose button goes on to the next one.
class Welcome : public Onboarding<int> {
public:
    // Public, so that the test can read directly where the pager has gone and how often it was
    // skipped.
    int page = 0;
    int skips = 0;

    int currentPage() const override { return page; }
    void setCurrentPage(int next) override {
        // Sent before the page changes, so a directly connected slot that calls currentPage()
        // still gets the old page.
        emit objectWillChange();
        page = next;
    }
    QList<int> pages() const override { return {0, 1, 2}; }
    QWidget* content() override {
        // The page is the index into these titles, so it has to stay within 0 to 2. pages() offers
        // only those, and the button's action stops at 2.
        static const char* const titles[] = {"Drop a card", "Pick a preset", "Convert"};
        auto* view = new OnboardingPageTemplate(
            [] {
                auto* tile = new QLabel(QStringLiteral("▶"));
                tile->setFont(TLVDesignSystem::Font::system(80, QFont::Normal));
                return tile;
            },
            QString::fromUtf8(titles[page]),
            QStringLiteral("Vellorin converts every clip of a camera card in one batch, with its metadata."));
        view->setObjectName(QString::number(page));
        return view;
    }
    QWidget* background() override { return new TessoryOnboardingBackground; }
    QWidget* customButtons() override { return nullptr; }
    std::function<void()> defaultButtonAction() const override {
        // The action changes the flow although this method is const; the cast is valid because the
        // test creates the object as non-const. The returned function keeps a bare pointer, so it
        // must not be called once the flow is gone.
        auto* self = const_cast<Welcome*>(this);
        // From page 0 this goes to 1, from 1 to 2, and from 2 it stays, as min(3, 2) is 2; the
        // change signal is sent even then.
        return [self] { self->setCurrentPage(std::min(self->page + 1, 2)); };
    }
    QString defaultButtonTitle() const override { return QStringLiteral("Continue"); }
    bool usesDefaultButtons() const override { return true; }
    // Only counts; the page stays where it is.
    void skip() override { ++skips; }
};

void clickAt(const QWidget& widget, QPoint at) {
    pointAt(widget, at);
    // The click carries no position of its own: it goes wherever the pointer was just put.
    xdotool({"click", "1"});
}

// Samples the pixel one in from the field's left edge, half-way down and so away from the corners.
// The point is mapped to the top-level window because the picture is of the whole window.
QColor borderOf(const QImage& picture, const QWidget& field) {
    const QPoint left = field.mapTo(field.window(), QPoint(1, field.height() / 2));
    return picture.pixelColor(left);
}

}  // namespace

TEST(ComponentsOnDisplay, KeyboardPointerAndTheInactiveApplication) {
    // xdotool's input passes through the X server, so on another Qt platform the waits below could
    // not be met. The test ends here in that case.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const TestSupport::ScopedApplicationPalette dark(TLVDesignSystem::darkPalette());
    xdotool({"mousemove", "--sync", "2", "2"});  // away from where the window will show

    // The bindings and slots below refer to these variables, which are declared before the window
    // so that they outlive its widgets.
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
    // The key presses further down rely on these two calls: Return is to click Convert and Escape
    // Cancel, even while the text field has the focus.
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
    // Reports are appended to a list, so the checks see their order as well as their number: one
    // entry for entering, a second for leaving.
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
    // Input sent before the window is on the screen would miss it. The native handle exists here
    // because show() has created it.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return window.windowHandle()->isExposed(); }, 20000));
    settle();
    // No window manager: the window gets the keyboard when asked.
    const QString id = QString::number(window.winId());
    xdotool({"windowfocus", "--sync", id});
    // xdotool's --sync waits for the server alone; Qt learns of the new focus only by handling its
    // own events, so the loop has to run as well.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return window.isActiveWindow(); }, 20000));

    // Clicking into the field and typing: every key is written, the placeholder goes.
    pointAt(*field->field());
    xdotool({"click", "1"});
    // Has to hold before typing starts, or the first characters could go to another widget.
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
    // Moving on to another widget is what makes the pointer leave the hover area.
    pointAt(*convert);
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return hovers == (QList<bool>{true, false}); }, 20000));

    settle();
    const QString activePath = TestSupport::keepScreenshot(window, QStringLiteral("components-xvfb"));
    ASSERT_FALSE(activePath.isEmpty());
    EXPECT_EQ(borderOf(QImage(activePath), *field->field()).rgb(),
              Color::style(Color::Style::textFieldBorderSelected).rgb());
    // Both fills are read while the window is active, since the checks after the focus has gone
    // compare against them.
    const QColor backdropActive = backdrop->fill(), hudActive = hud->fill();

    // The keyboard goes to the screen's root window: the application is no longer active.
    const TestSupport::ProcessResult root =
        TestSupport::runProcess("xdotool", QStringList{"search", "--maxdepth", "0", "--name", ""}, 10000);
    // With no output, value(0) gives an empty string instead of reading past the end, and the next
    // line stops the test before xdotool is called with it.
    const QString rootId = QString::fromUtf8(root.standardOutput).split(u'\n', Qt::SkipEmptyParts).value(0);
    ASSERT_FALSE(rootId.isEmpty());
    xdotool({"windowfocus", "--sync", rootId});
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }, 20000));
    settle();
    // The field has not lost its place in the window, so the change of border checked below comes
    // from the application being inactive and not from a moved focus.
    EXPECT_EQ(window.focusWidget(), field->field());  // still the window's focus
    const QString inactivePath = TestSupport::keepScreenshot(window, QStringLiteral("components-xvfb-inactive"));
    ASSERT_FALSE(inactivePath.isEmpty());
    EXPECT_EQ(borderOf(QImage(inactivePath), *field->field()).rgb(), Color::style(Color::Style::textFieldBorder).rgb());
    EXPECT_EQ(backdrop->fill(), backdropActive);  // always active
    EXPECT_NE(hud->fill(), hudActive);            // follows its window
}

TEST(ComponentsOnDisplay, IconPickerAndOnboardingPagerByPointerAndKeys) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    xdotool({"mousemove", "--sync", "2", "2"});
    // With the 30 added in the loop there are 33 icons, and only the first two have "fill" in
    // their names. The search for that word therefore keeps the checkmark icon clicked later,
    // which differs from the one selected at the start.
    QList<SystemImage> icons{SystemImage(QStringLiteral("paintbrush.fill"), {0, 0}),
                             SystemImage(QStringLiteral("checkmark.circle.fill"), {0, 0}),
                             SystemImage(QStringLiteral("magnifyingglass"), {0, 0})};
    for (int index = 0; index < 30; ++index) icons << SystemImage(QStringLiteral("symbol.%1").arg(index), {0, 0});
    // The view below is given a pointer to this picker, so the picker is declared before the
    // window and outlives it.
    IconPicker picker(IconSetting(icons.first(), HexColor("E5484D")),
                      IconOptions(icons, {HexColor("E5484D"), HexColor("1D4ED8"), HexColor("22C55E"),
                                          HexColor("F59E0B"), HexColor("#8B5CF6"), HexColor("0EA5E9")}));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Icon and onboarding"));
    auto* row = new QHBoxLayout(&window);
    // Room for the popover beside the pager, within the window's picture.
    row->addSpacing(70);
    auto* face = new IconPickerView(&picker);
    row->addWidget(face, 0, Qt::AlignTop);
    row->addSpacing(70);
    auto* welcome = new Welcome;
    auto* pager = new OnboardingView<Welcome>(welcome);
    pager->setMinimumSize(420, 600);
    row->addWidget(pager);
    window.move(60, 40);
    window.show();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return window.windowHandle()->isExposed(); }, 20000));
    settle();
    xdotool({"windowfocus", "--sync", QString::number(window.winId())});
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return window.isActiveWindow(); }, 20000));

    // The face opens the popover below it; a colour, then the Icon page, a search and an icon.
    clickAt(*face, QPoint(30, 30));
    // The popover may not exist yet, so the pointer is tested before it is used.
    ASSERT_TRUE(
        TestSupport::processEventsUntil([&] { return face->popover() && face->popover()->isVisible(); }, 20000));
    IconPickerPopover* popover = face->popover();
    settle();
    // The cell's rectangle is used in the coordinates of the grid's viewport, not of the grid
    // widget, whose frame would shift the point. The same goes for the icon grid below.
    clickAt(*popover->colorGrid()->viewport(), popover->colorCell("22C55E").center());
    EXPECT_TRUE(
        TestSupport::processEventsUntil([&] { return picker.selection().color() == HexColor("22C55E"); }, 20000));
    EXPECT_EQ(face->popover(), popover);  // still open
    clickAt(*popover->tabs(), popover->tabs()->tabRect(1).center());
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return picker.selectedTab() == IconPicker::Tab::icon; }, 20000));
    // The field is asked for only after the Icon page has been selected, and the typing that
    // follows cannot go on without it.
    ASSERT_NE(popover->searchField(), nullptr);
    clickAt(*popover->searchField(), popover->searchField()->rect().center());
    xdotool({"type", "--delay", "30", "fill"});
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return face->searchEntry() == QStringLiteral("fill"); }, 20000));
    // Lets the grid lay out the search's result before the cell's place is asked for; otherwise
    // the click could land where the icon was before the search.
    settle();
    clickAt(*popover->iconGrid()->viewport(), popover->iconCell("checkmark.circle.fill").center());
    EXPECT_TRUE(TestSupport::processEventsUntil(
        [&] { return picker.selection().icon().name() == QStringLiteral("checkmark.circle.fill"); }, 20000));
    // Choosing an icon leaves the colour chosen earlier as it was.
    EXPECT_EQ(picker.selection().color(), HexColor("22C55E"));
    settle();
    EXPECT_FALSE(TestSupport::keepScreenshot(window, QStringLiteral("icon-picker-xvfb")).isEmpty());

    // A click outside the popover closes it, and only closes it: on the face too, which does not open it again.
    clickAt(*face, QPoint(30, 30));
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return !face->showPopover(); }, 20000));
    settle();
    // The wait above ends at the first moment the popover is closed. Reading the state again after
    // more events catches a popover that the same click would open again.
    EXPECT_FALSE(face->showPopover());
    clickAt(*face, QPoint(30, 30));
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return face->showPopover(); }, 20000));
    // Near the pager's top right corner, for example at (410, 10) when it is 420 wide. The page is
    // expected to be still 0 afterwards, as the next Return has to lead to 1.
    clickAt(*pager, QPoint(pager->width() - 10, 10));
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return !face->showPopover(); }, 20000));
    settle();
    EXPECT_FALSE(face->showPopover());

    // The pager: Return goes on, a dot goes back, Escape skips.
    xdotool({"key", "Return"});
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return welcome->page == 1; }, 20000));
    xdotool({"key", "Return"});
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return welcome->page == 2; }, 20000));
    // Waits for the new page's content to finish coming in before the dot's place is read. The
    // result is not checked, so running out of time here is no failure in itself.
    TestSupport::processEventsUntil([&] { return !pager->contentSlot()->isInserting(); }, 20000);
    const QRectF first = pager->tabBar()->dotFrame(0);
    // The frame is in the tab bar's coordinates and may have fractions, so its centre is rounded
    // to a whole point.
    clickAt(*pager->tabBar(), first.center().toPoint());
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return welcome->page == 0; }, 20000));
    xdotool({"key", "Escape"});
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return welcome->skips == 1; }, 20000));
    clickAt(*pager->defaultButton(), pager->defaultButton()->rect().center());
    // Skipping left the page at 0, so one press of the button leads to 1.
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return welcome->page == 1; }, 20000));
    TestSupport::processEventsUntil([&] { return !pager->contentSlot()->isInserting(); }, 20000);
    // The pointer is left on the third dot while the second page is selected, so the picture shows
    // a selected dot and a hovered one side by side.
    pointAt(*pager->tabBar(), pager->tabBar()->dotFrame(2).center().toPoint());
    settle();
    EXPECT_FALSE(TestSupport::keepScreenshot(window, QStringLiteral("onboarding-xvfb")).isEmpty());
}
