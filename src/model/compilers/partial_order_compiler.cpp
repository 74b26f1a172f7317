#include "model/compilers/partial_order_compiler.h"

#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "core/error.h"
#include "model/action.h"
#include "model/compilers/duration_bounds.h"
#include "model/environment.h"
#include "model/expressions/contains.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/simplifier.h"
#include "model/expressions/time_simplifier.h"
#include "model/problem.h"

namespace velko::model {

namespace {

using Range = Bound<rational>;

// One run of do_computation: the walkers shared by all actions, and the
// sweep of one action at a time.
class Sweeper {
public:
    using FreshParameters = DurationRangeCompiler::FreshParameters;

    Sweeper(Environment& env, DurationRangeCompiler::CopyRecorder record_copy)
        : env_(env),
          ef_(env.get_expression_factory()),
          simplify_(env),
          has_start_(env, ExpressionOperatorKind::START),
          has_end_(env, ExpressionOperatorKind::END),
          has_duration_(env, ExpressionOperatorKind::DURATION),
          reads_fluent_(env, ExpressionOperatorKind::FLUENT_REFERENCE),
          record_copy_(std::move(record_copy)) {}

    // Makes the copies of `action`; false when the action passes unchanged.
    bool split(const std::shared_ptr<ActionImpl>& action);

private:
    // Start offsets, end points and duration constraints of the action;
    // true when it has both inner start and inner end points.
    bool collect_points(const ActionImpl& action);
    // The exact value of `point` with the start anchor at 0 and the end
    // anchor at `end`.
    rational value_at(Node* point, Node* end);
    // The copy for the durations `guard` admits within the action's bounds;
    // skipped when none does.
    void copy(const std::shared_ptr<ActionImpl>& action, Node* guard);
    // Whether two assignments of one fluent fall on one instant when the
    // duration is `duration`.
    bool clashes(const ActionImpl& action, const rational& duration);

    Node* constant(const rational& v) { return ef_.make_rational_constant(v); }

    Environment& env_;
    ExpressionFactory& ef_;
    ExpressionSimplifier simplify_;
    CheckContainsWalker has_start_;
    CheckContainsWalker has_end_;
    CheckContainsWalker has_duration_;
    CheckContainsWalker reads_fluent_;
    DurationRangeCompiler::CopyRecorder record_copy_;

    // Per action.
    std::set<rational> start_offsets_;
    std::vector<Node*> end_points_;
    std::vector<Node*> duration_constraints_;
    Range lower_{rational(0), false};
    Range upper_{rational(-1), false};
};

rational Sweeper::value_at(Node* point, Node* end) {
    ExpressionSubstituter at(env_, {{ef_.make_start_anchor(), constant(rational(0))}, {ef_.make_end_anchor(), end}},
                             {}, false);
    return to_rational(ef_, simplify_(at(point)));
}

bool Sweeper::collect_points(const ActionImpl& action) {
    start_offsets_.clear();
    end_points_.clear();
    duration_constraints_.clear();
    bool inner_start = false;
    bool inner_end = false;
    Node* zero = constant(rational(0));
    ExpressionSubstituter at_zero(env_, {{ef_.make_start_anchor(), zero}, {ef_.make_end_anchor(), zero}}, {}, false);
    for (Node* e : action.expressions()) {
        Node* s = simplify_(e);
        if (!ef_.is_temporal_expression(s)) {
            if (is_duration_constraint(ef_, s)) duration_constraints_.push_back(s);
            continue;
        }
        Node* interval = s->child(0);
        const bool point_interval = ef_.is_point_interval(interval);
        for (Node* p : interval->children()) {
            if (has_start_(p)) {
                rational offset = to_rational(ef_, simplify_(at_zero(p)));
                if (offset != rational(0)) inner_start = true;
                start_offsets_.insert(std::move(offset));
            } else if (has_end_(p)) {
                end_points_.push_back(p);
                if (!ef_.is_zero(simplify_(at_zero(p)))) inner_end = true;
            } else if (point_interval && is_duration_constraint(ef_, s->child(1))) {
                duration_constraints_.push_back(s->child(1));
            }
        }
    }
    for (const auto& effect : action.simulated_effects()) {
        Node* point = effect->time_point(ef_);
        auto [at_start, offset] = timing(ef_, point);
        if (!(offset > rational(0))) continue;
        if (at_start) {
            start_offsets_.insert(offset);
            inner_start = true;
        } else {
            end_points_.push_back(point);
            inner_end = true;
        }
    }
    return inner_start && inner_end;
}

bool Sweeper::split(const std::shared_ptr<ActionImpl>& action) {
    if (!collect_points(*action)) return false;
    // A length read from the state has no range to sweep here: the planner
    // orders the points at the length each step takes.
    for (Node* c : duration_constraints_) {
        if (reads_fluent_(c)) return false;
    }

    lower_ = {rational(0), false};
    upper_ = {rational(-1), false};
    for (Node* c : duration_constraints_) update_duration_bound(ef_, c, lower_, upper_);
    if (upper_.value == rational(0)) throw InternalError("Zero-duration action not allowed!");

    Node* duration = ef_.make_duration_anchor();
    std::vector<rational> values;
    bool split = false;
    for (rational cur = lower_.value; cur <= upper_.value;) {
        values.clear();
        Node* end = constant(cur);
        for (Node* t : end_points_) values.push_back(value_at(t, end));

        // How much longer the duration must grow before the first
        // end-anchored point reaches the next start-anchored one.
        rational step = upper_.value;
        for (const rational& v : values) {
            auto k = start_offsets_.upper_bound(v);
            if (k != start_offsets_.end() && *k - v < step) step = *k - v;
        }

        bool exclude_cur = cur > lower_.value;
        if (cur == lower_.value) {
            rational gap = upper_.value;
            for (const rational& v : values) {
                auto k = start_offsets_.lower_bound(v);
                if (k != start_offsets_.end() && *k - v < gap) gap = *k - v;
            }
            if (gap == rational(0)) {
                // Points already meet at the lower bound.
                if (!clashes(*action, cur)) copy(action, ef_.make_equals(duration, end));
                exclude_cur = true;
            } else if (step == upper_.value) {
                break;
            }
        }

        const rational next = cur + step;
        Node* below_next = ef_.make_lt(duration, constant(next));
        copy(action, exclude_cur ? ef_.make_and(ef_.make_gt(duration, end), below_next) : below_next);
        if (!clashes(*action, next)) copy(action, ef_.make_equals(duration, constant(next)));
        split = true;
        cur = next;
    }
    return split;
}

bool Sweeper::clashes(const ActionImpl& action, const rational& duration) {
    std::set<std::pair<rational, Node*>> assigned;
    Node* end = constant(duration);
    for (Node* e : action.expressions()) {
        if (has_duration_(e) || !ef_.is_temporal_expression(e) || !ef_.is_assign(e->child(1))) continue;
        if (!assigned.emplace(value_at(e->child(0)->child(0), end), e->child(1)->child(0)).second) return true;
    }
    for (const auto& effect : action.simulated_effects()) {
        const rational time = value_at(effect->time_point(ef_), end);
        for (Node* fluent : effect->fluents) {
            if (!assigned.emplace(time, fluent).second) return true;
        }
    }
    return false;
}

void Sweeper::copy(const std::shared_ptr<ActionImpl>& action, Node* guard) {
    Range lo = lower_;
    Range hi = upper_;
    update_duration_bound(ef_, guard, lo, hi);
    const bool non_empty = lo.value < hi.value || hi.value == rational(-1) ||
                           (lo.value == hi.value && !lo.strict && !hi.strict);
    if (!non_empty) return;
    FreshParameters fresh(env_, *action);
    std::vector<Node*> expressions;
    expressions.reserve(action->expressions().size() + 1);
    // The bounds on the length are replaced by the copy's own range.
    for (Node* e : action->expressions()) {
        if (ef_.is_temporal_expression(e) || !is_duration_constraint(ef_, e)) {
            expressions.push_back(fresh.substitute(e));
        }
    }
    expressions.push_back(update_duration_expression(ef_, lo, hi));
    record_copy_(action, fresh, expressions, guard);
}

}  // namespace

PartialOrderCompiler::PartialOrderCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem)
    : DurationRangeCompiler(problem) {}

PartialOrderCompiler::~PartialOrderCompiler() = default;

void PartialOrderCompiler::do_computation() {
    Run run = start_run("Multiple MINIMIZE_ACTION_COST metrics");
    Sweeper sweeper(input_->env_, copy_recorder(run));
    for (const auto& [name, action] : input_->actions()) {
        action_copies[action].clear();
        if (!sweeper.split(action)) pass_unchanged(run, action);
    }
    finish_run(run);
}

}  // namespace velko::model
