// The compiler chain of the consumers that work on a lifted problem (the
// SMT planner, the plan validator): flatten when a user type has members of
// its own, compile away universal quantifiers and temporal uncertainty when
// present, and set types (grounding the actions first unless they are
// ground) when present. Nothing else is compiled, so actions keep their
// parameters wherever sets allow it.
#pragma once

#include <memory>
#include <vector>

#include "model/compilers/temporal_uncertainty_compiler.h"

namespace velko::model {

class BasicTransformer;
class ProblemInstanceImpl;

// Runs the chain on `problem`, appends each compiler that ran to
// `transformers` in the order run and returns the last result (`problem`
// itself when nothing ran). Raises the compilers' errors.
// `end_windows` goes to the temporal-uncertainty compiler; for a planner
// (any but `EndWindows::judged`) the actions no plan can hold are left out
// first (HoldableActionsCompiler).
std::shared_ptr<ProblemInstanceImpl> compile_lifted(std::shared_ptr<ProblemInstanceImpl> problem,
                                                    std::vector<std::shared_ptr<BasicTransformer>>& transformers,
                                                    EndWindows end_windows = EndWindows::guarded);

// InternalError "Continuous change is not supported!", else "Processes are
// not supported!", for a problem with either; continuous change is tested
// first, so a problem with both gets its message.
void refuse_continuous_change_and_processes(const ProblemInstanceImpl& problem);

}  // namespace velko::model
