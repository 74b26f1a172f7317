// Trie: one node of a prefix tree; the tuple-novelty table of the tsimple
// planner is a Trie over pieces (slot, value node). A tuple is stored as the
// path from the root through its pieces in increasing slot order, and only
// the node its last piece reaches is marked.
//
// Each node owns its children; the planner owns the root. Nodes are never
// removed one by one: clear() empties the whole table.
//
// Children live in an open-addressing hash table per node (linear probing,
// at most three quarters full): the novelty test descends through this
// table for every tuple of every generated state, so a lookup should cost
// one probe. children() gives them in piece order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace velko {

template <typename T, typename Hash = std::hash<T>>
class Trie {
public:
    using Child = std::pair<T, std::shared_ptr<Trie>>;

    // The child for `piece`, made empty and unmarked when there is none.
    std::shared_ptr<Trie> insert_piece(const T& piece) { return find_or_make(piece); }
    // The same child, for walks that keep no hold on it.
    Trie& descend(const T& piece) { return *find_or_make(piece); }

    bool marked() const { return marked_; }
    // Marks the node; true when it was not marked before.
    bool mark() {
        const bool fresh = !marked_;
        marked_ = true;
        return fresh;
    }

    // The children in increasing piece order.
    std::vector<Child> children() const {
        std::vector<Child> out;
        for (const Child& c : table_) {
            if (c.second) out.push_back(c);
        }
        std::sort(out.begin(), out.end(), [](const Child& a, const Child& b) { return a.first < b.first; });
        return out;
    }
    // Back to an empty, unmarked node.
    void clear() {
        table_.clear();
        count_ = 0;
        marked_ = false;
    }

private:
    std::shared_ptr<Trie>& find_or_make(const T& piece) {
        if (4 * (count_ + 1) > 3 * table_.size()) grow();
        const std::size_t mask = table_.size() - 1;
        for (std::size_t i = Hash()(piece) & mask;; i = (i + 1) & mask) {
            Child& c = table_[i];
            if (!c.second) {
                c.first = piece;
                c.second = std::make_shared<Trie>();
                ++count_;
                return c.second;
            }
            if (c.first == piece) return c.second;
        }
    }
    void grow() {
        std::vector<Child> old = std::exchange(table_, std::vector<Child>(table_.empty() ? 4 : 2 * table_.size()));
        const std::size_t mask = table_.size() - 1;
        for (Child& c : old) {
            if (!c.second) continue;
            std::size_t i = Hash()(c.first) & mask;
            while (table_[i].second) i = (i + 1) & mask;
            table_[i] = std::move(c);
        }
    }

    std::vector<Child> table_;
    std::size_t count_ = 0;
    bool marked_ = false;
};

}  // namespace velko
