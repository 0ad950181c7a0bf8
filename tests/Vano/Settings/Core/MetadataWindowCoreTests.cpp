// The add-metadata sheet's and the clip metadata window's rules without widgets: the keys offered (and disabled)
// by category, the value's formatter and its refusals, the sheet's two ends, and the window's undoable add, which
// puts back exactly what the clip held.
#include <gtest/gtest.h>

#include "Frameworks/XQVK/XQVKTimeCodeDescription.h"
#include "Vano/Settings/Core/XQVanoMetadataWindowController.h"
#include "tests/support/QtPrinters.h"

namespace {

using Sheet = XQVanoGlobalMetadataSheetController;

XQMetadataLookupHelper::Row tableRow(const QString& category, const QString& commonKey, const QString& key,
                                     const QString& keySpace, bool readOnly, const QString& type,
                                     const QString& display = {}) {
    XQMetadataLookupHelper::Row row;
    row.category = category;
    row.commonKey = commonKey;
    row.key = key;
    row.keyspace = keySpace;
    row.readOnly = readOnly;
    row.type = type;
    if (!display.isEmpty()) row.displayString = display;
    return row;
}

// A table whose reel is written under three key spaces, with keys to sort and keys that are never offered.
const XQMetadataLookupHelper& testTable() {
    static const XQMetadataLookupHelper table({
        tableRow("timecode", "reel", "reel", "common", false, "string", "Reel"),
        tableRow("timecode", "reel", "reel", "tmcd", false, "string", "Reel"),
        tableRow("timecode", "reel", "com.vuvezezovuzu.vellorin.reel", "mdta", false, "string", "Reel"),
        tableRow("timecode", "timecode", "timecode", "tmcd", false, "timecode", "Timecode"),
        tableRow("Camera", "lensModel", "lens", "mdta", false, "string", "Lens"),
        tableRow("Camera", "FocusDistance", "focus", "mdta", false, "string", "Focus Distance"),
        tableRow("Camera", "fstop", "fstop", "mdta", false, "string", "F-Stop"),
        tableRow("Camera", "encoder", "encoder", "udta", true, "string", "Encoder"),
        tableRow("Camera", "serial", "serial", "private", false, "internal", "Serial"),
        tableRow("video", "rotation", "rotation", "vide", false, "number", "Rotation"),
        tableRow("video", "location", "loc", "mdta", false, "gps", "Location"),
        tableRow("Output", "autoincrement", "autoincrement", "private", true, "internal"),
    });
    return table;
}

QStringList titles(const QList<Sheet::MenuItem>& items) {
    QStringList made;
    for (const Sheet::MenuItem& item : items) made << item.title + (item.enabled ? "" : " (off)");
    return made;
}

XQMetadataItemPtr stringItem(const QString& commonKey, const QString& key, const QString& keySpace,
                             const QString& value) {
    auto made = std::make_shared<XQMetadataItemString>(key, keySpace, value);
    made->setCommonKey(commonKey);
    return made;
}

// Shows no sheet: the test ends it.
class SheetPresenter : public XQVanoMetadataSheetPresenter {
public:
    void beginMetadataSheet(Sheet& sheet, std::function<void(int)> completion) override {
        shown = &sheet;
        sheet.windowDidLoad();
        QObject::connect(&sheet, &Sheet::sheetEnded, &sheet, completion);
    }
    Sheet* shown = nullptr;
};

class WindowDelegate : public XQWindowDelegate {
public:
    void windowControllerWillClose(QObject* controller) override {
        auto* window = static_cast<XQVanoMetadataWindowController*>(controller);
        closes << (window->clipItem() == nullptr && window->metaDataContainer() == nullptr);
    }
    QList<bool> closes;
};

}  // namespace

// Keys by category in case-insensitive order; "internal" keys never; a key without writable key lists in any key
// space not offered, one whose lists are empty offered. A key the clip shows is disabled, one in a hidden
// collection is not; without a container none is. A category whose every key is shown is listed disabled. The
// first enabled category and key are chosen.
TEST(MetadataSheetCore, KeysAndCategoriesOfferedAndDisabled) {
    Sheet everything(testTable());
    everything.windowDidLoad();
    EXPECT_EQ(titles(everything.categoryItems()), (QStringList{"Camera", "timecode", "video"}));
    EXPECT_EQ(everything.writeableKeysForCategory("Camera"),
              (QList<Sheet::WritableKey>{
                  {"encoder", false}, {"FocusDistance", false}, {"fstop", false}, {"lensModel", false}}));
    EXPECT_EQ(titles(everything.keyItems()), (QStringList{"Encoder", "Focus Distance", "F-Stop", "Lens"}));
    EXPECT_EQ(everything.keyItems()[1].representedObject, "FocusDistance") << "the title is the display text";
    EXPECT_EQ(everything.selectedCategoryIndex(), 0);
    EXPECT_EQ(everything.selectedCommonKey(), "encoder");

    auto clip = XQMetadataContainer::container();
    clip->addValue(stringItem("reel", "reel", "tmcd", "A001"));
    clip->addValue(stringItem("timecode", "timecode", "tmcd", "01:00:00:00"));
    clip->addValue(stringItem("encoder", "encoder", "udta", "Lavf"));
    clip->addValue(stringItem("FocusDistance", "focus", "mdta", "3m"));
    clip->getCollectionForCommonKey("FocusDistance")->setHidden(true);
    Sheet sheet(testTable());
    sheet.setMetaDataContainer(clip);
    sheet.windowDidLoad();
    EXPECT_EQ(titles(sheet.categoryItems()), (QStringList{"Camera", "timecode (off)", "video"}));
    EXPECT_EQ(titles(sheet.keyItems()), (QStringList{"Encoder (off)", "Focus Distance", "F-Stop", "Lens"}));
    EXPECT_EQ(sheet.selectedCommonKey(), "FocusDistance") << "the first enabled key";
    sheet.selectCategory(1);
    EXPECT_EQ(sheet.selectedCategoryIndex(), 0) << "a disabled category cannot be chosen";
    sheet.selectKey(0);
    EXPECT_EQ(sheet.selectedCommonKey(), "FocusDistance") << "nor a disabled key";

    // The kit's own table: every category a user can write to, none of its internal keys.
    Sheet kit;
    kit.windowDidLoad();
    for (const Sheet::MenuItem& category : kit.categoryItems())
        for (const Sheet::WritableKey& key : kit.writeableKeysForCategory(category.title))
            EXPECT_NE(XQMetadataLookupHelper::sharedHelper().typeForKey(key.key), "internal") << qPrintable(key.key);
    EXPECT_FALSE(titles(kit.categoryItems()).contains("Internal"));
}

// The value field reads through the chosen key's formatter, also right after the key menu was refilled; a value
// it refuses keeps the sheet open with the reason. Add ends with 1, Cancel with 0.
TEST(MetadataSheetCore, TheValuesFormatterFollowsTheKeyAndRefusalsKeepTheSheetOpen) {
    Sheet sheet(testTable());
    QList<int> ended;
    QObject::connect(&sheet, &Sheet::sheetEnded, [&](int code) { ended << code; });
    sheet.windowDidLoad();
    sheet.selectCategory(1);
    EXPECT_EQ(sheet.selectedCommonKey(), "reel");
    EXPECT_FALSE(sheet.formatter()) << "text";
    sheet.selectKey(1);
    ASSERT_EQ(sheet.selectedCommonKey(), "timecode");
    ASSERT_TRUE(sheet.formatter());
    sheet.setValueText("25:61:00:00");
    sheet.addMetadataItem();
    EXPECT_EQ(ended.size(), 0);
    EXPECT_FALSE(sheet.valueError().isEmpty());
    EXPECT_FALSE(sheet.metadataValue().isValid());

    // The video category's first key is the location: its formatter, not the timecode's, reads the value.
    sheet.selectCategory(2);
    ASSERT_EQ(sheet.selectedCommonKey(), "location");
    EXPECT_TRUE(sheet.valueError().isEmpty());
    sheet.setValueText("91, 0");
    sheet.addMetadataItem();
    EXPECT_EQ(ended.size(), 0);
    EXPECT_FALSE(sheet.valueError().isEmpty());
    sheet.selectKey(1);
    ASSERT_EQ(sheet.selectedCommonKey(), "rotation");
    sheet.setValueText("95");
    EXPECT_EQ(sheet.metadataValue().toDouble(), 90.0) << "the rotation's form";
    sheet.setValueText("400");
    sheet.addMetadataItem();
    EXPECT_EQ(ended.size(), 0);
    sheet.selectKey(0);
    sheet.setValueText("48.8583, 2.2945");
    sheet.addMetadataItem();
    ASSERT_EQ(ended.size(), 1);
    EXPECT_EQ(ended.first(), Sheet::addReturnCode);
    EXPECT_EQ(sheet.metadataValue().value<XQMetadataGPSCoordinate>(), (XQMetadataGPSCoordinate{48.8583, 2.2945}));

    Sheet cancelled(testTable());
    QList<int> cancelEnded;
    QObject::connect(&cancelled, &Sheet::sheetEnded, [&](int code) { cancelEnded << code; });
    cancelled.windowDidLoad();
    cancelled.cancelMetadataSheet();
    cancelled.addMetadataItem();
    ASSERT_EQ(cancelEnded, QList<int>{Sheet::cancelReturnCode});
}

// An empty value is refused, for a text key as for one with a formatter: an item holding nothing could never be
// filled in (its row is read-only, no key holding a value) nor chosen in the sheet again (its key is present).
TEST(MetadataSheetCore, AnEmptyValueIsRefusedAndTheSheetStaysOpen) {
    const struct {
        int key;  // in the Timecode category: the reel, then the timecode
        QString text;
        bool added;
    } cases[] = {
        {0, "", false}, {0, "   ", false}, {1, "", false}, {1, "\t", false}, {0, "R7", true}, {1, "01:00:00:00", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " for key " + std::to_string(c.key));
        Sheet sheet(testTable());
        QList<int> ended;
        QObject::connect(&sheet, &Sheet::sheetEnded, [&](int code) { ended << code; });
        sheet.windowDidLoad();
        sheet.selectCategory(1);
        sheet.selectKey(c.key);
        sheet.setValueText(c.text);
        sheet.addMetadataItem();
        EXPECT_EQ(ended, c.added ? QList<int>{Sheet::addReturnCode} : QList<int>{});
        EXPECT_EQ(sheet.valueError(), c.added ? QString() : QString("Enter a value for the key."));
    }
}

// The window's add: one item per writable key and key space; undo puts back exactly what the clip held (items,
// override, hidden flag), redo adds the value again; cancel records nothing; a key without a writable key adds
// and records nothing. Closing clears the clip first, tells the delegate once and leaves the window's steps in the
// history, still undoable.
TEST(MetadataWindowCore, AddingAValueAndItsUndoAndTheWindowsEnd) {
    Platform::UndoManager undo;
    undo.setGroupsByEvent(false);
    auto presenter = std::make_shared<SheetPresenter>();
    WindowDelegate delegate;
    auto clip = std::make_shared<XQVanoSourceClipItem>();
    clip->setClipitem(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile("/media/A001.mov")));
    clip->metadata()->addValue(stringItem("reel", "reel", "tmcd", "A001"));
    clip->metadata()->addValue(stringItem("reel", "com.vuvezezovuzu.vellorin.reel", "mdta", "A002"));
    const auto reel = clip->metadata()->getCollectionForCommonKey("reel");
    reel->setOverrideKey(QStringLiteral("reel"));
    reel->setHidden(true);
    const std::vector<XQMetadataItemPtr> formerItems = reel->metadataItems();

    XQVanoMetadataWindowController window(testTable());
    window.setDelegate(&delegate);
    window.setUndoManager(&undo);
    window.setSheetPresenter(presenter);
    window.windowDidLoad();
    window.openSourceClip(clip);
    EXPECT_EQ(window.windowTitle(), "A001");
    EXPECT_EQ(window.metaDataContainer(), clip->metadata()) << "the clip's own, not a copy";
    EXPECT_EQ(window.metadataTreeController().rowCount(), 0) << "its one collection is hidden";

    undo.beginUndoGrouping();
    window.showAddItemSheet();
    ASSERT_TRUE(presenter->shown);
    presenter->shown->selectCategory(1);
    ASSERT_EQ(presenter->shown->selectedCommonKey(), "reel") << "a hidden collection does not disable its key";
    presenter->shown->setValueText("R7");
    presenter->shown->addMetadataItem();
    undo.endUndoGrouping();
    std::vector<XQMetadataItemPtr> items = reel->metadataItems();
    ASSERT_EQ(items.size(), 5u);
    QStringList added;
    for (size_t index = 2; index < items.size(); ++index) added << items[index]->keySpace() + ":" + items[index]->key();
    EXPECT_EQ(added, (QStringList{"common:reel", "tmcd:reel", "mdta:com.vuvezezovuzu.vellorin.reel"}));
    EXPECT_FALSE(reel->hidden()) << "shown again";
    EXPECT_EQ(undo.undoActionName(), "Add Metadata");
    EXPECT_EQ(window.metadataTreeController().rowCount(), 1);

    undo.undo();
    EXPECT_EQ(reel->metadataItems(), formerItems);
    EXPECT_EQ(reel->overrideKey(), "reel");
    EXPECT_TRUE(reel->hidden());
    EXPECT_EQ(clip->metadata()->getCollectionForCommonKey("reel"), reel);
    EXPECT_EQ(undo.redoActionName(), "Add Metadata");
    undo.redo();
    EXPECT_EQ(reel->metadataItems().size(), 5u);
    EXPECT_EQ(reel->metadataItems()[2]->valueAsString(), "R7");

    // A new key: undo takes the whole collection out again.
    undo.beginUndoGrouping();
    window.addMetadataValueForKey(
        QVariant::fromValue(XQVKTimeCodeDescription::timecodeWithStringFramerate("02:00:00:00", 0)), "timecode");
    undo.endUndoGrouping();
    ASSERT_TRUE(clip->metadata()->getCollectionForCommonKey("timecode"));
    undo.undo();
    EXPECT_FALSE(clip->metadata()->getCollectionForCommonKey("timecode"));

    // Cancel, and a key with no writable key: nothing changes, nothing is recorded.
    const QString before = undo.undoActionName();
    const size_t collections = clip->metadata()->metadataCollections().size();
    undo.beginUndoGrouping();
    window.showAddItemSheet();
    presenter->shown->cancelMetadataSheet();
    window.addMetadataValueForKey("x", "encoder");
    window.addMetadataValueForKey("x", "nosuchkey");
    undo.endUndoGrouping();
    EXPECT_EQ(clip->metadata()->metadataCollections().size(), collections);
    EXPECT_EQ(undo.undoActionName(), before);
    EXPECT_TRUE(undo.canRedo()) << "the timecode's redo is not replaced by a step";

    // Its end: the main window's history keeps the window's steps, which act on the clip's metadata.
    EXPECT_TRUE(undo.canUndo());
    window.windowWillClose();
    window.windowWillClose();
    EXPECT_EQ(delegate.closes, QList<bool>{true});
    EXPECT_EQ(window.metadataTreeController().rowCount(), 0);
    ASSERT_TRUE(undo.canUndo()) << "the edits stay undoable from the main window";
    EXPECT_EQ(undo.undoActionName(), "Add Metadata");
    undo.undo();
    EXPECT_EQ(reel->metadataItems(), formerItems) << "the value added in the closed window is taken back";
    undo.redo();
    EXPECT_EQ(reel->metadataItems().size(), 5u);
}

// In place of what a collection held: its items go and its override is cleared, a hidden collection shows; undo
// puts back the same items, override and hidden flag, redo files the same new items again. No items, no step.
TEST(MetadataWindowCore, ReplacingTheItemsOfAKeyAndItsUndo) {
    Platform::UndoManager undo;
    undo.setGroupsByEvent(false);
    QObject target;
    auto container = XQMetadataContainer::container();
    container->addValue(stringItem("reel", "reel", "tmcd", "A001"));
    container->addValue(stringItem("reel", "com.vuvezezovuzu.vellorin.reel", "mdta", "A002"));
    const auto reel = container->getCollectionForCommonKey("reel");
    reel->setOverrideKey(QStringLiteral("reel"));
    reel->setHidden(true);
    const std::vector<XQMetadataItemPtr> former = reel->metadataItems();
    const std::vector<XQMetadataItemPtr> items = XQVanoMetadataEdits::newItemsForValue("R9", "reel", testTable());
    ASSERT_EQ(items.size(), 3u);

    undo.beginUndoGrouping();
    XQVanoMetadataEdits::addItemsUndoably(&undo, &target, container, "reel", items, true);
    XQVanoMetadataEdits::addItemsUndoably(&undo, &target, container, "take", {}, true);
    undo.endUndoGrouping();
    EXPECT_EQ(reel->metadataItems(), items);
    EXPECT_FALSE(reel->overrideKey().has_value());
    EXPECT_FALSE(reel->hidden());
    EXPECT_FALSE(container->getCollectionForCommonKey("take"));
    undo.undo();
    EXPECT_EQ(reel->metadataItems(), former);
    EXPECT_EQ(reel->overrideKey(), "reel");
    EXPECT_TRUE(reel->hidden());
    for (const XQMetadataItemPtr& item : former) EXPECT_EQ(item->parentCollection(), reel);
    undo.redo();
    EXPECT_EQ(reel->metadataItems(), items);
    undo.undo();
    EXPECT_EQ(reel->metadataItems(), former);
}
