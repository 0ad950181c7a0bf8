/*
 * Builds test movies with ffmpeg and reads back what ffmpeg decodes from them. Trimmed movies are
 * made in two steps, an encoded source and then a stream copy with a seek or time offset, each
 * stored through makeShared under a name that stands for its settings. Numbered movies carry the
 * picture number in the picture itself, and decodeNumberedMovies reverses that encoding. The bar
 * layout, bit order and light threshold of those two functions must therefore change together.
 */
#include "tests/support/TrimmedMedia.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

#include "tests/support/MediaMaker.h"

namespace TestSupport {

namespace {

// The uncut movie: `keyFrameInterval` pictures between key frames, with or without the rising tone.
QString uncutMovie(int keyFrameInterval, bool sound) {
    const QString interval = QString::number(keyFrameInterval);
    // The name is what makeShared is asked for, so each setting that changes the content has to
    // show in it: interval 25 without sound gives "uncut-h264-40-gop25-an.mov". A new parameter
    // left out of the name would make two different movies share one file.
    const QString name =
        QStringLiteral("uncut-h264-40-gop%1%2.mov").arg(interval, sound ? QString() : QStringLiteral("-an"));
    return makeShared(name, [&](const QString& partial) {
        // 40 pictures at 25 fps last 1.6 s, the same length as the tone's d=1.6 below.
        QStringList arguments{"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25,trim=end_frame=40"};
        if (sound) arguments += {"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*(100*t+400*t*t)):s=48000:d=1.6"};
        // Equal -g and -keyint_min with scene-cut detection off fix where key frames fall:
        // interval 25 puts them at pictures 0 and 25, interval 40 at picture 0 alone. The cuts in
        // trimmedMovie count on these places.
        arguments += {"-map", "0:v",    "-c:v",        "libx264", "-preset",       "veryfast", "-bf",      "2",
                      "-g",   interval, "-keyint_min", interval,  "-sc_threshold", "0",        "-pix_fmt", "yuv420p"};
        if (sound) arguments += {"-map", "1:a", "-c:a", "pcm_s16le"};
        return runFFmpeg(arguments << partial);
    });
}

// The uncut movie copied with ffmpeg's input options (a seek, a time offset) before it.
QString cutMovie(const QString& name, const QString& uncut, const QStringList& inputOptions) {
    // A failed source arrives as an empty path and is passed on as one, without running ffmpeg on
    // it.
    if (uncut.isEmpty()) return {};
    return makeShared(name, [&](const QString& partial) {
        // The options stand before -i, so they act on the input. With -c copy nothing is encoded
        // again, which is why the pictures from the key frame before the cut stay in the file.
        return runFFmpeg(inputOptions + QStringList{"-i", uncut, "-c", "copy", partial});
    });
}

}  // namespace

QString trimmedMovie(TrimmedMovie kind) {
    switch (kind) {
        case TrimmedMovie::keyFrameOnlyAtStart:
            // 1.0 s is picture 25, so pictures 25 to 39 are shown, 15 in all, and decoding them
            // has to start at picture 0.
            return cutMovie(QStringLiteral("trimmed-one-key-frame-1s.mov"), uncutMovie(40, true), {"-ss", "1"});
        case TrimmedMovie::keyFrameEverySecond:
            // 0.5 s falls between pictures 12 and 13, so 13 to 39 are shown, 27 in all; 13 to 24
            // come before the key frame at 25.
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
        // Lines starting with # are the listing's header. In the others the fields are separated
        // by commas and the checksum is the last one.
        if (!line.startsWith('#') && !line.trimmed().isEmpty())
            checksums << QString::fromLatin1(line.split(',').last().trimmed());
    }
    return checksums;
}

QString numberedMovie(const NumberedMovieSpec& spec) {
    return makeShared(spec.name, [&](const QString& partial) {
        const QStringList rate = spec.rate.split(u'/');
        // The rate may be a fraction or a plain number: "30000/1001" gives about 29.97, "25" gives
        // 25.
        const double framesPerSecond = rate.size() == 2 ? rate[0].toDouble() / rate[1].toDouble() : rate[0].toDouble();
        // Both ends of the sound are rounded by this one function, so stretches that adjoin in
        // pictures adjoin in samples too, without gap or overlap. At 30000/1001 and 48000 Hz,
        // picture 30 starts at 1.001 s, sample 48048.
        const auto sampleAt = [&](int frame) { return qRound64(frame / framesPerSecond * spec.sampleRate); };
        // floor(X*8/W) is the bar under a pixel, and the bar shows that bit of the picture number
        // N: picture 5 has bars 0 and 2 light (235) and the rest dark (16). Eight bars hold 0 to
        // 255, so picture 256 reads as 0 again.
        const QString bars =
            QStringLiteral("geq=lum='if(mod(floor(N/pow(2\\,floor(X*8/W)))\\,2)\\,235\\,16)':cb=128:cr=128");
        // The bars are drawn before the trim, so N still counts from the start of the source;
        // setpts then moves the first picture kept to time zero.
        const QString pictures = QStringLiteral(
                                     "color=black:size=%1x%2:rate=%3,format=yuv444p,%4,trim=start_frame=%5:"
                                     "end_frame=%6,setpts=PTS-STARTPTS")
                                     .arg(spec.width)
                                     .arg(spec.height)
                                     .arg(spec.rate, bars)
                                     .arg(spec.firstFrame)
                                     .arg(spec.firstFrame + spec.frames);
        const QString sound = QStringLiteral(
                                  "aevalsrc=0.5*sin(2*PI*(100*t+400*t*t)):s=%1,atrim=start_sample=%2:end_sample=%3,"
                                  "asetpts=PTS-STARTPTS")
                                  .arg(spec.sampleRate)
                                  .arg(sampleAt(spec.firstFrame))
                                  .arg(sampleAt(spec.firstFrame + spec.frames));
        // The caller gets only an empty path on failure, so ffmpeg's message is printed here.
        QString error;
        if (runFFmpeg(
                QStringList{"-f", "lavfi", "-i", pictures, "-f", "lavfi", "-i", sound, "-map", "0:v", "-map", "1:a"} +
                    spec.pictures + spec.sound + QStringList{partial},
                &error))
            return true;
        std::fprintf(stderr, "%s: %s\n", qPrintable(spec.name), qPrintable(error));
        return false;
    });
}

std::vector<DecodedNumberedMovie> decodeNumberedMovies(const QStringList& paths, int rate) {
    QTemporaryDir folder;
    QStringList arguments;
    for (const QString& path : paths) arguments << "-i" << path;
    for (int index = 0; index < paths.size(); ++index) {
        // Each bar averaged to one pixel; every picture as it comes (no frame-rate conversion).
        arguments << "-map" << QStringLiteral("%1:v:0").arg(index) << "-vf"
                  << "scale=8:1:flags=area,format=gray"
                  << "-fps_mode"
                  << "passthrough"
                  << "-f"
                  << "rawvideo" << folder.filePath(QStringLiteral("pictures%1").arg(index));
        // Input number, output file names and the place in the result all use the same index,
        // which keeps the results in the order of the paths.
        arguments << "-map" << QStringLiteral("%1:a:0").arg(index) << "-af"
                  << "pan=mono|c0=c0"
                  << "-ar" << QString::number(rate) << "-c:a"
                  << "pcm_f32le"
                  << "-f"
                  << "f32le" << folder.filePath(QStringLiteral("sound%1").arg(index));
    }
    QString error;
    if (!runFFmpeg(arguments, &error)) {
        std::fprintf(stderr, "decoding numbered movies: %s\n", qPrintable(error));
        return {};
    }
    std::vector<DecodedNumberedMovie> decoded(size_t(paths.size()));
    for (int index = 0; index < paths.size(); ++index) {
        QFile pictures(folder.filePath(QStringLiteral("pictures%1").arg(index)));
        QFile sound(folder.filePath(QStringLiteral("sound%1").arg(index)));
        if (!pictures.open(QIODevice::ReadOnly) || !sound.open(QIODevice::ReadOnly)) return {};
        const QByteArray bars = pictures.readAll();
        // One picture is 8 bytes, a byte for each bar from left to right; an incomplete group at
        // the end is ignored.
        for (qsizetype picture = 0; picture + 8 <= bars.size(); picture += 8) {
            int number = 0;
            for (int bit = 0; bit < 8; ++bit) {
                // 128 lies well between the dark and light levels, so small coding losses do not
                // flip a bit. Light bytes 0 and 2 give 1 | 4 = 5.
                if (uint8_t(bars[picture + bit]) > 128) number |= 1 << bit;
            }
            decoded[size_t(index)].frameNumbers.push_back(number);
        }
        const QByteArray samples = sound.readAll();
        // The division drops the bytes of an incomplete last sample, and the copy below uses the
        // resulting size, so it stays within both buffers.
        decoded[size_t(index)].sound.resize(size_t(samples.size()) / sizeof(float));
        std::memcpy(decoded[size_t(index)].sound.data(), samples.constData(),
                    decoded[size_t(index)].sound.size() * sizeof(float));
    }
    return decoded;
}

}  // namespace TestSupport
