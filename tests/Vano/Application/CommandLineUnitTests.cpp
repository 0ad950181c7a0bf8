// The batch mode's parts in the process: the status lines' JSON, the progress text and the batch settings the
// preset and the iconik switch give.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <limits>

#include "Vano/Application/XQVanoCommandLine.h"
#include "Vano/Application/XQVanoStatusLines.h"
#include "tests/Vano/Application/PresetCodes.h"

// Checks the text and settings of the batch mode without running a batch. The status line tests
// parse each line back as JSON or compare it literally, and the progress test compares fixed
// texts. The settings test writes one small preset per codec, passes its path in through
// setInputs, and then reads the result of buildBatchSettings with the iconik switch off and on.
TEST(StatusLines, EveryValueStaysOneJSONStringOnOneLine) {
    const QString values[] = {
        QStringLiteral("plain"),
        QStringLiteral("quote \" backslash \\ tab \t"),
        QStringLiteral("line\nfeed\rreturn"),
        QString(QChar(0x01)) + QChar(0x1f) + QChar(0x7f) + QStringLiteral("\b\f"),
        QStringLiteral("séparé ✓ \u2028 \u2029"),
        QString(),
    };
    // The null QString passes too, because Qt compares null and empty strings as equal.
    for (const QString& value : values) {
        const QString line = Vano::statusLine(QStringLiteral("STATUS"), {{QStringLiteral("clip"), value}});
        ASSERT_TRUE(line.startsWith("STATUS: {") && line.endsWith("}\n")) << line.toStdString();
        // The one newline is the terminator, so "line\nfeed" must have its own newline escaped to
        // keep a reader that splits on lines in step.
        EXPECT_EQ(line.count(u'\n'), 1) << line.toStdString();
        QJsonParseError error{};
        // "STATUS: " is 8 characters, so mid(8) starts at the opening brace; the trailing newline
        // is whitespace to the JSON parser.
        const QJsonDocument document = QJsonDocument::fromJson(line.mid(8).toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        EXPECT_EQ(document.object()["clip"].toString(), value);
    }
}

TEST(StatusLines, FieldsKeepTheirOrderAndTheWarningSpacing) {
    EXPECT_EQ(Vano::statusLine(QStringLiteral("ERROR"), {{"clip", "a"}, {"errorDescription", "b"}}),
              "ERROR: {\"clip\": \"a\", \"errorDescription\": \"b\"}\n");
    // The third argument adds the space before the closing brace.
    EXPECT_EQ(Vano::statusLine(QStringLiteral("WARNING"), {{"clip", "a"}}, true), "WARNING: {\"clip\": \"a\" }\n");
}

TEST(CommandLineProgress, TextHasSixDecimalsAndIsNeverNaN) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0.000000"},
        {0.5, "0.500000"},
        {1, "1.000000"},
        {1.25, "1.000000"},
        {std::numeric_limits<double>::quiet_NaN(), "0.000000"},
        {std::numeric_limits<double>::infinity(), "0.000000"},
    };
    // 1.25 is held to 1, but infinity gives 0.000000 like NaN, so a non-finite value must not
    // simply be clamped to the upper limit.
    for (const Case& c : cases) EXPECT_EQ(XQVanoCommandLine::progressText(c.value), c.text) << c.value;
}

TEST(CommandLineSettings, TheIconikSwitchTurnsPassthroughAndMixdownIntoMultichannelAAC) {
    QTemporaryDir folder;
    struct Case {
        const char* name;
        qint64 presetCodec;
        qint64 codec;
        // Expected only with the switch on; with it off the mode is false for every codec.
        bool multichannelMode;
    };
    const Case cases[] = {
        {"passthrough", 0, fourCC("aac "), true},        {"mixdown", fourCC("aacm"), fourCC("aac "), true},
        {"aac", fourCC("aac "), fourCC("aac "), true},   {"pcm", fourCC("lpcm"), fourCC("lpcm"), false},
        {"none", fourCC("none"), fourCC("none"), false},
    };
    for (const Case& c : cases) {
        const QString path = folder.filePath(QString::fromLatin1(c.name) + ".vlpreset");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{"presetName", c.name},
                                             {"videosettings", QJsonObject{{"videocodec", fourCC("apco")}}},
                                             {"audiosettings", QJsonObject{{"audiocodec", c.presetCodec}}},
                                             {"fileNameTemplate", "{{sourcename}}"},
                                             {"fileTypeFormat", 0}})
                       .toJson());
        // Closing flushes the buffered JSON, so the preset is complete on disk before its path is
        // used.
        file.close();

        for (const bool iconik : {false, true}) {
            auto commandLine = std::make_shared<XQVanoCommandLine>();
            Vano::CommandLineInputs inputs;
            inputs.preset = path;
            inputs.destinationURL = QUrl::fromLocalFile(folder.path());
            inputs.enableIconikMultichannelAACMode = iconik;
            commandLine->setInputs(inputs);
            const XQVanoBatchSettingsPtr settings = commandLine->buildBatchSettings();
            ASSERT_TRUE(settings) << c.name;
            // -1 matches no codec in the table, so a missing codec fails even for passthrough,
            // whose codec is 0. With the switch on, "aacm" must become "aac ", while "lpcm" stays
            // as it is.
            EXPECT_EQ(settings->audiocodec().value_or(-1), iconik ? c.codec : c.presetCodec) << c.name;
            EXPECT_EQ(settings->enableIconikMultichannelAACMode(), iconik && c.multichannelMode) << c.name;
            EXPECT_EQ(settings->destinationFolderURL(), QUrl::fromLocalFile(folder.path()));
        }
    }
}
