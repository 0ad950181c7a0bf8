// A card folder dropped on the clip collection on a real display: the window's controller finds its clips, opens
// them on its thumbnail queue and the collection shows one tile per clip with its first frame; the view mode the
// window switches to is the one the next window opens in. One test case: each costs an X server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QScrollArea>
#include <QTemporaryDir>

#include "CardFolder.h"
#include "Platform/UserDefaults.h"
#include "TLVSharedModels/Alert.h"
#include "Vano/MainWindow/Core/XQVanoWindowController.h"
#include "Vano/MainWindow/XQVanoClipThumbCollectionView.h"
#include "Vano/MainWindow/XQVanoWindowCollectionDelegate.h"
#include "tests/support/Screenshot.h"

using CardFolder::waitUntil;

TEST(ClipDropOnDisplay, ACardFolderDroppedGivesOneTilePerClipWithItsPicture) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    TestSupport::ClipSpec sound;
    sound.videoCodec.clear();
    sound.container = "wav";
    const QString soundFile = TestSupport::makeClip(sound);
    ASSERT_FALSE(soundFile.isEmpty());
    QTemporaryDir tree;
    QDir root(tree.path());
    ASSERT_TRUE(CardFolder::buildCard(root, CardFolder::cardMovie()));
    ASSERT_TRUE(QFile::copy(soundFile, root.filePath("CARD/CLIPS/room.wav")));

    Platform::UserDefaults defaults(tree.filePath("defaults.ini"));
    XQVanoWindowController controller(XQVanoWindowPorts::standard());
    controller.setUserDefaults(&defaults);
    controller.windowDidLoad();

    QScrollArea area;
    area.setWindowTitle(QStringLiteral("Clips"));
    auto* view = new XQVanoClipThumbCollectionView;
    area.setWidget(view);
    area.setWidgetResizable(true);
    view->awakeFromNib();
    auto& model = view->thumbModel();
    ASSERT_TRUE(model.bind("itemsArray", &controller.sourceArrayController(), "arrangedObjects"));
    ASSERT_TRUE(model.bind("selectionIndexes", &controller.sourceArrayController(), "selectionIndexes"));
    XQVanoWindowCollectionDelegate delegate(controller);
    delegate.attach(*view);
    area.resize(760, 420);
    area.show();
    ASSERT_TRUE(waitUntil([&] { return area.isVisible() && view->isVisible(); }, 5000));

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(root.filePath("CARD"))});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &enter);
    ASSERT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &drop);
    EXPECT_TRUE(drop.isAccepted());

    // The rows come once the card's files are listed (in the background); their pictures from the thumbnail queue.
    ASSERT_TRUE(waitUntil([&] { return controller.sourceClips().size() == 3; }, 10000));
    EXPECT_EQ(model.itemCount(), 3);
    ASSERT_TRUE(CardFolder::cardClipsListedAndOpened(controller));
    for (const auto& clip : controller.sourceClips()) {
        EXPECT_FALSE(clip->error());
        EXPECT_EQ(clip->pathDescription(), "QuickTime movie");
        EXPECT_EQ(clip->encodedSize(), QSizeF(320, 180));
    }
    EXPECT_EQ(controller.undoManager().undoActionName(), "Add Clips");
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    TestSupport::keepScreenshot(area, QStringLiteral("card-dropped"));
    // What is drawn is the clips' pictures, not an empty collection.
    const QImage shown = view->grab().toImage();
    int coloured = 0;
    for (int y = 0; y < shown.height(); y += 4)
        for (int x = 0; x < shown.width(); x += 4) coloured += QColor(shown.pixel(x, y)).saturation() > 80 ? 1 : 0;
    EXPECT_GT(coloured, 100) << "the tiles show their pictures";

    // A drop with no clip in it says so once.
    QMimeData nothing;
    nothing.setUrls({QUrl::fromLocalFile(root.filePath("CARD/CLIPS/room.wav"))});
    QDropEvent empty(QPointF(50, 50), Qt::CopyAction, &nothing, Qt::LeftButton, Qt::NoModifier);
    QDragEnterEvent emptyEnter(QPoint(50, 50), Qt::CopyAction, &nothing, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &emptyEnter);
    ASSERT_TRUE(emptyEnter.isAccepted()) << "a sound file is a supported type";
    QCoreApplication::sendEvent(view, &empty);
    ASSERT_TRUE(waitUntil([&] { return controller.ports().alerts->details().has_value(); }, 10000));
    EXPECT_EQ(controller.ports().alerts->details()->title(), "No clips found");
    EXPECT_EQ(controller.sourceClips().size(), 3);

    // Tiles and back; a new window opens in the view last chosen.
    controller.switchToThumbView();
    controller.switchToClipView();
    controller.switchToThumbView();
    XQVanoWindowController next(XQVanoWindowPorts::standard());
    next.setUserDefaults(&defaults);
    next.windowDidLoad();
    EXPECT_TRUE(next.isThumbView());
}
