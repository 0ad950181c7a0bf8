// Image files: the types of an image's PNG and JPEG output, and MicroPNG, the kit's own PNG writer. MicroPNG
// compresses nothing: every row is one stored deflate block, so a file is written in one pass with constant work
// per byte, and its bytes are fixed by the layout alone (no library's choices in them).
#pragma once

#include <cstdint>
#include <vector>

#include "PellixKit/Media/PLXMediaTypes.h"
#include "PellixKit/Media/PLXSample.h"

namespace PellixKit {

// The file type of writeImageToDisk.
enum class ImageFormat { fromExtension, jpeg, png };

enum class JPEGEncoderError { encodingFailed };

// Writes uncompressed but complete PNG files: 8 bits per channel, no filtering, one stored block per row.
class MicroPNG {
public:
    enum class Errors { invalidDataSize };

    MicroPNG() = default;

    // A PNG file (colour type 6) of `data`, one element a pixel from the top left, row by row: alpha in bits 24 to
    // 31, red 16 to 23, green 8 to 15, blue 0 to 7. Throws invalidDataSize when the element count is not
    // width × height, a side is 0, a row is longer than a stored block holds (16,383 pixels) or the file's
    // lengths do not fit in 32 bits.
    std::vector<std::uint8_t> encodeARGBUncompressed(const std::vector<std::uint32_t>& data, std::uint32_t width,
                                                     std::uint32_t height) const;
    // The same as an RGB file (colour type 2); bits 24 to 31 are ignored and a row holds up to 21,844 pixels.
    std::vector<std::uint8_t> encodeRGBUncompressed(const std::vector<std::uint32_t>& data, std::uint32_t width,
                                                    std::uint32_t height) const;

    // Whether a width × height picture of `bytesPerPixel` (4 or 3) bytes fits the layout: what the encoders check
    // before they write anything.
    static bool fitsLayout(std::uint64_t width, std::uint64_t height, int bytesPerPixel);
};

namespace detail {

// The black and white points a coding range gives, as 32-bit floats: `videoBlack` and `videoWhite` for `video`, the
// case's own for `custom`, 0 and 1 otherwise. A custom range whose points are not finite or whose white is not
// above its black counts as full, after a warning that names `user`: nothing divides by zero.
struct PLXRangePoints {
    float black, white;
};
PLXRangePoints rangePoints(const PLXColorCodingRange& range, float videoBlack, float videoWhite, const char* user);

// Reads a frame of an RGB layout (8- and 16-bit integer, float) as float R, G, B, A: calls row(y, values) for each
// of the `height` rows, `values` holding `width` × 4 floats, each channel ÷ its full scale (floats as stored, alpha 1
// where the layout has none), inside the sample's read-only access. False, without reading, for the other codecs
// and for a sample whose memory lacks the rows. Exact where the scaler's RGB-to-float step is not: it passes
// through Y'CbCr and moves 8-bit codes by up to a fifth of a level.
bool readRGBRows(const PLXVideoSample& sample, std::int64_t width, std::int64_t height,
                 PLXFunctionRef<void(std::int64_t y, const float* values)> row);

}  // namespace detail

}  // namespace PellixKit
