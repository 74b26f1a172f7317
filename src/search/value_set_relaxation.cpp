/*
 * Grows, layer by layer, the table of values that each reference may take, skipping condition
 * walks and effect evaluations whose result is already known. The constructor sorts the actions
 * once by whether their conditions and effects are fixed, and each evaluation then works on its
 * own Run from start(). A layer reads the evaluator's table and writes into a separate one;
 * merge() folds that into the main table and marks the conditions to walk again. A layer's output
 * has to be merged before the next layer, or later layers miss both the values and the marks.
 */
#include "search/value_set_relaxation.h"

#include <algorithm>
#include <memory>

#include "model/effect.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/free_vars.h"
#include "model/expressions/simplifier.h"
#include "model/fluent.h"
#include "model/simulated_effect.h"

namespace velko {

namespace {

// The values that the action's added predicates give to `reference`.
void add_values_from_added_predicates(model::ExpressionFactory& f, ClassicalAction& action, Node* reference,
                                      std::unordered_set<Node*>& values) {
    for (Node* p : action.predicates_added(true)) {
        if (p == reference) {
            values.insert(f.make_boolean_constant(true));
        } else if (f.is_not(p) && p->child(0) == reference) {
            values.insert(f.make_boolean_constant(false));
        } else if (f.is_equals(p) && p->child(0) == reference) {
            values.insert(p->child(1));
        }
    }
}

bool is_value(model::ExpressionFactory& f, Node* n) { return f.is_constant(n) || f.is_instance_reference(n); }

bool has_value_arguments(model::ExpressionFactory& f, Node* reference) {
    const auto args = reference->children();
    return std::all_of(args.begin(), args.end(), [&](Node* a) { return is_value(f, a); });
}

}  // namespace

void add_relaxed_effect_values(ClassicalAction& action, AllValuesEvaluator& evaluator, ValueSetTable& target,
                               bool expand_arguments, bool self_from_added) {
    model::ExpressionFactory& f = evaluator.env_.get_expression_factory();
    for (const auto& [reference, effect] : action.effects()) {
        // The key is the written reference rebuilt from the effect's fluent
        // and argument expressions.
        if (self_from_added && effect->value == reference) {
            add_values_from_added_predicates(f, action, reference, target[reference]);
            continue;
        }
        // A set of its own keeps the pruning to this effect's values; target[reference] may
        // already hold values from other effects or actions.
        std::unordered_set<Node*> values;
        for (Node* v : evaluator(effect->value)) values.insert(model::value_of_type(f, v, *effect->fluent->type()));
        prune_impossible_values(f, values, effect->fluent->type());
        if (!expand_arguments || !effect->fluent->has_parameters()) {
            target[reference].insert(values.begin(), values.end());
            continue;
        }
        // If the written argument may be a or b, the references for a and for b both gain the
        // values left after pruning.
        for (const std::vector<Node*>& tuple :
             possible_arguments(evaluator, effect->args, effect->fluent->parameters())) {
            Node* r = tuple == effect->args ? reference : f.make_fluent_reference(effect->fluent, tuple);
            target[r].insert(values.begin(), values.end());
        }
    }
    for (const auto& simulated : action.simulated_effects()) {
        for (Node* g : simulated->fluents) add_values_from_added_predicates(f, action, g, target[g]);
    }
}

ValueSetRelaxation::ValueSetRelaxation(Environment& env, const std::vector<ClassicalAction>& actions) : env_(env) {
    model::ExpressionFactory& f = env.get_expression_factory();
    model::ExpressionFreeVars references(env);
    fixed_condition_.reserve(actions.size());
    fixed_effects_.reserve(actions.size());
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const ClassicalAction& action = actions[i];
        const auto& read = references(action.condition());
        // A condition that reads nothing counts as fixed and gets no reader, so it is walked at
        // most once per run, even if it cannot be true then.
        const bool fixed = std::all_of(read.begin(), read.end(), [&](Node* r) { return has_value_arguments(f, r); });
        fixed_condition_.push_back(fixed ? 1 : 0);
        if (fixed) {
            for (Node* r : read) readers_[r].push_back(i);
        }
        // With values on both sides the two flags of add_relaxed_effect_values
        // make no difference.
        const bool fixed_effects =
            action.simulated_effects().empty() &&
            std::all_of(action.effects().begin(), action.effects().end(), [&](const auto& e) {
                return has_value_arguments(f, e.first) && is_value(f, e.second->value);
            });
        fixed_effects_.push_back(fixed_effects ? 1 : 0);
    }
    fixed_values_.resize(actions.size());
    fixed_values_known_.assign(actions.size(), 0);
}

ValueSetRelaxation::Run ValueSetRelaxation::start() const {
    Run run;
    run.stale.assign(fixed_condition_.size(), 1);
    run.settled.assign(fixed_condition_.size(), 0);
    return run;
}

void ValueSetRelaxation::layer(std::vector<ClassicalAction>& actions, AllValuesEvaluator& evaluator,
                               ValueSetTable& added, Run& run, bool expand_arguments, bool self_from_added,
                               const std::vector<char>* only) {
    run.applicable.clear();
    for (std::size_t i = 0; i < actions.size(); ++i) {
        // An action left out here keeps its stale mark, so a later layer that includes it still
        // walks the condition.
        if (only != nullptr && (*only)[i] == 0) continue;
        const bool was_settled = run.settled[i] != 0;
        if (!was_settled) {
            // A condition that is not fixed has no entry in readers_, so nothing would report a
            // change and it is walked in every layer it takes part in.
            if (fixed_condition_[i] && !run.stale[i]) continue;
            run.stale[i] = 0;
            if (!can_be_true(evaluator, actions[i].condition())) continue;
            // Copies the flag rather than storing 1: conditions that are not fixed stay unsettled
            // even when they may be true.
            run.settled[i] = fixed_condition_[i];
        }
        run.applicable.push_back(i);
        if (!fixed_effects_[i]) {
            add_relaxed_effect_values(actions[i], evaluator, added, expand_arguments, self_from_added);
            continue;
        }
        // An action with fixed effects but a condition that is not fixed never settles, so it
        // passes this test and replays its list in each layer where it applies.
        if (was_settled) continue;  // added in an earlier layer of this run
        if (!fixed_values_known_[i]) {
            // Worked out the general way once (with its errors, if any).
            ValueSetTable own;
            // A separate table keeps out what other actions have put into added. If the evaluation
            // throws, the known flag stays 0 and the next attempt starts afresh.
            add_relaxed_effect_values(actions[i], evaluator, own, expand_arguments, self_from_added);
            for (const auto& [reference, set] : own) {
                if (set.empty()) fixed_values_[i].emplace_back(reference, nullptr);
                for (Node* v : set) fixed_values_[i].emplace_back(reference, v);
            }
            fixed_values_known_[i] = 1;
        }
        for (const auto& [reference, value] : fixed_values_[i]) {
            // The lookup comes before the null test because it creates the entry that a null pair
            // stands for.
            auto& into = added[reference];
            if (value != nullptr) into.insert(value);
        }
    }
}

void ValueSetRelaxation::set_free(const std::vector<ClassicalAction>& actions,
                                  const std::function<bool(const ClassicalAction&)>& free) {
    std::vector<char> flags;
    flags.reserve(actions.size());
    for (const ClassicalAction& action : actions) flags.push_back(free(action) ? 1 : 0);
    free_count_ = static_cast<std::size_t>(std::count(flags.begin(), flags.end(), 1));
    // An empty vector is the sign for no free actions that has_free(), is_free() and
    // add_free_values() test.
    if (free_count_ == 0) flags.clear();
    free_ = std::move(flags);
}

void ValueSetRelaxation::add_free_values(std::vector<ClassicalAction>& actions, ValueSetTable& values, Run& run,
                                         bool expand_arguments, bool self_from_added,
                                         std::vector<std::size_t>* applicable) {
    if (free_.empty()) return;
    // One round per free action: the longest chain of them one step holds.
    // A free action that computes a value from its own (a copy of an
    // unbounded integer counted up) adds a value in every round, and the
    // rounds would not end.
    for (std::size_t before = count_value_pairs(values), rounds = 0; rounds < free_count_; ++rounds) {
        // Built anew each round, after the previous merge, so that one free action's values can
        // make the next one's condition true.
        AllValuesEvaluator evaluator(env_, values);
        ValueSetTable added;
        layer(actions, evaluator, added, run, expand_arguments, self_from_added, &free_);
        // An action that applies in several rounds is appended once for each, so the list may hold
        // duplicates.
        if (applicable != nullptr) applicable->insert(applicable->end(), run.applicable.begin(), run.applicable.end());
        merge(values, added, run);
        const std::size_t after = count_value_pairs(values);
        // With three free actions and counts of 10, 12 and 12, the second round added nothing and
        // the third is not run.
        if (after == before) return;
        before = after;
    }
}

void ValueSetRelaxation::merge(ValueSetTable& values, const ValueSetTable& added, Run& run) const {
    for (const auto& [reference, set] : added) {
        auto& into = values[reference];
        const std::size_t before = into.size();
        into.insert(set.begin(), set.end());
        // Insertion alone changes the set, so equal sizes mean equal content: {1, 2} gaining {2}
        // wakes no reader, gaining {3} does.
        if (into.size() == before) continue;
        auto readers = readers_.find(reference);
        if (readers == readers_.end()) continue;
        for (std::size_t i : readers->second) run.stale[i] = 1;
    }
}

}  // namespace velko
