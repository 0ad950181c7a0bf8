// Movies cut the way editors and `ffmpeg -ss ... -c copy` cut them: the pictures start at the key frame before
// the cut, with times below zero, and the file's edit list hides those before it. What a player shows of
// them is what `ffmpeg -i movie -f framemd5` lists.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace TestSupport {

// Each is 320x180 H.264 (with B-frames) at 25 fps, cut from 40 pictures (1.6 s); the two with sound carry a
// mono tone whose pitch rises all along, so that any shift of the sound against the pictures shows.
enum class TrimmedMovie {
    keyFrameOnlyAtStart,  // one key frame, cut at 1.0 s: 15 pictures shown, none of them a key frame
    keyFrameEverySecond,  // cut at 0.5 s: 27 pictures shown, the first 12 before the next key frame
    timesBelowZero,       // no sound; the file's times start at -1.0 s: 15 pictures shown, no key frame
};

// Makes (or reuses) the movie, shared per run as makeShared does; empty when ffmpeg failed.
QString trimmedMovie(TrimmedMovie kind);

// The frame checksums ffmpeg lists for the pictures a player shows of the movie (`-f framemd5`), in order;
// empty when ffmpeg could not read it.
QStringList framesAPlayerShows(const QString& path);

// A movie that tells which stretch of its source each picture and each sample is: every picture carries its number
// as eight bars (bit 0 at the left, light for 1), which any lossy coding keeps, and the sound is a rising tone
// (0.5 · sin 2π(100 t + 400 t²), t counted from picture 0), whose neighbouring samples differ.
struct NumberedMovieSpec {
    QString name;          // the file's name among the shared test media, its extension naming the container
    QStringList pictures;  // ffmpeg's output options for the pictures (codec and its settings)
    QStringList sound;     // and for the sound
    QString rate = QStringLiteral("25");
    int sampleRate = 48000;
    int firstFrame = 0;  // the pictures firstFrame .. firstFrame + frames - 1, and the sound of their time
    int frames = 60;
    int width = 160;
    int height = 90;
};

// Makes (or reuses) the movie, shared per run as makeShared does; empty when ffmpeg failed.
QString numberedMovie(const NumberedMovieSpec& spec);

// What ffmpeg decodes of a numbered movie: the numbers of its pictures in the order shown, and the first channel of
// its first sound track resampled to the rate asked.
struct DecodedNumberedMovie {
    std::vector<int> frameNumbers;
    std::vector<float> sound;
};

// Decodes every movie (each with pictures and sound) in one run of ffmpeg; empty when ffmpeg failed.
std::vector<DecodedNumberedMovie> decodeNumberedMovies(const QStringList& paths, int rate = 48000);

}  // namespace TestSupport
