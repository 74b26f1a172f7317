// The layers of the value-set relaxation that the max heuristic and the
// landmark heuristic's achiever search both grow: starting from a table of
// possible values, in each layer every action whose condition may be true
// adds the possible values of its effects.
//
// Value sets only grow from layer to layer, and with them the possible values
// of every expression, so a condition that may be true stays so and an
// effect whose value and written reference are plain values adds the same
// thing every time. ValueSetRelaxation uses this to skip the work whose
// outcome is known: a condition that reads only references with value
// arguments is walked again only while it cannot be true yet and after a set
// it reads has grown; an applicable action with fixed effects adds them once
// per run, from a list it keeps across runs (those values do not depend on
// the state). The layers come out as if every action were looked at in every
// layer.
//
// Ownership: the relaxation is built once per heuristic over the heuristic's
// own action list and indexes it by position; the caller passes that same
// list to every layer. A Run holds what one evaluation has learnt and dies
// with it.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "search/all_values_evaluator.h"
#include "search/classical_action.h"

namespace velko {

class ValueSetRelaxation {
public:
    ValueSetRelaxation(Environment& env, const std::vector<ClassicalAction>& actions);

    // Where one run of layers stands.
    struct Run {
        // Per action: whether its condition must be walked in the next layer.
        std::vector<char> stale;
        // Per action: a condition of fixed references found true, for good.
        std::vector<char> settled;
        // The actions whose condition may be true in the last layer, in order.
        std::vector<std::size_t> applicable;
    };
    Run start() const;

    // One layer under `evaluator`: the values of every action whose condition
    // may be true go into `added` (see add_relaxed_effect_values for the two
    // flags); the evaluator's own table is left as it is. With `only`, the
    // actions whose entry there is 0 are left out of the layer.
    void layer(std::vector<ClassicalAction>& actions, AllValuesEvaluator& evaluator, ValueSetTable& added, Run& run,
               bool expand_arguments, bool self_from_added, const std::vector<char>* only = nullptr);
    // Adds `added` to `values` and marks the conditions that read a set that
    // grew.
    void merge(ValueSetTable& values, const ValueSetTable& added, Run& run) const;

    // Takes the actions of `actions` (the relaxation's, by position) for
    // which `free` answers true as free: they take no layer of their own
    // (add_free_values), as an action of cost 0 takes no cost in the
    // additive heuristic.
    void set_free(const std::vector<ClassicalAction>& actions,
                  const std::function<bool(const ClassicalAction&)>& free);
    bool has_free() const { return !free_.empty(); }
    bool is_free(std::size_t action) const { return !free_.empty() && free_[action] != 0; }
    // Grows `values` by the free actions alone, layer after layer, until
    // they add nothing more or as many layers as there are free actions
    // have run, so that what they add counts in the layer their conditions
    // may first be true in; appends the free actions found
    // applicable to `applicable` where that is not null. Nothing without
    // free actions.
    void add_free_values(std::vector<ClassicalAction>& actions, ValueSetTable& values, Run& run,
                         bool expand_arguments, bool self_from_added, std::vector<std::size_t>* applicable);

private:
    Environment& env_;
    std::vector<char> fixed_condition_;
    std::vector<char> fixed_effects_;
    // Reference -> the actions with a fixed condition that read it.
    NodeMap<std::vector<std::size_t>> readers_;
    // What an action with fixed effects adds, as (reference, value) pairs (a
    // null value for an entry that gains nothing), once known.
    std::vector<std::vector<std::pair<Node*, Node*>>> fixed_values_;
    std::vector<char> fixed_values_known_;
    // Per action, whether it is free; empty when none is.
    std::vector<char> free_;
    // How many are.
    std::size_t free_count_ = 0;
};

// The values that `action` may give in one relaxation layer, added to
// `target`. An effect's value is evaluated with `evaluator` and pruned to the
// fluent's type. With `expand_arguments` the argument expressions of the
// written reference are evaluated too, and every reference they may form
// gains the values; without it only the reference as written does. With
// `self_from_added`, an effect that assigns a fluent its own value takes the
// values the action's added predicates give: true for the reference, false
// for its negation, v for an equality of the reference with v. Every fluent
// of a simulated effect always takes those.
void add_relaxed_effect_values(ClassicalAction& action, AllValuesEvaluator& evaluator, ValueSetTable& target,
                               bool expand_arguments, bool self_from_added);

}  // namespace velko
