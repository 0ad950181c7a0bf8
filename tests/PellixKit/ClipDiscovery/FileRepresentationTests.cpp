/*
 * Checks the tree of files and folders that clip discovery works on: what a node derives from its
 * address, and how trees are listed from disk, climbed, merged, searched and stored as JSON. Some
 * trees are built in memory by the helpers below from made-up paths, others are real folders that
 * CardTree lays out and wrapFileURL lists. Nodes that are to be merged are first climbed with
 * parentRep to their top-level folder, since unionReps joins equal addresses level by level.
 * Equality compares addresses alone, so flags and children are checked one by one or through the
 * encoded form.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "CardTree.h"
#include "PellixKit/ClipDiscovery/FileRepresentation.h"

using namespace PellixKit;
using ClipDiscoveryTest::CardTree;

namespace {

// The hidden flag is left unset, so it comes from the name. The path need not exist on disk.
FileRepresentation fileNode(const QString& path) {
    return FileRepresentation(QUrl::fromLocalFile(path), false, std::nullopt, false, {});
}
// Callers end the path with "/", the form that folder addresses have in a listing. Children are
// taken as given, so a test can hold entries that a real listing would not produce.
FileRepresentation folderNode(const QString& path, std::vector<FileRepresentation> children, bool isAlias = false) {
    return FileRepresentation(QUrl::fromLocalFile(path), true, std::nullopt, isAlias, std::move(children));
}

// Keeps the order of the nodes, so a comparison with a list checks order as well as content.
// Folders show up with their trailing "/".
std::vector<std::string> paths(const std::vector<FileRepresentation>& reps) {
    std::vector<std::string> out;
    for (const auto& rep : reps) out.push_back(rep.fileURL().path().toStdString());
    return out;
}

// Matches the end of the path, case-sensitively, and returns the first hit. A folder is therefore
// asked for with its trailing "/", while a link to a folder is found without one. The result
// points into the folder's list of children, so the tree must outlive it.
const FileRepresentation* childNamed(const FileRepresentation& folder, const QString& lastComponent) {
    for (const auto& child : folder.children()) {
        if (child.fileURL().path().endsWith(lastComponent)) return &child;
    }
    return nullptr;
}

}  // namespace

// The rules behind the table: the extension is what follows the last dot, in lower case, so
// "A.B.mxf" gives "A.B" and "mxf". A leading dot starts no extension but hides the node. Trailing
// and doubled slashes are skipped, and the parent of a top-level entry is "/", while "/" itself
// has none.
TEST(FileRepresentation, DerivesNameExtensionAndParentFromTheAddress) {
    struct Case {
        QString path;
        const char *name, *extension, *parent;
        bool hidden;
    } cases[] = {
        {QStringLiteral("/Volumes/CARD/DCIM/CLIP.MOV"), "CLIP", "mov", "DCIM", false},
        {QStringLiteral("/Volumes/CARD/A.B.mxf"), "A.B", "mxf", "CARD", false},
        {QStringLiteral("/Volumes/CARD/._CLIP.braw"), "._CLIP", "braw", "CARD", true},
        {QStringLiteral("/Volumes/CARD/.hidden"), ".hidden", "", "CARD", true},
        {QStringLiteral("/Volumes/CARD/README"), "README", "", "CARD", false},
        {QStringLiteral("/Volumes/CARD/A001.RDC/"), "A001", "rdc", "CARD", false},
        {QStringLiteral("/a.mov"), "a", "mov", "/", false},
        {QStringLiteral("/Volumes//CARD//X.MOV"), "X", "mov", "CARD", false},
        {QStringLiteral("/Volumes/CARD//"), "CARD", "", "Volumes", false},
        {QStringLiteral("/"), "/", "", "", false},
    };
    for (const Case& c : cases) {
        // The directory flag is false even for the addresses that end in "/", so the name and
        // extension are seen to come from the address alone.
        const FileRepresentation rep(QUrl::fromLocalFile(c.path), false, std::nullopt, false, {});
        EXPECT_EQ(rep.name().toStdString(), c.name) << c.path.toStdString();
        EXPECT_EQ(rep.extension().toStdString(), c.extension) << c.path.toStdString();
        EXPECT_EQ(rep.parent().toStdString(), c.parent) << c.path.toStdString();
        EXPECT_EQ(rep.isHidden(), c.hidden) << c.path.toStdString();
    }
    // An explicit hidden flag wins over the name.
    EXPECT_TRUE(FileRepresentation(QUrl::fromLocalFile("/a/b.mov"), false, true, false, {}).isHidden());
    // Identity is the address, order is the name.
    EXPECT_EQ(fileNode("/x/A.mov"), FileRepresentation(QUrl::fromLocalFile("/x/A.mov"), true, true, true, {}));
    // By full path "/a/B.mov" would come first; by name "A.mov" does.
    EXPECT_LT(fileNode("/z/A.mov"), fileNode("/a/B.mov"));
}

// A link or a system folder stays in the listing as a node but has no children, so nothing below
// it can be found twice or by mistake. Both "__MACOSX" and "__macosx" are created here, which
// needs a case-sensitive file system.
TEST(FileRepresentation, ReadsFoldersWithoutFollowingLinksOrEnteringSystemFolders) {
    CardTree card;
    card.files({"DCIM/CLIP.MOV", "DCIM/.hidden.mov", ".Trash/junk.mov", "__MACOSX/DCIM/._CLIP.MOV", "__macosx/kept.mov",
                "$RECYCLE.BIN/gone.mov", "System Volume Information/x.dat"});
    card.link("linked", card.path("DCIM"));
    card.link("alias.mov", card.path("DCIM/CLIP.MOV"));

    const FileRepresentation root = FileRepresentation::wrapFileURL(card.folderURL());
    EXPECT_TRUE(root.isDirectory());
    // Five plain or system folders are not the whole count: DCIM, .Trash, __MACOSX, __macosx,
    // $RECYCLE.BIN and System Volume Information make six, and the two links bring it to eight.
    EXPECT_EQ(root.children().size(), 8u);

    // These keep the trailing "/" of a folder address although they are reported as no directory,
    // so the address alone does not tell whether a node was entered.
    for (const char* closed : {"__MACOSX", "$RECYCLE.BIN", "System Volume Information"}) {
        const auto* node = childNamed(root, QString::fromUtf8(closed) + "/");
        ASSERT_NE(node, nullptr) << closed;
        EXPECT_FALSE(node->isDirectory()) << closed;
        EXPECT_TRUE(node->children().empty()) << closed;
    }
    // The system folder names are matched with their case, so the lower-case spelling is an
    // ordinary folder and its one file is listed.
    const auto* other = childNamed(root, "__macosx/");
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->isDirectory());
    EXPECT_EQ(other->children().size(), 1u);

    const auto* trash = childNamed(root, ".Trash/");
    ASSERT_NE(trash, nullptr);
    EXPECT_TRUE(trash->isHidden());
    EXPECT_EQ(trash->children().size(), 1u);  // hidden folders are still entered

    const auto* dcim = childNamed(root, "DCIM/");
    ASSERT_NE(dcim, nullptr);
    const auto* hidden = childNamed(*dcim, ".hidden.mov");
    ASSERT_NE(hidden, nullptr);
    EXPECT_TRUE(hidden->isHidden());

    // The link's target is a folder, yet the node counts as a leaf. Following it would list DCIM a
    // second time under another address.
    const auto* linkedFolder = childNamed(root, "linked");
    ASSERT_NE(linkedFolder, nullptr);
    EXPECT_TRUE(linkedFolder->isAlias());
    EXPECT_FALSE(linkedFolder->isDirectory());
    EXPECT_TRUE(linkedFolder->children().empty());
    const auto* aliasFile = childNamed(root, "alias.mov");
    ASSERT_NE(aliasFile, nullptr);
    EXPECT_TRUE(aliasFile->isAlias());

    // A folder address without a trailing "/" is taken as a file.
    const FileRepresentation asFile = FileRepresentation::wrapFileURL(card.fileURL("DCIM"));
    EXPECT_FALSE(asFile.isDirectory());
    EXPECT_TRUE(asFile.children().empty());
    // A dropped link is an alias too.
    EXPECT_TRUE(FileRepresentation::wrapFileURL(card.fileURL("alias.mov")).isAlias());
}

// A listing builds its nodes' addresses and names from the folder's path and each entry's name; they must be
// exactly what a node made from the entry's own local path has, whatever characters the names hold.
TEST(FileRepresentation, ListedNodesHaveTheAddressesAndNamesOfTheirPaths) {
    // The names hold characters that mean something in a URL. If "%41.R3D" were parsed as URL text
    // it would turn into "A.R3D", and "#" or "?" would cut the path short. "end.dot." and "noext"
    // cover the edges of the extension rule.
    CardTree card;
    card.files({"a%20b.mov", "h#a.MP4", "q?x.mxf", "sp ace/ü clip.mov", "tab\tx.wav", ".x.mov", "noext", "end.dot.",
                "d.ir/%41.R3D", "d.ir/sub/deep.MXF"});
    card.link("alias.mov", card.path("noext"));

    int checked = 0;
    // A std::function rather than a plain lambda, because the check calls itself for the children
    // and has to name itself. It captures itself by reference, so it is used only within this
    // test.
    const std::function<void(const FileRepresentation&, const QString&)> check = [&](const FileRepresentation& node,
                                                                                     const QString& localPath) {
        // The directory and alias flags are copied from the listed node, since a path alone cannot
        // tell them. The hidden flag is left to the name and so is really compared below.
        const FileRepresentation expected(QUrl::fromLocalFile(localPath), node.isDirectory(), std::nullopt,
                                          node.isAlias(), {});
        EXPECT_EQ(node.fileURL(), expected.fileURL()) << localPath.toStdString();
        // Compares the escaped text too, so a difference in how a character is escaped is also
        // caught.
        EXPECT_EQ(node.fileURL().toString(QUrl::FullyEncoded), expected.fileURL().toString(QUrl::FullyEncoded));
        EXPECT_EQ(node.name(), expected.name()) << localPath.toStdString();
        EXPECT_EQ(node.extension(), expected.extension()) << localPath.toStdString();
        EXPECT_EQ(node.parent(), expected.parent()) << localPath.toStdString();
        EXPECT_EQ(node.isHidden(), expected.isHidden()) << localPath.toStdString();
        ++checked;
        for (const FileRepresentation& child : node.children()) {
            // The path comes back decoded, so it is the name as on disk. Skipping empty sections
            // matters for folders: "/d.ir/" would otherwise give an empty last section instead of
            // "d.ir".
            const QString name = child.fileURL().path().section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
            // A folder's path gets its "/" here, which lets the next level simply append a name to
            // it.
            check(child, localPath + name + (child.isDirectory() ? QStringLiteral("/") : QString()));
        }
    };
    const FileRepresentation root = FileRepresentation::wrapFileURL(card.folderURL());
    check(root, card.root() + QLatin1Char('/'));
    // Guards against a listing that drops entries, which the recursion would not notice. The root,
    // nine files directly in it or in "sp ace" and "d.ir", the three folders, deep.MXF and the
    // link make fifteen.
    EXPECT_EQ(checked, 15);

    // A listed tree met alone merges into itself, flags and order included.
    const auto merged = FileRepresentation::unionReps({root});
    ASSERT_EQ(merged.size(), 1u);
    // Equality would look only at the address of the root, so the encoded trees are compared
    // instead.
    EXPECT_EQ(root.encode(), merged[0].encode());
}

TEST(FileRepresentation, UnreadableFolderBecomesALeafWithADiagnostic) {
    CardTree card;
    card.file("open/CLIP.MOV").file("notAFolder");
    // Both addresses claim to be folders, but one does not exist and the other is a file, so
    // neither can be listed.
    for (const QUrl& url : {card.folderURL("missing"), card.folderURL("notAFolder")}) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const FileRepresentation rep = FileRepresentation::wrapFileURL(url);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // The message has to name the path, and it goes to stderr only: stdout must stay empty.
        EXPECT_NE(err.find(url.toLocalFile().toStdString()), std::string::npos) << err;
        EXPECT_FALSE(rep.isDirectory());
        EXPECT_TRUE(rep.children().empty());
    }
    if (::geteuid() != 0) {  // permissions do not stop root
        ASSERT_TRUE(QFile::setPermissions(card.path("open"), QFileDevice::Permissions()));
        testing::internal::CaptureStderr();
        const FileRepresentation root = FileRepresentation::wrapFileURL(card.folderURL());
        testing::internal::GetCapturedStderr();
        // Access is given back before the assertions, because a failing ASSERT leaves the test at
        // once and the folder would stay locked.
        QFile::setPermissions(card.path("open"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const auto* locked = childNamed(root, "open/");
        ASSERT_NE(locked, nullptr);
        EXPECT_FALSE(locked->isDirectory());
    }
}

// Each parent holds exactly the node below it, the input keeps its whole subtree at the bottom, and the chain
// ends at a top-level folder: "/" itself is never part of it.
TEST(FileRepresentation, ParentChainStopsBelowTheRoot) {
    struct Case {
        FileRepresentation start;
        std::vector<std::string> chain;
    } cases[] = {
        {fileNode("/Volumes/CARD/DCIM/A001.MOV"), {"/Volumes/CARD/DCIM/", "/Volumes/CARD/", "/Volumes/"}},
        {folderNode("/Volumes/CARD/DCIM/", {fileNode("/Volumes/CARD/DCIM/A001.MOV"), fileNode("/Volumes/CARD/DCIM/B")}),
         {"/Volumes/CARD/", "/Volumes/"}},
        {fileNode("/Volumes/.Trashes/x.mov"), {"/Volumes/.Trashes/", "/Volumes/"}},
        {fileNode("/Volumes/"), {}},
        {fileNode("/A001.MOV"), {}},
    };
    // Climbs from the start while keeping the previous node in "below", so after the loop "below"
    // is the topmost node, or the start itself where the chain is empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start.fileURL().path().toStdString());
        std::vector<std::string> chain;
        FileRepresentation below = c.start;
        for (auto parent = c.start.parentRep(); parent; parent = parent->parentRep()) {
            chain.push_back(parent->fileURL().path().toStdString());
            EXPECT_TRUE(parent->isDirectory());
            EXPECT_FALSE(parent->isAlias());
            // The parents do not exist on disk, so a hidden one such as "/Volumes/.Trashes/" is
            // known by its name.
            EXPECT_EQ(parent->isHidden(), parent->name().startsWith('.'));
            ASSERT_EQ(parent->children().size(), 1u);
            EXPECT_EQ(parent->children()[0].fileURL(), below.fileURL());
            below = *parent;
            if (chain.size() > 10) break;  // a chain that never ends fails below instead of hanging
        }
        EXPECT_EQ(chain, c.chain);
        // Down from the top, the input is found with everything it held.
        const auto input = below.findRepForURL(c.start.fileURL());
        ASSERT_TRUE(input.has_value());
        EXPECT_EQ(paths(input->children()), paths(c.start.children()));
    }
    // From disk: a file in a temporary card climbs to the top-level folder that holds the card.
    CardTree card;
    card.file("DCIM/A001.MOV");
    FileRepresentation top = FileRepresentation::wrapFileURL(card.fileURL("DCIM/A001.MOV"));
    while (auto parent = top.parentRep()) top = *parent;
    const QString root = card.root();
    // The search starts at index 1 to pass the leading "/". For a card at "/tmp/x" the next slash
    // is at 4, and the first 5 characters give "/tmp/".
    EXPECT_EQ(top.fileURL().path(), root.left(root.indexOf('/', 1) + 1));
}

TEST(FileRepresentation, UnionKeepsEachAddressOncePerLevel) {
    // Climbs to the top-level folder. Two files of one folder have different addresses themselves
    // and meet only once both are wrapped in their shared parents.
    const auto top = [](FileRepresentation rep) {
        while (auto parent = rep.parentRep()) rep = *parent;
        return rep;
    };
    // Two files of one folder: one tree holding both.
    auto merged = FileRepresentation::unionReps(
        {top(fileNode("/Volumes/CARD/DCIM/A.MOV")), top(fileNode("/Volumes/CARD/DCIM/B.MOV"))});
    ASSERT_EQ(merged.size(), 1u);
    const auto dcim = merged[0].findRepForURL(QUrl::fromLocalFile("/Volumes/CARD/DCIM/"));
    ASSERT_TRUE(dcim.has_value());
    EXPECT_EQ(paths(dcim->children()),
              (std::vector<std::string>{"/Volumes/CARD/DCIM/A.MOV", "/Volumes/CARD/DCIM/B.MOV"}));

    // A dropped folder and a file inside it: the full listing with that file once.
    CardTree card;
    card.files({"DCIM/A.MOV", "DCIM/B.MOV"});
    merged = FileRepresentation::unionReps({top(FileRepresentation::wrapFileURL(card.folderURL("DCIM"))),
                                            top(FileRepresentation::wrapFileURL(card.fileURL("DCIM/A.MOV")))});
    ASSERT_EQ(merged.size(), 1u);
    const auto listed = merged[0].findRepForURL(card.folderURL("DCIM"));
    ASSERT_TRUE(listed.has_value());
    // A.MOV arrives twice, in the listing and as the dropped file, and is kept once beside B.MOV.
    EXPECT_EQ(listed->children().size(), 2u);

    // Home folder and mounted volume: two trees.
    EXPECT_EQ(FileRepresentation::unionReps({top(fileNode("/home/u/a.mov")), top(fileNode("/Volumes/C/b.mov"))}).size(),
              2u);

    // The first node of an address gives the merged node's flags.
    const auto firstWins =
        FileRepresentation::unionReps({folderNode("/x/", {fileNode("/x/a")}, true),
                                       FileRepresentation(QUrl::fromLocalFile("/x/"), false, true, false, {})});
    ASSERT_EQ(firstWins.size(), 1u);
    EXPECT_TRUE(firstWins[0].isDirectory());
    EXPECT_TRUE(firstWins[0].isAlias());
    EXPECT_FALSE(firstWins[0].isHidden());  // hidden by name, whatever the inputs said

    // unionWith merges only the same (standardised) address.
    const auto a = folderNode("/x/y/", {fileNode("/x/y/a")});
    // "/x/./y/" is another spelling of "/x/y/", so the two nodes merge and hold the children of
    // both.
    const auto b = FileRepresentation(QUrl::fromLocalFile("/x/./y/"), true, std::nullopt, false, {fileNode("/x/y/b")});
    const auto both = a.unionWith(b);
    ASSERT_TRUE(both.has_value());
    EXPECT_EQ(both->children().size(), 2u);
    EXPECT_FALSE(a.unionWith(folderNode("/x/z/", {})).has_value());
}

TEST(FileRepresentation, Queries) {
    const FileRepresentation tree = folderNode(
        "/c/", {fileNode("/c/a.mov"), folderNode("/c/sub/", {fileNode("/c/sub/b.mov"), fileNode("/c/sub/c.wav")}),
                folderNode("/c/empty/", {})});
    const auto all = [](const FileRepresentation&) { return true; };
    const auto none = [](const FileRepresentation&) { return false; };
    const auto movies = [](const FileRepresentation& rep) { return rep.extension() == "mov"; };

    EXPECT_TRUE(tree.filter(none).empty());
    // A folder is kept for the sake of a match below it, although its own extension fails the
    // test. "/c/empty/" and "c.wav" drop out, and "/c/sub/" stays with b.mov only.
    const auto pruned = tree.filter(movies);
    ASSERT_EQ(pruned.size(), 1u);
    EXPECT_EQ(paths(pruned[0].children()), (std::vector<std::string>{"/c/a.mov", "/c/sub/"}));
    EXPECT_EQ(paths(pruned[0].children()[1].children()), (std::vector<std::string>{"/c/sub/b.mov"}));

    // Gives a flat list in which a folder follows its contents, so "/c/" comes last. Folders are
    // tested here too, unlike in contains.
    EXPECT_EQ(paths(tree.flatFilter(all)),
              (std::vector<std::string>{"/c/a.mov", "/c/sub/b.mov", "/c/sub/c.wav", "/c/sub/", "/c/empty/", "/c/"}));
    // Even a test that accepts anything finds nothing here, as there is no file below the folder.
    EXPECT_FALSE(folderNode("/e/", {}).contains(all));
    EXPECT_TRUE(tree.contains([](const FileRepresentation& rep) { return rep.extension() == "wav"; }));
    // Folders are never tested by contains.
    EXPECT_FALSE(tree.contains([](const FileRepresentation& rep) { return rep.isDirectory(); }));

    // An exception from the caller's test passes through filter unchanged, so it can be used to
    // stop a search.
    EXPECT_THROW(tree.filter([](const FileRepresentation&) -> bool { throw std::runtime_error("stop"); }),
                 std::runtime_error);

    const auto found = tree.findRepForURL(QUrl::fromLocalFile("/c/./sub/b.mov"));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->fileURL(), QUrl::fromLocalFile("/c/sub/b.mov"));
    EXPECT_FALSE(tree.findRepForURL(QUrl::fromLocalFile("/d/sub/b.mov")).has_value());
    EXPECT_FALSE(tree.findRepForURL(QUrl::fromLocalFile("/c/sub/missing.mov")).has_value());
    EXPECT_TRUE(tree.findRepForURL(QUrl::fromLocalFile("/c/sub/")).has_value());

    // Entries whose own address is not plain are still compared standardised.
    const FileRepresentation odd = folderNode("/c/", {fileNode("/c/a.mov"), fileNode("/c/./y.mov")});
    const auto y = odd.findRepForURL(QUrl::fromLocalFile("/c/y.mov"));
    ASSERT_TRUE(y.has_value());
    // The node is returned with the address it was stored with; only the comparison uses the
    // standardised form.
    EXPECT_EQ(y->fileURL(), QUrl::fromLocalFile("/c/./y.mov"));
}

TEST(FileRepresentation, EncodedFormReadsBack) {
    const FileRepresentation tree = folderNode("/c/", {fileNode("/c/a b.mov"), fileNode("/c/.h")});
    const QByteArray json = tree.encode();
    EXPECT_TRUE(json.contains("\"fileURL\""));
    const FileRepresentation back = FileRepresentation::decode(json);
    // This proves only that the root's address survived, so the children are checked separately.
    EXPECT_EQ(back, tree);
    ASSERT_EQ(back.children().size(), 2u);
    EXPECT_EQ(back.children()[0].name(), QStringLiteral("a b"));
    EXPECT_TRUE(back.children()[1].isHidden());

    // The hidden and alias flags may be left out and then read as false; the extension is derived
    // from the address again.
    const FileRepresentation minimal =
        FileRepresentation::decode(R"({"fileURL":"file:///x/y.mov","isDirectory":false,"children":[]})");
    EXPECT_FALSE(minimal.isHidden());
    EXPECT_FALSE(minimal.isAlias());
    EXPECT_EQ(minimal.extension(), QStringLiteral("mov"));

    // In order: no address, no directory flag, a child that is not an object, JSON that is cut
    // off, and text that is not JSON. All five must give the same error type, so a caller needs to
    // catch only one.
    for (const char* bad : {R"({"isDirectory":false,"children":[]})", R"({"fileURL":"file:///x","children":[]})",
                            R"({"fileURL":"file:///x","isDirectory":true,"children":[1]})", "[", "not json"}) {
        EXPECT_THROW(FileRepresentation::decode(bad), FileRepresentation::DecodingError) << bad;
    }
}
