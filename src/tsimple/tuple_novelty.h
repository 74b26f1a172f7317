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

// The same answer as add_tuples over a whole state, for a search in which
// `fixed` slots keep one value in every state: `changing` holds the values
// of the other slots in slot order, and `slot` is a position in it. A tuple's
// fixed pieces are in every state, so it is new exactly when its changing
// pieces are: the table keeps only those, as tuples of every size from
// k - fixed up to k (at least one piece when one is given). This keeps the
// table and the work per state to the slots actions write, which on ground
// problems are often a small part of all slots.
bool add_changing_tuples(TupleTable& table, const std::vector<Node*>& changing, std::size_t fixed, std::size_t k,
                         std::size_t slot, Node* value);

}  // namespace tsimple
}  // namespace velko
