#include "tsimple/own_timeline.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/error.h"
#include "model/action.h"
#include "model/action_times.h"
#include "model/compilers/duration_bounds.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expressions/contains.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/printer.h"
#include "model/expressions/simplifier.h"
#include "model/expressions/substitution.h"
#include "model/expressions/time_simplifier.h"
#include "model/fluent.h"
#include "model/types.h"
#include "search/classical_action.h"

namespace velko::tsimple {

namespace {

// A time of the action: at its start plus an offset, or at its end minus one.
struct Moment {
    bool at_start = true;
    rational offset;

    rational at(const rational& duration) const { return at_start ? offset : duration - offset; }
};

struct OwnEffect {
    Moment when;
    Node* reference;
    Node* value;
    // The statement it was read from.
    Node* statement;
};

struct OwnCondition {
    Moment from;
    bool from_closed;
    Moment to;
    bool to_closed;
    Node* expression;
    // The temporal expression it was read from.
    Node* timed;
    // A containment: the expression holds at some point of the interval,
    // not at every one.
    bool somewhere = false;
};

// The action's timed effects and its conditions over times, in expression
// order. `known` is false when a time has a form the timeline cannot place;
// conditions without a time are read at the start, before every own effect.
struct Timeline {
    std::vector<OwnEffect> effects;
    std::vector<OwnCondition> conditions;
    bool known = true;
};

Timeline read_timeline(Environment& env, const model::ActionImpl& action) {
    model::ExpressionFactory& ef = env.get_expression_factory();
    Timeline line;
    // Offsets such as start + 1/2 divide exactly only as times.
    model::TimeSimplifier times(env);
    auto place = [&](Node* point) {
        try {
            auto [at_start, offset] = timing(ef, times(point));
            return Moment{at_start, offset};
        } catch (const InternalError&) {
            line.known = false;
            return Moment{};
        }
    };
    for (Node* e : action.expressions()) {
        if (std::shared_ptr<Effect> effect = get_effect(ef, e, nullptr)) {
            // A real fluent holds a real whatever its value reads (`r := v`
            // with v an integer): the conditions that read it later divide
            // it exactly, as they would in the state the effect leaves.
            Node* value = effect->value;
            if (effect->fluent->type()->is_rational() && !ef.is_constant(value)) {
                value = ef.make_times(value, ef.make_rational_constant(rational(1)));
            }
            line.effects.push_back(
                {place(effect->timing), ef.make_fluent_reference(effect->fluent, effect->args), value, e});
            continue;
        }
        if (!ef.is_temporal_expression(e) || ef.is_assign(e->child(1))) continue;
        Node* interval = e->child(0);
        // A containment without a length (or of length 0) asks its
        // condition at some point of its window, which may be one after an
        // own effect. One with a length the set-up refuses before it reads
        // the timeline.
        const bool somewhere = ef.is_contains(interval);
        if (somewhere) {
            Node* length = interval->num_children > 1 ? interval->child(1) : nullptr;
            if (length != nullptr && model::literal_time(ef, length) != std::optional<rational>(rational(0))) continue;
            interval = interval->child(0);
        }
        if (model::ExpressionFactory::kind(interval) != model::ExpressionOperatorKind::INTERVAL) continue;
        if (interval->num_children == 1) {
            const Moment at = place(interval->child(0));
            line.conditions.push_back({at, true, at, true, e->child(1), e, somewhere});
            continue;
        }
        const bool both = ef.is_closed_interval(interval);
        line.conditions.push_back({place(interval->child(0)), both || ef.is_right_open_interval(interval),
                                   place(interval->child(1)), both || ef.is_left_open_interval(interval),
                                   e->child(1), e, somewhere});
    }
    return line;
}

// The lengths at which the order of the action's times may differ: where a
// time after the start meets one before the end, between two such, and
// beyond the last.
std::vector<rational> telling_lengths(const Timeline& line) {
    std::vector<rational> from_start{rational(0)};
    std::vector<rational> before_end{rational(0)};
    auto add = [&](const Moment& m) { (m.at_start ? from_start : before_end).push_back(m.offset); };
    for (const OwnEffect& e : line.effects) add(e.when);
    for (const OwnCondition& c : line.conditions) {
        add(c.from);
        add(c.to);
    }
    std::vector<rational> meets;
    for (const rational& a : from_start) {
        for (const rational& b : before_end) {
            if (a + b >= rational(0)) meets.push_back(a + b);
        }
    }
    std::sort(meets.begin(), meets.end());
    meets.erase(std::unique(meets.begin(), meets.end()), meets.end());
    std::vector<rational> lengths;
    for (std::size_t i = 0; i < meets.size(); ++i) {
        lengths.push_back(meets[i]);
        if (i + 1 < meets.size()) lengths.push_back((meets[i] + meets[i + 1]) / rational(2));
    }
    lengths.push_back(meets.back() + rational(1));
    return lengths;
}

// Reads one condition along the action's own timeline of one length.
class OwnReading {
public:
    OwnReading(Environment& env, const Timeline& line, const rational& duration)
        : env_(env), simplify_(env), line_(line), duration_(duration) {
        for (std::size_t i = 0; i < line.effects.size(); ++i) order_.push_back(i);
        std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
            return line.effects[a].when.at(duration) < line.effects[b].when.at(duration);
        });
    }

    // The condition as read at every time of its interval at which some own
    // effect has happened, own effects in place; none when the interval is
    // empty or no own effect comes before its last time. `from_first` tells
    // whether the first time of the interval is among them.
    std::vector<Node*> readings(const OwnCondition& c, bool* from_first = nullptr) {
        const rational from = c.from.at(duration_);
        const rational to = c.to.at(duration_);
        std::vector<Node*> result;
        if (from_first != nullptr) *from_first = false;
        if (from > to || (from == to && !(c.from_closed && c.to_closed))) return result;
        // At its first time the condition sees the effects before it (at it
        // too when that end is open: the times just after it are read);
        // after that, the effects of each later instant before its last time.
        read_after(c.expression, from, !c.from_closed, result);
        if (from_first != nullptr) *from_first = !result.empty();
        for (std::size_t i : order_) {
            const rational t = line_.effects[i].when.at(duration_);
            if (t >= from && t < to) read_after(c.expression, t, true, result);
        }
        return result;
    }

    // A containment as read along its window: true where one of its
    // readings is, the state before the step's among them where no own
    // effect comes before the window's first point (the condition as
    // written, also where the window holds no point: that asks nothing,
    // which the set-up and the search tell by its interval).
    Node* somewhere(const OwnCondition& c) {
        bool from_first = false;
        std::vector<Node*> read = readings(c, &from_first);
        if (read.empty()) return c.expression;
        if (!from_first) read.insert(read.begin(), c.expression);
        auto& ef = env_.get_expression_factory();
        return simplify_(read.size() == 1 ? read.front() : ef.make_or(read));
    }

    const rational& length() const { return duration_; }

    // `value` as an effect at `time` reads it: with the own effects before
    // that instant in place; `value` itself when there is none.
    Node* value_at(Node* value, const rational& time) {
        std::vector<Node*> read;
        read_after(value, time, false, read);
        return read.empty() ? value : read.front();
    }

private:
    // The condition with the own effects before `time` (or up to it, when
    // `inclusive`) in place; nothing when there is none.
    void read_after(Node* condition, const rational& time, bool inclusive, std::vector<Node*>& out) {
        std::unordered_map<Node*, Node*> values;
        std::size_t next = 0;
        while (next < order_.size()) {
            const rational t = line_.effects[order_[next]].when.at(duration_);
            if (t > time || (t == time && !inclusive)) break;
            // The effects of one instant read the state before it.
            model::ExpressionSubstituter before(env_, values, {}, true);
            std::vector<std::pair<Node*, Node*>> instant;
            for (; next < order_.size() && line_.effects[order_[next]].when.at(duration_) == t; ++next) {
                const OwnEffect& e = line_.effects[order_[next]];
                instant.emplace_back(e.reference, before(e.value));
            }
            for (const auto& [reference, value] : instant) values[reference] = value;
        }
        if (values.empty()) return;
        out.push_back(simplify_(model::ExpressionSubstituter(env_, values, {}, true)(condition)));
    }

    Environment& env_;
    model::ExpressionSimplifier simplify_;
    const Timeline& line_;
    rational duration_;
    std::vector<std::size_t> order_;
};

// Whether some own effect writes a reference the condition reads: only
// then can the timeline change what it reads.
bool reads_own_writes(Environment& env, const Timeline& line, Node* condition,
                      std::unique_ptr<model::ExpressionSubstituter>& written) {
    if (!written) {
        std::unordered_map<Node*, Node*> marks;
        Node* mark = env.get_expression_factory().make_boolean_constant(true);
        for (const OwnEffect& e : line.effects) marks.emplace(e.reference, mark);
        written = std::make_unique<model::ExpressionSubstituter>(env, marks, std::unordered_map<Node*, Node*>{}, true);
    }
    return (*written)(condition) != condition;
}

std::vector<rational> lengths_of(const Timeline& line, const std::optional<rational>& duration) {
    if (duration) return {*duration};
    return telling_lengths(line);
}

// The lengths at which two own effects on one reference, one timed from the
// start and one from the end, fall at one instant (`[start]` and `[end]` at
// length 0, `[start + 1]` and `[end - 1]` at 2): a step of such a length
// writes the reference twice at once, which no plan holds.
std::vector<rational> one_instant_lengths(const Timeline& line) {
    std::vector<rational> lengths;
    if (!line.known) return lengths;
    for (std::size_t i = 0; i < line.effects.size(); ++i) {
        for (std::size_t j = i + 1; j < line.effects.size(); ++j) {
            const Moment& a = line.effects[i].when;
            const Moment& b = line.effects[j].when;
            if (line.effects[i].reference != line.effects[j].reference || a.at_start == b.at_start) continue;
            // start + a.offset == length - b.offset, either way round.
            const rational length = a.offset + b.offset;
            if (length >= rational(0)) lengths.push_back(length);
        }
    }
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    return lengths;
}

}  // namespace

std::optional<rational> known_duration(Environment& env, const std::shared_ptr<model::ActionImpl>& action,
                                       const std::function<std::string()>& shown) {
    model::ExpressionFactory& ef = env.get_expression_factory();
    std::vector<Node*> constraints;
    for (Node* e : action->expressions()) {
        if (ef.is_temporal_expression(e)) continue;
        if ((ef.is_assign(e) || ef.is_equals(e)) && ef.is_duration_anchor(e->child(0))) {
            Node* fixed = get_fixed_duration(env, ef, action);
            if (fixed == nullptr) return std::nullopt;
            return ef.get_rational_constant(fixed);
        }
        if (!ef.is_assign(e) && model::is_duration_constraint(ef, e)) {
            constraints.push_back(e);
        }
    }
    if (constraints.empty()) return std::nullopt;
    auto refuse = [&](Node* constraint) {
        InternalError error("Search planner cannot choose the flexible duration of action ");
        error.stream() << shown() << ": " << print_expression{constraint};
        throw error;
    };
    Bound<rational> lower{rational(0), false};
    Bound<rational> upper{rational(-1), false};
    model::ExpressionSimplifier simplify(env);
    for (Node* c : constraints) {
        try {
            update_duration_bound(ef, simplify(c), lower, upper);
        } catch (const InternalError&) {
            refuse(c);
        }
    }
    const bool bounded = upper.value >= rational(0);
    rational length = lower.value;
    if (lower.strict) {
        if (bounded && !upper.strict) {
            length = upper.value;
        } else if (bounded) {
            length = (lower.value + upper.value) / rational(2);
        } else {
            length += rational(1);
        }
    }
    // A length at which two own writes of one reference meet holds no step;
    // a longer one may: the middle of the stretch from the least bound to
    // the next such length (or the greatest bound), else one past it.
    const std::vector<rational> meeting = one_instant_lengths(read_timeline(env, *action));
    if (std::binary_search(meeting.begin(), meeting.end(), length)) {
        const auto next = std::upper_bound(meeting.begin(), meeting.end(), lower.value);
        std::optional<rational> to;
        if (next != meeting.end()) to = *next;
        if (bounded && (!to || upper.value < *to)) to = upper.value;
        if (!to) {
            length = lower.value + rational(1);
        } else if (*to > lower.value) {
            length = (lower.value + *to) / rational(2);
        }
    }
    // The constraint decides, whatever the bounds read from it say.
    std::unordered_map<Node*, Node*> chosen{{ef.make_duration_anchor(), ef.make_rational_constant(length)}};
    model::ExpressionSubstituter put(env, chosen, {}, true);
    for (Node* c : constraints) {
        if (simplify(put(c)) != ef.make_boolean_constant(true)) refuse(c);
    }
    return length;
}

bool clashes_with_itself(Environment& env, const model::ActionImpl& action, const std::optional<rational>& duration) {
    return writes_twice(env, action, duration) ||
           contradicts_itself(env, action, duration ? std::vector<rational>{*duration} : std::vector<rational>{});
}

bool writes_twice(Environment& env, const model::ActionImpl& action, const std::optional<rational>& duration) {
    model::ExpressionFactory& ef = env.get_expression_factory();
    // One value per ground fluent: a start value and an end value are the
    // only two a step can keep apart (the end one stays), and only where
    // they are two instants, at a length other than 0.
    const bool one_instant = duration && *duration == rational(0);
    std::unordered_map<Node*, Node*> written;
    for (Node* e : action.expressions()) {
        std::shared_ptr<Effect> effect = get_effect(ef, e, nullptr);
        if (!effect) continue;
        auto [it, fresh] = written.try_emplace(ef.make_fluent_reference(effect->fluent, effect->args), effect->timing);
        if (fresh) continue;
        // Times are read, not recognised by their nodes: `end - 0` is the end.
        using A = model::TimeReading::Anchor;
        auto at = [&ef](Node* time, A anchor) { return model::is_at_anchor(ef, time, anchor); };
        const bool start_and_end = (at(it->second, A::start) && at(effect->timing, A::end)) ||
                                   (at(it->second, A::end) && at(effect->timing, A::start));
        if (!start_and_end || one_instant) return true;
    }
    return false;
}

Node* written_at_two_instants(
    Environment& env, const model::ActionImpl& action, const std::optional<rational>& duration,
    const std::unordered_map<std::shared_ptr<model::FluentImpl>, std::shared_ptr<model::FluentImpl>>& copies) {
    model::ExpressionFactory& ef = env.get_expression_factory();
    const Timeline line = read_timeline(env, action);
    if (!line.known) return nullptr;
    auto same = [&duration](const Moment& a, const Moment& b) {
        if (duration) return a.at(*duration) == b.at(*duration);
        return a.at_start == b.at_start && a.offset == b.offset;
    };
    auto start_and_end = [](const Moment& a, const Moment& b) {
        const Moment start{true, rational(0)};
        const Moment end{false, rational(0)};
        auto is = [](const Moment& m, const Moment& n) { return m.at_start == n.at_start && m.offset == n.offset; };
        return (is(a, start) && is(b, end)) || (is(a, end) && is(b, start));
    };
    Node* apart = nullptr;
    for (std::size_t i = 0; i < line.effects.size(); ++i) {
        for (std::size_t j = i + 1; j < line.effects.size(); ++j) {
            const OwnEffect& a = line.effects[i];
            const OwnEffect& b = line.effects[j];
            if (a.reference != b.reference) continue;
            if (same(a.when, b.when)) return nullptr;
            if (apart == nullptr && !start_and_end(a.when, b.when)) apart = a.reference;
        }
    }
    if (apart == nullptr) return nullptr;
    auto copied = copies.find(ef.get_fluent_from_reference(apart));
    if (copied == copies.end()) return apart;
    const auto arguments = apart->children();
    return ef.make_fluent_reference(copied->second, std::vector<Node*>(arguments.begin(), arguments.end()));
}

bool contradicts_itself(Environment& env, const model::ActionImpl& action, const std::vector<rational>& lengths) {
    model::ExpressionFactory& ef = env.get_expression_factory();
    const Timeline line = read_timeline(env, action);
    if (!line.known || line.effects.empty() || line.conditions.empty()) return false;

    std::unique_ptr<model::ExpressionSubstituter> writes;
    std::vector<const OwnCondition*> touched;
    for (const OwnCondition& c : line.conditions) {
        if (reads_own_writes(env, line, c.expression, writes)) touched.push_back(&c);
    }
    if (touched.empty()) return false;
    Node* false_node = ef.make_boolean_constant(false);
    for (const rational& length : lengths.empty() ? telling_lengths(line) : lengths) {
        OwnReading reading(env, line, length);
        for (const OwnCondition* c : touched) {
            if (c->somewhere) {
                if (reading.somewhere(*c) == false_node) return true;
                continue;
            }
            for (Node* read : reading.readings(*c)) {
                if (read == false_node) return true;
            }
        }
    }
    return false;
}

std::unordered_set<Node*> kept_by_own_effects(
    Environment& env, const model::ActionImpl& action, const std::optional<rational>& duration,
    const std::unordered_map<std::shared_ptr<model::FluentImpl>, std::shared_ptr<model::FluentImpl>>& copies) {
    std::unordered_set<Node*> kept;
    if (copies.empty()) return kept;
    model::ExpressionFactory& ef = env.get_expression_factory();
    Timeline line = read_timeline(env, action);
    if (!line.known) return kept;
    Timeline own_copies;
    for (const OwnEffect& e : line.effects) {
        if (copies.count(ef.get_fluent_from_reference(e.reference)) != 0) own_copies.effects.push_back(e);
    }
    if (own_copies.effects.empty()) return kept;
    std::unique_ptr<model::ExpressionSubstituter> copy_writes;
    Node* true_node = ef.make_boolean_constant(true);
    const std::vector<rational> lengths = lengths_of(line, duration);
    // What the state before reads through a copy is its fluent's value.
    std::unordered_map<Node*, Node*> originals;
    for (const auto& [copy, fluent] : copies) {
        originals.emplace(ef.make_fluent_reference(copy, {}),
                          ef.make_fluent_reference(fluent, {}));
    }
    model::ExpressionSubstituter to_originals(env, {}, originals, true);
    model::ExpressionSimplifier simplify(env);
    auto holds = [&](Node* reading) {
        if (reading == true_node) return true;
        Node* read = simplify(to_originals(reading));
        // Both sides read the same value: no simplification needs to see it.
        return read == true_node || (ef.is_equals(read) && read->child(0) == read->child(1));
    };
    for (const OwnCondition& c : line.conditions) {
        if (!reads_own_writes(env, own_copies, c.expression, copy_writes)) continue;
        // Read at every time of its interval with own effects in place, and
        // true there whatever the state before the step.
        bool holds_everywhere = true;
        for (const rational& length : lengths) {
            OwnReading reading(env, line, length);
            if (c.somewhere) {
                holds_everywhere = holds_everywhere && holds(reading.somewhere(c));
                continue;
            }
            bool from_first = false;
            const std::vector<Node*> readings = reading.readings(c, &from_first);
            holds_everywhere = holds_everywhere && from_first && std::all_of(readings.begin(), readings.end(), holds);
        }
        if (holds_everywhere) kept.insert(c.timed);
    }
    return kept;
}

OwnReads own_reads(Environment& env, const model::ActionImpl& action, const std::vector<rational>& lengths) {
    model::ExpressionFactory& ef = env.get_expression_factory();
    OwnReads reads;
    const Timeline line = read_timeline(env, action);
    if (!line.known || line.effects.empty()) return reads;
    std::vector<std::unique_ptr<OwnReading>> along;
    for (const rational& length : lengths.empty() ? telling_lengths(line) : lengths) {
        along.push_back(std::make_unique<OwnReading>(env, line, length));
    }
    std::unique_ptr<model::ExpressionSubstituter> writes;
    Node* true_node = ef.make_boolean_constant(true);
    Node* false_node = ef.make_boolean_constant(false);
    std::unordered_set<Node*> added;
    for (const OwnCondition& c : line.conditions) {
        if (!reads_own_writes(env, line, c.expression, writes)) continue;
        reads.touched.insert(c.timed);
        // Whether an own effect comes first wherever it is read: the state
        // before the step then tells nothing of it as written.
        bool after_own = false;
        bool before_own = false;
        for (const auto& reading : along) {
            // No step of that length reads it: its time lies outside.
            const rational& length = reading->length();
            if (c.from.at(length) < rational(0) || c.to.at(length) > length) continue;
            if (c.somewhere) {
                // One reading of the whole window, which stands for the
                // containment wherever an own effect changes it.
                Node* read = reading->somewhere(c);
                const bool as_written = read == c.expression;
                (as_written ? before_own : after_own) = true;
                if (as_written || read == true_node || read == false_node) continue;
                Node* statement = ef.make_temporal_expression(c.timed->child(0), read);
                if (added.insert(statement).second) reads.conditions.emplace_back(c.timed, statement);
                continue;
            }
            bool from_first = false;
            const std::vector<Node*> readings = reading->readings(c, &from_first);
            // A reading no own write changes reads the state before the
            // step as written.
            const bool as_written = !from_first || std::find(readings.begin(), readings.end(), c.expression) !=
                                                        readings.end();
            (as_written ? before_own : after_own) = true;
            for (Node* read : readings) {
                // A reading that is false rules the step out where it is
                // read (contradicts_itself, StepTimes::fits).
                if (read == true_node || read == false_node || read == c.expression) continue;
                Node* statement = ef.make_temporal_expression(c.timed->child(0), read);
                if (added.insert(statement).second) reads.conditions.emplace_back(c.timed, statement);
            }
        }
        if (after_own && !before_own) reads.replaced.insert(c.timed);
    }
    for (const OwnEffect& e : line.effects) {
        Node* written = ef.is_temporal_expression(e.statement) ? e.statement->child(1) : e.statement;
        Node* value = written->child(1);
        if (!reads_own_writes(env, line, value, writes)) continue;
        Node* read = nullptr;
        for (const auto& reading : along) {
            const rational time = e.when.at(reading->length());
            if (time < rational(0) || time > reading->length()) continue;
            Node* at = reading->value_at(value, time);
            if (read != nullptr && read != at) {
                reads.by_length = true;
                return reads;
            }
            read = at;
        }
        if (read == nullptr || read == value) continue;
        Node* assignment = ef.make_assign(written->child(0), read);
        reads.effects.emplace(e.statement, ef.is_temporal_expression(e.statement)
                                               ? ef.make_temporal_expression(e.statement->child(0), assignment)
                                               : assignment);
    }
    return reads;
}

std::optional<StepTimes> StepTimes::read(Environment& env, const model::ActionImpl& action,
                                         std::shared_ptr<model::ActionImpl> own,
                                         const std::function<std::string()>& shown) {
    model::ExpressionFactory& ef = env.get_expression_factory();
    StepTimes times;
    times.env_ = &env;
    times.own_ = std::move(own);
    for (Node* e : action.expressions()) {
        if (!ef.is_temporal_expression(e) && ef.is_assign(e) && ef.is_duration_anchor(e->child(0))) {
            times.length_ = e;
            break;
        }
    }
    if (times.length_ == nullptr) return std::nullopt;
    // What a condition reads after an own effect depends on where its time
    // falls among the action's own: the readings of every length stand in
    // the action, and each length asks its own.
    const OwnReads reads = own_reads(env, *times.own_, {});
    std::unordered_set<Node*> own_statements(reads.touched);
    for (const auto& [statement, reading] : reads.conditions) own_statements.insert(reading);
    times.written_ = reads.touched;
    times.one_instant_ = one_instant_lengths(read_timeline(env, *times.own_));
    // Static values are folded into the times by now: each is a line in the
    // length, read at two lengths.
    auto place = [&](Node* time) {
        const std::optional<rational> at_0 = model::time_in_action(env, time, rational(0));
        const std::optional<rational> at_1 = model::time_in_action(env, time, rational(1));
        if (!at_0 || !at_1) {
            InternalError error("Search planner cannot place a time of action ");
            error.stream() << shown() << ": " << print_expression{time};
            throw error;
        }
        return Place{*at_0, *at_1 - *at_0};
    };
    // The conditions are counted as ClassicalAction lists them: a statement
    // that reads the duration anchor is a duration constraint (the record
    // refuses one with a time), an assignment without a time or a
    // comparison of the duration anchor is none.
    const model::CheckContainsWalker has_duration(env, model::ExpressionOperatorKind::DURATION);
    for (Node* e : action.expressions()) {
        if (has_duration(e)) continue;
        if (std::shared_ptr<Effect> effect = get_effect(ef, e, nullptr)) {
            if (!ef.is_temporal_expression(e)) continue;
            const Place at = place(effect->timing);
            times.spans_.push_back({at, at, true, true, std::nullopt});
            continue;
        }
        if (!ef.is_temporal_expression(e)) {
            if (!ef.is_assign(e) && !(e->num_children > 0 && ef.is_duration_anchor(e->child(0)))) {
                ++times.conditions_;
            }
            continue;
        }
        const std::size_t condition = times.conditions_++;
        if (own_statements.count(e) != 0) {
            times.by_length_.emplace_back(condition, e);
            times.ask_nothing_.insert(e);
        }
        Node* interval = e->child(0);
        if (ef.is_contains(interval)) interval = interval->child(0);
        if (model::ExpressionFactory::kind(interval) != model::ExpressionOperatorKind::INTERVAL ||
            interval->num_children == 0) {
            continue;
        }
        Span span;
        span.condition = condition;
        span.lower = place(interval->child(0));
        if (interval->num_children == 1) {
            span.upper = span.lower;
        } else {
            span.upper = place(interval->child(1));
            span.lower_closed = ef.is_left_closed(interval);
            span.upper_closed = ef.is_right_closed(interval);
            // Bounds apart by a length-free gap hold a point at every
            // length or at none; bounds from both anchors, at some only.
            if (span.lower.slope != span.upper.slope ||
                model::holds_no_point(span.lower_closed, span.upper_closed, span.lower.offset, span.upper.offset)) {
                times.ask_nothing_.insert(e);
            }
        }
        times.spans_.push_back(span);
    }
    return times;
}

bool StepTimes::fits(const rational& length, std::vector<char>& asked) const {
    asked.assign(conditions_, 1);
    if (length < rational(0) || std::binary_search(one_instant_.begin(), one_instant_.end(), length)) return false;
    for (const Span& span : spans_) {
        const rational lower = span.lower.at(length);
        const rational upper = span.upper.at(length);
        if (model::holds_no_point(span.lower_closed, span.upper_closed, lower, upper)) {
            if (span.condition) asked[*span.condition] = 0;
            continue;
        }
        if (lower < rational(0) || upper > length) return false;
    }
    auto [known, fresh] = contradicts_.try_emplace(length, false);
    if (fresh) known->second = contradicts_itself(*env_, *own_, {length});
    if (known->second) return false;
    if (by_length_.empty()) return true;
    auto [unasked, computed] = unasked_.try_emplace(length);
    if (computed) {
        const OwnReads reads = own_reads(*env_, *own_, {length});
        std::unordered_set<Node*> read_here;
        for (const auto& [statement, reading] : reads.conditions) read_here.insert(reading);
        for (const auto& [condition, statement] : by_length_) {
            // A condition as written that an own effect comes before here,
            // or a reading of another length.
            if (written_.count(statement) != 0 ? reads.replaced.count(statement) != 0 : read_here.count(statement) == 0) {
                unasked->second.insert(statement);
            }
        }
    }
    for (const auto& [condition, statement] : by_length_) {
        if (unasked->second.count(statement) != 0) asked[condition] = 0;
    }
    return true;
}

}  // namespace velko::tsimple
