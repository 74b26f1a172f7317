// Simulated effects: effects whose new values are computed at planning time
// by a function the client supplies. A plain record, made by its users (C
// interface, grounder, validator), never changed afterwards, held by the
// actions and planner events that use it.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace velko {
struct Node;
class SearchState;
}  // namespace velko

namespace velko::model {

class ExpressionFactory;

struct SimulatedEffectImpl {
    // Called with the current search state, the positions of the ground
    // fluent references in the state's value vector and argument nodes;
    // returns one value node per element of `fluents`, in order.
    using Function = std::function<std::vector<Node*>(
        const SearchState*, const std::unordered_map<Node*, unsigned long>&, const std::vector<Node*>&)>;

    SimulatedEffectImpl(Node* timing, std::vector<Node*> fluents, Function function)
        : timing(timing), fluents(std::move(fluents)), function(std::move(function)) {}

    // A point interval over the time of the effect (simulated_timing_refusal
    // says which): every planner, compiler, the simulator and the validator
    // read its one child as that time.
    Node* timing;
    std::vector<Node*> fluents;
    Function function;

    // The time of the effect. Raises InternalError for a timing that is no
    // point interval, which the makers of actions refuse, rather than read
    // a child it does not have.
    Node* time_point(const ExpressionFactory& ef) const;
};

// Why `timing` cannot time a simulated effect, or empty when it can. An
// effect happens at one instant of its action, the one every component
// reads alike: a point interval at `start` or `end`, at `start` plus a
// number, at `end` minus a number, or at a number (counted from the start),
// the number not below 0 (`[start + 1/2]`, `[end - 1]`, `[2]`), however the
// sum is written. Anything else is refused: another kind of interval, a
// time that is no interval, `[duration]` (a length: its time would be the
// end's), a time that reads a constant or a fluent, and a time before the
// start or after the end (`[start - 1]`, `[end + 1]`). The text names the
// timing: "A simulated effect is timed by a point interval at start, end,
// start + c, end - c or c, with c a number not below 0, got '<timing>'".
std::string simulated_timing_refusal(const ExpressionFactory& ef, Node* timing);

// Raises InvalidParameterError with that text when there is one.
void require_simulated_timing(const ExpressionFactory& ef, Node* timing);

}  // namespace velko::model
