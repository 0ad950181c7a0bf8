// The checks a batch runs before it starts: the destination folder (missing, read-only, FAT32, short of
// space), the naming template, clashing and existing outputs, clips that failed to load, names that make no
// file, metadata wanting in overlay texts, DNx compatibility and the source folders of a batch without a
// destination.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <functional>
#include <optional>

#include "Frameworks/XQVK/XQVKFourCC.h"
#include "Vano/Pipeline/XQVanoBatchBuilder.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"
#include "tests/Vano/Pipeline/PipelineTestHelpers.h"
#include "tests/support/ScopedUserDefault.h"

using PipelineTests::sourceClip;

namespace {

// The texts must equal errorDomain() character for character, including the leading sign: ❗️ marks
// a problem that stops the batch, ⚠️ one that only warns. expectProblems() derives the expected
// severity from that sign.
const QString kCannotFind = QStringLiteral("❗️Cannot find destination folder.");
const QString kCannotWrite = QStringLiteral("❗️Cannot write to destination folder.");
const QString kNotAFolder = QStringLiteral("❗️Destination is not a folder.");
const QString kFAT32 = QStringLiteral(
    "⚠️Destination is formatted FAT32. Files larger than 2 gigabytes cannot be saved to this volume.");
const QString kFreeSpace = QStringLiteral("⚠️Destination may not have enough free space.");
const QString kInvalidName = QStringLiteral("❗️Invalid destination filename.");
const QString kEmptyScheme = QStringLiteral("❗️Empty output file naming scheme.");
const QString kInsufficientName = QStringLiteral("⚠️Insufficient metadata to satisfy naming scheme.");

// One expected problem: its heading and its description with the placeholders filled.
struct Expected {
    // Compared with errorDomain() as a whole; its first sign also decides whether the problem must
    // be fatal.
    QString heading;
    QString description;
};

// Compares position by position, so the order in which the checks report their problems is part of
// what each test pins down. Reordering two checks in the builder breaks these tests even when the
// set of problems stays the same.
void expectProblems(const XQVanoOutputFileErrors& problems, const std::vector<Expected>& expected) {
    // The sizes are settled first because the loop indexes both lists by the expected one's
    // length.
    ASSERT_EQ(problems.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(problems[i].errorDomain(), expected[i].heading) << i;
        EXPECT_EQ(problems[i].errorDescription(), expected[i].description) << i;
        // Severity has no field of its own in Expected: a heading starting with ❗️ must come from
        // a fatal problem, and one starting with ⚠️ from a problem that is not.
        EXPECT_EQ(problems[i].isFatal(), expected[i].heading.startsWith(QStringLiteral("❗️"))) << i;
    }
}

// A file of a few bytes, so the free-space check has something to count.
QString sourceFile(const QString& folder, const QString& name) {
    // The name may hold a subfolder, as in "day1/A.mov". QFile creates no folders, so the test has
    // to make that folder first.
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    // WriteOnly truncates, so a loop that asks for the same name again gets the same 4096 bytes
    // and not a growing file. The content is no real media; tests that need a codec or channels
    // generate a clip instead.
    if (file.open(QIODevice::WriteOnly)) file.write(QByteArray(4096, 'x'));
    return path;
}

// A builder over the clips with fresh settings for the template and the destination folder (none when empty);
// the tests change further settings through batchSettings().
XQVanoBatchBuilder builderFor(const XQVanoBatchBuilder::SourceClips& clips, const QString& namingString,
                              const QString& destination = QString()) {
    // The builder and the test share this one object, which is why a change made through
    // batchSettings() after this function returns still counts in the next testOutputFiles().
    auto settings = std::make_shared<XQVanoBatchSettings>();
    settings->setFileNameTemplate(namingString);
    // Without a destination the outputs go beside their sources. Tests that leave it out therefore
    // mostly use a template such as "{{sourcename}}_out", so that a.mov yields a_out.mov and not
    // its own name.
    if (!destination.isEmpty()) settings->setDestinationFolderURL(QUrl::fromLocalFile(destination));
    XQVanoBatchBuilder builder;
    builder.setBatchSettings(settings);
    builder.setSourceClips(clips);
    return builder;
}

// A volume with these facts, whatever the path.
XQVanoFileSystemInfoProvider volume(qint64 freeBytes, bool writable, const QString& type = QString()) {
    // The three facts are captured by value because the returned function is called long after the
    // arguments are gone. It answers for whatever path it is asked about, so the builder sees an
    // existing volume even where the disk says otherwise.
    return [=](const QString&) { return std::optional<XQVanoFileSystemInfo>({freeBytes, writable, type}); };
}

}  // namespace

// Each row runs a new builder with two clips against one destination and template. Together the
// rows fix which checks end the run and which let later ones add their problems.
TEST(BatchPreflight, DestinationFolderProblems) {
    // Sources and outputs live in separate folders, so with the template "{{sourcename}}" the
    // output a.mov does not meet the source a.mov.
    QTemporaryDir sources, out;
    const QString missing = out.filePath("missing");
    // Its name differs from the outputs a.mov and b.mov, so its presence in the destination folder
    // raises no overwrite warning in the other rows.
    const QString file = sourceFile(out.path(), "a file");
    const struct {
        const char* name;
        QString destination;
        QString namingString;
        std::optional<XQVanoFileSystemInfoProvider> volume;  // none: the system's answer
        // Listed in reporting order. Template problems come before folder problems, and both can
        // appear together, as with the colon and the missing folder. A faulty template does keep
        // the free-space check from speaking: the row with "x/../{{sourcename}}/" also has 10
        // bytes free, yet expects only the two name problems. The FAT32 row offers 1 << 30 bytes,
        // far above the 8192 its two sources take, so no space warning mixes in.
        std::vector<Expected> problems;
    } cases[] = {
        {"a writeable folder", out.path(), "{{sourcename}}", std::nullopt, {}},
        {"a missing folder",
         missing,
         "{{sourcename}}",
         std::nullopt,
         {{kCannotFind, "The destination folder (" + missing + ") is missing or is not writeable."}}},
        // The checks stop there too: nothing is written into the file's place.
        {"a file",
         file,
         "{{sourcename}}",
         std::nullopt,
         {{kNotAFolder, "The destination (" + file + ") is a file, not a folder."}}},
        // The checks stop there: no word of the free space (none) nor of the names.
        {"a read-only folder",
         out.path(),
         "{{nope}}",
         volume(0, false),
         {{kCannotWrite, "Destination: " + out.path()}}},
        // Only a warning: the later checks run.
        {"a FAT32 volume",
         out.path(),
         "{{sourcename}}_{{nope}}",
         volume(1 << 30, true, XQVanoFileSystemInfo::msdosType),
         {{kFAT32, "Destination: " + out.path()},
          {kInsufficientName, "Source: " + sources.filePath("a.mov") + ", Keys: nope"},
          {kInsufficientName, "Source: " + sources.filePath("b.mov") + ", Keys: nope"}}},
        // A tiny volume: 10 bytes free for two files of 4096.
        {"not enough free space",
         out.path(),
         "{{sourcename}}",
         volume(10, true),
         {{kFreeSpace, "Destination: " + out.path()}}},
        {"a template naming a parent and a folder",
         out.path(),
         "x/../{{sourcename}}/",
         volume(10, true),
         {{kInvalidName, "Destination filename cannot contain '..'."},
          {kInvalidName, "Destination filename cannot end with backslash (/)."}}},
        {"a template with a colon and a missing folder",
         missing,
         "{{sourcename}}:1",
         std::nullopt,
         {{kInvalidName, "Destination filename cannot contain colons (:)."},
          {kCannotFind, "The destination folder (" + missing + ") is missing or is not writeable."}}},
        {"an empty template", out.path(), "", std::nullopt, {{kInvalidName, "Destination filename cannot be empty."}}},
        // The system reads a name up to a NUL: "a.mov<NUL>.mov" would open "a.mov", the source itself.
        {"a template with a NUL",
         out.path(),
         QStringLiteral("{{sourcename}}.mov") + QChar(u'\0'),
         std::nullopt,
         {{kInvalidName, "Destination filename cannot contain NUL characters."}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XQVanoBatchBuilder builder =
            builderFor({sourceClip(sourceFile(sources.path(), "a.mov"), {{"sourcename", "file", "a"}}),
                        sourceClip(sourceFile(sources.path(), "b.mov"), {{"sourcename", "file", "b"}})},
                       c.namingString, c.destination);
        // Rows without a volume keep the builder's own provider and so depend on the real
        // temporary folder.
        if (c.volume) builder.setFileSystemInfoProvider(*c.volume);
        // The result is true only when nothing at all was reported. A lone warning, as in the
        // free-space row, already makes it false.
        EXPECT_EQ(builder.testOutputFiles(), c.problems.empty());
        expectProblems(builder.errorList(), c.problems);
        // Folder and template problems concern no clip.
        EXPECT_TRUE(builder.errorList().empty() || !builder.errorList()[0].clipItem());
    }
}

TEST(BatchPreflight, ReadOnlyFolderOnDisk) {
    QTemporaryDir sources, out;
    // Read and enter, but not write. The folder still exists and can be listed, so the expected
    // problem is about writing and not about a missing folder.
    ASSERT_TRUE(QFile::setPermissions(out.path(), QFile::ReadOwner | QFile::ExeOwner));
    // Root passes access() whatever the mode bits say, so the test asks the system instead of
    // trusting setPermissions(). The answer has to be taken before the guard below can restore the
    // mode.
    const bool stillWriteable = access(QFile::encodeName(out.path()).constData(), W_OK) == 0;
    // Gives write permission back on every way out, including the skip and a failed assertion.
    // Being declared after out, the guard is destroyed before it, so the temporary folder is
    // writeable again by the time it is deleted.
    const auto restore =
        qScopeGuard([&] { QFile::setPermissions(out.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    // GTEST_SKIP returns from the test, which also runs the guard.
    if (stillWriteable)
        GTEST_SKIP() << "this user (root?) may write to a read-only folder; the provider cases cover it";

    XQVanoBatchBuilder builder = builderFor(
        {sourceClip(sourceFile(sources.path(), "a.mov"), {{"sourcename", "file", "a"}})}, "{{sourcename}}", out.path());
    // No provider is set here: the answer comes from the real folder, unlike the read-only row of
    // DestinationFolderProblems, which makes the volume up.
    EXPECT_FALSE(builder.testOutputFiles());
    expectProblems(builder.errorList(), {{kCannotWrite, "Destination: " + out.path()}});
}

// The same empty template gives one problem when a destination is set, as
// DestinationFolderProblems shows. Without a destination the naming scheme is reported as well,
// after the problem with the template itself.
TEST(BatchPreflight, EmptyTemplateWithoutDestination) {
    QTemporaryDir sources;
    XQVanoBatchBuilder builder = builderFor({sourceClip(sourceFile(sources.path(), "a.mov"))}, "");
    EXPECT_FALSE(builder.testOutputFiles());
    expectProblems(builder.errorList(),
                   {{kInvalidName, "Destination filename cannot be empty."},
                    {kEmptyScheme,
                     "The output naming scheme is currently empty. Please select an output naming scheme and try "
                     "again."}});
}

TEST(BatchPreflight, DuplicateAndExistingOutputs) {
    QTemporaryDir sources, out;
    // Two folders are needed because two sources of the same name cannot share one.
    ASSERT_TRUE(QDir(sources.path()).mkpath("day1") && QDir(sources.path()).mkpath("day2"));
    sourceFile(out.path(), "A.mov");  // left from an earlier batch
    // The first and second clips differ only in their folder. Both answer {{sourcename}} with "A"
    // and so both aim at A.mov in the destination, while the third makes B.mov and must stay out
    // of every problem.
    const auto first = sourceClip(sourceFile(sources.path(), "day1/A.mov"), {{"sourcename", "file", "A"}});
    const auto second = sourceClip(sourceFile(sources.path(), "day2/A.mov"), {{"sourcename", "file", "A"}});
    const auto other = sourceClip(sourceFile(sources.path(), "day2/B.mov"), {{"sourcename", "file", "B"}});
    XQVanoBatchBuilder builder = builderFor({first, second, other}, "{{sourcename}}", out.path());

    EXPECT_FALSE(builder.testOutputFiles());
    const QString output = "Destination: " + out.filePath("A.mov");
    const QString overwritten = QStringLiteral("⚠️Destination file will be overwritten.");
    // The clash is reported once, for the later clip that finds the name taken, and not for the
    // first one. The existing A.mov is then reported for both clips that would write it. That
    // gives three problems for two clips, with the clash ahead of the overwrites.
    expectProblems(builder.errorList(),
                   {{"⚠️Destination file has the same name and folder as other active conversions.", output},
                    {overwritten, output},
                    {overwritten, output}});
    // All three problems name the same output path, so only the attached clip tells them apart.
    EXPECT_TRUE(builder.errorList()[0].clipItem()->isEqual(*second));
    EXPECT_TRUE(builder.errorList()[1].clipItem()->isEqual(*first));
    EXPECT_TRUE(builder.errorList()[2].clipItem()->isEqual(*second));
    // Warnings only: the batch may still run.
    EXPECT_EQ(builder.arrayOfFileConverters().size(), 3u);
}

// OP-Atom output: the clip's files are its track files beside the output name, which itself is never written.
TEST(BatchPreflight, AnOPAtomClipsTrackFilesAreTheExistingOutputs) {
    const QString overwritten = QStringLiteral("⚠️Destination file will be overwritten.");
    const struct {
        const char* what;
        // Created in the destination before the check runs.
        QStringList existing;
        // The files that must each get an overwrite warning, in this order, with the picture ahead
        // of the sound. A match needs the output's base name, then ".V1" or ".A" and digits, then
        // ".mxf" and nothing else. "A.Ax.mxf" has no number, "A.A1 (partial).mxf" has text after
        // it, and "AB.V1.mxf" has another base name.
        QStringList named;
    } cases[] = {
        {"nothing there", {}, {}},
        {"the output name only, from another container", {"A.mxf"}, {}},
        {"the picture's file", {"A.V1.mxf"}, {"A.V1.mxf"}},
        {"sound files of any number", {"A.A1.mxf", "A.A12.mxf"}, {"A.A1.mxf", "A.A12.mxf"}},
        {"every file", {"A.V1.mxf", "A.A1.mxf", "A.A2.mxf"}, {"A.V1.mxf", "A.A1.mxf", "A.A2.mxf"}},
        {"names of other clips or files", {"A.A1 (partial).mxf", "A.Ax.mxf", "AB.V1.mxf", "B.A1.mxf"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir sources, out;
        for (const QString& name : c.existing) sourceFile(out.path(), name);
        const auto clip = sourceClip(sourceFile(sources.path(), "A.mov"), {{"sourcename", "file", "A"}});
        XQVanoBatchBuilder builder = builderFor({clip}, "{{sourcename}}", out.path());
        // This must be set before testOutputFiles(), since the output type decides which file
        // names are looked for. The row with only "A.mxf" expects no warning because of it.
        builder.batchSettings()->setOutputType(int32_t(XQVanoOutputType::opAtomMXF));
        EXPECT_EQ(builder.testOutputFiles(), c.named.isEmpty());
        std::vector<Expected> expected;
        for (const QString& name : c.named) expected.push_back({overwritten, "Destination: " + out.filePath(name)});
        expectProblems(builder.errorList(), expected);
    }
}

// The overlay texts ask for scene, reel and nope, plus TIMECODE, which is not reported as wanting
// for any clip. The three clips cover a key with two different answers, keys with no answer, and
// known keys with one answer.
TEST(BatchPreflight, OverlayTokensTheClipsCannotAnswer) {
    QTemporaryDir sources;
    // Two sources answer "reel" differently: A001 under the short key and A002 under a longer key
    // that ends in ".reel". That makes a conflict, not a missing key, so Reel is absent from this
    // clip's insufficient list.
    const auto conflicting =
        sourceClip(sourceFile(sources.path(), "a.mov"), {{"sourcename", "file", "a"},
                                                         {"reel", "tmcd", "A001"},
                                                         {"com.vuvezezovuzu.vellorin.reel", "mdta", "A002"},
                                                         {"scene", "mdta", "12"}});
    const auto bare = sourceClip(sourceFile(sources.path(), "b.mov"), {{"sourcename", "file", "b"}});
    const auto answered = sourceClip(sourceFile(sources.path(), "c.mov"),
                                     {{"sourcename", "file", "c"}, {"reel", "tmcd", "C"}, {"scene", "mdta", "3"}});
    XQVanoBatchBuilder builder = builderFor({conflicting, bare, answered}, "{{sourcename}}_out");
    // The reference leads to the builder's own settings, so the changes below reach the builder
    // without handing them over again.
    const XQVanoBatchSettingsPtr& settings = builder.batchSettings();
    // The image overlay has no tokenString and asks for nothing. The keys of the two text overlays
    // are gathered across both items, so a clip gets one list and not one problem per overlay.
    settings->setOverlayItems({QVariantMap{{"overlayType", "textOverlay"}, {"tokenString", "{{scene}} {{TIMECODE}}"}},
                               QVariantMap{{"overlayType", "imageOverlay"}},
                               QVariantMap{{"overlayType", "textOverlay"}, {"tokenString", "{{reel}}/{{nope}}"}}});

    // Overlays switched off are not looked at.
    EXPECT_TRUE(builder.testOutputFiles());

    settings->setEnableOverlayOptions(false);  // present is enough
    EXPECT_FALSE(builder.testOutputFiles());
    const QString conflict = QStringLiteral("⚠️Conflicting metadata keys in overlay text.");
    const QString insufficient = QStringLiteral("⚠️Insufficient metadata to complete overlay text.");
    // Problems go clip by clip, with a clip's conflict before its missing keys. For b.mov the list
    // is "Scene,Reel,nope": the order of the tokens across both texts, known keys under their
    // display names and an unknown one as it was typed. "nope" is missing from all three clips, so
    // even c.mov, which has a scene and one reel, is listed.
    expectProblems(builder.errorList(),
                   {{conflict, "Source: " + sources.filePath("a.mov") + ", Keys: Reel"},
                    {insufficient, "Source: " + sources.filePath("a.mov") + ", Keys: nope"},
                    {insufficient, "Source: " + sources.filePath("b.mov") + ", Keys: Scene,Reel,nope"},
                    {insufficient, "Source: " + sources.filePath("c.mov") + ", Keys: nope"}});
    EXPECT_TRUE(builder.errorList()[0].clipItem()->isEqual(*conflicting));
    EXPECT_TRUE(builder.errorList()[2].clipItem()->isEqual(*bare));
}

TEST(BatchPreflight, UnloadableClipsAreLeftOut) {
    QTemporaryDir sources;
    // Makes a clip whose file exists but whose clip item carries an error of the given domain, or
    // none for an empty domain. The error is set by hand, so the file's content plays no part in
    // it. The name has no extension; the ".mov" in the output c_out.mov comes from the builder.
    const auto clipFailing = [&](const char* name, const QString& domain) {
        auto clip = sourceClip(sourceFile(sources.path(), name), {{"sourcename", "file", name}});
        if (!domain.isEmpty()) clip->clipitem()->setError(Platform::makeError(domain, 1, "unreadable"));
        return clip;
    };
    const auto fine = clipFailing("a", QString());
    // The domain decides the outcome, since both errors share the same code and text: a fatal one
    // drops the clip, while a warning leaves it in the batch.
    const auto broken = clipFailing("b", kXQVanoClipFatal);
    const auto warned = clipFailing("c", kXQVanoClipWarning);
    XQVanoBatchBuilder builder = builderFor({fine, broken, warned}, "{{sourcename}}_out");

    EXPECT_FALSE(builder.testOutputFiles());
    expectProblems(builder.errorList(), {{"⚠️Source file could not be loaded and will be ignored.",
                                          "Source: " + sources.filePath("b")}});
    EXPECT_TRUE(builder.errorList()[0].clipItem()->isEqual(*broken));
    // testOutputFiles() changes the builder: the broken clip is taken out of its source list,
    // which goes from three to two and keeps its order.
    ASSERT_EQ(builder.sourceClips().size(), 2u);
    EXPECT_EQ(builder.sourceClips()[0], fine);
    EXPECT_EQ(builder.sourceClips()[1], warned);
    const auto converters = builder.arrayOfFileConverters();
    // The converters follow the shortened list, so index 1 is now the clip "c" and not the broken
    // "b".
    ASSERT_EQ(converters.size(), 2u);
    EXPECT_EQ(converters[1]->destinationURL(), QUrl::fromLocalFile(sources.filePath("c_out.mov")));
}

// A clip opened fine whose file was moved or deleted since (or, for a spanned clip, one of its files) is warned of
// as a clip that could not be loaded and gets no converter; the others go on.
TEST(BatchPreflight, AClipWhoseFileVanishedIsWarnedOfAndLeftOut) {
    QTemporaryDir sources, out;
    const auto fine = sourceClip(sourceFile(sources.path(), "a.mov"), {{"sourcename", "file", "a"}});
    const auto vanished = sourceClip(sourceFile(sources.path(), "b.mov"), {{"sourcename", "file", "b"}});
    // One clip made of two files, c1.mov and c2.mov.
    auto timeline = std::make_shared<XQVKTimelineClipItem>();
    for (const char* name : {"c1.mov", "c2.mov"})
        timeline->addSourceClipToTimeline(
            XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(sourceFile(sources.path(), name))));
    // The clip goes by its first file's path, and the timeline then replaces its clip item. That
    // is why the warning further down names c1.mov although c2.mov is the file removed.
    const auto spanned = sourceClip(sources.filePath("c1.mov"), {{"sourcename", "file", "c"}});
    spanned->setClipitem(timeline);
    // Marks the clips as already opened, so the case is about files that disappear after loading
    // and not about clips that never loaded.
    for (const auto& clip : {fine, vanished, spanned}) clip->setClipLoaded(true);
    XQVanoBatchBuilder builder = builderFor({fine, vanished, spanned}, "{{sourcename}}_out", out.path());
    // A first run with all files in place has to pass. The problems of the second run can then
    // only come from the two removals.
    ASSERT_TRUE(builder.testOutputFiles());
    ASSERT_TRUE(QFile::remove(sources.filePath("b.mov")) && QFile::remove(sources.filePath("c2.mov")));

    // The same builder is asked again: the files are looked up on each run and not remembered from
    // the first.
    EXPECT_FALSE(builder.testOutputFiles());
    const QString ignored = QStringLiteral("⚠️Source file could not be loaded and will be ignored.");
    expectProblems(builder.errorList(), {{ignored, "Source: " + sources.filePath("b.mov")},
                                         {ignored, "Source: " + sources.filePath("c1.mov")}});
    EXPECT_FALSE(builder.errorList()[0].isFatal());
    const auto converters = builder.arrayOfFileConverters();
    // Three clips went in and one converter comes out. The spanned clip is dropped whole even
    // though its first file is still there.
    ASSERT_EQ(converters.size(), 1u);
    EXPECT_EQ(converters[0]->destinationURL(), QUrl::fromLocalFile(QDir(out.path()).filePath("a_out.mov")));
}

TEST(BatchPreflight, NamesThatMakeNoFileStopTheBatchAndGetNoConverter) {
    QTemporaryDir sources, out;
    // The template "{{reel}}" has no dots of its own and passes the template check. The ".."
    // appears only once this clip's reel is filled in, so the name made for each clip has to be
    // checked as well.
    const auto dots = sourceClip(sourceFile(sources.path(), "a.mov"), {{"reel", "tmcd", ".."}});
    const auto fine = sourceClip(sourceFile(sources.path(), "b.mov"), {{"reel", "tmcd", "B001"}});
    XQVanoBatchBuilder builder = builderFor({dots, fine}, "{{reel}}", out.path());

    EXPECT_FALSE(builder.testOutputFiles());
    expectProblems(builder.errorList(), {{kInvalidName, "The destination filename \"..\" made for " +
                                                            sources.filePath("a.mov") + " is not a valid filename."}});
    // Asked for directly, although the fatal problem would stop the batch. The converter list must
    // leave out the impossible name by itself and still hold the clip that yields B001.mov.
    const auto converters = builder.arrayOfFileConverters();
    ASSERT_EQ(converters.size(), 1u);
    EXPECT_TRUE(converters[0]->sourceClip()->isEqual(*fine));
    EXPECT_EQ(converters[0]->destinationURL(), QUrl::fromLocalFile(out.filePath("B001.mov")));
}

TEST(BatchPreflight, SourceFoldersAreCheckedWithoutDestination) {
    QTemporaryDir sources;
    // The clips sit in two folders, so without a destination there are two output folders to
    // check.
    ASSERT_TRUE(QDir(sources.path()).mkpath("one") && QDir(sources.path()).mkpath("two"));
    XQVanoBatchBuilder builder =
        builderFor({sourceClip(sourceFile(sources.path(), "one/a.mov"), {{"sourcename", "file", "a"}}),
                    sourceClip(sourceFile(sources.path(), "two/b.mov"), {{"sourcename", "file", "b"}})},
                   "{{sourcename}}_out");
    // Neither folder may be written to.
    builder.setFileSystemInfoProvider([](const QString& path) -> std::optional<XQVanoFileSystemInfo> {
        // Only real folders get an answer; any other path is reported as having no volume facts.
        // The builder therefore has to ask about the folder, not about the source or output file
        // in it.
        if (!QFileInfo(path).isDir()) return std::nullopt;
        // Plenty of free space, so that the missing write permission is the only thing left to
        // report.
        return XQVanoFileSystemInfo{1 << 30, false, QString()};
    });

    EXPECT_FALSE(builder.testOutputFiles());
    // One problem per source folder, in the order of the clips.
    expectProblems(builder.errorList(), {{kCannotWrite, "Destination: " + sources.filePath("one")},
                                         {kCannotWrite, "Destination: " + sources.filePath("two")}});
    // The problem carries the folder itself as its destination, without an output file name.
    EXPECT_EQ(builder.errorList()[0].destination(), QUrl::fromLocalFile(sources.filePath("one")));
}

// One clip with an unsuitable size and rate is checked under three codecs. AVdn draws both
// warnings, AVdh only the one about the framerate, and apcn neither, so the size rule must stay
// tied to the first.
TEST(BatchPreflight, DNxChecksFollowTheCodecFamily) {
    const QString dnxhd = QStringLiteral("⚠️DNxHD only supports HD framesizes and standard framerates.");
    const QString dnx =
        QStringLiteral("⚠️DNxHD/HR only supports standard framerates (try adding a frame retiming).");
    const struct {
        FourCharCode codec;
        std::vector<QString> headings;
    } cases[] = {{XQVKFourCC("AVdn"), {dnxhd, dnx}}, {XQVKFourCC("AVdh"), {dnx}}, {XQVKFourCC("apcn"), {}}};
    QTemporaryDir sources;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        auto clip = sourceClip(sourceFile(sources.path(), "a.mov"), {{"sourcename", "file", "a"}});
        clip->setDisplaySize(QSizeF(1000, 700));  // neither an HD size nor a standard rate
        XQVanoBatchBuilder builder = builderFor({clip}, "{{sourcename}}_out");
        builder.batchSettings()->setVideocodec(c.codec);
        // The result is not looked at here, because the list compared below already tells whether
        // anything was found.
        builder.testOutputFiles();
        std::vector<Expected> expected;
        for (const QString& heading : c.headings)
            expected.push_back({heading, "This file may fail to convert: " + sources.filePath("a.mov")});
        expectProblems(builder.errorList(), expected);
    }
}

// Whether the audio fits depends on the container, the codec and the bit depth together. The same
// 32-bit PCM is refused in MXF and accepted in QuickTime, for instance, while 24-bit PCM passes in
// OP-Atom and fails in MPEG-4.
TEST(BatchPreflight, AudioTheContainerCannotHoldStopsTheBatch) {
    const QString heading = QStringLiteral("❗️Audio format not supported by the output container.");
    const struct {
        const char* what;
        // As the rows use it, 0 is QuickTime, 1 MXF, 2 OP-Atom and 3 MPEG-4.
        int32_t outputType;
        // 0 stands for passthrough. It is judged by what would be written: copied audio passes in
        // QuickTime at 8 bits, but where passthrough ends up as PCM the PCM rules apply.
        qint64 audiocodec;
        int bitDepth;
        bool refused;
        // Left at 0 by the rows that do not retime. The last row sets it, which turns copied audio
        // into written PCM, so its 20 bits are refused although 8-bit passthrough without retiming
        // is accepted.
        qint64 framerate = 0;
    } cases[] = {
        {"PCM in MPEG-4", 3, XQVKFourCC("lpcm"), 24, true},
        {"passthrough in MPEG-4 (written as PCM)", 3, 0, 24, true},
        {"AAC in MPEG-4", 3, XQVKFourCC("aac "), 24, false},
        {"no audio in MPEG-4", 3, XQVKFourCC("none"), 24, false},
        {"AAC in MXF", 1, XQVKFourCC("aac "), 24, true},
        {"AAC mixdown in OP-Atom", 2, XQVKFourCC("aacm"), 24, true},
        {"32-bit PCM in MXF", 1, XQVKFourCC("lpcm"), 32, true},
        {"16-bit PCM in MXF", 1, XQVKFourCC("lpcm"), 16, false},
        {"24-bit PCM in OP-Atom", 2, XQVKFourCC("lpcm"), 24, false},
        {"32-bit PCM in QuickTime", 0, XQVKFourCC("lpcm"), 32, false},
        {"8-bit PCM in QuickTime", 0, XQVKFourCC("lpcm"), 8, true},
        {"20-bit PCM in QuickTime", 0, XQVKFourCC("lpcm"), 20, true},
        {"8-bit passthrough in QuickTime (copied)", 0, 0, 8, false},
        {"20-bit passthrough in QuickTime, retimed (written as PCM)", 0, 0, 20, true, XQVKFourCC("f24p")},
    };
    QTemporaryDir sources;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The bit depth is a user default and not a batch setting, so it has to be in place before
        // testOutputFiles() runs and stay until the end of this pass.
        TestSupport::ScopedUserDefault depth(QStringLiteral("audioBitDepth"), c.bitDepth);
        auto clip = sourceClip(sourceFile(sources.path(), "a.mov"), {{"sourcename", "file", "a"}});
        XQVanoBatchBuilder builder = builderFor({clip}, "{{sourcename}}_out");
        builder.batchSettings()->setOutputType(c.outputType);
        builder.batchSettings()->setAudiocodec(c.audiocodec);
        builder.batchSettings()->setFramerate(c.framerate);
        EXPECT_EQ(builder.testOutputFiles(), !c.refused);
        const XQVanoOutputFileErrors problems = builder.errorList();
        // Looks for the audio heading anywhere in the list instead of comparing the whole list.
        // For accepted rows the result of testOutputFiles() above already demands that nothing at
        // all was reported.
        const bool found = std::any_of(problems.begin(), problems.end(), [&](const XQVanoOutputFileError& problem) {
            return problem.errorDomain() == heading && problem.isFatal() && !problem.errorDescription().isEmpty();
        });
        EXPECT_EQ(found, c.refused);
    }
}

// Unlike most tests here this one uses generated clips, because the answers depend on the source's
// real codec and channels. Each row expects either no problem or exactly one fatal one, and an
// output folder that is still empty.
TEST(BatchPreflight, SourcesAndSettingsTheOutputCannotTakeStopTheBatchBeforeAnyFileExists) {
    const QString copiedIntoMXF = QStringLiteral("❗️H.264 or HEVC video cannot be copied into MXF.");
    const QString tooManyAAC = QStringLiteral("❗️Too many audio channels for AAC.");
    const QString unreadableLUT = QStringLiteral("❗️The LUT cannot be read.");
    const QString unreadableImage = QStringLiteral("❗️The overlay image cannot be read.");
    // Image overlays read from a path that is no picture: missing, a folder, a FIFO (which would hold the
    // conversion), a file that is no image.
    QTemporaryDir images;
    const QString fifo = images.filePath(QStringLiteral("pipe.png"));
    // Opening a FIFO for reading waits until somebody opens it for writing, and nobody does here.
    // A check that simply opened the path would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString notAnImage = images.filePath(QStringLiteral("notes.png"));
    {
        // The inner scope closes the file, so its text is on disk before the check reads it.
        QFile file(notAnImage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("not a picture\n") > 0);
    }
    // Returns a function to be run later on a row's settings, so the path is captured by value.
    const auto imageOverlay = [](const QString& path) {
        return [path](XQVanoBatchSettings& settings) {
            settings.setEnableOverlayOptions(true);
            settings.setOverlayItems({QVariantMap{{QStringLiteral("overlayType"), QStringLiteral("imageOverlay")},
                                                  {QStringLiteral("imagePath"), path}}});
        };
    };
    TestSupport::ClipSpec h264;
    h264.width = 64;
    h264.height = 36;
    h264.frames = 5;
    // The other specs start as copies of h264, so each differs only in the property its rows are
    // about.
    TestSupport::ClipSpec hevc = h264;
    hevc.videoCodec = QStringLiteral("libx265");
    hevc.extraArgs = {QStringLiteral("-tag:v"), QStringLiteral("hvc1")};
    TestSupport::ClipSpec prores = h264;
    prores.videoCodec = QStringLiteral("prores");
    // Two tracks of five channels: ten in one AAC track.
    TestSupport::ClipSpec tenChannels = h264;
    // Five channels in each of two tracks. Neither track is too wide alone; only the merged ten
    // are.
    tenChannels.audioChannels = 5;
    tenChannels.audioTracks = 2;
    const auto copyInto = [](int32_t type) {
        return [type](XQVanoBatchSettings& settings) {
            settings.setOutputType(type);
            // A video codec of 0 copies the source's video. The audio is set to PCM, so that only
            // the video copy decides the row.
            settings.setVideocodec(0);
            settings.setAudiocodec(XQVKFourCC("lpcm"));
        };
    };
    const auto aac = [](const std::function<void(XQVanoBatchSettings&)>& more) {
        return [more](XQVanoBatchSettings& settings) {
            settings.setOutputType(3);
            settings.setVideocodec(XQVKFourCC("avc1"));
            settings.setAudiocodec(XQVKFourCC("aac "));
            // Runs last, so a row can add to or override the AAC settings made above.
            more(settings);
        };
    };
    const auto nothingMore = [](XQVanoBatchSettings&) {};
    const struct {
        const char* what;
        TestSupport::ClipSpec source;
        std::function<void(XQVanoBatchSettings&)> configure;
        QString refusal;  // empty when the batch may run
        // By default the tracks are merged into one, 5 + 5 = 10 channels, which AAC refuses. With
        // consolidation disabled each track stays at five, and the same source and settings are
        // accepted.
        bool disableConsolidation = false;
    } cases[] = {
        {"H.264 copied into MXF", h264, copyInto(1), copiedIntoMXF},
        {"HEVC copied into MXF", hevc, copyInto(1), copiedIntoMXF},
        {"ProRes copied into MXF", prores, copyInto(1), {}},
        {"H.264 copied into QuickTime", h264, copyInto(0), {}},
        {"H.264 converted into MXF",
         h264,
         [](XQVanoBatchSettings& settings) {
             // The source is the same H.264 clip that may not be copied. With a video codec chosen
             // it is converted, so the refusal does not apply.
             settings.setOutputType(1);
             settings.setVideocodec(XQVKFourCC("AVdh"));
             settings.setAudiocodec(XQVKFourCC("lpcm"));
         },
         {}},
        {"ten channels in one AAC track", tenChannels, aac(nothingMore), tooManyAAC},
        {"ten channels in the multichannel AAC mode (sixteen)",
         tenChannels,
         aac([](XQVanoBatchSettings& settings) { settings.setEnableIconikMultichannelAACMode(true); }),
         {}},
        {"the first eight of ten channels",
         tenChannels,
         aac([](XQVanoBatchSettings& settings) {
             settings.setEnablePreserveFirstAudioTracks(true);
             // Ten channels are cut to eight before the limit is applied, so the source's own
             // count must not be the one that is judged.
             settings.setPreserveFirstAudioTracksCount(8);
         }),
         {}},
        // How many channels stay is known only once their sound is read.
        {"ten channels with silent ones left out",
         tenChannels,
         aac([](XQVanoBatchSettings& settings) { settings.setEnableStripEmptyAudio(true); }),
         {}},
        {"five channels in each of two AAC tracks", tenChannels, aac(nothingMore), {}, true},
        {"an AAC mixdown of ten channels",
         tenChannels,
         [](XQVanoBatchSettings& settings) {
             settings.setOutputType(3);
             settings.setVideocodec(XQVKFourCC("avc1"));
             settings.setAudiocodec(XQVKFourCC("aacm"));
         },
         {}},
        {"a LUT that could not be read", h264,
         [](XQVanoBatchSettings& settings) { settings.setLutURL(QUrl::fromLocalFile("/nowhere/look.cube")); },
         unreadableLUT},
        {"an overlay image that is missing", h264, imageOverlay(images.filePath(QStringLiteral("gone.png"))),
         unreadableImage},
        {"an overlay image that is a folder", h264, imageOverlay(images.path()), unreadableImage},
        {"an overlay image that is a FIFO", h264, imageOverlay(fifo), unreadableImage},
        {"an overlay image that is not an image", h264, imageOverlay(notAnImage), unreadableImage},
        // The stored picture wins over the path, as the engine reads it: a keyed archive is never drawn.
        {"an overlay's stored picture that is a keyed archive", h264,
         [&](XQVanoBatchSettings& settings) {
             imageOverlay(notAnImage)(settings);
             // toMap() returns a copy, so the edited overlay has to be put back as the whole list.
             QVariantMap overlay = settings.overlayItems().at(0).toMap();
             overlay.insert(QStringLiteral("image"), QByteArray("bplist00\xd4\x01\x02").toBase64());
             overlay.insert(QStringLiteral("imagePath"), QString());
             settings.setOverlayItems({overlay});
         },
         unreadableImage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Read as a user default like the bit depth, so it is set for each row before the check
        // and lasts for that pass only.
        TestSupport::ScopedUserDefault consolidation(QStringLiteral("disableAudioConsolidation"),
                                                     c.disableConsolidation);
        const QString source = TestSupport::makeClip(c.source);
        ASSERT_FALSE(source.isEmpty());
        // A new folder for each row, so the emptiness check at the end speaks for this row alone.
        QTemporaryDir out;
        XQVanoBatchBuilder builder =
            builderFor({PipelineTests::loadedSourceClip(source)}, "{{sourcename}}", out.path());
        // Works on the builder's own settings, after builderFor() has set the template and the
        // destination.
        c.configure(*builder.batchSettings());
        EXPECT_EQ(builder.testOutputFiles(), c.refusal.isEmpty());
        const XQVanoOutputFileErrors problems = builder.errorList();
        if (c.refusal.isEmpty()) {
            // The message after << is built only when the expectation fails, that is when there is
            // at least one problem, so front() is not called on an empty list.
            EXPECT_TRUE(problems.empty()) << problems.front().errorDomain().toStdString();
        } else {
            // Asserted, not just expected, because the lines below read the first element. It also
            // keeps a refusal from dragging other problems along.
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_EQ(problems[0].errorDomain(), c.refusal);
            EXPECT_TRUE(problems[0].isFatal());
            // The placeholder for the source must have been filled in before the text reaches the
            // user.
            EXPECT_FALSE(problems[0].errorDescription().contains("%source"));
        }
        EXPECT_TRUE(QDir(out.path()).isEmpty()) << "the pre-flight writes nothing";
    }
}
