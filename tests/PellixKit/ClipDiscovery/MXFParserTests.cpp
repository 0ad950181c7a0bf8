/*
 * Checks how clips are found on cards that hold MXF files, from the XML links between clips up to
 * whole folder trees. The P2SpanReader tests work in memory: a document goes into
 * parsePanasonicMXF, and link data of the kind it returns goes into walkSpansAndAssembleList,
 * which gives lists of clip names. The MXFParser tests first build a CardTree, then run found()
 * over it and compare lines of text, in which "timeline" groups the clips of a span and " + "
 * introduces a clip's audio files. Where messages matter, the output is captured around the
 * found() call.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "CardTree.h"
#include "PellixKit/ClipDiscovery/DirectoryParsers.h"

using namespace PellixKit;
using namespace ClipDiscoveryTest;
using Lines = std::vector<std::string>;

namespace {

// A P2 clip metadata document; empty link names are left out.
QByteArray clipXML(const char* name, const char* top = "", const char* previous = "", const char* next = "") {
    QByteArray connection;
    // Writes one link element, or nothing for an empty name. The first character is read at once,
    // so a link that is left out is "" and not a null pointer. Names go in unescaped, which lets a
    // test pass a character reference such as &#10; for the XML reader to decode.
    const auto link = [&](const char* element, const char* clip) {
        if (*clip) connection += QByteArray("<") + element + "><ClipName>" + clip + "</ClipName></" + element + ">";
    };
    link("Top", top);
    link("Previous", previous);
    link("Next", next);
    // Relation and Connection are written only if at least one link is given, so a call with just
    // a name yields a clip outside any span.
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8" standalone="no" ?>)"
                      "\n<P2Main xmlns=\"urn:schemas-Professional-Plug-in:P2:ClipMetadata:v3.1\">"
                      "<ClipContent><ClipName>") +
           name + "</ClipName><GlobalClipID>060A2B340101010501010D43130000000000</GlobalClipID>" +
           (*top || *previous || *next ? "<Relation><Connection>" + connection + "</Connection></Relation>" : "") +
           "</ClipContent></P2Main>\n";
}

// Takes its arguments as clip, top, previous, next, but has to fill the struct in its own order:
// top, next, current, previous. Both optional links have the same type, so swapping them would
// still compile and would turn the expected spans round.
PanasonicXMLSpanData link(const char* current, const char* top, std::optional<QString> previous,
                          std::optional<QString> next) {
    return PanasonicXMLSpanData{top, std::move(next), current, std::move(previous)};
}

// For tests that pin which clips are listed but not their order. Lines are compared byte by byte,
// so ':' sorts before '_' and "mxf CLIP0001: ..." comes ahead of "mxf CLIP0001_P: ...". Expected
// lists have to be written in that order.
std::vector<std::string> sorted(Lines lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace

// Pins the three outcomes of parsePanasonicMXF: link data when there is a Connection inside a
// Relation, an empty optional for a named clip without one, and a thrown cantFindClipName when no
// clip name can be read.
TEST(P2SpanReader, ReadsNamesAndLinks) {
    const auto links = PanasonicXMLSpanParser::parsePanasonicMXF(clipXML("0002AB", "0001AB", "0001AB", "0003AB"));
    ASSERT_TRUE(links.has_value());
    EXPECT_EQ(*links, link("0002AB", "0001AB", "0001AB", "0003AB"));

    // Links without a top name the clip itself as top.
    EXPECT_EQ(PanasonicXMLSpanParser::parsePanasonicMXF(clipXML("0001AB", "", "", "0002AB")),
              link("0001AB", "0001AB", std::nullopt, "0002AB"));
    // No Relation: in no span.
    EXPECT_FALSE(PanasonicXMLSpanParser::parsePanasonicMXF(clipXML("0001AB")).has_value());
    // Names are taken as written, whitespace included.
    const auto spaced = PanasonicXMLSpanParser::parsePanasonicMXF(
        "<P2Main><ClipContent><ClipName>\n0001AB\n</ClipName><Relation><Connection/></Relation></ClipContent></"
        "P2Main>");
    ASSERT_TRUE(spaced.has_value());
    EXPECT_EQ(spaced->current, QStringLiteral("\n0001AB\n"));

    using E = PanasonicXMLSpanParser::XMLParseError;
    // A prefixed name such as p2:ClipName does not count as ClipName, while the default namespace
    // that clipXML declares does no harm. An empty ClipContent, text that is not XML and an empty
    // document all end in the same error.
    for (const QByteArray& bad :
         {QByteArray("<p2:P2Main xmlns:p2=\"x\"><p2:ClipContent><p2:ClipName>A</p2:ClipName>"
                     "</p2:ClipContent></p2:P2Main>"),
          QByteArray("<P2Main><ClipContent></ClipContent></P2Main>"), QByteArray("not xml"), QByteArray()}) {
        try {
            PanasonicXMLSpanParser::parsePanasonicMXF(bad);
            ADD_FAILURE() << "expected cantFindClipName for " << bad.toStdString();
        } catch (E error) {
            EXPECT_EQ(error, E::cantFindClipName);
        }
    }
    // A syntax error keeps what was read before it.
    const auto truncated = PanasonicXMLSpanParser::parsePanasonicMXF(clipXML("0002AB", "0001AB", "0001AB").left(345));
    // The cut at 345 bytes falls inside </Connection>. The text up to the end of </Previous> takes
    // 339 bytes, so the link is whole and only "</Conn" of the next tag is left. Any change to the
    // text in clipXML moves this point, and the number has to move with it.
    ASSERT_TRUE(truncated.has_value());
    EXPECT_EQ(truncated->previous, QStringLiteral("0001AB"));
    // Deep nesting is read without trouble.
    QByteArray deep = "<P2Main><ClipContent><ClipName>Z</ClipName>";
    // None of these elements is closed, so the document also ends too early. The name Z was read
    // before that, which is why the result is the empty optional of a clip without a Relation and
    // not a thrown error.
    for (int i = 0; i < 20000; ++i) deep += "<a>";
    EXPECT_FALSE(PanasonicXMLSpanParser::parsePanasonicMXF(deep).has_value());
}

// The document is read as a tree in which a later element replaces an earlier one of the same name under the
// same parent, and in which only an element's own character data is its text.
TEST(P2SpanReader, LaterElementsReplaceEarlierOnes) {
    struct Case {
        const char* what;
        QByteArray xml;
        // std::nullopt means a clip in no span. It does not stand for an error, which would be
        // thrown.
        std::optional<PanasonicXMLSpanData> links;
    } cases[] = {
        {"a second clip name wins",
         "<P2Main><ClipContent><ClipName>A</ClipName><ClipName>B</ClipName><Relation><Connection/></Relation>"
         "</ClipContent></P2Main>",
         link("B", "B", std::nullopt, std::nullopt)},
        {"a second clip content forgets the first one's links",
         "<P2Main><ClipContent><ClipName>A</ClipName><Relation><Connection><Next><ClipName>N</ClipName></Next>"
         "</Connection></Relation></ClipContent><ClipContent><ClipName>B</ClipName><Relation><Connection/>"
         "</Relation></ClipContent></P2Main>",
         link("B", "B", std::nullopt, std::nullopt)},
        {"a second relation without a connection leaves the clip in no span",
         "<P2Main><ClipContent><ClipName>A</ClipName><Relation><Connection/></Relation><Relation/></ClipContent>"
         "</P2Main>",
         std::nullopt},
        {"a second top without a clip name falls back to the clip itself",
         "<P2Main><ClipContent><ClipName>A</ClipName><Relation><Connection><Top><ClipName>T</ClipName></Top><Top/>"
         "</Connection></Relation></ClipContent></P2Main>",
         link("A", "A", std::nullopt, std::nullopt)},
        {"text of nested elements and CDATA is not the name's",
         "<P2Main><ClipContent><ClipName>A<x>y</x>B<![CDATA[C]]></ClipName><Relation><Connection><Previous>"
         "<ClipName>P<z/>Q</ClipName></Previous></Connection></Relation></ClipContent></P2Main>",
         link("AB", "AB", "PQ", std::nullopt)},
        {"the same names elsewhere are not read",
         "<P2Main><Other><ClipContent><ClipName>X</ClipName></ClipContent></Other><ClipContent><ClipName>A"
         "</ClipName><Connection><Next><ClipName>N</ClipName></Next></Connection></ClipContent></P2Main>",
         std::nullopt},
    };
    for (const Case& c : cases) {
        // In the case with nested elements, A<x>y</x>B<![CDATA[C]]> gives "AB", because y belongs
        // to x and the CDATA section is left out. In the last case the Connection sits directly
        // under ClipContent, and without a Relation around it the link to N does not count.
        EXPECT_EQ(PanasonicXMLSpanParser::parsePanasonicMXF(c.xml), c.links) << c.what;
    }

    // Memory and time follow the document's size, not its element count: 200,000 elements are one pass.
    QByteArray many = "<P2Main><ClipContent><ClipName>A</ClipName><Relation><Connection>";
    // Each empty Next replaces the one before it, and the final one, which alone has a clip name,
    // replaces them all. The link to B therefore survives.
    for (int i = 0; i < 200000; ++i) many += "<Next/>";
    many += "<Next><ClipName>B</ClipName></Next></Connection></Relation></ClipContent></P2Main>";
    EXPECT_EQ(PanasonicXMLSpanParser::parsePanasonicMXF(many), link("A", "A", std::nullopt, "B"));
}

// A clip needs no metadata of its own to appear in a span. With only a and c, the first says that
// B follows A and the second that B precedes C, and the shared B joins them into A, B, C.
TEST(P2SpanReader, AssemblesSpansFromLinks) {
    const auto a = link("A", "A", std::nullopt, "B");
    const auto b = link("B", "A", "A", "C");
    const auto c = link("C", "A", "B", std::nullopt);
    struct Case {
        const char* what;
        std::vector<PanasonicXMLSpanData> data;
        std::vector<QStringList> spans;
    } cases[] = {
        {"read in order C, A, B", {c, a, b}, {{"A", "B", "C"}}},
        {"middle metadata missing", {a, c}, {{"A", "B", "C"}}},
        {"links to nothing", {link("X", "X", std::nullopt, std::nullopt)}, {{"X"}}},
        // B's own link onward is not followed when B was reached through A's: only C's metadata adds C.
        {"two recordings", {a, link("Y", "Y", std::nullopt, "Z"), b}, {{"A", "B"}, {"Y", "Z"}}},
        // Links that form a cycle, or name clips that are missing, still end.
        {"two clips naming each other", {link("P", "P", "Q", "Q"), link("Q", "P", "P", "P")}, {{"Q", "P"}}},
        {"a clip naming itself", {link("S", "S", "S", "S")}, {{"S"}}},
        {"a three-clip ring",
         {link("1", "1", "3", "2"), link("2", "1", "1", "3"), link("3", "1", "2", "1")},
         {{"3", "1", "2"}}},
    };
    // The results for cycles can be read off the first entry. P names Q as both previous and next,
    // so Q is listed once, ahead of P. In the ring, clip 1 has 3 before it and 2 after it, which
    // gives 3, 1, 2, and the remaining links add no name twice.
    for (const Case& c : cases) {
        EXPECT_EQ(PanasonicXMLSpanParser::walkSpansAndAssembleList(c.data), c.spans) << c.what;
    }
}

TEST(MXFParser, P2CardWithTwoClipSpanAndABrokenLink) {
    CardTree card;
    card.file("CONTENTS/CLIP/0001AB.XML", clipXML("0001AB", "0001AB", "", "0002AB"));
    card.file("CONTENTS/CLIP/0002AB.XML", clipXML("0002AB", "0001AB", "0001AB", "0003AB"));
    // The recording's third clip has its metadata but its video is gone.
    card.file("CONTENTS/CLIP/0003AB.XML", clipXML("0003AB", "0001AB", "0002AB"));
    card.file("CONTENTS/CLIP/0004CD.XML", clipXML("0004CD"));                      // no span links
    card.file("CONTENTS/CLIP/0005EF.XML", "<P2Main><ClipContent><ClipName>0005");  // truncated
    // An audio file belongs to the video whose name it carries before two more digits: 0001AB00
    // and 0001AB01 go with 0001AB. There is no video for 0003AB, so its span shrinks to two clips,
    // and 0009ZZ00 has no video either and is not listed.
    card.files({"CONTENTS/VIDEO/0001AB.MXF", "CONTENTS/VIDEO/0002AB.MXF", "CONTENTS/VIDEO/0004CD.MXF",
                "CONTENTS/VIDEO/0005EF.MXF", "CONTENTS/AUDIO/0001AB00.MXF", "CONTENTS/AUDIO/0001AB01.MXF",
                "CONTENTS/AUDIO/0002AB00.MXF", "CONTENTS/AUDIO/0002AB01.MXF", "CONTENTS/AUDIO/0004CD00.MXF",
                "CONTENTS/AUDIO/0009ZZ00.MXF"});

    // Both option sets must give the same list and the same message. GoogleTest allows one capture
    // per stream at a time, so each round has to end its captures before the next one starts them.
    for (DirectoryParserOptions options : {kAll, kNone}) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const Lines found = card.found(options);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // One line of the log sink (after its time stamp).
        EXPECT_TRUE(
            err.ends_with(" panasonic span missing file(s): expected [\"0001AB\", \"0002AB\", \"0003AB\"], "
                          "found [\"0001AB\", \"0002AB\"]\n"))
            << err;
        // A single line break means that neither the clip without links nor the truncated document
        // adds a message of its own. Both clips are still listed, outside any timeline.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(found,
                  (Lines{"timeline 0001AB: [mxf 0001AB: CONTENTS/VIDEO/0001AB.MXF + CONTENTS/AUDIO/0001AB00.MXF, "
                         "CONTENTS/AUDIO/0001AB01.MXF; mxf 0002AB: CONTENTS/VIDEO/0002AB.MXF + "
                         "CONTENTS/AUDIO/0002AB00.MXF, CONTENTS/AUDIO/0002AB01.MXF]",
                         "mxf 0004CD: CONTENTS/VIDEO/0004CD.MXF + CONTENTS/AUDIO/0004CD00.MXF",
                         "mxf 0005EF: CONTENTS/VIDEO/0005EF.MXF"}))
            << options.rawValue();
    }
}

// The names in the line come from the card's XML: one with a line break (here a forged status line for a
// wrapper that reads standard error with standard output) stays on the log's one line.
TEST(MXFParser, ASpanNameWithALineBreakStaysOnTheLogLine) {
    CardTree card;
    // The XML reader turns &#10; into a real line break, so the linked name contains one. No video
    // has that name, which makes the span incomplete and brings the name into the log message.
    card.file("CONTENTS/CLIP/0001AB.XML", clipXML("0001AB", "0001AB", "", "0002AB&#10;STATUS: {}"));
    card.files({"CONTENTS/VIDEO/0001AB.MXF"});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    card.found(kAll);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // The break must show up as a backslash and an n within the quoted name. Written out raw, it
    // would make the count above 2.
    EXPECT_NE(err.find("\"0002AB\\nSTATUS: {}\""), std::string::npos) << err;
}

// Clip metadata that cannot be used costs only its own span: too large to be clip metadata (a sparse 4 GB
// file is refused by its size, unread), or a FIFO (left out of the tree). The clips are still listed, each
// with its audio.
TEST(MXFParser, UnusableClipMetadataCostsOnlyItsOwnSpan) {
    CardTree card;
    card.file("CONTENTS/CLIP/0001AB.XML", clipXML("0001AB", "0001AB", "", "0002AB"));
    {
        QFile huge(card.path("CONTENTS/CLIP/0001AB.XML"));
        // The cast comes before the shift because 4 << 30 does not fit a 32-bit int. The result is
        // 4294967296, the number the message below must show. Resizing keeps the valid XML at the
        // start of the file, so its links would be found if it were read.
        ASSERT_TRUE(huge.resize(qint64(4) << 30));
    }
    card.file("CONTENTS/CLIP/0003CD.XML", clipXML("0003CD", "0003CD", "", "0004CD"));
    card.file("CONTENTS/CLIP/0004CD.XML", clipXML("0004CD", "0003CD", "0003CD"));
    // mkfifo creates no parent folders, so it has to come after the files that put CONTENTS/CLIP
    // in place. A plain open for reading would wait for a writer that never comes, so the test
    // relies on discovery leaving the FIFO unopened.
    ASSERT_EQ(::mkfifo(QFile::encodeName(card.path("CONTENTS/CLIP/0002AB.XML")).constData(), 0600), 0);
    card.files({"CONTENTS/VIDEO/0001AB.MXF", "CONTENTS/VIDEO/0002AB.MXF", "CONTENTS/VIDEO/0003CD.MXF",
                "CONTENTS/VIDEO/0004CD.MXF", "CONTENTS/AUDIO/0001AB00.MXF", "CONTENTS/AUDIO/0002AB00.MXF",
                "CONTENTS/AUDIO/0003CD00.MXF", "CONTENTS/AUDIO/0004CD00.MXF"});
    testing::internal::CaptureStderr();
    const Lines found = card.found(kAll);
    const std::string err = testing::internal::GetCapturedStderr();
    // Neither end of the 0001AB span has usable metadata, so nothing links the two clips and they
    // follow the intact span one by one.
    EXPECT_EQ(found, (Lines{"timeline 0003CD: [mxf 0003CD: CONTENTS/VIDEO/0003CD.MXF + CONTENTS/AUDIO/0003CD00.MXF; "
                            "mxf 0004CD: CONTENTS/VIDEO/0004CD.MXF + CONTENTS/AUDIO/0004CD00.MXF]",
                            "mxf 0001AB: CONTENTS/VIDEO/0001AB.MXF + CONTENTS/AUDIO/0001AB00.MXF",
                            "mxf 0002AB: CONTENTS/VIDEO/0002AB.MXF + CONTENTS/AUDIO/0002AB00.MXF"}));
    EXPECT_NE(err.find("0001AB.XML” couldn’t be read: it holds 4294967296 bytes"), std::string::npos) << err;
    EXPECT_NE(err.find("0002AB.XML”: it is a FIFO"), std::string::npos) << err;
}

TEST(MXFParser, AudioSidecarsByName) {
    CardTree card;
    // Each folder holds one way of naming: a dotted V1 with A1 and A2, V01 and A01 in the middle
    // of the name, and a plain video name with _A01 added. SOLO_A1 has only one digit after the A
    // and is expected as a clip of its own, not as audio of SOLO.
    card.files({"A/take.V1.mxf", "A/take.A1.mxf", "A/take.A2.mxf", "B/AB_123_XYZ_V01_001.mxf",
                "B/AB_123_XYZ_A01_001.mxf", "B/AB_123_XYZ_A02_001.mxf", "C/INTERVIEW.mxf", "C/INTERVIEW_A01.mxf",
                "C/INTERVIEW_A02.mxf", "C/X_A01.mxf", "D/SOLO.mxf", "D/SOLO_A1.mxf"});
    EXPECT_EQ(card.found(kAll),
              (Lines{"mxf take.V1: A/take.V1.mxf + A/take.A1.mxf, A/take.A2.mxf",
                     "mxf AB_123_XYZ: B/AB_123_XYZ_V01_001.mxf + B/AB_123_XYZ_A01_001.mxf, B/AB_123_XYZ_A02_001.mxf",
                     "mxf INTERVIEW: C/INTERVIEW.mxf + C/INTERVIEW_A01.mxf, C/INTERVIEW_A02.mxf",
                     "mxf X_A01: C/X_A01.mxf",  // an audio file no video claims comes after its folder's clips
                     "mxf SOLO: D/SOLO.mxf", "mxf SOLO_A1: D/SOLO_A1.mxf"}));
}

TEST(MXFParser, CanonClipFolders) {
    CardTree card;
    // The folders differ in how their files end. AA0012 has V01 with A01 and A02, which makes one
    // clip with audio, and its S01 file is not listed. AA0013 has bare numbers, 01 and 02, which
    // makes a timeline of two clips. AA0014 shows that a lone numbered file still becomes a
    // timeline, of one clip.
    card.files({"CONTENTS/CLIPS001/AA0012/AA0012V01.MXF", "CONTENTS/CLIPS001/AA0012/AA0012A01.MXF",
                "CONTENTS/CLIPS001/AA0012/AA0012A02.MXF", "CONTENTS/CLIPS001/AA0012/AA0012S01.MXF",
                "CONTENTS/CLIPS001/AA0013/AA001301.MXF", "CONTENTS/CLIPS001/AA0013/AA001302.MXF",
                "CONTENTS/CLIPS001/AA0014/AA001401.MXF", "CONTENTS/CLIP/CLIP01.MXF"});
    const std::string d = "CONTENTS/CLIPS001/";
    EXPECT_EQ(card.found(kAll), (Lines{"mxf CLIP01: CONTENTS/CLIP/CLIP01.MXF",
                                       "mxf AA0012V01: " + d + "AA0012/AA0012V01.MXF + " + d +
                                           "AA0012/AA0012A01.MXF, " + d + "AA0012/AA0012A02.MXF",
                                       "timeline AA001301: [mxf AA001301: " + d +
                                           "AA0013/AA001301.MXF; mxf AA001302: " + d + "AA0013/AA001302.MXF]",
                                       "timeline AA001401: [mxf AA001401: " + d + "AA0014/AA001401.MXF]"}));
    // Asked about a single wrapped file, canonSpan accepts the bare number in AA001301 and refuses
    // the V01 ending.
    EXPECT_TRUE(MXFDirectoryParser::canonSpan(
        FileRepresentation::wrapFileURL(card.fileURL("CONTENTS/CLIPS001/AA0013/AA001301.MXF"))));
    EXPECT_FALSE(MXFDirectoryParser::canonSpan(
        FileRepresentation::wrapFileURL(card.fileURL("CONTENTS/CLIPS001/AA0012/AA0012V01.MXF"))));
}

TEST(MXFParser, ProxiesAreWithheldOnlyWithAttachProxies) {
    CardTree card;
    // Two pairs of a clip and its proxy: C0001S03.MP4 lies in a sibling folder of C0001.MXF, and
    // CLIP0001_P.mxf lies right beside CLIP0001.mxf.
    card.files({"XDROOT/Clip/C0001.MXF", "XDROOT/Sub/C0001S03.MP4", "PROXY/CLIP0001_P.mxf", "PROXY/CLIP0001.mxf"});
    EXPECT_EQ(sorted(card.found(kAll)),
              (Lines{"mxf C0001: XDROOT/Clip/C0001.MXF", "mxf CLIP0001: PROXY/CLIP0001.mxf"}));
    // Without the options, the same two proxies are listed as clips in their own right.
    EXPECT_EQ(sorted(card.found(kNone)),
              (Lines{"mov C0001S03: XDROOT/Sub/C0001S03.MP4", "mxf C0001: XDROOT/Clip/C0001.MXF",
                     "mxf CLIP0001: PROXY/CLIP0001.mxf", "mxf CLIP0001_P: PROXY/CLIP0001_P.mxf"}));
}
