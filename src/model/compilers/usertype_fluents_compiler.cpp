/*
 * Turns each fluent that holds an instance into a boolean fluent with the value as one more
 * argument, and carries plans over the new problem back to the old one. do_computation first
 * builds the boolean fluents and a table of argument-less references, then passes actions, costs,
 * statements, orderings and objectives through UserTypeFluentsSubstituter. Rewritten expressions
 * and costs are checked for references left one argument short, and expressions are then split
 * into single conjuncts. Along the way it fills the tables from new to old actions and fluents.
 * map_back reads those tables, so it needs do_computation to have run first.
 */
#include "model/compilers/usertype_fluents_compiler.h"
#include "model/compilers/split_assignment.h"

#include <string>
#include <utility>

#include "core/error.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/expressions/printer.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/metric.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/types.h"
#include "model/user_type.h"
#include "plans/pot_plan.h"
#include "plans/time_triggered_plan.h"

namespace velko::model {

UserTypeFluentsSubstituter::UserTypeFluentsSubstituter(Environment& env, std::unordered_map<Node*, Node*> heads,
                                                       std::vector<std::shared_ptr<InstanceImpl>> instances)
    : ExpressionIdentity(env), heads_(std::move(heads)), instances_(std::move(instances)) {}

UserTypeFluentsSubstituter::~UserTypeFluentsSubstituter() = default;

// Looks the fluent up through its argument-less reference, so f(a) and f(b) find the same entry.
// The table is keyed by node pointer, which relies on the factory giving the same node each time
// it is asked for the same reference.
bool UserTypeFluentsSubstituter::is_replaced(Node* reference) const {
    ExpressionFactory& ef = factory();
    if (!ef.is_fluent_reference(reference)) return false;
    return heads_.count(ef.make_fluent_reference(ef.get_fluent_from_reference(reference), {})) != 0;
}

Node* UserTypeFluentsSubstituter::walk_fluent_reference(Node* n) const {
    ExpressionFactory& ef = factory();
    std::vector<Node*> arguments;
    arguments.reserve(n->num_children);
    for (Node* a : n->children()) {
        // A fluent nested in the arguments, as in f(g(a)), stops here. Its value would depend on
        // the state, and the rewriting has no way to express that as a fixed argument of the
        // boolean fluent.
        if (!ef.is_constant_reference(a) && !ef.is_instance_reference(a) && !ef.is_constant(a)) {
            throw InternalError("The UserTypeFluentsSubstituter works only with fluents with constant parameters!");
        }
        arguments.push_back(memoized_value(a));
    }
    std::shared_ptr<FluentImpl> fluent = ef.get_fluent_from_reference(n);
    auto it = heads_.find(ef.make_fluent_reference(fluent, {}));
    if (it != heads_.end()) fluent = ef.get_fluent_from_reference(it->second);
    // For a replaced fluent this still lacks the value argument: only the
    // equality and assignment walks may complete it.
    return ef.make_fluent_reference(fluent, arguments);
}

// Expects a reference already rewritten by walk_fluent_reference: its fluent is the boolean one
// and its last argument is still to come. With instances a, b and c of one type and the value b,
// f(x) == b becomes f(x, a) == false, f(x, b) == true and f(x, c) == false. An assignment gives
// the same three parts with assignments in place of equalities, so the value held before is
// cleared in the same step.
Node* UserTypeFluentsSubstituter::expand(Node* reference, Node* instance_ref, bool assign) const {
    ExpressionFactory& ef = factory();
    std::shared_ptr<FluentImpl> fluent = ef.get_fluent_from_reference(reference);
    std::shared_ptr<InstanceImpl> value = ef.get_instance_from_reference(instance_ref);
    std::shared_ptr<UserTypeImpl> type = value->type();
    std::vector<Node*> arguments(reference->children().begin(), reference->children().end());
    // Placeholder for the value argument, which the loop overwrites for each instance before a
    // reference is made from the list.
    arguments.push_back(nullptr);
    std::vector<Node*> parts;
    for (const auto& instance : instances_) {
        if (instance->type() != type) continue;
        const bool is_value = instance == value;
        arguments.back() = is_value ? instance_ref : ef.make_instance_reference(instance);
        Node* target = ef.make_fluent_reference(fluent, arguments);
        Node* truth = ef.make_boolean_constant(is_value);
        parts.push_back(assign ? ef.make_assign(target, truth) : ef.make_equals(target, truth));
    }
    return ef.make_and(parts);
}

// The instance may stand on either side; expand always receives the fluent first. A replaced
// fluent compared with anything else, such as another replaced fluent, takes the plain walk and
// keeps its short reference, which check_arities later refuses.
Node* UserTypeFluentsSubstituter::walk_equals(Node* n) const {
    ExpressionFactory& ef = factory();
    Node* left = n->child(0);
    Node* right = n->child(1);
    // The tests read the original children, since heads_ is keyed by the old fluents, while expand
    // is given their rewritten forms.
    if (is_replaced(left) && ef.is_instance_reference(right)) {
        return expand(memoized_value(left), memoized_value(right), false);
    }
    if (is_replaced(right) && ef.is_instance_reference(left)) {
        return expand(memoized_value(right), memoized_value(left), false);
    }
    return ExpressionIdentity::walk_equals(n);
}

// Only the target decides whether the assignment is expanded. The right side must then be a
// literal instance, because the true and false parts are fixed here and cannot depend on a value
// known only in a state.
Node* UserTypeFluentsSubstituter::walk_assign(Node* n) const {
    if (!is_replaced(n->child(0))) return ExpressionIdentity::walk_assign(n);
    if (!factory().is_instance_reference(n->child(1))) {
        throw InternalError("The UserTypeFluentsSubstituter supports only constant value as right-value assignment!");
    }
    return expand(memoized_value(n->child(0)), memoized_value(n->child(1)), true);
}

namespace {

// A replaced fluent used other than compared with or assigned an instance
// would stay in the result one argument short of its fluent.
void check_arities(ExpressionFactory& ef, Node* expression) {
    // Walks the whole tree with its own stack, so deep expressions do not use up the call stack.
    // For f(x) of user type the boolean fluent has arity 2, so a reference still carrying only x
    // has one child and is refused.
    std::vector<Node*> stack{expression};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (ef.is_fluent_reference(n) && ef.get_fluent_from_reference(n)->arity() != n->num_children) {
            InternalError e("The UserTypeFluentsSubstituter cannot compile this use of a user-type fluent: ");
            e.stream() << print_expression{expression};
            throw e;
        }
        for (Node* c : n->children()) stack.push_back(c);
    }
}

// Splits a rewritten assignment into one expression per instance, keeping
// its interval; anything else stays whole.
void add_split(ExpressionFactory& ef, Node* r, std::vector<Node*>& out) {
    // Checked before splitting, so the error prints the whole rewritten expression and nothing of
    // it has reached `out`.
    check_arities(ef, r);
    split_assignment(ef, r, out);
}

}  // namespace

UserTypeFluentsCompiler::UserTypeFluentsCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem)
    : BasicTransformer(problem) {}

UserTypeFluentsCompiler::~UserTypeFluentsCompiler() {
    fluent_map_.clear();
    action_map_.clear();
}

// Fluents come first because the substituters need the finished `heads` table, and actions come
// before metrics because the new cost metric is filled while actions are rebuilt.
void UserTypeFluentsCompiler::do_computation() {
    const ProblemInstanceImpl& input = *input_;
    Environment& env = input.env_;
    ExpressionFactory& ef = env.get_expression_factory();
    ModelFactory& mf = *env.get_model_factory();

    std::vector<std::shared_ptr<ConstantImpl>> constants = values_of(input.constants());
    std::vector<std::shared_ptr<InstanceImpl>> instances = values_of(input.instances());
    std::vector<std::shared_ptr<UserTypeImpl>> user_types = values_of(input.user_types());

    std::vector<std::shared_ptr<FluentImpl>> fluents;
    std::unordered_map<Node*, Node*> heads;
    for (const auto& [name, f] : input.fluents()) {
        std::shared_ptr<TypeBase> type = f->type();
        if (!type->is_user_defined()) {
            fluents.push_back(f);
            continue;
        }
        std::vector<std::shared_ptr<ParameterImpl>> parameters;
        parameters.reserve(f->parameters().size() + 1);
        for (const auto& p : f->parameters()) {
            parameters.push_back(std::make_shared<ParameterImpl>(p->name(), p->type()));
        }
        // The value parameter has to be the last one: expand fills the last argument slot and
        // map_back_post_condition takes the value from there. A fluent f(x: A) of type T becomes
        // f(x: A, ut: T).
        parameters.push_back(std::make_shared<ParameterImpl>("ut", type));
        auto g = mf.make_fluent(f->name(), mf.make_boolean_type(), {}, parameters);
        fluents.push_back(g);
        // The two tables run in opposite directions: fluent_map_ leads from the new fluent to the
        // old for mapping plans back, heads from the old to the new for rewriting.
        fluent_map_.emplace(g, f);
        heads.emplace(ef.make_fluent_reference(f, {}), ef.make_fluent_reference(g, {}));
    }

    std::shared_ptr<MinimizeActionCost> old_costs = action_cost_metric(input);
    std::shared_ptr<MinimizeActionCost> new_costs;
    if (old_costs) new_costs = std::make_shared<MinimizeActionCost>();

    std::vector<std::shared_ptr<ActionImpl>> actions;
    for (const auto& [name, action] : input.actions()) {
        // The substituter accepts only constants and instances as fluent arguments, so actions
        // have to be grounded before this compiler runs. It also lets map_back return steps
        // without arguments.
        if (action->has_parameters()) {
            throw InternalError("UserTypeFluentsCompiler transformer only works with ground actions!");
        }
        if (!action->simulated_effects().empty()) {
            throw InternalError("Usertype fluents compiler cannot be applied to problem with simulated effects");
        }
        UserTypeFluentsSubstituter substitute(env, heads, instances);
        std::vector<Node*> expressions;
        for (Node* e : action->expressions()) add_split(ef, substitute(e), expressions);
        auto rebuilt = mf.make_action(action->name(), {}, action->is_process(), {}, expressions, {});
        actions.push_back(rebuilt);
        action_map_.emplace(rebuilt, action);
        // Costs are kept per action, so each is read under the old action and stored under the
        // rebuilt one. A cost is a single value and is not split into conjuncts.
        if (old_costs) {
            Node* cost = substitute(action_cost(*old_costs, action));
            check_arities(ef, cost);
            new_costs->add_cost(rebuilt, cost);
        }
    }

    // One substituter serves the problem's statements, orderings and objectives, apart from those
    // used for the actions.
    UserTypeFluentsSubstituter substitute(env, heads, instances);
    std::vector<Node*> expressions;
    for (Node* e : input.expressions()) add_split(ef, substitute(e), expressions);
    std::vector<std::pair<Node*, Node*>> orderings;
    for (const auto& [first, second] : input.labels_orderings()) {
        orderings.emplace_back(substitute(first), substitute(second));
    }

    std::vector<std::shared_ptr<PlanQualityMetric>> metrics;
    for (const auto& m : input.metrics()) {
        switch (m->kind) {
            case MINIMIZE_ACTION_COST:
                // By now the loop over the actions has filled new_costs. It takes the place of the
                // old metric in the list, so the metrics keep their order.
                metrics.push_back(new_costs);
                break;
            default:
                metrics.push_back(rewrite_objective(m, [&](Node* e) {
                    Node* objective = substitute(e);
                    check_arities(ef, objective);
                    return objective;
                }));
        }
    }

    result_ = mf.make_problem_instance(actions, fluents, constants, instances, user_types, expressions, orderings,
                                       metrics);
}

// Expects a conjunction whose parts have a fluent reference on the left and its value on the
// right. From at(r, l1) == false and at(r, l2) == true it makes at(r) == l2; parts about fluents
// that were not replaced stay as they are. A null condition stays null.
Node* UserTypeFluentsCompiler::map_back_post_condition(Node* post_condition) const {
    if (post_condition == nullptr) return nullptr;
    ExpressionFactory& ef = input_->env_.get_expression_factory();
    std::vector<Node*> kept;
    for (Node* conjunct : post_condition->children()) {
        Node* left = conjunct->child(0);
        // A boolean fluent made by this compiler has at least its value argument, so a left side
        // without children cannot be one and needs no lookup.
        if (left->num_children == 0) {
            kept.push_back(conjunct);
            continue;
        }
        auto it = fluent_map_.find(ef.get_fluent_from_reference(left));
        if (it == fluent_map_.end()) {
            kept.push_back(conjunct);
            continue;
        }
        // A false part says only which value the old fluent does not hold, so it is dropped; the
        // true part alone gives the value back.
        if (!ef.get_boolean_constant(conjunct->child(1))) continue;
        std::vector<Node*> arguments(left->children().begin(), left->children().end() - 1);
        kept.push_back(ef.make_equals(ef.make_fluent_reference(it->second, arguments), left->children().back()));
    }
    return ef.make_and(kept);
}

std::shared_ptr<Plan> UserTypeFluentsCompiler::map_back(std::shared_ptr<Plan> plan) const {
    // Every step comes back durative, without arguments and without an
    // instance.
    return map_back_plan(
        plan,
        [&](const PlanStep& step) {
            // The table is keyed by shared pointer, so a step must refer to the very action object
            // in the compiled problem. An equal action built elsewhere is reported as unknown.
            auto it = action_map_.find(step.action);
            if (it == action_map_.end()) throw_unknown_action("usertype fluents compiler");
            return MappedStep{it->second, {}, map_back_post_condition(step.post_condition), nullptr, true};
        },
        "the usertype fluents compiler");
}

// A single step cannot be mapped on its own; mapping back works on whole plans.
BasicTransformer::StepTarget UserTypeFluentsCompiler::map_back(std::shared_ptr<InstanceImpl> /*instance*/,
                                                               std::shared_ptr<ActionImpl> /*action*/,
                                                               std::vector<Node*> /*arguments*/) const {
    throw InternalError("Not supported!");
}

std::vector<BasicTransformer::ForwardStepTarget> UserTypeFluentsCompiler::map_forward(
    std::shared_ptr<InstanceImpl> /*instance*/, std::shared_ptr<ActionImpl> /*action*/,
    std::vector<Node*> /*arguments*/) const {
    throw InternalError("Not supported!");
}

std::shared_ptr<TimeTriggeredPlan> UserTypeFluentsCompiler::map_forward(
    std::shared_ptr<TimeTriggeredPlan> /*plan*/) const {
    throw InternalError("Not supported!");
}

}  // namespace velko::model
