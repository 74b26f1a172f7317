// The max heuristic: a value-set relaxation of the ground actions. Starting
// from a state, every ground fluent keeps the set of all values it may have;
// in each layer every action whose condition may be true adds the possible
// values of its effects. The estimate is the number of layers after which
// every goal may be true, or -1 when the sets stop growing first. Fluents of
// any type take part (boolean, numeric, user-typed), through the
// possible-values evaluator.
//
// Besides the estimate, HMax gives the grown value sets themselves
// (assignments) and the test can_be_true, which the simulator uses to tell
// which actions may become applicable. The temporal planner derives its own
// max heuristic from this class and replaces initial_assignments.
//
// Ownership: HMax copies the goals and the actions but only refers to the
// fluent index map; whoever builds the heuristic owns the map and keeps it
// alive and unchanged for the heuristic's whole life (the planners hold it
// as one of their own members). Each evaluation makes its own tables; only
// the relaxation's index of the actions (built once) and what actions with
// fixed effects add (learnt on first use) outlive it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "search/all_values_evaluator.h"
#include "search/classical_action.h"
#include "search/flat_relaxation.h"
#include "search/heuristic.h"
#include "search/search_state.h"
#include "search/value_set_relaxation.h"

namespace velko {

class HMax : public Heuristic {
public:
    // Over a fluent whose type has no bounds an effect such as x := x + 1
    // adds a value in every layer, so the layers would never end. A relaxed
    // plan of this many layers is longer than any the planners can use, and
    // stopping there returns the layers reached: a smaller estimate, never a
    // dead end, for a state that may well be solvable.
    static constexpr std::size_t kMaxLayers = 256;

    HMax(Environment& env, const FluentIndexMap& interpretation, const std::vector<Node*>& goals,
         const std::vector<ClassicalAction>& actions);
    ~HMax() override;

    // The number of layers after which every goal may be true: 0 when they
    // may be true in the state (or there is no goal), -1 when the sets stop
    // growing before, kMaxLayers when the cap is reached.
    double operator()(const SearchState& state) override;

    // The state's value of every fluent of the index map, as a singleton.
    virtual ValueSetTable initial_assignments(const SearchState& state);

    // Lets operator() grow the sets over flat tables (FlatRelaxation) when
    // the actions and goals allow it, with the same layers and the same
    // estimate. Only for a heuristic whose initial_assignments is this
    // class's own: the flat tables start from the state's slots and would
    // not see what a replacement adds.
    void use_flat_tables() { flat_wanted_ = true; }

    // Gives every action for which `free` answers true no layer of its own:
    // what it adds counts in the layer its condition may first be true in,
    // as an action of cost 0 does in the additive heuristic. The estimate
    // then counts the layers of the other actions. Call before the first
    // evaluation; the flat tables are not used then.
    void free_actions(const std::function<bool(const ClassicalAction&)>& free);

    // The value sets grown from the state until every goal may be true,
    // nothing more is added, or the layer cap is reached.
    ValueSetTable assignments(const SearchState& state);

    bool can_be_true(AllValuesEvaluator& evaluator, Node* expression) const;
    // Every expression may be true (an empty list may).
    bool can_be_true(AllValuesEvaluator& evaluator, const std::vector<Node*>& expressions) const;
    std::size_t get_num_assignments(const ValueSetTable& values) const;

    const std::vector<Node*>& goals() const { return goals_; }
    const FluentIndexMap& interpretation() const { return interpretation_; }

private:
    const FluentIndexMap& interpretation_;
    std::vector<Node*> goals_;
    std::vector<ClassicalAction> actions_;
    // Over actions_, so declared after it.
    ValueSetRelaxation relaxation_;
    bool flat_wanted_ = false;
    // Built on the first evaluation that wants it.
    std::unique_ptr<FlatRelaxation> flat_;
};

}  // namespace velko
