// HFF: the relaxed-plan heuristic. It runs the additive evaluation (h_add.h)
// and then follows the supporters it recorded back from the cheapest goal
// disjunct, counting every action met once: the value is the cost of that
// relaxed plan. A goal already reached gives 0 and a dead end -1, as the
// additive value does, without a plan being extracted.
//
// Ownership: as HAdd, whose tables it reads right after its own additive
// evaluation.
#pragma once

#include <vector>

#include "search/h_add.h"

namespace velko {

class HFF : public HAdd {
public:
    HFF(Environment& env, const FluentIndexMap& fluent_index_map, const model::DnfFormula& goals,
        const std::vector<ClassicalAction>& actions);
    ~HFF() override;

    // The additive evaluation with collection stays reachable by its name.
    using HAdd::operator();
    double operator()(const SearchState& state) override;
};

}  // namespace velko
