#include "model/action_times.h"

#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/error.h"
#include "model/action.h"
#include "model/compilers/basic_transformer.h"
#include "model/compilers/grounder.h"
#include "model/environment.h"
#include "model/expressions/contains.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/post_order_walk.h"
#include "model/expressions/printer.h"
#include "model/expressions/simplifier.h"
#include "model/expressions/substitution.h"
#include "model/expressions/time_simplifier.h"
#include "model/problem.h"
#include "model/user_type.h"

namespace velko::model {

namespace {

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

// The lengths an action may take: from `low` up to `high`, without end when
// `high` is empty. `known` is false when the action's constraints do not
// bound its length by numbers.
struct Lengths {
    rational low{0};
    std::optional<rational> high;
    bool known = true;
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
    if (upper) lengths.high = upper->value;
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
    // Read at two lengths, a time of the anchors and numbers is a line.
    auto line = [&](Node* time) -> std::optional<Linear> {
        const std::optional<rational> at_0 = placed(ef, time, rational(0));
        const std::optional<rational> at_1 = placed(ef, time, rational(1));
        if (!at_0 || !at_1) return std::nullopt;
        return Linear{*at_0, *at_1 - *at_0};
    };

    for (std::size_t i = 0; i < read.size(); ++i) {
        Node* e = read[i];
        if (!ef.is_temporal_expression(e)) continue;
        Node* interval = e->child(0);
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
        Node* shown = written[i]->child(0);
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
    if (ef.is_contains(interval)) interval = interval->child(0);
    if (ExpressionFactory::kind(interval) != ExpressionOperatorKind::INTERVAL || interval->num_children != 2) {
        return false;
    }
    const std::optional<rational> lower = time_in_action(env, interval->child(0), duration);
    const std::optional<rational> upper = time_in_action(env, interval->child(1), duration);
    return lower && upper && holds_no_point(ef, interval, *lower, *upper);
}

bool holds_no_point_at_any_length(const ExpressionFactory& ef, Node* interval) {
    if (ef.is_contains(interval)) interval = interval->child(0);
    if (ExpressionFactory::kind(interval) != ExpressionOperatorKind::INTERVAL || interval->num_children != 2) {
        return false;
    }
    std::optional<TimeReading> lower;
    std::optional<TimeReading> upper;
    try {
        lower = read_folded_time(ef, interval->child(0));
        upper = read_folded_time(ef, interval->child(1));
    } catch (const VelkoError&) {
        // A bound that does not fold (a division by 0) has no place.
        return false;
    }
    return lower && upper && lower->anchor == upper->anchor && lower->anchor != TimeReading::Anchor::none &&
           holds_no_point(ef, interval, lower->offset, upper->offset);
}

std::string time_outside(const ActionImpl& action) {
    const std::vector<Node*> statements(action.expressions().begin(), action.expressions().end());
    return refusal_of(action.env_.get_expression_factory(), action.name(), statements, statements);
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

// The actions of a scope and of the user types in it, at any depth.
void each_action(const TypeScope& scope, const std::function<void(const ActionImpl&)>& visit) {
    for (const auto& [name, action] : scope.actions()) visit(*action);
    for (const auto& [name, type] : scope.user_types()) each_action(*type, visit);
}

}  // namespace

void refuse_what_no_action_takes(const ProblemInstanceImpl& problem) {
    Environment& env = problem.env_;
    ExpressionFactory& ef = env.get_expression_factory();
    const TimeSimplifier fold(env);
    // Static values are known once fluents have one scope: in a flat problem.
    std::optional<StaticFluents> statics;
    if (is_flat(problem)) statics.emplace(problem);
    const ExpressionSubstituter static_values(env, statics ? statics->start_values() : std::unordered_map<Node*, Node*>{},
                                              {}, false);
    const CheckContainsWalker has_duration(env, ExpressionOperatorKind::DURATION);
    // The part of a statement that is a time: an interval (a containment's
    // window and length), or a duration constraint whole.
    auto time_part = [&](Node* e) -> Node* {
        if (ef.is_temporal_expression(e)) return e->child(0);
        return has_duration(e) ? e : nullptr;
    };
    each_action(problem, [&](const ActionImpl& action) {
        std::vector<Node*> read;
        for (Node* e : action.expressions()) {
            Node* time = time_part(e);
            if (time == nullptr) {
                read.push_back(e);
                continue;
            }
            Node* folded = fold(static_values(time));
            if (Node* missing = constant_without_value(ef, folded)) {
                InvalidParameterError error("Found uninitialized constant in the model: ");
                error.stream() << print_expression{missing};
                throw error;
            }
            read.push_back(ef.is_temporal_expression(e) ? ef.make_temporal_expression(folded, e->child(1)) : folded);
        }
        // A length fixed by the folding places the times that read it.
        const std::vector<Node*> written(action.expressions().begin(), action.expressions().end());
        const std::string refusal = refusal_of(ef, action.name(), exact_times(ef, read), written);
        if (!refusal.empty()) throw InvalidParameterError(refusal);
    });
}

}  // namespace velko::model
