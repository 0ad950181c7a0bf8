// Image files: MicroPNG's bytes, the JPEG path through libjpeg-turbo, and the image's writer that maps its float
// pixels to 8-bit codes and puts the file in place whole.
#include "PellixKit/Media/PLXImageFile.h"

#include <QFileInfo>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

extern "C" {
#include <jpeglib.h>
}

#include "PellixKit/Core/KitLogging.h"
#include "PellixKit/Media/PLXFourCCItems.h"
#include "PellixKit/Media/PLXImage.h"
#include "Platform/FileOutput.h"

namespace PellixKit {

namespace {

// The nibble table of the CRC-32 of PNG and zlib (reflected polynomial 0xEDB88320): entry n is four bitwise steps
// on n. Sixteen entries, two look-ups a byte.
const std::array<std::uint32_t, 16>& crcTable() {
    static const std::array<std::uint32_t, 16> table = [] {
        std::array<std::uint32_t, 16> entries{};
        for (std::uint32_t n = 0; n < 16; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 4; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    return table;
}

constexpr std::uint32_t kAdlerModulus = 65521;
// The longest run of bytes whose sums cannot overflow 32 bits before they are reduced (zlib's NMAX).
constexpr std::size_t kAdlerRun = 5552;

// The file being built, at its final size from the start: every byte after a chunk's type goes through the running
// CRC.
class PNGData {
public:
    PNGData(std::size_t size, const std::array<std::uint32_t, 16>& table)
        : bytes_(size), at_(bytes_.data()), table_(table) {}

    void appendRaw(std::uint8_t byte) { *at_++ = byte; }
    void append(std::uint8_t byte) {
        *at_++ = byte;
        crc_ = (crc_ >> 4) ^ table_[(crc_ ^ byte) & 15];
        crc_ = (crc_ >> 4) ^ table_[(crc_ ^ (byte >> 4)) & 15];
    }
    void appendBigEndian(std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) append(std::uint8_t(value >> shift));
    }
    void appendLittleEndian16(std::uint16_t value) {
        append(std::uint8_t(value));
        append(std::uint8_t(value >> 8));
    }
    void startChunk(const char type[4], std::uint32_t length) {
        for (int shift = 24; shift >= 0; shift -= 8) appendRaw(std::uint8_t(length >> shift));
        crc_ = 0xFFFFFFFFu;
        for (int i = 0; i < 4; ++i) append(std::uint8_t(type[i]));
    }
    void endChunk() {
        const std::uint32_t crc = ~crc_;
        for (int shift = 24; shift >= 0; shift -= 8) appendRaw(std::uint8_t(crc >> shift));
    }

    // A filter or pixel byte: counted by Adler-32 as well.
    void appendCounted(std::uint8_t byte) {
        append(byte);
        a_ += byte;
        b_ += a_;
        if (++run_ == kAdlerRun) reduceAdler();
    }
    std::uint32_t adler() {
        reduceAdler();
        return (b_ << 16) | a_;
    }

    // The file; every byte of it has been appended.
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    // a and b are kept modulo 65521 as zlib does, reduced once per run of bytes that cannot overflow them.
    void reduceAdler() {
        a_ %= kAdlerModulus;
        b_ %= kAdlerModulus;
        run_ = 0;
    }

    std::vector<std::uint8_t> bytes_;
    std::uint8_t* at_;
    const std::array<std::uint32_t, 16>& table_;
    std::uint32_t crc_ = 0xFFFFFFFFu;
    std::uint32_t a_ = 1, b_ = 0;
    std::size_t run_ = 0;
};

std::vector<std::uint8_t> encodePNG(const std::vector<std::uint32_t>& data, std::uint32_t width, std::uint32_t height,
                                    bool alpha) {
    const int p = alpha ? 4 : 3;
    if (!MicroPNG::fitsLayout(width, height, p) || std::uint64_t(width) * height != data.size())
        throw MicroPNG::Errors::invalidDataSize;
    const std::uint32_t rowLength = width * std::uint32_t(p);
    const std::uint32_t dataLength = height * (rowLength + 6) + 6;
    // Signature 8, header chunk 25, the data chunk's length, type and CRC 12, end chunk 12.
    PNGData png(std::size_t(dataLength) + 57, crcTable());

    for (std::uint8_t byte : {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}) png.appendRaw(byte);
    png.startChunk("IHDR", 13);
    png.appendBigEndian(width);
    png.appendBigEndian(height);
    for (std::uint8_t byte :
         {std::uint8_t(8), std::uint8_t(alpha ? 6 : 2), std::uint8_t(0), std::uint8_t(0), std::uint8_t(0)})
        png.append(byte);
    png.endChunk();

    png.startChunk("IDAT", dataLength);
    png.append(0x78);
    png.append(0x01);
    const std::uint16_t blockLength = std::uint16_t(rowLength + 1);
    const std::uint32_t* pixel = data.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        png.append(y + 1 == height ? 0x01 : 0x00);
        png.appendLittleEndian16(blockLength);
        png.appendLittleEndian16(std::uint16_t(~blockLength));
        png.appendCounted(0);
        for (std::uint32_t x = 0; x < width; ++x, ++pixel) {
            const std::uint32_t e = *pixel;
            png.appendCounted(std::uint8_t(e >> 16));
            png.appendCounted(std::uint8_t(e >> 8));
            png.appendCounted(std::uint8_t(e));
            if (alpha) png.appendCounted(std::uint8_t(e >> 24));
        }
    }
    png.appendBigEndian(png.adler());
    png.endChunk();

    png.startChunk("IEND", 0);
    png.endChunk();
    return png.take();
}

// The JPEG quality of the lowest of the three levels the thumbnails are written at.
constexpr int kJPEGQuality = 60;

struct JPEGErrorExit {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg's own handler ends the process: this one returns to the encoder's caller with the library's message.
[[noreturn]] void jpegErrorExit(j_common_ptr info) {
    auto* exit = reinterpret_cast<JPEGErrorExit*>(info->err);
    (*info->err->format_message)(info, exit->message);
    std::longjmp(exit->jump, 1);
}

// Compresses the RGBA rows (the fourth byte of each pixel is skipped) into `output`; false with the library's
// message in `message` when it refuses. Nothing with a destructor lives between the set-up and a jump back.
bool compressJPEG(const std::uint8_t* pixels, int width, int height, unsigned char** output, unsigned long* size,
                  char* message, std::size_t messageSize) {
    jpeg_compress_struct info;
    JPEGErrorExit error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    if (setjmp(error.jump)) {
        std::snprintf(message, messageSize, "%s", error.message);
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, output, size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kJPEGQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + std::size_t(info.next_scanline) * std::size_t(width) * 4);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

void logError(const QString& message) {
    if (logger().isLogging(LogLevel::error)) logger().log(LogLevel::error, message);
}

// The JPEG file of the RGBA bytes, written whole; encodingFailed (with the reason logged) otherwise.
void writeJPEG(const QUrl& destination, const std::vector<std::uint8_t>& pixels, std::int64_t width,
               std::int64_t height) {
    if (width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION) {
        logError(QStringLiteral("JPEG encoder: cannot encode a picture of %1 x %2").arg(width).arg(height));
        throw JPEGEncoderError::encodingFailed;
    }
    unsigned char* output = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {};
    const bool made = compressJPEG(pixels.data(), int(width), int(height), &output, &size, message, sizeof message);
    const std::unique_ptr<unsigned char, decltype(&std::free)> owned(output, &std::free);
    if (!made) {
        logError(QStringLiteral("JPEG encoder: ") + QString::fromLocal8Bit(message));
        throw JPEGEncoderError::encodingFailed;
    }
    try {
        Platform::writeFileOutput(destination, QByteArrayView(owned.get(), qsizetype(size)));
    } catch (const Platform::FileOutputError& error) {
        logError(QStringLiteral("JPEG encoder: ") + error.error().localizedDescription());
        throw JPEGEncoderError::encodingFailed;
    }
}

// The channel mapping of both file types: the range's black to code 0, its white and above to 255, in 32-bit
// floats, truncated; NaN and everything at or below black give 0.
struct CodeMapping {
    float black, span;
    std::uint32_t operator()(float v) const {
        const float scaled = (v - black) / span;
        if (!(scaled > 0.0f)) return 0;
        return std::uint32_t(std::fmin(scaled, 1.0f) * 255.0f);
    }
};

}  // namespace

bool MicroPNG::fitsLayout(std::uint64_t width, std::uint64_t height, int bytesPerPixel) {
    if (width == 0 || height == 0) return false;
    // A stored block's LEN (the row and its filter byte) is 16 bits.
    const std::uint64_t rowLength = width * std::uint64_t(bytesPerPixel);
    if (rowLength + 1 > 0xFFFF) return false;
    return height <= 0xFFFFFFFFu / (rowLength + 6) && height * (rowLength + 6) + 6 <= 0xFFFFFFFFu &&
           width * height <= 0xFFFFFFFFu;
}

std::vector<std::uint8_t> MicroPNG::encodeARGBUncompressed(const std::vector<std::uint32_t>& data, std::uint32_t width,
                                                           std::uint32_t height) const {
    return encodePNG(data, width, height, true);
}

std::vector<std::uint8_t> MicroPNG::encodeRGBUncompressed(const std::vector<std::uint32_t>& data, std::uint32_t width,
                                                          std::uint32_t height) const {
    return encodePNG(data, width, height, false);
}

namespace detail {

PLXRangePoints rangePoints(const PLXColorCodingRange& range, float videoBlack, float videoWhite, const char* user) {
    switch (range.kind()) {
        case PLXColorCodingRange::Case::video:
            return {videoBlack, videoWhite};
        case PLXColorCodingRange::Case::custom: {
            const float black = range.blackPoint(), white = range.whitePoint();
            if (std::isfinite(black) && std::isfinite(white) && white > black && std::isfinite(white - black))
                return {black, white};
            if (logger().isLogging(LogLevel::warning)) {
                logger().warning(QStringLiteral("%1: custom coding range black %2 white %3 has no span, read as full")
                                     .arg(QLatin1String(user))
                                     .arg(double(black))
                                     .arg(double(white)));
            }
            return {0.0f, 1.0f};
        }
        default:
            return {0.0f, 1.0f};
    }
}

}  // namespace detail

void PLXImage::writeImageToDisk(const QUrl& destination, ImageFormat format) const {
    if (format == ImageFormat::fromExtension) {
        const QString extension = QFileInfo(destination.path()).suffix().toLower();
        if (extension == QLatin1String("png")) {
            format = ImageFormat::png;
        } else if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg")) {
            format = ImageFormat::jpeg;
        } else {
            throw PLXImageError::unsupportedFormat;
        }
    }
    const std::int64_t w = width(), h = height();
    // Refused before a copy is made: the pixels of a size no file can hold are never converted.
    if (format == ImageFormat::png && !MicroPNG::fitsLayout(std::uint64_t(w), std::uint64_t(h), 4))
        throw MicroPNG::Errors::invalidDataSize;

    // RGB layouts are read as they are; Y'CbCr ones through their float copy, which is full-range RGB.
    const PLXVideoMediaDescription& own = sample()->description();
    const std::shared_ptr<PLXImage> rgb = PLXFourCCItems::isYCbCr(own.codec())
                                              ? makeCopyOfFormat(PLXCodecFourCC::uncompressedRGBAfloat)
                                              : std::const_pointer_cast<PLXImage>(shared_from_this());
    // The video range's points as the files have always been written with them: 235/255 rounded to 0.9215686 sits
    // one float step below 235/255 itself, so both reach code 255.
    const detail::PLXRangePoints points = detail::rangePoints(rgb->sample()->description().colorspace().codingRange,
                                                              0.0627451f, 0.9215686f, "writeImageToDisk");
    const CodeMapping code{points.black, points.white - points.black};

    // Calls store(index, red, green, blue) for every pixel, row by row.
    const auto mapPixels = [&](auto&& store) {
        const bool read = detail::readRGBRows(*rgb->sample(), w, h, [&](std::int64_t y, const float* values) {
            const std::size_t first = std::size_t(y) * std::size_t(w);
            for (std::int64_t x = 0; x < w; ++x) {
                const float* pixel = values + x * 4;
                store(first + std::size_t(x), code(pixel[0]), code(pixel[1]), code(pixel[2]));
            }
        });
        if (!read) throw PLXImageError::unsupportedFormat;
    };

    if (format == ImageFormat::png) {
        std::vector<std::uint32_t> argb(std::size_t(w) * std::size_t(h));
        mapPixels([&](std::size_t i, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
            argb[i] = 0xFF000000u | (r << 16) | (g << 8) | b;
        });
        const std::vector<std::uint8_t> file =
            MicroPNG().encodeARGBUncompressed(argb, std::uint32_t(w), std::uint32_t(h));
        Platform::writeFileOutput(destination, QByteArrayView(file.data(), qsizetype(file.size())));
        return;
    }
    std::vector<std::uint8_t> rgba(std::size_t(w) * std::size_t(h) * 4);
    if (w > 0 && h > 0) {
        mapPixels([&](std::size_t i, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
            std::uint8_t* at = rgba.data() + i * 4;
            at[0] = std::uint8_t(r);
            at[1] = std::uint8_t(g);
            at[2] = std::uint8_t(b);
            at[3] = 255;
        });
    }
    writeJPEG(destination, rgba, w, h);
}

}  // namespace PellixKit
