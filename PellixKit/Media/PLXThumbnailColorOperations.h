// The per-pixel colour operations that make camera material viewable in a thumbnail, over float RGBA: the camera
// curves, a 3D LUT lookup, the conversion to Rec. 709 with or without tone mapping, and their chains. Each reads
// red, green and blue, ignores the incoming alpha and gives alpha 1; each is a pure function of its pixel and the
// constants it captured, so the image filter may run it on any thread.
#pragma once

#include "Frameworks/XQVKTranscode/XQVKLut.h"
#include "PellixKit/Media/PLXColorScience.h"
#include "PellixKit/Media/PLXImage.h"
#include "PellixKit/Metadata/LUT.h"

namespace PellixKit {

// v limited to 0…1; NaN gives 0, so no NaN reaches a LUT index or a picture.
float clampUnit(float v);

// The table as the lookup reads it: N = its size and N³ rows, red fastest, whatever kind it declares. Throws
// LUTParsingErrors(badSize) when the row count is not N³ or N is outside 2…256 (the lookup's table cannot hold it).
XQVKLutPtr makeThumbnailLUT(const LUT& lut);

namespace PLXThumbnailColorOperations {

// Each channel through the curve, then clamped; with a LUT, the lookup after that.
PLXPixelOperation curve(PLXColorScience::EncodeFunction encode, XQVKLutPtr lut = nullptr);
// The camera gamut matrix, the curve per channel, clamped; with a LUT, the lookup after that.
PLXPixelOperation gamutAndCurve(const float3x3& matrix, PLXColorScience::EncodeFunction encode,
                                XQVKLutPtr lut = nullptr);
// The incoming channels clamped, then the lookup.
PLXPixelOperation lut(XQVKLutPtr lut);
// Decoded, tone-mapped (v ÷ (v + 1)) when asked, moved by the primaries matrix, clamped, encoded with the BT.709
// camera curve and clamped again.
PLXPixelOperation rec709(PLXColorScience::LinearizeFunction decode, const float3x3& matrix, bool toneMapping);

}  // namespace PLXThumbnailColorOperations

}  // namespace PellixKit
