#include "model/compilers/uncertain_end_compiler.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/error.h"
#include "model/action.h"
#include "model/action_times.h"
#include "model/compilers/forall_compiler.h"
#include "model/compilers/temporal_uncertainty_compiler.h"
#include "model/environment.h"
#include "model/domain.h"
#include "model/expressions/contains.h"
#include "model/expressions/printer.h"
#include "model/fluent.h"
#include "model/metric.h"
#include "model/types.h"
#include "model/expressions/substitution.h"
#include "model/parameter.h"
#include "model/expressions/simplifier.h"
#include "model/expressions/time_simplifier.h"
#include "model/problem.h"
#include "plans/time_triggered_plan.h"

namespace velko::model {

namespace {

// A time as an offset from the end; nothing for a time not read from it.
std::optional<rational> before_end(const ExpressionFactory& f, const TimeSimplifier& fold, Node* time) {
    const std::optional<TimeReading> reading = read_time(f, fold(time));
    if (!reading || reading->anchor != TimeReading::Anchor::end) return std::nullopt;
    return -reading->offset;
}

// The statement widened over every place of the end (see the header), the
// statement itself when nothing changes, or null for one that is refused.
Node* widen(Environment& env, Node* e, const rational& spread) {
    ExpressionFactory& f = env.get_expression_factory();
    if (!f.is_temporal_expression(e) || f.is_assign(e->child(1))) return e;
    const TimeSimplifier fold(env);
    Node* timing = e->child(0);
    const bool contains = f.is_contains(timing);
    Node* window = contains ? timing->child(0) : timing;
    if (ExpressionFactory::kind(window) != ExpressionOperatorKind::INTERVAL || window->num_children == 0) return e;
    const bool point = f.is_point_interval(window);
    Node* lower = window->child(0);
    Node* upper = point ? lower : window->child(1);
    const bool lower_closed = point || f.is_left_closed(window);
    const bool upper_closed = point || f.is_right_closed(window);
    const std::optional<rational> a = before_end(f, fold, lower);
    const std::optional<rational> b = point ? a : before_end(f, fold, upper);
    // Whole offsets stay integers, as written.
    auto at = [&](const rational& offset) {
        Node* c = offset.denominator() == integer(1) ? f.make_integer_constant(offset.numerator())
                                                      : f.make_rational_constant(offset);
        return f.make_minus(f.make_end_anchor(), c);
    };
    // A window that holds one instant asks its condition there.
    const bool one_instant =
        contains && (timing->num_children < 2 || timing->child(1) == nullptr) && lower_closed && upper_closed &&
        (point || (a && b && *a == *b));
    if (!contains || one_instant) {
        // Less than a unit before the end lies after the latest happening.
        if (!a || *a < rational(1)) return e;
        Node* widened = point || one_instant ? f.make_closed_interval(at(*a + spread), upper)
                                             : f.make_interval(at(*a + spread), upper, lower_closed, upper_closed);
        return f.make_temporal_expression(widened, e->child(1));
    }
    if (!a && !b) return e;
    if (a && *a < rational(1)) return e;
    // The part every window has in common, wherever the end falls.
    if (!a || !b) return nullptr;
    const rational width = *a - *b - spread;
    if (width < rational(0) || (width == rational(0) && !(lower_closed && upper_closed))) return nullptr;
    Node* common = f.make_interval(lower, at(*b + spread), lower_closed, upper_closed);
    Node* duration = timing->num_children > 1 ? timing->child(1) : nullptr;
    return f.make_temporal_expression(f.make_contains(common, duration, f.get_label_from_contains(timing)), e->child(1));
}

// The writes of `e`, anywhere in it: fluent references assigned, with
// their values; an increase or a decrease comes with a null value (it may
// give anything).
void collect_writes(const ExpressionFactory& f, Node* e, std::vector<std::pair<Node*, Node*>>& out) {
    if (e == nullptr) return;
    if (f.is_assign(e)) {
        out.emplace_back(e->child(0), e->child(1));
        return;
    }
    if (f.is_increase(e) || f.is_decrease(e)) {
        out.emplace_back(e->child(0), nullptr);
        return;
    }
    for (std::size_t i = 0; i < e->num_children; ++i) collect_writes(f, e->child(i), out);
}

// The values a fluent may hold somewhere in some plan, by fluent whatever
// its arguments. A Boolean one: bit 1 true, bit 2 false. A numeric one: the
// numbers given to it, or anything within its type's bounds once a value
// it is given is no number (an increase, another fluent's value).
struct Values {
    unsigned truth = 0;
    bool any_number = false;
    std::vector<rational> numbers;
};
using ValueMasks = std::unordered_map<const FluentImpl*, Values>;

bool is_number_type(const std::shared_ptr<TypeBase>& type) { return type->is_integer() || type->is_rational(); }

bool add_write(const ExpressionFactory& f, Node* target, Node* value, ValueMasks& masks) {
    if (!f.is_fluent_reference(target)) return false;
    const std::shared_ptr<FluentImpl> fluent = f.get_fluent_from_reference(target);
    Values& values = masks[fluent.get()];
    if (fluent->type()->is_boolean()) {
        const unsigned bits = value != nullptr && f.is_boolean_constant(value)
                                  ? (f.get_boolean_constant(value) ? 1U : 2U)
                                  : 3U;
        const unsigned before = values.truth;
        values.truth |= bits;
        return values.truth != before;
    }
    if (!is_number_type(fluent->type()) || values.any_number) return false;
    if (value == nullptr || !is_numeric_constant(f, value)) {
        values.any_number = true;
        return true;
    }
    const rational number = to_rational(f, value);
    if (std::find(values.numbers.begin(), values.numbers.end(), number) != values.numbers.end()) return false;
    values.numbers.push_back(number);
    return true;
}

// A comparison of a value with a number, the value on the left.
enum class Comparison { equal, unequal, less, at_most, greater, at_least };

bool compares(const rational& value, Comparison comparison, const rational& number) {
    switch (comparison) {
        case Comparison::equal: return value == number;
        case Comparison::unequal: return value != number;
        case Comparison::less: return value < number;
        case Comparison::at_most: return value <= number;
        case Comparison::greater: return value > number;
        case Comparison::at_least: return value >= number;
    }
    return true;
}

// Whether some value of `fluent`'s type, within its bounds, compares so
// with `number`. An integer fluent takes whole numbers only.
bool some_value_compares(const FluentImpl& fluent, Comparison comparison, const rational& number) {
    const std::shared_ptr<TypeBase>& type = fluent.type();
    std::optional<rational> lowest;
    std::optional<rational> highest;
    const bool whole = type->is_integer();
    if (whole) {
        const auto& t = static_cast<const IntegerTypeBase&>(*type);
        if (t.has_lower_bound()) lowest = rational(t.lower_bound());
        if (t.has_upper_bound()) highest = rational(t.upper_bound());
    } else {
        const auto& t = static_cast<const RationalTypeBase&>(*type);
        if (t.has_lower_bound()) lowest = t.lower_bound();
        if (t.has_upper_bound()) highest = t.upper_bound();
    }
    // Bounds that hold no value leave every comparison to the problem's
    // own checks.
    if (lowest && highest && *lowest > *highest) return true;
    switch (comparison) {
        case Comparison::equal:
            if (whole && number.denominator() != integer(1)) return false;
            return (!lowest || *lowest <= number) && (!highest || number <= *highest);
        case Comparison::unequal: return !lowest || !highest || *lowest != *highest || *lowest != number;
        case Comparison::less: return !lowest || *lowest < number;
        case Comparison::at_most: return !lowest || *lowest <= number;
        case Comparison::greater: return !highest || *highest > number;
        case Comparison::at_least: return !highest || *highest >= number;
    }
    return true;
}

// The comparison `c` asks, with its sides (the other side of a reversed
// comparison goes on the left), or nothing for another expression.
std::optional<Comparison> comparison_of(const ExpressionFactory& f, Node* c, bool negated) {
    std::optional<Comparison> out;
    if (f.is_equals(c)) out = negated ? Comparison::unequal : Comparison::equal;
    if (f.is_lt(c)) out = negated ? Comparison::at_least : Comparison::less;
    if (f.is_le(c)) out = negated ? Comparison::greater : Comparison::at_most;
    if (f.is_gt(c)) out = negated ? Comparison::at_most : Comparison::greater;
    if (f.is_ge(c)) out = negated ? Comparison::less : Comparison::at_least;
    if (out && c->num_children != 2) return std::nullopt;
    return out;
}

Comparison reversed(Comparison comparison) {
    switch (comparison) {
        case Comparison::less: return Comparison::greater;
        case Comparison::at_most: return Comparison::at_least;
        case Comparison::greater: return Comparison::less;
        case Comparison::at_least: return Comparison::at_most;
        default: return comparison;
    }
}

// False only for a comparison of a numeric fluent given values with a
// number (or of two numbers) that no value the masks allow meets: one the
// fluent is given, or, once it may take anything, one within its bounds.
bool comparison_may_hold(const ExpressionFactory& f, Node* c, bool negated, const ValueMasks& masks,
                         const ValueMasks& own) {
    std::optional<Comparison> comparison = comparison_of(f, c, negated);
    if (!comparison) return true;
    Node* left = c->child(0);
    Node* right = c->child(1);
    if (is_numeric_constant(f, left) && is_numeric_constant(f, right)) {
        return compares(to_rational(f, left), *comparison, to_rational(f, right));
    }
    if (is_numeric_constant(f, left)) {
        std::swap(left, right);
        comparison = reversed(*comparison);
    }
    if (!f.is_fluent_reference(left) || !is_numeric_constant(f, right)) return true;
    const std::shared_ptr<FluentImpl> fluent = f.get_fluent_from_reference(left);
    if (!is_number_type(fluent->type())) return true;
    const rational number = to_rational(f, right);
    bool given = false;
    for (const ValueMasks* values : {&masks, &own}) {
        const auto it = values->find(fluent.get());
        if (it == values->end()) continue;
        given = true;
        if (it->second.any_number && some_value_compares(*fluent, *comparison, number)) return true;
        for (const rational& value : it->second.numbers) {
            if (compares(value, *comparison, number)) return true;
        }
    }
    // Given no value at all, as for a truth value.
    return !given;
}

// False only for a condition no value the masks allow can make true: false
// itself, a Boolean fluent given values (or its negation) that never holds
// true (false),
// a comparison no value meets (comparison_may_hold), and conjunctions and
// disjunctions of those. Anything else may hold.
bool may_hold(const ExpressionFactory& f, Node* c, const ValueMasks& masks, const ValueMasks& own) {
    auto bits_of = [&](Node* reference) {
        const std::shared_ptr<FluentImpl> fluent = f.get_fluent_from_reference(reference);
        if (!fluent->type()->is_boolean()) return 3U;
        // A fluent given no value at all is left to the planners' refusal
        // of a read without a start value.
        unsigned bits = 0;
        bool given = false;
        if (auto it = masks.find(fluent.get()); it != masks.end()) {
            bits |= it->second.truth;
            given = true;
        }
        if (auto it = own.find(fluent.get()); it != own.end()) {
            bits |= it->second.truth;
            given = true;
        }
        return given ? bits : 3U;
    };
    if (f.is_boolean_constant(c)) return f.get_boolean_constant(c);
    if (f.is_fluent_reference(c)) return (bits_of(c) & 1U) != 0;
    if (f.is_not(c) && f.is_fluent_reference(c->child(0))) return (bits_of(c->child(0)) & 2U) != 0;
    if (f.is_not(c) && c->num_children == 1) return comparison_may_hold(f, c->child(0), true, masks, own);
    if (f.is_and(c)) {
        for (std::size_t i = 0; i < c->num_children; ++i) {
            if (!may_hold(f, c->child(i), masks, own)) return false;
        }
        return true;
    }
    if (f.is_or(c)) {
        for (std::size_t i = 0; i < c->num_children; ++i) {
            if (may_hold(f, c->child(i), masks, own)) return true;
        }
        return false;
    }
    return comparison_may_hold(f, c, false, masks, own);
}

// The number of combinations of objects `parameters` may take, each
// factor and the product capped at `most + 1` so that a huge product stays
// cheap to tell from a small one; `sizes` gets each parameter's count.
std::uint64_t count_combinations(const ProblemInstanceImpl& problem,
                                 const std::vector<std::shared_ptr<ParameterImpl>>& parameters, std::uint64_t most,
                                 std::vector<std::uint64_t>& sizes) {
    std::uint64_t combinations = 1;
    for (const auto& p : parameters) {
        sizes.push_back(domain_size(problem.instances(), p->type()));
        combinations = sizes.back() == 0 ? 0 : combinations * std::min(sizes.back(), most + 1);
        combinations = std::min(combinations, most + 1);
    }
    return combinations;
}

// The `k`-th combination of objects of `parameters` (first parameter
// fastest), as a binding of their references.
std::unordered_map<Node*, Node*> combination(Environment& env, const ProblemInstanceImpl& problem,
                                             const std::vector<std::shared_ptr<ParameterImpl>>& parameters,
                                             const std::vector<std::uint64_t>& sizes, std::uint64_t k) {
    ExpressionFactory& f = env.get_expression_factory();
    std::unordered_map<Node*, Node*> arguments;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        arguments[f.make_parameter_reference(parameters[i])] =
            domain_item(env, problem.instances(), parameters[i]->type(), k % sizes[i]);
        k /= sizes[i];
    }
    return arguments;
}

// The statements of `action` as one of its steps holds them, for telling
// what it asks: those written before `uncertainty` (where given) fixed its length (the
// replacement lasts its longest length, with windows moved to hold at
// every end, so it tells nothing of the shorter lengths), every forall at
// their top expanded into a copy per object (none over an empty type), with
// times and lengths folded to numbers where they read constants; one list
// per combination of its arguments where those read the arguments. Beyond
// `most` combinations the statements stay as written: lengths read through
// the arguments are then not known, and a window holds a point at fewer
// lengths, which asks less.
std::vector<std::vector<Node*>> statements_of_steps(const ProblemInstanceImpl& problem,
                                                    const TemporalUncertaintyCompiler* uncertainty,
                                                    const std::shared_ptr<ActionImpl>& action) {
    constexpr std::uint64_t most = 1000;
    Environment& env = problem.env_;
    ExpressionFactory& f = env.get_expression_factory();
    const ActionImpl* written_action = action.get();
    if (uncertainty != nullptr) {
        const auto source = uncertainty->source_action_of().find(action);
        if (source != uncertainty->source_action_of().end()) written_action = source->second.first.get();
    }
    const ActionImpl& written = *written_action;
    std::vector<Node*> statements;
    for (Node* e : written.expressions()) {
        for (Node* each : expand_forall_at_any_depth(env, problem.instances(), e)) statements.push_back(each);
    }
    const TimeSimplifier fold(env);
    auto folded = [&](const std::unordered_map<Node*, Node*>& arguments) {
        const ExpressionSubstituter bind(env, arguments, {}, false);
        std::vector<Node*> out;
        for (Node* e : statements) {
            Node* b = arguments.empty() ? e : bind(e);
            // A value that does not fold (a division by 0) is left as it is:
            // its lengths are then not known.
            try {
                out.push_back(f.is_temporal_expression(b) ? fold.fold_interval(b) : fold(b));
            } catch (const VelkoError&) {
                out.push_back(b);
            }
        }
        return out;
    };
    // Only the times and the lengths matter here.
    const CheckContainsWalker reads_argument(env, ExpressionOperatorKind::PARAMETER_REFERENCE);
    const bool through_arguments = std::any_of(statements.begin(), statements.end(), [&](Node* e) {
        return reads_argument(f.is_temporal_expression(e) ? e->child(0) : e);
    });
    const auto& parameters = written.parameters();
    for (const auto& p : parameters) {
        if (!p->type()->is_finite_domain()) return {statements};
    }
    std::vector<std::uint64_t> sizes;
    const std::uint64_t combinations = count_combinations(problem, parameters, most, sizes);
    // No object to take: no step.
    if (combinations == 0) return {};
    if (!through_arguments) return {folded({})};
    if (combinations > most) return {statements};
    std::vector<std::vector<Node*>> out;
    for (std::uint64_t k = 0; k < combinations; ++k) {
        out.push_back(folded(combination(env, problem, parameters, sizes, k)));
    }
    return out;
}

// The actions of `problem` that some plan may hold: those with a step
// (a combination of arguments) that may start, its conditions at the start
// meeting the problem's values and the writes of the steps that may start
// before it (and its own), and whose every condition may then hold on those
// values and the writes of the actions kept (and its own). A condition counts where it surely asks something: over a
// point, or over an interval or containment window that holds a point at
// every length the step may take (asks_at_every_length), so `(start, end]
// z` in an action of `duration :in [1/2, 4]` asks z, and `[start + 2, end]
// z` in one of `duration :in [1, 4]` does not (at length 1 it holds no
// point). Coarse, by fluent and not by reference, and reading every write
// of a step as given once it may start, so it keeps every action a plan can
// hold (two steps whose conditions after the start each read what the
// other writes alike); it leaves out one that reads a value nothing ever
// gives (`[start] false`, `[start] z` with z false from the start on and
// written by no one, `(start, end] n == 5` with n 0 and written by no one).
std::unordered_set<const ActionImpl*> holdable_actions(const ProblemInstanceImpl& problem,
                                                      const TemporalUncertaintyCompiler* uncertainty) {
    ExpressionFactory& f = problem.env_.get_expression_factory();
    std::unordered_set<const ActionImpl*> holdable;
    auto all = [&] {
        for (const auto& [other, a] : problem.actions()) holdable.insert(a.get());
        return holdable;
    };
    // A write of what is no fluent reference (the length aside) gives a
    // value this reading cannot place: every action may then hold.
    auto placed = [&](const std::vector<std::pair<Node*, Node*>>& writes) {
        return std::all_of(writes.begin(), writes.end(), [&](const auto& w) {
            return f.is_fluent_reference(w.first) || f.is_duration_anchor(w.first);
        });
    };
    // Values and conditions are read folded (`3/2`, a constant's value); one
    // that does not fold (a division by 0) is read as written.
    const ExpressionSimplifier simplify(problem.env_);
    auto folded = [&](Node* e) {
        // A problem gives as many truth values and numbers as start values.
        if (e == nullptr || f.is_boolean_constant(e) || is_numeric_constant(f, e)) return e;
        try {
            return simplify(e);
        } catch (const VelkoError&) {
            return e;
        }
    };
    auto write = [&](const std::pair<Node*, Node*>& w, ValueMasks& masks) {
        return add_write(f, w.first, folded(w.second), masks);
    };
    ValueMasks given;
    std::vector<std::pair<Node*, Node*>> writes;
    for (Node* e : problem.expressions()) collect_writes(f, e, writes);
    if (!placed(writes)) return all();
    for (const auto& w : writes) write(w, given);
    const TimeSimplifier fold(problem.env_);
    // Read in the state the step starts in: a condition at the start, or
    // over a window closed there (a containment's window need not hold there).
    auto at_start = [&](Node* e) {
        Node* window = e->child(0);
        if (ExpressionFactory::kind(window) != ExpressionOperatorKind::INTERVAL || window->num_children == 0) {
            return false;
        }
        if (!f.is_point_interval(window) && !f.is_left_closed(window)) return false;
        const std::optional<TimeReading> lower = read_time(f, fold(window->child(0)));
        return lower && lower->anchor == TimeReading::Anchor::start && lower->offset == rational(0);
    };
    struct Step {
        // The conditions it asks at its start, and all it asks.
        std::vector<Node*> at_start;
        std::vector<Node*> asked;
    };
    struct Candidate {
        const ActionImpl* action;
        std::vector<Step> steps;
        std::vector<std::pair<Node*, Node*>> writes;
        ValueMasks own;
    };
    std::vector<Candidate> candidates;
    for (const auto& [name, action] : problem.actions()) {
        // A simulated effect writes what its callback decides.
        if (!action->simulated_effects().empty()) return all();
        Candidate c{action.get(), {}, {}, {}};
        for (Node* e : action->expressions()) collect_writes(f, e, c.writes);
        if (!placed(c.writes)) return all();
        for (const std::vector<Node*>& statements : statements_of_steps(problem, uncertainty, action)) {
            Step step;
            for (Node* e : statements) {
                if (!f.is_temporal_expression(e)) continue;
                Node* body = e->child(1);
                if (f.is_assign(body) || f.is_increase(body) || f.is_decrease(body) || f.is_in_assign(body)) continue;
                if (!asks_at_every_length(f, statements, e)) continue;
                step.asked.push_back(folded(body));
                if (!f.is_contains(e->child(0)) && at_start(e)) step.at_start.push_back(step.asked.back());
            }
            c.steps.push_back(std::move(step));
        }
        for (const auto& w : c.writes) write(w, c.own);
        candidates.push_back(std::move(c));
    }
    auto some_step_holds = [&](const Candidate& c, const ValueMasks& masks, std::vector<Node*> Step::*part) {
        return std::any_of(c.steps.begin(), c.steps.end(), [&](const Step& step) {
            return std::all_of((step.*part).begin(), (step.*part).end(),
                               [&](Node* condition) { return may_hold(f, condition, masks, c.own); });
        });
    };
    // The steps that may start: in a plan the first start reads the
    // problem's values, and each later one what those values and the steps
    // started before it give. Every write of a step that may start counts,
    // whenever it falls: a step's later conditions may read what a step
    // started after it writes, so they are not asked here.
    ValueMasks masks = given;
    std::vector<const Candidate*> started;
    std::vector<const Candidate*> waiting;
    for (const Candidate& c : candidates) waiting.push_back(&c);
    for (bool changed = true; changed;) {
        changed = false;
        for (auto it = waiting.begin(); it != waiting.end();) {
            if (!some_step_holds(**it, masks, &Step::at_start)) {
                ++it;
                continue;
            }
            for (const auto& w : (*it)->writes) write(w, masks);
            started.push_back(*it);
            it = waiting.erase(it);
            changed = true;
        }
    }
    // Of those, the ones whose every condition may hold on what the others
    // kept write: a plan holds only whole steps, so the writes of a step
    // left out count for nothing, until no more is left out.
    for (bool changed = true; changed;) {
        changed = false;
        masks = given;
        for (const Candidate* c : started) {
            for (const auto& w : c->writes) write(w, masks);
        }
        const auto kept = std::remove_if(started.begin(), started.end(), [&](const Candidate* c) {
            return !some_step_holds(*c, masks, &Step::asked);
        });
        changed = kept != started.end();
        started.erase(kept, started.end());
    }
    for (const Candidate* c : started) holdable.insert(c->action);
    return holdable;
}

}  // namespace

rational widest_length_range(const TemporalUncertaintyCompiler& uncertainty, const ProblemInstanceImpl& problem,
                             const std::string& planner) {
    // A range that reads constants through the parameters is read for every
    // object each parameter may take, as the grounded steps read it; beyond
    // this many, it is refused as no number.
    constexpr std::uint64_t kMostArguments = 100000;
    rational widest(0);
    // Only a step some plan may hold can place the plan's end: an uncertain
    // action no plan holds widens nothing.
    const std::unordered_set<const ActionImpl*> holdable = holdable_actions(problem, &uncertainty);
    std::unordered_set<const ActionImpl*> present;
    for (const auto& [name, action] : problem.actions()) present.insert(action.get());
    for (const auto& [replacement, source] : uncertainty.source_action_of()) {
        if (!source.second) continue;
        if (present.count(replacement.get()) != 0 && holdable.count(replacement.get()) == 0) continue;
        const ActionImpl& action = *source.first;
        Environment& env = action.env_;
        ExpressionFactory& f = env.get_expression_factory();
        const TimeSimplifier fold(env);
        const auto& parameters = action.parameters();
        std::vector<std::uint64_t> sizes;
        const std::uint64_t combinations = count_combinations(problem, parameters, kMostArguments, sizes);
        for (Node* e : action.expressions()) {
            Node* in = f.is_temporal_expression(e) ? e->child(1) : e;
            if (!f.is_in_assign(in)) continue;
            Node* range = in->child(1);
            Node* width = f.make_minus(range->child(range->num_children - 1), range->child(0));
            auto refuse = [&] {
                InternalError error(planner +
                                    " does not support statements timed from the end with a range of lengths that is "
                                    "not a number: in action ");
                error.stream() << action.name() << " duration " << print_expression{in};
                throw error;
            };
            if (combinations > kMostArguments) refuse();
            for (std::uint64_t k = 0; k < combinations; ++k) {
                const std::unordered_map<Node*, Node*> arguments = combination(env, problem, parameters, sizes, k);
                Node* value = fold(ExpressionSubstituter(env, arguments, {}, false)(width));
                if (!is_numeric_constant(f, value)) refuse();
                widest = std::max(widest, to_rational(f, value));
            }
        }
    }
    return widest;
}

bool has_statement_before_uncertain_end(const ProblemInstanceImpl& problem) {
    for (Node* e : problem.expressions()) {
        if (widen(problem.env_, e, rational(1)) != e) return true;
    }
    return false;
}

bool has_unholdable_action(const ProblemInstanceImpl& problem) {
    return holdable_actions(problem, nullptr).size() != problem.actions().size();
}

HoldableActionsCompiler::HoldableActionsCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem)
    : BasicTransformer(problem) {}

HoldableActionsCompiler::~HoldableActionsCompiler() = default;

void HoldableActionsCompiler::do_computation() {
    kept_ = holdable_actions(*input_, nullptr);
    std::vector<std::shared_ptr<ActionImpl>> actions;
    for (const std::shared_ptr<ActionImpl>& action : values_of(input_->actions())) {
        if (kept_.count(action.get()) != 0) actions.push_back(action);
    }
    // The costs of the actions left out go with them.
    std::vector<std::shared_ptr<PlanQualityMetric>> metrics;
    for (const std::shared_ptr<PlanQualityMetric>& metric : input_->metrics()) {
        if (metric->kind != MINIMIZE_ACTION_COST) {
            metrics.push_back(metric);
            continue;
        }
        auto kept = std::make_shared<MinimizeActionCost>();
        for (const auto& [action, cost] : static_cast<const MinimizeActionCost&>(*metric).costs) {
            if (kept_.count(action.get()) != 0) kept->add_cost(action, cost);
        }
        metrics.push_back(std::move(kept));
    }
    result_ = input_with(actions, metrics);
}

std::shared_ptr<Plan> HoldableActionsCompiler::map_back(std::shared_ptr<Plan> plan) const { return plan; }

BasicTransformer::StepTarget HoldableActionsCompiler::map_back(std::shared_ptr<InstanceImpl> instance,
                                                               std::shared_ptr<ActionImpl> action,
                                                               std::vector<Node*> arguments) const {
    return {std::move(instance), std::move(action), std::move(arguments)};
}

std::vector<BasicTransformer::ForwardStepTarget> HoldableActionsCompiler::map_forward(
    std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action, std::vector<Node*> arguments) const {
    if (kept_.count(action.get()) == 0) throw_unknown_action("compiler");
    return {{std::move(instance), std::move(action), std::move(arguments), nullptr}};
}

std::shared_ptr<TimeTriggeredPlan> HoldableActionsCompiler::map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const {
    for (const auto& [start, steps] : plan->steps) {
        for (const auto& step : steps) {
            if (kept_.count(step->action.get()) == 0) throw_unknown_action("compiler");
        }
    }
    return plan;
}

UncertainEndCompiler::UncertainEndCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem, rational spread,
                                           std::string planner)
    : BasicTransformer(problem), spread_(std::move(spread)), planner_(std::move(planner)) {}

UncertainEndCompiler::~UncertainEndCompiler() {
    forward_.clear();
    back_.clear();
}

void UncertainEndCompiler::do_computation() {
    Environment& env = input_->env_;
    result_ = rebuild_one_for_one(
        *input_,
        [&](Node* e, const std::string& where, std::vector<Node*>& out) {
            if (where != "in the problem" || spread_ <= rational(0)) {
                out.push_back(e);
                return;
            }
            Node* widened = widen(env, e, spread_);
            if (widened == nullptr) {
                InternalError error(planner_ +
                                    " does not support containment windows timed from the end where steps of "
                                    "uncertain length may place the end: ");
                error.stream() << print_expression{e};
                throw error;
            }
            out.push_back(widened);
        },
        back_, forward_);
}

std::shared_ptr<Plan> UncertainEndCompiler::map_back(std::shared_ptr<Plan> plan) const {
    return map_back_one_for_one(plan, back_);
}

BasicTransformer::StepTarget UncertainEndCompiler::map_back(std::shared_ptr<InstanceImpl> instance,
                                                            std::shared_ptr<ActionImpl> action,
                                                            std::vector<Node*> arguments) const {
    auto it = back_.find(action);
    if (it == back_.end()) throw_unknown_action("compiler");
    return {std::move(instance), it->second, std::move(arguments)};
}

std::vector<BasicTransformer::ForwardStepTarget> UncertainEndCompiler::map_forward(
    std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action, std::vector<Node*> arguments) const {
    auto it = forward_.find(action);
    if (it == forward_.end()) throw_unknown_action("compiler");
    return {{std::move(instance), it->second, std::move(arguments), nullptr}};
}

std::shared_ptr<TimeTriggeredPlan> UncertainEndCompiler::map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const {
    return map_forward_one_for_one(plan, forward_);
}

}  // namespace velko::model
