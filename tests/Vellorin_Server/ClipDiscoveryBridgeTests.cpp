#include <gtest/gtest.h>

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
    card.files({"HDV/hdv01_1.m2t", "HDV/hdv01_2.m2t", "HDV/hdv01_3.m2t", "single/tape.m2t", "movies/clip.mov",
                "dv/old.dv", "red/R001.nev", "ARRI/A001C001/A001C001.0000001.ari", "ARRI/A001C001/A001C001.0000002.ari",
                "ARRI/A001C001/A001C001.wav"});
    return card;
}

XQVKClipItemPtr named(const std::vector<XQVKClipItemPtr>& items, const QString& name) {
    for (const auto& item : items) {
        if (item->clipName() == name) return item;
    }
    return nullptr;
}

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
    const auto items = JSONClipPreparseCoderWrapper::cliplistForURLsFindSpans({card.folderURL()}, true);

    auto hdv = named(items, "hdv01");
    ASSERT_TRUE(hdv);
    ASSERT_TRUE(XQVKIsMemberOfClass<XQVKM2TClipItem>(hdv));
    EXPECT_EQ(hdv->clipURL(), card.fileURL("HDV/hdv01_1.m2t"));
    EXPECT_EQ(std::static_pointer_cast<XQVKM2TClipItem>(hdv)->joinURLs(),
              (QList<QUrl>{card.fileURL("HDV/hdv01_2.m2t"), card.fileURL("HDV/hdv01_3.m2t")}));

    auto tape = named(items, "tape");
    ASSERT_TRUE(tape && XQVKIsMemberOfClass<XQVKM2TClipItem>(tape));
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
    EXPECT_EQ(std::static_pointer_cast<XQVKArriRAWClipItem>(sidecar->videoSource())->orderedFiles().size(), 2);
    ASSERT_TRUE(sidecar->audioSource());
    EXPECT_EQ(sidecar->audioSource()->clipURL(), card.fileURL("ARRI/A001C001/A001C001.wav"));

    EXPECT_FALSE(named(items, "old")) << "DV streams yield no item";
    for (const auto& item : items) EXPECT_EQ(item->userSourceURL(), card.folderURL());
}

TEST(ClipDiscoveryBridge, ArriSequenceWithoutSoundIsTheFrameSequenceItself) {
    CardTree card;
    card.files({"A002C001.0000001.arx", "A002C001.0000002.arx", "A002C001.0000003.arx"});
    const auto items = JSONClipPreparseCoderWrapper::cliplistForURLsFindSpans({card.folderURL()}, true);
    ASSERT_EQ(items.size(), 1u);
    ASSERT_TRUE(XQVKIsMemberOfClass<XQVKArriRAWClipItem>(items[0]));
    EXPECT_EQ(std::static_pointer_cast<XQVKArriRAWClipItem>(items[0])->orderedFiles().size(), 3);
}

TEST(ClipDiscoveryBridge, ContainmentIsByWholePathComponents) {
    struct Case {
        const char* container;
        const char* path;
        bool holds;
    };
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
    EXPECT_FALSE(Vellorin_Server::urlContainsPath(QUrl(), QUrl::fromLocalFile("/V/x.mov")));
}

TEST(ClipDiscoveryBridge, UserSourceIsTheFirstInputHoldingTheClip) {
    CardTree card;
    card.files({"V/Card1/one.mov", "V/Card10/ten.mov", "elsewhere/x.mov"});
    const QUrl card1 = card.folderURL("V/Card1");
    const QUrl card10 = card.folderURL("V/Card10");
    const QUrl loose = card.fileURL("elsewhere/x.mov");
    const auto items = JSONClipPreparseCoderWrapper::cliplistForURLsFindSpans({card1, card10, loose}, true);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(named(items, "one")->userSourceURL(), card1);
    EXPECT_EQ(named(items, "ten")->userSourceURL(), card10);
    EXPECT_EQ(named(items, "x")->userSourceURL(), loose);

    // One folder above both cards holds every clip under it.
    const auto above = JSONClipPreparseCoderWrapper::cliplistForURLsFindSpans({card.folderURL("V")}, true);
    EXPECT_EQ(above.size(), 2u);
    for (const auto& item : above) EXPECT_EQ(item->userSourceURL(), card.folderURL("V"));

    EXPECT_TRUE(JSONClipPreparseCoderWrapper::cliplistForURLsFindSpans({}, true).empty());
}

TEST(ClipDiscoveryBridge, SpanDetectionDefaultChangesTheListButNotTheClipIndex) {
    CardTree card = mixedCard();
    const QTemporaryDir out;
    const QUrl jsonURL = QUrl::fromLocalFile(out.filePath("index.json"));

    const auto hdvParts = [&](const std::vector<XQVKClipItemPtr>& items) {
        int count = 0;
        for (const auto& item : items) count += item->clipURL().toLocalFile().contains("/HDV/") ? 1 : 0;
        return count;
    };
    EXPECT_EQ(hdvParts(JSONClipPreparseCoderWrapper::cliplistForURLs({card.folderURL()})), 1);
    ASSERT_TRUE(JSONClipPreparseCoderWrapper::writeJSONCliplistForURLJsonURL({card.folderURL()}, jsonURL));
    QFile first(jsonURL.toLocalFile());
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray withSpansJSON = first.readAll();

    ScopedDefault disable("disableSpanDetection", true);
    const auto withoutSpans = JSONClipPreparseCoderWrapper::cliplistForURLs({card.folderURL()});
    EXPECT_EQ(hdvParts(withoutSpans), 3) << "the three HDV parts come back as three clips";
    ASSERT_TRUE(JSONClipPreparseCoderWrapper::writeJSONCliplistForURLJsonURL({card.folderURL()}, jsonURL));
    QFile second(jsonURL.toLocalFile());
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(second.readAll(), withSpansJSON);

    const QJsonArray clips = QJsonDocument::fromJson(withSpansJSON).array();
    ASSERT_FALSE(clips.isEmpty());
    bool sawSpan = false;
    for (const QJsonValue& clip : clips) {
        if (clip["clipName"].toString() == "hdv01") {
            sawSpan = true;
            EXPECT_EQ(clip["clipAssets"].toArray().size(), 3);
        }
    }
    EXPECT_TRUE(sawSpan);
}

TEST(ClipDiscoveryBridge, UnwritableClipIndexReportsTheError) {
    CardTree card = mixedCard();
    Platform::ErrorRef error;
    EXPECT_FALSE(JSONClipPreparseCoderWrapper::writeJSONCliplistForURLJsonURL(
        {card.folderURL()}, QUrl::fromLocalFile("/nonexistent-folder/index.json"), &error));
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->localizedDescription().isEmpty());
}
