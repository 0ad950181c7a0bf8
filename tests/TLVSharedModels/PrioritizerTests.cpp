/*
 * Checks the ranking of offers by level and the object that keeps the highest offer of its sources
 * as its current value. With several ribbon sources, each change starts a one-second wait, and the
 * winner is written once that time passes without another; with a single source of lists, the
 * value follows at once. A recorder listens to the change signals and notes what was written and
 * when. Most tests move the clock by hand; the last one uses the real event loop and a worker
 * thread.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "TLVSharedExtensions/Scheduler.h"
#include "TLVSharedModels/AppInfo.h"
#include "TLVSharedModels/Prioritizer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestSupport.h"

using namespace TLVSharedModels;
using namespace TLVSharedExtensions;
using namespace std::chrono_literals;

namespace {

// The least that the ranking needs: a type with a priority() method. A plain number converts to a
// level, so offers can be written as {"a", 0.5}.
struct Offer {
    QString name;
    Priority level;
    Priority priority() const { return level; }
};

QStringList names(const QList<Offer>& offers) {
    QStringList list;
    for (const Offer& offer : offers) list << offer.name;
    return list;
}

// Its publisher gives no ribbon at first, and after four seconds "Beta 3.0β(b12)" at level 0, the
// lowest of the named levels.
AppInfo betaBuild() {
    return AppInfo("App", Version(QStringLiteral("3.0β")), "12", "id", QUrl(), std::nullopt, std::nullopt, std::nullopt,
                   std::nullopt);
}

// Each write of a prioritizer's value, as "<time>: <title or none>", read when the value has changed; and
// that the will-change signal came before each.
template <typename T>
class Writes {
public:
    // The connected lambdas keep this object's address, so it must stay in place while signals can
    // still come.
    Writes(Prioritizer<T>& prioritizer, std::function<QString()> clock) {
        QObject::connect(&prioritizer, &PrioritizerBase::valueWillChange, [this] { ++pending_; });
        QObject::connect(&prioritizer, &PrioritizerBase::valueChanged, [this, &prioritizer, clock] {
            const auto& value = prioritizer.value();
            QString text;
            // A ribbon is noted by its title; any other value type has to convert to a text.
            if constexpr (std::is_same_v<T, Ribbon>) {
                text = value ? value->title() : QString("none");
            } else {
                text = value ? QString(*value) : QString("none");
            }
            // Exactly one will-change signal must have come since the last write; none, or two,
            // marks the line and fails the comparison.
            lines_ << clock() + ": " + text + (pending_ == 1 ? "" : " (will-change missing)");
            pending_ = 0;
        });
    }
    // Empties the list as it hands it over, so each check sees just the writes since the one
    // before.
    QStringList take() { return std::exchange(lines_, {}); }

private:
    int pending_ = 0;
    QStringList lines_;
};

}  // namespace

TEST(Prioritizer, RanksByLevelKeepingTheOrderOfEqualOnes) {
    EXPECT_FALSE(highestPriority(QList<Offer>{}));
    // Of equals the first wins: b and c both have 0.75, and b comes earlier.
    EXPECT_EQ(highestPriority(QList<Offer>{{"a", 0.5}, {"b", 0.75}, {"c", 0.75}})->name, "b");
    EXPECT_EQ(names(prioritized(QList<Offer>{{"a", 0.25}, {"b", 1.0}, {"c", 0.25}, {"d", 0.5}})),
              (QStringList{"b", "d", "a", "c"}));
    // Any container will do, here a vector. Nothing is clamped: 3.0 ranks above 0, and -1.0 below
    // it.
    EXPECT_EQ(names(prioritized(std::vector<Offer>{{"over", 3.0}, {"under", -1.0}, {"zero", 0}})),
              (QStringList{"over", "zero", "under"}))
        << "levels outside 0 to 1 stay as they are";

    const Priority literal = 0.75;
    EXPECT_EQ(literal, Priority::high());
    EXPECT_TRUE(Priority::least() < Priority::low() && Priority::low() < Priority::medium() &&
                Priority::medium() < Priority::high() && Priority::high() < Priority::top());
    EXPECT_EQ(Priority::least(), Priority(0));
    EXPECT_EQ(Priority::top().level, 1.0f);
}

// The ribbons' case on a clock moved by hand: the build's beta ribbon and a second source that offers a
// ribbon of level 0.5 at once.
TEST(Prioritizer, OfRibbonsFollowsTheHighestOfferAfterASecondsQuiet) {
    auto scheduler = std::make_shared<ManualScheduler>();
    CurrentValueSubject<std::optional<Ribbon>> second(Ribbon("Announcement", Ribbon::Background::solidRed, 0.5));
    // Both sources are subscribed at time 0, so the beta ribbon is due at 4000 on the same clock
    // that measures the wait.
    Prioritizer<Ribbon> prioritizer({betaBuild().ribbonPublisher(scheduler), second.publisher()}, scheduler);
    Writes<Ribbon> writes(prioritizer, [&] { return QString::number(scheduler->now().count()); });
    QStringList published;
    // A new observer gets the current value at once, which is the leading "none" in the list
    // checked below.
    auto observer = prioritizer.valuePublisher().sink(
        [&](const std::optional<Ribbon>& ribbon) { published << (ribbon ? ribbon->title() : QString("none")); });

    // The announcement is on offer already, but nothing is written before the first second has
    // passed.
    EXPECT_FALSE(prioritizer.value());
    scheduler->advance(1s);
    EXPECT_EQ(writes.take(), QStringList{"1000: Announcement"});
    scheduler->advance(3s);  // the beta ribbon arrives; the higher level keeps winning, written again a second later
    EXPECT_TRUE(writes.take().isEmpty());
    scheduler->advance(1s);
    EXPECT_EQ(writes.take(), QStringList{"5000: Announcement"});
    // Brings the clock to 6000. The announcement is withdrawn there, so the write is due at 7000:
    // the next step stops at 6999, and the one after it completes the second.
    scheduler->advance(1s);
    second.send(std::nullopt);
    scheduler->advance(999ms);
    EXPECT_TRUE(writes.take().isEmpty());
    scheduler->advance(1ms);
    EXPECT_EQ(writes.take(), QStringList{"7000: Beta 3.0β(b12)"});
    // Writing an equal value again is published again, hence the announcement twice.
    EXPECT_EQ(published, (QStringList{"none", "Announcement", "Announcement", "Beta 3.0β(b12)"}));

    // Released, the prioritizer's subscription ends with it: what still waits is dropped.
    CurrentValueSubject<std::optional<Ribbon>> third(std::nullopt);
    auto released =
        std::make_unique<Prioritizer<Ribbon>>(QList<Publisher<std::optional<Ribbon>>>{third.publisher()}, scheduler);
    third.send(Ribbon("Later", Ribbon::Background::solidBlue, 1.0));
    // The earlier prioritizer has nothing waiting any more, so what is pending belongs to the one
    // about to be released.
    EXPECT_GT(scheduler->pendingCount(), 0u);
    released.reset();
    EXPECT_EQ(scheduler->pendingCount(), 0u);
}

TEST(Prioritizer, OfNoRibbonsStaysEmpty) {
    auto scheduler = std::make_shared<ManualScheduler>();
    Prioritizer<Ribbon> prioritizer(QList<Publisher<std::optional<Ribbon>>>{}, scheduler);
    Writes<Ribbon> writes(prioritizer, [&] { return QString::number(scheduler->now().count()); });
    // Even without sources there is one write after the first second; the remaining nine bring
    // none.
    scheduler->advance(10s);
    EXPECT_FALSE(prioritizer.value());
    EXPECT_EQ(writes.take(), QStringList{"1000: none"});
}

// A failing source ends the listening: without onFailure the value is absent, with it the value it gives.
TEST(Prioritizer, AFailingSourceLeavesTheFailuresValue) {
    int subscriptions = 0, cancellations = 0;
    // Everything happens inside the subscribing call: a list, then the failure, before the
    // subscription is returned. Each prioritizer subscribes for itself, so two of them make two
    // subscriptions.
    const Publisher<QList<Offer>, QString> failing([&](SubscriberPtr<QList<Offer>, QString> subscriber) {
        ++subscriptions;
        subscriber->receive({{"first", 0.5}});
        subscriber->receiveCompletion(QString("gone"));
        return Subscription([&] { ++cancellations; });
    });
    const auto title = [](const Offer& offer) { return offer.name; };

    // The offer "first" arrives before the failure, and the failure takes its place.
    Prioritizer<QString> plain(failing, title);
    EXPECT_FALSE(plain.value());
    Prioritizer<QString> replaced(
        failing, [](const QString& failure) { return std::optional<QString>(failure); }, title);
    EXPECT_EQ(replaced.value(), QString("gone"));
    EXPECT_EQ(subscriptions, 2);

    // The items themselves, a transform that is not called for an empty collection.
    CurrentValueSubject<QList<Ribbon>> ribbons({});
    int transforms = 0;
    // Two prioritizers share one subject: this one turns the winner into its title, the next keeps
    // the ribbon itself.
    Prioritizer<QString> titles(ribbons.publisher(), [&](const Ribbon& ribbon) {
        ++transforms;
        return ribbon.title();
    });
    Prioritizer<Ribbon> direct(ribbons.publisher());
    EXPECT_FALSE(titles.value());
    ribbons.send({Ribbon("low", Ribbon::Background::solidRed, 0.1), Ribbon("high", Ribbon::Background::solidRed, 0.9)});
    EXPECT_EQ(titles.value(), QString("high"));
    EXPECT_EQ(direct.value()->title(), "high");
    // Two ribbons were sent but only the winner is transformed, so the count is 1.
    EXPECT_EQ(transforms, 1);
    ribbons.send(QList<Ribbon>{});
    EXPECT_FALSE(titles.value() || direct.value());
    ribbons.send(QList<Ribbon>{Ribbon("again", Ribbon::Background::solidRed, 0)});
    // A completion without a failure is a normal end.
    ribbons.sendCompletion(std::nullopt);
    EXPECT_EQ(titles.value(), QString("again")) << "a finished source leaves the last value";
}

// The ribbons' case as the program runs it: the debounce on the main queue, an offer sent from a worker thread;
// the value is written on the main thread.
TEST(Prioritizer, OfRibbonsWritesOnTheMainThreadWhateverThreadOffers) {
    CurrentValueSubject<std::optional<Ribbon>> offers(std::nullopt);
    Prioritizer<Ribbon> prioritizer(QList<Publisher<std::optional<Ribbon>>>{offers.publisher()});
    std::atomic<int> offMain{0};
    // Connected without a receiver object, the lambda runs on the thread that emits the signal, so
    // it sees where the value was written. The counter is atomic because that could be another
    // thread.
    QObject::connect(&prioritizer, &PrioritizerBase::valueChanged, [&] {
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++offMain;
    });
    std::thread worker([&] {
        for (int index = 0; index < 20; ++index)
            offers.send(Ribbon(QString("Offer %1").arg(index), Ribbon::Background::solidBlue, 0.5));
    });
    // All twenty offers are sent before the main thread handles any event, so the last one, "Offer
    // 19", is what the wait below looks for.
    worker.join();
    EXPECT_TRUE(TestSupport::processEventsUntil(
        [&] { return prioritizer.value() && prioritizer.value()->title() == "Offer 19"; }, 5000));
    EXPECT_EQ(offMain, 0);
}
