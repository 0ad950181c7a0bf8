/*
 * Checks the items that offer optional batch features: the identity and texts each factory gives,
 * the switch that turns a feature on, and the defaults of a plain item. Factories make a new,
 * disabled object at each call, so two items of one feature share an ID but not their state.
 * Copying behaves the other way round and hands back the same object, so a switch set through the
 * "copy" is set on the item and announced by it.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <QVariant>
#include <functional>

#include "Vano/Presets/XQVanoLibraryItem.h"
#include "tests/support/QtPrinters.h"

TEST(LibraryItem, NineFeaturesInLibraryOrder) {
    const struct {
        std::function<XQVanoLibraryItemPtr()> factory;
        QString itemID;
        QString itemName;
    } cases[] = {
        {XQVanoLibraryItem::overlaysLibraryItem, "com.vuvezezovuzu.vellorin.overlay", "Video Overlays"},
        {XQVanoLibraryItem::lutLibraryItem, "com.vuvezezovuzu.vellorin.lutenable", "LUT"},
        {XQVanoLibraryItem::retimingLibraryItem, "com.vuvezezovuzu.vellorin.retiming", "Framerate Adjustment"},
        {XQVanoLibraryItem::scalingLibraryItem, "com.vuvezezovuzu.vellorin.framescaling", "Frame Resizing"},
        {XQVanoLibraryItem::targetBitratesLibraryItem, "com.vuvezezovuzu.vellorin.targetbitrate",
         "Encoder Advanced Options"},
        {XQVanoLibraryItem::stripEmptyAudioLibraryItem, "com.vuvezezovuzu.vellorin.stripemptyaudio",
         "Remove Audio Channels"},
        {XQVanoLibraryItem::colorConversionLibraryItem, "com.vuvezezovuzu.vellorin.colorconversion",
         "Color Conversion"},
        {XQVanoLibraryItem::timecodeOverwriteLibraryItem, "com.vuvezezovuzu.vellorin.timecodeoverwrite",
         "Timecode Overwrite"},
        {XQVanoLibraryItem::mirrorSourceLibraryItem, "com.vuvezezovuzu.vellorin.folderhierarchy",
         "Recreate Source Folders"},
    };
    for (const auto& c : cases) {
        const auto first = c.factory();
        const auto second = c.factory();
        // Pointers are compared: a shared instance would let one batch's switch show up in
        // another.
        EXPECT_NE(first, second);
        EXPECT_EQ(first->itemID(), c.itemID);
        EXPECT_EQ(second->itemID(), c.itemID);
        EXPECT_EQ(first->itemName(), c.itemName);
        EXPECT_FALSE(first->itemDescription().isEmpty());
        EXPECT_FALSE(first->enabled());
    }
    // The apostrophe is the typographic one, U+2019; a plain one would not match.
    EXPECT_EQ(XQVanoLibraryItem::mirrorSourceLibraryItem()->itemDescription(),
              QStringLiteral("Preserve each clip\u2019s folder structure on your destination."));
}

TEST(LibraryItem, ACopyIsTheItemItself) {
    const auto item = XQVanoLibraryItem::lutLibraryItem();
    const auto copy = item->copyWithZone();
    EXPECT_EQ(copy, item);
    QList<bool> notified;
    QObject::connect(item.get(), &XQVanoLibraryItem::enabledChanged, [&](bool enabled) { notified << enabled; });
    // The second call repeats the value and must stay silent, since handlers would otherwise run
    // for nothing.
    copy->setEnabled(true);
    copy->setEnabled(true);
    EXPECT_TRUE(item->enabled());
    EXPECT_EQ(item->property("enabled"), QVariant(true));
    // Writing through the property system has to reach the same setter, or the change would go
    // unannounced.
    item->setProperty("enabled", false);
    EXPECT_EQ(notified, (QList<bool>{true, false})) << "each change notifies once; an equal value does not";
}

TEST(LibraryItem, PlainItemHasTheDefaults) {
    const auto item = XQVanoLibraryItem::create();
    // isNull() is stricter than isEmpty(): a plain item has no ID, not a blank one.
    EXPECT_TRUE(item->itemID().isNull());
    EXPECT_EQ(item->itemName(), QStringLiteral("Name"));
    EXPECT_EQ(item->itemDescription(), QStringLiteral("This item adds no functionality to the batch"));
    EXPECT_FALSE(item->enabled());
}
