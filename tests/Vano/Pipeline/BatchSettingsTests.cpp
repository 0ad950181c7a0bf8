// Batch settings: the defaults a fresh object holds and the extension of each output type.
#include <gtest/gtest.h>

#include "Vano/Pipeline/XQVanoBatchSettings.h"
#include "tests/support/QtPrinters.h"

// Starts from a default-constructed object with no setter called, so each expectation reads what
// the constructor left behind.
TEST(BatchSettings, FreshSettingsHoldTheDefaults) {
    const XQVanoBatchSettings settings;
    EXPECT_EQ(settings.outputType(), 0);
    EXPECT_EQ(settings.outputExtension(), "mov");
    EXPECT_TRUE(settings.fileNameTemplate().isEmpty());
    // Together with the line above this pins an empty but non-null string, a difference that
    // QString's == does not see.
    EXPECT_FALSE(settings.fileNameTemplate().isNull());
    EXPECT_TRUE(settings.overlayItems().isEmpty());
    EXPECT_EQ(settings.presetName(), "Unknown Preset");
    EXPECT_TRUE(settings.presetUUID().isNull());
    EXPECT_EQ(settings.preserveFirstAudioTracksCount(), 4294967295u);
    EXPECT_EQ(settings.videocodec(), 0);
    EXPECT_EQ(settings.audiocodec(), 0);
    EXPECT_EQ(settings.framerate(), 0);
    EXPECT_EQ(settings.scalingQuality(), 0);
    EXPECT_EQ(settings.keyFrameDuration(), 0.0);
    // A default QSizeF is (-1, -1), so the zero sizes have to be set explicitly.
    EXPECT_EQ(settings.scaledEncodedFrameSize(), QSizeF(0, 0));
    EXPECT_EQ(settings.scaledDisplayFrameSize(), QSizeF(0, 0));
    EXPECT_TRUE(settings.destinationFolderURL().isEmpty());
    EXPECT_FALSE(settings.LUT());
    // Switches of closed sections are absent and read as NO.
    EXPECT_FALSE(settings.enableOverlayOptions().has_value());
    EXPECT_FALSE(settings.enableScalingOptions().value_or(false));
    EXPECT_FALSE(settings.scalingMode().has_value());
    EXPECT_FALSE(settings.mirrorStyle().has_value());
    EXPECT_FALSE(settings.enableMirrorSource());
}

TEST(BatchSettings, ExtensionFollowsTheOutputType) {
    const struct {
        int32_t type;
        QString extension;
    } cases[] = {{0, "mov"}, {1, "mxf"}, {2, "mxf"}, {3, "mp4"}, {4, QString()}, {-1, QString()}};
    XQVanoBatchSettings settings;
    for (const auto& c : cases) {
        settings.setOutputType(c.type);
        EXPECT_EQ(settings.outputExtension(), c.extension) << c.type;
        // In Qt a null QString equals an empty one, so the comparison above would accept "" for
        // types 4 and -1; this line insists on null.
        EXPECT_EQ(settings.outputExtension().isNull(), c.extension.isNull()) << c.type;
    }
}

TEST(BatchSettings, SettersStoreValuesUnchecked) {
    XQVanoBatchSettings settings;
    settings.setMirrorStyle(kXQVanoMirrorStyleDown);
    settings.setVideocodec(XQVKFourCC("apcn"));
    settings.setScalingMode(7);
    settings.setPreserveFirstAudioTracksCount(std::nullopt);
    // The constant spells its four characters as bytes: 6D 63 64 6E is "mcdn", just as 61 70 63 6E
    // below is "apcn".
    EXPECT_EQ(settings.mirrorStyle(), 0x6D63646Eu);
    EXPECT_EQ(settings.videocodec(), 0x6170636E);
    EXPECT_EQ(settings.scalingMode(), 7);
    // Storing nullopt replaces the default 4294967295, so value_or falls back to 0.
    EXPECT_EQ(settings.preserveFirstAudioTracksCount().value_or(0), 0u);
}
