// An independent check of time-triggered plans for the planner tests: the
// plan is simulated on the caller's problem, event time by event time.
// Conditions at a time are read before the effects at that time; a
// condition over an interval must hold at each closed end and in every
// state that holds for a while inside the interval. Two steps may not write
// one fluent at the same instant (the plan's epsilon must separate them); a
// condition read at the instant of another step's effect sees the value
// before it, so it must not depend on that effect. Durations must satisfy the
// actions' duration constraints in the state at the step's start, and the
// goals must hold at the end.
//
// Covers what the test problems use: ground or lifted actions with
// argument lists, constants-and-anchors time points (folded exactly),
// assignments. Returns "" for a valid plan, else what is wrong.
//
// check_happenings adds PDDL 2.1's rule for simultaneous happenings: at one
// instant, no two steps (the problem's own timed values and conditions
// count as one more) may act where an effect of one writes a fluent that
// the other reads there (a condition at that instant, a duration read at
// the start, the value or arguments of an effect) or writes. The plan's
// epsilon must separate them even where reading before writing would do.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/numbers.h"
#include "model/action.h"
#include "model/compilers/duration_bounds.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expressions/contains.h"
#include "model/expressions/free_vars.h"
#include "model/expressions/printer.h"
#include "model/expressions/substitution.h"
#include "model/expressions/time_simplifier.h"
#include "model/fluent.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "plans/time_triggered_plan.h"
#include "search/expression_evaluator.h"
#include "search/expression_evaluator_from_map.h"

namespace velko::tp::testing {

class PlanValidity {
public:
    PlanValidity(Environment& env, const model::ProblemInstanceImpl& problem) : env_(env), f_(env.get_expression_factory()), problem_(problem) {}

    std::string check(const TimeTriggeredPlan& plan) {
        try {
            return run(plan);
        } catch (const std::exception& e) {
            return std::string("error while checking: ") + e.what();
        }
    }

    std::string check_happenings(const TimeTriggeredPlan& plan) {
        happenings_apart_ = true;
        return check(plan);
    }

private:
    struct Effect {
        std::size_t step;
        rational time;
        Node* assignment;
    };
    struct Condition {
        std::size_t step;  // the problem itself is step SIZE_MAX
        rational lower, upper;
        bool lower_closed, upper_closed;
        Node* condition;
    };

    // Time of a point anchored at (start, end).
    rational time_of(Node* point, const rational& start, const rational& end) {
        auto [at_start, offset] = timing(f_, times_(point));
        return at_start ? start + offset : end - offset;
    }

    void add_timed(Node* e, std::size_t step, const rational& start, const rational& end) {
        Node* interval = e->child(0);
        Node* body = e->child(1);
        if (f_.is_assign(body)) {
            effects_.push_back({step, time_of(interval->child(0), start, end), body});
            return;
        }
        Condition c{step, time_of(interval->child(0), start, end), rational(0), true, true, body};
        if (f_.is_point_interval(interval)) {
            c.upper = c.lower;
        } else {
            c.upper = time_of(interval->child(1), start, end);
            c.lower_closed = f_.is_closed_interval(interval) || f_.is_right_open_interval(interval);
            c.upper_closed = f_.is_closed_interval(interval) || f_.is_left_open_interval(interval);
        }
        conditions_.push_back(c);
    }

    Node* evaluate(Node* e) {
        ExpressionEvaluatorFromMap evaluator(env_, values_);
        return evaluator(e);
    }

    bool holds(Node* condition) {
        Node* v = evaluate(condition);
        return f_.is_boolean_constant(v) && f_.get_boolean_constant(v);
    }

    std::string describe(const std::string& what, Node* e, const rational& t) {
        std::ostringstream os;
        os << what << " " << print_expression{e} << " at " << t;
        return os.str();
    }

    std::string run(const TimeTriggeredPlan& plan) {
        // Initial values; everything else of the problem is timed.
        std::vector<Node*> problem_timed;
        for (Node* e : problem_.expressions()) {
            std::shared_ptr<velko::Effect> effect = get_effect(f_, e, nullptr);
            if (effect && model::at_plan_start(times_, effect->timing)) {
                values_[f_.make_fluent_reference(effect->fluent, effect->args)] = evaluate(effect->value);
            } else {
                problem_timed.push_back(e);
            }
        }
        std::vector<Node*> duration_checks;
        std::vector<rational> duration_times;
        std::vector<std::size_t> duration_steps;
        rational makespan(0);
        std::size_t index = 0;
        model::CheckContainsWalker mentions_duration(env_, model::ExpressionOperatorKind::DURATION);
        for (const auto& [start, steps] : plan.steps) {
            for (const auto& step : steps) {
                const rational end = start + step->duration;
                if (makespan < end) makespan = end;
                std::unordered_map<Node*, Node*> bind;
                const auto& params = step->action->parameters();
                for (std::size_t i = 0; i < params.size(); ++i) {
                    bind[f_.make_parameter_reference(params[i])] = step->parameters.at(i);
                }
                bind[f_.make_duration_anchor()] = f_.make_rational_constant(step->duration);
                model::ExpressionSubstituter substitute(env_, bind, {}, true);
                for (Node* e : step->action->expressions()) {
                    Node* body = f_.is_temporal_expression(e) ? e->child(1) : e;
                    if (mentions_duration(body)) {
                        Node* check = f_.is_assign(body) ? f_.make_equals(body->child(0), body->child(1)) : body;
                        duration_checks.push_back(substitute(check));
                        duration_times.push_back(start);
                        duration_steps.push_back(index);
                        continue;
                    }
                    if (!f_.is_temporal_expression(e)) {
                        return describe("untimed expression of a step:", e, start);
                    }
                    add_timed(substitute(e), index, start, end);
                }
                ++index;
            }
        }
        // The plan's end comes after every step and every timed value of
        // the problem placed from its start.
        for (Node* e : problem_timed) {
            if (f_.is_temporal_expression(e) && f_.is_assign(e->child(1))) {
                auto [at_start, offset] = timing(f_, times_(e->child(0)->child(0)));
                if (at_start && makespan < offset) makespan = offset;
            }
        }
        const rational plan_end = makespan + rational(1);
        for (Node* e : problem_timed) {
            if (!f_.is_temporal_expression(e)) {
                return describe("untimed problem expression:", e, rational(0));
            }
            add_timed(e, SIZE_MAX, rational(0), plan_end);
        }

        std::set<rational> times{plan_end};
        for (const auto& e : effects_) times.insert(e.time);
        for (const auto& c : conditions_) {
            times.insert(c.lower);
            times.insert(c.upper);
        }
        for (const rational& t : duration_times) times.insert(t);

        for (const rational& t : times) {
            if (happenings_apart_) {
                std::string clash = interfering_happenings(t, duration_checks, duration_times, duration_steps);
                if (!clash.empty()) {
                    return clash;
                }
            }
            // Before the effects at t.
            for (std::size_t i = 0; i < duration_checks.size(); ++i) {
                if (duration_times[i] == t && !holds(duration_checks[i])) {
                    return describe("duration out of bounds:", duration_checks[i], t);
                }
            }
            for (const auto& c : conditions_) {
                const bool at_lower = c.lower == t && c.lower_closed;
                const bool at_upper = c.upper == t && c.upper_closed;
                if ((at_lower || at_upper) && !holds(c.condition)) {
                    return describe("condition fails:", c.condition, t);
                }
            }
            // Effects at t, computed in the state before them.
            std::map<Node*, std::pair<std::size_t, Node*>, model::ExpressionLt> writes;
            for (const auto& e : effects_) {
                if (e.time != t) continue;
                std::shared_ptr<velko::Effect> effect = get_effect(f_, e.assignment, nullptr);
                std::vector<Node*> args;
                for (Node* a : effect->args) args.push_back(evaluate(a));
                Node* target = f_.make_fluent_reference(effect->fluent, args);
                Node* value = evaluate(effect->value);
                if (!check_domain(f_, value, effect->fluent->type())) {
                    return describe("value out of bounds:", e.assignment, t);
                }
                auto [it, fresh] = writes.try_emplace(target, e.step, value);
                if (!fresh && it->second.first != e.step) {
                    return describe("two steps write", target, t);
                }
                it->second.second = value;
            }
            for (const auto& [target, write] : writes) {
                values_[target] = write.second;
            }
            // The state now holds until the next time.
            for (const auto& c : conditions_) {
                if (c.lower <= t && t < c.upper && !holds(c.condition)) {
                    return describe("condition fails after", c.condition, t);
                }
            }
        }
        return "";
    }

    // The ground fluents `e` reads in the current state, each added to
    // `touched` for `step`.
    void add_reads(Node* e, std::size_t step, std::map<Node*, std::set<std::size_t>, model::ExpressionLt>& touched) {
        for (Node* n : free_vars_(e)) {
            if (!f_.is_fluent_reference(n)) continue;
            std::vector<Node*> args;
            for (Node* a : n->children()) args.push_back(evaluate(a));
            touched[f_.make_fluent_reference(f_.get_fluent_from_reference(n), args)].insert(step);
        }
    }

    std::string interfering_happenings(const rational& t, const std::vector<Node*>& duration_checks,
                                       const std::vector<rational>& duration_times,
                                       const std::vector<std::size_t>& duration_steps) {
        std::map<Node*, std::set<std::size_t>, model::ExpressionLt> reads;
        std::map<Node*, std::set<std::size_t>, model::ExpressionLt> writes;
        for (std::size_t i = 0; i < duration_checks.size(); ++i) {
            if (duration_times[i] == t) add_reads(duration_checks[i], duration_steps[i], reads);
        }
        for (const auto& c : conditions_) {
            if ((c.lower == t && c.lower_closed) || (c.upper == t && c.upper_closed)) {
                add_reads(c.condition, c.step, reads);
            }
        }
        for (const auto& e : effects_) {
            if (e.time != t) continue;
            std::shared_ptr<velko::Effect> effect = get_effect(f_, e.assignment, nullptr);
            std::vector<Node*> args;
            for (Node* a : effect->args) {
                args.push_back(evaluate(a));
                add_reads(a, e.step, reads);
            }
            add_reads(effect->value, e.step, reads);
            writes[f_.make_fluent_reference(effect->fluent, args)].insert(e.step);
        }
        for (const auto& [fluent, writers] : writes) {
            std::set<std::size_t> touching = writers;
            if (auto r = reads.find(fluent); r != reads.end()) touching.insert(r->second.begin(), r->second.end());
            if (touching.size() > 1) {
                std::ostringstream os;
                os << "steps " << step_name(*touching.begin()) << " and " << step_name(*std::next(touching.begin()))
                   << " meet at " << t << " on " << print_expression{fluent} << ", which "
                   << (writers.size() > 1 ? "both write" : "one writes");
                return os.str();
            }
        }
        return "";
    }

    static std::string step_name(std::size_t step) {
        return step == SIZE_MAX ? std::string("problem") : std::to_string(step);
    }

    Environment& env_;
    model::ExpressionFactory& f_;
    const model::ProblemInstanceImpl& problem_;
    const model::TimeSimplifier times_{env_};
    model::ExpressionFreeVars free_vars_{env_};
    bool happenings_apart_ = false;
    std::unordered_map<Node*, Node*> values_;
    std::vector<Effect> effects_;
    std::vector<Condition> conditions_;
};

}  // namespace velko::tp::testing
