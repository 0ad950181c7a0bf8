// The codec registry: one table of rows, each describing a codec as it occurs with one frame format and one
// frame rate (family, display name, bit depth, chroma subsampling, flags, nominal bit rate), built once per
// process from fixed data and then only read. Static queries answer codec properties and choose a row, a frame
// format or a frame rate for given conditions; each is a linear scan in registry order that takes the first row
// that fits.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "PellixKit/Media/PLXMediaTypes.h"

namespace PellixKit {

// One registry row; immutable.
class PLXFourCCItem {
public:
    PLXFourCCItem(PLXCodecFourCC codecFourCC, PLXCodecFourCC baseCodecFourCC, PLXCodecFamily codecFamily,
                  PLXVideoFrameRate videoFrameRate, PLXFrameFormat frameFormat, QString displayName,
                  std::int64_t bitDepth, PLXChromaSubsampling chromaSubsampling, bool encodesSuperLuma, bool isRGB,
                  bool isYCbCr, bool isUncompressed, bool isDNxHD, bool isDNxHR, bool isAvid, bool isAvidDV, bool isRAW,
                  bool supportsAlpha, PLXBitRate bitRate);
    // Stores the display name's raw text.
    PLXFourCCItem(PLXCodecFourCC codecFourCC, PLXCodecFourCC baseCodecFourCC, PLXCodecFamily codecFamily,
                  PLXVideoFrameRate videoFrameRate, PLXFrameFormat frameFormat, PLXDisplayName displayName,
                  std::int64_t bitDepth, PLXChromaSubsampling chromaSubsampling, bool encodesSuperLuma, bool isRGB,
                  bool isYCbCr, bool isUncompressed, bool isDNxHD, bool isDNxHR, bool isAvid, bool isAvidDV, bool isRAW,
                  bool supportsAlpha, PLXBitRate bitRate);

    PLXCodecFourCC codecFourCC() const { return codecFourCC_; }
    // The codec this one is a variant of (`avc1` for H.264 and AVC-Intra, the generic Avid codes), else unknown.
    PLXCodecFourCC baseCodecFourCC() const { return baseCodecFourCC_; }
    PLXCodecFamily codecFamily() const { return codecFamily_; }
    // `any`: every rate.
    PLXVideoFrameRate videoFrameRate() const { return videoFrameRate_; }
    // `any`: every format; `arbitrarySquarePixel`: a codec that takes any square-pixel raster.
    PLXFrameFormat frameFormat() const { return frameFormat_; }
    const QString& displayName() const { return displayName_; }
    // Bits per component.
    std::int64_t bitDepth() const { return bitDepth_; }
    PLXChromaSubsampling chromaSubsampling() const { return chromaSubsampling_; }
    // The codec can carry luma above nominal white.
    bool encodesSuperLuma() const { return encodesSuperLuma_; }
    bool isRGB() const { return isRGB_; }
    bool isYCbCr() const { return isYCbCr_; }
    // A raw pixel layout.
    bool isUncompressed() const { return isUncompressed_; }
    bool isDNxHD() const { return isDNxHD_; }
    bool isDNxHR() const { return isDNxHR_; }
    bool isAvid() const { return isAvid_; }
    bool isAvidDV() const { return isAvidDV_; }
    // Camera RAW.
    bool isRAW() const { return isRAW_; }
    bool supportsAlpha() const { return supportsAlpha_; }
    // Nominal bit rate of the row; `unknown` where none is given.
    PLXBitRate bitRate() const { return bitRate_; }

private:
    PLXCodecFourCC codecFourCC_;
    PLXCodecFourCC baseCodecFourCC_;
    PLXCodecFamily codecFamily_;
    PLXVideoFrameRate videoFrameRate_;
    PLXFrameFormat frameFormat_;
    QString displayName_;
    std::int64_t bitDepth_;
    PLXChromaSubsampling chromaSubsampling_;
    bool encodesSuperLuma_;
    bool isRGB_;
    bool isYCbCr_;
    bool isUncompressed_;
    bool isDNxHD_;
    bool isDNxHR_;
    bool isAvid_;
    bool isAvidDV_;
    bool isRAW_;
    bool supportsAlpha_;
    PLXBitRate bitRate_;
};

class PLXFourCCItems {
public:
    // The one registry, built on first use; concurrent first callers wait for it. Lives until the process ends.
    static const PLXFourCCItems& shared();

    // The rows in registry order.
    const std::vector<PLXFourCCItem>& items() const { return items_; }

    static const std::vector<PLXFourCCItem>& allItems();

    // Whether the code names a codec (0 counts, as `unknown`) or a codec family.
    static bool isCodecType(std::uint32_t code);
    static bool isCodecFamily(std::uint32_t code);
    // Whether the codec's first row has the family; false for a codec without a row.
    static bool isCodec(PLXCodecFourCC codec, PLXCodecFamily inCodecFamily);

    // "Unknown" for `unknown`; else the name of the codec's first row, or none.
    static std::optional<QString> displayName(PLXCodecFourCC codec);

    // The flag of the codec's first row; false when the codec has no row.
    static bool isRGB(PLXCodecFourCC codec);
    static bool isYCbCr(PLXCodecFourCC codec);
    static bool isUncompressed(PLXCodecFourCC codec);
    static bool isDNxHD(PLXCodecFourCC codec);
    static bool isDNxHR(PLXCodecFourCC codec);
    static bool isAvid(PLXCodecFourCC codec);
    static bool isAvidDV(PLXCodecFourCC codec);
    static bool isRAW(PLXCodecFourCC codec);
    static bool supportsAlpha(PLXCodecFourCC codec);
    static bool encodesSuperLuma(PLXCodecFourCC codec);

    static std::optional<std::int64_t> bitDepth(PLXCodecFourCC codec);
    static std::optional<PLXChromaSubsampling> chromaSubsampling(PLXCodecFourCC codec);

    // "r210" is video range and "r4fl" full range whatever their rows say; otherwise full for RGB, video for
    // Y'CbCr, unknown for the rest and for codecs without a row.
    static PLXColorCodingRange defaultCodingRange(PLXCodecFourCC codec);

    // The bit rate of the first row with exactly these codec, format, rate and bit depth (`any` matches only
    // `any`) whose subsampling is 4:4:4 exactly when is444; none when there is no such row.
    static std::optional<PLXBitRate> bitRate(PLXCodecFourCC codec, PLXFrameFormat frameFormat,
                                             PLXVideoFrameRate videoFrameRate, std::int64_t bitDepth, bool is444);

    // The row of a family for a format and rate: exact, then with wildcards, then (only when resizing is
    // allowed) a row of the same raster, any format at the rate, and finally a row for every rate.
    static std::optional<PLXFourCCItem> codecFourCCItem(PLXCodecFamily family, PLXFrameFormat frameFormat,
                                                        PLXVideoFrameRate videoFrameRate, bool allowResize);

    // The format a codec would be written in for a source format: the source's when the codec takes it (or any
    // square-pixel raster), else the codec's first format of the same raster, else its first format.
    static std::optional<PLXFrameFormat> frameFormat(PLXCodecFourCC codec, PLXFrameFormat closestToSourceFrameFormat);

    // The rate of the codec's first row; `unknown` for `unknown` and for codecs without a row.
    static PLXVideoFrameRate videoFrameRate(PLXCodecFourCC codec);

    // The rate of a time scale and frame duration: common exact pairs first, then whole quotients, then the
    // 1000/1001 rates within a thousandth.
    static PLXVideoFrameRate videoFrameRate(std::int64_t forTimescale, std::int64_t andFrameDuration,
                                            bool isInterlaced);

    // The format of encoded and display sizes, by the class of the display aspect (4:3, 16:9 or other).
    static PLXFrameFormat frameFormat(std::int64_t width, std::int64_t height, std::int64_t displayWidth,
                                      std::int64_t displayHeight);

private:
    PLXFourCCItems();

    std::vector<PLXFourCCItem> items_;
};

}  // namespace PellixKit
