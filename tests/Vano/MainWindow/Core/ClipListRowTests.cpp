// The clip list row's rules without widgets: expanding and collapsing under animations the test finishes by
// hand, the player opened in the background and dropped when the row no longer asks for it, a clip that cannot
// be opened, the flag's undo step, the conflict colours and the selection look.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "CollectionTestSupport.h"
#include "Frameworks/XQVK/XQMetadata.h"
#include "Frameworks/XQVK/XQVKClipItem.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Platform/UndoManager.h"
#include "Vano/MainWindow/Core/XQVanoClipListItemViewController.h"
#include "Vano/MainWindow/Core/XQVanoClipViews.h"
#include "Vano/Pipeline/XQErrorUtils.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestSupport.h"

using LeftPane = XQVanoClipListItemViewController::LeftPane;
using PlayerPtr = XQVanoClipListItemViewController::PlayerPtr;

namespace {

// Puts one clip row, driven by its real view controller, into a collection on a fake host and
// checks its state without widgets. ListRow replaces the animation runner and the player opener
// with ones that store their callbacks. A click through expandItem() starts an animation, its
// stored completion settles the row, and an expanded row then asks for a player, which the test
// delivers or refuses by calling the stored opening. Results are read from the row and from the
// clip it shares with the test, and the last test also takes the same failure through the
// information pane.
std::shared_ptr<XQVanoSourceClipItem> makeRowClip() {
    auto clip = std::make_shared<XQVanoSourceClipItem>();
    clip->setClipitem(std::make_shared<XQVKClipItem>());
    return clip;
}

// A list 650 wide holding one row, whose animations and openings finish when the test says.
struct ListRow {
    // Declared before the list that is given its address, so the host is destroyed after the list.
    FakeCollectionHost host;
    XQVanoCollectionViewModel list;
    std::shared_ptr<XQVanoClipListItemViewController> row = std::make_shared<XQVanoClipListItemViewController>();
    // One entry for each animation started, in the order of the clicks.
    std::vector<std::function<void()>> completions;
    std::vector<double> durations;
    std::vector<std::function<void(PlayerPtr)>> openings;
    // Read through the row's modifiers source when the row asks, so a test can press a key after
    // construction.
    Qt::KeyboardModifiers modifiers;

    // The hooks are in place before the clip is added, because a clip that is already expanded
    // asks for its player as soon as the row is synced.
    explicit ListRow(const std::shared_ptr<XQVanoSourceClipItem>& clip = makeRowClip()) {
        list.setHost(&host);
        row->setCollection(&list);
        row->setModifiersSource([this] { return modifiers; });
        // The changes are applied at once and only the completion is held back, which leaves the
        // row in the state of a running animation.
        row->setAnimationRunner(
            [this](double duration, const std::function<void()>& changes, std::function<void()> completion) {
                durations.push_back(duration);
                changes();
                completions.push_back(std::move(completion));
            });
        row->setPlayerOpener([this](const XQVKClipItemPtr&, std::function<void(PlayerPtr)> done) {
            openings.push_back(std::move(done));
        });
        // The factory hands out the same row each time, so this list can hold only one item.
        list.registerViewControllerClass([this] { return row; }, XQVanoSourceClipItem::staticMetaObject);
        list.addItem(clip);
        list.updateConstraints();
        row->syncExpandedState();
    }
    XQVanoSourceClipItem* clip() const { return row->clip(); }
    // The completion stays in the vector after it is called, so the other indexes remain valid
    // when animations finish out of order.
    void finish(std::size_t index) { completions.at(index)(); }
    void finishAll() {
        // The vector is emptied first, so an animation started by a completion is added to a fresh
        // list and does not disturb this loop. It waits for the next call.
        for (auto& completion : std::exchange(completions, {})) completion();
    }
};

}  // namespace

TEST(ClipListRow, QuickClicksSettleOnTheLastOne) {
    // Each run of clicks starts from a collapsed row; the completions come in the order listed.
    const struct {
        const char* name;
        int clicks;
        // Indexes into completions: {1, 0} ends the second click's animation before the first
        // one's.
        std::vector<std::size_t> completionOrder;
        bool expanded;
        bool opens;
        double height;
    } cases[] = {
        {"one click expands and opens once finished", 1, {0}, true, true, 300},
        {"two quick clicks: collapsed, nothing opened", 2, {0, 1}, false, false, 80},
        {"two quick clicks finishing out of order", 2, {1, 0}, false, false, 80},
        {"three quick clicks: expanded", 3, {0, 1, 2}, true, true, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListRow r;
        EXPECT_EQ(r.row->leftPane(), LeftPane::thumbnail);
        for (int i = 0; i < c.clicks; ++i) r.row->expandItem();
        // Animations overlap and are counted, not replaced: three clicks make three, and the row
        // is at rest only at zero.
        EXPECT_EQ(r.row->animationCount(), c.clicks);
        // Nothing opens while an animation runs.
        EXPECT_TRUE(r.openings.empty());
        for (std::size_t index : c.completionOrder) r.finish(index);
        EXPECT_EQ(r.row->animationCount(), 0);
        EXPECT_EQ(r.clip()->isExpandedRow(), c.expanded);
        // Only the completion that brings the count to zero may open a player, and only if the row
        // ended up expanded. Three clicks therefore ask once, not twice.
        EXPECT_EQ(r.openings.size(), c.opens ? 1u : 0u);
        EXPECT_EQ(r.row->size().height(), c.height);
        EXPECT_TRUE(qIsInf(r.row->size().width()));
        EXPECT_EQ(r.row->splitState().isCollapsed(), !c.expanded);
        EXPECT_EQ(r.row->infoButtonImage(), c.expanded ? "up_arrow_light" : "down_arrow_light");
        // Expanded, the split stands at 0.4 of the row's width: 0.4 * 636 = 254.4. The 14 taken
        // off 650 is a margin of 7 on each side.
        EXPECT_DOUBLE_EQ(r.row->splitState().position(), c.expanded ? 0.4 * (650 - 14) : 140);
        // Still the thumbnail even when expanded, because the opening was asked for but not
        // answered.
        EXPECT_EQ(r.row->leftPane(), LeftPane::thumbnail);
        EXPECT_EQ(r.row->player(), nullptr);
    }
}

TEST(ClipListRow, ThePlayerArrivesFromTheBackgroundAndLeavesOnCollapse) {
    ListRow r;
    r.row->expandItem();
    r.finishAll();
    ASSERT_EQ(r.openings.size(), 1u);
    EXPECT_TRUE(r.row->isOpeningPlayer());
    // The expanding row was scrolled into view, as wide as the row stands.
    ASSERT_FALSE(r.host.scrolledTo.empty());
    EXPECT_EQ(r.host.scrolledTo.back(), QRectF(7, 10, 650 - 14, 300));

    // A player without a movie is enough, as only its identity is compared.
    auto player = std::make_shared<XQVKMoviePlayer>(nullptr);
    r.openings[0](player);
    EXPECT_EQ(r.row->player(), player);
    EXPECT_EQ(r.row->leftPane(), LeftPane::player);

    // Collapsing from rest puts the thumbnail back before the row shrinks.
    r.modifiers = Qt::ShiftModifier;
    r.row->expandItem();
    EXPECT_EQ(r.durations.back(), 2.0);
    // The player goes when the collapse starts, not when it ends, while the split stays open until
    // the completion runs.
    EXPECT_EQ(r.row->player(), nullptr);
    EXPECT_EQ(r.row->leftPane(), LeftPane::thumbnail);
    EXPECT_EQ(r.row->splitState().isCollapsed(), false);  // until the animation ends
    r.finishAll();
    EXPECT_TRUE(r.row->splitState().isCollapsed());
}

TEST(ClipListRow, AStaleOpeningNeverInstallsItsPlayer) {
    const struct {
        const char* name;
        // What happens between asking for the player and getting it. In each case the answer
        // belongs to a state the row has left.
        std::function<void(ListRow&)> meanwhile;
    } cases[] = {
        {"collapsed", [](ListRow& r) { r.row->expandItem(), r.finishAll(); }},
        {"given another clip", [](ListRow& r) { r.row->setRepresentedObject(makeRowClip()); }},
        {"its clip removed", [](ListRow& r) { r.list.deleteItem(r.list.itemsArray().first()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListRow r;
        r.row->expandItem();
        r.finishAll();
        ASSERT_EQ(r.openings.size(), 1u);
        c.meanwhile(r);
        // Counting starts after the interruption, so only a change caused by the late answer would
        // show.
        int changes = 0;
        QObject::connect(r.row.get(), &XQVanoClipListItemViewController::leftPaneChanged, [&] { ++changes; });
        r.openings[0](std::make_shared<XQVKMoviePlayer>(nullptr));
        EXPECT_EQ(r.row->player(), nullptr);
        EXPECT_NE(r.row->leftPane(), LeftPane::player);
        EXPECT_EQ(changes, 0);
    }
    // A row gone before its opening ends takes nothing with it.
    auto clip = makeRowClip();
    std::function<void(PlayerPtr)> late;
    {
        ListRow r(clip);
        r.row->expandItem();
        r.finishAll();
        // A copy, because the vector holding the original is destroyed with r while the callback
        // is still to be called.
        late = r.openings.at(0);
        r.list.deleteItem(r.list.itemsArray().first());
    }
    // The row is gone by now. The callback has to notice that, and must not report a failure on
    // the clip, which lives on.
    late(std::make_shared<XQVKMoviePlayer>(nullptr));
    EXPECT_EQ(clip->error(), nullptr);
}

TEST(ClipListRow, AClipThatCannotBeOpenedKeepsItsThumbnailAndCarriesTheError) {
    ListRow r;
    r.row->expandItem();
    r.finishAll();
    // A null player is how the opener reports failure.
    r.openings.at(0)(nullptr);
    ASSERT_NE(r.clip()->error(), nullptr);
    EXPECT_EQ(r.clip()->error()->domain(), kXQVanoClipFatal);
    EXPECT_EQ(r.clip()->error()->code(), -11);
    EXPECT_EQ(r.clip()->error()->localizedDescription(), "Could not open movie file");
    EXPECT_EQ(r.row->errorOverrideColor(), XQErrorUtils::displayColorForError(r.clip()->error()));
    EXPECT_TRUE(r.row->errorOverrideColor().isValid());
    EXPECT_EQ(r.row->leftPane(), LeftPane::thumbnail);
    EXPECT_EQ(r.row->player(), nullptr);
    // The failure does not fold the row: it stays expanded at 300 with its thumbnail.
    EXPECT_TRUE(r.clip()->isExpandedRow());
    EXPECT_EQ(r.row->size().height(), 300);
    // The next expansion tries again.
    r.row->expandItem();
    r.row->expandItem();
    r.finishAll();
    EXPECT_EQ(r.openings.size(), 2u);
}

TEST(ClipListRow, ARowMadeForAnExpandedClipOpensExpanded) {
    auto clip = makeRowClip();
    // Set before the row is made, so the row has to pick the state up from the clip and not from a
    // click.
    clip->setIsExpandedRow(true);
    ListRow r(clip);
    EXPECT_EQ(r.row->size().height(), 300);
    EXPECT_FALSE(r.row->splitState().isCollapsed());
    // No completion was run, so the opening did not wait for an animation.
    EXPECT_EQ(r.openings.size(), 1u);
    // Syncing again while it opens asks for no second player.
    r.row->syncExpandedState();
    EXPECT_EQ(r.openings.size(), 1u);
}

TEST(ClipListRow, FlagUndoColoursAndLook) {
    auto clip = makeRowClip();
    auto metadata = XQMetadataContainer::container();
    // A single reel value, so the reel name has no conflict and serves as the contrast to the
    // timecode.
    metadata->addValue(std::make_shared<XQMetadataItemString>("reel", "tmcd", "A001"));
    clip->setMetadata(metadata);
    // Makes the same key in a given key space. Two key spaces with different times are what turn
    // the timecode into a conflict.
    const auto timecode = [](const char* keySpace, const char* text) {
        return std::make_shared<XQMetadataItemTimecode>(
            QStringLiteral("timecode"), QString::fromLatin1(keySpace),
            QVariant::fromValue(XQVKTimeCodeDescription::timecodeWithStringFramerate(text, kXQVKFrameRate25)));
    };
    clip->metadata()->addValue(timecode("tmcd", "01:00:00:00"));
    clip->metadata()->addValue(timecode("mdta", "02:00:00:00"));
    // The clip's values follow its metadata through the event loop, so the row is built only after
    // they have arrived.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return clip->reelName() == "A001"; }));
    ListRow r(clip);
    int shown = 0;
    QObject::connect(r.row.get(), &XQVanoClipListItemViewController::displayChanged, [&] { ++shown; });
    ASSERT_EQ(clip->timecodeString(), "Conflicting Values");
    EXPECT_EQ(r.row->timecodeOverrideColor(), QColor(Qt::red));
    EXPECT_FALSE(r.row->reelNameOverrideColor().isValid());
    // Choosing one value settles the conflict: the time becomes 01:00:00:00 and the red goes. The
    // row reports it later, through displayChanged, hence the wait.
    clip->metadata()->getCollectionForCommonKey("timecode")->setOverrideKey(QStringLiteral("timecode"));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return shown > 0; }));
    EXPECT_EQ(clip->timecodeString(), "01:00:00:00");
    EXPECT_FALSE(r.row->timecodeOverrideColor().isValid());
    EXPECT_FALSE(r.row->reelNameOverrideColor().isValid());

    Platform::UndoManager undo;
    // Grouping by event is turned off so that the explicit begin and end below decide what one
    // undo step holds.
    undo.setGroupsByEvent(false);
    clip->setFlagged(true);  // the control changes the flag first
    undo.beginUndoGrouping();
    // The flag is already true, and toggleFlag() leaves it so: it records the step, and undoing
    // that step turns the flag back to false.
    r.row->toggleFlag(&undo);
    undo.endUndoGrouping();
    EXPECT_TRUE(clip->flagged());
    EXPECT_EQ(undo.undoActionName(), "Toggle Flag");
    undo.undo();
    EXPECT_FALSE(clip->flagged());

    r.row->setStyle({QColor(Qt::blue), QColor(Qt::gray), 3, 1});
    r.row->setSelected(true);
    EXPECT_EQ(r.row->look().borderWidth, 3);
    // The exact comparison holds because QColor keeps alpha in 16 bits: 0.2 * 65535 is exactly
    // 13107.
    EXPECT_EQ(r.row->look().background.alphaF(), 0.2f);
    r.row->setSelected(false);
    // Unselected, the row falls back to the style's last width, 1, and its gray, with no
    // background colour.
    EXPECT_EQ(r.row->look(), (XQVanoTileLook{1, QColor(), QColor(Qt::gray)}));
}

// A file the loading could not read carries its reason. The expanded row and the information pane then fail to
// open it too: the error the user reads there keeps the reason, and a clip that had no error gets the plain one.
TEST(ClipListRow, TheLoadingsReasonStaysWhereverTheErrorShows) {
    // The description and the failure reason joined by a full stop and a space, as one text for
    // the user.
    const QString loaded =
        "Could not open movie file. The file “cut.mov” could not be opened as a movie: moov atom "
        "not found";
    const struct {
        const char* view;
        bool loadFailed;
        QString shown;
    } cases[] = {
        {"expanded row", true, loaded},
        {"information pane", true, loaded},
        {"expanded row", false, "Could not open movie file"},
        {"information pane", false, "Could not open movie file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.view) + (c.loadFailed ? ", after a failed loading" : ", loaded"));
        const auto clip = makeRowClip();
        if (c.loadFailed) {
            // The loading's error sits on the inner clip item, while a failed opening is reported
            // on the source clip. The text shown has to bring the two together.
            clip->clipitem()->setError(
                Platform::makeError(kXQVanoClipFatal, -13, "Could not open movie file",
                                    {{Platform::NSLocalizedFailureReasonErrorKey,
                                      "The file “cut.mov” could not be opened as a movie: moov atom not found"}}));
        }
        // Compared as a string_view, because == on two const char pointers would compare
        // addresses.
        if (std::string_view(c.view) == "expanded row") {
            ListRow r(clip);
            r.row->expandItem();
            r.finishAll();
            ASSERT_EQ(r.openings.size(), 1u);
            r.openings.at(0)(nullptr);
        } else {
            XQVanoClipInfoViewController pane;
            std::function<void(PlayerPtr)> opened;
            pane.setPlayerOpener([&](const XQVKClipItemPtr&, std::function<void(PlayerPtr)> done) { opened = done; });
            // The pane asks for its player as soon as it is given a clip, with no click or
            // animation, so the opener has to be set first.
            pane.setRepresentedObject(clip);
            ASSERT_TRUE(opened);
            opened(nullptr);
        }
        // Read from the clip and not from a view, since the row or pane is already destroyed here.
        EXPECT_EQ(XQVanoClipFacts::errorText(clip.get()), c.shown);
    }
}
