// A clip as a batch takes it: opened once with the kit's reader, which gives it its duration, sizes, rate,
// metadata and track descriptions. The command line and the main window's automation read their clips here, so
// both convert the same clip the same way.
#pragma once

#include <QVariantList>

#include "Frameworks/XQVK/XQVKClipItem.h"
#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Platform/Error.h"
#include "Vano/Pipeline/XQVanoSourceClipItem.h"

class XQVanoSourceClipReader {
public:
    XQVanoSourceClipReader() = delete;

    // A new source clip over the item, read through its trimmed item and marked loaded; its metadata also holds
    // "videotrack.duration.seconds" and the encoded and display sizes. Null, with the reader's error when it gave
    // one, for a clip that cannot be read or has no tracks. Any thread: the clip lives where it was made.
    static XQVanoSourceClipItemPtr loadSourceClip(const XQVKClipItemPtr& clipItem, Platform::ErrorRef* error);

    // One map per sound track: "fourCC", "codec", "timescale", "duration", "bitDepth", "channelCount",
    // "samplerate".
    static QVariantList audioTracksMetadataForMovieReader(const XQVKMovieReaderPtr& reader);
    // One map per video track: "fourCC", "codec", "sampleDuration", "timescale", "duration", "encodedSize",
    // "displaySize" ("{1920, 1080}"), "colorSpace", "alphaChannel" ("YES"/"NO"), "chromaSubsampling",
    // "scanType".
    static QVariantList videoTracksMetadataForMovieReader(const XQVKMovieReaderPtr& reader);
};
