// The announcement check against an HTTP server on 127.0.0.1: the query it sends, the answers that show no page,
// the announcement it picks, the 3-second limit with a late page, the page's bridge and its closing, and the
// first main window waiting for a page shown in time. Page windows are fakes; timers advance by hand.
#include <gtest/gtest.h>

#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QVersionNumber>

#include "Platform/UserDefaults.h"
#include "Vano/Application/XQMegaphoneController.h"
#include "Vano/Application/XQMegaphoneStartupOperation.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RecordingWorkspace.h"
#include "tests/support/TestSupport.h"

namespace {

using Milliseconds = std::chrono::milliseconds;
using Answer = TestSupport::LocalHttpServer::Answer;

class FakeMegaphoneWindow : public XQMegaphoneWindow {
public:
    int shows = 0;
    int closes = 0;
    QList<QUrl> loaded;
    QString title;
    QSize contentSize{640, 480};

    void showWindow() override { ++shows; }
    void loadURL(const QUrl& url) override { loaded << url; }
    void setTitle(const QString& text) override { title = text; }
    void setContentSize(const QSize& size) override { contentSize = size; }
    void close() override { ++closes; }
    void showAlert(const TLVSharedModels::AlertDetails& alert) override { alerts << alert; }
    QList<TLVSharedModels::AlertDetails> alerts;
};

// Timers that fire when the test moves the clock.
class MegaphoneClock {
public:
    XQMegaphoneController::After after() {
        return [this](Milliseconds delay, std::function<void()> block) { pending_.append({now_ + delay, block}); };
    }
    void advanceTo(Milliseconds time) {
        now_ = time;
        const auto pending = std::exchange(pending_, {});
        for (const auto& [due, block] : pending) {
            if (due <= now_) {
                block();
            } else {
                pending_.append({due, block});
            }
        }
    }

private:
    Milliseconds now_{0};
    QList<std::pair<Milliseconds, std::function<void()>>> pending_;
};

QByteArray announcement(const QString& uuid, double minimumCount, const QString& url) {
    return QStringLiteral(R"({"UUID": "%1", "minCnt": %2, "URL": "%3", "title": "ignored"})")
        .arg(uuid)
        .arg(minimumCount)
        .arg(url)
        .toUtf8();
}

class MegaphoneFeed : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(server_.isListening());
        defaults_ = std::make_unique<Platform::UserDefaults>(folder_.filePath("defaults.ini"));
    }

    XQMegaphoneController::Environment environment(const QString& base) {
        XQMegaphoneController::Environment environment;
        environment.makeWindow = [this](XQMegaphoneController&, QString*) {
            windows_ << std::make_shared<FakeMegaphoneWindow>();
            return windows_.last();
        };
        environment.defaults = defaults_.get();
        environment.workspace = &workspace_;
        environment.after = clock_.after();
        environment.feedBaseURL = base;
        return environment;
    }
    // A controller asking the server's feed; the finish closure counts its runs.
    std::shared_ptr<XQMegaphoneController> check(const QString& base = QString()) {
        auto controller =
            XQMegaphoneController::make(environment(base.isNull() ? server_.url(QStringLiteral("/feed")) : base));
        controller->checkForNewAnnouncementThenPerformBlock([this] { ++finishes_; });
        return controller;
    }
    bool finished() {
        return TestSupport::processEventsUntil([&] { return finishes_ > 0; }, 10000);
    }
    // Lets queued main-thread work run.
    void settle() {
        TestSupport::processEventsUntil([] { return false; }, 100);
    }
    QStringList dismissed() const {
        QStringList uuids;
        for (const QVariant& uuid : defaults_->arrayForKey(XQMegaphoneController::dismissedUUIDsKey))
            uuids << uuid.toString();
        return uuids;
    }

    QTemporaryDir folder_;
    std::unique_ptr<Platform::UserDefaults> defaults_;
    TestSupport::RecordingWorkspace workspace_;
    MegaphoneClock clock_;
    QList<std::shared_ptr<FakeMegaphoneWindow>> windows_;
    int finishes_ = 0;
    Answer answer_;
    TestSupport::LocalHttpServer server_{[this](const QByteArray&, const QByteArray&) { return answer_; }};
};

}  // namespace

// The query names the program, its build, no machine, the platform and the toolkit's version, unencoded; no
// cookie goes with it.
TEST_F(MegaphoneFeed, AsksTheFeedWithItsQuery) {
    answer_.body = "[]";
    check();
    ASSERT_TRUE(finished());
    ASSERT_EQ(server_.requests().size(), 1);
    const QVersionNumber qt = QLibraryInfo::version();
    const QByteArray expected =
        "GET /feed?b=com.vuvezezovuzu.vellorin&v=1&s=&p=Intel&o=" + QByteArray::number(qt.majorVersion()) + '.' +
        QByteArray::number(qt.minorVersion()) + " HTTP/1.1\r\n";
    EXPECT_TRUE(server_.requests().at(0).startsWith(expected)) << server_.requests().at(0).toStdString();
    EXPECT_FALSE(server_.requests().at(0).toLower().contains("\r\ncookie:"));
    settle();
    EXPECT_EQ(finishes_, 1);
    EXPECT_TRUE(windows_.isEmpty());
}

// Whatever the feed answers that names no new announcement ends the check at once, without a page.
TEST_F(MegaphoneFeed, AnswersWithoutANewAnnouncementShowNoPage) {
    const QString page = server_.url(QStringLiteral("/page"));
    defaults_->setObject(QVariantList{QStringLiteral("dismissed-earlier")}, XQMegaphoneController::dismissedUUIDsKey);
    const struct {
        const char* name;
        int status;
        QByteArray body;
    } cases[] = {
        {"server error", 500, "[" + announcement("a", -1, page) + "]"},
        {"not found", 404, "[]"},
        {"not JSON", 200, "<html>news</html>"},
        {"an object", 200, announcement("a", -1, page)},
        {"an empty array", 200, "[]"},
        {"elements of the wrong kind", 200, R"([1, "two", null, [3], true])"},
        {"no UUID", 200, R"([{"minCnt": -1, "URL": ")" + page.toUtf8() + "\"}]"},
        {"no minCnt", 200, R"([{"UUID": "a", "URL": ")" + page.toUtf8() + "\"}]"},
        {"no URL", 200, R"([{"UUID": "a", "minCnt": -1}])"},
        {"keys of the wrong kind", 200, R"([{"UUID": 7, "minCnt": "-1", "URL": ")" + page.toUtf8() + "\"}]"},
        {"minCnt 0", 200, "[" + announcement("a", 0, page) + "]"},
        {"dismissed earlier", 200, "[" + announcement("dismissed-earlier", -1, page) + "]"},
        {"the built-in identifier", 200,
         "[" + announcement(XQMegaphoneController::builtInDismissedUUID, -1, page) + "]"},
        {"a page that is not on the web", 200, "[" + announcement("a", -1, "file:///etc/passwd") + "]"},
        {"more than 1 MB", 200, "[" + announcement("a", -1, page) + "," + QByteArray(2 * 1024 * 1024, ' ') + "1]"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        finishes_ = 0;
        answer_ = Answer();
        answer_.status = entry.status;
        answer_.body = entry.body;
        const auto controller = check();
        ASSERT_TRUE(finished());
        settle();
        EXPECT_EQ(finishes_, 1);
        EXPECT_TRUE(windows_.isEmpty());
    }
    clock_.advanceTo(Milliseconds(3000));
    EXPECT_EQ(finishes_, 1) << "the timer of a check that has ended does nothing";
    EXPECT_EQ(dismissed(), QStringList{"dismissed-earlier"});
}

// The first element that qualifies is shown; the finish closure waits for the page. Closed with true, its
// identifier is dismissed for good; with false, it comes again at the next check.
TEST_F(MegaphoneFeed, TheFirstNewAnnouncementIsShownUntilThePageClosesIt) {
    const QString first = server_.url(QStringLiteral("/first")), second = server_.url(QStringLiteral("/second"));
    answer_.body = "[" + announcement("zero", 0, first) + "," + announcement("news", -1, second) + "," +
                   announcement("later", -5, first) + "]";
    for (const bool dismiss : {false, true}) {
        SCOPED_TRACE(dismiss);
        finishes_ = 0;
        windows_.clear();
        const auto controller = check();
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !windows_.isEmpty(); }, 10000));
        const auto window = windows_.last();
        EXPECT_EQ(window->shows, 1);
        EXPECT_EQ(window->loaded, QList<QUrl>{QUrl(second)});
        EXPECT_EQ(controller->UUID(), "news");
        EXPECT_EQ(controller->URL(), QUrl(second));
        clock_.advanceTo(Milliseconds(3000));
        settle();
        EXPECT_EQ(finishes_, 0) << "a page shown in time is waited for";

        controller->jsCloseMegaphone(dismiss);
        EXPECT_EQ(window->closes, 1);
        EXPECT_EQ(finishes_, 1);
        EXPECT_TRUE(controller->UUID().isEmpty());
        controller->jsCloseMegaphone(true);
        controller->windowWillClose();
        EXPECT_EQ(finishes_, 1) << "once";
        EXPECT_EQ(dismissed(), dismiss ? QStringList{"news"} : QStringList{});
    }
    // Dismissed, the next qualifying one is shown.
    windows_.clear();
    const auto controller = check();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !windows_.isEmpty(); }, 10000));
    EXPECT_EQ(controller->UUID(), "later");
    controller->windowWillClose();
    EXPECT_EQ(dismissed(), QStringList{"news"}) << "a window closed by the user dismisses nothing";
    EXPECT_EQ(windows_.last()->closes, 0) << "it is closed already";
}

// An answer after 5 seconds: the check ends once, at 3 seconds; the page still comes, and closing it changes
// nothing more.
TEST_F(MegaphoneFeed, ALateAnswerEndsTheCheckAtThreeSecondsAndShowsItsPageLater) {
    bool answerNow = false;
    answer_.body = "[" + announcement("news", -1, server_.url(QStringLiteral("/page"))) + "]";
    answer_.ready = [&] { return answerNow; };
    const auto controller = check();
    settle();
    clock_.advanceTo(Milliseconds(2999));
    EXPECT_EQ(finishes_, 0);
    clock_.advanceTo(Milliseconds(3000));
    EXPECT_EQ(finishes_, 1);
    clock_.advanceTo(Milliseconds(5000));
    answerNow = true;
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !windows_.isEmpty(); }, 10000));
    EXPECT_EQ(windows_.last()->loaded, QList<QUrl>{QUrl(server_.url(QStringLiteral("/page")))});
    controller->jsCloseMegaphone(true);
    EXPECT_EQ(finishes_, 1);
    EXPECT_EQ(dismissed(), QStringList{"news"});
}

// Without an address nothing is asked; the user default replaces the build's address, even when empty.
TEST_F(MegaphoneFeed, AnEmptyAddressAsksNothing) {
    check(QStringLiteral(""));
    EXPECT_EQ(finishes_, 1);
    check(QStringLiteral("ftp://127.0.0.1/feed"));
    EXPECT_EQ(finishes_, 2);
    settle();
    EXPECT_TRUE(server_.requests().isEmpty());
    EXPECT_EQ(XQMegaphoneController::feedBaseURL(*defaults_), QString());
    defaults_->setObject(QStringLiteral("https://feed.example/m"), XQMegaphoneController::feedURLKey);
    EXPECT_EQ(XQMegaphoneController::feedBaseURL(*defaults_), "https://feed.example/m");
}

// The page's bridge: only web addresses go to the browser; the loaded page names the window and sizes it when
// its body has both dimensions; alerts and refusals are logged only.
TEST_F(MegaphoneFeed, ThePageOpensOnlyWebAddressesAndSizesItsWindow) {
    answer_.body = "[" + announcement("news", -1, server_.url(QStringLiteral("/page"))) + "]";
    const auto controller = check();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !windows_.isEmpty(); }, 10000));
    const auto window = windows_.last();
    for (const char* text : {"https://example.com/offer?a=1", "file:///etc/passwd", "javascript:alert(1)",
                             "vellorin://transcode?sourcePath=/", "relative/page", "http://", "HTTP://example.com/"})
        controller->jsLauchURLString(QString::fromUtf8(text));
    EXPECT_EQ(workspace_.opened, (QList<QUrl>{QUrl("https://example.com/offer?a=1"), QUrl("HTTP://example.com/")}));
    EXPECT_TRUE(window->alerts.isEmpty());
    // Nothing can open it (no browser, no xdg-open): the user is told, over the page.
    workspace_.opens = false;
    controller->jsLauchURLString(QStringLiteral("https://example.com/elsewhere"));
    ASSERT_EQ(window->alerts.size(), 1);
    EXPECT_EQ(window->alerts[0].title(), "The page could not be opened");
    EXPECT_TRUE(window->alerts[0].message().contains("https://example.com/elsewhere"));
    workspace_.opens = true;
    workspace_.opened.removeLast();

    controller->webViewDidFinishLoad(QStringLiteral("What's new"), 0, 300);
    EXPECT_EQ(window->title, "What's new");
    EXPECT_EQ(window->contentSize, QSize(640, 480)) << "a body without width keeps the window's size";
    controller->webViewDidFinishLoad(QStringLiteral("What's new"), 500, 320);
    EXPECT_EQ(window->contentSize, QSize(500, 320));
    controller->jsTriggerLog(QStringLiteral("hello"));
    controller->webViewRunJavaScriptAlertPanelWithMessage(QStringLiteral("alert"));
    EXPECT_EQ(finishes_, 0);

    controller->jsCloseMegaphone(false);
    controller->jsLauchURLString(QStringLiteral("https://example.com/after"));
    EXPECT_EQ(workspace_.opened.size(), 2) << "a closed page opens nothing";
}

// The start-up step: finished once the controller's closure ran, on the main thread, and it lets its controller go.
TEST_F(MegaphoneFeed, TheStartUpStepFinishesWithTheCheck) {
    answer_.body = "[" + announcement("news", -1, server_.url(QStringLiteral("/page"))) + "]";
    const auto operation = XQMegaphoneStartupOperation::make(environment(server_.url(QStringLiteral("/feed"))));
    Platform::OperationQueue queue(QStringLiteral("megaphone test"));
    queue.addOperation(operation);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !windows_.isEmpty(); }, 10000));
    EXPECT_FALSE(operation->isMegaphoneFinished());
    const std::weak_ptr<XQMegaphoneController> controller = operation->controller();
    ASSERT_FALSE(controller.expired());
    controller.lock()->jsCloseMegaphone(false);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return operation->isMegaphoneFinished(); }, 10000));
    EXPECT_EQ(operation->controller(), nullptr);
    settle();
    EXPECT_TRUE(controller.expired());
}
