#include "tsimple/pipeline.h"

#include "core/configuration.h"
#include "core/error.h"
#include "model/compilers/flattener.h"
#include "model/compilers/forall_compiler.h"
#include "model/compilers/free_var_params_compiler.h"
#include "model/compilers/grounder.h"
#include "model/compilers/set_compiler.h"
#include "model/compilers/temporal_uncertainty_compiler.h"
#include "model/environment.h"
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
    if (!problem->is_ground(true)) {
        // The compiled problem is the searches' own: a ground action no
        // state can apply would only cost set-up time. The landmark
        // extraction is the exception: the landmarks it finds depend on
        // those actions too, so it gets them all.
        auto grounder = std::make_shared<model::Grounder>(problem, false, true);
        const bool landmarks = !pipeline.custom_heuristic &&
                               problem->env_.get_configuration().get_string_value("tsimple-heuristic") == "hlandmarks";
        if (!landmarks) grounder->drop_never_applicable();
        run(std::move(grounder));
    }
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
