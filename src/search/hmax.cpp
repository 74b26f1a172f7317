/*
 * Grows, layer by layer, the set of values each fluent may take from a state on, and counts the
 * layers until the goals may hold. The estimate comes from flat tables when they are wanted and
 * usable, and otherwise from the shared relaxation over value-set tables. Asking for the sets
 * themselves runs a separate loop over the actions that uses neither. Both loops start from the
 * state's own values and end on reached goals, on no growth or at the layer cap.
 */
#include "search/hmax.h"

#include <algorithm>

namespace velko {

// The relaxation is built over the member copy of the actions, the same vector every later call
// hands it.
HMax::HMax(Environment& env, const FluentIndexMap& interpretation, const std::vector<Node*>& goals,
           const std::vector<ClassicalAction>& actions)
    : Heuristic(env), interpretation_(interpretation), goals_(goals), actions_(actions), relaxation_(env, actions_) {}

HMax::~HMax() = default;

ValueSetTable HMax::initial_assignments(const SearchState& state) {
    ValueSetTable values;
    values.reserve(interpretation_.size());
    for (const auto& [reference, slot] : interpretation_) {
        // Indexing creates the empty set and the insert fills it; an unset slot raises
        // InternalError in value().
        values[reference].insert(state.value(interpretation_, reference));
    }
    return values;
}

void HMax::free_actions(const std::function<bool(const ClassicalAction&)>& free) {
    relaxation_.set_free(actions_, free);
}

double HMax::operator()(const SearchState& state) {
    if (goals_.empty()) return 0;
    if (flat_wanted_ && !relaxation_.has_free()) {
        if (!flat_) flat_ = std::make_unique<FlatRelaxation>(env_, interpretation_, actions_, goals_);
        if (flat_->usable()) {
            // An empty result is no estimate: control falls through to the value-set tables below.
            if (std::optional<double> layers = flat_->layers(state, kMaxLayers)) return *layers;
        }
    }
    ValueSetTable values = initial_assignments(state);
    std::size_t previous = 0;
    // Each fluent starts with one value, so the slot count stands for the number of pairs.
    std::size_t current = state.assignments().size();
    ValueSetRelaxation::Run run = relaxation_.start();
    // What the free actions add from the state counts in no layer.
    if (relaxation_.has_free()) {
        // Done before the first goal test, so goals that free actions alone can reach give 0.
        relaxation_.add_free_values(actions_, values, run, true, true, nullptr);
        current = count_value_pairs(values);
    }
    for (std::size_t layers = 0;; ++layers) {
        // No growth means the goals already failed on these same sets. With counts 5, 7, 7 the
        // third pass returns -1.
        if (previous == current) return -1;
        AllValuesEvaluator evaluator(env_, values);
        if (can_be_true(evaluator, goals_) || layers == kMaxLayers) return static_cast<double>(layers);
        // Every action of a layer sees the values of the previous layers only.
        ValueSetTable added;
        relaxation_.layer(actions_, evaluator, added, run, true, true);
        // Merging only after the whole layer has run keeps the layer count independent of action
        // order. The free actions then extend the merged values within the same layer.
        relaxation_.merge(values, added, run);
        relaxation_.add_free_values(actions_, values, run, true, true, nullptr);
        previous = current;
        current = count_value_pairs(values);
    }
}

// The free setting has no effect here, since the loop applies the actions itself. With no goals
// the first test passes and the state's own values come back.
ValueSetTable HMax::assignments(const SearchState& state) {
    ValueSetTable values = initial_assignments(state);
    std::size_t previous = 0;
    std::size_t current = state.assignments().size();
    for (std::size_t layers = 0;; ++layers) {
        if (previous == current) return values;
        AllValuesEvaluator evaluator(env_, values);
        if (can_be_true(evaluator, goals_) || layers == kMaxLayers) return values;
        // Values go into the table at once: a later action of the layer sees
        // them through the expressions the evaluator has not walked yet, so
        // every condition is walked, in order, in every layer.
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
