/*
 * Assigns types to model expressions bottom-up: a rule reads its operands' types with
 * memoized_value, then refuses the node or returns a type for its parent to read. Kinds with like
 * rules share a helper, and compatible_operands decides for equalities, assignments, arguments and
 * sets whether one type fits another. It may also add a warning to the environment's list, so a
 * check that succeeds can still leave something behind. Constants get single-value ranges, from
 * which arithmetic derives the bounds that compatible_operands compares. require_statement drives
 * a checker from outside and descends where a void result hides the types beneath it.
 */
#include "model/expressions/type_checker.h"

#include "core/error.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/printer.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/user_type.h"

namespace velko::model {

namespace {

using TypePtr = std::shared_ptr<TypeBase>;

bool is_numeric(const TypeBase& t) { return t.is_integer() || t.is_rational(); }

// Every refusal names the whole checked node, not the offending operand.
[[noreturn]] void refuse(const char* head, const char* tail, Node* n) {
    // The error text is head, tail and the printed node in that order, so callers split their
    // message between the first two and end the tail with a separator.
    TypeCheckingError e(head);
    e.stream() << tail << print_expression{n};
    throw e;
}

// The cast is unchecked: callers must have seen is_set() return true first, which is why the set
// rules test it on the left of their || chains.
const TypePtr& element_type(const TypeBase& set) { return static_cast<const SetTypeBase&>(set).type(); }

// Whether a value of type `element` may be a member of a set of `declared`
// elements: bounds play no part, only the type or its numeric family.
bool element_accepted(const TypePtr& declared, const TypePtr& element) {
    // A void declared type is that of the empty set constant, so membership in {} is well typed
    // for an element of any type. The families do not mix: an integer is refused as a member of a
    // set of rationals, and the reverse.
    return declared.get() == element.get() || declared->is_void() ||
           (declared->is_integer() && element->is_integer()) || (declared->is_rational() && element->is_rational());
}

}  // namespace

ExpressionTypeChecker::ExpressionTypeChecker(Environment& env)
    : ExpressionWalker<TypePtr>(env),
      model_factory_(env.get_model_factory().get()),
      interval_type_(std::make_shared<IntervalType>()),
      void_type_(std::make_shared<VoidType>()) {}

ExpressionTypeChecker::~ExpressionTypeChecker() = default;

// The order of the operands matters when equality is false: first is the target and second the
// value put into it. Identical types pass at once, sets are judged by their elements' family,
// numbers by family and then range, and any other pair is refused, so two different user types do
// not fit.
bool ExpressionTypeChecker::compatible_operands(TypePtr first, TypePtr second, bool equality) const {
    if (first.get() == second.get()) {
        return true;
    }
    // Element bounds are ignored here and no warning is recorded. A void element type on either
    // side fits any set, which lets {} be assigned to or compared with a set of any elements.
    // Other non-numeric element types pass only through the identity test above.
    if (first->is_set() && second->is_set()) {
        const TypePtr& a = element_type(*first);
        const TypePtr& b = element_type(*second);
        return a->is_void() || b->is_void() || (a->is_integer() && b->is_integer()) ||
               (a->is_rational() && b->is_rational());
    }
    // An integer fits a rational target, but a rational fits an integer only in an equality: with
    // an integer x, x := 1/2 is refused here, while x == 1/2 goes on to the range test.
    const bool numeric_pair = (first->is_integer() && second->is_integer()) ||
                              (first->is_rational() && (second->is_rational() || second->is_integer())) ||
                              (equality && first->is_integer() && second->is_rational());
    if (!numeric_pair) {
        return false;
    }

    const auto [l1, u1] = numeric_range(*first);
    const auto [l2, u2] = numeric_range(*second);
    // Closed ranges; an infinity never makes them disjoint.
    if (!(l2 < l1) && !(u1 < u2)) {
        return true;
    }
    const bool disjoint = u1 < l2 || u2 < l1;
    // No value of the second type could be stored: a target of [0, 10] and the constant 11, typed
    // [11, 11], give 10 < 11.
    if (disjoint && !equality) {
        return false;
    }
    // An equality of disjoint ranges is well typed but cannot hold, so it only warns. An
    // assignment warns on partial overlap, such as [5, 20] into [0, 10], since some values would
    // fit and others not. An equality of partly overlapping ranges passes silently.
    if (disjoint || !equality) {
        std::string text = equality ? "Equality operands bounds not compatible: "
                                    : "Assignment operands bounds not compatible: ";
        text += first->reference_name();
        text += " and ";
        text += second->reference_name();
        env_.get_warning_manager().warn(text);
    }
    return true;
}

// ---- Boolean connectives and comparisons ----

TypePtr ExpressionTypeChecker::all_boolean(Node* n, const char* head) const {
    // Each operand is checked, so the same helper serves the unary not and connectives with many
    // operands.
    for (Node* c : n->children()) {
        if (!memoized_value(c)->is_boolean()) {
            refuse(head, "non-boolean operand: ", n);
        }
    }
    return model_factory_->make_boolean_type();
}

TypePtr ExpressionTypeChecker::walk_and(Node* n) const { return all_boolean(n, "Found an and having a "); }
TypePtr ExpressionTypeChecker::walk_or(Node* n) const { return all_boolean(n, "Found an or having a "); }
TypePtr ExpressionTypeChecker::walk_not(Node* n) const { return all_boolean(n, "Found a not having a "); }
TypePtr ExpressionTypeChecker::walk_imply(Node* n) const { return all_boolean(n, "Found an imply having a "); }
TypePtr ExpressionTypeChecker::walk_iff(Node* n) const { return all_boolean(n, "Found an iff having a "); }

// Mixed integer and rational operands are accepted in either order, and ranges that cannot meet
// lead to a warning instead of a refusal.
TypePtr ExpressionTypeChecker::walk_equals(Node* n) const {
    if (!compatible_operands(memoized_value(n->child(0)), memoized_value(n->child(1)), true)) {
        refuse("Found an equality having ", "non-compatible operands: ", n);
    }
    return model_factory_->make_boolean_type();
}

// Unlike equality, an ordering looks only at whether both sides are numeric: 3 < 2 is typed
// boolean without a warning.
TypePtr ExpressionTypeChecker::comparison(Node* n, const char* head) const {
    if (!is_numeric(*memoized_value(n->child(0))) || !is_numeric(*memoized_value(n->child(1)))) {
        refuse(head, "non-numeric operand: ", n);
    }
    return model_factory_->make_boolean_type();
}

TypePtr ExpressionTypeChecker::walk_lt(Node* n) const { return comparison(n, "Found a '<' having a "); }
TypePtr ExpressionTypeChecker::walk_le(Node* n) const { return comparison(n, "Found a '<=' having a "); }
TypePtr ExpressionTypeChecker::walk_gt(Node* n) const { return comparison(n, "Found a '>' having a "); }
TypePtr ExpressionTypeChecker::walk_ge(Node* n) const { return comparison(n, "Found a '>=' having a "); }

// ---- Arithmetic: bounds follow the operands' bounds ----

TypePtr ExpressionTypeChecker::arithmetic(Node* n, ArithmeticRange::Operation operation, const char* head) const {
    ArithmeticRange range(operation);
    bool all_integer = true;
    for (Node* c : n->children()) {
        const TypePtr& t = memoized_value(c);
        if (!is_numeric(*t)) {
            refuse(head, "non-numeric operand: ", n);
        }
        // A single rational operand is enough to clear the flag for the whole node.
        all_integer = all_integer && t->is_integer();
        const auto [lower, upper] = numeric_range(*t);
        range.combine(lower, upper);
    }
    return make_numeric_type(*model_factory_, range.bounds(), all_integer);
}

TypePtr ExpressionTypeChecker::walk_times(Node* n) const {
    return arithmetic(n, ArithmeticRange::Operation::TIMES, "Found a multiplication having a ");
}
TypePtr ExpressionTypeChecker::walk_plus(Node* n) const {
    return arithmetic(n, ArithmeticRange::Operation::PLUS, "Found a sum having a ");
}
TypePtr ExpressionTypeChecker::walk_div(Node* n) const {
    return arithmetic(n, ArithmeticRange::Operation::DIV, "Found a division having a ");
}
TypePtr ExpressionTypeChecker::walk_minus(Node* n) const {
    return arithmetic(n, ArithmeticRange::Operation::MINUS, "Found a subtraction having a ");
}

TypePtr ExpressionTypeChecker::walk_sqrt(Node* n) const {
    if (!is_numeric(*memoized_value(n->child(0)))) {
        refuse("Found a sqrt expression having ", "a non-numeric first operand: ", n);
    }
    const ExpressionFactory& ef = env_.get_expression_factory();
    Node* precision = n->child(1);
    // The precision must be an integer constant node; an expression that merely has an integer
    // type is refused. The kind test comes first because the value can be read only from such a
    // constant.
    if (!ef.is_integer_constant(precision) || ef.get_integer_constant(precision) < integer(0)) {
        refuse("Found a sqrt expression having ", "a non-positive integer second operand: ", n);
    }
    return model_factory_->make_rational_type(rational(0), true);
}

// ---- Sets ----

TypePtr ExpressionTypeChecker::walk_in(Node* n) const {
    // Uses element_accepted instead of compatible_operands, so testing 7 for membership in a set
    // of integers from 0 to 5 is accepted without a warning.
    const TypePtr& element = memoized_value(n->child(0));
    const TypePtr& set = memoized_value(n->child(1));
    if (!set->is_set() || !element_accepted(element_type(*set), element)) {
        refuse("Found an expression having ", "non-compatible operands: ", n);
    }
    return model_factory_->make_boolean_type();
}

// With both operands known to be sets, compatible_operands returns before its numeric part, so no
// bounds warning can come from here.
TypePtr ExpressionTypeChecker::set_operation(Node* n) const {
    const TypePtr& a = memoized_value(n->child(0));
    const TypePtr& b = memoized_value(n->child(1));
    if (!a->is_set() || !b->is_set() || !compatible_operands(a, b, false)) {
        refuse("Found an expression having ", "non-compatible operands: ", n);
    }
    return model_factory_->make_boolean_type();
}

TypePtr ExpressionTypeChecker::set_combination(Node* n) const {
    const TypePtr& a = memoized_value(n->child(0));
    const TypePtr& b = memoized_value(n->child(1));
    if (!a->is_set() || !b->is_set() || !compatible_operands(a, b, false)) {
        refuse("Found an expression having ", "non-compatible operands: ", n);
    }
    // The empty set constant carries no useful element type, so the other operand decides: {}
    // united with {1} has the type of {1}. If both are empty, the result is again a set of void.
    return element_type(*a)->is_void() ? b : a;
}

TypePtr ExpressionTypeChecker::walk_subset(Node* n) const { return set_operation(n); }
TypePtr ExpressionTypeChecker::walk_union(Node* n) const { return set_combination(n); }
TypePtr ExpressionTypeChecker::walk_intersection(Node* n) const { return set_combination(n); }
TypePtr ExpressionTypeChecker::walk_difference(Node* n) const { return set_combination(n); }

TypePtr ExpressionTypeChecker::walk_set_constant(Node* n) const {
    ModelFactory& mf = *model_factory_;
    // There is no element to take a type from, so void stands in for it; the set rules and
    // compatible_operands accept it against any element type.
    if (n->num_children == 0) {
        return mf.make_set_type(void_type_);
    }
    const TypePtr& first = memoized_value(n->child(0));

    // Elements of one numeric family: the element type is the hull of their
    // bounds. Comparing them with the first element instead would refuse
    // {1, 2}, whose constant types have disjoint single-value ranges.
    if (is_numeric(*first)) {
        bool one_family = true;
        // These are working copies that grow into the hull. For {1, 5, 3} they start at [1, 1],
        // become [1, 5] at the second element and stay there at the third.
        auto [lower, upper] = numeric_range(*first);
        bool widened = false;
        for (Node* c : n->children().subspan(1)) {
            const TypePtr& t = memoized_value(c);
            // A mix of integers and rationals has no common hull here; the partial result is
            // dropped and the pairwise check below decides.
            if (t->kind() != first->kind()) {
                one_family = false;
                break;
            }
            const auto [l, u] = numeric_range(*t);
            if (l < lower) {
                lower = l;
                widened = true;
            }
            if (upper < u) {
                upper = u;
                widened = true;
            }
        }
        if (one_family) {
            // The first element's range already covers the others, so its own type is reused, as
            // for a set constant with a single element.
            if (!widened) {
                return mf.make_set_type(first);
            }
            ArithmeticRange::Bounds hull;
            // A bound left unset means unbounded on that side, so an infinite one must not have
            // its value copied.
            if (!lower.infinite) hull.lower = lower.value;
            if (!upper.infinite) hull.upper = upper.value;
            return mf.make_set_type(make_numeric_type(mf, hull, first->is_integer()));
        }
    }

    // Reached by non-numeric elements and by mixed families. Each later element must fit the first
    // as if assigned to it, so {1, 1/2} is refused because a rational does not fit an integer.
    for (Node* c : n->children().subspan(1)) {
        if (!compatible_operands(first, memoized_value(c), false)) {
            refuse("Found an expression having ", "non-compatible operands: ", n);
        }
    }
    return mf.make_set_type(first);
}

// ---- Statements ----

TypePtr ExpressionTypeChecker::assignment(Node* n, const char* head) const {
    if (!compatible_operands(memoized_value(n->child(0)), memoized_value(n->child(1)), false)) {
        refuse(head, "non-compatible operands: ", n);
    }
    return void_type_;
}

TypePtr ExpressionTypeChecker::walk_assign(Node* n) const { return assignment(n, "Found an assign having "); }
TypePtr ExpressionTypeChecker::walk_increase(Node* n) const { return assignment(n, "Found an increase having "); }
TypePtr ExpressionTypeChecker::walk_decrease(Node* n) const { return assignment(n, "Found an decrease having "); }

// The target must be rational; an integer one is refused. Only the kinds are tested, with no
// comparison of the target's range and the interval's bounds.
TypePtr ExpressionTypeChecker::walk_in_assign(Node* n) const {
    if (!memoized_value(n->child(0))->is_rational() || !memoized_value(n->child(1))->is_interval()) {
        refuse("Found an :in assign having ", "non-compatible operands: ", n);
    }
    return void_type_;
}

// The body's types are not looked at here, so a forall over ill-suited statements is still void;
// require_statement descends into the body to find them.
TypePtr ExpressionTypeChecker::walk_forall(Node*) const { return void_type_; }

// ---- Time ----

TypePtr ExpressionTypeChecker::walk_interval(Node* n) const {
    for (Node* c : n->children()) {
        if (!is_numeric(*memoized_value(c))) {
            refuse("Found an interval having a ", "non-numeric bound: ", n);
        }
    }
    return interval_type_;
}

// The body's type is passed on unchanged, so a timed condition stays boolean, a timed effect stays
// void, and the parent can still tell them apart.
TypePtr ExpressionTypeChecker::walk_temporal_expression(Node* n) const {
    if (!memoized_value(n->child(0))->is_interval()) {
        refuse("Found a temporal expression having ", "a non-interval as first operand: ", n);
    }
    const TypePtr& body = memoized_value(n->child(1));
    if (!body->is_boolean() && !body->is_void()) {
        refuse("Found a temporal expression having ", "a non-boolean and non-void as second operand: ", n);
    }
    return body;
}

TypePtr ExpressionTypeChecker::walk_contains(Node* n) const {
    if (!memoized_value(n->child(0))->is_interval()) {
        refuse("Found a containment expression having ", "a non-interval as first operand: ", n);
    }
    // The second operand is optional, so the count must be tested before child(1) is read.
    if (n->num_children > 1 && !is_numeric(*memoized_value(n->child(1)))) {
        refuse("Found a containment expression having ", "a non-numeric as second operand: ", n);
    }
    return interval_type_;
}

// These time rules ignore their node and return a rational type without bounds, so later range
// tests have no limit to work with on their side.
TypePtr ExpressionTypeChecker::walk_start(Node*) const { return model_factory_->make_rational_type(); }
TypePtr ExpressionTypeChecker::walk_end(Node*) const { return model_factory_->make_rational_type(); }
TypePtr ExpressionTypeChecker::walk_duration(Node*) const { return model_factory_->make_rational_type(); }
TypePtr ExpressionTypeChecker::walk_time(Node*) const { return model_factory_->make_rational_type(); }
TypePtr ExpressionTypeChecker::walk_label_reference(Node*) const {
    return model_factory_->make_rational_type();
}

// ---- Constants and references ----

TypePtr ExpressionTypeChecker::walk_true(Node*) const { return model_factory_->make_boolean_type(); }
TypePtr ExpressionTypeChecker::walk_false(Node*) const { return model_factory_->make_boolean_type(); }
TypePtr ExpressionTypeChecker::walk_action_status_is(Node*) const {
    return model_factory_->make_boolean_type();
}

// The range holds just the value itself: 3/2 is typed [3/2, 3/2]. Integer constants work the same
// way, which is how an out-of-range literal is caught on assignment.
TypePtr ExpressionTypeChecker::walk_rational_constant(Node* n) const {
    const rational& v = env_.get_expression_factory().get_rational_constant(n);
    return model_factory_->make_rational_type(v, v);
}

TypePtr ExpressionTypeChecker::walk_integer_constant(Node* n) const {
    const integer& v = env_.get_expression_factory().get_integer_constant(n);
    return model_factory_->make_integer_type(v, v);
}

// The scope (operand 0) does not decide the type of a member access.
TypePtr ExpressionTypeChecker::walk_dot(Node* n) const { return memoized_value(n->child(1)); }

// No path returns a type: a symbol still unresolved at this point ends in InternalError, with a
// message of its own for '*'.
TypePtr ExpressionTypeChecker::walk_unresolved_symbol(Node* n) const {
    const std::string name = env_.get_expression_factory().get_name_from_unresolved_symbol(n);
    if (name == "*") {
        throw InternalError("Symbol '*' used in a not allowed position");
    }
    InternalError e("Not implemented 'unresolved_symbol': ");
    e.stream() << print_expression{n};
    throw e;
}

void ExpressionTypeChecker::check_arguments(Node* n, const std::vector<std::shared_ptr<ParameterImpl>>& parameters,
                                            const char* head) const {
    // The counts must agree before the loop, which uses the parameter index to pick a child. A
    // reference without parameters must therefore have no children.
    if (n->num_children != parameters.size()) {
        TypeCheckingError e(head);
        e.stream() << "wrong number of parameters";
        throw e;
    }
    for (std::size_t j = 0; j < parameters.size(); ++j) {
        const TypePtr expected = parameters[j]->type();
        const TypePtr& actual = memoized_value(n->child(j));
        // The parameter acts as the target, so an integer argument fits a rational parameter but
        // not the reverse, and an argument whose range only partly fits records a warning.
        if (!compatible_operands(expected, actual, false)) {
            TypeCheckingError e(head);
            e.stream() << "non-compatible children: " << print_expression{n} << " type of parameter " << (j + 1)
                       << " is " << actual->reference_name() << " while it should be "
                       << expected->reference_name();
            throw e;
        }
    }
}

// The arguments are only checked; the result is the fluent's declared type whatever they are.
TypePtr ExpressionTypeChecker::walk_fluent_reference(Node* n) const {
    const auto fluent = env_.get_expression_factory().get_fluent_from_reference(n);
    check_arguments(n, fluent->parameters(), "Found a fluent reference having ");
    return fluent->type();
}

TypePtr ExpressionTypeChecker::walk_constant_reference(Node* n) const {
    const auto constant = env_.get_expression_factory().get_constant_from_reference(n);
    check_arguments(n, constant->parameters(), "Found a constant reference having ");
    return constant->type();
}

TypePtr ExpressionTypeChecker::walk_parameter_reference(Node* n) const {
    return env_.get_expression_factory().get_parameter_from_reference(n)->type();
}

TypePtr ExpressionTypeChecker::walk_instance_reference(Node* n) const {
    return env_.get_expression_factory().get_instance_from_reference(n)->type();
}

// Walks the statements with an explicit stack instead of recursion, so deep nesting does not use
// up the call stack.
void require_statement(const ExpressionTypeChecker& checker, Node* statement) {
    const ExpressionFactory& f = checker.env_.get_expression_factory();
    std::vector<Node*> pending{statement};
    while (!pending.empty()) {
        Node* s = pending.back();
        pending.pop_back();
        // The checker's own error for an ill-typed statement leaves from here, before the boolean
        // or void test.
        const TypePtr type = checker(s);
        if (!type->is_boolean() && !type->is_void()) {
            TypeCheckingError e("The expression '");
            e.stream() << print_expression{s} << "' should be boolean or void, but it is " << type->reference_name();
            throw e;
        }
        if (f.is_temporal_expression(s)) {
            // The temporal expression's type equals its body's, but a void body may be a forall
            // whose statements have not been tested yet, so it is visited too.
            pending.push_back(s->child(1));
        } else if (f.is_forall(s)) {
            // Children are pushed last to first so that the first is popped first: for a body (a,
            // b), b goes in before a, and whatever a contains is finished before b. Testing i
            // before the decrement also keeps an empty body from wrapping the unsigned index.
            for (std::size_t i = s->num_children; i-- > 0;) pending.push_back(s->child(i));
        }
    }
}

}  // namespace velko::model
