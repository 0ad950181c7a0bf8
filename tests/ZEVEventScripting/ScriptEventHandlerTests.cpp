/*
 * Checks the way from a raised event to a log entry and, if one is chosen, a script run.
 * ScriptEventHandler::make registers its handler with the listener for the events of the given
 * triggers; raising such an event logs it with prefixed keys, then runs the script and logs the
 * outcome. Triggers keep the script choice in a key-value store, here a preview store shared by
 * the fixture, which also holds the user's consent. The scripts are real Python files in a
 * temporary folder, judged by their log entries or by a file they create.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "ScriptingTestSupport.h"
#include "TLVSystemServicesInjection/Storage/KeyValueStoring.h"
#include "ZEVEventScripting/EventLog.h"
#include "ZEVEventScripting/ScriptEventHandler.h"

using namespace ZEVEventScripting;
using namespace ScriptingTestSupport;
using TLVSystemServicesInjection::KeyValueStorePreview;

namespace {

class ScriptEventHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Scripts are refused without this consent, so it is set for every test; the consent test
        // overwrites it. A failed assertion further down keeps the test body from running with a
        // null log.
        storage->set(true, kUserAcceptsResponsibilityForScriptsKey);
        log = EventLog::make(TLVSystemServicesInjection::FileManager::defaultManager(), folder.path(),
                             QStringLiteral("Test"));
        ASSERT_NE(log, nullptr);
    }
    // Triggers made here share the store and, by default, the key, so they also share one script
    // choice.
    ScriptTrigger trigger(const AppEvent& event, const QString& key = QStringLiteral("GLMDefaultsTestScript")) {
        return ScriptTrigger(event, QStringLiteral("Done"), key, storage);
    }
    QUrl script(const QString& name, const QByteArray& text) {
        writeFile(folder.filePath(name), text);
        return QUrl::fromLocalFile(folder.filePath(name));
    }
    QStringList messages() const { return messagesOf(log->log()); }

    QTemporaryDir folder;
    std::shared_ptr<KeyValueStorePreview> storage = std::make_shared<KeyValueStorePreview>();
    std::shared_ptr<EventLog> log;
    AppEventListener listener;
    AppEvent event{QStringLiteral("File Done"), QStringLiteral("Fires in tests.")};
};

}  // namespace

TEST(EventLogTextTests, ValuesStandBareOrQuotedByTheirForm) {
    struct Case {
        QVariant value;
        QString text;
    };
    // Exact lower-case yes and no stand bare, as does text that is a number from end to end,
    // including exponents, inf and nan. A space or a capital is enough for quotes. Inner quotes
    // are not escaped, and a list is first turned into text and then quoted as a whole.
    const Case cases[] = {
        {QStringLiteral("yes"), "yes"},
        {QStringLiteral("no"), "no"},
        {QStringLiteral("5"), "5"},
        {QStringLiteral("5 "), "\"5 \""},
        {QStringLiteral(" 5"), "\" 5\""},
        {QStringLiteral("Yes"), "\"Yes\""},
        {QStringLiteral("-0.5"), "-0.5"},
        {QStringLiteral("1e3"), "1e3"},
        {QStringLiteral("inf"), "inf"},
        {QStringLiteral("nan"), "nan"},
        {QStringLiteral(""), "\"\""},
        {QStringLiteral("a\"b"), "\"a\"b\""},
        {42, "42"},
        {1.5, "1.5"},
        {QStringList{"a"}, "\"[\"a\"]\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(serializeToEventLogString({{QStringLiteral("k"), c.value}}, QStringLiteral("  ")),
                  QStringLiteral("  \"k\" = ") + c.text + QLatin1Char(';'))
            << c.text.toStdString();
    }
}

TEST(EventLogTextTests, NestedMapsIndentTwoFurtherAndEmptyMapsGiveNothing) {
    // With an outer indent of two, the inner lines get four and the closing brace returns to two.
    // Lines follow key order, because QVariantMap is sorted.
    const QVariantMap inner{{QStringLiteral("b"), QStringLiteral("x")}, {QStringLiteral("c"), 1}};
    EXPECT_EQ(serializeToEventLogString({{QStringLiteral("a"), inner}, {QStringLiteral("d"), QStringLiteral("no")}},
                                        QStringLiteral("  ")),
              QStringLiteral("  \"a\" = {\n    \"b\" = \"x\";\n    \"c\" = 1;\n  };\n  \"d\" = no;"));
    EXPECT_EQ(serializeToEventLogString({}, QStringLiteral("  ")), QString());
}

TEST_F(ScriptEventHandlerTest, EventWithoutTriggerIsIgnoredAndWithoutScriptIsLoggedOnce) {
    const auto handler = ScriptEventHandler::make({trigger(event)}, log, listener);
    // Calls the handler directly, since the listener would not pass on an event it has no
    // registration for.
    handler->handle(AppEvent(QStringLiteral("Other"), QString()), {});
    EXPECT_TRUE(messages().isEmpty());

    listener.triggerEvent(event, {{QStringLiteral("status"), QStringLiteral("Success")}, {QStringLiteral("n"), 3}});
    // The prefix is added to the keys and the lines are sorted, so "n" precedes "status" although
    // it was given second. Of the two closing line feeds, one belongs to the message and one is
    // added by the log.
    EXPECT_EQ(messages(), QStringList{"File Done:\n{\n  \"Done_n\" = 3;\n  \"Done_status\" = \"Success\";\n}\n\n"});

    listener.triggerEvent(event, {});
    // Empty info serializes to nothing, which leaves a blank line between the braces.
    EXPECT_EQ(messages().last(), QStringLiteral("File Done:\n{\n\n}\n\n"));
}

TEST_F(ScriptEventHandlerTest, ScriptOutcomesAreLoggedAfterTheEvent) {
    const ScriptTrigger doneTrigger = trigger(event);
    const auto handler = ScriptEventHandler::make({doneTrigger}, log, listener);
    const QString notes = folder.filePath("notes.txt");
    // The script is chosen after the handler was made. This works because the choice is looked up
    // in the store when the event arrives, so the handler needs no rebuilding.
    doneTrigger.setScriptURL(script("notes.txt", "text"));
    listener.triggerEvent(event, {});
    EXPECT_EQ(messages().last(),
              "Failed executing unsupported script:\n{\n  \"Error\" = \"Unsupported Script Type\";\n"
              "  \"Event\" = \"File Done\";\n  \"Script Path\" = \"" +
                  notes + "\";\n}\n\n");

    const QString done = folder.filePath("done.py");
    // The line feed that print adds is trimmed from the output of a successful run, but kept in
    // the error text of the failing script below.
    doneTrigger.setScriptURL(script("done.py", "print('done')\n"));
    listener.triggerEvent(event, {});
    EXPECT_EQ(messages().last(),
              "Succeeded executing Python script:\n{\n  \"Event\" = \"File Done\";\n"
              "  \"Output\" = \"done\";\n  \"Script Path\" = \"" +
                  done + "\";\n}\n\n");

    // A non-zero exit status makes the run a failure, and what the script had printed by then
    // becomes part of the error.
    doneTrigger.setScriptURL(script("fail.py", "import sys\nprint('partial')\nsys.exit(4)\n"));
    listener.triggerEvent(event, {});
    EXPECT_TRUE(messages().last().startsWith(
        "Failed executing Python script:\n{\n  \"Error\" = \"Script returned error: partial\n\";\n"));
    // Three raises with two entries each: the event itself, then the outcome of its script.
    EXPECT_EQ(messages().size(), 6);
}

TEST_F(ScriptEventHandlerTest, ScriptRunsOnlyOnceTheUserAcceptedResponsibility) {
    const ScriptTrigger doneTrigger = trigger(event);
    const auto handler = ScriptEventHandler::make({doneTrigger}, log, listener);
    // The file exists only if the script really ran, which does not depend on what the log says.
    const QString marker = folder.filePath("ran");
    doneTrigger.setScriptURL(script("touch.py", "open(" + ("'" + marker + "'").toUtf8() + ", 'w').close()\n"));

    // Text that reads like agreement must not count as consent; only the boolean true does. The
    // same handler runs the script once that is stored, so consent is checked again for each
    // event.
    storage->set(QStringLiteral("yes"), kUserAcceptsResponsibilityForScriptsKey);  // not a boolean
    listener.triggerEvent(event, {});
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_TRUE(messages().last().startsWith(QStringLiteral("Not executing script:\n{\n")));

    storage->set(true, kUserAcceptsResponsibilityForScriptsKey);
    listener.triggerEvent(event, {});
    EXPECT_TRUE(QFileInfo::exists(marker));
}

TEST_F(ScriptEventHandlerTest, WithoutALogScriptsStillRun) {
    const ScriptTrigger doneTrigger = trigger(event);
    const QString marker = folder.filePath("ran");
    doneTrigger.setScriptURL(script("touch.py", "open(" + ("'" + marker + "'").toUtf8() + ", 'w').close()\n"));
    // A null log is accepted: entries are dropped while the script still runs.
    const auto handler = ScriptEventHandler::make({doneTrigger}, nullptr, listener);
    listener.triggerEvent(event, {});
    EXPECT_TRUE(QFileInfo::exists(marker));
}

TEST_F(ScriptEventHandlerTest, TwoTriggersForOneEventRegisterOnceAndTheFirstServes) {
    const ScriptTrigger first(event, QStringLiteral("First"), QStringLiteral("GLMDefaultsFirst"), storage);
    const ScriptTrigger second(event, QStringLiteral("Second"), QStringLiteral("GLMDefaultsSecond"), storage);
    const auto handler = ScriptEventHandler::make({first, second}, log, listener);
    // Two triggers for one event lead to a single registration, so one raise gives one entry, and
    // it carries the prefix of the trigger listed first.
    EXPECT_EQ(listener.handlers().handlers(event).size(), 1u);
    listener.triggerEvent(event, {{QStringLiteral("k"), QStringLiteral("v")}});
    EXPECT_EQ(messages(), QStringList{"File Done:\n{\n  \"First_k\" = \"v\";\n}\n\n"});

    // Event and key match while the prefix differs, and the triggers are still equal with equal
    // hashes: the prefix has no part in identity.
    const ScriptTrigger otherPrefix(event, QStringLiteral("Other"), QStringLiteral("GLMDefaultsFirst"), storage);
    EXPECT_EQ(first, otherPrefix);
    EXPECT_EQ(qHash(first), qHash(otherPrefix));
    EXPECT_FALSE(first == second);
}

TEST_F(ScriptEventHandlerTest, TriggerChoiceLivesInTheStore) {
    const ScriptTrigger doneTrigger = trigger(event);
    EXPECT_TRUE(doneTrigger.clearDisabled());
    EXPECT_EQ(doneTrigger.fileName(), QString());
    // Copied before the choice is made, yet the copy sees it, because both read the same key of
    // the same store. The file need not exist; the name is taken from the path.
    const ScriptTrigger copy = doneTrigger;
    doneTrigger.setScriptURL(QUrl::fromLocalFile(QStringLiteral("/scripts/notify.py")));
    EXPECT_EQ(copy.fileName(), QStringLiteral("notify.py"));
    EXPECT_FALSE(copy.clearDisabled());
    // mapInfo() returns a function that puts the prefix and an underscore before the keys and
    // leaves the values alone.
    EXPECT_EQ(copy.mapInfo()({{QStringLiteral("status"), 1}}), (EventInfo{{QStringLiteral("Done_status"), 1}}));
}
