/*
 * Exercises the two ways to put up an alert. A presenter attached to a window shows a box whenever
 * it is given details and takes it down when they are cleared, while show puts up a single box and
 * answers through a future. The tests let the event loop run until the box appears, click its real
 * buttons, and let it run again until the box or the future is done. Each button's action adds its
 * title to a shared list, so the list tells which actions ran, how often and in what order.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "AlertBoxes.h"
#include "TLVSharedModels/UI/AlertPresentation.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

using namespace TLVSharedModels;
using namespace AlertBoxes;

namespace {

// A window with some content, as a view that alerts are shown over.
class Window : public QWidget {
public:
    // Shows itself at once, so the alerts have a visible window to stand over. The layout and the
    // label are children of the window and go with it.
    Window() {
        resize(560, 360);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("Clips of the batch"), this));
        layout->addStretch();
        show();
    }
};

// The action keeps a reference to the list, which therefore has to outlive every click on the
// button.
ButtonAction recording(const QString& title, std::optional<ButtonRole> role, QStringList& clicks) {
    return ButtonAction(
        title, [title, &clicks] { clicks << title; }, role);
}

}  // namespace

TEST(AlertPresentation, PresenterShowsItsBoxOverTheView) {
    Window window;
    const std::shared_ptr<AlertPresenter> presenter = AlertPresenter::make();
    const std::shared_ptr<AlertPresenter> later = AlertPresenter::make();
    alert(window, presenter);
    alert(window, later);  // the view keeps its first presenter
    // A presenter that was refused by the view has nowhere to show its error, so even after events
    // have run there is no box.
    later->showError(Platform::Error("Disk", 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(visibleBox(), nullptr);

    QStringList clicks;
    bool suppressed = false;
    // Giving the presenter details is what brings the box up. The binding reads and writes the
    // local flag, which makes the check box's effect visible to the test.
    presenter->setDetails(
        AlertDetails(QStringLiteral("Remove “A001C003” from the batch?"),
                     QStringLiteral("The clip <b>A001C003</b> stays on its card; only the batch forgets it."),
                     {recording("Keep", std::nullopt, clicks), recording("Remove", ButtonRole::destructive, clicks),
                      recording("Cancel", ButtonRole::cancel, clicks)},
                     Binding<bool>([&] { return suppressed; }, [&](bool value) { suppressed = value; })));
    QMessageBox* box = waitForBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentWidget(), &window);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), QStringLiteral("Remove “A001C003” from the batch?"));
    // Names can contain characters that look like markup. Plain text format keeps the “<b>” in the
    // message as typed instead of turning it bold.
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (label->text().contains("A001C003")) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }
    // The buttons in the list's order whatever their roles; the cancel role answers Escape.
    EXPECT_EQ(titlesLeftToRight(*box), (QStringList{"Keep", "Remove", "Cancel"}));
    EXPECT_EQ(box->escapeButton(), buttonTitled(*box, "Cancel"));
    // The first button in the list answers Return, though the last one answers Escape.
    EXPECT_EQ(box->defaultButton(), buttonTitled(*box, "Keep"));
    ASSERT_NE(box->checkBox(), nullptr);
    // The flag changes on this click already, before any button has answered the alert.
    box->checkBox()->click();
    EXPECT_TRUE(suppressed);
    EXPECT_FALSE(TestSupport::keepScreenshot(window, QStringLiteral("alert-presenter-offscreen")).isEmpty());

    buttonTitled(*box, "Remove")->click();
    TestSupport::processEventsUntil([] { return visibleBox() == nullptr; });
    EXPECT_EQ(visibleBox(), nullptr);
    EXPECT_EQ(clicks, QStringList{"Remove"});
    // Answering clears the details, and the presenter's show binding then reads false, so the
    // model needs no reset before the next alert.
    EXPECT_FALSE(presenter->details());
    EXPECT_FALSE(presenter->show().get());

    // Details the model takes back take the box away without running anything; details without a suppression
    // binding show no check box.
    presenter->setDetails(AlertDetails("Second", "", {recording("OK", std::nullopt, clicks)}, std::nullopt));
    box = waitForBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->checkBox(), nullptr);
    presenter->setDetails(std::nullopt);
    TestSupport::processEventsUntil([] { return visibleBox() == nullptr; });
    EXPECT_EQ(visibleBox(), nullptr);
    // Still only the earlier click: taking the details back did not run the action of “OK”.
    EXPECT_EQ(clicks, QStringList{"Remove"});
}

TEST(AlertPresentation, ShownAlertAnswersWithTheChosenButton) {
    Window window;
    QStringList clicks;
    const QList<ButtonAction> three = {recording("Save", std::nullopt, clicks),
                                       recording("Don’t Save", ButtonRole::destructive, clicks),
                                       recording("Cancel", ButtonRole::cancel, clicks)};

    // The answer is 1000 plus the button's place in the list, so “Don’t Save”, at index 1, gives
    // 1001.
    QFuture<int> answer = show(&window, AlertDetails("Save the preset “Dailies”?", "", three, std::nullopt));
    QStringList clicksWhenAnswered;
    // Copies the list at the moment the future finishes. Reading the list later could not show
    // whether the action or the answer came first.
    answer.then([&](int) { clicksWhenAnswered = clicks; });
    QMessageBox* box = waitForBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), buttonTitled(*box, "Save"));
    EXPECT_EQ(titlesLeftToRight(*box), (QStringList{"Save", "Don’t Save", "Cancel"}));  // roles play no part
    EXPECT_FALSE(TestSupport::keepScreenshot(window, QStringLiteral("alert-panel-offscreen")).isEmpty());
    buttonTitled(*box, "Don’t Save")->click();
    // Must be certain before result() is called: that call blocks without running events, so an
    // unanswered box would hang the test.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return answer.isFinished(); }));
    EXPECT_EQ(answer.result(), 1001);
    EXPECT_EQ(clicks, QStringList{"Don’t Save"});
    EXPECT_EQ(clicksWhenAnswered, QStringList{"Don’t Save"});  // the action ran before the answer

    // Without buttons the box's own OK answers 1000 and runs nothing.
    answer = show(nullptr, AlertDetails("Nothing to choose", "", {}, std::nullopt));
    box = waitForBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    ASSERT_EQ(box->buttons().size(), 1);
    box->buttons().first()->click();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return answer.isFinished(); }));
    EXPECT_EQ(answer.result(), 1000);
    EXPECT_EQ(clicks, QStringList{"Don’t Save"});

    // A window destroyed while its box is up answers 0, once, and runs nothing.
    auto* doomed = new Window;
    answer = show(doomed, AlertDetails("Going away", "", three, std::nullopt));
    ASSERT_NE(waitForBox(), nullptr);
    delete doomed;
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return answer.isFinished(); }));
    // One more round of events gives a second, late answer the chance to arrive before the results
    // are counted.
    QCoreApplication::processEvents();
    // Compares the full list of results, so an answer given twice would show as two entries.
    EXPECT_EQ(answer.results(), QList<int>{0});
    EXPECT_EQ(clicks, QStringList{"Don’t Save"});
}
