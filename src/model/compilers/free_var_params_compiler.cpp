/*
 * Rewrites each action in two passes: the first collects the fluent applications to lift, keyed by
 * timing and ordered by how many free variables they hold; the second replaces them one at a time
 * with fresh parameters and adds equality conditions that tie each parameter to its application.
 * ExpressionFunApply supplies the applications to inspect, ExpressionFreeVars tells which fluents
 * an expression holds. do_computation fills action_map_, and the mapping methods look actions up
 * there, so they find none before it has run. An action with nothing to lift is passed on as the
 * same object, an identity the forward mapping relies on.
 */
#include "model/compilers/free_var_params_compiler.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "core/error.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/expressions/substitution.h"
#include "model/expressions/type_checker.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/types.h"
#include "model/user_type.h"
#include "plans/pot_plan.h"
#include "plans/time_triggered_plan.h"

namespace velko::model {

ExpressionFunApply::ExpressionFunApply(Environment& env) : ExpressionFreeVars(env) {}

ExpressionFunApply::~ExpressionFunApply() = default;

ExpressionFunApply::Set ExpressionFunApply::walk_fluent_reference(Node* n) const {
    Set s = children_union(n);
    s.insert(n);
    return s;
}

// A constant without arguments is left out: it has nothing to lift, and the finite-type test in
// do_computation, which runs over this set, then does not see it.
ExpressionFunApply::Set ExpressionFunApply::walk_constant_reference(Node* n) const {
    if (n->num_children == 0) return {};
    Set s = children_union(n);
    s.insert(n);
    return s;
}

namespace {

// Nesting weight to the timed applications of that weight, in pointer order.
using Levels = std::map<std::size_t, std::set<Node*>, std::greater<>>;

}  // namespace

FreeVarParamsCompiler::FreeVarParamsCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem)
    : BasicTransformer(problem) {}

FreeVarParamsCompiler::~FreeVarParamsCompiler() {
    action_map_.clear();
}

void FreeVarParamsCompiler::do_computation() {
    const ProblemInstanceImpl& input = *input_;
    require_flat(input, "This phase can be only applied to flattened models!");
    // The result is built with an empty metric list, so a metric let through here would be lost
    // without notice.
    if (!input.metrics().empty()) throw InternalError("The free var params compiler does not support metrics");

    Environment& env = input.env_;
    ExpressionFactory& ef = env.get_expression_factory();
    ModelFactory& mf = *env.get_model_factory();

    std::vector<std::shared_ptr<FluentImpl>> fluents = values_of(input.fluents());
    std::vector<std::shared_ptr<ConstantImpl>> constants = values_of(input.constants());
    std::vector<std::shared_ptr<InstanceImpl>> instances = values_of(input.instances());
    std::vector<std::shared_ptr<UserTypeImpl>> user_types = values_of(input.user_types());

    ExpressionFreeVars fv(env);
    ExpressionFunApply fa(env);
    ExpressionTypeChecker tc(env);
    // An untimed expression counts as one at the start point, so it shares a parameter with an
    // expression timed [start] that reads the same application.
    Node* start_point = ef.make_point_interval(ef.make_start_anchor());
    auto timing_of = [&](Node* x) { return ef.is_temporal_expression(x) ? x->child(0) : start_point; };
    auto body_of = [&](Node* x) { return ef.is_temporal_expression(x) ? x->child(1) : x; };
    auto finite = [&](Node* application) {
        std::shared_ptr<TypeBase> type = ef.is_fluent_reference(application)
                                             ? ef.get_fluent_from_reference(application)->type()
                                             : ef.get_constant_from_reference(application)->type();
        return type->is_finite_domain();
    };

    std::vector<std::shared_ptr<ActionImpl>> actions;
    Levels levels;
    for (const auto& [name, action] : input.actions()) {
        levels.clear();
        for (Node* x : action->expressions()) {
            Node* timing = timing_of(x);
            Node* body = body_of(x);
            const auto& applications = fa(body);
            // One application whose own type has no finite domain, the outermost included, keeps
            // the whole expression from contributing candidates.
            bool all_finite = true;
            for (Node* n : applications) all_finite = all_finite && finite(n);
            if (!all_finite) continue;
            // Only the value of an assignment to a boolean fluent is lifted
            // as a whole; elsewhere only the application arguments are.
            const ExpressionFreeVars::Set* boolean_value = nullptr;
            if (ef.is_assign(body) && tc(body->child(0))->is_boolean()) boolean_value = &fv(body->child(1));
            for (Node* n : applications) {
                const auto& inner = fv(n);
                if (inner.empty()) continue;
                if (boolean_value != nullptr && boolean_value->count(n) != 0) {
                    // The timing is part of the entry: an application met twice at one timing is
                    // stored once, but at two timings it gets two parameters, since its value may
                    // differ between them.
                    levels[inner.size()].insert(ef.make_temporal_expression(timing, n));
                }
                for (Node* a : n->children()) {
                    // Only an argument that is itself a fluent reference is lifted. In at(loc),
                    // loc becomes a candidate although it has no arguments of its own.
                    if (!ef.is_fluent_reference(a)) continue;
                    levels[fv(a).size()].insert(ef.make_temporal_expression(timing, a));
                }
            }
        }
        if (levels.empty()) {
            action_map_.emplace(action, action);
            actions.push_back(action);
            continue;
        }

        // The added parameters go behind the input ones; mapping a plan back depends on this order
        // when it cuts the arguments.
        std::vector<std::shared_ptr<ParameterImpl>> parameters = action->parameters();
        std::vector<Node*> expressions(action->expressions().begin(), action->expressions().end());
        std::vector<Node*> next;
        std::size_t counter = 0;
        // Wider applications go first, because lifting an inner one would change the outer node,
        // and the search for that node would then fail. For f(g(h(x))), g(h(x)) becomes _p0,
        // leaving f(_p0) and g(h(x)) == _p0; then h(x) becomes _p1, leaving g(_p1) == _p0 and h(x)
        // == _p1.
        for (const auto& [weight, timed] : levels) {
            for (Node* t : timed) {
                Node* lifted_timing = t->child(0);
                Node* c = t->child(1);
                auto p = std::make_shared<ParameterImpl>("_p" + std::to_string(counter),
                                                         ef.get_fluent_from_reference(c)->type());
                parameters.push_back(p);
                Node* p_ref = ef.make_parameter_reference(p);
                ExpressionSubstituter substitute(env, {{c, p_ref}}, {}, false);
                next.clear();
                for (Node* x : expressions) {
                    Node* timing = timing_of(x);
                    Node* body = body_of(x);
                    if (timing != lifted_timing || fv(body).count(c) == 0) {
                        next.push_back(x);
                        continue;
                    }
                    // The binding goes only into next, which this pass does not visit, so c is not
                    // replaced inside its own binding. Later passes do visit it and lift what c
                    // itself contains.
                    Node* binding = ef.make_temporal_expression(timing, ef.make_equals(c, p_ref));
                    // The target of an assignment is written, not read, so c stays there and only
                    // the value is rewritten: g := not g becomes g := not _p0 with g == _p0. When
                    // the value does not read c, there is nothing to bind.
                    if (ef.is_assign(body) && body->child(0) == c) {
                        if (fv(body->child(1)).count(c) == 0) {
                            next.push_back(x);
                            continue;
                        }
                        next.push_back(
                            ef.make_temporal_expression(timing, ef.make_assign(c, substitute(body->child(1)))));
                    } else {
                        next.push_back(substitute(x));
                    }
                    next.push_back(binding);
                }
                expressions.swap(next);
                ++counter;
            }
        }
        auto rebuilt =
            mf.make_action(action->name(), {}, action->is_process(), parameters, expressions, action->simulated_effects());
        action_map_.emplace(rebuilt, action);
        actions.push_back(std::move(rebuilt));
    }

    std::vector<Node*> problem_expressions(input.expressions().begin(), input.expressions().end());
    std::vector<std::pair<Node*, Node*>> orderings(input.labels_orderings().begin(), input.labels_orderings().end());
    result_ = mf.make_problem_instance(actions, fluents, constants, instances, user_types, problem_expressions,
                                       orderings, {});
}

std::shared_ptr<Plan> FreeVarParamsCompiler::map_back(std::shared_ptr<Plan> plan) const {
    return map_back_plan(
        plan,
        [&](const PlanStep& step) {
            auto it = action_map_.find(step.action);
            if (it == action_map_.end()) throw_unknown_action("transformer");
            // With two input parameters and one added, a step with three arguments keeps the first
            // two; the minimum stops the copy from running past a shorter argument list.
            const std::size_t kept = std::min(it->second->parameters().size(), step.arguments.size());
            std::vector<Node*> arguments(step.arguments.begin(), step.arguments.begin() + kept);
            return MappedStep{it->second, std::move(arguments), step.post_condition, step.instance};
        },
        "the transformer");
}

BasicTransformer::StepTarget FreeVarParamsCompiler::map_back(std::shared_ptr<InstanceImpl> instance,
                                                             std::shared_ptr<ActionImpl> action,
                                                             std::vector<Node*> arguments) const {
    auto it = action_map_.find(action);
    if (it == action_map_.end()) throw_unknown_action("transformer");
    return {std::move(instance), it->second, std::move(arguments)};
}

std::vector<BasicTransformer::ForwardStepTarget> FreeVarParamsCompiler::map_forward(
    std::shared_ptr<InstanceImpl> /*instance*/, std::shared_ptr<ActionImpl> /*action*/,
    std::vector<Node*> /*arguments*/) const {
    throw InternalError("Not supported!");
}

// A plan maps forward only when every step's action came through unchanged
// (the simulator replays plans of its input problem, which usually has no
// nested applications): a rebuilt action's added parameters have no values
// in the plan.
std::shared_ptr<TimeTriggeredPlan> FreeVarParamsCompiler::map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const {
    if (!plan) throw InternalError("Not supported!");
    return map_forward_plan(
        plan,
        [&](const PlanStep& step) -> std::pair<std::shared_ptr<ActionImpl>, std::vector<Node*>> {
            auto it = action_map_.find(step.action);
            // The keys are result actions: an input action that was rebuilt is not found, and a
            // rebuilt one maps to a different object, so both tests are needed.
            if (it == action_map_.end() || it->second != step.action) throw InternalError("Not supported!");
            return {step.action, step.arguments};
        },
        "the transformer");
}

}  // namespace velko::model
