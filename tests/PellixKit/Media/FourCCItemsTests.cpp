// The codec registry: its rows per builder and their invariants, the published query examples as one table, and
// the DNx bit rates beside the video kit's encoder table.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "Frameworks/XQVK/XQVKDNXFormatMatrix.h"
#include "PellixKit/Media/PLXFourCCItems.h"
#include "PellixKit/Media/PLXFourCCItemsContents.h"
#include "tests/PellixKit/Media/MediaPrinters.h"

using namespace PellixKit;

namespace {

using C = PLXCodecFourCC;
using Fam = PLXCodecFamily;
using F = PLXFrameFormat;
using R = PLXVideoFrameRate;
using Items = PLXFourCCItems;

// The text overloads turn an answer of whatever type into the string a query expects. The bool
// overload is an exact match, so isRGB and its like print true or false instead of being converted
// to a number by the integer overload.
QString text(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
// Returns its argument unchanged, so that an optional display name can pass through the optional
// overload below like the other types.
QString text(const QString& value) { return value; }
QString text(std::int64_t value) { return QString::number(value); }
QString text(const PLXColorCodingRange& value) { return caseName(value); }
// The constraint keeps this template to the registry's enumerations. Plain numbers, strings and
// rows go to the overloads written for them, so a new answer type needs either that concept or an
// overload of its own.
template <PLXEnum E>
QString text(E value) {
    return caseName(value);
}
// A row is reduced to codec, format and rate, as in "hdv1080i60 format1440x1080_16x9a fps60i".
// Family, bit depth, subsampling and bit rate are left out, so two rows that differ just in those
// print alike. The twin rows of DNxHD do, which is why the invariants test compares the other
// properties separately.
QString text(const PLXFourCCItem& row) {
    return QStringLiteral("%1 %2 %3")
        .arg(caseName(row.codecFourCC()), caseName(row.frameFormat()), caseName(row.videoFrameRate()));
}
// An empty optional prints as "none", which stays distinct from a lookup that answers with the
// enumerator `unknown`. This template must follow the other overloads: the call on the contained
// value finds them by ordinary lookup at this point, since argument-dependent lookup does not
// search this unnamed namespace for a bool, a QString or a PellixKit type.
template <typename T>
QString text(const std::optional<T>& value) {
    return value ? text(*value) : QStringLiteral("none");
}

// One line of the query table. The question is just a label for the failure message and takes no
// part in the lookup, so it has to be kept in step with the call by hand.
struct Query {
    const char* asked;
    // Holds the lookup unevaluated. Erasing the type here lets queries that return bools,
    // optionals, enumerators and rows share one array.
    std::function<QString()> answer;
    const char* expected;
};

// Wraps a lookup so that it runs when the query is asked. The return type of the call picks the
// text overload at compile time. The call is captured by value because the wrapper outlives this
// function's parameter.
template <typename Call>
std::function<QString()> answer(Call call) {
    return [call] { return text(call()); };
}

}  // namespace

TEST(FourCCItems, RowsPerBuilderInRegistryOrder) {
    // Bound by reference, not copied: the address comparison below requires allItems() and
    // shared().items() to hand out the very same container. A copy here would make that check
    // fail.
    const auto& items = Items::allItems();
    ASSERT_EQ(items.size(), 473u);
    EXPECT_EQ(&items, &Items::shared().items());
    // The first and last rows pin the two ends of the order, which the section walk below does not
    // do by itself, as it looks at families and counts but not at codecs.
    EXPECT_EQ(text(items.front()), "aic format1280x720_16x9 any");
    EXPECT_EQ(text(items.back()), "nraw any any");

    // Builder, rows, and the family of every row (the DNxHD builder alternates dnx and dnxHD).
    const struct {
        const char* builder;
        std::size_t rows;
        // Empty means that the section has no single family, and the loop below then works out the
        // expected family from the row's position. Only avidDNxHD uses this.
        std::optional<Fam> family;
    } builders[] = {
        {"aic", 6, Fam::aic},
        {"arriRAW", 2, Fam::unknown},
        {"avcHD", 4, Fam::avchd},
        {"avcIntra", 36, Fam::avcIntra},
        {"avidDNxHD", 146, std::nullopt},
        {"avidDNxHR", 6, Fam::dnx},
        {"braw", 1, Fam::braw},
        {"dvcPro50", 4, Fam::dv50},
        {"dvcProHD720", 5, Fam::dvcProHD},
        {"dvcProHD1080", 12, Fam::dvcProHD},
        {"dvNTSC", 16, Fam::dv},
        {"dvPAL", 8, Fam::dv},
        {"hdcamSR422", 16, Fam::hdcamSR422},
        {"hdcamSR444HQ", 9, Fam::hdcamSR444HQ},
        {"hdcamSR444SQ", 9, Fam::hdcamSR444SQ},
        {"hdcamSRLite", 16, Fam::hdcamSRLite},
        {"hdv720", 7, Fam::hdv},
        {"hdv1080", 8, Fam::hdv},
        {"hevc", 2, Fam::hevc},
        {"imx", 6, Fam::imx},
        {"jpeg", 4, Fam::jpeg},
        {"mpeg2HDV720", 7, Fam::mpeg2},
        {"mpeg2HDV1080", 6, Fam::mpeg2},
        {"mpeg2SDCamcorder", 8, Fam::mpeg2},
        {"mpeg2XDCAM422_720", 7, Fam::mpeg2},
        {"mpeg2XDCAM422_1080", 7, Fam::mpeg2},
        {"mpeg2XDCAMEX720", 8, Fam::mpeg2},
        {"mpeg2XDCAMEX1080", 7, Fam::mpeg2},
        {"mpeg2XDCAMHD", 8, Fam::mpeg2},
        {"proRes", 6, Fam::proRes},
        {"proResRAW", 2, Fam::unknown},
        {"r3d", 1, Fam::unknown},
        {"sonyRAW", 1, Fam::unknown},
        {"sonyXOCN", 1, Fam::unknown},
        {"uncompressed", 40, Fam::uncompressed},
        {"xdcamEX", 15, Fam::xdcamEX},
        {"xdcamHD", 9, Fam::xdcamHD},
        {"xdcamHD422", 14, Fam::xdcamHD422},
        {"phantom", 1, Fam::phantom},
        {"canonraw", 1, Fam::craw},
        {"nikonraw", 1, Fam::nraw},
    };
    // The sections are matched to the expected list by position, so their order is tested as well
    // as their sizes. Adding, removing or resizing a builder means changing the list above and the
    // total of 473, which is the sum of its row counts.
    const auto& sections = FourCCItemsContents::kSections;
    // Fatal on purpose: the loop indexes the expected list with the section number, and a longer
    // section table would read past its end.
    ASSERT_EQ(sections.size(), std::size(builders));
    // Index of the current section's first row in the whole table. It goes 0 for aic, 6 for
    // arriRAW, 8 for avcHD, growing by each section's own count, so one wrong count shifts the
    // rows examined for all sections after it.
    std::size_t first = 0;
    for (std::size_t b = 0; b < sections.size(); ++b) {
        const auto& expected = builders[b];
        EXPECT_EQ(sections[b].builder, expected.builder);
        EXPECT_EQ(sections[b].rowCount, expected.rows) << expected.builder;
        // The second bound keeps a section table that claims too many rows from reading past the
        // items. Such a surplus is then reported by the final comparison of totals.
        for (std::size_t i = first; i < first + sections[b].rowCount && i < items.size(); ++i) {
            // Parity is taken from the start of the section, not of the table, so the alternation
            // holds wherever the section begins. avidDNxHD starts at 6 + 2 + 4 + 36 = 48: row 48
            // must be dnx, row 49 dnxHD, and so on through its 146 rows.
            const Fam family = expected.family.value_or((i - first) % 2 == 0 ? Fam::dnx : Fam::dnxHD);
            EXPECT_EQ(items[i].codecFamily(), family) << expected.builder << " row " << i - first;
        }
        first += sections[b].rowCount;
    }
    // The sections must cover the table exactly, with no row left over after the last one and none
    // counted twice.
    EXPECT_EQ(first, items.size());
}

TEST(FourCCItems, InvariantsOverAllRows) {
    const auto& items = Items::allItems();
    // Filled during the walk over the rows and read after it, when the codecs are checked from the
    // other side: which enumerators occur in the table at all.
    QSet<C> codecsWithRows;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const PLXFourCCItem& row = items[i];
        codecsWithRows.insert(row.codecFourCC());
        EXPECT_FALSE(row.displayName().isEmpty()) << i;
        EXPECT_GT(row.bitDepth(), 0) << i;
        EXPECT_NE(row.chromaSubsampling(), PLXChromaSubsampling::unknown) << i;
        // An uncompressed row must be exactly one of YCbCr and RGB; both or neither fails. The
        // name exception is the codec "yuvs", whose display name is "YUV 4:2:2", as the published
        // queries also expect.
        if (row.isUncompressed()) {
            EXPECT_NE(row.isYCbCr(), row.isRGB()) << text(row).toStdString();
            EXPECT_TRUE(row.displayName().startsWith(QLatin1String("Uncompressed")) ||
                        row.codecFourCC() == C::uncompressedYCbCrWindows8bit422)
                << i;
        }
        // Only DNxHD rows carry bit rates; each DNxHD entry is a dnx row and then an equal dnxHD row.
        if (row.bitRate() != PLXBitRate::unknown) {
            EXPECT_TRUE(row.isDNxHD()) << i;
        }
        // Entered from the first row of a pair; the dnxHD row is examined as the partner of the
        // dnx row before it. The two must stay adjacent, because the partner is found by index and
        // not by a search.
        if (row.isDNxHD() && row.codecFamily() == Fam::dnx) {
            // Fatal, so that a dnx row at the very end of the table stops the test before the next
            // element is read.
            ASSERT_LT(i + 1, items.size());
            const PLXFourCCItem& next = items[i + 1];
            EXPECT_EQ(next.codecFamily(), Fam::dnxHD) << i;
            // Covers codec, format and rate in one comparison. The lines after it cover what that
            // text omits.
            EXPECT_EQ(text(next), text(row));
            EXPECT_EQ(next.displayName(), row.displayName());
            EXPECT_EQ(next.bitDepth(), row.bitDepth());
            EXPECT_EQ(next.chromaSubsampling(), row.chromaSubsampling());
            EXPECT_EQ(next.bitRate(), row.bitRate());
            // Both rows of a pair keep the same specific codec, for example avidDNxHD220Internal.
            // The second also names the general avidDNxHD code as its base.
            EXPECT_EQ(next.baseCodecFourCC(), C::avidDNxHD);
        }
        // Stands outside the pair check so that it reaches every DNxHD row, including those of a
        // family that the condition above would have passed over.
        if (row.isDNxHD()) {
            EXPECT_TRUE(row.codecFamily() == Fam::dnx || row.codecFamily() == Fam::dnxHD) << i;
        }
    }
    // Every codec but `unknown` and "l48r" has a row.
    for (C codec : allCases<C>()) {
        // Tested in both directions: a codec that loses its last row fails, and so does either
        // exception if it gains one. Codecs without rows are the reason for answers such as "none"
        // for the bit depth of "l48r" in the published queries.
        const bool expected = codec != C::unknown && codec != C::uncompressed16bitRGB;
        EXPECT_EQ(codecsWithRows.contains(codec), expected) << caseName(codec).toStdString();
    }
}

TEST(FourCCItems, PublishedQueries) {
    // The ends of the 64-bit range probe the arithmetic of the rate and format lookups. The least
    // value has no positive counterpart in the type, and a product with the greatest soon
    // overflows, yet the queries below expect an ordinary answer for each.
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
    // The arguments must be captured by copy, since the lookup runs after this helper has
    // returned. The pair is passed on unreduced, and that matters: 25/1 interlaced is expected to
    // give fps50i, while 50/2 interlaced, the same 25 a second, gives fps25p. Likewise
    // 720000/15015, about 47.95, gives fps48p but 48/1 gives unknown. Do not simplify the
    // fractions in the table.
    const auto rate = [](std::int64_t timescale, std::int64_t duration, bool interlaced) {
        return answer([=] { return Items::videoFrameRate(timescale, duration, interlaced); });
    };
    // Takes the coded size and then the display size. The display aspect decides between formats
    // of one raster: 720x480 shown as 853x480 is about 1.78 and gives the 16:9 format, shown as
    // 640x480 it is 1.33 and gives the 4:3 one. A raster such as 2048x1556 is expected to be
    // recognized even with a display size of zero, while 1920x1080 with a display height of zero
    // is unknown.
    const auto format = [](std::int64_t w, std::int64_t h, std::int64_t dw, std::int64_t dh) {
        return answer([=] { return Items::frameFormat(w, h, dw, dh); });
    };
    // Asks for the row that serves a family at a format and rate. The last argument permits a row
    // of another raster: hdv at 1920x1080, 60i, is expected to land on the 1440x1080 row with it.
    // A row's own `any` can match a specific request, so avchd at 1920x1080, 24p, yields "h264 any
    // any" without resizing.
    const auto item = [](Fam family, F format, R rate, bool resize) {
        return answer([=] { return Items::codecFourCCItem(family, format, rate, resize); });
    };
    // Asks which format a codec would use for a source of the given format. ProRes keeps 3840x2160
    // as it is, while hdv1080i60 answers 1440x1080 even for a 720x576 source. The codec `unknown`
    // gives the format `unknown`, but "l48r" gives no answer at all.
    const auto closest = [](C codec, F source) { return answer([=] { return Items::frameFormat(codec, source); }); };
    // Bit depth and 4:4:4 sampling are part of the match, not hints: avidDNxHD444Internal at 24p
    // gives 350 with 4:4:4 and "none" without it. "none" and "unknown" differ here too. The 10-bit
    // request for avidDNxHD220Internal at 29.97 finds nothing, while ProRes is found and reports
    // that its rate is not known.
    const auto bitRate = [](C codec, F format, R rate, std::int64_t depth, bool is444) {
        return answer([=] { return Items::bitRate(codec, format, rate, depth, is444); });
    };
    // Numbers in brackets after a label tell which pass of the lookup is meant to answer, or,
    // among the sizes, the display aspect. They exist for the reader and are not checked. Keep at
    // least one query for each pass when changing the lookups, because an earlier pass that starts
    // to match hides the later ones.
    const Query queries[] = {
        {"isCodecType 0", answer([] { return Items::isCodecType(0); }), "true"},
        {"isCodecType apcn", answer([] { return Items::isCodecType(fourCharCode("apcn")); }), "true"},
        {"isCodecType 1", answer([] { return Items::isCodecType(1); }), "false"},
        {"isCodecType ????", answer([] { return Items::isCodecType(kInvalidFourCharCode); }), "false"},
        {"isCodecFamily dn**", answer([] { return Items::isCodecFamily(fourCharCode("dn**")); }), "true"},
        {"isCodecFamily dnh*", answer([] { return Items::isCodecFamily(fourCharCode("dnh*")); }), "false"},

        {"displayName unknown", answer([] { return Items::displayName(C::unknown); }), "Unknown"},
        {"displayName v210", answer([] { return Items::displayName(C::uncompressedYCbCr10bit422); }),
         "Uncompressed (v210)"},
        {"displayName 2vuy", answer([] { return Items::displayName(C::uncompressedYCbCr8bit422); }),
         "Uncompressed (2vuy)"},
        {"displayName 32", answer([] { return Items::displayName(C::uncompressedARGB8bit); }), "Uncompressed"},
        {"displayName yuvs", answer([] { return Items::displayName(C::uncompressedYCbCrWindows8bit422); }),
         "YUV 4:2:2"},
        {"displayName m2v1", answer([] { return Items::displayName(C::mpeg2SDCamcorder); }), "MPEG-2"},
        {"displayName xd54", answer([] { return Items::displayName(C::xdcamHD422_720p24); }), "XDCAM HD"},
        {"displayName AVdv", answer([] { return Items::displayName(C::avidDV); }), "DV NTSC"},
        {"displayName l48r", answer([] { return Items::displayName(C::uncompressed16bitRGB); }), "none"},

        {"isYCbCr H264", answer([] { return Items::isYCbCr(C::h264); }), "false"},
        {"isYCbCr apcn", answer([] { return Items::isYCbCr(C::proRes422); }), "false"},
        {"isYCbCr l48r", answer([] { return Items::isYCbCr(C::uncompressed16bitRGB); }), "false"},
        {"isYCbCr unknown", answer([] { return Items::isYCbCr(C::unknown); }), "false"},
        {"isYCbCr v210", answer([] { return Items::isYCbCr(C::uncompressedYCbCr10bit422); }), "true"},
        {"isYCbCr Sr4B", answer([] { return Items::isYCbCr(C::sr422_1080i60); }), "true"},
        {"isYCbCr Sr2(", answer([] { return Items::isYCbCr(C::srLite720p60); }), "true"},
        {"isYCbCr SR4D", answer([] { return Items::isYCbCr(C::sr444_1080p24); }), "false"},
        {"isAvidDV AVdv", answer([] { return Items::isAvidDV(C::avidDV); }), "true"},
        {"isRGB braw", answer([] { return Items::isRGB(C::braw); }), "true"},
        {"isRAW braw", answer([] { return Items::isRAW(C::braw); }), "true"},
        {"encodesSuperLuma braw", answer([] { return Items::encodesSuperLuma(C::braw); }), "false"},
        {"encodesSuperLuma apcn", answer([] { return Items::encodesSuperLuma(C::proRes422); }), "true"},
        {"supportsAlpha ap4h", answer([] { return Items::supportsAlpha(C::proRes4444); }), "true"},
        {"isDNxHR dh44", answer([] { return Items::isDNxHR(C::avidDNxHR444Internal); }), "true"},
        {"isAvid dnxL", answer([] { return Items::isAvid(C::avidDNxHD36Internal); }), "true"},
        {"isUncompressed v210", answer([] { return Items::isUncompressed(C::uncompressedYCbCr10bit422); }), "true"},
        {"isCodec dnxH in dnxHD", answer([] { return Items::isCodec(C::avidDNxHD220Internal, Fam::dnxHD); }), "false"},
        {"isCodec dnxH in dnx", answer([] { return Items::isCodec(C::avidDNxHD220Internal, Fam::dnx); }), "true"},
        {"isCodec hdv2 in mpeg2", answer([] { return Items::isCodec(C::hdv1080i60, Fam::mpeg2); }), "false"},
        {"isCodec hdv2 in hdv", answer([] { return Items::isCodec(C::hdv1080i60, Fam::hdv); }), "true"},
        {"isCodec l48r", answer([] { return Items::isCodec(C::uncompressed16bitRGB, Fam::uncompressed); }), "false"},
        {"bitDepth r4fl", answer([] { return Items::bitDepth(C::uncompressedAYCbCrFloat4444); }), "32"},
        {"bitDepth aprn", answer([] { return Items::bitDepth(C::proResRAW); }), "16"},
        {"bitDepth dnxL", answer([] { return Items::bitDepth(C::avidDNxHD36Internal); }), "8"},
        {"bitDepth l48r", answer([] { return Items::bitDepth(C::uncompressed16bitRGB); }), "none"},
        {"chromaSubsampling dvc ", answer([] { return Items::chromaSubsampling(C::dvNTSC); }), "cs_4_1_1"},
        {"chromaSubsampling unknown", answer([] { return Items::chromaSubsampling(C::unknown); }), "none"},
        {"videoFrameRate hdv2", answer([] { return Items::videoFrameRate(C::hdv1080i60); }), "fps60i"},
        {"videoFrameRate apcn", answer([] { return Items::videoFrameRate(C::proRes422); }), "any"},
        {"videoFrameRate unknown", answer([] { return Items::videoFrameRate(C::unknown); }), "unknown"},
        {"videoFrameRate l48r", answer([] { return Items::videoFrameRate(C::uncompressed16bitRGB); }), "unknown"},

        {"defaultCodingRange r210", answer([] { return Items::defaultCodingRange(C::uncompressedRGB10bit); }), "video"},
        {"defaultCodingRange r4fl", answer([] { return Items::defaultCodingRange(C::uncompressedAYCbCrFloat4444); }),
         "full"},
        {"defaultCodingRange BGRA", answer([] { return Items::defaultCodingRange(C::uncompressedBGRA8bit); }), "full"},
        {"defaultCodingRange v210", answer([] { return Items::defaultCodingRange(C::uncompressedYCbCr10bit422); }),
         "video"},
        {"defaultCodingRange apch", answer([] { return Items::defaultCodingRange(C::proRes422HQ); }), "unknown"},
        {"defaultCodingRange BRAW", answer([] { return Items::defaultCodingRange(C::braw); }), "full"},
        {"defaultCodingRange l48r", answer([] { return Items::defaultCodingRange(C::uncompressed16bitRGB); }),
         "unknown"},

        // Passes of the row for a family.
        {"proRes 1920x1080 24p", item(Fam::proRes, F::format1920x1080_16x9, R::fps24p, false), "none"},
        {"proRes 1920x1080 24p resize (8)", item(Fam::proRes, F::format1920x1080_16x9, R::fps24p, true),
         "proRes4444 arbitrarySquarePixel any"},
        {"dvcProHD 1280x1080 60i (1)", item(Fam::dvcProHD, F::format1280x1080_16x9a, R::fps60i, false),
         "dvcProHD1080i60 format1280x1080_16x9a fps60i"},
        {"avchd 1920x1080 24p (2)", item(Fam::avchd, F::format1920x1080_16x9, R::fps24p, false), "h264 any any"},
        {"hdv 1920x1080 60i resize (4)", item(Fam::hdv, F::format1920x1080_16x9, R::fps60i, true),
         "hdv1080i60 format1440x1080_16x9a fps60i"},
        {"aic 1920x1080 24p resize (5)", item(Fam::aic, F::format1920x1080_16x9, R::fps24p, true),
         "aic format1440x1080_16x9a any"},
        {"dvcProHD 3840x2160 50p resize (6)", item(Fam::dvcProHD, F::format3840x2160_16x9, R::fps50p, true),
         "dvcProHD720p50 format960x720_16x9a fps50p"},
        {"hdv 3840x2160 any resize (7)", item(Fam::hdv, F::format3840x2160_16x9, R::any, true),
         "hdv720p24 format1280x720_16x9 fps23_976"},
        {"sony any any resize (9)", item(Fam::sony, F::any, R::any, true), "none"},
        {"arri 1920x1080 24p resize", item(Fam::arri, F::format1920x1080_16x9, R::fps24p, true), "none"},
        {"unknown any any", item(Fam::unknown, F::any, R::any, false), "arriRAW any any"},

        // Format for a codec.
        {"apcn from 3840x2160", closest(C::proRes422, F::format3840x2160_16x9), "format3840x2160_16x9"},
        {"hdv2 from 720x576 (5)", closest(C::hdv1080i60, F::format720x576_4x3), "format1440x1080_16x9a"},
        {"hdv2 from 1920x1080 (4)", closest(C::hdv1080i60, F::format1920x1080_16x9), "format1440x1080_16x9a"},
        {"dvhp from 1280x720 (4)", closest(C::dvcProHD720p60, F::format1280x720_16x9), "format960x720_16x9a"},
        {"mx5p from 720x576 (2)", closest(C::imx50PAL, F::format720x576_4x3), "format720x576_4x3"},
        {"unknown", closest(C::unknown, F::format1920x1080_16x9), "unknown"},
        {"l48r", closest(C::uncompressed16bitRGB, F::format1920x1080_16x9), "none"},

        // Rate from timing: the exact pairs, then the rule.
        {"25/1 interlaced", rate(25, 1, true), "fps50i"},
        {"25/1", rate(25, 1, false), "fps25p"},
        {"25000/1000 interlaced", rate(25000, 1000, true), "fps50i"},
        {"50/1 interlaced", rate(50, 1, true), "fps50p"},
        {"30000/1001", rate(30000, 1001, false), "fps29_97"},
        {"30000/1001 interlaced", rate(30000, 1001, true), "fps60i"},
        {"2398/100", rate(2398, 100, false), "fps23_976"},
        {"180000/3600", rate(180000, 3600, false), "fps50p"},
        {"360000/3003", rate(360000, 3003, false), "fps120p"},
        {"180000/12012", rate(180000, 12012, false), "fps15p"},
        {"180000/15015", rate(180000, 15015, false), "fps12p"},
        {"720000/15015", rate(720000, 15015, false), "fps48p"},
        {"2997/1000 is 2.997 a second", rate(2997, 1000, false), "unknown"},
        {"2997/1000 interlaced", rate(2997, 1000, true), "unknown"},
        {"24000/1001", rate(24000, 1001, false), "fps23_976"},
        {"60000/1001", rate(60000, 1001, false), "fps59_94"},
        {"90000/3003", rate(90000, 3003, false), "fps29_97"},
        {"2997/125", rate(2997, 125, false), "fps23_976"},
        {"60/2 interlaced", rate(60, 2, true), "fps29_97"},
        {"50/2 interlaced", rate(50, 2, true), "fps25p"},
        {"12800/512", rate(12800, 512, false), "fps25p"},
        {"15360/256 interlaced", rate(15360, 256, true), "fps60i"},
        {"48/1", rate(48, 1, false), "unknown"},
        {"100/1", rate(100, 1, false), "fps100p"},
        {"240/1", rate(240, 1, false), "fps240p"},
        {"duration 0", rate(25, 0, false), "unknown"},
        {"duration -1", rate(-25, -1, false), "unknown"},
        {"duration least", rate(kLeast, kLeast, false), "unknown"},
        {"time scale least", rate(kLeast, 1, false), "unknown"},
        {"time scale least over 3", rate(kLeast, 3, false), "unknown"},
        {"time scale most over 2", rate(kMost, 2, false), "unknown"},
        {"most over most", rate(kMost, kMost, false), "unknown"},
        {"negative 29.97", rate(-30000, 1001, false), "unknown"},

        // Format from sizes by display aspect.
        {"1920x1080 as 1920x1080", format(1920, 1080, 1920, 1080), "format1920x1080_16x9"},
        {"1920x1080 as 1440x1080", format(1920, 1080, 1440, 1080), "arbitrary4x3Display"},
        {"2048x1080 as 2048x1080", format(2048, 1080, 2048, 1080), "format2048x1080_16x9"},
        {"720x480 as 853x480", format(720, 480, 853, 480), "format720x480_16x9a"},
        {"720x480 as 640x480", format(720, 480, 640, 480), "format720x480_4x3"},
        {"720x480 as itself (1.5)", format(720, 480, 720, 480), "format720x480_4x3"},
        {"1280x1024 (1.25)", format(1280, 1024, 1280, 1024), "arbitrary4x3Display"},
        {"1440x1080 as 1920x1080", format(1440, 1080, 1920, 1080), "format1440x1080_16x9a"},
        {"3840x2160", format(3840, 2160, 3840, 2160), "format3840x2160_16x9"},
        {"4096x2160", format(4096, 2160, 4096, 2160), "format4096x2160_16x9"},
        {"zero display height", format(1920, 1080, 1920, 0), "unknown"},
        {"2048x1556 zero display", format(2048, 1556, 0, 0), "format2048x1556_16x9"},
        {"negative sizes", format(-1920, -1080, -1920, -1080), "arbitrary16x9Display"},
        {"largest sizes", format(kMost, kMost, kMost, 1), "unknown"},

        // Nominal DNx bit rates.
        {"dnxH 1920x1080 29.97 8-bit", bitRate(C::avidDNxHD220Internal, F::format1920x1080_16x9, R::fps29_97, 8, false),
         "bitRate220"},
        {"dnxH 1920x1080 29.97 8-bit 4:4:4",
         bitRate(C::avidDNxHD220Internal, F::format1920x1080_16x9, R::fps29_97, 8, true), "none"},
        {"dnx4 1920x1080 24p 4:4:4", bitRate(C::avidDNxHD444Internal, F::format1920x1080_16x9, R::fps24p, 10, true),
         "bitRate350"},
        {"dnx4 1920x1080 24p", bitRate(C::avidDNxHD444Internal, F::format1920x1080_16x9, R::fps24p, 10, false), "none"},
        {"dnxM 1440x1080 50i", bitRate(C::avidDNxHD145Internal, F::format1440x1080_16x9a, R::fps50i, 8, false),
         "bitRate84"},
        {"dnxH 1920x1080 29.97 10-bit",
         bitRate(C::avidDNxHD220Internal, F::format1920x1080_16x9, R::fps29_97, 10, false), "none"},
        {"dnxH any format", bitRate(C::avidDNxHD220Internal, F::any, R::fps29_97, 8, false), "none"},
        {"AVdn 1920x1080 any", bitRate(C::avidDNxHD, F::format1920x1080_16x9, R::any, 10, false), "unknown"},
        {"apcn", bitRate(C::proRes422, F::arbitrarySquarePixel, R::any, 10, false), "unknown"},
        {"unknown", bitRate(C::unknown, F::any, R::any, 8, false), "none"},
    };
    // The lookups run here, one after another. The check is not fatal, so a change to the registry
    // shows all the answers it alters in one run, each with its label.
    for (const Query& query : queries) EXPECT_EQ(query.answer(), query.expected) << query.asked;
}

// The registry's bit rates describe the formats; the video kit's table is what its encoder writes. They agree
// except at 1280 x 720, 50p, where the registry keeps its published rates.
TEST(FourCCItems, DNxBitRatesAgreeWithTheEncoderTable) {
    // Mismatches are gathered as text instead of failing one by one, so that the known exceptions
    // can be compared as a complete list at the end.
    QStringList differences;
    int compared = 0;
    for (const PLXFourCCItem& row : Items::allItems()) {
        // The dnxHD twin repeats the rate of its dnx row, so comparing it would count each entry
        // twice. Rows without a rate have nothing to set against the encoder's table.
        if (!row.isDNxHD() || row.codecFamily() != Fam::dnx || row.bitRate() == PLXBitRate::unknown) continue;
        // The codec, format and rate cross over as raw values, so this comparison relies on both
        // tables using the same numbers for them. Renumbering one of those enumerations would show
        // up here as a wrong or absent encoder rate.
        const int32_t encoder = XQVKDNXFormatMatrix::bitRateForCodec(
            rawValue(row.codecFourCC()), rawValue(row.frameFormat()), rawValue(row.videoFrameRate()),
            int32_t(row.bitDepth()), row.chromaSubsampling() == PLXChromaSubsampling::cs_4_4_4);
        // For these two rasters the expected encoder answer is 0, not the registry's rate. The
        // registry does carry one: 1440x1080 at 50i is published as 84 for avidDNxHD145Internal.
        // The rows are still counted, so the encoder's refusal is tested as well.
        const bool anamorphic =
            row.frameFormat() == F::format1440x1080_16x9a || row.frameFormat() == F::format960x720_16x9a;
        // The encoder writes DNxHD only at full raster; it offers no anamorphic rates.
        const int32_t expected = anamorphic ? 0 : int32_t(rawValue(row.bitRate()));
        // Counted before the comparison, so that the total measures how many rows were reached and
        // not how many agreed.
        ++compared;
        if (encoder != expected) {
            // The three names go in with a single call, which fills %1 to %3 together; the two
            // numbers then take %4 and %5 in turn. The registry's figure comes first and the
            // encoder's second, so "115 against 120" means that the encoder writes 120.
            differences << QStringLiteral("%1 %2 %3: %4 against %5")
                               .arg(text(row.codecFourCC()), text(row.frameFormat()), text(row.videoFrameRate()))
                               .arg(expected)
                               .arg(encoder);
        }
    }
    // Guards against a filter that lets too few rows through, in which case an empty loop would
    // find no differences. The 146 alternating DNxHD rows hold 73 dnx rows, and 70 of them are
    // expected to get this far.
    EXPECT_EQ(compared, 70);
    // The whole list must match, in registry order. A new disagreement fails, and so does one of
    // these three disappearing, so a change to either table's 50p rates at 1280 x 720 has to be
    // reflected here.
    EXPECT_EQ(differences, QStringList({
                               "avidDNxHD145Internal format1280x720_16x9 fps50p: 115 against 120",
                               "avidDNxHD220Internal format1280x720_16x9 fps50p: 175 against 180",
                               "avidDNxHD220XInternal format1280x720_16x9 fps50p: 175 against 180",
                           }));
}
