// Descriptions and byte views shared by the sample and wrapper tests.
#pragma once

#include <gtest/gtest.h>

#include <QSizeF>
#include <cstdint>
#include <string>
#include <vector>

#include "PellixKit/Media/PLXMediaDescription.h"

namespace PellixKit::Testing {

// A video description of the codec and encoded size; the row lengths as given (one value: a single buffer).
inline PLXVideoMediaDescription videoDescription(PLXCodecFourCC codec, double width, double height,
                                                 const std::vector<std::int64_t>& rowBytes) {
    return PLXVideoMediaDescription(PLXMediaTimingDescription{1, 0, 1, 25}, codec, QSizeF(width, height),
                                    QSizeF(width, height), rowBytes, PLXMediaVideoColor::unknown());
}

// What a call writes to standard error: the kit's log lines.
template <typename Call>
std::string loggedBy(Call call) {
    testing::internal::CaptureStderr();
    call();
    return testing::internal::GetCapturedStderr();
}

inline PLXAudioMediaDescription audioDescription() {
    return PLXAudioMediaDescription(PLXMediaTimingDescription{0, 0, 1024, 48000}, 0, 48000, 0x6C70636D, 0, 4, 1, 4, 2,
                                    16, 0);
}

}  // namespace PellixKit::Testing
