#include "parsers/pddl_builder.h"

#include <utility>

#include "core/error.h"
#include "model/action.h"
#include "model/action_times.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/user_type.h"
#include "parsers/pddl_parser.h"
#include "parsers/reader_util.h"

namespace velko::pddl {

namespace {

model::ModelFactory& mf(PddlParser& p) { return *p.env_.get_model_factory(); }
model::ExpressionFactory& ef(PddlParser& p) { return p.env_.get_expression_factory(); }

// The lists come in reverse text order.
std::vector<Node*> in_text_order(const NodeList& list) { return {list.rbegin(), list.rend()}; }

std::vector<std::shared_ptr<model::ParameterImpl>> in_text_order(const ParameterList& list) {
    return {list.rbegin(), list.rend()};
}

// The operands of a conjunction, or the formula alone.
void split_conjunction(PddlParser& p, Node* formula, std::vector<Node*>& out) {
    if (ef(p).is_and(formula)) {
        for (Node* operand : formula->children()) out.push_back(operand);
    } else {
        out.push_back(formula);
    }
}

// The parts of a durative action's duration or condition: the operands of a
// conjunction, those of conjunctions nested in it too, or the formula alone.
// A condition is commonly written (and (at start q) (and (over all q)
// (at end q))): each timed part must stay a condition of its own, since a
// conjunction of timed parts is no condition a consumer can place in time.
// Iterative, so nesting costs no stack; operands keep their order.
void split_timed_parts(PddlParser& p, Node* formula, std::vector<Node*>& out) {
    auto& f = ef(p);
    std::vector<Node*> pending{formula};
    while (!pending.empty()) {
        Node* n = pending.back();
        pending.pop_back();
        if (!f.is_and(n)) {
            out.push_back(n);
            continue;
        }
        const auto operands = n->children();
        for (auto it = operands.rbegin(); it != operands.rend(); ++it) pending.push_back(*it);
    }
}

// The duration of an uncontrollable action: a conjunction of bounds on
// ?duration becomes "?duration in [lo, hi]", a later bound overriding an
// earlier one; any other formula is kept as it is.
Node* uncontrollable_duration(PddlParser& p, Node* formula) {
    auto& f = ef(p);
    if (!f.is_and(formula)) return formula;
    Node* lower = nullptr;
    Node* upper = nullptr;
    for (Node* bound : formula->children()) {
        const bool le = f.is_le(bound);
        const bool ge = f.is_ge(bound);
        if (!le && !ge) continue;
        Node* left = bound->child(0);
        Node* right = bound->child(1);
        // The side holding ?duration is the smaller one for <=, the larger
        // one for >=.
        if (f.is_duration_anchor(left)) {
            (le ? upper : lower) = right;
        } else if (f.is_duration_anchor(right)) {
            (le ? lower : upper) = left;
        }
    }
    // An interval without one of its ends cannot be made.
    if (lower == nullptr || upper == nullptr) p.raise_error("Found a malformed duration");
    return f.make_in_assign(f.make_duration_anchor(), f.make_closed_interval(lower, upper));
}

ParameterList* add_group(ParameterList* rest, const NameList* names, const std::shared_ptr<model::TypeBase>& type) {
    // `names` is in reverse text order, and so is `rest` after this group.
    for (const std::string& name : *names) rest->push_back(std::make_shared<model::ParameterImpl>(name, type));
    return rest;
}

// A user type of this problem alone. The factory hands out one live user
// type per name, which a client or another problem may hold: giving that
// one base types here would change a type this text does not own.
std::shared_ptr<model::UserTypeImpl> new_user_type(PddlParser& p, const std::string& name) {
    return std::make_shared<model::UserTypeImpl>(p.env_, name, false);
}

void declare_fluent(PddlParser& p, const std::string& name, std::shared_ptr<model::TypeBase> type,
                    const ParameterList* parameters) {
    auto fluent = mf(p).make_fluent(name, std::move(type), {}, in_text_order(*parameters));
    p.result()->add_fluent(fluent);
}

}  // namespace

NodeList* new_node_list(PddlParser& p) { return p.arena().make<NodeList>(); }

NodeList* append_node(NodeList* rest, Node* element) {
    rest->push_back(element);
    return rest;
}

NameList* new_name_list(PddlParser& p, const std::string* name) { return p.arena().make<NameList>(1, *name); }

NameList* append_name(NameList* rest, const std::string* name) {
    rest->push_back(*name);
    return rest;
}

ParameterList* new_parameter_list(PddlParser& p) { return p.arena().make<ParameterList>(); }

TypeList* new_type_list(PddlParser& p) { return p.arena().make<TypeList>(); }

TypeList* append_either_member(PddlParser& p, TypeList* rest, const std::string* name) {
    rest->push_back(mf(p).make_unresolved_type(*name));
    return rest;
}

TypedNameList* new_typed_name_list(PddlParser& p) { return p.arena().make<TypedNameList>(); }

TypedNameList* append_typed_name(TypedNameList* rest, const std::string* name) {
    rest->push_back(TypedName{*name, nullptr});
    return rest;
}

TypedNameList* append_type_marker(PddlParser& p, TypedNameList* rest, const std::string* type_name) {
    rest->push_back(TypedName{std::string(), mf(p).make_unresolved_type(*type_name)});
    return rest;
}

ParameterList* add_parameter_group(PddlParser& p, ParameterList* rest, const NameList* names,
                                   const std::string* type_name) {
    return add_group(rest, names, mf(p).make_unresolved_type(*type_name));
}

ParameterList* add_either_parameter_group(PddlParser& p, ParameterList* rest, const NameList* names,
                                          const TypeList* members) {
    // Members from the last written to the first, as the list holds them.
    std::string text = "either";
    for (const auto& member : *members) text += " " + member->name();
    // Written as ANML, the union is a type of its own, under a name.
    const std::string& name = p.anml_name(text);
    auto problem = p.result();
    std::shared_ptr<model::UserTypeImpl> union_type;
    const auto known = problem->user_types().find(name);
    if (known != problem->user_types().end()) {
        union_type = known->second;
    } else {
        union_type = new_user_type(p, name);
        problem->add_user_type(union_type);
    }
    return add_group(rest, names, union_type);
}

Node* natural(PddlParser& p, const std::string* text) {
    return ef(p).make_rational_constant(rational(decimal_integer(*text)));
}

Node* decimal(PddlParser& p, const std::string* text) {
    return ef(p).make_rational_constant(decimal_rational(*text));
}

Node* symbol(PddlParser& p, const std::string* name) { return ef(p).make_unresolved_symbol(*name, {}); }

Node* application(PddlParser& p, const std::string* name, const NodeList* arguments) {
    return ef(p).make_unresolved_symbol(*name, in_text_order(*arguments));
}

// The n-ary operators keep the list as it is: the last operand first.
Node* conjunction(PddlParser& p, const NodeList* operands) { return ef(p).make_and(*operands); }
Node* empty_conjunction(PddlParser& p) { return ef(p).make_and(std::vector<Node*>{}); }
Node* disjunction(PddlParser& p, const NodeList* operands) { return ef(p).make_or(*operands); }
Node* sum(PddlParser& p, const NodeList* operands) { return ef(p).make_plus(*operands); }
Node* product(PddlParser& p, const NodeList* operands) { return ef(p).make_times(*operands); }

Node* at_start(PddlParser& p, Node* formula) {
    auto& f = ef(p);
    return f.make_temporal_expression(f.make_point_interval(f.make_start_anchor()), formula);
}

Node* at_end(PddlParser& p, Node* formula) {
    auto& f = ef(p);
    return f.make_temporal_expression(f.make_point_interval(f.make_end_anchor()), formula);
}

Node* over_all(PddlParser& p, Node* formula) {
    auto& f = ef(p);
    return f.make_temporal_expression(f.make_open_interval(f.make_start_anchor(), f.make_end_anchor()), formula);
}

Node* at_time(PddlParser& p, Node* time, Node* formula) {
    auto& f = ef(p);
    return f.make_temporal_expression(f.make_point_interval(time), formula);
}

void declare_types(PddlParser& p, const TypedNameList* names) {
    // From the end of the text backwards: each name takes the type of the
    // nearest marker after it.
    auto problem = p.result();
    std::shared_ptr<model::TypeBase> supertype;
    for (const TypedName& entry : *names) {
        if (entry.type) {
            if (!problem->has_user_type(entry.type->name())) {
                problem->add_user_type(new_user_type(p, entry.type->name()));
            }
            supertype = entry.type;
            continue;
        }
        const auto known = problem->user_types().find(entry.name);
        if (known != problem->user_types().end()) {
            if (supertype) known->second->add_base_type(supertype);
            continue;
        }
        auto type = new_user_type(p, entry.name);
        if (supertype) type->add_base_type(supertype);
        problem->add_user_type(type);
    }
}

void declare_objects(PddlParser& p, const TypedNameList* names) {
    auto problem = p.result();
    std::shared_ptr<model::UserTypeImpl> type;
    for (const TypedName& entry : *names) {
        if (entry.type) {
            type = entry.type;
            continue;
        }
        problem->add_instance(mf(p).make_instance(entry.name, type ? type : mf(p).make_object_type()));
    }
}

void declare_predicate(PddlParser& p, const std::string* name, const ParameterList* parameters) {
    declare_fluent(p, *name, mf(p).make_boolean_type(), parameters);
}

void declare_function(PddlParser& p, const std::string* name, const ParameterList* parameters) {
    declare_fluent(p, *name, mf(p).make_rational_type(), parameters);
}

void declare_action(PddlParser& p, const std::string* name, const ParameterList* parameters, Node* duration,
                    Node* condition, Node* effect, bool uncontrollable) {
    std::vector<Node*> expressions;
    if (uncontrollable) {
        expressions.push_back(uncontrollable_duration(p, duration));
    } else {
        split_timed_parts(p, duration, expressions);
    }
    split_timed_parts(p, condition, expressions);
    for (Node* assignment : p.condition_to_effect(effect)) expressions.push_back(assignment);
    auto action = mf(p).make_action("action_" + *name, {}, false, in_text_order(*parameters), expressions, {});
    const std::string outside = model::time_outside(*action);
    if (!outside.empty()) p.handle_error(outside);
    p.result()->add_action(action);
}

void add_init(PddlParser& p, const NodeList* entries) {
    auto& f = ef(p);
    auto problem = p.result();
    Node* start = f.make_point_interval(f.make_start_anchor());
    for (auto it = entries->rbegin(); it != entries->rend(); ++it) {
        Node* entry = *it;
        Node* interval = start;
        if (f.is_temporal_expression(entry)) {
            interval = entry->child(0);
            entry = entry->child(1);
        }
        for (Node* assignment : p.condition_to_effect(entry)) {
            problem->add_expression(f.make_temporal_expression(interval, assignment));
        }
    }
}

void add_goal(PddlParser& p, Node* goal) {
    auto& f = ef(p);
    Node* end = f.make_point_interval(f.make_end_anchor());
    std::vector<Node*> goals;
    split_conjunction(p, goal, goals);
    auto problem = p.result();
    for (Node* g : goals) problem->add_expression(f.make_temporal_expression(end, g));
}

}  // namespace velko::pddl
