// The compilers that bring a problem into the ground form the tsimple and
// IW searches work on, and the way back for their plans. Both planners run
// the same chain; the IW planner leaves free-variable parameters and set
// types to the tsimple planners it runs, which compile them on its result.
#pragma once

#include <memory>
#include <vector>

namespace velko {

class Plan;

namespace model {
class BasicTransformer;
class ProblemInstanceImpl;
}  // namespace model

namespace tsimple {

using TransformerList = std::vector<std::shared_ptr<model::BasicTransformer>>;

struct SearchPipeline {
    // Free-variable parameters and set types compiled away too.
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

}  // namespace tsimple
}  // namespace velko
