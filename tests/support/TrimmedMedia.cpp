#include "tests/support/TrimmedMedia.h"

#include <QFile>
#include <QTemporaryDir>

#include "tests/support/MediaMaker.h"

namespace TestSupport {

namespace {

// The uncut movie: `keyFrameInterval` pictures between key frames, with or without the rising tone.
QString uncutMovie(int keyFrameInterval, bool sound) {
    const QString interval = QString::number(keyFrameInterval);
    const QString name =
        QStringLiteral("uncut-h264-40-gop%1%2.mov").arg(interval, sound ? QString() : QStringLiteral("-an"));
    return makeShared(name, [&](const QString& partial) {
        QStringList arguments{"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25,trim=end_frame=40"};
        if (sound) arguments += {"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*(100*t+400*t*t)):s=48000:d=1.6"};
        arguments += {"-map", "0:v",    "-c:v",        "libx264", "-preset",       "veryfast", "-bf",      "2",
                      "-g",   interval, "-keyint_min", interval,  "-sc_threshold", "0",        "-pix_fmt", "yuv420p"};
        if (sound) arguments += {"-map", "1:a", "-c:a", "pcm_s16le"};
        return runFFmpeg(arguments << partial);
    });
}

// The uncut movie copied with ffmpeg's input options (a seek, a time offset) before it.
QString cutMovie(const QString& name, const QString& uncut, const QStringList& inputOptions) {
    if (uncut.isEmpty()) return {};
    return makeShared(name, [&](const QString& partial) {
        return runFFmpeg(inputOptions + QStringList{"-i", uncut, "-c", "copy", partial});
    });
}

}  // namespace

QString trimmedMovie(TrimmedMovie kind) {
    switch (kind) {
        case TrimmedMovie::keyFrameOnlyAtStart:
            return cutMovie(QStringLiteral("trimmed-one-key-frame-1s.mov"), uncutMovie(40, true), {"-ss", "1"});
        case TrimmedMovie::keyFrameEverySecond:
            return cutMovie(QStringLiteral("trimmed-key-frame-a-second-0.5s.mov"), uncutMovie(25, true),
                            {"-ss", "0.5"});
        case TrimmedMovie::timesBelowZero:
            return cutMovie(QStringLiteral("times-below-zero.mov"), uncutMovie(40, false), {"-itsoffset", "-1"});
    }
    return {};
}

QStringList framesAPlayerShows(const QString& path) {
    QTemporaryDir folder;
    const QString sums = folder.filePath(QStringLiteral("frames.md5"));
    if (!runFFmpeg({"-i", path, "-an", "-f", "framemd5", sums})) return {};
    QFile file(sums);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList checksums;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.startsWith('#') && !line.trimmed().isEmpty())
            checksums << QString::fromLatin1(line.split(',').last().trimmed());
    }
    return checksums;
}

}  // namespace TestSupport
