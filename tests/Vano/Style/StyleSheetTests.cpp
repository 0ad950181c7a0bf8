// The style sheet's file: hexadecimal colours, the conversion of JSON values into the look table, and the
// merge of the overlay sheet.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "Vano/Style/XQColorFromHexString.h"
#include "Vano/Style/XQStyleController.h"
#include "Vano/Style/XQVanoUIParser.h"
#include "tests/Vano/Style/StyleTestSupport.h"

using StyleTests::describe;
using StyleTests::writeSheet;

TEST(HexColor, ReadsThreeSixAndEightDigitsOnly) {
    const struct {
        const char* text;
        QColor color;  // invalid: no colour
    } cases[] = {
        {"#227", QColor(0x22, 0x22, 0x77)},
        {"#228B22", QColor(0x22, 0x8B, 0x22)},
        {"#228b22", QColor(0x22, 0x8B, 0x22)},
        {"#80FF0000", QColor(0xFF, 0x00, 0x00, 0x80)},  // alpha first
        {"FF0000", QColor(0xFF, 0x00, 0x00)},
        {"#00000000", QColor(0, 0, 0, 0)},
        {"#red", QColor()},
        {"red", QColor()},
        {"#1234", QColor()},
        {"#123456789", QColor()},
        {"#123456789ABC", QColor()},
        {"#12345", QColor()},
        {"#", QColor()},
        {"", QColor()},
        {"##228B22", QColor()},
        {"# 228B22", QColor()},
        {"#228B2G", QColor()},
        {"#+28B22", QColor()},
        {"#clear", QColor()},  // the sheet's own word, not a hexadecimal colour
    };
    for (const auto& c : cases) {
        const QColor color = XQColorFromHexString(QString::fromLatin1(c.text));
        EXPECT_EQ(color.isValid(), c.color.isValid()) << c.text;
        if (c.color.isValid()) {
            EXPECT_EQ(color.rgba(), c.color.rgba()) << c.text;
        }
    }
}

TEST(StyleSheet, ConvertsEveryValueByItsKind) {
    QTemporaryDir folder;
    const QUrl sheet = writeSheet(QDir(folder.path()), QStringLiteral("uilayout.json"), R"({
        "A": {"k": "#clear", "n": 2, "s": "plain", "empty": "", "yes": true, "no": false, "bad": "#zz",
              "named": "#red", "list": [1, 2], "none": null, "hex": "#80FF0000", "noHash": "228B22",
              "nested": {"deep": {"c": "#228B22", "gone": []}, "fraction": 1.5}},
        "B": 7,
        "C": "#227",
        "D": [],
        "E": "#nope"
    })");
    const QString expected = QStringLiteral(
        "{A: {empty: \"\", hex: color(#80FF0000), k: color(#00000000), n: 2, "
        "nested: {deep: {c: color(#FF228B22)}, fraction: 1.5}, no: 0, noHash: \"228B22\", "
        "s: \"plain\", yes: 1}, B: 7, C: color(#FF222277)}");
    EXPECT_EQ(describe(XQVanoUIParser::parserJSONfileAtURL(sheet)), expected);
}

TEST(StyleSheet, UnreadableSheetsGiveAnEmptyTable) {
    QTemporaryDir folder;
    const QDir dir(folder.path());
    const struct {
        const char* what;
        QUrl url;
    } cases[] = {
        {"missing file", QUrl::fromLocalFile(dir.filePath(QStringLiteral("none.json")))},
        {"no URL", QUrl()},
        {"not a file URL", QUrl(QStringLiteral("https://example.com/uilayout.json"))},
        {"a folder", QUrl::fromLocalFile(folder.path())},
        {"empty file", writeSheet(dir, QStringLiteral("empty.json"), "")},
        {"invalid JSON", writeSheet(dir, QStringLiteral("invalid.json"), R"({"A": {"k": 1},)")},
        {"top-level array", writeSheet(dir, QStringLiteral("array.json"), R"([{"A": {"k": 1}}])")},
        {"top-level string", writeSheet(dir, QStringLiteral("string.json"), R"("#FF0000")")},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(XQVanoUIParser::parserJSONfileAtURL(c.url).isEmpty()) << c.what;
        // Every lookup misses and nothing stops.
        const XQStyleController style(c.url);
        EXPECT_FALSE(style.colorForSelectorObject(QStringLiteral("k"), QStringLiteral("A")).isValid()) << c.what;
        EXPECT_EQ(style.floatForSelectorObject(QStringLiteral("k"), QStringLiteral("A")), 0.0f) << c.what;
    }
}

TEST(StyleSheet, OverlayMergesOneLevelDeep) {
    QTemporaryDir folder;
    const QDir dir(folder.path());
    const QVariantMap base = XQVanoUIParser::parserJSONfileAtURL(writeSheet(
        dir, QStringLiteral("base.json"), R"({"A": {"x": 1, "y": 2, "n": {"p": 1, "q": 2}}, "C": {"c": "#227"}})"));
    const QString baseText = describe(base);

    const struct {
        const char* overlay;
        const char* merged;
    } cases[] = {
        // Keys of the overlay replace the base's, the others stay; a nested table is replaced whole.
        {R"({"A": {"y": 3, "z": 4, "n": {"p": 5}}, "B": {"w": 5}})",
         "{A: {n: {p: 5}, x: 1, y: 3, z: 4}, B: {w: 5}, C: {c: color(#FF222277)}}"},
        // A class that is no table changes nothing over a base that has it, and is added where it has not.
        {R"({"A": 7, "D": 7})", "{A: {n: {p: 1, q: 2}, x: 1, y: 2}, C: {c: color(#FF222277)}, D: 7}"},
        // No overlay can remove a key; an unreadable colour adds nothing.
        {R"({"C": {"c": "#zz", "d": "#clear"}})",
         "{A: {n: {p: 1, q: 2}, x: 1, y: 2}, C: {c: color(#FF222277), "
         "d: color(#00000000)}}"},
        {"not JSON", "{A: {n: {p: 1, q: 2}, x: 1, y: 2}, C: {c: color(#FF222277)}}"},
        {"[1, 2]", "{A: {n: {p: 1, q: 2}, x: 1, y: 2}, C: {c: color(#FF222277)}}"},
    };
    for (const auto& c : cases) {
        const QUrl overlay = writeSheet(dir, QStringLiteral("overlay.json"), c.overlay);
        EXPECT_EQ(describe(XQVanoUIParser::overloadDictionaryWithJSONfileAtURL(base, overlay)),
                  QString::fromLatin1(c.merged))
            << c.overlay;
    }
    // A missing overlay leaves the base, and the base passed in never changes.
    EXPECT_EQ(describe(XQVanoUIParser::overloadDictionaryWithJSONfileAtURL(
                  base, QUrl::fromLocalFile(dir.filePath(QStringLiteral("none.json"))))),
              baseText);
    EXPECT_EQ(describe(base), baseText);

    // A base class that is no table takes the overlay's keys alone.
    const QVariantMap numberBase{{QStringLiteral("A"), 7.0}};
    EXPECT_EQ(describe(XQVanoUIParser::overloadDictionaryWithJSONfileAtURL(
                  numberBase, writeSheet(dir, QStringLiteral("keys.json"), R"({"A": {"k": 1}})"))),
              QStringLiteral("{A: {k: 1}}"));

    // The controller reads the overlay over the base, once, on its first lookup.
    const XQStyleController style(writeSheet(dir, QStringLiteral("uilayout.json"), R"({"A": {"x": 1, "y": 2}})"),
                                  writeSheet(dir, QStringLiteral("uilayout_yosemite.json"), R"({"A": {"y": 3}})"));
    EXPECT_EQ(style.floatForSelectorObject(QStringLiteral("x"), QStringLiteral("A")), 1.0f);
    EXPECT_EQ(style.floatForSelectorObject(QStringLiteral("y"), QStringLiteral("A")), 3.0f);
}

TEST(StyleSheet, OverlayIsReadOnlyAboveFrameworkVersion1265) {
    const std::pair<double, bool> cases[] = {
        {1038, false}, {1265, false}, {1265.1, false}, {1265.99, false}, {1266, true}, {1348.17, true}, {2299, true},
    };
    for (const auto& [version, reads] : cases)
        EXPECT_EQ(XQStyleController::readsOverlayAtFrameworkVersion(version), reads) << version;
}
