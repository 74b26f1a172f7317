// The polymorphic state of the temporal planners: the classical state (one
// value per ground fluent slot, g, one f value per heuristic) that every
// heuristic reads, extended by what the temporal search knows about running
// actions. Heuristics receive the classical part and reach the enclosing
// temporal state from it with a static cast.
//
// States are made on the heap by their planner, have one owner at a time
// and are deleted through the virtual destructor.
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>

#include "search/search_state.h"

namespace velko::model {
class ActionImpl;
}

namespace velko::tp {

class SearchState : public velko::SearchState {
public:
    SearchState(std::size_t n, std::size_t m) : velko::SearchState(n, m) {}
    SearchState(const SearchState& other) : velko::SearchState(other) {}
    SearchState& operator=(const SearchState&) = delete;
    virtual ~SearchState() = default;

    // The number of pending todo lists (open action instances and
    // plan-level lists).
    virtual std::size_t open_actions() const = 0;
    // Action of each list to its number of pending entries; plan-level
    // lists, which belong to no action, are left out.
    virtual std::unordered_map<std::shared_ptr<model::ActionImpl>, std::size_t> todo_sizes() const = 0;

    // The temporal state a heuristic's classical state belongs to.
    static const SearchState& of(const velko::SearchState& classical) {
        return static_cast<const SearchState&>(classical);
    }
};

}  // namespace velko::tp
