// Helpers shared by the simulator's source files; not part of its
// interface.
#pragma once

#include <cmath>
#include <utility>

namespace velko::tp::ftp::detail {

// A number as it enters a state vector: a value that single precision
// cannot hold finitely reads 0.0, so no vector ever holds NaN or infinity.
inline float vector_float(double x) {
    const auto v = static_cast<float>(x);
    return std::isfinite(v) ? v : 0.0f;
}

// (v - lo) / (hi - lo) in single precision; equal bounds (a single-valued
// type, a user type without instances, a type without bounds) read 0.0.
inline float normalised(float v, const std::pair<float, float>& bounds) {
    const auto [lo, hi] = bounds;
    if (hi == lo) {
        return 0.0f;
    }
    return vector_float((v - lo) / (hi - lo));
}

}  // namespace velko::tp::ftp::detail
