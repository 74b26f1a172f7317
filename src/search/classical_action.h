// ClassicalAction: what the search planners and the heuristics know of one
// ground action of a compiled problem, prepared once: its condition as one
// node, in disjunctive normal form, as the list of conditions and as the list
// of their atoms; its effects keyed by the ground fluent reference they set;
// and, on demand, the atoms its effects can make true.
//
// Ownership: the record shares the problem and the action; the nodes it holds
// belong to the environment's node store. Planners and heuristics keep their
// actions in vectors of values; a copy takes the added-predicates cache with
// it.
//
// predicates_added caches its first non-empty answer whatever flag it was
// asked with, and answers every later call from the cache. A heuristic that
// asks with one flag must therefore never share a ClassicalAction (or a copy
// made after the cache was filled) with one that asks with the other: build a
// separate action list per heuristic.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/expressions/dnf.h"
#include "model/expressions/node.h"

namespace velko {

class Environment;
struct Effect;

namespace model {
class ActionImpl;
class ExpressionFactory;
class ProblemInstanceImpl;
struct SimulatedEffectImpl;
}  // namespace model

class ClassicalAction {
public:
    using EffectMap = std::unordered_map<Node*, std::shared_ptr<Effect>>;

    // Raises InternalError for an action with parameters, a duration anchor
    // inside a timed expression, two effects on one ground fluent at the same
    // time or at times other than start and end, and a fluent set by both a
    // normal and a simulated effect. The messages name the action by
    // `shown_name`, or by its own name when that is empty.
    ClassicalAction(std::shared_ptr<model::ProblemInstanceImpl> problem, std::shared_ptr<model::ActionImpl> action,
                    const std::string& shown_name = "");

    const std::shared_ptr<model::ActionImpl>& action() const { return action_; }
    // Every ground action costs the same to the search.
    double cost() const { return 1.0; }
    // The conjunction of all conditions: true without any, the condition
    // itself with one.
    Node* condition() const { return condition_; }
    // Empty (no alternative at all) when the action has no condition.
    const model::DnfFormula& dnf_condition() const { return dnf_condition_; }
    // In the action's expression order, without their time points; a
    // condition held at two time points is listed twice.
    const std::vector<Node*>& conditions() const { return conditions_; }
    // The leaves under the conjunctions and disjunctions of the conditions,
    // breadth first, duplicates kept; `instance == fluent` is listed as
    // `fluent == instance`.
    const std::vector<Node*>& predicates_conditions() const { return predicates_conditions_; }
    // The atoms the effects can make true: a boolean fluent reference or its
    // negation, `reference == value` for user-typed fluents and, when
    // `numeric`, for numeric ones. See the class comment for the cache.
    const std::unordered_set<Node*>& predicates_added(bool numeric);
    // At most one effect per ground fluent reference; the records carry no
    // action.
    const EffectMap& effects() const { return effects_; }
    const std::vector<std::shared_ptr<model::SimulatedEffectImpl>>& simulated_effects() const;

private:
    void add_effect(model::ExpressionFactory& factory, const std::shared_ptr<Effect>& effect, Node* expression,
                    const std::string& shown_name);
    void add_condition(model::ExpressionFactory& factory, Node* condition);

    std::shared_ptr<model::ProblemInstanceImpl> problem_;
    std::shared_ptr<model::ActionImpl> action_;
    Node* condition_ = nullptr;
    model::DnfFormula dnf_condition_;
    std::vector<Node*> conditions_;
    std::vector<Node*> predicates_conditions_;
    std::unordered_set<Node*> predicates_added_;
    EffectMap effects_;
};

// The fixed duration of an action as a rational constant node, read from
// its first `duration := c` or `duration == c` (duration anchor on the left)
// in expression order; null when that expression is no number or there is
// none. Bounds such as `duration >= 3` give null.
Node* get_fixed_duration(Environment& env, model::ExpressionFactory& factory,
                         std::shared_ptr<model::ActionImpl> action);

}  // namespace velko
