// Which environment an object belongs to: the shared check of every function
// that is given objects of an environment (see handles.h).
#include <unordered_set>

#include "bindings/c/handles.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/simulated_effect.h"
#include "model/types.h"
#include "model/user_type.h"
#include "plans/pot_plan.h"
#include "plans/time_triggered_plan.h"

namespace velko::capi {

bool belongs(const Environment& env, const Node* n) {
    return n == nullptr || env.get_expression_factory().holds(n);
}

bool belongs(const Environment& env, const model::TypeBase& type) { return env.get_model_factory()->made(type); }

bool belongs(const Environment& env, const model::ParameterImpl& parameter) {
    // A parameter is made without an environment; its type has one.
    return belongs(env, parameter.type());
}

bool belongs(const Environment& env, const model::FluentImpl& fluent) {
    return env.get_model_factory()->made(fluent);
}

bool belongs(const Environment& env, const model::ConstantImpl& constant) {
    return env.get_model_factory()->made(constant);
}

bool belongs(const Environment& env, const model::FunctionValueImpl& value) {
    // A table of another environment stays that one's; one whose
    // environment is gone holds nodes nobody may read any more.
    auto holder = value.holder();
    if (value.held() && holder != env.get_model_factory()) return false;
    if (!belongs(env, value.default_value())) return false;
    for (const auto& [arguments, result] : value.assignments()) {
        if (!belongs(env, result)) return false;
        for (const Node* argument : arguments) {
            if (!belongs(env, argument)) return false;
        }
    }
    return true;
}

bool belongs(const Environment& env, const model::ActionImpl& action) { return &action.env_ == &env; }

bool belongs(const Environment& env, const model::SimulatedEffectImpl& effect) {
    if (!belongs(env, effect.timing)) return false;
    for (const Node* fluent : effect.fluents) {
        if (!belongs(env, fluent)) return false;
    }
    return true;
}

bool belongs(const Environment& env, const model::InstanceImpl& instance) {
    return env.get_model_factory()->made(instance);
}

bool belongs(const Environment& env, const model::ProblemInstanceImpl& problem) { return &problem.env_ == &env; }

bool belongs(const Environment& env, const Plan& plan) { return &plan.env_ == &env; }

namespace {

template <typename Step>
bool step_belongs(const Environment& env, const Step& step) {
    if (!belongs(env, step.action) || !belongs(env, step.post_condition) || !belongs(env, step.instance)) {
        return false;
    }
    for (const Node* parameter : step.parameters) {
        if (!belongs(env, parameter)) return false;
    }
    return true;
}

}  // namespace

bool belongs(const Environment& env, const TimeTriggeredStep& step) { return step_belongs(env, step); }
bool belongs(const Environment& env, const POTStep& step) { return step_belongs(env, step); }

void require_table_env(model::FunctionValueImpl& table, const std::vector<Node*>& arguments, Node* value) {
    std::shared_ptr<model::ModelFactory> holder = table.holder();
    if (table.held() && !holder) throw_other_environment(arguments.empty() ? "value" : "argument");
    const Environment* env = holder ? &holder->env_ : nullptr;
    for (std::size_t i = 0; env == nullptr && i <= arguments.size(); ++i) {
        env = environment_of(i < arguments.size() ? arguments[i] : value);
    }
    if (env == nullptr) return;
    require_env(*env, arguments, "argument");
    require_env(*env, value, "value");
    if (!holder) table.held_by(env->get_model_factory());
}

Node* to_cxx(const Environment& env, velko_expr expr, const char* what) {
    Node* n = to_cxx(expr);
    require_env(env, n, what);
    return n;
}

namespace {

void collect_actions(const model::TypeScope& scope, std::unordered_set<const model::ActionImpl*>& out,
                     std::unordered_set<const model::TypeScope*>& seen) {
    if (!seen.insert(&scope).second) return;
    for (const auto& entry : scope.actions()) out.insert(entry.second.get());
    for (const auto& entry : scope.user_types()) collect_actions(*entry.second, out, seen);
}

}  // namespace

void require_actions_of(const model::ProblemInstanceImpl& problem, const TimeTriggeredPlan& plan) {
    std::unordered_set<const model::ActionImpl*> actions;
    std::unordered_set<const model::TypeScope*> seen;
    collect_actions(problem, actions, seen);
    for (const auto& [start, steps] : plan.steps) {
        for (const auto& step : steps) {
            if (step->action == nullptr || actions.count(step->action.get()) != 0) continue;
            InvalidParameterError e("");
            e.stream() << "The step at " << start << " applies the action '" << step->action->name()
                       << "', which is not an action of the problem";
            throw e;
        }
    }
}

void throw_other_environment(const char* what) {
    InvalidParameterError e("");
    e.stream() << "The " << what << " belongs to another environment";
    throw e;
}

}  // namespace velko::capi
