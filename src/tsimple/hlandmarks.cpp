/*
 * Keeps, for each evaluated state, the landmarks reached on its path, and gives a successor its
 * parent's set. A parent must therefore go through set_reached before a successor calls
 * parent_reached.
 */
#include "tsimple/hlandmarks.h"

#include <utility>

#include "tsimple/search_state.h"

namespace velko::tsimple {

namespace {

const SearchState& as_tsimple(const velko::SearchState& state) { return static_cast<const SearchState&>(state); }

}  // namespace

HLandmarks::HLandmarks(Environment& env, const FluentIndexMap& fluent_index_map, const GoalDnf& goals,
                       const std::vector<ClassicalAction>& actions, std::unique_ptr<SearchState> initial)
    : velko::HLandmarks(env, fluent_index_map, goals, actions) {
    // The values are read first because initialize needs them once the state is gone.
    FluentValues values = fluents_value(*initial);
    initial.reset();
    initialize(values);
    use_flat_tables();
}

HLandmarks::~HLandmarks() = default;

bool HLandmarks::is_initial_state(const velko::SearchState& state) const {
    return as_tsimple(state).parent() == nullptr;
}

const HLandmarks::LandmarkSet& HLandmarks::parent_reached(const velko::SearchState& state) const {
    // Throws std::out_of_range when the parent has no entry, so callers test is_initial_state
    // first.
    return reached_.at(as_tsimple(state).parent());
}

void HLandmarks::set_reached(const velko::SearchState& state, LandmarkSet& reached) {
    reached_[&as_tsimple(state)] = reached;
}

}  // namespace velko::tsimple
