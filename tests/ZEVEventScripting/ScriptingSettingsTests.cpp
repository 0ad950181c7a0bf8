/*
 * Exercises the ScriptingSettings model without a window: a file is chosen, refused or cleared,
 * responsibility is accepted, and the handler is registered for the events. FixedURLProvider
 * stands in for the user's choice of a file, and the answer has to be set before browse is called.
 * The model and its triggers share one preview store, so the tests check a choice by reading the
 * trigger's key there. The script paths are plain names for which no file is created; extension
 * and installed language decide the outcome.
 */
#include <gtest/gtest.h>

#include "ScriptingTestSupport.h"
#include "TLVSystemServicesInjection/Storage/KeyValueStoring.h"
#include "ZEVEventScripting/ScriptingSettings.h"
#include "tests/support/TestSupport.h"

using namespace ZEVEventScripting;
using namespace ScriptingTestSupport;
using TLVSystemServicesInjection::KeyValueStorePreview;

namespace {

class FixedURLProvider : public URLProvidingService {
public:
    std::optional<QUrl> selectURL(const QStringList& allowedFileExtensions) override {
        offered = allowedFileExtensions;
        return answer;
    }
    // Without a value it plays the user who picks no file.
    std::optional<QUrl> answer;
    // Keeps the extensions of the latest request, which shows what the model would let the user
    // pick.
    QStringList offered;
};

class ScriptingSettingsTest : public ::testing::Test {
protected:
    // Builds new triggers on every call, but over the same store and keys, so a second model in a
    // test finds what the first one saved.
    QList<ScriptTrigger> twoTriggers() {
        return {
            ScriptTrigger(started, QStringLiteral("Started"), QStringLiteral("GLMDefaultsStartedScript"), storage),
            ScriptTrigger(finished, QStringLiteral("Finished"), QStringLiteral("GLMDefaultsFinishedScript"), storage)};
    }
    // Chooses the file for the trigger and waits until the model has answered.
    void choose(ScriptingSettings& settings, const QString& path, const ScriptTrigger& trigger) {
        urls->answer = QUrl::fromLocalFile(path);
        bool answered = false;
        // Either signal ends the wait, since a stored choice changes the triggers and a refusal
        // changes the alert. Both are connected before browse, or an answer given during that call
        // would be missed.
        QObject::connect(&settings, &ScriptingSettings::triggersChanged, [&] { answered = true; });
        QObject::connect(&settings, &ScriptingSettings::alertChanged, [&] { answered = true; });
        settings.browse(trigger);
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return answered; }, 20000));
    }

    std::shared_ptr<KeyValueStorePreview> storage = std::make_shared<KeyValueStorePreview>();
    std::shared_ptr<FixedURLProvider> urls = std::make_shared<FixedURLProvider>();
    AppEvent started{QStringLiteral("Started"), QString()};
    AppEvent finished{QStringLiteral("Finished"), QString()};
};

}  // namespace

TEST_F(ScriptingSettingsTest, ChoosingAPythonScriptStoresItsURL) {
    ScriptingSettings settings(twoTriggers(), urls, storage);
    // The second trigger is passed although the first is the selected one, so the file must go to
    // the trigger given to browse.
    choose(settings, QStringLiteral("/scripts/notify.py"), settings.triggers().at(1));
    // AppleScript cannot run here (no "/usr/bin/osascript"): only Python files are offered.
    EXPECT_EQ(urls->offered, (QStringList{"py", "pyw"}));
    EXPECT_EQ(storage->url(QStringLiteral("GLMDefaultsFinishedScript")), QUrl::fromLocalFile("/scripts/notify.py"));
    EXPECT_EQ(settings.triggers().at(1).fileName(), QStringLiteral("notify.py"));
    EXPECT_FALSE(settings.triggers().at(1).clearDisabled());
    EXPECT_FALSE(settings.showAlert());
}

TEST_F(ScriptingSettingsTest, LanguageThatIsNotInstalledIsRefusedWithAnAlert) {
    NoFilesManager noFiles;
    // The model gets a pointer to the file manager, which is declared first and therefore outlives
    // it.
    ScriptingSettings settings(twoTriggers(), urls, storage, &noFiles);
    choose(settings, QStringLiteral("/scripts/notify.py"), settings.triggers().first());
    EXPECT_TRUE(settings.showAlert());
    EXPECT_EQ(settings.alert().title, QStringLiteral("Scripting language not installed"));
    EXPECT_EQ(settings.alert().message, QStringLiteral("To use this script, please make sure that Python is installed "
                                                       "and available in your shell environment."));
    EXPECT_EQ(settings.alert().button.title(), QStringLiteral("OK"));
    EXPECT_EQ(settings.alert().button.role(), TLVSharedModels::ButtonRole::cancel);
    // A refused file leaves no trace in the store; the trigger stays without a script.
    EXPECT_FALSE(storage->object(QStringLiteral("GLMDefaultsStartedScript")).isValid());
}

// A file of no language, or of one that cannot run here (AppleScript without "/usr/bin/osascript"), is refused at
// once, naming the languages that can.
TEST_F(ScriptingSettingsTest, UnsupportedFilesAreRefusedAtOnce) {
    ScriptingSettings settings(twoTriggers(), urls, storage);
    for (const QString& path : {QStringLiteral("/scripts/notes.txt"), QStringLiteral("/scripts/notify.PY"),
                                QStringLiteral("/scripts/notify.scpt")}) {
        // Lowered in each round, so that the alert seen below belongs to this path and not to the
        // one before.
        settings.setShowAlert(false);
        urls->answer = QUrl::fromLocalFile(path);
        // Called without the waiting of choose: the alert has to be up when browse returns.
        settings.browse(settings.triggers().first());
        EXPECT_TRUE(settings.showAlert()) << path.toStdString();
        EXPECT_EQ(settings.alert().title, QStringLiteral("Script not supported"));
        EXPECT_EQ(settings.alert().message,
                  QStringLiteral("The file you selected is not supported. Supported files are Python scripts."));
    }
    // Picking nothing is no error: no alert appears, and the store is still empty after all four
    // calls.
    urls->answer.reset();
    settings.setShowAlert(false);
    settings.browse(settings.triggers().first());
    EXPECT_FALSE(settings.showAlert());
    EXPECT_TRUE(storage->store().isEmpty());
}

TEST_F(ScriptingSettingsTest, ClearRemovesOnlyTheSelectedTriggersChoice) {
    ScriptingSettings settings(twoTriggers(), urls, storage);
    // at() hands out a const trigger, so the URL goes through it into the shared store, where the
    // checks below find it.
    settings.triggers().at(0).setScriptURL(QUrl::fromLocalFile("/scripts/a.py"));
    settings.triggers().at(1).setScriptURL(QUrl::fromLocalFile("/scripts/b.py"));
    // A new model starts with its first trigger selected; clear would remove that one if the
    // selection were not moved.
    ASSERT_EQ(settings.selectedTrigger(), settings.triggers().first());
    settings.setSelectedTrigger(settings.triggers().at(1));
    settings.clear();
    EXPECT_TRUE(storage->url(QStringLiteral("GLMDefaultsStartedScript")));
    EXPECT_FALSE(storage->url(QStringLiteral("GLMDefaultsFinishedScript")));

    // With nothing selected clear does nothing, so the first trigger keeps its script.
    settings.setSelectedTrigger(std::nullopt);
    settings.clear();
    EXPECT_TRUE(storage->url(QStringLiteral("GLMDefaultsStartedScript")));
}

TEST_F(ScriptingSettingsTest, ResponsibilityIsAskedUntilAccepted) {
    ScriptingSettings first(twoTriggers(), urls, storage);
    EXPECT_TRUE(first.showScriptResponsibility());
    first.acceptScriptResponsibility();
    EXPECT_FALSE(first.showScriptResponsibility());
    EXPECT_EQ(storage->object(kUserAcceptsResponsibilityForScriptsKey), QVariant(true));
    // Made over the same store, the second model finds the stored acceptance and does not ask
    // again.
    ScriptingSettings second(twoTriggers(), urls, storage);
    EXPECT_FALSE(second.showScriptResponsibility());
}

TEST_F(ScriptingSettingsTest, ModelRegistersItsHandlerForEveryTrigger) {
    ScriptingSettings settings(twoTriggers(), urls, storage);
    auto& handlers = AppEventListener::shared().handlers();
    // The listener is shared by the whole process, so a count of one also needs models from tests
    // run earlier to have taken their handlers with them.
    EXPECT_EQ(handlers.handlers(started).size(), 1u);
    EXPECT_EQ(handlers.handlers(finished).front(), settings.handler());

    // Without triggers there is nothing to select, but the model still has a handler, whose list
    // is empty.
    ScriptingSettings empty({}, urls, storage);
    EXPECT_FALSE(empty.selectedTrigger());
    EXPECT_TRUE(empty.handler()->triggers().isEmpty());
}
