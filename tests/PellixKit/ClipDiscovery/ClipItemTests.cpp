/*
 * Checks clips as plain values and the JSON list written from them. The ClipItem tests build clips
 * in memory from made-up paths and compare format labels, primary files, equality and asset lists,
 * with no file behind the paths. The ClipListJSON tests write lists into a temporary folder, then
 * read them back both as raw JSON and through ClipJSONFormat::fromJSON, which also has to reject
 * malformed records. Write failures must arrive as exceptions and leave whatever is at the target
 * as it was.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "PellixKit/ClipDiscovery/ClipItem.h"
#include "PellixKit/ClipDiscovery/ClipListJSON.h"
#include "PellixKit/Core/KitExtensions.h"
#include "Platform/FileOutput.h"

using namespace PellixKit;
using T = Asset::AssetType;

namespace {

// Builds a local file URL from UTF-8 text; the file need not exist.
QUrl u(const char* path) { return QUrl::fromLocalFile(QString::fromUtf8(path)); }
ClipItem mov(const char* name, const char* path) { return ClipItem::MOVClipItem(name, u(path)); }
// Takes the members by value and moves them on, so tests can write nested timelines as braced
// lists.
ClipItem timeline(const char* name, std::vector<ClipItem> clips) {
    return ClipItem(name, ClipItemType::timeline(std::move(clips)));
}
ClipItem mxf(const char* name, const char* path, std::vector<QUrl> audio = {}) {
    return ClipItem(name, ClipItemType::mxf(MXFFileBacking(u(path), std::move(audio))));
}
ClipItem mts(const char* name, std::vector<QUrl> urls) {
    return ClipItem(name, ClipItemType::mts(MTSFileBacking(std::move(urls))));
}

// Failures are recorded but do not stop the test. Text that does not parse gives a null document,
// which is neither object nor array, so the caller's own check fails as well.
QJsonDocument readBack(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document;
}

}  // namespace

// A timeline carries the label its members share and "Span" when they differ or there are none:
// "nested" holds only MOV clips and stays "MOV", while "mixed" pairs a .mov with an .mp4. The
// primary file is that of the first member, without looking further: "first empty" has none
// although its second member is /b.mov.
TEST(ClipItem, FormatLabelsAndPrimaryFiles) {
    struct Case {
        ClipItem clip;
        // For movie files the label comes from the extension, whatever its case: .MP4 and .M4V
        // give "MPEG-4", while .mov and a name without extension give "MOV".
        const char* label;
        // Empty for clips with no files, and also for a nonVideo clip, even though that one holds
        // a URL.
        std::optional<QUrl> primary;
    } cases[] = {
        {mov("A001", "/CARD/A001.MP4"), "MPEG-4", u("/CARD/A001.MP4")},
        {mov("clip", "/CARD/clip.M4V"), "MPEG-4", u("/CARD/clip.M4V")},
        {mov("clip", "/CARD/clip.mov"), "MOV", u("/CARD/clip.mov")},
        {mov("clip", "/CARD/clip"), "MOV", u("/CARD/clip")},
        {timeline("empty", {}), "Span", std::nullopt},
        {timeline("nested", {mov("a", "/a.mov"), timeline("bc", {mov("b", "/b.mov"), mov("c", "/c.mov")})}), "MOV",
         u("/a.mov")},
        {timeline("mixed", {mov("a", "/a.mov"), mov("a", "/a.mp4")}), "Span", u("/a.mov")},
        {timeline("first empty", {timeline("e", {}), mov("b", "/b.mov")}), "Span", std::nullopt},
        {mts("none", {}), "MTS", std::nullopt},
        {ClipItem("n", ClipItemType::nonVideo(u("/x.txt"))), "<Unknown>", std::nullopt},
        {ClipItem("a", ClipItemType::audioFile(u("/x.wav"))), "Audio", u("/x.wav")},
        {ClipItem("m", ClipItemType::arriMXF(MXFFileBacking(u("/m.mxf")))), "MXF", u("/m.mxf")},
        {ClipItem("m", ClipItemType::xocnMXF(MXFFileBacking(u("/m.mxf"), {u("/a.mxf")}))), "MXF", u("/m.mxf")},
        {ClipItem("r", ClipItemType::r3d(R3DFileBacking({u("/r_001.R3D"), u("/r_002.R3D")}))), "REDCODE",
         u("/r_001.R3D")},
        {ClipItem("c", ClipItemType::crm(CRMFileBacking(u("/c.CRM")))), "CanonRAW", u("/c.CRM")},
        {ClipItem("b", ClipItemType::braw(BRAWFileBacking(u("/b.braw")))), "BRAW", u("/b.braw")},
        {ClipItem("s", ClipItemType::arriARX(ARXFileBacking({u("/s.1.arx")}))), "ARRIRAW", u("/s.1.arx")},
        {ClipItem("p", ClipItemType::phantomCine(CineRawFileBacking(u("/p.cine")))), "PhantomCine", u("/p.cine")},
        {ClipItem("d", ClipItemType::dv(DVStreamFileBacking(u("/d.dv")))), "DV", u("/d.dv")},
        {ClipItem("n", ClipItemType::nev(NEVFileBacking(u("/n.nev")))), "NRAW", u("/n.nev")},
        {ClipItem("h", ClipItemType::m2t(M2TFileBacking({u("/h.m2t")}))), "M2T", u("/h.m2t")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.clip.type().formatDescriptionName().toStdString(), c.label) << c.clip.clipName().toStdString();
        EXPECT_EQ(c.clip.primaryURL(), c.primary) << c.clip.clipName().toStdString();
    }
}

// Equality takes in everything a backing holds, including proxy, sidecar and the order of audio
// files, and a copied clip changes independently of its source.
TEST(ClipItem, BackingEqualityAndValueSemantics) {
    R3DFileBacking plain({u("/a_001.R3D")});
    R3DFileBacking withProxy({u("/a_001.R3D")});
    withProxy.setProxy(R3DFileBacking::ProxyType(MOVFileBacking(u("/a_001.mov"))));
    EXPECT_NE(plain, withProxy);
    R3DFileBacking mxfProxy({u("/a_001.R3D")});
    mxfProxy.setProxy(R3DFileBacking::ProxyType(MXFFileBacking(u("/a_001.mov"))));
    EXPECT_NE(withProxy, mxfProxy);  // same URL, other case
    EXPECT_EQ(MXFFileBacking(u("/v.mxf"), {u("/a1.mxf"), u("/a2.mxf")}),
              MXFFileBacking(u("/v.mxf"), {u("/a1.mxf"), u("/a2.mxf")}));
    // The same two audio files in swapped order make a different backing.
    EXPECT_NE(MXFFileBacking(u("/v.mxf"), {u("/a1.mxf"), u("/a2.mxf")}),
              MXFFileBacking(u("/v.mxf"), {u("/a2.mxf"), u("/a1.mxf")}));
    BRAWFileBacking withSidecar(u("/b.braw"));
    withSidecar.setSidecar(u("/b.sidecar"));
    EXPECT_NE(withSidecar, BRAWFileBacking(u("/b.braw")));

    ClipItem original = mov("a", "/a.mov");
    ClipItem copy = original;
    // The change must stay in the copy; the original is still a mov.
    copy.setType(ClipItemType::nonVideo(u("/x")));
    EXPECT_EQ(original.type().kind(), ClipItemType::Kind::mov);
}

TEST(ClipItem, AssetsPerKind) {
    ARXFileBacking arx({}, {u("/s/s.wav")});
    std::vector<QUrl> frames;
    // The index is padded with zeros to seven digits, so 99 gives "/s/s.0000099.arx". The
    // temporary byte array lives until the whole expression ends, which keeps the pointer passed
    // to u() valid during the call.
    for (int i = 0; i < 100; ++i) frames.push_back(u(QStringLiteral("/s/s.%1.arx").arg(i, 7, 10, QChar('0')).toUtf8()));
    const ClipItem sequence("s", ClipItemType::arriARX(ARXFileBacking(frames, {u("/s/s.wav")})));
    const auto sequenceAssets = sequence.retrieveClipAssets();
    // 100 frames plus one audio file. The frames come first, so the audio sits at index 100; the
    // fatal check keeps the indexing below within bounds.
    ASSERT_EQ(sequenceAssets.size(), 101u);
    EXPECT_EQ(sequenceAssets[0], (Asset{"/s/s.0000000.arx", T::imageSeqFrame}));
    EXPECT_EQ(sequenceAssets[99], (Asset{"/s/s.0000099.arx", T::imageSeqFrame}));
    EXPECT_EQ(sequenceAssets[100], (Asset{"/s/s.wav", T::audio}));

    // The main file counts as av and comes first; the audio files follow in the order given.
    EXPECT_EQ(mxf("v", "/v.mxf", {u("/a1.mxf"), u("/a2.mxf")}).retrieveClipAssets(),
              (std::vector<Asset>{{"/v.mxf", T::av}, {"/a1.mxf", T::audio}, {"/a2.mxf", T::audio}}));
    // A timeline's assets are its members', member after member, nested timelines flattened in place.
    EXPECT_EQ(
        timeline("t", {mts("1", {u("/1.MTS"), u("/2.MTS")}), timeline("inner", {mxf("m", "/m.mxf", {u("/m_A01.mxf")})}),
                       mts("3", {u("/3.MTS")})})
            .retrieveClipAssets(),
        (std::vector<Asset>{
            {"/1.MTS", T::av}, {"/2.MTS", T::av}, {"/m.mxf", T::av}, {"/m_A01.mxf", T::audio}, {"/3.MTS", T::av}}));
    // Sidecar and proxy are both set here to show that neither joins the assets: only the R3D file
    // itself is listed.
    R3DFileBacking r3d({u("/r_001.R3D")});
    r3d.setSidecar(u("/r.rmd"));
    r3d.setProxy(R3DFileBacking::ProxyType(MOVFileBacking(u("/r.mov"))));
    EXPECT_EQ(ClipItem("r", ClipItemType::r3d(r3d)).retrieveClipAssets(), (std::vector<Asset>{{"/r_001.R3D", T::av}}));
    // A nonVideo clip lists nothing, although it has a URL.
    EXPECT_TRUE(ClipItem("n", ClipItemType::nonVideo(u("/x"))).retrieveClipAssets().empty());
    // A URL without a file-system path gives an empty path.
    EXPECT_EQ(ClipItem("w", ClipItemType::audioFile(QUrl("https://example.com/a.wav"))).retrieveClipAssets(),
              (std::vector<Asset>{{"", T::audio}}));
}

TEST(ClipListJSON, OneClipIsAnObjectSeveralAreAnArray) {
    QTemporaryDir dir;
    const QString one = dir.filePath("one.json");
    // A list with exactly one clip is written as a bare object rather than an array of one.
    JSONClipPreparseCoder::writeJSONforClips({mov("A001", "/Volumes/CARD/A001.MP4")}, QUrl::fromLocalFile(one));
    QFile raw(one);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray text = raw.readAll();
    // Looks at the raw bytes because a JSON parser turns "\/" back into "/", so the escaping could
    // not be seen after reading back.
    EXPECT_TRUE(text.contains(R"(\/Volumes\/CARD\/A001.MP4)")) << text.toStdString();  // slashes escaped
    EXPECT_TRUE(text.contains('\n'));                                                  // pretty-printed

    const QJsonDocument single = readBack(one);
    ASSERT_TRUE(single.isObject());
    EXPECT_EQ(single.object().value("clipName").toString(), QStringLiteral("A001"));
    EXPECT_EQ(single.object().value("format").toString(), QStringLiteral("MPEG-4"));
    const QJsonArray assets = single.object().value("clipAssets").toArray();
    ASSERT_EQ(assets.size(), 1);
    EXPECT_EQ(assets[0].toObject().value("path").toString(), QStringLiteral("/Volumes/CARD/A001.MP4"));
    EXPECT_EQ(assets[0].toObject().value("type").toString(), QStringLiteral("av"));
    // The decoder must accept the same object that the writer produced.
    EXPECT_EQ(ClipJSONFormat::fromJSON(single.object()).clipName, QStringLiteral("A001"));

    const QString several = dir.filePath("several.json");
    // Three different cases in one list: a timeline with mixed formats, a clip without assets, and
    // a name outside ASCII that has to survive the round trip.
    JSONClipPreparseCoder::writeJSONforClips(
        {timeline("T", {mov("a", "/a.mov"), mxf("b", "/b.mxf")}), ClipItem("n", ClipItemType::nonVideo(u("/n"))),
         ClipItem("ü clip", ClipItemType::arriARI(ARIFileBacking({u("/f.1.ari")}, {u("/f.wav")})))},
        QUrl::fromLocalFile(several));
    const QJsonDocument list = readBack(several);
    ASSERT_TRUE(list.isArray());
    // Fatal, since the records are indexed up to 2 below.
    ASSERT_EQ(list.array().size(), 3);
    std::vector<ClipJSONFormat> records;
    for (const QJsonValue& value : list.array()) records.push_back(ClipJSONFormat::fromJSON(value));
    // The members are a MOV and an MXF clip, so their labels differ and the timeline is written as
    // "Span".
    EXPECT_EQ(records[0].format, QStringLiteral("Span"));
    EXPECT_EQ(records[0].clipAssets, (std::vector<Asset>{{"/a.mov", T::av}, {"/b.mxf", T::av}}));
    EXPECT_EQ(records[1].format, QStringLiteral("<Unknown>"));
    EXPECT_TRUE(records[1].clipAssets.empty());
    EXPECT_EQ(records[2].clipName, QStringLiteral("ü clip"));
    EXPECT_EQ(records[2].clipAssets, (std::vector<Asset>{{"/f.1.ari", T::imageSeqFrame}, {"/f.wav", T::audio}}));

    const QString empty = dir.filePath("empty.json");
    // No clips gives an empty array, not an empty file; the object form is kept for exactly one
    // clip.
    JSONClipPreparseCoder::writeJSONforClips({}, QUrl::fromLocalFile(empty));
    EXPECT_TRUE(readBack(empty).isArray());
    EXPECT_TRUE(readBack(empty).array().isEmpty());
}

TEST(ClipListJSON, WriteFailuresReachTheCallerAndLeaveNoFile) {
    QTemporaryDir dir;
    // The parent folder does not exist, and the writer must not create it.
    const QString missingFolder = dir.filePath("missing/list.json");
    try {
        JSONClipPreparseCoder::writeJSONforClips({mov("a", "/a.mov")}, QUrl::fromLocalFile(missingFolder));
        // Reached only if nothing was thrown; FAIL ends the test at once.
        FAIL() << "expected a write error";
    } catch (const Platform::FileOutputError& e) {
        // The message has to name both the path and the system's reason, so that a user can tell
        // which file failed and why.
        EXPECT_TRUE(e.error().localizedDescription().contains(missingFolder)) << e.what();
        EXPECT_TRUE(e.error().localizedDescription().contains("No such file or directory")) << e.what();
    }
    EXPECT_FALSE(QFile::exists(missingFolder));
    EXPECT_FALSE(QDir(dir.filePath("missing")).exists());

    // A folder in the way is a failure too, and it is left alone.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken"));
    // The clip list is empty, so the error can come only from the target.
    EXPECT_THROW(JSONClipPreparseCoder::writeJSONforClips({}, QUrl::fromLocalFile(dir.filePath("taken"))),
                 Platform::FileOutputError);
    EXPECT_TRUE(QFileInfo(dir.filePath("taken")).isDir());
    // A target that is no local file is refused with the same error type, so callers need one
    // handler.
    EXPECT_THROW(JSONClipPreparseCoder::writeJSONforClips({}, QUrl("https://example.com/list.json")),
                 Platform::FileOutputError);

    // An existing list is replaced whole.
    const QString existing = dir.filePath("list.json");
    // The first write leaves an array of two clips, the second a shorter single object. If any of
    // the old bytes stayed behind the new text, readBack would report a parse error.
    JSONClipPreparseCoder::writeJSONforClips({mov("a", "/a.mov"), mov("b", "/b.mov")}, QUrl::fromLocalFile(existing));
    JSONClipPreparseCoder::writeJSONforClips({mov("c", "/c.mov")}, QUrl::fromLocalFile(existing));
    EXPECT_EQ(readBack(existing).object().value("clipName").toString(), QStringLiteral("c"));

    // A list never takes the place of a file it lists, nor of a protected one (a source).
    const QString movie = dir.filePath("A001.MOV");
    {
        // The inner block closes the file, so its five bytes are on disk before the writer is
        // tried on it.
        QFile file(movie);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("movie");
    }
    const ClipItem listed = ClipItem::MOVClipItem("A001", QUrl::fromLocalFile(movie));
    // Refused because the target is a file of a listed clip. In the next call the list is empty,
    // and the same path is refused because it is passed as protected.
    EXPECT_THROW(JSONClipPreparseCoder::writeJSONforClips({listed}, QUrl::fromLocalFile(movie)),
                 Platform::FileOutputError);
    EXPECT_THROW(JSONClipPreparseCoder::writeJSONforClips({}, QUrl::fromLocalFile(movie), {movie}),
                 Platform::FileOutputError);
    QFile kept(movie);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Compares the content, since a target that was opened and truncated before the refusal would
    // still exist.
    EXPECT_EQ(kept.readAll(), "movie");
}

TEST(ClipListJSON, ReadingBackRejectsMalformedRecords) {
    // In turn: no clipName, no clipAssets, an unknown asset type, a number where a string belongs,
    // and an array in place of the record object.
    for (const char* bad : {R"({"format":"MOV","clipAssets":[]})", R"({"clipName":"a","format":"MOV"})",
                            R"({"clipName":"a","format":"MOV","clipAssets":[{"path":"/a","type":"picture"}]})",
                            R"({"clipName":1,"format":"MOV","clipAssets":[]})", R"([])"}) {
        const QJsonDocument document = QJsonDocument::fromJson(bad);
        // A document holds either an object or an array, and fromJSON takes a value, so the
        // matching one is wrapped; the last row needs the array branch.
        const QJsonValue value = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
        EXPECT_THROW(ClipJSONFormat::fromJSON(value), ClipListDecodingError) << bad;
    }
    // Unknown keys are ignored both in the record ("extra") and in an asset ("x"), so a list
    // carrying additional fields still reads.
    const auto record = ClipJSONFormat::fromJSON(
        QJsonDocument::fromJson(
            R"({"extra":1,"clipName":"a","format":"MOV","clipAssets":[{"path":"/a","type":"metadata","x":2}]})")
            .object());
    EXPECT_EQ(record.clipAssets, (std::vector<Asset>{{"/a", T::metadata}}));
}
