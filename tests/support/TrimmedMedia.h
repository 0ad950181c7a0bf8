// Movies cut the way editors and `ffmpeg -ss ... -c copy` cut them: the pictures start at the key frame before
// the cut, with times below zero, and the file's edit list hides those before it. What a player shows of
// them is what `ffmpeg -i movie -f framemd5` lists.
#pragma once

#include <QString>
#include <QStringList>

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

}  // namespace TestSupport
