/*
 * Builds a copy of a flat problem over another problem's instances and switches the added
 * instances off, so that a planner working on the larger set can only use those the given problem
 * had. do_computation matches instances by name, checks that no instance in use is lost, adds a
 * guard constant for each user type, rebuilds the actions with guard conditions and gives added
 * ground fluents a start value. The set of added instances, filled first, is what the later steps
 * and the plan mapping consult. The map from rebuilt to input actions, filled along the way, lets
 * map_back restore a whole plan, so the result must be computed before plans are mapped.
 */
#include "model/compilers/bounder.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/error.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/expressions/post_order_walk.h"
#include "model/expressions/substitution.h"
#include "model/fluent.h"
#include "model/function_value.h"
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

// Of the bounding problem only the instances and their types are read; its actions, fluents and
// expressions play no part.
Bounder::Bounder(const std::shared_ptr<ProblemInstanceImpl>& problem,
                 std::shared_ptr<ProblemInstanceImpl> bounding_problem)
    : BasicTransformer(problem), bounding_problem_(std::move(bounding_problem)) {}

Bounder::~Bounder() = default;

// Looks at the node itself, not at nested operands, so callers pass each argument in turn. Until
// bounding_instances has filled added_instances_, the answer is false for every node.
bool Bounder::is_added(Node* n) const {
    ExpressionFactory& ef = input_->env_.get_expression_factory();
    return ef.is_instance_reference(n) && added_instances_.count(ef.get_instance_from_reference(n)) != 0;
}

// The bounding problem may be another reading of the same file, whose
// instances and types are objects of its own: the result must hold the given
// problem's instances, which its expressions and constant tables name, and
// instances of the given problem's types, which its guards and parameters
// name. So instances and types are matched by name.
std::vector<std::shared_ptr<InstanceImpl>> Bounder::bounding_instances(const ProblemInstanceImpl& input,
                                                                       ModelFactory& mf) {
    // Follows the bounding problem's instance table and records in added_instances_ each instance
    // the input lacks. With r1 in the input and r1, r2 in the bounding problem, the list is the
    // input's r1 followed by r2, and only r2 is recorded.
    std::vector<std::shared_ptr<InstanceImpl>> instances;
    for (const auto& [name, i] : bounding_problem_->instances()) {
        const std::string& type_name = i->type()->reference_name();
        if (input.has_instance(name)) {
            std::shared_ptr<InstanceImpl> own = input.instances().at(name);
            // Types are compared by name because two readings of one file hold different type
            // objects for the same type.
            if (own->type()->reference_name() != type_name) {
                InvalidParameterError e("The instance '");
                e.stream() << name << "' is of type " << own->type()->reference_name()
                           << " in the problem but of type " << type_name << " in the bounding problem";
                throw e;
            }
            instances.push_back(own);
            continue;
        }
        // If the input has a type of this name but as another object, a new instance is made on
        // the input's type. Guard tables and start values select instances by type object, so one
        // left on the foreign object would be passed over.
        auto type = input.user_types().find(type_name);
        // An instance of a type the problem does not have is kept as it is.
        std::shared_ptr<InstanceImpl> added =
            type == input.user_types().end() || type->second == i->type() ? i : mf.make_instance(name, type->second);
        added_instances_.insert(added);
        instances.push_back(added);
    }
    return instances;
}

// An instance dropped by the bounding problem would stay named in the
// problem's expressions and tables, where no planner could resolve it.
void Bounder::refuse_missing_instances(const ProblemInstanceImpl& input,
                                       const std::vector<std::shared_ptr<InstanceImpl>>& instances) const {
    // Membership is by object, not by name. This works because bounding_instances put the input's
    // own object in the list for each shared name.
    std::set<std::shared_ptr<InstanceImpl>> kept(instances.begin(), instances.end());
    ExpressionFactory& ef = input.env_.get_expression_factory();
    // Shared by all the roots below, so a subexpression that occurs in several of them is walked
    // once.
    std::unordered_set<Node*> seen;
    auto check = [&](Node* root) {
        // Lets callers pass a node that may be absent, such as a table's default value, without
        // testing it.
        if (root == nullptr) return;
        post_order_walk(
            root, [&seen](Node* n) { return seen.count(n) != 0; },
            [&](Node* n) {
                seen.insert(n);
                if (!ef.is_instance_reference(n)) return;
                std::shared_ptr<InstanceImpl> i = ef.get_instance_from_reference(n);
                if (kept.count(i) != 0) return;
                InvalidParameterError e("The problem uses the instance '");
                e.stream() << i->name() << "', which the bounding problem lacks";
                throw e;
            });
    };
    for (Node* e : input.expressions()) check(e);
    for (const auto& [name, action] : input.actions()) {
        for (Node* e : action->expressions()) check(e);
    }
    for (const auto& [name, constant] : input.constants()) {
        for (const auto& [key, table] : constant->all_values()) {
            if (!table) continue;
            check(table->default_value());
            for (const auto& [arguments, value] : table->assignments()) {
                for (Node* a : arguments) check(a);
                check(value);
            }
        }
    }
    // Costs and objectives can name instances too. The makespan metric carries no expression; a
    // new metric kind that does needs its own case here.
    for (const auto& metric : input.metrics()) {
        switch (metric->kind) {
            case MINIMIZE_ACTION_COST:
                for (const auto& [action, cost] : static_cast<const MinimizeActionCost&>(*metric).costs) check(cost);
                break;
            case MINIMIZE_EXPRESSION_ON_FINAL_VALUE:
                check(static_cast<const MinimizeExpressionOnFinalValue&>(*metric).expression);
                break;
            case MAXIMIZE_EXPRESSION_ON_FINAL_VALUE:
                check(static_cast<const MaximizeExpressionOnFinalValue&>(*metric).expression);
                break;
            case MINIMIZE_MAKESPAN: break;
        }
    }
}

// Both the making of guards and their recognition in already_bounded go through this name, so a
// change here also changes which problems count as bounded. Type Robot gives _is_active_Robot.
std::string Bounder::guard_name(const std::string& type_name) { return "_is_active_" + type_name; }

// A problem the bounder made holds its guards. Bounding it over more
// instances would need guards that cover them, which its actions do not
// read; bounding it over the same ones gives the problem itself.
bool Bounder::already_bounded(const ProblemInstanceImpl& input) const {
    std::string guard;
    for (const auto& [name, type] : input.user_types()) {
        const auto found = input.constants().find(guard_name(name));
        // The name alone is not enough: a guard is a boolean constant with exactly one parameter,
        // of this very type. A name in use for anything else falls through to the error below.
        if (found != input.constants().end() && found->second->type()->is_boolean() &&
            found->second->parameters().size() == 1 && found->second->parameters().front()->type() == type) {
            guard = found->first;
            break;
        }
        if (input.has_name(guard_name(name))) {
            InvalidParameterError e("The problem already uses the name '");
            e.stream() << guard_name(name) << "', which the bounder gives the guard of the type " << name;
            throw e;
        }
    }
    if (guard.empty()) return false;
    // Reads added_instances_, so bounding_instances must have run before this method.
    if (added_instances_.empty()) return true;
    InvalidParameterError e("The problem is bounded already (it holds the guard '");
    // One added instance is enough for the message; the set is ordered by pointer, so which one is
    // named is not fixed.
    e.stream() << guard << "'), and the bounding problem has the instance '" << (*added_instances_.begin())->name()
               << "', which it lacks: bound the problem it was bounded from";
    throw e;
}

void Bounder::do_computation() {
    const ProblemInstanceImpl& input = *input_;
    require_flat(input, "The bounding phase can be only applied to flattened models!");
    Environment& env = input.env_;
    ExpressionFactory& ef = env.get_expression_factory();
    ModelFactory& mf = *env.get_model_factory();

    // The order of these three steps matters: bounding_instances produces the list that
    // refuse_missing_instances checks and the added set that already_bounded reads. As the refusal
    // comes before the shortcut, a bounded problem is also refused when an instance it uses is
    // missing.
    std::vector<std::shared_ptr<InstanceImpl>> instances = bounding_instances(input, mf);
    refuse_missing_instances(input, instances);
    if (already_bounded(input)) {
        // Its actions require the guards already and no instance is added:
        // bounding again would change nothing.
        result_ = input_;
        // Each action maps to itself, so map_back still finds every step of a plan over the
        // unchanged problem.
        for (const auto& [name, action] : input.actions()) action_map_.emplace(action, action);
        return;
    }
    std::vector<std::shared_ptr<FluentImpl>> fluents = values_of(input.fluents());
    std::vector<std::shared_ptr<ConstantImpl>> constants = values_of(input.constants());

    std::vector<std::shared_ptr<UserTypeImpl>> user_types;
    // Keyed by type object; the parameter loop below looks guards up with the type each parameter
    // holds.
    std::unordered_map<std::shared_ptr<TypeBase>, std::shared_ptr<ConstantImpl>> guards;
    for (const auto& [name, type] : input.user_types()) {
        user_types.push_back(type);
        auto table = std::make_shared<FunctionValueImpl>();
        for (const auto& i : instances) {
            // Only instances of exactly this type enter the table. For a type with r1 from the
            // input and r2 added, it holds r1 -> true and r2 -> false.
            if (i->type() != type) continue;
            table->add_assignment({ef.make_instance_reference(i)},
                                  ef.make_boolean_constant(added_instances_.count(i) == 0));
        }
        // A type without instances of its own (a base of others) would
        // leave its guard without any value, which no reader takes back.
        if (!table->has_assignments()) table->default_value(ef.make_boolean_constant(false));
        auto guard = mf.make_constant(guard_name(name), mf.make_boolean_type(), {},
                                      {std::make_shared<ParameterImpl>("p", type)}, {{"", table}});
        constants.push_back(guard);
        guards.emplace(type, guard);
    }

    // An added instance of a type the problem lacks keeps the bounding
    // problem's type, which the result declares with its bases, so that
    // its text names no type it does not declare.
    std::set<std::shared_ptr<UserTypeImpl>> declared(user_types.begin(), user_types.end());
    std::vector<std::shared_ptr<TypeBase>> foreign;
    for (const auto& i : instances) foreign.push_back(i->type());
    while (!foreign.empty()) {
        auto type = std::dynamic_pointer_cast<UserTypeImpl>(foreign.back());
        foreign.pop_back();
        // Types whose name the input has are declared already. The insertion into declared fails
        // for a type met before, so bases shared by several types are listed once and the loop
        // ends.
        if (!type || input.user_types().count(type->name()) != 0 || !declared.insert(type).second) continue;
        user_types.push_back(type);
        for (const auto& base : type->base_types()) foreign.push_back(base);
    }

    // The cost table is keyed by action, and every action is made anew below, so the costs have to
    // be entered again for the new objects.
    MetricsRebuild metrics = rebuild_metrics(input);

    Node* start = ef.make_point_interval(ef.make_start_anchor());
    std::vector<std::shared_ptr<ActionImpl>> actions;
    for (const auto& [name, action] : input.actions()) {
        std::vector<std::shared_ptr<ParameterImpl>> parameters;
        std::vector<Node*> expressions;
        std::unordered_map<Node*, Node*> images;
        // New parameter objects are made, and images pairs each old reference with its new one,
        // for rewriting the action's expressions and cost.
        for (const auto& q : action->parameters()) {
            auto p = std::make_shared<ParameterImpl>(q->name(), q->type());
            parameters.push_back(p);
            Node* reference = ef.make_parameter_reference(p);
            images.emplace(ef.make_parameter_reference(q), reference);
            // Parameters of other types do not range over instances, so there is nothing to guard.
            if (!q->type()->is_user_defined()) continue;
            auto guard = guards.find(q->type());
            // A user-typed parameter left unguarded would let the action use
            // the added instances of that type.
            if (guard == guards.end()) {
                InternalError e("The bounder has no guard for the type of parameter ");
                e.stream() << q->name() << " of action " << name;
                throw e;
            }
            // For an action move(r: Robot, l: Location) this puts _is_active_Robot(r) and
            // _is_active_Location(l) at the start, ahead of the action's own expressions. With r2
            // added, the first is false for r = r2, so move cannot be applied to it.
            expressions.push_back(
                ef.make_temporal_expression(start, ef.make_constant_reference(guard->second, {reference})));
        }
        // Built after the parameter loop, when images holds every parameter; a reference missing
        // from it would still point to the input action's parameter.
        ExpressionSubstituter substitute(env, images, {}, false);
        for (Node* e : action->expressions()) expressions.push_back(substitute(e));
        auto rebuilt =
            mf.make_action(name, {}, action->is_process(), parameters, expressions, action->simulated_effects());
        actions.push_back(rebuilt);
        // Goes from the new action to the input's, the direction map_back needs.
        action_map_.emplace(rebuilt, action);
        if (metrics.input_costs) {
            // A cost may mention the action's parameters, so it is rewritten like the expressions.
            // An input action without a cost raises an error in action_cost.
            metrics.costs->add_cost(rebuilt, substitute(action_cost(*metrics.input_costs, action)));
        }
    }
    if (metrics.costs) metrics.metrics.push_back(metrics.costs);

    // A copy, because the start values of added ground fluents are appended to it further down.
    std::vector<Node*> expressions(input.expressions().begin(), input.expressions().end());
    std::vector<std::pair<Node*, Node*>> orderings(input.labels_orderings().begin(), input.labels_orderings().end());

    // A draft, made to list the ground fluents over the enlarged set of instances; the input
    // itself knows nothing of the added ones.
    auto first = mf.make_problem_instance(actions, fluents, constants, instances, user_types, expressions, orderings,
                                          metrics.metrics);
    // Node ids fix the order of the added initial values.
    auto ground = first->all_ground_fluents(false);
    std::vector<Node*> ground_fluents(ground.begin(), ground.end());
    std::sort(ground_fluents.begin(), ground_fluents.end(), [](Node* a, Node* b) { return a->id < b->id; });
    for (Node* g : ground_fluents) {
        // A ground fluent with no added argument, or with no arguments at all, keeps the initial
        // value the input gives it. With r2 added, at(r1) is skipped and at(r2) goes on to get a
        // default.
        if (std::none_of(g->children().begin(), g->children().end(), [this](Node* a) { return is_added(a); })) {
            continue;
        }
        std::shared_ptr<TypeBase> type = ef.get_fluent_from_reference(g)->type();
        Node* value = nullptr;
        if (type->is_boolean()) {
            value = ef.make_boolean_constant(false);
        } else if (type->is_integer()) {
            value = ef.make_integer_constant(integer(0));
        } else if (type->is_rational()) {
            value = ef.make_rational_constant(rational(0));
        } else if (type->is_user_defined()) {
            // The first instance in the list with exactly this type serves, whether it is the
            // input's own or an added one.
            for (const auto& i : instances) {
                if (i->type() == type) {
                    value = ef.make_instance_reference(i);
                    break;
                }
            }
            // Without an instance of its type the fluent would start unset.
            if (value == nullptr) {
                InternalError e("The bounder found no instance of type ");
                e.stream() << type->reference_name() << " to start the fluent "
                           << ef.get_fluent_from_reference(g)->name() << " with";
                throw e;
            }
        } else {
            InternalError e("The bounder has no default value of type ");
            e.stream() << type->reference_name() << " to start the fluent " << ef.get_fluent_from_reference(g)->name()
                       << " with";
            throw e;
        }
        expressions.push_back(ef.make_temporal_expression(start, ef.make_assign(g, value)));
    }
    first.reset();

    // The same parts as the draft, with expressions now holding the added start values too.
    result_ = mf.make_problem_instance(actions, fluents, constants, instances, user_types, expressions, orderings,
                                       metrics.metrics);
}

// A conjunct goes when its first operand has an added instance among its direct arguments, since
// the input has no such ground fluent. From at(r1) == true and at(r2) == false, with r2 added,
// only the first remains.
Node* Bounder::map_back_post_condition(Node* post_condition) const {
    return drop_conjuncts(input_->env_.get_expression_factory(), post_condition, [this](Node* subject) {
        return std::any_of(subject->children().begin(), subject->children().end(),
                           [this](Node* a) { return is_added(a); });
    });
}

std::shared_ptr<Plan> Bounder::map_back(std::shared_ptr<Plan> plan) const {
    return map_back_plan(
        plan,
        [this](const PlanStep& step) {
            // The map is empty until the result is computed, so a plan with steps mapped earlier
            // than that ends in the error below.
            auto it = action_map_.find(step.action);
            // A step of another problem has no counterpart to map to.
            if (it == action_map_.end()) throw_unknown_action("bounder");
            // The arguments need no translation: the result uses the input's own objects for
            // shared instances, and the guards keep added ones out of user-typed parameters. The
            // new step carries no instance, as the actions belong to a flat problem.
            return MappedStep{it->second, step.arguments, map_back_post_condition(step.post_condition), nullptr};
        },
        "bounder");
}

// Throws for any step; only whole plans can be mapped back.
BasicTransformer::StepTarget Bounder::map_back(std::shared_ptr<InstanceImpl> /*instance*/,
                                               std::shared_ptr<ActionImpl> /*action*/,
                                               std::vector<Node*> /*arguments*/) const {
    throw InternalError("Not supported!");
}

// Throws instead of returning an empty list, which a caller could take for a step without
// counterparts.
std::vector<BasicTransformer::ForwardStepTarget> Bounder::map_forward(std::shared_ptr<InstanceImpl> /*instance*/,
                                                                      std::shared_ptr<ActionImpl> /*action*/,
                                                                      std::vector<Node*> /*arguments*/) const {
    throw InternalError("Not supported!");
}

std::shared_ptr<TimeTriggeredPlan> Bounder::map_forward(std::shared_ptr<TimeTriggeredPlan> /*plan*/) const {
    throw InternalError("Not supported!");
}

}  // namespace velko::model
