/*
 * Drives XQVanoBatchPreset::getPresets() against a user folder of its own and checks which presets
 * it lists, in what order and under what names. Each test writes preset files through userPath()
 * and writeFile(), asks for the list again and reads it as strings. The fixture's folder starts
 * out empty, so anything listed beyond the built-in presets comes from files the test itself
 * wrote. The malformed-file test also captures standard error, where the files left out are
 * reported.
 */
#include <sys/stat.h>

#include <QFileInfo>

#include "tests/Vano/Presets/PresetTestSupport.h"

using namespace PresetTests;

namespace {

// The " [user]" mark keeps a user preset apart from a built-in one of the same name, such as the
// two "ProRes 422 (LT)" entries expected below.
QStringList names(const QList<XQVanoBatchPresetPtr>& presets) {
    QStringList result;
    for (const auto& preset : presets) result << preset->presetName() + (preset->builtIn() ? "" : " [user]");
    return result;
}

// The name goes into the JSON text unescaped, so it must not hold a quote or a backslash.
QByteArray presetJSON(const QString& name) {
    return QStringLiteral(R"({"presetName": "%1", "videosettings": {"videocodec": "apcn"}})").arg(name).toUtf8();
}

}  // namespace

class PresetList : public UserFolderTest {};

TEST_F(PresetList, SortsByNameWithNumbersByValueThenByFamily) {
    // "preset 9" must come before "Preset 10": compared as text, "1" would sort ahead of "9", and
    // a case-sensitive order would part the two. "dnxhd low" and "ProRes 422 (LT)" repeat built-in
    // names, to show where a user preset lands: after "DNxHD High" and after plain "ProRes 422",
    // not beside its namesake.
    for (const QString& name : {QStringLiteral("Preset 10"), QStringLiteral("preset 9"), QStringLiteral("Alpha"),
                                QStringLiteral("ProRes 422 (LT)"), QStringLiteral("dnxhd low")}) {
        ASSERT_TRUE(writeFile(userPath(name + QStringLiteral(".vlpreset")), presetJSON(name)));
    }
    const QStringList expected = {
        QStringLiteral("Alpha [user]"),
        QStringLiteral("DNxHD Low"),
        QStringLiteral("DNxHD Medium"),
        QStringLiteral("DNxHD High"),
        QStringLiteral("dnxhd low [user]"),
        QStringLiteral("DNxHD Low (OPAtom MXF)"),
        QStringLiteral("DNxHD Medium (OPAtom MXF)"),
        QStringLiteral("DNxHD High (OPAtom MXF)"),
        QStringLiteral("DNxHR HQ (OPAtom MXF)"),
        QStringLiteral("DNxHR HQ MXF"),
        QStringLiteral("H.264 MP4"),
        QStringLiteral("HEVC MP4"),
        QStringLiteral("preset 9 [user]"),
        QStringLiteral("Preset 10 [user]"),
        QStringLiteral("ProRes 422 (LT)"),
        QStringLiteral("ProRes 422 (Proxy)"),
        QStringLiteral("ProRes 422"),
        QStringLiteral("ProRes 422 (LT) [user]"),
        QStringLiteral("ProRes 422 (HQ)"),
        QStringLiteral("ProRes 4444"),
        QStringLiteral("ProRes 4444 XQ"),
        QStringLiteral("Rewrap (Passthrough)"),
    };
    // The whole list is compared, 17 built-in presets and 5 from files, so adding, renaming or
    // moving a built-in preset means changing the expected list too.
    EXPECT_EQ(names(XQVanoBatchPreset::getPresets()), expected);
}

TEST_F(PresetList, IsReadFromDiskOnEveryCall) {
    // Taken while the user folder is still empty, so this counts the built-in presets alone.
    const qsizetype builtInCount = XQVanoBatchPreset::getPresets().size();
    // The upper-case extension is deliberate: it must be matched without regard to case.
    const QString path = userPath(QStringLiteral("Mine.VLPRESET"));
    ASSERT_TRUE(writeFile(path, presetJSON(QStringLiteral("Mine"))));
    EXPECT_TRUE(names(XQVanoBatchPreset::getPresets()).contains(QStringLiteral("Mine [user]")));
    // The same file is overwritten, so the listed name has to come from the JSON and not from the
    // file name, which stays "Mine".
    ASSERT_TRUE(writeFile(path, presetJSON(QStringLiteral("Renamed"))));
    const QStringList renamed = names(XQVanoBatchPreset::getPresets());
    EXPECT_TRUE(renamed.contains(QStringLiteral("Renamed [user]")));
    EXPECT_FALSE(renamed.contains(QStringLiteral("Mine [user]")));
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(XQVanoBatchPreset::getPresets().size(), builtInCount);

    // Sub-folders and other extensions are not presets.
    ASSERT_TRUE(QDir().mkpath(userPath(QStringLiteral("sub"))));
    // Both files hold valid preset text, so only their place or extension can keep them out.
    ASSERT_TRUE(writeFile(userPath(QStringLiteral("sub/Nested.vlpreset")), presetJSON(QStringLiteral("Nested"))));
    ASSERT_TRUE(writeFile(userPath(QStringLiteral("Other.json")), presetJSON(QStringLiteral("Other"))));
    EXPECT_EQ(XQVanoBatchPreset::getPresets().size(), builtInCount);
}

TEST_F(PresetList, MakesAMissingUserFolder) {
    // SetUp() has already made the folder, so it has to be removed first.
    ASSERT_TRUE(QDir(XQVanoBatchPreset::userPresetFolder()).removeRecursively());
    EXPECT_FALSE(XQVanoBatchPreset::getPresets().isEmpty());
    EXPECT_TRUE(QFileInfo(XQVanoBatchPreset::userPresetFolder()).isDir());
}

// Broken files are left out of the list with a line in the log; the good ones around them still load.
TEST_F(PresetList, SkipsMalformedFilesWithALogLine) {
    // Each file breaks in one way. "[1, 2]" is valid JSON but no object, "apchq" has five
    // characters, and 4294967296 is 2^32, one more than an unsigned 32-bit code can hold.
    const struct {
        const char* fileName;
        QByteArray contents;
        const char* logged;  // %1: the file's path
    } cases[] = {
        {"cut.vlpreset", R"({"presetName": "Cut)", "cannot deserialize json from %1"},
        {"array.vlpreset", "[1, 2]", "cannot deserialize json from %1"},
        {"name.vlpreset", R"({"presetName": 42})", R"(invalid preset %1: "presetName" is not a string)"},
        {"video.vlpreset", R"({"videosettings": "apch"})", R"(invalid preset %1: "videosettings" is not an object)"},
        {"codec.vlpreset", R"({"videosettings": {"videocodec": "apchq"}})",
         R"(invalid preset %1: "videocodec" is not a four-character code)"},
        {"range.vlpreset", R"({"audiosettings": {"audiocodec": 4294967296}})",
         R"(invalid preset %1: "audiocodec" is not an integer in range)"},
        {"type.vlpreset", R"({"fileTypeFormat": 1.5})", R"(invalid preset %1: "fileTypeFormat" is not an integer)"},
        {"overlay.vlpreset", R"({"enableOverlays": true, "overlayItems": [3]})",
         R"(invalid preset %1: "overlayItems" is not an array of objects)"},
        {"lut.vlpreset", R"({"lutURL": "/x.cube", "lutContents": "*not base64*"})",
         R"(invalid preset %1: "lutContents" is not Base64 text)"},
        {"size.vlpreset", R"({"customFramesize": "large"})", R"(invalid preset %1: "customFramesize" is not a size)"},
        {"switch.vlpreset", R"({"enableMirrorSource": "yes"})",
         R"(invalid preset %1: "enableMirrorSource" is not a boolean)"},
    };
    for (const auto& c : cases) ASSERT_TRUE(writeFile(userPath(c.fileName), c.contents)) << c.fileName;
    ASSERT_TRUE(writeFile(userPath(QStringLiteral("good.vlpreset")), presetJSON(QStringLiteral("Good"))));

    // A file far beyond any preset's size, made sparse so that it costs nothing; it is refused unread.
    const QString big = userPath(QStringLiteral("big.vlpreset"));
    {
        // The inner scope closes the file, so its contents are on disk before the presets are
        // read.
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"presetName": "Big", "x": ")");
        ASSERT_TRUE(file.resize(50LL * 1024 * 1024));
    }
    // A FIFO would block a reader that opened it.
    const QString fifo = userPath(QStringLiteral("pipe.vlpreset"));
    // Mode 0600 lets the owner read the pipe, so permissions are not what keeps it out.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);

    testing::internal::CaptureStderr();
    const QStringList listed = names(XQVanoBatchPreset::getPresets());
    const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());

    EXPECT_TRUE(listed.contains(QStringLiteral("Good [user]")));
    // Exactly one user preset may be left; a count catches a broken file listed under whatever
    // name.
    EXPECT_EQ(listed.filter(QStringLiteral("[user]")).size(), 1) << listed.join(", ").toStdString();
    for (const auto& c : cases) {
        const QString line = QString::fromLatin1(c.logged).arg(userPath(c.fileName));
        EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\n" << log.toStdString();
    }
    // Only the start of the message and the path are compared for these two, which leaves the
    // wording of the reason free.
    EXPECT_TRUE(log.contains(QStringLiteral("unable to load preset ") + big)) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("unable to load preset ") + fifo)) << log.toStdString();
}
