/*
 * Fills video descriptions from explicit values. The planar constructor hands plane 0 to the
 * single-buffer one, which sets the fields both share, and adds the further planes afterwards.
 */
#include "PellixKit/Media/PLXMediaDescription.h"

namespace PellixKit {

PLXVideoMediaDescription::PLXVideoMediaDescription(PLXMediaTimingDescription timing, PLXCodecFourCC codec,
                                                   QSizeF encodedSize, QSizeF displaySize, std::int64_t rowBytes,
                                                   PLXMediaVideoColor colorspace)
    : timing_(timing),
      codec_(codec),
      encodedSize_(encodedSize),
      displaySize_(displaySize),
      colorspace_(colorspace),
      rowBytes_(rowBytes) {}

PLXVideoMediaDescription::PLXVideoMediaDescription(PLXMediaTimingDescription timing, PLXCodecFourCC codec,
                                                   QSizeF encodedSize, QSizeF displaySize,
                                                   const std::vector<std::int64_t>& rowBytes,
                                                   PLXMediaVideoColor colorspace)
    : PLXVideoMediaDescription(timing, codec, encodedSize, displaySize, rowBytes.empty() ? 0 : rowBytes[0],
                               colorspace) {
    // Planes are set by list length, so a plane the list lacks stays absent rather than 0: {1920,
    // 960, 960} gives 1920, 960, 960 and no rowBytes4, while {1920} gives the same description as
    // the single-buffer constructor.
    if (rowBytes.size() >= 2) rowBytes2_ = rowBytes[1];
    if (rowBytes.size() >= 3) rowBytes3_ = rowBytes[2];
    if (rowBytes.size() >= 4) rowBytes4_ = rowBytes[3];
}

}  // namespace PellixKit
