// The codec registry's rows as data: one compile-time table in registry order, whose sections are the 41
// family builders in the order the registry runs them. Every registry query takes the first row that fits,
// so the order is part of the data. Codecs are written by their four-character codes, checked at compile time
// against PLXCodecFourCC. For the registry's own use and for its tests.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "PellixKit/Media/PLXMediaTypes.h"

namespace PellixKit::FourCCItemsContents {

// One row as written down. A row without a display name is an uncompressed row whose name is built from its
// code. Defaults: rate and format `any`, super luma, every other flag off, no bit rate.
struct Row {
    // Every row in the table sets this field; the default is there so that a builder can start
    // from an empty Row and fill in the code last.
    PLXCodecFourCC codecFourCC = PLXCodecFourCC::unknown;
    PLXCodecFourCC baseCodecFourCC = PLXCodecFourCC::unknown;
    // Some builders leave this at `unknown`. Their rows are found by code, or by a search for the
    // family `unknown`, but not under any named family.
    PLXCodecFamily codecFamily = PLXCodecFamily::unknown;
    // `any` is a value that the lookups compare like the others: an exact search for 25p does not
    // match it, and only the looser passes treat it as a wildcard.
    PLXVideoFrameRate videoFrameRate = PLXVideoFrameRate::any;
    PLXFrameFormat frameFormat = PLXFrameFormat::any;
    // Empty is a meaningful state and not an omission: the registry then builds the name from the
    // code when it copies the row.
    std::optional<PLXDisplayName> displayName;
    std::int64_t bitDepth = 0;
    PLXChromaSubsampling chromaSubsampling = PLXChromaSubsampling::unknown;
    // The one flag that starts on, so a row whose codec cannot carry such luma has to switch it
    // off explicitly.
    bool encodesSuperLuma = true;
    bool isRGB = false;
    bool isYCbCr = false;
    bool isUncompressed = false;
    bool isDNxHD = false;
    bool isDNxHR = false;
    bool isAvid = false;
    bool isAvidDV = false;
    bool isRAW = false;
    bool supportsAlpha = false;
    // Also what a caller gets from the bit rate query when a row fits but states no nominal rate.
    PLXBitRate bitRate = PLXBitRate::unknown;

    // Copies with one field changed, so that a builder states its common fields once.
    constexpr Row codec(PLXCodecFourCC v) const { return with(&Row::codecFourCC, v); }
    // The result must be used: these functions leave the row they are called on unchanged, so a
    // bare call has no effect. That is why the loops below write row = row.family(...).
    constexpr Row base(PLXCodecFourCC v) const { return with(&Row::baseCodecFourCC, v); }
    constexpr Row family(PLXCodecFamily v) const { return with(&Row::codecFamily, v); }
    constexpr Row rate(PLXVideoFrameRate v) const { return with(&Row::videoFrameRate, v); }
    constexpr Row format(PLXFrameFormat v) const { return with(&Row::frameFormat, v); }
    constexpr Row name(PLXDisplayName v) const { return with(&Row::displayName, std::optional(v)); }
    // Clears a name set earlier in the chain. In a chain the last call for a field wins, so name()
    // after this call puts a fixed name back.
    constexpr Row nameFromCode() const { return with(&Row::displayName, std::optional<PLXDisplayName>()); }
    constexpr Row bits(std::int64_t v) const { return with(&Row::bitDepth, v); }
    constexpr Row chroma(PLXChromaSubsampling v) const { return with(&Row::chromaSubsampling, v); }
    // Takes a value, unlike the flag functions below, because the default is on and a shared base
    // row may need to be switched either way.
    constexpr Row superLuma(bool v) const { return with(&Row::encodesSuperLuma, v); }
    // This and the other functions without a parameter can only switch a flag on; a row derived
    // from one that has the flag cannot drop it again.
    constexpr Row rgb() const { return with(&Row::isRGB, true); }
    constexpr Row ycbcr() const { return with(&Row::isYCbCr, true); }
    constexpr Row uncompressed() const { return with(&Row::isUncompressed, true); }
    constexpr Row dnxHD() const { return with(&Row::isDNxHD, true); }
    constexpr Row dnxHR() const { return with(&Row::isDNxHR, true); }
    constexpr Row avid() const { return with(&Row::isAvid, true); }
    constexpr Row avidDV() const { return with(&Row::isAvidDV, true); }
    constexpr Row raw() const { return with(&Row::isRAW, true); }
    constexpr Row alpha() const { return with(&Row::supportsAlpha, true); }
    constexpr Row mbps(PLXBitRate v) const { return with(&Row::bitRate, v); }

private:
    // The field is chosen by a member pointer, so one function serves all the field functions
    // above. Field type and value type are deduced separately, which lets the value convert on
    // assignment.
    template <typename T, typename V>
    constexpr Row with(T Row::*field, V value) const {
        Row copy = *this;
        copy.*field = value;
        return copy;
    }
};

// The codec of a four-character code; a code that names no codec does not compile.
template <std::size_t N>
consteval PLXCodecFourCC cc(const char (&text)[N]) {
    // On an empty optional value() throws, and a throw is not allowed during constant evaluation;
    // that is what stops the build.
    return fromRawValue<PLXCodecFourCC>(fourCharCode(text)).value();
}
// For codes that are not four readable characters, such as the number 32 in the uncompressed
// section.
consteval PLXCodecFourCC cc(std::uint32_t number) { return fromRawValue<PLXCodecFourCC>(number).value(); }

using Fam = PLXCodecFamily;
using F = PLXFrameFormat;
using R = PLXVideoFrameRate;
using N = PLXDisplayName;
using S = PLXChromaSubsampling;
using B = PLXBitRate;

// Joins arrays of different lengths into one, in the order of the arguments. The length is part of
// the type and is the sum of the parts: 7 and 8 rows give 15. The final 0 in the sum keeps the
// expression valid for an empty list.
template <std::size_t... Counts>
constexpr auto concatenate(const std::array<Row, Counts>&... parts) {
    std::array<Row, (Counts + ... + 0)> all{};
    // Position of the next free element. The comma fold below runs from left to right, copying one
    // part and then advancing by its length, so the parts neither overlap nor leave gaps.
    std::size_t next = 0;
    ((std::copy(parts.begin(), parts.end(), all.begin() + next), next += parts.size()), ...);
    return all;
}

// The array is taken by value, so the result is a changed copy. It lets one list of codes appear
// under a second family without being written twice.
template <std::size_t Count>
constexpr std::array<Row, Count> withFamily(std::array<Row, Count> rows, PLXCodecFamily family) {
    for (Row& row : rows) row = row.family(family);
    return rows;
}

// The count is given explicitly by the caller and the source length is deduced; asking for more
// rows than there are does not compile.
template <std::size_t Count, std::size_t All>
constexpr std::array<Row, Count> firstRows(const std::array<Row, All>& rows) {
    static_assert(Count <= All);
    std::array<Row, Count> first{};
    std::copy(rows.begin(), rows.begin() + Count, first.begin());
    return first;
}

// 1. Apple Intermediate Codec.
constexpr auto aic() {
    // The last row, for any square-pixel raster, makes the codec accept every source format when a
    // format is chosen for it. The concrete formats stand before it, so the codec's first format
    // is 1280x720.
    constexpr Row r = Row().codec(cc("icod")).family(Fam::aic).name(N::aic).bits(8).chroma(S::cs_4_2_2);
    return std::array{r.format(F::format1280x720_16x9),  r.format(F::format720x576_4x3),
                      r.format(F::format720x480_4x3),    r.format(F::format1440x1080_16x9a),
                      r.format(F::format1920x1080_16x9), r.format(F::arbitrarySquarePixel)};
}

// 2.
constexpr auto arriRAW() {
    // No family is set, so both rows stay under `unknown`, where "Arri" is the first row of the
    // whole table.
    constexpr Row r = Row().bits(12).chroma(S::cs_4_2_2).raw();
    return std::array{r.codec(cc("Arri")).name(N::arriRAW), r.codec(cc("AriX")).name(N::arriRAW_CodexHDE)};
}

// 3.
constexpr auto avcHD() {
    // Codes are compared as numbers, so each spelling in upper or lower case is a codec of its own
    // and needs its own row. With rate and format left open, the family lookup reaches "H264"
    // first for any concrete request, even without resizing.
    constexpr Row r = Row().family(Fam::avchd).base(cc("avc1")).name(N::h264).bits(8).chroma(S::cs_4_2_2);
    return std::array{r.codec(cc("H264")), r.codec(cc("avc1")), r.codec(cc("AVC1")), r.codec(cc("Avc1"))};
}

// 4.
constexpr auto avcIntra() {
    // The shared fields come first, then one base row for each raster; the list below varies only
    // code and rate. The base code says what these are variants of and takes no part in the
    // lookups.
    constexpr Row r = Row().family(Fam::avcIntra).base(cc("avc1")).chroma(S::cs_4_2_2).name(N::avcIntra);
    // The only 8-bit rows of this family. One code covers several rasters and rates, and its first
    // row, 4096x2160 at any rate, is the one that answers questions about the code alone.
    constexpr Row xavc = r.codec(cc("aivx")).bits(8);
    constexpr Row hd = r.bits(10).format(F::format1920x1080_16x9);
    constexpr Row hdv = r.bits(10).format(F::format1440x1080_16x9a);
    constexpr Row hd720 = r.bits(10).format(F::format1280x720_16x9);
    // Open in rate and format, so the family lookup takes the first of these when no exact row
    // exists: 1920x1080 at 24p has none above and gives "xfia". These rows must stay behind the
    // specific ones only for questions that ask for `any` or for a codec's first row; exact
    // matches are tried first anyway.
    constexpr Row anything = r.bits(10);
    return std::array{
        xavc.format(F::format4096x2160_16x9).rate(R::any),
        xavc.format(F::format4096x2160_16x9).rate(R::fps24p),
        xavc.format(F::format4096x2160_16x9).rate(R::fps23_976),
        xavc.format(F::format3840x2160_16x9).rate(R::fps23_976),
        xavc.format(F::format3840x2160_16x9).rate(R::fps24p),
        xavc.format(F::format3840x2160_16x9).rate(R::any),
        xavc.format(F::format2048x1080_16x9).rate(R::fps23_976),
        xavc.format(F::format2048x1080_16x9).rate(R::fps50p),
        xavc.format(F::format2048x1080_16x9).rate(R::fps60p),
        xavc.format(F::format2048x1080_16x9).rate(R::fps25p),
        xavc.format(F::format2048x1080_16x9).rate(R::fps29_97),
        xavc.format(F::format1920x1080_16x9).rate(R::any),
        hd.codec(cc("ai13")).rate(R::fps23_976),
        hd.codec(cc("ai12")).rate(R::fps25p),
        hd.codec(cc("ai13")).rate(R::fps30p),
        hd.codec(cc("ai13")).rate(R::fps50p),
        hd.codec(cc("ai13")).rate(R::fps59_94),
        hd.codec(cc("ai13")).rate(R::fps29_97),
        hd.codec(cc("ai15")).rate(R::fps50i),
        hd.codec(cc("ai16")).rate(R::fps60i),
        hdv.codec(cc("ai55")).rate(R::fps50i),
        hdv.codec(cc("ai56")).rate(R::fps60i),
        hdv.codec(cc("ai52")).rate(R::fps25p),
        hdv.codec(cc("ai53")).rate(R::fps24p),
        hd720.codec(cc("ai1q")).rate(R::fps50p),
        hd720.codec(cc("ai1p")).rate(R::fps60p),
        hd720.codec(cc("ai5p")).rate(R::fps60p),
        hd720.codec(cc("ai5q")).rate(R::fps50p),
        anything.codec(cc("xfia")).name(N::avcIntra422_10Bit),
        anything.codec(cc("ai44")).chroma(S::cs_4_4_4),
        anything.codec(cc("avlg")),
        anything.codec(cc("ailt")),
        anything.codec(cc("xfi8")),
        anything.codec(cc("xfga")),
        anything.codec(cc("xfg8")),
        anything.codec(cc("xalg")),
    };
}

// 5. Each entry stands for two rows equal but for the family: first `dnx`, then `dnxHD`.
template <std::size_t Count>
constexpr std::array<Row, 2 * Count> dnxAndDNxHDRows(const std::array<Row, Count>& entries) {
    // Two rows for each entry, side by side: entry 3, the first "dnxL", lands at positions 6 and
    // 7. Since the `dnx` copy comes first, it is the row that answers questions about the code
    // alone, while a search by family finds either copy.
    std::array<Row, 2 * Count> rows{};
    for (std::size_t i = 0; i < Count; ++i) {
        rows[2 * i] = entries[i].family(Fam::dnx);
        rows[2 * i + 1] = entries[i].family(Fam::dnxHD);
    }
    return rows;
}

// The bit rate depends on code, raster and frame rate together, so each combination is a row.
// Within a frame rate the entries generally run from the lighter to the heavier variant, and the
// family lookup takes the first that fits; moving a heavier entry forward would change which
// variant is chosen by default.
constexpr auto avidDNxHD() {
    constexpr Row r = Row().base(cc("AVdn")).dnxHD().avid().chroma(S::cs_4_2_2);
    // The generic code has no rate and no bit rate. An exact search for a concrete rate passes
    // over its rows, but one for `any` at 1920x1080 finds them first.
    constexpr Row avdn = r.codec(cc("AVdn")).name(N::avidDNxHD).bits(10);
    constexpr Row low = r.codec(cc("dnxL")).name(N::avidDNxHDLow).bits(8);
    constexpr Row medium = r.codec(cc("dnxM")).name(N::avidDNxHDMedium).bits(8);
    constexpr Row high = r.codec(cc("dnxH")).name(N::avidDNxHDHigh).bits(8);
    // Has the same display name as the 8-bit variant above; only code and depth tell the two
    // apart.
    constexpr Row high10 = r.codec(cc("dnxX")).name(N::avidDNxHDHigh).bits(10);
    constexpr Row dnx444 = r.codec(cc("dnx4")).name(N::avidDNxHD444).bits(10).chroma(S::cs_4_4_4);
    constexpr F hd = F::format1920x1080_16x9, hdv = F::format1440x1080_16x9a;
    constexpr F hd720 = F::format1280x720_16x9, dvcProHD720 = F::format960x720_16x9a;
    return dnxAndDNxHDRows(std::array{
        avdn.format(hd),
        avdn.format(hdv),
        avdn.format(hd720),
        // 1080 lines
        low.rate(R::fps60p).format(hdv).mbps(B::bitRate90),
        medium.rate(R::fps60p).format(hd).mbps(B::bitRate290),
        high.rate(R::fps60p).format(hd).mbps(B::bitRate440),
        high10.rate(R::fps60p).format(hd).mbps(B::bitRate440),
        low.rate(R::fps59_94).format(hdv).mbps(B::bitRate90),
        medium.rate(R::fps59_94).format(hd).mbps(B::bitRate290),
        high.rate(R::fps59_94).format(hd).mbps(B::bitRate440),
        high10.rate(R::fps59_94).format(hd).mbps(B::bitRate440),
        low.rate(R::fps50p).format(hdv).mbps(B::bitRate75),
        medium.rate(R::fps50p).format(hd).mbps(B::bitRate240),
        high.rate(R::fps50p).format(hd).mbps(B::bitRate365),
        high10.rate(R::fps50p).format(hd).mbps(B::bitRate365),
        low.rate(R::fps60i).format(hdv).mbps(B::bitRate100),
        medium.rate(R::fps60i).format(hd).mbps(B::bitRate145),
        high.rate(R::fps60i).format(hd).mbps(B::bitRate220),
        high10.rate(R::fps60i).format(hd).mbps(B::bitRate220),
        medium.rate(R::fps50i).format(hdv).mbps(B::bitRate84),
        medium.rate(R::fps50i).format(hd).mbps(B::bitRate120),
        high.rate(R::fps50i).format(hd).mbps(B::bitRate185),
        high10.rate(R::fps50i).format(hd).mbps(B::bitRate185),
        low.rate(R::fps25p).format(hd).mbps(B::bitRate36),
        medium.rate(R::fps25p).format(hdv).mbps(B::bitRate84),
        medium.rate(R::fps25p).format(hd).mbps(B::bitRate120),
        high.rate(R::fps25p).format(hd).mbps(B::bitRate185),
        high10.rate(R::fps25p).format(hd).mbps(B::bitRate185),
        dnx444.rate(R::fps25p).format(hd).mbps(B::bitRate365),
        low.rate(R::fps24p).format(hd).mbps(B::bitRate36),
        medium.rate(R::fps24p).format(hdv).mbps(B::bitRate80),
        medium.rate(R::fps24p).format(hd).mbps(B::bitRate115),
        high.rate(R::fps24p).format(hd).mbps(B::bitRate175),
        high10.rate(R::fps24p).format(hd).mbps(B::bitRate175),
        dnx444.rate(R::fps24p).format(hd).mbps(B::bitRate350),
        low.rate(R::fps23_976).format(hd).mbps(B::bitRate36),
        medium.rate(R::fps23_976).format(hdv).mbps(B::bitRate80),
        medium.rate(R::fps23_976).format(hd).mbps(B::bitRate115),
        high.rate(R::fps23_976).format(hd).mbps(B::bitRate175),
        high10.rate(R::fps23_976).format(hd).mbps(B::bitRate175),
        dnx444.rate(R::fps23_976).format(hd).mbps(B::bitRate350),
        low.rate(R::fps29_97).format(hd).mbps(B::bitRate45),
        medium.rate(R::fps29_97).format(hdv).mbps(B::bitRate100),
        medium.rate(R::fps29_97).format(hd).mbps(B::bitRate145),
        high.rate(R::fps29_97).format(hd).mbps(B::bitRate220),
        high10.rate(R::fps29_97).format(hd).mbps(B::bitRate220),
        dnx444.rate(R::fps29_97).format(hd).mbps(B::bitRate440),
        low.rate(R::fps30p).format(hd).mbps(B::bitRate45),
        medium.rate(R::fps30p).format(hdv).mbps(B::bitRate100),
        medium.rate(R::fps30p).format(hd).mbps(B::bitRate145),
        high.rate(R::fps30p).format(hd).mbps(B::bitRate220),
        high10.rate(R::fps30p).format(hd).mbps(B::bitRate220),
        dnx444.rate(R::fps30p).format(hd).mbps(B::bitRate440),
        // 720 lines
        medium.rate(R::fps59_94).format(dvcProHD720).mbps(B::bitRate115),
        medium.rate(R::fps59_94).format(hd720).mbps(B::bitRate145),
        high.rate(R::fps59_94).format(hd720).mbps(B::bitRate220),
        high10.rate(R::fps59_94).format(hd720).mbps(B::bitRate220),
        medium.rate(R::fps50p).format(dvcProHD720).mbps(B::bitRate115),
        medium.rate(R::fps50p).format(hd720).mbps(B::bitRate115),
        high.rate(R::fps50p).format(hd720).mbps(B::bitRate175),
        high10.rate(R::fps50p).format(hd720).mbps(B::bitRate175),
        medium.rate(R::fps29_97).format(dvcProHD720).mbps(B::bitRate115),
        medium.rate(R::fps29_97).format(hd720).mbps(B::bitRate75),
        high.rate(R::fps29_97).format(hd720).mbps(B::bitRate110),
        high10.rate(R::fps29_97).format(hd720).mbps(B::bitRate110),
        medium.rate(R::fps25p).format(dvcProHD720).mbps(B::bitRate115),
        medium.rate(R::fps25p).format(hd720).mbps(B::bitRate60),
        high.rate(R::fps25p).format(hd720).mbps(B::bitRate90),
        high10.rate(R::fps25p).format(hd720).mbps(B::bitRate90),
        medium.rate(R::fps23_976).format(dvcProHD720).mbps(B::bitRate115),
        medium.rate(R::fps23_976).format(hd720).mbps(B::bitRate60),
        high.rate(R::fps23_976).format(hd720).mbps(B::bitRate90),
        high10.rate(R::fps23_976).format(hd720).mbps(B::bitRate90),
    });
}

// 6.
constexpr auto avidDNxHR() {
    // Listed under `dnx` only, unlike the rows before. Rate and format are open, so these rows
    // serve the sizes the DNxHD rows do not have, with "AVdh" as the first choice.
    constexpr Row r = Row().family(Fam::dnx).base(cc("AVdh")).dnxHR().avid().bits(10).chroma(S::cs_4_2_2);
    return std::array{
        r.codec(cc("AVdh")).name(N::avidDNxHR),        r.codec(cc("dh44")).name(N::avidDNxHR4444).chroma(S::cs_4_4_4),
        r.codec(cc("dh10")).name(N::avidDNxHRHQ10Bit), r.codec(cc("dh08")).name(N::avidDNxHRHQ8Bit).bits(8),
        r.codec(cc("dhsq")).name(N::avidDNxHRSQ),      r.codec(cc("dhlq")).name(N::avidDNxHRLowBandwith),
    };
}

// 7.
constexpr auto braw() {
    // Marked both RAW and RGB; the RGB flag is what makes its default coding range full, where RAW
    // rows without it give unknown.
    return std::array{Row()
                          .codec(cc("BRAW"))
                          .family(Fam::braw)
                          .name(N::braw)
                          .bits(12)
                          .chroma(S::cs_4_4_4)
                          .superLuma(false)
                          .rgb()
                          .raw()};
}

// 8.
constexpr auto dvcPro50() {
    // Each code has two rows because the same stored raster can be shown at 4:3 or at 16:9. When a
    // format is chosen for "dv5p", a 16:9 source therefore keeps its 16:9 format instead of
    // falling to the first row.
    constexpr Row r = Row().family(Fam::dv50).name(N::dv50).bits(8).chroma(S::cs_4_2_2);
    return std::array{
        r.codec(cc("dv5n")).format(F::format720x480_4x3).rate(R::fps60i),
        r.codec(cc("dv5n")).format(F::format720x480_16x9a).rate(R::fps60i),
        r.codec(cc("dv5p")).format(F::format720x576_4x3).rate(R::fps50i),
        r.codec(cc("dv5p")).format(F::format720x576_16x9a).rate(R::fps50i),
    };
}

// 9.
constexpr auto dvcProHD720() {
    // The last row has no fixed rate and catches the others: 960x720 at 23.976 with resizing
    // allowed finds no row of that rate in the family and settles on "dvhp".
    constexpr Row r =
        Row().family(Fam::dvcProHD).name(N::dvcProHD).bits(8).chroma(S::cs_4_2_2).format(F::format960x720_16x9a);
    return std::array{
        r.codec(cc("dvhq")).rate(R::fps25p), r.codec(cc("dvhq")).rate(R::fps50p), r.codec(cc("dvhp")).rate(R::fps30p),
        r.codec(cc("dvhp")).rate(R::fps60p), r.codec(cc("dvhp")).rate(R::any),
    };
}

// 10.
constexpr auto dvcProHD1080() {
    // The raster goes with the rate: 30p, 60i and 60p are stored 1280 pixels wide, 25p, 50i and
    // 50p 1440 wide. Two codes serve two rates each, and their interlaced rows stand first, so
    // "dvh6" alone is answered with 60i and "dvh5" with 50i. The "dvpp" rows put standard
    // definition sizes under the same family.
    constexpr Row r = Row().family(Fam::dvcProHD).name(N::dvcProHD).bits(8).chroma(S::cs_4_2_2);
    return std::array{
        r.codec(cc("dvh2")).format(F::format1440x1080_16x9a).rate(R::fps25p),
        r.codec(cc("dvh3")).format(F::format1280x1080_16x9a).rate(R::fps30p),
        r.codec(cc("dvh6")).format(F::format1280x1080_16x9a).rate(R::fps60i),
        r.codec(cc("dvh5")).format(F::format1440x1080_16x9a).rate(R::fps50i),
        r.codec(cc("dvh6")).format(F::format1280x1080_16x9a).rate(R::fps60p),
        r.codec(cc("dvh5")).format(F::format1440x1080_16x9a).rate(R::fps50p),
        r.codec(cc("dvh2")).format(F::format1440x1080_16x9a).rate(R::any),
        r.codec(cc("dvpp")).format(F::format720x480_4x3).rate(R::fps60i),
        r.codec(cc("dvpp")).format(F::format720x480_16x9a).rate(R::fps60i),
        r.codec(cc("dvpp")).format(F::format720x576_4x3).rate(R::fps50i),
        r.codec(cc("dvpp")).format(F::format720x576_16x9a).rate(R::fps50i),
        r.codec(cc("dvpp")).format(F::format720x486_4x3).rate(R::any),
    };
}

// 11. Every "dvc " row is followed by an Avid DV row.
constexpr auto dvNTSC() {
    constexpr Row r = Row().family(Fam::dv).name(N::dvNTSC).bits(8).chroma(S::cs_4_1_1);
    // 2 formats times 4 rates times 2 codes. The size is written by hand and has to follow the
    // lists in the loops: too small does not compile, since the write past the end happens during
    // constant evaluation, but too large leaves default rows with the code `unknown` in the table.
    std::array<Row, 16> rows{};
    std::size_t next = 0;
    for (F format : {F::format720x480_4x3, F::format720x480_16x9a}) {
        for (R rate : {R::fps30p, R::fps60i, R::fps60p, R::any}) {
            // The trailing space belongs to the code, which always has four characters. As this
            // row precedes its Avid twin, the family lookup prefers it; the twin is reached by its
            // own code.
            rows[next++] = r.codec(cc("dvc ")).format(format).rate(rate);
            rows[next++] = r.codec(cc("AVdv")).format(format).rate(rate).avid().avidDV();
        }
    }
    return rows;
}

// 12.
constexpr auto dvPAL() {
    constexpr Row r = Row().codec(cc("dvcp")).family(Fam::dv).name(N::dvPAL).bits(8).chroma(S::cs_4_2_0);
    // 2 formats times 4 rates, again to be kept in step with the loops. These rows share the
    // family `dv` with the NTSC ones, so the requested format or rate tells the two apart; a
    // request open in both gives "dvc ", which stands earlier.
    std::array<Row, 8> rows{};
    std::size_t next = 0;
    for (F format : {F::format720x576_4x3, F::format720x576_16x9a}) {
        for (R rate : {R::fps25p, R::fps50i, R::fps50p, R::any}) rows[next++] = r.format(format).rate(rate);
    }
    return rows;
}

// 13.
constexpr auto hdcamSR422() {
    // The Y'CbCr flag gives these codes video range by default. The Lite section further down is
    // made from these rows, so a change here changes that section too.
    constexpr Row r = Row().family(Fam::hdcamSR422).name(N::mpeg2).bits(10).chroma(S::cs_4_2_2).ycbcr();
    constexpr Row hd = r.format(F::format1920x1080_16x9), hd720 = r.format(F::format1280x720_16x9);
    // The rate is part of the code, apart from the rows at `any`, which reuse the 60 Hz codes
    // "Sr4B" and "Sr4(". At 1920x1080 two codes fit 59.94, and the first, "Sr4b", is the one a
    // search returns.
    return std::array{
        hd.codec(cc("Sr4B")).rate(R::fps60i),    hd.codec(cc("Sr4G")).rate(R::fps60p),
        hd.codec(cc("Sr4c")).rate(R::fps50i),    hd.codec(cc("Sr4h")).rate(R::fps50p),
        hd.codec(cc("Sr4b")).rate(R::fps59_94),  hd.codec(cc("Sr4g")).rate(R::fps59_94),
        hd.codec(cc("Sr4F")).rate(R::fps30p),    hd.codec(cc("Sr4f")).rate(R::fps29_97),
        hd.codec(cc("Sr4e")).rate(R::fps25p),    hd.codec(cc("Sr4d")).rate(R::fps23_976),
        hd.codec(cc("Sr4D")).rate(R::fps24p),    hd.codec(cc("Sr4B")).rate(R::any),
        hd720.codec(cc("Sr4(")).rate(R::fps60p), hd720.codec(cc("Sr49")).rate(R::fps59_94),
        hd720.codec(cc("Sr4a")).rate(R::fps50p), hd720.codec(cc("Sr4(")).rate(R::any),
    };
}

// 14.
constexpr auto hdcamSR444HQ() {
    // The RGB flag gives full range by default. There is one raster only, so a request for another
    // size finds a row here only with resizing allowed.
    constexpr Row r = Row()
                          .family(Fam::hdcamSR444HQ)
                          .name(N::hdcam)
                          .bits(10)
                          .chroma(S::cs_4_4_4)
                          .rgb()
                          .format(F::format1920x1080_16x9);
    // Every code needs a counterpart starting with "SR4" in the enumeration, because the next
    // section is derived from this list; adding a code without one stops the build there.
    return std::array{
        r.codec(cc("SR8B")).rate(R::fps60i),    r.codec(cc("SR8c")).rate(R::fps50i),
        r.codec(cc("SR8b")).rate(R::fps59_94),  r.codec(cc("SR8F")).rate(R::fps30p),
        r.codec(cc("SR8f")).rate(R::fps29_97),  r.codec(cc("SR8e")).rate(R::fps25p),
        r.codec(cc("SR8d")).rate(R::fps23_976), r.codec(cc("SR8D")).rate(R::fps24p),
        r.codec(cc("SR8B")).rate(R::any),
    };
}

// The same code with its first three characters replaced: "SR8B" with "SR4" gives "SR4B".
// Evaluated only while the table is built, where a code that names no codec does not compile.
constexpr PLXCodecFourCC withCodePrefix(PLXCodecFourCC codec, const char (&prefix)[4]) {
    // Keeps the last character, the low byte, and clears the rest, so that the new characters can
    // be put in with a plain OR.
    std::uint32_t code = rawValue(codec) & 0xFF;
    // The shifts are 24, 16 and 8, the first character being the highest byte. For "SR8B" with
    // "SR4" the kept 0x42 is joined by 0x53, 0x52 and 0x34, giving 0x53523442. The terminating
    // zero of the prefix is not copied, and the cast to unsigned char keeps a negative char from
    // spreading into the higher bits.
    for (int i = 0; i < 3; ++i) code |= std::uint32_t(static_cast<unsigned char>(prefix[i])) << (24 - 8 * i);
    return fromRawValue<PLXCodecFourCC>(code).value();
}

// 15. The rows of hdcamSR444HQ with "SR4" in place of "SR8" in every code.
constexpr auto hdcamSR444SQ() {
    auto rows = hdcamSR444HQ();
    // Only family and code change; name, depth, flags, rates and order stay those of the HQ rows.
    for (Row& row : rows) row = row.family(Fam::hdcamSR444SQ).codec(withCodePrefix(row.codecFourCC, "SR4"));
    return rows;
}

// 16. The rows of hdcamSR422 with "Sr2" in place of "Sr4" in every code.
constexpr auto hdcamSRLite() {
    auto rows = hdcamSR422();
    for (Row& row : rows) {
        // Here the display name is replaced as well, since the 4:2:2 rows carry a different one.
        // Depth, subsampling and the Y'CbCr flag are kept.
        row = row.family(Fam::hdcamSRLite).name(N::hdcam).codec(withCodePrefix(row.codecFourCC, "Sr2"));
    }
    return rows;
}

// 17.
constexpr auto hdv720() {
    // One code can serve two neighbouring rates: "hdv4" is 23.976 and 24p, "hdv9" 59.94 and 60p.
    // Asked by code alone, the first of each pair is the answer.
    constexpr Row r = Row().family(Fam::hdv).name(N::mpeg2).bits(8).chroma(S::cs_4_2_0).format(F::format1280x720_16x9);
    return std::array{
        r.codec(cc("hdv4")).rate(R::fps23_976), r.codec(cc("hdv4")).rate(R::fps24p),
        r.codec(cc("hdv5")).rate(R::fps25p),    r.codec(cc("hdv1")).rate(R::fps30p),
        r.codec(cc("hdv9")).rate(R::fps59_94),  r.codec(cc("hdv9")).rate(R::fps60p),
        r.codec(cc("hdva")).rate(R::fps50p),
    };
}

// 18.
constexpr auto hdv1080() {
    // The order has a second use: the MPEG-2 section copies the first six of these rows by
    // position. A row inserted among them would push "hdv8" at 30p out of that copy.
    constexpr Row r =
        Row().family(Fam::hdv).name(N::mpeg2).bits(8).chroma(S::cs_4_2_0).format(F::format1440x1080_16x9a);
    return std::array{
        r.codec(cc("hdv2")).rate(R::fps60i),    r.codec(cc("hdv3")).rate(R::fps50i),
        r.codec(cc("hdv6")).rate(R::fps23_976), r.codec(cc("hdv6")).rate(R::fps24p),
        r.codec(cc("hdv7")).rate(R::fps25p),    r.codec(cc("hdv8")).rate(R::fps30p),
        r.codec(cc("hdv8")).rate(R::fps60p),    r.codec(cc("hdv7")).rate(R::fps50p),
    };
}

// 19. The family's ceiling (12-bit 4:4:4), not what a given file holds.
constexpr auto hevc() {
    constexpr Row r = Row().family(Fam::hevc).name(N::h265).bits(12).chroma(S::cs_4_4_4);
    return std::array{r.codec(cc("hvc1")), r.codec(cc("hev1"))};
}

// 20.
constexpr auto imx() {
    // Three codes share each raster and rate and differ in nothing else here, so a search by
    // family returns "mx3n" or "mx3p"; the others are found only by their own code.
    constexpr Row r = Row().family(Fam::imx).name(N::imx).bits(8).chroma(S::cs_4_2_2);
    constexpr Row ntsc = r.format(F::format720x486_4x3).rate(R::fps29_97);
    constexpr Row pal = r.format(F::format720x576_4x3).rate(R::fps25p);
    return std::array{ntsc.codec(cc("mx3n")), ntsc.codec(cc("mx4n")), ntsc.codec(cc("mx5n")),
                      pal.codec(cc("mx3p")),  pal.codec(cc("mx4p")),  pal.codec(cc("mx5p"))};
}

// 21.
constexpr auto jpeg() {
    // "jpeg" and "JPEG" are different numbers and therefore separate codecs with equal properties.
    // All four rows are open in rate and format.
    constexpr Row r = Row().family(Fam::jpeg).name(N::photoJPEG).bits(8).chroma(S::cs_4_2_2);
    return std::array{r.codec(cc("jpeg")), r.codec(cc("JPEG")), r.codec(cc("mjpa")), r.codec(cc("mjpb"))};
}

// 22, 23.
constexpr auto mpeg2HDV720() { return withFamily(hdv720(), Fam::mpeg2); }
// Six of the eight rows: the last two, "hdv8" at 60p and "hdv7" at 50p, are left out. As the `hdv`
// sections come earlier in the table, a question about one of these codes alone is still answered
// with `hdv`.
constexpr auto mpeg2HDV1080() { return withFamily(firstRows<6>(hdv1080()), Fam::mpeg2); }

// 24.
constexpr auto mpeg2SDCamcorder() {
    // One code for eight standard definition formats at any rate. A source format whose raster is
    // not in the list, such as 1920x1080, falls back to the first row, 640x480.
    constexpr Row r = Row().codec(cc("m2v1")).family(Fam::mpeg2).name(N::mpeg2).bits(8).chroma(S::cs_4_2_2);
    return std::array{
        r.format(F::format640x480_4x3),   r.format(F::format640x486_4x3),   r.format(F::format720x480_4x3),
        r.format(F::format720x480_16x9a), r.format(F::format720x486_4x3),   r.format(F::format720x486_16x9a),
        r.format(F::format720x576_4x3),   r.format(F::format720x576_16x9a),
    };
}

// 25 to 29: the MPEG-2 rows of the XDCAM codes.
constexpr Row kXDCAM720 =
    Row().family(Fam::mpeg2).name(N::xdcamHD).bits(8).chroma(S::cs_4_2_2).format(F::format1280x720_16x9);
// Derived from the 720 row with only the format changed, so an edit to name, depth or subsampling
// there reaches all the XDCAM sections, including those under their own families.
constexpr Row kXDCAM1080 = kXDCAM720.format(F::format1920x1080_16x9);

// There is no row at `any` here or in the 1080 section that follows. "xd59" and "xd54" each stand
// for two rates, and the whole rate comes first.
constexpr auto mpeg2XDCAM422_720() {
    constexpr Row r = kXDCAM720;
    return std::array{
        r.codec(cc("xd59")).rate(R::fps60p),    r.codec(cc("xd59")).rate(R::fps59_94),
        r.codec(cc("xd5a")).rate(R::fps50p),    r.codec(cc("xd51")).rate(R::fps30p),
        r.codec(cc("xd55")).rate(R::fps25p),    r.codec(cc("xd54")).rate(R::fps24p),
        r.codec(cc("xd54")).rate(R::fps23_976),
    };
}

// Used twice: here under `mpeg2`, and again under `xdcamHD422`. The `mpeg2` copy stands earlier in
// the table and so answers questions about a code alone.
constexpr auto mpeg2XDCAM422_1080() {
    constexpr Row r = kXDCAM1080;
    return std::array{
        r.codec(cc("xd5b")).rate(R::fps60i),    r.codec(cc("xd5c")).rate(R::fps50i),
        r.codec(cc("xd5f")).rate(R::fps30p),    r.codec(cc("xd5f")).rate(R::fps29_97),
        r.codec(cc("xd5e")).rate(R::fps25p),    r.codec(cc("xd5d")).rate(R::fps24p),
        r.codec(cc("xd5d")).rate(R::fps23_976),
    };
}

// The closing row at `any` reuses "xdv9", the code of the first row, for rates that have no code
// of their own.
constexpr auto mpeg2XDCAMEX720() {
    constexpr Row r = kXDCAM720;
    return std::array{
        r.codec(cc("xdv9")).rate(R::fps60p),    r.codec(cc("xdv9")).rate(R::fps59_94),
        r.codec(cc("xdva")).rate(R::fps50p),    r.codec(cc("xdv1")).rate(R::fps30p),
        r.codec(cc("xdv5")).rate(R::fps25p),    r.codec(cc("xdv4")).rate(R::fps24p),
        r.codec(cc("xdv4")).rate(R::fps23_976), r.codec(cc("xdv9")).rate(R::any),
    };
}

// "xdvd" lists 23.976 before 24p, the reverse of "xdv4" in the 720 section, so the two codes
// answer differently when asked for their rate alone.
constexpr auto mpeg2XDCAMEX1080() {
    constexpr Row r = kXDCAM1080;
    return std::array{
        r.codec(cc("xdvb")).rate(R::fps60i),    r.codec(cc("xdvc")).rate(R::fps50i),
        r.codec(cc("xdvf")).rate(R::fps30p),    r.codec(cc("xdve")).rate(R::fps25p),
        r.codec(cc("xdvd")).rate(R::fps23_976), r.codec(cc("xdvd")).rate(R::fps24p),
        r.codec(cc("xdvb")).rate(R::any),
    };
}

// The row at `any` carries "xdv6", the 24p code, and not that of the first row as in the two EX
// sections.
constexpr auto mpeg2XDCAMHD() {
    constexpr Row r = kXDCAM1080;
    return std::array{
        r.codec(cc("xdv2")).rate(R::fps60i),    r.codec(cc("xdv3")).rate(R::fps50i),
        r.codec(cc("xdv8")).rate(R::fps30p),    r.codec(cc("xdv8")).rate(R::fps29_97),
        r.codec(cc("xdv7")).rate(R::fps25p),    r.codec(cc("xdv6")).rate(R::fps24p),
        r.codec(cc("xdv6")).rate(R::fps23_976), r.codec(cc("xdv6")).rate(R::any),
    };
}

// 30.
constexpr auto proRes() {
    // The square-pixel format lets a source keep its own format, whatever it is. Since neither
    // rate nor format is concrete, the family lookup cannot tell these rows apart and returns the
    // first, "ap4h"; the lighter variants are reached by code.
    constexpr Row r = Row().family(Fam::proRes).format(F::arbitrarySquarePixel);
    // 4:4:4:4 is a value of its own, so the bit rate query does not take these rows for 4:4:4.
    // They are also the only rows in the table marked as supporting alpha.
    constexpr Row p4444 = r.bits(12).chroma(S::cs_4_4_4_4).alpha();
    constexpr Row p422 = r.bits(10).chroma(S::cs_4_2_2);
    return std::array{
        p4444.codec(cc("ap4h")).name(N::proRes4444),    p4444.codec(cc("ap4x")).name(N::proRes4444XQ),
        p422.codec(cc("apch")).name(N::proRes422HQ),    p422.codec(cc("apcn")).name(N::proRes422),
        p422.codec(cc("apco")).name(N::proRes422Proxy), p422.codec(cc("apcs")).name(N::proRes422LT),
    };
}

// 31.
constexpr auto proResRAW() {
    // Stays under the family `unknown`, so it is found by code and not by a search for `proRes`.
    constexpr Row r = Row().bits(16).chroma(S::cs_4_2_2).raw();
    return std::array{r.codec(cc("aprn")).name(N::proResRAW), r.codec(cc("aprh")).name(N::proResRAWHQ)};
}

// 32 to 34.
constexpr Row kR3D = Row().codec(cc("r3d ")).name(N::r3d).bits(16).chroma(S::cs_4_2_2).raw();
// This row is also the pattern for the two below, which replace code and name and keep the 16 bits
// and the RAW flag. The trailing space in the code counts. None of the three names a family.
constexpr auto r3d() { return std::array{kR3D}; }
constexpr auto sonyRAW() { return std::array{kR3D.codec(cc("SRAW")).name(N::sonyRAW)}; }
// Also overrides the subsampling, the one property in which it departs from the pattern.
constexpr auto sonyXOCN() { return std::array{kR3D.codec(cc("XOCN")).name(N::sonyXOCN).chroma(S::cs_4_4_4)}; }

// 35. Named after their codes, except the last; Y'CbCr exactly where not RGB. "l48r" has no row.
constexpr auto uncompressed() {
    // Rate and format stay open, so a search by family alone returns the first row, "2vuy", for
    // any size and rate. Moving another row to the top would change the default uncompressed
    // codec.
    constexpr Row r = Row().family(Fam::uncompressed).uncompressed().nameFromCode();
    // Two starting points: luma above white is on for Y'CbCr and off for RGB. Five RGB rows of 16
    // or 32 bits switch it on again at the end of their chain, which works because the last call
    // wins.
    constexpr Row ycc = r.ycbcr().superLuma(true), rgb = r.rgb().superLuma(false);
    return std::array{
        ycc.codec(cc("2vuy")).bits(8).chroma(S::cs_4_2_2),
        ycc.codec(cc("v210")).bits(10).chroma(S::cs_4_2_2),
        ycc.codec(cc("v408")).bits(8).chroma(S::cs_4_4_4),
        rgb.codec(cc("r210")).bits(10).chroma(S::cs_4_4_4),
        rgb.codec(cc("R10k")).bits(10).chroma(S::cs_4_4_4),
        ycc.codec(cc("v216")).bits(16).chroma(S::cs_4_2_2),
        ycc.codec(cc("v410")).bits(10).chroma(S::cs_4_4_4),
        rgb.codec(cc("rr10")).bits(10).chroma(S::cs_4_2_2),
        rgb.codec(cc("BRGA")).bits(8).chroma(S::cs_4_2_2),
        rgb.codec(cc("RGBA")).bits(8).chroma(S::cs_4_2_2),
        rgb.codec(cc("BGRA")).bits(8).chroma(S::cs_4_2_2),
        rgb.codec(cc(32)).bits(8).chroma(S::cs_4_4_4),
        ycc.codec(cc("r4fl")).bits(32).chroma(S::cs_4_4_4),
        ycc.codec(cc("y416")).bits(16).chroma(S::cs_4_4_4),
        rgb.codec(cc("b64a")).bits(16).chroma(S::cs_4_4_4),
        rgb.codec(cc("l64r")).bits(16).chroma(S::cs_4_4_4),
        ycc.codec(cc("y420")).bits(8).chroma(S::cs_4_2_0),
        ycc.codec(cc("xxx4")).bits(8).chroma(S::cs_4_2_2),
        ycc.codec(cc("p410")).bits(10).chroma(S::cs_4_2_0),
        ycc.codec(cc("p210")).bits(10).chroma(S::cs_4_2_2),
        ycc.codec(cc("p216")).bits(16).chroma(S::cs_4_2_2),
        ycc.codec(cc("xx88")).bits(10).chroma(S::cs_4_4_4),
        ycc.codec(cc("p412")).bits(12).chroma(S::cs_4_4_4),
        ycc.codec(cc("p212")).bits(12).chroma(S::cs_4_2_2),
        ycc.codec(cc("x422")).bits(10).chroma(S::cs_4_2_2),
        rgb.codec(cc("gb10")).bits(10).chroma(S::cs_4_4_4),
        rgb.codec(cc("gb12")).bits(12).chroma(S::cs_4_4_4),
        rgb.codec(cc("pu16")).bits(16).chroma(S::cs_4_4_4),
        rgb.codec(cc("RGfA")).bits(32).chroma(S::cs_4_4_4).superLuma(true),
        rgb.codec(cc("BGfA")).bits(32).chroma(S::cs_4_4_4).superLuma(true),
        rgb.codec(cc("fffr")).bits(32).chroma(S::cs_4_4_4).superLuma(true),
        rgb.codec(cc("RGhA")).bits(16).chroma(S::cs_4_4_4).superLuma(true),
        rgb.codec(cc("RGBh")).bits(16).chroma(S::cs_4_4_4).superLuma(true),
        ycc.codec(cc("444v")).bits(8).chroma(S::cs_4_4_4),
        ycc.codec(cc("x444")).bits(10).chroma(S::cs_4_4_4),
        ycc.codec(cc("sv44")).bits(16).chroma(S::cs_4_4_4),
        ycc.codec(cc("y102")).bits(10).chroma(S::cs_4_2_2),
        ycc.codec(cc("y10y")).bits(10).chroma(S::cs_4_4_4),
        rgb.codec(cc("r10r")).bits(10).chroma(S::cs_4_4_4),
        ycc.codec(cc("yuvs")).bits(8).chroma(S::cs_4_2_2).name(N::yuv4_2_2),
    };
}

// 36 to 38: the XDCAM codes again under their own families.
constexpr auto xdcamEX() { return withFamily(concatenate(mpeg2XDCAMEX1080(), mpeg2XDCAMEX720()), Fam::xdcamEX); }
constexpr auto xdcamHD() {
    // "xdhd" occurs in no other section, so it is the one code here whose first row has the family
    // `xdcamHD`. It stands last, behind a row for the same raster at any rate, and is therefore
    // reached by its code and not by the family lookup.
    return withFamily(concatenate(mpeg2XDCAMHD(), std::array{kXDCAM1080.codec(cc("xdhd"))}), Fam::xdcamHD);
}
constexpr auto xdcamHD422() {
    // The 1080 rows come first, the reverse of the `mpeg2` sections. It matters when only the rate
    // can be matched: 3840x2160 at 25p with resizing allowed gives "xd5e" at 1920x1080 and not the
    // 720 row "xd55".
    return withFamily(concatenate(mpeg2XDCAM422_1080(), mpeg2XDCAM422_720()), Fam::xdcamHD422);
}

// 39 to 41.
constexpr auto phantom() {
    // Sets neither the RGB nor the Y'CbCr flag, so its default coding range is unknown, unlike the
    // two camera formats below.
    return std::array{
        Row().codec(cc("PHTM")).family(Fam::phantom).name(N::phantomCine).bits(8).chroma(S::cs_4_2_2).raw()};
}
// Same shape as the `braw` row: RGB, hence full range by default, and no luma above white. With
// its own family and open rate and format, the row fits any concrete request for that family
// without resizing.
constexpr auto canonraw() {
    return std::array{Row()
                          .codec(cc("CRAW"))
                          .family(Fam::craw)
                          .name(N::canonRAW)
                          .bits(12)
                          .chroma(S::cs_4_4_4)
                          .superLuma(false)
                          .rgb()
                          .raw()};
}
// Equal to the row above but for code, family and name.
constexpr auto nikonraw() {
    return std::array{Row()
                          .codec(cc("NRAW"))
                          .family(Fam::nraw)
                          .name(N::nraw)
                          .bits(12)
                          .chroma(S::cs_4_4_4)
                          .superLuma(false)
                          .rgb()
                          .raw()};
}

// The builders in the order the registry runs them.
#define PLX_FOURCC_BUILDERS(X) \
    X(aic)                     \
    X(arriRAW)                 \
    X(avcHD)                   \
    X(avcIntra)                \
    X(avidDNxHD)               \
    X(avidDNxHR)               \
    X(braw)                    \
    X(dvcPro50)                \
    X(dvcProHD720)             \
    X(dvcProHD1080)            \
    X(dvNTSC)                  \
    X(dvPAL)                   \
    X(hdcamSR422)              \
    X(hdcamSR444HQ)            \
    X(hdcamSR444SQ)            \
    X(hdcamSRLite)             \
    X(hdv720)                  \
    X(hdv1080)                 \
    X(hevc)                    \
    X(imx)                     \
    X(jpeg)                    \
    X(mpeg2HDV720)             \
    X(mpeg2HDV1080)            \
    X(mpeg2SDCamcorder)        \
    X(mpeg2XDCAM422_720)       \
    X(mpeg2XDCAM422_1080)      \
    X(mpeg2XDCAMEX720)         \
    X(mpeg2XDCAMEX1080)        \
    X(mpeg2XDCAMHD)            \
    X(proRes)                  \
    X(proResRAW)               \
    X(r3d)                     \
    X(sonyRAW)                 \
    X(sonyXOCN)                \
    X(uncompressed)            \
    X(xdcamEX)                 \
    X(xdcamHD)                 \
    X(xdcamHD422)              \
    X(phantom)                 \
    X(canonraw)                \
    X(nikonraw)

// Each call is followed by a comma, so the expansion ends in one; the empty array that closes the
// argument list of kRows takes up the place after it.
#define PLX_BUILDER_ROWS(builder) builder(),
// Turns the builder's name into text with # and takes the length from its result. The trailing
// comma is allowed here because the expansion stands inside braces.
#define PLX_BUILDER_SECTION(builder) Section{#builder, builder().size()},

// A builder's name and how many rows it appends.
struct Section {
    // Points at a string literal, which lives as long as the program, so the view cannot dangle.
    std::string_view builder;
    // The first entry, for example, is "aic" with 6. Adding up the counts of the sections before
    // one gives the index of its first row in kRows.
    std::size_t rowCount;
};

// Computed entirely at compile time, so an invalid code in any builder stops the build instead of
// failing at run time. A new builder takes effect only once it is in the list above, and its place
// there decides which rows it yields to.
inline constexpr auto kRows = concatenate(PLX_FOURCC_BUILDERS(PLX_BUILDER_ROWS) std::array<Row, 0>{});
// Expanded from the same list as kRows, so names, order and counts cannot drift apart from the
// rows, and the counts add up to the size of the table.
inline constexpr std::array kSections{PLX_FOURCC_BUILDERS(PLX_BUILDER_SECTION)};

#undef PLX_BUILDER_SECTION
#undef PLX_BUILDER_ROWS
#undef PLX_FOURCC_BUILDERS

}  // namespace PellixKit::FourCCItemsContents
