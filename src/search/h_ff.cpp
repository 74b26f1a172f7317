/*
 * Rates a state by the additive evaluation first, because relaxed_plan_cost() reads the supporters
 * that run records; 0 and DEAD_END return before it.
 */
#include "search/h_ff.h"

namespace velko {

HFF::HFF(Environment& env, const FluentIndexMap& fluent_index_map, const model::DnfFormula& goals,
         const std::vector<ClassicalAction>& actions)
    : HAdd(env, fluent_index_map, goals, actions) {}

HFF::~HFF() = default;

double HFF::operator()(const SearchState& state) {
    const double h = HAdd::operator()(state, false);
    if (h == 0.0 || h == DEAD_END) return h;
    return relaxed_plan_cost();
}

}  // namespace velko
