#include "validation/tt_validator.h"

#include <algorithm>
#include <optional>
#include <queue>
#include <sstream>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "core/error.h"
#include "core/log.h"
#include "model/action.h"
#include "model/action_times.h"
#include "model/compilers/basic_transformer.h"
#include "model/compilers/ground_reference_walkers.h"
#include "model/compilers/lifted_chain.h"
#include "model/compilers/temporal_uncertainty_compiler.h"
#include "model/expressions/contains.h"
#include "model/expressions/free_vars.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expressions/printer.h"
#include "model/expressions/substitution.h"
#include "model/expressions/time_simplifier.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/types.h"
#include "model/user_type.h"
#include "plans/time_triggered_plan.h"
#include "search/expression_evaluator.h"
#include "search/search_state.h"
#include "validation/dur_simplifier.h"
#include "validation/event.h"
#include "validation/initial_state.h"

namespace velko {

namespace {

// Times are compared after rounding to this many decimal places, so times
// that differ only beyond them are one time point.
constexpr unsigned long kDigits = 5;

using NodeToNode = std::unordered_map<Node*, Node*>;

// The tolerance of duration comparisons: the binary value of the double
// 1e-05, as plan texts with five decimals need.
rational duration_tolerance() { return rational(1e-05); }

// The fluent reference `reference` with each argument walked by `walker`
// (the same node when it has no arguments).
Node* walked_reference(model::ExpressionFactory& f, const DurSimplifier& walker, Node* reference) {
    if (reference->num_children == 0) return reference;
    std::vector<Node*> args;
    args.reserve(reference->num_children);
    for (Node* a : reference->children()) args.push_back(walker(a));
    return f.make_fluent_reference(f.get_fluent_from_reference(reference), args);
}

[[noreturn]] void throw_not_constant(Node* expression, Node* value) {
    InvalidParameterError e("Unable to simplify to a constant! ");
    e.stream() << print_expression{expression} << " -> " << print_expression{value};
    throw e;
}

// A plan that reads a fluent (or a constant) where it has no value is not
// valid: the simulation stops on it.
struct NoValue {};

// "Fluent f(o)" or "Constant k(o)" for the smallest printed fluent or
// constant reference left in `value`, the evaluation of some expression:
// one that has no value; empty when none is.
std::string unvalued_reference(model::ExpressionFactory& f, Node* value) {
    std::string smallest;
    std::vector<Node*> stack{value};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (f.is_fluent_reference(n) || f.is_constant_reference(n)) {
            std::ostringstream os;
            os << (f.is_fluent_reference(n) ? "Fluent " : "Constant ") << print_expression{n};
            if (smallest.empty() || os.str() < smallest) smallest = os.str();
        }
        for (Node* c : n->children()) {
            if (c != nullptr) stack.push_back(c);
        }
    }
    return smallest;
}

// The line that says a step is one no planner would take, and why.
std::string step_line(const rational& start, const TimeTriggeredStep& step, const std::string& reason) {
    std::ostringstream line;
    line << "Step " << step.action->name() << "(";
    const char* separator = "";
    for (Node* p : step.parameters) {
        line << separator << print_expression{p};
        separator = ", ";
    }
    line << ") at time " << start << " is not applicable: " << reason;
    return line.str();
}

// The verdict on a step that no planner would take, with its reason logged.
bool not_applicable(const rational& start, const TimeTriggeredStep& step, const std::string& reason) {
    if (Log::enabled(LogLevel::DEBUG)) {
        VELKO_LOG(DEBUG) << step_line(start, step, reason);
    }
    return false;
}

// A parameter of a user type ranges over the objects declared of that type,
// not of its subtypes: the finite domain (model/domain.h) that every planner
// grounds it with.
bool in_parameter_domain(model::ExpressionFactory& f, Node* value, const std::shared_ptr<model::TypeBase>& type) {
    if (!type->is_user_defined()) return true;
    return f.is_instance_reference(value) && f.get_instance_from_reference(value)->type().get() == type.get();
}

// The reason `value`, the time `written` of a step from `start` to `end`
// read at the step's length, lies outside the step; empty when it lies
// within.
std::string outside_step(Node* written, const rational& value, const rational& start, const rational& end) {
    if (value >= start && value <= end) return "";
    std::ostringstream reason;
    reason << "the time " << print_expression{written} << " falls at " << value;
    if (value < start) {
        reason << ", before its start at " << start;
    } else {
        reason << ", after its end at " << end;
    }
    return reason.str();
}

// A step of the compiled plan as the simulation meets it: its events are
// made when the simulation reaches its start, so its times read the state
// there, before the effects of that time.
struct PendingStep {
    // As the plan gives it, and rounded.
    rational start;
    rational t;
    const TimeTriggeredStep* step = nullptr;
    // For a step of an action whose length is a range (`duration :in [l,
    // u]`), which the compiled action no longer states: the range as
    // written, and the condition that the step's length lies in it, with
    // the step's arguments in place. Null otherwise.
    Node* range = nullptr;
    Node* in_range = nullptr;
    // The step's length: the one the plan gives, or, for a step of such
    // an action given without one (its longest length reads a fluent), the
    // longest length read in the state at its start, once read there.
    rational duration;
    bool length_from_state = false;
    // The step's shortest length: its own, or for a step whose length is a
    // range the least of the range, read in the state at its start; read
    // there once the simulation meets the step.
    rational shortest;
    // Its place in the plan, which tells its events from other steps'.
    std::size_t index = 0;
    // For a step whose length is a range: the containments of the action
    // as written, with the step's arguments and every variant over the
    // sigma copies, judged at every length of the range (the compiled
    // action's own, narrowed to its shortest end, are not read).
    std::vector<Node*> containments;
    // For a step whose length is a range: the writes of the action as
    // written, with the step's arguments, judged at every length of the
    // range where two of them meet.
    std::vector<Node*> writes;
};

// The sigma copies of the compiled problem: the copy of each fluent that
// an uncertain end writes, and the fluent each copy stands for.
struct SigmaCopies {
    std::unordered_map<const model::FluentImpl*, std::shared_ptr<model::FluentImpl>> copy_of;
    std::unordered_map<const model::FluentImpl*, std::shared_ptr<model::FluentImpl>> base_of;
};

// A time or length of a containment of a step whose length is a range, at
// `length`, from its values at the two ends of the range: every time and
// length of an action is affine in the action's length.
rational at_length(const rational (&v)[2], const Event::Span& span, const rational& length) {
    if (span.longest == span.shortest) return v[0];
    return v[0] + (v[1] - v[0]) * (length - span.shortest) / (span.longest - span.shortest);
}

// A stretch of time over which a condition held: its ends, and whether it
// holds each of them.
struct Piece {
    rational from;
    bool from_closed;
    rational to;
    bool to_closed;
};

// Whether the condition of a containment, true over `pieces` (the last may
// reach past every window), holds in its window, as a step of length
// `length` places it, over a closed stretch as long as the containment
// asks (one instant for none). A window that holds no point asks nothing.
// Like every interval condition, the window reads the state at its upper
// end whether it holds that end or not; a stretch of some length lies
// inside it at both ends, and holds neither end the window leaves out.
bool holds_at_length(const Event::Span& span, const std::vector<Piece>& pieces, const rational& length) {
    const rational lo = at_length(span.lower, span, length);
    const rational hi = at_length(span.upper, span, length);
    const rational k = at_length(span.length, span, length);
    if (model::holds_no_point(span.lower_closed, span.upper_closed, lo, hi)) return true;
    for (const Piece& p : pieces) {
        // The part of the piece inside the window.
        const rational a = std::max(lo, p.from);
        bool a_closed = span.lower_closed && p.from_closed;
        if (p.from != lo) a_closed = p.from > lo ? p.from_closed : span.lower_closed;
        const rational b = std::min(hi, p.to);
        const bool b_closed = p.to < hi ? p.to_closed : span.upper_closed && (p.to_closed || p.to > hi);
        if (a > b || (a == b && !(a_closed && b_closed))) continue;
        if (k <= rational(0)) return true;
        if (a_closed && b_closed ? b - a >= k : b - a > k) return true;
    }
    return false;
}

// Whether a containment of a step whose length is a range holds at every
// length of the range, its condition true over `pieces`. Between two
// lengths at which a bound of the window, or a stretch's fit in a piece,
// meets a time of the pieces, the answer does not change: it is asked at
// each such length and once between each two.
bool holds_at_every_length(const Event::Span& span, const std::vector<Piece>& pieces) {
    const rational& l = span.shortest;
    const rational& u = span.longest;
    std::vector<rational> lengths{l, u};
    if (u > l) {
        // Each of these is affine in the length: value at l and at u.
        using Affine = std::pair<rational, rational>;
        const Affine lower{span.lower[0], span.lower[1]};
        const Affine upper{span.upper[0], span.upper[1]};
        const Affine k{span.length[0], span.length[1]};
        auto minus = [](const Affine& x, const Affine& y) { return Affine{x.first - y.first, x.second - y.second}; };
        auto constant = [](const rational& c) { return Affine{c, c}; };
        // The length at which x is 0, when it lies strictly inside the range.
        auto root = [&](const Affine& x) {
            if (x.first == x.second) return;
            const rational at = l + (u - l) * x.first / (x.first - x.second);
            if (at > l && at < u) lengths.push_back(at);
        };
        root(minus(lower, upper));
        root(k);
        root(minus(minus(upper, lower), k));
        for (const Piece& p : pieces) {
            for (const rational& time : {p.from, p.to}) {
                root(minus(lower, constant(time)));
                root(minus(upper, constant(time)));
            }
            root(minus(constant(p.to - p.from), k));
            root(minus(minus(constant(p.to), lower), k));
            root(minus(minus(upper, constant(p.from)), k));
        }
        std::sort(lengths.begin(), lengths.end());
        lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
        const std::size_t roots = lengths.size();
        for (std::size_t i = 0; i + 1 < roots; ++i) lengths.push_back((lengths[i] + lengths[i + 1]) / rational(2));
    }
    return std::all_of(lengths.begin(), lengths.end(),
                       [&](const rational& length) { return holds_at_length(span, pieces, length); });
}

// Marks the effects of one step whose length is a range that end a window
// of possible instants of an effect at an uncertain end: the compiled step
// writes the fluent's sigma copy at the window's earliest instant and the
// fluent itself at its latest, `spread` later, each alone; every other
// write of such a fluent writes the fluent and its copy together. Two
// windows of one fluent may meet inside a step (`[end - 1]` and `[end]`
// over a range one long), where one's latest and the other's earliest
// share an instant: in time order, a copy written where its fluent is not
// written, or written only by an earlier window's latest, opens a window.
void mark_edges(model::ExpressionFactory& f, const SigmaCopies& sigma, const rational& spread,
                std::vector<Event>& events) {
    if (spread <= rational(0)) return;
    auto base_write = [&](Node* reference, const rational& at) -> Event* {
        for (Event& o : events) {
            if (o.is_effect && o.fluent == reference && o.start == at) return &o;
        }
        return nullptr;
    };
    std::vector<Event*> copies;
    for (Event& e : events) {
        if (e.is_effect && e.fluent != nullptr &&
            sigma.base_of.count(f.get_fluent_from_reference(e.fluent).get()) != 0) {
            copies.push_back(&e);
        }
    }
    std::sort(copies.begin(), copies.end(), [](const Event* a, const Event* b) { return a->start < b->start; });
    for (Event* e : copies) {
        std::vector<Node*> args(e->fluent->children().begin(), e->fluent->children().end());
        Node* base = f.make_fluent_reference(sigma.base_of.at(f.get_fluent_from_reference(e->fluent).get()), args);
        const Event* alongside = base_write(base, e->start);
        if (alongside != nullptr && alongside->edge != Event::Edge::latest) continue;
        Event* latest = base_write(base, round(e->start + spread, kDigits));
        if (latest == nullptr || latest->edge != Event::Edge::none) continue;
        e->edge = Event::Edge::earliest;
        e->window_latest = latest->start;
        latest->edge = Event::Edge::latest;
    }
}

// The events of one step of the compiled plan, appended to `events`. False,
// with the reason logged, for a step that no planner would take: one that
// starts before 0 or lasts a negative length, one with a time that, read at
// the step's length, lies outside it, a containment whose length, read
// there, is negative, an argument outside its parameter's domain, or an
// expression (its duration among them) reading a constant that has no
// value for the step's arguments. Whether the state at its start gives the
// step its length is a condition at its start, judged in the simulation.
// Times read the state before the step's time (where static values hold
// their start values), through `in_state`, once the step's anchors and
// arguments are in place.
bool add_step_events(model::ExpressionFactory& f, PendingStep& pending, const DurSimplifier& in_state,
                     const SigmaCopies& sigma, std::vector<Event>& events) {
    const rational& start = pending.start;
    const TimeTriggeredStep& step = *pending.step;
    if (pending.length_from_state) {
        // The longest length of the range, read where the range is read.
        Node* longest = in_state(pending.in_range->child(1)->child(1));
        if (!model::is_numeric_constant(f, longest)) {
            const std::string reference = unvalued_reference(f, longest);
            if (reference.empty()) throw_not_constant(pending.in_range->child(1)->child(1), longest);
            std::ostringstream reason;
            reason << print_expression{pending.range} << " reads " << reference << ", which has no value at its start";
            return not_applicable(start, step, reason.str());
        }
        pending.duration = model::to_rational(f, longest);
        pending.length_from_state = false;
    }
    const rational& d = pending.duration;
    if (start < rational(0) || d < rational(0)) {
        std::ostringstream reason;
        if (start < rational(0)) {
            reason << "its start " << start << " is negative";
        } else {
            reason << "its length " << d << " is negative";
        }
        return not_applicable(start, step, reason.str());
    }
    const rational& t = pending.t;
    const rational e = t + d;

    NodeToNode substitutions{{f.make_start_anchor(), f.make_rational_constant(t)},
                             {f.make_duration_anchor(), f.make_rational_constant(d)},
                             {f.make_end_anchor(), f.make_rational_constant(e)}};
    const auto& parameters = step.action->parameters();
    for (std::size_t i = 0; i < parameters.size() && i < step.parameters.size(); ++i) {
        if (!in_parameter_domain(f, step.parameters[i], parameters[i]->type())) {
            std::ostringstream reason;
            reason << print_expression{step.parameters[i]} << " is not an object of type "
                   << parameters[i]->type()->reference_name() << "!";
            return not_applicable(start, step, reason.str());
        }
        substitutions[f.make_parameter_reference(parameters[i])] = step.parameters[i];
    }
    DurSimplifier walk(step.action->env_, substitutions, duration_tolerance());
    // A time reads what a condition or a value never does before the
    // simulation: the state at the step's start.
    auto walk_time = [&](Node* n) { return in_state(walk(n)); };
    // Every constant reference left after the walk whose arguments are all
    // values has no value there.
    const model::ConstantChecker constants(step.action->env_);
    std::string undefined;
    auto defined = [&](Node* walked) {
        try {
            constants(walked);
            return true;
        } catch (const UndefinedConstantError& error) {
            undefined = error.what();
            undefined.erase(0, std::min(undefined.size(), error.kind().size() + 2));
            return false;
        }
    };
    // The number `written` (a time or a containment's length) reads at the
    // step's start and length, or the reason it has none there.
    std::string refusal;
    // The same at another length, through `at` (a walker with the step's
    // anchors placed for that length).
    auto number_at = [&](Node* written, const DurSimplifier& at) -> std::optional<rational> {
        Node* walked = in_state(at(written));
        if (!defined(walked)) {
            refusal = undefined;
            return std::nullopt;
        }
        if (!model::is_numeric_constant(f, walked)) {
            const std::string reference = unvalued_reference(f, walked);
            // Anything else is no number a time could be.
            if (reference.empty()) return model::to_rational(f, walked);
            std::ostringstream reason;
            reason << "the time " << print_expression{written} << " reads " << reference
                   << ", which has no value at its start";
            refusal = reason.str();
            return std::nullopt;
        }
        return model::to_rational(f, walked);
    };
    auto number_of = [&](Node* written) { return number_at(written, walk); };
    // The time `written` read at the step's length, or the reason it
    // cannot be one of the step's.
    auto time_of = [&](Node* written) -> std::optional<rational> {
        const std::optional<rational> value = number_of(written);
        if (!value) return std::nullopt;
        refusal = outside_step(written, *value, t, e);
        if (!refusal.empty()) return std::nullopt;
        return value;
    };
    // A step's length is one its duration constraints give in the state at
    // its start: the reason when it is not.
    auto length_not_given = [&](Node* written) {
        std::ostringstream reason;
        reason << "its length " << d << " is not one " << print_expression{written}
               << " gives in the state at its start";
        return reason.str();
    };

    // The range comes first: where it holds no length, the times the
    // compiled action reads from its lower end mean nothing.
    if (pending.in_range != nullptr) {
        Node* holds = walk_time(pending.in_range);
        if (!defined(holds)) return not_applicable(start, step, undefined);
        if (!f.is_boolean_constant(holds)) {
            const std::string reference = unvalued_reference(f, holds);
            if (reference.empty()) throw_not_constant(pending.in_range, holds);
            std::ostringstream reason;
            reason << print_expression{pending.range} << " reads " << reference << ", which has no value at its start";
            return not_applicable(start, step, reason.str());
        }
        if (!f.get_boolean_constant(holds)) return not_applicable(start, step, length_not_given(pending.range));
    }
    for (Node* written : step.action->expressions()) {
        Node* x = change_as_assignment(f, written);
        std::shared_ptr<Effect> effect = get_effect(f, x, nullptr);
        if (!effect) {
            if (!f.is_temporal_expression(x)) {
                Node* c = walk(x);
                if (!defined(c)) return not_applicable(start, step, undefined);
                events.emplace_back(t, t, c, nullptr, nullptr, true, false);
                if (model::is_duration_constraint(f, x)) {
                    events.back().violation =
                        std::make_shared<const std::string>(step_line(start, step, length_not_given(written)));
                }
                continue;
            }
            Node* timing = x->child(0);
            if (pending.range != nullptr && f.is_contains(timing)) continue;
            if (f.is_contains(timing) && timing->num_children > 1 && timing->child(1) != nullptr) {
                // A containment asks for a stretch of its length: none is
                // shorter than nothing.
                const std::optional<rational> length = number_of(timing->child(1));
                if (!length) return not_applicable(start, step, refusal);
                if (*length < rational(0)) {
                    std::ostringstream reason;
                    reason << "the length " << model::written_time(f, timing->child(1)) << " of the containment "
                           << model::written_interval(f, timing->child(0)) << " is " << *length
                           << ", which is negative";
                    return not_applicable(start, step, reason.str());
                }
            }
            Node* interval = walk_time(timing);
            Node* inner = walk(x->child(1));
            if (!defined(interval) || !defined(inner)) return not_applicable(start, step, undefined);
            std::optional<Event> event = condition_event(f, interval, inner, kDigits);
            if (!event) continue;
            // Only an interval that holds a point asks anything, so only its
            // bounds must lie within the step.
            Node* bounds = f.is_contains(timing) ? timing->child(0) : timing;
            for (Node* bound : bounds->children()) {
                if (!time_of(bound)) return not_applicable(start, step, refusal);
            }
            events.push_back(std::move(*event));
            continue;
        }
        std::vector<Node*> args;
        args.reserve(effect->args.size());
        for (Node* a : effect->args) {
            args.push_back(walk(a));
            if (!defined(args.back())) return not_applicable(start, step, undefined);
        }
        Node* reference = f.make_fluent_reference(effect->fluent, args);
        const std::optional<rational> at = time_of(effect->timing);
        if (!at) return not_applicable(start, step, refusal);
        const rational r = round(*at, kDigits);
        Node* value = walk(effect->value);
        if (!defined(value)) return not_applicable(start, step, undefined);
        events.emplace_back(r, r, value, reference, nullptr, true, true);
        events.back().step = pending.index;
    }
    if (pending.range != nullptr) {
        // The shortest length of the range, read where the range is read;
        // the longest is the step's own.
        std::optional<rational> shortest = number_of(pending.in_range->child(0)->child(1));
        if (!shortest) return not_applicable(start, step, refusal);
        shortest = std::min(*shortest, d);
        pending.shortest = *shortest;
        mark_edges(f, sigma, d - *shortest, events);
        NodeToNode at_shortest{{f.make_start_anchor(), f.make_rational_constant(t)},
                               {f.make_duration_anchor(), f.make_rational_constant(*shortest)},
                               {f.make_end_anchor(), f.make_rational_constant(t + *shortest)}};
        const DurSimplifier walk_shortest(step.action->env_, at_shortest, duration_tolerance());
        const DurSimplifier* walkers[2] = {&walk_shortest, &walk};
        const rational lengths[2] = {*shortest, d};
        // The step takes every length of its range, each of which places
        // its writes on their own instants: two writes of one fluent that
        // meet at one of them are two writes at one instant. At the longest
        // the simulation sees them itself.
        if (*shortest < d) {
            Node* in = f.is_temporal_expression(pending.range) ? pending.range->child(1) : pending.range;
            Node* written_range = in->child(1);
            const bool point = f.is_point_interval(written_range);
            const model::LengthRange range{*shortest, !point && !f.is_left_closed(written_range), d,
                                           !point && !f.is_right_closed(written_range)};
            struct Write {
                Node* statement;
                Node* target;
                model::TimeLine line;
            };
            std::vector<Write> writes;
            for (Node* x : pending.writes) {
                Node* timed = f.is_temporal_expression(x) ? x->child(1) : x;
                Node* target = timed->child(0);
                std::vector<Node*> args;
                for (Node* a : target->children()) {
                    args.push_back(walk_time(a));
                    if (!defined(args.back())) return not_applicable(start, step, undefined);
                }
                Node* time = f.is_temporal_expression(x) ? x->child(0)->child(0) : f.make_start_anchor();
                std::optional<rational> at[2];
                for (int i = 0; i < 2; ++i) {
                    at[i] = number_at(time, *walkers[i]);
                    if (!at[i]) return not_applicable(start, step, refusal);
                }
                const rational rate = (*at[1] - *at[0]) / (d - *shortest);
                writes.push_back({x, f.make_fluent_reference(f.get_fluent_from_reference(target), args),
                                  {*at[0] - t - rate * *shortest, rate}});
            }
            for (std::size_t i = 0; i < writes.size(); ++i) {
                for (std::size_t j = i + 1; j < writes.size(); ++j) {
                    if (writes[i].target != writes[j].target) continue;
                    const model::TimesMeeting meeting = model::times_meeting(writes[i].line, writes[j].line, range);
                    // Those that meet at every length meet at the longest too.
                    if (!meeting.meet || !meeting.length) continue;
                    std::ostringstream reason;
                    reason << "at its length " << *meeting.length << " of " << print_expression{written_range}
                           << ", " << print_expression{writes[i].statement} << " and "
                           << print_expression{writes[j].statement} << " write "
                           << print_expression{writes[i].target} << " at one instant";
                    return not_applicable(start, step, reason.str());
                }
            }
        }
        for (Node* x : pending.containments) {
            Node* contains = x->child(0);
            Node* window = contains->child(0);
            const bool point = f.is_point_interval(window);
            Node* length = contains->num_children > 1 ? contains->child(1) : nullptr;
            auto span = std::make_shared<Event::Span>();
            span->shortest = lengths[0];
            span->longest = lengths[1];
            span->lower_closed = point || f.is_left_closed(window);
            span->upper_closed = point || f.is_right_closed(window);
            for (int i = 0; i < 2; ++i) {
                const std::optional<rational> lower = number_at(window->child(0), *walkers[i]);
                if (!lower) return not_applicable(start, step, refusal);
                const std::optional<rational> upper =
                    point ? lower : number_at(window->child(window->num_children - 1), *walkers[i]);
                if (!upper) return not_applicable(start, step, refusal);
                rational k(0);
                if (length != nullptr) {
                    const std::optional<rational> read = number_at(length, *walkers[i]);
                    if (!read) return not_applicable(start, step, refusal);
                    if (*read < rational(0)) {
                        std::ostringstream reason;
                        reason << "the length " << model::written_time(f, length) << " of the containment "
                               << model::written_interval(f, window) << " is " << *read << ", which is negative";
                        return not_applicable(start, step, reason.str());
                    }
                    k = *read;
                }
                // Only a window that holds a point asks anything, so only
                // its bounds must lie within the step.
                if (!model::holds_no_point(span->lower_closed, span->upper_closed, *lower, *upper)) {
                    for (const auto& [written, value] : {std::pair{window->child(0), *lower},
                                                         std::pair{window->child(window->num_children - 1), *upper}}) {
                        refusal = outside_step(written, value, t, t + lengths[i]);
                        if (!refusal.empty()) return not_applicable(start, step, refusal);
                    }
                }
                span->lower[i] = round(*lower, kDigits);
                span->upper[i] = round(*upper, kDigits);
                span->length[i] = k;
            }
            // A window that holds no point at any length asks nothing.
            if (holds_at_every_length(*span, {})) continue;
            Node* inner = walk(x->child(1));
            if (!defined(inner)) return not_applicable(start, step, undefined);
            Event event(std::min(span->lower[0], span->lower[1]), std::max(span->upper[0], span->upper[1]), inner,
                        nullptr, nullptr, true, false, true);
            event.span = std::move(span);
            events.push_back(std::move(event));
        }
    }

    for (const auto& simulated : step.action->simulated_effects()) {
        const std::optional<rational> s = time_of(simulated->time_point(f));
        if (!s) return not_applicable(start, step, refusal);
        std::vector<Node*> fluents;
        fluents.reserve(simulated->fluents.size());
        for (Node* fluent : simulated->fluents) fluents.push_back(walk(fluent));
        // The client's function sees the step's arguments whatever the
        // caller passes: the simulation has no ground action to hand it.
        model::SimulatedEffectImpl::Function forward =
            [simulated, args = step.parameters](const SearchState* state, const FluentIndexMap& indices,
                                                const std::vector<Node*>&) {
                return simulated->function(state, indices, args);
            };
        auto ground = std::make_shared<model::SimulatedEffectImpl>(simulated->timing, std::move(fluents),
                                                                   std::move(forward));
        const rational rounded = round(*s, kDigits);
        events.emplace_back(rounded, rounded, nullptr, nullptr, std::move(ground), true, true);
    }
    return true;
}

class Simulation {
public:
    Simulation(Environment& env, const model::ProblemInstanceImpl& problem, NodeToNode& state,
               const SigmaCopies& sigma)
        : f_(env.get_expression_factory()),
          problem_(problem),
          sigma_(sigma),
          state_(state),
          evaluator_(env, state, duration_tolerance()) {}

    // False at the first violation, reading a fluent without a value
    // among them. `steps` are in the order of their start times; the events
    // of each join `events` when the simulation reaches its start.
    bool run(const std::vector<Event>& events, std::vector<PendingStep>& steps) {
        try {
            return simulate(events, steps);
        } catch (const NoValue&) {
            return false;
        } catch (const model::DivisionByZero& e) {
            VELKO_LOG(DEBUG) << e.what() << " at time " << time_ << "!";
            return false;
        }
    }

    // False, with the reason logged, when a start value (or an argument of
    // the fluent it gives) reads a fluent or constant that had no value
    // before it: the state the plan starts from is not known.
    bool initial_values_known() const {
        for (const auto& [fluent, value] : state_) {
            std::vector<Node*> read(fluent->children().begin(), fluent->children().end());
            read.push_back(value);
            for (Node* n : read) {
                if (f_.is_constant(n) || f_.is_instance_reference(n)) continue;
                const std::string reference = unvalued_reference(f_, n);
                if (reference.empty()) continue;
                VELKO_LOG(DEBUG) << reference << " has no value at time 0, where the start value of "
                                 << print_expression{fluent} << " is evaluated!";
                return false;
            }
        }
        return true;
    }

    // False, with the reason logged, when an initial value lies outside
    // its fluent's bounds.
    bool initial_values_in_bounds() const {
        for (const auto& [fluent, value] : state_) {
            if (!in_bounds(fluent, value, rational(0))) return false;
        }
        return true;
    }

    FluentIndexMap indices;

private:
    bool simulate(const std::vector<Event>& events, std::vector<PendingStep>& steps) {
        // The problem's events, sorted, and the steps' events, made as the
        // simulation reaches each step, merged in event order.
        auto later = [](const Event& a, const Event& b) { return event_cmp(b, a); };
        std::priority_queue<Event, std::vector<Event>, decltype(later)> of_steps(later);
        std::size_t next = 0;
        std::size_t s = 0;
        for (;;) {
            const Event* e = next < events.size() ? &events[next] : nullptr;
            const bool from_steps = !of_steps.empty() && (e == nullptr || event_cmp(of_steps.top(), *e));
            if (from_steps) e = &of_steps.top();
            // A step comes before every event of its time: it reads the
            // state before that time's effects.
            if (s < steps.size() && (e == nullptr || steps[s].t <= e->start)) {
                if (steps[s].t > time_) flush();
                std::vector<Event> added;
                if (!add_step_events(f_, steps[s], evaluator_, sigma_, added)) return false;
                ++s;
                for (Event& a : added) of_steps.push(std::move(a));
                continue;
            }
            if (e == nullptr) break;
            if (e->start != time_) advance(e->start);
            VELKO_LOG(DEBUG) << "Simulation Time: " << time_;
            if (Log::enabled(LogLevel::TRACE)) {
                for (const auto& [fluent, value] : state_) {
                    VELKO_LOG(TRACE) << "Current State:";
                    VELKO_LOG(TRACE) << print_expression{fluent} << " := " << print_expression{value};
                }
            }
            if (!apply(*e)) return false;
            if (from_steps) {
                of_steps.pop();
            } else {
                ++next;
            }
            if (!scan()) return false;
        }
        // The effects of the last time point hold from then on: every
        // interval they fall inside must hold in the state they leave, and
        // every window still open closes on that state.
        flush();
        for (Event& a : active_) {
            const bool inside = time_ < a.end;
            if (a.span) {
                if (!judge_span(a, true)) return false;
                continue;
            }
            if (!a.is_contains) {
                if (inside && !check_durative(a)) return false;
            } else if (!close_window(a, inside, time_)) {
                return false;
            }
        }
        return true;
    }

    // The planners never reach a state with a numeric value outside its
    // fluent's declared bounds, so a plan that leads there is not valid.
    // Values that are no numbers (a simulated effect's are not checked)
    // are left alone.
    bool in_bounds(Node* target, Node* value, const rational& time) const {
        if (!f_.is_integer_constant(value) && !f_.is_rational_constant(value)) return true;
        const std::shared_ptr<model::TypeBase> type = f_.get_fluent_from_reference(target)->type();
        if (!type || check_domain(f_, value, type)) return true;
        VELKO_LOG(DEBUG) << "Value " << print_expression{value} << " of " << print_expression{target}
                         << " at time " << time << " is outside its type " << type->reference_name() << "!";
        return false;
    }

    void flush() {
        if (buffer_.empty()) return;
        for (const auto& [fluent, value] : buffer_) state_[fluent] = value;
        evaluator_.clear_memoization();
        buffer_.clear();
    }

    void advance(const rational& t) {
        flush();
        std::erase_if(windows_, [&](const Window& w) { return w.to < t; });
        previous_time_ = time_;
        time_ = t;
    }

    // A second effect on one fluent at one time point is a violation, even
    // with the same value.
    bool clashes(Node* target) const {
        if (buffer_.count(target) == 0) return false;
        VELKO_LOG(DEBUG) << "Double effect on " << print_expression{target} << " at the same time!";
        return true;
    }

    void buffer(Node* target, Node* value) {
        value = model::value_of_type(f_, value, *f_.get_fluent_from_reference(target)->type());
        VELKO_LOG(DEBUG) << "Assigning " << print_expression{target} << " := " << print_expression{value};
        buffer_.emplace(target, value);
    }

    // Raises NoValue, with the reference logged, when `value` (the
    // evaluation of `expression`) is no constant because it reads a fluent
    // or a constant that has no value now.
    void require_value(Node* expression, Node* value) const {
        if (f_.is_constant(value) || f_.is_instance_reference(value)) return;
        const std::string reference = unvalued_reference(f_, value);
        if (reference.empty()) throw_not_constant(expression, value);
        VELKO_LOG(DEBUG) << reference << " has no value at time " << time_ << ", where "
                         << print_expression{expression} << " is evaluated!";
        throw NoValue{};
    }

    bool truth(Node* condition) const {
        Node* value = evaluator_(condition);
        require_value(condition, value);
        if (!f_.is_boolean_constant(value)) throw_not_constant(condition, value);
        return f_.get_boolean_constant(value);
    }

    // The reference of the fluent that `target` (the fluent or its sigma
    // copy) stands for.
    Node* base_reference(Node* target) const {
        auto base = sigma_.base_of.find(f_.get_fluent_from_reference(target).get());
        if (base == sigma_.base_of.end()) return target;
        std::vector<Node*> args(target->children().begin(), target->children().end());
        return f_.make_fluent_reference(base->second, args);
    }

    // An effect whose instant is uncertain may happen at any instant from
    // the earliest of its window to the latest, both included: any other
    // write of its fluent at an instant of the window, or another such
    // window that shares one, may fall at that same instant. Only a step's
    // own windows keep their order whatever its length. An earliest edge
    // opens its window.
    bool window_clash(Node* target, Event::Edge edge, std::size_t step, const rational& latest) {
        if (windows_.empty() && edge != Event::Edge::earliest) return false;
        Node* fluent = base_reference(target);
        for (const Window& w : windows_) {
            if (w.fluent != fluent || w.to < time_) continue;
            if (w.step == step && edge != Event::Edge::none) continue;
            VELKO_LOG(DEBUG) << "Double effect on " << print_expression{fluent} << " at the same time!";
            return true;
        }
        if (edge == Event::Edge::earliest) windows_.push_back({fluent, step, time_, latest});
        return false;
    }

    // Whether the value of the effect `e` reads one value of every fluent
    // that another step's window may have written by now or not yet: from
    // just after the window's earliest instant to its latest, the fluent
    // holds its old value and its sigma copy the new one.
    bool reads_one_value(const Event& e) {
        std::vector<std::pair<Node*, Node*>> uncertain;
        for (const Window& w : windows_) {
            if (w.step == e.step || w.from >= time_ || w.to < time_) continue;
            auto copy = sigma_.copy_of.find(f_.get_fluent_from_reference(w.fluent).get());
            if (copy == sigma_.copy_of.end()) continue;
            std::vector<Node*> args(w.fluent->children().begin(), w.fluent->children().end());
            Node* written = f_.make_fluent_reference(copy->second, args);
            auto old_value = state_.find(w.fluent);
            auto new_value = state_.find(written);
            if (old_value == state_.end() || new_value == state_.end() || old_value->second == new_value->second) {
                continue;
            }
            uncertain.emplace_back(w.fluent, written);
        }
        if (uncertain.empty()) return true;
        // Every mix of old and new values; a fluent and its copy read alike.
        const NodeToNode saved = state_;
        Node* first = nullptr;
        Node* ambiguous = nullptr;
        for (std::size_t mix = 0; mix < (std::size_t{1} << uncertain.size()) && ambiguous == nullptr; ++mix) {
            for (std::size_t i = 0; i < uncertain.size(); ++i) {
                const auto& [fluent, copy] = uncertain[i];
                Node* value = saved.at((mix >> i) & 1U ? copy : fluent);
                state_[fluent] = value;
                state_[copy] = value;
            }
            evaluator_.clear_memoization();
            Node* value = evaluator_(e.expression);
            if (first == nullptr) {
                first = value;
            } else if (value != first) {
                ambiguous = uncertain.front().first;
            }
        }
        state_ = saved;
        evaluator_.clear_memoization();
        if (ambiguous == nullptr) return true;
        VELKO_LOG(DEBUG) << "Effect on " << print_expression{base_reference(e.fluent)} << " reads "
                         << print_expression{ambiguous} << ", which another effect may write at the same time!";
        return false;
    }

    bool apply(const Event& e) {
        if (e.is_effect && !e.simulated_effect) {
            Node* target = walked_reference(f_, evaluator_, e.fluent);
            for (Node* a : target->children()) require_value(e.fluent, a);
            if (clashes(target) || window_clash(target, e.edge, e.step, e.window_latest)) return false;
            if (!windows_.empty() && !reads_one_value(e)) return false;
            Node* value = evaluator_(e.expression);
            require_value(e.expression, value);
            if (!in_bounds(target, value, time_)) return false;
            buffer(target, value);
            return true;
        }
        if (e.is_effect) return apply_simulated(*e.simulated_effect);
        if (e.start == e.end && !e.is_contains) {
            if (truth(e.expression)) return true;
            if (e.violation) {
                VELKO_LOG(DEBUG) << *e.violation;
            } else {
                VELKO_LOG(DEBUG) << "Condition " << print_expression{e.expression} << " is violated!";
            }
            return false;
        }
        active_.push_back(e);
        return true;
    }

    bool apply_simulated(const model::SimulatedEffectImpl& effect) {
        SearchState search_state(indices.size(), 0);
        for (const auto& [fluent, value] : state_) search_state.set_value(indices, fluent, value);
        const std::vector<Node*> values = effect.function(&search_state, indices, {});
        for (std::size_t i = 0; i < effect.fluents.size(); ++i) {
            Node* target = walked_reference(f_, evaluator_, effect.fluents[i]);
            // A function that returns fewer values than it sets fluents
            // cannot be trusted with the rest.
            if (i >= values.size()) {
                InvalidParameterError e("Simulated effect returned no value for ");
                e.stream() << print_expression{target};
                throw e;
            }
            problem_.require_value_of(target, values[i]);
            if (clashes(target) || window_clash(target, Event::Edge::none, Event::no_step, rational(0))) return false;
            if (!in_bounds(target, values[i], time_)) return false;
            buffer(target, values[i]);
        }
        return true;
    }

    bool check_durative(const Event& a) const {
        if (truth(a.expression)) return true;
        VELKO_LOG(DEBUG) << "Durative Condition " << print_expression{a.expression} << " is violated at time "
                         << a.end;
        return false;
    }

    // Whether the containment `a` is satisfied by the state now, which a
    // condition reads after `from` up to `to` (at `to` itself when both are
    // 0): for one of some length, whether its condition has held, inside
    // the window, all over a closed stretch that long, as a condition over
    // [start, end] of a step that long asks. A stretch that begins where a
    // state begins is open there: at `from` a condition reads the state
    // before, which did not hold. Like every interval condition, the window
    // reads the state at its upper end whether that end is included or not;
    // a stretch of some length, though, lies inside the window at both
    // ends: it may not end at an upper end the window leaves out.
    bool contained(Event& a, const rational& from, const rational& to) const {
        if (!truth(a.expression)) {
            a.held_since.reset();
            return false;
        }
        if (a.length <= rational(0)) return true;
        if (!a.held_since) {
            const bool read_at_lower_end = a.start > from || a.start == to;
            a.held_since = read_at_lower_end ? a.start : from;
            a.held_since_included = read_at_lower_end && a.lower_closed;
        }
        // Read at the upper end, the stretch reaches it, and holds it only
        // when the window does.
        const bool closed = a.held_since_included && (to < a.end || a.upper_closed);
        const rational held = std::min(to, a.end) - *a.held_since;
        return held > a.length || (held == a.length && closed);
    }

    // A containment window that no check has satisfied closes: the state
    // now, which holds from `since` on, is its last chance when `inside`
    // (`since` lies before its upper end).
    bool close_window(Event& a, bool inside, const rational& since) const {
        if (inside && contained(a, since, a.end)) {
            VELKO_LOG(DEBUG) << "Contains condition " << print_expression{a.expression} << " satisfied at time "
                             << since;
            return true;
        }
        VELKO_LOG(DEBUG) << "Contains condition " << print_expression{a.expression} << " is violated!";
        return false;
    }

    // Records the truth of a containment of a step whose length is a range
    // at the time now, which stands for every time since the one before;
    // once the time is past the span of its windows, or the simulation is
    // over (`last`: the state now holds from now on), judges whether it
    // held at every length of the range. False when it did not.
    bool judge_span(Event& a, bool last) {
        if (!last) {
            if (a.samples.empty() || a.samples.back().first != time_) {
                a.samples.emplace_back(time_, truth(a.expression));
            }
            if (time_ <= a.end) return true;
        }
        const bool held_after = last && truth(a.expression);
        // The pieces of time over which the condition held.
        std::vector<Piece> pieces;
        bool open = false;
        for (std::size_t i = 0; i < a.samples.size(); ++i) {
            const auto& [time, held] = a.samples[i];
            if (!held) {
                open = false;
                continue;
            }
            if (!open) {
                if (i == 0) {
                    pieces.push_back({time, true, time, true});
                } else {
                    pieces.push_back({a.samples[i - 1].first, false, time, true});
                }
                open = true;
            }
            pieces.back().to = time;
        }
        if (held_after) {
            // What holds now holds past every window.
            const rational beyond = std::max(a.end, time_) + rational(1);
            if (open) {
                pieces.back().to = beyond;
            } else {
                pieces.push_back({time_, false, beyond, true});
            }
        }
        if (holds_at_every_length(*a.span, pieces)) return true;
        VELKO_LOG(DEBUG) << "Contains condition " << print_expression{a.expression} << " is violated!";
        return false;
    }

    bool scan() {
        for (auto it = active_.begin(); it != active_.end();) {
            Event& a = *it;
            if (a.span) {
                if (!judge_span(a, false)) return false;
                if (time_ > a.end) {
                    it = active_.erase(it);
                } else {
                    ++it;
                }
                continue;
            }
            if (time_ > a.end) {
                // The state now is the one the effects of the previous time
                // point left; when that time lies inside the interval (its
                // lower end included), no check has seen it yet.
                const bool unseen = previous_time_ < a.end;
                if (!a.is_contains) {
                    if (unseen && !check_durative(a)) return false;
                } else if (!close_window(a, unseen, previous_time_)) {
                    return false;
                }
                it = active_.erase(it);
                continue;
            }
            if (a.lower_closed || a.start < time_) {
                if (!a.is_contains) {
                    if (!check_durative(a)) return false;
                } else if (contained(a, previous_time_, time_)) {
                    VELKO_LOG(DEBUG) << "Contains condition " << print_expression{a.expression}
                                     << " satisfied at time " << time_;
                    it = active_.erase(it);
                    continue;
                }
            }
            ++it;
        }
        return true;
    }

    model::ExpressionFactory& f_;
    const model::ProblemInstanceImpl& problem_;
    const SigmaCopies& sigma_;
    NodeToNode& state_;
    DurSimplifier evaluator_;
    NodeToNode buffer_;
    // The windows of possible instants of effects at uncertain ends still
    // open or closing now: the fluent (not its copy), the step, the window.
    struct Window {
        Node* fluent;
        std::size_t step;
        rational from;
        rational to;
    };
    std::vector<Window> windows_;
    // Interval and containment conditions waiting for their checks.
    std::vector<Event> active_;
    rational time_{0};
    // The time point whose effects were written into the state last.
    rational previous_time_{0};
};

}  // namespace

TTValidator::TTValidator(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> p) : EnvObject(env) {
    // Writes and reads at an instant of an uncertain end's window are
    // judged by the simulation's own rules, which name the fluent.
    problem = model::compile_lifted(std::move(p), transformers, model::EndWindows::judged);
    model::refuse_continuous_change_and_processes(*problem);
}

TTValidator::~TTValidator() {
    while (!transformers.empty()) transformers.pop_back();
    problem.reset();
}

namespace {

// A step that does not give its action what it takes is no step of a plan
// at all: refused, naming what is missing, before the compilers map it.
void require_arguments(const TimeTriggeredPlan& plan) {
    for (const auto& [start, steps] : plan.steps) {
        for (const auto& step : steps) {
            if (step->action == nullptr) continue;
            const model::ActionImpl& action = *step->action;
            const bool scoped = !action.path().empty();
            if (scoped == (step->instance != nullptr) && step->parameters.size() == action.parameters().size()) {
                continue;
            }
            InvalidParameterError e("");
            e.stream() << "The step at " << start << " applies the action '" << action.name() << "' ";
            if (scoped && step->instance == nullptr) {
                e.stream() << "without the object that performs it";
            } else if (!scoped && step->instance != nullptr) {
                e.stream() << "on an object, but no object performs it";
            } else {
                e.stream() << "to " << step->parameters.size() << " arguments; it takes "
                           << action.parameters().size();
            }
            throw e;
        }
    }
}

}  // namespace

namespace {

// Each parameter of `action` to the argument at its place.
NodeToNode bound_parameters(model::ExpressionFactory& f, const model::ActionImpl& action,
                            const std::vector<Node*>& arguments) {
    NodeToNode bound;
    const auto& parameters = action.parameters();
    for (std::size_t i = 0; i < parameters.size() && i < arguments.size(); ++i) {
        bound[f.make_parameter_reference(parameters[i])] = arguments[i];
    }
    return bound;
}

}  // namespace

std::pair<std::shared_ptr<model::ActionImpl>, std::vector<Node*>> TTValidator::source_of_range(
    const TimeTriggeredStep& step, const model::TemporalUncertaintyCompiler*& fixing) const {
    // The compilers after the one that fixes an uncertain length to its
    // longest lead back to the action it made, which leads to the source.
    std::size_t at = transformers.size();
    for (std::size_t i = 0; i < transformers.size(); ++i) {
        if (auto t = std::dynamic_pointer_cast<model::TemporalUncertaintyCompiler>(transformers[i])) {
            at = i;
            fixing = t.get();
        }
    }
    if (at == transformers.size()) return {nullptr, {}};
    model::BasicTransformer::StepTarget target{step.instance, step.action, step.parameters};
    for (std::size_t i = transformers.size(); i-- > at;) {
        target = transformers[i]->map_back(std::get<0>(target), std::get<1>(target), std::get<2>(target));
    }
    std::shared_ptr<model::ActionImpl> source = std::get<1>(target);
    model::ExpressionFactory& f = env_.get_expression_factory();
    for (Node* e : source->expressions()) {
        if (f.is_in_assign(f.is_temporal_expression(e) ? e->child(1) : e)) return {source, std::get<2>(target)};
    }
    return {nullptr, {}};
}

std::pair<Node*, Node*> TTValidator::length_range(const TimeTriggeredStep& step) const {
    const model::TemporalUncertaintyCompiler* fixing = nullptr;
    const auto [source, arguments] = source_of_range(step, fixing);
    if (source == nullptr) return {nullptr, nullptr};
    model::ExpressionFactory& f = env_.get_expression_factory();
    for (Node* e : source->expressions()) {
        Node* in = f.is_temporal_expression(e) ? e->child(1) : e;
        if (!f.is_in_assign(in)) continue;
        Node* range = in->child(1);
        Node* low = range->child(0);
        Node* high = range->child(range->num_children - 1);
        Node* duration = f.make_duration_anchor();
        const model::ExpressionSubstituter bind(env_, bound_parameters(f, *source, arguments), {}, false);
        return {e, bind(f.make_and(f.make_ge(duration, low), f.make_le(duration, high)))};
    }
    return {nullptr, nullptr};
}

std::vector<Node*> TTValidator::containments_at_every_length(const TimeTriggeredStep& step) const {
    std::vector<Node*> containments;
    const model::TemporalUncertaintyCompiler* fixing = nullptr;
    const auto [source, arguments] = source_of_range(step, fixing);
    if (source == nullptr) return containments;
    model::ExpressionFactory& f = env_.get_expression_factory();
    const model::ExpressionSubstituter bind(env_, bound_parameters(f, *source, arguments), {}, false);
    const model::ExpressionFreeVars free_vars(env_);
    for (Node* e : source->expressions()) {
        if (!f.is_temporal_expression(e) || !f.is_contains(e->child(0))) continue;
        Node* x = bind(e);
        // Every variant over the sigma copies of the fluents it reads, as
        // the compiler states every condition.
        std::vector<std::shared_ptr<model::FluentImpl>> read;
        for (Node* r : free_vars(x->child(1))) {
            if (!f.is_fluent_reference(r)) continue;
            std::shared_ptr<model::FluentImpl> fluent = f.get_fluent_from_reference(r);
            if (fixing->sigma_fluent_of().count(fluent) != 0 &&
                std::find(read.begin(), read.end(), fluent) == read.end()) {
                read.push_back(fluent);
            }
        }
        std::vector<Node*> variants{x};
        for (const auto& fluent : read) {
            const model::ExpressionSubstituter to_copy(
                env_, {},
                {{f.make_fluent_reference(fluent, {}),
                  f.make_fluent_reference(fixing->sigma_fluent_of().at(fluent), {})}},
                false);
            const std::size_t before = variants.size();
            for (std::size_t i = 0; i < before; ++i) variants.push_back(to_copy(variants[i]));
        }
        std::sort(variants.begin(), variants.end(), [](Node* a, Node* b) { return a->id < b->id; });
        variants.erase(std::unique(variants.begin(), variants.end()), variants.end());
        containments.insert(containments.end(), variants.begin(), variants.end());
    }
    return containments;
}

std::vector<Node*> TTValidator::writes_at_every_length(const TimeTriggeredStep& step) const {
    std::vector<Node*> writes;
    const model::TemporalUncertaintyCompiler* fixing = nullptr;
    const auto [source, arguments] = source_of_range(step, fixing);
    if (source == nullptr) return writes;
    model::ExpressionFactory& f = env_.get_expression_factory();
    const model::ExpressionSubstituter bind(env_, bound_parameters(f, *source, arguments), {}, false);
    for (Node* e : source->expressions()) {
        const bool timed = f.is_temporal_expression(e);
        if (timed && !f.is_point_interval(e->child(0))) continue;
        Node* change = timed ? e->child(1) : e;
        if (!(f.is_assign(change) || f.is_increase(change) || f.is_decrease(change)) ||
            !f.is_fluent_reference(change->child(0))) {
            continue;
        }
        writes.push_back(bind(e));
    }
    return writes;
}

bool TTValidator::check_validity(std::shared_ptr<TimeTriggeredPlan> plan) const {
    require_arguments(*plan);
    for (const auto& t : transformers) plan = t->map_forward(plan);

    SigmaCopies sigma;
    for (const auto& t : transformers) {
        if (auto fixing = std::dynamic_pointer_cast<model::TemporalUncertaintyCompiler>(t)) {
            for (const auto& [base, copy] : fixing->sigma_fluent_of()) {
                sigma.copy_of.emplace(base.get(), copy);
                sigma.base_of.emplace(copy.get(), base);
            }
        }
    }
    std::vector<PendingStep> pending;
    bool lengths_from_state = false;
    bool ranges = false;
    for (const auto& [start, steps] : plan->steps) {
        for (const auto& step : steps) {
            PendingStep p;
            p.start = start;
            p.t = round(start, kDigits);
            p.step = step.get();
            p.duration = step->duration;
            p.shortest = step->duration;
            p.index = pending.size();
            std::tie(p.range, p.in_range) = length_range(*step);
            if (p.range != nullptr) {
                p.length_from_state = !step->has_duration;
                lengths_from_state = lengths_from_state || p.length_from_state;
                ranges = true;
                p.containments = containments_at_every_length(*step);
                p.writes = writes_at_every_length(*step);
            }
            pending.push_back(std::move(p));
        }
    }

    // The start values come first: the steps' times read the static ones.
    // A step whose length is read in the state at its start, or whose
    // length is a range (its shortest may read the state) where statements
    // are timed from the end, is read in a first simulation of the plan
    // alone, before the problem's own conditions, some of which are placed
    // from the plan's end.
    auto simulate = [&](bool with_problem_conditions) {
        std::vector<Event> events;
        NodeToNode state;
        rational problem_end(0);
        const std::vector<Node*> conditions = fill_start_values(problem, kDigits, state, events, problem_end);

        Simulation simulation(env_, *problem, state, sigma);
        unsigned long slot = 0;
        for (const auto& entry : state) simulation.indices.emplace(entry.first, slot++);
        if (!simulation.initial_values_known() || !simulation.initial_values_in_bounds()) return false;

        if (with_problem_conditions) {
            // The plan's latest happening: every time of a step lies within
            // it (or the step is no step of a plan at all). With steps whose
            // length is a range it lies between the one where each takes
            // its shortest length and the one where each takes its longest.
            rational plan_end(0);
            rational earliest_plan_end(0);
            for (const PendingStep& p : pending) {
                const rational e = p.t + p.duration;
                plan_end = std::max({plan_end, e, round(e, kDigits)});
                const rational early = p.t + p.shortest;
                earliest_plan_end = std::max({earliest_plan_end, early, round(early, kDigits)});
            }
            fill_problem_conditions(env_, conditions, std::max(earliest_plan_end, problem_end),
                                    std::max(plan_end, problem_end), kDigits, events);
        }
        std::sort(events.begin(), events.end(), event_cmp);
        return simulation.run(events, pending);
    };
    // Only a statement timed from the end needs the shortest lengths.
    bool from_end = false;
    if (ranges) {
        const model::CheckContainsWalker reads_end(env_, model::ExpressionOperatorKind::END);
        for (Node* e : problem->expressions()) from_end = from_end || reads_end(e);
    }
    if ((lengths_from_state || from_end) && !simulate(false)) return false;
    return simulate(true);
}

}  // namespace velko
