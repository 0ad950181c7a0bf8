// The kit's picture layouts and FFmpeg's pixel formats for them, and pictures over decoded frames. Private to the
// transcode module: it carries FFmpeg's types.
#pragma once

#include "Frameworks/XQVKTranscode/XQVKPicture.h"
#include "Frameworks/XQVKTranscode/XQVKTranscodeTypes.h"

namespace XQVKTranscode {

// How a layout's bytes differ from its scaler format's: not at all, or by an exact reordering step between the
// packed layout as stored and the planes or word order FFmpeg has.
enum class PictureReorder {
    none,
    floatRGBA,        // packed R, G, B, A floats <-> gbrapf32le planes
    floatRGB,         // packed R, G, B floats <-> gbrpf32le planes
    bigEndianARGB16,  // A, R, G, B big-endian words <-> rgba64be
};

struct PictureLayout {
    FourCharCode code;
    AVPixelFormat format;       // what the scaler reads and writes, after the reordering step
    AVPixelFormat alphaFormat;  // the same with an alpha plane; AV_PIX_FMT_NONE when the layout has none
    PictureReorder reorder;
    int packedBytesPerPixel;  // of a reordered layout as stored; 0 for the others
};

// The layout of a code; null for codes that are no layout.
const PictureLayout* pictureLayout(FourCharCode code);
// The layout a decoder's pixel format is read as; null for formats no layout has. FFmpeg's full-range ("J")
// formats are their video-range twins with full-range colour.
const PictureLayout* pictureLayoutOfFormat(AVPixelFormat format);

// A picture that reads a decoded frame in place: it holds the frame, and with it the frame's buffers, however long
// the decoder lives. Read-only, so nothing writes into the decoder's reference pictures. Null when the frame's
// pixel format is no layout or memory ran out.
XQVKPicturePtr pictureOfFrame(FramePtr frame, const XQVKPictureColor& color, const XQVKPictureTiming& timing);

}  // namespace XQVKTranscode
