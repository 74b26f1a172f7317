/*
 * Rewrites a problem step by step, testing before each step whether the problem as it now stands
 * needs it. The steps share one variable, so their order matters: each compiler is built on the
 * result of the one before it.
 */
#include "model/compilers/lifted_chain.h"

#include <utility>

#include "core/error.h"
#include "model/action_times.h"
#include "model/compilers/flattener.h"
#include "model/compilers/forall_compiler.h"
#include "model/compilers/grounder.h"
#include "model/compilers/set_compiler.h"
#include "model/compilers/start_values_compiler.h"
#include "model/compilers/static_times_compiler.h"
#include "model/compilers/temporal_uncertainty_compiler.h"
#include "model/compilers/uncertain_end_compiler.h"
#include "model/problem.h"

namespace velko::model {

// `transformers` is appended to, never cleared, so entries the caller already had stay in front.
std::shared_ptr<ProblemInstanceImpl> compile_lifted(std::shared_ptr<ProblemInstanceImpl> problem,
                                                    std::vector<std::shared_ptr<BasicTransformer>>& transformers,
                                                    EndWindows end_windows) {
    // A planner leaves out the actions no plan can hold before anything
    // reads them; the validator judges a step of one as it is written.
    const bool planning = end_windows != EndWindows::judged;
    // Captures `problem` by reference, so every later test and constructor sees the new result. A
    // compiler is recorded only after get_result returns; if that throws, the list holds just the
    // steps that finished.
    auto run = [&](std::shared_ptr<BasicTransformer> compiler) {
        problem = compiler->get_result();
        transformers.push_back(std::move(compiler));
    };
    refuse_what_no_action_takes(*problem);
    if (needs_flattening(*problem)) run(std::make_shared<Flattener>(problem));
    if (problem->has_forall()) run(std::make_shared<ForallCompiler>(problem));
    if (has_start_value_to_read(*problem)) run(std::make_shared<StartValuesCompiler>(problem));
    if (planning && has_unholdable_action(*problem)) run(std::make_shared<HoldableActionsCompiler>(problem));
    if (has_value_in_time(*problem)) run(std::make_shared<StaticTimesCompiler>(problem));
    if (problem->has_temporal_uncertainty()) {
        run(std::make_shared<TemporalUncertaintyCompiler>(problem, end_windows));
    }
    if (problem->has_sets()) {
        // Grounding replaces `problem` before SetCompiler is built, so a lifted problem with sets
        // adds two entries, Grounder then SetCompiler, and a ground one adds only SetCompiler.
        if (!problem->is_ground(true)) run(std::make_shared<Grounder>(problem, false, true));
        run(std::make_shared<SetCompiler>(problem));
    }
    return problem;
}

// compile_lifted does not call this, so a consumer that needs the refusal must call it itself.
void refuse_continuous_change_and_processes(const ProblemInstanceImpl& problem) {
    if (problem.has_continuous_change()) throw InternalError("Continuous change is not supported!");
    if (problem.has_processes()) throw InternalError("Processes are not supported!");
}

}  // namespace velko::model
