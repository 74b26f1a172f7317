#include "model/expressions/simplifier.h"

#include <cmath>
#include <optional>
#include <vector>

#include "core/error.h"
#include "core/numbers.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/printer.h"
#include "model/function_value.h"
#include "model/types.h"

namespace velko::model {

bool is_numeric_constant(const ExpressionFactory& f, Node* n) {
    return f.is_rational_constant(n) || f.is_integer_constant(n);
}

rational to_rational(const ExpressionFactory& f, Node* n) {
    if (f.is_rational_constant(n)) return f.get_rational_constant(n);
    return rational(f.get_integer_constant(n));
}

Node* value_of_type(ExpressionFactory& f, Node* value, const TypeBase& type) {
    if (!type.is_rational() || !f.is_integer_constant(value)) return value;
    return f.make_rational_constant(rational(f.get_integer_constant(value)));
}

int compare_numbers(const ExpressionFactory& f, Node* a, Node* b) {
    const bool ra = f.is_rational_constant(a);
    const bool rb = f.is_rational_constant(b);
    if (!ra && !rb) {
        const integer& x = f.get_integer_constant(a);
        const integer& y = f.get_integer_constant(b);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    if (ra && rb) {
        const rational& x = f.get_rational_constant(a);
        const rational& y = f.get_rational_constant(b);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    const rational x = to_rational(f, a);
    const rational y = to_rational(f, b);
    return x < y ? -1 : (y < x ? 1 : 0);
}

namespace {

using K = ExpressionOperatorKind;

// Whether a set constant can be compared by value: every element is a
// constant or an instance reference (distinct instances are distinct
// values), recursively for nested sets.
bool is_ground_set(const ExpressionFactory& f, Node* set) {
    for (Node* e : set->children()) {
        if (f.is_set_constant(e)) {
            if (!is_ground_set(f, e)) return false;
        } else if (!f.is_constant(e) && !f.is_instance_reference(e)) {
            return false;
        }
    }
    return true;
}

bool same_value(const ExpressionFactory& f, Node* a, Node* b);

// Every element of `a` equals some element of `b`. Sets are small, so the
// quadratic scan is cheaper than building any index.
bool included(const ExpressionFactory& f, Node* a, Node* b) {
    for (Node* x : a->children()) {
        bool found = false;
        for (Node* y : b->children()) {
            if (same_value(f, x, y)) {
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

// Equality of two ground values (constants, instance references, ground
// sets). Interning makes equal nodes identical, except that an integer and
// a rational may carry the same number and that sets ignore element order
// and repetition.
bool same_value(const ExpressionFactory& f, Node* a, Node* b) {
    if (a == b) return true;
    const bool ia = f.is_integer_constant(a), ib = f.is_integer_constant(b);
    const bool ra = f.is_rational_constant(a), rb = f.is_rational_constant(b);
    if ((ia && rb) || (ra && ib)) return to_rational(f, a) == to_rational(f, b);
    if (f.is_set_constant(a) && f.is_set_constant(b)) return included(f, a, b) && included(f, b, a);
    return false;
}

// The node itself when the walked operands are its own children: interning
// would return it anyway, this only skips the lookup.
template <typename Make>
Node* rebuild(Node* node, Node* a, Node* b, Make make) {
    if (a == node->child(0) && b == node->child(1)) return node;
    return make(a, b);
}

const rational& rational_zero() {
    static const rational zero(0);
    return zero;
}

const integer& integer_one() {
    static const integer one(1);
    return one;
}

const integer& integer_zero() {
    static const integer zero(0);
    return zero;
}

}  // namespace

ExpressionSimplifier::ExpressionSimplifier(Environment& env) : ExpressionIdentity(env) {}

ExpressionSimplifier::ExpressionSimplifier(Environment& env, bool everything_is_a_time)
    : ExpressionIdentity(env), exact_division_(everything_is_a_time) {}

ExpressionSimplifier::~ExpressionSimplifier() = default;

void ExpressionSimplifier::clear_memoization() const {
    ExpressionIdentity::clear_memoization();
    other_memo_.clear();
}

namespace {

bool is_start_or_end(const ExpressionFactory& f, Node* n) { return f.is_start_anchor(n) || f.is_end_anchor(n); }

// Whether `n` is a time or a duration by where it stands (see the header).
// Only the node's own operands are looked at: what lies below a time is
// walked as a time with it.
bool is_time(const ExpressionFactory& f, Node* n) {
    switch (f.kind(n)) {
        case K::INTERVAL:
        case K::CONTAINS:
            return true;
        case K::PLUS:
            for (Node* c : n->children()) {
                if (is_start_or_end(f, c)) return true;
            }
            return false;
        case K::MINUS:
            return is_start_or_end(f, n->child(0)) || is_start_or_end(f, n->child(1));
        case K::EQUALS:
        case K::LT:
        case K::LE:
        case K::GT:
        case K::GE:
        case K::ASSIGN:
        case K::IN_ASSIGN:
            return f.is_duration_anchor(n->child(0)) || f.is_duration_anchor(n->child(1));
        default:
            return false;
    }
}

}  // namespace

void ExpressionSimplifier::evaluate_and_cache_expression(Node* n) const {
    if (!exact_division_ && is_time(env_.get_expression_factory(), n)) {
        do_memoize_value(n, time_value(n));
        return;
    }
    ExpressionIdentity::evaluate_and_cache_expression(n);
}

Node* ExpressionSimplifier::time_value(Node* time) const {
    // Restored however the walk ends: a walk may raise, and the walker is
    // used again afterwards.
    struct TimeMode {
        const ExpressionSimplifier& s;
        explicit TimeMode(const ExpressionSimplifier& s) : s(s) {
            std::swap(s.memo_, s.other_memo_);
            s.exact_division_ = true;
        }
        ~TimeMode() {
            s.exact_division_ = false;
            std::swap(s.memo_, s.other_memo_);
        }
        TimeMode(const TimeMode&) = delete;
        TimeMode& operator=(const TimeMode&) = delete;
    };
    TimeMode mode(*this);
    Node* value = (*this)(time);
    return value;
}

Node* ExpressionSimplifier::walk_and(Node* expression) const { return walk_and_or(expression, true); }

Node* ExpressionSimplifier::walk_or(Node* expression) const { return walk_and_or(expression, false); }

// AND and OR differ only in which constant absorbs (FALSE for AND) and which
// is neutral. Operands are kept in order, duplicates included; nothing is
// flattened.
Node* ExpressionSimplifier::walk_and_or(Node* expression, bool is_and) const {
    ExpressionFactory& f = env_.get_expression_factory();
    const K absorbing = is_and ? K::FALSE : K::TRUE;
    const K neutral = is_and ? K::TRUE : K::FALSE;

    std::size_t kept = 0;
    Node* last_kept = nullptr;
    bool changed = false;
    for (Node* child : expression->children()) {
        Node* v = memoized_value(child);
        const K k = f.kind(v);
        if (k == absorbing) return v;
        if (k == neutral) {
            changed = true;
            continue;
        }
        changed = changed || v != child;
        ++kept;
        last_kept = v;
    }
    if (kept == 0) return f.make_boolean_constant(is_and);
    if (kept == 1) return last_kept;
    if (!changed) return expression;

    std::vector<Node*> operands;
    operands.reserve(kept);
    for (Node* child : expression->children()) {
        Node* v = memoized_value(child);
        if (f.kind(v) != neutral) operands.push_back(v);
    }
    return is_and ? f.make_and(operands) : f.make_or(operands);
}

Node* ExpressionSimplifier::walk_not(Node* expression) const {
    ExpressionFactory& f = env_.get_expression_factory();
    Node* a = memoized_value(expression->child(0));
    if (f.is_boolean_constant(a)) return f.make_boolean_constant(!f.get_boolean_constant(a));
    if (a == expression->child(0)) return expression;
    return f.make_not(a);
}

Node* ExpressionSimplifier::walk_imply(Node* expression) const {
    ExpressionFactory& f = env_.get_expression_factory();
    Node* a = memoized_value(expression->child(0));
    Node* b = memoized_value(expression->child(1));
    if (f.is_boolean_constant(a)) return f.get_boolean_constant(a) ? b : f.make_boolean_constant(true);
    if (f.is_boolean_constant(b)) return f.get_boolean_constant(b) ? b : f.make_not(a);
    return rebuild(expression, a, b, [&f](Node* x, Node* y) { return f.make_imply(x, y); });
}

Node* ExpressionSimplifier::walk_iff(Node* expression) const {
    ExpressionFactory& f = env_.get_expression_factory();
    Node* a = memoized_value(expression->child(0));
    Node* b = memoized_value(expression->child(1));
    // The negation goes through this simplifier again (nested walk on the
    // same memo), so not(true) folds and not(x) is remembered like any node.
    if (f.is_boolean_constant(a)) {
        if (f.get_boolean_constant(a)) return b;
        Node* negated = (*this)(f.make_not(b));
        return negated;
    }
    if (f.is_boolean_constant(b)) {
        if (f.get_boolean_constant(b)) return a;
        Node* negated = (*this)(f.make_not(a));
        return negated;
    }
    return rebuild(expression, a, b, [&f](Node* x, Node* y) { return f.make_iff(x, y); });
}

Node* ExpressionSimplifier::walk_equals(Node* expression) const {
    ExpressionFactory& f = env_.get_expression_factory();
    Node* a = memoized_value(expression->child(0));
    Node* b = memoized_value(expression->child(1));
    if (a == b) return f.make_boolean_constant(true);
    if (f.is_constant(a) && f.is_constant(b)) {
        // Two sets that differ only in element order (or repetition) are
        // equal; a set holding something not yet known cannot be decided.
        if (f.is_set_constant(a) && f.is_set_constant(b)) {
            if (is_ground_set(f, a) && is_ground_set(f, b)) return f.make_boolean_constant(same_value(f, a, b));
            return rebuild(expression, a, b, [&f](Node* x, Node* y) { return f.make_equals(x, y); });
        }
        return f.make_boolean_constant(same_value(f, a, b));
    }
    // Instance references are interned per instance: different nodes are
    // different objects.
    if (f.is_instance_reference(a) && f.is_instance_reference(b)) return f.make_boolean_constant(false);
    return rebuild(expression, a, b, [&f](Node* x, Node* y) { return f.make_equals(x, y); });
}

Node* ExpressionSimplifier::walk_comparison(Node* expression, bool (*holds)(int)) const {
    ExpressionFactory& f = env_.get_expression_factory();
    Node* a = memoized_value(expression->child(0));
    Node* b = memoized_value(expression->child(1));
    if (f.is_constant(a) && f.is_constant(b)) return f.make_boolean_constant(holds(compare_numbers(f, a, b)));
    if (a == expression->child(0) && b == expression->child(1)) return expression;
    switch (f.kind(expression)) {
        case K::LT: return f.make_lt(a, b);
        case K::LE: return f.make_le(a, b);
        case K::GT: return f.make_gt(a, b);
        default: return f.make_ge(a, b);
    }
}

Node* ExpressionSimplifier::walk_lt(Node* e) const {
    return walk_comparison(e, [](int s) { return s < 0; });
}
Node* ExpressionSimplifier::walk_le(Node* e) const {
    return walk_comparison(e, [](int s) { return s <= 0; });
}
Node* ExpressionSimplifier::walk_gt(Node* e) const {
    return walk_comparison(e, [](int s) { return s > 0; });
}
Node* ExpressionSimplifier::walk_ge(Node* e) const {
    return walk_comparison(e, [](int s) { return s >= 0; });
}

Node* ExpressionSimplifier::walk_times(Node* expression) const { return walk_times_plus(expression, true); }

Node* ExpressionSimplifier::walk_plus(Node* expression) const { return walk_times_plus(expression, false); }

// Constants are folded into two accumulators, one for rational and one for
// integer operands, so that all-integer arithmetic never goes through
// rationals. The folded constant goes last; it is rational whenever a
// rational operand was met, even a neutral one: `v * 1.0` is a real, and
// dividing it is exact, so the 1.0 is kept where it is the only real
// operand. A zero factor does not absorb the other operands (they may be
// undefined).
Node* ExpressionSimplifier::walk_times_plus(Node* expression, bool is_times) const {
    ExpressionFactory& f = env_.get_expression_factory();
    // Built only when a constant of their kind shows up: an absent
    // accumulator is the neutral element.
    std::optional<rational> r_acc;
    std::optional<integer> k_acc;
    std::size_t kept = 0;
    bool changed = false;
    for (Node* child : expression->children()) {
        Node* v = memoized_value(child);
        if (!f.is_constant(v)) {
            changed = changed || v != child;
            ++kept;
            continue;
        }
        changed = true;
        if (f.is_rational_constant(v)) {
            const rational& x = f.get_rational_constant(v);
            if (!r_acc) {
                r_acc.emplace(x);
            } else if (is_times) {
                *r_acc *= x;
            } else {
                *r_acc += x;
            }
        } else {
            const integer& x = f.get_integer_constant(v);
            if (!k_acc) {
                k_acc.emplace(x);
            } else if (is_times) {
                *k_acc *= x;
            } else {
                *k_acc += x;
            }
        }
    }

    const integer& k_neutral = is_times ? integer_one() : integer_zero();
    Node* constant = nullptr;
    if (r_acc) {
        if (k_acc) {
            if (is_times) {
                *r_acc *= rational(*k_acc);
            } else {
                *r_acc += rational(*k_acc);
            }
        }
        constant = f.make_rational_constant(*r_acc);
    } else if (k_acc && *k_acc != k_neutral) {
        constant = f.make_integer_constant(*k_acc);
    }

    if (kept == 0) return constant != nullptr ? constant : f.make_integer_constant(k_neutral);
    if (!changed) return expression;
    // `start + 0` is `start`: a sum or product of one operand is no node the
    // rest of the system reads.
    if (kept == 1 && constant == nullptr) {
        for (Node* child : expression->children()) {
            Node* v = memoized_value(child);
            if (!f.is_constant(v)) return v;
        }
    }

    std::vector<Node*> operands;
    operands.reserve(kept + (constant != nullptr ? 1 : 0));
    for (Node* child : expression->children()) {
        Node* v = memoized_value(child);
        if (!f.is_constant(v)) operands.push_back(v);
    }
    if (constant != nullptr) operands.push_back(constant);
    return is_times ? f.make_times(operands) : f.make_plus(operands);
}

Node* ExpressionSimplifier::walk_minus(Node* expression) const {
    ExpressionFactory& f = env_.get_expression_factory();
    Node* a = memoized_value(expression->child(0));
    Node* b = memoized_value(expression->child(1));
    if (f.is_constant(a) && f.is_constant(b)) {
        const bool ra = f.is_rational_constant(a);
        const bool rb = f.is_rational_constant(b);
        if (!ra && !rb) return f.make_integer_constant(f.get_integer_constant(a) - f.get_integer_constant(b));
        if (ra && rb) return f.make_rational_constant(f.get_rational_constant(a) - f.get_rational_constant(b));
        return f.make_rational_constant(to_rational(f, a) - to_rational(f, b));
    }
    return rebuild(expression, a, b, [&f](Node* x, Node* y) { return f.make_minus(x, y); });
}

// Between two integers a value's quotient is the integer one truncated
// toward zero (7 / 2 gives 3), as integer division has always meant for
// values in problem texts, and it is an integer constant: an integer fluent
// holds it, and dividing it again divides integers again (15 / 2 / 2 gives
// 3, not 7/2). In a time every quotient is exact, and a rational operand
// makes it exact anywhere.
Node* ExpressionSimplifier::walk_div(Node* expression) const {
    ExpressionFactory& f = env_.get_expression_factory();
    Node* a = memoized_value(expression->child(0));
    Node* b = memoized_value(expression->child(1));
    if (f.is_constant(a) && f.is_constant(b)) {
        if (f.is_zero(b)) throw DivisionByZero(expression);
        const bool ra = f.is_rational_constant(a);
        const bool rb = f.is_rational_constant(b);
        if (!ra && !rb && !exact_division_) {
            return f.make_integer_constant(f.get_integer_constant(a) / f.get_integer_constant(b));
        }
        if (ra && rb) return f.make_rational_constant(f.get_rational_constant(a) / f.get_rational_constant(b));
        return f.make_rational_constant(to_rational(f, a) / to_rational(f, b));
    }
    return rebuild(expression, a, b, [&f](Node* x, Node* y) { return f.make_div(x, y); });
}

DivisionByZero::DivisionByZero(Node* division) : InvalidParameterError("") {
    stream() << print_expression{division} << " divides by zero";
}

Node* ExpressionSimplifier::walk_sqrt(Node* expression) const {
    ExpressionFactory& f = env_.get_expression_factory();
    // The precision is the node's own child: it is a literal number of
    // digits, never something to rewrite.
    Node* precision = expression->child(1);
    const integer& p = f.get_integer_constant(precision);
    static const integer max_digits(kMaxSqrtDigits);
    if (p > max_digits) {
        InvalidParameterError e("");
        e.stream() << "Square root precision too large: " << p << " (at most " << kMaxSqrtDigits
                   << " decimal digits)";
        throw e;
    }
    // A negative precision raises the range error of the conversion.
    const auto digits = static_cast<unsigned long>(p);

    Node* a = memoized_value(expression->child(0));
    if (is_numeric_constant(f, a)) {
        const rational value = to_rational(f, a);
        // The double square root of a negative number is not a number, and
        // there is no exact rational for it.
        if (value < rational_zero()) {
            InvalidParameterError e("");
            e.stream() << "Square root of a negative value: " << print_expression{a};
            throw e;
        }
        const double root = std::sqrt(static_cast<double>(value));
        if (!std::isfinite(root)) {
            InvalidParameterError e("");
            e.stream() << "Square root of a value too large for a double: " << print_expression{a};
            throw e;
        }
        return f.make_rational_constant(round(rational(root), digits));
    }
    if (a == expression->child(0)) return expression;
    return f.make_sqrt(a, precision);
}

Node* ExpressionSimplifier::walk_constant_reference(Node* expression) const {
    ExpressionFactory& f = env_.get_expression_factory();
    std::shared_ptr<ConstantImpl> constant = f.get_constant_from_reference(expression);
    std::vector<Node*> args;
    args.reserve(expression->num_children);
    bool changed = false;
    for (Node* child : expression->children()) {
        Node* v = memoized_value(child);
        changed = changed || v != child;
        args.push_back(v);
    }
    if (std::shared_ptr<FunctionValueImpl> table = constant->value()) {
        // Tables hold constants, written as the user wrote them.
        if (Node* value = table->assignment(args)) return value_of_type(f, value, *constant->type());
    }
    if (!changed) return expression;
    return f.make_constant_reference(std::move(constant), args);
}

}  // namespace velko::model
