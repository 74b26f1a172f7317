// tsimple::HMax: the max heuristic (search/hmax.h) with a penalty for what
// is still open on the path: 100 for every goal false in the state and for
// every landmark not yet reached on the way to it. The penalty is added
// only to a positive base value, so a state the relaxation already rates 0
// stays 0 and a dead end stays -1.
//
// The heuristic refers to the planner's landmark list (the planner outlives
// it) and, as its base, to the planner's fluent index map. It must be given
// tsimple::SearchState objects only: it reads their reached landmarks.
#pragma once

#include <vector>

#include "search/hmax.h"

namespace velko::tsimple {

class HMax : public velko::HMax {
public:
    // Each open goal or landmark weighs more than any layer count the base
    // gives on the problems this planner meets, so open items dominate.
    static constexpr double kOpenPenalty = 100.0;

    HMax(Environment& env, const FluentIndexMap& fluent_index_map, const std::vector<Node*>& goals,
         const std::vector<Node*>& landmarks, const std::vector<ClassicalAction>& actions);
    ~HMax() override;

    double operator()(const velko::SearchState& state) override;

private:
    const std::vector<Node*>& landmarks_;
};

}  // namespace velko::tsimple
