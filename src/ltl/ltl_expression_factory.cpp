/*
 * Builds and reads the nodes of LTL formulas. Each operator has one payload held by the factory,
 * and a node is that payload plus its children, made by the node store `nm_`. Leaves with a value
 * take their payload from a table keyed by that value, so equal leaves share one. The tests look
 * at a node's kind, and the readers check the kind before they open the payload.
 */
#include "ltl/ltl_expression_factory.h"

#include <span>
#include <utility>

#include "core/error.h"
#include "model/types.h"

namespace velko::ltl {

LtlExpressionFactory::LtlExpressionFactory() = default;

// Members go in reverse order: shared payloads, variables and payload tables
// first, the node store last.
LtlExpressionFactory::~LtlExpressionFactory() = default;

// ---- Operators ----

Node* LtlExpressionFactory::make_list(Payload* p, const std::vector<Node*>& args) {
    // The span only borrows the vector's storage for this call. List length is not checked here,
    // so an empty or one-element list reaches the node store as it is.
    return nm_.make_node(p, std::span<Node* const>(args.data(), args.size()));
}

Node* LtlExpressionFactory::make_and(Node* a, Node* b) { return nm_.make_node(&and_, a, b); }
Node* LtlExpressionFactory::make_and(const std::vector<Node*>& args) { return make_list(&and_, args); }
Node* LtlExpressionFactory::make_or(Node* a, Node* b) { return nm_.make_node(&or_, a, b); }
Node* LtlExpressionFactory::make_or(const std::vector<Node*>& args) { return make_list(&or_, args); }
Node* LtlExpressionFactory::make_times(Node* a, Node* b) { return nm_.make_node(&times_, a, b); }
Node* LtlExpressionFactory::make_times(const std::vector<Node*>& args) { return make_list(&times_, args); }
Node* LtlExpressionFactory::make_plus(Node* a, Node* b) { return nm_.make_node(&plus_, a, b); }
Node* LtlExpressionFactory::make_plus(const std::vector<Node*>& args) { return make_list(&plus_, args); }
Node* LtlExpressionFactory::make_not(Node* a) { return nm_.make_node(&not_, a); }
Node* LtlExpressionFactory::make_imply(Node* a, Node* b) { return nm_.make_node(&imply_, a, b); }
Node* LtlExpressionFactory::make_iff(Node* a, Node* b) { return nm_.make_node(&iff_, a, b); }
Node* LtlExpressionFactory::make_equals(Node* a, Node* b) { return nm_.make_node(&equals_, a, b); }
Node* LtlExpressionFactory::make_lt(Node* a, Node* b) { return nm_.make_node(&lt_, a, b); }
Node* LtlExpressionFactory::make_le(Node* a, Node* b) { return nm_.make_node(&le_, a, b); }
Node* LtlExpressionFactory::make_gt(Node* a, Node* b) { return nm_.make_node(&gt_, a, b); }
Node* LtlExpressionFactory::make_ge(Node* a, Node* b) { return nm_.make_node(&ge_, a, b); }
Node* LtlExpressionFactory::make_div(Node* a, Node* b) { return nm_.make_node(&div_, a, b); }
Node* LtlExpressionFactory::make_minus(Node* a, Node* b) { return nm_.make_node(&minus_, a, b); }
// There is no payload for negation: the result is a product with the integer -1, also for
// constants, so 3 becomes (3 * -1) and not the constant -3.
Node* LtlExpressionFactory::make_unary_minus(Node* x) { return make_times(x, make_integer_constant(integer(-1))); }
// `next` wraps a term whose value is read in the following state, while `X` below wraps a formula,
// as in t < next(L) beside X (t >= L).
Node* LtlExpressionFactory::make_next(Node* a) { return nm_.make_node(&next_, a); }
Node* LtlExpressionFactory::make_x(Node* a) { return nm_.make_node(&x_, a); }
Node* LtlExpressionFactory::make_g(Node* a) { return nm_.make_node(&g_, a); }
Node* LtlExpressionFactory::make_f(Node* a) { return nm_.make_node(&f_, a); }
Node* LtlExpressionFactory::make_u(Node* a, Node* b) { return nm_.make_node(&u_, a, b); }

// ---- Leaves ----

Node* LtlExpressionFactory::make_boolean_constant(bool value) { return nm_.make_node(value ? &true_ : &false_); }

// Rationals and integers have separate tables and payload types, so rational 2 and integer 2 are
// different leaves.
Node* LtlExpressionFactory::make_rational_constant(const rational& value) {
    return nm_.make_node(intern_payload(rationals_, value, [&] { return std::make_unique<RationalPayload>(value); }));
}

Node* LtlExpressionFactory::make_integer_constant(const integer& value) {
    return nm_.make_node(intern_payload(integers_, value, [&] { return std::make_unique<IntegerPayload>(value); }));
}

Node* LtlExpressionFactory::make_instance_constant(const std::string& name) {
    return nm_.make_node(intern_payload(instances_, name, [&] { return std::make_unique<InstancePayload>(name); }));
}

// Variables are not interned: two calls with one name give two variables, so callers must keep
// names distinct. The factory owns them, and the returned pointer stays valid while the vector
// grows.
Variable* LtlExpressionFactory::make_variable(const std::string& name, std::shared_ptr<model::TypeBase> type) {
    variables_.push_back(std::make_unique<Variable>(name, std::move(type)));
    return variables_.back().get();
}

// Keyed by the variable's address, not its name.
Node* LtlExpressionFactory::make_variable_reference(Variable* variable) {
    return nm_.make_node(
        intern_payload(references_, variable, [&] { return std::make_unique<VariablePayload>(variable); }));
}

// ---- Tests ----

bool LtlExpressionFactory::is_constant(Node* n) const {
    // Relies on the order of the enumeration: the constant kinds must stay contiguous from TRUE to
    // INSTANCE_CONSTANT.
    const auto k = ltl_kind(n);
    return k >= static_cast<std::int32_t>(K::TRUE) && k <= static_cast<std::int32_t>(K::INSTANCE_CONSTANT);
}

// Recognises only numeric literals and does no arithmetic: the negation of 0, built as (0 * -1),
// gives false.
bool LtlExpressionFactory::is_zero(Node* n) const {
    if (is_rational_constant(n)) return payload_of<RationalPayload>(n).value() == rational(0);
    if (is_integer_constant(n)) return payload_of<IntegerPayload>(n).value() == integer(0);
    return false;
}

// ---- Readers ----

const rational& LtlExpressionFactory::get_rational_constant(Node* n) const {
    // The kind must be checked first, because payload_of is told which payload type to read. An
    // integer constant is refused, not converted.
    if (!is_rational_constant(n)) throw InvalidParameterError("A rational constant was expected");
    return payload_of<RationalPayload>(n).value();
}

const integer& LtlExpressionFactory::get_integer_constant(Node* n) const {
    if (!is_integer_constant(n)) throw InvalidParameterError("An integer constant was expected");
    return payload_of<IntegerPayload>(n).value();
}

const std::string& LtlExpressionFactory::get_instance_constant(Node* n) const {
    if (!is_instance_constant(n)) throw InvalidParameterError("An instance constant was expected");
    return payload_of<InstancePayload>(n).name();
}

Variable* LtlExpressionFactory::get_variable_from_reference(Node* n) const {
    if (!is_variable_reference(n)) throw InvalidParameterError("A variable reference was expected");
    return payload_of<VariablePayload>(n).variable();
}

bool LtlExpressionFactory::get_boolean_constant(Node* n) const {
    if (!is_boolean_constant(n)) throw InvalidParameterError("A boolean constant was expected");
    // The kind itself carries the value; after the check above, a node that is not TRUE is FALSE.
    return is(n, K::TRUE);
}

}  // namespace velko::ltl
