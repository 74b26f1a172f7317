#include "model/action_times.h"

#include <ostream>
#include <sstream>
#include <string>
#include <unordered_map>

#include "core/error.h"
#include "model/action.h"
#include "model/compilers/duration_bounds.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/printer.h"
#include "model/expressions/simplifier.h"
#include "model/expressions/substitution.h"
#include "model/expressions/time_simplifier.h"

namespace velko::model {

namespace {

// The lengths an action may take: from `low` up to `high`, without end when
// `high` is empty. `known` is false when the action's constraints do not
// bound its length by numbers.
struct Lengths {
    rational low{0};
    std::optional<rational> high;
    bool known = true;
};

// Whether `n` constrains the duration anchor alone: a comparison or an
// assignment with the anchor first, or a conjunction of such.
bool is_duration_constraint(const ExpressionFactory& ef, Node* n) {
    if (ef.is_and(n)) {
        for (Node* c : n->children()) {
            if (!is_duration_constraint(ef, c)) return false;
        }
        return n->num_children > 0;
    }
    const bool comparison = ef.is_le(n) || ef.is_lt(n) || ef.is_ge(n) || ef.is_gt(n) || ef.is_equals(n) ||
                            ef.is_assign(n) || ef.is_in_assign(n);
    return comparison && n->num_children == 2 && ef.is_duration_anchor(n->child(0));
}

Lengths lengths_of(ExpressionFactory& ef, const ActionImpl& action) {
    Bound<rational> lower{rational(0), false};
    Bound<rational> upper{rational(-1), false};
    bool constrained = false;
    for (Node* e : action.expressions()) {
        Node* body = ef.is_temporal_expression(e) ? e->child(1) : e;
        if (!is_duration_constraint(ef, body)) continue;
        constrained = true;
        if (ef.is_in_assign(body)) {
            Node* range = body->child(1);
            std::optional<rational> lo = range->num_children == 2 ? literal_time(ef, range->child(0)) : std::nullopt;
            std::optional<rational> hi = range->num_children == 2 ? literal_time(ef, range->child(1)) : std::nullopt;
            if (!lo || !hi) return {rational(0), std::nullopt, false};
            body = ef.make_and(ef.make_ge(body->child(0), ef.make_rational_constant(*lo)),
                               ef.make_le(body->child(0), ef.make_rational_constant(*hi)));
        }
        try {
            update_duration_bound(ef, body, lower, upper);
        } catch (const InternalError&) {
            return {rational(0), std::nullopt, false};
        }
    }
    if (!constrained) return {rational(0), std::nullopt, false};
    Lengths lengths{lower.value, std::nullopt, true};
    if (upper.value != rational(-1)) lengths.high = upper.value;
    return lengths;
}

// A function of the length: a + b * length.
struct Linear {
    rational a;
    rational b;
    rational at(const rational& length) const { return a + b * length; }
};

// The lengths of `lengths` at which `g` is not negative.
Lengths where_not_negative(Lengths lengths, const Linear& g, bool& none) {
    none = false;
    if (g.b == rational(0)) {
        none = g.a < rational(0);
        return lengths;
    }
    const rational zero_at = -g.a / g.b;
    if (g.b > rational(0)) {
        if (zero_at > lengths.low) lengths.low = zero_at;
    } else if (!lengths.high || zero_at < *lengths.high) {
        lengths.high = zero_at;
    }
    none = lengths.high && lengths.low > *lengths.high;
    return lengths;
}

// Whether `f` falls below 0 at some length of `lengths` (`some`), or at
// every one; a linear function is lowest at one end of the range.
bool below_zero(const Linear& f, const Lengths& lengths, bool some) {
    const bool at_low = f.at(lengths.low) < rational(0);
    const bool beyond = lengths.high ? f.at(*lengths.high) < rational(0)
                                     : (some ? f.b < rational(0) : f.b <= rational(0));
    return some ? at_low || beyond : at_low && beyond;
}

// A time as the written text shows it, with parentheses only where the
// grouping needs them, so a message names `[start - 1/2]` as it was written.
void write_time(const ExpressionFactory& ef, std::ostream& os, Node* n, int outer, bool right) {
    const bool additive = ef.is_plus(n) || ef.is_minus(n);
    const bool multiplicative = ef.is_times(n) || ef.is_div(n);
    if ((!additive && !multiplicative) || n->num_children < 2) {
        os << print_expression{n};
        return;
    }
    if (ef.is_div(n) && ef.is_integer_constant(n->child(0)) && ef.is_integer_constant(n->child(1))) {
        os << print_expression{n->child(0)} << '/' << print_expression{n->child(1)};
        return;
    }
    const int level = additive ? 1 : 2;
    // The right operand of a difference or a quotient groups apart.
    const bool wrap = level < outer || (level == outer && right);
    if (wrap) os << '(';
    const char* op = ef.is_plus(n) ? " + " : ef.is_minus(n) ? " - " : ef.is_times(n) ? " * " : " / ";
    for (std::size_t i = 0; i < n->num_children; ++i) {
        if (i > 0) os << op;
        write_time(ef, os, n->child(i), level, i > 0 && (ef.is_minus(n) || ef.is_div(n)));
    }
    if (wrap) os << ')';
}

void write_interval(const ExpressionFactory& ef, std::ostream& os, Node* interval) {
    if (ef.is_point_interval(interval)) {
        os << '[';
        write_time(ef, os, interval->child(0), 0, false);
        os << ']';
        return;
    }
    const bool lower_closed = ef.is_left_closed(interval);
    const bool upper_closed = ef.is_right_closed(interval);
    os << (lower_closed ? '[' : '(');
    write_time(ef, os, interval->child(0), 0, false);
    os << ", ";
    write_time(ef, os, interval->child(1), 0, false);
    os << (upper_closed ? ']' : ')');
}

}  // namespace

std::optional<rational> time_in_action(Environment& env, Node* time, const rational& duration) {
    std::optional<TimeReading> reading;
    try {
        reading = read_folded_time(env.get_expression_factory(), time, duration);
    } catch (const VelkoError&) {
        // A time that does not fold (a division by 0) has no place.
        return std::nullopt;
    }
    if (!reading) return std::nullopt;
    return reading->anchor == TimeReading::Anchor::end ? duration + reading->offset : reading->offset;
}

bool holds_no_point(bool lower_closed, bool upper_closed, const rational& lower, const rational& upper) {
    return lower > upper || (lower == upper && !(lower_closed && upper_closed));
}

bool holds_no_point(const ExpressionFactory& ef, Node* interval, const rational& lower, const rational& upper) {
    if (ef.is_point_interval(interval)) return false;
    const bool lower_closed = ef.is_left_closed(interval);
    const bool upper_closed = ef.is_right_closed(interval);
    return holds_no_point(lower_closed, upper_closed, lower, upper);
}

bool holds_no_point(Environment& env, Node* interval, const rational& duration) {
    ExpressionFactory& ef = env.get_expression_factory();
    if (ExpressionFactory::kind(interval) != ExpressionOperatorKind::INTERVAL || interval->num_children != 2) {
        return false;
    }
    const std::optional<rational> lower = time_in_action(env, interval->child(0), duration);
    const std::optional<rational> upper = time_in_action(env, interval->child(1), duration);
    return lower && upper && holds_no_point(ef, interval, *lower, *upper);
}

std::string time_outside(const ActionImpl& action) {
    Environment& env = action.env_;
    ExpressionFactory& ef = env.get_expression_factory();
    Lengths lengths = lengths_of(ef, action);
    // Without numbers that bound the length, any length from 0 up may be
    // taken: a time is refused only when it lies outside at every one.
    const bool some = lengths.known;
    if (!some) lengths = Lengths{rational(0), std::nullopt, false};
    // Constraints no length meets leave no step to place a time in.
    if (lengths.high && *lengths.high < lengths.low) return "";
    // Read at two lengths, a time of the anchors and numbers is a line.
    auto line = [&](Node* time) -> std::optional<Linear> {
        const std::optional<rational> at_0 = time_in_action(env, time, rational(0));
        const std::optional<rational> at_1 = time_in_action(env, time, rational(1));
        if (!at_0 || !at_1) return std::nullopt;
        return Linear{*at_0, *at_1 - *at_0};
    };

    for (Node* e : action.expressions()) {
        if (!ef.is_temporal_expression(e)) continue;
        Node* interval = e->child(0);
        if (ef.is_contains(interval)) interval = interval->child(0);
        if (interval->num_children == 0) continue;
        const std::optional<Linear> lower = line(interval->child(0));
        const std::optional<Linear> upper = interval->num_children > 1 ? line(interval->child(1)) : lower;
        if (!lower || !upper) continue;
        // Only the lengths at which the interval holds a point count: a
        // condition over no point asks nothing.
        bool none = false;
        const Lengths holding = where_not_negative(lengths, Linear{upper->a - lower->a, upper->b - lower->b}, none);
        if (none) continue;
        // Before the start: the lower end falls below 0; after the end: the
        // length minus the upper end does.
        const bool before = below_zero(*lower, holding, some);
        if (!before && !below_zero(Linear{-upper->a, rational(1) - upper->b}, holding, some)) continue;
        std::ostringstream text;
        text << "in action " << action.name() << ": ";
        write_interval(ef, text, interval);
        text << (before ? " lies before the action's start" : " lies after the action's end");
        return text.str();
    }
    return "";
}

void refuse_times_outside(const ActionImpl& action) {
    const std::string refusal = time_outside(action);
    if (!refusal.empty()) throw InvalidParameterError(refusal);
}

}  // namespace velko::model
