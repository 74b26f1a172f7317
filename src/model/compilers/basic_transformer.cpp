/*
 * Carries a planning problem through a transformation and carries plans between the input and the
 * transformed problem. The result is computed on the first request and then kept. One group of
 * helpers rebuilds the problem: its actions, metrics and expressions are replaced while its other
 * contents are handed on from the input. Another group walks a plan and asks a callback, step by
 * step, what each step becomes. The one-for-one pair joins the two, since the rebuild fills the
 * action maps that both plan directions look up, so it has to run before them.
 */
#include "model/compilers/basic_transformer.h"

#include "model/metric.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/error.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/user_type.h"
#include "plans/pot_plan.h"
#include "plans/time_triggered_plan.h"

namespace velko::model {

namespace {

// Fills `fresh` with new parameters like the action's and maps each of the
// action's parameter references to the new one.
std::unordered_map<Node*, Node*> rebinding(ExpressionFactory& ef, const ActionImpl& action,
                                           std::vector<std::shared_ptr<ParameterImpl>>& fresh) {
    // `fresh` is filled in the order of the action's parameters, so arguments given by position
    // fit the new list as well. The new parameters share name and type with the old ones but are
    // separate objects, which is why references have to be mapped.
    std::unordered_map<Node*, Node*> images;
    fresh.reserve(action.parameters().size());
    for (const auto& p : action.parameters()) {
        fresh.push_back(std::make_shared<ParameterImpl>(p->name(), p->type()));
        images.emplace(ef.make_parameter_reference(p), ef.make_parameter_reference(fresh.back()));
    }
    return images;
}

}  // namespace

// The call to rebinding fills `parameters` while `substitute` is being initialised, so the class
// has to declare `parameters` before `substitute`. In the other order the vector would be used
// before it is constructed.
BasicTransformer::FreshParameters::FreshParameters(Environment& env, const ActionImpl& action)
    : substitute(env, rebinding(env.get_expression_factory(), action, parameters), {}, false) {}

BasicTransformer::BasicTransformer(const std::shared_ptr<ProblemInstanceImpl>& problem) : input_(problem) {}

// Members go in reverse order: the input problem first, then the result.
BasicTransformer::~BasicTransformer() = default;

std::shared_ptr<ProblemInstanceImpl> BasicTransformer::get_result() {
    // A null result_ means "not computed yet". If do_computation throws before setting it, the
    // next call starts the computation again.
    if (!result_) {
        do_computation();
    }
    return result_;
}

void BasicTransformer::throw_unknown_action(std::string_view word) {
    // The caller's word completes the sentence: "compiler" gives "Found an action that is unknown
    // to the compiler!".
    InternalError e("Found an action that is unknown to the ");
    e.stream() << word << "!";
    throw e;
}

void BasicTransformer::throw_unknown_plan_kind(std::string_view kind_words) {
    InternalError e("Unknown plan kind to be converted by ");
    e.stream() << kind_words;
    throw e;
}

// Tries the supported plan kinds in turn and builds a new plan of the same kind in the same
// environment. A null plan passes both casts by and ends in the error at the bottom, as does an
// unsupported kind.
std::shared_ptr<Plan> BasicTransformer::map_back_plan(const std::shared_ptr<Plan>& plan, const StepMapping& map_step,
                                                      std::string_view kind_words) const {
    // The instantaneous mark wins over everything else. Otherwise a step gets a duration if it had
    // one or if the mapping asks for one: a step without a duration whose mapping says durative is
    // still built with the given step's duration field.
    auto durative = [](bool had_duration, const MappedStep& m) {
        return !m.instantaneous && (had_duration || m.durative);
    };
    if (auto pot = std::dynamic_pointer_cast<POTPlan>(plan)) {
        auto result = std::make_shared<POTPlan>(pot->env_);
        std::unordered_map<POTPlan::StepPtr, POTPlan::StepPtr> new_steps;
        new_steps.reserve(pot->steps.size());
        // The new plan numbers its steps in this visiting order: by id, so
        // that they keep the order of the given plan and never depend on
        // where the steps happen to lie in memory.
        const std::vector<POTPlan::StepPtr> ordered = pot->steps_by_id();
        for (const POTPlan::StepPtr& s : ordered) {
            MappedStep m = map_step(PlanStep{s->action, s->parameters, s->post_condition, s->instance, s->duration});
            // A null action leaves the step out. It then has no entry in new_steps, and the second
            // pass recognises left-out steps by that absence.
            if (!m.action) continue;
            POTPlan::StepPtr n = durative(s->has_duration, m)
                                     ? result->add_step(s->delay_time, std::move(m.action), m.arguments,
                                                        s->duration, m.post_condition, std::move(m.instance))
                                     : result->add_step(s->delay_time, std::move(m.action), m.arguments,
                                                        m.post_condition, std::move(m.instance));
            new_steps.emplace(s, std::move(n));
        }
        std::vector<POTPlan::StepPtr> pending;
        std::unordered_set<POTPlan::StepPtr> seen;
        // Precedences need the new steps at both ends, so they wait for this second pass, when
        // new_steps is complete.
        for (const POTPlan::StepPtr& s : ordered) {
            auto new_s = new_steps.find(s);
            if (new_s == new_steps.end()) continue;
            // Left-out predecessors are looked through to the kept steps
            // before them, so that no order is lost with them.
            const POTPlan::StepSet& direct = pot->predecessors(s);
            // A copy is taken because the search below consumes `pending`, while the given plan
            // has to stay as it is.
            pending.assign(direct.begin(), direct.end());
            seen.clear();
            // With a before b before c and b left out, c starts with b pending. As b has no new
            // step, its predecessor a is queued, and a was kept, so the new plan gets a before c.
            while (!pending.empty()) {
                POTPlan::StepPtr p = std::move(pending.back());
                pending.pop_back();
                // Two left-out steps may share a predecessor; without this check it would be
                // expanded or linked twice for the same step.
                if (!seen.insert(p).second) continue;
                auto new_p = new_steps.find(p);
                if (new_p != new_steps.end()) {
                    // The search stops at a kept step, since what lies before that one is linked
                    // when its own turn comes.
                    result->add_precedence(new_p->second, new_s->second);
                } else {
                    const POTPlan::StepSet& further = pot->predecessors(p);
                    pending.insert(pending.end(), further.begin(), further.end());
                }
            }
        }
        return result;
    }
    if (auto tt = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan)) {
        auto result = std::make_shared<TimeTriggeredPlan>(tt->env_);
        // Steps stay under their start time; the mapping has no say in it. Order within one start
        // time follows the given plan.
        for (const auto& [start, steps] : tt->steps) {
            for (const auto& s : steps) {
                MappedStep m =
                    map_step(PlanStep{s->action, s->parameters, s->post_condition, s->instance, s->duration});
                if (!m.action) continue;
                result->add_step(durative(s->has_duration, m)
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

// Takes the direct children of `post_condition` as the conjuncts, so a bare equality must be
// wrapped in a conjunction first, or its operands would be taken for conjuncts. `drop` sees the
// first child of a conjunct, not the conjunct itself.
Node* BasicTransformer::drop_conjuncts(ExpressionFactory& ef, Node* post_condition,
                                       const std::function<bool(Node*)>& drop) {
    if (post_condition == nullptr) return nullptr;
    std::vector<Node*> kept;
    kept.reserve(post_condition->num_children);
    for (Node* conjunct : post_condition->children()) {
        // A conjunct without children has nothing to show to `drop` and is kept unasked.
        if (conjunct->num_children == 0 || !drop(conjunct->child(0))) kept.push_back(conjunct);
    }
    // When every conjunct is dropped, this asks for a conjunction of no operands rather than
    // returning null.
    return ef.make_and(kept);
}

std::shared_ptr<PlanQualityMetric> BasicTransformer::rewrite_objective(
    const std::shared_ptr<PlanQualityMetric>& metric, const std::function<Node*(Node*)>& rewrite) {
    // The casts rely on `kind` matching the metric's class. The two expression kinds yield a new
    // metric and leave the given one untouched.
    switch (metric->kind) {
        case MINIMIZE_EXPRESSION_ON_FINAL_VALUE:
            return std::make_shared<MinimizeExpressionOnFinalValue>(
                rewrite(static_cast<const MinimizeExpressionOnFinalValue&>(*metric).expression));
        case MAXIMIZE_EXPRESSION_ON_FINAL_VALUE:
            return std::make_shared<MaximizeExpressionOnFinalValue>(
                rewrite(static_cast<const MaximizeExpressionOnFinalValue&>(*metric).expression));
        default:
            // The same object is returned, so input and result problems may share it.
            return metric;
    }
}

// Returns null when the problem has no action cost metric. The scan goes on after the first hit
// because a second one has to raise the error.
std::shared_ptr<MinimizeActionCost> BasicTransformer::action_cost_metric(const ProblemInstanceImpl& problem,
                                                                        const char* message) {
    std::shared_ptr<MinimizeActionCost> found;
    for (const auto& m : problem.metrics()) {
        if (m->kind != MINIMIZE_ACTION_COST) continue;
        if (found) throw InternalError(message);
        found = std::static_pointer_cast<MinimizeActionCost>(m);
    }
    return found;
}

BasicTransformer::MetricsRebuild BasicTransformer::rebuild_metrics(const ProblemInstanceImpl& problem) {
    MetricsRebuild r;
    r.input_costs = action_cost_metric(problem);
    // `costs` starts empty and exists just when the input had a cost metric. It is not yet in
    // `metrics`: the caller fills it for the new actions and then appends it.
    if (r.input_costs) r.costs = std::make_shared<MinimizeActionCost>();
    for (const auto& m : problem.metrics()) {
        if (m->kind != MINIMIZE_ACTION_COST) r.metrics.push_back(m);
    }
    return r;
}

Node* BasicTransformer::action_cost(const MinimizeActionCost& costs, const std::shared_ptr<ActionImpl>& action) {
    auto it = costs.costs.find(action);
    // A missing entry is an error, not a cost of zero.
    if (it == costs.costs.end()) {
        InternalError e("The following action does not have a cost: ");
        e.stream() << action->name();
        throw e;
    }
    return it->second;
}

// Returns a reference into `used`, which stays valid as the set grows but not once the name is
// erased. With base "a", counter 0 and "a0" taken, the insert fails, the counter goes to 1 and
// "a1" is returned. The counter stays at 1, so the next call tries "a1" first and moves on to
// "a2".
const std::string& BasicTransformer::fresh_name(const std::string& base, int& counter,
                                                std::unordered_set<std::string>& used) {
    for (;;) {
        auto [it, fresh] = used.insert(base + std::to_string(counter));
        if (fresh) return *it;
        ++counter;
    }
}

bool is_flat(const ProblemInstanceImpl& problem) {
    for (const auto& [name, type] : problem.user_types()) {
        // Looking at the problem's own types is enough, because a type that contains another
        // already fails here. Constants inside a type do not count.
        if (!type->actions().empty() || !type->user_types().empty() || !type->fluents().empty()) return false;
    }
    return true;
}

// Stricter than is_flat: a problem whose types hold nothing but constants is flat, yet still needs
// flattening.
bool needs_flattening(const ProblemInstanceImpl& problem) {
    if (!is_flat(problem)) return true;
    for (const auto& [name, type] : problem.user_types()) {
        if (!type->constants().empty()) return true;
    }
    return false;
}

void BasicTransformer::require_flat(const ProblemInstanceImpl& problem, const char* message) {
    if (!is_flat(problem)) throw InternalError(message);
}

std::shared_ptr<ProblemInstanceImpl> BasicTransformer::input_with(
    const std::vector<std::shared_ptr<ActionImpl>>& actions,
    const std::vector<std::shared_ptr<PlanQualityMetric>>& metrics) const {
    const ProblemInstanceImpl& input = *input_;
    // No fluents are added and the input's own expressions are passed on.
    return input_with(actions, metrics, {}, std::vector<Node*>(input.expressions().begin(), input.expressions().end()));
}

std::shared_ptr<ProblemInstanceImpl> BasicTransformer::input_with(
    const std::vector<std::shared_ptr<ActionImpl>>& actions,
    const std::vector<std::shared_ptr<PlanQualityMetric>>& metrics,
    const std::vector<std::shared_ptr<FluentImpl>>& added_fluents, const std::vector<Node*>& expressions) const {
    const ProblemInstanceImpl& input = *input_;
    // Added fluents come after the input's own, which keep their order.
    std::vector<std::shared_ptr<FluentImpl>> fluents = values_of(input.fluents());
    fluents.insert(fluents.end(), added_fluents.begin(), added_fluents.end());
    // The orderings come from the input unchanged, even when the caller passes other expressions.
    const std::vector<std::pair<Node*, Node*>> orderings(input.labels_orderings().begin(),
                                                         input.labels_orderings().end());
    return input.env_.get_model_factory()->make_problem_instance(
        actions, fluents, values_of(input.constants()), values_of(input.instances()), values_of(input.user_types()),
        expressions, orderings, metrics);
}

std::shared_ptr<TimeTriggeredPlan> BasicTransformer::map_forward_plan(const std::shared_ptr<TimeTriggeredPlan>& plan,
                                                                      const ForwardStepMapping& map_step,
                                                                      std::string_view kind_words,
                                                                      bool durative) const {
    // A missing plan would otherwise be dereferenced below.
    if (!plan) throw_unknown_plan_kind(kind_words);
    auto result = std::make_shared<TimeTriggeredPlan>(plan->env_);
    for (const auto& [start, steps] : plan->steps) {
        for (const auto& s : steps) {
            auto [action, arguments] =
                map_step(PlanStep{s->action, s->parameters, s->post_condition, s->instance, s->duration});
            if (!action) continue;
            // The condition reads as (has_duration or durative), so `durative` gives every mapped
            // step the duration form. Post-condition and instance are passed as null in both
            // forms.
            result->add_step(s->has_duration || durative ? std::make_shared<TimeTriggeredStep>(start, std::move(action), arguments,
                                                                                   s->duration, nullptr, nullptr)
                                             : std::make_shared<TimeTriggeredStep>(start, std::move(action), arguments,
                                                                                   nullptr, nullptr));
        }
    }
    return result;
}

std::shared_ptr<Plan> BasicTransformer::map_back_one_for_one(const std::shared_ptr<Plan>& plan,
                                                             const ActionMap& back) const {
    // False for a null plan too, which map_back_plan then rejects.
    const bool time_triggered = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan) != nullptr;
    return map_back_plan(
        plan,
        [&](const PlanStep& step) {
            auto it = back.find(step.action);
            if (it == back.end()) throw_unknown_action("compiler");
            // In a time-triggered plan, a step without a duration still gets the duration form if
            // the original action is not temporally uncertain. Steps of other plans get it just
            // when they had a duration.
            const bool durative = time_triggered && !it->second->is_temporally_uncertain(false);
            return MappedStep{it->second, step.arguments, step.post_condition,
                              time_triggered ? nullptr : step.instance, durative};
        },
        "the transformer");
}

// Builds one new action for each input action, under the same name, and records the pair in both
// directions. The maps are added to, not cleared, and emplace keeps an entry whose key is already
// there.
std::shared_ptr<ProblemInstanceImpl> BasicTransformer::rebuild_one_for_one(const ProblemInstanceImpl& input,
                                                                         const ExpressionRewrite& rewrite,
                                                                         ActionMap& back, ActionMap& forward) {
    ModelFactory& mf = *input.env_.get_model_factory();
    MetricsRebuild metrics = rebuild_metrics(input);
    std::vector<std::shared_ptr<ActionImpl>> actions;
    for (const auto& [name, action] : input.actions()) {
        const std::string where = "in action " + action->name();
        std::vector<Node*> expressions;
        // The callback receives the list being built, so what ends up in the new action is what it
        // puts there.
        for (Node* e : action->expressions()) rewrite(e, where, expressions);
        // The parameter objects themselves are reused, so references to them in the expressions
        // still fit without a substitution. Simulated effects are handed over without going
        // through `rewrite`.
        auto rebuilt = mf.make_action(action->name(), {}, action->is_process(), action->parameters(), expressions,
                                      action->simulated_effects());
        back.emplace(rebuilt, action);
        forward.emplace(action, rebuilt);
        actions.push_back(rebuilt);
        // Costs are stored by action, so each is entered again under the rebuilt action. The cost
        // expression itself is not rewritten, and an action without one raises an error.
        if (metrics.input_costs) metrics.costs->add_cost(rebuilt, action_cost(*metrics.input_costs, action));
    }
    // The cost metric ends up last wherever it stood before: cost, makespan becomes makespan,
    // cost.
    if (metrics.costs) metrics.metrics.push_back(metrics.costs);

    std::vector<Node*> expressions;
    for (Node* e : input.expressions()) rewrite(e, "in the problem", expressions);
    std::vector<std::pair<Node*, Node*>> orderings(input.labels_orderings().begin(), input.labels_orderings().end());
    return mf.make_problem_instance(actions, values_of(input.fluents()), values_of(input.constants()),
                                    values_of(input.instances()), values_of(input.user_types()), expressions,
                                    orderings, metrics.metrics);
}

// Arguments pass through unchanged because the rebuilt actions keep their parameters in the same
// order. An action missing from `forward` raises an error instead of being left out of the plan.
std::shared_ptr<TimeTriggeredPlan> BasicTransformer::map_forward_one_for_one(
    const std::shared_ptr<TimeTriggeredPlan>& plan, const ActionMap& forward) const {
    return map_forward_plan(
        plan,
        [&](const PlanStep& step) {
            auto it = forward.find(step.action);
            if (it == forward.end()) throw_unknown_action("compiler");
            return std::make_pair(it->second, step.arguments);
        },
        "the transformer");
}

}  // namespace velko::model
