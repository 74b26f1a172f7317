#include "tsimple/hmax.h"

#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/simplifier.h"
#include "search/expression_evaluator.h"
#include "tsimple/search_state.h"

namespace velko::tsimple {

HMax::HMax(Environment& env, const FluentIndexMap& fluent_index_map, const std::vector<Node*>& goals,
           const std::vector<Node*>& landmarks, const std::vector<ClassicalAction>& actions)
    : velko::HMax(env, fluent_index_map, goals, actions), landmarks_(landmarks) {
    use_flat_tables();
}

HMax::~HMax() = default;

double HMax::operator()(const velko::SearchState& base_state) {
    const double h = velko::HMax::operator()(base_state);
    if (h == 0.0 || h == DEAD_END) return h;
    const auto& state = static_cast<const SearchState&>(base_state);
    ExpressionEvaluator evaluator(env_, interpretation(), state);
    Node* true_node = env_.get_expression_factory().make_boolean_constant(true);
    std::size_t true_goals = 0;
    for (Node* goal : goals()) {
        try {
            if (evaluator(goal) == true_node) ++true_goals;
        } catch (const model::DivisionByZero&) {
            // Divides by zero in this state: open.
        }
    }
    // Neither subtraction can go below zero: the true goals are among the
    // goals and the reached landmarks among the landmarks.
    const std::size_t open =
        goals().size() + landmarks_.size() - state.achieved_landmarks().size() - true_goals;
    return h + kOpenPenalty * static_cast<double>(open);
}

}  // namespace velko::tsimple
