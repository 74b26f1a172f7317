#include "model/compilers/empty_conditions_compiler.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/error.h"
#include "model/action.h"
#include "model/action_times.h"
#include "model/compilers/duration_bounds.h"
#include "model/environment.h"
#include "model/expressions/contains.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/printer.h"
#include "model/expressions/simplifier.h"
#include "model/expressions/time_simplifier.h"
#include "model/metric.h"
#include "model/problem.h"

namespace velko::model {

namespace {

// An interval bound read as an anchor and a constant offset.
struct Offset {
    bool from_start;
    rational value;
};

// A bound is a time measured from the start or the end (read_folded_time)
// that lies inside the action: start + c is (start, c), end - c is (end, c),
// with c >= 0.
std::optional<Offset> read_bound(const ExpressionFactory& ef, Node* point) {
    const std::optional<TimeReading> time = read_folded_time(ef, point);
    if (!time || time->anchor == TimeReading::Anchor::none) return std::nullopt;
    const bool from_start = time->anchor == TimeReading::Anchor::start;
    const rational c = from_start ? time->offset : -time->offset;
    if (c < rational(0)) return std::nullopt;
    return Offset{from_start, c};
}

// An interval with an end left out (one or both) holds a point over
// [start + c1, end - c2] only from a duration above c1 + c2.
bool has_an_open_end(const ExpressionFactory& ef, Node* interval) {
    return !ef.is_left_closed(interval) || !ef.is_right_closed(interval);
}

// One run of do_computation: the walkers shared by all actions, and the
// splitting of one action at a time.
class Splitter {
public:
    using Run = DurationRangeCompiler::Run;
    using FreshParameters = DurationRangeCompiler::FreshParameters;

    Splitter(Environment& env, DurationRangeCompiler::CopyRecorder record_copy)
        : env_(env),
          ef_(env.get_expression_factory()),
          simplify_(env),
          has_or_(env, ExpressionOperatorKind::OR),
          reads_fluent_(env, ExpressionOperatorKind::FLUENT_REFERENCE),
          record_copy_(std::move(record_copy)) {}

    // Makes the copies of `action`; true when the action changed in a way
    // that needs copies (a dropped condition or a copy below a threshold).
    bool split(const std::shared_ptr<ActionImpl>& action);

private:
    void sort_expressions(const ActionImpl& action);
    void sweep(const std::shared_ptr<ActionImpl>& action);
    void last_copy(const std::shared_ptr<ActionImpl>& action);
    // A copy over `range` holding the kept expressions, the active
    // conditions and `extra`, made only when the range is not empty (a
    // range without upper bound counts only with `unbounded_allowed`);
    // true when made.
    bool copy_over(const std::shared_ptr<ActionImpl>& action, Node* range, const std::vector<Node*>& extra,
                   bool unbounded_allowed);
    // The range below or at a threshold: the duration constraints, the
    // current lower constraint when there is one, and `comparison`.
    Node* range(Node* comparison) const;
    Node* constant(const rational& v) { return ef_.make_rational_constant(v); }

    Environment& env_;
    ExpressionFactory& ef_;
    ExpressionSimplifier simplify_;
    CheckContainsWalker has_or_;
    CheckContainsWalker reads_fluent_;
    DurationRangeCompiler::CopyRecorder record_copy_;

    // Per action.
    bool changed_ = false;
    std::vector<Node*> kept_;
    std::vector<Node*> duration_constraints_;
    Node* all_constraints_ = nullptr;
    std::map<rational, std::vector<Node*>> thresholds_;
    std::vector<Node*> active_;
    Node* lower_constraint_ = nullptr;
};

bool Splitter::split(const std::shared_ptr<ActionImpl>& action) {
    changed_ = false;
    kept_.clear();
    duration_constraints_.clear();
    thresholds_.clear();
    active_.clear();
    lower_constraint_ = nullptr;
    sort_expressions(*action);
    all_constraints_ = ef_.make_and(duration_constraints_);
    // A length read from the state has no range to sweep here: the planner
    // asks each condition at the length each step takes, where its interval
    // holds a point.
    if (std::any_of(duration_constraints_.begin(), duration_constraints_.end(),
                    [this](Node* c) { return reads_fluent_(c); })) {
        for (const auto& [t, conditions] : thresholds_) kept_.insert(kept_.end(), conditions.begin(), conditions.end());
        thresholds_.clear();
    }
    sweep(action);
    last_copy(action);
    return changed_;
}

void Splitter::sort_expressions(const ActionImpl& action) {
    const std::vector<Node*> statements(action.expressions().begin(), action.expressions().end());
    // Read only where an interval needs it: the sweep reads constraints
    // only at thresholds.
    std::optional<std::optional<rational>> length;
    auto fixed = [&]() -> const std::optional<rational>& {
        if (!length) {
            std::vector<Node*> constraints;
            for (Node* e : statements) {
                Node* c = simplify_(e);
                if (!ef_.is_temporal_expression(c) && is_duration_constraint(ef_, c)) constraints.push_back(c);
            }
            length = one_length(ef_, constraints);
        }
        return *length;
    };
    for (Node* e : action.expressions()) {
        Node* s = simplify_(e);
        const bool temporal = ef_.is_temporal_expression(s);
        // A condition over an interval, or a containment over a window, whose
        // ends hold no point at any length, wherever they lie (`[start - 1,
        // start - 1)`, `(start, start) contains`), asks nothing.
        if (asks_nothing_at_any_length(ef_, s)) {
            changed_ = true;
            continue;
        }
        // So does a containment whose window holds no point at any length
        // the action may take (`[start + 3, end] contains h` at length 2).
        if (temporal && ef_.is_contains(s->child(0)) && asks_at_no_length(ef_, statements, s)) {
            changed_ = true;
            continue;
        }
        // A containment's window is no interval of this split: its second
        // child is the containment's length, or none.
        if (!temporal || ef_.is_point_interval(s->child(0)) || ef_.is_contains(s->child(0)) ||
            ef_.is_assign(s->child(1))) {
            if (!temporal && is_duration_constraint(ef_, s)) {
                if (has_or_(s)) throw InternalError("Duration disjunctions not supported!");
                duration_constraints_.push_back(ef_.is_assign(s) ? ef_.make_equals(s->child(0), s->child(1)) : s);
            } else {
                kept_.push_back(s);
            }
            continue;
        }
        Node* interval = s->child(0);
        const bool lc = ef_.is_left_closed(interval);
        const bool uc = ef_.is_right_closed(interval);
        const std::optional<Offset> lo = read_bound(ef_, interval->child(0));
        const std::optional<Offset> hi = read_bound(ef_, interval->child(1));
        // A condition over an interval that holds no point asks nothing.
        if (lo && hi && lo->from_start && hi->from_start) {
            if (!holds_no_point(lc, uc, lo->value, hi->value)) {
                kept_.push_back(s);
            } else {
                changed_ = true;
            }
        } else if (lo && hi && lo->from_start) {
            thresholds_[lo->value + hi->value].push_back(s);
        } else if (lo && hi && !hi->from_start) {
            // Both ends lie their offsets before the end.
            if (!holds_no_point(lc, uc, -lo->value, -hi->value)) {
                kept_.push_back(s);
            } else {
                changed_ = true;
            }
        } else if (lo && hi && fixed() && lo->value <= *fixed()) {
            // From the end to the start (`[end - 1, start + 3/2]`): at the
            // one length the action takes, the end is a time from the
            // start, and so is the lower bound. Written so, every later
            // reader meets an interval from the start.
            changed_ = true;
            const rational from = *fixed() - lo->value;
            if (!holds_no_point(lc, uc, from, hi->value)) {
                Node* lower = time_node(ef_, TimeReading{TimeReading::Anchor::start, from});
                kept_.push_back(
                    ef_.make_temporal_expression(ef_.make_interval(lower, interval->child(1), lc, uc), s->child(1)));
            }
        } else {
            InternalError error(
                "Durative conditions must have the form: [start + c1, start + c2], [start + c1, end - c2] or "
                "[end - c1, end - c2] with c1>=0 and c2>=0");
            error.stream() << ": in action " << action.name() << ": " << print_expression{e};
            // The one form refused only for the length it lacks.
            if (lo && hi) {
                error.stream() << " (from a time read from the end to one read from the start, at no one length)";
            }
            throw error;
        }
    }
}

Node* Splitter::range(Node* comparison) const {
    if (lower_constraint_ == nullptr) return ef_.make_and(all_constraints_, comparison);
    return ef_.make_and({all_constraints_, lower_constraint_, comparison});
}

void Splitter::sweep(const std::shared_ptr<ActionImpl>& action) {
    Node* duration = ef_.make_duration_anchor();
    for (const auto& [t, conditions] : thresholds_) {
        std::vector<Node*> closed;
        std::vector<Node*> open;
        for (Node* c : conditions) (has_an_open_end(ef_, c->child(0)) ? open : closed).push_back(c);
        Node* at = constant(t);
        // Every copy made in the sweep is a change, unlike the last copy.
        if (closed.empty()) {
            changed_ |= copy_over(action, range(ef_.make_le(duration, at)), {}, false);
            active_.insert(active_.end(), open.begin(), open.end());
            lower_constraint_ = ef_.make_gt(duration, at);
        } else if (open.empty()) {
            changed_ |= copy_over(action, range(ef_.make_lt(duration, at)), {}, false);
            active_.insert(active_.end(), closed.begin(), closed.end());
            lower_constraint_ = ef_.make_ge(duration, at);
        } else {
            changed_ |= copy_over(action, range(ef_.make_lt(duration, at)), {}, false);
            // Only the closed conditions hold over a single instant.
            changed_ |=
                copy_over(action, ef_.make_and(all_constraints_, ef_.make_equals(duration, at)), closed, false);
            active_.insert(active_.end(), closed.begin(), closed.end());
            active_.insert(active_.end(), open.begin(), open.end());
            lower_constraint_ = ef_.make_gt(duration, at);
        }
    }
}

bool Splitter::copy_over(const std::shared_ptr<ActionImpl>& action, Node* range, const std::vector<Node*>& extra,
                         bool unbounded_allowed) {
    FreshParameters fresh(env_, *action);
    Node* guard = fresh.substitute(range);
    Bound<rational> lo{rational(0), false};
    Bound<rational> hi{rational(-1), false};
    update_duration_bound(ef_, guard, lo, hi);
    const bool non_empty = lo.value < hi.value || (unbounded_allowed && hi.value == rational(-1)) ||
                           (lo.value == hi.value && !lo.strict && !hi.strict);
    if (!non_empty) return false;
    std::vector<Node*> expressions;
    expressions.reserve(kept_.size() + active_.size() + extra.size() + 1);
    for (Node* e : kept_) expressions.push_back(fresh.substitute(e));
    for (Node* e : active_) expressions.push_back(fresh.substitute(e));
    for (Node* e : extra) expressions.push_back(fresh.substitute(e));
    expressions.push_back(update_duration_expression(ef_, lo, hi));
    record_copy_(action, fresh, expressions, guard);
    return true;
}

void Splitter::last_copy(const std::shared_ptr<ActionImpl>& action) {
    if (!thresholds_.empty()) {
        // Every condition over [start + c1, end - c2] is active by now.
        copy_over(action, ef_.make_and(all_constraints_, lower_constraint_), {}, true);
        return;
    }
    // The action's own constraints stand, whatever their form: nothing
    // needs to read them.
    FreshParameters fresh(env_, *action);
    std::vector<Node*> expressions;
    expressions.reserve(kept_.size() + 1);
    for (Node* e : kept_) expressions.push_back(fresh.substitute(e));
    if (!duration_constraints_.empty()) expressions.push_back(fresh.substitute(all_constraints_));
    record_copy_(action, fresh, expressions, ef_.make_boolean_constant(true));
}

}  // namespace

EmptyConditionsCompiler::EmptyConditionsCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem)
    : DurationRangeCompiler(problem) {}

EmptyConditionsCompiler::~EmptyConditionsCompiler() = default;

void EmptyConditionsCompiler::do_computation() {
    Run run = start_run("Multiple MINIMIZE_ACTION_COST metric");
    Splitter splitter(input_->env_, copy_recorder(run));
    bool changed = false;
    for (const auto& [name, action] : input_->actions()) {
        action_copies[action].clear();
        changed |= splitter.split(action);
    }
    if (!changed) {
        // The copies are discarded, but the names they took stay taken.
        run.actions.clear();
        copy_sources.clear();
        action_copies.clear();
        if (run.costs) run.costs = std::make_shared<MinimizeActionCost>();
        for (const auto& [name, action] : input_->actions()) pass_unchanged(run, action);
        if (run.costs) run.costs->costs = run.input_costs->costs;
    }
    finish_run(run);
}

}  // namespace velko::model
