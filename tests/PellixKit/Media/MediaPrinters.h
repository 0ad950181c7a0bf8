// Test output names the media kit's enum cases instead of their numbers.
#pragma once

#include <optional>
#include <ostream>

#include "PellixKit/Media/PLXMediaTypes.h"

namespace PellixKit {

template <PLXEnum E>
void PrintTo(const E& value, std::ostream* os) {
    *os << caseNameView(value);
}

inline void PrintTo(const PLXColorCodingRange& range, std::ostream* os) { *os << caseName(range).toStdString(); }

}  // namespace PellixKit
