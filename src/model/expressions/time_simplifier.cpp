#include "model/expressions/time_simplifier.h"

#include <functional>
#include <unordered_map>
#include <utility>

#include "model/environment.h"
#include "model/expressions/contains.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/post_order_walk.h"
#include "model/expressions/type_checker.h"

namespace velko::model {

TimeSimplifier::TimeSimplifier(Environment& env) : ExpressionSimplifier(env, true) {}

Node* TimeSimplifier::fold_interval(Node* expression) const {
    ExpressionFactory& f = factory();
    if (!f.is_temporal_expression(expression)) return expression;
    return f.make_temporal_expression((*this)(expression->child(0)), expression->child(1));
}

namespace {

using K = ExpressionOperatorKind;

bool is_arithmetic(const ExpressionFactory& f, Node* n) {
    switch (f.kind(n)) {
        case K::PLUS:
        case K::MINUS:
        case K::TIMES:
        case K::DIV:
            return true;
        default:
            return false;
    }
}

// a * start + b * end + c * duration + d, and, where `values`, what names
// no anchor and no number (a constant, a fluent), added to d.
struct Linear {
    rational start;
    rational end;
    rational duration;
    rational number;
    bool values = false;
    // Whether an anchor is written in it at all (`start - start` is).
    bool names_anchor = false;

    bool is_number() const { return start == rational(0) && end == rational(0) && duration == rational(0); }
    void add(const Linear& o, const rational& by) {
        start += o.start * by;
        end += o.end * by;
        duration += o.duration * by;
        number += o.number * by;
        values = values || o.values;
        names_anchor = names_anchor || o.names_anchor;
    }
};

// Whether an anchor is written anywhere in `n`.
bool names_an_anchor(const ExpressionFactory& f, Node* n) {
    std::vector<Node*> pending{n};
    while (!pending.empty()) {
        Node* x = pending.back();
        pending.pop_back();
        const K k = f.kind(x);
        if (k == K::START || k == K::END || k == K::DURATION) return true;
        for (Node* c : x->children()) pending.push_back(c);
    }
    return false;
}

// `values`: what names no anchor and no number is a value added to the
// number (see Linear); otherwise nothing reads it.
std::optional<Linear> leaf(const ExpressionFactory& f, Node* n, bool values) {
    Linear l;
    switch (f.kind(n)) {
        case K::INTEGER_CONSTANT:
        case K::RATIONAL_CONSTANT:
            l.number = to_rational(f, n);
            return l;
        case K::START:
            l.start = rational(1);
            l.names_anchor = true;
            return l;
        case K::END:
            l.end = rational(1);
            l.names_anchor = true;
            return l;
        case K::DURATION:
            l.duration = rational(1);
            l.names_anchor = true;
            return l;
        default:
            if (!values || names_an_anchor(f, n)) return std::nullopt;
            l.values = true;
            return l;
    }
}

// The linear form of an arithmetic node from those of its operands. A
// value no number names may be added to anchors, never multiply or divide
// them: the factor would be unknown.
std::optional<Linear> combine(const ExpressionFactory& f, Node* n, const std::vector<const Linear*>& operands) {
    for (const Linear* o : operands) {
        if (o == nullptr) return std::nullopt;
    }
    Linear result;
    switch (f.kind(n)) {
        case K::PLUS:
            for (const Linear* o : operands) result.add(*o, rational(1));
            return result;
        case K::MINUS:
            result.add(*operands[0], rational(1));
            result.add(*operands[1], rational(-1));
            return result;
        case K::TIMES: {
            // Linear only while at most one factor is no number.
            rational factor(1);
            const Linear* variable = nullptr;
            bool values = false;
            for (const Linear* o : operands) {
                values = values || o->values;
                result.names_anchor = result.names_anchor || o->names_anchor;
                if (o->is_number()) {
                    factor *= o->number;
                } else if (variable == nullptr) {
                    variable = o;
                } else {
                    return std::nullopt;
                }
            }
            if (variable == nullptr) {
                result.number = factor;
                result.values = values;
            } else {
                if (values) return std::nullopt;
                result.add(*variable, factor);
            }
            return result;
        }
        default: {
            const Linear& divisor = *operands[1];
            if (!divisor.is_number()) return std::nullopt;
            if (divisor.values) {
                if (!operands[0]->is_number()) return std::nullopt;
                result = *operands[0];
                result.values = true;
                result.names_anchor = result.names_anchor || divisor.names_anchor;
                return result;
            }
            if (divisor.number == rational(0)) return std::nullopt;
            result.add(*operands[0], rational(1) / divisor.number);
            return result;
        }
    }
}

// The shapes every folded time has, read without building anything.
std::optional<TimeReading> read_plain(const ExpressionFactory& f, Node* time) {
    using A = TimeReading::Anchor;
    auto anchor = [&f](Node* n) {
        return f.is_start_anchor(n) ? A::start : f.is_end_anchor(n) ? A::end : A::none;
    };
    if (is_numeric_constant(f, time)) return TimeReading{A::none, to_rational(f, time)};
    if (anchor(time) != A::none) return TimeReading{anchor(time), rational(0)};
    if ((f.is_plus(time) || f.is_minus(time)) && time->num_children == 2 && anchor(time->child(0)) != A::none &&
        is_numeric_constant(f, time->child(1))) {
        const rational c = to_rational(f, time->child(1));
        return TimeReading{anchor(time->child(0)), f.is_plus(time) ? c : -c};
    }
    return std::nullopt;
}

// A number of the kind the simplifier gives it: an integer from integers
// added, subtracted or multiplied, a rational from anything else.
Node* number(ExpressionFactory& f, const rational& v, bool is_rational) {
    if (is_rational) return f.make_rational_constant(v);
    return f.make_integer_constant(v.numerator());
}

// A sum or product with its numbers folded into one, last; the number
// alone when nothing else is left, and no neutral number.
Node* fold_numbers(ExpressionFactory& f, bool is_times, const std::vector<Node*>& operands) {
    const rational neutral(is_times ? 1 : 0);
    rational folded = neutral;
    bool is_rational = false;
    std::vector<Node*> rest;
    for (Node* o : operands) {
        if (!is_numeric_constant(f, o)) {
            rest.push_back(o);
            continue;
        }
        is_rational = is_rational || f.is_rational_constant(o);
        if (is_times) {
            folded *= to_rational(f, o);
        } else {
            folded += to_rational(f, o);
        }
    }
    if (rest.empty()) return number(f, folded, is_rational);
    if (folded != neutral) rest.push_back(number(f, folded, is_rational));
    if (rest.size() == 1) return rest.front();
    return is_times ? f.make_times(rest) : f.make_plus(rest);
}

Node* fold(ExpressionFactory& f, Node* n, const std::vector<Node*>& operands) {
    switch (f.kind(n)) {
        case K::PLUS:
            return fold_numbers(f, false, operands);
        case K::TIMES:
            return fold_numbers(f, true, operands);
        case K::MINUS: {
            Node* a = operands[0];
            Node* b = operands[1];
            const bool na = is_numeric_constant(f, a), nb = is_numeric_constant(f, b);
            if (na && nb) {
                return number(f, to_rational(f, a) - to_rational(f, b),
                              f.is_rational_constant(a) || f.is_rational_constant(b));
            }
            if (nb && f.is_zero(b)) return a;
            return f.make_minus(a, b);
        }
        default: {
            Node* a = operands[0];
            Node* b = operands[1];
            const bool na = is_numeric_constant(f, a);
            if (is_numeric_constant(f, b)) {
                // A zero divisor is left to raise where it is evaluated.
                if (f.is_zero(b)) return f.make_div(a, b);
                const rational inverse = rational(1) / to_rational(f, b);
                if (na) return f.make_rational_constant(to_rational(f, a) * inverse);
                return fold_numbers(f, true, {a, f.make_rational_constant(inverse)});
            }
            // A rational dividend divides exactly, whatever the divisor holds.
            if (na) return f.make_div(f.make_rational_constant(to_rational(f, a)), b);
            return f.make_times(a, f.make_div(f.make_rational_constant(rational(1)), b));
        }
    }
}

// Makes the times of statements exact (see exact_times).
class ExactTimes {
public:
    ExactTimes(ExpressionFactory& f, std::optional<rational> duration, bool in_action)
        : f_(f),
          duration_(std::move(duration)),
          in_action_(in_action),
          has_start_(f.env_, K::START),
          has_end_(f.env_, K::END),
          has_duration_(f.env_, K::DURATION) {}

    Node* statement(Node* s) {
        if (in_action_ && f_.is_forall(s)) {
            // The body of a timed forall may repeat the forall's time: both
            // are read from the action's start, or the two would differ.
            std::vector<Node*> inner;
            for (Node* c : s->children()) inner.push_back(statement(c));
            return f_.make_forall(f_.get_parameters_from_forall(s), inner);
        }
        if (!f_.is_temporal_expression(s)) return body(s);
        Node* inner = statement(s->child(1));
        Node* timing = interval(s->child(0));
        // Nodes are interned: one already exact is kept as it is.
        if (timing == s->child(0) && inner == s->child(1)) return s;
        return f_.make_temporal_expression(timing, inner);
    }

    // The timing of a simulated effect, a point interval as a statement's;
    // anything else is left for its refusal to name.
    Node* timing(Node* t) {
        if (t == nullptr || !f_.is_point_interval(t)) return t;
        return interval(t);
    }

private:
    Node* bound(Node* t) {
        // The anchors, most bounds of most actions, are made already.
        if (f_.is_start_anchor(t) || f_.is_end_anchor(t)) return t;
        Node* exact = exact_time(f_, t);
        // In an action a time without an anchor is an offset from its start,
        // as simulated effects and the planners have always read it: written
        // so, no reader can take it for a time of the plan.
        if (const std::optional<TimeReading> plain = read_plain(f_, exact)) {
            if (!in_action_ || plain->anchor != TimeReading::Anchor::none) return exact;
            return time_node(f_, TimeReading{TimeReading::Anchor::start, plain->offset});
        }
        if (in_action_ && !has_start_(exact) && !has_end_(exact) && !has_duration_(exact)) {
            if (std::optional<TimeReading> r = read_time(f_, exact)) {
                return time_node(f_, TimeReading{TimeReading::Anchor::start, r->offset});
            }
            return f_.make_plus(f_.make_start_anchor(), exact);
        }
        // Only a time from the start takes the length: one that counts the
        // start otherwise is refused by name where the action is made.
        // The form is read last: a problem has as many statements as start
        // values, and none of their times takes a length.
        if (duration_ && has_duration_(exact)) {
            const std::optional<TimeForm> form = time_form(f_, exact);
            if (!form || form->starts != rational(1)) return exact;
            if (std::optional<TimeReading> r = read_time(f_, exact, duration_)) return time_node(f_, *r);
        }
        return exact;
    }

    Node* interval(Node* i) {
        if (f_.is_contains(i)) {
            Node* length = i->num_children > 1 ? exact_time(f_, i->child(1)) : nullptr;
            return f_.make_contains(interval(i->child(0)), length, f_.get_label_from_contains(i));
        }
        if (f_.kind(i) != K::INTERVAL) return i;
        if (f_.is_point_interval(i)) {
            Node* at = bound(i->child(0));
            return at == i->child(0) ? i : f_.make_point_interval(at);
        }
        const bool left_closed = f_.is_left_closed(i);
        const bool right_closed = f_.is_right_closed(i);
        Node* upper = bound(i->child(1));
        Node* lower = bound(i->child(0));
        if (lower == i->child(0) && upper == i->child(1)) return i;
        return f_.make_interval(lower, upper, left_closed, right_closed);
    }

    static bool is_connective(const ExpressionFactory& f, Node* n) {
        switch (f.kind(n)) {
            case K::AND:
            case K::OR:
            case K::NOT:
            case K::IMPLY:
            case K::IFF:
                return true;
            default:
                return false;
        }
    }

    // A duration constraint with its sides exact; anything else as it is.
    Node* constraint(Node* n) {
        switch (f_.kind(n)) {
            case K::ASSIGN:
                if (!f_.is_duration_anchor(n->child(0))) return n;
                return f_.make_assign(n->child(0), exact_time(f_, n->child(1)));
            case K::IN_ASSIGN:
            {
                // Lengths, not times: they name no anchor and keep none.
                const bool in_action = std::exchange(in_action_, false);
                Node* lengths = interval(n->child(1));
                in_action_ = in_action;
                return f_.make_in_assign(n->child(0), lengths);
            }
            case K::EQUALS:
            case K::LT:
            case K::LE:
            case K::GT:
            case K::GE: {
                if (!has_duration_(n->child(0)) && !has_duration_(n->child(1))) return n;
                Node* a = exact_time(f_, n->child(0));
                Node* b = exact_time(f_, n->child(1));
                switch (f_.kind(n)) {
                    case K::EQUALS: return f_.make_equals(a, b);
                    case K::LT: return f_.make_lt(a, b);
                    case K::LE: return f_.make_le(a, b);
                    case K::GT: return f_.make_gt(a, b);
                    default: return f_.make_ge(a, b);
                }
            }
            default:
                return n;
        }
    }

    // Through the connectives, without recursion: a conjunction may be as
    // deep as a problem has goals.
    Node* body(Node* root) {
        std::unordered_map<Node*, Node*> made;
        auto value = [&](Node* n) { return is_connective(f_, n) ? made.at(n) : constraint(n); };
        post_order_walk(
            root, [&](Node* n) { return !is_connective(f_, n) || made.count(n) != 0; },
            [&](Node* n) {
                std::vector<Node*> operands;
                for (Node* c : n->children()) operands.push_back(value(c));
                Node* rebuilt = n;
                switch (f_.kind(n)) {
                    case K::AND: rebuilt = f_.make_and(operands); break;
                    case K::OR: rebuilt = f_.make_or(operands); break;
                    case K::NOT: rebuilt = f_.make_not(operands[0]); break;
                    case K::IMPLY: rebuilt = f_.make_imply(operands[0], operands[1]); break;
                    default: rebuilt = f_.make_iff(operands[0], operands[1]); break;
                }
                made.emplace(n, rebuilt);
            });
        return value(root);
    }

    ExpressionFactory& f_;
    std::optional<rational> duration_;
    bool in_action_;
    CheckContainsWalker has_start_;
    CheckContainsWalker has_end_;
    CheckContainsWalker has_duration_;
};

// The one number the statements fix the duration to, if they do.
std::optional<rational> fixed_duration(ExpressionFactory& f, const std::vector<Node*>& statements) {
    std::optional<rational> fixed;
    for (Node* s : statements) {
        if (!f.is_assign(s) && !f.is_equals(s)) continue;
        Node* value = nullptr;
        if (f.is_duration_anchor(s->child(0))) {
            value = s->child(1);
        } else if (f.is_equals(s) && f.is_duration_anchor(s->child(1))) {
            value = s->child(0);
        } else {
            continue;
        }
        // Only numbers fix it here: a constant may take another value
        // before the problem is planned, where its value is folded in.
        std::optional<rational> v = literal_time(f, exact_time(f, value));
        // Two different lengths fix nothing: the action never happens.
        if (!v || (fixed && *fixed != *v)) return std::nullopt;
        fixed = v;
    }
    return fixed;
}

// The linear form of a time, as read_time reads it; with `values`, what
// names no anchor and no number is a value added (see Linear).
std::optional<Linear> linear_form(const ExpressionFactory& f, Node* time, bool values = false) {
    std::unordered_map<Node*, std::optional<Linear>> forms;
    auto form = [&](Node* n) -> std::optional<Linear> {
        if (!is_arithmetic(f, n)) return leaf(f, n, values);
        return forms.at(n);
    };
    post_order_walk(
        time, [&](Node* n) { return !is_arithmetic(f, n) || forms.count(n) != 0; },
        [&](Node* n) {
            std::vector<std::optional<Linear>> values;
            for (Node* c : n->children()) values.push_back(form(c));
            std::vector<const Linear*> operands;
            for (const auto& v : values) operands.push_back(v ? &*v : nullptr);
            forms.emplace(n, combine(f, n, operands));
        });
    return form(time);
}

}  // namespace

std::optional<TimeForm> time_form(const ExpressionFactory& f, Node* time, bool with_values) {
    std::optional<Linear> l = linear_form(f, time, with_values);
    if (!l) return std::nullopt;
    return TimeForm{l->start + l->end, l->end + l->duration, l->number, l->values};
}

std::optional<TimeReading> read_time(const ExpressionFactory& f, Node* time, const std::optional<rational>& duration) {
    if (std::optional<TimeReading> plain = read_plain(f, time)) return plain;
    std::optional<Linear> l = linear_form(f, time);
    if (!l) return std::nullopt;
    using A = TimeReading::Anchor;
    const rational zero(0), one(1);
    if (duration) {
        // A time written from one anchor keeps it, the length placed in it:
        // `end - duration/3` at 3 is `end - 1`.
        const rational at = l->number + l->duration * *duration;
        if (l->start == zero && l->end == zero) return TimeReading{A::none, at};
        if (l->start == one && l->end == zero) return TimeReading{A::start, at};
        if (l->start == zero && l->end == one) return TimeReading{A::end, at};
    }
    // Otherwise `end` is `start + duration`: `end + end - start - duration`
    // is `end`, `(start + end)/2` is `start + duration/2`.
    const TimeForm form{l->start + l->end, l->end + l->duration, l->number};
    const bool from_start = form.starts == one;
    if (!from_start && form.starts != zero) return std::nullopt;
    if (form.rate == zero) return TimeReading{from_start ? A::start : A::none, form.offset};
    if (from_start && form.rate == one) return TimeReading{A::end, form.offset};
    if (!duration) return std::nullopt;
    return TimeReading{from_start ? A::start : A::none, form.offset + form.rate * *duration};
}

std::optional<TimeReading> read_folded_time(const ExpressionFactory& f, Node* time,
                                            const std::optional<rational>& duration) {
    if (std::optional<TimeReading> r = read_time(f, time, duration)) return r;
    return read_time(f, TimeSimplifier(f.env_)(time), duration);
}

std::optional<TimeForm> folded_time_form(const ExpressionFactory& f, Node* time) {
    if (std::optional<TimeForm> form = time_form(f, time)) return form;
    return time_form(f, TimeSimplifier(f.env_)(time));
}

std::optional<rational> length_rate(const ExpressionFactory& f, Node* time) {
    // Nearly every time is an anchor or a number, and a number beside it:
    // it moves as its anchor, read without a form (every action of a
    // grounded problem asks this of each of its times).
    Node* anchor = time;
    if ((f.is_plus(time) || f.is_minus(time)) && time->num_children == 2 && is_numeric_constant(f, time->child(1))) {
        anchor = time->child(0);
    }
    if (f.is_start_anchor(anchor) || is_numeric_constant(f, anchor)) return rational(0);
    if (f.is_end_anchor(anchor)) return rational(1);
    const std::optional<TimeForm> form = folded_time_form(f, time);
    if (!form) return std::nullopt;
    return form->rate;
}

bool is_at_anchor(const ExpressionFactory& f, Node* time, TimeReading::Anchor anchor) {
    if (anchor == TimeReading::Anchor::start && f.is_start_anchor(time)) return true;
    if (anchor == TimeReading::Anchor::end && f.is_end_anchor(time)) return true;
    return read_folded_time(f, time) == TimeReading{anchor, rational(0)};
}

Node* time_node(ExpressionFactory& f, const TimeReading& time) {
    using A = TimeReading::Anchor;
    // A point of the plan is a rational; an offset from an anchor is written
    // as offsets mostly are, a whole number as an integer.
    if (time.anchor == A::none) return f.make_rational_constant(time.offset);
    auto number = [&f](const rational& v) {
        if (v.denominator() == integer(1)) return f.make_integer_constant(v.numerator());
        return f.make_rational_constant(v);
    };
    Node* anchor = time.anchor == A::start ? f.make_start_anchor() : f.make_end_anchor();
    const rational zero(0);
    if (time.offset == zero) return anchor;
    if (time.offset < zero) return f.make_minus(anchor, number(-time.offset));
    return f.make_plus(anchor, number(time.offset));
}

std::optional<rational> literal_time(const ExpressionFactory& f, Node* time) {
    std::optional<TimeReading> r = read_time(f, time);
    if (!r || r->anchor != TimeReading::Anchor::none) return std::nullopt;
    return r->offset;
}

namespace {

// `time` with its arithmetic folded exactly (fold), and each anchor read as
// `anchors` gives it (null: kept).
Node* folded(ExpressionFactory& f, Node* time, Node* anchors) {
    std::unordered_map<Node*, Node*> made;
    auto value = [&](Node* n) {
        if (is_arithmetic(f, n)) return made.at(n);
        if (anchors != nullptr && (f.is_start_anchor(n) || f.is_end_anchor(n) || f.is_duration_anchor(n))) {
            return anchors;
        }
        return n;
    };
    post_order_walk(
        time, [&](Node* n) { return !is_arithmetic(f, n) || made.count(n) != 0; },
        [&](Node* n) {
            std::vector<Node*> operands;
            for (Node* c : n->children()) operands.push_back(value(c));
            made.emplace(n, fold(f, n, operands));
        });
    return value(time);
}

// A time `exact` (folded) whose anchors add up, beside values no number
// names (constants, fluents), to no anchor, to `start` or to `end`
// (`(start + k) - start`, `k * ((2 + start) - (1 + start))`, `end + k + end
// - end - duration`): written as that anchor and the values, as `k`, `start
// + k` and `end + k` are. Null for any other time, and for one written so
// already.
Node* with_values_apart(ExpressionFactory& f, Node* exact) {
    const std::optional<Linear> l = linear_form(f, exact, true);
    if (!l || !l->values || !l->names_anchor) return nullptr;
    const rational zero(0), one(1);
    const rational starts = l->start + l->end;
    const rational rate = l->end + l->duration;
    Node* anchor = nullptr;
    if (starts == one && rate == zero) {
        anchor = f.make_start_anchor();
    } else if (starts == one && rate == one) {
        anchor = f.make_end_anchor();
    } else if (starts != zero || rate != zero) {
        return nullptr;
    }
    if (anchor != nullptr && (f.is_plus(exact) || f.is_minus(exact)) && exact->num_children == 2 &&
        exact->child(0) == anchor && !names_an_anchor(f, exact->child(1))) {
        return nullptr;
    }
    Node* values = folded(f, exact, f.make_integer_constant(0));
    if (anchor == nullptr) return values;
    // `end - k + end - end` leaves `0 - k`.
    if (f.is_minus(values) && values->num_children == 2 && is_numeric_constant(f, values->child(0)) &&
        f.is_zero(values->child(0))) {
        return f.make_minus(anchor, values->child(1));
    }
    return f.make_plus(anchor, values);
}

}  // namespace

Node* exact_time(ExpressionFactory& f, Node* time) {
    // An anchor, a number or a name is exact as it is (a problem states as
    // many as it has start values).
    if (!is_arithmetic(f, time)) return time;
    Node* exact = folded(f, time, nullptr);
    // What is written as an anchor and a number stays as written.
    if (read_plain(f, exact)) return exact;
    if (std::optional<TimeReading> r = read_time(f, exact)) return time_node(f, *r);
    if (Node* apart = with_values_apart(f, exact)) return apart;
    // A time that moves with the length at another rate is written from
    // the start once, as `start + duration/2` is, whichever anchors write
    // it (`(start + end)/2`), so every reader meets one form. One written
    // from a single anchor (`end - duration/4`) stays as written.
    const std::optional<Linear> l = linear_form(f, exact);
    const rational zero(0), one(1);
    if (!l || l->start + l->end != one || (l->start == one && l->end == zero) ||
        (l->start == zero && l->end == one)) {
        return exact;
    }
    Node* moved = f.make_plus(f.make_start_anchor(),
                              f.make_times(f.make_duration_anchor(), f.make_rational_constant(l->end + l->duration)));
    if (l->number == zero) return moved;
    const rational by = l->number < zero ? -l->number : l->number;
    Node* offset = by.denominator() == integer(1) ? f.make_integer_constant(by.numerator()) : f.make_rational_constant(by);
    return l->number < zero ? f.make_minus(moved, offset) : f.make_plus(moved, offset);
}

std::vector<Node*> exact_times(ExpressionFactory& f, const std::vector<Node*>& statements, bool in_action,
                               std::vector<Node*>* timings) {
    ExactTimes exact(f, fixed_duration(f, statements), in_action);
    std::vector<Node*> result;
    result.reserve(statements.size());
    for (Node* s : statements) result.push_back(exact.statement(s));
    if (timings != nullptr) {
        for (Node*& timing : *timings) timing = exact.timing(timing);
    }
    return result;
}

bool is_duration_constraint(const ExpressionFactory& f, Node* s) {
    switch (f.kind(s)) {
        case K::AND:
        case K::OR:
            if (s->num_children == 0) return false;
            for (Node* c : s->children()) {
                if (!is_duration_constraint(f, c)) return false;
            }
            return true;
        case K::ASSIGN:
        case K::IN_ASSIGN:
            return s->num_children == 2 && f.is_duration_anchor(s->child(0));
        case K::EQUALS:
        case K::LT:
        case K::LE:
        case K::GT:
        case K::GE:
            if (s->num_children != 2) return false;
            if (f.is_duration_anchor(s->child(0))) return true;
            // With the length on the right, only a value bounds it (`3 >
            // duration`); a fluent there (`k > duration`) is a condition
            // the start asks, as `k > 2` would be.
            return f.is_duration_anchor(s->child(1)) &&
                   !CheckContainsWalker(f.env_, K::FLUENT_REFERENCE)(s->child(0));
        default:
            return false;
    }
}

std::vector<Node*> untimed_at_start(ExpressionFactory& f, const std::vector<Node*>& statements) {
    const auto is_statement = [&f](Node* s) {
        try {
            const std::shared_ptr<TypeBase> type = f.env_.get_type_checker()(s);
            return type->is_boolean() || type->is_void();
        } catch (const VelkoError&) {
            // Ill-typed: the checks that follow refuse it by name.
            return false;
        }
    };
    Node* start = nullptr;
    const std::function<Node*(Node*)> timed = [&](Node* s) -> Node* {
        if (f.is_temporal_expression(s) || is_duration_constraint(f, s)) return s;
        if (f.is_forall(s)) {
            std::vector<Node*> body;
            body.reserve(s->num_children);
            for (Node* c : s->children()) body.push_back(timed(c));
            return f.make_forall(f.get_parameters_from_forall(s), body);
        }
        // What is no statement (`n;` with n an integer) stays as written, so
        // that the statement check names it as the caller wrote it rather
        // than the timed expression made of it here.
        if (!is_statement(s)) return s;
        if (start == nullptr) start = f.make_point_interval(f.make_start_anchor());
        return f.make_temporal_expression(start, s);
    };
    std::vector<Node*> result;
    result.reserve(statements.size());
    for (Node* s : statements) result.push_back(timed(s));
    return result;
}

Node* exact_simulated_timing(ExpressionFactory& f, Node* timing) {
    std::vector<Node*> timings{timing};
    exact_times(f, {}, true, &timings);
    return timings.front();
}

bool at_plan_start(const TimeSimplifier& times, Node* time) {
    ExpressionFactory& f = times.env_.get_expression_factory();
    return f.is_start_anchor(time) || f.is_zero(times(time));
}

}  // namespace velko::model
