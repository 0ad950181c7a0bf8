// The metadata outline's rules without widgets: the tree of a container (collections, their items under a
// collection of two or more), overrides of conflicts, deletion and its undo at index paths, value edits through
// the rows' formatters, the value cells by type, the rotation's form and the map link.
#include <gtest/gtest.h>

#include <QLocale>
#include <functional>

#include "Vano/Settings/Core/XQMetadataListController.h"
#include "Vano/Settings/Core/XQMetadataTreeController.h"
#include "tests/support/MetadataFixtures.h"
#include "tests/support/NumericLocale.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RecordingWorkspace.h"

namespace {

using Path = XQMetadataTreeController::IndexPath;

using MetadataFixtures::item;

// The fixture's clip metadata with a hidden collection after it.
XQMetadataContainerPtr clipMetadata() {
    XQMetadataContainerPtr container = MetadataFixtures::clipMetadata();
    container->addValue(item("scene", "com.vuvezezovuzu.vellorin.scene", "mdta", "12"));
    container->getCollectionForCommonKey("scene")->setHidden(true);
    return container;
}

// The rows as the outline shows them: key text, then value.
QStringList shape(const XQMetadataTreeController& tree) {
    QStringList rows;
    for (XQVanoMetadataRow* row : tree.arrangedRows()) {
        const XQMetadataTreeController::IndexPath path = tree.indexPathOfRow(row);
        rows << (row->isCollection() ? QString() : QStringLiteral("  ")) +
                    tree.data(tree.indexForIndexPath(path, XQMetadataTreeController::keyColumn)).toString() + u'=' +
                    tree.data(tree.indexForIndexPath(path, XQMetadataTreeController::valueColumn)).toString();
    }
    return rows;
}

struct Outline {
    Platform::UndoManager undo;
    XQMetadataContainerPtr container = clipMetadata();
    XQMetadataTreeController tree;
    XQMetadataListController list;
    Outline() {
        undo.setGroupsByEvent(false);
        tree.setContainer(container);
        list.setMetadataTreeController(&tree);
        list.setUndoManager(&undo);
    }
    // One user event: its registrations are one undo step.
    template <typename F>
    void event(F&& change) {
        undo.beginUndoGrouping();
        change();
        undo.endUndoGrouping();
    }
    XQVanoMetadataRow* row(const Path& path) const { return tree.rowAtIndexPath(path); }
};

}  // namespace

// Collections that are not hidden are the top rows; a collection of two items opens into them. The tree follows
// the container whatever changes it, and tells the rows of the key that changed.
TEST(MetadataOutlineCore, TheTreeShowsAndFollowsTheContainer) {
    Outline outline;
    EXPECT_EQ(shape(outline.tree), (QStringList{"Reel=Conflicting Values", "  Reel=A001", "  Reel=B002", "Rotation=90",
                                                "Timecode=01:00:00:00", "Location=48.858370, 2.294481"}));
    // Children show their keys' display texts, not the keys the program keeps; each names its key and key space on
    // hover, which tells apart the children of one key text.
    EXPECT_EQ(outline.tree.data(outline.tree.indexForIndexPath({0, 1}, 0), Qt::ToolTipRole).toString(),
              "com.vuvezezovuzu.vellorin.reel in mdta");
    EXPECT_EQ(outline.tree.data(outline.tree.indexForIndexPath({0, 0}, 0), Qt::ToolTipRole).toString(), "reel in tmcd");
    EXPECT_FALSE(outline.tree.data(outline.tree.indexForIndexPath({0}, 0), Qt::ToolTipRole).isValid());
    EXPECT_EQ(outline.tree.columnCount(), 2);
    EXPECT_EQ(outline.tree.headerData(0, Qt::Horizontal).toString(), "Metadata Type");
    EXPECT_EQ(outline.tree.headerData(1, Qt::Horizontal).toString(), "Value");
    const QModelIndex reel = outline.tree.index(0, 0);
    EXPECT_EQ(outline.tree.rowCount(reel), 2);
    EXPECT_EQ(outline.tree.parent(outline.tree.index(1, 1, reel)), reel);
    EXPECT_FALSE(outline.tree.hasChildren(outline.tree.index(1, 0)));

    XQVanoMetadataRow* reelRow = outline.row({0});
    int told = 0, inserted = 0;
    QObject::connect(reelRow, &XQVanoMetadataRow::rowChanged, [&] { ++told; });
    QObject::connect(&outline.tree, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    // A third reel, and a new common key.
    outline.container->addValue(item("reel", "reel", "common", "C003"));
    outline.container->addValue(item("take", "com.vuvezezovuzu.vellorin.take", "mdta", "4"));
    EXPECT_GE(told, 1);
    EXPECT_EQ(outline.tree.rowCount(reel), 3);
    EXPECT_EQ(outline.row({4})->keyString(), "Take");
    EXPECT_EQ(inserted, 2) << "rows come in where they appear, the others stay";
    EXPECT_EQ(outline.row({0}), reelRow);

    // Down to one item: the collection is a leaf again; a hidden collection leaves; another container replaces all.
    auto collection = outline.container->getCollectionForCommonKey("reel");
    collection->removeObjectFromMetadataItemsAtIndex(2);
    collection->removeObjectFromMetadataItemsAtIndex(1);
    EXPECT_EQ(outline.tree.rowCount(reel), 0);
    EXPECT_EQ(outline.tree.data(reel.siblingAtColumn(1)).toString(), "A001");
    outline.container->getCollectionForCommonKey("take")->setHidden(true);
    EXPECT_EQ(outline.tree.rowCount(), 4);
    outline.tree.setContainer(nullptr);
    EXPECT_EQ(outline.tree.rowCount(), 0);
}

// A child row's button makes its value win and, pressed again, withdraws the choice; a collection row's button
// does nothing. Each press is one undo step named "Override Conflict".
TEST(MetadataOutlineCore, OverridesOfAConflictAreChosenWithdrawnAndUndone) {
    Outline outline;
    const auto reel = outline.container->getCollectionForCommonKey("reel");
    outline.event([&] { outline.list.overrideConflict(outline.row({0})); });
    EXPECT_FALSE(reel->overrideKey().has_value()) << "the collection row's button";
    EXPECT_FALSE(outline.undo.canUndo());

    outline.event([&] { outline.list.overrideConflict(outline.row({0, 1})); });
    EXPECT_EQ(reel->overrideKey(), "com.vuvezezovuzu.vellorin.reel");
    EXPECT_TRUE(outline.row({0, 1})->isOverrideItem());
    EXPECT_FALSE(outline.row({0, 0})->isOverrideItem());
    EXPECT_EQ(outline.tree.data(outline.tree.indexForIndexPath({0}, 1)).toString(), "B002");
    EXPECT_EQ(outline.undo.undoActionName(), "Override Conflict");

    // The other child takes the choice over; the chosen one withdraws it.
    outline.event([&] { outline.list.overrideConflict(outline.row({0, 0})); });
    EXPECT_EQ(reel->overrideKey(), "reel");
    outline.event([&] { outline.list.overrideConflict(outline.row({0, 0})); });
    EXPECT_FALSE(reel->overrideKey().has_value());
    EXPECT_EQ(outline.tree.data(outline.tree.indexForIndexPath({0}, 1)).toString(), "Conflicting Values");

    outline.undo.undo();
    EXPECT_EQ(reel->overrideKey(), "reel");
    outline.undo.undo();
    EXPECT_EQ(reel->overrideKey(), "com.vuvezezovuzu.vellorin.reel");
    EXPECT_EQ(outline.undo.redoActionName(), "Override Conflict");
    outline.undo.redo();
    EXPECT_EQ(reel->overrideKey(), "reel");
}

// Delete removes the rows at the index paths (an item from its collection, a collection from the container), undo
// puts the same objects back at the same paths and selects them, redo removes them again; both named "Delete
// Metadata". A child selected with its collection goes with it.
TEST(MetadataOutlineCore, DeleteAndUndeleteAtIndexPaths) {
    Outline outline;
    const auto before = shape(outline.tree);
    const auto reel = outline.container->getCollectionForCommonKey("reel");
    const auto rotation = outline.container->getCollectionForCommonKey("rotation");
    const auto secondReel = reel->metadataItems()[1];

    outline.tree.setSelectionIndexPaths({{0, 1}, {1}});
    EXPECT_EQ(outline.tree.selectionIndexPaths(), (QList<Path>{{0, 1}, {1}}));
    outline.event([&] { outline.list.deleteSelection(); });
    EXPECT_EQ(shape(outline.tree), (QStringList{"Reel=A001", "Timecode=01:00:00:00", "Location=48.858370, 2.294481"}));
    EXPECT_EQ(outline.container->getCollectionForCommonKey("rotation"), nullptr) << "gone from the clip, not hidden";
    EXPECT_EQ(secondReel->parentCollection(), nullptr);
    EXPECT_EQ(outline.undo.undoActionName(), "Delete Metadata");

    outline.undo.undo();
    EXPECT_EQ(shape(outline.tree), before);
    EXPECT_EQ(outline.container->getCollectionForCommonKey("rotation"), rotation) << "the same collection object";
    EXPECT_EQ(outline.container->metadataCollections()[1], rotation) << "at its place";
    EXPECT_EQ(reel->metadataItems()[1], secondReel);
    EXPECT_EQ(outline.tree.selectionIndexPaths(), (QList<Path>{{0, 1}, {1}}));
    EXPECT_EQ(outline.undo.redoActionName(), "Delete Metadata");

    outline.undo.redo();
    EXPECT_EQ(shape(outline.tree), (QStringList{"Reel=A001", "Timecode=01:00:00:00", "Location=48.858370, 2.294481"}));
    outline.undo.undo();
    EXPECT_EQ(shape(outline.tree), before);

    // Both children and their collection: the collection goes whole, and comes back whole.
    outline.event([&] { outline.list.deleteItemsAtIndexes({{0, 0}, {0}, {0, 1}}); });
    EXPECT_EQ(outline.container->getCollectionForCommonKey("reel"), nullptr);
    outline.undo.undo();
    EXPECT_EQ(shape(outline.tree), before);

    // Without a tree controller nothing happens and nothing is recorded.
    XQMetadataListController loose;
    Platform::UndoManager history;
    loose.setUndoManager(&history);
    loose.deleteItemsAtIndexes({{0}});
    EXPECT_FALSE(history.canUndo());
}

// The outline's edits go into the history the window borrows, the main window's, and stay there when the window
// closes: undo and redo then act on the clip's metadata alone, with no outline or window left.
TEST(MetadataOutlineCore, EditsStayUndoableOnceTheOutlineHasGone) {
    // Every collection in order, with its choice and its items.
    const auto contents = [](const XQMetadataContainer& container) {
        QStringList lines;
        for (const XQMetadataCollectionItemPtr& collection : container.metadataCollections()) {
            QString line = collection->commonKey() + u'[' + collection->overrideKey().value_or(QString()) + u']';
            for (const XQMetadataItemPtr& item : collection->metadataItems())
                line += u' ' + item->key() + u'=' + item->valueAsString();
            lines << line;
        }
        return lines;
    };
    using Edit = std::function<void(XQMetadataListController&, XQMetadataTreeController&)>;
    const struct {
        const char* name;
        Edit edit;
        QString actionName;
    } cases[] = {
        {"a conflict overridden",
         [](auto& list, auto& tree) {
             list.overrideConflict(tree.rowAtIndexPath({0, 1}));
         },
         "Override Conflict"},
        {"a child and a collection deleted",
         [](auto& list, auto&) {
             list.deleteItemsAtIndexes({{0, 1}, {1}});
         },
         "Delete Metadata"},
        {"a value typed",
         [](auto& list, auto& tree) {
             EXPECT_TRUE(list.setMetadataTextForRowItem("01:00:00:10", tree.rowAtIndexPath({2})));
         },
         "Change Timecode Value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::UndoManager undo;
        undo.setGroupsByEvent(false);
        const XQMetadataContainerPtr container = clipMetadata();
        const QStringList before = contents(*container);
        QStringList after;
        {
            XQMetadataTreeController tree;
            XQMetadataListController list;
            tree.setContainer(container);
            list.setMetadataTreeController(&tree);
            list.setUndoManager(&undo);
            undo.beginUndoGrouping();
            c.edit(list, tree);
            undo.endUndoGrouping();
            after = contents(*container);
            ASSERT_NE(after, before);
        }
        ASSERT_TRUE(undo.canUndo());
        EXPECT_EQ(undo.undoActionName(), c.actionName);
        undo.undo();
        EXPECT_EQ(contents(*container), before);
        undo.redo();
        EXPECT_EQ(contents(*container), after);
        undo.undo();
        EXPECT_EQ(contents(*container), before);
    }
}

// A value typed into a row's field is read by the row's formatter and set as one step "Change <key> Value"; a text
// the formatter refuses changes and records nothing, and its reason is told.
TEST(MetadataOutlineCore, ValueEditsGoThroughTheRowsFormatterAndUndo) {
    Outline outline;
    QStringList refused;
    QObject::connect(&outline.list, &XQMetadataListController::valueRefused,
                     [&](const QString& reason) { refused << reason; });
    XQVanoMetadataRow* rotation = outline.row({1});
    outline.event([&] { EXPECT_TRUE(outline.list.setMetadataTextForRowItem("175˚", rotation)); });
    EXPECT_EQ(rotation->metadataValue().toDouble(), 180.0) << "the rotation's steps of 90";
    EXPECT_EQ(outline.undo.undoActionName(), "Change Rotation Value");

    XQVanoMetadataRow* timecode = outline.row({2});
    outline.event([&] { EXPECT_TRUE(outline.list.setMetadataTextForRowItem("10:00:00:12", timecode)); });
    const auto edited = timecode->metadataValue().value<XQVKTimeCodeDescriptionPtr>();
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->timecodeString(), "10:00:00:12");
    EXPECT_EQ(edited->framerate(), kXQVKFrameRate25) << "the rate of the value it replaces";

    // Refused: nothing written, nothing recorded, the reason told.
    struct Refusal {
        Path path;
        QString text;
    };
    for (const Refusal& refusal :
         {Refusal{{2}, "25:61:00:00"}, Refusal{{3}, "91, 0"}, Refusal{{1}, "ninety"}, Refusal{{1}, "450"}}) {
        SCOPED_TRACE(refusal.text.toStdString());
        XQVanoMetadataRow* row = outline.row(refusal.path);
        const QString shown = row->valueText();
        const qsizetype steps = refused.size();
        outline.event([&] { EXPECT_FALSE(outline.list.setMetadataTextForRowItem(refusal.text, row)); });
        EXPECT_EQ(row->valueText(), shown);
        ASSERT_EQ(refused.size(), steps + 1);
        EXPECT_FALSE(refused.last().isEmpty());
        EXPECT_EQ(outline.undo.undoActionName(), "Change Timecode Value");
    }
    // The same value again is no change.
    outline.event([&] { outline.list.setMetadataTextForRowItem("10:00:00:12", timecode); });
    EXPECT_EQ(outline.undo.undoActionName(), "Change Timecode Value");

    outline.undo.undo();
    EXPECT_EQ(timecode->valueText(), "01:00:00:00");
    outline.undo.undo();
    EXPECT_EQ(rotation->metadataValue().toDouble(), 90.0);
    outline.undo.redo();
    EXPECT_EQ(rotation->metadataValue().toDouble(), 180.0);
    EXPECT_EQ(outline.undo.undoActionName(), "Change Rotation Value");

    // A conflicted collection takes no value: there is no one item it would go to.
    const QString reelBefore = outline.row({0, 0})->valueText();
    outline.event([&] { outline.list.setMetadataTextForRowItem("Z", outline.row({0})); });
    EXPECT_EQ(outline.row({0, 0})->valueText(), reelBefore);
    EXPECT_EQ(outline.undo.undoActionName(), "Change Rotation Value");
}

// The cell by the first predicate that holds; data and untyped values in the string cell. The rotation's form for
// a row whose key text is "Rotation": a multiple of 90 followed by "˚", 0 for no value, 0 to 360 only.
TEST(MetadataOutlineCore, ValueCellsByTypeAndTheRotationsForm) {
    const std::vector<std::pair<XQMetadataItemPtr, QString>> cells = {
        {std::make_shared<XQMetadataItemEnum>("k", "s", 1), "ValueColumn.enum"},
        {std::make_shared<XQMetadataItemBoolean>("k", "s", true), "ValueColumn.boolean"},
        {std::make_shared<XQMetadataItemGPS>("k", "s", QVariant::fromValue(XQMetadataGPSCoordinate{})),
         "ValueColumn.gps"},
        {std::make_shared<XQMetadataItemData>("k", "s", QByteArray("x")), "ValueColumn.string"},
        {std::make_shared<XQMetadataItemTimecode>("k", "s", QVariant()), "ValueColumn.string"},
        {std::make_shared<XQMetadataItemDate>("k", "s", QDateTime::currentDateTime()), "ValueColumn.date"},
        {std::make_shared<XQMetadataItemNumber>("k", "s", 3), "ValueColumn.number"},
        {std::make_shared<XQMetadataItemString>("k", "s", "t"), "ValueColumn.string"},
        {std::make_shared<XQMetadataItemTimecode>(
             "k", "s", QVariant::fromValue(XQVKTimeCodeDescription::timecodeWithStringFramerate("00:00:01:00", 0))),
         "ValueColumn.timecode"},
    };
    for (const auto& [value, identifier] : cells) {
        auto collection = std::make_shared<XQMetadataCollectionItem>(QStringLiteral("k"));
        collection->addItem(value);
        EXPECT_EQ(XQMetadataListController::valueCellIdentifierForRow(XQVanoMetadataCollectionRow(collection)),
                  identifier);
    }

    auto rotation = std::make_shared<XQMetadataCollectionItem>(QStringLiteral("rotation"));
    rotation->addItem(std::make_shared<XQMetadataItemNumber>("rotation", "vide", 95));
    const XQVanoMetadataCollectionRow rotationRow(rotation);
    const XQMetadataValueFormatterPtr form = XQMetadataListController::valueFormatterForRow(rotationRow);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->stringForObjectValue(95), QString("90\u02DA"));
    EXPECT_EQ(form->stringForObjectValue(QVariant()), "0");
    EXPECT_NE(form->stringForObjectValue(270), QString("270\u00B0")) << "the ring above, not the degree sign";
    QVariant read;
    QString reason;
    EXPECT_TRUE(form->getObjectValue(&read, "225", &reason));
    EXPECT_EQ(read.toDouble(), 180.0) << "halves to the even multiple";
    EXPECT_FALSE(form->getObjectValue(&read, "361", &reason));
    EXPECT_FALSE(form->getObjectValue(&read, "-90", &reason));
    EXPECT_FALSE(reason.isEmpty());
    // A child row's key text is its key: no rotation's form there.
    const XQVanoMetadataItemRow child(rotation->metadataItems()[0]);
    EXPECT_EQ(XQMetadataListController::valueFormatterForRow(child)->stringForObjectValue(95), "95");
}

// "https://<host>/?q=<lat>,<lon>", six decimals written with a full stop in every locale, a minus sign kept; no
// link without a position or a host, and nothing opened then.
TEST(MetadataOutlineCore, TheMapLinkOfAPosition) {
    const TestSupport::CommaDecimalLocale commaDecimals;
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto location = std::make_shared<XQMetadataCollectionItem>(QStringLiteral("location"));
    location->addItem(
        std::make_shared<XQMetadataItemGPS>("com.apple.quicktime.location.ISO6709", "mdta",
                                            QVariant::fromValue(XQMetadataGPSCoordinate{-33.8568, 151.2153})));
    XQVanoMetadataCollectionRow row(location);
    const std::optional<QUrl> link = XQMetadataListController::mapLinkForRow(row, "maps.example.com");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->toString(), "https://maps.example.com/?q=-33.856800,151.215300");

    XQMetadataListController list;
    TestSupport::RecordingWorkspace workspace;
    list.setWorkspace(&workspace);
    list.setMapHostForTesting("maps.example.com");
    list.openMapForLocationRow(&row);
    EXPECT_EQ(workspace.opened, QList<QUrl>{*link});

    auto empty = std::make_shared<XQMetadataCollectionItem>(QStringLiteral("location"));
    empty->addItem(std::make_shared<XQMetadataItemGPS>("com.apple.quicktime.location.ISO6709", "mdta", QVariant()));
    XQVanoMetadataCollectionRow emptyRow(empty);
    EXPECT_FALSE(XQMetadataListController::mapLinkForRow(emptyRow, "maps.example.com"));
    list.openMapForLocationRow(&emptyRow);
    EXPECT_FALSE(XQMetadataListController::mapLinkForRow(row, ""));
    EXPECT_FALSE(XQMetadataListController::mapLinkForRow(row, "maps.example.com/evil"));
    list.setMapHostForTesting("");
    list.openMapForLocationRow(&row);
    EXPECT_EQ(workspace.opened.size(), 1);
    QLocale::setDefault(saved);
}
