// IWPlanner: iterated width. It runs tsimple searches on its compiled
// problem with novelty widths 1, 2, ... up to the number of ground fluents,
// and returns the first plan found, mapped back to the caller's problem.
// The tsimple set-up (compilers, slots, actions, heuristic) is made once
// and serves every width; each search has its own states and starts from
// an empty novelty table. An error in any iteration ends the call. The
// planner lives for one planning call.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "search/planner.h"

namespace velko::iw {

class IWPlanner : public Planner {
public:
    // Runs the planner's compiler chain; refusals are thrown from here.
    IWPlanner(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem);
    ~IWPlanner() override;

    static constexpr const char* kName = "IW";
    std::string name() const override { return kName; }
    // A partial-order plan of the problem the planner was made for, or null
    // when no width finds one.
    std::shared_ptr<Plan> solve() override;

    // The states the last solve() expanded, over all widths (so far, when
    // it ended by an exception).
    std::size_t expanded() const { return expanded_; }

private:
    std::size_t expanded_ = 0;
};

}  // namespace velko::iw
