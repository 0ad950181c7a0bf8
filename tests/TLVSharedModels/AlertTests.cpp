/*
 * Tests how alerts are described, shown and answered. AlertDetails are built from an error or from
 * plain texts and held by an AlertPresenter, which signals before and after each change and hands
 * out a bool binding that can read and clear them. The same details can be turned into a
 * LegacyAlert, whose button styles depend on how many buttons there are. The last test covers the
 * closure inside a ButtonAction: how copies share it and which thread it runs on.
 */
#include <gtest/gtest.h>

#include <QThread>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "Platform/Error.h"
#include "TLVSharedModels/Alert.h"
#include "TLVSharedModels/ButtonAction.h"
#include "TLVSharedModels/SharedTexts.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestSupport.h"

using namespace TLVSharedModels;

namespace {

// With a null list the click does nothing; void() is there so that both arms of the conditional
// have the same type. A list that is passed in must outlive the button.
ButtonAction button(const QString& title, QStringList* clicks = nullptr) {
    return ButtonAction(
        title, [title, clicks] { clicks ? clicks->append(title) : void(); }, std::nullopt);
}

// Reads and writes the caller's variable by reference, so that variable must outlive the binding.
Binding<bool> bindingTo(bool& value) {
    return Binding<bool>([&value] { return value; }, [&value](bool changed) { value = changed; });
}

}  // namespace

TEST(AlertDetails, ErrorAlertTakesItsTitleFromTheFailureReason) {
    // A missing or empty failure reason falls back to the title "Error". An error without a
    // description gets a message made from its domain and code: "Disk" and 28 end up as "(Disk
    // error 28.)".
    const struct {
        const char* name;
        Platform::Error error;
        QString title;
        QString message;
    } cases[] = {
        {"failure reason",
         Platform::Error("Disk", 28, "The disk is full.",
                         {{Platform::NSLocalizedFailureReasonErrorKey, QStringLiteral("Could not save")}}),
         "Could not save", "The disk is full."},
        {"empty failure reason",
         Platform::Error("Disk", 28, "The disk is full.", {{Platform::NSLocalizedFailureReasonErrorKey, QString()}}),
         "Error", "The disk is full."},
        {"no user info", Platform::Error("Disk", 28), "Error",
         QStringLiteral("The operation couldn’t be completed. (Disk error 28.)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as true so that the get() below shows the binding reads this variable and not a
        // default of false.
        bool suppressed = true;
        const AlertDetails details(c.error, {button("Retry"), button("Cancel")}, bindingTo(suppressed));
        EXPECT_EQ(details.title(), c.title);
        EXPECT_EQ(details.message(), c.message);
        // ASSERT stops the test here, because at(1) below needs a second button; the optionals are
        // likewise asserted before they are dereferenced.
        ASSERT_EQ(details.buttons().size(), 2);
        EXPECT_EQ(details.buttons().at(1).title(), "Cancel");
        ASSERT_TRUE(details.isSuppressed());
        EXPECT_TRUE(details.isSuppressed()->get());

        // The presenter's error alert has neither buttons nor a suppression choice.
        const std::shared_ptr<AlertPresenter> presenter = AlertPresenter::make();
        presenter->showError(c.error);
        ASSERT_TRUE(presenter->details());
        EXPECT_EQ(presenter->details()->title(), c.title);
        EXPECT_EQ(presenter->details()->message(), c.message);
        EXPECT_TRUE(presenter->details()->buttons().isEmpty());
        EXPECT_FALSE(presenter->details()->isSuppressed());
    }
    EXPECT_EQ(String::ok(), "OK");
    EXPECT_EQ(String::error(), "Error");
}

TEST(AlertPresenter, ShowBindingReadsDetailsAndOnlyClearsThem) {
    std::shared_ptr<AlertPresenter> presenter = AlertPresenter::make();
    const Binding<bool> show = presenter->show();
    QStringList notes;
    // Reads the presenter in the middle of a change and must still find the old details, while
    // detailsChanged carries the new ones.
    QObject::connect(presenter.get(), &AlertPresenter::detailsWillChange, [&] {
        notes
            << QStringLiteral("will change from %1").arg(presenter->details() ? presenter->details()->title() : "none");
    });
    QObject::connect(presenter.get(), &AlertPresenter::detailsChanged, [&](const std::optional<AlertDetails>& details) {
        notes << QStringLiteral("changed to %1").arg(details ? details->title() : "none");
    });

    EXPECT_FALSE(show.get());
    // There are no details to show, so setting true has no effect and sends no signal: the first
    // note expected below comes from showError.
    show.set(true);
    EXPECT_FALSE(show.get());
    EXPECT_FALSE(presenter->details());

    presenter->showError(AlertDetails("Delete?", "It cannot be undone.", {button("Delete")}, std::nullopt));
    EXPECT_TRUE(show.get());
    // Replacing one alert with another gives one pair of signals, with no "none" in between.
    presenter->setDetails(AlertDetails("Really delete?", "", {}, std::nullopt));  // showing to showing
    EXPECT_TRUE(show.get());
    show.set(false);
    EXPECT_FALSE(show.get());
    EXPECT_FALSE(presenter->details());
    EXPECT_EQ(notes, (QStringList{"will change from none", "changed to Delete?", "will change from Delete?",
                                  "changed to Really delete?", "will change from Really delete?", "changed to none"}));

    // A binding outlives its presenter harmlessly.
    presenter->showError(Platform::Error("Disk", 1));
    // An error is showing when the presenter goes, so a binding that kept the presenter alive
    // would still read true.
    presenter.reset();
    EXPECT_FALSE(show.get());
    show.set(false);
    show.set(true);
    EXPECT_FALSE(show.get());
}

TEST(LegacyAlert, ButtonsByTheirNumber) {
    using Style = LegacyAlertButton::Style;
    // No buttons gives a single OK, and with exactly two the second takes the cancel style. With
    // one or three, every button has the default style.
    const struct {
        int buttons;
        QStringList labels;
        QList<Style> styles;
    } cases[] = {
        {0, {"OK"}, {Style::defaultStyle}},
        {1, {"B1"}, {Style::defaultStyle}},
        {2, {"B1", "B2"}, {Style::defaultStyle, Style::cancel}},
        // All kept: with the first alone, the user could only accept.
        {3, {"B1", "B2", "B3"}, {Style::defaultStyle, Style::defaultStyle, Style::defaultStyle}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttons);
        QStringList clicks;
        QList<ButtonAction> actions;
        // The first button is always destructive, yet a default style is expected for it: the
        // style follows number and position, not this role.
        for (int i = 1; i <= c.buttons; ++i) {
            actions.append(ButtonAction(
                QStringLiteral("B%1").arg(i), [&clicks, i] { clicks << QStringLiteral("B%1").arg(i); },
                i == 1 ? std::optional(ButtonRole::destructive) : std::nullopt));
        }
        const LegacyAlert alert = legacyAlert(AlertDetails("Title", "Message", actions, std::nullopt));
        EXPECT_EQ(alert.title, "Title");
        EXPECT_EQ(alert.message, "Message");
        QStringList labels;
        QList<Style> styles;
        for (const LegacyAlertButton& b : alert.buttons) {
            labels << b.label;
            styles << b.style;
            // Pressing the buttons in order should record the same names as the labels, which
            // shows that each label kept its own action.
            b.action();
        }
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(styles, c.styles);
        EXPECT_EQ(clicks, c.buttons == 0 ? QStringList() : c.labels);  // the OK of no buttons does nothing
    }
}

TEST(ButtonAction, CopiesShareOneClosureThatRunsOnTheMainThread) {
    std::vector<int> calls;
    // The counter lives inside the closure. If copying the button copied the closure too, each
    // copy would count from 0 and the calls would be 1, 1 instead of 1, 2.
    const ButtonAction original(
        "Count", [&calls, count = 0]() mutable { calls.push_back(++count); }, ButtonRole::cancel);
    const ButtonAction copy = original;  // NOLINT(performance-unnecessary-copy-initialization)
    // On the main thread the closure runs at once, as the calls are checked without processing
    // events.
    original.action()();
    copy.action()();
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));  // one counter: one closure
    EXPECT_EQ(copy.title(), "Count");
    EXPECT_EQ(copy.role(), ButtonRole::cancel);

    // Called from a worker thread, it is posted to the main thread.
    QThread* ranOn = nullptr;
    const ButtonAction where(
        "Where", [&ranOn] { ranOn = QThread::currentThread(); }, std::nullopt);
    std::thread worker(where.action());
    worker.join();
    // The worker has ended but the main event loop has not run yet, so the posted closure must
    // still be waiting.
    EXPECT_EQ(ranOn, nullptr);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return ranOn != nullptr; }));
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}
