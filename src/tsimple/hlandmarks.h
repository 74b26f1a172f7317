// tsimple::HLandmarks: the landmark heuristic (search/hlandmarks.h) with its
// memory of reached landmarks kept per search state: the set reached on
// the path to each evaluated state, found for a successor through its
// parent pointer. The search evaluates a parent before its successors, so
// the parent's set is always there.
//
// Entries are keyed by state address and never removed; a state destroyed
// and another made at its address replaces the entry when it is evaluated.
// The map lives as long as the heuristic (one planner run). It must be
// given tsimple::SearchState objects only: it reads their parent pointers.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "search/hlandmarks.h"

namespace velko::tsimple {

class SearchState;

class HLandmarks : public velko::HLandmarks {
public:
    // Extracts the landmarks from the values of `initial`, which the
    // heuristic takes over and destroys before it returns.
    HLandmarks(Environment& env, const FluentIndexMap& fluent_index_map, const GoalDnf& goals,
               const std::vector<ClassicalAction>& actions, std::unique_ptr<SearchState> initial);
    ~HLandmarks() override;

    bool is_initial_state(const velko::SearchState& state) const override;
    const LandmarkSet& parent_reached(const velko::SearchState& state) const override;
    void set_reached(const velko::SearchState& state, LandmarkSet& reached) override;

private:
    std::unordered_map<const SearchState*, LandmarkSet> reached_;
};

}  // namespace velko::tsimple
