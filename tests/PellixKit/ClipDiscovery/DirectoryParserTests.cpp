/*
 * Exercises the factory that runs clip parsers over folder trees: its option bits, the order of
 * its registry, how inputs are grouped into trees, and how parsers affect one another. Tests of
 * the factory's own rules pass in a list of small fake parsers, one that records what it is given
 * and one that throws. The others run the built-in parsers, mostly over a CardTree on disk, and
 * compare clips as lines of text. Report order is part of the expected result except where a test
 * sorts first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "CardTree.h"
#include "PellixKit/ClipDiscovery/DirectoryParsers.h"

using namespace PellixKit;
using namespace ClipDiscoveryTest;
using Options = DirectoryParserOptions;
using Lines = std::vector<std::string>;

namespace {

// Reports every .mov file of the tree and claims any clip whose name is in its claim list.
class RecordingParser : public DirectoryParser {
public:
    // With no claims the parser blocks nothing and only reports.
    explicit RecordingParser(QStringList claims = {}) : claims_(std::move(claims)) {}
    QStringList supportedFileExtensions() const override { return {"mov"}; }
    void parseRepresentation(const DirectoryParsingContext& ctx) const override {
        // Noted before any filtering, so a tree shows up in roots even if it yields no clip.
        roots.push_back(ctx.fileRepresentation().fileURL().path().toStdString());
        const auto reps = filterFileRepsForContextExclusions(
            ctx.fileRepresentation().flatFilter([](const FileRepresentation& r) { return r.extension() == "mov"; }),
            ctx);
        for (const auto& rep : reps) reportClipItem(ClipItem::MOVClipItem(rep.name(), rep.fileURL()), ctx);
    }
    // Goes by the clip's name alone; neither its path nor the parser that found it plays a part.
    bool blockEmittingOfClipItemFromOtherParsers(const ClipItem& clip, const DirectoryParsingContext&) const override {
        return claims_.contains(clip.clipName());
    }
    // Mutable because parsing is a const call. It grows with every tree, so a test that compares
    // it needs a fresh parser for each case.
    mutable std::vector<std::string> roots;

private:
    QStringList claims_;
};

// Finds no clips; each time it is given a tree it runs the fault, which is expected to throw.
class ThrowingParser : public DirectoryParser {
public:
    // The text "broken" is what the blocking test looks for in the error output.
    explicit ThrowingParser(std::function<void()> fault = [] { throw std::runtime_error("broken"); })
        : fault_(std::move(fault)) {}
    QStringList supportedFileExtensions() const override { return {}; }
    void parseRepresentation(const DirectoryParsingContext&) const override { fault_(); }

private:
    std::function<void()> fault_;
};

// The paths are only wrapped, so tests can name volumes that are not on the machine.
std::vector<FileRepresentation> wrapped(std::initializer_list<const char*> paths) {
    std::vector<FileRepresentation> reps;
    for (const char* path : paths) reps.push_back(FileRepresentation::wrapFileURL(QUrl::fromLocalFile(path)));
    return reps;
}

}  // namespace

TEST(DirectoryParserOptions, BitsAndSetOperations) {
    EXPECT_EQ(Options::combineSpans.rawValue(), 1);
    EXPECT_EQ(Options::combineAudioVideoMetadataSidecars.rawValue(), 2);
    EXPECT_EQ(Options::allowPartialSpans.rawValue(), 4);
    EXPECT_EQ(Options::attachProxies.rawValue(), 8);
    EXPECT_EQ(Options::ignoreHiddenFiles.rawValue(), 16);
    EXPECT_EQ(Options::ignoreAliases.rawValue(), 32);
    EXPECT_EQ(Options::all.rawValue(), 63);
    EXPECT_EQ(Options::none.rawValue(), 0);
    Options options = Options::combineSpans | Options::attachProxies;
    EXPECT_TRUE(options.contains(Options::attachProxies));
    EXPECT_FALSE(options.contains(Options::ignoreAliases));
    options.remove(Options::combineSpans);
    options.insert(Options::ignoreAliases);
    // 1 | 8 is 9; removing 1 leaves 8, and inserting 32 gives 40.
    EXPECT_EQ(options.rawValue(), 40);
    EXPECT_EQ((options & Options::attachProxies), Options::attachProxies);
    EXPECT_TRUE(Options::all.contains(options));
}

TEST(DirectoryParsersFactory, RegistryExtensions) {
    // Order and repeats both count: the list is not reduced to unique entries, so "wav" appears
    // three times.
    EXPECT_EQ(DirectoryParsersFactory::allSupportedFileExtensions(),
              QStringList({"mov", "mp4", "m4v",  "r3d", "crm", "braw", "cine", "arx", "wav", "ari",  "wav",
                           "mxf", "mts", "m2ts", "m2t", "dv",  "wav",  "bwf",  "ac3", "aac", "aiff", "nev"}));
    EXPECT_EQ(DirectoryParsersFactory::all().size(), 13u);
}

// Each input stands for its top-level folder, and inputs sharing one are parsed as a single tree.
// Files on /Volumes/A and /Volumes/B therefore give one root, "/Volumes/", while /home and
// /Volumes give two. A file directly under "/" has no such folder and stays its own root, and no
// inputs means no parser call.
TEST(DirectoryParsersFactory, InputsAreGrownToTheirTopFolderAndMerged) {
    struct Case {
        std::vector<FileRepresentation> inputs;
        Lines roots;
        Lines clips;  // name and path, in the order reported
    } cases[] = {
        {{}, {}, {}},
        {wrapped({"/Volumes/CARD/DCIM/A.MOV", "/Volumes/CARD/DCIM/B.MOV"}),
         {"/Volumes/"},
         {"A /Volumes/CARD/DCIM/A.MOV", "B /Volumes/CARD/DCIM/B.MOV"}},
        {wrapped({"/Volumes/A/x.mov", "/Volumes/B/y.mov"}),
         {"/Volumes/"},
         {"x /Volumes/A/x.mov", "y /Volumes/B/y.mov"}},
        {wrapped({"/home/u/a.mov", "/Volumes/C/b.mov"}),
         {"/home/", "/Volumes/"},
         {"a /home/u/a.mov", "b /Volumes/C/b.mov"}},
        {wrapped({"/a.mov"}), {"/a.mov"}, {"a /a.mov"}},
    };
    for (const Case& c : cases) {
        // New for each case, so that roots starts out empty.
        auto parser = std::make_shared<RecordingParser>();
        Lines clips;
        DirectoryParsersFactory::parseRepresentations(
            c.inputs, Options::all,
            [&](const ClipItem& clip) {
                clips.push_back(clip.clipName().toStdString() + " " + clip.primaryURL()->path().toStdString());
            },
            {parser});
        EXPECT_EQ(parser->roots, c.roots);
        EXPECT_EQ(clips, c.clips);
    }
}

// Both recording parsers report A and proxy, and only the last one claims "proxy". With
// attachProxies set the claim removes that name from both, the claimant's own clip included, which
// leaves two A. Without the bit claims have no effect and all four clips come through.
TEST(DirectoryParsersFactory, BlockingRuleNeedsAttachProxies) {
    CardTree card;
    card.files({"A.mov", "proxy.mov"});
    const DirectoryParserList parsers{std::make_shared<RecordingParser>(), std::make_shared<ThrowingParser>(),
                                      std::make_shared<RecordingParser>(QStringList{"proxy"})};
    for (Options options : {Options::none, Options::attachProxies, Options::all}) {
        // The parser's failure is written to stderr. Each capture must be ended before the next
        // begins, hence the pair inside the loop.
        testing::internal::CaptureStderr();
        QStringList names;
        DirectoryParsersFactory::parseRepresentations(
            {FileRepresentation::wrapFileURL(card.folderURL())}, options,
            [&](const ClipItem& clip) { names << clip.clipName(); }, parsers);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("broken"), std::string::npos);  // a failing parser costs only its own clips
        // Sorted, because this test is about which clips survive and not about their order.
        names.sort();
        if (options.contains(Options::attachProxies)) {
            EXPECT_EQ(names, QStringList({"A", "A"})) << options.rawValue();
        } else {
            EXPECT_EQ(names, QStringList({"A", "A", "proxy", "proxy"})) << options.rawValue();
        }
    }
}

// Whatever a parser throws, even out of memory or something that is no exception class, the clips of the
// parsers before and after it are still found.
TEST(DirectoryParsersFactory, AParserThatThrowsAnythingCostsOnlyItsOwnClips) {
    CardTree card;
    card.files({"A.mov"});
    // The thrown int has no exception class, so only a catch-all handler can stop it.
    const std::vector<std::pair<const char*, std::function<void()>>> faults{
        {"runtime error", [] { throw std::runtime_error("broken"); }},
        {"out of memory", [] { throw std::bad_alloc(); }},
        {"not an exception", [] { throw 42; }},
    };
    for (const auto& [what, fault] : faults) {
        // The throwing parser stands in the middle: a lost clip from either neighbour would leave
        // fewer than two A.
        const DirectoryParserList parsers{std::make_shared<RecordingParser>(), std::make_shared<ThrowingParser>(fault),
                                          std::make_shared<RecordingParser>()};
        testing::internal::CaptureStderr();
        QStringList names;
        DirectoryParsersFactory::parseRepresentations(
            {FileRepresentation::wrapFileURL(card.folderURL())}, Options::none,
            [&](const ClipItem& clip) { names << clip.clipName(); }, parsers);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(names, QStringList({"A", "A"})) << what;
        EXPECT_NE(err.find("Clip discovery skipped a parser after an error"), std::string::npos) << what;
    }
}

// Every bit, through the real parsers, on one card that each bit affects.
TEST(DirectoryParsersFactory, OptionBitsChangeTheResultAsDocumented) {
    // The GOPRO pair is for combineSpans, the .mov beside the R3D for attachProxies, the "._" file
    // for ignoreHiddenFiles and the link below for ignoreAliases.
    CardTree card;
    card.files({"GOPRO/GOPR0001.MP4", "GOPRO/GP010001.MP4", "RED/A001_C002_0101XY_001.R3D",
                "RED/A001_C002_0101XY_001.mov", "BRAW/A001.braw", "BRAW/._A001.braw"});
    card.link("BRAW/linked.braw", card.path("BRAW/A001.braw"));
    // Sorted so that a clip that vanishes or is replaced does not shift the comparison.
    const auto sorted = [&](Options options) {
        Lines lines = card.found(options);
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    // The baseline with no bit set: seven clips, one for each file and the link. The other
    // expectations are derived from it.
    const Lines everything = sorted(Options::none);
    EXPECT_EQ(everything,
              (Lines{"braw ._A001: BRAW/._A001.braw", "braw A001: BRAW/A001.braw", "braw linked: BRAW/linked.braw",
                     "mov A001_C002_0101XY_001: RED/A001_C002_0101XY_001.mov", "mov GOPR0001: GOPRO/GOPR0001.MP4",
                     "mov GP010001: GOPRO/GP010001.MP4", "r3d A001_C002_0101XY: RED/A001_C002_0101XY_001.R3D"}));
    // Bits 2 and 4 are defined but no parser acts on them.
    EXPECT_EQ(sorted(Options::combineAudioVideoMetadataSidecars | Options::allowPartialSpans), everything);

    // Builds an expected result as the baseline minus some lines plus others, so each check below
    // states only what its bit changes. A line in gone that is not in the baseline is passed over
    // silently, so the texts must match exactly.
    const auto without = [&](const std::vector<std::string>& gone, const std::vector<std::string>& added = {}) {
        Lines lines;
        for (const auto& line : everything) {
            if (std::find(gone.begin(), gone.end(), line) == gone.end()) lines.push_back(line);
        }
        lines.insert(lines.end(), added.begin(), added.end());
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    // The two chapters disappear as single clips and return as members of one timeline, named
    // after the first.
    EXPECT_EQ(sorted(Options::combineSpans),
              without({"mov GOPR0001: GOPRO/GOPR0001.MP4", "mov GP010001: GOPRO/GP010001.MP4"},
                      {"timeline GOPR0001: [mov GOPR0001: GOPRO/GOPR0001.MP4; mov GP010001: GOPRO/GP010001.MP4]"}));
    // The .mov named like the R3D file is no longer a clip of its own.
    EXPECT_EQ(sorted(Options::attachProxies), without({"mov A001_C002_0101XY_001: RED/A001_C002_0101XY_001.mov"}));
    EXPECT_EQ(sorted(Options::ignoreHiddenFiles), without({"braw ._A001: BRAW/._A001.braw"}));
    EXPECT_EQ(sorted(Options::ignoreAliases), without({"braw linked: BRAW/linked.braw"}));
}

// The folder names put Z first on disk, yet both movie clips lead because their parser is
// registered first, followed by r3d and braw. Clips of one parser keep the order of the tree, A
// before B.
TEST(DirectoryParsersFactory, ClipsFollowRegistryOrderWithinATree) {
    CardTree card;
    card.files({"a/Z.r3d", "b/A.mov", "c/M.braw", "d/B.mp4"});
    EXPECT_EQ(card.found(Options::all),
              (Lines{"mov A: b/A.mov", "mov B: d/B.mp4", "r3d Z: a/Z.r3d", "braw M: c/M.braw"}));
}

TEST(DirectoryParsersFactory, OneTreeAsGivenHasNoParentChain) {
    CardTree card;
    card.files({"DCIM/A.MOV"});
    std::vector<ClipItem> clips;
    // This entry point takes one tree as it stands instead of growing it to its top folder, and
    // the built-in parsers must still find the clip when they see only DCIM.
    DirectoryParsersFactory::parseRepresentation(FileRepresentation::wrapFileURL(card.folderURL("DCIM")), Options::all,
                                                 [&](const ClipItem& clip) { clips.push_back(clip); });
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].clipName(), QStringLiteral("A"));
}
