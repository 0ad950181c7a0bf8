/*
 * Builds the closures that recolour a thumbnail one pixel at a time. makeThumbnailLUT turns a
 * parsed LUT into the table that curve, gamutAndCurve and lut take, and whatever reaches a table
 * goes through lookUp. The closures capture matrix, functions and table pointer by value, so they
 * do not depend on the arguments of the call that made them.
 */
#include "PellixKit/Media/PLXThumbnailColorOperations.h"

#include <cmath>
#include <utility>

namespace PellixKit {

// NaN fails v > 0 and so lands on 0; a test written as v < 0 would let it through.
float clampUnit(float v) { return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f; }

XQVKLutPtr makeThumbnailLUT(const LUT& lut) {
    const qint64 n = lut.type().size;
    const std::vector<RGBTuple>& rows = lut.lutContents();
    // A size outside what the lookup can hold is refused before its cube is reckoned, so n³ cannot overflow.
    if (n < 2 || n > 256 || rows.size() != std::size_t(n * n * n)) throw LUTParsingErrors(LUTParsingErrors::badSize);
    std::vector<float> rgb;
    // Three floats a row: a LUT of size 33 has 35937 rows and fills 107811 floats.
    rgb.reserve(rows.size() * 3);
    for (const RGBTuple& row : rows) {
        rgb.push_back(float(row.r));
        rgb.push_back(float(row.g));
        rgb.push_back(float(row.b));
    }
    XQVKLutPtr table = XQVKLut::make(int(n), true, std::move(rgb));
    if (!table) throw LUTParsingErrors(LUTParsingErrors::badSize);
    return table;
}

namespace PLXThumbnailColorOperations {

namespace {

RGBA<float> lookUp(const XQVKLut& table, float r, float g, float b) {
    // Clamped before the lookup to stay on the table's grid, and again after it because the
    // table's own entries may lie outside 0…1.
    r = clampUnit(r), g = clampUnit(g), b = clampUnit(b);
    table.apply(r, g, b, XQVKLut::Interpolation::trilinear);
    return {clampUnit(r), clampUnit(g), clampUnit(b), 1.0f};
}

RGBA<float> finish(const XQVKLut* table, float r, float g, float b) {
    if (table) return lookUp(*table, r, g, b);
    return {clampUnit(r), clampUnit(g), clampUnit(b), 1.0f};
}

}  // namespace

PLXPixelOperation curve(PLXColorScience::EncodeFunction encode, XQVKLutPtr lut) {
    return [encode, lut = std::move(lut)](const RGBA<float>& p) {
        return finish(lut.get(), encode(p.red()), encode(p.green()), encode(p.blue()));
    };
}

PLXPixelOperation gamutAndCurve(const float3x3& matrix, PLXColorScience::EncodeFunction encode, XQVKLutPtr lut) {
    return [matrix, encode, lut = std::move(lut)](const RGBA<float>& p) {
        const float3 camera = matrix * float3{{p.red(), p.green(), p.blue()}};
        return finish(lut.get(), encode(camera[0]), encode(camera[1]), encode(camera[2]));
    };
}

PLXPixelOperation lut(XQVKLutPtr lut) {
    // The table is dereferenced untested, so unlike curve this needs a non-null one.
    return [lut = std::move(lut)](const RGBA<float>& p) { return lookUp(*lut, p.red(), p.green(), p.blue()); };
}

PLXPixelOperation rec709(PLXColorScience::LinearizeFunction decode, const float3x3& matrix, bool toneMapping) {
    return [decode, matrix, toneMapping](const RGBA<float>& p) {
        float3 light{{decode(p.red()), decode(p.green()), decode(p.blue())}};
        // Done before the matrix, on the decoded light: 1 becomes 0.5 and 3 becomes 0.75.
        if (toneMapping)
            for (std::size_t i = 0; i < 3; ++i) light[i] = light[i] / (light[i] + 1);
        const float3 moved = matrix * light;
        float out[3];
        for (std::size_t i = 0; i < 3; ++i) out[i] = clampUnit(PLXColorScience::bt709Encode(clampUnit(moved[i])));
        return RGBA<float>(out[0], out[1], out[2], 1.0f);
    };
}

}  // namespace PLXThumbnailColorOperations

}  // namespace PellixKit
