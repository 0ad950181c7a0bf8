// Cube LUT texts the tests share.
#pragma once

#include <QByteArray>

namespace TestSupport {

// Swaps red and blue, keeps green: linear, so exact at any interpolation.
inline const QByteArray kSwapRedBlueCube =
    "TITLE \"swap red and blue\"\nLUT_3D_SIZE 2\n0 0 0\n0 0 1\n0 1 0\n0 1 1\n1 0 0\n1 0 1\n1 1 0\n1 1 1\n";

}  // namespace TestSupport
