// Times the media kit's movie reader and writer over the video kit: "decode FILE" reads every picture of a movie's
// first video track; "encode RAW WIDTH HEIGHT OUT" encodes raw 8-bit 4:2:0 pictures at 25 per second to H.264 in a
// QuickTime movie with the encoder's own rate control. Prints the pictures and the milliseconds on standard output.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <cstring>

#include "PellixKit/Media/PLXSampleCoreVideoBuffer.h"
#include "PellixKit/Media/PLXVideoKitMovieReader.h"
#include "PellixKit/Media/PLXVideoKitMovieWriter.h"

using namespace PellixKit;

namespace {

// The reader signals the end by throwing, and the loop has no other exit. The counter goes up only
// after nextSample returns, so the call that throws is not counted: a track of 100 pictures gives
// 100.
int decode(const QString& path) {
    const auto reader = PLXVideoKitMovieReader::withURL(QUrl::fromLocalFile(path));
    const auto track = reader->videoTracks().at(0);
    track->startReading(0);
    int pictures = 0;
    try {
        for (;; ++pictures) track->nextSample();
    } catch (PLXMovieReaderError) {
    }
    return pictures;
}

// A raw file that cannot be opened gives -1, which main answers with the usage text and status 2.
int encode(const QString& raw, int width, int height, const QString& out) {
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const auto writer = PLXVideoKitMovieWriter::withURL(QUrl::fromLocalFile(out), TranscodePreset::OutputFormat::mov);
    writer->configure(false, std::nullopt);
    PLXMediaVideoColor color;
    color.colorPrimaries = PLXColorPrimaries::ituR709_2;
    color.colorTransfer = PLXColorTransfer::ituR709_2;
    color.colorMatrix = PLXColorMatrix::ituR_709_2;
    color.codingRange = PLXColorCodingRange::video;
    const auto track = writer->addVideoTrack(PLXVideoMediaDescription(
        {0, 0, 1, 25}, PLXCodecFourCC::avc1, QSizeF(width, height), QSizeF(width, height), 0, color));
    // One luma byte a pixel plus two quarter-size chroma planes: 3110400 bytes at 1920 × 1080. The
    // product is taken in 64 bits so that large sizes do not overflow int.
    const qint64 frameBytes = qint64(width) * height * 3 / 2;
    int pictures = 0;
    for (;; ++pictures) {
        const QByteArray frame = file.read(frameBytes);
        // A short read ends the loop, so an incomplete picture at the end of the file is left out
        // and an empty file yields 0 pictures.
        if (frame.size() < frameBytes) break;
        XQVKPicturePtr picture = XQVKPicture::pictureWithLayout(XQVKFourCC("y420"), width, height);
        const char* source = frame.constData();
        for (int plane = 0; plane < 3; ++plane) {
            const XQVKPicturePlane& p = picture->plane(plane);
            const int bytes = plane == 0 ? width : (width + 1) / 2;
            // The file's rows are packed, but the picture's rows start rowBytes apart, which may
            // be more than the bytes copied. The source pointer therefore advances by bytes alone,
            // and it runs on from one plane to the next.
            for (int64_t row = 0; row < p.rows; ++row, source += bytes)
                std::memcpy(p.data + row * p.rowBytes, source, size_t(bytes));
        }
        // Times count in units of 1/25 second, so picture 50 is stamped at 2 seconds.
        track->write(
            PLXSampleCoreVideoBuffer::withBuffer(picture, PLXMediaTimingDescription{pictures, pictures, 1, 25}));
    }
    track->finishTrack();
    writer->finishWriting();
    return pictures;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    QElapsedTimer timer;
    // Started before either job, so the printed time also covers opening the files, reading the
    // raw pictures and finishing the movie.
    timer.start();
    // Stays -1 when neither command matches. The argument counts below include the program's name.
    int pictures = -1;
    try {
        if (arguments.size() == 3 && arguments[1] == "decode") pictures = decode(arguments[2]);
        if (arguments.size() == 6 && arguments[1] == "encode")
            pictures = encode(arguments[2], arguments[3].toInt(), arguments[4].toInt(), arguments[5]);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    if (pictures < 0) {
        std::fprintf(stderr, "usage: movie_io_bench decode FILE | encode RAW WIDTH HEIGHT OUT\n");
        return 2;
    }
    std::printf("pictures %d ms %lld\n", pictures, static_cast<long long>(timer.elapsed()));
    return 0;
}
