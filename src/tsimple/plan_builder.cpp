// Plan building of the tsimple planner: the path to a goal state becomes a
// partial-order plan whose steps are ordered only where they conflict. A
// step comes after the latest earlier step that writes a fluent it writes
// (and after every step from there on that read the very reference it
// writes), and after the latest earlier step that writes a fluent it reads.
// Conflicts are per fluent symbol for writes, since only actions are
// ground: f(a) and f(b) share their fluent. A step with a simulated effect
// reads every fluent: its client's function may read any.
#include <algorithm>
#include <memory>
#include <unordered_set>
#include <vector>

#include "core/error.h"
#include "model/action.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/free_vars.h"
#include "model/expressions/printer.h"
#include "model/fluent.h"
#include "model/simulated_effect.h"
#include "plans/pot_plan.h"
#include "search/expression_evaluator.h"
#include "tsimple/own_timeline.h"
#include "tsimple/search_state.h"
#include "tsimple/tsimple_planner.h"

namespace velko::tsimple {

Node* TSimplePlanner::step_duration(const std::shared_ptr<model::ActionImpl>& action, const SearchState& before,
                                    model::ExpressionFreeVars& free_vars, std::unordered_set<Node*>& reads) {
    auto& ef = env_.get_expression_factory();
    if (Node* fixed = get_fixed_duration(env_, ef, action)) return fixed;
    for (Node* e : action->expressions()) {
        if (!ef.is_assign(e) || !ef.is_duration_anchor(e->child(0))) continue;
        Node* length = e->child(1);
        const auto& depends = free_vars(length);
        reads.insert(depends.begin(), depends.end());
        // Walked inside its assignment, so that the length is folded as a
        // time (1/3 lasts a third).
        Node* value = ExpressionEvaluator(env_, fluent_index_map_, before)(e)->child(1);
        if (ef.is_rational_constant(value)) return value;
        if (ef.is_integer_constant(value)) return ef.make_rational_constant(rational(ef.get_integer_constant(value)));
        InternalError error("Action duration is not a number: in action ");
        error.stream() << as_written(planned_action(action)) << " duration " << print_expression{value};
        throw error;
    }
    // A flexible duration: the set-up chose the same length already.
    if (auto length = known_duration(env_, action, [&] { return as_written(planned_action(action)); })) {
        return ef.make_rational_constant(*length);
    }
    InternalError error("Action duration not specified: in action ");
    error.stream() << as_written(planned_action(action));
    throw error;
}

std::shared_ptr<POTPlan> TSimplePlanner::build_plan(SearchState& goal) {
    auto& ef = env_.get_expression_factory();
    auto plan = std::make_shared<POTPlan>(env_);
    std::vector<SearchState*> path;
    for (SearchState* state = &goal; state->last_action() != nullptr; state = state->parent()) {
        path.push_back(state);
    }
    std::reverse(path.begin(), path.end());
    // A state asleep on the path is woken while a step reads it, and sleeps
    // again after: a long path never holds all its states' values at once.
    std::vector<SearchState*> woken;
    auto awake = [&woken](SearchState& state) -> SearchState& {
        if (state.asleep()) {
            state.wake();
            woken.push_back(&state);
        }
        return state;
    };
    auto sleep_woken = [&woken](const SearchState* keep) {
        std::erase_if(woken, [keep](SearchState* state) {
            if (state == keep) return false;
            state->sleep();
            return true;
        });
    };

    std::vector<POTPlan::StepPtr> steps;
    std::vector<std::unordered_set<const model::FluentImpl*>> written;
    std::vector<std::unordered_set<Node*>> read;
    std::vector<char> reads_every;
    model::ExpressionFreeVars free_vars(env_);
    for (std::size_t i = 0; i < path.size(); ++i) {
        const SearchState& after = awake(*path[i]);
        const std::shared_ptr<model::ActionImpl>& action = after.last_action();
        std::unordered_set<Node*> reads;
        Node* duration = step_duration(action, awake(*path[i]->parent()), free_vars, reads);
        // The state before this step is read no more.
        sleep_woken(path[i]);
        POTPlan::StepPtr step =
            plan->add_step(rational(0), planned_action(action), {}, ef.get_rational_constant(duration),
                           after.as_expression(fluent_index_map_, ef, static_cast<int>(i)), nullptr);

        ClassicalAction ground(problem_, action);
        const auto& condition_reads = free_vars(ef.make_and(ground.conditions()));
        reads.insert(condition_reads.begin(), condition_reads.end());

        std::unordered_set<const model::FluentImpl*> writes;
        auto order_write = [&](Node* reference, const model::FluentImpl* fluent) {
            writes.insert(fluent);
            std::size_t start = 0;
            for (std::size_t j = i; j-- > 0;) {
                if (written[j].count(fluent) != 0) {
                    plan->add_precedence(steps[j], step);
                    start = j;
                    break;
                }
            }
            for (std::size_t k = start; k < i; ++k) {
                if (reads_every[k] != 0 || read[k].count(reference) != 0) plan->add_precedence(steps[k], step);
            }
        };
        for (const auto& [reference, effect] : ground.effects()) {
            order_write(reference, effect->fluent.get());
            const auto& value_reads = free_vars(effect->value);
            reads.insert(value_reads.begin(), value_reads.end());
            // The arguments pick the reference written: `v(9 / z) := 1`
            // reads z.
            for (Node* argument : effect->args) {
                const auto& argument_reads = free_vars(argument);
                reads.insert(argument_reads.begin(), argument_reads.end());
            }
        }
        for (const auto& simulated : ground.simulated_effects()) {
            for (Node* reference : simulated->fluents) {
                order_write(reference, ef.get_fluent_from_reference(reference).get());
            }
        }
        const bool simulates = !ground.simulated_effects().empty();
        if (simulates) {
            // After the latest earlier writer of each fluent.
            std::unordered_set<const model::FluentImpl*> seen;
            for (std::size_t j = i; j-- > 0;) {
                bool latest = false;
                for (const model::FluentImpl* fluent : written[j]) latest = seen.insert(fluent).second || latest;
                if (latest) plan->add_precedence(steps[j], step);
            }
        }
        for (Node* reference : reads) {
            // Constants are never written, so they order nothing.
            if (!ef.is_fluent_reference(reference)) continue;
            const model::FluentImpl* fluent = ef.get_fluent_from_reference(reference).get();
            for (std::size_t j = i; j-- > 0;) {
                if (written[j].count(fluent) != 0) {
                    plan->add_precedence(steps[j], step);
                    break;
                }
            }
        }
        steps.push_back(std::move(step));
        written.push_back(std::move(writes));
        read.push_back(std::move(reads));
        reads_every.push_back(simulates ? 1 : 0);
    }
    sleep_woken(nullptr);
    return plan;
}

}  // namespace velko::tsimple
