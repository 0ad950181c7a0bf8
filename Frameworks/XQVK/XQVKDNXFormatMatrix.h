// Bit rates of Avid DNxHD and DNxHR by raster, frame rate, bit depth and 4:4:4: the combinations an
// encoder can produce. A bit rate of 0 means the combination is not supported.
#pragma once

#include <cstdint>

#include "Frameworks/XQVK/XQVKFourCC.h"

class XQVKDNXFormatMatrix {
public:
    // Megabits per second for a codec ('dnxL', 'dnxM', 'dnxH', 'dnxX', 'dnx4', the DNxHR codes, or the
    // generic 'AVdn'/'AVdh', for which bitDepth and is444 choose the level), a frame-format code of
    // XQVKVideoFormatMatrix and a frame-rate code. DNxHD supports only 1920 x 1080 and 1280 x 720 at
    // standard rates; DNxHR any raster at a standard rate (its rate is estimated from the raster, and
    // 1920 x 1080 is assumed for an unknown frame format).
    static int32_t bitRateForCodec(FourCharCode codec, uint32_t frameFormat, FourCharCode framerate, int32_t bitDepth,
                                   bool is444);
};
