// The main window controller's collaborators on their own, without a controller: the info ribbon, the clip list
// with its history and its hooks, and the clip loading that stops once dropped. The controller's own tests go
// through its forwards.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "FakePorts.h"
#include "Platform/UndoManager.h"
#include "Platform/UserDefaults.h"
#include "Vano/MainWindow/Core/XQVanoClipList.h"
#include "Vano/MainWindow/Core/XQVanoClipLoading.h"
#include "Vano/MainWindow/Core/XQVanoInfoRibbon.h"

namespace WindowPartsTests {

XQVanoSourceClipItemPtr clipAt(const QString& path) {
    auto clip = std::make_shared<XQVanoSourceClipItem>();
    clip->setClipitem(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(path)));
    return clip;
}

}  // namespace WindowPartsTests

using namespace WindowPartsTests;

// Without an animation runner the ribbon moves at once; the text it hides with goes once it is out of sight.
TEST(WindowParts, TheInfoRibbonAloneMovesAtOnceWithoutARunner) {
    XQVanoInfoRibbon ribbon;
    // Hidden, as the window puts it once loaded.
    ribbon.setVisibleConstraint(XQVanoInfoRibbon::hiddenConstant);
    QList<qreal> constants;
    QStringList texts;
    QObject::connect(&ribbon, &XQVanoInfoRibbon::visibleConstraintChanged, [&](qreal c) { constants << c; });
    QObject::connect(&ribbon, &XQVanoInfoRibbon::textChanged, [&](const QString& text) { texts << text; });
    ribbon.setText("1 update available");
    EXPECT_EQ(ribbon.visibleConstraint(), XQVanoInfoRibbon::shownConstant);
    ribbon.setText({});
    EXPECT_EQ(ribbon.visibleConstraint(), XQVanoInfoRibbon::hiddenConstant);
    EXPECT_EQ(ribbon.text(), "");
    EXPECT_EQ(constants, QList<qreal>({0, -24}));
    EXPECT_EQ(texts, QStringList({"1 update available", ""}));
}

// The list tells its owner of each clip added at once, and of each clip removed only on the main queue; an undo
// goes through the same hooks.
TEST(WindowParts, TheClipListAloneAddsRemovesAndUndoesThroughItsHooks) {
    QTemporaryDir folder;
    Platform::UserDefaults defaults(folder.filePath("defaults.ini"));
    FakePorts::Ports ports;
    Platform::UndoManager undo;
    XQVanoClipList list(ports.windowPorts(), undo, [&]() -> Platform::UserDefaults& { return defaults; });
    QStringList added;
    QStringList removed;
    list.clipAdded = [&](const XQVanoSourceClipItemPtr& clip) { added << clip->clipName(); };
    list.clipRemoved = [&](const XQVanoSourceClipItemPtr& clip) { removed << clip->clipName(); };

    const auto a = clipAt("/v/a.mov");
    const auto b = clipAt("/v/b.mov");
    list.addClipsInArray({a, b}, {});
    QCoreApplication::processEvents();
    EXPECT_EQ(added, QStringList({"a", "b"}));
    EXPECT_EQ(list.clips(), QList<XQVanoSourceClipItemPtr>({a, b}));

    list.removeClipsInArray({b, clipAt("/v/not-listed.mov")});
    QCoreApplication::processEvents();
    EXPECT_EQ(list.clips(), QList<XQVanoSourceClipItemPtr>({a}));
    EXPECT_TRUE(removed.isEmpty()) << "the owner hears of a removal after the list has changed";
    ports.executors->runMain();
    EXPECT_EQ(removed, QStringList({"b"}));
    EXPECT_EQ(undo.undoActionName(), "Remove Clip");

    undo.undo();
    EXPECT_EQ(list.clips(), QList<XQVanoSourceClipItemPtr>({a, b}));
    EXPECT_EQ(added, QStringList({"a", "b", "b"}));
}

// Once dropped, nothing more is queued, and what was queued before reaches no clip.
TEST(WindowParts, ClipLoadingAloneStopsOnceDropped) {
    FakePorts::Ports ports;
    auto queue = ports.executors->makeSerialQueue("thumbnails");
    XQVanoClipLoading loading(queue, ports.executors);
    int drawn = 0;
    loading.setDrawer([&](const XQVKMovieReaderPtr&, const auto&, auto) {
        ++drawn;
        return false;
    });
    const auto clip = clipAt("/gone/a.mov");
    loading.openClipAndGenerateThumb(clip);
    EXPECT_EQ(ports.executors->waiting("thumbnails"), 1);
    EXPECT_TRUE(loading.setTarget({1, 1, 1}));
    EXPECT_FALSE(loading.setTarget({1, 1, 1})) << "the same target is no change";
    loading.drop();
    loading.openClipAndGenerateThumb(clip);
    EXPECT_EQ(ports.executors->waiting("thumbnails"), 1);
    ports.executors->run("thumbnails");
    ports.executors->runMain();
    EXPECT_FALSE(clip->clipLoaded());
    EXPECT_EQ(drawn, 0);
}
