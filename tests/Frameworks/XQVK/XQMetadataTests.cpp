// The metadata model: collections by common key, conflicts and overrides, best values per key space,
// copies, clean-up, change notification, the key table and the value formatters.
#include <gtest/gtest.h>

#include <QXmlStreamWriter>
#include <map>

#include "Frameworks/XQVK/XQMetadata.h"
#include "Frameworks/XQVK/XQMetadataFormatters.h"
#include "Frameworks/XQVK/XQMetadataLookupHelper.h"
#include "Frameworks/XQVK/XQVKTimeCodeDescription.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "PellixKit/Metadata/MetadataLookupHelper.h"

namespace {

// Shorthand for a string item. Only the key and key space are given; the item works out its common
// key itself.
XQMetadataItemPtr text(const QString& key, const QString& keySpace, const QString& value) {
    return std::make_shared<XQMetadataItemString>(key, keySpace, value);
}

// Keeps one entry per call, repeats included and in order, so a test can count notifications as
// well as name them.
struct RecordingDelegate : XQMetadataContainerDelegate {
    QStringList keys;
    void containerHasMutatedKey(XQMetadataContainer*, const QString& commonKey) override { keys << commonKey; }
};

}  // namespace

TEST(MetadataContainer, CollectsItemsByCommonKeyAndResolvesConflicts) {
    auto container = XQMetadataContainer::container();
    // The first two items have different keys in different key spaces but share the common key
    // "reel", so three items make two collections.
    container->addValue(text("reel", "tmcd", "A001"));
    container->addValue(text("com.vuvezezovuzu.vellorin.reel", "mdta", "A002"));
    container->addValue(text("sourcename", "file", "clip"));

    ASSERT_EQ(container->metadataCollections().size(), 2u);
    auto reel = container->getCollectionForCommonKey("REEL");  // common keys ignore case
    ASSERT_TRUE(reel);
    EXPECT_EQ(reel->metadataItems().size(), 2u);
    // A001 and A002 differ, which is the conflict. Until an override is chosen the collection
    // still answers, here with the tmcd item, which was also added first.
    EXPECT_TRUE(reel->inConflict());
    EXPECT_FALSE(reel->isConflictResolved());
    EXPECT_EQ(reel->metadataValue().toString(), "A001");
    // Naming a key space bypasses the collection's own choice, A001. A key space without an item
    // gives null, not a value from another one.
    EXPECT_EQ(container->getBestValueForCommonKeyInKeyspace("reel", "mdta")->valueAsString(), "A002");
    EXPECT_EQ(container->getBestValueForCommonKeyInKeyspace("reel", "udta"), nullptr);

    // The override names an item by its full key, not by key space, and is matched without regard
    // to case. From here both the collection and a lookup without a key space answer A002.
    reel->setOverrideKey(QStringLiteral("COM.vuvezezovuzu.vellorin.reel"));
    EXPECT_TRUE(reel->isConflictResolved());
    EXPECT_EQ(reel->metadataValue().toString(), "A002");
    EXPECT_EQ(container->getBestValueForCommonKeyInKeyspace("reel")->valueAsString(), "A002");
    // An override outside the asked key space does not answer for it.
    EXPECT_EQ(container->getBestValueForCommonKeyInKeyspace("reel", "tmcd")->valueAsString(), "A001");

    // clearKey drops a single item, and with one value left there is nothing to conflict.
    // clearCommonKey then removes the collection itself, so looking it up gives null.
    reel->clearKey("reel");
    EXPECT_FALSE(reel->inConflict());
    EXPECT_EQ(reel->itemForKey("reel"), nullptr);
    container->clearCommonKey("reel");
    EXPECT_EQ(container->getCollectionForCommonKey("reel"), nullptr);
}

TEST(MetadataContainer, CopiesDeeplyAndDropsEmptyEntries) {
    auto container = XQMetadataContainer::container();
    // 90000 frames at 25 per second is one hour. The test keeps its own pointer to the timecode,
    // so it can see whether a change made through the copy reaches the original.
    auto timecode = std::make_shared<XQVKTimeCodeDescription>(90000, kXQVKFrameRate25);
    container->addValue(std::make_shared<XQMetadataItemTimecode>("timecode", "tmcd", QVariant::fromValue(timecode)));
    // Two kinds of empty entry, an empty string and a number item holding an invalid QVariant;
    // both have to go in the clean-up below.
    container->addValue(text("scene", "mdta", ""));
    container->addValue(std::make_shared<XQMetadataItemNumber>("rotation", "vide", QVariant()));
    auto hidden = container->getCollectionForCommonKey("timecode");
    hidden->setHidden(true);

    auto copy = container->copy();
    // The variant holds a shared pointer, so setFrameCount changes the timecode object itself.
    // Were only the pointer copied, the original would now read 1 instead of 90000.
    copy->getBestValueForCommonKeyInKeyspace("timecode")
        ->metadataValue()
        .value<XQVKTimeCodeDescriptionPtr>()
        ->setFrameCount(1);
    EXPECT_EQ(timecode->frameCount(), 90000);  // the copy's timecode is its own
    EXPECT_TRUE(copy->getCollectionForCommonKey("timecode")->hidden());
    // Three collections less the hidden timecode leave two. The empty ones still count here, so
    // this has to be checked before they are removed.
    EXPECT_TRUE(copy->displayCollections().size() == 2);

    // Being hidden does not make an entry empty: the timecode collection stays, while scene and
    // rotation go.
    copy->removeEmptyEntries();
    ASSERT_EQ(copy->metadataCollections().size(), 1u);
    EXPECT_EQ(copy->metadataCollections().front()->commonKey(), "timecode");
    EXPECT_EQ(container->metadataCollections().size(), 3u);  // the original keeps its entries
    // Items point back to their collection, and a copied item must point into the copy, not to the
    // collection it was copied from.
    EXPECT_EQ(copy->getBestValueForCommonKeyInKeyspace("timecode")->parentCollection(),
              copy->getCollectionForCommonKey("timecode"));
}

TEST(MetadataContainer, TellsTheDelegateAboutWatchedKeysOnly) {
    auto container = XQMetadataContainer::container();
    RecordingDelegate delegate;
    // The delegate is told about the listed keys only, whereas the observer below has no list and
    // hears of every change.
    container->setDelegate(&delegate, {"rotation", "timecode", "reel"});
    QStringList observed;
    const int token = container->addObserver([&](const QString& key) { observed << key; });

    container->addValue(text("reel", "tmcd", "A001"));
    container->addValue(text("scene", "mdta", "12"));
    auto item = container->getBestValueForCommonKeyInKeyspace("reel");
    // The change is made on the item, not through the container, so the notice has to travel up
    // from the item to the container that holds it.
    item->setMetadataValue(QStringLiteral("B002"));
    container->getCollectionForCommonKey("reel")->setOverrideKey(QStringLiteral("reel"));
    container->clearCommonKey("reel");
    // Adding reel, changing its value, overriding it and clearing it make four notices. Adding
    // scene is the fifth, which only the observer gets.
    EXPECT_EQ(delegate.keys, QStringList({"reel", "reel", "reel", "reel"}));
    EXPECT_EQ(observed.size(), 5);

    // The container was handed a pointer to one local and a lambda that refers to another, so both
    // are taken out before those locals go. Adding a watched key afterwards must leave both counts
    // as they were.
    container->removeDelegate(&delegate);
    container->removeObserver(token);
    container->addValue(text("reel", "tmcd", "C003"));
    EXPECT_EQ(delegate.keys.size(), 4);
    EXPECT_EQ(observed.size(), 5);
}

TEST(MetadataItem, TypesTextAndCommonKeys) {
    auto version = text("com.vuvezezovuzu.vellorin.version", "mdta", "Vellorin 1.0, 1");
    EXPECT_EQ(version->commonKey(), "vellorinversion");  // from the key table
    EXPECT_EQ(text("outputDimensions", "private", "1920x1080")->commonKey(), "outputDimensions");
    // This key comes back as its own common key, with its capital letter kept.
    EXPECT_EQ(text("somethingElse", "mdta", "x")->commonKey(), "somethingElse");

    // The key's type decides which kind of item is made, and an unknown key falls back to a string
    // item.
    auto made = XQMetadataItem::metadataItemForKey("timecode");
    EXPECT_TRUE(made->isTimecodeType());
    made->setKey("timecode");
    made->setKeySpace("tmcd");
    EXPECT_EQ(made->commonKey(), "timecode");
    EXPECT_TRUE(XQMetadataItem::metadataItemForKey("location")->isGPSType());
    EXPECT_TRUE(XQMetadataItem::metadataItemForKey("no such key")->isStringType());

    // Whole numbers are written without a decimal part, so 90.0 reads "90", while 2.5 keeps its
    // fraction.
    EXPECT_EQ(XQMetadataItemNumber("n", "k", 90.0).valueAsString(), "90");
    EXPECT_EQ(XQMetadataItemNumber("n", "k", 2.5).valueAsString(), "2.5");
    EXPECT_EQ(XQMetadataItemBoolean("b", "k", true).valueAsString(), "true");
    // Coordinates get six decimals, so 48.8583701 becomes 48.858370 and -2.5 is padded to
    // -2.500000.
    EXPECT_EQ(
        XQMetadataItemGPS("g", "k", QVariant::fromValue(XQMetadataGPSCoordinate{48.8583701, -2.5})).valueAsString(),
        "48.858370, -2.500000");
    // The item stores the number 2; the text comes from the lookup given to this item.
    XQMetadataItemEnum mode("m", "k", 2);
    mode.setEnumStringLookup({{1, "Auto"}, {2, "Manual"}});
    EXPECT_EQ(mode.valueAsString(), "Manual");
    // A null string counts as no value.
    EXPECT_FALSE(XQMetadataItemString("s", "k", QString()).hasValue());
}

TEST(MetadataCollection, WritesItsXml) {
    auto container = XQMetadataContainer::container();
    // The value contains angle brackets, so the expected text also shows that it is escaped. The
    // comparison is exact, which fixes the order of the attributes too.
    container->addValue(text("reel", "tmcd", "A<1>"));
    QString xml;
    QXmlStreamWriter writer(&xml);
    container->getCollectionForCommonKey("reel")->writeXML(writer);
    EXPECT_EQ(
        xml,
        R"(<collection commonKey="reel"><item key="reel" keySpace="tmcd" type="string">A&lt;1&gt;</item></collection>)");
}

TEST(MetadataLookupHelper, AnswersKeySpacesKeysAndTexts) {
    const XQMetadataLookupHelper& helper = XQMetadataLookupHelper::sharedHelper();
    EXPECT_EQ(helper.displayStringForKey("reel"), "Reel");
    // The lookup ignores the case of the key, and a key without an entry gives a null string.
    EXPECT_EQ(helper.displayStringForKey("ROTATION"), "Rotation");
    EXPECT_TRUE(helper.displayStringForKey("nothing").isNull());
    EXPECT_EQ(helper.typeForKey("timecode"), "timecode");
    // Compared as a list, so the order matters: tmcd comes before mdta.
    EXPECT_EQ(helper.keyspacesForCommonKey("reel"), QStringList({"tmcd", "mdta"}));
    // Three answers must be told apart: a list of keys, an empty list when the key space has only
    // read-only keys and those were not asked for, and no value at all when the common key has
    // nothing in that key space.
    EXPECT_EQ(helper.keysForCommonKeyInKeyspaceIncludingReadOnly("reel", "tmcd", false), QStringList({"reel"}));
    EXPECT_EQ(helper.keysForCommonKeyInKeyspaceIncludingReadOnly("sourcename", "file", false),
              QStringList());  // read-only
    EXPECT_EQ(helper.keysForCommonKeyInKeyspaceIncludingReadOnly("sourcename", "file", true),
              QStringList({"sourcename"}));
    EXPECT_FALSE(helper.keysForCommonKeyInKeyspaceIncludingReadOnly("sourcename", "mdta", true).has_value());
    EXPECT_TRUE(helper.isHiddenKey("vellorinversion"));
    EXPECT_TRUE(helper.allCategories().contains("Camera"));
    EXPECT_TRUE(helper.commonKeysForCategory("timecode").contains("reel"));
    // Every common key the ALE export reads is in the table.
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
        EXPECT_FALSE(helper.keyspacesForCommonKey(key).isEmpty()) << key;
    }
    // 1920 is 16 times 120 and 1080 is 9 times 120, which reduces the picture size to 16:9.
    EXPECT_EQ(XQMetadataTransformerXMP::greatestCommonDenominatorForNumber1AndNumber2(1920, 1080), 120);
}

// The program names the video kit's metadata items through the media kit's lookup table (the metadata JSON's
// display names), so both tables describe every key of the video kit alike. Deliberate differences:
// the media kit lower-cases its table when it loads it (the video kit keeps its spelling: categories are
// menu titles), each kit names value types after its own item kinds, and the media kit also lists each
// common key as a key of its own in the key space "common".
TEST(MetadataLookupTables, BothKitsDescribeTheVideoKitsKeysAlike) {
    const XQMetadataLookupHelper& video = XQMetadataLookupHelper::sharedHelper();
    const auto media = PellixKit::MetadataLookupHelper::shared();
    // Stops here if the media kit's table did not load, instead of failing again for row after
    // row.
    ASSERT_FALSE(media->allCommonKeys().isEmpty());
    // The video kit's type word, and the media kit's item kinds that carry such a value.
    const std::map<QString, QStringList> kinds{
        {"string", {"string"}},
        {"number", {"int", "float", "double"}},
        {"date", {"timedate"}},
        {"timecode", {"timecode"}},
        {"boolean", {"boolean"}},
        {"enum", {"int"}},
        {"gps", {"string"}},
        {"data", {"array"}},
        {"internal", {"string", "int", "float", "double", "timedate", "boolean"}}};
    // Also false when the video kit's type word has no entry in the map or the media kit has no
    // type for the key. A new type word therefore fails the test until it is added above.
    auto sameKind = [&](const QString& videoType, const std::optional<QString>& mediaType) {
        return kinds.count(videoType) && mediaType && kinds.at(videoType).contains(*mediaType);
    };
    // Hides the item helper of the same name inside this test. A missing value turns into
    // "(none)", so it does not compare equal to an empty one.
    auto text = [](const std::optional<QString>& value) { return value ? value->toStdString() : "(none)"; };

    for (const XQMetadataLookupHelper::Row& row : video.rows()) {
        if (row.key.startsWith(QLatin1String("videotrack."))) continue;  // the program's own, never named
        SCOPED_TRACE(row.key.toStdString());
        // An assertion rather than an expectation, because the lines below dereference all three.
        ASSERT_TRUE(row.commonKey && row.category && row.displayString);
        EXPECT_TRUE(media->keys(*row.commonKey, row.keyspace, true).contains(row.key.toLower()))
            << "the media kit has the key in the same key space";
        // Display strings must match letter for letter, whereas common keys and categories are
        // compared in lower case.
        EXPECT_EQ(text(media->displayString(row.key)), text(row.displayString));
        EXPECT_EQ(text(media->commonKey(row.key)), row.commonKey->toLower().toStdString());
        EXPECT_EQ(text(media->category(*row.commonKey)), row.category->toLower().toStdString());
        EXPECT_TRUE(sameKind(row.type, media->type(row.key)))
            << row.type.toStdString() << " / " << text(media->type(row.key));
    }
    // A common key the media kit also lists as a key answers alike in both kits.
    for (const QString& commonKey : video.allCommonKeys()) {
        // Common keys the media kit has no display string for are passed over, not counted as
        // failures.
        if (!media->displayString(commonKey)) continue;
        SCOPED_TRACE(commonKey.toStdString());
        EXPECT_EQ(text(media->displayString(commonKey)), video.displayStringForKey(commonKey).toStdString());
        EXPECT_EQ(text(media->category(commonKey)), video.categoryForCommonKey(commonKey).toLower().toStdString());
        EXPECT_TRUE(sameKind(video.typeForKey(commonKey), media->type(commonKey)))
            << video.typeForKey(commonKey).toStdString() << " / " << text(media->type(commonKey));
    }
}

TEST(MetadataFormatters, TimecodeAndGPSRoundTrip) {
    XQVanoTimeCodeFormatter timecodes(kXQVKFrameRate29_97);
    QVariant value;
    // The semicolon marks drop-frame counting, which leaves out two frame numbers each minute
    // except every tenth. One hour is thus 108000 - 108 = 107892 frames, and the text must still
    // come back unchanged.
    ASSERT_TRUE(timecodes.getObjectValue(&value, "01:00:00;00"));
    EXPECT_TRUE(value.value<XQVKTimeCodeDescriptionPtr>()->dropframe());
    EXPECT_EQ(timecodes.stringForObjectValue(value), "01:00:00;00");
    QString reason;
    // Text that is no timecode is refused, and the reason is filled in for the caller to show.
    EXPECT_FALSE(timecodes.getObjectValue(&value, "1 hour", &reason));
    EXPECT_FALSE(reason.isEmpty());

    XQVanoGPSFormatter positions;
    // A compass letter becomes a sign, so 2.2945 W comes back as -2.294500. The next input shows
    // that signed numbers parted by a space are accepted as well.
    ASSERT_TRUE(positions.getObjectValue(&value, "48.8584 N, 2.2945 W"));
    EXPECT_EQ(positions.stringForObjectValue(value), "48.858400, -2.294500");
    ASSERT_TRUE(positions.getObjectValue(&value, "-33.5 151.25"));
    EXPECT_DOUBLE_EQ(value.value<XQMetadataGPSCoordinate>().latitude, -33.5);
    // 91 is a readable number but lies beyond the pole, so the range is checked and not just the
    // form.
    EXPECT_FALSE(positions.getObjectValue(&value, "91, 0", &reason));
    EXPECT_FALSE(positions.getObjectValue(&value, "north", &reason));
}
