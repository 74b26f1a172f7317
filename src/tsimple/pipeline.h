// The compilers that bring a problem into the ground form the tsimple and
// IW searches work on, and the way back for their plans. Both planners run
// the same chain; the IW planner leaves free-variable parameters and set
// types to the tsimple planners it runs, which compile them on its result.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/compilers/basic_transformer.h"

namespace velko {

class Plan;

namespace model {
class FluentImpl;
class ProblemInstanceImpl;
}  // namespace model

namespace tsimple {

using TransformerList = std::vector<std::shared_ptr<model::BasicTransformer>>;

struct SearchPipeline {
    // Free-variable parameters and set types compiled away too (the
    // parameters are, whatever this says, when uncertain durations are).
    bool complete = true;
    // A client heuristic reads the problem as it is compiled here, so
    // problems that need flattening or set compilation are refused.
    bool custom_heuristic = false;
};

// Runs the chain on `problem`: flattening when a user type declares
// members, quantifiers when present, free-variable parameters, temporal
// uncertainty when present, grounding of actions unless none has
// parameters, set types when present. Each compiler run is appended to
// `transformers`. The result is refused with InternalError when it has
// continuous change or processes.
std::shared_ptr<model::ProblemInstanceImpl> compile_for_search(std::shared_ptr<model::ProblemInstanceImpl> problem,
                                                               TransformerList& transformers,
                                                               const SearchPipeline& pipeline);

// `plan` mapped back through `transformers`, the last first. The
// temporal-uncertainty compiler leaves a step of an uncertain action without
// a duration, since a plan does not choose it; a partial-order plan is
// scheduled from its durations, so such a step keeps the one it was planned
// with, the action's longest.
std::shared_ptr<Plan> map_back_plan(std::shared_ptr<Plan> plan, const TransformerList& transformers);

// (instance, action, arguments) mapped back through `transformers`, the last
// first; where a compiler cannot map single steps, the target stays as it
// was mapped so far.
model::BasicTransformer::StepTarget map_back_target(model::BasicTransformer::StepTarget target,
                                                    const TransformerList& transformers);

// "name(arg, ...)", as the target's action and arguments read.
std::string print_target(const model::BasicTransformer::StepTarget& target);

// The fluents the temporal-uncertainty compilers among `transformers` made
// as copies, each with the fluent it copies.
using UncertaintyCopies = std::unordered_map<std::shared_ptr<model::FluentImpl>, std::shared_ptr<model::FluentImpl>>;
UncertaintyCopies uncertainty_copies(const TransformerList& transformers);

}  // namespace tsimple
}  // namespace velko
