// Bound<Number>: one end of a range of numbers, the value and whether the
// value itself is excluded. A plain value type, copied freely; used for the
// edges of simple temporal networks and for the duration ranges of durative
// actions (see model/compilers/duration_bounds.h).
#pragma once

namespace velko {

template <typename Number>
struct Bound {
    Number value;
    // True when the value itself lies outside the range. Temporal networks
    // only compare it when two bounds of the same pair meet; their
    // relaxation and consistency test ignore it.
    bool strict = false;
};

}  // namespace velko
