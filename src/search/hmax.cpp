#include "search/hmax.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "model/effect.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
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
        std::unordered_set<Node*> values = evaluator(effect->value);
        prune_impossible_values(f, values, effect->fluent->type());
        if (!expand_arguments || !effect->fluent->has_parameters()) {
            target[reference].insert(values.begin(), values.end());
            continue;
        }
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

HMax::HMax(Environment& env, const FluentIndexMap& interpretation, const std::vector<Node*>& goals,
           const std::vector<ClassicalAction>& actions)
    : Heuristic(env), interpretation_(interpretation), goals_(goals), actions_(actions) {}

HMax::~HMax() = default;

ValueSetTable HMax::initial_assignments(const SearchState& state) {
    ValueSetTable values;
    values.reserve(interpretation_.size());
    for (const auto& [reference, slot] : interpretation_) values[reference].insert(state.value(interpretation_, reference));
    return values;
}

double HMax::operator()(const SearchState& state) {
    if (goals_.empty()) return 0;
    ValueSetTable values = initial_assignments(state);
    std::size_t previous = 0;
    std::size_t current = state.assignments().size();
    for (std::size_t layers = 0;; ++layers) {
        if (previous == current) return -1;
        AllValuesEvaluator evaluator(env_, values);
        if (can_be_true(evaluator, goals_) || layers == kMaxLayers) return static_cast<double>(layers);
        // Every action of a layer sees the values of the previous layers only.
        ValueSetTable added;
        for (ClassicalAction& action : actions_) {
            if (can_be_true(evaluator, action.condition())) {
                add_relaxed_effect_values(action, evaluator, added, true, true);
            }
        }
        add_value_sets(values, added);
        previous = current;
        current = count_value_pairs(values);
    }
}

ValueSetTable HMax::assignments(const SearchState& state) {
    ValueSetTable values = initial_assignments(state);
    std::size_t previous = 0;
    std::size_t current = state.assignments().size();
    for (std::size_t layers = 0;; ++layers) {
        if (previous == current) return values;
        AllValuesEvaluator evaluator(env_, values);
        if (can_be_true(evaluator, goals_) || layers == kMaxLayers) return values;
        // Values go into the table at once: a later action of the layer sees
        // them through the expressions the evaluator has not walked yet.
        for (ClassicalAction& action : actions_) {
            if (can_be_true(evaluator, action.condition())) {
                add_relaxed_effect_values(action, evaluator, values, true, false);
            }
        }
        previous = current;
        current = count_value_pairs(values);
    }
}

bool HMax::can_be_true(AllValuesEvaluator& evaluator, Node* expression) const {
    return velko::can_be_true(evaluator, expression);
}

bool HMax::can_be_true(AllValuesEvaluator& evaluator, const std::vector<Node*>& expressions) const {
    return std::all_of(expressions.begin(), expressions.end(),
                       [&](Node* e) { return velko::can_be_true(evaluator, e); });
}

std::size_t HMax::get_num_assignments(const ValueSetTable& values) const { return count_value_pairs(values); }

}  // namespace velko
