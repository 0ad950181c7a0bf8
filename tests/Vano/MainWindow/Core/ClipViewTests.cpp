// The thumbnail mode's rules without widgets: the pointed box and the split view's frames, the tiles' info
// buttons and looks, the information pane's clip, player and colours, and the collection that opens, moves and
// closes the pane. The inline players play the clip's trim.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <vector>

#include "CollectionTestSupport.h"
#include "Frameworks/XQVK/XQVKClipItem.h"
#include "Platform/UndoManager.h"
#include "Vano/MainWindow/Core/XQVanoBlockMenuItem.h"
#include "Vano/MainWindow/Core/XQVanoClipListItemViewController.h"
#include "Vano/MainWindow/Core/XQVanoClipViews.h"
#include "Vano/Pipeline/XQErrorUtils.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestSupport.h"

using Platform::NotificationCenter;
using Platform::ObjectList;

namespace {

std::shared_ptr<XQVanoSourceClipItem> makeSourceClip() {
    auto clip = std::make_shared<XQVanoSourceClipItem>();
    clip->setClipitem(std::make_shared<XQVKClipItem>());
    return clip;
}

// Holds each animation's completion until the test lets it finish.
struct HeldAnimations {
    std::vector<std::function<void()>> completions;
    std::vector<double> durations;
    XQVanoClipViewAnimation::Runner runner() {
        return [this](double duration, const std::function<void()>& changes, std::function<void()> completion) {
            durations.push_back(duration);
            changes();
            completions.push_back(std::move(completion));
        };
    }
    void finishAll() {
        auto pending = std::exchange(completions, {});
        for (auto& completion : pending) completion();
    }
};

// Openings that finish when the test says, with the result it gives.
struct HeldOpenings {
    std::vector<std::function<void(XQVanoClipInfoViewController::PlayerPtr)>> pending;
    XQVanoClipInfoViewController::PlayerOpener opener() {
        return [this](const XQVKClipItemPtr&, std::function<void(XQVanoClipInfoViewController::PlayerPtr)> done) {
            pending.push_back(std::move(done));
        };
    }
};

void post(XQVanoSourceClipItem* clip) {
    NotificationCenter::defaultCenter().post(kXQVanoThumbExpandedNotification, clip);
}

// Six 180 x 180 tiles in a 650-wide collection: rows of three.
struct ThumbCollection {
    FakeCollectionHost host;
    XQVanoClipThumbCollectionModel model;
    HeldAnimations animations;
    HeldOpenings openings;
    ObjectList clips;

    ThumbCollection() {
        model.setHost(&host);
        model.setUp({}, [this] {
            auto pane = std::make_shared<XQVanoClipInfoViewController>();
            pane->setPlayerOpener(openings.opener());
            return pane;
        });
        model.setAnimationRunner(animations.runner());
        for (int i = 0; i < 6; ++i) {
            clips.append(makeSourceClip());
            model.addItem(clips.last());
        }
        model.updateConstraints();
    }
    XQVanoSourceClipItem* clip(int index) const { return static_cast<XQVanoSourceClipItem*>(clips[index].get()); }
    XQVanoCollectionItemViewController& tile(int index) { return *model.controllerForItem(clips[index].get()); }
    XQVanoClipInfoViewController& pane() { return *model.infoPaneViewController(); }
};

}  // namespace

TEST(ClipViewGeometry, PointedBox) {
    const struct {
        const char* name;
        QRectF bounds;
        double arrowX;
        double top, bottom, radius;
    } cases[] = {
        {"a tall box", QRectF(0, 0, 400, 300), 200, 22, 298, 8},
        {"shorter than the arrow: no body", QRectF(0, 0, 400, 20), 200, 18, 18, 0},
        {"a body lower than the radius", QRectF(0, 0, 400, 27), 200, 22, 25, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XQVanoPointedBoxShape shape;
        shape.arrowX = c.arrowX;
        const auto edges = shape.edgesIn(c.bounds);
        EXPECT_DOUBLE_EQ(edges.top, c.top);
        EXPECT_DOUBLE_EQ(edges.bottom, c.bottom);
        EXPECT_DOUBLE_EQ(edges.radius, c.radius);
        const QPainterPath path = shape.pathIn(c.bounds);
        EXPECT_TRUE(path.contains(QPointF(c.arrowX, edges.tipY + 1)));
        EXPECT_LE(path.boundingRect().bottom(), c.bounds.bottom() - 2);
    }
    // The tip at the left edge: the arrow's left half reaches outside the body.
    XQVanoPointedBoxShape atEdge;
    atEdge.arrowX = 2;
    const QRectF bounds(0, 0, 400, 300);
    EXPECT_DOUBLE_EQ(atEdge.pathIn(bounds).boundingRect().left(), 2 - 20);
    EXPECT_FALSE(atEdge.pathIn(bounds).contains(QPointF(400 - 2.5, 22.5)));  // the rounded corner
}

TEST(ClipViewGeometry, SplitView) {
    const struct { double set, stored; } positions[] = {{100, 140}, {140.5, 140.5}, {-20, 140}, {400, 400}};
    for (const auto& c : positions) {
        XQVanoListViewSplitState split;
        split.setPosition(c.set);
        EXPECT_DOUBLE_EQ(split.position(), c.stored) << c.set;
    }
    XQVanoListViewSplitState split;
    split.setPosition(140);
    const QRectF bounds(0, 0, 600, 200);
    EXPECT_EQ(split.leftPaneFrame(bounds), QRectF(0, 0, 135, 200));
    EXPECT_EQ(split.rightPaneFrame(bounds), QRectF(145, 0, 455, 200));
    EXPECT_EQ(split.dividerArea(bounds), QRectF(135, 0, 10, 200));
    EXPECT_EQ(split.gripRect(bounds), QRectF(139, 90, 2, 20));

    split.setPosition(160);
    EXPECT_TRUE(split.dragBy(-30));
    EXPECT_DOUBLE_EQ(split.position(), 140);

    split.setPosition(200);
    split.setIsCollapsed(true);
    EXPECT_FALSE(split.dragBy(-30));
    EXPECT_DOUBLE_EQ(split.position(), 200);
    EXPECT_FALSE(split.showsGrip());
    EXPECT_FALSE(split.dividerTracksPointer());
    EXPECT_EQ(split.leftPaneFrame(bounds), QRectF(0, 0, 195, 200));  // the panes keep their places
}

TEST(ClipViews, TileInfoButtonsAndLook) {
    auto a = makeSourceClip();
    auto b = makeSourceClip();
    XQVanoThumbnailViewController tileA, tileB, stray;
    tileA.setRepresentedObject(a);
    tileB.setRepresentedObject(b);
    EXPECT_EQ(tileA.size(), QSizeF(180, 180));

    const struct {
        const char* name;
        XQVanoThumbnailViewController* clicked;
        int tagA, tagB;
    } clicks[] = {
        {"open A", &tileA, 1, 0},
        {"then B", &tileB, 0, 1},
        {"B again closes", &tileB, 0, 0},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.name);
        c.clicked->showMoreInfo(c.clicked->infoButtonTag());
        EXPECT_EQ(tileA.infoButtonTag(), c.tagA);
        EXPECT_EQ(tileB.infoButtonTag(), c.tagB);
        EXPECT_EQ(tileA.infoButtonImage(), c.tagA ? "up_arrow_light" : "down_arrow_light");
        EXPECT_EQ(tileB.infoButtonImage(), c.tagB ? "up_arrow_light" : "down_arrow_light");
    }

    // An object that is no source clip shows nothing and is followed for nothing.
    a->setRotation(90);
    a->setThumbnailImage(QImage(8, 8, QImage::Format_RGB32));
    stray.setRepresentedObject(std::make_shared<TileItem>());
    EXPECT_TRUE(stray.thumbnailImage().isNull());
    EXPECT_FALSE(stray.rotation().has_value());
    EXPECT_EQ(stray.error(), nullptr);
    EXPECT_EQ(tileA.rotation(), 90);
    EXPECT_FALSE(tileA.thumbnailImage().isNull());

    const XQVanoTileStyle style{QColor(Qt::blue), QColor(Qt::gray), 3, 1};
    tileA.setStyle(style);
    QColor faintBlue(Qt::blue);
    faintBlue.setAlphaF(0.2f);
    const struct {
        bool selected, forMenu;
        XQVanoTileLook look;
    } looks[] = {
        {true, false, {3, faintBlue, QColor(Qt::blue)}},
        {true, true, {3, faintBlue, QColor(Qt::blue)}},
        {false, true, {3, QColor(), QColor(Qt::gray)}},
        {false, false, {1, QColor(), QColor(Qt::gray)}},
    };
    for (const auto& c : looks) {
        tileA.setSelected(c.selected);
        tileA.setSelectedForContextualMenu(c.forMenu);
        EXPECT_EQ(tileA.look(), c.look) << c.selected << c.forMenu;
    }
}

// Every road a user flags a clip by, but the menu's (the window's own test): the control changes the flag, the
// road records the step back, and undo and redo go back and forth as often as asked.
TEST(ClipViews, ToggleFlagUndoesAndRedoesOnEveryRoad) {
    auto clip = makeSourceClip();
    XQVanoThumbnailViewController tile;
    XQVanoClipInfoViewController pane;
    XQVanoClipListItemViewController row;
    pane.setPlayerOpener([](const XQVKClipItemPtr&, auto) {});
    tile.setRepresentedObject(clip);
    pane.setRepresentedObject(clip);
    row.setRepresentedObject(clip);
    int tileChanges = 0;
    QObject::connect(&tile, &XQVanoThumbnailViewController::displayChanged, [&] { ++tileChanges; });
    Platform::UndoManager undo;
    undo.setGroupsByEvent(false);
    const std::pair<const char*, std::function<void()>> roads[] = {
        {"tile", [&] { tile.toggleFlag(&undo); }},
        {"pane", [&] { pane.toggleFlag(&undo); }},
        {"row", [&] { row.toggleFlag(&undo); }},
    };
    for (const auto& [road, toggle] : roads) {
        SCOPED_TRACE(road);
        clip->setFlagged(false);
        clip->setFlagged(true);  // the control changes the flag first
        undo.beginUndoGrouping();
        toggle();
        undo.endUndoGrouping();
        EXPECT_TRUE(clip->flagged());
        EXPECT_TRUE(tile.flagged()) << "the tile shows the flag";
        EXPECT_EQ(undo.undoActionName(), "Toggle Flag");
        for (int round = 0; round < 2; ++round) {
            undo.undo();
            EXPECT_FALSE(clip->flagged());
            EXPECT_FALSE(tile.flagged());
            ASSERT_TRUE(undo.canRedo());
            EXPECT_EQ(undo.redoActionName(), "Toggle Flag");
            undo.redo();
            EXPECT_TRUE(clip->flagged());
            EXPECT_TRUE(tile.flagged());
            EXPECT_EQ(undo.undoActionName(), "Toggle Flag");
        }
    }
    EXPECT_GT(tileChanges, 6) << "every flag change redraws the tile";
}

TEST(ClipViews, PaneColoursAndPlayer) {
    auto a = makeSourceClip();
    auto b = makeSourceClip();
    HeldOpenings openings;
    XQVanoClipInfoViewController pane;
    pane.setPlayerOpener(openings.opener());
    EXPECT_EQ(pane.size().height(), 300);
    EXPECT_EQ(pane.paddingLeft(), 7);

    pane.setRepresentedObject(a);
    // The same clip again opens nothing more.
    pane.setRepresentedObject(a);
    ASSERT_EQ(openings.pending.size(), 1u);
    // A moved on before its opening finished: its player is never installed.
    pane.setRepresentedObject(b);
    ASSERT_EQ(openings.pending.size(), 2u);
    auto late = std::make_shared<XQVKMoviePlayer>(nullptr);
    openings.pending[0](late);
    EXPECT_EQ(pane.player(), nullptr);
    auto current = std::make_shared<XQVKMoviePlayer>(nullptr);
    openings.pending[1](current);
    EXPECT_EQ(pane.player(), current);
    // Closing finishes it.
    pane.setRepresentedObject(nullptr);
    EXPECT_EQ(pane.player(), nullptr);

    // A clip that cannot be opened gets the fatal error, and the error text its colour.
    pane.setRepresentedObject(a);
    openings.pending.back()(nullptr);
    ASSERT_NE(a->error(), nullptr);
    EXPECT_EQ(a->error()->domain(), kXQVanoClipFatal);
    EXPECT_EQ(a->error()->code(), -11);
    EXPECT_EQ(a->error()->localizedDescription(), "Could not open movie file");
    EXPECT_EQ(pane.errorOverrideColor(), XQErrorUtils::displayColorForError(a->error()));
    EXPECT_EQ(pane.player(), nullptr);

    const struct {
        QString reel;
        bool reelRed, timecodeRed;
    } conflicts[] = {
        {"Conflicting Values", true, false},
        {"A001", false, false},
    };
    for (const auto& c : conflicts) {
        a->setReelName(c.reel);
        EXPECT_EQ(pane.reelNameOverrideColor().isValid(), c.reelRed) << c.reel.toStdString();
        EXPECT_EQ(pane.reelNameOverrideColor() == QColor(Qt::red), c.reelRed);
        EXPECT_EQ(pane.timecodeOverrideColor().isValid(), c.timecodeRed);
    }

    pane.setIsCollapsed(true);
    EXPECT_EQ(pane.playerOpacity(), 0);
    pane.setIsCollapsed(false);
    EXPECT_EQ(pane.playerOpacity(), 1);
}

// The pane's player and an opened row's play what the clip converts to: its trim, followed as a preview changes it,
// and the whole movie without one. The tile marks a trimmed clip.
TEST(ClipViews, InlinePlayersPlayTheTrimAndTilesMarkIt) {
    TestSupport::ClipSpec spec;
    spec.width = 64;
    spec.height = 36;
    spec.frames = 50;
    spec.audioChannels = 0;
    const QString movie = TestSupport::makeClip(spec);
    ASSERT_FALSE(movie.isEmpty());
    auto clip = std::make_shared<XQVanoSourceClipItem>();
    clip->setClipitem(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(movie)));
    clip->setTrimStart(CMTimeMake(10, 25));
    clip->setTrimEnd(CMTimeMake(30, 25));
    XQVanoThumbnailViewController tile;
    tile.setRepresentedObject(clip);
    XQVanoClipInfoViewController pane;
    pane.setRepresentedObject(clip);
    XQVanoClipListItemViewController row;
    row.setRepresentedObject(clip);
    row.setUpExpandedViewState();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return pane.player() && row.player(); }, 20000));
    int tileChanges = 0;
    QObject::connect(&tile, &XQVanoThumbnailViewController::displayChanged, [&] { ++tileChanges; });

    const struct {
        CMTime in, out;  // the clip's trim, none for the first step (the one the players opened with)
        double inSeconds, outSeconds;
        bool trimmed;
    } steps[] = {
        {kCMTimeInvalid, kCMTimeInvalid, 0.4, 1.2, true},
        {CMTimeMake(5, 25), kCMTimePositiveInfinity, 0.2, 2.0, true},
        {kCMTimeNegativeInfinity, kCMTimePositiveInfinity, 0.0, 2.0, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.inSeconds);
        if (CMTIME_IS_VALID(step.in)) {
            clip->setTrimStart(step.in);
            clip->setTrimEnd(step.out);
        }
        for (const auto& player : {pane.player(), row.player()}) {
            EXPECT_DOUBLE_EQ(CMTimeGetSeconds(player->inPointTime()), step.inSeconds);
            EXPECT_DOUBLE_EQ(CMTimeGetSeconds(player->outPointTime()), step.outSeconds);
        }
        EXPECT_EQ(tile.trimmed(), step.trimmed);
    }
    EXPECT_GT(tileChanges, 0) << "the tile redraws when its clip's trim comes or goes";
}

TEST(ClipViews, ThumbCollectionOpensMovesAndClosesThePane) {
    ThumbCollection c;
    auto& pane = c.pane();
    EXPECT_EQ(pane.size().height(), 0);
    const QRectF closed = c.model.layoutAttachmentItemController(pane);
    EXPECT_EQ(closed.topLeft(), QPointF(0, 0));
    EXPECT_TRUE(qIsInf(closed.width()));
    EXPECT_EQ(closed.height(), 0);

    post(c.clip(0));
    EXPECT_EQ(pane.representedObject(), c.clips[0]);
    EXPECT_EQ(c.tile(0).paddingBottom(), 310);
    EXPECT_EQ(pane.size().height(), 300);
    EXPECT_FALSE(pane.isCollapsed());
    EXPECT_DOUBLE_EQ(pane.splitState().position(), 650 * double(0.4f));  // about 260.0000039
    const QRectF tile0 = c.model.cachedPositionForItem(c.clip(0));
    EXPECT_DOUBLE_EQ(pane.arrowX(), tile0.center().x());
    EXPECT_EQ(c.model.layoutAttachmentItemController(pane).top(), tile0.bottom());
    EXPECT_EQ(c.host.scrolledTo.back(), QRectF(tile0.x(), tile0.bottom(), tile0.width(), 300));
    EXPECT_EQ(c.model.animationCount(), 1);
    c.animations.finishAll();

    // Moving to B moves the padding with it.
    post(c.clip(4));
    EXPECT_EQ(c.tile(0).paddingBottom(), 0);
    EXPECT_EQ(c.tile(4).paddingBottom(), 310);
    EXPECT_EQ(pane.representedObject(), c.clips[4]);
    c.animations.finishAll();

    // Another collection's clip is not this one's notice.
    auto elsewhere = makeSourceClip();
    post(elsewhere.get());
    EXPECT_EQ(pane.representedObject(), c.clips[4]);
    EXPECT_TRUE(c.animations.completions.empty());

    // Closing: 1 high and collapsed while it runs, then 0 with no clip.
    c.model.setModifiersSource([] { return Qt::KeyboardModifiers(Qt::ShiftModifier); });
    pane.closeMoreInfo();
    EXPECT_EQ(c.animations.durations.back(), 2.0);
    EXPECT_EQ(pane.size().height(), 1);
    EXPECT_TRUE(pane.isCollapsed());
    EXPECT_EQ(c.tile(4).paddingBottom(), 0);
    EXPECT_EQ(pane.representedObject(), c.clips[4]);
    c.animations.finishAll();
    EXPECT_EQ(c.model.animationCount(), 0);
    EXPECT_EQ(pane.size().height(), 0);
    EXPECT_EQ(pane.representedObject(), nullptr);

    // Removing the shown clip clears the pane at once.
    post(c.clip(1));
    c.animations.finishAll();
    c.model.deleteItem(c.clips[1]);
    EXPECT_EQ(pane.representedObject(), nullptr);
    EXPECT_EQ(c.model.layoutAttachmentItemController(pane).height(), 0);
}

TEST(ClipViews, CloseWaitsForTheLastAnimation) {
    ThumbCollection c;
    auto& pane = c.pane();
    post(c.clip(0));
    post(nullptr);  // while the opening still runs
    EXPECT_EQ(c.model.animationCount(), 2);
    c.animations.completions[0]();
    EXPECT_EQ(pane.representedObject(), c.clips[0]);  // not yet: the close still runs
    c.animations.completions[1]();
    EXPECT_EQ(c.model.animationCount(), 0);
    EXPECT_EQ(pane.representedObject(), nullptr);
    EXPECT_EQ(pane.size().height(), 0);
}

TEST(ClipViews, BlockMenuItemRunsForItselfOnly) {
    int runs = 0;
    XQVanoBlockMenuItem* seen = nullptr;
    XQVanoBlockMenuItem item("Reveal", QKeySequence("Ctrl+R"), [&](XQVanoBlockMenuItem* sender) {
        ++runs;
        seen = sender;
    });
    EXPECT_EQ(item.shortcut(), QKeySequence("Ctrl+R"));
    item.trigger();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(seen, &item);
    QObject stranger;
    item.menuAction(&stranger);  // another sender runs nothing
    EXPECT_EQ(runs, 1);
    item.setHandler({});
    item.trigger();  // no handler: nothing
    EXPECT_EQ(runs, 1);
}

// A field shows at most so many lines; the last one counts every line left out, also those a shortened text
// (the sound tracks' "... and N more") had already left out.
TEST(ClipViews, ShortenedLinesCountEverythingLeftOut) {
    const struct {
        QString text;
        int maxLines;
        QString shown;
    } cases[] = {
        {"a\nb\nc", 3, "a\nb\nc"},
        {"a\nb\nc\nd\ne", 3, "a\nb\n… and 3 more"},
        {"a\nb\nc", 1, "a …"},
        {"a\nb\nc", 0, "a\nb\nc"},
        // Eight sound tracks: four and "... and 4 more"; three lines hide six of them.
        {"t1\nt2\nt3\nt4\n... and 4 more", 3, "t1\nt2\n… and 6 more"},
        {"t1\nt2\nt3\nt4\n... and 4 more", 4, "t1\nt2\nt3\n… and 5 more"},
        {"t1\nt2\nt3\nt4\n... and 4 more", 5, "t1\nt2\nt3\nt4\n... and 4 more"},
        // A line that only looks like a count at its start is a line like any other.
        {"a\nb\nc\n... and 4 more tracks", 2, "a\n… and 3 more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " in " + std::to_string(c.maxLines));
        EXPECT_EQ(XQVanoClipFacts::limitLines(c.text, c.maxLines), c.shown);
    }
}
