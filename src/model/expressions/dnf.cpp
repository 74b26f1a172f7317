/*
 * Builds the alternatives bottom-up: a conjunction multiplies the lists of its operands, a
 * disjunction joins them, and the other supported nodes become a single literal. Only walk_and and
 * walk_or read the memoized values of their children. Kinds that have no place in a condition in
 * negation normal form, such as implications, quantifiers and effects, raise InternalError when
 * visited.
 */
#include "model/expressions/dnf.h"

#include "core/error.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"

namespace velko::model {

namespace {

// The node is one literal: one alternative holding just it.
DnfFormula single_literal(Node* literal) { return DnfFormula{DnfConjunction{literal}}; }

// Being noreturn, it lets the overrides below end without returning a formula.
[[noreturn]] void not_supported() { throw InternalError("Not supported!"); }

}  // namespace

ToDNF::ToDNF(Environment& env) : ExpressionWalker<DnfFormula>(env) {}

ToDNF::~ToDNF() = default;

DnfFormula ToDNF::walk_and(Node* expression) const {
    // An empty conjunction is true: one alternative with nothing to satisfy.
    // Problems without goals reach this.
    if (expression->num_children == 0) return DnfFormula{DnfConjunction{}};

    // This is a copy, since the loop changes it while the operand's own value must stay intact in
    // the memo for other parents.
    DnfFormula result = memoized_value(expression->child(0));
    for (std::size_t i = 1; i < expression->num_children; ++i) {
        const DnfFormula& operand = memoized_value(expression->child(i));
        // A single alternative extends every alternative in place: a long
        // conjunction of literals (a planner's goal) then costs linear time,
        // not a copy of the growing alternative per conjunct.
        if (operand.size() == 1) {
            // Literals are compared by node pointer, so one that an alternative already holds is
            // absorbed and does not appear twice.
            for (DnfConjunction& r : result) r.insert(operand.front().begin(), operand.front().end());
            continue;
        }
        // General case, a cross product: with result {a},{b} and operand {c},{d} the new result is
        // {a,c},{a,d},{b,c},{b,d}. An operand with no alternatives, which is false, leaves the
        // result empty, and it stays empty for all later operands.
        DnfFormula previous;
        previous.swap(result);
        result.reserve(previous.size() * operand.size());
        for (const DnfConjunction& r : previous) {
            for (const DnfConjunction& s : operand) {
                DnfConjunction& product = result.emplace_back(r);
                product.insert(s.begin(), s.end());
            }
        }
    }
    return result;
}

// Appends the operands' alternatives in order: a or (b and c) gives {a},{b,c}. Without operands
// the formula is empty, meaning false, the counterpart of the empty conjunction in walk_and.
DnfFormula ToDNF::walk_or(Node* expression) const {
    DnfFormula result;
    for (Node* operand : expression->children()) {
        const DnfFormula& value = memoized_value(operand);
        result.insert(result.end(), value.begin(), value.end());
    }
    return result;
}

// Whatever stands below a negation, the negation is one literal.
DnfFormula ToDNF::walk_not(Node* expression) const { return single_literal(expression); }

DnfFormula ToDNF::walk_equals(Node* expression) const {
    ExpressionFactory& f = env_.get_expression_factory();
    Node* left = expression->child(0);
    Node* right = expression->child(1);
    // Equalities between a fluent and an object are kept with the fluent in
    // front, the form the planners look for.
    if (f.is_instance_reference(left) && f.is_fluent_reference(right)) {
        // The literal is then a node that need not occur in the input expression, so callers must
        // not expect to find each literal there by pointer. Other operand pairs, such as a number
        // before a fluent, keep their order.
        return single_literal(f.make_equals(right, left));
    }
    return single_literal(expression);
}

DnfFormula ToDNF::walk_imply(Node*) const { not_supported(); }
DnfFormula ToDNF::walk_iff(Node*) const { not_supported(); }
DnfFormula ToDNF::walk_assign(Node*) const { not_supported(); }
DnfFormula ToDNF::walk_increase(Node*) const { not_supported(); }
DnfFormula ToDNF::walk_decrease(Node*) const { not_supported(); }
DnfFormula ToDNF::walk_in_assign(Node*) const { not_supported(); }
DnfFormula ToDNF::walk_interval(Node*) const { not_supported(); }
DnfFormula ToDNF::walk_temporal_expression(Node*) const { not_supported(); }
DnfFormula ToDNF::walk_forall(Node*) const { not_supported(); }
DnfFormula ToDNF::walk_contains(Node*) const { not_supported(); }

// A comparison is kept whole; the values stored for its operands are not used.
DnfFormula ToDNF::walk_lt(Node* e) const { return single_literal(e); }
DnfFormula ToDNF::walk_le(Node* e) const { return single_literal(e); }
DnfFormula ToDNF::walk_gt(Node* e) const { return single_literal(e); }
DnfFormula ToDNF::walk_ge(Node* e) const { return single_literal(e); }
// Arithmetic and set terms are not conditions, but they are visited as operands and so need some
// value.
DnfFormula ToDNF::walk_times(Node* e) const { return single_literal(e); }
DnfFormula ToDNF::walk_plus(Node* e) const { return single_literal(e); }
DnfFormula ToDNF::walk_div(Node* e) const { return single_literal(e); }
DnfFormula ToDNF::walk_minus(Node* e) const { return single_literal(e); }
DnfFormula ToDNF::walk_sqrt(Node* e) const { return single_literal(e); }
DnfFormula ToDNF::walk_in(Node* e) const { return single_literal(e); }
DnfFormula ToDNF::walk_subset(Node* e) const { return single_literal(e); }
DnfFormula ToDNF::walk_union(Node* e) const { return single_literal(e); }
DnfFormula ToDNF::walk_intersection(Node* e) const { return single_literal(e); }
DnfFormula ToDNF::walk_difference(Node* e) const { return single_literal(e); }
DnfFormula ToDNF::walk_start(Node* e) const { return single_literal(e); }
DnfFormula ToDNF::walk_end(Node* e) const { return single_literal(e); }
DnfFormula ToDNF::walk_duration(Node* e) const { return single_literal(e); }
DnfFormula ToDNF::walk_time(Node* e) const { return single_literal(e); }
// The constants are not simplified: true gives one alternative holding the TRUE node, not an empty
// alternative, and false gives one alternative holding the FALSE node, not an empty formula.
DnfFormula ToDNF::walk_true(Node* e) const { return single_literal(e); }
DnfFormula ToDNF::walk_false(Node* e) const { return single_literal(e); }
DnfFormula ToDNF::walk_rational_constant(Node* e) const { return single_literal(e); }
DnfFormula ToDNF::walk_set_constant(Node* e) const { return single_literal(e); }
DnfFormula ToDNF::walk_integer_constant(Node* e) const { return single_literal(e); }
DnfFormula ToDNF::walk_dot(Node* e) const { return single_literal(e); }
DnfFormula ToDNF::walk_unresolved_symbol(Node* e) const { return single_literal(e); }
DnfFormula ToDNF::walk_fluent_reference(Node* e) const { return single_literal(e); }
DnfFormula ToDNF::walk_constant_reference(Node* e) const { return single_literal(e); }
DnfFormula ToDNF::walk_parameter_reference(Node* e) const { return single_literal(e); }
DnfFormula ToDNF::walk_instance_reference(Node* e) const { return single_literal(e); }
DnfFormula ToDNF::walk_label_reference(Node* e) const { return single_literal(e); }
DnfFormula ToDNF::walk_action_status_is(Node* e) const { return single_literal(e); }

}  // namespace velko::model
