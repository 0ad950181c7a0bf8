// Small fixed-size vectors: a pixel's channels in their vector form (four lanes), a colour triple (three).
// Plain values; lanes are numbered from 0.
#pragma once

#include <cstddef>

namespace PellixKit {

template <typename T, std::size_t N>
struct PLXSIMD {
    T lanes[N];

    constexpr T& operator[](std::size_t i) { return lanes[i]; }
    constexpr const T& operator[](std::size_t i) const { return lanes[i]; }
    friend constexpr bool operator==(const PLXSIMD&, const PLXSIMD&) = default;
};

template <typename T>
using PLXSIMD3 = PLXSIMD<T, 3>;
template <typename T>
using PLXSIMD4 = PLXSIMD<T, 4>;

using float3 = PLXSIMD3<float>;

}  // namespace PellixKit
