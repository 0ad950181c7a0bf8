/*
 * Matrices are built in two steps: a code is looked up in a table of primaries, then the
 * normalised primary matrix is solved from those chromaticities and a white, using the 3×3
 * inverse. The transfer functions are separate switches over a code that scale light so that 1.0
 * is reference white. Nothing here keeps state, so calls may come in any order. An unknown
 * primaries code gives an empty optional, whereas an unknown transfer code still gets a curve.
 */
#include "Frameworks/XQVKTranscode/XQVKColorScience.h"

#include "Frameworks/XQVK/XQVKColorCodes.h"

namespace XQVKColorScience {

// With column vectors the product applies b first and a second, so swapping the arguments changes
// the result.
Matrix3 multiply(const Matrix3& a, const Matrix3& b) {
    // The braces zero the matrix, which the accumulating loop below relies on.
    Matrix3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
    return r;
}

// Divides the adjugate by the determinant. The determinant is not tested: a singular matrix
// divides by zero and yields infinities or NaN, so the caller must pass an invertible one.
Matrix3 inverse(const Matrix3& m) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix3 r{};
    // The cofactors are stored transposed, and a reversed subtraction carries the minus sign of
    // the odd positions.
    r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

// Each y must be non-zero, since it divides; negative values, as in several camera blues, are
// fine.
Matrix3 normalisedPrimaryMatrix(const Gamut& c, const TristimulusXYZ& white) {
    // Each column is one primary at Y = 1. BT.709 red (0.64, 0.33) becomes about (1.939, 1,
    // 0.091).
    const Matrix3 p{{{c.red.x / c.red.y, c.green.x / c.green.y, c.blue.x / c.blue.y},
                     {1, 1, 1},
                     {(1 - c.red.x - c.red.y) / c.red.y, (1 - c.green.x - c.green.y) / c.green.y,
                      (1 - c.blue.x - c.blue.y) / c.blue.y}}};
    const std::array<double, 3> w{white.X, white.Y, white.Z};
    const Matrix3 pi = inverse(p);
    std::array<double, 3> s{};
    // Solves p · s = white. As the middle row of p is all ones, s holds each primary's luminance
    // share, and the shares add up to white.Y.
    for (int i = 0; i < 3; ++i) s[i] = pi[i][0] * w[0] + pi[i][1] * w[1] + pi[i][2] * w[2];
    Matrix3 m{};
    // The scale goes by column (j), one factor per primary; scaling rows would no longer map RGB
    // (1, 1, 1) to the white.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = p[i][j] * s[j];
    return m;
}

std::optional<Primaries> h273Primaries(std::int32_t code) {
    switch (code) {
        case kXQVKColorPrimariesBT709:
            return Primaries{{{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}}, WhitePoint::d65};
        case kXQVKColorPrimariesEBU3213:
            return Primaries{{{0.64, 0.33}, {0.29, 0.60}, {0.15, 0.06}}, WhitePoint::d65};
        case kXQVKColorPrimariesSMPTEC:
        case kXQVKColorPrimariesSMPTE240M:
            return Primaries{{{0.630, 0.340}, {0.310, 0.595}, {0.155, 0.070}}, WhitePoint::d65};
        case kXQVKColorPrimariesBT2020:
            return Primaries{{{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}}, WhitePoint::d65};
        // Same gamut as the P3D65 case below; only the white differs, which still gives a
        // different matrix.
        case kXQVKColorPrimariesDCIP3:
            return Primaries{{{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}}, WhitePoint::dci};
        case kXQVKColorPrimariesP3D65:
            return Primaries{{{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}}, WhitePoint::d65};
        default:
            return std::nullopt;
    }
}

std::optional<Primaries> cameraPrimaries(std::int32_t code) {
    switch (code) {
        case kXQVKColorPrimariesSonySGamut3:
            return Primaries{{{0.730, 0.280}, {0.140, 0.855}, {0.100, -0.050}}, WhitePoint::d65};
        case kXQVKColorPrimariesSonySGamut3Cine:
            return Primaries{{{0.766, 0.275}, {0.225, 0.800}, {0.089, -0.087}}, WhitePoint::d65};
        case kXQVKColorPrimariesBlackmagicWideGamut:
            return Primaries{{{0.7177215, 0.3171181}, {0.2280410, 0.8615690}, {0.1005841, -0.0820452}},
                             WhitePoint::d65};
        case kXQVKColorPrimariesREDWideGamut:
            return Primaries{{{0.780308, 0.304253}, {0.121595, 1.493994}, {0.095612, -0.084589}}, WhitePoint::d65};
        case kXQVKColorPrimariesARRIWideGamut3:
            return Primaries{{{0.6840, 0.3130}, {0.2210, 0.8480}, {0.0861, -0.1020}}, WhitePoint::d65};
        case kXQVKColorPrimariesARRIWideGamut4:
            return Primaries{{{0.7347, 0.2653}, {0.1424, 0.8576}, {0.0991, -0.0308}}, WhitePoint::d65};
        case kXQVKColorPrimariesCanonCinemaGamut:
            return Primaries{{{0.74, 0.27}, {0.17, 1.14}, {0.08, -0.10}}, WhitePoint::d65};
        // ACES AP0's chromaticities, under the code the kit has always given them.
        case kXQVKColorPrimariesACESAP1:
            return Primaries{{{0.7347, 0.2653}, {0.0, 1.0}, {0.0001, -0.0770}}, WhitePoint::aces};
        case kXQVKColorPrimariesPanasonicVGamut:
            return Primaries{{{0.730, 0.280}, {0.165, 0.840}, {0.100, -0.030}}, WhitePoint::d65};
        case kXQVKColorPrimariesDJIDGamut:
            return Primaries{{{0.71, 0.31}, {0.21, 0.88}, {0.09, -0.08}}, WhitePoint::d65};
        default:
            return std::nullopt;
    }
}

// Camera codes yield nothing here, because only the H.273 table is consulted.
std::optional<Matrix3> rgbToXYZ(std::int32_t primaries) {
    const std::optional<Primaries> known = h273Primaries(primaries);
    if (!known) return std::nullopt;
    // Two whites suffice because h273Primaries returns only d65 or dci; an entry with another
    // white would silently be treated as D65.
    const Chromaticity white = known->white == WhitePoint::dci ? kDCIWhite : kD65;
    return normalisedPrimaryMatrix(known->gamut, whiteOf(white));
}

// toLinear and fromLinear don't report an unknown code, so a caller that must tell one from real
// BT.709 has to ask here.
bool knownTransfer(int transfer) {
    switch (transfer) {
        case kXQVKColorTransferBT709:
        case kXQVKColorTransferGamma22:
        case kXQVKColorTransferGamma28:
        case kXQVKColorTransferSMPTE170M:
        case kXQVKColorTransferLinear:
        case kXQVKColorTransferSRGB:
        case kXQVKColorTransferBT2020_10:
        case kXQVKColorTransferBT2020_12:
        case kXQVKColorTransferPQ:
        case kXQVKColorTransferHLG:
            return true;
        default:
            return false;
    }
}

double toLinear(int transfer, double v) {
    switch (transfer) {
        case kXQVKColorTransferLinear:
            return v;
        case kXQVKColorTransferGamma22:
            // The clamp keeps a negative signal from becoming NaN under a fractional power.
            return std::pow(std::max(v, 0.0), 2.2);
        case kXQVKColorTransferGamma28:
            return std::pow(std::max(v, 0.0), 2.8);
        case kXQVKColorTransferSRGB:
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        case kXQVKColorTransferPQ: {
            // Signal 1.0 is 10000 cd/m², so it comes out as about 49.26, far above reference
            // white.
            const double nits = 10000 * pqToLinear(v);
            return nits / 203.0;
        }
        case kXQVKColorTransferHLG:
            // Signal 0.75 decodes to about 0.265 of peak, hence roughly 1.0 here; signal 1.0 gives
            // about 3.78.
            return hlgToLinear(v) / 0.2647;
        default:
            return bt709ToLinear(v);
    }
}

double fromLinear(int transfer, double l) {
    // Negative light becomes 0 before any curve, linear included, so negatives that toLinear
    // passes through don't survive a round trip. There is no upper limit: light 2.0 under gamma
    // 2.2 gives about 1.37.
    l = std::max(l, 0.0);
    switch (transfer) {
        case kXQVKColorTransferLinear:
            return l;
        case kXQVKColorTransferGamma22:
            return std::pow(l, 1 / 2.2);
        case kXQVKColorTransferGamma28:
            return std::pow(l, 1 / 2.8);
        case kXQVKColorTransferSRGB:
            return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
        case kXQVKColorTransferPQ:
            // Undoes the scaling in toLinear: light 1.0 becomes 0.0203 of the PQ range, a signal
            // of about 0.58.
            return pqFromLinear(l * 203.0 / 10000.0);
        case kXQVKColorTransferHLG:
            return hlgFromLinear(l * 0.2647);
        default:
            return bt709FromLinear(l);
    }
}

}  // namespace XQVKColorScience
