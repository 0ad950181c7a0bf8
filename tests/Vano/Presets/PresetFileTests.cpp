/*
 * Exercises batch presets as JSON files: reading with defaults and refusals, lookup by name,
 * pattern, UUID or path, and saving under a file name derived from the preset's name. Presets
 * travel from file to object to batch settings and back, and the results are compared byte for
 * byte, so a field lost on any leg shows up. Tests write to the temporary and user folders; a
 * preset loaded from elsewhere gets a new path before it is saved. Failed saves must report an
 * error and leave existing files as they were.
 */
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUuid>
#include <cmath>
#include <functional>
#include <map>

#include "Frameworks/XQVK/XQVKFourCC.h"
#include "PellixKit/Core/ResourceBundle.h"
#include "tests/Vano/Presets/PresetTestSupport.h"

using namespace PresetTests;

namespace {

// Written in capitals; the lookup case below asks for it in lower case and must still find the
// preset.
const QString kDefaultPresetUUID = QStringLiteral("288A3D05-25A5-4B49-BC41-A4F56D55BB91");

// "none" for a preset that did not load, else what the function says of it.
QString describe(const XQVanoBatchPresetPtr& preset, const std::function<QString(const XQVanoBatchPreset&)>& what) {
    return preset ? what(*preset) : QStringLiteral("none");
}

// Takes optional values of any number type. A switch prints as 1 or 0, and an unset value as
// "nil", so the tables can tell unset from zero.
QString number(const auto& value) { return value ? QString::number(*value) : QStringLiteral("nil"); }

// The preset the settings pane stores for these settings: every field it writes into a preset.
XQVanoBatchPreset presetFromSettings(const XQVanoBatchSettings& s, const QString& uuid) {
    XQVanoBatchPreset p;
    // The UUID comes from the caller, so the stored preset keeps the identity of the one it was
    // made from.
    p.setUUIDString(uuid);
    p.setPresetName(s.presetName());
    p.writeBatchSettings(s);
    return p;
}

}  // namespace

class PresetFiles : public UserFolderTest {};

TEST_F(PresetFiles, EdgeCasesOfTheFormatAndTheLookup) {
    // The cases write to one and the same path, so each text has to be read before the next one is
    // loaded.
    auto load = [&](const char* json) { return loadText(tempPath(QStringLiteral("case.vlpreset")), json); };
    auto savedFileName = [&](const QString& name) {
        XQVanoBatchPreset preset;
        preset.setPresetName(name);
        preset.setUUIDString(QStringLiteral("5D1B5A3C-0B7E-4C3F-9E59-2B7B0B4E2A10"));
        if (!preset.saveWithError()) return QStringLiteral("not saved");
        const QFileInfo file(preset.presetPath().toLocalFile());
        // A name must not lead out of the user folder, so the folder is checked as well as the
        // file name.
        if (file.absolutePath() != XQVanoBatchPreset::userPresetFolder()) return QStringLiteral("outside the folder");
        return file.fileName();
    };
    auto found = [&](const QString& text) {
        // Names match without regard to case, and * stands for any text. "prores 422*" fits both
        // the LT and the HQ preset, so that case also fixes which of them is returned.
        return describe(XQVanoBatchPreset::presetWithNameOrUUID(text), [](const auto& p) { return p.presetName(); });
    };
    // Lies outside the preset folders, so only its path can lead to it.
    writeFile(tempPath(QStringLiteral("elsewhere.vlpreset")), R"({"presetName": "From a path"})");
    // Answers "read" for any preset that loads, so a value that was let through differs from the
    // expected "none".
    const auto wasRead = [](const XQVanoBatchPreset&) { return QStringLiteral("read"); };

    const struct {
        const char* what;
        std::function<QString()> outcome;
        QString expected;
    } cases[] = {
        {"codec as four characters",
         [&] {
             // The four characters are the bytes of one big-endian number: "apch" is 0x61706368,
             // or 1634755432, the same value as the numeric case that follows.
             return describe(load(R"({"videosettings": {"videocodec": "apch"}})"),
                             [](auto& p) { return number(p.videocodec()); });
         },
         QStringLiteral("1634755432")},
        {"codec as a number",
         [&] {
             return describe(load(R"({"videosettings": {"videocodec": 1634755432}})"),
                             [](auto& p) { return number(p.videocodec()); });
         },
         QStringLiteral("1634755432")},
        // A value outside the tables would be taken for the source's rate, or for PCM, without a word.
        {"a retiming rate of the table ('f25p')",
         [&] {
             // 'f25p' is 0x66323570. The refused 'f23p' is smaller by just 512, two steps in its
             // third byte, so the reader has to check against the table and not against a range.
             return describe(load(R"({"videosettings": {"framerate": 1714566512}})"),
                             [](auto& p) { return number(p.framerate()); });
         },
         QStringLiteral("1714566512")},
        {"a retiming rate of -1", [&] { return describe(load(R"({"videosettings": {"framerate": -1}})"), wasRead); },
         QStringLiteral("none")},
        {"a retiming rate of 12345",
         [&] { return describe(load(R"({"videosettings": {"framerate": 12345}})"), wasRead); }, QStringLiteral("none")},
        {"a retiming rate 'f23p', not in the table",
         [&] { return describe(load(R"({"videosettings": {"framerate": 1714566000}})"), wasRead); },
         QStringLiteral("none")},
        {"an audio codec of 42", [&] { return describe(load(R"({"audiosettings": {"audiocodec": 42}})"), wasRead); },
         QStringLiteral("none")},
        {"an audio codec 'alac', not in the table",
         [&] { return describe(load(R"({"audiosettings": {"audiocodec": "alac"}})"), wasRead); },
         QStringLiteral("none")},
        {"the audio codec 'aacm'",
         [&] {
             return describe(load(R"({"audiosettings": {"audiocodec": "aacm"}})"),
                             [](auto& p) { return number(p.audiocodec()); });
         },
         QStringLiteral("1633772397")},
        {"no name, no template",
         [&] { return describe(load("{}"), [](auto& p) { return p.presetName() + " | " + p.fileNameTemplate(); }); },
         QStringLiteral("Unnamed Preset | {{sourcename}}")},
        {"preserve switch written as false",
         [&] {
             // The key being there switches the option on even when its value is false, and the
             // track count stays unset.
             return describe(load(R"({"preserveFirstAudioTracks": false})"), [](auto& p) {
                 return number(p.enablePreserveFirstAudioTracks()) + " " + number(p.preserveAudioTrackCount());
             });
         },
         QStringLiteral("1 nil")},
        {"LUT contents without a LUT URL",
         [&] {
             // Kept LUT contents are dropped when no URL says which LUT they belong to.
             return describe(load(R"({"lutContents": "TFVUXzNEX1NJWkUgMg=="})"), [](auto& p) {
                 return QStringLiteral("url '%1' contents %2").arg(p.lutURL().toString()).arg(p.lutContents().size());
             });
         },
         QStringLiteral("url '' contents 0")},
        {"source depth without after depth",
         [&] {
             // A missing after depth reads as 0 next to the given source depth, not as unset.
             return describe(load(R"({"enableMirrorSource": true, "mirrorSourceDepth": 2})"), [](auto& p) {
                 return number(p.mirrorSourceDepth()) + " " + number(p.mirrorAfterDepth());
             });
         },
         QStringLiteral("2 0")},
        {"file name of a name between a slash and a question mark", [&] { return savedFileName("/x?"); },
         QStringLiteral("x.vlpreset")},
        {"file name of a name of question marks", [&] { return savedFileName("???"); },
         QStringLiteral("5D1B5A3C-0B7E-4C3F-9E59-2B7B0B4E2A10.vlpreset")},
        {"lookup by pattern", [&] { return found(QStringLiteral("prores 422*")); }, QStringLiteral("ProRes 422 (LT)")},
        {"lookup by lower-case UUID", [&] { return found(kDefaultPresetUUID.toLower()); },
         QStringLiteral("ProRes 422 (HQ)")},
        {"lookup by path", [&] { return found(tempPath(QStringLiteral("elsewhere.vlpreset"))); },
         QStringLiteral("From a path")},
        {"lookup of nothing", [&] { return found(QStringLiteral("no such preset")); }, QStringLiteral("none")},
        {"presets differing in overlays only",
         [&] {
             // One preset has overlays switched on and the other has none, and they still compare
             // equal. Code that uses == to detect changes will therefore not see an edit to the
             // overlays.
             XQVanoBatchPreset a, b;
             a.setEnableOverlays(true);
             a.setOverlayItems(QVariantList{QVariantMap{{QStringLiteral("tokenString"), QStringLiteral("{{reel}}")}}});
             return QString::fromLatin1(a == b ? "equal" : "different");
         },
         QStringLiteral("equal")},
    };
    // The cases run only here, in table order. They refer to the local helpers above and so can't
    // outlive this test.
    for (const auto& c : cases) EXPECT_EQ(c.outcome(), c.expected) << c.what;
}

TEST_F(PresetFiles, CodecsReadAsNumbersOrFourCharacterText) {
    const struct {
        const char* json;
        std::optional<quint64> video;
        std::optional<quint64> audio;
    } cases[] = {
        {R"({"videosettings": {"videocodec": "apcn"}, "audiosettings": {"audiocodec": "aac "}})", XQVKFourCC("apcn"),
         XQVKFourCC("aac ")},
        {R"({"videosettings": {"videocodec": 1684549688}, "audiosettings": {"audiocodec": 1819304813}})",
         XQVKFourCC("dh08"), XQVKFourCC("lpcm")},
        {R"({"videosettings": {"videocodec": "0"}, "audiosettings": {"audiocodec": 0}})", 0, 0},
        {R"({})", 0, 0},
    };
    // A codec that is absent reads as 0 and not as an empty optional, and the text "0" is taken as
    // the number zero instead of a character code.
    for (const auto& c : cases) {
        const auto preset = loadText(tempPath(QStringLiteral("codec.vlpreset")), c.json);
        ASSERT_TRUE(preset) << c.json;
        EXPECT_EQ(preset->videocodec(), c.video) << c.json;
        EXPECT_EQ(preset->audiocodec(), c.audio) << c.json;
        EXPECT_EQ(preset->framerate(), 0) << c.json;
    }
}

// Each built-in preset, turned into batch settings and stored again as the settings pane would store them,
// gives its own file back, byte for byte.
TEST_F(PresetFiles, EveryBuiltInPresetSurvivesTheRoundTripThroughBatchSettings) {
    const QDir folder(XQVanoBatchPreset::builtInPresetFolder());
    const QStringList files = folder.entryList({QStringLiteral("*.vlpreset")}, QDir::Files);
    // Without a lower bound, a wrong or empty folder would let the loop pass without checking
    // anything.
    ASSERT_GE(files.size(), 17);
    for (const QString& fileName : files) {
        const QString path = folder.filePath(fileName);
        const auto preset = XQVanoBatchPreset::presetFromURL(QUrl::fromLocalFile(path));
        ASSERT_TRUE(preset) << fileName.toStdString();
        EXPECT_TRUE(preset->builtIn()) << fileName.toStdString();
        const XQVanoBatchSettingsPtr settings = preset->getBatchSettings();
        XQVanoBatchPreset stored = presetFromSettings(*settings, preset->UUIDString());
        // The path is moved to the temporary folder before saving, so the application's own preset
        // is never written over and both files can be compared.
        stored.setPresetPath(QUrl::fromLocalFile(tempPath(fileName)));
        ASSERT_TRUE(stored.saveWithError()) << fileName.toStdString();
        // Comparing bytes makes the order of keys, the layout and the form of numbers part of the
        // format: changing any of them in the writer fails here, even when the values still read
        // back correctly.
        EXPECT_EQ(readFile(tempPath(fileName)), readFile(path)) << fileName.toStdString();
    }
}

TEST_F(PresetFiles, EveryGroupIsWrittenAndReadBack) {
    XQVanoBatchPreset preset;
    // The slash can't appear in a file name, so the file is called All_Groups.vlpreset while the
    // preset keeps its name.
    preset.setPresetName(QStringLiteral("All/Groups"));
    preset.setVideocodec(XQVKFourCC("avc1"));
    preset.setAudiocodec(XQVKFourCC("aacm"));
    preset.setFramerate(XQVKFourCC("f25p"));
    preset.setOutputType(3);
    preset.setFileNameTemplate(QStringLiteral("{{sourcename}}_{{reel}}"));
    const QString lutPath = tempPath(QStringLiteral("look.cube"));
    // The LUT has to exist before the preset is saved, since saving keeps its contents inside the
    // preset.
    writeFile(lutPath, kSmallestCube);
    preset.setLutURL(QUrl::fromLocalFile(lutPath));
    preset.setEnableOverlays(true);
    preset.setOverlayItems(QVariantList{QVariantMap{{QStringLiteral("overlayType"), QStringLiteral("textOverlay")},
                                                    {QStringLiteral("tokenString"), QStringLiteral("{{reel}}")},
                                                    {QStringLiteral("fontSize"), 24.5}}});
    preset.setEnableH264Options(true);
    preset.setEntropyCoding(XQVKFourCC("cabc"));
    preset.setEncodingProfile(XQVKFourCC("high"));
    preset.setTargetBitrate(8000);
    preset.setKeyFrameDuration(2.5);
    preset.setAutoBitrate(false);
    preset.setAutoKeyframe(true);
    preset.setEnableScalingOptions(true);
    preset.setSelectedFrameSize(0xFFFFFFFF);
    preset.setCustomFrameSize(QSizeF(1280, 720));
    preset.setScalingMode(1);
    preset.setScalingQuality(1);
    preset.setEnableColorConversion(true);
    preset.setTargetColorspace(3);
    preset.setTargetColorPrimaries(1);
    preset.setTargetColorTransfer(1);
    preset.setTargetColorMatrix(1);
    preset.setEnableStripEmptyAudio(true);
    preset.setEnablePreserveFirstAudioTracks(true);
    preset.setPreserveAudioTrackCount(2);
    preset.setEnableTimecodeOverwrite(true);
    preset.setTimecodeOverwriteMode(2);
    preset.setEnableMirrorSource(true);
    preset.setMirrorStyle(XQVKFourCC("mcdn"));
    preset.setMirrorSourceDepth(0);
    preset.setMirrorAfterDepth(3);
    ASSERT_TRUE(preset.saveWithError());
    const QString path = preset.presetPath().toLocalFile();
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("All_Groups.vlpreset"));

    // Looks at the raw JSON, because a reader and writer that changed together would hide a new
    // format that older files don't follow.
    const QJsonObject json = QJsonDocument::fromJson(readFile(path)).object();
    // A size is stored as one text in braces, and the LUT below as a plain path without a URL
    // scheme.
    EXPECT_EQ(json.value(QStringLiteral("customFramesize")).toString(), QStringLiteral("{1280, 720}"));
    EXPECT_EQ(json.value(QStringLiteral("lutURL")).toString(), lutPath);
    EXPECT_TRUE(json.value(QStringLiteral("videosettings")).toObject().contains(QStringLiteral("framerate")));

    // Every stored value reaches the batch settings: stored back from them, the preset gives the same file.
    XQVanoBatchPreset fromSettings = presetFromSettings(*preset.getBatchSettings(), preset.UUIDString());
    // A path of its own keeps this save from replacing the first file, which it is compared with.
    fromSettings.setPresetPath(QUrl::fromLocalFile(tempPath(QStringLiteral("fromSettings.vlpreset"))));
    ASSERT_TRUE(fromSettings.saveWithError());
    EXPECT_EQ(readFile(tempPath(QStringLiteral("fromSettings.vlpreset"))), readFile(path));

    QFile::remove(lutPath);  // the kept contents now stand in for the file
    const auto loaded = XQVanoBatchPreset::presetFromURL(preset.presetPath());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->UUIDString(), preset.UUIDString());
    // Presets in the user folder count as the user's own, so this one may be saved again below.
    EXPECT_FALSE(loaded->builtIn());
    EXPECT_EQ(loaded->overlayItems(), preset.overlayItems());
    EXPECT_EQ(loaded->customFrameSize(), QSizeF(1280, 720));
    EXPECT_EQ(loaded->keyFrameDuration(), 2.5);
    EXPECT_EQ(loaded->mirrorStyle(), XQVKFourCC("mcdn"));
    EXPECT_EQ(loaded->preserveAudioTrackCount(), 2);
    // With the LUT file gone, these bytes can only have come from the preset file.
    EXPECT_FALSE(loaded->lutContents().isEmpty());
    const QByteArray first = readFile(path);
    // Saves over the file it was read from. The kept contents have to be written again although
    // the LUT can't be read any more, or the preset would lose its look at the next save.
    ASSERT_TRUE(loaded->saveWithError());
    EXPECT_EQ(readFile(path), first);
}

TEST_F(PresetFiles, NewFileNamesStayOneFileInTheUserFolder) {
    const struct {
        QString name;
        QString fileName;
    } cases[] = {
        {QStringLiteral("ProRes for Review"), QStringLiteral("ProRes for Review.vlpreset")},
        {QStringLiteral("a/b\\c?d%e*f|g\"h<i>j"), QStringLiteral("a_b_c_d_e_f_g_h_i_j.vlpreset")},
        {QStringLiteral("../../escape"), QStringLiteral(".._.._escape.vlpreset")},
        {QStringLiteral("/.."), QStringLiteral("{uuid}.vlpreset")},
        {QStringLiteral("."), QStringLiteral("{uuid}.vlpreset")},
        {QStringLiteral(""), QStringLiteral("{uuid}.vlpreset")},
        {QString(), QStringLiteral("{uuid}.vlpreset")},
        {QStringLiteral("tab\there"), QStringLiteral("tab_here.vlpreset")},
    };
    for (const auto& c : cases) {
        XQVanoBatchPreset preset;
        preset.setPresetName(c.name);
        // Saving also gives the preset its path and, as none was set, a new UUID; both are read
        // back below.
        ASSERT_TRUE(preset.saveWithError()) << c.name.toStdString();
        const QFileInfo file(preset.presetPath().toLocalFile());
        EXPECT_EQ(file.absolutePath(), XQVanoBatchPreset::userPresetFolder()) << c.name.toStdString();
        QString expected = c.fileName;
        expected.replace(QStringLiteral("{uuid}"), preset.UUIDString());
        EXPECT_EQ(file.fileName(), expected) << c.name.toStdString();
        EXPECT_FALSE(QUuid::fromString(preset.UUIDString()).isNull());
        // UUIDs are written in capitals, and files named after them follow.
        EXPECT_EQ(preset.UUIDString(), preset.UUIDString().toUpper());
        // A leftover file could push a later preset of the same name on to a numbered file name.
        QFile::remove(file.absoluteFilePath());
    }
}

TEST_F(PresetFiles, ANewPresetNeverReplacesAnotherOnesFile) {
    // The file belongs to a preset with another UUID, so saving a new "Dailies" must move on to
    // "Dailies 2" instead of replacing it.
    const QByteArray other = R"({"UUID": "0F0F0F0F-0000-4000-8000-000000000001", "presetName": "Dailies"})";
    ASSERT_TRUE(writeFile(userPath(QStringLiteral("Dailies.vlpreset")), other));
    XQVanoBatchPreset preset;
    preset.setPresetName(QStringLiteral("Dailies"));
    ASSERT_TRUE(preset.saveWithError());
    EXPECT_EQ(QFileInfo(preset.presetPath().toLocalFile()).fileName(), QStringLiteral("Dailies 2.vlpreset"));
    EXPECT_EQ(readFile(userPath(QStringLiteral("Dailies.vlpreset"))), other);
}

TEST_F(PresetFiles, AFailedSaveIsReportedAndLeavesTheOldFile) {
    // Nothing can be written into a folder that does not exist.
    XQVanoBatchPreset lost;
    lost.setPresetName(QStringLiteral("Lost"));
    const QString missing = tempPath(QStringLiteral("no/such/folder/Lost.vlpreset"));
    // With a path already set, no file name is worked out and the missing folders are not created,
    // so the write itself has to fail.
    lost.setPresetPath(QUrl::fromLocalFile(missing));
    Platform::ErrorRef error;
    EXPECT_FALSE(lost.saveWithError(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("XQVanoBatchWarning"));
    EXPECT_EQ(error->code(), 1);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Could not write preset to file ") + missing);
    // The UUID is assigned before the write, so the preset has one even after a failed save.
    EXPECT_FALSE(lost.UUIDString().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(missing));

    // A value JSON cannot hold fails before the file is touched.
    const QString path = userPath(QStringLiteral("Kept.vlpreset"));
    const QByteArray before = R"({"presetName": "Kept"})";
    ASSERT_TRUE(writeFile(path, before));
    const auto kept = XQVanoBatchPreset::presetFromURL(QUrl::fromLocalFile(path));
    ASSERT_TRUE(kept);
    kept->setEnableH264Options(true);
    // JSON has no way to write NaN, so building the document fails and the file isn't opened.
    kept->setKeyFrameDuration(std::nan(""));
    // Cleared so that the error of the first save can't satisfy the check on the second.
    error.reset();
    EXPECT_FALSE(kept->saveWithError(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Could not save settings"));
    EXPECT_EQ(readFile(path), before);
    // The whole listing is compared, so a temporary file left behind by either failure would show
    // as well.
    EXPECT_EQ(QDir(XQVanoBatchPreset::userPresetFolder()).entryList(QDir::Files), QStringList{"Kept.vlpreset"});
}

// Inputs the preset reader's fuzzer found, kept in tests/fuzz/Preset/regressions. Each is read; then either its
// save is refused with an error before any file is written, or what it saves reads back as the same preset and
// saves the same again.
TEST_F(PresetFiles, InputsTheFuzzerFoundAreRefusedOrSavedWhole) {
    // The value says whether saving must be refused. All of these inputs have to load, whichever
    // way saving goes.
    const std::map<QString, bool> refused{
        // A text with a lone surrogate (a JSON escape such as "\ud800" without its pair) was written as "?".
        {"lone-surrogate-in-an-overlay-key.vlpreset", true},
        {"lone-surrogate-in-the-name.vlpreset", true},
        // A LUT path starting with three slashes or more became the address of a file on a host with no name,
        // and a shorter path each time it was saved.
        {"lut-path-with-leading-slashes.vlpreset", false},
    };
    const QDir folder(QStringLiteral(VELLORIN_FUZZ_REGRESSIONS_DIR));
    const QStringList names = folder.entryList(QDir::Files);
    // Equal counts, together with the name check in the loop, pair each kept file with exactly one
    // entry, so neither a new input nor a stale entry goes unnoticed.
    ASSERT_EQ(size_t(names.size()), refused.size()) << "every kept input needs its expectation here";
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(refused.count(name));
        const auto preset = XQVanoBatchPreset::presetFromURL(QUrl::fromLocalFile(folder.filePath(name)));
        ASSERT_TRUE(preset);
        const QString path = userPath(name);
        // Saving goes to the user folder, so the kept inputs stay as they were found.
        preset->setPresetPath(QUrl::fromLocalFile(path));
        Platform::ErrorRef error;
        if (refused.at(name)) {
            EXPECT_FALSE(preset->saveWithError(&error));
            ASSERT_TRUE(error);
            EXPECT_EQ(error->localizedDescription(), QStringLiteral("Could not save settings"));
            // A refusal has to come before the file is created, not after a partial write.
            EXPECT_FALSE(QFileInfo::exists(path));
            continue;
        }
        ASSERT_TRUE(preset->saveWithError(&error));
        const QByteArray first = readFile(path);
        const auto reread = XQVanoBatchPreset::presetFromURL(QUrl::fromLocalFile(path));
        ASSERT_TRUE(reread);
        EXPECT_TRUE(reread->isEqual(*preset));
        // The URL is compared on its own, because a path that loses a slash at each save is the
        // very change this input brought out.
        EXPECT_EQ(reread->lutURL(), preset->lutURL());
        ASSERT_TRUE(reread->saveWithError(&error));
        // The second save must give the same bytes; a value that shifts a little on each pass
        // would be caught here.
        EXPECT_EQ(readFile(path), first);
    }
}

TEST_F(PresetFiles, BuiltInIsDecidedByTheRealResourcesFolder) {
    const QString builtIn = XQVanoBatchPreset::builtInPresetFolder();
    // Through a link to the resources, a preset is still one of the application's own.
    const QString link = tempPath(QStringLiteral("linked"));
    // The path now runs through the link and no longer starts with the resources folder, so
    // comparing path texts alone would take this preset for a user's.
    ASSERT_TRUE(QFile::link(builtIn, link));
    const auto linked =
        XQVanoBatchPreset::presetFromURL(QUrl::fromLocalFile(link + QStringLiteral("/ProRes_422_HQ.vlpreset")));
    ASSERT_TRUE(linked);
    EXPECT_TRUE(linked->builtIn());

    // A user's file in a folder that merely has the name is not.
    const QString lookalike = tempPath(QStringLiteral("Resources/presets"));
    ASSERT_TRUE(QDir().mkpath(lookalike));
    // The content is an exact copy, UUID included, so only the file's place can decide the answer.
    ASSERT_TRUE(
        QFile::copy(builtIn + QStringLiteral("/ProRes_422_HQ.vlpreset"), lookalike + QStringLiteral("/x.vlpreset")));
    const auto copied =
        XQVanoBatchPreset::presetFromURL(QUrl::fromLocalFile(lookalike + QStringLiteral("/x.vlpreset")));
    ASSERT_TRUE(copied);
    EXPECT_FALSE(copied->builtIn());
}

TEST_F(PresetFiles, SettingsDictionariesCarryTheFullKeys) {
    XQVanoBatchPreset preset;
    preset.setVideocodec(XQVKFourCC("apch"));
    preset.setFramerate(XQVKFourCC("f25p"));
    preset.setAudiocodec(XQVKFourCC("lpcm"));
    // These dictionaries use full, prefixed keys, unlike the short "videocodec" and "framerate" of
    // the file, so the two can't be exchanged for each other.
    EXPECT_EQ(preset.videoSettingsDictionary(),
              (QVariantMap{{QStringLiteral("com.vuvezezovuzu.vano.output.videocodec"), quint64(XQVKFourCC("apch"))},
                           {QStringLiteral("com.vuvezezovuzu.vano.output.framerate"), qint64(XQVKFourCC("f25p"))}}));
    EXPECT_EQ(preset.audioSettingsDictionary(),
              (QVariantMap{{QStringLiteral("com.vuvezezovuzu.vano.output.audiocodec"), quint64(XQVKFourCC("lpcm"))}}));

    QString name;
    // The name is passed by reference and corrected in place: a null name becomes the default one,
    // while an empty name below is accepted as it is. Both calls return true.
    EXPECT_TRUE(XQVanoBatchPreset::validatePresetNameError(name));
    EXPECT_EQ(name, QStringLiteral("Unnamed Preset"));
    name = QStringLiteral("");
    EXPECT_TRUE(XQVanoBatchPreset::validatePresetNameError(name));
    EXPECT_EQ(name, QStringLiteral(""));
}

// A preset never grows past what the reader accepts: a LUT file too large to keep inside it is only referred to.
TEST_F(PresetFiles, AHugeLutIsReferredToButNotKept) {
    const QString lutPath = tempPath(QStringLiteral("huge.cube"));
    {
        // The inner block closes the file before the preset looks at it.
        QFile lut(lutPath);
        ASSERT_TRUE(lut.open(QIODevice::WriteOnly));
        // One byte over the limit is the smallest size that must not be kept. Resizing sets the
        // length without writing any LUT data.
        ASSERT_TRUE(lut.resize(XQVanoBatchPreset::kLargestKeptLutSize + 1));
    }
    XQVanoBatchPreset preset;
    preset.setPresetName(QStringLiteral("Huge LUT"));
    preset.setLutURL(QUrl::fromLocalFile(lutPath));
    // Leaving out the contents is not an error: the save succeeds, and the path still leads to the
    // LUT as long as its file exists.
    ASSERT_TRUE(preset.saveWithError());
    const auto loaded = XQVanoBatchPreset::presetFromURL(preset.presetPath());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->lutURL(), QUrl::fromLocalFile(lutPath));
    EXPECT_TRUE(loaded->lutContents().isEmpty());
}
