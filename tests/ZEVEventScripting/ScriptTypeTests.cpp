/*
 * Follows a script file through ScriptType: the extension picks the language, AppleScript source
 * gets its placeholders filled, and execute hands the command to a shell and turns the answer into
 * text or a ScriptTypeError. Where the command itself matters, a RecordingShell keeps it and
 * starts nothing; where the outcome matters, a real Shell runs the script. Scripts are written to
 * a temporary folder that belongs to the running test. The expectations lean on the machine:
 * Python has to be on the search path and osascript has to be absent.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "ScriptingTestSupport.h"
#include "TLVSystemServicesInjection/Services/Shell.h"
#include "ZEVEventScripting/ScriptType.h"

using namespace ZEVEventScripting;
using namespace ScriptingTestSupport;
using TLVSystemServicesInjection::FileManager;
using TLVSystemServicesInjection::Shell;
using TLVSystemServicesInjection::ShellOutput;

namespace {

// Records what it is asked to start and answers with a fixed output.
class RecordingShell : public TLVSystemServicesInjection::ShellService {
public:
    using ShellService::execute;
    // Spelled out as a bash call so that both ways of starting something end in task and share one
    // record.
    ShellOutput execute(const QString& command, const TLVSystemServicesInjection::ShellLogger& log) override {
        return task(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), command}, log);
    }
    ShellOutput task(const QString& launchPath, const QStringList& arguments,
                     const TLVSystemServicesInjection::ShellLogger&) override {
        // The program comes first and its arguments follow, so a test can compare the whole
        // command with a single list.
        calls.append(QStringList{launchPath} + arguments);
        return answer;
    }

    // Still empty after a failed execute, it shows that the failure came before anything was
    // started.
    QList<QStringList> calls;
    ShellOutput answer;
};

class ScriptTypeTest : public ::testing::Test {
protected:
    // A failed write ends writeFile but not this method: the test is marked as failed, yet still
    // gets the URL and runs on.
    QUrl script(const QString& name, const QByteArray& text) {
        writeFile(folder.filePath(name), text);
        return QUrl::fromLocalFile(folder.filePath(name));
    }
    // Uses the real Shell and catches nothing but ScriptTypeError. If the script succeeds, the
    // test is marked as failed and the null string returned here matches none of the expected
    // messages.
    QString failureOf(ScriptType type, const QUrl& url, const QVariantMap& elements) {
        Shell shell;
        try {
            type.execute(url, elements, shell);
        } catch (const ScriptTypeError& error) {
            return error.localizedDescription();
        }
        ADD_FAILURE() << "the script did not fail";
        return QString();
    }

    QTemporaryDir folder;
};

}  // namespace

TEST_F(ScriptTypeTest, TypesByExactExtension) {
    struct Case {
        QString extension;
        std::optional<ScriptType> type;
    };
    // Case counts: "py" is Python while "Py" has no type, and an empty extension has none either.
    const Case cases[] = {
        {"scpt", ScriptType::applescript},
        {"applescript", ScriptType::applescript},
        {"scptd", ScriptType::applescript},
        {"osascript", ScriptType::applescript},
        {"py", ScriptType::python},
        {"pyw", ScriptType::python},
        {"SCPT", std::nullopt},
        {"Py", std::nullopt},
        {"txt", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptType::fromFileExtension(c.extension), c.type) << c.extension.toStdString();
    EXPECT_EQ(ScriptType::fromURL(QUrl::fromLocalFile("/scripts/notify")), std::nullopt);
    // The dot belongs to the folder, so the file still counts as having no extension.
    EXPECT_EQ(ScriptType::fromURL(QUrl::fromLocalFile("/scripts.d/notify")), std::nullopt);
    EXPECT_EQ(ScriptType::fromURL(QUrl::fromLocalFile("/scripts/notify.py")), ScriptType::python);
    EXPECT_EQ(ScriptType::allAllowedNames(), QStringLiteral("AppleScript, Python"));
    EXPECT_EQ(ScriptType::fromRawValue(QStringLiteral("Python")), ScriptType::python);
}

TEST_F(ScriptTypeTest, AppleScriptIsNotInstalledHereAndPythonIsFoundOnTheSearchPath) {
    EXPECT_FALSE(ScriptType(ScriptType::applescript).isInstalled(FileManager::defaultManager()));
    EXPECT_TRUE(ScriptType(ScriptType::python).isInstalled(FileManager::defaultManager()));
    // With a manager that denies every file, Python is gone too, so the answer above comes from a
    // file lookup and not from the language alone.
    NoFilesManager noFiles;
    EXPECT_FALSE(ScriptType(ScriptType::python).isInstalled(noFiles));
}

TEST_F(ScriptTypeTest, PlaceholderValuesAreEscapedForAStringLiteral) {
    struct Case {
        const char* name;
        QVariant value;
        QString inserted;
    };
    // As JSON the second value reads x\"y. Escaping for the literal then doubles the backslash and
    // puts another before the quote, giving x\\\"y, so AppleScript reads the JSON back unchanged.
    QVariantMap map{{"path", "/a/b"}, {"quote", "x\"y"}};
    // In "escaped slash" the text a\/b loses its backslash instead of having it doubled, unlike
    // C:\dir, which becomes C:\\dir.
    const Case cases[] = {
        {"quote", QStringLiteral("say \"hi\""), QStringLiteral("say \\\"hi\\\"")},
        {"backslash", QStringLiteral("C:\\dir"), QStringLiteral("C:\\\\dir")},
        {"escaped slash", QStringLiteral("a\\/b"), QStringLiteral("a/b")},
        {"path", QStringLiteral("/Volumes/Media/clip.mov"), QStringLiteral("/Volumes/Media/clip.mov")},
        {"list of texts", QStringList{"a", "b"}, QStringLiteral("a:b")},
        {"other list", QVariantList{1, 2}, QStringLiteral("[1,2]")},
        {"map", map, QStringLiteral("{\\\"path\\\":\\\"/a/b\\\",\\\"quote\\\":\\\"x\\\\\\\"y\\\"}")},
        {"number", 5, QStringLiteral("5")},
    };
    // One file serves all cases, so filling must leave it untouched: a rewritten file would have
    // no placeholder left for the second case.
    const QUrl url = script(QStringLiteral("notify.applescript"), "display dialog \"{K_value}\"");
    for (const Case& c : cases) {
        EXPECT_EQ(ScriptType::prepareAppleScript(url, {{QStringLiteral("K_value"), c.value}}),
                  QStringLiteral("display dialog \"") + c.inserted + QStringLiteral("\""))
            << c.name;
    }
}

TEST_F(ScriptTypeTest, PlaceholdersAreReplacedInOnePass) {
    const QUrl url =
        script(QStringLiteral("a.applescript"), "set a to \"{K_a}\"\nset b to \"{K_b}\"\nset c to \"{K_c}\"");
    // The value of K_a looks like a placeholder itself. It has to stay as {K_b}; a replacement per
    // key could go over the inserted text again and turn it into B. K_c has no value, so its
    // placeholder remains in the source.
    const QVariantMap values{{QStringLiteral("K_a"), QStringLiteral("{K_b}")},
                             {QStringLiteral("K_b"), QStringLiteral("B")}};
    EXPECT_EQ(ScriptType::prepareAppleScript(url, values),
              QStringLiteral("set a to \"{K_b}\"\nset b to \"B\"\nset c to \"{K_c}\""));
}

TEST_F(ScriptTypeTest, ScriptWithoutSourceFailsAndStartsNothing) {
    // The length is given because the bytes contain zeros; without it the array would end at the
    // first one, after 17 of the 21 bytes.
    const QUrl compiled = script(QStringLiteral("compiled.scpt"), QByteArray("FasdUAS 1.101.10\x0e\0\0\0\x04", 21));
    RecordingShell shell;
    try {
        ScriptType(ScriptType::applescript).execute(compiled, {}, shell);
        ADD_FAILURE() << "a script without source ran";
    } catch (const ScriptTypeError& error) {
        EXPECT_EQ(error.kind(), ScriptTypeError::Case::prepareApplescriptFailed);
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("Failed to parse apple script"));
    }
    EXPECT_TRUE(shell.calls.isEmpty());
    // A file that does not exist fails with the same error type as one without readable source.
    EXPECT_THROW(ScriptType::prepareAppleScript(QUrl::fromLocalFile(folder.filePath("none.scpt")), {}),
                 ScriptTypeError);
}

TEST_F(ScriptTypeTest, AppleScriptRunsThroughOsascriptWithItsFilledSource) {
    const QUrl url = script(QStringLiteral("done.applescript"), "return \"{FileConversionCompleted_status}\"");
    RecordingShell shell;
    shell.answer = {QStringLiteral("ok"), QString()};
    EXPECT_EQ(ScriptType(ScriptType::applescript)
                  .execute(url, {{QStringLiteral("FileConversionCompleted_status"), QStringLiteral("Success")}}, shell),
              QStringLiteral("ok"));
    ASSERT_EQ(shell.calls.size(), 1);
    // The filled source itself follows "-e", not the path of the file, which still holds the
    // placeholder.
    EXPECT_EQ(shell.calls.first(), (QStringList{"/usr/bin/osascript", "-e", "return \"Success\""}));
    // Here there is no osascript to start.
    EXPECT_TRUE(failureOf(ScriptType::applescript, url, {}).startsWith(QStringLiteral("Script returned error: ")));
}

TEST_F(ScriptTypeTest, PythonScriptReceivesThePrefixedKeysAsJSON) {
    const QUrl url = script(QStringLiteral("echo.py"), "import sys\nprint(sys.argv[1])\n");
    // The space and the quotes in the path must survive both the JSON encoding and the passing as
    // one process argument.
    const QVariantMap elements{
        {QStringLiteral("FileConversionCompleted_status"), QStringLiteral("Success")},
        {QStringLiteral("FileConversionCompleted_sourcePath"), QStringLiteral("/in/a \"b\".mov")}};
    Shell shell;
    const QString output = ScriptType(ScriptType::python).execute(url, elements, shell);
    // Compared as maps, so the order of the keys and the spacing of the JSON do not matter.
    EXPECT_EQ(QJsonDocument::fromJson(output.toUtf8()).object().toVariantMap(), elements);
}

TEST_F(ScriptTypeTest, PythonOutcomes) {
    Shell shell;
    // print ends its text with a newline, which the result no longer has.
    EXPECT_EQ(ScriptType(ScriptType::python).execute(script("done.py", "print('done')\n"), {}, shell),
              QStringLiteral("done"));
    // Text on the error stream is enough for a failure, even though this script exits with 0.
    EXPECT_EQ(failureOf(ScriptType::python, script("warn.py", "import sys\nsys.stderr.write('careful\\n')\n"), {}),
              QStringLiteral("Script returned error: careful"));
    // sys.exit with a text writes it to the error stream and exits with 1. The message then
    // carries both streams, output first, joined by a newline.
    EXPECT_EQ(failureOf(ScriptType::python, script("fail.py", "import sys\nprint('out')\nsys.exit('err')\n"), {}),
              QStringLiteral("Script returned error: out\nerr"));
    // Nothing was printed before the failure, so the joined message begins with the bare newline.
    // The rest of the wording is left open apart from the file name.
    const QString missing = failureOf(ScriptType::python, QUrl::fromLocalFile(folder.filePath("gone.py")), {});
    EXPECT_TRUE(missing.startsWith(QStringLiteral("Script returned error: \n"))) << missing.toStdString();
    EXPECT_TRUE(missing.contains(QStringLiteral("gone.py")));
}

// A script is read on the user's word: one that is a FIFO (or a device, a folder) is refused at once, never
// waited on, and nothing is started.
TEST_F(ScriptTypeTest, AScriptThatIsNotARegularFileIsRefusedWithoutWaiting) {
    for (const ScriptType::Case type : {ScriptType::applescript, ScriptType::python}) {
        const QString fifo = folder.filePath(type == ScriptType::python ? "waits.py" : "waits.applescript");
        // Opening a FIFO for reading normally blocks until a writer appears, and none does here,
        // so code that simply opened the script would hang this test instead of failing it.
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        RecordingShell shell;
        EXPECT_THROW(ScriptType(type).execute(QUrl::fromLocalFile(fifo), {}, shell), ScriptTypeError);
        EXPECT_TRUE(shell.calls.isEmpty());
    }
}
