#include <gtest/gtest.h>

#include "CardTree.h"
#include "PellixKit/ClipDiscovery/DirectoryParsers.h"

using namespace PellixKit;
using namespace ClipDiscoveryTest;
using Lines = std::vector<std::string>;
using Options = DirectoryParserOptions;

namespace {

Lines sorted(Lines lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

QStringList frames(const QString& folder, const QString& sequence, int count, const char* extension = "ari") {
    QStringList paths;
    for (int i = 1; i <= count; ++i) {
        paths << QStringLiteral("%1/%2.%3.%4").arg(folder, sequence).arg(i, 7, 10, QChar('0')).arg(extension);
    }
    return paths;
}

std::string frameList(const std::string& folder, const std::string& sequence, int count,
                      const std::string& extension = "ari") {
    std::string list;
    for (int i = 1; i <= count; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%07d", i);
        list += (list.empty() ? "" : ", ") + folder + "/" + sequence + "." + number + "." + extension;
    }
    return list;
}

}  // namespace

TEST(MOVParser, SonyEXSpans) {
    CardTree card;
    card.files({"BPAV/CLPR/441_0001_01/441_0001_01.MP4", "BPAV/CLPR/441_0001_02/441_0001_02.MP4",
                "BPAV/CLPR/441_0001_03/441_0001_03.MP4", "BPAV/CLPR/442_0001_01/442_0001_01.MP4",
                "BPAV/CLPR/443_0001_02/443_0001_02.MP4", "BPAV/CLPR/444_0001_01/other.MP4",
                "BPAV/CLPR/445_0001_01/445_0001_01.MOV", "BPAV/clpr/446_0001_01/446_0001_01.MP4",
                "BPAV/CLPR/447_0001_1a/447_0001_1a.MP4"});
    const std::string c = "BPAV/CLPR/";
    EXPECT_EQ(
        card.found(kAll),
        (Lines{"timeline 441_0001: [mov 441_0001_01: " + c + "441_0001_01/441_0001_01.MP4; mov 441_0001_02: " + c +
                   "441_0001_02/441_0001_02.MP4; mov 441_0001_03: " + c + "441_0001_03/441_0001_03.MP4]",
               // A lone first part is a plain movie under the recording's base name.
               "mov 442_0001: " + c + "442_0001_01/442_0001_01.MP4",
               // A second part without its first, and everything that is not a part, stand alone.
               "mov 443_0001_02: " + c + "443_0001_02/443_0001_02.MP4", "mov other: " + c + "444_0001_01/other.MP4",
               "mov 445_0001_01: " + c + "445_0001_01/445_0001_01.MOV",
               "mov 447_0001_1a: " + c + "447_0001_1a/447_0001_1a.MP4",
               "mov 446_0001_01: BPAV/clpr/446_0001_01/446_0001_01.MP4"}));
    // Without combineSpans every file is its own clip under its own name, folder by folder in name order.
    EXPECT_EQ(
        card.found(Options::attachProxies | Options::ignoreHiddenFiles),
        (Lines{"mov 441_0001_01: " + c + "441_0001_01/441_0001_01.MP4",
               "mov 441_0001_02: " + c + "441_0001_02/441_0001_02.MP4",
               "mov 441_0001_03: " + c + "441_0001_03/441_0001_03.MP4",
               "mov 442_0001_01: " + c + "442_0001_01/442_0001_01.MP4",
               "mov 443_0001_02: " + c + "443_0001_02/443_0001_02.MP4", "mov other: " + c + "444_0001_01/other.MP4",
               "mov 445_0001_01: " + c + "445_0001_01/445_0001_01.MOV",
               "mov 447_0001_1a: " + c + "447_0001_1a/447_0001_1a.MP4",
               "mov 446_0001_01: BPAV/clpr/446_0001_01/446_0001_01.MP4"}));
}

TEST(MOVParser, ChapterFiles) {
    CardTree card;
    card.files({"DCIM/100GOPRO/GOPR0001.MP4", "DCIM/100GOPRO/GP010001.MP4", "DCIM/100GOPRO/GP020001.MP4",
                "DCIM/100GOPRO/GH010002.MP4", "DCIM/100GOPRO/GH020002.MP4", "DCIM/100GOPRO/GX010003.MP4",
                "DCIM/100GOPRO/GP010004.MP4", "DCIM/100GOPRO/gopr0005.mp4", "DCIM/100GOPRO/._GP020002.MP4",
                "DCIM/101GOPRO/GP010005.MP4", "DCIM/100GOPRO/GOPR0005.MP4"});
    const std::string d = "DCIM/100GOPRO/";
    EXPECT_EQ(card.found(kAll),
              (Lines{"timeline GH010002: [mov GH010002: " + d + "GH010002.MP4; mov GH020002: " + d + "GH020002.MP4]",
                     "timeline GOPR0001: [mov GOPR0001: " + d + "GOPR0001.MP4; mov GP010001: " + d +
                         "GP010001.MP4; mov GP020001: " + d + "GP020001.MP4]",
                     // Chapters in another folder are not joined.
                     "mov GOPR0005: " + d + "GOPR0005.MP4", "mov GP010004: " + d + "GP010004.MP4",
                     "mov GX010003: " + d + "GX010003.MP4", "mov gopr0005: " + d + "gopr0005.mp4",
                     "mov GP010005: DCIM/101GOPRO/GP010005.MP4"}));
    // Without combineSpans (and so without the hidden-file filter's help) every file is a clip, in name order.
    EXPECT_EQ(card.found(kNone),
              (Lines{"mov ._GP020002: " + d + "._GP020002.MP4", "mov GH010002: " + d + "GH010002.MP4",
                     "mov GH020002: " + d + "GH020002.MP4", "mov GOPR0001: " + d + "GOPR0001.MP4",
                     "mov GOPR0005: " + d + "GOPR0005.MP4", "mov GP010001: " + d + "GP010001.MP4",
                     "mov GP010004: " + d + "GP010004.MP4", "mov GP020001: " + d + "GP020001.MP4",
                     "mov GX010003: " + d + "GX010003.MP4", "mov gopr0005: " + d + "gopr0005.mp4",
                     "mov GP010005: DCIM/101GOPRO/GP010005.MP4"}));
}

// A file whose name has no extension is taken by what it starts with, and only a QuickTime or MPEG-4 movie or an MXF
// file: a name that says something else, or content that is only like theirs, is not.
TEST(MOVAndMXFParsers, FilesWithoutExtensionByTheirContent) {
    const QByteArray mxfKey = QByteArray::fromHex("060e2b34020501010d01020101020400");
    const QByteArray pack = mxfKey + QByteArray::fromHex("8300005800010003") + QByteArray(88, '\0');
    const struct {
        const char* name;
        QByteArray content;
        const char* found;  // nullptr: no clip
    } cases[] = {
        {"A001", QByteArray::fromHex("00000014") + "ftypqt  " + QByteArray(8, '\0'), "mov A001: CARD/A001"},
        {"A002", QByteArray::fromHex("00000008") + "wide" + QByteArray::fromHex("00000010") + "mdat",
         "mov A002: CARD/A002"},
        {"C0001", pack, "mxf C0001: CARD/C0001"},
        // An open, incomplete header partition: a recording cut short.
        {"C0002", QByteArray(pack).replace(14, 1, "\x01"), "mxf C0002: CARD/C0002"},
        {"body", QByteArray(pack).replace(13, 1, "\x03"), nullptr},  // a body partition starts no file
        {"status", QByteArray(pack).replace(14, 1, "\x05"), nullptr},
        {"cut", mxfKey.left(12), nullptr},
        {"runin", QByteArray(16, '\0') + pack, nullptr},
        {"notes", "ftyp is a word in this text file", nullptr},
        {"tiny", QByteArray::fromHex("00000004") + "ftyp", nullptr},
        {"clip.dat", pack, nullptr},
    };
    CardTree card;
    Lines expected;
    for (const auto& c : cases) {
        card.file(QStringLiteral("CARD/") + QLatin1String(c.name), c.content);
        if (c.found) expected.push_back(c.found);
    }
    card.folder("CARD/FOLDER");
    EXPECT_EQ(sorted(card.found(kAll)), sorted(expected));
}

TEST(R3DParser, SegmentsJoinAndProxiesAreClaimed) {
    CardTree card;
    const QString rdc = QStringLiteral("A001_0101XY.RDM/A001_C002_0101XY.RDC/");
    card.files({rdc + "A001_C002_0101XY_001.R3D", rdc + "A001_C002_0101XY_002.R3D", rdc + "A001_C002_0101XY_003.R3D",
                rdc + "A001_C002_0101XY_P_001.mxf", rdc + "A001_C003_0101XY_001.R3D", rdc + "A001_C003_0101XY_003.R3D",
                "PROXIES/A001_C002_0101XY_001.mov", "PROXIES/A001_C003_0101XY_001.mov",
                rdc + "A001_C002_0101XY_001.mov", "OTHER/A001_C002_0101XY.RDC/B_C_D_002.R3D"});
    const std::string r = rdc.toStdString();
    const Lines clips{"r3d A001_C002_0101XY: " + r + "A001_C002_0101XY_001.R3D, " + r + "A001_C002_0101XY_002.R3D, " +
                          r + "A001_C002_0101XY_003.R3D",
                      // A missing segment does not split the recording.
                      "r3d A001_C003_0101XY: " + r + "A001_C003_0101XY_001.R3D, " + r + "A001_C003_0101XY_003.R3D",
                      "r3d B_C_D: OTHER/A001_C002_0101XY.RDC/B_C_D_002.R3D"};
    // The movie beside its recording and the MXF proxy in the clip folder are withheld; a movie elsewhere is not
    // claimed (only a recording in its own folder claims it).
    EXPECT_EQ(sorted(card.found(kAll)),
              sorted({clips[0], clips[1], clips[2], "mov A001_C002_0101XY_001: PROXIES/A001_C002_0101XY_001.mov",
                      "mov A001_C003_0101XY_001: PROXIES/A001_C003_0101XY_001.mov"}));
    EXPECT_EQ(sorted(card.found(Options::combineSpans)),
              sorted({clips[0], clips[1], clips[2], "mov A001_C002_0101XY_001: PROXIES/A001_C002_0101XY_001.mov",
                      "mov A001_C003_0101XY_001: PROXIES/A001_C003_0101XY_001.mov",
                      "mov A001_C002_0101XY_001: " + r + "A001_C002_0101XY_001.mov",
                      "mxf A001_C002_0101XY_P_001: " + r + "A001_C002_0101XY_P_001.mxf"}));
}

TEST(R3DParser, BaseNames) {
    struct Case {
        const char* name;
        const char* base;
    } cases[] = {{"A001_C002_0101XY_001", "A001_C002_0101XY"},
                 {"A001__C002_0101XY_001", "A001_C002_0101XY"},
                 {"A001_C002_0101XY", "A001_C002_0101XY"},
                 {"A001_C002_0101XY_00A", "A001_C002_0101XY_00A"},
                 {"A001_C002_0101XY_001_X", "A001_C002_0101XY_001_X"}};
    for (const Case& c : cases) {
        const auto rep =
            FileRepresentation(QUrl::fromLocalFile(QString("/r/%1.R3D").arg(c.name)), false, std::nullopt, false, {});
        EXPECT_EQ(R3DDirectoryParser::redBaseName(rep), QString(c.base)) << c.name;
    }
    EXPECT_FALSE(R3DDirectoryParser::redBaseName(
                     FileRepresentation(QUrl::fromLocalFile("/r/x.R3D/"), true, std::nullopt, false, {}))
                     .has_value());
    // The whole name and its numbered segment share a base name: one clip, shorter name first.
    CardTree card;
    card.files({"C.RDC/A001_C002_0101XY.R3D", "C.RDC/A001_C002_0101XY_001.R3D", "C.RDC/clip.r3d"});
    EXPECT_EQ(card.found(kNone),
              (Lines{"r3d A001_C002_0101XY: C.RDC/A001_C002_0101XY.R3D, C.RDC/A001_C002_0101XY_001.R3D",
                     "r3d clip: C.RDC/clip.r3d"}));
}

TEST(ArriParsers, FrameSequencesWithAndWithoutSound) {
    CardTree card;
    card.files(frames("A001C001_140101_R1AB", "A001C001_140101_R1AB", 3));
    card.file("A001C001_140101_R1AB/A001C001_140101_R1AB.wav");
    card.files(frames("A001C002_140101_R1AB", "A001C002_140101_R1AB", 2));  // no sound
    card.files(frames("SHOOT/CLIP", "CLIP", 2, "arx"));
    card.file("SHOOT/wav/CLIP.wav").file("SHOOT/WAV/IGNORED.wav");

    const Lines sequences{
        "arriARI A001C001_140101_R1AB: " + frameList("A001C001_140101_R1AB", "A001C001_140101_R1AB", 3) +
            " + A001C001_140101_R1AB/A001C001_140101_R1AB.wav",
        "arriARI A001C002_140101_R1AB: " + frameList("A001C002_140101_R1AB", "A001C002_140101_R1AB", 2),
        "arriARX CLIP: " + frameList("SHOOT/CLIP", "CLIP", 2, "arx") + " + SHOOT/wav/CLIP.wav"};
    // The sound of a sequence is claimed, so it is no audio clip of its own; a .wav that matches no frame name
    // still is one (the upper-case WAV folder is not a sound folder).
    EXPECT_EQ(sorted(card.found(kAll)),
              sorted({sequences[0], sequences[1], sequences[2], "audioFile IGNORED: SHOOT/WAV/IGNORED.wav"}));
    EXPECT_EQ(sorted(card.found(kNone)),
              sorted({sequences[0], sequences[1], sequences[2], "audioFile IGNORED: SHOOT/WAV/IGNORED.wav",
                      "audioFile CLIP: SHOOT/wav/CLIP.wav",
                      "audioFile A001C001_140101_R1AB: A001C001_140101_R1AB/A001C001_140101_R1AB.wav"}));
}

TEST(ArriParsers, MixedFramesSharedSoundFolderAndGaps) {
    CardTree card;
    card.files(frames("DAY/A", "A", 2)).files(frames("DAY/A", "A", 1, "arx"));
    card.files({"DAY/B/B.0000001.ari", "DAY/B/B.0000005.ari", "DAY/wav/A.wav", "DAY/wav/B.wav", "ONLY/x.wav"});
    const std::string both = " + DAY/wav/A.wav, DAY/wav/B.wav";
    const Lines found = card.found(Options::attachProxies);
    ASSERT_EQ(found.size(), 4u);
    // The ARX parser runs first; the ARI folders come in listing order.
    EXPECT_EQ(found[0], "arriARX A: DAY/A/A.0000001.arx" + both);
    EXPECT_EQ(sorted({found[1], found[2]}), (Lines{"arriARI A: " + frameList("DAY/A", "A", 2) + both,
                                                   "arriARI B: DAY/B/B.0000001.ari, DAY/B/B.0000005.ari" + both}));
    EXPECT_EQ(found[3], "audioFile x: ONLY/x.wav");
}

// Where a sound file's claim looks for frames: beside it, directly in the folder above, and below that
// folder's sub-folders other than "wav" (in any case).
TEST(ArriParsers, SoundIsClaimedByFramesBesideAboveOrInSiblingFolders) {
    CardTree card;
    card.files({"A/A.0000001.ari", "A/A.wav", "B/B.0000001.ari", "B/sound/B.wav", "C/frames/deep/C.0000001.ari",
                "C/sound/C.wav", "D/WAV/D.0000001.ari", "D/sound/D.wav", "E/E.0000001.ari", "E/sound/F.wav"});
    Lines found = card.found(kAll);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (Lines{"arriARI A: A/A.0000001.ari + A/A.wav", "arriARI B: B/B.0000001.ari",
                            "arriARI C: C/frames/deep/C.0000001.ari", "arriARI D: D/WAV/D.0000001.ari",
                            "arriARI E: E/E.0000001.ari",
                            // Frames only in a folder named like the sound folder, or of another name, claim nothing.
                            "audioFile D: D/sound/D.wav", "audioFile F: E/sound/F.wav"}));
}

TEST(HDVParser, CaptureParts) {
    CardTree card;
    card.files({"CAP/hdv01_0001.m2t", "CAP/hdv01_0002.m2t", "CAP/hdv01.m2t", "CAP/HDV07_1.M2T", "CAP/hdv07_2.m2t",
                "CAP/hdv1_0001.m2t", "CAP/hdv01_a_b.m2t", "CAP/0001-01.m2t", "CAP/0001-02.m2t", "CAP/0001-1.m2t",
                "CAP/take-01.m2t", "CAP/2009-05-01.m2t", "CAP/sub/hdv02_0001.m2t", "CAP/sub/hdv02_0002.m2t",
                "CAP/z.m2t"});
    EXPECT_EQ(
        card.found(kAll),
        (Lines{"m2t HDV07: CAP/HDV07_1.M2T", "m2t hdv01: CAP/hdv01.m2t, CAP/hdv01_0001.m2t, CAP/hdv01_0002.m2t",
               "m2t hdv07: CAP/hdv07_2.m2t", "m2t 0001-: CAP/0001-01.m2t, CAP/0001-02.m2t",
               "m2t 0001-1: CAP/0001-1.m2t", "m2t 2009-05-01: CAP/2009-05-01.m2t", "m2t hdv01_a_b: CAP/hdv01_a_b.m2t",
               "m2t hdv1_0001: CAP/hdv1_0001.m2t", "m2t hdv02: CAP/sub/hdv02_0001.m2t, CAP/sub/hdv02_0002.m2t",
               "m2t take-01: CAP/take-01.m2t", "m2t z: CAP/z.m2t"}));
    // Without combineSpans every part is a clip of its own, in name order, a sub-folder's where it stands.
    EXPECT_EQ(card.found(kNone),
              (Lines{"m2t 0001-01: CAP/0001-01.m2t", "m2t 0001-02: CAP/0001-02.m2t", "m2t 0001-1: CAP/0001-1.m2t",
                     "m2t 2009-05-01: CAP/2009-05-01.m2t", "m2t HDV07_1: CAP/HDV07_1.M2T", "m2t hdv01: CAP/hdv01.m2t",
                     "m2t hdv01_0001: CAP/hdv01_0001.m2t", "m2t hdv01_0002: CAP/hdv01_0002.m2t",
                     "m2t hdv01_a_b: CAP/hdv01_a_b.m2t", "m2t hdv07_2: CAP/hdv07_2.m2t",
                     "m2t hdv1_0001: CAP/hdv1_0001.m2t", "m2t hdv02_0001: CAP/sub/hdv02_0001.m2t",
                     "m2t hdv02_0002: CAP/sub/hdv02_0002.m2t", "m2t take-01: CAP/take-01.m2t", "m2t z: CAP/z.m2t"}));
}

TEST(SingleFileParsers, OneClipPerFileAnywhere) {
    CardTree card;
    card.files({"A/A001_C001.braw", "A/A001_C002.BRAW", "A/._A001_C001.braw", "B/deep/er/A001_C001.braw",
                "C/MVI_0001.CRM", "C/shot.cine", "C/tape.dv", "C/nikon.NEV", "S/a.WAV", "S/b.bwf", "S/c.AC3", "S/d.aac",
                "S/e.AIFF", "S/f.aif", "S/g.mp3"});
    card.folder("X/folder.braw");
    EXPECT_EQ(
        sorted(card.found(kAll)),
        sorted({"braw A001_C001: A/A001_C001.braw", "braw A001_C002: A/A001_C002.BRAW",
                "braw A001_C001: B/deep/er/A001_C001.braw", "crm MVI_0001: C/MVI_0001.CRM",
                "phantomCine shot: C/shot.cine", "dv tape: C/tape.dv", "nev nikon: C/nikon.NEV", "audioFile a: S/a.WAV",
                "audioFile b: S/b.bwf", "audioFile c: S/c.AC3", "audioFile d: S/d.aac", "audioFile e: S/e.AIFF"}));
    // Hidden files are clips like any other without the exclusion filter.
    const Lines everything = card.found(kNone);
    EXPECT_NE(std::find(everything.begin(), everything.end(), "braw ._A001_C001: A/._A001_C001.braw"),
              everything.end());
    CardTree empty;
    EXPECT_TRUE(empty.found(kAll).empty());
}
