// The novelty table of the tsimple search: the tuples of k (slot, value)
// pieces, pairwise distinct slots, met so far in one search. A state whose
// changed slots bring no tuple that was not met before is pruned.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "tsimple/trie.h"

namespace velko {

struct Node;

namespace tsimple {

using Piece = std::pair<std::size_t, Node*>;
using TupleTable = Trie<Piece>;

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
