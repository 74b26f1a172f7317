// The search containers of the tsimple planner: the comparison, hash and
// equality of state pointers, and the open list, a binary heap kept in a
// vector. The heap's own sift rules decide which of several states of equal
// f comes out first, and so which plan the search finds: a pushed state
// rises while its parent's f is greater; after a pop, the moved state sinks
// towards its child of smaller f (the left one on a tie) while that child's
// f is not greater than its own. The containers hold pointers only; the
// search owns the states.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "tsimple/search_state.h"

namespace velko::tsimple {

// a comes out before b: its first f value is smaller.
struct SSLt {
    bool operator()(const SearchState* a, const SearchState* b) const { return a->f(0) < b->f(0); }
};

// Over the values only: over the keys of states that have one (see
// tsimple::SearchState), else over all slots (see velko::SearchState). The
// states of one set are all keyed or all not.
struct SSHasher {
    std::size_t operator()(const SearchState* s) const { return s->keyed() ? s->key_hash() : s->hash(); }
};
struct SSEquality {
    bool operator()(const SearchState* a, const SearchState* b) const {
        return a->keyed() && b->keyed() ? a->key() == b->key() : *a == *b;
    }
};

class OpenList {
public:
    bool empty() const { return heap_.empty(); }
    std::size_t size() const { return heap_.size(); }
    const std::vector<SearchState*>& states() const { return heap_; }

    void push(SearchState* state) {
        heap_.push_back(state);
        std::size_t i = heap_.size() - 1;
        while (i > 0) {
            const std::size_t parent = (i - 1) / 2;
            if (!less_(heap_[i], heap_[parent])) break;
            std::swap(heap_[i], heap_[parent]);
            i = parent;
        }
    }

    SearchState* pop() {
        SearchState* top = heap_.front();
        heap_.front() = heap_.back();
        heap_.pop_back();
        std::size_t i = 0;
        while (true) {
            const std::size_t left = 2 * i + 1;
            if (left >= heap_.size()) break;
            std::size_t child = left;
            if (left + 1 < heap_.size() && less_(heap_[left + 1], heap_[left])) child = left + 1;
            if (less_(heap_[i], heap_[child])) break;
            std::swap(heap_[i], heap_[child]);
            i = child;
        }
        return top;
    }

    // Hands every state over to the caller, leaving the list empty.
    std::vector<SearchState*> release() { return std::exchange(heap_, {}); }

private:
    SSLt less_;
    std::vector<SearchState*> heap_;
};

}  // namespace velko::tsimple
