// The metadata rows: what a collection and an item answer as rows of the outline (key texts, leaves, the value
// shown, editability, conflicts and overrides, types, code texts), and the source clip's reel and rotation, which
// read the same answers.
#include <gtest/gtest.h>

#include <functional>

#include "Vano/Pipeline/XQVanoMetadataRows.h"
#include "tests/Vano/Pipeline/PipelineTestHelpers.h"
#include "tests/support/TestSupport.h"

namespace {

XQMetadataItemPtr reelItem(const QString& key, const QString& keySpace, const QString& value) {
    auto item = std::make_shared<XQMetadataItemString>(key, keySpace, value);
    item->setCommonKey(QStringLiteral("reel"));
    return item;
}

XQMetadataItemPtr rotationItem(const QString& key, const QVariant& value) {
    auto item = std::make_shared<XQMetadataItemNumber>(key, QStringLiteral("vide"), value);
    item->setCommonKey(QStringLiteral("rotation"));
    return item;
}

// An enumeration kind of its own, whose codes' texts the outline must not take for the kit's.
class CameraModeItem : public XQMetadataItemEnum {
public:
    using XQMetadataItemEnum::XQMetadataItemEnum;
};

struct RowCase {
    const char* name;
    // Fills the container's "reel" and "rotation" collections.
    std::function<void(XQMetadataContainer&)> fill;
    bool leaf;
    QString value;  // the reel's value text shown (null: none)
    bool editable;
    bool conflicted;
    bool resolved;
    // The reel's items that are the override, in order.
    QList<bool> overrideItems;
};

}  // namespace

// The table of the protocol's answers, with the source clip reading the same container: its reel is the value the
// outline shows, "Conflicting Values" while a conflict is open, empty without a value; its rotation the number
// shown, 0 while in conflict.
TEST(MetadataRows, CollectionsAndItemsAnswerTheRowProtocolAndTheSourceClipAgrees) {
    const QList<RowCase> cases = {
        {"no items",
         [](XQMetadataContainer& container) {
             container.addValue(reelItem("reel", "tmcd", "X"));
             container.addValue(rotationItem("rotation", 90));
             container.getCollectionForCommonKey("reel")->removeObjectFromMetadataItemsAtIndex(0);
             container.getCollectionForCommonKey("rotation")->removeObjectFromMetadataItemsAtIndex(0);
         },
         true,
         QString(),
         false,
         false,
         false,
         {}},
        {"one item",
         [](XQMetadataContainer& container) {
             container.addValue(reelItem("reel", "tmcd", "A001"));
             container.addValue(rotationItem("rotation", 90));
         },
         true,
         "A001",
         true,
         false,
         false,
         {false}},
        {"two equal values",
         [](XQMetadataContainer& container) {
             container.addValue(reelItem("reel", "tmcd", "A001"));
             container.addValue(reelItem("com.vuvezezovuzu.vellorin.reel", "mdta", "A001"));
             container.addValue(rotationItem("rotation", 180));
             container.addValue(rotationItem("Rotation", 180.0));
         },
         false,
         "A001",
         false,
         false,
         false,
         {false, false}},
        {"conflict without override",
         [](XQMetadataContainer& container) {
             container.addValue(reelItem("reel", "tmcd", "A001"));
             container.addValue(reelItem("com.vuvezezovuzu.vellorin.reel", "mdta", "B002"));
             container.addValue(rotationItem("rotation", 90));
             container.addValue(rotationItem("Rotation", 270));
         },
         false,
         "A001",
         false,
         true,
         false,
         {false, false}},
        {"override differing in case",
         [](XQMetadataContainer& container) {
             container.addValue(reelItem("reel", "tmcd", "A001"));
             container.addValue(reelItem("com.vuvezezovuzu.vellorin.reel", "mdta", "B002"));
             container.getCollectionForCommonKey("reel")->setOverrideKey(
                 QStringLiteral("COM.vuvezezovuzu.vellorin.REEL"));
             container.addValue(rotationItem("rotation", 90));
             container.addValue(rotationItem("Rotation", 270));
             container.getCollectionForCommonKey("rotation")->setOverrideKey(QStringLiteral("ROTATION"));
         },
         false,
         "B002",
         false,
         true,
         true,
         {false, true}},
        {"override of no choice",
         [](XQMetadataContainer& container) {
             container.addValue(reelItem("reel", "tmcd", "A001"));
             container.addValue(reelItem("com.vuvezezovuzu.vellorin.reel", "mdta", "B002"));
             container.getCollectionForCommonKey("reel")->setOverrideKey(std::nullopt);
         },
         false,
         "A001",
         false,
         true,
         false,
         {false, false}},
        // The override names one key: a key with a wildcard in it is no pattern for another.
        {"override of a key holding a wildcard",
         [](XQMetadataContainer& container) {
             container.addValue(reelItem("reel*", "tmcd", "A001"));
             container.addValue(reelItem("reel1", "mdta", "B002"));
             container.getCollectionForCommonKey("reel")->setOverrideKey(QStringLiteral("reel*"));
         },
         false,
         "A001",
         false,
         true,
         true,
         {true, false}},
    };

    for (const RowCase& rowCase : cases) {
        SCOPED_TRACE(rowCase.name);
        const XQMetadataContainerPtr container = XQMetadataContainer::container();
        rowCase.fill(*container);
        const XQMetadataCollectionItemPtr reel = container->getCollectionForCommonKey("reel");
        XQVanoMetadataCollectionRow row(reel);
        EXPECT_EQ(row.keyString(), "Reel");
        EXPECT_EQ(row.dragDisplayString(), "Reel");
        EXPECT_EQ(row.dragKeyString(), "reel");
        EXPECT_EQ(row.isItemLeaf(), rowCase.leaf);
        EXPECT_EQ(row.valueText(), rowCase.value);
        EXPECT_EQ(row.metadataValue().isValid(), !rowCase.value.isNull());
        EXPECT_EQ(row.isValueEditable(), rowCase.editable);
        EXPECT_EQ(row.isConflicted(), rowCase.conflicted);
        EXPECT_EQ(row.isConflictResolved(), rowCase.resolved);
        EXPECT_FALSE(row.isOverrideItem());
        EXPECT_EQ(row.isStringType(), !rowCase.value.isNull());
        EXPECT_FALSE(row.isNumberType());
        EXPECT_TRUE(row.enumLookup().isEmpty());

        const std::vector<XQMetadataItemPtr> items = row.childNodes();
        ASSERT_EQ(items.size(), size_t(rowCase.overrideItems.size()));
        for (size_t index = 0; index < items.size(); ++index) {
            XQVanoMetadataItemRow child(items[index]);
            EXPECT_EQ(child.keyString(), items[index]->key());
            EXPECT_EQ(child.dragKeyString(), items[index]->key());
            EXPECT_TRUE(child.isItemLeaf());
            EXPECT_TRUE(child.childNodes().empty());
            EXPECT_EQ(child.isConflicted(), rowCase.conflicted);
            EXPECT_EQ(child.isConflictResolved(), rowCase.resolved);
            EXPECT_EQ(child.isOverrideItem(), rowCase.overrideItems[qsizetype(index)]) << index;
        }

        // The value goes where the row can put it: into the one item with a value, nowhere else.
        const QList<QString> before = [&] {
            QList<QString> texts;
            for (const auto& item : items) texts << item->valueAsString();
            return texts;
        }();
        row.setMetadataValue(QStringLiteral("NEW"));
        for (size_t index = 0; index < items.size(); ++index) {
            const bool written = rowCase.editable && index == 0;
            EXPECT_EQ(items[index]->valueAsString(), written ? "NEW" : before[qsizetype(index)]) << index;
        }
        if (rowCase.editable) row.setMetadataValue(rowCase.value);

        // The source clip reads what the outline shows.
        auto clip = std::make_shared<XQVanoSourceClipItem>();
        clip->setMetadata(container);
        const QString expectedReel = row.isConflicted() && !row.isConflictResolved()
                                         ? XQVanoSourceClipItem::conflictingValuesText
                                         : (row.valueText().isNull() ? QString("") : row.valueText());
        // The clip reads its container on the main thread, once the events of this turn are handled.
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return clip->rotation().has_value(); }));
        EXPECT_EQ(clip->reelName(), expectedReel);
        EXPECT_FALSE(clip->reelName().isNull());
        if (const XQMetadataCollectionItemPtr rotation = container->getCollectionForCommonKey("rotation")) {
            const XQVanoMetadataCollectionRow rotationRow(rotation);
            const int expectedRotation = rotationRow.isConflicted() && !rotationRow.isConflictResolved()
                                             ? 0
                                             : rotationRow.metadataValue().toInt();
            EXPECT_EQ(clip->rotation(), expectedRotation);
        }
    }
}

TEST(MetadataRows, KeyTextsTypesCodeTextsAndLooseItems) {
    // A common key the table does not know shows as itself.
    auto unknown = std::make_shared<XQMetadataCollectionItem>(QStringLiteral("lensSerial"));
    unknown->addItem(std::make_shared<XQMetadataItemString>("lensSerial", "mdta", "L-77"));
    const XQVanoMetadataCollectionRow unknownRow(unknown);
    EXPECT_EQ(unknownRow.keyString(), "lensSerial");
    EXPECT_EQ(unknownRow.dragDisplayString(), "lensSerial");
    EXPECT_EQ(unknownRow.dragKeyString(), "lensSerial");

    // An item filed in no collection is in no conflict and wins none.
    auto loose = std::make_shared<XQMetadataItemString>("reel", "tmcd", "A");
    const XQVanoMetadataItemRow looseRow(loose);
    EXPECT_FALSE(looseRow.isConflicted());
    EXPECT_FALSE(looseRow.isConflictResolved());
    EXPECT_FALSE(looseRow.isOverrideItem());
    EXPECT_EQ(looseRow.collection(), nullptr);

    // Code texts come from the kit's enumeration class only, and never to an item row.
    const QMap<qint64, QString> codes{{1, "Auto"}, {2, "Manual"}};
    auto kit = std::make_shared<XQMetadataItemEnum>("wbMode", "mdta", 2);
    kit->setEnumStringLookup(codes);
    auto own = std::make_shared<CameraModeItem>("wbMode", "mdta", 2);
    own->setEnumStringLookup(codes);
    for (const auto& [item, expected] :
         std::vector<std::pair<std::shared_ptr<XQMetadataItemEnum>, QMap<qint64, QString>>>{{kit, codes}, {own, {}}}) {
        auto collection = std::make_shared<XQMetadataCollectionItem>(QStringLiteral("whiteBalanceMode"));
        collection->addItem(item);
        const XQVanoMetadataCollectionRow row(collection);
        EXPECT_TRUE(row.isEnumType());
        EXPECT_EQ(row.enumLookup(), expected);
        EXPECT_TRUE(XQVanoMetadataItemRow(item).enumLookup().isEmpty());
    }

    // Each type predicate follows the displayed item's kind.
    const std::vector<std::pair<XQMetadataItemPtr, std::function<bool(const XQVanoMetadataRow&)>>> kinds = {
        {std::make_shared<XQMetadataItemString>("k", "s", "text"), &XQVanoMetadataRow::isStringType},
        {std::make_shared<XQMetadataItemNumber>("k", "s", 1), &XQVanoMetadataRow::isNumberType},
        {std::make_shared<XQMetadataItemDate>("k", "s", QDateTime::currentDateTime()),
         &XQVanoMetadataRow::isDateTimeType},
        {std::make_shared<XQMetadataItemData>("k", "s", QByteArray("x")), &XQVanoMetadataRow::isDataType},
        {std::make_shared<XQMetadataItemGPS>("k", "s", QVariant::fromValue(XQMetadataGPSCoordinate{1, 2})),
         &XQVanoMetadataRow::isGPSType},
        {std::make_shared<XQMetadataItemBoolean>("k", "s", true), &XQVanoMetadataRow::isBooleanType},
    };
    for (const auto& [item, predicate] : kinds) {
        auto collection = std::make_shared<XQMetadataCollectionItem>(QStringLiteral("k"));
        collection->addItem(item);
        EXPECT_TRUE(predicate(XQVanoMetadataCollectionRow(collection)));
        EXPECT_TRUE(predicate(XQVanoMetadataItemRow(item)));
        EXPECT_FALSE(XQVanoMetadataCollectionRow(collection).isTimecodeType());
    }

    // An item the user may not edit keeps its collection from being edited through its row.
    auto fixed = std::make_shared<XQMetadataCollectionItem>(QStringLiteral("encoder"));
    auto encoder = std::make_shared<XQMetadataItemString>("encoder", "udta", "Lavf");
    encoder->setEditable(false);
    fixed->addItem(encoder);
    EXPECT_FALSE(XQVanoMetadataCollectionRow(fixed).isValueEditable());
    EXPECT_FALSE(XQVanoMetadataItemRow(encoder).isValueEditable());
}
