// Files dragged over a clip collection offscreen: which drags are offered the copy operation, what a drop hands
// its delegate (every file, accepted or not), a drop without a delegate, the block menu item and the menu flags.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>

#include "Vano/MainWindow/Core/XQVanoBlockMenuItem.h"
#include "Vano/MainWindow/Core/XQVanoMenuItemValidation.h"
#include "Vano/MainWindow/XQVanoClipCollectionViewBase.h"

namespace {

// One drop adds one entry, so a test can tell one hand-over of several files from several
// hand-overs of one file.
class RecordingDelegate : public QObject, public XQClipCollectionViewDelegate {
public:
    void appendNewSourceClipsWithURLArray(const QList<QUrl>& urls) override { drops.append(urls); }
    QMenu* menuForEvent(QMouseEvent*, const Platform::ObjectPtr&) override { return nullptr; }
    QList<QList<QUrl>> drops;
};

// The drag's answer on entering, and whether the drop was taken.
struct DragResult {
    bool entered;
    // Read from the enter event, not from the drop, so it is the action the view chose while the
    // drag came in. It means something only when entered is true.
    Qt::DropAction action;
    bool dropped;
};

// Sends the enter event and then the drop straight to the widget, with no real drag session.
// sendEvent delivers before it returns, so the answers can be read from the events right after.
// The events only point at the MIME data, so data has to outlive both.
DragResult dragAndDrop(QWidget& view, const QStringList& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &enter);
    // A refused drag is never dropped.
    if (!enter.isAccepted()) return {false, enter.dropAction(), false};
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &drop);
    return {enter.isAccepted(), enter.dropAction(), drop.isAccepted()};
}

}  // namespace

TEST(ClipDrops, CopyIsOfferedForSupportedFilesAndFoldersAndEveryFileIsHandedOver) {
    QTemporaryDir tree;
    QDir root(tree.path());
    ASSERT_TRUE(root.mkpath("CARD/CONTENTS"));
    // The files stay empty, so nothing in their content can make one a supported clip.
    for (const char* name : {"A001.MOV", "clip.mxf", "notes.txt", "README"}) {
        QFile file(root.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The path exists but is neither a regular file nor a folder, and its last extension is fifo.
    // Opening a FIFO for reading blocks until a writer comes, so a view that looked inside the
    // dragged files could hang here.
    const QString fifo = root.filePath("pipe.mov.fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const auto at = [&root](const char* name) { return root.filePath(name); };

    XQVanoClipCollectionViewBase view;
    view.awakeFromNib();
    // Qt gives drag events only to widgets that accept drops; without this every case below would
    // be refused.
    EXPECT_TRUE(view.acceptDrops());
    RecordingDelegate delegate;
    view.setClipContentsDelegate(&delegate, &delegate);

    struct Case {
        const char* name;
        QStringList paths;
        bool offered;
    };
    // One supported file or one folder is enough for the whole drag. With notes.txt and clip.mxf
    // the second decides, and both are then expected at the delegate.
    const Case cases[] = {
        {"extension in capitals", {at("A001.MOV")}, true},
        {"a folder", {at("CARD")}, true},
        {"a supported file beside an unsupported one", {at("notes.txt"), at("clip.mxf")}, true},
        {"only unsupported files", {at("notes.txt")}, false},
        {"no extension, not a folder", {at("README")}, false},
        {"a path that is gone", {at("gone.xyz"), at("gone")}, false},
        {"a FIFO among unsupported files", {fifo, at("notes.txt")}, false},
        {"a FIFO beside a folder", {fifo, at("CARD")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that a size of 1 below counts this drop alone.
        delegate.drops.clear();
        const DragResult result = dragAndDrop(view, c.paths);
        EXPECT_EQ(result.entered, c.offered);
        if (c.offered) {
            EXPECT_EQ(result.action, Qt::CopyAction);
        }
        if (!c.offered) continue;
        EXPECT_TRUE(result.dropped);
        ASSERT_EQ(delegate.drops.size(), 1);
        QStringList handed;
        // A folder arrives with a slash at its end, as in CARD/, and cleanPath takes it off so
        // that it compares equal to the path dragged.
        for (const QUrl& url : delegate.drops.first()) handed << QDir::cleanPath(url.toLocalFile());
        EXPECT_EQ(handed, c.paths) << "every file is handed over, in order";
    }
    // A folder is handed over as one.
    delegate.drops.clear();
    dragAndDrop(view, {at("CARD")});
    ASSERT_EQ(delegate.drops.size(), 1);
    // The raw path is checked here, slash included. value(0) yields an empty URL for an empty
    // list, so the check fails instead of crashing.
    EXPECT_TRUE(delegate.drops.first().value(0).path().endsWith("/CARD/"));

    // Without a delegate a drop still reports success, and changes nothing.
    view.setClipContentsDelegate(nullptr, nullptr);
    // dropped can be true only when the enter event was accepted, so this also shows that the
    // offer does not depend on a delegate.
    EXPECT_TRUE(dragAndDrop(view, {at("A001.MOV")}).dropped);
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    EXPECT_EQ(view.menuForEvent(&click, nullptr), nullptr) << "no delegate, no menu";
}

TEST(ClipDrops, BlockMenuItemsAndValidationFlags) {
    int runs = 0;
    XQVanoBlockMenuItem item("Show in Finder...", QKeySequence(), [&runs](XQVanoBlockMenuItem*) { ++runs; });
    QObject stranger;
    // The handler runs only when the item itself is the sender, which is what trigger() brings
    // about below.
    item.menuAction(&stranger);
    EXPECT_EQ(runs, 0) << "another sender does nothing";
    item.trigger();
    EXPECT_EQ(runs, 1);
    XQVanoBlockMenuItem bare("Bare", QKeySequence(), nullptr);
    bare.trigger();  // no handler: nothing happens

    EXPECT_FALSE(XQVanoMenuItemValidation::needsClipSelected(bare));
    EXPECT_FALSE(XQVanoMenuItemValidation::needsJoinSelected(bare));
    EXPECT_FALSE(XQVanoMenuItemValidation::canJoinSelected(bare));
    XQVanoMenuItemValidation::setNeedsJoinSelected(item, true);
    EXPECT_TRUE(XQVanoMenuItemValidation::needsJoinSelected(item));
    EXPECT_FALSE(XQVanoMenuItemValidation::needsClipSelected(item));
    // The flags are kept apart: clearing needsJoinSelected on the next line must leave
    // canJoinSelected set.
    XQVanoMenuItemValidation::setCanJoinSelected(item, true);
    XQVanoMenuItemValidation::setNeedsJoinSelected(item, false);
    EXPECT_TRUE(XQVanoMenuItemValidation::canJoinSelected(item));
    EXPECT_FALSE(XQVanoMenuItemValidation::needsJoinSelected(item));
}
