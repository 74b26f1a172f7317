/*
 * Turns the time points and duration constraints of durative actions into rational offsets and
 * bounds, and turns a pair of bounds back into a constraint. A comparison is first classed by its
 * operator, its constant is then read, and one shared step moves the lower bound, the upper bound
 * or both. The bounds belong to the caller and gather constraints over successive calls. Forms
 * that cannot be read end in an InternalError, which one_length turns into "no single length".
 */
#include "model/compilers/duration_bounds.h"

#include <vector>

#include "core/error.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/printer.h"
#include "model/expressions/simplifier.h"
#include "model/expressions/time_simplifier.h"

namespace velko {

using model::ExpressionFactory;

namespace {

// Made once: the search path compares with them for every constraint.
const rational& no_upper_bound() {
    static const rational value(-1);
    return value;
}
const rational& zero() {
    static const rational value(0);
    return value;
}

// Throws InternalError in particular, because one_length catches that type to answer nullopt for
// constraints it cannot read.
[[noreturn]] void unreadable_constraint(Node* constraint) {
    InternalError e("Unsupported duration constraint: ");
    e.stream() << print_expression{constraint}
               << " (a duration is bounded by comparing the duration with a number that is not negative)";
    throw e;
}

// On a tie only a strict bound replaces the present one: after duration >= 2, duration > 2 makes
// the bound strict, while the reverse order leaves it strict. With the usual start at 0, a
// negative lower constant changes nothing.
void raise_lower(Bound<rational>& lower, const rational& c, bool strict) {
    if (strict ? c >= lower.value : c > lower.value) {
        lower.value = c;
        lower.strict = strict;
    }
}

void lower_upper(Bound<rational>& upper, const rational& c, bool strict, Node* constraint) {
    // -1 is the "no upper bound" mark; a negative bound would turn an
    // impossible action into an unconstrained one.
    if (c < zero()) unreadable_constraint(constraint);
    // The mark needs its own test: -1 lies below every constant accepted here, so a plain
    // comparison would never let the first upper bound in.
    if (upper.value == no_upper_bound() || (strict ? c <= upper.value : c < upper.value)) {
        upper.value = c;
        upper.strict = strict;
    }
}

enum class Comparison { le, lt, ge, gt, eq };

void apply(Node* constraint, Comparison kind, const rational& c, Bound<rational>& lower, Bound<rational>& upper) {
    switch (kind) {
        case Comparison::le:
            lower_upper(upper, c, false, constraint);
            break;
        case Comparison::lt:
            lower_upper(upper, c, true, constraint);
            break;
        case Comparison::ge:
            raise_lower(lower, c, false);
            break;
        case Comparison::gt:
            raise_lower(lower, c, true);
            break;
        // Equality moves both bounds to c, yet still only inwards: duration == 3 followed by
        // duration == 2 leaves lower 3 and upper 2, a crossed pair that is not reported here.
        case Comparison::eq:
            raise_lower(lower, c, false);
            lower_upper(upper, c, false, constraint);
            break;
    }
}

}  // namespace

std::pair<bool, rational> timing(const ExpressionFactory& ef, Node* time_point) {
    using A = model::TimeReading::Anchor;
    if (std::optional<model::TimeReading> time = model::read_folded_time(ef, time_point)) {
        const rational& offset = time->offset;
        if (time->anchor == A::none) return {true, offset};
        // Before the start or after the end is no time of an action.
        if (time->anchor == A::start && offset >= zero()) return {true, offset};
        // The sign is turned so that the caller gets a distance back from the end: end - 2 is read
        // as offset -2 and returned as (false, 2).
        if (time->anchor == A::end && offset <= zero()) return {false, -offset};
    }
    InternalError e("Unsupported time: ");
    e.stream() << print_expression{time_point}
               << " (a time is a number, or start plus a number, or end minus a number)";
    throw e;
}

void update_duration_bound(const ExpressionFactory& ef, Node* constraint, Bound<rational>& lower,
                           Bound<rational>& upper) {
    // Conjuncts are applied in order to the same two bounds, so nested conjunctions need no
    // merging afterwards.
    if (ef.is_and(constraint)) {
        for (Node* c : constraint->children()) update_duration_bound(ef, c, lower, upper);
        return;
    }
    Comparison kind;
    if (ef.is_le(constraint)) {
        kind = Comparison::le;
    } else if (ef.is_lt(constraint)) {
        kind = Comparison::lt;
    } else if (ef.is_ge(constraint)) {
        kind = Comparison::ge;
    } else if (ef.is_gt(constraint)) {
        kind = Comparison::gt;
    } else if (ef.is_equals(constraint) || ef.is_assign(constraint)) {
        kind = Comparison::eq;
    } else {
        unreadable_constraint(constraint);
    }
    Node* value = constraint->child(1);
    // The anchor must be the left operand; a comparison with the number on the left is refused
    // here, not turned round.
    if (!ef.is_duration_anchor(constraint->child(0))) unreadable_constraint(constraint);
    // A rational constant is read in place, never copied; a duration written
    // as a fraction (`1/3`) is a length on the rational line.
    if (ef.is_rational_constant(value)) {
        apply(constraint, kind, ef.get_rational_constant(value), lower, upper);
    } else if (ef.is_integer_constant(value)) {
        apply(constraint, kind, rational(ef.get_integer_constant(value)), lower, upper);
    } else if (std::optional<rational> length = model::literal_time(ef, value)) {
        // Tried last, so that plain constants are settled by the two cheaper tests above.
        apply(constraint, kind, *length, lower, upper);
    } else {
        unreadable_constraint(constraint);
    }
}

// Collects all constraints into one pair of bounds and accepts it only if the two meet in an
// inclusive point. So duration >= 2 with duration <= 2 gives 2, while duration == 2 with duration
// == 3 leaves 3 and 2 and gives nullopt.
std::optional<rational> one_length(const model::ExpressionFactory& ef, const std::vector<Node*>& constraints) {
    if (constraints.empty()) return std::nullopt;
    Bound<rational> lower{rational(0), false};
    Bound<rational> upper{rational(-1), false};
    try {
        for (Node* c : constraints) {
            // A range of one point (`duration :in [2, 2]`) is that length.
            if (ef.is_in_assign(c) && ef.is_duration_anchor(c->child(0))) {
                Node* range = c->child(1);
                const std::optional<rational> lo = model::literal_time(ef, range->child(0));
                // A point interval has a single child, which then serves as both ends.
                const std::optional<rational> hi =
                    range->num_children == 2 ? model::literal_time(ef, range->child(1)) : lo;
                // An open side excludes the point itself, so (2, 2] holds no duration and must not
                // count as length 2.
                const bool closed =
                    ef.is_point_interval(range) || (ef.is_left_closed(range) && ef.is_right_closed(range));
                if (!lo || !hi || *lo != *hi || !closed) return std::nullopt;
                // Goes through the same bounds as the other constraints, so a range that disagrees
                // with one of them still ends in nullopt.
                apply(c, Comparison::eq, *lo, lower, upper);
                continue;
            }
            update_duration_bound(ef, c, lower, upper);
        }
    } catch (const InternalError&) {
        return std::nullopt;
    }
    // A missing upper bound needs no test of its own: upper is then still -1, and lower starts at
    // 0 and only rises, so the values differ.
    if (lower.strict || upper.strict || lower.value != upper.value) return std::nullopt;
    return lower.value;
}

Node* update_duration_expression(ExpressionFactory& ef, const Bound<rational>& lower, const Bound<rational>& upper) {
    Node* duration = ef.make_duration_anchor();
    // This case also keeps a length of exactly 0, as duration == 0, since the conjunction below
    // writes no upper bound of 0. Equal values with a strict side go on to the conjunction: above
    // 2 and at most 2 stays a constraint that nothing meets.
    if (lower.value == upper.value && !lower.strict && !upper.strict) {
        return ef.make_equals(duration, ef.make_rational_constant(lower.value));
    }
    std::vector<Node*> items;
    Node* low = ef.make_rational_constant(lower.value);
    items.push_back(lower.strict ? ef.make_gt(duration, low) : ef.make_ge(duration, low));
    // Also leaves out an upper bound of exactly 0, not only the -1 mark.
    if (upper.value > zero()) {
        Node* high = ef.make_rational_constant(upper.value);
        items.push_back(upper.strict ? ef.make_lt(duration, high) : ef.make_le(duration, high));
    }
    return ef.make_and(items);
}

}  // namespace velko
