// The novelty table of the tsimple search: the tuples of k (slot, value)
// pieces, pairwise distinct slots, met so far in one search. A state whose
// changed slots bring no tuple that was not met before is pruned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "tsimple/trie.h"

namespace velko {

struct Node;

namespace tsimple {

using Piece = std::pair<std::size_t, Node*>;
// Slots are small and dense, node addresses aligned: both are mixed so that
// neighbouring pieces land far apart.
struct PieceHash {
    std::size_t operator()(const Piece& p) const {
        std::uint64_t h = p.first * 0x9e3779b97f4a7c15ULL ^ reinterpret_cast<std::uintptr_t>(p.second);
        h ^= h >> 29;
        h *= 0xbf58476d1ce4e5b9ULL;
        return static_cast<std::size_t>(h ^ (h >> 32));
    }
};
using TupleTable = Trie<Piece, PieceHash>;

// Enters tuples of the state whose slot values are `values` into `table`
// and tells whether one of them was new. With no `value`, every tuple of k
// pieces of the state; with `value`, every tuple of k pieces that holds the
// piece (slot, value) (the state's own value of that slot). Combinations are
// visited in lexicographic order of their slots.
//
// A width with no tuple to offer (more pieces than the state has slots, or
// 0 with a given piece) enters nothing and answers false.
bool add_tuples(TupleTable& table, const std::vector<Node*>& values, std::size_t k, std::size_t slot,
                Node* value);

}  // namespace tsimple
}  // namespace velko
