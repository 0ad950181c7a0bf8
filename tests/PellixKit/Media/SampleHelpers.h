// Descriptions and byte views shared by the sample and wrapper tests.
#pragma once

#include <QSizeF>
#include <cstdint>
#include <vector>

#include "PellixKit/Media/PLXMediaDescription.h"

namespace PellixKit::Testing {

// A video description of the codec and encoded size; the row lengths as given (one value: a single buffer).
inline PLXVideoMediaDescription videoDescription(PLXCodecFourCC codec, double width, double height,
                                                 const std::vector<std::int64_t>& rowBytes) {
    return PLXVideoMediaDescription(PLXMediaTimingDescription{1, 0, 1, 25}, codec, QSizeF(width, height),
                                    QSizeF(width, height), rowBytes, PLXMediaVideoColor::unknown());
}

inline PLXAudioMediaDescription audioDescription() {
    return PLXAudioMediaDescription(PLXMediaTimingDescription{0, 0, 1024, 48000}, 0, 48000, 0x6C70636D, 0, 4, 1, 4, 2,
                                    16, 0);
}

}  // namespace PellixKit::Testing
