// Trie: one node of a prefix tree; the tuple-novelty table of the tsimple
// planner is a Trie over pieces (slot, value node). A tuple is stored as the
// path from the root through its pieces in increasing slot order, and only
// the node its last piece reaches is marked.
//
// Each node owns its children; the planner owns the root. Nodes are never
// removed one by one: clear() empties the whole table.
//
// Children are an ordered map kept flat: a vector sorted by piece (slot,
// then value node), searched by bisection. The novelty test descends
// through this table for every tuple of every generated state, and a
// contiguous search beats chasing the nodes of a tree map; a piece is
// inserted once and looked up many times.
#pragma once

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace velko {

template <typename T>
class Trie {
public:
    using Child = std::pair<T, std::shared_ptr<Trie>>;
    using Children = std::vector<Child>;

    // The child for `piece`, made empty and unmarked when there is none.
    std::shared_ptr<Trie> insert_piece(const T& piece) { return *find_or_make(piece); }
    // The same child, for walks that keep no hold on it.
    Trie& descend(const T& piece) { return **find_or_make(piece); }

    bool marked() const { return marked_; }
    // Marks the node; true when it was not marked before.
    bool mark() {
        const bool fresh = !marked_;
        marked_ = true;
        return fresh;
    }

    // In increasing piece order.
    const Children& children() const { return children_; }
    // Back to an empty, unmarked node.
    void clear() {
        children_.clear();
        marked_ = false;
    }

private:
    std::shared_ptr<Trie>* find_or_make(const T& piece) {
        auto it = std::lower_bound(children_.begin(), children_.end(), piece,
                                   [](const Child& child, const T& p) { return child.first < p; });
        if (it == children_.end() || it->first != piece) {
            it = children_.insert(it, Child(piece, std::make_shared<Trie>()));
        }
        return &it->second;
    }

    Children children_;
    bool marked_ = false;
};

}  // namespace velko
