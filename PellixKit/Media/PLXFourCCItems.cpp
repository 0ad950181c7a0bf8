/*
 * Copies the compile-time codec rows into one shared vector and answers questions about codecs by
 * scanning it. Properties of a codec come from the first row with its code; searches for a row or
 * a frame format try a strict condition first and then looser ones, each pass starting again from
 * the first row. Because the first fit wins, row order decides the answer wherever a codec or a
 * family has several rows. After construction the vector is only read, so the helpers can hand out
 * plain pointers into it. Classifying a time scale or a picture size uses no rows, just
 * comparisons with fixed numbers.
 */
#include "PellixKit/Media/PLXFourCCItems.h"

#include <cmath>

#include "PellixKit/Core/KitExtensions.h"
#include "PellixKit/Media/PLXFourCCItemsContents.h"

namespace PellixKit {

namespace {

using Rate = PLXVideoFrameRate;

// A codec may have many rows that differ in rate, format or family; this one speaks for the codec
// in the property queries. The pointer leads into the shared vector, which does not change after
// construction, so callers may keep it without copying the row. Null means the codec has no row,
// and callers must test for that.
const PLXFourCCItem* firstRow(PLXCodecFourCC codec) {
    for (const PLXFourCCItem& item : PLXFourCCItems::allItems()) {
        if (item.codecFourCC() == codec) return &item;
    }
    return nullptr;
}

// The same scan with a condition supplied by the caller, which has to compare the codec or family
// itself. It is a template so that capturing lambdas can be passed directly.
template <typename Test>
const PLXFourCCItem* firstRowWhere(Test test) {
    for (const PLXFourCCItem& item : PLXFourCCItems::allItems()) {
        if (test(item)) return &item;
    }
    return nullptr;
}

bool flagOfFirstRow(PLXCodecFourCC codec, bool (PLXFourCCItem::*flag)() const) {
    const PLXFourCCItem* row = firstRow(codec);
    // The null test has to come first: it turns a codec without a row into false instead of
    // calling the getter through a null pointer.
    return row && (row->*flag)();
}

// The formats without a raster have the same raster as each other and none other.
bool sameRaster(PLXFrameFormat a, PLXFrameFormat b) { return raster(a) == raster(b); }

// "Uncompressed (v210)", or "Uncompressed" for a code whose first byte is zero.
QString uncompressedName(PLXCodecFourCC codec) {
    // The row written with the number 32 is such a code: its upper three bytes are zero, so it
    // gets the short name.
    const QString text = fourCharCodeString(rawValue(codec));
    return text.isEmpty() ? QStringLiteral("Uncompressed") : QStringLiteral("Uncompressed (%1)").arg(text);
}

// One exact pair of time scale and frame duration with its answer for progressive and for
// interlaced material. The pairs are searched before any arithmetic, because their answers can
// differ from what the quotient gives: 90000/1800 is 50p even when interlaced, where the rule for
// whole quotients would say 50i. Others have a quotient that the rules do not recognise: 2398/100
// is 23.98, too far from 23.976 for the tolerance of 0.001, and 180000/12012 is about 14.985,
// listed as 15p.
struct ExactTiming {
    std::int64_t timescale;
    std::int64_t frameDuration;
    Rate progressive;
    Rate interlaced;
};

// (2997, 1000) is not here: that pair is 2.997 frames a second, not 29.97, and falls to the rule (unknown).
constexpr ExactTiming kExactTimings[] = {
    {25, 1, Rate::fps25p, Rate::fps50i},           {2500, 100, Rate::fps25p, Rate::fps50i},
    {25000, 1000, Rate::fps25p, Rate::fps50i},     {30, 1, Rate::fps30p, Rate::fps30p},
    {3000, 100, Rate::fps30p, Rate::fps30p},       {30000, 1000, Rate::fps30p, Rate::fps30p},
    {50, 1, Rate::fps50p, Rate::fps50p},           {5000, 100, Rate::fps50p, Rate::fps50p},
    {50000, 1000, Rate::fps50p, Rate::fps50p},     {60, 1, Rate::fps60p, Rate::fps60p},
    {6000, 100, Rate::fps60p, Rate::fps60p},       {60000, 1000, Rate::fps60p, Rate::fps60p},
    {2398, 100, Rate::fps23_976, Rate::fps23_976}, {30000, 1001, Rate::fps29_97, Rate::fps60i},
    {90000, 1800, Rate::fps50p, Rate::fps50p},     {180000, 3600, Rate::fps50p, Rate::fps50p},
    {120000, 1001, Rate::fps120p, Rate::fps120p},  {360000, 3003, Rate::fps120p, Rate::fps120p},
    {180000, 12012, Rate::fps15p, Rate::fps15p},   {180000, 15015, Rate::fps12p, Rate::fps12p},
    {720000, 15015, Rate::fps48p, Rate::fps48p},
};

Rate rateOfWholeQuotient(std::int64_t quotient, bool isInterlaced) {
    switch (quotient) {
        case 24:
            return Rate::fps24p;
        case 25:
            return Rate::fps25p;
        case 30:
            return isInterlaced ? Rate::fps29_97 : Rate::fps30p;
        case 50:
            return isInterlaced ? Rate::fps50i : Rate::fps50p;
        case 60:
            return isInterlaced ? Rate::fps60i : Rate::fps60p;
        case 100:
            return Rate::fps100p;
        case 120:
            return Rate::fps120p;
        case 240:
            return Rate::fps240p;
        default:
            return Rate::unknown;
    }
}

// The bound is exclusive: a value exactly one tolerance away does not count as near.
bool near(float value, float target, float tolerance) { return std::fabs(value - target) < tolerance; }

}  // namespace

// Ten bool parameters stand side by side, so two swapped arguments still compile and merely give
// wrong flags. Keep this order in step with the call in the registry's constructor.
PLXFourCCItem::PLXFourCCItem(PLXCodecFourCC codecFourCC, PLXCodecFourCC baseCodecFourCC, PLXCodecFamily codecFamily,
                             PLXVideoFrameRate videoFrameRate, PLXFrameFormat frameFormat, QString displayName,
                             std::int64_t bitDepth, PLXChromaSubsampling chromaSubsampling, bool encodesSuperLuma,
                             bool isRGB, bool isYCbCr, bool isUncompressed, bool isDNxHD, bool isDNxHR, bool isAvid,
                             bool isAvidDV, bool isRAW, bool supportsAlpha, PLXBitRate bitRate)
    : codecFourCC_(codecFourCC),
      baseCodecFourCC_(baseCodecFourCC),
      codecFamily_(codecFamily),
      videoFrameRate_(videoFrameRate),
      frameFormat_(frameFormat),
      displayName_(std::move(displayName)),
      bitDepth_(bitDepth),
      chromaSubsampling_(chromaSubsampling),
      encodesSuperLuma_(encodesSuperLuma),
      isRGB_(isRGB),
      isYCbCr_(isYCbCr),
      isUncompressed_(isUncompressed),
      isDNxHD_(isDNxHD),
      isDNxHR_(isDNxHR),
      isAvid_(isAvid),
      isAvidDV_(isAvidDV),
      isRAW_(isRAW),
      supportsAlpha_(supportsAlpha),
      bitRate_(bitRate) {}

// Differs from the other constructor only in the type of the name, and delegates to it so that the
// members are set in one place.
PLXFourCCItem::PLXFourCCItem(PLXCodecFourCC codecFourCC, PLXCodecFourCC baseCodecFourCC, PLXCodecFamily codecFamily,
                             PLXVideoFrameRate videoFrameRate, PLXFrameFormat frameFormat, PLXDisplayName displayName,
                             std::int64_t bitDepth, PLXChromaSubsampling chromaSubsampling, bool encodesSuperLuma,
                             bool isRGB, bool isYCbCr, bool isUncompressed, bool isDNxHD, bool isDNxHR, bool isAvid,
                             bool isAvidDV, bool isRAW, bool supportsAlpha, PLXBitRate bitRate)
    : PLXFourCCItem(codecFourCC, baseCodecFourCC, codecFamily, videoFrameRate, frameFormat, rawValue(displayName),
                    bitDepth, chromaSubsampling, encodesSuperLuma, isRGB, isYCbCr, isUncompressed, isDNxHD, isDNxHR,
                    isAvid, isAvidDV, isRAW, supportsAlpha, bitRate) {}

// Runs once, inside shared(). Rows are appended in table order, which must be kept because the
// lookups take the first fit.
PLXFourCCItems::PLXFourCCItems() {
    items_.reserve(FourCCItemsContents::kRows.size());
    for (const FourCCItemsContents::Row& row : FourCCItemsContents::kRows) {
        // A table row holds either a display name or nothing; in the second case the name is made
        // here from the code, so "v210" becomes "Uncompressed (v210)".
        items_.emplace_back(row.codecFourCC, row.baseCodecFourCC, row.codecFamily, row.videoFrameRate, row.frameFormat,
                            row.displayName ? rawValue(*row.displayName) : uncompressedName(row.codecFourCC),
                            row.bitDepth, row.chromaSubsampling, row.encodesSuperLuma, row.isRGB, row.isYCbCr,
                            row.isUncompressed, row.isDNxHD, row.isDNxHR, row.isAvid, row.isAvidDV, row.isRAW,
                            row.supportsAlpha, row.bitRate);
    }
}

const PLXFourCCItems& PLXFourCCItems::shared() {
    // A function-local static: the first caller builds it and concurrent first callers wait for it.
    static const PLXFourCCItems instance;
    return instance;
}

const std::vector<PLXFourCCItem>& PLXFourCCItems::allItems() { return shared().items(); }

// Tests the code against the enumeration and not against the rows, so a code can pass here and
// still have no row, as `unknown` does.
bool PLXFourCCItems::isCodecType(std::uint32_t code) { return fromRawValue<PLXCodecFourCC>(code).has_value(); }

bool PLXFourCCItems::isCodecFamily(std::uint32_t code) { return fromRawValue<PLXCodecFamily>(code).has_value(); }

bool PLXFourCCItems::isCodec(PLXCodecFourCC codec, PLXCodecFamily inCodecFamily) {
    const PLXFourCCItem* row = firstRow(codec);
    // For a codec listed under several families only the first counts. The rows of "dnxL"
    // alternate between `dnx` and `dnxHD`, starting with `dnx`, so the answer is true for `dnx`
    // and false for `dnxHD`.
    return row && row->codecFamily() == inCodecFamily;
}

std::optional<QString> PLXFourCCItems::displayName(PLXCodecFourCC codec) {
    // No row carries the code `unknown`, so without this line the scan would return none instead
    // of a name.
    if (codec == PLXCodecFourCC::unknown) return rawValue(PLXDisplayName::unknown);
    const PLXFourCCItem* row = firstRow(codec);
    if (!row) return std::nullopt;
    return row->displayName();
}

bool PLXFourCCItems::isRGB(PLXCodecFourCC codec) { return flagOfFirstRow(codec, &PLXFourCCItem::isRGB); }
bool PLXFourCCItems::isYCbCr(PLXCodecFourCC codec) { return flagOfFirstRow(codec, &PLXFourCCItem::isYCbCr); }
bool PLXFourCCItems::isUncompressed(PLXCodecFourCC codec) {
    return flagOfFirstRow(codec, &PLXFourCCItem::isUncompressed);
}
bool PLXFourCCItems::isDNxHD(PLXCodecFourCC codec) { return flagOfFirstRow(codec, &PLXFourCCItem::isDNxHD); }
bool PLXFourCCItems::isDNxHR(PLXCodecFourCC codec) { return flagOfFirstRow(codec, &PLXFourCCItem::isDNxHR); }
bool PLXFourCCItems::isAvid(PLXCodecFourCC codec) { return flagOfFirstRow(codec, &PLXFourCCItem::isAvid); }
bool PLXFourCCItems::isAvidDV(PLXCodecFourCC codec) { return flagOfFirstRow(codec, &PLXFourCCItem::isAvidDV); }
bool PLXFourCCItems::isRAW(PLXCodecFourCC codec) { return flagOfFirstRow(codec, &PLXFourCCItem::isRAW); }
bool PLXFourCCItems::supportsAlpha(PLXCodecFourCC codec) {
    return flagOfFirstRow(codec, &PLXFourCCItem::supportsAlpha);
}
bool PLXFourCCItems::encodesSuperLuma(PLXCodecFourCC codec) {
    return flagOfFirstRow(codec, &PLXFourCCItem::encodesSuperLuma);
}

// The depth is the one written in the registry, not one measured in a file: "hvc1" gives 12, the
// ceiling of its family.
std::optional<std::int64_t> PLXFourCCItems::bitDepth(PLXCodecFourCC codec) {
    const PLXFourCCItem* row = firstRow(codec);
    if (!row) return std::nullopt;
    return row->bitDepth();
}

std::optional<PLXChromaSubsampling> PLXFourCCItems::chromaSubsampling(PLXCodecFourCC codec) {
    const PLXFourCCItem* row = firstRow(codec);
    if (!row) return std::nullopt;
    return row->chromaSubsampling();
}

PLXColorCodingRange PLXFourCCItems::defaultCodingRange(PLXCodecFourCC codec) {
    // These two tests must precede the flag tests. The row of "r210" is marked RGB and would give
    // full range; the row of "r4fl" is marked Y'CbCr and would give video range.
    if (rawValue(codec) == fourCharCode("r210")) return PLXColorCodingRange::video;
    if (rawValue(codec) == fourCharCode("r4fl")) return PLXColorCodingRange::full;
    const PLXFourCCItem* row = firstRow(codec);
    if (!row) return PLXColorCodingRange::unknown;
    if (row->isRGB()) return PLXColorCodingRange::full;
    if (row->isYCbCr()) return PLXColorCodingRange::video;
    // Many compressed codecs end here, since their rows set neither flag; the ProRes and H.264
    // rows are examples.
    return PLXColorCodingRange::unknown;
}

std::optional<PLXBitRate> PLXFourCCItems::bitRate(PLXCodecFourCC codec, PLXFrameFormat frameFormat,
                                                  PLXVideoFrameRate videoFrameRate, std::int64_t bitDepth, bool is444) {
    // The first row of the codec is not enough here, as the rate depends on format and frame rate:
    // "dnxL" at 1920x1080, 25p, 8 bits and not 4:4:4 gives bitRate36, while its 1440x1080 row at
    // 60p has bitRate90. Rows marked 4:4:4:4 count as not 4:4:4. A row without a nominal rate
    // yields `unknown`, which differs from none, the answer when no row fits.
    const PLXFourCCItem* row = firstRowWhere([&](const PLXFourCCItem& item) {
        return item.codecFourCC() == codec && item.frameFormat() == frameFormat &&
               item.videoFrameRate() == videoFrameRate && item.bitDepth() == bitDepth &&
               (item.chromaSubsampling() == PLXChromaSubsampling::cs_4_4_4) == is444;
    });
    if (!row) return std::nullopt;
    return row->bitRate();
}

std::optional<PLXFourCCItem> PLXFourCCItems::codecFourCCItem(PLXCodecFamily family, PLXFrameFormat frameFormat,
                                                             PLXVideoFrameRate videoFrameRate, bool allowResize) {
    // Each pass scans the whole registry again with the family fixed, so a later row that meets a
    // stricter condition beats an earlier row that meets a looser one.
    const auto pass = [family](auto test) -> const PLXFourCCItem* {
        return firstRowWhere([&](const PLXFourCCItem& item) { return item.codecFamily() == family && test(item); });
    };
    const auto rateExactly = [&](const PLXFourCCItem& item) { return item.videoFrameRate() == videoFrameRate; };
    // True when either side is the wildcard. Two equal concrete rates do not satisfy it; they
    // belong to rateExactly. The format test below works the same way.
    const auto rateLoosely = [&](const PLXFourCCItem& item) {
        return videoFrameRate == Rate::any || item.videoFrameRate() == Rate::any;
    };
    const auto formatLoosely = [&](const PLXFourCCItem& item) {
        return frameFormat == PLXFrameFormat::any || item.frameFormat() == PLXFrameFormat::any;
    };
    const auto sameRasterAsAsked = [&](const PLXFourCCItem& item) {
        return sameRaster(item.frameFormat(), frameFormat);
    };

    // Where several rows fit exactly, order picks: `dnx` at 1920x1080 and 25p gives "dnxL", but at
    // 60p "dnxM", because the "dnxL" row at 60p is 1440x1080.
    const PLXFourCCItem* found =
        pass([&](const PLXFourCCItem& item) { return rateExactly(item) && item.frameFormat() == frameFormat; });
    // For a concrete request this needs a row open in both rate and format. `dnx` at 3840x2160 and
    // 25p has no exact row and lands on "AVdh".
    if (!found) found = pass([&](const PLXFourCCItem& item) { return rateLoosely(item) && formatLoosely(item); });
    // The passes below may return a row whose format is not the one asked for, so they run only
    // when the caller accepts a resize.
    if (!found && !allowResize) return std::nullopt;
    if (!found) found = pass([&](const PLXFourCCItem& item) { return rateExactly(item) && sameRasterAsAsked(item); });
    if (!found) found = pass([&](const PLXFourCCItem& item) { return rateLoosely(item) && sameRasterAsAsked(item); });
    if (!found) found = pass(rateExactly);
    // When any rate will do, the family's first row is acceptable whatever its format.
    if (!found && videoFrameRate == Rate::any) found = pass([](const PLXFourCCItem&) { return true; });
    // Last resort for a concrete rate. `proRes` at 1920x1080 and 25p ends with "ap4h", its first
    // row, when resizing is allowed, and with none when it is not.
    if (!found) found = pass([](const PLXFourCCItem& item) { return item.videoFrameRate() == Rate::any; });
    if (!found) return std::nullopt;
    return *found;
}

std::optional<PLXFrameFormat> PLXFourCCItems::frameFormat(PLXCodecFourCC codec,
                                                          PLXFrameFormat closestToSourceFrameFormat) {
    const PLXFrameFormat source = closestToSourceFrameFormat;
    if (codec == PLXCodecFourCC::unknown) return PLXFrameFormat::unknown;
    const auto ofCodec = [codec](auto test) {
        return firstRowWhere([&](const PLXFourCCItem& item) { return item.codecFourCC() == codec && test(item); });
    };
    if (ofCodec([&](const PLXFourCCItem& item) { return item.frameFormat() == source; })) return source;
    // A codec that takes any square-pixel raster keeps the source format as it is. Returning the
    // row's own format would hand the caller the placeholder arbitrarySquarePixel instead of a
    // usable size.
    if (ofCodec([](const PLXFourCCItem& item) { return item.frameFormat() == PLXFrameFormat::arbitrarySquarePixel; })) {
        return source;
    }
    if (const PLXFourCCItem* row =
            ofCodec([&](const PLXFourCCItem& item) { return sameRaster(item.frameFormat(), source); })) {
        return row->frameFormat();
    }
    // The fallback may be a wildcard: "avc1" has no fixed format in its row, so a 1920x1080 source
    // gives `any`. None is left for codecs without a row.
    if (const PLXFourCCItem* row = firstRow(codec)) return row->frameFormat();
    return std::nullopt;
}

PLXVideoFrameRate PLXFourCCItems::videoFrameRate(PLXCodecFourCC codec) {
    if (codec == PLXCodecFourCC::unknown) return Rate::unknown;
    const PLXFourCCItem* row = firstRow(codec);
    // Only the first row speaks, even for a codec with several rates: "ai13" gives 23.976,
    // although it also has rows for 30p, 50p and others. The result can also be `any`.
    return row ? row->videoFrameRate() : Rate::unknown;
}

PLXVideoFrameRate PLXFourCCItems::videoFrameRate(std::int64_t forTimescale, std::int64_t andFrameDuration,
                                                 bool isInterlaced) {
    const std::int64_t timescale = forTimescale, duration = andFrameDuration;
    for (const ExactTiming& pair : kExactTimings) {
        if (pair.timescale == timescale && pair.frameDuration == duration) {
            return isInterlaced ? pair.interlaced : pair.progressive;
        }
    }
    // Guards the division below against a zero duration and refuses negative ones; the exact pairs
    // all have positive durations, so nothing listed is lost.
    if (duration <= 0) return Rate::unknown;
    // With a positive divisor neither % nor / can overflow, whatever the time scale.
    if (timescale % duration == 0) return rateOfWholeQuotient(timescale / duration, isInterlaced);
    // Catches the fractional rates: 24000/1001 is about 23.97602 and 60000/1001 about 59.94006,
    // both within 0.001 of their targets. The interlaced flag plays no part here, so 2997/100 is
    // 29.97 either way.
    const float quotient = static_cast<float>(timescale) / static_cast<float>(duration);
    if (near(quotient, 29.97f, 0.001f)) return Rate::fps29_97;
    if (near(quotient, 59.94f, 0.001f)) return Rate::fps59_94;
    if (near(quotient, 23.976f, 0.001f)) return Rate::fps23_976;
    return Rate::unknown;
}

PLXFrameFormat PLXFourCCItems::frameFormat(std::int64_t width, std::int64_t height, std::int64_t displayWidth,
                                           std::int64_t displayHeight) {
    using F = PLXFrameFormat;
    const auto is = [&](std::int64_t w, std::int64_t h) { return width == w && height == h; };
    // A zero display height has no aspect; it belongs to the last class.
    const std::optional<float> aspect =
        displayHeight == 0 ? std::nullopt
                           : std::optional(static_cast<float>(displayWidth) / static_cast<float>(displayHeight));
    // An absent aspect is near nothing, so a zero display height skips both classes below.
    const auto aspectNear = [&](float classAspect) { return aspect && near(*aspect, classAspect, 0.01f); };

    // Three ratios count as 4:3, because standard definition sizes are also described by their
    // stored pixels: 720/480 is 1.5 and 720/576 is 1.25, beside the true 1.3333.
    if (aspectNear(1.5f) || aspectNear(1.25f) || aspectNear(1.3333334f)) {
        if (is(640, 480)) return F::format640x480_4x3;
        if (is(640, 486)) return F::format640x486_4x3;
        if (is(720, 480)) return F::format720x480_4x3;
        if (is(720, 486)) return F::format720x486_4x3;
        if (is(720, 576)) return F::format720x576_4x3;
        return F::arbitrary4x3Display;
    }
    // The display aspect separates formats with the same stored size: 720x576 shown at 1024x576 is
    // 1.7778 and becomes the 16x9a format, while the same pixels shown at 768x576 are 1.3333 and
    // become the 4x3 one.
    if (aspectNear(1.7777778f)) {
        if (is(720, 480)) return F::format720x480_16x9a;
        if (is(720, 486)) return F::format720x486_16x9a;
        if (is(720, 576)) return F::format720x576_16x9a;
        if (is(960, 720)) return F::format960x720_16x9a;
        if (is(1280, 720)) return F::format1280x720_16x9;
        if (is(1280, 1080)) return F::format1280x1080_16x9a;
        if (is(1440, 1080)) return F::format1440x1080_16x9a;
        if (is(1920, 1080)) return F::format1920x1080_16x9;
        if (is(3840, 2160)) return F::format3840x2160_16x9;
        if (is(4096, 2160)) return F::format4096x2160_16x9;
        return F::arbitrary16x9Display;
    }
    // Any other aspect is accepted only for these sizes. 4096x2160 shown at its own size is about
    // 1.896, outside the 16:9 tolerance, and is recognised here; unlisted sizes are unknown, since
    // this class has no arbitrary format to fall back on.
    if (is(2048, 1080)) return F::format2048x1080_16x9;
    if (is(2048, 1556)) return F::format2048x1556_16x9;
    if (is(3840, 2160)) return F::format3840x2160_16x9;
    if (is(4096, 2160)) return F::format4096x2160_16x9;
    return F::unknown;
}

}  // namespace PellixKit
