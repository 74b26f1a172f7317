#include "tsimple/pipeline.h"

#include "core/error.h"
#include "model/compilers/flattener.h"
#include "model/compilers/forall_compiler.h"
#include "model/compilers/free_var_params_compiler.h"
#include "model/compilers/grounder.h"
#include "model/compilers/set_compiler.h"
#include "model/compilers/temporal_uncertainty_compiler.h"
#include "model/problem.h"
#include "model/user_type.h"

namespace velko::tsimple {

namespace {

// A user type that declares actions, fluents or constants of its own.
bool has_inner_scope(const model::ProblemInstanceImpl& problem) {
    for (const auto& [name, type] : problem.user_types()) {
        if (!type->actions().empty() || !type->fluents().empty() || !type->constants().empty()) return true;
    }
    return false;
}

}  // namespace

std::shared_ptr<model::ProblemInstanceImpl> compile_for_search(std::shared_ptr<model::ProblemInstanceImpl> problem,
                                                               TransformerList& transformers,
                                                               const SearchPipeline& pipeline) {
    auto run = [&](std::shared_ptr<model::BasicTransformer> compiler) {
        problem = compiler->get_result();
        transformers.push_back(std::move(compiler));
    };
    if (has_inner_scope(*problem)) {
        if (pipeline.custom_heuristic) throw InternalError("Custom heuristic is not supported in non-flat problems!");
        run(std::make_shared<model::Flattener>(problem));
    }
    if (problem->has_forall()) run(std::make_shared<model::ForallCompiler>(problem));
    if (pipeline.complete) run(std::make_shared<model::FreeVarParamsCompiler>(problem));
    if (problem->has_temporal_uncertainty()) run(std::make_shared<model::TemporalUncertaintyCompiler>(problem));
    if (!problem->is_ground(true)) run(std::make_shared<model::Grounder>(problem, false, true));
    if (pipeline.complete && problem->has_sets()) {
        if (pipeline.custom_heuristic) {
            throw InternalError("Custom heuristic is not supported in problems with sets!");
        }
        run(std::make_shared<model::SetCompiler>(problem));
    }
    if (problem->has_continuous_change()) throw InternalError("Continuous change is not supported!");
    if (problem->has_processes()) throw InternalError("Processes are not supported!");
    return problem;
}

}  // namespace velko::tsimple
