// The main window controller's collaborators on their own, without a controller: the info ribbon, the clip list
// with its history and its hooks, the clip loading that stops once dropped, and where clip windows go. The controller's
// own tests go through its forwards.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "FakePorts.h"
#include "Platform/UndoManager.h"
#include "Platform/UserDefaults.h"
#include "Vano/MainWindow/Core/XQVanoClipList.h"
#include "Vano/MainWindow/Core/XQVanoClipLoading.h"
#include "Vano/MainWindow/Core/XQVanoInfoRibbon.h"
#include "Vano/MainWindow/Core/XQVanoWindowPlacement.h"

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

// A clip's window opens centred when none of its kind is open, else a step down and right of the last taken place;
// a place given up is taken again, and a window that would leave the screen's free area starts over at its corner.
TEST(WindowParts, ClipWindowsCascadeInsteadOfStacking) {
    const QRect screen(0, 0, 1000, 800);
    const QSize window(400, 300);
    const struct {
        const char* name;
        QRect area;
        QList<QPoint> taken;
        QPoint place;
    } cases[] = {
        {"none open", screen, {}, {300, 250}},
        {"one open", screen, {{300, 250}}, {324, 274}},
        {"two open", screen, {{300, 250}, {324, 274}}, {348, 298}},
        {"the first closed", screen, {{324, 274}}, {300, 250}},
        {"another kind's place is no matter", screen, {{10, 10}}, {300, 250}},
        {"at the edge: starts over", QRect(0, 0, 500, 400), {{50, 50}, {74, 74}, {98, 98}}, {24, 24}},
        {"an area off the origin", QRect(1000, 20, 1000, 800), {{1300, 270}}, {1324, 294}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XQVanoWindowPlacement::cascadedTopLeft(c.area, window, c.taken), c.place);
    }
}
