// Converts one picture's pixels into another picture's planes, changing layout, size, Y'CbCr matrix and range as the
// two pictures say, through the program's one scaler set-up (the effects engine's). The layouts FFmpeg has no packed
// form of go through an exact reordering step into and out of the planes FFmpeg has.
#pragma once

#include <QString>

#include "Frameworks/XQVKTranscode/XQVKPicture.h"

class XQVKPictureConverter {
public:
    XQVKPictureConverter() = delete;

    // Fills `destination`'s planes, at its size, with `source`'s pixels: scaled when the sizes differ, converted
    // from the source's layout, matrix and range to the destination's (an unspecified matrix is chosen by the
    // height, a coding range not full is video range; RGB layouts are full range). `threads` slices of the picture
    // are scaled at once. Each plane of both pictures must hold the rows and row lengths of its layout at its size;
    // otherwise, for an unknown layout, a picture without pixels on one side only, or when FFmpeg refuses, nothing
    // is written and the reason is given. Pictures without pixels on both sides succeed at once. Thread-safe: the
    // scalers made are kept for pictures of the same shape, each used by one call at a time.
    static bool convert(const XQVKPicture& source, XQVKPicture& destination, int threads, QString* reason = nullptr);
};
