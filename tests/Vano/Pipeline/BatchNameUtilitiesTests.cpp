// The naming checks of a batch: clashing and existing outputs, overwriting the source, name length in the
// file system's bytes, missing and conflicting tokens, DNx compatibility, free space, autoincrement width,
// and the safety of names made from clip metadata.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <optional>

#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Vano/Pipeline/XQVanoBatchNameUtilities.h"
#include "Vano/Pipeline/XQVanoFileNameSanitizer.h"
#include "tests/Vano/Pipeline/PipelineTestHelpers.h"

using PipelineTests::sourceClip;
using Names = XQVanoBatchNameUtilities;

namespace {

QUrl folderURL(const QString& path) { return QUrl::fromLocalFile(path); }

// The name goes in as the "sourcename" metadata value and need not match the file name in the
// path. A test can thus give clips in different folders one output name, or place a source called
// "*.mov" beside an output called "clip".
XQVanoSourceClipItemPtr namedClip(const QString& path, const QString& name) {
    return sourceClip(path, {{"sourcename", "file", name}});
}

// Every problem's heading carries the sign of its severity.
void expectSignedHeadings(const XQVanoOutputFileErrors& problems) {
    // An empty list passes this loop without a single check, so callers assert the number of
    // problems first.
    for (const XQVanoOutputFileError& problem : problems) {
        const QString sign = problem.isFatal() ? QStringLiteral("❗️") : QStringLiteral("⚠️");
        EXPECT_TRUE(problem.errorDomain().startsWith(sign)) << problem.errorDomain().toStdString();
    }
}

}  // namespace

TEST(BatchNameUtilities, LaterClipsWithTheSameOutputClash) {
    XQVanoBatchSettings settings;
    settings.setDestinationFolderURL(folderURL("/out"));
    // With one destination folder the first three clips all become /out/same.mov and the fourth
    // /out/Same.mov. The first clip claims the path and the second and third are reported against
    // it, in clip order.
    const Names::SourceClips clips = {namedClip("/a/1.mov", "same"), namedClip("/b/2.mov", "same"),
                                      namedClip("/c/3.mov", "same"), namedClip("/d/4.mov", "Same")};
    const auto problems =
        Names::nonUniqueOutputForFilesWithNamingStringAndBatchSettings(clips, "{{sourcename}}", settings);
    ASSERT_EQ(problems.size(), 2u);  // the first clip of the clash is not reported, nor the one differing in case
    EXPECT_EQ(problems[0].clipItem(), clips[1]);
    EXPECT_EQ(problems[1].clipItem(), clips[2]);
    EXPECT_EQ(problems[0].errorDomain(),
              "⚠️Destination file has the same name and folder as other active conversions.");
    EXPECT_EQ(problems[0].errorDescription(), "Destination: /out/same.mov");
    expectSignedHeadings(problems);

    // Beside their sources, the same names do not clash.
    settings.setDestinationFolderURL(QUrl());
    // An empty destination URL sends each output to its source's folder: /a/same.mov, /b/same.mov,
    // /c/same.mov and /d/Same.mov, which are four different paths.
    EXPECT_TRUE(
        Names::nonUniqueOutputForFilesWithNamingStringAndBatchSettings(clips, "{{sourcename}}", settings).empty());
}

TEST(BatchNameUtilities, ExistingOutputsAndTheirAAFCompanions) {
    QTemporaryDir out;
    // A has just the movie, B just the companion, C both, and E neither. With the link for D
    // below, that makes 1 + 1 + 2 + 1 + 0 = 5 problems.
    for (const char* name : {"A.mxf", "B.mxf.aaf", "C.mxf", "C.mxf.aaf"}) {
        QFile file(out.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // QFile::exists follows links and returns false when the target is missing, so that call alone
    // would take D.mxf for a free name. The check has to notice the link itself.
    ASSERT_TRUE(QFile::link(out.filePath("nowhere"), out.filePath("D.mxf")));  // a dangling link
    XQVanoBatchSettings settings;
    // This type gives the outputs the extension .mxf, which is what makes them meet the files
    // created above. With the default type the names would end in .mov and nothing would be found.
    settings.setOutputType(1);
    settings.setDestinationFolderURL(folderURL(out.path()));
    const Names::SourceClips clips = {namedClip("/m/a.mov", "A"), namedClip("/m/b.mov", "B"),
                                      namedClip("/m/c.mov", "C"), namedClip("/m/d.mov", "D"),
                                      namedClip("/m/e.mov", "E")};
    const auto problems =
        Names::outputWillOverwriteForFilesWithNamingStringAndBatchSettings(clips, "{{sourcename}}", settings);
    ASSERT_EQ(problems.size(), 5u);
    // Problems come in clip order, and clip C appears twice because its movie and its companion
    // are reported separately.
    const std::vector<XQVanoSourceClipItemPtr> concerned = {clips[0], clips[1], clips[2], clips[2], clips[3]};
    for (size_t i = 0; i < problems.size(); ++i) {
        EXPECT_EQ(problems[i].clipItem(), concerned[i]) << i;
        EXPECT_EQ(problems[i].errorDomain(), "⚠️Destination file will be overwritten.");
        EXPECT_FALSE(problems[i].isFatal());
    }
    EXPECT_EQ(problems[2].errorDescription(), "Destination: " + out.filePath("C.mxf"));
    // The problem for the companion names the movie C.mxf too, not C.mxf.aaf, so the two texts for
    // C are equal.
    EXPECT_EQ(problems[3].errorDescription(), problems[2].errorDescription());
}

TEST(BatchNameUtilities, OutputOverSourceComparesPathsAsPlainText) {
    XQVanoBatchSettings settings;
    const struct {
        const char* source;
        const char* name;
        bool overwritten;
    } cases[] = {
        {"/media/clip.mov", "clip", true},
        {"/media/Clip.MOV", "Clip", true},  // letter case is ignored
        {"/media/clip.mxf", "clip", false},
        // Pattern characters in a file name mean themselves.
        {"/media/*.mov", "clip", false},
        {"/media/?.mov", "a", false},
        {"/media/x\\.mov", "x", false},
        {"/media/a*b?.mov", "a*b?", true},
    };
    for (const auto& c : cases) {
        const auto clip = namedClip(QString::fromUtf8(c.source), QString::fromUtf8(c.name));
        const auto problems = Names::outputWillOverwriteSourceForFilesWithNamingStringAndBatchSettings(
            {clip}, "{{sourcename}}", settings);
        // This has to be an ASSERT: the lines below read problems[0], which does not exist if the
        // list came back empty.
        ASSERT_EQ(problems.size(), c.overwritten ? 1u : 0u) << c.source;
        if (!c.overwritten) continue;
        EXPECT_TRUE(problems[0].isFatal());
        EXPECT_EQ(problems[0].errorDomain(), "❗️Source file will be overwritten.");
        EXPECT_EQ(problems[0].errorDescription(), QStringLiteral("Source: ") + QString::fromUtf8(c.source));
        EXPECT_TRUE(problems[0].destination().isEmpty());  // the batch has no destination folder
    }
    // Into a destination folder the source stays safe, and the problem names that folder.
    settings.setDestinationFolderURL(folderURL("/media"));
    // The destination is the folder the source already lies in, so the output /media/clip.mov is
    // the source itself and the fatal problem is still expected. The problem's destination is the
    // batch folder, not the full output path.
    const auto intoFolder = Names::outputWillOverwriteSourceForFilesWithNamingStringAndBatchSettings(
        {namedClip("/media/clip.mov", "clip")}, "{{sourcename}}", settings);
    ASSERT_EQ(intoFolder.size(), 1u);
    EXPECT_EQ(intoFolder[0].destination(), folderURL("/media"));
}

TEST(BatchNameUtilities, NameLengthCountsFileSystemBytesWithTheExtension) {
    // The limit of 255 bytes applies to each part between slashes, not to the whole path. "day1/"
    // with 251 letters and ".mov" is longer than 255 bytes in total, yet its parts have 4 and 255
    // bytes and pass. A folder of 256 letters fails even though the file in it is just
    // "short.mov".
    const struct {
        QString value;
        QString folder;  // a folder the template puts before the value
        bool tooLong;
    } cases[] = {
        {QString(251, QLatin1Char('a')), "", false},  // 255 bytes with ".mov"
        {QString(252, QLatin1Char('a')), "", true},   // 256 bytes
        {QString(125, QChar(0x00E9)), "", false},     // "é" is two bytes: 254
        {QString(126, QChar(0x00E9)), "", true},      // 256
        {QString(83, QChar(0x65E5)), "", false},      // "日" is three bytes: 253
        {QString(84, QChar(0x65E5)), "", true},       // 256, though only 84 UTF-16 units
        {QString(251, QLatin1Char('f')), "day1/", false},
        {QStringLiteral("short"), QString(256, QLatin1Char('f')) + "/", true},  // each folder of the name counts
    };
    for (const auto& c : cases) {
        const auto clip = namedClip("/media/src.mov", c.value);
        // The folder is written into the template and not into the clip's name, because a slash
        // inside a token's value is replaced by "_" and would not start a new path part.
        const auto problems = Names::outputWillExceedMaxLengthForFilesWithNamingStringAndDestination(
            {clip}, c.folder + "{{sourcename}}", QUrl());
        ASSERT_EQ(problems.size(), c.tooLong ? 1u : 0u) << c.value.size();
        if (!c.tooLong) continue;
        const QString output = "/media/" + c.folder + c.value + ".mov";
        EXPECT_TRUE(problems[0].isFatal());
        EXPECT_EQ(problems[0].errorDomain(), "❗️Invalid destination filename.");
        // Here the problem carries the complete output path as its destination, unlike the source
        // overwriting check, which carries the batch's folder.
        EXPECT_EQ(problems[0].destination(), QUrl::fromLocalFile(output));
        EXPECT_EQ(problems[0].errorDescription(),
                  "The file (" + output + ") will exceed the maximum supported filename length.");
    }
}

TEST(BatchNameUtilities, MissingTokensLeaveAPlaceholderAndAWarning) {
    const auto clip = sourceClip("/media/A001.mov", {{"sourcename", "file", "A001"}});
    // A token without a value does not stop the name from being built: "{{reel}}" turns into
    // "{{undefined-reel}}", and "{{sourcename}}" after it is still filled in.
    EXPECT_EQ(Names::outputURLForSourceClipWithNamingStringDestinationExtension(clip, "{{reel}}_{{sourcename}}", QUrl(),
                                                                                "mov"),
              QUrl::fromLocalFile("/media/{{undefined-reel}}_A001.mov"));

    // Both missing keys end up in one problem for the clip, joined by a comma without a space in
    // the order of the template. The key "sourcename" has a value and is not listed.
    const auto problems =
        Names::insufficientMetadataForFilesWithNamingString({clip}, "{{reel}}_{{sourcename}}_{{scene42}}");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].errorDomain(), "⚠️Insufficient metadata to satisfy naming scheme.");
    // Display names from the key table; a key it does not know keeps its own name.
    EXPECT_EQ(problems[0].errorDescription(), "Source: /media/A001.mov, Keys: Reel,scene42");
    EXPECT_TRUE(problems[0].destination().isEmpty());
    EXPECT_TRUE(Names::insufficientMetadataForFilesWithNamingString({clip}, "{{sourcename}}").empty());
}

TEST(BatchNameUtilities, ConflictingTokensWithoutAChoiceAreReported) {
    // Two entries count as a reel, the plain key and the longer one ending in ".reel", and their
    // values A001 and A002 differ. The name could be built from either, which is the conflict to
    // report.
    const auto clip = sourceClip(
        "/media/A001.mov",
        {{"reel", "tmcd", "A001"}, {"com.vuvezezovuzu.vellorin.reel", "mdta", "A002"}, {"sourcename", "file", "A001"}});
    const auto other = sourceClip("/media/B.mov", {{"reel", "tmcd", "B"}});
    // The clip with a single reel value stands first, so the check must pass over it and go on.
    // The one problem expected belongs to the second clip.
    auto problems = Names::missingOverridesWithNamingString({other, clip}, "{{sourcename}}-{{reel}}");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].clipItem(), clip);
    EXPECT_EQ(problems[0].errorDomain(), "⚠️Conflicting metadata keys in file name.");
    EXPECT_EQ(problems[0].errorDescription(), "Source: /media/A001.mov, Keys: Reel");
    expectSignedHeadings(problems);

    // The choice is stored in the clip's own metadata collection for the common key, so the same
    // clip passes the next call with the template unchanged.
    clip->metadata()->getCollectionForCommonKey("reel")->setOverrideKey(QStringLiteral("reel"));
    EXPECT_TRUE(Names::missingOverridesWithNamingString({other, clip}, "{{sourcename}}-{{reel}}").empty());
}

TEST(BatchNameUtilities, AutoincrementWidthFollowsTheClipCount) {
    // The width is the number of digits in the clip count, so the highest number still fits: 9
    // clips need one digit, 10 need two and 100 need three. An empty batch gets one digit, not
    // zero.
    const struct {
        size_t count;
        unsigned places;
    } cases[] = {{0, 1}, {9, 1}, {10, 2}, {99, 2}, {100, 3}};
    for (const auto& c : cases) {
        Names::SourceClips clips(c.count);
        // The vector is created with null pointers, so each place gets a clip before the call. All
        // of them share one path, as the width depends on the count alone.
        for (auto& clip : clips) clip = sourceClip("/m/x.mov");
        EXPECT_EQ(Names::decimalPlacesForSourceItems(clips), c.places) << c.count;
    }
}

TEST(BatchNameUtilities, MetadataCannotSteerTheOutputPath) {
    // A reel read from a real file.
    const QString path = PipelineTests::movieWithReel(QStringLiteral("01:00:00:00"), QStringLiteral("../../x"), 3);
    ASSERT_FALSE(path.isEmpty());
    const auto clip = PipelineTests::loadedSourceClip(path);
    ASSERT_TRUE(clip);
    // The metadata keeps the value exactly as it was read. The cleaning happens when the name is
    // built, so code that puts this value into a path by another way would still get the slashes.
    ASSERT_EQ(clip->metadata()->getBestValueForCommonKeyInKeyspace("reel")->valueAsString(), "../../x");

    QTemporaryDir out;
    const QUrl output = Names::outputURLForSourceClipWithNamingStringDestinationExtension(clip, "{{reel}}",
                                                                                          folderURL(out.path()), "mov");
    // Each slash turns into "_" while the dots stay: "../../x" becomes ".._.._x". With no slash
    // left it is one ordinary file name and cannot climb out of the folder.
    EXPECT_EQ(output, QUrl::fromLocalFile(out.filePath(".._.._x.mov")));
    EXPECT_EQ(QFileInfo(output.toLocalFile()).absolutePath(), QDir(out.path()).absolutePath());
    // The cleaned name holds more than dots, so the check for invalid names accepts it as well.
    EXPECT_TRUE(Names::outputWillExceedMaxLengthForFilesWithNamingStringAndDestination({clip}, "{{reel}}",
                                                                                       folderURL(out.path()))
                    .empty());

    // Slashes and NUL in any token become "_"; the template's own folders stay.
    const auto odd = sourceClip("/m/a.mov", {{"scene", "mdta", QStringLiteral("a/b") + QChar(0) + "c"}});
    // The slash and the NUL in the value each become one "_", giving "a_b_c". The key of the
    // missing token is cleaned the same way inside its placeholder, or "x/y" would have added a
    // folder.
    EXPECT_EQ(Names::fileNameForNamingStringWithMetadata("day1/{{scene}}_{{x/y}}", odd->metadata()),
              "day1/a_b_c_{{undefined-x_y}}");
}

TEST(BatchNameUtilities, NamesMadeOnlyOfDotsAreRefused) {
    // A name is refused when it is empty or when one of its parts consists of dots alone, whether
    // that part is a folder, as in "../x", or the last one, as in "day1/..". Dots beside other
    // characters are allowed, and so is the empty part after the slash in "trailing/".
    const struct {
        const char* name;
        bool refused;
    } names[] = {{"", true},        {".", true},        {"..", true},       {"...", true},
                 {"day1/..", true}, {"../x", true},     {".hidden", false}, {"a..b", false},
                 {"..a", false},    {".._.._x", false}, {"a/b", false},     {"trailing/", false}};
    for (const auto& c : names)
        EXPECT_EQ(XQVanoFileNameSanitizer::isRefusedFileName(QString::fromUtf8(c.name)), c.refused) << c.name;

    // A reel of ".." names no file: no output, and a fatal problem before the batch runs.
    const auto dots = sourceClip("/media/A.mov", {{"reel", "tmcd", ".."}});
    const auto fine = sourceClip("/media/B.mov", {{"reel", "tmcd", "B"}});
    EXPECT_TRUE(
        Names::outputURLForSourceClipWithNamingStringDestinationExtension(dots, "{{reel}}", folderURL("/out"), "mov")
            .isEmpty());
    // The length check also reports refused names. The clip "fine" goes first to show that a good
    // name in the same batch is left alone.
    const auto problems = Names::outputWillExceedMaxLengthForFilesWithNamingStringAndDestination(
        {fine, dots}, "{{reel}}", folderURL("/out"));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].clipItem(), dots);
    EXPECT_TRUE(problems[0].isFatal());
    EXPECT_EQ(problems[0].errorDomain(), "❗️Invalid destination filename.");
    // The text quotes the name before the extension is added. With it, ".." would read "...mov",
    // which is no longer made of dots alone, so the refusal has to look at the bare name.
    EXPECT_EQ(problems[0].errorDescription(),
              "The destination filename \"..\" made for /media/A.mov is not a valid filename.");
    // The other checks have no output to look at for it.
    XQVanoBatchSettings settings;
    settings.setDestinationFolderURL(folderURL("/out"));
    // The clip is passed twice on purpose. Both outputs are empty URLs, and if the check compared
    // them like real paths the second would be reported as a clash.
    EXPECT_TRUE(
        Names::nonUniqueOutputForFilesWithNamingStringAndBatchSettings({dots, dots}, "{{reel}}", settings).empty());
    // A refused clip in the same call does not spoil the entry of the good one. The lookup uses
    // at(), which throws if the clip is missing from the map.
    EXPECT_FALSE(Names::dictionaryOfOutputPathsForSourceClipsWithNamingStringAndDestination({dots, fine}, "{{reel}}",
                                                                                            folderURL("/out"))
                     .at(fine)
                     .isEmpty());
}

TEST(BatchNameUtilities, DNxChecksLookAtSizeAndRate) {
    // The frame size is read from metadata as text, "1920x1080", while the rate is a code set on
    // the clip itself. A rate of 0 stands for a clip without a standard rate.
    const auto clip = [](const char* dimensions, FourCharCode rate) {
        auto item = sourceClip("/m/a.mov", {{"outputDimensions", "private", dimensions}});
        item->setFramerate(rate);
        return item;
    };
    const auto hd = clip("1920x1080", kXQVKFrameRate25);
    const auto pal = clip("720x576", kXQVKFrameRate25);
    const auto oddRate = clip("1920x1080", 0);
    const FourCharCode dnxhd = XQVKFourCC("dnxH");

    // Each rejected clip fails for one reason: pal has a standard rate but not an HD size, and
    // oddRate has an HD size but no standard rate. The last argument, 0, means that no retiming is
    // set and the clip's own rate counts.
    auto problems = Names::filesNotCompatibleWithDNxHDAndCodecAndOverrideFramerate({hd, pal, oddRate}, dnxhd, 0);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].clipItem(), pal);
    EXPECT_EQ(problems[1].clipItem(), oddRate);
    EXPECT_EQ(problems[0].errorDomain(), "⚠️DNxHD only supports HD framesizes and standard framerates.");
    EXPECT_EQ(problems[0].errorDescription(), "This file may fail to convert: /m/a.mov");
    // A retiming rate stands in for the clip's own.
    EXPECT_EQ(Names::filesNotCompatibleWithDNxHDAndCodecAndOverrideFramerate({oddRate}, dnxhd, kXQVKFrameRate25).size(),
              0u);

    // Both clips are HD, so the rate alone separates them here, and the heading speaks of rates
    // but not of sizes.
    problems = Names::filesNotCompatibleWithDNXAndOverrideFramerate({hd, oddRate}, 0);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].clipItem(), oddRate);
    EXPECT_EQ(problems[0].errorDomain(),
              "⚠️DNxHD/HR only supports standard framerates (try adding a frame retiming).");
    EXPECT_TRUE(Names::filesNotCompatibleWithDNXAndOverrideFramerate({hd, oddRate}, kXQVKFrameRate25).empty());
}

TEST(BatchNameUtilities, FreeSpaceCountsTheClipsFiles) {
    QTemporaryDir folder;
    QFile small(folder.filePath("small.mov"));
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    small.write(QByteArray(4096, 'x'));
    // Closing flushes Qt's write buffer, so the file has its full 4096 bytes on disk before its
    // size is looked up.
    small.close();
    const auto present = sourceClip(folder.filePath("small.mov"));
    const auto missing = sourceClip(folder.filePath("missing.mov"));  // counts as 0
    EXPECT_TRUE(Names::spaceForFilesOnDrive({present, missing}, folderURL(folder.path())));

    // A sparse file larger than the free space.
    const qint64 available = QStorageInfo(folder.path()).bytesAvailable();
    // The file is 1 GiB larger than the free space, which leaves a margin if other programs free
    // some space during the test. Where sparse files exist, resize sets the length without taking
    // up the blocks, and where it fails the test is skipped.
    QFile huge(folder.filePath("huge.mov"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    if (!huge.resize(available + (qint64(1) << 30))) GTEST_SKIP() << "no sparse files here";
    huge.close();
    EXPECT_FALSE(
        Names::spaceForFilesOnDrive({present, sourceClip(folder.filePath("huge.mov"))}, folderURL(folder.path())));
}

TEST(BatchNameUtilities, FreeSpaceComesFromTheVolumeProvider) {
    QTemporaryDir folder;
    QFile file(folder.filePath("clip.mov"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    const Names::SourceClips clips = {sourceClip(folder.filePath("clip.mov"))};
    // The one clip has 4096 bytes. Exactly 4096 free bytes are enough and 4095 are not, so the
    // comparison includes equality. A volume that cannot be looked at counts as not enough space.
    const struct {
        std::optional<qint64> freeBytes;  // none: the volume cannot be looked at
        bool enough;
    } cases[] = {{4096, true}, {4095, false}, {0, false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        // It starts empty for each case, so the comparison at the end of the loop also proves that
        // the provider was called, and with the destination folder rather than the clip's file.
        QString asked;
        const auto provider = [&](const QString& path) -> std::optional<XQVanoFileSystemInfo> {
            asked = path;
            if (!c.freeBytes) return std::nullopt;
            return XQVanoFileSystemInfo{*c.freeBytes, true, QString()};
        };
        EXPECT_EQ(Names::spaceForFilesOnDrive(clips, folderURL(folder.path()), provider), c.enough)
            << c.freeBytes.value_or(-1);
        EXPECT_EQ(asked, folder.path());
    }
}

TEST(BatchNameUtilities, VolumeFactsOfARealFolder) {
    QTemporaryDir folder;
    const auto info = XQVanoFileSystemInfo::infoForPath(folder.path());
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->writable);
    EXPECT_EQ(info->freeBytes, QStorageInfo(folder.path()).bytesAvailable());
    EXPECT_NE(info->type, XQVanoFileSystemInfo::msdosType);
    // A missing path gives no result, even though the folder above it exists and lies on a
    // readable volume.
    EXPECT_FALSE(XQVanoFileSystemInfo::infoForPath(folder.filePath("missing")));
    EXPECT_FALSE(XQVanoFileSystemInfo::infoForPath(QString()));
}

TEST(BatchNameUtilities, MirroredSourceFoldersStayBelowTheDestination) {
    const FourCharCode up = kXQVanoMirrorStyleUp, down = kXQVanoMirrorStyleDown;
    // Style "up" keeps the last folders of the source path: depth 2 of Volumes/Card/DCIM/100
    // leaves DCIM/100. Style "down" drops the first ones: depth 1 leaves Card/DCIM/100. Depths
    // outside the path are limited to its ends, so up 9 keeps all four folders, up -1 keeps none
    // and down -3 drops none. An unknown style or none at all adds no folders.
    const struct {
        const char* source;
        std::optional<quint64> style;
        qint64 depth;  // mirrorSourceDepth under 'mcup', mirrorAfterDepth otherwise
        const char* output;
    } cases[] = {
        {"/Volumes/Card/DCIM/100/A.mov", up, 2, "/Out/DCIM/100/A.mov"},
        {"/Volumes/Card/DCIM/100/A.mov", up, 0, "/Out/A.mov"},
        {"/Volumes/Card/DCIM/100/A.mov", up, 4, "/Out/Volumes/Card/DCIM/100/A.mov"},
        {"/Volumes/Card/DCIM/100/A.mov", up, 9, "/Out/Volumes/Card/DCIM/100/A.mov"},
        {"/Volumes/Card/DCIM/100/A.mov", up, -1, "/Out/A.mov"},
        {"/Volumes/Card/DCIM/100/A.mov", down, 1, "/Out/Card/DCIM/100/A.mov"},
        {"/Volumes/Card/DCIM/100/A.mov", down, 4, "/Out/A.mov"},
        {"/Volumes/Card/DCIM/100/A.mov", down, -3, "/Out/Volumes/Card/DCIM/100/A.mov"},
        {"/Volumes/Card/DCIM/100/A.mov", XQVKFourCC("mcxx"), 2, "/Out/A.mov"},
        {"/Volumes/Card/DCIM/100/A.mov", std::nullopt, 2, "/Out/A.mov"},
        // Parents named in the source path are resolved, and those above the root dropped.
        {"/a/./b/../c/A.mov", up, 9, "/Out/a/c/A.mov"},
        {"/../../etc/x/A.mov", up, 9, "/Out/etc/x/A.mov"},
        {"/A.mov", up, 2, "/Out/A.mov"},
    };
    for (const auto& c : cases) {
        XQVanoBatchSettings settings;
        settings.setDestinationFolderURL(folderURL("/Out"));
        settings.setEnableMirrorSource(true);
        settings.setMirrorStyle(c.style);
        settings.setMirrorSourceDepth(c.depth);
        // Both depths get the same value, so the style alone decides which of them is used and
        // how.
        settings.setMirrorAfterDepth(c.depth);
        const auto clip = namedClip(QString::fromUtf8(c.source), "A");
        EXPECT_EQ(Names::outputURLForInputURLWithNamingStringMetadataAndBatchSettings(clip->clipURL(), "{{sourcename}}",
                                                                                      clip->metadata(), settings),
                  QUrl::fromLocalFile(QString::fromUtf8(c.output)))
            << c.source << " " << c.depth;
        // Switched off, the section's values do nothing.
        settings.setEnableMirrorSource(false);
        EXPECT_EQ(Names::outputURLForInputURLWithNamingStringMetadataAndBatchSettings(clip->clipURL(), "{{sourcename}}",
                                                                                      clip->metadata(), settings),
                  QUrl::fromLocalFile("/Out/A.mov"));
    }

    // Without a destination the mirror goes below the source's own folder.
    XQVanoBatchSettings beside;
    beside.setEnableMirrorSource(true);
    beside.setMirrorStyle(up);
    beside.setMirrorSourceDepth(1);
    beside.setOutputType(3);
    const auto clip = namedClip("/Volumes/Card/100/A.mov", "A");
    // The base is the source's folder /Volumes/Card/100, and depth 1 adds the last source folder
    // to it once more. That is why "100" appears twice. Output type 3 gives the extension .mp4.
    EXPECT_EQ(Names::outputURLForInputURLWithNamingStringMetadataAndBatchSettings(clip->clipURL(), "{{sourcename}}",
                                                                                  clip->metadata(), beside),
              QUrl::fromLocalFile("/Volumes/Card/100/100/A.mp4"));
}

TEST(BatchNameUtilities, TemplateFoldersStayInsideTheDestination) {
    const auto clip = namedClip("/media/A.mov", "A");
    // One or two slashes at the start of a template do not make the path absolute. Both forms give
    // a folder "etc" below the destination.
    for (const char* namingString : {"/etc/{{sourcename}}", "//etc/{{sourcename}}"}) {
        EXPECT_EQ(Names::outputURLForSourceClipWithNamingStringDestinationExtension(clip, namingString,
                                                                                    folderURL("/Out"), "mov"),
                  QUrl::fromLocalFile("/Out/etc/A.mov"))
            << namingString;
    }
}

TEST(BatchNameUtilities, ChecksLookWhereTheMirroredOutputsGo) {
    QTemporaryDir out;
    ASSERT_TRUE(QDir(out.path()).mkpath("card1/DCIM"));
    // This is the mirrored place of the first clip: with depth 2, /media/card1/DCIM/A.mov goes to
    // card1/DCIM/A.mov below the destination. The second clip goes to card2/DCIM, where nothing
    // exists.
    QFile existing(out.filePath("card1/DCIM/A.mov"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    // If the overwrite check ignored the mirror, it would find this file for both clips and report
    // two problems instead of one.
    QFile unrelated(out.filePath("A.mov"));  // where the output would go without the mirror
    ASSERT_TRUE(unrelated.open(QIODevice::WriteOnly));
    unrelated.close();

    XQVanoBatchSettings settings;
    settings.setDestinationFolderURL(folderURL(out.path()));
    settings.setEnableMirrorSource(true);
    settings.setMirrorStyle(kXQVanoMirrorStyleUp);
    settings.setMirrorSourceDepth(2);
    const Names::SourceClips clips = {namedClip("/media/card1/DCIM/A.mov", "A"),
                                      namedClip("/media/card2/DCIM/A.mov", "A")};
    EXPECT_TRUE(
        Names::nonUniqueOutputForFilesWithNamingStringAndBatchSettings(clips, "{{sourcename}}", settings).empty());
    const auto overwritten =
        Names::outputWillOverwriteForFilesWithNamingStringAndBatchSettings(clips, "{{sourcename}}", settings);
    ASSERT_EQ(overwritten.size(), 1u);
    EXPECT_EQ(overwritten[0].clipItem(), clips[0]);
    EXPECT_EQ(overwritten[0].destination(), QUrl::fromLocalFile(out.filePath("card1/DCIM/A.mov")));

    settings.setEnableMirrorSource(false);
    // Without the mirror both clips become A.mov directly in the destination, and the second is
    // reported. This shows that the folders alone kept them apart above.
    EXPECT_EQ(Names::nonUniqueOutputForFilesWithNamingStringAndBatchSettings(clips, "{{sourcename}}", settings).size(),
              1u);
}

TEST(BatchNameUtilities, OutputPathsMapEachClipToItsMovieFile) {
    const auto a = namedClip("/m/a.mxf", "a");
    const auto b = namedClip("/n/b.mxf", "b");
    // This call takes no batch settings, and its outputs end in .mov even though the sources are
    // .mxf files. The empty destination keeps each one beside its source.
    const auto paths =
        Names::dictionaryOfOutputPathsForSourceClipsWithNamingStringAndDestination({a, b}, "{{sourcename}}_v2", QUrl());
    ASSERT_EQ(paths.size(), 2u);
    // The entry is looked up with a copy of the clip, so the map's key comparison must treat a
    // copy as the same clip. Comparing the pointers' addresses would not be enough.
    EXPECT_EQ(paths.at(a->copy()), QUrl::fromLocalFile("/m/a_v2.mov"));
    EXPECT_EQ(paths.at(b), QUrl::fromLocalFile("/n/b_v2.mov"));
}
