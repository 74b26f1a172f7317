/*
 * Builds expression nodes in two steps: a payload that fixes the node's kind and data is chosen
 * first, then the node store nm_ combines it with the children. Kinds without data use one payload
 * member of the factory for all their nodes, while names, numbers and model objects get theirs
 * from a table keyed by that data. The readers go the opposite way: they check the kind and then
 * take the data out of the payload, so the check has to come before payload_of. Model objects are
 * keyed by weak pointers, with their names stored as text beside them.
 */
#include "model/expressions/expression_factory.h"

#include <string>

#include "core/error.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/expressions/printer.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/names.h"
#include "model/parameter.h"

namespace velko::model {

namespace {

// The name a reference to a dead object is reported under: the name after
// its scope path, as the interfaces show it.
// Empty for no object.
template <typename Object>
std::string scoped_name(const std::shared_ptr<Object>& object) {
    // Reached for an action status without an instance, which passes a null pointer.
    if (!object) return {};
    std::string name;
    // Decided at compile time, so the template also accepts object types that have no path(). A
    // path of A and B with the name x gives "A.B.x".
    if constexpr (requires { object->path(); }) {
        for (const std::string& type : object->path()) name += type + ".";
    }
    return name + object->name();
}

}  // namespace

ExpressionFactory::ExpressionFactory(Environment& env) : EnvObject(env) {}

// Members go in reverse order: payload tables and shared payloads first,
// the node store last.
ExpressionFactory::~ExpressionFactory() = default;

// ---- Fixed children ----

Node* ExpressionFactory::make_and(Node* a, Node* b) { return nm_.make_node(&and_, a, b); }
// The payload's address goes to the store, so these payloads must stay where they are for as long
// as the nodes are used. Operands are passed on in the given order, with no simplification here.
Node* ExpressionFactory::make_or(Node* a, Node* b) { return nm_.make_node(&or_, a, b); }
Node* ExpressionFactory::make_not(Node* a) { return nm_.make_node(&not_, a); }
Node* ExpressionFactory::make_imply(Node* a, Node* b) { return nm_.make_node(&imply_, a, b); }
Node* ExpressionFactory::make_iff(Node* a, Node* b) { return nm_.make_node(&iff_, a, b); }
Node* ExpressionFactory::make_equals(Node* a, Node* b) { return nm_.make_node(&equals_, a, b); }
Node* ExpressionFactory::make_lt(Node* a, Node* b) { return nm_.make_node(&lt_, a, b); }
Node* ExpressionFactory::make_le(Node* a, Node* b) { return nm_.make_node(&le_, a, b); }
Node* ExpressionFactory::make_gt(Node* a, Node* b) { return nm_.make_node(&gt_, a, b); }
Node* ExpressionFactory::make_ge(Node* a, Node* b) { return nm_.make_node(&ge_, a, b); }
Node* ExpressionFactory::make_times(Node* a, Node* b) { return nm_.make_node(&times_, a, b); }
Node* ExpressionFactory::make_plus(Node* a, Node* b) { return nm_.make_node(&plus_, a, b); }
Node* ExpressionFactory::make_div(Node* a, Node* b) { return nm_.make_node(&div_, a, b); }
Node* ExpressionFactory::make_minus(Node* a, Node* b) { return nm_.make_node(&minus_, a, b); }
Node* ExpressionFactory::make_sqrt(Node* a, Node* b) { return nm_.make_node(&sqrt_, a, b); }
Node* ExpressionFactory::make_assign(Node* t, Node* v) { return nm_.make_node(&assign_, t, v); }
Node* ExpressionFactory::make_increase(Node* t, Node* v) { return nm_.make_node(&increase_, t, v); }
Node* ExpressionFactory::make_decrease(Node* t, Node* v) { return nm_.make_node(&decrease_, t, v); }
Node* ExpressionFactory::make_in(Node* a, Node* b) { return nm_.make_node(&in_, a, b); }
Node* ExpressionFactory::make_subset(Node* a, Node* b) { return nm_.make_node(&subset_, a, b); }
Node* ExpressionFactory::make_union(Node* a, Node* b) { return nm_.make_node(&union_, a, b); }
Node* ExpressionFactory::make_intersection(Node* a, Node* b) { return nm_.make_node(&intersection_, a, b); }
Node* ExpressionFactory::make_difference(Node* a, Node* b) { return nm_.make_node(&difference_, a, b); }
Node* ExpressionFactory::make_open_interval(Node* l, Node* u) { return nm_.make_node(&open_interval_, l, u); }
Node* ExpressionFactory::make_closed_interval(Node* l, Node* u) { return nm_.make_node(&closed_interval_, l, u); }
Node* ExpressionFactory::make_left_open_interval(Node* l, Node* u) {
    return nm_.make_node(&left_open_interval_, l, u);
}
Node* ExpressionFactory::make_right_open_interval(Node* l, Node* u) {
    return nm_.make_node(&right_open_interval_, l, u);
}
// The flags say which ends are closed, while the half-open kinds are named after the open end:
// left_closed true with right_closed false gives the right-open interval, which includes l but not
// u.
Node* ExpressionFactory::make_interval(Node* l, Node* u, bool left_closed, bool right_closed) {
    if (left_closed) return right_closed ? make_closed_interval(l, u) : make_right_open_interval(l, u);
    return right_closed ? make_left_open_interval(l, u) : make_open_interval(l, u);
}
// A point has the closed-interval payload but one child instead of two. Code that reads the upper
// end of a closed interval must look at the number of children first.
Node* ExpressionFactory::make_point_interval(Node* t) { return nm_.make_node(&closed_interval_, t); }
Node* ExpressionFactory::make_temporal_expression(Node* interval, Node* expression) {
    return nm_.make_node(&temporal_expression_, interval, expression);
}
// The scope is child 0 and the member child 1.
Node* ExpressionFactory::make_scoping(Node* scope, Node* member) { return nm_.make_node(&dot_, scope, member); }
Node* ExpressionFactory::make_start_anchor() { return nm_.make_node(&start_); }
Node* ExpressionFactory::make_end_anchor() { return nm_.make_node(&end_); }
Node* ExpressionFactory::make_duration_anchor() { return nm_.make_node(&duration_); }
Node* ExpressionFactory::make_time_anchor() { return nm_.make_node(&time_); }
// The truth value lies in the choice of payload, and so in the node's kind; there is no separate
// data to read.
Node* ExpressionFactory::make_boolean_constant(bool value) { return nm_.make_node(value ? &true_ : &false_); }

// ---- Lists of children ----

Node* ExpressionFactory::make_list(Payload* p, const std::vector<Node*>& args) {
    // The span only borrows the vector's storage for this call. An empty list is passed on as a
    // node without children.
    return nm_.make_node(p, std::span<Node* const>(args.data(), args.size()));
}

// Uses the same payload as the two-operand form. A list of one is not reduced to its element: it
// asks for an AND with a single child, and an empty list for an AND with none.
Node* ExpressionFactory::make_and(const std::vector<Node*>& args) { return make_list(&and_, args); }
Node* ExpressionFactory::make_or(const std::vector<Node*>& args) { return make_list(&or_, args); }
Node* ExpressionFactory::make_times(const std::vector<Node*>& args) { return make_list(&times_, args); }
Node* ExpressionFactory::make_plus(const std::vector<Node*>& args) { return make_list(&plus_, args); }
// Elements are passed on as given; this method neither sorts them nor drops duplicates.
Node* ExpressionFactory::make_set_constant(const std::vector<Node*>& args) { return make_list(&set_constant_, args); }

Node* ExpressionFactory::make_unresolved_symbol(const std::string& name, const std::vector<Node*>& args) {
    // Keyed by the name alone, since the arguments are children: f(a) and f(b) use the same
    // payload and differ in their nodes.
    auto* p = intern_payload(names_, name, [&] {
        return std::make_unique<IdentifierPayload>(ExpressionOperatorKind::UNRESOLVED_SYMBOL, name);
    });
    return make_list(p, args);
}

Node* ExpressionFactory::make_fluent_reference(std::shared_ptr<FluentImpl> fluent, const std::vector<Node*>& args) {
    // A weak key identifies the fluent without keeping it alive. The scoped name is taken while
    // the fluent is still at hand, because it could not be read once the object is gone.
    const std::weak_ptr<FluentImpl> key(fluent);
    auto* p = intern_payload(fluents_, key,
                             [&] { return std::make_unique<FluentPayload>(key, scoped_name(fluent)); });
    return make_list(p, args);
}

Node* ExpressionFactory::make_constant_reference(std::shared_ptr<ConstantImpl> constant,
                                                 const std::vector<Node*>& args) {
    const std::weak_ptr<ConstantImpl> key(constant);
    auto* p = intern_payload(constants_, key,
                             [&] { return std::make_unique<ConstantPayload>(key, scoped_name(constant)); });
    return make_list(p, args);
}

Node* ExpressionFactory::make_forall(const std::vector<std::shared_ptr<ParameterImpl>>& params,
                                     const std::vector<Node*>& body) {
    // The parameters go into the payload and only the body becomes children, so a walk over the
    // children does not meet the parameter list.
    auto* p = intern_payload(foralls_, params, [&] { return std::make_unique<ForallPayload>(params); });
    return make_list(p, body);
}

// ---- Data leaves and special nodes ----

Node* ExpressionFactory::make_integer_constant(const integer& value) {
    // The number is the table key, so equal values lead to the same payload.
    auto* p = intern_payload(integers_, value, [&] { return std::make_unique<IntegerPayload>(value); });
    return nm_.make_node(p);
}

// The value's kind is kept even when it is whole: 4/2 becomes a rational constant, which
// get_integer_constant refuses.
Node* ExpressionFactory::make_rational_constant(const rational& value) {
    auto* p = intern_payload(rationals_, value, [&] { return std::make_unique<RationalPayload>(value); });
    return nm_.make_node(p);
}

// There is no node kind for negation. The factor -1 comes second, and constants are not folded:
// negating 5 gives the product of 5 and -1, not the constant -5.
Node* ExpressionFactory::make_unary_minus(Node* x) { return make_times(x, make_integer_constant(-1)); }

Node* ExpressionFactory::make_in_assign(Node* a, Node* b) {
    // Both operands must fit: the duration anchor on the left and a closed interval on the right.
    // Checking here keeps any other shape from becoming an IN_ASSIGN node through this method.
    if (!is_duration_anchor(a) || !is_closed_interval(b)) {
        InternalError e("Found an :in assign having non-compatible operands: ");
        e.stream() << print_expression{b};
        throw e;
    }
    return nm_.make_node(&in_assign_, a, b);
}

Node* ExpressionFactory::make_contains(Node* window, Node* duration, const std::string& label) {
    // The empty label is no label; any other is printed as a name.
    if (!label.empty()) checked_name(label, "label");
    // Contains labels have a table of their own because the payload also records the kind. The
    // same text used as a symbol or as a label reference needs a different payload.
    auto* p = intern_payload(contains_labels_, label, [&] {
        return std::make_unique<IdentifierPayload>(ExpressionOperatorKind::CONTAINS, label);
    });
    // A missing duration is left out and not stored as a null child, so the number of children, 1
    // or 2, tells whether there is one.
    return duration == nullptr ? nm_.make_node(p, window) : nm_.make_node(p, window, duration);
}

Node* ExpressionFactory::make_parameter_reference(std::shared_ptr<ParameterImpl> parameter) {
    const std::weak_ptr<ParameterImpl> key(parameter);
    // Same scheme as for fluents, but a parameter takes no arguments, so the node is a leaf.
    auto* p = intern_payload(parameters_, key,
                             [&] { return std::make_unique<ParameterPayload>(key, scoped_name(parameter)); });
    return nm_.make_node(p);
}

Node* ExpressionFactory::make_instance_reference(std::shared_ptr<InstanceImpl> instance) {
    const std::weak_ptr<InstanceImpl> key(instance);
    auto* p = intern_payload(instances_, key,
                             [&] { return std::make_unique<InstancePayload>(key, scoped_name(instance)); });
    return nm_.make_node(p);
}

Node* ExpressionFactory::make_label_reference(const std::string& name) {
    // Runs before the table is touched, so a name it rejects by throwing leaves no payload behind.
    checked_name(name, "label");
    auto* p = intern_payload(labels_, name, [&] {
        return std::make_unique<IdentifierPayload>(ExpressionOperatorKind::LABEL_REFERENCE, name);
    });
    return nm_.make_node(p);
}

Node* ExpressionFactory::make_action_status_is(std::shared_ptr<InstanceImpl> instance,
                                               std::shared_ptr<ActionImpl> action, const std::string& status) {
    // Recorded separately because an empty weak pointer and one whose object has died look alike
    // when locked. The flag keeps "no instance was given" apart from "the instance is gone".
    const bool has_instance = instance != nullptr;
    // All three parts identify the payload: the same action with another status, or on another
    // instance, gets its own.
    ActionStatusIsKey key(std::weak_ptr<InstanceImpl>(instance), std::weak_ptr<ActionImpl>(action), status);
    auto* p = intern_payload(action_statuses_, key, [&] {
        return std::make_unique<ActionStatusIsPayload>(std::get<0>(key), std::get<1>(key), status, has_instance,
                                                       scoped_name(instance),
                                                       scoped_name(action));
    });
    return nm_.make_node(p);
}

Node* ExpressionFactory::make_action_status_is(std::shared_ptr<ActionImpl> action, const std::string& status) {
    // The null instance is what marks the action as having none; the other overload turns it into
    // the flag.
    return make_action_status_is(nullptr, std::move(action), status);
}

// ---- Tests ----

bool ExpressionFactory::is_zero(Node* n) const {
    // Built once: comparing against a fresh number would allocate on every call.
    static const integer zero_integer(0);
    static const rational zero_rational(0);
    // Only a literal constant can count as zero, in either number kind. Nothing is evaluated, so a
    // product with a zero factor gives false.
    switch (kind(n)) {
        case ExpressionOperatorKind::INTEGER_CONSTANT:
            return payload_of<IntegerPayload>(n).value() == zero_integer;
        case ExpressionOperatorKind::RATIONAL_CONSTANT:
            return payload_of<RationalPayload>(n).value() == zero_rational;
        default:
            return false;
    }
}

// ---- Readers ----

namespace {

// Serves the readers whose message is fixed text; get_rational_constant builds its own error so
// that it can print the expression.
[[noreturn]] void wrong_kind(const char* message) { throw InvalidParameterError(message); }

}  // namespace

// Returns a reference into the payload, so the number is not copied and the caller must not use it
// after the factory is gone.
const integer& ExpressionFactory::get_integer_constant(Node* n) const {
    if (!is_integer_constant(n)) wrong_kind("An integer constant was expected");
    return payload_of<IntegerPayload>(n).value();
}

const rational& ExpressionFactory::get_rational_constant(Node* n) const {
    // An integer constant is refused too, not converted: for a node holding the integer 2 this
    // raises the error. Callers that accept both kinds must test the kind first.
    if (!is_rational_constant(n)) {
        InvalidParameterError e("A rational constant was expected, got ");
        e.stream() << print_expression{n};
        throw e;
    }
    return payload_of<RationalPayload>(n).value();
}

bool ExpressionFactory::get_boolean_constant(Node* n) const {
    if (!is_boolean_constant(n)) wrong_kind("A boolean constant was expected");
    // The check above leaves two kinds, so anything other than TRUE is false.
    return kind(n) == ExpressionOperatorKind::TRUE;
}

std::shared_ptr<FluentImpl> ExpressionFactory::get_fluent_from_reference(Node* n) const {
    if (!is_fluent_reference(n)) wrong_kind("A fluent reference was expected");
    // The result is a shared pointer, so the caller keeps the fluent alive while holding it, which
    // the payload's weak key does not do.
    return payload_of<FluentPayload>(n).fluent();
}

std::shared_ptr<ConstantImpl> ExpressionFactory::get_constant_from_reference(Node* n) const {
    if (!is_constant_reference(n)) wrong_kind("A constant reference was expected");
    return payload_of<ConstantPayload>(n).constant();
}

std::shared_ptr<ParameterImpl> ExpressionFactory::get_parameter_from_reference(Node* n) const {
    if (!is_parameter_reference(n)) wrong_kind("A parameter reference was expected");
    return payload_of<ParameterPayload>(n).parameter();
}

std::shared_ptr<InstanceImpl> ExpressionFactory::get_instance_from_reference(Node* n) const {
    if (!is_instance_reference(n)) wrong_kind("An instance reference was expected");
    return payload_of<InstancePayload>(n).instance();
}

std::string ExpressionFactory::get_name_from_unresolved_symbol(Node* n) const {
    // Symbols, label references and contains nodes all store their text in an IdentifierPayload.
    // Only this kind check keeps a label from being read as a symbol name.
    if (!is_unresolved_symbol(n)) wrong_kind("An unresolved symbol was expected");
    return payload_of<IdentifierPayload>(n).name();
}

const std::string& ExpressionFactory::get_name_from_label_reference(Node* n) const {
    if (!is_label_reference(n)) wrong_kind("A label reference node was expected");
    return payload_of<IdentifierPayload>(n).name();
}

// The result is empty for a node made without a label, so callers must handle that before treating
// it as a name.
const std::string& ExpressionFactory::get_label_from_contains(Node* n) const {
    if (!is_contains(n)) wrong_kind("A contains node was expected");
    return payload_of<IdentifierPayload>(n).name();
}

// The vector belongs to the payload, which every node over the same parameter list may share.
const std::vector<std::shared_ptr<ParameterImpl>>& ExpressionFactory::get_parameters_from_forall(Node* n) const {
    if (!is_forall(n)) wrong_kind("A 'forall' node was expected");
    return payload_of<ForallPayload>(n).parameters();
}

// Nodes from both make_action_status_is overloads pass this check, including those made without an
// instance.
std::shared_ptr<InstanceImpl> ExpressionFactory::get_instance_from_action_status_is(Node* n) const {
    if (!is_action_status_is(n)) wrong_kind("An 'action status is' node was expected");
    return payload_of<ActionStatusIsPayload>(n).instance();
}

std::shared_ptr<ActionImpl> ExpressionFactory::get_action_from_action_status_is(Node* n) const {
    if (!is_action_status_is(n)) wrong_kind("An 'action status is' node was expected");
    return payload_of<ActionStatusIsPayload>(n).action();
}

const std::string& ExpressionFactory::get_status_from_action_status_is(Node* n) const {
    if (!is_action_status_is(n)) wrong_kind("An 'action status is' node was expected");
    return payload_of<ActionStatusIsPayload>(n).status();
}

}  // namespace velko::model
