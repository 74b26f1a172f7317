/*
 * Rewrites a planning problem so that set-typed fluents and constants become boolean ones, and
 * carries plans across that change. do_computation first replaces the constants and fluents and
 * records each pair, then sends actions, costs, problem expressions, orderings and metrics through
 * the expression walker and builds result_ last. The walker works bottom-up: a walk method
 * combines its children's memoized translations and yields either a plain expression or a table of
 * membership conditions, which operators such as in, subset, equals and assign fold back into one
 * expression. The plan mappings read tables that do_computation fills, so it must run first.
 */
#include "model/compilers/set_compiler.h"
#include "model/compilers/split_assignment.h"

#include <stdexcept>
#include <utility>

#include "core/error.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/domain.h"
#include "model/environment.h"
#include "model/expressions/printer.h"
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

ExpressionSetCompiler::ExpressionSetCompiler(Environment& env, const ConstantTable& constants,
                                             const FluentTable& fluents, const Instances& instances)
    : ExpressionWalker<ExpressionForSet>(env),
      simplifier_(env),
      rebuilder_(env),
      constants_(constants),
      fluents_(fluents),
      instances_(instances) {}

ExpressionSetCompiler::~ExpressionSetCompiler() = default;

// Ends the translation with an InternalError that prints the offending node. It never returns, so
// callers may use a translation right after the check that guards it.
void ExpressionSetCompiler::refuse(Node* n, const char* why) const {
    InternalError e("Set compiler is not able to handle this expression: ");
    e.stream() << print_expression{n};
    if (why != nullptr) e.stream() << " (" << why << ")";
    throw e;
}

// Reads a missing entry as false, so callers can treat a sparse table as if it covered the whole
// element type. The lookup is by node address: an element is found only if the caller holds the
// very node used as key.
Node* ExpressionSetCompiler::member(const ExpressionForSet& set, Node* element) const {
    auto it = set.members.find(element);
    return it == set.members.end() ? env_.get_expression_factory().make_boolean_constant(false) : it->second;
}

// Handles operators that need no set logic of their own: the children's translations are put into
// the rebuilder's memo under the old children, and the identity walk for n then picks them up.
// With a child x translated to y, not(x) is rebuilt as not(y). The children must have been walked
// already.
ExpressionForSet ExpressionSetCompiler::rebuild(Node* n, Rebuild walk) const {
    // All rebuilds share this one memo, so it is emptied first and the identity walk sees just the
    // images seeded below.
    rebuilder_.clear_memoization();
    for (Node* c : n->children()) {
        Node* e = memoized_value(c).expression;
        if (e == nullptr) refuse(n);
        rebuilder_.do_memoize_value(c, e);
    }
    return expression((rebuilder_.*walk)(n));
}

// From here to walk_contains, operators take plain operands only and go through rebuild. A set may
// still occur deeper down, as in not(a in s), because walk_in has by then turned it into a plain
// condition.
ExpressionForSet ExpressionSetCompiler::walk_and(Node* n) const { return rebuild(n, &ExpressionIdentity::walk_and); }
ExpressionForSet ExpressionSetCompiler::walk_or(Node* n) const { return rebuild(n, &ExpressionIdentity::walk_or); }
ExpressionForSet ExpressionSetCompiler::walk_not(Node* n) const { return rebuild(n, &ExpressionIdentity::walk_not); }
ExpressionForSet ExpressionSetCompiler::walk_imply(Node* n) const {
    return rebuild(n, &ExpressionIdentity::walk_imply);
}
ExpressionForSet ExpressionSetCompiler::walk_iff(Node* n) const { return rebuild(n, &ExpressionIdentity::walk_iff); }
ExpressionForSet ExpressionSetCompiler::walk_lt(Node* n) const { return rebuild(n, &ExpressionIdentity::walk_lt); }
ExpressionForSet ExpressionSetCompiler::walk_le(Node* n) const { return rebuild(n, &ExpressionIdentity::walk_le); }
ExpressionForSet ExpressionSetCompiler::walk_gt(Node* n) const { return rebuild(n, &ExpressionIdentity::walk_gt); }
ExpressionForSet ExpressionSetCompiler::walk_ge(Node* n) const { return rebuild(n, &ExpressionIdentity::walk_ge); }
ExpressionForSet ExpressionSetCompiler::walk_times(Node* n) const {
    return rebuild(n, &ExpressionIdentity::walk_times);
}
ExpressionForSet ExpressionSetCompiler::walk_plus(Node* n) const { return rebuild(n, &ExpressionIdentity::walk_plus); }
ExpressionForSet ExpressionSetCompiler::walk_div(Node* n) const { return rebuild(n, &ExpressionIdentity::walk_div); }
ExpressionForSet ExpressionSetCompiler::walk_minus(Node* n) const {
    return rebuild(n, &ExpressionIdentity::walk_minus);
}
ExpressionForSet ExpressionSetCompiler::walk_sqrt(Node* n) const { return rebuild(n, &ExpressionIdentity::walk_sqrt); }
ExpressionForSet ExpressionSetCompiler::walk_in_assign(Node* n) const {
    return rebuild(n, &ExpressionIdentity::walk_in_assign);
}
ExpressionForSet ExpressionSetCompiler::walk_interval(Node* n) const {
    return rebuild(n, &ExpressionIdentity::walk_interval);
}
ExpressionForSet ExpressionSetCompiler::walk_temporal_expression(Node* n) const {
    return rebuild(n, &ExpressionIdentity::walk_temporal_expression);
}
ExpressionForSet ExpressionSetCompiler::walk_dot(Node* n) const { return rebuild(n, &ExpressionIdentity::walk_dot); }
ExpressionForSet ExpressionSetCompiler::walk_contains(Node* n) const {
    return rebuild(n, &ExpressionIdentity::walk_contains);
}

// These nodes are handed back as they are. A parameter reference therefore still names the input
// action's parameter after translation; do_computation rebinds it afterwards.
ExpressionForSet ExpressionSetCompiler::walk_start(Node* n) const { return expression(n); }
ExpressionForSet ExpressionSetCompiler::walk_end(Node* n) const { return expression(n); }
ExpressionForSet ExpressionSetCompiler::walk_duration(Node* n) const { return expression(n); }
ExpressionForSet ExpressionSetCompiler::walk_time(Node* n) const { return expression(n); }
ExpressionForSet ExpressionSetCompiler::walk_true(Node* n) const { return expression(n); }
ExpressionForSet ExpressionSetCompiler::walk_false(Node* n) const { return expression(n); }
ExpressionForSet ExpressionSetCompiler::walk_rational_constant(Node* n) const { return expression(n); }
ExpressionForSet ExpressionSetCompiler::walk_integer_constant(Node* n) const { return expression(n); }
ExpressionForSet ExpressionSetCompiler::walk_unresolved_symbol(Node* n) const { return expression(n); }
ExpressionForSet ExpressionSetCompiler::walk_parameter_reference(Node* n) const { return expression(n); }
ExpressionForSet ExpressionSetCompiler::walk_instance_reference(Node* n) const { return expression(n); }
ExpressionForSet ExpressionSetCompiler::walk_label_reference(Node* n) const { return expression(n); }
ExpressionForSet ExpressionSetCompiler::walk_action_status_is(Node* n) const { return expression(n); }

// Translates the arguments, then splits on the fluent table. An ordinary fluent is referenced
// again with the new arguments. A set fluent opens into one boolean reference per element: s(x)
// over the elements a and b gives a -> s(x, a) and b -> s(x, b). A set used as an argument is
// refused in both cases.
ExpressionForSet ExpressionSetCompiler::walk_fluent_reference(Node* n) const {
    ExpressionFactory& ef = env_.get_expression_factory();
    std::vector<Node*> arguments;
    arguments.reserve(n->num_children + 1);
    for (Node* c : n->children()) {
        Node* e = memoized_value(c).expression;
        if (e == nullptr) refuse(n);
        arguments.push_back(e);
    }
    auto fluent = ef.get_fluent_from_reference(n);
    auto it = fluents_.find(fluent);
    if (it == fluents_.end()) return expression(ef.make_fluent_reference(fluent, arguments));
    // The compiled fluent carries the element type on its last parameter, where do_computation
    // appended it.
    std::shared_ptr<TypeBase> element = it->second->parameters().back()->type();
    ExpressionForSet result;
    // The last slot is a placeholder that the loop overwrites for each element; the arguments
    // before it stay the same.
    arguments.push_back(nullptr);
    const auto size = domain_size(instances_, element);
    for (std::uint64_t i = 0; i < size; ++i) {
        Node* e = domain_item(env_, instances_, element, i);
        arguments.back() = e;
        result.members.emplace(e, ef.make_fluent_reference(it->second, arguments));
    }
    return result;
}

// Works like walk_fluent_reference, but the element comes first: c(x) over the elements a and b
// gives a -> c(a, x) and b -> c(b, x). This order must match both the parameters and the table
// keys that do_computation builds for the constant.
ExpressionForSet ExpressionSetCompiler::walk_constant_reference(Node* n) const {
    ExpressionFactory& ef = env_.get_expression_factory();
    // The slot for the element is reserved up front, so nothing has to be shifted later. An
    // ordinary constant has no such argument, which is why its branch copies from the second entry
    // on.
    std::vector<Node*> arguments{nullptr};
    arguments.reserve(n->num_children + 1);
    for (Node* c : n->children()) {
        Node* e = memoized_value(c).expression;
        if (e == nullptr) refuse(n);
        arguments.push_back(e);
    }
    auto constant = ef.get_constant_from_reference(n);
    auto it = constants_.find(constant);
    if (it == constants_.end()) {
        return expression(ef.make_constant_reference(constant, {arguments.begin() + 1, arguments.end()}));
    }
    std::shared_ptr<TypeBase> element = it->second->parameters().front()->type();
    ExpressionForSet result;
    const auto size = domain_size(instances_, element);
    for (std::uint64_t i = 0; i < size; ++i) {
        Node* e = domain_item(env_, instances_, element, i);
        arguments.front() = e;
        result.members.emplace(e, ef.make_constant_reference(it->second, arguments));
    }
    return result;
}

// Each listed element belongs unconditionally, so its condition is true, and a repeated element
// changes nothing. An empty set constant gives an empty table with a null expression, which is a
// valid set and not a failure.
ExpressionForSet ExpressionSetCompiler::walk_set_constant(Node* n) const {
    ExpressionFactory& ef = env_.get_expression_factory();
    ExpressionForSet result;
    for (Node* c : n->children()) {
        // Elements serve as lookup keys during translation, so they must be fixed values. A set
        // written with a parameter inside is refused.
        if (!ef.is_constant(c) && !ef.is_instance_reference(c)) refuse(n);
        result.members.emplace(c, ef.make_boolean_constant(true));
    }
    return result;
}

// Membership is settled by one table lookup, so the element must be a constant or an instance; a
// parameter on the left is refused. For a in s the result is s(a), and for an element without an
// entry it is false.
ExpressionForSet ExpressionSetCompiler::walk_in(Node* n) const {
    ExpressionFactory& ef = env_.get_expression_factory();
    Node* element = n->child(0);
    const ExpressionForSet& set = memoized_value(n->child(1));
    if ((!ef.is_constant(element) && !ef.is_instance_reference(element)) || set.expression != nullptr) refuse(n);
    return expression(member(set, element));
}

// Asks that each element of a is also in b whenever its condition holds. Elements found only in b
// put no demand on the result and are not visited. For {a, b} subset s the parts come from true
// implies s(a) and true implies s(b).
ExpressionForSet ExpressionSetCompiler::walk_subset(Node* n) const {
    ExpressionFactory& ef = env_.get_expression_factory();
    const ExpressionForSet& a = memoized_value(n->child(0));
    const ExpressionForSet& b = memoized_value(n->child(1));
    if (a.expression != nullptr || b.expression != nullptr) refuse(n);
    std::vector<Node*> parts;
    parts.reserve(a.members.size());
    for (const auto& [e, condition] : a.members) parts.push_back(simplifier_(ef.make_imply(condition, member(b, e))));
    return expression(ef.make_and(parts));
}

ExpressionForSet ExpressionSetCompiler::walk_union(Node* n) const {
    ExpressionFactory& ef = env_.get_expression_factory();
    const ExpressionForSet& a = memoized_value(n->child(0));
    const ExpressionForSet& b = memoized_value(n->child(1));
    if (a.expression != nullptr || b.expression != nullptr) refuse(n);
    // Starts from a copy of a's table, so elements found only in a keep their very condition node.
    // walk_assign relies on that to notice elements that do not change.
    ExpressionForSet result{nullptr, a.members};
    // Elements of b get the disjunction of both conditions. The lookup goes to a and not to the
    // growing result, so each side is counted once: with s united with {a}, element a gets true or
    // s(a), while b keeps s(b).
    for (const auto& [e, condition] : b.members) {
        result.members[e] = simplifier_(ef.make_or(condition, member(a, e)));
    }
    return result;
}

// Visits a's elements only, since nothing outside a can be in the result. An element missing from
// b keeps an entry whose condition is built with false, so a table may hold entries that can never
// be true; readers must not take an entry as proof of membership.
ExpressionForSet ExpressionSetCompiler::walk_intersection(Node* n) const {
    ExpressionFactory& ef = env_.get_expression_factory();
    const ExpressionForSet& a = memoized_value(n->child(0));
    const ExpressionForSet& b = memoized_value(n->child(1));
    if (a.expression != nullptr || b.expression != nullptr) refuse(n);
    ExpressionForSet result;
    for (const auto& [e, condition] : a.members) {
        result.members.emplace(e, simplifier_(ef.make_and(condition, member(b, e))));
    }
    return result;
}

// Keeps an element of a under its own condition and the negation of its condition in b. For s
// minus {a} over the elements a and b, a gets s(a) and not true, and b gets s(b) and not false.
// Elements found only in b are irrelevant.
ExpressionForSet ExpressionSetCompiler::walk_difference(Node* n) const {
    ExpressionFactory& ef = env_.get_expression_factory();
    const ExpressionForSet& a = memoized_value(n->child(0));
    const ExpressionForSet& b = memoized_value(n->child(1));
    if (a.expression != nullptr || b.expression != nullptr) refuse(n);
    ExpressionForSet result;
    for (const auto& [e, condition] : a.members) {
        result.members.emplace(e, simplifier_(ef.make_and(condition, ef.make_not(member(b, e)))));
    }
    return result;
}

// Two plain values are compared directly. Two sets are equal when every element has the same
// membership on both sides, which takes two passes because either table may lack entries that the
// other has.
ExpressionForSet ExpressionSetCompiler::walk_equals(Node* n) const {
    ExpressionFactory& ef = env_.get_expression_factory();
    const ExpressionForSet& l = memoized_value(n->child(0));
    const ExpressionForSet& r = memoized_value(n->child(1));
    // A set compared with an ordinary value has no translation.
    if ((l.expression == nullptr) != (r.expression == nullptr)) refuse(n);
    if (l.expression != nullptr) return expression(ef.make_equals(l.expression, r.expression));
    std::vector<Node*> parts;
    for (const auto& [e, condition] : l.members) parts.push_back(simplifier_(ef.make_iff(condition, member(r, e))));
    // The first pass cannot see elements that only r lists, so each of those must be shown to be
    // out of r. For {a} equals {a, b}, the first pass covers a, and this one adds not true for b,
    // which makes the conjunction false. An entry that is plainly false in l is treated like a
    // missing one.
    for (const auto& [e, condition] : r.members) {
        auto it = l.members.find(e);
        if (it == l.members.end() || (ef.is_boolean_constant(it->second) && !ef.get_boolean_constant(it->second))) {
            parts.push_back(ef.make_not(condition));
        }
    }
    return expression(ef.make_and(parts));
}

// A set assignment becomes one boolean assignment per element in the left table, joined by a
// conjunction. Elements that the right side lacks are assigned false, so s := {a} over the
// elements a and b sets s(a) to true and also clears s(b).
ExpressionForSet ExpressionSetCompiler::walk_assign(Node* n) const {
    ExpressionFactory& ef = env_.get_expression_factory();
    const ExpressionForSet& l = memoized_value(n->child(0));
    const ExpressionForSet& r = memoized_value(n->child(1));
    if ((l.expression == nullptr) != (r.expression == nullptr)) refuse(n);
    if (l.expression != nullptr) return expression(ef.make_assign(l.expression, r.expression));
    std::vector<Node*> parts;
    for (const auto& [e, target] : l.members) {
        Node* value = member(r, e);
        // An element whose new condition is the same node as its target keeps its value and needs
        // no effect. With s := s united with {a}, only a is written and the others are left out.
        // The test compares node addresses, not meaning.
        if (value != target) parts.push_back(ef.make_assign(target, value));
    }
    return expression(ef.make_and(parts));
}

// The left side is tested first, so that a set there gets the specific message; a set on the right
// gets the general one.
ExpressionForSet ExpressionSetCompiler::walk_increase(Node* n) const {
    const ExpressionForSet& l = memoized_value(n->child(0));
    const ExpressionForSet& r = memoized_value(n->child(1));
    if (l.expression == nullptr) refuse(n, "a set is assigned, never increased or decreased");
    if (r.expression == nullptr) refuse(n);
    return expression(env_.get_expression_factory().make_increase(l.expression, r.expression));
}

ExpressionForSet ExpressionSetCompiler::walk_decrease(Node* n) const {
    const ExpressionForSet& l = memoized_value(n->child(0));
    const ExpressionForSet& r = memoized_value(n->child(1));
    if (l.expression == nullptr) refuse(n, "a set is assigned, never increased or decreased");
    if (r.expression == nullptr) refuse(n);
    return expression(env_.get_expression_factory().make_decrease(l.expression, r.expression));
}

// Callers compile quantifiers away first: a forall's body would need a
// table per value of its variables.
ExpressionForSet ExpressionSetCompiler::walk_forall(Node* n) const {
    refuse(n, "quantifiers must be compiled away before sets");
}

// The mapping tables start empty, so the plan mappings reject every action until do_computation
// has run.
SetCompiler::SetCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem) : BasicTransformer(problem) {}

SetCompiler::~SetCompiler() = default;

// The order matters: the constant and fluent tables come before any translation, and the actions
// before the metrics, because the action loop fills the new cost metric. Fluents and constants
// that are not sets go into the result as the same objects.
void SetCompiler::do_computation() {
    const ProblemInstanceImpl& input = *input_;
    Environment& env = input.env_;
    ExpressionFactory& ef = env.get_expression_factory();
    ModelFactory& mf = *env.get_model_factory();

    std::vector<std::shared_ptr<InstanceImpl>> instances = values_of(input.instances());
    std::vector<std::shared_ptr<UserTypeImpl>> user_types = values_of(input.user_types());

    ExpressionSetCompiler::ConstantTable constant_table;
    std::vector<std::shared_ptr<ConstantImpl>> constants;
    for (const auto& [name, c] : input.constants()) {
        std::shared_ptr<TypeBase> type = c->type();
        if (!type->is_set()) {
            constants.push_back(c);
            continue;
        }
        // Only this one value table of the constant is carried over; without it the whole
        // compilation stops with out_of_range.
        auto old_table = c->all_values().find("");
        if (old_table == c->all_values().end()) throw std::out_of_range("map::at:  key not found");
        std::shared_ptr<TypeBase> element = std::static_pointer_cast<SetTypeBase>(type)->type();
        std::vector<std::shared_ptr<ParameterImpl>> parameters{std::make_shared<ParameterImpl>("st", element)};
        for (const auto& p : c->parameters()) {
            parameters.push_back(std::make_shared<ParameterImpl>(p->name(), p->type()));
        }
        auto table = std::make_shared<FunctionValueImpl>();
        // The empty key holds the table's single false value. The loop below writes true entries
        // only, so it lists members and never non-members.
        table->add_assignment({}, ef.make_boolean_constant(false));
        // Each element of each old value becomes its own true entry, with the element in front of
        // the old arguments. If c(x) is {a, b}, the keys (a, x) and (b, x) are added; an empty set
        // adds no key.
        for (const auto& [arguments, value] : old_table->second->assignments()) {
            std::vector<Node*> key{nullptr};
            key.insert(key.end(), arguments.begin(), arguments.end());
            for (Node* e : value->children()) {
                key.front() = e;
                table->add_assignment(key, ef.make_boolean_constant(true));
            }
        }
        auto compiled = mf.make_constant(name, mf.make_boolean_type(), {}, parameters, {{"", table}});
        constants.push_back(compiled);
        constant_table.emplace(c, compiled);
    }

    ExpressionSetCompiler::FluentTable fluent_table;
    std::vector<std::shared_ptr<FluentImpl>> fluents;
    for (const auto& [name, f] : input.fluents()) {
        std::shared_ptr<TypeBase> type = f->type();
        if (!type->is_set()) {
            fluents.push_back(f);
            continue;
        }
        std::shared_ptr<TypeBase> element = std::static_pointer_cast<SetTypeBase>(type)->type();
        // A reference to the fluent is later expanded into one term per element, which needs an
        // element type that can be listed to its end.
        if (!element->is_finite_domain()) {
            InternalError e("Infinite sets are not supported: ");
            e.stream() << type;
            throw e;
        }
        std::vector<std::shared_ptr<ParameterImpl>> parameters;
        for (const auto& p : f->parameters()) {
            parameters.push_back(std::make_shared<ParameterImpl>(p->name(), p->type()));
        }
        // The element parameter goes last. walk_fluent_reference and map_back_post_condition both
        // count on this position.
        parameters.push_back(std::make_shared<ParameterImpl>("_st", element));
        auto compiled = mf.make_fluent(name, mf.make_boolean_type(), {}, parameters);
        fluents.push_back(compiled);
        fluent_table.emplace(f, compiled);
        // The reverse pair is kept beyond this method, because map_back_post_condition needs it to
        // recognise compiled fluents in a plan.
        fluent_back_.emplace(compiled, f);
    }

    std::shared_ptr<MinimizeActionCost> old_costs = action_cost_metric(input);
    std::shared_ptr<MinimizeActionCost> new_costs;
    if (old_costs) new_costs = std::make_shared<MinimizeActionCost>();

    ExpressionSetCompiler translator(env, constant_table, fluent_table, input.instances());
    ExpressionSimplifier simplify(env);
    // Every input expression passes through here: the walker removes the sets, then a final
    // simplification tidies up conjunctions and negations that walks such as walk_equals leave as
    // built.
    auto translate = [&](Node* x) {
        Node* e = translator(x).expression;
        // A set-valued statement has no boolean meaning.
        if (e == nullptr) {
            InternalError error("Set compiler is not able to handle this expression: ");
            error.stream() << print_expression{x};
            throw error;
        }
        return simplify(e);
    };

    std::vector<std::shared_ptr<ActionImpl>> actions;
    for (const auto& [name, action] : input.actions()) {
        // Simulated effects are not translated here, so an action that has some is refused instead
        // of being compiled without them.
        if (!action->simulated_effects().empty()) {
            throw InternalError("Set compiler cannot be applied to problem with simulated effects");
        }
        std::vector<std::shared_ptr<ParameterImpl>> parameters;
        // Maps a reference to each old parameter to a reference to its new copy, for the rebinding
        // below.
        std::unordered_map<Node*, Node*> images;
        for (const auto& p : action->parameters()) {
            parameters.push_back(std::make_shared<ParameterImpl>(p->name(), p->type()));
            images.emplace(ef.make_parameter_reference(p), ef.make_parameter_reference(parameters.back()));
        }
        // The new action's expressions must name its own parameters.
        ExpressionSubstituter rebind(env, images, {}, false);
        // Translation runs first, on the input's own nodes, so one translator serves all actions;
        // the substitution after it belongs to this action alone. Without parameters there is
        // nothing to replace and that step is skipped.
        auto compile = [&](Node* x) { return images.empty() ? translate(x) : rebind(translate(x)); };
        std::vector<Node*> expressions;
        // A single set assignment may have turned into a conjunction of several assignments, so
        // each translated expression goes through split_assignment instead of being appended as it
        // stands.
        for (Node* e : action->expressions()) split_assignment(ef, compile(e), expressions);
        auto compiled = mf.make_action(name, {}, action->is_process(), parameters, expressions, {});
        actions.push_back(compiled);
        // Both tables are keyed by the action object and not by its name, so a plan must refer to
        // the actions of the input going forward and to those of result_ coming back.
        forward_.emplace(action, compiled);
        back_.emplace(compiled, action);
        // The cost goes through the same rebinding as the action's expressions, because it too may
        // mention the action's parameters.
        if (old_costs) new_costs->add_cost(compiled, compile(action_cost(*old_costs, action)));
    }

    std::vector<Node*> expressions;
    // Problem-level expressions belong to no action, so they are translated without rebinding.
    for (Node* e : input.expressions()) split_assignment(ef, translate(e), expressions);
    std::vector<std::pair<Node*, Node*>> orderings;
    for (const auto& [first, second] : input.labels_orderings()) {
        orderings.emplace_back(translate(first), translate(second));
    }

    std::vector<std::shared_ptr<PlanQualityMetric>> metrics;
    for (const auto& m : input.metrics()) {
        switch (m->kind) {
            case MINIMIZE_ACTION_COST:
                // The cost metric was already filled in the action loop and is only placed here,
                // at the position it had in the input. Other metrics have their objective
                // translated now.
                metrics.push_back(new_costs);
                break;
            default:
                metrics.push_back(rewrite_objective(m, [&](Node* e) { return translate(e); }));
        }
    }

    result_ = mf.make_problem_instance(actions, fluents, constants, instances, user_types, expressions, orderings,
                                       metrics);
}

// Turns boolean facts about compiled fluents back into set equalities and leaves other conjuncts
// as they are. Over the elements a, b and c, the facts s(x, a) = true, s(x, b) = false and s(x, c)
// = true become s(x) = {a, c}. Each conjunct is expected to have a fluent reference on its left; a
// null condition stays null.
Node* SetCompiler::map_back_post_condition(Node* post_condition) const {
    if (post_condition == nullptr) return nullptr;
    ExpressionFactory& ef = input_->env_.get_expression_factory();
    std::vector<Node*> kept;
    // The groups sit in a vector and the map holds only positions in it, so the sets come out in
    // the order of their first true fact and not in hash order.
    std::vector<std::pair<Node*, std::vector<Node*>>> groups;
    std::unordered_map<Node*, std::size_t> group_of;
    for (Node* conjunct : post_condition->children()) {
        Node* left = conjunct->child(0);
        // A compiled set fluent has at least the element argument, so a reference without
        // arguments cannot be one.
        if (left->num_children == 0) {
            kept.push_back(conjunct);
            continue;
        }
        auto it = fluent_back_.find(ef.get_fluent_from_reference(left));
        if (it == fluent_back_.end()) {
            kept.push_back(conjunct);
            continue;
        }
        if (!ef.get_boolean_constant(conjunct->child(1))) continue;
        // Dropping the last argument, the element, restores the reference to the original set
        // fluent. The result is also the grouping key, so facts about one set come together only
        // when equal references are the same node.
        Node* set = ef.make_fluent_reference(
            it->second, std::vector<Node*>(left->children().begin(), left->children().end() - 1));
        // The current size is the index the new group will get, so the group must be appended at
        // once when the key is fresh.
        auto [g, fresh] = group_of.try_emplace(set, groups.size());
        if (fresh) groups.emplace_back(set, std::vector<Node*>{});
        groups[g->second].second.push_back(left->children().back());
    }
    for (const auto& [set, elements] : groups) kept.push_back(ef.make_equals(set, ef.make_set_constant(elements)));
    return ef.make_and(kept);
}

std::shared_ptr<Plan> SetCompiler::map_back(std::shared_ptr<Plan> plan) const {
    // Every step comes back durative and without its instance.
    return map_back_plan(
        plan,
        [&](const PlanStep& step) {
            // An action that did not come from this compilation is reported as an error. Step
            // arguments pass through untouched, because the compiled action has the same
            // parameters in the same order.
            auto it = back_.find(step.action);
            if (it == back_.end()) throw_unknown_action("set compiler");
            return MappedStep{it->second, step.arguments, map_back_post_condition(step.post_condition), nullptr, true};
        },
        "the set compiler");
}

// Maps a single step by its action alone; the instance passed in is ignored and a null one is
// returned.
BasicTransformer::StepTarget SetCompiler::map_back(std::shared_ptr<InstanceImpl> /*instance*/,
                                                   std::shared_ptr<ActionImpl> action,
                                                   std::vector<Node*> arguments) const {
    auto it = back_.find(action);
    // throw_unknown_action must not return, since the iterator is dereferenced right after it.
    if (it == back_.end()) throw_unknown_action("set compiler");
    return {nullptr, it->second, std::move(arguments)};
}

// Gives exactly one target, because each input action has exactly one compiled counterpart. The
// arguments move over in their old order.
std::vector<BasicTransformer::ForwardStepTarget> SetCompiler::map_forward(std::shared_ptr<InstanceImpl> /*instance*/,
                                                                          std::shared_ptr<ActionImpl> action,
                                                                          std::vector<Node*> arguments) const {
    auto it = forward_.find(action);
    if (it == forward_.end()) throw_unknown_action("set compiler");
    return {ForwardStepTarget{nullptr, it->second, std::move(arguments), nullptr}};
}

// Swaps the action of each step for its compiled counterpart and keeps the arguments. Unlike the
// way back, no post condition is translated here.
std::shared_ptr<TimeTriggeredPlan> SetCompiler::map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const {
    return map_forward_plan(
        plan,
        [&](const PlanStep& step) {
            auto it = forward_.find(step.action);
            if (it == forward_.end()) throw_unknown_action("set compiler");
            return std::make_pair(it->second, step.arguments);
        },
        "the set compiler");
}

}  // namespace velko::model
