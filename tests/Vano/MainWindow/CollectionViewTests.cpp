// The collection widget offscreen: thousands of items make only the visible tiles, scrolling to an item shows
// it, a tile never shown is never made, a right click marks its tile while the menu is open; and the window's
// file picker.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include "Platform/ArrayController.h"
#include "TileWidgets.h"
#include "Vano/MainWindow/XQVanoCollectionView.h"
#include "Vano/MainWindow/XQVanoFileDialogPicker.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

namespace {

void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A view that offers a context menu over items when asked to.
class MenuCollectionView : public XQVanoCollectionView {
public:
    QMenu* menuForEvent(QMouseEvent*, const Platform::ObjectPtr& item) override {
        menuItem = item;
        return offersMenu && item ? &menu : nullptr;
    }
    bool offersMenu = false;
    QMenu menu;
    Platform::ObjectPtr menuItem;
};

// The tiles that are children of the view now.
QList<QLabel*> tilesShown(const XQVanoCollectionView& view) {
    return view.findChildren<QLabel*>(QStringLiteral("tile"), Qt::FindDirectChildrenOnly);
}

}  // namespace

TEST(CollectionView, ManyItemsMakeOnlyTheVisibleTilesScrollingAndContextMenu) {
    QScrollArea area;
    auto* view = makeTileView<MenuCollectionView>(area);

    Platform::ArrayController items;
    ASSERT_TRUE(view->model().bind("itemsArray", &items, "arrangedObjects"));
    Platform::ObjectList content;
    for (int i = 0; i < 5000; ++i) content.append(std::make_shared<NumberItem>(i));
    items.setContent(content);
    area.show();
    settle();

    ASSERT_EQ(view->width(), 650);
    EXPECT_EQ(view->model().itemCount(), 5000);
    EXPECT_EQ(view->minimumHeight(), 10 + 1000 * 90) << "a thousand rows of five";
    EXPECT_EQ(view->backgroundColor(), QColor(0x1E, 0x1F, 0x22)) << "from the style sheet";
    // Rows start every 90 points: at most five meet a 400-point window, one more while it sits between rows.
    const int visibleRows = (400 + 89) / 90;
    EXPECT_LE(tilesShown(*view).size(), 5 * (visibleRows + 1));
    EXPECT_GE(tilesShown(*view).size(), 5 * 4);
    EXPECT_LE(NumberTileController::made, 5 * (visibleRows + 1));

    view->model().scrollToDisplayIndex(4000);
    settle();
    auto* tile = static_cast<NumberTileController*>(view->model().controllerAtIndex(4000));
    ASSERT_TRUE(tile->label());
    EXPECT_EQ(tile->label()->parentWidget(), view);
    EXPECT_EQ(tile->label()->text(), "4000");
    const QRect onScreen(tile->label()->mapTo(area.viewport(), QPoint(0, 0)), tile->label()->size());
    EXPECT_TRUE(area.viewport()->rect().contains(onScreen)) << "wholly in sight";
    EXPECT_LE(tilesShown(*view).size(), 5 * (visibleRows + 1)) << "the tiles scrolled away left the view";
    EXPECT_FALSE(TestSupport::keepScreenshot(area, "collection-offscreen-item-4000").isEmpty());

    // A tile scrolled far away is let go; its controller stays, and so does its selection: made again when it
    // comes back, it shows the same number, selected.
    auto* first = static_cast<NumberTileController*>(view->model().controllerAtIndex(0));
    EXPECT_FALSE(first->hasLoadedView());
    EXPECT_EQ(first->label(), nullptr);
    view->model().setSelectionIndexes(Platform::IndexSet{0});
    EXPECT_TRUE(first->selected());
    const int madeFar = NumberTileController::made;
    view->model().scrollToDisplayIndex(0);
    settle();
    ASSERT_EQ(view->model().controllerAtIndex(0), first);
    ASSERT_TRUE(first->label());
    EXPECT_EQ(first->label()->parentWidget(), view);
    EXPECT_EQ(first->label()->text(), "0");
    EXPECT_TRUE(first->label()->styleSheet().contains("#2D5A8E")) << "selected";
    EXPECT_GT(NumberTileController::made, madeFar);
    EXPECT_LE(tilesShown(*view).size(), 5 * (visibleRows + 1));
    view->model().setSelectionIndexes({});

    // A tile scrolled a little away (less than a screen) is kept by its controller, and comes back without being
    // made again.
    area.verticalScrollBar()->setValue(300);
    settle();
    ASSERT_TRUE(first->hasLoadedView());
    EXPECT_EQ(first->label()->parentWidget(), nullptr);
    const int madeSoFar = NumberTileController::made;
    area.verticalScrollBar()->setValue(0);
    settle();
    EXPECT_EQ(first->label()->parentWidget(), view);
    EXPECT_EQ(NumberTileController::made, madeSoFar);

    // A right click over a tile marks it while its context menu is open; with no menu to show, none closes, so
    // nothing stays marked.
    const QPointF overFirst = view->model().cachedPositionForItem(content[0].get()).center();
    const auto rightClick = [&] {
        QMouseEvent right(QEvent::MouseButtonPress, overFirst, view->mapToGlobal(overFirst), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &right);
    };
    rightClick();
    EXPECT_FALSE(first->selectedForContextualMenu());
    view->offersMenu = true;
    rightClick();
    EXPECT_TRUE(first->selectedForContextualMenu());
    EXPECT_TRUE(view->menu.isVisible());
    EXPECT_EQ(view->menuItem, content[0]);
    view->menu.hide();
    EXPECT_FALSE(first->selectedForContextualMenu());

    // A controller never shown makes no tile when its item goes.
    QPointer<XQVanoCollectionItemViewController> never = view->model().controllerAtIndex(2500);
    EXPECT_FALSE(never->hasLoadedView());
    const int madeBefore = NumberTileController::made;
    items.removeObjectAtArrangedObjectIndex(2500);
    settle();
    EXPECT_TRUE(!never || !never->hasLoadedView());
    EXPECT_EQ(NumberTileController::made, madeBefore);
    EXPECT_EQ(view->model().itemCount(), 4999);
}

TEST(FileDialogPicker, OptionsReachTheDialogAndItsAnswerTheCompletion) {
    QWidget window;
    window.resize(640, 480);
    window.show();
    XQVanoFileDialogPicker picker(&window);
    QTemporaryDir luts;
    const QString lut = luts.filePath("look.cube");
    {
        QFile file(lut);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    std::optional<QList<QUrl>> answer;
    XQVanoFilePicker::Options folder;
    folder.canChooseFiles = false;
    folder.canChooseDirectories = true;
    folder.canCreateDirectories = true;
    picker.chooseURLs(folder, [&](const QList<QUrl>& urls) { answer = urls; });
    auto* dialog = window.findChild<QFileDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_FALSE(dialog->testOption(QFileDialog::ReadOnly));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    dialog->reject();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->isEmpty()) << "cancelled";
    settle();

    answer.reset();
    XQVanoFilePicker::Options lutFile;
    lutFile.allowedFileTypes = {"cube", "3dl"};
    lutFile.prompt = "Select";
    lutFile.directoryURL = QUrl::fromLocalFile(luts.path());
    picker.chooseURLs(lutFile, [&](const QList<QUrl>& urls) { answer = urls; });
    dialog = window.findChild<QFileDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->nameFilters(), QStringList{"*.cube *.3dl"});
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Select");
    EXPECT_TRUE(dialog->testOption(QFileDialog::ReadOnly));
    // A file of another kind, its name typed in: the dialog stays open and answers nothing.
    const QString picture = luts.filePath("look.png");
    {
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    dialog->selectFile(picture);
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own is protected
    EXPECT_FALSE(answer);
    EXPECT_TRUE(dialog->isVisible());
    dialog->selectFile(lut);
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, QList<QUrl>{QUrl::fromLocalFile(lut)});
}

TEST(FileDialogPicker, FilesAndFoldersAreChosenTogether) {
    QWidget window;
    window.resize(640, 480);
    window.show();
    XQVanoFileDialogPicker picker(&window);
    QTemporaryDir media;
    ASSERT_TRUE(QDir(media.path()).mkdir("CARD"));
    const QString movie = media.filePath("a.mov");
    {
        QFile file(movie);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    std::optional<QList<QUrl>> answer;
    XQVanoFilePicker::Options options;
    options.canChooseDirectories = true;
    options.allowsMultipleSelection = true;
    options.allowedFileTypes = {"mov", "mts"};
    options.directoryURL = QUrl::fromLocalFile(media.path());
    picker.chooseURLs(options, [&](const QList<QUrl>& urls) { answer = urls; });
    auto* dialog = window.findChild<QFileDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog)) << "one dialog of Qt's own for both";
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    auto* list = dialog->findChild<QListView*>("listView");
    ASSERT_TRUE(list && list->selectionModel());
    ASSERT_TRUE(TestSupport::processEventsUntil([list] { return list->model()->rowCount(list->rootIndex()) == 2; }))
        << "the folder's two entries are listed";
    // As clicks select them: whole rows.
    for (int row = 0; row < 2; ++row)
        list->selectionModel()->select(list->model()->index(row, 0, list->rootIndex()),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(buttons && buttons->button(QDialogButtonBox::Open));
    EXPECT_TRUE(buttons->button(QDialogButtonBox::Open)->isEnabled()) << "the user can confirm the two";
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(answer) << "a selected folder is chosen, not opened";
    QList<QUrl> chosen = *answer;
    std::sort(chosen.begin(), chosen.end());
    EXPECT_EQ(chosen, (QList<QUrl>{QUrl::fromLocalFile(media.filePath("CARD")), QUrl::fromLocalFile(movie)}));
}
