// The program's one scaler set-up: every picture that changes size, pixel layout or Y'CbCr matrix and range goes
// through a scaler made here, whether the effects engine prepares it for an encoder or the media kit converts an
// image. Private to the transcode module: it carries FFmpeg's types.
#pragma once

#include "Frameworks/XQVKTranscode/XQVKTranscodeTypes.h"

namespace XQVKTranscode {

// One scaler's shape and colour. Matrices are H.273 codes (2: unspecified, then chosen by the picture's height);
// range 2 is full, anything else video range. RGB sides are always full range.
struct ScalerSetup {
    int sourceWidth = 0;
    int sourceHeight = 0;
    AVPixelFormat sourceFormat = AV_PIX_FMT_NONE;
    int targetWidth = 0;
    int targetHeight = 0;
    AVPixelFormat targetFormat = AV_PIX_FMT_NONE;
    int fromMatrix = 2;
    int fromRange = 1;
    int toMatrix = 2;
    int toRange = 1;
    // The height of the whole destination picture (the target may be a part of it): picks the matrix of an
    // unspecified one on that side.
    int destinationHeight = 0;
    // The picture ends in the chroma layout it came in, so same-size steps may replicate and re-pick chroma
    // instead of resampling it.
    bool pickChroma = true;
    // Slices the scaler cuts the target into and scales at once (FFmpeg's scaler threads).
    int threads = 1;
};

// A scaler for the set-up: bicubic with accurate rounding when the size changes, point sampling when only colour
// changes and the chroma layout stays, bicubic when it changes. Null when FFmpeg refuses the set-up.
SwsPtr makeScaler(const ScalerSetup& setup);

// Whether two pixel formats keep chroma at the same resolution (RGB counts as 4:4:4).
bool sameChromaLayout(AVPixelFormat first, AVPixelFormat second);

}  // namespace XQVKTranscode
