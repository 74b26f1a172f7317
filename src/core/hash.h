// The one hash-combining step of the system (node store, argument tuples,
// model objects, bounded numeric type keys).
#pragma once

#include <cstdint>

namespace velko {

inline void hash_combine(std::uint64_t& h, std::uint64_t v) {
    h ^= v + 0x9e3779b9ULL + (h << 6) + (h >> 2);
}

}  // namespace velko
