// Small reads of a media file that clip items need without a reader.
#pragma once

#include <QString>
#include <cstdint>

// The presentation times of the first and the last video frame of a file, in 90 kHz units. False when
// the file cannot be read or has no video.
bool XQVKProbeVideoPTSRange(const QString& path, int64_t* firstPts, int64_t* lastPts);

// Whether the file is a media file holding sound and no pictures (cover art aside): a song, a recording. False
// when it cannot be read as media or holds pictures.
bool XQVKProbeIsSoundOnly(const QString& path);
