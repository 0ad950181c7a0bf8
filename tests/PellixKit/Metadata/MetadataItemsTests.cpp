/*
 * Pins down how metadata values compare and convert, how an ordered collection is searched and
 * transformed, and which facts are read from a file on disk. Values are wrapped in items, items
 * are gathered into a collection, and the file reader returns the same collection type, so its
 * results go through the same accessors. The collection tests share one five-item sample whose
 * integers 1 to 5 identify the items, so an expected list of numbers states both which items came
 * back and in what order.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "PellixKit/Metadata/PLXMetadataCollection.h"

using namespace PellixKit;
using Value = PLXMetadataItem::MetadataType;

TEST(PLXMetadataItem, ValueEquality) {
    const QDateTime utcNoon(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    // The offset is 7200 seconds, so this reads 14:00 on the clock while naming the same instant;
    // a comparison of clock fields would tell the two apart.
    const QDateTime sameInstantElsewhere = utcNoon.toTimeZone(QTimeZone(3600 * 2));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Value a;
        Value b;
        bool equal;
    };
    // Kind and content both count: 1/24 and 2/48 are one time in two spellings, while integer 1
    // and double 1.0 stay different because their kinds differ. NaN follows the floating-point
    // rule and is unequal even to itself.
    const Case cases[] = {
        {"1/24 s equals 2/48 s", Value::time(PLXTime(1, 24)), Value::time(PLXTime(2, 48)), true},
        {"1/24 s differs from 1/25 s", Value::time(PLXTime(1, 24)), Value::time(PLXTime(1, 25)), false},
        {"valid time is not +inf", Value::time(PLXTime(1, 24)), Value::time(PLXTime::positiveInfinity()), false},
        {"valid time is not -inf", Value::time(PLXTime(1, 24)), Value::time(PLXTime::negativeInfinity()), false},
        {"valid time is not invalid", Value::time(PLXTime(0, 24)), Value::time(PLXTime::invalid()), false},
        {"+inf equals +inf", Value::time(PLXTime::positiveInfinity()), Value::time(PLXTime::positiveInfinity()), true},
        {"invalid equals invalid", Value::time(PLXTime::invalid()), Value::time(PLXTime::invalid()), true},
        {"+inf is not -inf", Value::time(PLXTime::positiveInfinity()), Value::time(PLXTime::negativeInfinity()), false},
        {"int 1 is not double 1.0", Value::int_(1), Value::double_(1.0), false},
        {"int 1 is not float 1", Value::int_(1), Value::float_(1.0f), false},
        {"NaN is not NaN", Value::double_(nan), Value::double_(nan), false},
        {"dates compare as instants", Value::timedate(utcNoon), Value::timedate(sameInstantElsewhere), true},
        {"canonically equal texts", Value::string(QString::fromUtf8("e\u0301")),
         Value::string(QString::fromUtf8("\u00e9")), true},
        {"texts are case-sensitive", Value::string("Reel"), Value::string("reel"), false},
        {"timecodes agree in all fields", Value::timecode(PLXTimecode(10, false, 1, 25)),
         Value::timecode(PLXTimecode(10, true, 1, 25)), false},
        {"arrays need the same element type", Value::array(PLXMetadataItem::ArrayType::uint8, "ab"),
         Value::array(PLXMetadataItem::ArrayType::int16, "ab"), false},
        {"arrays need the same bytes", Value::array(PLXMetadataItem::ArrayType::uint8, "ab"),
         Value::array(PLXMetadataItem::ArrayType::uint8, "ab"), true},
        {"image equals image", Value::image(), Value::image(), true},
        {"empty is not unknown", Value::empty(), Value::unknown(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.name;

    // The two items differ in nothing but the display name, so the inequality can come from that
    // field alone.
    PLXMetadataItem withName("k", "space", Value::int_(1));
    withName.displayName = "K";
    EXPECT_NE(withName, PLXMetadataItem("k", "space", Value::int_(1))) << "an absent display name equals only absent";
    // An absent key space and an empty one are different states and must not be merged.
    EXPECT_NE(PLXMetadataItem("k", std::nullopt, Value::int_(1)), PLXMetadataItem("k", "", Value::int_(1)));
}

TEST(PLXMetadataItem, TypedAccessorsConvertOnlyWhatTheyPromise) {
    // An integer is the one kind here that answers to two accessors: 3 is given as an integer and
    // as 3.0f, but it is not formatted as text.
    const PLXMetadataItem three("n", std::nullopt, Value::int_(3));
    EXPECT_EQ(three.valueAsInt(), 3);
    EXPECT_EQ(three.valueAsFloat(), 3.0f);
    EXPECT_EQ(three.valueAsString(), std::nullopt);

    // 2.5 would fit a float exactly, yet a double is still refused: the kind decides, not the
    // number.
    EXPECT_EQ(PLXMetadataItem("d", std::nullopt, Value::double_(2.5)).valueAsFloat(), std::nullopt);
    EXPECT_EQ(PLXMetadataItem("f", std::nullopt, Value::float_(2.5f)).valueAsFloat(), 2.5f);
    // Text that looks like a number is not parsed.
    EXPECT_EQ(PLXMetadataItem("s", std::nullopt, Value::string("7")).valueAsFloat(), std::nullopt);
    EXPECT_EQ(PLXMetadataItem("s", std::nullopt, Value::string("7")).valueAsInt(), std::nullopt);
    EXPECT_EQ(PLXMetadataItem("tc", std::nullopt, Value::timecode(PLXTimecode(0, false, 1, 25))).valueAsString(),
              std::nullopt);
    EXPECT_EQ(PLXMetadataItem("t", std::nullopt, Value::timedate(QDateTime::currentDateTime())).valueAsString(),
              std::nullopt);
}

TEST(PLXMetadataItem, CreateWithRawValue) {
    struct Case {
        QVariant raw;
        Value expected;
    };
    // The type stored in the variant picks the kind: true becomes a boolean rather than the
    // integer 1, and 1.5f stays a float while 1.5 stays a double. The cast to qint64 comes before
    // the shift because 1 << 40 does not fit a 32-bit int. A date becomes unknown here, although
    // values do have a date kind.
    const Case cases[] = {
        {QVariant(42), Value::int_(42)},
        {QVariant(qint64(1) << 40), Value::int_(qint64(1) << 40)},
        {QVariant(1.5f), Value::float_(1.5f)},
        {QVariant(1.5), Value::double_(1.5)},
        {QVariant(QStringLiteral("text")), Value::string("text")},
        {QVariant(true), Value::boolean(true)},
        {QVariant(QDateTime::currentDateTime()), Value::unknown()},
        {QVariant(), Value::unknown()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Value::createWithRawValue(c.raw), c.expected) << c.raw.typeName();
    }
}

namespace {

// Builds an integer item whose value serves as its identity in the tests below.
PLXMetadataItem item(const char* key, std::optional<QString> keySpace, qint64 value,
                     std::optional<QString> masterKey = std::nullopt) {
    PLXMetadataItem result(key, std::move(keySpace), Value::int_(value));
    result.masterKey = std::move(masterKey);
    return result;
}

// The overlaps are deliberate. Items 1 and 3 share the key "reel", items 1, 2 and 5 share the
// master key "reel", item 3 has no master key, item 1 has no key space, and items 2, 4 and 5 are
// in "camera". Changing a row shifts the expected numbers in several tests.
PLXMetadataCollection sample() {
    PLXMetadataCollection collection;
    collection.addItem(item("reel", std::nullopt, 1, "reel"));
    collection.addItem(item("camera.reel", "camera", 2, "reel"));
    collection.addItem(item("reel", "file", 3));
    collection.addItem(item("scene", "camera", 4, "scene"));
    collection.addItem(item("camera.tape", "camera", 5, "reel"));
    return collection;
}

}  // namespace

TEST(PLXMetadataCollection, LookupsReturnFirstMatchInOrder) {
    const PLXMetadataCollection collection = sample();
    EXPECT_EQ(collection.findItem("reel")->valueAsInt(), 1) << "the first item added wins";
    EXPECT_EQ(collection.findItem("reel", "file")->valueAsInt(), 3) << "an item without key space never matches";
    EXPECT_EQ(collection.findItem("Reel"), std::nullopt) << "case-sensitive";
    EXPECT_EQ(collection.findItem("nothing"), std::nullopt);

    std::vector<qint64> reels;
    // This search goes by master key, not by key: item 3 has the key "reel" but no master key and
    // is left out, while 2 and 5 come in under other keys.
    for (const PLXMetadataItem& found : collection.findItems("reel")) reels.push_back(*found.valueAsInt());
    EXPECT_EQ(reels, (std::vector<qint64>{1, 2, 5}));
    EXPECT_TRUE(collection.findItems("take").empty());

    PLXMetadataCollection combined = sample();
    combined.appendCollection(sample());
    // Appending does not merge duplicates: 5 + 5 gives 10, and index 5 is the first item of the
    // appended half.
    EXPECT_EQ(combined.metadataItems.size(), 10u);
    EXPECT_EQ(combined.metadataItems[5], sample().metadataItems[0]);
}

TEST(PLXMetadataCollection, TransformsKeepOrderAndStopAtFirstFailure) {
    const PLXMetadataCollection collection = sample();
    // The callback's return type shapes the result: texts come back as a plain vector, items as a
    // new collection.
    const std::vector<QString> keys = collection.map([](const PLXMetadataItem& i) { return i.key; });
    EXPECT_EQ(keys, (std::vector<QString>{"reel", "camera.reel", "reel", "scene", "camera.tape"}));

    // The item is taken by value, so doubling it leaves the source collection as it was; the last
    // one goes from 5 to 10.
    const PLXMetadataCollection doubled = collection.map([](PLXMetadataItem i) {
        i.value = Value::int_(*i.valueAsInt() * 2);
        return i;
    });
    EXPECT_EQ(doubled.metadataItems.back().valueAsInt(), 10);

    // An empty optional drops the item, and what remains keeps its order.
    const std::vector<qint64> odd = collection.compactMap([](const PLXMetadataItem& i) {
        return *i.valueAsInt() % 2 ? std::optional<qint64>(*i.valueAsInt()) : std::nullopt;
    });
    EXPECT_EQ(odd, (std::vector<qint64>{1, 3, 5}));
    const PLXMetadataCollection inCamera = collection.compactMap([](const PLXMetadataItem& i) {
        return i.keySpace == QStringLiteral("camera") ? std::optional(i) : std::nullopt;
    });
    EXPECT_EQ(inCamera.metadataItems.size(), 3u);
    EXPECT_EQ(collection.filter([](const PLXMetadataItem& i) { return i.masterKey.has_value(); }).size(), 4u);
    // Item 1 has no key space, so the search moves on to item 2.
    EXPECT_EQ(collection.first([](const PLXMetadataItem& i) { return i.keySpace.has_value(); })->key, "camera.reel");

    int visited = 0;
    // The exception leaves forEach unchanged. Item 1 has the key "reel" but no key space and
    // passes; item 3 has both and throws, so the count stops at 3 of 5.
    EXPECT_THROW(collection.forEach([&](const PLXMetadataItem& i) {
        ++visited;
        if (i.key == "reel" && i.keySpace) throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(visited, 3);
    EXPECT_THROW(collection.map([](const PLXMetadataItem& i) -> int {
        if (i.key == "scene") throw std::runtime_error("no");
        return 0;
    }),
                 std::runtime_error);
}

TEST(PLXFileMetadataReader, FileFactsInOrder) {
    QTemporaryDir dir;
    // A missing file gives an empty collection, not an error.
    EXPECT_TRUE(PLXFileMetadataReader::getMetadataFromURL(QUrl::fromLocalFile(dir.filePath("missing.mov")))
                    .metadataItems.empty());

    const QString path = dir.filePath("A001C003.mov");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    // Closing flushes the byte, so the file is complete before the reader looks at it.
    file.close();

    const auto items = PLXFileMetadataReader::getMetadataFromURL(QUrl::fromLocalFile(path)).metadataItems;
    std::vector<QString> keys;
    for (const PLXMetadataItem& i : items) {
        keys.push_back(i.key);
        EXPECT_EQ(i.keySpace, QStringLiteral("file"));
        EXPECT_FALSE(i.displayName || i.masterKey);
    }
    // Not every file system keeps a creation time; when it does, it comes first.
    std::vector<QString> expected{"file.modificationDate", "file.sourceName"};
    if (QFileInfo(path).birthTime().isValid()) expected.insert(expected.begin(), "file.creationDate");
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(items.back().valueAsString(), QStringLiteral("A001C003.mov"));
    // Counting from the end finds the modification date whether the list has two entries or three.
    EXPECT_EQ(items[items.size() - 2].value.kind(), Value::Kind::timedate);

    ASSERT_TRUE(QDir(dir.path()).mkdir("CLIPS"));
    // The part after the last slash is empty here, so the name has to come from the folder before
    // it.
    const auto folder = PLXFileMetadataReader::getMetadataFromURL(QUrl::fromLocalFile(dir.filePath("CLIPS/")));
    EXPECT_EQ(folder.findItem("file.sourceName")->valueAsString(), QStringLiteral("CLIPS")) << "folder URL ends in /";
}
