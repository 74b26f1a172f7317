// An independent check of a time-triggered plan against the problem it was
// made for, by simulation: every condition holds where its interval says,
// durations satisfy their constraints, no two steps write one fluent at one
// time and the goals hold at the end. Written for the small problems of the
// SMT tests: Boolean and numeric fluents, assignments at single time points
// of an action or of the plan, conditions over the intervals of actions,
// untimed duration constraints. The empty string means valid; otherwise the
// text says what failed.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/action.h"
#include "model/compilers/duration_bounds.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/printer.h"
#include "model/expressions/simplifier.h"
#include "model/expressions/substitution.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "plans/time_triggered_plan.h"

namespace velko::smt::testing {

class PlanChecker {
public:
    PlanChecker(Environment& env, const model::ProblemInstanceImpl& problem)
        : env_(env), ef_(env.get_expression_factory()), problem_(problem) {}

    std::string check(const TimeTriggeredPlan& plan) {
        // Plan-level expressions: initial values (assignments at the start
        // or untimed), goals at the end.
        for (Node* e : problem_.expressions()) {
            Node* interval = nullptr;
            Node* body = e;
            if (ef_.is_temporal_expression(e)) {
                interval = e->child(0);
                body = e->child(1);
            }
            if (is_effect(ef_, body)) {
                const rational at = interval ? point(interval->child(0), rational(0), rational(0)) : rational(0);
                // Start values are the state before anything happens at
                // time 0, where steps may start and write.
                add_effects(body, at == rational(0) ? rational(-1) : at, {});
            } else if (interval && ef_.is_point_interval(interval) && ef_.is_end_anchor(interval->child(0))) {
                goals_.push_back(body);
            } else {
                return "unsupported problem expression " + text(e);
            }
        }
        for (const auto& [start, steps] : plan.steps) {
            for (const auto& step : steps) {
                if (start < rational(0)) return "a step starts before 0";
                if (step->duration < rational(0)) return "negative duration of " + step->action->name();
                std::unordered_map<Node*, Node*> binding;
                for (std::size_t i = 0; i < step->parameters.size(); ++i) {
                    binding[ef_.make_parameter_reference(step->action->parameters()[i])] = step->parameters[i];
                }
                binding[ef_.make_duration_anchor()] = ef_.make_rational_constant(step->duration);
                const rational end = start + step->duration;
                for (Node* e : step->action->expressions()) {
                    if (!ef_.is_temporal_expression(e)) {
                        if (is_effect(ef_, e)) {
                            add_effects(e, start, binding);
                        } else if (ef_.is_assign(e)) {  // duration := c
                            if (!holds(ef_.make_equals(e->child(0), e->child(1)), {}, binding)) {
                                return "duration of " + step->action->name();
                            }
                        } else if (!holds(e, {}, binding)) {
                            return "untimed constraint of " + step->action->name() + ": " + text(e);
                        }
                        continue;
                    }
                    Node* interval = e->child(0);
                    Node* body = e->child(1);
                    if (is_effect(ef_, body)) {
                        add_effects(body, point(interval->child(0), start, end), binding);
                        continue;
                    }
                    const std::string who = step->action->name() + " at " + start.str() + ": " + text(e);
                    if (ef_.is_point_interval(interval)) {
                        conditions_.push_back({body, binding, point(interval->child(0), start, end), {}, true, true, who});
                    } else {
                        const bool closed_lower = ef_.is_closed_interval(interval) || ef_.is_right_open_interval(interval);
                        conditions_.push_back({body, binding, point(interval->child(0), start, end),
                                               point(interval->child(1), start, end), closed_lower, false, who});
                    }
                }
            }
        }
        // No two writes of one fluent at one time.
        std::map<rational, std::set<Node*>> written;
        for (const Write& w : writes_) {
            if (!written[w.time].insert(w.target).second) return "two writes of " + text(w.target) + " at " + w.time.str();
        }
        for (const Condition& c : conditions_) {
            if (c.point) {
                if (!holds(c.body, state(c.from, false), c.binding)) return "condition " + c.who;
                continue;
            }
            if (c.closed_lower && !holds(c.body, state(c.from, false), c.binding)) return "condition " + c.who;
            if (!holds(c.body, state(c.from, true), c.binding)) return "condition " + c.who;
            for (const auto& [time, targets] : written) {
                if (c.from < time && time < c.to && !holds(c.body, state(time, true), c.binding)) {
                    return "condition " + c.who + " at " + time.str();
                }
            }
        }
        const State last = state(last_time(), true);
        for (Node* g : goals_) {
            if (!holds(g, last, {})) return "goal " + text(g);
        }
        return "";
    }

private:
    using State = std::unordered_map<Node*, Node*>;
    struct Write {
        rational time;
        Node* target;  // ground fluent reference
        Node* value;   // ground expression, read before `time`
    };
    struct Condition {
        Node* body;
        std::unordered_map<Node*, Node*> binding;
        rational from, to;
        bool closed_lower;
        bool point;
        std::string who;
    };

    static std::string text(Node* e) {
        std::ostringstream os;
        os << print_expression{e};
        return os.str();
    }

    rational point(Node* p, const rational& start, const rational& end) {
        const auto [from_start, offset] = timing(ef_, p);
        return from_start ? start + offset : end - offset;
    }

    Node* ground(Node* e, const std::unordered_map<Node*, Node*>& binding) {
        model::ExpressionSubstituter sub(env_, binding, {}, false);
        return sub(e);
    }

    void add_effects(Node* body, const rational& at, const std::unordered_map<Node*, Node*>& binding) {
        if (ef_.is_and(body)) {
            for (Node* c : body->children()) add_effects(c, at, binding);
            return;
        }
        writes_.push_back({at, ground(body->child(0), binding), ground(body->child(1), binding)});
    }

    rational last_time() const {
        rational last(0);
        for (const Write& w : writes_) {
            if (w.time > last) last = w.time;
        }
        return last;
    }

    // The values in force just before `at` (inclusive false) or just after
    // the writes at `at` (inclusive true).
    State state(const rational& at, bool inclusive) {
        std::map<rational, std::vector<const Write*>> by_time;
        for (const Write& w : writes_) {
            if (w.time < at || (inclusive && w.time == at)) by_time[w.time].push_back(&w);
        }
        State s;
        for (const auto& [time, ws] : by_time) {
            State next = s;
            for (const Write* w : ws) next[w->target] = value(w->value, s);
            s = std::move(next);
        }
        return s;
    }

    Node* value(Node* e, const State& s) {
        model::ExpressionSubstituter sub(env_, s, {}, false);
        model::ExpressionSimplifier simplify(env_);
        return simplify(sub(e));
    }

    bool holds(Node* e, const State& s, const std::unordered_map<Node*, Node*>& binding) {
        Node* v = value(ground(e, binding), s);
        return model::ExpressionFactory::kind(v) == model::ExpressionOperatorKind::TRUE;
    }

    Environment& env_;
    model::ExpressionFactory& ef_;
    const model::ProblemInstanceImpl& problem_;
    std::vector<Write> writes_;
    std::vector<Condition> conditions_;
    std::vector<Node*> goals_;
};

}  // namespace velko::smt::testing
