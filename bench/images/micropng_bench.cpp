// Writes a raw RGBA frame as a PNG file through MicroPNG, as `ffmpeg -f rawvideo ... -c:v png` does, and prints how
// long the encoding alone took. Usage: micropng_bench WIDTH HEIGHT FRAME.rgba OUT.png
#include <QByteArray>
#include <QFile>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "PellixKit/Media/PLXImageFile.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: micropng_bench WIDTH HEIGHT FRAME.rgba OUT.png\n");
        return 2;
    }
    const auto width = std::uint32_t(std::strtoul(argv[1], nullptr, 10));
    const auto height = std::uint32_t(std::strtoul(argv[2], nullptr, 10));
    QFile in(QString::fromLocal8Bit(argv[3]));
    if (!in.open(QIODevice::ReadOnly)) return 1;
    const QByteArray rgba = in.readAll();
    if (rgba.size() != qsizetype(width) * height * 4) return 1;
    std::vector<std::uint32_t> pixels(std::size_t(width) * height);
    const auto* p = reinterpret_cast<const std::uint8_t*>(rgba.constData());
    for (std::size_t i = 0; i < pixels.size(); ++i, p += 4)
        pixels[i] = (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];

    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::uint8_t> file = PellixKit::MicroPNG().encodeARGBUncompressed(pixels, width, height);
    const auto end = std::chrono::steady_clock::now();
    QFile out(QString::fromLocal8Bit(argv[4]));
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(reinterpret_cast<const char*>(file.data()), qsizetype(file.size())) != qsizetype(file.size()))
        return 1;
    std::fprintf(stderr, "encode_ms %.2f bytes %zu\n", std::chrono::duration<double, std::milli>(end - start).count(),
                 file.size());
    return 0;
}
