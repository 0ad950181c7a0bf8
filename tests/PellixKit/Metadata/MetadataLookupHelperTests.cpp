/*
 * Feeds lookup tables written in JSON to the helper and checks its answers, its behaviour on
 * broken input and the table that ships with the kit. The fixture writes a table into a temporary
 * directory, the access struct loads it past the bundle, and the capturing loader keeps what was
 * printed meanwhile. Queries fold letter case in the helper, whereas the row type decodes and
 * encodes text as it stands, so the two are tested apart on the same rows.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

#include "PellixKit/Metadata/DecodingError.h"
#include "PellixKit/Metadata/MetadataLookupHelper.h"
#include "Platform/JSONEncoder.h"
#include "tests/support/TestSupport.h"

namespace PellixKit {
// Loads a table from any file, bypassing the bundle, so tests can hand the helper broken tables.
struct MetadataLookupHelperTestAccess {
    // Plain new keeps the construction inside this struct; std::make_shared would move it into
    // library code, which a friend declaration naming this struct does not cover.
    static std::shared_ptr<MetadataLookupHelper> load(const QUrl& resource) {
        return std::shared_ptr<MetadataLookupHelper>(new MetadataLookupHelper(resource));
    }
};
}  // namespace PellixKit

using namespace PellixKit;

namespace {

// A helper together with whatever was printed while it was being built.
struct Loaded {
    std::shared_ptr<MetadataLookupHelper> helper;
    std::string standardError;
    std::string standardOutput;
};

Loaded loadCapturing(const QUrl& resource) {
    // Both captures start before the load, since the messages are written during construction.
    // GoogleTest allows one capture per stream at a time, so both are ended here before a test can
    // load again.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    Loaded loaded;
    loaded.helper = MetadataLookupHelperTestAccess::load(resource);
    loaded.standardOutput = testing::internal::GetCapturedStdout();
    loaded.standardError = testing::internal::GetCapturedStderr();
    return loaded;
}

// Makes comparisons independent of list order. It also hides duplicates, so a test that cares
// about them must check the list's size as well.
QSet<QString> asSet(const QStringList& list) { return QSet<QString>(list.begin(), list.end()); }

// The temporary directory lives as long as one test, and the tables written into it go with it.
class LookupTable : public testing::Test {
protected:
    QUrl table(const QByteArray& json) {
        // The counter gives every table its own file, table1, table2 and so on, so several tables
        // of one test can be loaded later in any order. The local QFile closes on return, so the
        // caller receives the address of a finished file.
        const QString path = dir_.filePath(QStringLiteral("table%1.metadatalookup").arg(++count_));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
        return QUrl::fromLocalFile(path);
    }

    QTemporaryDir dir_;
    int count_ = 0;
};

// The first two rows are the same key apart from letter case but disagree on display string, type,
// read-only and hidden, which shows which row an answer came from. The key "reel" has no common
// key, while "tape" has "reel" as its common key, which shows what a query matches on. The "note"
// member is not part of a row and has to be tolerated.
const QByteArray kRows = R"json([
  {"key": "Camera.ISO", "keyspace": "Camera", "commonKey": "ISO", "category": "Exposure",
   "displayString": "EI/ISO (ASA)", "readOnly": false, "type": "Int", "hidden": false, "note": "ignored"},
  {"key": "camera.iso", "keyspace": "camera", "commonKey": "iso", "category": "exposure",
   "displayString": "Later row", "readOnly": true, "type": "string", "hidden": true},
  {"key": "clip.iso", "keyspace": "Clip", "commonKey": "iso", "readOnly": true, "type": "int", "hidden": false},
  {"key": "reel", "keyspace": "common", "readOnly": false, "type": "string", "hidden": true},
  {"key": "tape", "keyspace": "common", "commonKey": "reel", "category": "Production", "readOnly": false,
   "type": "string", "hidden": false},
  {"key": "scene", "keyspace": "common", "commonKey": "scene", "category": "production",
   "displayString": "Scene", "readOnly": false, "type": "string", "hidden": true},
  {"key": "ÉCLAIR", "keyspace": "common", "displayString": "Éclair", "readOnly": false, "type": "string", "hidden": false}
])json";

}  // namespace

TEST_F(LookupTable, QueriesIgnoreLetterCaseAndStopAtTheFirstRow) {
    const Loaded loaded = loadCapturing(table(kRows));
    EXPECT_EQ(loaded.standardError, "");
    const MetadataLookupHelper& lookup = *loaded.helper;

    EXPECT_EQ(lookup.displayString("CAMERA.iso"), QStringLiteral("EI/ISO (ASA)")) << "the file's letter case";
    EXPECT_EQ(lookup.displayString("reel"), std::nullopt) << "first row lacks it; later rows are not searched";
    EXPECT_EQ(lookup.displayString(QString::fromUtf8("e\u0301clair")), QStringLiteral("Éclair"))
        << "lower-cased and canonically compared";
    EXPECT_EQ(lookup.displayString("unknown"), std::nullopt);
    // Common keys, types and categories come back in lower case, unlike display strings: "ISO" is
    // returned as "iso" and "Int" as "int".
    EXPECT_EQ(lookup.commonKey("Camera.Iso"), QStringLiteral("iso"));
    EXPECT_EQ(lookup.commonKey("reel"), std::nullopt);
    EXPECT_EQ(lookup.type("CAMERA.ISO"), QStringLiteral("int"));
    // A category is found through the common key. The row with key "reel" has none, so the "tape"
    // row answers and its "Production" is lowered.
    EXPECT_EQ(lookup.category("REEL"), QStringLiteral("production")) << "rows without a common key are skipped";

    EXPECT_TRUE(lookup.isHiddenKey("Scene"));
    EXPECT_FALSE(lookup.isHiddenKey("iso")) << "the first row with that common key is not hidden";
    // The row with common key "reel" is "tape", which is visible; the hidden row merely has "reel"
    // as its key.
    EXPECT_FALSE(lookup.isHiddenKey("reel")) << "matches on the common key, not on a hidden row's key";
    EXPECT_FALSE(lookup.isHiddenKey("nothing"));
}

TEST_F(LookupTable, ListsHoldEachTextOnceAndFilterReadOnly) {
    const Loaded loaded = loadCapturing(table(kRows));
    const MetadataLookupHelper& lookup = *loaded.helper;

    EXPECT_EQ(asSet(lookup.allCategories()), (QSet<QString>{"exposure", "production"}));
    // The set comparison above would accept repeats, so the size shows that "Exposure" and
    // "exposure" became one entry.
    EXPECT_EQ(lookup.allCategories().size(), 2);
    EXPECT_EQ(asSet(lookup.allCommonKeys()), (QSet<QString>{"iso", "reel", "scene"}));
    EXPECT_EQ(asSet(lookup.commonKeys("PRODUCTION")), (QSet<QString>{"reel", "scene"}));
    // Three rows share this common key, but "Camera" and "camera" fold into one key space.
    EXPECT_EQ(asSet(lookup.keyspaces("Iso")), (QSet<QString>{"camera", "clip"}));

    // The last argument says whether read-only rows count. Of the two camera rows the second is
    // read-only, so the first alone supplies the key; with true both match and still give one
    // entry.
    EXPECT_EQ(lookup.keys("iso", "camera", false), QStringList{"camera.iso"}) << "read-only row left out";
    EXPECT_EQ(lookup.keys("ISO", "Camera", true), QStringList{"camera.iso"}) << "two rows, one key";
    EXPECT_EQ(lookup.keys("iso", "clip", false), QStringList{});
    EXPECT_EQ(lookup.keys("iso", "clip", true), QStringList{"clip.iso"});
    EXPECT_TRUE(lookup.commonKeys("none").isEmpty());
}

TEST_F(LookupTable, MissingOrMalformedTableIsEmptyAfterOneLineOnStandardError) {
    struct Case {
        const char* name;
        QUrl resource;
        const char* expectedStart;
    };
    // The first two cases fail before there is anything to decode and print a fixed line; the
    // others reach the decoder, whose line goes on with a detail after the colon.
    const Case cases[] = {
        {"no resource", QUrl(), "Error loading metadatalookup JSON\n"},
        {"unreadable", QUrl::fromLocalFile(dir_.filePath("absent.metadatalookup")),
         "Error loading metadatalookup JSON\n"},
        {"object instead of array", table(R"({"key": "reel"})"), "Error decoding metadatalookup JSON: "},
        {"not JSON", table("[{"), "Error decoding metadatalookup JSON: "},
        {"row without hidden", table(R"([{"key":"a","keyspace":"b","readOnly":true,"type":"t","hidden":false},
                                         {"key":"c","keyspace":"d","readOnly":true,"type":"t"}])"),
         "Error decoding metadatalookup JSON: "},
        {"wrong member type", table(R"([{"key":"a","keyspace":"b","readOnly":"yes","type":"t","hidden":false}])"),
         "Error decoding metadatalookup JSON: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded loaded = loadCapturing(c.resource);
        EXPECT_EQ(loaded.standardOutput, "") << "standard output belongs to the command line";
        // Searching backwards from position 0 can match at the very start alone, so this is a
        // prefix test.
        EXPECT_EQ(loaded.standardError.rfind(c.expectedStart, 0), 0u) << loaded.standardError;
        EXPECT_EQ(std::count(loaded.standardError.begin(), loaded.standardError.end(), '\n'), 1);
        // The helper exists even after a failed load and answers as if nothing matched, so callers
        // need no separate error path.
        EXPECT_TRUE(loaded.helper->allCommonKeys().isEmpty());
        EXPECT_EQ(loaded.helper->commonKey("reel"), std::nullopt);
        EXPECT_FALSE(loaded.helper->isHiddenKey("reel"));
    }
    // Index 4 is the row without "hidden"; a case inserted before it would shift the index.
    const Loaded hidden = loadCapturing(cases[4].resource);
    EXPECT_NE(hidden.standardError.find("hidden"), std::string::npos) << "the line says what is wrong";
}

// The shipped table, found through the kit's resource bundle as the program finds it.
TEST(ShippedLookupTable, NamesTheKeysTheSystemUses) {
    // The table is read inside shared(), so the capture has to be in place before that call.
    testing::internal::CaptureStderr();
    const auto lookup = MetadataLookupHelper::shared();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "resources: " << TestSupport::resourcesDir().toStdString();

    for (const char* key :
         {"sourcename", "timecode", "reel", "rotation", "creationDate", "modificationDate", "outputDimensions",
          "autoincrement", "file.creationDate", "file.modificationDate", "file.sourceName"}) {
        EXPECT_TRUE(lookup->displayString(key).has_value()) << key;
    }
    // The common keys the ALE log's columns are filled from, spelled as that writer spells them.
    const QSet<QString> common = asSet(lookup->allCommonKeys());
    for (const char* key : {"camera",
                            "videocodec",
                            "colorspace",
                            "iso",
                            "iso_custom",
                            "fstop",
                            "focusLength",
                            "FocusDistance",
                            "lensModel",
                            "nativeISO",
                            "reel",
                            "scene",
                            "SensorFps",
                            "shutterSpeed",
                            "sourcevideocodec",
                            "sourceresolution",
                            "tstop",
                            "take",
                            "whiteBalanceValue",
                            "whiteBalanceMode"}) {
        // The listed common keys are in lower case, so the writer's spelling is lowered for the
        // set. The display string query below takes the spelling as it is, because the helper
        // folds it.
        EXPECT_TRUE(common.contains(QString::fromLatin1(key).toLower())) << key;
        EXPECT_TRUE(lookup->displayString(key).has_value()) << key;
    }
    EXPECT_EQ(lookup->displayString("SENSORFPS"), QStringLiteral("Sensor FPS"));

    // Every call reads the table afresh: two helpers, same answers.
    EXPECT_NE(MetadataLookupHelper::shared(), lookup);
}

// The one row format of every lookup table: rows read as written (no lower-casing, that is the helper's
// rule), written back under the same member names, and read again unchanged.
TEST(MetadataLookupItem, TableRowsReadAsWrittenAndRoundTrip) {
    // Row 0 keeps its capitals, which the helper's answers above have lost, and a member left out
    // of the JSON is read as an absent optional, not as an empty text.
    const std::vector<MetadataLookupItem> rows = MetadataLookupItem::decodeTable(kRows);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0].key, QStringLiteral("Camera.ISO"));
    EXPECT_EQ(rows[0].category, QStringLiteral("Exposure"));
    EXPECT_EQ(rows[0].type, QStringLiteral("Int"));
    EXPECT_EQ(rows[2].displayString, std::nullopt);
    EXPECT_EQ(rows[2].category, std::nullopt);
    EXPECT_EQ(rows[3].commonKey, std::nullopt);

    Platform::JSONValue::Array written;
    for (const MetadataLookupItem& row : rows) written.push_back(row.toJSON());
    const QByteArray text = Platform::encodePrettyJSON(Platform::JSONValue(written));
    // No text in the rows contains "null", so a match could only come from an absent field written
    // out.
    EXPECT_FALSE(text.contains("null")) << "a missing field stays missing";
    // The ignored "note" does not disturb this comparison, since it was dropped in the first
    // reading.
    EXPECT_EQ(MetadataLookupItem::decodeTable(text), rows);

    // The row type throws where the helper prints a line and carries on with an empty table.
    EXPECT_THROW(MetadataLookupItem::decodeTable(R"([{"key":"a","keyspace":"b","readOnly":true,"type":"t"}])"),
                 DecodingError);
}
