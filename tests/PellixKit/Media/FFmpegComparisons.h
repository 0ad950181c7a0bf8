// What the frame pump's and the thumbnail generator's tests compare with the ffmpeg program: shared clips made once
// per run, raw RGB pictures, PSNR and checksums.
#pragma once

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <cmath>

#include "tests/support/MediaMaker.h"

namespace PellixKit::FFmpegComparisons {

// A clip of the shared test media made by ffmpeg from the input arguments (the container named by `format`).
inline QString sharedClip(const QString& name, const QStringList& arguments, const QString& format = "mov") {
    return TestSupport::makeShared(name, [&](const QString& partial) {
        QString error;
        const bool made = TestSupport::runFFmpeg(arguments + QStringList{"-f", format, partial}, &error);
        if (!made) ADD_FAILURE() << error.toStdString();
        return made;
    });
}

inline QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What ffmpeg writes for the arguments as raw bytes of the pixel format (all frames).
inline QByteArray ffmpegRaw(const QStringList& arguments, const QString& pixelFormat) {
    QTemporaryDir folder;
    const QString out = folder.filePath("out.raw");
    QString error;
    if (!TestSupport::runFFmpeg(arguments + QStringList{"-pix_fmt", pixelFormat, "-f", "rawvideo", out}, &error)) {
        ADD_FAILURE() << error.toStdString();
        return {};
    }
    return readAll(out);
}

// PSNR of two 8-bit byte pictures of the same layout; 100 for equal ones.
inline double psnr(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size() || a.isEmpty()) {
        ADD_FAILURE() << "sizes " << a.size() << " and " << b.size();
        return 0;
    }
    double squares = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const double d = double(std::uint8_t(a[i])) - double(std::uint8_t(b[i]));
        squares += d * d;
    }
    if (squares == 0) return 100;
    return 10.0 * std::log10(255.0 * 255.0 / (squares / double(a.size())));
}

// The checksum of the one frame of ffmpeg's framemd5 output for the input and options.
inline QByteArray ffmpegFrameMD5(const QStringList& arguments) {
    QTemporaryDir folder;
    const QString out = folder.filePath("frame.md5");
    QString error;
    if (!TestSupport::runFFmpeg(arguments + QStringList{"-frames:v", "1", "-f", "framemd5", out}, &error)) {
        ADD_FAILURE() << error.toStdString();
        return {};
    }
    const QList<QByteArray> lines = readAll(out).trimmed().split('\n');
    return lines.last().split(',').last().trimmed();
}

inline QByteArray md5(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

}  // namespace PellixKit::FFmpegComparisons
