/*
 * Checks the codec tables of XQVanoBatchPreset and what getBatchSettings() makes of a preset's
 * stored values. The conversion tests fill in a fresh preset, convert it and compare the settings
 * object that comes out, often over a table of cases. Tests built on the fixture need its
 * temporary folder, either for LUT files or to keep user presets out of the list. The last test
 * takes the presets from getPresets() and holds their codecs against what the kit says it can
 * encode.
 */
#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include "Frameworks/XQVK/XQVKFourCC.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Frameworks/XQVKTranscode/XQVKEncoderQuery.h"
#include "tests/Vano/Presets/PresetTestSupport.h"

using namespace PresetTests;

class PresetSettings : public UserFolderTest {};

// "ffmp" has a name in the table but is not offered in the menu, hence 20 entries against 19.
TEST(PresetCodecTables, MenusListTheTableKeysInOrder) {
    const auto video = XQVanoBatchPreset::getVideoCodecs();
    const auto sortedVideo = XQVanoBatchPreset::getSortedVideoCodecs();
    EXPECT_EQ(video.size(), 20);
    EXPECT_EQ(sortedVideo.size(), 19);
    EXPECT_TRUE(video.contains(QStringLiteral("ffmp")));
    EXPECT_FALSE(sortedVideo.contains(QStringLiteral("ffmp")));
    for (const QString& key : sortedVideo) EXPECT_TRUE(video.contains(key)) << key.toStdString();
    // A set drops duplicates, so 19 here means no key is listed twice. With the checks above, the
    // menu holds exactly the table's keys without "ffmp".
    EXPECT_EQ(QSet<QString>(sortedVideo.begin(), sortedVideo.end()).size(), 19);

    const auto audio = XQVanoBatchPreset::getAudioCodecs();
    // The blank in "aac " belongs to the four-character key; without it the lookup would miss. The
    // menu order differs from the order of the table's own keys, checked next, so it has to be
    // kept separately.
    EXPECT_EQ(XQVanoBatchPreset::getSortedAudioCodecs(), (QStringList{"0", "lpcm", "aac ", "aacm", "none"}));
    EXPECT_EQ(audio.keys(), (QStringList{"0", "aac ", "aacm", "lpcm", "none"}));
    EXPECT_EQ(audio.value(QStringLiteral("aac ")), QStringLiteral("AAC"));
}

TEST(PresetCodecTables, DescriptionNamesBothCodecs) {
    XQVanoBatchPreset preset;
    preset.setVideocodec(XQVKFourCC("apch"));
    preset.setAudiocodec(XQVKFourCC("aac "));
    EXPECT_EQ(preset.description(), QStringLiteral("Video: Apple ProRes 422 (HQ), Audio: AAC"));
    // Zero is a choice with a name of its own, while a code the audio table lacks, such as "xyzw",
    // is shown as its four characters.
    preset.setVideocodec(0);
    preset.setAudiocodec(XQVKFourCC("xyzw"));
    EXPECT_EQ(preset.description(), QStringLiteral("Video: Passthrough (no change), Audio: xyzw"));
}

TEST(PresetBatchSettings, TargetSizesFollowTheFrameFormat) {
    // Only 0xFFFFFFFF takes the custom size. The -1 case guards against cutting the 64-bit value
    // down to 32 bits, where the two would be equal. "1410" stores 1440 columns but displays 1920,
    // so encoded and display size must be kept apart.
    const struct {
        std::optional<qint64> frameFormat;
        QSizeF encoded;
        QSizeF display;
    } cases[] = {
        {0xFFFFFFFF, {1280, 720}, {1280, 720}},
        {0, {0, 0}, {0, 0}},
        {std::nullopt, {0, 0}, {0, 0}},
        {-1, {0, 0}, {0, 0}},
        {XQVKFourCC("1910"), {1920, 1080}, {1920, 1080}},
        {XQVKFourCC("1410"), {1440, 1080}, {1920, 1080}},
        {XQVKFourCC("zzzz"), {0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        XQVanoBatchPreset preset;
        preset.setEnableScalingOptions(true);
        preset.setSelectedFrameSize(c.frameFormat);
        // Set in every case, so a format that wrongly falls back to the custom size would show
        // 1280 by 720 instead of its own result.
        preset.setCustomFrameSize(QSizeF(1280, 720));
        const auto settings = preset.getBatchSettings();
        // A missing format prints as -2, because -1 is a case of its own.
        const qint64 format = c.frameFormat.value_or(-2);
        EXPECT_EQ(settings->scaledEncodedFrameSize(), c.encoded) << format;
        EXPECT_EQ(settings->scaledDisplayFrameSize(), c.display) << format;
    }
}

// A switch without a count keeps every channel, rather than reading the missing count as "keep none".
TEST(PresetBatchSettings, KeptAudioChannelCount) {
    // A missing count becomes 0xFFFFFFFF, whether the switch is on or unset, but a stored 0 stays
    // 0. A count of 3 is carried over even with the switch off.
    const struct {
        std::optional<bool> enabled;
        std::optional<qint64> count;
        bool settingsEnabled;
        std::optional<quint64> settingsCount;
    } cases[] = {
        {true, std::nullopt, true, 0xFFFFFFFFu},          {true, 2, true, 2},   {true, 0, true, 0},
        {std::nullopt, std::nullopt, false, 0xFFFFFFFFu}, {false, 3, false, 3},
    };
    for (const auto& c : cases) {
        XQVanoBatchPreset preset;
        preset.setEnablePreserveFirstAudioTracks(c.enabled);
        preset.setPreserveAudioTrackCount(c.count);
        const auto settings = preset.getBatchSettings();
        EXPECT_EQ(settings->enablePreserveFirstAudioTracks(), c.settingsEnabled);
        EXPECT_EQ(settings->preserveFirstAudioTracksCount(), c.settingsCount);
    }
}

TEST_F(PresetSettings, LutComesFromTheFileOrTheKeptContents) {
    // This file is never written, so its path stands for a LUT that has been moved away.
    const QString moved = tempPath(QStringLiteral("moved.cube"));
    const QString present = tempPath(QStringLiteral("present.cube"));
    ASSERT_TRUE(writeFile(present, kSmallestCube));
    // The kept contents step in when the file is gone, but they must parse: a size 2 cube needs 8
    // rows and the unreadable one has a single row. The path's extension still matters then, as
    // valid Cube text under "look.3dl" gives no LUT.
    const struct {
        const char* what;
        QString path;
        QByteArray contents;
        bool lut;
    } cases[] = {
        {"file present", present, {}, true},
        {"file moved away, contents kept", moved, kSmallestCube, true},
        {"file moved away, no contents", moved, {}, false},
        {"unreadable contents", moved, "LUT_3D_SIZE 2\n0 0 0\n", false},
        {"no parser for the extension", tempPath(QStringLiteral("look.3dl")), kSmallestCube, false},
    };
    for (const auto& c : cases) {
        XQVanoBatchPreset preset;
        preset.setLutURL(QUrl::fromLocalFile(c.path));
        preset.setLutContents(c.contents);
        // Starts out filled, so the cases that succeed prove that the call clears an old message.
        QString lutError = QStringLiteral("left from before");
        testing::internal::CaptureStdout();
        const auto settings = preset.getBatchSettings(&lutError);
        // The model tells its caller; only the command line writes status lines.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.what;
        // The path is carried over even when no LUT could be made from it.
        EXPECT_EQ(settings->lutURL(), QUrl::fromLocalFile(c.path)) << c.what;
        EXPECT_EQ(bool(settings->LUT()), c.lut) << c.what;
        EXPECT_EQ(lutError, c.lut ? QString() : QStringLiteral("Error parsing LUT in preset file")) << c.what;
    }
}

// What the settings take beyond the stored values (those are shown by the round trip through settings).
TEST(PresetBatchSettings, TakeTheIdentityAndLeaveTheRestAtTheirDefaults) {
    XQVanoBatchPreset preset;
    preset.setUUIDString(QStringLiteral("0F0F0F0F-0000-4000-8000-000000000002"));
    preset.setPresetName(QStringLiteral("Editorial"));
    preset.setOutputType(2);
    // An unset switch must arrive in the settings as off.
    preset.setEnableColorConversion(std::nullopt);
    preset.setEnableStripEmptyAudio(std::nullopt);
    const auto settings = preset.getBatchSettings();
    EXPECT_EQ(settings->presetUUID(), preset.UUIDString());
    EXPECT_EQ(settings->presetName(), QStringLiteral("Editorial"));
    EXPECT_EQ(settings->outputExtension(), QStringLiteral("mxf"));
    EXPECT_FALSE(settings->enableColorConversion());
    EXPECT_FALSE(settings->enableStripEmptyAudio());
    // Nothing above sets these last two, so they show the defaults of the settings.
    EXPECT_TRUE(settings->destinationFolderURL().isEmpty());
    EXPECT_FALSE(settings->enableIconikMultichannelAACMode());
}

// What the command line and the pipeline need of the presets the application ships: codes the kit can encode at
// a common raster, and OP-Atom only with DNx pictures and PCM sound.
TEST_F(PresetSettings, BuiltInPresetsHoldWhatTheKitCanWrite) {
    const QList<FourCharCode> encodable = XQVKEncodableVideoCodecs();
    const auto audioCodecs = XQVanoBatchPreset::getAudioCodecs();
    QSet<QString> uuids;
    const auto presets = XQVanoBatchPreset::getPresets();
    // Stops here on a short list, since the loop below would pass without checking anything if the
    // list were empty. More presets may be added freely.
    ASSERT_GE(presets.size(), 17);
    for (const auto& preset : presets) {
        const std::string name = preset->presetName().toStdString();
        // Holds because the fixture's user folder is empty.
        EXPECT_TRUE(preset->builtIn()) << name;
        EXPECT_FALSE(QUuid::fromString(preset->UUIDString()).isNull()) << name;
        uuids.insert(preset->UUIDString());
        // A missing codec is treated like 0, which means no encoding, so the encoder checks below
        // are skipped for it.
        const auto video = FourCharCode(preset->videocodec().value_or(0));
        const auto audio = FourCharCode(preset->audiocodec().value_or(0));
        EXPECT_TRUE(audio == 0 || audioCodecs.contains(NSStringFromFourCC(audio))) << name;
        if (video != 0) {
            EXPECT_TRUE(encodable.contains(video)) << name;
            Platform::ErrorRef error;
            // Being in the encodable list is not enough: the codec must also accept this
            // particular size and rate. The error text is used only in the failure message.
            EXPECT_TRUE(XQVKCanEncodeVideo(video, 1920, 1080, 25, 1, &error))
                << name << ": " << (error ? error->localizedDescription().toStdString() : "");
        }
        const auto settings = preset->getBatchSettings();
        // QString tells null from empty, and only a null extension fails here.
        EXPECT_FALSE(settings->outputExtension().isNull()) << name;
        if (preset->outputType() == 2) {
            EXPECT_TRUE(XQVKVideoFormatMatrix::isDNxHD(video) || XQVKVideoFormatMatrix::isDNxHR(video)) << name;
            EXPECT_EQ(audio, XQVKFourCC("lpcm")) << name;
        }
        // Output type 3 is held to H.264 or HEVC pictures with AAC sound.
        if (preset->outputType() == 3) {
            EXPECT_TRUE(video == XQVKFourCC("avc1") || video == XQVKFourCC("hvc1")) << name;
            EXPECT_EQ(audio, XQVKFourCC("aac ")) << name;
        }
    }
    // Equal sizes mean that no two presets share a UUID, as the set would have merged them.
    EXPECT_EQ(uuids.size(), presets.size());
    // Pins one UUID by its exact text, so changing that preset's identity fails here even if the
    // new value is valid and unique.
    EXPECT_TRUE(uuids.contains(QStringLiteral("288A3D05-25A5-4B49-BC41-A4F56D55BB91")));
}
