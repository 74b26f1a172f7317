// Simulated effects: effects whose new values are computed at planning time
// by a function the client supplies. A plain record, made by its users (C
// interface, grounder, validator), never changed afterwards, held by the
// actions and planner events that use it.
#pragma once

#include <functional>
#include <unordered_map>
#include <vector>

namespace velko {
struct Node;
class SearchState;
}  // namespace velko

namespace velko::model {

struct SimulatedEffectImpl {
    // Called with the current search state, the positions of the ground
    // fluent references in the state's value vector and argument nodes;
    // returns one value node per element of `fluents`, in order.
    using Function = std::function<std::vector<Node*>(
        const SearchState*, const std::unordered_map<Node*, unsigned long>&, const std::vector<Node*>&)>;

    SimulatedEffectImpl(Node* timing, std::vector<Node*> fluents, Function function)
        : timing(timing), fluents(std::move(fluents)), function(std::move(function)) {}

    // An interval node whose first child is the time point of the effect.
    Node* timing;
    std::vector<Node*> fluents;
    Function function;
};

}  // namespace velko::model
