// Opening the window's clips: the description texts of every kind of clip item and of real files' tracks, the
// facts and thumbnail a real file gets on the thumbnail queue, a vanished file's one failure, and thumbnails
// redrawn in a new colour target (taken when the opening was queued) with the facts left alone.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "FakePorts.h"
#include "Platform/UserDefaults.h"
#include "Vano/MainWindow/Core/XQVanoClipViews.h"
#include "Vano/MainWindow/Core/XQVanoWindowController.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/TestSupport.h"

namespace ClipLoadingTests {

// A small movie of the shared test media; empty when it could not be made.
inline QString smallClip(int width, int height, int frames, const char* timecode = nullptr) {
    // A size and frame count are given by the caller; the rest of the spec keeps its defaults,
    // which later tests read back as 25 frames a second and one sound track.
    TestSupport::ClipSpec spec;
    spec.width = width;
    spec.height = height;
    spec.frames = frames;
    // A null timecode leaves the spec's default untouched instead of writing an empty string into
    // it.
    if (timecode) spec.timecode = QString::fromLatin1(timecode);
    return TestSupport::makeClip(spec);
}

QUrl fileURL(const QString& path) { return QUrl::fromLocalFile(path); }

// The caller picks the class through Item; the extension is not consulted here. That lets a test
// give one path to whichever kind it wants to check.
template <typename Item>
std::shared_ptr<Item> itemAt(const QString& path) {
    return Item::clipItemWithURL(fileURL(path));
}

// Builds a timeline whose parts stand in the order of the paths given, the order in which the
// "Spanned Clip:" details list them.
XQVKClipItemPtr timelineOf(const QStringList& paths) {
    auto timeline = std::make_shared<XQVKTimelineClipItem>();
    for (const QString& path : paths) {
        // The match is case sensitive: "/s/1.mxf" becomes an MXF item, while any other ending,
        // capitals included, goes through the plain XQVKClipItem factory.
        if (path.endsWith(".mxf"))
            timeline->addSourceClipToTimeline(itemAt<XQVKMXFClipItem>(path));
        else
            timeline->addSourceClipToTimeline(XQVKClipItem::clipItemWithURL(fileURL(path)));
    }
    return timeline;
}

// Makes a file with a chosen number of one-channel sound tracks, with or without pictures. Like
// smallClip it returns an empty path on failure, which callers assert on.
QString makeTrackClip(int soundTracks, bool video) {
    TestSupport::ClipSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.frames = 2;
    // Silence is expressed through the channel count, not the track count: soundTracks 0 gives one
    // track of 0 channels, and 7 gives seven tracks of 1 channel.
    spec.audioTracks = std::max(soundTracks, 1);
    spec.audioChannels = soundTracks > 0 ? 1 : 0;
    if (!video) {
        // Clearing the codec drops the pictures, and the container changes with it because a wav
        // file holds sound only.
        spec.videoCodec.clear();
        spec.container = "wav";
    }
    return TestSupport::makeClip(spec);
}

// Gives a clip that knows its file but has not been opened: its facts, error and thumbnail stay
// unset until a window's queues have run.
XQVanoSourceClipItemPtr clipAt(const QString& path) {
    auto clip = std::make_shared<XQVanoSourceClipItem>();
    clip->setClipitem(XQVKClipItem::clipItemWithURL(fileURL(path)));
    return clip;
}

// A window over fake queues whose thumbnails are drawn by a recorder: a small picture in the target's matrix
// colour, the targets kept in order.
struct LoadingWindow {
    // The controller gets plain pointers and a drawer that captures this, so the window must stay
    // where it was built for as long as the controller lives.
    LoadingWindow() : defaults(folder.filePath("defaults.ini")) {
        controller = std::make_unique<XQVanoWindowController>(ports.windowPorts());
        controller->setUserDefaults(&defaults);
        controller->setThumbnailDrawer([this](const XQVKMovieReaderPtr& reader, const auto& target, auto done) {
            // A movie without pictures is declined before its target is recorded, so the size of
            // targets is exactly the number of thumbnails drawn.
            if (!reader->findTrackOfType(kXQVKMediaTypeVideo)) return false;
            targets.push_back(target);
            QImage image(8, 8, QImage::Format_RGB32);
            // The matrix goes into the red channel, so a test can read from one pixel which target
            // a picture was drawn in: a matrix of 9 gives red 9.
            image.fill(QColor::fromRgb(target.matrix, 0, 0));
            done(image);
            return true;
        });
    }
    // Runs the thumbnail queue, then the main queue.
    void load() {
        // The thumbnail queue runs first so that whatever its work hands to the main queue is
        // delivered within the same call. In the other order it would still be waiting when load()
        // returns.
        ports.executors->run(XQVanoWindowController::thumbnailQueueLabel);
        ports.executors->runMain();
    }
    // Counts work that is waiting and has not run, which lets a test tell "queued" from "done" and
    // prove that nothing was queued at all.
    qsizetype queued() const { return ports.executors->waiting(XQVanoWindowController::thumbnailQueueLabel); }

    // Members are built in this order and destroyed in reverse: the folder must exist before
    // defaults takes a path in it, and the controller must go before the defaults and ports it
    // uses.
    QTemporaryDir folder;
    Platform::UserDefaults defaults;
    FakePorts::Ports ports;
    std::unique_ptr<XQVanoWindowController> controller;
    std::vector<XQVanoWindowController::ThumbColorTarget> targets;
};

}  // namespace ClipLoadingTests

using namespace ClipLoadingTests;

// Both texts come from static functions given nothing but the item, so these paths need no files
// behind them. Paths in the home folder are expected with "~" in its place.
TEST(ClipLoading, KindAndPathTextsOfEveryKindOfClipItem) {
    const QString home = QDir::homePath();
    auto mxf = itemAt<XQVKMXFClipItem>(home + "/Card/A001.mxf");
    // One sidecar lies under the home folder and one outside it, which shows that each line of the
    // details is shortened on its own.
    mxf->setSidecarURLs({fileURL(home + "/Card/A001_A1.mxf"), fileURL("/media/A001_A2.mxf")});
    auto mts = itemAt<XQVKMTSClipItem>("/card/00001.MTS");
    mts->setJoinURLs({fileURL("/card/00002.MTS"), fileURL("/card/00003.MTS")});
    auto arri = itemAt<XQVKArriRAWClipItem>("/card/A.0001.ari");
    // The ordered files include the first file, so three URLs read as "3 files". The MTS item's
    // joins leave its own file out, so its two joins also make 3.
    arri->setOrderedFiles({fileURL("/card/A.0001.ari"), fileURL("/card/A.0002.ari"), fileURL("/card/A.0003.ari")});
    const auto withSidecar = std::make_shared<XQVKVideoWithAudioSidecarClipItem>(
        XQVKClipItem::clipItemWithURL(fileURL("/seq/shot.mp4")), itemAt<XQVKAudioClipItem>("/seq/shot.wav"));

    struct Case {
        const char* name;
        XQVKClipItemPtr item;
        QString description;
        QString details;
    };
    // A timeline of one file has no "(Spanned: ...)" in its description, yet its details keep the
    // "Spanned Clip:" heading. Extensions count in either case (".MP4", ".M4V", ".NEV"), and a
    // path without one falls back to "QuickTime movie".
    const Case cases[] = {
        {"three spanned QuickTime files", timelineOf({"/s/1.mov", "/s/2.mov", "/s/3.mov"}),
         "QuickTime movie (Spanned: 3 files)", "Spanned Clip:\n/s/1.mov\n/s/2.mov\n/s/3.mov"},
        {"a timeline of one MXF file", timelineOf({"/s/1.mxf"}), "MXF", "Spanned Clip:\n/s/1.mxf"},
        {"two spanned MP4 files", timelineOf({"/s/1.MP4", "/s/2.MP4"}), "MP4 movie (Spanned: 2 files)",
         "Spanned Clip:\n/s/1.MP4\n/s/2.MP4"},
        {"MTS with two joins", mts, "MTS (Spanned: 3 files)", "/card/00001.MTS"},
        {"M2T alone", itemAt<XQVKM2TClipItem>("/card/a.m2t"), "M2T", "/card/a.m2t"},
        {"a muxed movie", itemAt<XQVKMuxedClipItem>("/card/a.ts"), "Muxed movie", "/card/a.ts"},
        {"NEV in capitals", itemAt<XQVKR3DClipItem>("/card/A001.NEV"), "Nikon RAW movie", "/card/A001.NEV"},
        {"R3D", itemAt<XQVKR3DClipItem>("/card/A001.R3D"), "RED movie", "/card/A001.R3D"},
        {"MXF with two sidecars", mxf, "MXF (2 associated audio files)",
         "~/Card/A001.mxf (video)\n~/Card/A001_A1.mxf (audio)\n/media/A001_A2.mxf (audio)"},
        {"MXF alone", itemAt<XQVKMXFClipItem>(home + "/b.mxf"), "MXF", "~/b.mxf"},
        {"Canon RAW", itemAt<XQVKCRAWClipItem>("/c/a.crm"), "Canon RAW", "/c/a.crm"},
        {"BMD RAW", itemAt<XQVKBRAWClipItem>("/c/a.braw"), "BMD RAW", "/c/a.braw"},
        {"ARRIRAW", arri, "Arri RAW image sequence (3 files)", "/card/A.0001.ari"},
        {"video with a sound sidecar", withSidecar, "MP4 movie with audio sidecar", "/seq/shot.mp4"},
        {"m4v in capitals", XQVKClipItem::clipItemWithURL(fileURL("/x/a.M4V")), "MP4 movie", "/x/a.M4V"},
        {"mpeg4", XQVKClipItem::clipItemWithURL(fileURL("/x/a.mpeg4")), "MP4 movie", "/x/a.mpeg4"},
        {"QuickTime", XQVKClipItem::clipItemWithURL(fileURL("/x/a.mov")), "QuickTime movie", "/x/a.mov"},
        {"no extension", XQVKClipItem::clipItemWithURL(fileURL("/x/a")), "QuickTime movie", "/x/a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XQVanoWindowController::pathDescriptionForClipItem(c.item), c.description);
        EXPECT_EQ(XQVanoWindowController::pathDetailsForClipItem(c.item), c.details);
    }
}

TEST(ClipLoading, SoundAndPictureTextsOfRealFiles) {
    struct Case {
        const char* name;
        int soundTracks;
        bool video;
        int audioLines;  // 0: "None"
        bool more;
    };
    // The sound text has at most five lines. Five tracks fill them all; with seven, four tracks
    // are listed and the fifth line says "... and 3 more", since 7 - 4 = 3.
    const Case cases[] = {
        {"seven sound tracks", 7, true, 5, true},
        {"five sound tracks", 5, true, 5, false},
        {"no sound", 0, true, 0, false},
        {"no pictures", 1, false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = makeTrackClip(c.soundTracks, c.video);
        ASSERT_FALSE(path.isEmpty());
        const auto reader = XQVKMovieReader::movieReaderForSourceClip(XQVKClipItem::clipItemWithURL(fileURL(path)));
        ASSERT_TRUE(reader);
        const QString audio = XQVanoWindowController::audioDescriptionForMovieReader(reader);
        const QStringList lines = audio.split('\n');
        if (c.audioLines == 0) {
            EXPECT_EQ(audio, "None");
        } else {
            EXPECT_EQ(lines.size(), c.audioLines) << qPrintable(audio);
            EXPECT_EQ(lines.last() == "... and 3 more", c.more) << qPrintable(audio);
            // The channel count may be worded in either of two ways, or the sample rate may show
            // instead; any of these proves that the line describes a track.
            EXPECT_TRUE(lines.first().contains("1 channel") || lines.first().contains("mono") ||
                        lines.first().contains("48000"))
                << qPrintable(lines.first());
        }
        const QString video = XQVanoWindowController::videoDescriptionForMovieReader(reader);
        if (c.video) {
            const QStringList videoLines = video.split('\n');
            // This must stop the test on failure, because the next two checks index both lines.
            ASSERT_EQ(videoLines.size(), 2) << qPrintable(video);
            EXPECT_TRUE(videoLines[0].contains("64")) << qPrintable(video);
            EXPECT_TRUE(videoLines[1].contains("25")) << qPrintable(video);
        } else {
            // Missing pictures give an empty text, unlike missing sound, which gives the word
            // "None".
            EXPECT_EQ(video, "");
        }
    }
}

TEST(ClipLoading, AClipGetsItsFactsAndThumbnailFromTheThumbnailQueue) {
    const QString path = smallClip(160, 90, 5, "01:00:00:00");
    ASSERT_FALSE(path.isEmpty());
    LoadingWindow window;
    const auto clip = clipAt(path);
    window.controller->openClipAndGenerateThumb(clip);
    EXPECT_EQ(window.queued(), 1);
    EXPECT_FALSE(clip->clipLoaded()) << "nothing is opened on the calling thread";
    window.load();
    EXPECT_TRUE(clip->clipLoaded());
    EXPECT_FALSE(clip->error());
    EXPECT_EQ(clip->encodedSize(), QSizeF(160, 90));
    EXPECT_EQ(clip->displaySize(), QSizeF(160, 90));
    EXPECT_EQ(clip->framerate(), XQVKFourCC("f25p"));
    // Five frames at 25 a second last 5/25 s. Multiplying crosswise compares this in whole numbers
    // for any timescale: at 600 the value is 120, and 120 * 25 = 600 * 5.
    EXPECT_EQ(clip->movieDuration().value * 25, clip->movieDuration().timescale * 5);
    EXPECT_EQ(clip->pathDescription(), "QuickTime movie");
    // The shared media may or may not lie under the home folder, so both forms are allowed for.
    // The "/" added to the prefix keeps a home of "/home/a" from matching "/home/ab", and mid()
    // keeps the slash after "~".
    EXPECT_EQ(clip->pathDetails(),
              path.startsWith(QDir::homePath() + "/") ? "~" + path.mid(QDir::homePath().size()) : path);
    EXPECT_EQ(clip->audioDetails().split('\n').size(), 1);
    EXPECT_EQ(clip->videoDetails().split('\n').size(), 2);
    EXPECT_EQ(clip->timecodeString(), "01:00:00:00") << "the metadata came with the facts";
    EXPECT_FALSE(clip->thumbnailImage().isNull());
}

TEST(ClipLoading, AVanishedFileFailsOnceAndIsNeverOpenedAgain) {
    LoadingWindow window;
    const auto vanished = clipAt(window.folder.filePath("gone.mov"));
    // Adding a clip queues its opening by itself, so no separate call to open it is needed here.
    window.controller->addClipsInArray({vanished}, {});
    window.load();
    // A failed opening also counts as loaded, so clipLoaded() alone does not mean success; error()
    // has to be looked at too.
    ASSERT_TRUE(vanished->clipLoaded());
    ASSERT_TRUE(vanished->error());
    EXPECT_EQ(vanished->error()->domain(), "XQVanoClipFatal");
    EXPECT_EQ(vanished->error()->code(), -13);
    EXPECT_EQ(vanished->error()->localizedDescription(), "Could not open movie file");
    // Tries both routes that could queue the clip again: asking for its opening directly, and
    // changing the colour target, which redraws loaded clips.
    window.controller->openClipAndGenerateThumb(vanished);
    window.controller->targetColorDidChange({1, 1, 1});
    EXPECT_EQ(window.queued(), 0) << "a failed clip is not tried again";
    EXPECT_TRUE(window.targets.empty());
}

// A file that cannot be read keeps the reader's reason with its error, which the views show after the error's
// own words, and still shows where it is.
TEST(ClipLoading, AnUnreadableFileSaysWhyAndWhere) {
    const QString made = smallClip(160, 90, 5);
    ASSERT_FALSE(made.isEmpty());
    LoadingWindow window;
    const QString cut = window.folder.filePath("cut.mov");
    {
        // Both files close at the end of this block, so the half copy is written out before the
        // window opens it.
        QFile source(made);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        QFile half(cut);
        ASSERT_TRUE(half.open(QIODevice::WriteOnly));
        half.write(source.read(source.size() / 2));  // its index is at the end: gone
    }
    // Both failures carry the same description and differ in the reason: the damaged file is
    // named, the absent one is said not to exist.
    const struct {
        QString path;
        QString reasonHas;
    } cases[] = {{cut, "cut.mov"}, {window.folder.filePath("gone.mov"), "does not exist"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto clip = clipAt(c.path);
        window.controller->openClipAndGenerateThumb(clip);
        window.load();
        ASSERT_TRUE(clip->error());
        EXPECT_EQ(clip->error()->localizedDescription(), "Could not open movie file");
        const QString reason = clip->error()->userInfo().value(Platform::NSLocalizedFailureReasonErrorKey).toString();
        EXPECT_TRUE(reason.contains(c.reasonHas)) << reason.toStdString();
        EXPECT_EQ(XQVanoClipFacts::errorText(clip.get()), "Could not open movie file. " + reason);
        EXPECT_TRUE(clip->pathDetails().endsWith(QFileInfo(c.path).fileName())) << clip->pathDetails().toStdString();
        // The kind still comes from the extension, so a file that could not be opened keeps its
        // description.
        EXPECT_EQ(clip->pathDescription(), "QuickTime movie");
    }
}

TEST(ClipLoading, ANewColourTargetRedrawsLoadedThumbnailsOnceAndLeavesTheFacts) {
    TestSupport::ClipSpec spec;
    spec.width = 96;
    spec.height = 54;
    spec.frames = 3;
    spec.timecode = "10:00:00:00";
    const QString path = TestSupport::makeClip(spec);
    ASSERT_FALSE(path.isEmpty());
    LoadingWindow window;
    // Two clip objects share one file, so the counts below show that work is done per clip and not
    // per path.
    const QList<XQVanoSourceClipItemPtr> clips = {clipAt(path), clipAt(path)};
    window.controller->addClipsInArray(clips, {});
    window.load();
    ASSERT_EQ(window.targets.size(), 2u);
    for (const auto& clip : clips) ASSERT_TRUE(clip->clipLoaded());

    // Counting starts after the first load, so only signals caused by the new colour target are
    // seen.
    int factChanges = 0;
    // The braced list works because these signals share one member pointer type; a signal with
    // other parameters would need a connection of its own.
    for (const auto& clip : clips)
        for (auto signal : {&XQVanoSourceClipItem::movieDurationChanged, &XQVanoSourceClipItem::pathDescriptionChanged,
                            &XQVanoSourceClipItem::audioDetailsChanged, &XQVanoSourceClipItem::metadataChanged,
                            &XQVanoSourceClipItem::clipLoadedChanged})
            QObject::connect(clip.get(), signal, [&factChanges] { ++factChanges; });
    const QString details = clips[0]->videoDetails();

    window.controller->targetColorDidChange({0, 0, 9});
    window.load();
    ASSERT_EQ(window.targets.size(), 4u) << "each loaded clip redrawn once";
    EXPECT_EQ(window.targets[2], (XQVanoWindowController::ThumbColorTarget{0, 0, 9}));
    // The red value is the matrix the drawer painted with, so this proves that the new picture
    // reached the clip and not merely that it was drawn.
    EXPECT_EQ(clips[1]->thumbnailImage().pixelColor(0, 0).red(), 9);
    EXPECT_EQ(factChanges, 0) << "the facts stay as they were";
    EXPECT_EQ(clips[0]->videoDetails(), details);

    window.controller->targetColorDidChange({0, 0, 9});
    EXPECT_EQ(window.queued(), 0) << "the same target again redraws nothing";
}

TEST(ClipLoading, TheColourTargetIsTakenWhenTheOpeningIsQueued) {
    // The queue must not read the window's target, which the main thread changes while the queue works: an
    // opening draws in the target it was queued with.
    const QString path = smallClip(64, 48, 2);
    ASSERT_FALSE(path.isEmpty());
    LoadingWindow window;
    window.controller->targetColorDidChange({1, 1, 1});
    window.controller->addClipsInArray({clipAt(path)}, {});
    // The target changes while the opening is still waiting. Were the target read when the work
    // runs, both pictures would be drawn in {9, 16, 9}.
    window.controller->targetColorDidChange({9, 16, 9});
    // The clip is not loaded yet, but the change queues a redraw for it all the same: one opening
    // in the old target, then one redraw in the new.
    ASSERT_EQ(window.queued(), 2);
    window.load();
    ASSERT_EQ(window.targets.size(), 2u);
    EXPECT_EQ(window.targets[0], (XQVanoWindowController::ThumbColorTarget{1, 1, 1}));
    EXPECT_EQ(window.targets[1], (XQVanoWindowController::ThumbColorTarget{9, 16, 9}));
}

// No drawer is set here, so the controller's own generator runs, on the queues of the standard
// ports instead of the fakes that tests step by hand.
TEST(ClipLoading, TheKitsGeneratorOnRealQueuesDrawsTheFirstFrame) {
    TestSupport::ClipSpec spec;
    spec.width = 128;
    spec.height = 72;
    spec.frames = 3;
    const QString path = TestSupport::makeClip(spec);
    ASSERT_FALSE(path.isEmpty());
    QTemporaryDir folder;
    Platform::UserDefaults defaults(folder.filePath("defaults.ini"));
    XQVanoWindowController controller(XQVanoWindowPorts::standard());
    controller.setUserDefaults(&defaults);
    const auto clip = clipAt(path);
    controller.addClipsInArray({clip}, {});
    EXPECT_FALSE(clip->clipLoaded()) << "the main thread only queues";
    // Events have to be processed while waiting, because the work ends on other threads and its
    // results are taken over by the main one.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !clip->thumbnailImage().isNull(); }, 30000));
    EXPECT_TRUE(clip->clipLoaded());
    EXPECT_FALSE(clip->error());
    // The thumbnail has the full size of the frame; it is not scaled down.
    EXPECT_EQ(clip->thumbnailImage().size(), QSize(128, 72));
}
