// Clip items: kinds told apart by exact class, copies, the observable error, spans and timelines.
#include <gtest/gtest.h>

#include "Frameworks/XQVK/XQVKClipItem.h"
#include "Platform/Error.h"

namespace {

// These are names only: no test here needs the file to exist, and one relies on a path that does
// not. Keep the paths ASCII, since each byte is read as one Latin-1 character.
QUrl file(const char* path) { return QUrl::fromLocalFile(QString::fromLatin1(path)); }

}  // namespace

TEST(ClipItem, KindsAreToldApartByExactClass) {
    auto plain = XQVKClipItem::clipItemWithURL(file("/media/A001.mov"));
    auto mts = XQVKMTSClipItem::clipItemWithURL(file("/media/00001.MTS"));
    auto audio = XQVKAudioClipItem::clipItemWithURL(file("/media/sound.wav"));
    ASSERT_TRUE(plain && mts && audio);
    // With no name set, a clip is named after its file without the last extension, so A001.mov
    // gives A001.
    EXPECT_EQ(plain->clipName(), "A001");
    EXPECT_TRUE(XQVKIsMemberOfClass<XQVKMTSClipItem>(mts));
    // An MTS clip derives from the muxed class. The member test asks for the exact class and says
    // no, while the kind test on the next line accepts a base class and says yes.
    EXPECT_FALSE(XQVKIsMemberOfClass<XQVKMuxedClipItem>(mts));
    EXPECT_TRUE(XQVKIsKindOfClass<XQVKMuxedClipItem>(mts));
    EXPECT_TRUE(XQVKIsMemberOfClass<XQVKAudioClipItem>(audio));
    EXPECT_FALSE(XQVKIsMemberOfClass<XQVKAudioClipItem>(plain));
    EXPECT_FALSE(XQVKIsKindOfClass<XQVKAudioClipItem>(nullptr));
    // Only local files make clip items.
    EXPECT_FALSE(XQVKClipItem::clipItemWithURL(QUrl()));
    EXPECT_FALSE(XQVKMXFClipItem::clipItemWithURL(QUrl("https://example.com/a.mxf")));
}

TEST(ClipItem, CopiesKeepClassAndValuesButNotObservers) {
    auto mxf = XQVKMXFClipItem::clipItemWithURL(file("/card/A001C001.MXF"));
    mxf->setSidecarURLs({file("/card/A001C001_A1.MXF"), file("/card/A001C001_A2.MXF")});
    mxf->setClipName("A001C001");
    mxf->setUserSourceURL(file("/card"));
    mxf->setError(Platform::makeError("XQVanoClipFatal", -13, "Could not open movie file"));
    int told = 0;
    QObject::connect(mxf.get(), &XQVKClipItem::errorChanged, [&told] { ++told; });

    // copy() hands back the base type, so this cast yields null unless the copy really is an MXF
    // clip.
    auto copy = std::dynamic_pointer_cast<XQVKMXFClipItem>(mxf->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->sidecarURLs().size(), 2);
    EXPECT_EQ(copy->clipName(), "A001C001");
    EXPECT_EQ(copy->userSourceURL(), file("/card"));
    EXPECT_EQ(copy->error(), mxf->error());
    // The clip's own file plus the two sidecars.
    EXPECT_EQ(copy->allURLs().size(), 3);
    copy->setError(nullptr);
    EXPECT_EQ(told, 0);  // the original's observers do not hear the copy
    // Clearing the error on the copy must leave the one held by the original.
    EXPECT_TRUE(mxf->error());

    mxf->setError(nullptr);
    mxf->setError(nullptr);  // no change, no notice
    // The counter was connected after the first setError, so it has seen one change: from an error
    // to none.
    EXPECT_EQ(told, 1);
}

TEST(ClipItem, TimelinesTakeTheirFirstClipsFacesAndCopyDeeply) {
    auto timeline = std::make_shared<XQVKTimelineClipItem>();
    EXPECT_TRUE(timeline->clipURL().isEmpty());
    auto first = XQVKClipItem::clipItemWithURL(file("/media/C0001.MP4"));
    first->setUserSourceURL(file("/media"));
    timeline->addSourceClipToTimeline(first);
    timeline->addSourceClipToTimeline(nullptr);  // ignored
    timeline->addSourceClipToTimeline(XQVKClipItem::clipItemWithURL(file("/media/C0002.MP4")));
    EXPECT_EQ(timeline->sourceClips().size(), 2u);
    EXPECT_EQ(timeline->clipURL(), file("/media/C0001.MP4"));
    EXPECT_EQ(timeline->clipName(), "C0001");
    // Just the first clip was given a source folder, so the timeline must have taken it from
    // there.
    EXPECT_EQ(timeline->userSourceURL(), file("/media"));
    // An unset trim is a non-numeric time, which keeps it distinct from a trim at zero.
    EXPECT_FALSE(CMTIME_IS_NUMERIC(timeline->trimStart()));
    timeline->setTrimEnd(CMTimeMake(5, 1));

    auto copy = std::dynamic_pointer_cast<XQVKTimelineClipItem>(timeline->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(CMTimeCompare(copy->trimEnd(), CMTimeMake(5, 1)), 0);
    ASSERT_EQ(copy->sourceClips().size(), 2u);
    // A copied timeline holds new clip objects. Sharing the pointers would let the rename below
    // reach the original's clip.
    EXPECT_NE(copy->sourceClips().front(), first);
    copy->sourceClips().front()->setClipName("changed");
    EXPECT_EQ(first->clipName(), "C0001");
}

TEST(ClipItem, MuxedSpansGrowByJoiningClips) {
    auto span = XQVKMTSClipItem::clipItemWithURL(file("/avchd/00001.MTS"));
    span->setFirstPTS(1000);
    span->setLastPTS(90000);
    auto next = XQVKMTSClipItem::clipItemWithURL(file("/avchd/00002.MTS"));
    next->setJoinURLs({file("/avchd/00003.MTS")});
    // One 25 fps frame is 3600 ticks of 90 kHz, so 93600 follows straight on the last frame at
    // 90000.
    next->setFirstPTS(93600);
    next->setLastPTS(180000);
    // Joining appends the other clip's file and then the files it had already joined. The first
    // time stays at 1000 and the last one moves to the joined clip's 180000.
    span->addJoinClip(next);
    EXPECT_EQ(span->joinURLs(), QList<QUrl>({file("/avchd/00002.MTS"), file("/avchd/00003.MTS")}));
    EXPECT_EQ(span->firstPTS(), 1000u);
    EXPECT_EQ(span->lastPTS(), 180000u);
    span->addJoinClip(span);  // a clip cannot join itself
    EXPECT_EQ(span->joinURLs().size(), 2);
    // Files that cannot be read give 0.
    EXPECT_EQ(XQVKM2TClipItem::clipItemWithURL(file("/nowhere/clip.m2t"))->lastPTS(), 0u);
}

TEST(ClipItem, VideoWithAudioSidecarShowsItsVideo) {
    auto video = XQVKArriRAWClipItem::clipItemWithURL(file("/arri/A001C001.0000001.ari"));
    video->setOrderedFiles({file("/arri/A001C001.0000001.ari"), file("/arri/A001C001.0000002.ari")});
    auto sound = XQVKAudioClipItem::clipItemWithURL(file("/arri/A001C001.wav"));
    auto both = std::make_shared<XQVKVideoWithAudioSidecarClipItem>(video, sound);
    EXPECT_EQ(both->clipURL(), video->clipURL());
    EXPECT_EQ(both->clipName(), "A001C001.0000001");
    // Two picture files from the ordered list and one sound file; the video's own URL is the first
    // of that list and is not counted twice.
    EXPECT_EQ(both->allURLs().size(), 3);
    auto copy = std::dynamic_pointer_cast<XQVKVideoWithAudioSidecarClipItem>(both->copy());
    ASSERT_TRUE(copy && copy->videoSource() && copy->audioSource());
    EXPECT_TRUE(XQVKIsMemberOfClass<XQVKArriRAWClipItem>(copy->videoSource()));
    EXPECT_EQ(std::dynamic_pointer_cast<XQVKArriRAWClipItem>(copy->videoSource())->orderedFiles().size(), 2);
    // Without a video, the URL falls back to the sound's.
    EXPECT_EQ(XQVKVideoWithAudioSidecarClipItem(nullptr, sound).clipURL(), sound->clipURL());
}
