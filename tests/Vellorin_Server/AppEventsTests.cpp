/*
 * Raises application events through the Kern wrappers and checks what the scripting side does with
 * them: which triggers exist, which script runs and what the event log says. Each raise hands back
 * a semaphore, and a test waits on it before it reads the log. The scripting model and the log
 * live as long as the process, so the order of the tests matters: the first needs a process
 * without the model, and the first script test needs a log with no messages. Shuffling or
 * repeating the tests in one process breaks both.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "Platform/Dispatch.h"
#include "TLVSystemServicesInjection/Storage/KeyValueStoring.h"
#include "Vellorin_Server/AppEvents.h"
#include "ZEVEventScripting/ScriptingSettings.h"
#include "tests/ZEVEventScripting/ScriptingTestSupport.h"

using namespace ZEVEventScripting;
using namespace ScriptingTestSupport;

namespace {

// Picks no file and opens no dialog; the tests set their script directly on the trigger.
class NoURLs : public URLProvidingService {
public:
    std::optional<QUrl> selectURL(const QStringList&) override { return std::nullopt; }
};

// The log sits below the folder named by VELLORIN_DATA_DIR, which has to be set before the run.
// Unset, it reads as empty and the path would start at the root of the file system.
QString logPath() {
    return qEnvironmentVariable("VELLORIN_DATA_DIR") + QStringLiteral("/Vellorin/Event Log/VellorinEvents.log");
}

using Completion = std::shared_ptr<Platform::DispatchSemaphore>;

// Raises "File Conversion Completed" as a file converter does; the semaphore is signalled on completion.
Completion raiseConversionCompleted(const QVariantMap& info) {
    // Starts at 0, so a wait blocks until the handler signals. The handler holds its own
    // reference, which keeps the semaphore alive even if the test has given up waiting.
    auto done = std::make_shared<Platform::DispatchSemaphore>(0);
    EventListenerForKern::triggerWithEventInfoCompletionHandler(AppEventForKern::vlrFileConversionCompleted(), info,
                                                                [done] { done->signal(); });
    return done;
}

// A wait uses up the single signal, so ask only once for each completion. The 90 seconds exceed
// the 30 that the meeting script below may spend, so a script that meets nobody still gets to log
// its result.
bool finished(const Completion& completion) { return completion->wait(std::chrono::seconds(90)); }

QVariantMap conversionInfo(const QString& source) {
    return {{QStringLiteral("status"), QStringLiteral("Success")},
            {QStringLiteral("sourcePath"), QStringLiteral("/in/") + source},
            {QStringLiteral("destinationPath"), QStringLiteral("/out/") + source},
            {QStringLiteral("error"), QStringLiteral("none")}};
}

// The scripting model the preferences make once per process; it switches event scripting on.
ScriptingSettings& scriptingModel() {
    // Built on the first call and never deleted, so event scripting stays on for all later tests
    // in the process.
    static auto* model = [] {
        QCoreApplication::setApplicationName(QStringLiteral("Vellorin"));
        auto* made = new ScriptingSettings(Vellorin_Server::appScriptTriggers(), std::make_shared<NoURLs>(),
                                           TLVSystemServicesInjection::UserDefaultsStore::standard());
        made->acceptScriptResponsibility();
        return made;
    }();
    return *model;
}

}  // namespace

// Runs first: before the scripting model exists (as in the command-line mode) events reach no handler.
TEST(AppEventsTests, BeforeTheScriptingModelExistsRaisingHasNoEffect) {
    // The completion handler must run even when nobody handles the event, or a caller that waits
    // for it would hang.
    ASSERT_TRUE(finished(raiseConversionCompleted(conversionInfo(QStringLiteral("a.mov")))));
    EXPECT_FALSE(QFileInfo::exists(logPath()));
}

TEST(AppEventsTests, EachEventIsOneSharedRecordAndWrapper) {
    EXPECT_EQ(AppEventForKern::vlrStarted(), AppEventForKern::vlrStarted());
    // zibelValue() leads from the wrapper back to the record that AppEvent itself hands out.
    EXPECT_EQ(AppEventForKern::vlrStarted()->zibelValue(), AppEvent::vlrStarted());
    EXPECT_EQ(AppEventForKern::vlrFileConversionCompleted()->zibelValue(), AppEvent::vlrFileConversionCompleted());
    EXPECT_NE(AppEvent::vlrStarted(), AppEvent::vlrFileConversionCompleted());
    EXPECT_EQ(AppEvent::vlrStarted().title(), QStringLiteral("Vellorin Started"));
    EXPECT_EQ(AppEvent::vlrStarted().info(), QStringLiteral("Fires when launching Vellorin."));
    EXPECT_EQ(AppEvent::vlrFileConversionCompleted().title(), QStringLiteral("File Conversion Completed"));
    EXPECT_EQ(AppEvent::vlrFileConversionCompleted().info(), QStringLiteral("Fires when a file conversion is done."));
}

TEST(AppEventsTests, TriggersInThePanesOrder) {
    const QList<ScriptTrigger> triggers = Vellorin_Server::appScriptTriggers();
    ASSERT_EQ(triggers.size(), 2);
    EXPECT_EQ(triggers[0].event(), AppEvent::vlrStarted());
    EXPECT_EQ(triggers[0].keyPrefix(), QStringLiteral("VellorinStarted"));
    // The storage key is not built from the prefix in one uniform way: here the prefix follows
    // GLMDefaults directly, while the second trigger has Vellorin in between. A changed key would
    // no longer find a script stored under the old one.
    EXPECT_EQ(triggers[0].storageKey(), QStringLiteral("GLMDefaultsVellorinStartedScript"));
    EXPECT_EQ(triggers[1].event(), AppEvent::vlrFileConversionCompleted());
    EXPECT_EQ(triggers[1].keyPrefix(), QStringLiteral("FileConversionCompleted"));
    EXPECT_EQ(triggers[1].storageKey(), QStringLiteral("GLMDefaultsVellorinFileConversionCompletedScript"));
    EXPECT_EQ(triggers[1].storage(), TLVSystemServicesInjection::UserDefaultsStore::standard());
}

TEST(AppEventsTests, FileConversionCompletedRunsTheUsersPythonScript) {
    // Index 1 is the conversion trigger, in the order checked above. This is a copy, yet a script
    // set through it is the one the model runs.
    const ScriptTrigger trigger = scriptingModel().triggers().at(1);
    QTemporaryDir scripts;
    const QString script = scripts.filePath(QStringLiteral("notify.py"));
    writeFile(script,
              "import json, sys\n"
              "data = json.loads(sys.argv[1])\n"
              "print(' '.join(sorted(data)))\n"
              "print(data['FileConversionCompleted_status'], data['FileConversionCompleted_destinationPath'])\n");
    trigger.setScriptURL(QUrl::fromLocalFile(script));

    ASSERT_TRUE(finished(raiseConversionCompleted(conversionInfo(QStringLiteral("a.mov")))));
    QStringList messages = messagesOf(readFile(logPath()));
    // A raise with a script leaves two messages, the event and then the script's result. The exact
    // count relies on a log that was empty before.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0],
              "File Conversion Completed:\n{\n"
              "  \"FileConversionCompleted_destinationPath\" = \"/out/a.mov\";\n"
              "  \"FileConversionCompleted_error\" = \"none\";\n"
              "  \"FileConversionCompleted_sourcePath\" = \"/in/a.mov\";\n"
              "  \"FileConversionCompleted_status\" = \"Success\";\n}\n\n");
    // The info keys reach the script with the trigger's prefix, so status becomes
    // FileConversionCompleted_status. The line break inside the output is kept, the one at its end
    // is dropped.
    EXPECT_EQ(messages[1],
              "Succeeded executing Python script:\n{\n"
              "  \"Event\" = \"File Conversion Completed\";\n"
              "  \"Output\" = \"FileConversionCompleted_destinationPath FileConversionCompleted_error "
              "FileConversionCompleted_sourcePath FileConversionCompleted_status\nSuccess /out/a.mov\";\n"
              "  \"Script Path\" = \"" +
                  script + "\";\n}\n\n");

    // A script that exits with a status other than 0 is logged with both of its outputs.
    writeFile(script, "import sys\nprint('converted')\nsys.stderr.write('upload refused\\n')\nsys.exit(3)\n");
    // The same script path is used again with new contents, so the file has to be read afresh on
    // each run.
    ASSERT_TRUE(finished(raiseConversionCompleted(conversionInfo(QStringLiteral("b.mov")))));
    messages = messagesOf(readFile(logPath()));
    ASSERT_EQ(messages.size(), 4);
    // Index 3 is the second run's result, after its event at index 2. Standard output comes first,
    // then standard error, again without the final line break.
    EXPECT_EQ(messages[3],
              "Failed executing Python script:\n{\n"
              "  \"Error\" = \"Script returned error: converted\nupload refused\";\n"
              "  \"Event\" = \"File Conversion Completed\";\n"
              "  \"Script Path\" = \"" +
                  script + "\";\n}\n\n");
    // The trigger outlives the test, so the script is taken off before its temporary folder
    // disappears.
    trigger.setScriptURL(std::nullopt);
}

TEST(AppEventsTests, TwoConversionsFinishingTogetherRunTheirScriptsSideBySide) {
    const ScriptTrigger trigger = scriptingModel().triggers().at(1);
    QTemporaryDir scripts;
    const QString script = scripts.filePath(QStringLiteral("meet.py"));
    // Each run marks its start and waits for the other's mark: runs one after the other would never meet.
    writeFile(script,
              "import json, os, sys, time\n"
              "data = json.loads(sys.argv[1])\n"
              "here = os.path.dirname(os.path.abspath(__file__))\n"
              "mark = lambda name: os.path.join(here, name + '.started')\n"
              "open(mark(os.path.basename(data['FileConversionCompleted_sourcePath'])), 'w').close()\n"
              "deadline = time.time() + 30\n"
              "while not (os.path.exists(mark('c.mov')) and os.path.exists(mark('d.mov'))):\n"
              "    if time.time() > deadline:\n"
              "        print('alone')\n"
              "        sys.exit(0)\n"
              "    time.sleep(0.02)\n"
              "print('met')\n");
    trigger.setScriptURL(QUrl::fromLocalFile(script));
    // The log already holds messages from earlier tests; only those after this count belong to the
    // two runs.
    const qsizetype before = messagesOf(readFile(logPath())).size();

    // Both events are raised before either wait. Waiting for the first in between would force the
    // runs into a sequence.
    const Completion first = raiseConversionCompleted(conversionInfo(QStringLiteral("c.mov")));
    const Completion second = raiseConversionCompleted(conversionInfo(QStringLiteral("d.mov")));
    ASSERT_TRUE(finished(first));
    ASSERT_TRUE(finished(second));

    const QStringList messages = messagesOf(readFile(logPath())).mid(before);
    ASSERT_EQ(messages.size(), 4);
    // Both runs must print met. One after the other, the c.mov run would give up after 30 seconds
    // and print alone, while the d.mov run would find both marks and still print met, so a single
    // met proves nothing.
    EXPECT_EQ(messages.filter(QStringLiteral("\"Output\" = \"met\";")).size(), 2);
    EXPECT_TRUE(messages.filter(QStringLiteral("alone")).isEmpty());
    trigger.setScriptURL(std::nullopt);
}
