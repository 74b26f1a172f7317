#include "model/action_times.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/error.h"
#include "model/action.h"
#include "model/compilers/forall_compiler.h"
#include "model/compilers/start_values_compiler.h"
#include "model/compilers/temporal_uncertainty_compiler.h"
#include "model/constant.h"
#include "model/domain.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expressions/contains.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/post_order_walk.h"
#include "model/expressions/printer.h"
#include "model/expressions/simplifier.h"
#include "model/expressions/substitution.h"
#include "model/expressions/time_simplifier.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/simulated_effect.h"
#include "model/types.h"
#include "model/user_type.h"

namespace velko::model {

namespace {

// A time as the written text shows it, with parentheses only where the
// grouping needs them, so a message names `[start - 1/2]` as it was written.
void write_time(const ExpressionFactory& ef, std::ostream& os, Node* n, int outer, bool right) {
    const bool additive = ef.is_plus(n) || ef.is_minus(n);
    const bool multiplicative = ef.is_times(n) || ef.is_div(n);
    // A fraction groups apart where it is the right operand of a product
    // or a quotient: `4 / (1/2)`.
    const bool fraction_wraps = outer == 2 && right;
    if (ef.is_rational_constant(n)) {
        // The exact number, as a reader reads it back (`-1`, `1/2`).
        const rational& v = ef.get_rational_constant(n);
        const bool fraction = v.denominator() != integer(1);
        if (fraction && fraction_wraps) os << '(';
        os << v.numerator();
        if (fraction) os << '/' << v.denominator();
        if (fraction && fraction_wraps) os << ')';
        return;
    }
    // The ANML reader judges what numbers show before it resolves names,
    // so a name there is still the one the text wrote (`k / 0`).
    if (ef.is_unresolved_symbol(n)) {
        os << ef.get_name_from_unresolved_symbol(n);
        if (n->num_children == 0) return;
        os << '(';
        for (std::size_t i = 0; i < n->num_children; ++i) {
            if (i > 0) os << ", ";
            write_time(ef, os, n->child(i), 0, false);
        }
        os << ')';
        return;
    }
    if (ef.is_scoping(n)) {
        write_time(ef, os, n->child(0), 3, false);
        os << '.';
        write_time(ef, os, n->child(1), 3, false);
        return;
    }
    if ((!additive && !multiplicative) || n->num_children < 2) {
        os << print_expression{n};
        return;
    }
    if (ef.is_div(n) && is_numeric_constant(ef, n->child(0)) && is_numeric_constant(ef, n->child(1))) {
        if (fraction_wraps) os << '(';
        write_time(ef, os, n->child(0), 2, false);
        os << '/';
        write_time(ef, os, n->child(1), 2, true);
        if (fraction_wraps) os << ')';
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

// The divisions a statement holds, inner ones first, each with whether it
// stands in a time (an interval, a containment's length, a duration
// constraint), where division is exact, or in a value.
struct Division {
    Node* node;
    bool in_time;
};

std::vector<Division> divisions_of(const ExpressionFactory& ef, Node* statement) {
    std::vector<Division> found;
    std::unordered_set<Node*> seen;
    auto collect = [&](Node* root, bool in_time) {
        post_order_walk(
            root, [&](Node* n) { return seen.count(n) != 0; },
            [&](Node* n) {
                seen.insert(n);
                if (ef.is_div(n) && n->num_children == 2) found.push_back({n, in_time});
            });
    };
    if (ef.is_temporal_expression(statement)) {
        collect(statement->child(0), true);
        collect(statement->child(1), false);
    } else {
        collect(statement, is_duration_constraint(ef, statement));
    }
    return found;
}

// Whether `n` is made of numbers alone (and the arithmetic on them).
bool only_numbers(const ExpressionFactory& ef, Node* n) {
    bool numbers = true;
    std::unordered_set<Node*> seen;
    post_order_walk(
        n, [&](Node* x) { return !numbers || seen.count(x) != 0; },
        [&](Node* x) {
            seen.insert(x);
            const bool arithmetic = ef.is_plus(x) || ef.is_minus(x) || ef.is_times(x) || ef.is_div(x);
            if (!arithmetic && !is_numeric_constant(ef, x)) numbers = false;
        });
    return numbers;
}

// The refusal of the first division among `statements` whose divisor
// `divisor_value` reads as 0 ("<where>: 4 / z divides by zero"), naming the
// division as written; empty when there is none. Inner divisions come
// first, so reading a divisor never divides by zero itself.
std::string zero_division(const ExpressionFactory& ef, const std::string& where, const std::vector<Node*>& statements,
                          const std::function<Node*(Node* divisor, bool in_time)>& divisor_value) {
    for (Node* statement : statements) {
        for (const Division& d : divisions_of(ef, statement)) {
            Node* value = divisor_value(d.node->child(1), d.in_time);
            if (value == nullptr || !is_numeric_constant(ef, value) || !ef.is_zero(value)) continue;
            std::ostringstream text;
            text << where << ": ";
            write_time(ef, text, d.node, 0, false);
            text << " divides by zero";
            return text.str();
        }
    }
    return "";
}

// The same where numbers alone show it.
std::string zero_division_in_numbers(Environment& env, const std::string& where,
                                     const std::vector<Node*>& statements) {
    const ExpressionFactory& ef = env.get_expression_factory();
    const ExpressionSimplifier values(env);
    const TimeSimplifier times(env);
    return zero_division(ef, where, statements, [&](Node* divisor, bool in_time) -> Node* {
        if (!only_numbers(ef, divisor)) return nullptr;
        return in_time ? times(divisor) : values(divisor);
    });
}

// A time of the problem read as a number (the start anchor is 0); nullopt
// when it reads the plan's end or anything but numbers.
std::optional<rational> problem_time(const ExpressionFactory& ef, Node* time) {
    const std::optional<TimeReading> reading = read_time(ef, time);
    if (!reading || reading->anchor == TimeReading::Anchor::end) return std::nullopt;
    return reading->offset;
}

// The refusal of a statement of the problem timed by `interval` (its times
// folded) and written with `shown`: a containment of a negative length, or
// an interval that holds a time before the plan's start. An interval that
// holds no point asks nothing, wherever it lies; one whose upper bound is
// the plan's end holds every time from its lower bound on.
std::string problem_time_refusal(const ExpressionFactory& ef, Node* interval, Node* shown) {
    std::ostringstream text;
    text << "in the problem: ";
    if (ef.is_contains(interval)) {
        if (interval->num_children == 2) {
            const std::optional<rational> length = literal_time(ef, interval->child(1));
            if (length && *length < rational(0)) {
                text << "the length ";
                write_time(ef, text, shown->child(1), 0, false);
                text << " of the containment ";
                write_interval(ef, text, shown->child(0));
                text << " is negative";
                return text.str();
            }
        }
        interval = interval->child(0);
        shown = shown->child(0);
    }
    if (ExpressionFactory::kind(interval) != ExpressionOperatorKind::INTERVAL || interval->num_children == 0) {
        return "";
    }
    const std::optional<rational> lower = problem_time(ef, interval->child(0));
    if (!lower || *lower >= rational(0)) return "";
    if (!ef.is_point_interval(interval)) {
        Node* upper_time = interval->child(interval->num_children - 1);
        const std::optional<rational> upper = problem_time(ef, upper_time);
        if (upper) {
            if (holds_no_point(ef, interval, *lower, *upper)) return "";
        } else {
            const std::optional<TimeReading> reading = read_time(ef, upper_time);
            if (!reading || reading->anchor != TimeReading::Anchor::end) return "";
        }
    }
    write_interval(ef, text, shown);
    text << " lies before the plan's start";
    return text.str();
}

// The lengths an action may take: from `low` up to `high`, without end when
// `high` is empty. `known` is false when the action's constraints do not
// bound its length by numbers.
struct Lengths {
    rational low{0};
    std::optional<rational> high;
    bool known = true;
    // Whether `low` and `high` are left out themselves.
    bool low_open = false;
    bool high_open = false;
    // Whether the length is uncertain (`duration :in [1, 2]`): the
    // environment picks it, so every step takes every length of the range.
    bool uncertain = false;
};

// The duration anchor alone on one side of a comparison or an assignment,
// and what it is compared with on the other; null when `n` is none.
struct DurationConstraint {
    Node* value = nullptr;
    // The comparison as read with the anchor first (`2 < duration` is a
    // lower bound, as `duration > 2` is).
    ExpressionOperatorKind kind = ExpressionOperatorKind::EQUALS;
};

ExpressionOperatorKind flipped(ExpressionOperatorKind k) {
    using K = ExpressionOperatorKind;
    switch (k) {
        case K::LT: return K::GT;
        case K::LE: return K::GE;
        case K::GT: return K::LT;
        case K::GE: return K::LE;
        default: return k;
    }
}

DurationConstraint duration_constraint(const ExpressionFactory& ef, Node* n) {
    const bool comparison = ef.is_le(n) || ef.is_lt(n) || ef.is_ge(n) || ef.is_gt(n) || ef.is_equals(n);
    if (!(comparison || ef.is_assign(n) || ef.is_in_assign(n)) || n->num_children != 2) return {};
    if (ef.is_duration_anchor(n->child(0))) return {n->child(1), ExpressionFactory::kind(n)};
    if (comparison && ef.is_duration_anchor(n->child(1))) return {n->child(0), flipped(ExpressionFactory::kind(n))};
    return {};
}

// The duration constraints of a statement: itself or the conjuncts of a
// conjunction, when each of them is one.
std::vector<DurationConstraint> duration_constraints(const ExpressionFactory& ef, Node* n) {
    if (ef.is_temporal_expression(n)) n = n->child(1);
    std::vector<DurationConstraint> found;
    if (ef.is_and(n)) {
        for (Node* c : n->children()) {
            DurationConstraint d = duration_constraint(ef, c);
            if (d.value == nullptr) return {};
            found.push_back(d);
        }
        return found;
    }
    DurationConstraint d = duration_constraint(ef, n);
    if (d.value != nullptr) found.push_back(d);
    return found;
}

// A bound of the lengths, with whether it is left out itself.
struct LengthBound {
    rational value;
    bool strict = false;
};

// The lengths the duration constraints of `read` allow and, when they allow
// none, why, naming what `written` (the same statements as written) shows.
struct LengthReading {
    Lengths lengths;
    std::string refusal;
};

LengthReading read_lengths(const ExpressionFactory& ef, const std::vector<Node*>& read,
                           const std::vector<Node*>& written) {
    using K = ExpressionOperatorKind;
    LengthBound lower{rational(0), false};
    std::optional<LengthBound> upper;
    bool constrained = false;
    bool known = true;
    std::optional<rational> fixed_at;
    bool uncertain = false;
    auto raise = [&](const rational& v, bool strict) {
        if (v > lower.value || (v == lower.value && strict)) lower = {v, strict};
    };
    auto cap = [&](const rational& v, bool strict) {
        if (!upper || v < upper->value || (v == upper->value && strict)) upper = LengthBound{v, strict};
    };
    for (std::size_t i = 0; i < read.size(); ++i) {
        const std::vector<DurationConstraint> constraints = duration_constraints(ef, read[i]);
        const std::vector<DurationConstraint> as_written = duration_constraints(ef, written[i]);
        for (std::size_t j = 0; j < constraints.size(); ++j) {
            const DurationConstraint& c = constraints[j];
            Node* shown = j < as_written.size() ? as_written[j].value : c.value;
            constrained = true;
            if (c.kind == K::IN_ASSIGN) {
                Node* range = c.value;
                const std::optional<rational> lo = literal_time(ef, range->child(0));
                const std::optional<rational> hi =
                    range->num_children == 2 ? literal_time(ef, range->child(1)) : lo;
                if (!lo || !hi) {
                    known = false;
                    continue;
                }
                const bool lc = ef.is_point_interval(range) || ef.is_left_closed(range);
                const bool uc = ef.is_point_interval(range) || ef.is_right_closed(range);
                if (holds_no_point(lc, uc, *lo, *hi) || holds_no_point(true, uc, rational(0), *hi)) {
                    std::ostringstream text;
                    text << "the duration ";
                    write_interval(ef, text, shown);
                    text << " holds no length";
                    return {{}, text.str()};
                }
                raise(*lo, !lc);
                cap(*hi, !uc);
                uncertain = uncertain || *lo != *hi;
                continue;
            }
            const std::optional<rational> v = literal_time(ef, c.value);
            if (!v) {
                known = false;
                continue;
            }
            const bool fixed = c.kind == K::ASSIGN || c.kind == K::EQUALS;
            if (fixed && *v < rational(0)) {
                std::ostringstream text;
                text << "the duration ";
                write_time(ef, text, shown, 0, false);
                text << " is negative";
                return {{}, text.str()};
            }
            if (fixed) {
                // Two lengths fixed apart are refused as such by those who
                // read them.
                if (fixed_at && *fixed_at != *v) return {{rational(0), std::nullopt, false}, ""};
                fixed_at = v;
            }
            if (fixed || c.kind == K::GE || c.kind == K::GT) raise(*v, c.kind == K::GT);
            if (fixed || c.kind == K::LE || c.kind == K::LT) cap(*v, c.kind == K::LT);
        }
    }
    if (upper && holds_no_point(!lower.strict, !upper->strict, lower.value, upper->value)) {
        std::ostringstream text;
        auto number = [&text](const rational& v) {
            text << v.numerator();
            if (v.denominator() != integer(1)) text << '/' << v.denominator();
        };
        text << "the duration " << (lower.strict ? '(' : '[');
        number(lower.value);
        text << ", ";
        number(upper->value);
        text << (upper->strict ? ')' : ']') << " holds no length";
        return {{}, text.str()};
    }
    if (!constrained || !known) return {{rational(0), std::nullopt, false}, ""};
    Lengths lengths{lower.value, std::nullopt, true};
    lengths.low_open = lower.strict;
    if (upper) {
        lengths.high = upper->value;
        lengths.high_open = upper->strict;
    }
    lengths.uncertain = uncertain && lengths.high && *lengths.high != lengths.low;
    return {lengths, ""};
}

// A function of the length: a + b * length.
struct Linear {
    rational a;
    rational b;
    rational at(const rational& length) const { return a + b * length; }
};

// The lengths of `lengths` at which an interval from `lower` to `upper`,
// each end closed or not, holds a point (holds_no_point); `none` when it
// holds one at no length. Where its ends meet, it holds one only if both are
// closed, so the lengths where it does run up to that meeting, included or
// not; a linear function is checked at the ends of a range, so the end left
// out counts as a bound of the range all the same, unless the range shrinks
// to it.
Lengths where_holding(Lengths lengths, const Linear& lower, const Linear& upper, bool lower_closed,
                      bool upper_closed, bool& none) {
    const Linear g{upper.a - lower.a, upper.b - lower.b};
    auto empty_at = [&](const rational& length) {
        return holds_no_point(lower_closed, upper_closed, lower.at(length), upper.at(length));
    };
    none = false;
    if (g.b == rational(0)) {
        none = empty_at(lengths.low);
        return lengths;
    }
    const rational zero_at = -g.a / g.b;
    if (g.b > rational(0)) {
        if (zero_at > lengths.low) lengths.low = zero_at;
    } else if (!lengths.high || zero_at < *lengths.high) {
        lengths.high = zero_at;
    }
    none = lengths.high && (lengths.low > *lengths.high || (lengths.low == *lengths.high && empty_at(lengths.low)));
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

// Where `time` lies from the start at `duration`, read as written: numbers
// and anchors only. What reads a constant or a static value is read where
// the problem is planned, once they are folded into it.
std::optional<rational> placed(const ExpressionFactory& ef, Node* time, const rational& duration) {
    const std::optional<TimeReading> reading = read_time(ef, time, duration);
    if (!reading) return std::nullopt;
    return reading->anchor == TimeReading::Anchor::end ? duration + reading->offset : reading->offset;
}

// Read at two lengths, a time of the anchors and numbers is a line.
std::optional<Linear> line_of(const ExpressionFactory& ef, Node* time) {
    const std::optional<rational> at_0 = placed(ef, time, rational(0));
    const std::optional<rational> at_1 = placed(ef, time, rational(1));
    if (!at_0 || !at_1) return std::nullopt;
    return Linear{*at_0, *at_1 - *at_0};
}

// The statements of an action, and for each simulated effect a condition
// that asks nothing at the effect's time: its time lies in the action as a
// statement's does.
std::vector<Node*> with_simulated_times(const ActionImpl& action) {
    std::vector<Node*> statements(action.expressions().begin(), action.expressions().end());
    ExpressionFactory& ef = action.env_.get_expression_factory();
    for (const auto& effect : action.simulated_effects()) {
        statements.push_back(ef.make_temporal_expression(effect->timing, ef.make_boolean_constant(true)));
    }
    return statements;
}

// The timed statements among `read`, statements of an action (written as
// `written`, one for one), each paired with its written twin, in order:
// the statements themselves and, at any depth, those of the bodies of
// foralls, timed or not (a timed forall's body repeats its time, or is
// refused as timed twice). A body the reading made otherwise is its own
// twin.
std::vector<std::pair<Node*, Node*>> timed_statements(const ExpressionFactory& ef, const std::vector<Node*>& read,
                                                      const std::vector<Node*>& written) {
    std::vector<std::pair<Node*, Node*>> found;
    std::vector<std::pair<Node*, Node*>> pending;
    for (std::size_t i = read.size(); i-- > 0;) pending.emplace_back(read[i], written[i]);
    while (!pending.empty()) {
        auto [r, w] = pending.back();
        pending.pop_back();
        if (ef.is_temporal_expression(r)) {
            if (!ef.is_temporal_expression(w)) w = r;
            found.emplace_back(r, w);
            r = r->child(1);
            w = w->child(1);
        }
        if (!ef.is_forall(r)) continue;
        if (!ef.is_forall(w) || w->num_children != r->num_children) w = r;
        for (std::size_t i = r->num_children; i-- > 0;) pending.emplace_back(r->child(i), w->child(i));
    }
    return found;
}

// The refusal of a timed statement of an action named `name`, read as
// `read` and written as `written`, with a bound (of its interval or its
// containment window) that counts the action's start other than once
// once `end` is `start + duration` (time_form, constants and fluents
// added as values): `end + end`, `2 * start + k`, or no start while it
// moves with the length (`duration - 1`, `end - start`), which the
// components would place apart. A number is a time of its own. Empty when
// there is none.
std::string start_miscounted(const ExpressionFactory& ef, const std::string& name, Node* read, Node* written) {
    auto bounds = [&ef](Node* statement) {
        Node* timing = statement->child(0);
        if (ef.is_contains(timing)) timing = timing->child(0);
        return ExpressionFactory::kind(timing) == ExpressionOperatorKind::INTERVAL ? timing : nullptr;
    };
    Node* read_bounds = bounds(read);
    Node* written_bounds = bounds(written);
    if (read_bounds == nullptr || written_bounds == nullptr ||
        read_bounds->num_children != written_bounds->num_children) {
        return "";
    }
    for (std::size_t j = 0; j < read_bounds->num_children; ++j) {
        // A constant or a fluent added counts no start (`2 * start + k`
        // counts it twice).
        const std::optional<TimeForm> form = time_form(ef, read_bounds->child(j), true);
        if (!form || form->starts == rational(1) || (form->starts == rational(0) && form->rate == rational(0))) {
            continue;
        }
        std::ostringstream text;
        text << "in action " << name << ": the time ";
        write_time(ef, text, written_bounds->child(j), 0, false);
        text << " of ";
        write_interval(ef, text, written_bounds);
        text << " counts the action's start " << form->starts
             << " times, where a time counts it once (end is start + duration)";
        return text.str();
    }
    return "";
}

// The refusal of an action named `name` whose statements read as `read`
// and were written as `written` (one for one): a length no step can take, or
// the first interval, in statement order, with a bound outside the action
// for some length it may take (see time_outside). Empty when there is none.
std::string refusal_of(const ExpressionFactory& ef, const std::string& name, const std::vector<Node*>& read,
                       const std::vector<Node*>& written) {
    const LengthReading reading = read_lengths(ef, read, written);
    if (!reading.refusal.empty()) return "in action " + name + ": " + reading.refusal;
    Lengths lengths = reading.lengths;
    // Without numbers that bound the length, any length from 0 up may be
    // taken: a time is refused only when it lies outside at every one.
    const bool some = lengths.known;
    auto line = [&](Node* time) { return line_of(ef, time); };

    // A length (no anchor: the duration, numbers) read the same way.
    auto stretch = [&](Node* length) -> std::optional<Linear> {
        const std::optional<TimeReading> at_0 = read_time(ef, length, rational(0));
        const std::optional<TimeReading> at_1 = read_time(ef, length, rational(1));
        if (!at_0 || !at_1 || at_0->anchor != TimeReading::Anchor::none ||
            at_1->anchor != TimeReading::Anchor::none) {
            return std::nullopt;
        }
        return Linear{at_0->offset, at_1->offset - at_0->offset};
    };

    for (const auto& [e, written_e] : timed_statements(ef, read, written)) {
        Node* interval = e->child(0);
        const std::string miscounted = start_miscounted(ef, name, e, written_e);
        if (!miscounted.empty()) return miscounted;
        if (ef.is_contains(interval) && interval->num_children == 2 && interval->child(1) != nullptr) {
            // A containment asks its condition to hold for a stretch of
            // that length: none is shorter than nothing. A length that reads
            // the duration is judged at the lengths the action may take, as
            // a time is.
            const std::optional<Linear> length = stretch(interval->child(1));
            if (length && below_zero(*length, lengths, some)) {
                Node* written_contains = written_e->child(0);
                std::ostringstream text;
                text << "in action " << name << ": the length ";
                write_time(ef, text, written_contains->child(1), 0, false);
                text << " of the containment ";
                write_interval(ef, text, written_contains->child(0));
                text << " is negative";
                return text.str();
            }
        }
        if (ef.is_contains(interval)) interval = interval->child(0);
        if (interval->num_children == 0) continue;
        const std::optional<Linear> lower = line(interval->child(0));
        const std::optional<Linear> upper = interval->num_children > 1 ? line(interval->child(1)) : lower;
        if (!lower || !upper) continue;
        // Only the lengths at which the interval holds a point count: a
        // condition over no point asks nothing.
        const bool point = ef.is_point_interval(interval);
        bool none = false;
        const Lengths holding = where_holding(lengths, *lower, *upper, point || ef.is_left_closed(interval),
                                              point || ef.is_right_closed(interval), none);
        if (none) continue;
        // Before the start: the lower end falls below 0; after the end: the
        // length minus the upper end does.
        const bool before = below_zero(*lower, holding, some);
        if (!before && !below_zero(Linear{-upper->a, rational(1) - upper->b}, holding, some)) continue;
        Node* shown = written_e->child(0);
        if (ef.is_contains(shown)) shown = shown->child(0);
        std::ostringstream text;
        text << "in action " << name << ": ";
        write_interval(ef, text, shown);
        text << (before ? " lies before the action's start" : " lies after the action's end");
        return text.str();
    }
    return "";
}

}  // namespace

bool moves_with_length_otherwise(const ExpressionFactory& ef, Node* time) {
    const std::optional<rational> rate = length_rate(ef, time);
    if (!rate) return CheckContainsWalker(ef.env_, ExpressionOperatorKind::DURATION)(time);
    return *rate != rational(0) && *rate != rational(1);
}

Node* time_moving_with_length(const ExpressionFactory& ef, Node* statement) {
    if (!ef.is_temporal_expression(statement)) return nullptr;
    Node* interval = statement->child(0);
    if (ef.is_contains(interval)) {
        Node* length = interval->num_children > 1 ? interval->child(1) : nullptr;
        if (length != nullptr) {
            const std::optional<rational> rate = length_rate(ef, length);
            if (rate ? *rate != rational(0) : CheckContainsWalker(ef.env_, ExpressionOperatorKind::DURATION)(length)) {
                return length;
            }
        }
        interval = interval->child(0);
    }
    if (ExpressionFactory::kind(interval) != ExpressionOperatorKind::INTERVAL) return nullptr;
    for (Node* time : interval->children()) {
        if (moves_with_length_otherwise(ef, time)) return time;
    }
    return nullptr;
}

void refuse_times_moving_with_free_lengths(
    const std::string& planner, const ProblemInstanceImpl& problem,
    const std::function<std::string(const std::shared_ptr<ActionImpl>&)>& written) {
    const ExpressionFactory& ef = problem.env_.get_expression_factory();
    const TimeSimplifier fold(problem.env_);
    for (const auto& [name, action] : problem.actions()) {
        // A length of one number is placed in every time before the
        // planner reads it.
        const bool one_length = std::any_of(action->expressions().begin(), action->expressions().end(), [&](Node* e) {
            return ef.is_assign(e) && ef.is_duration_anchor(e->child(0)) && is_numeric_constant(ef, fold(e->child(1)));
        });
        if (one_length) continue;
        for (Node* e : action->expressions()) {
            Node* time = time_moving_with_length(ef, e);
            if (time == nullptr) continue;
            InternalError error(planner);
            error.stream() << " does not support times that move with a duration of no one number other than as "
                              "its end does: in action "
                           << written(action) << ": the time " << print_expression{time} << " of "
                           << print_expression{e};
            throw error;
        }
    }
}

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

bool intervals_alike(const ExpressionFactory& ef, Node* a, Node* b) {
    if (a == b) return true;
    if (ExpressionFactory::kind(a) != ExpressionOperatorKind::INTERVAL ||
        ExpressionFactory::kind(b) != ExpressionOperatorKind::INTERVAL || a->num_children != b->num_children ||
        ef.is_left_closed(a) != ef.is_left_closed(b) || ef.is_right_closed(a) != ef.is_right_closed(b)) {
        return false;
    }
    // Times from the start, a number included: constants are not read, as
    // their values may yet change.
    auto from_start = [&](Node* time) {
        std::optional<TimeReading> reading = read_time(ef, time);
        if (reading && reading->anchor == TimeReading::Anchor::none) reading->anchor = TimeReading::Anchor::start;
        return reading;
    };
    for (std::size_t i = 0; i < a->num_children; ++i) {
        const std::optional<TimeReading> x = from_start(a->child(i));
        if (!x || x != from_start(b->child(i))) return false;
    }
    return true;
}

std::pair<Node*, Node*> forall_timed_twice(const ExpressionFactory& ef, Node* statement) {
    // A work list of statements and the interval of the forall holding
    // them (null for none), in body order.
    std::vector<std::pair<Node*, Node*>> pending{{statement, nullptr}};
    while (!pending.empty()) {
        auto [e, outer] = pending.back();
        pending.pop_back();
        if (ef.is_temporal_expression(e)) {
            if (outer == nullptr) {
                outer = e->child(0);
            } else if (!intervals_alike(ef, outer, e->child(0))) {
                return {outer, e->child(0)};
            }
            e = e->child(1);
        }
        if (!ef.is_forall(e)) continue;
        const auto body = e->children();
        for (auto c = body.rbegin(); c != body.rend(); ++c) pending.emplace_back(*c, outer);
    }
    return {nullptr, nullptr};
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
    if (ef.is_contains(interval)) interval = interval->child(0);
    if (ExpressionFactory::kind(interval) != ExpressionOperatorKind::INTERVAL || interval->num_children != 2) {
        return false;
    }
    const std::optional<rational> lower = time_in_action(env, interval->child(0), duration);
    const std::optional<rational> upper = time_in_action(env, interval->child(1), duration);
    return lower && upper && holds_no_point(ef, interval, *lower, *upper);
}

namespace {

// Both bounds of a two-point interval, each folded to an anchor and an
// offset; nullopt for any other node, or where a bound reads something
// else or does not fold (a division by 0 has no place).
std::optional<std::pair<TimeReading, TimeReading>> folded_bounds(const ExpressionFactory& ef, Node* interval) {
    if (ExpressionFactory::kind(interval) != ExpressionOperatorKind::INTERVAL || interval->num_children != 2) {
        return std::nullopt;
    }
    std::optional<TimeReading> lower;
    std::optional<TimeReading> upper;
    try {
        lower = read_folded_time(ef, interval->child(0));
        upper = read_folded_time(ef, interval->child(1));
    } catch (const VelkoError&) {
        return std::nullopt;
    }
    if (!lower || !upper) return std::nullopt;
    return std::make_pair(*lower, *upper);
}

}  // namespace

bool holds_no_point_at_any_length(const ExpressionFactory& ef, Node* interval) {
    if (ef.is_contains(interval)) interval = interval->child(0);
    const auto bounds = folded_bounds(ef, interval);
    if (!bounds) return false;
    const auto& [lower, upper] = *bounds;
    return lower.anchor == upper.anchor && lower.anchor != TimeReading::Anchor::none &&
           holds_no_point(ef, interval, lower.offset, upper.offset);
}

namespace {

// The two bounds of a problem statement's interval, each as an offset from
// the plan's start or its end; nullopt when either is read from neither or
// the two are read from different ones.
struct ProblemBounds {
    rational lower;
    rational upper;
};

std::optional<ProblemBounds> problem_bounds(const ExpressionFactory& ef, Node* interval) {
    const auto bounds = folded_bounds(ef, interval);
    if (!bounds) return std::nullopt;
    const auto& [lower, upper] = *bounds;
    // A number is a time from the plan's start, which is 0.
    auto from_end = [](const TimeReading& r) { return r.anchor == TimeReading::Anchor::end; };
    if (from_end(lower) != from_end(upper)) return std::nullopt;
    return ProblemBounds{lower.offset, upper.offset};
}

}  // namespace

Node* written_containment(Environment& env, const ActionImpl& written, const std::vector<Node*>& arguments,
                          Node* statement) {
    ExpressionFactory& ef = env.get_expression_factory();
    auto is_containment = [&ef](Node* e) { return ef.is_temporal_expression(e) && ef.is_contains(e->child(0)); };
    if (!is_containment(statement)) return statement;
    std::unordered_map<Node*, Node*> bound;
    const auto& parameters = written.parameters();
    for (std::size_t i = 0; i < parameters.size() && i < arguments.size(); ++i) {
        bound.emplace(ef.make_parameter_reference(parameters[i]), arguments[i]);
    }
    const ExpressionSubstituter bind(env, bound, {}, false);
    auto length = [](Node* e) { return e->child(0)->num_children > 1 ? e->child(0)->child(1) : nullptr; };
    auto same = [&](Node* a, Node* b) { return a == b || (a != nullptr && b != nullptr && bind(a) == b); };
    Node* found = nullptr;
    for (Node* e : written.expressions()) {
        if (!is_containment(e) || !same(e->child(1), statement->child(1)) || !same(length(e), length(statement))) {
            continue;
        }
        if (found != nullptr) return statement;
        found = e;
    }
    return found != nullptr ? found : statement;
}

std::string written_time(const ExpressionFactory& ef, Node* time) {
    std::ostringstream text;
    write_time(ef, text, time, 0, false);
    return text.str();
}

std::string written_interval(const ExpressionFactory& ef, Node* interval) {
    std::ostringstream text;
    write_interval(ef, text, interval);
    return text.str();
}

bool holds_no_point_in_problem(const ExpressionFactory& ef, Node* interval) {
    if (ef.is_contains(interval)) interval = interval->child(0);
    const std::optional<ProblemBounds> bounds = problem_bounds(ef, interval);
    return bounds && holds_no_point(ef, interval, bounds->lower, bounds->upper);
}

bool problem_statement_asks_nothing(const ExpressionFactory& ef, Node* statement) {
    return ef.is_temporal_expression(statement) && !ef.is_assign(statement->child(1)) &&
           holds_no_point_in_problem(ef, statement->child(0));
}

Node* single_point_of_problem_window(const ExpressionFactory& ef, Node* interval) {
    if (ef.is_contains(interval)) interval = interval->child(0);
    const std::optional<ProblemBounds> bounds = problem_bounds(ef, interval);
    if (!bounds || bounds->lower != bounds->upper || !ef.is_left_closed(interval) || !ef.is_right_closed(interval)) {
        return nullptr;
    }
    return interval->child(0);
}

bool asks_nothing_at_any_length(const ExpressionFactory& ef, Node* statement) {
    return ef.is_temporal_expression(statement) && !ef.is_assign(statement->child(1)) &&
           holds_no_point_at_any_length(ef, statement->child(0));
}

namespace {

// A condition's interval (a containment's window) with its bounds as lines
// of the length, and the lengths its action may take; `timed` is false for
// a statement that is no condition over an interval.
struct ConditionSpan {
    bool timed = false;
    bool point = false;
    bool lower_closed = true;
    bool upper_closed = true;
    std::optional<Linear> lower;
    std::optional<Linear> upper;
    Lengths lengths;
};

ConditionSpan condition_span(const ExpressionFactory& ef, const std::vector<Node*>& statements, Node* statement) {
    ConditionSpan span;
    if (!ef.is_temporal_expression(statement)) return span;
    Node* interval = statement->child(0);
    if (ef.is_contains(interval)) interval = interval->child(0);
    if (ExpressionFactory::kind(interval) != ExpressionOperatorKind::INTERVAL || interval->num_children == 0) {
        return span;
    }
    span.timed = true;
    span.point = ef.is_point_interval(interval);
    span.lower_closed = span.point || ef.is_left_closed(interval);
    span.upper_closed = span.point || ef.is_right_closed(interval);
    span.lower = line_of(ef, interval->child(0));
    span.upper = span.point ? span.lower : line_of(ef, interval->child(1));
    // Lengths no step can take are refused elsewhere; until then any may be.
    const LengthReading reading = read_lengths(ef, statements, statements);
    if (reading.refusal.empty()) span.lengths = reading.lengths;
    return span;
}

}  // namespace

bool asks_at_every_length(const ExpressionFactory& ef, const std::vector<Node*>& statements, Node* statement) {
    const ConditionSpan span = condition_span(ef, statements, statement);
    if (!span.timed || span.point) return true;
    if (!span.lower || !span.upper) return false;
    auto holds_at = [&](const rational& length) {
        return !holds_no_point(span.lower_closed, span.upper_closed, span.lower->at(length), span.upper->at(length));
    };
    // The gap between the bounds is linear in the length: it holds a point
    // throughout a range when it does at both ends, or at the lower end of a
    // range without end where the gap does not shrink.
    if (!holds_at(span.lengths.low)) return false;
    if (span.lengths.high) return holds_at(*span.lengths.high);
    return span.upper->b >= span.lower->b;
}

bool asks_at_no_length(const ExpressionFactory& ef, const std::vector<Node*>& statements, Node* statement) {
    const ConditionSpan span = condition_span(ef, statements, statement);
    if (!span.timed || span.point || !span.lower || !span.upper) return false;
    bool none = false;
    where_holding(span.lengths, *span.lower, *span.upper, span.lower_closed, span.upper_closed, none);
    return none;
}

bool within_at_every_length(const ExpressionFactory& ef, const std::vector<Node*>& statements, Node* statement) {
    const ConditionSpan span = condition_span(ef, statements, statement);
    if (!span.timed) return true;
    // A stretch asked inside a window may not fit it: not a time to judge
    // here.
    if (ef.is_contains(statement->child(0)) && statement->child(0)->num_children == 2) return false;
    if (!span.lower || !span.upper) return false;
    bool none = false;
    const Lengths holding =
        where_holding(span.lengths, *span.lower, *span.upper, span.lower_closed, span.upper_closed, none);
    if (none) return true;
    return !below_zero(*span.lower, holding, true) &&
           !below_zero(Linear{-span.upper->a, rational(1) - span.upper->b}, holding, true);
}

namespace {

// The time and the target of an effect statement: a point interval or
// none (the start) over an assignment, increase or decrease of a fluent
// reference; nulls for any other statement.
std::pair<Node*, Node*> effect_time_and_target(const ExpressionFactory& ef, Node* statement) {
    Node* time = nullptr;
    Node* change = statement;
    if (ef.is_temporal_expression(statement)) {
        if (!ef.is_point_interval(statement->child(0))) return {nullptr, nullptr};
        time = statement->child(0)->child(0);
        change = statement->child(1);
    }
    if (!(ef.is_assign(change) || ef.is_increase(change) || ef.is_decrease(change)) ||
        !ef.is_fluent_reference(change->child(0))) {
        return {nullptr, nullptr};
    }
    return {time, change->child(0)};
}

// A time of an action as a line of its length, constants and static values
// folded; nullopt where it reads anything else.
std::optional<Linear> folded_line_of(const ExpressionFactory& ef, Node* time) {
    auto at = [&](const rational& duration) -> std::optional<rational> {
        std::optional<TimeReading> reading;
        try {
            reading = read_folded_time(ef, time, duration);
        } catch (const VelkoError&) {
            return std::nullopt;
        }
        if (!reading) return std::nullopt;
        return reading->anchor == TimeReading::Anchor::end ? duration + reading->offset : reading->offset;
    };
    const std::optional<rational> at_0 = at(rational(0));
    const std::optional<rational> at_1 = at(rational(1));
    if (!at_0 || !at_1) return std::nullopt;
    return Linear{*at_0, *at_1 - *at_0};
}

// Two effects whose times meet: at every length the action may take
// (`length` empty), or at that one length of the several it may take.
// `every_step`: every step of the action writes both at one instant,
// since they meet at every length or the length is uncertain and every
// step takes each of its range.
struct Meeting {
    Node* first;
    Node* second;
    std::optional<rational> length;
    bool every_step;
};

// The pairs of effects among `statements` whose targets `alike` takes as
// one and whose times meet at some length the action may take (with
// `every_step`, only those every step writes at one instant), in statement
// order; the first pair alone with `first_only`.
template <typename Alike>
std::vector<Meeting> effects_meeting(const ExpressionFactory& ef, const std::vector<Node*>& statements,
                                     const Alike& alike, bool every_step, bool first_only) {
    struct Written {
        Node* statement;
        Node* target;
        std::optional<Linear> line;
    };
    std::vector<Written> effects;
    for (Node* e : statements) {
        auto [time, target] = effect_time_and_target(ef, e);
        if (target == nullptr) continue;
        // An untimed effect is one at the start, which every reading puts at 0.
        effects.push_back({e, target, time == nullptr ? std::optional<Linear>(Linear{rational(0), rational(0)})
                                                      : folded_line_of(ef, time)});
    }
    std::vector<Meeting> meetings;
    if (effects.size() < 2) return meetings;
    // Lengths no step can take are refused elsewhere; until then any may be.
    const LengthReading reading = read_lengths(ef, statements, statements);
    const Lengths lengths = reading.refusal.empty() ? reading.lengths : Lengths{rational(0), std::nullopt, false};
    const bool one_length = lengths.known && lengths.high && *lengths.high == lengths.low;
    const LengthRange range{lengths.low, lengths.low_open, lengths.high, lengths.high_open};
    for (std::size_t i = 0; i < effects.size(); ++i) {
        for (std::size_t j = i + 1; j < effects.size(); ++j) {
            const Written& a = effects[i];
            const Written& b = effects[j];
            if (!a.line || !b.line || !alike(a.target, b.target)) continue;
            std::optional<rational> at;
            if (one_length) {
                if (a.line->at(lengths.low) != b.line->at(lengths.low)) continue;
            } else {
                const TimesMeeting meeting = times_meeting({a.line->a, a.line->b}, {b.line->a, b.line->b}, range);
                if (!meeting.meet) continue;
                at = meeting.length;
            }
            const bool each = !at || lengths.uncertain;
            if (every_step && !each) continue;
            meetings.push_back({a.statement, b.statement, at, each});
            if (first_only) return meetings;
        }
    }
    return meetings;
}

// The conditions at the start that keep the steps of an action off the
// `meetings` of its effects of one fluent, as double_write_guards words
// them; with `refused`, a condition that no step meets (`[start] false`)
// where two effects of one reference meet at every step.
std::vector<Node*> guards_of(ExpressionFactory& ef, const std::vector<Meeting>& meetings, bool refused) {
    auto target = [&ef](Node* e) { return (ef.is_temporal_expression(e) ? e->child(1) : e)->child(0); };
    std::vector<Node*> guards;
    auto add = [&](Node* condition) {
        Node* guard = ef.make_temporal_expression(ef.make_point_interval(ef.make_start_anchor()), condition);
        if (std::find(guards.begin(), guards.end(), guard) == guards.end()) guards.push_back(guard);
    };
    for (const Meeting& m : meetings) {
        Node* a = target(m.first);
        Node* b = target(m.second);
        std::vector<Node*> alike;
        bool apart = false;
        for (std::uint64_t k = 0; k < a->num_children && !apart; ++k) {
            Node* x = a->child(k);
            Node* y = b->child(k);
            if (x == y) continue;
            const std::optional<rational> vx = literal_time(ef, x);
            const std::optional<rational> vy = literal_time(ef, y);
            if (vx && vy) {
                apart = *vx != *vy;
                continue;
            }
            // Two objects, or two truth values, are apart as nodes.
            apart = (ef.is_instance_reference(x) && ef.is_instance_reference(y)) ||
                    (ef.is_boolean_constant(x) && ef.is_boolean_constant(y));
            alike.push_back(ef.make_equals(x, y));
        }
        // At every step a length where they meet is taken: only the
        // arguments keep them apart.
        if (m.length && !m.every_step) {
            alike.push_back(ef.make_equals(ef.make_duration_anchor(), ef.make_rational_constant(*m.length)));
        }
        if (apart) continue;
        if (alike.empty()) {
            if (refused) add(ef.make_boolean_constant(false));
            continue;
        }
        add(ef.make_not(alike.size() == 1 ? alike.front() : ef.make_and(alike)));
    }
    return guards;
}

auto one_fluent(const ExpressionFactory& ef) {
    return [&ef](Node* a, Node* b) { return ef.get_fluent_from_reference(a) == ef.get_fluent_from_reference(b); };
}

}  // namespace

TimesMeeting times_meeting(const TimeLine& a, const TimeLine& b, const LengthRange& range) {
    if (a.rate == b.rate) return {a.at == b.at, std::nullopt};
    // Two lines of the length cross at one length.
    const rational at = (b.at - a.at) / (a.rate - b.rate);
    const bool above_low = at > range.low || (at == range.low && !range.low_open);
    const bool below_high = !range.high || at < *range.high || (at == *range.high && !range.high_open);
    if (!above_low || !below_high) return {};
    return {true, at};
}

std::pair<Node*, Node*> effects_at_one_instant(const ExpressionFactory& ef, const std::vector<Node*>& statements) {
    const auto meetings = effects_meeting(ef, statements, [](Node* a, Node* b) { return a == b; }, true, true);
    if (meetings.empty()) return {nullptr, nullptr};
    return {meetings.front().first, meetings.front().second};
}

std::pair<Node*, Node*> problem_values_at_one_instant(const ExpressionFactory& ef,
                                                     const std::vector<Node*>& statements) {
    std::map<std::pair<std::uint64_t, rational>, Node*> written;
    for (Node* e : statements) {
        auto [time, target] = effect_time_and_target(ef, e);
        if (time == nullptr) continue;
        const std::optional<rational> at = problem_time(ef, time);
        // Values at 0 are start values, of which one given twice alike is one.
        if (!at || *at == rational(0)) continue;
        auto [it, fresh] = written.try_emplace({target->id, *at}, e);
        if (!fresh) return {it->second, e};
    }
    return {nullptr, nullptr};
}

std::vector<Node*> double_write_guards(ExpressionFactory& ef, const std::vector<Node*>& statements,
                                       bool by_length) {
    std::vector<Meeting> meetings = effects_meeting(ef, statements, one_fluent(ef), false, false);
    std::erase_if(meetings, [by_length](const Meeting& m) { return m.length && !m.every_step && !by_length; });
    // One reference at every step is refused, not guarded.
    return guards_of(ef, meetings, false);
}

std::vector<Node*> uncertain_double_write_guards(ExpressionFactory& ef, const std::vector<Node*>& statements) {
    std::vector<Meeting> meetings = effects_meeting(ef, statements, one_fluent(ef), true, false);
    std::erase_if(meetings, [](const Meeting& m) { return !m.length; });
    return guards_of(ef, meetings, true);
}

namespace {

// "<where>: the forall expression has a double interval definition: [start]
// and [2]" for a timed forall whose body times a statement otherwise
// (forall_timed_twice); empty when there is none.
std::string timed_twice(const ExpressionFactory& ef, const std::string& where, Node* statement) {
    const auto [outer, inner] = forall_timed_twice(ef, statement);
    if (outer == nullptr) return "";
    auto written = [&](Node* interval) {
        if (!ef.is_contains(interval)) return written_interval(ef, interval);
        std::string text = written_interval(ef, interval->child(0)) + " contains";
        if (interval->num_children == 2) text += " [" + written_time(ef, interval->child(1)) + "]";
        return text;
    };
    return where + ": the forall expression has a double interval definition: " + written(outer) + " and " +
           written(inner);
}

}  // namespace

std::string time_outside(const ActionImpl& action) {
    const std::vector<Node*> statements(action.expressions().begin(), action.expressions().end());
    const ExpressionFactory& ef = action.env_.get_expression_factory();
    for (Node* e : statements) {
        std::string twice = timed_twice(ef, "in action " + action.name(), e);
        if (!twice.empty()) return twice;
    }
    std::string refusal = zero_division_in_numbers(action.env_, "in action " + action.name(), statements);
    if (!refusal.empty()) return refusal;
    const std::vector<Node*> timed = with_simulated_times(action);
    return refusal_of(ef, action.name(), timed, timed);
}

std::string problem_statement_refusal(Environment& env, Node* statement) {
    const ExpressionFactory& ef = env.get_expression_factory();
    std::string refusal = timed_twice(ef, "in the problem", statement);
    if (refusal.empty()) refusal = zero_division_in_numbers(env, "in the problem", {statement});
    if (refusal.empty() && ef.is_temporal_expression(statement)) {
        refusal = problem_time_refusal(ef, statement->child(0), statement->child(0));
    }
    return refusal;
}

void refuse_times_outside(const ActionImpl& action) {
    const std::string refusal = time_outside(action);
    if (!refusal.empty()) throw InvalidParameterError(refusal);
}

namespace {

// The constant `time` reads that has no value: one without parameters, or
// whose arguments are all values, left by the folding; null when none.
Node* constant_without_value(const ExpressionFactory& ef, Node* time) {
    Node* found = nullptr;
    std::unordered_set<Node*> seen;
    post_order_walk(
        time, [&](Node* n) { return seen.count(n) != 0; },
        [&](Node* n) {
            seen.insert(n);
            if (found != nullptr || !ef.is_constant_reference(n)) return;
            for (Node* argument : n->children()) {
                if (!ef.is_instance_reference(argument) && !ef.is_constant(argument)) return;
            }
            found = n;
        });
    return found;
}

// The actions of a scope and of the user types in it, at any depth, each
// with the user type it is a member of (null for the problem's own).
void each_action(const TypeScope& scope, const std::shared_ptr<UserTypeImpl>& owner,
                 const std::function<void(const ActionImpl&, const std::shared_ptr<UserTypeImpl>&)>& visit) {
    for (const auto& [name, action] : scope.actions()) visit(*action, owner);
    for (const auto& [name, type] : scope.user_types()) each_action(*type, type, visit);
}

// The member constant `read` names of an object that gives it no value
// (a scoping of an instance whose member a ForOneObject left unread); null
// when none.
Node* member_without_value(const ExpressionFactory& ef, Node* read) {
    Node* found = nullptr;
    std::unordered_set<Node*> seen;
    post_order_walk(
        read, [&](Node* n) { return found != nullptr || seen.count(n) != 0; },
        [&](Node* n) {
            seen.insert(n);
            if (!ef.is_scoping(n) || !ef.is_instance_reference(n->child(0)) ||
                !ef.is_constant_reference(n->child(1))) {
                return;
            }
            for (Node* argument : n->child(1)->children()) {
                if (!ef.is_instance_reference(argument) && !ef.is_constant(argument)) return;
            }
            found = n->child(1);
        });
    return found;
}

// Whether `e` reads a parameter that takes one of finitely many values.
bool reads_a_parameter(const ExpressionFactory& ef, Node* e) {
    bool found = false;
    std::unordered_set<Node*> seen;
    post_order_walk(
        e, [&](Node* n) { return found || seen.count(n) != 0; },
        [&](Node* n) {
            seen.insert(n);
            found = ef.is_parameter_reference(n) && ef.get_parameter_from_reference(n)->type()->is_finite_domain();
        });
    return found;
}

// The fluents and constants of the user types, at any depth: read bare in
// a member action, each is the member of the action's object.
struct Members {
    std::unordered_set<const FluentImpl*> fluents;
    std::unordered_set<const ConstantImpl*> constants;
};

void collect_members(const TypeScope& scope, Members& out) {
    for (const auto& [name, type] : scope.user_types()) {
        for (const auto& [fluent_name, fluent] : type->fluents()) out.fluents.insert(fluent.get());
        for (const auto& [constant_name, constant] : type->constants()) out.constants.insert(constant.get());
        collect_members(*type, out);
    }
}

// The fluent a reference names, through scoping (`hall.lit` names lit);
// null for anything else.
const FluentImpl* named_fluent(const ExpressionFactory& ef, Node* n) {
    while (ef.is_scoping(n)) n = n->child(1);
    return ef.is_fluent_reference(n) ? ef.get_fluent_from_reference(n).get() : nullptr;
}

// A time point at which initial values are given: the start of the plan.
bool starts_plan(const ExpressionFactory& ef, Node* point) {
    return ef.is_start_anchor(point) || (is_numeric_constant(ef, point) && to_rational(ef, point) == rational(0));
}

// The values nothing changes during a plan, read from the problem as it
// stands, flat or with structured types: a fluent is static when no effect
// of any action (a member action's included, however it names the fluent)
// and no timed effect of the problem after its start writes it, the rule the
// grounder keeps for flat problems. A static reference holds the value the
// start gives it, keyed as the problem writes it (`len`, `len(hall)`,
// `hall.len`).
struct StaticValues {
    std::unordered_set<const FluentImpl*> written;
    std::unordered_map<Node*, Node*> start;

    bool is_static(const FluentImpl* fluent) const { return fluent != nullptr && written.count(fluent) == 0; }
};

// Each statement of the problem as it holds for every object: a forall,
// timed or not and at any depth, stands for one copy of its body per
// combination of values of its bound parameters, under its interval; every
// other statement stands for itself.
void each_problem_statement(const ProblemInstanceImpl& problem, const std::function<void(Node*)>& visit) {
    Environment& env = problem.env_;
    ExpressionFactory& ef = env.get_expression_factory();
    std::function<void(Node*, Node*)> expand = [&](Node* e, Node* interval) {
        Node* body = e;
        if (ef.is_temporal_expression(e) && ef.is_forall(e->child(1)) && interval == nullptr) {
            interval = e->child(0);
            body = e->child(1);
        }
        if (!ef.is_forall(body)) {
            visit(interval == nullptr || ef.is_temporal_expression(body) ? body
                                                                           : ef.make_temporal_expression(interval, body));
            return;
        }
        const auto& parameters = ef.get_parameters_from_forall(body);
        std::vector<std::uint64_t> sizes;
        for (const auto& p : parameters) {
            sizes.push_back(domain_size(problem.instances(), p->type()));
            if (sizes.back() == 0) return;
        }
        std::vector<std::uint64_t> index(parameters.size(), 0);
        for (;;) {
            std::unordered_map<Node*, Node*> images;
            for (std::size_t j = 0; j < parameters.size(); ++j) {
                images[ef.make_parameter_reference(parameters[j])] =
                    domain_item(env, problem.instances(), parameters[j]->type(), index[j]);
            }
            const ExpressionSubstituter substitute(env, images, {}, false);
            for (Node* inner : body->children()) expand(substitute(inner), interval);
            // The first parameter counts fastest, as the forall compiler
            // expands: the start values come in its order.
            std::size_t d = 0;
            while (d < parameters.size() && ++index[d] == sizes[d]) index[d++] = 0;
            if (d == parameters.size()) break;
        }
    };
    for (Node* e : problem.expressions()) expand(as_one_forall(ef, e), nullptr);
}

StaticValues static_values_of(const ProblemInstanceImpl& problem) {
    const ExpressionFactory& ef = problem.env_.get_expression_factory();
    StaticValues values;
    std::unordered_set<Node*> seen;
    auto walk = [&](Node* root) {
        post_order_walk(
            root, [&](Node* n) { return seen.count(n) != 0; },
            [&](Node* n) {
                seen.insert(n);
                if (ef.is_assign(n) || ef.is_increase(n) || ef.is_decrease(n)) {
                    if (const FluentImpl* f = named_fluent(ef, n->child(0))) values.written.insert(f);
                }
            });
    };
    each_action(problem, nullptr, [&](const ActionImpl& action, const std::shared_ptr<UserTypeImpl>&) {
        for (Node* e : action.expressions()) walk(e);
        for (const auto& s : action.simulated_effects()) {
            for (Node* r : s->fluents) {
                if (const FluentImpl* f = named_fluent(ef, r)) values.written.insert(f);
            }
        }
    });
    // A start value given by a forall is given to each object it ranges
    // over, as if written for each.
    std::vector<Node*> initial;
    each_problem_statement(problem, [&](Node* e) {
        Node* body = e;
        if (ef.is_temporal_expression(e)) {
            body = e->child(1);
            if (!ef.is_point_interval(e->child(0)) || !starts_plan(ef, e->child(0)->child(0))) {
                walk(body);
                return;
            }
        }
        if (ef.is_assign(body)) initial.push_back(body);
    });
    // A start value is a value, folded by the model's rule before a time
    // reads it (`len := 1/2` holds 0), as every state holds it. One that
    // divides by zero is kept as written: the check of divisions names it
    // where it stands.
    const ExpressionSimplifier value_of(problem.env_);
    auto folded = [&](Node* value) {
        try {
            return value_of(value);
        } catch (const DivisionByZero&) {
            return value;
        }
    };
    for (Node* assignment : initial) {
        const FluentImpl* fluent = named_fluent(ef, assignment->child(0));
        if (values.is_static(fluent)) {
            values.start.emplace(assignment->child(0),
                                 value_of_type(problem.env_.get_expression_factory(),
                                               folded(assignment->child(1)), *fluent->type()));
        }
    }
    return values;
}

// A statement of an action read for one object (in a member action) and
// one value of each parameter its times read static values with: the
// parameters become those values, a member fluent read bare becomes the
// object's (`len` in an action of Room is `hall.len` for hall), so the
// static values, keyed as the problem writes them, apply, and a member
// constant of an object takes the value its table gives that object.
class ForOneObject : public ExpressionSubstituter {
public:
    ForOneObject(Environment& env, const std::unordered_map<Node*, Node*>& arguments, const Members& members,
                 Node* object)
        : ExpressionSubstituter(env, arguments, {}, false), members_(members), object_(object) {}

    Node* walk_fluent_reference(Node* n) const override {
        Node* rebuilt = ExpressionSubstituter::walk_fluent_reference(n);
        if (object_ == nullptr || members_.fluents.count(named_fluent(factory(), rebuilt)) == 0) return rebuilt;
        return factory().make_scoping(object_, rebuilt);
    }

    Node* walk_constant_reference(Node* n) const override {
        Node* rebuilt = ExpressionSubstituter::walk_constant_reference(n);
        if (object_ == nullptr || !is_member(rebuilt)) return rebuilt;
        return member_value(object_, rebuilt);
    }

    // The member of a scoping names its own object, not the action's.
    Node* walk_dot(Node* n) const override {
        ExpressionFactory& ef = factory();
        Node* member = n->child(1);
        Node* object = memoized_value(n->child(0));
        if (ef.is_fluent_reference(member)) {
            return ef.make_scoping(object, ef.make_fluent_reference(ef.get_fluent_from_reference(member),
                                                                    walked_children(member)));
        }
        if (ef.is_constant_reference(member) && is_member(member)) {
            return member_value(object, ef.make_constant_reference(ef.get_constant_from_reference(member),
                                                                   walked_children(member)));
        }
        return ExpressionSubstituter::walk_dot(n);
    }

private:
    bool is_member(Node* constant_reference) const {
        return members_.constants.count(factory().get_constant_from_reference(constant_reference).get()) != 0;
    }

    // The value `reference` to a member constant has in `object`, as the
    // flat problem gives it; the scoping itself when there is none.
    Node* member_value(Node* object, Node* reference) const {
        ExpressionFactory& ef = factory();
        if (ef.is_instance_reference(object)) {
            const std::shared_ptr<ConstantImpl> constant = ef.get_constant_from_reference(reference);
            const std::shared_ptr<FunctionValueImpl> table = constant->value(ef.get_instance_from_reference(object));
            if (table) {
                Node* value = nullptr;
                if (!constant->has_parameters()) {
                    value = table->default_value();
                } else {
                    const std::vector<Node*> arguments(reference->children().begin(), reference->children().end());
                    auto it = table->assignments().find(arguments);
                    if (it != table->assignments().end()) value = it->second;
                }
                if (value != nullptr) return value_of_type(ef, value, *constant->type());
            }
        }
        return ef.make_scoping(object, reference);
    }

    const Members& members_;
    Node* object_;
};

// The first start value given by an increase or a decrease, or else the
// first fluent given two start values that differ, read as every
// component builds its first state: one after another in the problem's
// order, each reading the values given before it, a forall giving one to
// each object it ranges over. No state holds both, so the problem is
// refused rather than either value kept. The same value given twice is one
// value. A value that cannot be read yet (a fluent given no value before
// it, a divisor 0) is compared with nothing.
std::string contradicting_start_values(const ProblemInstanceImpl& problem,
                                      const std::function<Node*(Node*)>& folded_interval) {
    Environment& env = problem.env_;
    ExpressionFactory& ef = env.get_expression_factory();
    const ExpressionSimplifier simplify(env);
    // The planners read each start value's target and value as the start
    // values compiler does: this reader is that one.
    StartValueReader reader(env);
    std::string refusal;
    each_problem_statement(problem, [&](Node* e) {
        if (!refusal.empty()) return;
        Node* assignment = e;
        if (ef.is_temporal_expression(e)) {
            Node* interval = folded_interval(e->child(0));
            if (!ef.is_point_interval(interval) || !starts_plan(ef, interval->child(0))) return;
            assignment = e->child(1);
        }
        const bool change = ef.is_increase(assignment) || ef.is_decrease(assignment);
        if (!change && (!ef.is_assign(assignment) || ef.is_duration_anchor(assignment->child(0)))) return;
        Node* target = assignment->child(0);
        if (ef.is_fluent_reference(target) && target->num_children > 0) {
            target = reader.target(target);
            if (target == nullptr) return;
        }
        if (change) {
            // It has no value of its own: it changes the one given before
            // it, or reads one not given yet, and the planners take no
            // change of a fluent as a value.
            std::ostringstream text;
            text << "in the problem: the fluent ";
            write_time(ef, text, target, 0, false);
            text << " is given a start value by " << (ef.is_increase(assignment) ? "an increase" : "a decrease")
                 << ": " << print_expression{e};
            refusal = text.str();
            return;
        }
        const FluentImpl* fluent = named_fluent(ef, target);
        Node* value = reader.read(assignment->child(1));
        if (fluent == nullptr || value == nullptr) return;
        value = value_of_type(ef, value, *fluent->type());
        Node* before = reader.give(target, value);
        if (before == nullptr || before == value) return;
        if (simplify(ef.make_equals(before, value)) != ef.make_boolean_constant(false)) return;
        std::ostringstream text;
        text << "in the problem: the fluent ";
        write_time(ef, text, target, 0, false);
        text << " is given two start values, ";
        write_time(ef, text, before, 0, false);
        text << " and ";
        write_time(ef, text, value, 0, false);
        refusal = text.str();
    });
    return refusal;
}

}  // namespace

void refuse_what_no_action_takes(const ProblemInstanceImpl& problem) {
    Environment& env = problem.env_;
    ExpressionFactory& ef = env.get_expression_factory();
    // A forall's interval times its body: a statement there timed
    // otherwise has two times, and neither is its own.
    each_action(problem, nullptr, [&](const ActionImpl& action, const std::shared_ptr<UserTypeImpl>&) {
        for (Node* e : action.expressions()) {
            const std::string refusal = timed_twice(ef, "in action " + action.name(), e);
            if (!refusal.empty()) throw InvalidParameterError(refusal);
        }
    });
    for (Node* e : problem.expressions()) {
        const std::string refusal = timed_twice(ef, "in the problem", e);
        if (!refusal.empty()) throw InvalidParameterError(refusal);
    }
    const TimeSimplifier fold(env);
    const StaticValues statics = static_values_of(problem);
    const ExpressionSubstituter static_values(env, statics.start, {}, false);
    const ExpressionSimplifier values(env);
    Members members;
    collect_members(problem, members);
    // The part of a statement that is a time: an interval (a containment's
    // window and length), or a duration constraint whole. A forall holds
    // its body's, at any depth.
    auto time_part = [&](Node* e) -> Node* {
        if (ef.is_temporal_expression(e)) return e->child(0);
        return is_duration_constraint(ef, e) ? e : nullptr;
    };
    auto time_parts = [&](Node* statement, std::vector<Node*>& out) {
        std::vector<Node*> pending{statement};
        while (!pending.empty()) {
            Node* e = pending.back();
            pending.pop_back();
            if (Node* time = time_part(e)) out.push_back(time);
            if (ef.is_temporal_expression(e)) e = e->child(1);
            if (ef.is_forall(e)) pending.insert(pending.end(), e->children().begin(), e->children().end());
        }
    };
    each_action(problem, nullptr, [&](const ActionImpl& action, const std::shared_ptr<UserTypeImpl>& owner) {
        const std::vector<Node*> written = with_simulated_times(action);
        // What the times read static values with: the action's object,
        // when they read a member of it, and the parameters among the
        // arguments of a constant or a static fluent. Each takes every value
        // it may, as a step of the action would; a parameter of no finite
        // type stays.
        bool reads_object = false;
        // The constants whose value differs from step to step. One a step
        // finds no value for is left to grounding, which judges such steps.
        std::unordered_set<const ConstantImpl*> varying;
        std::unordered_set<Node*> seen;
        std::vector<Node*> read_parameters;
        // What is read with static values: the times, and the divisors of
        // every division, which must not be 0.
        std::vector<Node*> parts;
        for (Node* e : written) {
            time_parts(e, parts);
            for (const Division& d : divisions_of(ef, e)) parts.push_back(d.node->child(1));
        }
        // The members read through a parameter in a time (`x.lo`, or along
        // a chain, `x.y.lo`). Unlike lo(x), whose steps without a value are
        // left out, such a member needs a value for every object the
        // parameter may name.
        std::vector<Node*> through_parameter;
        for (Node* e : written) {
            std::vector<Node*> times;
            time_parts(e, times);
            for (Node* time : times) {
                post_order_walk(
                    time, [&](Node* n) { return seen.count(n) != 0; },
                    [&](Node* n) {
                        seen.insert(n);
                        if (ef.is_scoping(n) && ef.is_constant_reference(n->child(1)) &&
                            reads_a_parameter(ef, n->child(0))) {
                            through_parameter.push_back(n);
                        }
                    });
            }
        }
        seen.clear();
        for (Node* time : parts) {
            post_order_walk(
                time, [&](Node* n) { return seen.count(n) != 0; },
                [&](Node* n) {
                    seen.insert(n);
                    if (owner != nullptr && ef.is_constant_reference(n) &&
                        members.constants.count(ef.get_constant_from_reference(n).get()) != 0) {
                        reads_object = true;
                        varying.insert(ef.get_constant_from_reference(n).get());
                    }
                    const auto fixed = [&](Node* r) {
                        return ef.is_constant_reference(r) ||
                               (ef.is_fluent_reference(r) && statics.is_static(named_fluent(ef, r)));
                    };
                    // The object of a member read through a scoping
                    // (`x.lo`) is read as an argument of the member is, so
                    // `x.lo` takes a value per object as `lo(x)` does.
                    Node* reference = ef.is_scoping(n) ? n->child(1) : n;
                    if (!fixed(reference)) return;
                    if (owner != nullptr && reference == n && members.fluents.count(named_fluent(ef, n)) != 0) {
                        reads_object = true;
                    }
                    const std::vector<Node*> arguments =
                        reference == n ? std::vector<Node*>(n->children().begin(), n->children().end())
                                       : std::vector<Node*>{n->child(0)};
                    std::unordered_set<Node*> inner;
                    for (Node* argument : arguments) {
                        post_order_walk(
                            argument, [&](Node* a) { return inner.count(a) != 0; },
                            [&](Node* a) {
                                inner.insert(a);
                                if (!ef.is_parameter_reference(a) ||
                                    !ef.get_parameter_from_reference(a)->type()->is_finite_domain()) {
                                    return;
                                }
                                if (ef.is_constant_reference(reference)) {
                                    varying.insert(ef.get_constant_from_reference(reference).get());
                                }
                                if (std::find(read_parameters.begin(), read_parameters.end(), a) ==
                                    read_parameters.end()) {
                                    read_parameters.push_back(a);
                                }
                            });
                    }
                });
        }
        std::vector<std::shared_ptr<TypeBase>> domains;
        if (reads_object) domains.push_back(owner);
        for (Node* p : read_parameters) domains.push_back(ef.get_parameter_from_reference(p)->type());
        std::vector<std::uint64_t> sizes;
        for (const auto& type : domains) {
            sizes.push_back(domain_size(problem.instances(), type));
            if (sizes.back() == 0) return;  // the action has no step at all
        }

        // The statements read with one value for each of `domains`, at
        // `index` in each.
        std::vector<std::uint64_t> index(domains.size(), 0);
        auto check = [&]() {
            Node* object = reads_object ? domain_item(env, problem.instances(), owner, index[0]) : nullptr;
            std::unordered_map<Node*, Node*> arguments;
            for (std::size_t i = 0; i < read_parameters.size(); ++i) {
                const std::size_t d = i + (reads_object ? 1 : 0);
                arguments.emplace(read_parameters[i], domain_item(env, problem.instances(), domains[d], index[d]));
            }
            const ForOneObject for_one(env, arguments, members, object);
            for (Node* member : through_parameter) {
                // The object a chain names through a static fluent is known
                // once the static values are read, and its member with it.
                Node* read = for_one(static_values(for_one(member)));
                if (Node* missing = member_without_value(ef, read)) {
                    InvalidParameterError error("Found uninitialized constant in the model: ");
                    error.stream() << print_expression{missing};
                    throw error;
                }
            }
            const std::string zero = zero_division(
                ef, "in action " + action.name(), written, [&](Node* divisor, bool in_time) {
                    Node* read_divisor = static_values(for_one(divisor));
                    return in_time ? fold(read_divisor) : values(read_divisor);
                });
            if (!zero.empty()) throw InvalidParameterError(zero);
            // A statement with its times read, in the bodies of foralls
            // too; false where a constant of this step has no value.
            bool unread = false;
            const std::function<Node*(Node*)> read_times = [&](Node* e) -> Node* {
                if (ef.is_forall(e)) {
                    std::vector<Node*> body;
                    for (Node* c : e->children()) body.push_back(read_times(c));
                    return ef.make_forall(ef.get_parameters_from_forall(e), body);
                }
                Node* time = time_part(e);
                if (time == nullptr) return e;
                Node* folded = fold(static_values(for_one(time)));
                if (Node* missing = constant_without_value(ef, folded)) {
                    if (varying.count(ef.get_constant_from_reference(missing).get()) != 0) {
                        unread = true;
                        return e;
                    }
                    InvalidParameterError error("Found uninitialized constant in the model: ");
                    error.stream() << print_expression{missing};
                    throw error;
                }
                if (!ef.is_temporal_expression(e)) return folded;
                Node* body = ef.is_forall(e->child(1)) ? read_times(e->child(1)) : e->child(1);
                return ef.make_temporal_expression(folded, body);
            };
            std::vector<Node*> read;
            for (Node* e : written) {
                read.push_back(read_times(e));
                if (unread) return;
            }
            // A length fixed by the folding places the times that read it.
            const std::string refusal = refusal_of(ef, action.name(), exact_times(ef, read, true), written);
            if (!refusal.empty()) throw InvalidParameterError(refusal);
        };
        // Every combination, the last domain counting fastest.
        for (;;) {
            check();
            std::size_t d = domains.size();
            while (d > 0 && ++index[d - 1] == sizes[d - 1]) index[--d] = 0;
            if (d == 0) break;
        }
    });

    // The problem's own statements, read with the values constants and
    // static fluents have, for each object a forall ranges over.
    each_problem_statement(problem, [&](Node* e) {
        const std::string zero =
            zero_division(ef, "in the problem", {e}, [&](Node* divisor, bool in_time) {
                return in_time ? fold(static_values(divisor)) : values(static_values(divisor));
            });
        if (!zero.empty()) throw InvalidParameterError(zero);
        if (!ef.is_temporal_expression(e)) return;
        const std::string refusal = problem_time_refusal(ef, fold(static_values(e->child(0))), e->child(0));
        if (!refusal.empty()) throw InvalidParameterError(refusal);
    });
    const std::string contradiction =
        contradicting_start_values(problem, [&](Node* interval) { return fold(static_values(interval)); });
    if (!contradiction.empty()) throw InvalidParameterError(contradiction);
}

const ActionImpl* action_with_simulated_effect(const ProblemInstanceImpl& problem) {
    const ActionImpl* found = nullptr;
    each_action(problem, nullptr, [&](const ActionImpl& action, const std::shared_ptr<UserTypeImpl>&) {
        if (found == nullptr && !action.simulated_effects().empty()) found = &action;
    });
    return found;
}

void refuse_uncertain_lengths_read_in_states(const std::string& planner, const ProblemInstanceImpl& problem) {
    std::vector<std::shared_ptr<ActionImpl>> actions;
    for (const auto& [name, action] : problem.actions()) actions.push_back(action);
    refuse_uncertain_lengths_read_in_states(planner, problem, actions);
}

void refuse_uncertain_lengths_read_in_states(const std::string& planner, const ProblemInstanceImpl& problem,
                                             const std::vector<std::shared_ptr<ActionImpl>>& actions) {
    ExpressionFactory& ef = problem.env_.get_expression_factory();
    std::unordered_set<const FluentImpl*> written;
    auto add = [&](const auto& statements) {
        for (Node* e : statements) {
            if (std::shared_ptr<Effect> effect = get_effect(ef, e, nullptr)) written.insert(effect->fluent.get());
        }
    };
    add(problem.expressions());
    for (const auto& [name, action] : problem.actions()) add(action->expressions());
    const std::function<bool(Node*)> reads_written = [&](Node* n) {
        if (ef.is_fluent_reference(n) && written.count(ef.get_fluent_from_reference(n).get()) != 0) return true;
        for (Node* c : n->children()) {
            if (reads_written(c)) return true;
        }
        return false;
    };
    for (const auto& action : actions) {
        for (Node* e : action->expressions()) {
            if (ef.is_temporal_expression(e) || !ef.is_in_assign(e) || !ef.is_duration_anchor(e->child(0))) continue;
            if (!reads_written(e->child(1))) continue;
            // Start values are no writes there: a range whose ends read them
            // through the parameters may name one number at every step.
            if (holds_one_length_at_every_step(problem, *action)) continue;
            InternalError error(planner + " does not support uncertain durations read in a state: in action ");
            error.stream() << action->name() << " duration " << print_expression{e};
            throw error;
        }
    }
}

void refuse_uncertain_lengths_read_in_statements(const std::string& planner, const ProblemInstanceImpl& problem) {
    ExpressionFactory& ef = problem.env_.get_expression_factory();
    const CheckContainsWalker reads_duration(problem.env_, ExpressionOperatorKind::DURATION);
    for (const auto& [name, action] : problem.actions()) {
        if (!action->is_temporally_uncertain(true)) continue;
        for (Node* e : action->expressions()) {
            Node* body = ef.is_temporal_expression(e) ? e->child(1) : e;
            if (is_duration_constraint(ef, body) || !reads_duration(body)) continue;
            InternalError error(planner + " does not support a statement that reads an uncertain duration: in action ");
            error.stream() << action->name() << ": " << print_expression{e};
            throw error;
        }
    }
}

}  // namespace velko::model
