// The source clip item: identity across copies, trims and the start timecode, the texts derived from the
// metadata (rotation, reel, timecode, duration), joined clips and change notices.
#include <gtest/gtest.h>

#include <QMetaProperty>
#include <unordered_map>

#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Vano/Pipeline/XQVanoSourceClipItem.h"
#include "tests/Vano/Pipeline/PipelineTestHelpers.h"
#include "tests/support/TestSupport.h"

using PipelineTests::metadataWith;
using PipelineTests::sourceClip;

namespace {

// At 600 ticks a second the half and whole seconds used here are exact: 0.5 becomes 300/600, and
// one frame at 25 fps is 24 ticks.
CMTime seconds(double value) { return CMTimeMakeWithSeconds(value, 600); }

// The key is "timecode" whatever the key space, so two of these items with different key spaces
// fall under one common key and can contradict each other.
XQMetadataItemPtr timecodeItem(const QString& keySpace, const QString& text, FourCharCode rate) {
    return std::make_shared<XQMetadataItemTimecode>(
        QStringLiteral("timecode"), keySpace,
        QVariant::fromValue(XQVKTimeCodeDescription::timecodeWithStringFramerate(text, rate)));
}

// A clip of ten seconds whose metadata starts its timecode at 01:00:00:00 at 25 fps, reel A001.
XQVanoSourceClipItemPtr timedClip() {
    auto item = sourceClip(QStringLiteral("/media/A001.mov"), {{"reel", "tmcd", "A001"}});
    // The value goes in after the item has taken its metadata container, so the item has to notice
    // additions to a container it already holds.
    item->metadata()->addValue(timecodeItem(QStringLiteral("tmcd"), QStringLiteral("01:00:00:00"), kXQVKFrameRate25));
    // 250 frames of 1/25 s make the ten seconds that the trim cases below count from.
    item->setMovieDuration(CMTimeMake(250, 25));
    return item;
}

// The reel text is refreshed through the event loop and not inside the call that changes the
// metadata, so a test must let events run before it compares. Reading reelName() right after a
// change may still give the old text.
bool settled(const XQVanoSourceClipItemPtr& item, const QString& reel) {
    return TestSupport::processEventsUntil([&] { return item->reelName() == reel; });
}

}  // namespace

// Equality and both hashes must survive copy(), while later edits on either side stay apart. A
// row's expanded state is the value here that a copy does not take over.
TEST(SourceClipItem, CopiesShareTheIdentityButNotTheValues) {
    auto item = sourceClip(QStringLiteral("/media/A001.mov"), {{"reel", "tmcd", "A001"}});
    item->setFlagged(true);
    item->setIsExpandedRow(true);
    item->setTrimStart(seconds(1));
    item->setOverrideTimecode(std::make_shared<XQVKTimeCodeDescription>(100, kXQVKFrameRate25));

    const auto copy = item->copy();
    EXPECT_TRUE(copy->isEqual(*item));
    EXPECT_EQ(copy->hash(), item->hash());
    EXPECT_EQ(copy->internalHash(), item->internalHash());
    EXPECT_TRUE(copy->flagged());
    EXPECT_FALSE(copy->isExpandedRow());
    EXPECT_EQ(CMTimeCompare(copy->trimStart(), seconds(1)), 0);
    EXPECT_EQ(copy->clipURL(), item->clipURL());
    // Deep copies: clip item, metadata and override timecode are the copy's own.
    EXPECT_NE(copy->clipitem(), item->clipitem());
    // These compare pointers: sharing the container would let a metadata edit on the copy reach
    // the original.
    EXPECT_NE(copy->metadata(), item->metadata());
    EXPECT_NE(copy->overrideTimecode(), item->overrideTimecode());

    copy->setFlagged(false);
    EXPECT_TRUE(item->flagged());

    // A copy finds the original's entry in a map and its place in a list.
    std::unordered_map<XQVanoSourceClipItemPtr, int, XQVanoSourceClipItemPtrHash, XQVanoSourceClipItemPtrEqual> index;
    // Same path, yet not equal to the item: identity belongs to the item and its copies, not to
    // the file it points at. Adding one file twice therefore gives two separate entries.
    const auto other = sourceClip(QStringLiteral("/media/A001.mov"));
    index[other] = 0;
    index[item] = 1;
    // The copy is a different pointer, so this lookup works only because the map's hash and
    // equality look at the items behind the pointers. With the default pointer hash, at() would
    // throw.
    EXPECT_EQ(index.at(copy), 1);
    EXPECT_FALSE(other->isEqual(*item));
    const std::vector<XQVanoSourceClipItemPtr> list{other, item};
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry->isEqual(*copy); });
    EXPECT_EQ(found - list.begin(), 1);

    // The copy watches its own metadata: a conflict there leaves the original's reel alone.
    ASSERT_TRUE(settled(copy, "A001"));
    // This key counts as another source for the common key "reel", so the copy now holds A001 and
    // B002 at once and shows the conflict text.
    copy->metadata()->addValue(
        std::make_shared<XQMetadataItemString>("com.vuvezezovuzu.vellorin.reel", "mdta", "B002"));
    ASSERT_TRUE(settled(copy, XQVanoSourceClipItem::conflictingValuesText));
    EXPECT_EQ(item->reelName(), "A001");
}

// Without trims no timeline is built, and the very same clip item pointer comes back. No events
// are processed here, so the duration, the timecode and the source name must be right as soon as
// the clip is set up.
TEST(SourceClipItem, UntrimmedClipIsTheClipItemItself) {
    auto item = timedClip();
    EXPECT_FALSE(item->trimEnabled());
    EXPECT_EQ(item->trimmedClipItem(), item->clipitem());
    EXPECT_EQ(item->duration(), "00:00:10:00");
    EXPECT_EQ(item->timecodeString(), "01:00:00:00");
    EXPECT_EQ(item->startTimecode()->sourceName(), "A001");
}

TEST(SourceClipItem, TrimsMakeATimelineAndMoveTheStartTimecode) {
    struct Case {
        // An empty value means the setter is not called, which differs from a trim of zero: the
        // last case sets 0.0 and still counts as trimmed.
        std::optional<double> in, out;
        double timelineIn, timelineOut;
        const char* timecode;
        const char* duration;
    };
    // In the half-second case 0.5 s is 12.5 frames at 25 fps, so the start moves by 13 frames to
    // 01:00:00:13. The trimmed length is then 237 frames, 9 × 25 + 12, and the two add up to the
    // clip's 250. In the case ending at 30 s the timeline keeps 30 as its out point, while the
    // length text counts 10 − 4 = 6 seconds.
    const Case cases[] = {
        // Only an out point: from zero to it.
        {std::nullopt, 4.0, 0.0, 4.0, "01:00:00:00", "00:00:10:00 (trimmed 00:00:04:00)"},
        // Only an in point: from it to the end, and the timecode starts later by its frames.
        {2.0, std::nullopt, 2.0, 10.0, "01:00:02:00", "00:00:10:00 (trimmed 00:00:08:00)"},
        // Half a frame rounds away from zero.
        {0.5, std::nullopt, 0.5, 10.0, "01:00:00:13", "00:00:10:00 (trimmed 00:00:09:12)"},
        // An out point beyond the clip counts only up to its length.
        {4.0, 30.0, 4.0, 30.0, "01:00:04:00", "00:00:10:00 (trimmed 00:00:06:00)"},
        // An in point at zero leaves the timecode.
        {0.0, 8.0, 0.0, 8.0, "01:00:00:00", "00:00:10:00 (trimmed 00:00:08:00)"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh clip, so a trim from the case before cannot stay behind where
        // this one leaves a side open.
        auto item = timedClip();
        if (c.in) item->setTrimStart(seconds(*c.in));
        if (c.out) item->setTrimEnd(seconds(*c.out));
        EXPECT_TRUE(item->trimEnabled());
        const auto timeline = std::dynamic_pointer_cast<XQVKTimelineClipItem>(item->trimmedClipItem());
        ASSERT_TRUE(timeline);
        ASSERT_EQ(timeline->sourceClips().size(), 1u);
        // The timeline wraps the item's own clip item and not a copy of it.
        EXPECT_EQ(timeline->sourceClips()[0], item->clipitem());
        EXPECT_DOUBLE_EQ(CMTimeGetSeconds(timeline->trimStart()), c.timelineIn);
        EXPECT_DOUBLE_EQ(CMTimeGetSeconds(timeline->trimEnd()), c.timelineOut);
        EXPECT_EQ(item->timecodeString(), c.timecode);
        // The text and the timecode object are checked separately, since both must include the
        // shift by the in point.
        EXPECT_EQ(item->startTimecode()->timecodeString(), c.timecode);
        EXPECT_EQ(item->duration(), c.duration);
        // A new timeline at each call.
        EXPECT_NE(item->trimmedClipItem(), timeline);
    }
}

// The override replaces the metadata's timecode but not its reel. The in point is still added on
// top: one second is 25 frames, so 14:03:27:00 becomes 14:03:28:00.
TEST(SourceClipItem, StartTimecodePrefersTheOverride) {
    auto item = timedClip();
    item->setOverrideTimecode(
        XQVKTimeCodeDescription::timecodeWithStringFramerate(QStringLiteral("14:03:27:00"), kXQVKFrameRate25));
    item->setTrimStart(seconds(1));
    EXPECT_EQ(item->timecodeString(), "14:03:28:00");
    EXPECT_EQ(item->startTimecode()->sourceName(), "A001");
    // The stored override is not changed by the trim or the source name.
    EXPECT_EQ(item->overrideTimecode()->timecodeString(), "14:03:27:00");
    // Trim and reel name have to go into a separate timecode object. Written into the stored
    // override, the shift would add up with each call.
    EXPECT_TRUE(item->overrideTimecode()->sourceName().isEmpty());

    // Without any timecode: no text, and zero frames at rate 0; the length counts at 30 fps.
    auto bare = sourceClip(QStringLiteral("/media/B.mov"));
    // 3/2 s at the fallback rate of 30 fps is 45 frames, which reads as one second and 15 frames.
    bare->setMovieDuration(CMTimeMake(3, 2));
    EXPECT_EQ(bare->timecodeString(), "");
    // Even with no timecode there is an object to call, so callers meet zero frames and rate 0
    // instead of a null pointer.
    EXPECT_EQ(bare->startTimecode()->frameCount(), 0);
    EXPECT_EQ(bare->startTimecode()->framerate(), 0u);
    EXPECT_EQ(bare->duration(), "00:00:01:15");
    // An unknown length reads as zero.
    EXPECT_EQ(sourceClip(QStringLiteral("/media/C.mov"))->duration(), "00:00:00:00");
}

TEST(SourceClipItem, ConflictingMetadataShowsConflictingValues) {
    auto item = sourceClip(QStringLiteral("/media/A001.mov"),
                           {{"reel", "tmcd", "A001"}, {"com.vuvezezovuzu.vellorin.reel", "mdta", "A002"}});
    // Both timecodes carry the same key and differ in key space and value, which is enough for a
    // conflict.
    item->metadata()->addValue(timecodeItem(QStringLiteral("tmcd"), QStringLiteral("01:00:00:00"), kXQVKFrameRate25));
    item->metadata()->addValue(timecodeItem(QStringLiteral("mdta"), QStringLiteral("02:00:00:00"), kXQVKFrameRate25));
    ASSERT_TRUE(settled(item, "Conflicting Values"));
    EXPECT_EQ(item->timecodeString(), "Conflicting Values");
    // Watched metadata without a rotation gives 0, unlike a new item, whose rotation has no value
    // at all.
    EXPECT_EQ(item->rotation(), 0);

    // Choosing a winner is a change of a watched key: the reel follows.
    item->metadata()->getCollectionForCommonKey("reel")->setOverrideKey(
        QStringLiteral("com.vuvezezovuzu.vellorin.reel"));
    ASSERT_TRUE(settled(item, "A002"));
    // The override names the key, which both timecode items share here; the expected winner is the
    // "tmcd" one, added first.
    item->metadata()->getCollectionForCommonKey("timecode")->setOverrideKey(QStringLiteral("timecode"));
    EXPECT_EQ(item->timecodeString(), "01:00:00:00");

    // Rotation from the metadata; absent reel reads as empty.
    auto rotated = sourceClip(QStringLiteral("/media/R.mov"));
    rotated->metadata()->addValue(std::make_shared<XQMetadataItemNumber>("rotation", "vide", 90));
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return rotated->rotation() == 90; }));
    EXPECT_EQ(rotated->reelName(), "");
    // A null QString compares equal to "", so only isNull() tells "looked and found no reel" from
    // "never refreshed".
    EXPECT_FALSE(rotated->reelName().isNull());
}

// The item starts with a container but follows it only after setMetadata(). Code that fills the
// initial container directly gets no reel or rotation from it.
TEST(SourceClipItem, NewItemDoesNotWatchItsEmptyMetadata) {
    XQVanoSourceClipItem item;
    EXPECT_FALSE(item.rotation().has_value());
    EXPECT_TRUE(item.reelName().isNull());
    ASSERT_TRUE(item.metadata());
    item.metadata()->addValue(std::make_shared<XQMetadataItemString>("reel", "tmcd", "A001"));
    // Gives a refresh the chance to run; without this the null reel below would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(item.reelName().isNull());
    EXPECT_FALSE(item.clipitem());
    EXPECT_TRUE(item.clipName().isNull());
    EXPECT_FALSE(item.error());
    EXPECT_FALSE(item.trimEnabled());
    EXPECT_EQ(item.displaySize(), QSizeF(0, 0));
}

TEST(SourceClipItem, ItemReleasedBeforeTheMainThreadRefreshes) {
    auto shared = sourceClip(QStringLiteral("/media/A.mov"), {{"reel", "tmcd", "A"}});
    // Owned by a unique_ptr on purpose: shared_from_this() would throw for such an item, so
    // scheduling a refresh must not depend on shared ownership.
    auto owned = std::make_unique<XQVanoSourceClipItem>();
    owned->setMetadata(metadataWith({{"reel", "tmcd", "B"}}));
    // Both items go before any event has run. The test has no expectations and passes when
    // processing the leftover events does not crash.
    shared.reset();
    owned.reset();
    QCoreApplication::processEvents();  // the pending refreshes find nothing to write to
}

TEST(SourceClipItem, JoinedClipsAreTimelinesOfSeveralClipsAndSpannedStreams) {
    const auto url = [](const char* path) { return QUrl::fromLocalFile(QString::fromLatin1(path)); };
    auto single = std::make_shared<XQVKTimelineClipItem>();
    single->addSourceClipToTimeline(XQVKClipItem::clipItemWithURL(url("/m/a.mov")));
    auto pair = std::make_shared<XQVKTimelineClipItem>();
    pair->addSourceClipToTimeline(XQVKClipItem::clipItemWithURL(url("/m/a.mov")));
    pair->addSourceClipToTimeline(XQVKClipItem::clipItemWithURL(url("/m/b.mov")));
    auto spanned = XQVKMTSClipItem::clipItemWithURL(url("/m/00001.MTS"));
    // The join URLs make this clip a joined one; the same MTS clip without them is in the table as
    // not joined.
    spanned->setJoinURLs({url("/m/00002.MTS")});
    // Two files, but picture and sound of one clip, so it does not count as joined.
    const auto sidecar = std::make_shared<XQVKVideoWithAudioSidecarClipItem>(
        XQVKClipItem::clipItemWithURL(url("/m/a.mov")), XQVKAudioClipItem::clipItemWithURL(url("/m/a.wav")));

    const struct {
        XQVKClipItemPtr clip;
        bool joined;
    } cases[] = {
        {single, false},  {pair, true},     {XQVKMTSClipItem::clipItemWithURL(url("/m/00001.MTS")), false},
        {spanned, true},  {sidecar, false}, {XQVKClipItem::clipItemWithURL(url("/m/a.mov")), false},
        {nullptr, false},
    };
    // One item takes each clip in turn, so the answer has to follow the current clip item and not
    // the first one set. The last case takes the clip away again.
    XQVanoSourceClipItem item;
    for (const auto& c : cases) {
        item.setClipitem(c.clip);
        EXPECT_EQ(item.isJoinedClip(), c.joined) << (c.clip ? c.clip->metaObject()->className() : "none");
    }
}

TEST(SourceClipItem, DerivedPropertiesAnnounceTheirChanges) {
    auto item = timedClip();
    QStringList heard;
    // Property bindings refresh through the notify signal, so a property without one would go
    // stale in the interface. For reelName and clipName this is the only check made here.
    for (const char* name : {"trimEnabled", "duration", "timecodeString", "error", "reelName", "clipName"}) {
        const int index = item->metaObject()->indexOfProperty(name);
        ASSERT_GE(index, 0) << name;
        EXPECT_TRUE(item->metaObject()->property(index).hasNotifySignal()) << name;
    }
    QObject::connect(item.get(), &XQVanoSourceClipItem::trimEnabledChanged, [&] { heard << "trimEnabled"; });
    QObject::connect(item.get(), &XQVanoSourceClipItem::durationChanged, [&] { heard << "duration"; });
    QObject::connect(item.get(), &XQVanoSourceClipItem::timecodeStringChanged, [&] { heard << "timecodeString"; });
    QObject::connect(item.get(), &XQVanoSourceClipItem::errorChanged, [&] { heard << "error"; });

    item->setTrimStart(seconds(1));
    // The lists are compared in order, so emitting these signals in another sequence, or one of
    // them twice, fails the test.
    EXPECT_EQ(heard, QStringList({"trimEnabled", "duration", "timecodeString"}));
    heard.clear();
    item->setTrimEnd(seconds(2));
    // An out point does not move the start, so the timecode must stay silent; likewise a new
    // length below announces the duration alone.
    EXPECT_EQ(heard, QStringList({"trimEnabled", "duration"}));
    heard.clear();
    item->setMovieDuration(seconds(3));
    EXPECT_EQ(heard, QStringList({"duration"}));
    heard.clear();
    // The clip item's error shows through the item.
    item->clipitem()->setError(Platform::makeError(QStringLiteral("XQVanoClipFatal"), -13, "Could not open"));
    // The error was set on the clip item, not on this item, so the item has to pass the inner
    // object's signal on.
    EXPECT_EQ(heard, QStringList({"error"}));
    EXPECT_EQ(item->error()->code(), -13);
}

TEST(SourceClipItem, ReadsTimecodeAndReelOfARealClip) {
    const QString path = PipelineTests::movieWithReel(QStringLiteral("10:00:00:00"), QStringLiteral("R007"), 5);
    // An empty path means ffmpeg could not make the movie, and nothing after this could be judged.
    ASSERT_FALSE(path.isEmpty());
    const auto item = PipelineTests::loadedSourceClip(path);
    ASSERT_TRUE(item);
    ASSERT_TRUE(settled(item, "R007"));
    EXPECT_EQ(item->timecodeString(), "10:00:00:00");
    EXPECT_EQ(item->startTimecode()->sourceName(), "R007");
    EXPECT_EQ(item->duration(), "00:00:00:05");
    // Two frames at 25 fps: the start moves from frame 00 to 02, and 5 − 2 = 3 frames remain.
    item->setTrimStart(CMTimeMake(2, 25));
    EXPECT_EQ(item->timecodeString(), "10:00:00:02");
    EXPECT_EQ(item->duration(), "00:00:00:05 (trimmed 00:00:00:03)");
}
