#include "model/compilers/temporal_uncertainty_compiler.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "core/error.h"
#include "core/log.h"
#include "model/action.h"
#include "model/action_times.h"
#include "model/constant.h"
#include "model/compilers/forall_compiler.h"
#include "model/compilers/grounder.h"
#include "model/domain.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expressions/contains.h"
#include "model/expressions/free_vars.h"
#include "model/expressions/printer.h"
#include "model/expressions/simplifier.h"
#include "model/expressions/time_simplifier.h"
#include "model/expressions/type_checker.h"
#include "model/expressions/substitution.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/metric.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/user_type.h"
#include "plans/pot_plan.h"
#include "plans/time_triggered_plan.h"

namespace velko::model {

namespace {

using K = ExpressionOperatorKind;
using HeadMap = std::unordered_map<Node*, Node*>;

// Every sigma variant of c: c itself and, for each subset of the head map's
// fluents, c with all references of those fluents moved to their copies.
std::unordered_set<Node*> expand_condition(Environment& env, Node* c, HeadMap& head_map) {
    std::unordered_set<Node*> result{c};
    std::vector<Node*> before;
    for (const auto& entry : head_map) {
        ExpressionSubstituter substitute(env, {}, {entry}, false);
        before.assign(result.begin(), result.end());
        for (Node* variant : before) result.insert(substitute(variant));
    }
    return result;
}

// The :in assignment an expression states, bare or as a timed body. In any
// other place its interval cannot be read from the expression's operands.
Node* in_assignment_of(ExpressionFactory& ef, Node* e) {
    if (ef.is_in_assign(e)) return e;
    if (ef.is_temporal_expression(e) && ef.is_in_assign(e->child(1))) return e->child(1);
    InternalError error("Found an :in assign in an unsupported position: ");
    error.stream() << print_expression{e};
    throw error;
}

// The statements of `action` with every forall at their top (a whole
// statement, or the body of a timed one) replaced by its copies, one per
// combination of its values, nested foralls included: an end assignment
// over every object is one assignment per object, each with its own copy.
std::vector<Node*> without_top_foralls(Environment& env, const ProblemInstanceImpl& problem,
                                       const ActionImpl& action) {
    std::vector<Node*> pending(action.expressions().rbegin(), action.expressions().rend());
    std::vector<Node*> statements;
    while (!pending.empty()) {
        Node* e = pending.back();
        pending.pop_back();
        std::vector<Node*> copies = expand_forall(env, problem.instances(), e);
        if (copies.size() == 1 && copies.front() == e) {
            statements.push_back(e);
            continue;
        }
        pending.insert(pending.end(), copies.rbegin(), copies.rend());
    }
    return statements;
}

// The two ends of an interval; a point interval's one point is both.
Node* lower_end(Node* interval) { return interval->child(0); }
Node* upper_end(Node* interval) { return interval->child(interval->num_children - 1); }

std::vector<std::shared_ptr<ParameterImpl>> fresh_parameters(const std::vector<std::shared_ptr<ParameterImpl>>& old) {
    std::vector<std::shared_ptr<ParameterImpl>> fresh;
    fresh.reserve(old.size());
    for (const auto& p : old) fresh.push_back(std::make_shared<ParameterImpl>(p->name(), p->type()));
    return fresh;
}

// The range of lengths an `:in` assignment of `action` gives, or null.
Node* range_of(const ExpressionFactory& ef, const ActionImpl& action) {
    for (Node* e : action.expressions()) {
        Node* in = ef.is_temporal_expression(e) ? e->child(1) : e;
        if (ef.is_in_assign(in)) return in->child(1);
    }
    return nullptr;
}

// Reads a range of lengths at one step: its ends with the step's arguments,
// the start values of the static fluents and the values of the constants.
class StepRange {
public:
    StepRange(Environment& env, const std::unordered_map<Node*, Node*>& static_values)
        : env_(env), values_(env, static_values, {}, false), fold_(env) {}

    // Whether `range` holds one length with `arguments` for its parameters;
    // nothing where an end is then no number (a value the problem does not
    // give): no step has such arguments.
    std::optional<bool> holds_one_length_at(Node* range, const std::unordered_map<Node*, Node*>& arguments) const {
        ExpressionFactory& ef = env_.get_expression_factory();
        const ExpressionSubstituter bind(env_, arguments, {}, false);
        try {
            Node* lower = fold_(values_(bind(lower_end(range))));
            Node* upper = fold_(values_(bind(upper_end(range))));
            if (!is_numeric_constant(ef, lower) || !is_numeric_constant(ef, upper)) return std::nullopt;
            return holds_one_length(ef, ef.make_closed_interval(lower, upper));
        } catch (const VelkoError&) {
            return std::nullopt;
        }
    }

private:
    Environment& env_;
    ExpressionSubstituter values_;
    TimeSimplifier fold_;
};

// At which steps of `action` its range of lengths `range`, of no one length
// as written, holds one: its ends may read constants and static fluents
// through the action's parameters, which name one number only at a step.
// Ends that read no parameter, a fluent an effect writes, or a parameter
// without a finite domain hold one at no step the compiler can tell apart.
// Each combination of objects of the parameters the ends read is read;
// beyond `kMostSteps` of them, some steps are taken to hold one length and
// some a range.
enum class OneLengthSteps { none, some, every };

OneLengthSteps one_length_steps(Environment& env, const ProblemInstanceImpl& problem, const StaticFluents& statics,
                                const StepRange& read, const ActionImpl& action, Node* range) {
    constexpr std::uint64_t kMostSteps = 100000;
    ExpressionFactory& ef = env.get_expression_factory();
    std::unordered_set<Node*> parameter_references;
    std::vector<Node*> pending{range};
    while (!pending.empty()) {
        Node* n = pending.back();
        pending.pop_back();
        if (ef.is_fluent_reference(n) && !statics.is_static(ef.get_fluent_from_reference(n).get())) {
            return OneLengthSteps::none;
        }
        if (ef.is_parameter_reference(n)) parameter_references.insert(n);
        pending.insert(pending.end(), n->children().begin(), n->children().end());
    }
    std::vector<std::shared_ptr<ParameterImpl>> parameters;
    std::vector<std::uint64_t> sizes;
    std::uint64_t steps = 1;
    for (const auto& p : action.parameters()) {
        if (parameter_references.count(ef.make_parameter_reference(p)) == 0) continue;
        if (!p->type()->is_finite_domain()) return OneLengthSteps::none;
        parameters.push_back(p);
        sizes.push_back(domain_size(problem.instances(), p->type()));
        steps = sizes.back() == 0 ? 0 : std::min(steps * std::min(sizes.back(), kMostSteps + 1), kMostSteps + 1);
    }
    if (parameters.empty() || steps == 0) return OneLengthSteps::none;
    if (steps > kMostSteps) return OneLengthSteps::some;
    bool one = false;
    bool several = false;
    std::unordered_map<Node*, Node*> arguments;
    for (std::uint64_t k = 0; k < steps; ++k) {
        std::uint64_t rest = k;
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            arguments[ef.make_parameter_reference(parameters[i])] =
                domain_item(env, problem.instances(), parameters[i]->type(), rest % sizes[i]);
            rest /= sizes[i];
        }
        const std::optional<bool> holds = read.holds_one_length_at(range, arguments);
        if (!holds) continue;
        (*holds ? one : several) = true;
        if (one && several) return OneLengthSteps::some;
    }
    return one ? OneLengthSteps::every : OneLengthSteps::none;
}

// Whether `time` is measured from the end, however it is written
// (`end - 1/2`, `start + duration`).
bool reads_end(const ExpressionFactory& ef, const CheckContainsWalker& has_end, Node* time) {
    if (std::optional<TimeReading> r = read_folded_time(ef, time)) return r->anchor == TimeReading::Anchor::end;
    return has_end(time);
}

// Moves time points from the end to the earliest end, start + l. A time
// read as end + c becomes start + (l + c) when l is a number; anything else
// has the end replaced by start + l.
class EarliestEnd {
public:
    EarliestEnd(Environment& env, Node* earliest_end, Node* l)
        : ef_(env.get_expression_factory()),
          length_(literal_time(ef_, l)),
          rational_length_(ef_.is_rational_constant(l)),
          substitute_(env, {{ef_.make_end_anchor(), earliest_end}}, {}, false) {}

    Node* time(Node* t) const {
        std::optional<TimeReading> r = length_ ? read_folded_time(ef_, t) : std::nullopt;
        if (!r || r->anchor != TimeReading::Anchor::end || r->offset == rational(0)) return substitute_(t);
        // The offset is a rational where the earliest end or the offset
        // from the end is one, as the simplifier folds l - c.
        const rational offset = *length_ + r->offset;
        Node* number = rational_length_ || offset.denominator() != integer(1) || r->offset.denominator() != integer(1)
                           ? ef_.make_rational_constant(offset)
                           : ef_.make_integer_constant(offset.numerator());
        return ef_.make_plus(ef_.make_start_anchor(), number);
    }

    // A timed expression with the bounds of its interval moved.
    Node* timed(Node* e) const {
        Node* i = e->child(0);
        if (ef_.is_point_interval(i)) return ef_.make_temporal_expression(ef_.make_point_interval(time(i->child(0))), e->child(1));
        const bool left_closed = ef_.is_left_closed(i);
        const bool right_closed = ef_.is_right_closed(i);
        return ef_.make_temporal_expression(
            ef_.make_interval(time(i->child(0)), time(i->child(1)), left_closed, right_closed), e->child(1));
    }

private:
    ExpressionFactory& ef_;
    std::optional<rational> length_;
    bool rational_length_;
    ExpressionSubstituter substitute_;
};

// The containment of timed expression `e` (of an uncertain action lasting
// from `shortest` to `longest`, where numbers give them) that holds at every
// end the action may have; null where its window holds no point at any of
// them, so it asks nothing. A window that closes at a time measured from the
// end is narrowest at the earliest end, so it closes there; one that opens
// at such a time is narrowest at the longest end, where the replacement
// ends, so its lower bound stays. A window measured from the end at both
// bounds moves with the end: no one window holds at every end, and it is
// refused. A consumer that judges containments at every length itself
// (`judged`) gets the containment as it is.
Node* window_at_every_end(Environment& env, const CheckContainsWalker& has_end, const EarliestEnd& earliest,
                          const std::optional<rational>& shortest, const std::optional<rational>& longest,
                          const ActionImpl& action, Node* e, bool judged) {
    ExpressionFactory& ef = env.get_expression_factory();
    Node* contains = e->child(0);
    Node* window = contains->child(0);
    Node* lower = lower_end(window);
    Node* upper = upper_end(window);
    const bool opens_from_end = reads_end(ef, has_end, lower);
    const bool closes_from_end = reads_end(ef, has_end, upper);
    // A consumer that judges the windows at every length itself reads
    // the action's own, and needs none of these.
    if (judged || (!opens_from_end && !closes_from_end)) return contains;
    if (opens_from_end && closes_from_end) {
        InternalError error(
            "Found a containment whose window opens and closes at times measured from an uncertain end, which is "
            "not supported: in action ");
        error.stream() << action.name() << ": " << print_expression{e};
        throw error;
    }
    const bool left_closed = ef.is_left_closed(window);
    const bool right_closed = ef.is_right_closed(window);
    Node* length = contains->num_children > 1 ? contains->child(1) : nullptr;
    auto point_at = [&](Node* bound) {
        return ef.make_contains(ef.make_closed_interval(bound, bound), length, ef.get_label_from_contains(contains));
    };
    auto refuse_open = [&](bool at_lower) {
        InternalError error(at_lower ? "Found a containment whose window is open at its lower bound and holds no "
                                       "point at the shortest end of an uncertain action, which is not supported: "
                                       "in action "
                                     : "Found a containment whose window is open at its upper bound and holds no "
                                       "point at the longest end of an uncertain action, which is not supported: in "
                                       "action ");
        error.stream() << action.name() << ": " << print_expression{e};
        throw error;
    };
    // One bound is measured from the end, the other from the start: as the
    // length grows the bounds move apart (closing from the end) or together
    // (opening from the end), so the window holds a point at every length
    // between two at which it holds one, and none between two at which it
    // holds none. Placed at the shortest and the longest length, it tells
    // at which lengths it asks something.
    auto placed = [&](const std::optional<rational>& d) -> std::optional<bool> {
        if (!d) return std::nullopt;
        const std::optional<rational> from = time_in_action(env, lower, *d);
        const std::optional<rational> to = time_in_action(env, upper, *d);
        if (!from || !to) return std::nullopt;
        return holds_no_point(left_closed, right_closed, *from, *to);
    };
    const std::optional<bool> none_first = placed(shortest);
    const std::optional<bool> none_last = placed(longest);
    if (none_first && none_last) {
        if (*none_first && *none_last) return nullptr;
        if (!*none_first && !*none_last) {
            if (opens_from_end) return contains;
            return ef.make_contains(ef.make_interval(lower, earliest.time(upper), left_closed, right_closed), length,
                                    ef.get_label_from_contains(contains));
        }
        // It holds a point at some lengths only, the fewer the nearer the
        // length where its bounds meet, at its bound from the start: that
        // bound lies in the window at every length at which it holds a
        // point where the window holds it, and asks there. Left out, the
        // windows shrink towards it and no one point lies in all of them.
        const bool at_lower = closes_from_end;
        if (!(at_lower ? left_closed : right_closed)) refuse_open(at_lower);
        return point_at(at_lower ? lower : upper);
    }
    if (!closes_from_end) return contains;
    Node* closes = earliest.time(upper);
    // Lengths that are no numbers: at the earliest end the window may hold
    // no point yet, as far as its times show. Closed at its lower bound, it
    // then asks its condition there: that point lies in the window at every
    // length at which it holds one. Open there, no one point does, and it
    // is refused.
    const std::optional<TimeReading> opens = read_folded_time(ef, lower);
    const std::optional<TimeReading> shortest_close = read_folded_time(ef, closes);
    if (opens && shortest_close && opens->anchor == TimeReading::Anchor::start &&
        shortest_close->anchor == TimeReading::Anchor::start &&
        (shortest_close->offset < opens->offset ||
         (shortest_close->offset == opens->offset && !(left_closed && right_closed)))) {
        if (!left_closed) refuse_open(true);
        return point_at(lower);
    }
    Node* narrowed = ef.make_interval(lower, closes, left_closed, right_closed);
    return ef.make_contains(narrowed, length, ef.get_label_from_contains(contains));
}

[[noreturn]] void refuse_moving_time(const char* what, const ActionImpl& action, Node* time, Node* e) {
    InternalError error(what);
    error.stream() << ", which is not supported: in action " << action.name() << ": the time "
                   << print_expression{time} << " of " << print_expression{e};
    throw error;
}

// A timed statement `e` of an uncertain action lasting from `shortest` to
// `longest` with a time that moves with the length other than as the end
// does (`[start + duration/2] h`), read at every length the action may
// take, its times placed from the start: a condition over every point any
// length asks (the union of its intervals), a containment over the points
// every length's window holds (which asks, at one point, what each of those
// windows asks). Null where no length asks anything. Its effect would
// happen at an instant that no copy written at the earliest end and the
// fluent at the longest stands for, and is refused by name, as is a time
// whose place is no number at either length, and a containment whose
// windows share no point (a consumer that judges containments at every
// length itself, `judged`, takes it as it is).
Node* at_every_length(Environment& env, const std::optional<rational>& shortest,
                      const std::optional<rational>& longest, bool judged, const ActionImpl& action, Node* e,
                      bool writes) {
    ExpressionFactory& ef = env.get_expression_factory();
    if (shortest && longest && *shortest == *longest) return e;
    if (writes) {
        refuse_moving_time("Found an effect at a time that moves with an uncertain duration other than as its end does",
                           action, time_moving_with_length(ef, e), e);
    }
    Node* timing = e->child(0);
    const bool is_contains = ef.is_contains(timing);
    if (is_contains && judged) return e;
    Node* interval = is_contains ? timing->child(0) : timing;
    Node* length = is_contains && timing->num_children > 1 ? timing->child(1) : nullptr;
    const bool point = ef.is_point_interval(interval);
    const bool left_closed = point || ef.is_left_closed(interval);
    const bool right_closed = point || ef.is_right_closed(interval);
    // Each of these is affine in the length: its place at both ends.
    struct Affine {
        rational at_l;
        rational at_u;
    };
    auto place = [&](Node* time) -> std::optional<Affine> {
        if (!shortest || !longest) return std::nullopt;
        const std::optional<rational> a = time_in_action(env, time, *shortest);
        const std::optional<rational> b = time_in_action(env, time, *longest);
        if (!a || !b) return std::nullopt;
        return Affine{*a, *b};
    };
    const std::optional<Affine> lower = place(lower_end(interval));
    const std::optional<Affine> upper = place(upper_end(interval));
    std::optional<Affine> k = length != nullptr ? place(length) : std::optional<Affine>(Affine{});
    if (!lower || !upper || !k) {
        refuse_moving_time(
            "Found a time that moves with an uncertain duration other than as its end does, placed at no number at "
            "its shortest or longest duration",
            action, time_moving_with_length(ef, e), e);
    }
    const rational& l = *shortest;
    const rational& u = *longest;
    // `x` at length `at`, of the lengths from l to u.
    auto at_length = [&](const Affine& x, const rational& at) { return x.at_l + (x.at_u - x.at_l) * (at - l) / (u - l); };
    auto holds_point = [&](const rational& at) {
        return !holds_no_point(left_closed, right_closed, at_length(*lower, at), at_length(*upper, at));
    };
    // The lengths at which the interval holds a point run from `first` to
    // `last`: the width is affine, so they are one stretch, which ends
    // where the width reaches 0; there an interval open at an edge holds
    // none.
    const bool at_l = holds_point(l);
    const bool at_u = holds_point(u);
    if (!at_l && !at_u) return nullptr;
    rational first = l, last = u;
    bool first_holds = true, last_holds = true;
    if (!(at_l && at_u)) {
        const rational width_l = upper->at_l - lower->at_l;
        const rational width_u = upper->at_u - lower->at_u;
        const rational meet = l + (u - l) * width_l / (width_l - width_u);
        (at_l ? last : first) = meet;
        (at_l ? last_holds : first_holds) = left_closed && right_closed;
    }
    auto start_plus = [&](const rational& v) { return time_node(ef, TimeReading{TimeReading::Anchor::start, v}); };
    const rational lo[2] = {at_length(*lower, first), at_length(*lower, last)};
    const rational hi[2] = {at_length(*upper, first), at_length(*upper, last)};
    const bool held[2] = {first_holds, last_holds};
    if (!is_contains) {
        // Every point some length's interval holds: from the least lower
        // bound to the greatest upper one, each included where a length
        // that holds a point places it there.
        const rational from = std::min(lo[0], lo[1]);
        const rational to = std::max(hi[0], hi[1]);
        bool from_closed = false, to_closed = false;
        for (int i = 0; i < 2; ++i) {
            from_closed = from_closed || (held[i] && lo[i] == from && left_closed);
            to_closed = to_closed || (held[i] && hi[i] == to && right_closed);
        }
        Node* every = from == to && from_closed && to_closed
                          ? ef.make_point_interval(start_plus(from))
                          : ef.make_interval(start_plus(from), start_plus(to), from_closed, to_closed);
        return ef.make_temporal_expression(every, e->child(1));
    }
    // The points every window that holds one holds: where the windows
    // shrink to nothing at an edge of those lengths, no one point does.
    auto refuse_shared = [&]() {
        refuse_moving_time(
            "Found a containment whose window moves with an uncertain duration and holds no one point at every "
            "duration at which it holds one",
            action, time_moving_with_length(ef, e), e);
    };
    if (!first_holds || !last_holds) refuse_shared();
    const rational from = std::max(lo[0], lo[1]);
    const rational to = std::min(hi[0], hi[1]);
    if (holds_no_point(left_closed, right_closed, from, to)) refuse_shared();
    // The stretch the longest of those lengths asks for lies in each.
    Node* stretch = nullptr;
    if (length != nullptr) {
        const rational longest_stretch = std::max(at_length(*k, first), at_length(*k, last));
        stretch = time_node(ef, TimeReading{TimeReading::Anchor::none, longest_stretch});
    }
    Node* shared = from == to ? ef.make_closed_interval(start_plus(from), start_plus(to))
                              : ef.make_interval(start_plus(from), start_plus(to), left_closed, right_closed);
    return ef.make_temporal_expression(ef.make_contains(shared, stretch, ef.get_label_from_contains(timing)),
                                       e->child(1));
}

// Whether two arguments of references of one fluent in an action name one
// value at some of its steps: at every step (one node, or numbers of one
// value), at none (two objects, an object outside a parameter's type, two
// parameters of other user types, a form that only a state values), or
// where they are equal.
enum class Meet { never, always, where_equal };

// An argument that names one value at each step, not the same at every
// step: a parameter, or a constant whose value the arguments as written do
// not tell (`c(y)` over a parameter y; one without a value, whose steps no
// plan holds). A constant that has a value there is read at it before
// (read_constant_arguments).
bool names_a_value_per_step(const ExpressionFactory& ef, Node* n) {
    return ef.is_parameter_reference(n) || ef.is_constant_reference(n);
}

std::shared_ptr<TypeBase> type_per_step(const ExpressionFactory& ef, Node* n) {
    return ef.is_parameter_reference(n) ? ef.get_parameter_from_reference(n)->type()
                                        : ef.get_constant_from_reference(n)->type();
}

Meet arguments_meet(const ExpressionFactory& ef, Node* a, Node* b) {
    if (a == b) return Meet::always;
    if (!names_a_value_per_step(ef, a)) std::swap(a, b);
    if (!names_a_value_per_step(ef, a)) {
        const bool same_number = is_numeric_constant(ef, a) && is_numeric_constant(ef, b) &&
                                 to_rational(ef, a) == to_rational(ef, b);
        return same_number ? Meet::always : Meet::never;
    }
    // A parameter ranges over the objects declared of its type only.
    const std::shared_ptr<TypeBase> type = type_per_step(ef, a);
    if (names_a_value_per_step(ef, b)) {
        const std::shared_ptr<TypeBase> other = type_per_step(ef, b);
        if (type->is_user_defined() || other->is_user_defined()) {
            return type.get() == other.get() ? Meet::where_equal : Meet::never;
        }
        return Meet::where_equal;
    }
    if (ef.is_instance_reference(b)) {
        return ef.get_instance_from_reference(b)->type().get() == type.get() ? Meet::where_equal : Meet::never;
    }
    return ef.is_constant(b) && !type->is_user_defined() ? Meet::where_equal : Meet::never;
}

// `statements` with each constant that is an argument of a fluent reference
// and has a value for the arguments written (`c` of `constant T c := o1`,
// `d(o1)`) read at that value: `f(c)` is the reference `f(o1)`, which
// another reference of f may name at some steps.
std::vector<Node*> read_constant_arguments(Environment& env, const std::vector<Node*>& statements) {
    ExpressionFactory& ef = env.get_expression_factory();
    const ExpressionFreeVars references(env);
    ExpressionSimplifier simplify(env);
    std::unordered_map<Node*, Node*> values;
    for (Node* e : statements) {
        for (Node* r : references(e)) {
            if (!ef.is_fluent_reference(r)) continue;
            for (Node* argument : r->children()) {
                if (!ef.is_constant_reference(argument) || values.count(argument) != 0) continue;
                Node* value = simplify(argument);
                if (ef.is_instance_reference(value) || ef.is_constant(value)) values.emplace(argument, value);
            }
        }
    }
    if (values.empty()) return statements;
    const ExpressionSubstituter read(env, values, {}, true);
    std::vector<Node*> result;
    result.reserve(statements.size());
    for (Node* e : statements) result.push_back(read(e));
    return result;
}

// The steps of an uncertain action at which two of its references of one
// fluent, written with other arguments, name one fluent reference (`f(x)`
// and `f(y)` where x and y are one object). Where one of them is written at
// an uncertain end and the other is written or read in a statement timed
// from the end, the windows and reads drawn for two references do not hold
// for one: such steps get replacements of their own, compiled from the
// statements with the arguments made one (`f(x)` for both), as the action
// of one reference is. Each combination of those pairs that coincide at
// some step is one case.
struct CoincidingCase {
    // Per pair, whether it names one reference at these steps.
    std::vector<bool> coincide;
    // What the action's parameters ask at these steps, over them.
    Node* guard = nullptr;
    std::vector<Node*> statements;
};

struct CoincidingSteps {
    // References that may name one fluent reference, and per pair its
    // arguments that must then be equal.
    std::vector<std::pair<Node*, Node*>> pairs;
    std::vector<std::vector<std::pair<Node*, Node*>>> equal;
    std::vector<CoincidingCase> cases;
    // What the other steps ask.
    Node* others = nullptr;
};

// Whether an argument is read in a state (`loc` in `f(loc)`) and may name
// the value `other` names at some step: no step tells which references of
// its fluent it names before the state is read.
bool state_argument_may_meet(Environment& env, Node* argument, Node* other) {
    const ExpressionFreeVars free_vars(env);
    const ExpressionFactory& ef = env.get_expression_factory();
    const auto& read = free_vars(argument);
    if (std::none_of(read.begin(), read.end(), [&ef](Node* n) { return ef.is_fluent_reference(n); })) return false;
    const ExpressionTypeChecker& types = env.get_type_checker();
    const std::shared_ptr<TypeBase> type = types(argument);
    const std::shared_ptr<TypeBase> other_type = types(other);
    if (type->is_user_defined() || other_type->is_user_defined()) return type.get() == other_type.get();
    return true;
}

// `refuse_state_arguments`: a pair of references whose arguments may name
// one value only by what a state reads (`f(x)` and `f(loc)`) is refused by
// name; else such arguments are taken as naming two values.
std::optional<CoincidingSteps> coinciding_steps(Environment& env, const ActionImpl& action,
                                                const std::vector<Node*>& statements,
                                                const std::vector<Node*>& end_targets,
                                                const std::vector<Node*>& from_end_references,
                                                const std::function<bool(Node*)>& writes,
                                                bool refuse_state_arguments) {
    constexpr std::size_t kMostPartitions = 100000;
    constexpr std::size_t kMostCases = 64;
    ExpressionFactory& ef = env.get_expression_factory();
    CoincidingSteps steps;
    std::vector<Node*> terms;
    auto add_term = [&terms](Node* t) {
        if (std::find(terms.begin(), terms.end(), t) == terms.end()) terms.push_back(t);
    };
    for (Node* t : end_targets) {
        for (Node* r : from_end_references) {
            if (r == t || ef.get_fluent_from_reference(r) != ef.get_fluent_from_reference(t)) continue;
            const bool seen = std::any_of(steps.pairs.begin(), steps.pairs.end(), [&](const auto& p) {
                return (p.first == t && p.second == r) || (p.first == r && p.second == t);
            });
            if (seen) continue;
            std::vector<std::pair<Node*, Node*>> equal;
            bool never = false;
            bool by_state = false;
            for (std::size_t i = 0; i < t->num_children && !never; ++i) {
                Node* a = t->child(i);
                Node* b = r->child(i);
                if (refuse_state_arguments &&
                    (state_argument_may_meet(env, a, b) || state_argument_may_meet(env, b, a))) {
                    by_state = true;
                    continue;
                }
                const Meet meet = arguments_meet(ef, a, b);
                never = meet == Meet::never;
                if (meet == Meet::where_equal) equal.emplace_back(a, b);
            }
            if (by_state && !never) {
                InternalError error(
                    "Found references of one fluent that may name one fluent reference by an argument read in a "
                    "state, written or read from the end of an action of uncertain duration, which is not "
                    "supported: in action ");
                error.stream() << action.name() << ": " << print_expression{t} << " and " << print_expression{r};
                throw error;
            }
            if (never || equal.empty()) continue;
            steps.pairs.emplace_back(t, r);
            for (const auto& [a, b] : equal) {
                add_term(a);
                add_term(b);
            }
            steps.equal.push_back(std::move(equal));
        }
    }
    if (steps.pairs.empty()) return std::nullopt;

    // Every way the terms may name objects: parameters (in the action's
    // order), then constants whose value a step's arguments tell, go into
    // blocks of terms that name one value, a block holding at most one
    // fixed value; each way tells which pairs coincide.
    std::vector<Node*> parameters;
    std::vector<std::vector<Node*>> blocks;
    for (const auto& p : action.parameters()) {
        Node* reference = ef.make_parameter_reference(p);
        if (std::find(terms.begin(), terms.end(), reference) != terms.end()) parameters.push_back(reference);
    }
    for (Node* t : terms) {
        if (ef.is_constant_reference(t)) parameters.push_back(t);
    }
    for (Node* t : terms) {
        if (!names_a_value_per_step(ef, t)) blocks.push_back({t});
    }
    std::unordered_map<Node*, std::size_t> block_of;
    for (std::size_t b = 0; b < blocks.size(); ++b) block_of[blocks[b].front()] = b;
    std::set<std::vector<bool>> patterns;
    std::size_t partitions = 0;
    std::function<void(std::size_t)> place = [&](std::size_t next) {
        if (++partitions > kMostPartitions) return;
        if (next == parameters.size()) {
            std::vector<bool> pattern;
            for (const auto& equal : steps.equal) {
                pattern.push_back(std::all_of(equal.begin(), equal.end(), [&](const auto& e) {
                    return block_of.at(e.first) == block_of.at(e.second);
                }));
            }
            patterns.insert(std::move(pattern));
            return;
        }
        Node* p = parameters[next];
        for (std::size_t b = 0; b <= blocks.size(); ++b) {
            const bool fresh = b == blocks.size();
            if (!fresh && !std::all_of(blocks[b].begin(), blocks[b].end(),
                                       [&](Node* t) { return arguments_meet(ef, p, t) != Meet::never; })) {
                continue;
            }
            if (fresh) blocks.emplace_back();
            blocks[b].push_back(p);
            block_of[p] = b;
            place(next + 1);
            blocks[b].pop_back();
            block_of.erase(p);
            if (fresh) blocks.pop_back();
        }
    };
    place(0);
    patterns.erase(std::vector<bool>(steps.pairs.size(), false));
    if (partitions > kMostPartitions || patterns.size() > kMostCases) {
        InternalError error(
            "Found references of one fluent that name one fluent reference at too many combinations of the "
            "arguments of an action of uncertain duration to compile each, which is not supported: in action ");
        error.stream() << action.name();
        throw error;
    }

    auto coincide = [&](std::size_t i) {
        std::vector<Node*> atoms;
        for (const auto& [a, b] : steps.equal[i]) atoms.push_back(ef.make_equals(a, b));
        return atoms.size() == 1 ? atoms.front() : ef.make_and(atoms);
    };
    auto order = [&](Node* t) {
        const auto at = std::find(parameters.begin(), parameters.end(), t);
        return at == parameters.end() ? std::size_t(0) : std::size_t(at - parameters.begin()) + 1;
    };
    std::vector<Node*> excluded;
    for (const std::vector<bool>& pattern : patterns) {
        // The arguments these pairs make one, each named by a fixed value
        // where it has one, else by its first parameter, else by its first
        // constant.
        std::unordered_map<Node*, Node*> named;
        std::function<Node*(Node*)> name_of = [&](Node* t) -> Node* {
            auto it = named.find(t);
            return it == named.end() || it->second == t ? t : it->second = name_of(it->second);
        };
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (!pattern[i]) continue;
            for (const auto& [a, b] : steps.equal[i]) {
                Node* x = name_of(a);
                Node* y = name_of(b);
                if (x == y) continue;
                if (order(y) < order(x)) std::swap(x, y);
                named[y] = x;
            }
        }
        std::unordered_map<Node*, Node*> made_one;
        for (const auto& [t, n] : named) {
            if (names_a_value_per_step(ef, t) && name_of(t) != t) made_one.emplace(t, name_of(t));
        }
        // Keyed by the statements' own nodes: `c(y)` is replaced as written,
        // whatever its arguments are made.
        const ExpressionSubstituter merge(env, made_one, {}, true);
        CoincidingCase c{pattern, nullptr, {}};
        std::unordered_set<Node*> written;
        bool twice = false;
        for (Node* e : statements) {
            Node* one = merge(e);
            c.statements.push_back(one);
            // Two writes that become one statement are two effects at one
            // instant, which no step may hold: such steps stay with the
            // others, whose two statements tell so.
            if (writes(e) && !written.insert(one).second) twice = true;
        }
        if (twice) continue;
        std::vector<Node*> asks;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            asks.push_back(pattern[i] ? coincide(i) : ef.make_not(coincide(i)));
        }
        c.guard = asks.size() == 1 ? asks.front() : ef.make_and(asks);
        excluded.push_back(ef.make_not(c.guard));
        steps.cases.push_back(std::move(c));
    }
    if (steps.cases.empty()) return std::nullopt;
    steps.others = excluded.size() == 1 ? excluded.front() : ef.make_and(excluded);
    return steps;
}

}  // namespace

bool holds_one_length_at_every_step(const ProblemInstanceImpl& problem, const ActionImpl& action) {
    Environment& env = problem.env_;
    Node* range = range_of(env.get_expression_factory(), action);
    if (range == nullptr) return false;
    const StaticFluents statics(problem);
    const StepRange read(env, statics.start_values());
    return one_length_steps(env, problem, statics, read, action, range) == OneLengthSteps::every;
}

TemporalUncertaintyCompiler::TemporalUncertaintyCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem,
                                                         EndWindows end_windows)
    : BasicTransformer(problem), end_windows_(end_windows) {}

TemporalUncertaintyCompiler::~TemporalUncertaintyCompiler() = default;

const std::string& TemporalUncertaintyCompiler::get_fluent_fresh_name(const std::shared_ptr<FluentImpl>& fluent,
                                                                      bool sigma) {
    return fresh_name(sigma ? fluent->name() + "_sigma" : fluent->name());
}

const std::string& TemporalUncertaintyCompiler::fresh_name(std::string name) {
    if (fluent_names_.count(name) != 0) {
        // The counter stays at the value just used: the next clash starts there.
        while (fluent_names_.count(name + std::to_string(fluent_name_counter_)) != 0) ++fluent_name_counter_;
        name += std::to_string(fluent_name_counter_);
    }
    return *fluent_names_.insert(std::move(name)).first;
}

void TemporalUncertaintyCompiler::do_computation() {
    const ProblemInstanceImpl& input = *input_;
    Environment& env = input.env_;
    ExpressionFactory& ef = env.get_expression_factory();
    ModelFactory& mf = *env.get_model_factory();

    // Walkers of the whole computation: a subexpression shared by many
    // actions is examined once.
    CheckContainsWalker has_end(env, K::END);
    CheckContainsWalker has_assign(env, K::ASSIGN);
    CheckContainsWalker has_in_assign(env, K::IN_ASSIGN);
    CheckContainsWalker has_increase(env, K::INCREASE);
    CheckContainsWalker has_decrease(env, K::DECREASE);
    ExpressionFreeVars free_vars(env);
    auto is_end_assignment = [&](Node* e) {
        return ef.is_temporal_expression(e) && ef.is_point_interval(e->child(0)) &&
               reads_end(ef, has_end, e->child(0)->child(0)) && has_assign(e->child(1));
    };
    // A condition whose interval opens at a point measured from the end. A
    // containment's window is no such interval (see is_containment).
    auto is_end_condition = [&](Node* e) {
        if (!ef.is_temporal_expression(e) || ef.is_contains(e->child(0))) return false;
        Node* body = e->child(1);
        return reads_end(ef, has_end, lower_end(e->child(0))) && !has_assign(body) && !has_increase(body) &&
               !has_decrease(body);
    };

    VELKO_LOG(DEBUG) << "Temporal uncertainty compiler started!";
    for (const auto& [name, f] : input.fluents()) get_fluent_fresh_name(f, false);

    // A range whose ends read values through the parameters holds one
    // length at some steps, which are of fixed length: compiled as uncertain,
    // such a step would raise a window flag at its earliest end and lower it
    // at its end, one instant. Where every step holds one length the action
    // is one of fixed length; where some do, those steps get a replacement of
    // their own.
    std::unordered_map<const ActionImpl*, OneLengthSteps> one_length;
    {
        const CheckContainsWalker reads_parameter(env, K::PARAMETER_REFERENCE);
        std::unique_ptr<StaticFluents> statics;
        std::unique_ptr<StepRange> read;
        for (const auto& [name, action] : input.actions()) {
            if (!action->is_temporally_uncertain(true)) continue;
            Node* range = range_of(ef, *action);
            if (range == nullptr || !reads_parameter(range)) continue;
            if (!statics) {
                statics = std::make_unique<StaticFluents>(input);
                static_values_ = statics->start_values();
                read = std::make_unique<StepRange>(env, static_values_);
            }
            const OneLengthSteps steps = one_length_steps(env, input, *statics, *read, *action, range);
            if (steps != OneLengthSteps::none) one_length.emplace(action.get(), steps);
        }
    }
    auto is_uncertain = [&](const ActionImpl& action) {
        if (!action.is_temporally_uncertain(true)) return false;
        auto it = one_length.find(&action);
        return it == one_length.end() || it->second != OneLengthSteps::every;
    };

    VELKO_LOG(DEBUG) << "--> Create the sigma fluents";
    std::vector<std::shared_ptr<FluentImpl>> fluents;
    HeadMap sigma_heads;
    // The statements each action is rebuilt from.
    std::unordered_map<const ActionImpl*, std::vector<Node*>> statements;
    for (const auto& [name, action] : input.actions()) {
        if (!is_uncertain(*action) || !action->has_forall()) {
            statements[action.get()].assign(action->expressions().begin(), action->expressions().end());
            continue;
        }
        // Foralls range over the problem's objects, which only a flat
        // problem holds all of.
        require_flat(input, "The compile away uncertainty phase can be only applied to flattened models!");
        statements[action.get()] = without_top_foralls(env, input, *action);
    }
    for (const auto& [name, action] : input.actions()) {
        if (is_uncertain(*action)) {
            statements.at(action.get()) = read_constant_arguments(env, statements.at(action.get()));
        }
    }
    // A condition that asks nothing is dropped before its bounds move to the
    // earliest end, where they could come to hold a point.
    for (const auto& [name, action] : input.actions()) {
        if (is_uncertain(*action)) {
            std::erase_if(statements.at(action.get()), [&ef](Node* e) { return asks_nothing_at_any_length(ef, e); });
        }
    }
    // A step takes every length of its range: where two of its writes of one
    // fluent meet at one of them, it writes the fluent twice at one instant
    // whatever the length it is planned at, and none is taken (the validator
    // names the length itself).
    if (end_windows_ != EndWindows::judged) {
        for (const auto& [name, action] : input.actions()) {
            if (!is_uncertain(*action)) continue;
            std::vector<Node*>& own = statements.at(action.get());
            for (Node* guard : uncertain_double_write_guards(ef, own)) own.push_back(guard);
        }
    }
    for (const auto& [name, action] : input.actions()) {
        if (!is_uncertain(*action)) continue;
        for (Node* e : statements.at(action.get())) {
            if (!is_end_assignment(e)) continue;
            Node* lhs = e->child(1)->child(0);
            if (!ef.is_fluent_reference(lhs)) {
                InternalError error("Found an an assignemnt with no fluent on the LHS: in action ");
                error.stream() << name << ": " << print_expression{e};
                throw error;
            }
            std::shared_ptr<FluentImpl> f = ef.get_fluent_from_reference(lhs);
            if (sigma_fluent_of_.count(f) != 0) continue;
            auto copy =
                mf.make_fluent(get_fluent_fresh_name(f, true), f->type(), {}, fresh_parameters(f->parameters()));
            fluents.push_back(copy);
            sigma_fluent_of_.emplace(f, copy);
            sigma_fluents_.insert(copy);
            sigma_heads.emplace(ef.make_fluent_reference(f, {}), ef.make_fluent_reference(copy, {}));
        }
    }
    // The one action and fluent reference that open the windows of each
    // copied fluent, a null action where several do.
    std::unordered_map<const FluentImpl*, std::pair<const ActionImpl*, Node*>> openers;
    for (const auto& [name, action] : input.actions()) {
        if (!is_uncertain(*action)) continue;
        for (Node* e : statements.at(action.get())) {
            if (!is_end_assignment(e)) continue;
            Node* target = e->child(1)->child(0);
            auto [it, fresh] =
                openers.try_emplace(ef.get_fluent_from_reference(target).get(), action.get(), target);
            if (!fresh && (it->second.first != action.get() || it->second.second != target)) it->second.first = nullptr;
        }
    }
    // Whether the consumer never meets another window of `target` where
    // `action` opens its own: two ground steps of one action never overlap
    // there, and a reference that names every parameter is a different
    // fluent for each other ground step.
    auto lone_opener = [&](const ActionImpl& action, Node* target) {
        if (end_windows_ != EndWindows::guarded_lone) return false;
        auto it = openers.find(ef.get_fluent_from_reference(target).get());
        if (it == openers.end() || it->second.first != &action || it->second.second != target) return false;
        return std::all_of(action.parameters().begin(), action.parameters().end(), [&](const auto& p) {
            return std::any_of(target->children().begin(), target->children().end(), [&](Node* a) {
                return ef.is_parameter_reference(a) && ef.get_parameter_from_reference(a) == p;
            });
        });
    };
    // Named after every copy, so that no copy's name depends on them.
    HeadMap window_heads;
    std::vector<Node*> lowered_windows;
    const bool guarded = end_windows_ == EndWindows::guarded || end_windows_ == EndWindows::guarded_lone;
    if (guarded) {
        std::vector<std::shared_ptr<FluentImpl>> copied;
        for (const auto& [f, copy] : sigma_fluent_of_) copied.push_back(f);
        std::sort(copied.begin(), copied.end(), [](const auto& a, const auto& b) { return a->name() < b->name(); });
        for (const auto& f : copied) {
            std::vector<std::shared_ptr<ParameterImpl>> parameters = fresh_parameters(f->parameters());
            auto window = mf.make_fluent(fresh_name(f->name() + "_window"), mf.make_boolean_type(), {}, parameters);
            fluents.push_back(window);
            window_of_.emplace(f, window);
            windows_.insert(window);
            window_heads.emplace(ef.make_fluent_reference(f, {}), ef.make_fluent_reference(window, {}));
            // Lowered at the start for every combination of objects.
            std::vector<Node*> arguments;
            for (const auto& p : parameters) arguments.push_back(ef.make_parameter_reference(p));
            Node* lowered = ef.make_temporal_expression(
                ef.make_point_interval(ef.make_start_anchor()),
                ef.make_assign(ef.make_fluent_reference(window, arguments), ef.make_boolean_constant(false)));
            if (!parameters.empty()) {
                lowered =
                    ef.make_temporal_expression(lowered->child(0), ef.make_forall(parameters, {lowered->child(1)}));
            }
            for (Node* each : expand_forall(env, input.instances(), lowered)) lowered_windows.push_back(each);
        }
    }
    // The window flag of the fluent `target` writes (with its arguments),
    // or null.
    auto window_at = [&](Node* target) -> Node* {
        auto it = window_heads.find(ef.make_fluent_reference(ef.get_fluent_from_reference(target), {}));
        if (it == window_heads.end()) return nullptr;
        return ExpressionSubstituter(env, {}, {*it}, false)(target);
    };
    // The heads of e's fluents that have a copy: e's variants range over
    // these only.
    auto heads_in = [&](Node* e) {
        HeadMap heads;
        for (Node* r : free_vars(e)) {
            if (!ef.is_fluent_reference(r)) continue;
            auto it = sigma_heads.find(ef.make_fluent_reference(ef.get_fluent_from_reference(r), {}));
            if (it != sigma_heads.end()) heads.insert(*it);
        }
        return heads;
    };

    // Statements that write a fluent (an assignment, an increase or a
    // decrease, also under a forall or in a conjunction) take apart below.
    auto writes = [&](Node* e) { return has_assign(e) || has_increase(e) || has_decrease(e); };
    // A write computes one value in one state, but a fluent with a copy may
    // hold two values while an uncertain end that writes it may still come:
    // taking both readings would write the target twice, with values that
    // tell the two ends apart. So a write reads the fluents themselves and
    // requires, at its own time, each copy it could read to agree with its
    // fluent: the value written is then the one every such end leads to,
    // and a plan whose outcome hangs on such an end has no step there. The
    // written fluent is read as the target is written: its copy, when it
    // has one, is written from the copy's own value (`f := f + 1` gives
    // `f_sigma := f_sigma + 1`), as it keeps the value after the end.
    // Parts that write nothing come in every combination, as conditions do.
    // Without `ask`, the copies are known to agree and nothing is required.
    std::function<void(Node*, bool, std::vector<Node*>&)> with_agreeing_reads = [&](Node* n, bool ask,
                                                                                    std::vector<Node*>& out) {
        if (ef.is_temporal_expression(n) && writes(n->child(1))) {
            std::vector<Node*> body;
            with_agreeing_reads(n->child(1), ask, body);
            for (Node* part : body) out.push_back(ef.make_temporal_expression(n->child(0), part));
            return;
        }
        if (ef.is_forall(n) && writes(n)) {
            std::vector<Node*> body;
            for (Node* c : n->children()) with_agreeing_reads(c, ask, body);
            out.push_back(ef.make_forall(ef.get_parameters_from_forall(n), body));
            return;
        }
        if (ef.is_and(n) && writes(n)) {
            for (Node* c : n->children()) with_agreeing_reads(c, ask, out);
            return;
        }
        const bool is_write =
            (ef.is_assign(n) || ef.is_increase(n) || ef.is_decrease(n)) && ef.is_fluent_reference(n->child(0));
        if (!is_write) {
            HeadMap heads = heads_in(n);
            for (Node* variant : expand_condition(env, n, heads)) out.push_back(variant);
            return;
        }
        Node* target = ef.make_fluent_reference(ef.get_fluent_from_reference(n->child(0)), {});
        out.push_back(n);
        auto written = sigma_heads.find(target);
        if (written != sigma_heads.end()) out.push_back(ExpressionSubstituter(env, {}, {*written}, false)(n));
        if (!ask) return;
        if (Node* window = window_at(n->child(0))) out.push_back(ef.make_not(window));
        // In creation order, so that the result does not depend on hashing.
        std::vector<Node*> read;
        for (Node* r : free_vars(n)) {
            if (ef.is_fluent_reference(r)) read.push_back(r);
        }
        std::sort(read.begin(), read.end(), [](Node* a, Node* b) { return a->id < b->id; });
        for (Node* r : read) {
            auto copy = sigma_heads.find(ef.make_fluent_reference(ef.get_fluent_from_reference(r), {}));
            if (copy == sigma_heads.end() || copy->first == target) continue;
            out.push_back(ef.make_equals(r, ExpressionSubstituter(env, {}, {*copy}, false)(r)));
        }
    };
    // The statements standing for statement `e`, without repeats.
    auto agreeing_reads_of = [&](Node* e, bool ask) {
        std::vector<Node*> parts;
        with_agreeing_reads(e, ask, parts);
        std::unordered_set<Node*> seen;
        std::erase_if(parts, [&seen](Node* part) { return !seen.insert(part).second; });
        return parts;
    };

    // The steps of each uncertain action at which two of its references of
    // one fluent, one written at an uncertain end and the other in a
    // statement timed from the end, name one reference.
    std::unordered_map<const ActionImpl*, CoincidingSteps> coinciding;
    for (const auto& [name, action] : input.actions()) {
        if (!is_uncertain(*action)) continue;
        const std::vector<Node*>& own = statements.at(action.get());
        std::vector<Node*> targets;
        std::vector<Node*> from_end;
        for (Node* e : own) {
            const bool end_write = is_end_assignment(e);
            if (!end_write && !is_end_condition(e)) continue;
            if (end_write && ef.is_fluent_reference(e->child(1)->child(0))) targets.push_back(e->child(1)->child(0));
            for (Node* r : free_vars(e)) {
                if (ef.is_fluent_reference(r)) from_end.push_back(r);
            }
        }
        // In node order, so that the copies and their names do not depend
        // on hashing.
        for (auto* list : {&targets, &from_end}) {
            std::sort(list->begin(), list->end(), [](Node* a, Node* b) { return a->id < b->id; });
            list->erase(std::unique(list->begin(), list->end()), list->end());
        }
        // The validator judges each step in its state; a planner meets the
        // references before any state is read.
        const bool refuse_state_arguments = end_windows_ != EndWindows::judged;
        if (auto steps = coinciding_steps(env, *action, own, targets, from_end, writes, refuse_state_arguments)) {
            coinciding.emplace(action.get(), std::move(*steps));
        }
    }

    VELKO_LOG(DEBUG) << "--> Re-introduce the top-level instances, fluents and constants";
    for (const auto& [name, f] : input.fluents()) fluents.push_back(f);
    std::vector<std::shared_ptr<ConstantImpl>> constants;
    for (const auto& [name, c] : input.constants()) constants.push_back(c);
    std::vector<std::shared_ptr<InstanceImpl>> instances;
    for (const auto& [name, i] : input.instances()) instances.push_back(i);

    require_flat(input, "The compile away uncertainty phase can be only applied to flattened models!");
    VELKO_LOG(DEBUG) << "--> Re-introduce the user types";
    std::vector<std::shared_ptr<UserTypeImpl>> user_types;
    for (const auto& [name, type] : input.user_types()) user_types.push_back(type);

    MetricsRebuild metrics = rebuild_metrics(input);

    VELKO_LOG(DEBUG) << "--> Re-introduce the actions compiling away the temporal uncertainty";
    ExpressionSubstituter to_sigma(env, {}, sigma_heads, false);
    Node* start = ef.make_start_anchor();
    std::vector<std::shared_ptr<ActionImpl>> actions;
    // The replacement `name` of `action`, which stands for its uncertain
    // length or for a fixed one, asking `guard` (over the action's own
    // parameters) at its start where that is not null.
    auto replace = [&](const std::string& name, const std::shared_ptr<ActionImpl>& action, bool uncertain,
                       Node* guard, const std::vector<Node*>& own_statements) {
        FreshParameters fresh(env, *action);
        const std::vector<std::shared_ptr<ParameterImpl>>& parameters = fresh.parameters;
        ExpressionSubstituter& rename = fresh.substitute;

        Node* interval = nullptr;
        if (uncertain) {
            for (Node* e : own_statements) {
                if (has_in_assign(e)) interval = rename(in_assignment_of(ef, e)->child(1));
            }
        }
        Node* l = uncertain ? lower_end(interval) : nullptr;
        Node* earliest_end = uncertain ? ef.make_plus(start, l) : nullptr;
        std::unique_ptr<EarliestEnd> to_earliest_end;
        if (uncertain) to_earliest_end = std::make_unique<EarliestEnd>(env, earliest_end, l);

        // Where the action writes each copy of its own (the earliest time of
        // each), read at the replacement's length.
        std::unordered_map<Node*, std::pair<rational, Node*>> own_copy_writes;
        // Each fluent reference the action writes at an uncertain end: for
        // every such write, where it writes the copy and where the fluent,
        // read at the replacement's length, and the time as written.
        struct OwnWrite {
            rational copy_at;
            rational fluent_at;
            Node* written;
        };
        std::unordered_map<Node*, std::vector<OwnWrite>> own_fluent_writes;
        const std::optional<rational> longest =
            uncertain ? time_in_action(env, ef.make_plus(start, upper_end(interval)), rational(0)) : std::nullopt;
        const std::optional<rational> shortest =
            uncertain ? time_in_action(env, ef.make_plus(start, l), rational(0)) : std::nullopt;
        if (longest) {
            for (Node* e : own_statements) {
                if (!is_end_assignment(e) || !ef.is_fluent_reference(e->child(1)->child(0))) continue;
                Node* when = rename(to_earliest_end->time(e->child(0)->child(0)));
                std::optional<rational> at = time_in_action(env, when, *longest);
                if (!at) continue;
                Node* copy = to_sigma(ef.make_fluent_reference(ef.get_fluent_from_reference(e->child(1)->child(0)), {}));
                auto [it, fresh] = own_copy_writes.try_emplace(copy, *at, when);
                if (!fresh && *at < it->second.first) it->second = {*at, when};
                Node* written = rename(e->child(0)->child(0));
                if (std::optional<rational> fluent_at = time_in_action(env, written, *longest)) {
                    own_fluent_writes[rename(e->child(1)->child(0))].push_back({*at, *fluent_at, written});
                }
            }
        }
        // A variant of an own condition that reads a copy the action itself
        // writes: from that write on, the copy holds the action's own value,
        // which no time measured from the end reads before its own effect.
        // Such a variant holds up to the write (read before it) and is
        // dropped past it; null when nothing of it is left. A time measured
        // from the start moves with no end: past the copy's write it may
        // come before or after the effect itself, so both values are asked
        // there. A copy the variant holds to a value of its own (`held`) is
        // not one it reads.
        auto before_own_copy_writes = [&](Node* variant, Node* held = nullptr) -> Node* {
            if (own_copy_writes.empty() || !ef.is_temporal_expression(variant) || is_effect(ef, variant)) {
                return variant;
            }
            Node* interval = variant->child(0);
            if (ExpressionFactory::kind(interval) != K::INTERVAL || interval->num_children == 0) return variant;
            const std::pair<rational, Node*>* first = nullptr;
            for (Node* r : free_vars(variant)) {
                if (!ef.is_fluent_reference(r)) continue;
                Node* head = ef.make_fluent_reference(ef.get_fluent_from_reference(r), {});
                if (head == held) continue;
                auto it = own_copy_writes.find(head);
                if (it != own_copy_writes.end() && (first == nullptr || it->second.first < first->first)) {
                    first = &it->second;
                }
            }
            if (first == nullptr) return variant;
            const std::optional<rational> lower = time_in_action(env, lower_end(interval), *longest);
            const std::optional<rational> upper = time_in_action(env, upper_end(interval), *longest);
            if (!lower || !upper || *upper <= first->first) return variant;
            if (!reads_end(ef, has_end, upper_end(interval))) return variant;
            const bool left_closed = ef.is_point_interval(interval) || ef.is_left_closed(interval);
            if (*lower > first->first || (*lower == first->first && !left_closed)) return nullptr;
            Node* cut = *lower == first->first
                            ? ef.make_point_interval(first->second)
                            : ef.make_interval(lower_end(interval), first->second, left_closed, true);
            return ef.make_temporal_expression(cut, variant->child(1));
        };

        // A variant of an own read measured from the end (from the end at
        // both bounds, widened to every end the action may have) that comes
        // after every own write of a fluent it reads, at every length: the
        // read sees the action's own value. The copy holds it from its
        // earliest write on, so a variant reading the copy holds over the
        // whole stretch; the fluent gets it only where the replacement
        // writes it, so a variant reading the fluent holds from just after
        // there. Other reads are cut as before_own_copy_writes does. A copy
        // the variant holds to a value of its own (`held`) is not one it
        // reads.
        auto own_reads = [&](Node* variant, bool from_end, Node* held = nullptr) -> Node* {
            if (!from_end || own_fluent_writes.empty() || !ef.is_temporal_expression(variant) ||
                is_effect(ef, variant)) {
                return before_own_copy_writes(variant, held);
            }
            Node* interval = variant->child(0);
            const std::optional<rational> lower = time_in_action(env, lower_end(interval), *longest);
            if (!lower) return before_own_copy_writes(variant, held);
            bool own = false;
            const OwnWrite* last = nullptr;
            for (Node* r : free_vars(variant)) {
                if (!ef.is_fluent_reference(r)) continue;
                Node* head = ef.make_fluent_reference(ef.get_fluent_from_reference(r), {});
                if (head == held || to_sigma(head) == held) continue;
                const bool is_copy = sigma_fluents_.count(ef.get_fluent_from_reference(r)) != 0;
                Node* target = r;
                if (is_copy) {
                    // The fluent reference whose copy r is.
                    target = nullptr;
                    for (const auto& [written, writes] : own_fluent_writes) {
                        if (to_sigma(written) == r) target = written;
                    }
                }
                auto it = target != nullptr ? own_fluent_writes.find(target) : own_fluent_writes.end();
                if (it == own_fluent_writes.end()) {
                    // Another object's copy of an own fluent: as before.
                    if (is_copy && own_copy_writes.count(head) != 0) return before_own_copy_writes(variant, held);
                    continue;
                }
                for (const OwnWrite& w : it->second) {
                    if (w.copy_at >= *lower) return before_own_copy_writes(variant, held);
                    if (!is_copy && (last == nullptr || w.fluent_at > last->fluent_at)) last = &w;
                }
                own = true;
            }
            if (!own) return before_own_copy_writes(variant, held);
            if (last == nullptr || last->fluent_at < *lower) return variant;
            const std::optional<rational> upper = time_in_action(env, upper_end(interval), *longest);
            if (!upper || *upper <= last->fluent_at) return nullptr;
            const bool right_closed = ef.is_point_interval(interval) || ef.is_right_closed(interval);
            return ef.make_temporal_expression(ef.make_interval(last->written, upper_end(interval), false, right_closed),
                                               variant->child(1));
        };

        // The action may end anywhere from its earliest end to its longest:
        // a condition at end - c must hold at each of those ends, so it
        // opens at the earliest one and closes at the longest, where the
        // replacement ends.
        auto at_every_end = [&](Node* condition) {
            Node* interval = condition->child(0);
            const bool left_closed = ef.is_left_closed(interval);
            const bool right_closed = ef.is_right_closed(interval);
            return ef.make_temporal_expression(ef.make_interval(to_earliest_end->time(lower_end(interval)),
                                                                upper_end(interval), left_closed, right_closed),
                                               condition->child(1));
        };

        // The fluents the action itself writes at an uncertain end.
        std::vector<Node*> own_end_targets;
        if (uncertain) {
            for (Node* e : own_statements) {
                if (is_end_assignment(e) && ef.is_fluent_reference(e->child(1)->child(0))) {
                    own_end_targets.push_back(
                        ef.make_fluent_reference(ef.get_fluent_from_reference(e->child(1)->child(0)), {}));
                }
            }
        }
        std::vector<Node*> expressions;
        if (guard != nullptr) {
            expressions.push_back(rename(ef.make_temporal_expression(ef.make_point_interval(start), guard)));
        }
        // The window of each fluent reference the action's end assignments
        // write: from the earliest instant of the first to the latest of
        // the last, as the action's own windows of one fluent keep their
        // order at every length.
        if (uncertain && guarded) {
            struct Span {
                Node* first;
                Node* last;
            };
            std::vector<std::pair<Node*, Span>> spans;
            auto offset = [&](Node* t) {
                const std::optional<TimeReading> r = read_folded_time(ef, t);
                return r ? r->offset : rational(0);
            };
            for (Node* e : own_statements) {
                if (!is_end_assignment(e)) continue;
                Node* target = e->child(1)->child(0);
                Node* when = e->child(0)->child(0);
                auto it = std::find_if(spans.begin(), spans.end(), [&](const auto& s) { return s.first == target; });
                if (it == spans.end()) {
                    spans.push_back({target, {when, when}});
                    continue;
                }
                if (offset(when) < offset(it->second.first)) it->second.first = when;
                if (offset(when) > offset(it->second.last)) it->second.last = when;
            }
            for (const auto& [target, span] : spans) {
                Node* window = window_at(target);
                if (window == nullptr) continue;
                Node* opens = ef.make_point_interval(to_earliest_end->time(span.first));
                if (!lone_opener(*action, target)) {
                    expressions.push_back(rename(ef.make_temporal_expression(opens, ef.make_not(window))));
                }
                expressions.push_back(rename(
                    ef.make_temporal_expression(opens, ef.make_assign(window, ef.make_boolean_constant(true)))));
                expressions.push_back(rename(ef.make_temporal_expression(
                    ef.make_point_interval(span.last), ef.make_assign(window, ef.make_boolean_constant(false)))));
            }
        }
        for (Node* e : own_statements) {
            if (has_in_assign(e)) {
                if (uncertain) {
                    expressions.push_back(ef.make_assign(ef.make_duration_anchor(), upper_end(interval)));
                    continue;
                }
                // A range of one length only at the steps this replacement
                // stands for lasts its upper end there.
                Node* own = rename(in_assignment_of(ef, e)->child(1));
                Node* length = holds_one_length(ef, own) ? lower_end(own) : upper_end(own);
                expressions.push_back(ef.make_assign(ef.make_duration_anchor(), length));
                continue;
            }
            if (uncertain && time_moving_with_length(ef, e) != nullptr) {
                e = at_every_length(env, shortest, longest, end_windows_ == EndWindows::judged,
                                    *action, e, writes(e->child(1)));
                if (e == nullptr) continue;
            }
            if (uncertain && is_end_assignment(e)) {
                Node* lhs = e->child(1)->child(0);
                Node* value = e->child(1)->child(1);
                // The copy holds the value read where the effect happens at
                // the earliest; it must read the same wherever the effect
                // happens, up to the effect's own time (read before it).
                // Past it the effect itself changes what the value reads.
                // Where the value reads a fluent whose copy another
                // uncertain end writes, the copy must keep that value as
                // well: else an end of that action within this one's span
                // would change what this end writes.
                Node* when = e->child(0)->child(0);
                expressions.push_back(rename(to_sigma(to_earliest_end->timed(e))));
                expressions.push_back(rename(e));
                Node* copy = to_sigma(ef.make_fluent_reference(ef.get_fluent_from_reference(lhs), {}));
                Node* hold = ef.make_temporal_expression(
                    ef.make_left_open_interval(to_earliest_end->time(when), when), ef.make_equals(to_sigma(lhs), value));
                HeadMap heads = heads_in(value);
                heads.erase(ef.make_fluent_reference(ef.get_fluent_from_reference(lhs), {}));
                for (Node* variant : expand_condition(env, rename(hold), heads)) {
                    if (Node* kept = own_reads(variant, true, copy)) expressions.push_back(kept);
                }
                // The span of possible reads is closed at the earliest: an
                // end of another action at that very instant may come after
                // the read or not, while its fluent still holds the old
                // value and its copy the new one. The hold cannot ask it
                // there, where the copy is only being written, so every
                // reading of the value must agree there by itself. The
                // action's own ends keep their order at every length: a
                // fluent whose copy it writes before that instant holds
                // its own value there, and is left out.
                Node* earliest_read = to_earliest_end->time(when);
                const std::optional<rational> read_at =
                    longest ? time_in_action(env, rename(earliest_read), *longest) : std::nullopt;
                HeadMap agreeing = heads;
                for (Node* own : own_end_targets) {
                    auto write = own_copy_writes.find(to_sigma(own));
                    if (read_at && write != own_copy_writes.end() && *read_at <= write->second.first) continue;
                    agreeing.erase(own);
                }
                if (!agreeing.empty() && end_windows_ != EndWindows::judged) {
                    Node* every_copy = ExpressionSubstituter(env, {}, agreeing, false)(value);
                    Node* agree = ef.make_temporal_expression(ef.make_point_interval(earliest_read),
                                                              ef.make_equals(every_copy, value));
                    for (Node* variant : expand_condition(env, rename(agree), agreeing)) {
                        if (variant->child(1)->child(0) != variant->child(1)->child(1)) expressions.push_back(variant);
                    }
                }
                continue;
            }
            if (writes(e)) {
                for (Node* part : agreeing_reads_of(e, true)) {
                    const bool from_end = !writes(part) && uncertain && is_end_condition(part);
                    if (from_end) part = at_every_end(part);
                    if (Node* kept = own_reads(rename(part), from_end)) expressions.push_back(kept);
                }
                continue;
            }
            if (uncertain && ef.is_temporal_expression(e) && ef.is_contains(e->child(0))) {
                Node* window = window_at_every_end(env, has_end, *to_earliest_end, shortest, longest, *action, e,
                                                     end_windows_ == EndWindows::judged);
                if (window == nullptr) continue;
                e = ef.make_temporal_expression(window, e->child(1));
            }
            const bool from_end = uncertain && is_end_condition(e);
            if (from_end) e = at_every_end(e);
            HeadMap heads = heads_in(e);
            for (Node* variant : expand_condition(env, rename(e), heads)) {
                if (Node* kept = own_reads(variant, from_end)) expressions.push_back(kept);
            }
        }

        auto replacement = mf.make_action(name, {}, action->is_process(), parameters, expressions, {});
        actions.push_back(replacement);
        source_action_of_[replacement] = {action, uncertain};
        if (metrics.input_costs) {
            metrics.costs->add_cost(replacement, rename(action_cost(*metrics.input_costs, action)));
        }
        return replacement;
    };
    bool action_names_taken = false;
    auto take_action_names = [&] {
        if (action_names_taken) return;
        for (const auto& [other, a] : input.actions()) fluent_names_.insert(other);
        action_names_taken = true;
    };
    // The replacement of the steps of uncertain length of `action`, asking
    // `guard` where that is not null, and those of its steps at which two of
    // its references name one (see coinciding_steps).
    auto replace_uncertain = [&](const std::string& name, const std::shared_ptr<ActionImpl>& action, Node* guard) {
        auto it = coinciding.find(action.get());
        if (it == coinciding.end()) return replace(name, action, true, guard, statements.at(action.get()));
        const CoincidingSteps& steps = it->second;
        auto also = [&](Node* asks) { return guard == nullptr ? asks : ef.make_and(guard, asks); };
        auto others = replace(name, action, true, also(steps.others), statements.at(action.get()));
        take_action_names();
        CoincidingCopies& copies = coinciding_copies_of_[action];
        copies.pairs = steps.pairs;
        for (const CoincidingCase& c : steps.cases) {
            copies.copies.emplace_back(c.coincide, replace(fresh_name(name + "_coinciding"), action, true,
                                                           also(c.guard), c.statements));
        }
        return others;
    };
    for (const auto& [name, action] : input.actions()) {
        if (!action->simulated_effects().empty()) {
            throw InternalError("Temporal uncertainty compiler cannot be applied to problem with simulated effects");
        }
        auto split = one_length.find(action.get());
        if (split == one_length.end() || split->second != OneLengthSteps::some) {
            compiled_action_of_[action] = is_uncertain(*action)
                                              ? replace_uncertain(name, action, nullptr)
                                              : replace(name, action, false, nullptr, statements.at(action.get()));
            continue;
        }
        // The steps whose ends read one number, and the others.
        Node* range = range_of(ef, *action);
        Node* one = ef.make_equals(lower_end(range), upper_end(range));
        compiled_action_of_[action] = replace_uncertain(name, action, ef.make_not(one));
        take_action_names();
        one_length_copy_of_[action] =
            replace(fresh_name(name + "_one_length"), action, false, one, statements.at(action.get()));
    }
    if (metrics.costs) metrics.metrics.push_back(metrics.costs);

    VELKO_LOG(DEBUG) << "--> Re-introduce all the expressions";
    std::vector<Node*> expressions;
    // Start values write every copy as their fluent, so at the start each
    // copy agrees with its fluent: there a write needs no such condition.
    // Untimed statements and foralls of the problem are start values.
    auto at_start = [&](Node* e) {
        if (!ef.is_temporal_expression(e)) return true;
        Node* interval = e->child(0);
        if (!ef.is_point_interval(interval)) return false;
        Node* t = interval->child(0);
        return ef.is_start_anchor(t) || (is_numeric_constant(ef, t) && to_rational(ef, t) == rational(0));
    };
    expressions.insert(expressions.end(), lowered_windows.begin(), lowered_windows.end());
    for (Node* e : input.expressions()) {
        if (writes(e)) {
            for (Node* part : agreeing_reads_of(e, !at_start(e))) expressions.push_back(part);
            continue;
        }
        HeadMap heads = heads_in(e);
        // The problem keeps the order it is given: the variants go in node
        // order, the same from run to run.
        const std::unordered_set<Node*> variants = expand_condition(env, e, heads);
        std::vector<Node*> ordered(variants.begin(), variants.end());
        std::sort(ordered.begin(), ordered.end(), [](Node* a, Node* b) { return a->id < b->id; });
        expressions.insert(expressions.end(), ordered.begin(), ordered.end());
    }
    std::vector<std::pair<Node*, Node*>> orderings(input.labels_orderings().begin(), input.labels_orderings().end());

    result_ = mf.make_problem_instance(actions, fluents, constants, instances, user_types, expressions, orderings,
                                       metrics.metrics);
    VELKO_LOG(DEBUG) << "Temporal uncertainty compiling completed!";
}

std::shared_ptr<Plan> TemporalUncertaintyCompiler::map_back(std::shared_ptr<Plan> plan) const {
    ExpressionFactory& ef = input_->env_.get_expression_factory();
    // Only conjuncts about a sigma copy or a window flag go: a
    // post-condition may hold other conjuncts (a step tag, say) whose first
    // operand is no fluent at all.
    auto about_copy = [&](Node* subject) {
        if (!ef.is_fluent_reference(subject)) return false;
        const std::shared_ptr<FluentImpl> fluent = ef.get_fluent_from_reference(subject);
        return sigma_fluents_.count(fluent) != 0 || windows_.count(fluent) != 0;
    };
    return map_back_plan(
        plan,
        [&](const PlanStep& step) {
            auto it = source_action_of_.find(step.action);
            if (it == source_action_of_.end()) throw_unknown_action("temporal uncertainty compiler");
            const auto& [action, uncertain] = it->second;
            MappedStep m{action, step.arguments, drop_conjuncts(ef, step.post_condition, about_copy), nullptr};
            // The plan did not choose an uncertain duration: it is dropped.
            m.durative = !uncertain;
            m.instantaneous = uncertain;
            return m;
        },
        "the temporal uncertainty compiler");
}

BasicTransformer::StepTarget TemporalUncertaintyCompiler::map_back(std::shared_ptr<InstanceImpl> /*instance*/,
                                                                   std::shared_ptr<ActionImpl> action,
                                                                   std::vector<Node*> arguments) const {
    auto it = source_action_of_.find(action);
    if (it == source_action_of_.end()) throw_unknown_action("temporal uncertainty compiler");
    return {nullptr, it->second.first, std::move(arguments)};
}

std::vector<BasicTransformer::ForwardStepTarget> TemporalUncertaintyCompiler::map_forward(
    std::shared_ptr<InstanceImpl> /*instance*/, std::shared_ptr<ActionImpl> action,
    std::vector<Node*> arguments) const {
    std::shared_ptr<ActionImpl> replacement = replacement_of(action, arguments);
    return {{nullptr, std::move(replacement), std::move(arguments), nullptr}};
}

std::shared_ptr<ActionImpl> TemporalUncertaintyCompiler::replacement_of(const std::shared_ptr<ActionImpl>& action,
                                                                         const std::vector<Node*>& arguments) const {
    auto it = compiled_action_of_.find(action);
    if (it == compiled_action_of_.end()) return nullptr;
    auto copy = one_length_copy_of_.find(action);
    auto coinciding = coinciding_copies_of_.find(action);
    if (copy == one_length_copy_of_.end() && coinciding == coinciding_copies_of_.end()) return it->second;
    Environment& env = input_->env_;
    ExpressionFactory& ef = env.get_expression_factory();
    std::unordered_map<Node*, Node*> bound;
    const auto& parameters = action->parameters();
    for (std::size_t i = 0; i < parameters.size() && i < arguments.size(); ++i) {
        bound[ef.make_parameter_reference(parameters[i])] = arguments[i];
    }
    if (copy != one_length_copy_of_.end() &&
        StepRange(env, static_values_).holds_one_length_at(range_of(ef, *action), bound).value_or(false)) {
        return copy->second;
    }
    if (coinciding == coinciding_copies_of_.end()) return it->second;
    // The pairs of references that name one reference with these arguments:
    // a constant read at its value (`f(d(o1))` is `f(o1)` where d(o1) is o1),
    // a number by its value (`f(1.0)` is `f(1)`).
    const ExpressionSubstituter bind(env, bound, {}, false);
    ExpressionSimplifier simplify(env);
    auto one_reference = [&](Node* a, Node* b) {
        a = simplify(bind(a));
        b = simplify(bind(b));
        if (a == b) return true;
        if (a->num_children != b->num_children || ef.get_fluent_from_reference(a) != ef.get_fluent_from_reference(b)) {
            return false;
        }
        for (std::size_t i = 0; i < a->num_children; ++i) {
            if (arguments_meet(ef, a->child(i), b->child(i)) != Meet::always) return false;
        }
        return true;
    };
    std::vector<bool> coincide;
    for (const auto& [a, b] : coinciding->second.pairs) coincide.push_back(one_reference(a, b));
    for (const auto& [pattern, replacement] : coinciding->second.copies) {
        if (pattern == coincide) return replacement;
    }
    return it->second;
}

std::shared_ptr<TimeTriggeredPlan> TemporalUncertaintyCompiler::map_forward(
    std::shared_ptr<TimeTriggeredPlan> plan) const {
    std::shared_ptr<TimeTriggeredPlan> mapped = map_forward_plan(
        plan,
        [this](const PlanStep& step) {
            std::shared_ptr<ActionImpl> replacement = replacement_of(step.action, step.arguments);
            if (!replacement) throw_unknown_action("compiler");
            return std::make_pair(std::move(replacement), step.arguments);
        },
        "the temporal uncertainty compiler");
    // A plan does not choose the duration of an uncertain action (map_back
    // drops it), while its replacement lasts exactly the longest duration:
    // a step given without one is checked at that length, so that the
    // plans the planners return can be checked at all. A range of one
    // length (`:in [2, 2]`) is a range all the same. A longest duration
    // read in a state has no value before the step's start: the step is
    // left without one, for whoever simulates the plan to read it there.
    for (auto& [start, steps] : mapped->steps) {
        for (auto& step : steps) {
            if (step->has_duration) continue;
            auto source = source_action_of_.find(step->action);
            if (source == source_action_of_.end() || !source->second.first->is_temporally_uncertain(false)) continue;
            if (std::optional<rational> longest = longest_duration(*step)) {
                step = std::make_shared<TimeTriggeredStep>(start, step->action, step->parameters, *longest, nullptr,
                                                           nullptr);
            }
        }
    }
    return mapped;
}

std::optional<rational> TemporalUncertaintyCompiler::longest_duration(const TimeTriggeredStep& step) const {
    Environment& env = input_->env_;
    ExpressionFactory& ef = env.get_expression_factory();
    std::unordered_map<Node*, Node*> arguments;
    const auto& parameters = step.action->parameters();
    for (std::size_t i = 0; i < parameters.size() && i < step.parameters.size(); ++i) {
        arguments[ef.make_parameter_reference(parameters[i])] = step.parameters[i];
    }
    ExpressionSubstituter bind(env, arguments, {}, false);
    TimeSimplifier simplify(env);
    for (Node* e : step.action->expressions()) {
        if (!ef.is_assign(e) || !ef.is_duration_anchor(e->child(0))) continue;
        Node* value = simplify(bind(e->child(1)));
        if (is_numeric_constant(ef, value)) return to_rational(ef, value);
        return std::nullopt;
    }
    InternalError error("Found an uncertain action without a longest duration: ");
    error.stream() << step.action->name();
    throw error;
}

}  // namespace velko::model
