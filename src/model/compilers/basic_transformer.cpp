#include "model/compilers/basic_transformer.h"

#include "model/metric.h"

#include <string>
#include <unordered_map>

#include "core/error.h"
#include "model/expressions/expression_factory.h"
#include "model/problem.h"
#include "plans/pot_plan.h"
#include "plans/time_triggered_plan.h"

namespace velko::model {

BasicTransformer::BasicTransformer(const std::shared_ptr<ProblemInstanceImpl>& problem) : input_(problem) {}

// Members go in reverse order: the input problem first, then the result.
BasicTransformer::~BasicTransformer() = default;

std::shared_ptr<ProblemInstanceImpl> BasicTransformer::get_result() {
    if (!result_) {
        do_computation();
    }
    return result_;
}

void BasicTransformer::throw_unknown_action(std::string_view word) {
    InternalError e("Found an action that is unknown to the ");
    e.stream() << word << "!";
    throw e;
}

void BasicTransformer::throw_unknown_plan_kind(std::string_view kind_words) {
    InternalError e("Unknown plan kind to be converted by ");
    e.stream() << kind_words;
    throw e;
}

Node* BasicTransformer::keep_conjuncts(ExpressionFactory& ef, Node* post_condition,
                                       const std::function<bool(Node* conjunct)>& keep) {
    if (post_condition == nullptr) return nullptr;
    std::vector<Node*> kept;
    for (Node* conjunct : post_condition->children()) {
        if (keep(conjunct)) kept.push_back(conjunct);
    }
    return ef.make_and(kept);
}

std::shared_ptr<Plan> BasicTransformer::map_back_plan(const std::shared_ptr<Plan>& plan, const StepMapping& map_step,
                                                      std::string_view kind_words) const {
    if (auto pot = std::dynamic_pointer_cast<POTPlan>(plan)) {
        auto result = std::make_shared<POTPlan>(pot->env_);
        std::unordered_map<POTPlan::StepPtr, POTPlan::StepPtr> new_steps;
        new_steps.reserve(pot->steps.size());
        // The new plan numbers its steps in this visiting order.
        for (const POTPlan::StepPtr& s : pot->steps) {
            MappedStep m = map_step(PlanStep{s->action, s->parameters, s->post_condition, s->instance});
            POTPlan::StepPtr n =
                s->has_duration || m.durative ? result->add_step(s->delay_time, std::move(m.action), m.arguments, s->duration,
                                                   m.post_condition, std::move(m.instance))
                                : result->add_step(s->delay_time, std::move(m.action), m.arguments,
                                                   m.post_condition, std::move(m.instance));
            new_steps.emplace(s, std::move(n));
        }
        for (const POTPlan::StepPtr& s : pot->steps) {
            const POTPlan::StepPtr& new_s = new_steps.at(s);
            for (const POTPlan::StepPtr& p : pot->predecessors(s)) {
                result->add_precedence(new_steps.at(p), new_s);
            }
        }
        return result;
    }
    if (auto tt = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan)) {
        auto result = std::make_shared<TimeTriggeredPlan>(tt->env_);
        for (const auto& [start, steps] : tt->steps) {
            for (const auto& s : steps) {
                MappedStep m = map_step(PlanStep{s->action, s->parameters, s->post_condition, s->instance});
                result->add_step(s->has_duration || m.durative
                                     ? std::make_shared<TimeTriggeredStep>(start, std::move(m.action), m.arguments,
                                                                           s->duration, m.post_condition,
                                                                           std::move(m.instance))
                                     : std::make_shared<TimeTriggeredStep>(start, std::move(m.action), m.arguments,
                                                                           m.post_condition, std::move(m.instance)));
            }
        }
        return result;
    }
    throw_unknown_plan_kind(kind_words);
}

std::shared_ptr<PlanQualityMetric> BasicTransformer::rewrite_objective(
    const std::shared_ptr<PlanQualityMetric>& metric, const std::function<Node*(Node*)>& rewrite) {
    switch (metric->kind) {
        case MINIMIZE_EXPRESSION_ON_FINAL_VALUE:
            return std::make_shared<MinimizeExpressionOnFinalValue>(
                rewrite(static_cast<const MinimizeExpressionOnFinalValue&>(*metric).expression));
        case MAXIMIZE_EXPRESSION_ON_FINAL_VALUE:
            return std::make_shared<MaximizeExpressionOnFinalValue>(
                rewrite(static_cast<const MaximizeExpressionOnFinalValue&>(*metric).expression));
        default:
            return metric;
    }
}

std::shared_ptr<MinimizeActionCost> BasicTransformer::action_cost_metric(const ProblemInstanceImpl& problem) {
    std::shared_ptr<MinimizeActionCost> found;
    for (const auto& m : problem.metrics()) {
        if (m->kind != MINIMIZE_ACTION_COST) continue;
        if (found) throw InternalError("Multiple MINIMIZE_ACTION_COST metrics");
        found = std::static_pointer_cast<MinimizeActionCost>(m);
    }
    return found;
}

std::shared_ptr<TimeTriggeredPlan> BasicTransformer::map_forward_plan(const std::shared_ptr<TimeTriggeredPlan>& plan,
                                                                      const ForwardStepMapping& map_step,
                                                                      std::string_view kind_words) const {
    // A missing plan would otherwise be dereferenced below.
    if (!plan) throw_unknown_plan_kind(kind_words);
    auto result = std::make_shared<TimeTriggeredPlan>(plan->env_);
    for (const auto& [start, steps] : plan->steps) {
        for (const auto& s : steps) {
            auto [action, arguments] = map_step(PlanStep{s->action, s->parameters, s->post_condition, s->instance});
            result->add_step(s->has_duration ? std::make_shared<TimeTriggeredStep>(start, std::move(action), arguments,
                                                                                   s->duration, nullptr, nullptr)
                                             : std::make_shared<TimeTriggeredStep>(start, std::move(action), arguments,
                                                                                   nullptr, nullptr));
        }
    }
    return result;
}

}  // namespace velko::model
