// The clip metadata window and the add-metadata sheet offscreen: the outline's cells as a conflict shows and is
// resolved by a child row's button, cells by type, the cells as a reader meets them, the Delete key and its undo, a
// refused value in a field and in the sheet, and the sheet's menus. Pictures of the window and the sheet are kept.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "TLVDesignSystem/Appearance.h"
#include "Vano/Settings/XQMetadataDragView.h"
#include "Vano/Settings/XQMetadataListView.h"
#include "Vano/Settings/XQVanoMetadataWindow.h"
#include "Vano/Settings/XQVanoSettingsAccessibility.h"
#include "tests/support/MetadataFixtures.h"
#include "tests/support/Palettes.h"
#include "tests/support/Screenshot.h"

namespace {

using Path = XQMetadataTreeController::IndexPath;

using MetadataFixtures::item;

// A clip with two disagreeing reels and a value of every kind a cell shows.
XQVanoSourceClipItemPtr clipWithMetadata() {
    auto clip = std::make_shared<XQVanoSourceClipItem>();
    clip->setClipitem(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile("/media/A001C003.mov")));
    // As the loader gives it: a container of the clip's own, which the clip watches.
    const XQMetadataContainerPtr metadata = MetadataFixtures::clipMetadata();
    metadata->addValue(item("creationDate", "creationDate", "file", QDateTime(QDate(2024, 3, 2), QTime(10, 30))));
    metadata->addValue(std::make_shared<XQMetadataItemBoolean>("stabilized", "mdta", true));
    metadata->addValue(std::make_shared<XQMetadataItemEnum>("wbMode", "mdta", 2));
    clip->setMetadata(metadata);
    return clip;
}

void typeKey(QWidget* widget, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

void typeText(QWidget* widget, const QString& text) {
    for (const QChar character : text) typeKey(widget, 0, QString(character));
}

struct ShownWindow {
    TestSupport::ScopedApplicationPalette dark{TLVDesignSystem::darkPalette()};
    Platform::UndoManager undo;
    XQVanoSourceClipItemPtr clip = clipWithMetadata();
    XQVanoMetadataWindowController controller;
    XQVanoMetadataWindow window{controller};
    ShownWindow() {
        undo.setGroupsByEvent(false);
        controller.setUndoManager(&undo);
        window.show();
        controller.openSourceClip(clip);
        QApplication::processEvents();
    }
    XQMetadataListView& outline() const { return *window.metaDataTable(); }
    XQMetadataValueCellView* value(const Path& path) const { return outline().valueCellAt(path); }
    template <typename F>
    void event(F&& change) {
        undo.beginUndoGrouping();
        change();
        undo.endUndoGrouping();
        QApplication::processEvents();
    }
};

}  // namespace

// An open conflict: the collection shows "Conflicting Values" and its red button, its children their empty
// buttons. A child's button makes its value win: the child's button and the collection's turn green and the
// collection shows the value. Then the cells of each kind, and the drag tag on collection rows only.
TEST(MetadataEditors, ConflictCellsTurnGreenWhenAChildWins) {
    ShownWindow shown;
    EXPECT_EQ(shown.window.windowTitle(), shown.clip->clipName());
    XQMetadataValueCellView* reel = shown.value({0});
    ASSERT_TRUE(reel);
    EXPECT_TRUE(reel->conflictLabel()->isVisible());
    EXPECT_EQ(reel->conflictLabel()->text(), "Conflicting Values");
    EXPECT_FALSE(reel->fieldView()->isVisible());
    EXPECT_EQ(reel->overrideImageName(), "metaconflict_red");
    ASSERT_TRUE(shown.outline().isExpanded(shown.controller.metadataTreeController().indexForIndexPath({0})));
    for (const Path& child : {Path{0, 0}, Path{0, 1}}) {
        ASSERT_TRUE(shown.value(child));
        EXPECT_EQ(shown.value(child)->overrideImageName(), "metaconflict_empty");
        EXPECT_TRUE(shown.value(child)->conflictOverrideBtn()->isVisible());
    }
    EXPECT_FALSE(shown.value({1})->conflictOverrideBtn()->isVisible()) << "no conflict, no button";
    EXPECT_TRUE(shown.outline().keyCellAt({0})->dragView()->isVisible());
    EXPECT_EQ(shown.outline().keyCellAt({0})->dragView()->keyString(), "reel");
    EXPECT_FALSE(shown.outline().keyCellAt({0, 1})->dragView()->isVisible());
    TestSupport::keepScreenshot(shown.window, "metadata-window-conflict-open");

    shown.event([&] { shown.value({0, 1})->conflictOverrideBtn()->click(); });
    EXPECT_EQ(shown.value({0, 1})->overrideImageName(), "metaconflict_green");
    EXPECT_EQ(shown.value({0, 0})->overrideImageName(), "metaconflict_empty");
    EXPECT_EQ(reel->overrideImageName(), "metaconflict_green");
    EXPECT_FALSE(reel->conflictLabel()->isVisible());
    EXPECT_EQ(qobject_cast<QLineEdit*>(reel->fieldView())->text(), "B002");
    EXPECT_EQ(shown.clip->reelName(), "B002");
    TestSupport::keepScreenshot(shown.window, "metadata-window-conflict-resolved");
    shown.event([&] { reel->conflictOverrideBtn()->click(); });
    EXPECT_EQ(shown.clip->metadata()->getCollectionForCommonKey("reel")->overrideKey(),
              "com.vuvezezovuzu.vellorin.reel")
        << "the collection's button does nothing";
    shown.undo.undo();
    QApplication::processEvents();
    EXPECT_EQ(reel->overrideImageName(), "metaconflict_red");

    // Each kind in its own cell; an enumeration without code texts offers one blank entry.
    const QList<std::pair<Path, QString>> cells = {{{1}, "ValueColumn.number"},  {{2}, "ValueColumn.timecode"},
                                                   {{3}, "ValueColumn.gps"},     {{4}, "ValueColumn.date"},
                                                   {{5}, "ValueColumn.boolean"}, {{6}, "ValueColumn.enum"}};
    for (const auto& [path, identifier] : cells) {
        ASSERT_TRUE(shown.value(path)) << qPrintable(identifier);
        EXPECT_EQ(shown.value(path)->identifier(), identifier);
    }
    EXPECT_EQ(qobject_cast<QLineEdit*>(shown.value({1})->fieldView())->text(), QString("90\u02DA"));
    EXPECT_TRUE(qobject_cast<QCheckBox*>(shown.value({5})->fieldView())->isChecked());
    auto* codes = qobject_cast<QComboBox*>(shown.value({6})->fieldView());
    ASSERT_EQ(codes->count(), 1);
    EXPECT_EQ(codes->itemText(0), "");
    ASSERT_TRUE(shown.value({3})->mapButton());
}

// A reader meets the outline as its shown rows' cells, top down, each named by its row's key: a key cell reads the
// key and offers the drag tag, a value cell reads the value as it shows it (or the open conflict) and offers its
// field. Cells say whether their row is selected, and belong to the outline.
TEST(MetadataEditors, AReaderMeetsEachCellByItsKeyWithItsValueAsItsText) {
    XQVanoSettingsAccessibility::install();
    ShownWindow shown;
    QAccessibleInterface* outline = QAccessible::queryAccessibleInterface(&shown.outline());
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->role(), QAccessible::Tree);
    const QList<Path> rows = {{0}, {0, 0}, {0, 1}, {1}, {2}, {3}, {4}, {5}, {6}};
    ASSERT_EQ(outline->childCount(), 2 * rows.size());
    const auto textOf = [](QAccessibleInterface* cell) {
        return cell->textInterface() ? cell->textInterface()->text(0, cell->textInterface()->characterCount())
                                     : QStringLiteral("(no text)");
    };
    for (qsizetype row = 0; row < rows.size(); ++row) {
        SCOPED_TRACE(row);
        const QString key = shown.outline().keyCellAt(rows[row])->textField()->text();
        QAccessibleInterface* keyCell = outline->child(int(2 * row));
        QAccessibleInterface* valueCell = outline->child(int(2 * row + 1));
        ASSERT_TRUE(keyCell && valueCell);
        EXPECT_EQ(keyCell->object(), shown.outline().keyCellAt(rows[row]));
        EXPECT_EQ(valueCell->object(), shown.value(rows[row]));
        for (QAccessibleInterface* cell : {keyCell, valueCell}) {
            EXPECT_EQ(cell->role(), QAccessible::Cell);
            EXPECT_EQ(cell->text(QAccessible::Name), key);
            EXPECT_EQ(cell->parent()->object(), &shown.outline());
            EXPECT_EQ(outline->indexOfChild(cell), cell == keyCell ? 2 * row : 2 * row + 1);
        }
        EXPECT_EQ(textOf(keyCell), key);
    }
    EXPECT_EQ(textOf(outline->child(1)), "Conflicting Values");
    EXPECT_EQ(textOf(outline->child(7)), QString("90\u02DA"));
    EXPECT_EQ(textOf(outline->child(15)), "Yes");

    // The field inside a value cell, named by the key; the drag tag inside a collection's key cell.
    QAccessibleInterface* rotation = outline->child(7);
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(shown.value({1})->fieldView());
    EXPECT_GE(rotation->indexOfChild(field), 0);
    EXPECT_EQ(field->text(QAccessible::Name), rotation->text(QAccessible::Name));
    QAccessibleInterface* tag = QAccessible::queryAccessibleInterface(shown.outline().keyCellAt({0})->dragView());
    EXPECT_GE(outline->child(0)->indexOfChild(tag), 0);
    EXPECT_EQ(tag->role(), QAccessible::Graphic);
    EXPECT_TRUE(tag->text(QAccessible::Name).endsWith(" token"));

    shown.controller.metadataTreeController().setSelectionIndexPaths({{1}});
    QApplication::processEvents();
    for (int child = 0; child < outline->childCount(); ++child)
        EXPECT_EQ(outline->child(child)->state().selected, child == 6 || child == 7) << child;
    EXPECT_TRUE(outline->child(0)->state().expandable);
    EXPECT_TRUE(outline->child(0)->state().expanded);
}

// A value typed into a field: refused with the formatter's reason and left as it was; taken as one undo step.
// The Delete key removes the selected rows; undo puts them back.
TEST(MetadataEditors, FieldEditsAndTheDeleteKey) {
    ShownWindow shown;
    auto* timecode = qobject_cast<QLineEdit*>(shown.value({2})->fieldView());
    ASSERT_TRUE(timecode);
    shown.event([&] {
        timecode->setFocus();
        timecode->selectAll();
        typeText(timecode, "25:61:00:00");
        typeKey(timecode, Qt::Key_Return);
    });
    EXPECT_EQ(timecode->text(), "01:00:00:00");
    EXPECT_FALSE(timecode->toolTip().isEmpty());
    EXPECT_FALSE(shown.undo.canUndo());
    shown.event([&] {
        timecode->selectAll();
        typeText(timecode, "02:00:00:00");
        typeKey(timecode, Qt::Key_Return);
    });
    EXPECT_EQ(shown.clip->timecodeString(), "02:00:00:00");
    EXPECT_EQ(shown.undo.undoActionName(), "Change Timecode Value");

    shown.controller.metadataTreeController().setSelectionIndexPaths({{1}});
    shown.event([&] { typeKey(&shown.outline(), Qt::Key_Delete); });
    EXPECT_FALSE(shown.clip->metadata()->getCollectionForCommonKey("rotation"));
    EXPECT_EQ(shown.undo.undoActionName(), "Delete Metadata");
    shown.undo.undo();
    QApplication::processEvents();
    ASSERT_TRUE(shown.clip->metadata()->getCollectionForCommonKey("rotation"));
    ASSERT_TRUE(shown.value({1}));
    EXPECT_EQ(shown.value({1})->identifier(), "ValueColumn.number");
}

// The sheet over the window: its menus, a value its key's formatter refuses (the sheet stays, with the reason), and
// Add, whose value the clip gets as one step.
TEST(MetadataEditors, TheAddMetadataSheet) {
    ShownWindow shown;
    shown.undo.beginUndoGrouping();
    shown.window.addButton()->click();
    XQVanoGlobalMetadataSheet* sheet = shown.window.sheets().currentSheet();
    ASSERT_TRUE(sheet);
    QApplication::processEvents();
    EXPECT_EQ(sheet->categoryPopup()->currentText(), "Camera");
    const int timecodeCategory = sheet->categoryPopup()->findText("Timecode");
    ASSERT_GE(timecodeCategory, 0);
    EXPECT_FALSE(XQStyledMenuItemDelegate::isItemEnabled(*sheet->categoryPopup(), timecodeCategory))
        << "reel and timecode are there already";
    const int production = sheet->categoryPopup()->findText("Production");
    ASSERT_GE(production, 0);
    sheet->categoryPopup()->setCurrentIndex(production);
    emit sheet->categoryPopup()->activated(production);
    EXPECT_EQ(sheet->keyPopup()->currentText(), "Scene");
    typeText(sheet->metadataValue(), "12A");
    TestSupport::keepScreenshot(*sheet, "metadata-sheet");
    sheet->addButton()->click();
    shown.undo.endUndoGrouping();
    QApplication::processEvents();
    ASSERT_TRUE(shown.clip->metadata()->getCollectionForCommonKey("scene"));
    EXPECT_EQ(shown.clip->metadata()->getCollectionForCommonKey("scene")->metadataValue().toString(), "12A");
    EXPECT_EQ(shown.undo.undoActionName(), "Add Metadata");

    // A location the GPS formatter refuses keeps the sheet open and says why.
    shown.clip->metadata()->clearCommonKey("location");
    shown.window.addButton()->click();
    sheet = shown.window.sheets().currentSheet();
    ASSERT_TRUE(sheet);
    const int camera = sheet->categoryPopup()->findText("Camera");
    emit sheet->categoryPopup()->activated(camera);
    const int location = sheet->keyPopup()->findText("Location");
    ASSERT_GE(location, 0);
    emit sheet->keyPopup()->activated(location);
    typeText(sheet->metadataValue(), "91, 0");
    sheet->addButton()->click();
    QApplication::processEvents();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->valueError()->isVisible());
    TestSupport::keepScreenshot(*sheet, "metadata-sheet-refused");
    sheet->cancelButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(shown.undo.undoActionName(), "Add Metadata");
}

// The main window's sheet: no container, so a key a clip may hold is offered; Add hands back the chosen common key
// and the value as its formatter read it, Cancel nothing; each use is a new sheet.
TEST(MetadataEditors, TheMainWindowsSheetHandsBackKeyAndValue) {
    TestSupport::ScopedApplicationPalette dark{TLVDesignSystem::darkPalette()};
    QWidget window;
    window.show();
    XQVanoGlobalMetadataSheets sheets(&window);
    QList<std::tuple<int, QString, QVariant>> ends;
    const auto record = [&ends](int code, const QString& key, const QVariant& value) {
        ends.append({code, key, value});
    };
    sheets.beginGlobalMetadataSheet(record);
    XQVanoGlobalMetadataSheet* sheet = sheets.currentSheet();
    ASSERT_TRUE(sheet);
    const int timecode = sheet->categoryPopup()->findText("Timecode");
    ASSERT_GE(timecode, 0);
    EXPECT_TRUE(XQStyledMenuItemDelegate::isItemEnabled(*sheet->categoryPopup(), timecode)) << "no clip's keys";
    emit sheet->categoryPopup()->activated(timecode);
    const int reel = sheet->keyPopup()->findText("Reel");
    ASSERT_GE(reel, 0);
    emit sheet->keyPopup()->activated(reel);
    typeText(sheet->metadataValue(), "R9");
    sheet->addButton()->click();
    QApplication::processEvents();
    XQVanoGlobalMetadataSheetController* first = sheets.metadataSheet();
    ASSERT_EQ(ends.size(), 1);
    EXPECT_EQ(ends[0], std::make_tuple(1, QString("reel"), QVariant("R9")));

    sheets.beginGlobalMetadataSheet(record);
    EXPECT_NE(sheets.metadataSheet(), first) << "a new sheet each time";
    ASSERT_TRUE(sheets.currentSheet());
    sheets.currentSheet()->cancelButton()->click();
    QApplication::processEvents();
    ASSERT_EQ(ends.size(), 2);
    EXPECT_EQ(std::get<0>(ends[1]), 0);
    EXPECT_TRUE(std::get<1>(ends[1]).isEmpty());
}
