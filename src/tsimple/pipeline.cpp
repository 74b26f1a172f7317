#include "tsimple/pipeline.h"

#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "core/configuration.h"
#include "core/error.h"
#include "model/compilers/flattener.h"
#include "model/compilers/forall_compiler.h"
#include "model/compilers/free_var_params_compiler.h"
#include "model/compilers/grounder.h"
#include "model/compilers/set_compiler.h"
#include "model/compilers/start_values_compiler.h"
#include "model/compilers/static_times_compiler.h"
#include "model/compilers/temporal_uncertainty_compiler.h"
#include "model/compilers/uncertain_end_compiler.h"
#include "model/action.h"
#include "model/action_times.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/effect.h"
#include "model/expressions/printer.h"
#include "model/expressions/expression_factory.h"
#include "model/instance.h"
#include "model/problem.h"
#include "plans/pot_plan.h"
#include "model/user_type.h"

namespace velko::tsimple {

std::shared_ptr<model::ProblemInstanceImpl> compile_for_search(std::shared_ptr<model::ProblemInstanceImpl> problem,
                                                               TransformerList& transformers,
                                                               const SearchPipeline& pipeline) {
    auto run = [&](std::shared_ptr<model::BasicTransformer> compiler) {
        problem = compiler->get_result();
        transformers.push_back(std::move(compiler));
    };
    model::refuse_what_no_action_takes(*problem);
    if (model::needs_flattening(*problem)) {
        if (pipeline.custom_heuristic) throw InternalError("Custom heuristic is not supported in non-flat problems!");
        run(std::make_shared<model::Flattener>(problem));
    }
    if (problem->has_forall()) run(std::make_shared<model::ForallCompiler>(problem));
    // Refused as the other planners refuse it, before any fluent is judged
    // for want of a start value.
    model::refuse_start_value_read_before_given(*problem);
    if (model::has_start_value_to_read(*problem)) run(std::make_shared<model::StartValuesCompiler>(problem));
    // An action no plan can hold is left out before anything reads it.
    if (model::has_unholdable_action(*problem)) run(std::make_shared<model::HoldableActionsCompiler>(problem));
    // The uncertainty compiler reads what an end effect assigns as the
    // effect is written; a fluent read in a boolean value becomes a
    // parameter first, or the copy's value and its condition would read
    // different things once that is done after it.
    if (pipeline.complete || problem->has_temporal_uncertainty()) {
        run(std::make_shared<model::FreeVarParamsCompiler>(problem));
    }
    if (model::has_value_in_time(*problem)) run(std::make_shared<model::StaticTimesCompiler>(problem));
    if (problem->has_temporal_uncertainty()) {
        // The search takes each step at one length read in the state before it,
        // which tells nothing of the least one.
        model::refuse_uncertain_lengths_read_in_states("Search planner", *problem);
        model::refuse_uncertain_lengths_read_in_statements("Search planner", *problem);
        run(std::make_shared<model::TemporalUncertaintyCompiler>(problem, model::EndWindows::sequential));
    }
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
        // A length that reads a constant through a parameter (`duration :=
        // len(r)`) is one number, read where a statement reads it, only once
        // the action is ground.
        if (model::has_value_in_time(*problem)) run(std::make_shared<model::StaticTimesCompiler>(problem));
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

namespace {

// `mapped` with the durations that `planned` gave the steps it left without
// one. The compiler keeps every step and numbers them in the order of the
// given ones, so both lists by id pair them up.
std::shared_ptr<Plan> with_planned_durations(const POTPlan& planned, const POTPlan& mapped) {
    const std::vector<POTPlan::StepPtr> before = planned.steps_by_id();
    const std::vector<POTPlan::StepPtr> after = mapped.steps_by_id();
    if (before.size() != after.size()) throw InternalError("A step was lost mapping a plan back");
    auto result = std::make_shared<POTPlan>(mapped.env_);
    std::unordered_map<POTPlan::StepPtr, POTPlan::StepPtr> image;
    for (std::size_t i = 0; i < after.size(); ++i) {
        const POTPlan::StepPtr& s = after[i];
        const bool planned_length = !s->has_duration && before[i]->has_duration;
        const bool durative = s->has_duration || planned_length;
        const rational& length = planned_length ? before[i]->duration : s->duration;
        image[s] = durative ? result->add_step(s->delay_time, s->action, s->parameters, length, s->post_condition,
                                               s->instance)
                            : result->add_step(s->delay_time, s->action, s->parameters, s->post_condition,
                                               s->instance);
    }
    for (const POTPlan::StepPtr& s : after) {
        for (const POTPlan::StepPtr& p : mapped.predecessors(s)) result->add_precedence(image.at(p), image.at(s));
    }
    return result;
}

}  // namespace

std::shared_ptr<Plan> map_back_plan(std::shared_ptr<Plan> plan, const TransformerList& transformers) {
    for (auto it = transformers.rbegin(); it != transformers.rend(); ++it) {
        std::shared_ptr<Plan> mapped = (*it)->map_back(plan);
        const auto* planned = dynamic_cast<const POTPlan*>(plan.get());
        if (planned != nullptr && dynamic_cast<const model::TemporalUncertaintyCompiler*>(it->get()) != nullptr) {
            mapped = with_planned_durations(*planned, dynamic_cast<const POTPlan&>(*mapped));
        }
        plan = std::move(mapped);
    }
    return plan;
}

model::BasicTransformer::StepTarget map_back_target(model::BasicTransformer::StepTarget target,
                                                    const TransformerList& transformers) {
    for (auto it = transformers.rbegin(); it != transformers.rend(); ++it) {
        try {
            auto& [instance, action, arguments] = target;
            target = (*it)->map_back(instance, action, arguments);
        } catch (const InternalError&) {
            break;
        }
    }
    return target;
}

std::string print_target(const model::BasicTransformer::StepTarget& target) {
    const auto& [instance, action, arguments] = target;
    std::ostringstream os;
    if (instance) os << instance->name() << ".";
    os << action->name() << "(";
    const char* separator = "";
    for (Node* argument : arguments) {
        os << separator << print_expression{argument};
        separator = ", ";
    }
    os << ")";
    return os.str();
}

UncertaintyCopies uncertainty_copies(const TransformerList& transformers) {
    UncertaintyCopies copies;
    for (const auto& t : transformers) {
        if (const auto* tu = dynamic_cast<const model::TemporalUncertaintyCompiler*>(t.get())) {
            for (const auto& [f, copy] : tu->sigma_fluent_of()) copies.emplace(copy, f);
        }
    }
    return copies;
}

}  // namespace velko::tsimple
