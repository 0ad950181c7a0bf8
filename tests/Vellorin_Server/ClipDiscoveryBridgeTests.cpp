/*
 * Checks the bridge that turns source URLs into clip items and writes the clip index as JSON. Each
 * test lays out a small file tree with CardTree, passes its URLs to JSONClipPreparseCoderWrapper,
 * and then looks at the returned items or reads the written index back. The tests cover the class
 * chosen for each kind of media, the joining of spans, the user source recorded on each item, and
 * the reporting of unusable sources and targets. One test changes the process-wide user defaults
 * and relies on a scope guard to clear them again.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "Platform/UserDefaults.h"
#include "Vellorin_Server/JSONClipPreparseCoderWrapper.h"
#include "tests/PellixKit/ClipDiscovery/CardTree.h"

using ClipDiscoveryTest::CardTree;
using Platform::UserDefaults;

namespace {

// A card with one clip of each kind the bridge maps differently.
CardTree mixedCard() {
    CardTree card;
    // The expected results depend on this exact set: adding or removing a file here can change the
    // item count and the HDV counts checked in the tests below.
    card.files({"HDV/hdv01_1.m2t",
                "HDV/hdv01_2.m2t",
                "HDV/hdv01_3.m2t",
                "single/tape.m2t",
                "movies/clip.mov",
                "dv/old.dv",
                "red/R001.nev",
                "ARRI/A001C001/A001C001.0000001.ari",
                "ARRI/A001C001/A001C001.0000002.ari",
                "ARRI/A001C001/A001C001.wav",
                "GOPRO/GOPR0001.MP4",
                "GOPRO/GP010001.MP4",
                "MXF/INTERVIEW.mxf",
                "MXF/INTERVIEW_A01.mxf",
                "MXF/INTERVIEW_A02.mxf",
                "CANON/AA0013/AA001301.MXF",
                "CANON/AA0013/AA001302.MXF",
                "SOUND/music.wav",
                "RAW/MVI_0001.CRM",
                "RAW/A001_C001.braw",
                "RAW/shot.cine"});
    return card;
}

// Keeps the order of the items, so comparing the result with a list also checks their order.
QList<QUrl> clipURLs(const std::vector<XQVKClipItemPtr>& items) {
    QList<QUrl> urls;
    for (const auto& item : items) urls << item->clipURL();
    return urls;
}

QStringList clipNames(const std::vector<XQVKClipItemPtr>& items) {
    QStringList names;
    for (const auto& item : items) names << item->clipName();
    return names;
}

// Finds the first item with this clip name, or null if there is none. Tests check the result
// before using it, so that a missing clip reads as a failed check and not as a crash.
XQVKClipItemPtr named(const std::vector<XQVKClipItemPtr>& items, const QString& name) {
    for (const auto& item : items) {
        if (item->clipName() == name) return item;
    }
    return nullptr;
}

// Sets a user default for the length of a scope. The destructor removes the key and does not bring
// back an earlier value, so use it for keys that are otherwise unset. Without the removal the
// setting would carry over into later tests in the same process.
class ScopedDefault {
public:
    ScopedDefault(const QString& key, const QVariant& value) : key_(key) {
        UserDefaults::standard().setObject(value, key);
    }
    ~ScopedDefault() { UserDefaults::standard().removeObjectForKey(key_); }

private:
    QString key_;
};

}  // namespace

TEST(ClipDiscoveryBridge, MapsEachKindToTheKitsClass) {
    CardTree card = mixedCard();
    // The second argument turns span detection on directly, so this test does not go through the
    // stored default.
    const auto items = JSONClipPreparseCoderWrapper::cliplistForURLsFindSpans({card.folderURL()}, true);

    auto hdv = named(items, "hdv01");
    ASSERT_TRUE(hdv);
    // The class is asserted before the cast below, because static_pointer_cast makes no check at
    // run time and a wrong type would be undefined behaviour.
    ASSERT_TRUE(XQVKIsMemberOfClass<XQVKM2TClipItem>(hdv));
    EXPECT_EQ(hdv->clipURL(), card.fileURL("HDV/hdv01_1.m2t"));
    // The item's own URL is the first part and joinURLs holds just the following ones, so three
    // files give two entries here.
    EXPECT_EQ(std::static_pointer_cast<XQVKM2TClipItem>(hdv)->joinURLs(),
              (QList<QUrl>{card.fileURL("HDV/hdv01_2.m2t"), card.fileURL("HDV/hdv01_3.m2t")}));

    auto tape = named(items, "tape");
    ASSERT_TRUE(tape && XQVKIsMemberOfClass<XQVKM2TClipItem>(tape));
    // A single .m2t file gets the same class as a joined one, with nothing to join.
    EXPECT_TRUE(std::static_pointer_cast<XQVKM2TClipItem>(tape)->joinURLs().isEmpty());

    auto movie = named(items, "clip");
    ASSERT_TRUE(movie);
    EXPECT_TRUE(XQVKIsMemberOfClass<XQVKClipItem>(movie));

    auto red = named(items, "R001");
    ASSERT_TRUE(red);
    EXPECT_TRUE(XQVKIsMemberOfClass<XQVKR3DClipItem>(red)) << "NEV files read as RED clips";

    auto arri = named(items, "A001C001");
    ASSERT_TRUE(arri);
    ASSERT_TRUE(XQVKIsMemberOfClass<XQVKVideoWithAudioSidecarClipItem>(arri));
    const auto sidecar = std::static_pointer_cast<XQVKVideoWithAudioSidecarClipItem>(arri);
    ASSERT_TRUE(XQVKIsMemberOfClass<XQVKArriRAWClipItem>(sidecar->videoSource()));
    // Counts the two .ari frames. The .wav beside them is not a frame; it becomes the audio source
    // checked below.
    EXPECT_EQ(std::static_pointer_cast<XQVKArriRAWClipItem>(sidecar->videoSource())->orderedFiles().size(), 2);
    ASSERT_TRUE(sidecar->audioSource());
    EXPECT_EQ(sidecar->audioSource()->clipURL(), card.fileURL("ARRI/A001C001/A001C001.wav"));

    // Spans become timelines whose members are the kit's items of their own kinds, in span order.
    auto chapters = named(items, "GOPR0001");
    ASSERT_TRUE(chapters);
    ASSERT_TRUE(XQVKIsMemberOfClass<XQVKTimelineClipItem>(chapters));
    const auto chapterClips = std::static_pointer_cast<XQVKTimelineClipItem>(chapters)->sourceClips();
    // An ASSERT, so that the member checks below run on a list known to have both chapters.
    ASSERT_EQ(chapterClips.size(), 2u);
    for (const auto& member : chapterClips) EXPECT_TRUE(XQVKIsMemberOfClass<XQVKClipItem>(member));
    EXPECT_EQ(clipURLs(chapterClips),
              (QList<QUrl>{card.fileURL("GOPRO/GOPR0001.MP4"), card.fileURL("GOPRO/GP010001.MP4")}));
    EXPECT_EQ(clipNames(chapterClips), (QStringList{"GOPR0001", "GP010001"}));
    // The timeline itself goes by the name and URL of its first chapter.
    EXPECT_EQ(chapters->clipURL(), card.fileURL("GOPRO/GOPR0001.MP4"));

    auto folderSpan = named(items, "AA001301");
    ASSERT_TRUE(folderSpan);
    ASSERT_TRUE(XQVKIsMemberOfClass<XQVKTimelineClipItem>(folderSpan));
    const auto spanClips = std::static_pointer_cast<XQVKTimelineClipItem>(folderSpan)->sourceClips();
    ASSERT_EQ(spanClips.size(), 2u);
    for (const auto& member : spanClips) EXPECT_TRUE(XQVKIsMemberOfClass<XQVKMXFClipItem>(member));
    EXPECT_EQ(clipURLs(spanClips),
              (QList<QUrl>{card.fileURL("CANON/AA0013/AA001301.MXF"), card.fileURL("CANON/AA0013/AA001302.MXF")}));

    // MXF video with its separate audio files as sidecars.
    auto interview = named(items, "INTERVIEW");
    ASSERT_TRUE(interview);
    ASSERT_TRUE(XQVKIsMemberOfClass<XQVKMXFClipItem>(interview));
    EXPECT_EQ(interview->clipURL(), card.fileURL("MXF/INTERVIEW.mxf"));
    // The URL of the item is the video file, and the sidecars hold the two audio files in order,
    // without the video itself.
    EXPECT_EQ(std::static_pointer_cast<XQVKMXFClipItem>(interview)->sidecarURLs(),
              (QList<QUrl>{card.fileURL("MXF/INTERVIEW_A01.mxf"), card.fileURL("MXF/INTERVIEW_A02.mxf")}));

    // One file, one item of the kit's class for it.
    struct Single {
        const char* name;
        const char* path;
        // A plain function pointer is enough, since the lambdas below capture nothing. Each wraps
        // the check for one class, because the class is a template argument and cannot be stored
        // in the table as a value.
        bool (*isKind)(const XQVKClipItemPtr&);
    } singles[] = {
        {"music", "SOUND/music.wav",
         [](const XQVKClipItemPtr& i) { return XQVKIsMemberOfClass<XQVKAudioClipItem>(i); }},
        {"MVI_0001", "RAW/MVI_0001.CRM",
         [](const XQVKClipItemPtr& i) { return XQVKIsMemberOfClass<XQVKCRAWClipItem>(i); }},
        {"A001_C001", "RAW/A001_C001.braw",
         [](const XQVKClipItemPtr& i) { return XQVKIsMemberOfClass<XQVKBRAWClipItem>(i); }},
        {"shot", "RAW/shot.cine",
         [](const XQVKClipItemPtr& i) { return XQVKIsMemberOfClass<XQVKPhantomCineClipItem>(i); }},
    };
    for (const Single& single : singles) {
        auto item = named(items, single.name);
        ASSERT_TRUE(item) << single.name;
        EXPECT_TRUE(single.isKind(item)) << single.name;
        EXPECT_EQ(item->clipURL(), card.fileURL(single.path)) << single.name;
    }

    EXPECT_FALSE(named(items, "old")) << "DV streams yield no item";
    // The 21 files give 12 items: hdv01, tape, clip, R001, A001C001, GOPR0001, INTERVIEW, AA001301
    // and the four singles. The old.dv file adds none. On a mismatch the names are printed to show
    // which item is extra or lacking.
    EXPECT_EQ(items.size(), 12u) << clipNames(items).join(", ").toStdString();
    // However deep a clip lies, its user source is the folder that was passed in, not the folder
    // that directly holds it.
    for (const auto& item : items) EXPECT_EQ(item->userSourceURL(), card.folderURL());
}

TEST(ClipDiscoveryBridge, ArriSequenceWithoutSoundIsTheFrameSequenceItself) {
    CardTree card;
    card.files({"A002C001.0000001.arx", "A002C001.0000002.arx", "A002C001.0000003.arx"});
    const auto items = JSONClipPreparseCoderWrapper::cliplistForURLsFindSpans({card.folderURL()}, true);
    ASSERT_EQ(items.size(), 1u);
    ASSERT_TRUE(XQVKIsMemberOfClass<XQVKArriRAWClipItem>(items[0]));
    // With no sound file there is no sidecar wrapper around the sequence: the three .arx frames
    // are the item's own ordered files.
    EXPECT_EQ(std::static_pointer_cast<XQVKArriRAWClipItem>(items[0])->orderedFiles().size(), 3);
}

TEST(ClipDiscoveryBridge, ContainmentIsByWholePathComponents) {
    struct Case {
        const char* container;
        const char* path;
        bool holds;
    };
    // /V/Card10 begins with the text of /V/Card1 but is another folder, so a plain prefix
    // comparison would wrongly accept it. A trailing slash on the container makes no difference, a
    // path contains itself, and the root contains everything below it.
    const Case cases[] = {
        {"/V/Card1", "/V/Card1/A.MXF", true},         {"/V/Card1/", "/V/Card1/A.MXF", true},
        {"/V/Card1", "/V/Card10/A.MXF", false},       {"/V/Card1/A.MXF", "/V/Card1/A.MXF", true},
        {"/V/Card1/A.MXF", "/V/Card1/A.MXF2", false}, {"/", "/V/x.mov", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Vellorin_Server::urlContainsPath(QUrl::fromLocalFile(c.container), QUrl::fromLocalFile(c.path)),
                  c.holds)
            << c.container << " / " << c.path;
    }
    // An empty URL holds nothing, which must not be confused with the root, which holds every
    // path.
    EXPECT_FALSE(Vellorin_Server::urlContainsPath(QUrl(), QUrl::fromLocalFile("/V/x.mov")));
}

TEST(ClipDiscoveryBridge, UserSourceIsTheFirstInputHoldingTheClip) {
    CardTree card;
    // Card1 and Card10 are chosen because one path is a text prefix of the other. Matching by text
    // alone would credit ten.mov to Card1, the earlier input.
    card.files({"V/Card1/one.mov", "V/Card10/ten.mov", "elsewhere/x.mov"});
    const QUrl card1 = card.folderURL("V/Card1");
    const QUrl card10 = card.folderURL("V/Card10");
    const QUrl loose = card.fileURL("elsewhere/x.mov");
    const auto items = JSONClipPreparseCoderWrapper::cliplistForURLsFindSpans({card1, card10, loose}, true);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(named(items, "one")->userSourceURL(), card1);
    EXPECT_EQ(named(items, "ten")->userSourceURL(), card10);
    // A file passed in directly is its own user source.
    EXPECT_EQ(named(items, "x")->userSourceURL(), loose);

    // One folder above both cards holds every clip under it.
    const auto above = JSONClipPreparseCoderWrapper::cliplistForURLsFindSpans({card.folderURL("V")}, true);
    // Two clips, as x.mov lies outside V.
    EXPECT_EQ(above.size(), 2u);
    for (const auto& item : above) EXPECT_EQ(item->userSourceURL(), card.folderURL("V"));

    EXPECT_TRUE(JSONClipPreparseCoderWrapper::cliplistForURLsFindSpans({}, true).empty());
}

TEST(ClipDiscoveryBridge, SpanDetectionDefaultChangesTheListButNotTheClipIndex) {
    CardTree card = mixedCard();
    const QTemporaryDir out;
    const QUrl jsonURL = QUrl::fromLocalFile(out.filePath("index.json"));

    // Counts items by their own URL only. Parts that were joined into another item are not seen,
    // so a detected span counts as 1 and the three separate files as 3.
    const auto hdvParts = [&](const std::vector<XQVKClipItemPtr>& items) {
        int count = 0;
        for (const auto& item : items) count += item->clipURL().toLocalFile().contains("/HDV/") ? 1 : 0;
        return count;
    };
    // Runs before the default is set, so this overload, which takes no flag, shows its normal
    // behaviour: spans are joined.
    EXPECT_EQ(hdvParts(JSONClipPreparseCoderWrapper::cliplistForURLs({card.folderURL()})), 1);
    ASSERT_TRUE(JSONClipPreparseCoderWrapper::writeJSONCliplistForURLJsonURL({card.folderURL()}, jsonURL));
    QFile first(jsonURL.toLocalFile());
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    // Kept in memory because the second write below goes to the same path and replaces this
    // content.
    const QByteArray withSpansJSON = first.readAll();

    // From here to the end of the test the default is set. Everything that needs the normal
    // behaviour has to come before this line.
    ScopedDefault disable("disableSpanDetection", true);
    const auto withoutSpans = JSONClipPreparseCoderWrapper::cliplistForURLs({card.folderURL()});
    EXPECT_EQ(hdvParts(withoutSpans), 3) << "the three HDV parts come back as three clips";
    ASSERT_TRUE(JSONClipPreparseCoderWrapper::writeJSONCliplistForURLJsonURL({card.folderURL()}, jsonURL));
    QFile second(jsonURL.toLocalFile());
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    // Compared byte for byte: the index must join spans whatever the default says, even though the
    // clip list above no longer does.
    EXPECT_EQ(second.readAll(), withSpansJSON);

    const QJsonArray clips = QJsonDocument::fromJson(withSpansJSON).array();
    ASSERT_FALSE(clips.isEmpty());
    bool sawSpan = false;
    for (const QJsonValue& clip : clips) {
        if (clip["clipName"].toString() == "hdv01") {
            sawSpan = true;
            // The index lists all three parts as assets of the one clip, the first included,
            // unlike joinURLs, which leaves the first out.
            EXPECT_EQ(clip["clipAssets"].toArray().size(), 3);
        }
    }
    // Without this flag the loop would pass silently if no clip were named hdv01.
    EXPECT_TRUE(sawSpan);
}

TEST(ClipDiscoveryBridge, UnwritableClipIndexReportsTheError) {
    CardTree card = mixedCard();
    Platform::ErrorRef error;
    // The sources are good, so the missing target folder is what makes the write fail.
    EXPECT_FALSE(JSONClipPreparseCoderWrapper::writeJSONCliplistForURLJsonURL(
        {card.folderURL()}, QUrl::fromLocalFile("/nonexistent-folder/index.json"), &error));
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->localizedDescription().isEmpty());
}

// A source that names nothing, or neither a file nor a folder, is left out with its error; the list of the
// other sources is still made and written.
TEST(ClipDiscoveryBridge, UnusableSourcesAreLeftOutAndReported) {
    CardTree card;
    card.files({"DCIM/A001.MOV"});
    // A named pipe exists but is not a regular file, and its .mov name looks like a clip. Opening
    // a pipe for reading normally blocks until a writer appears, so a bridge that simply opened it
    // could hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(card.path("pipe.mov")).constData(), 0600), 0);
    // One usable source and two unusable ones. The order matters: the errors are expected in the
    // order of the sources.
    const QList<QUrl> sources{card.folderURL("DCIM"), card.fileURL("missing.mov"), card.fileURL("pipe.mov")};

    // This call has no parameter for errors, so the messages are looked for on standard error. The
    // capture has to begin before the call and end right after it.
    testing::internal::CaptureStderr();
    const auto items = JSONClipPreparseCoderWrapper::cliplistForURLsFindSpans(sources, true);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(clipNames(items), QStringList{"A001"});
    EXPECT_NE(err.find("missing.mov” couldn’t be read: No such file or directory."), std::string::npos) << err;
    EXPECT_NE(err.find("pipe.mov” couldn’t be read: it is not a regular file."), std::string::npos) << err;

    const QTemporaryDir out;
    const QUrl jsonURL = QUrl::fromLocalFile(out.filePath("index.json"));
    std::vector<Platform::Error> sourceErrors;
    Platform::ErrorRef error;
    // The write succeeds although two sources were dropped. Their errors come back in the separate
    // list, one per source, each with the path in its user info.
    ASSERT_TRUE(JSONClipPreparseCoderWrapper::writeJSONCliplistForURLJsonURL(sources, jsonURL, &error, &sourceErrors));
    ASSERT_EQ(sourceErrors.size(), 2u);
    EXPECT_EQ(sourceErrors[0].userInfo().value(Platform::NSFilePathErrorKey).toString(), card.path("missing.mov"));
    EXPECT_EQ(sourceErrors[1].userInfo().value(Platform::NSFilePathErrorKey).toString(), card.path("pipe.mov"));
    QFile written(jsonURL.toLocalFile());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // A single clip is written as a bare JSON object, not as an array with one element; reading it
    // as an array would find nothing.
    EXPECT_EQ(QJsonDocument::fromJson(written.readAll()).object()["clipName"].toString(), "A001");
}

// Files the user named are listed even when a folder walk would leave them out (hidden, or links).
TEST(ClipDiscoveryBridge, NamedHiddenFilesAndLinksAreListed) {
    CardTree card;
    card.files({"DCIM/.A001.MOV", "ELSEWHERE/B001.MOV"});
    card.link("DCIM/B001.MOV", card.path("ELSEWHERE/B001.MOV"));
    const auto items = JSONClipPreparseCoderWrapper::cliplistForURLsFindSpans(
        {card.fileURL("DCIM/.A001.MOV"), card.fileURL("DCIM/B001.MOV")}, true);
    // The linked clip is named after the link that was passed in, and the list keeps the order of
    // the input.
    EXPECT_EQ(clipNames(items), (QStringList{".A001", "B001"}));
    // The same two entries yield nothing when their folder is passed instead. The real B001.MOV
    // lies in ELSEWHERE, outside that folder.
    EXPECT_TRUE(JSONClipPreparseCoderWrapper::cliplistForURLsFindSpans({card.folderURL("DCIM")}, true).empty());
}

// The clip index is never written over a source, or over a clip found in a source, whatever name or link
// leads to it (compared by device and inode).
TEST(ClipDiscoveryBridge, ClipIndexNeverReplacesASourceOrAClip) {
    CardTree card;
    card.file("CARD/DCIM/A001.MOV", "movie one").file("CARD/DCIM/A002.MOV", "movie two");
    // A hard link: a second name for the same inode, outside the card and with a .json ending.
    // Comparing paths or resolving symbolic links would not show that it is the movie.
    ASSERT_EQ(::link(QFile::encodeName(card.path("CARD/DCIM/A001.MOV")).constData(),
                     QFile::encodeName(card.path("same-inode.json")).constData()),
              0);
    card.link("link.json", card.path("CARD/DCIM/A002.MOV"));
    // The targets are, in turn, the source file itself, its hard link, a clip found inside a
    // source folder, and a link to such a clip. All four must be refused.
    struct Case {
        QList<QUrl> sources;
        QString target;
    } cases[] = {
        {{card.fileURL("CARD/DCIM/A001.MOV")}, card.path("CARD/DCIM/A001.MOV")},
        {{card.fileURL("CARD/DCIM/A001.MOV")}, card.path("same-inode.json")},
        {{card.folderURL("CARD")}, card.path("CARD/DCIM/A002.MOV")},
        {{card.folderURL("CARD")}, card.path("link.json")},
    };
    for (const Case& c : cases) {
        Platform::ErrorRef error;
        EXPECT_FALSE(JSONClipPreparseCoderWrapper::writeJSONCliplistForURLJsonURL(
            c.sources, QUrl::fromLocalFile(c.target), &error))
            << c.target.toStdString();
        ASSERT_TRUE(error);
        // Checks that the refusal is about the source and not some other write failure.
        EXPECT_TRUE(error->localizedDescription().contains("source")) << error->localizedDescription().toStdString();
    }
    // Read after all the refused writes, so damage done by any one of them would show. Both movies
    // must still hold their first content.
    for (const auto& [file, content] :
         {std::pair{"CARD/DCIM/A001.MOV", "movie one"}, {"CARD/DCIM/A002.MOV", "movie two"}}) {
        QFile movie(card.path(file));
        ASSERT_TRUE(movie.open(QIODevice::ReadOnly));
        EXPECT_EQ(movie.readAll(), content) << file;
    }
    // Beside the clips, in the source folder, is fine.
    EXPECT_TRUE(JSONClipPreparseCoderWrapper::writeJSONCliplistForURLJsonURL({card.folderURL("CARD")},
                                                                             card.fileURL("CARD/index.json")));
}
