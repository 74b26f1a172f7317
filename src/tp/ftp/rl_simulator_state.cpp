// The simulator's view of a state (the state vector and its temporal-network
// part) and its transitions (stepping through the successor cache,
// termination, rewards and the applicability questions).
#include <unordered_set>

#include "core/configuration.h"
#include "core/error.h"
#include "model/environment.h"
#include "model/expressions/free_vars.h"
#include "search/all_values_evaluator.h"
#include "search/expression_evaluator.h"
#include "tp/ftp/rl_simulator.h"
#include "tp/ftp/rl_simulator_internal.h"
#include "tp/heuristics.h"

namespace velko::tp::ftp {

namespace {

// Turns a null state into an InternalError before anything is read. The reference does not own the
// state, so the caller's pointer must outlive its use.
const SearchState<double>& checked(const SearchState<double>* state) {
    if (state == nullptr) {
        throw InternalError("The simulator was given no state");
    }
    return *state;
}

// The todo list whose first event belongs to the action, or null.
const TodoList* open_list(const SearchState<double>& state, const ActionPtr& action) {
    // Actions are compared by pointer. If several lists belong to one action, the first in list
    // order wins, so the state vector, step and is_running all speak of the same one.
    for (const TodoList& list : state.todo_lists) {
        if (!list.empty() && list.front().first->action() == action) {
            return &list;
        }
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// State vector

std::vector<float> RLSimulator::get_state_as_float_vec(const StatePtr& state) {
    return get_state_as_float_vec(state.get());
}

// Appends one block per enabled option in a fixed order, so the position of a float depends on
// which options are on. Moving a block changes the layout for whoever reads the vector.
std::vector<float> RLSimulator::get_state_as_float_vec(const SearchState<double>* state_ptr) {
    const SearchState<double>& state = checked(state_ptr);
    std::vector<float> v;
    v.reserve(get_state_size());

    if (use_fluents) {
        const std::vector<Node*>& values = state.assignments();
        // Slot k of the values is scaled by the bounds of the same k. A packed state has an empty
        // value vector and would add no floats here, shifting every later block, so the state must
        // be unpacked.
        for (std::size_t k = 0; k < values.size(); ++k) {
            v.push_back(detail::normalised(vector_value(values[k]), bounds_of(k)));
        }
    }
    if (use_actions) {
        // A state may hold two plan-level lists (events anchored at the
        // plan's start and at its end): the float counts both.
        std::size_t plan_level = 0;
        for (const TodoList& list : state.todo_lists) {
            // An event without an action belongs to the plan itself. Two such lists with 3 and 2
            // pending events give 5.
            if (!list.empty() && !list.front().first->action()) {
                plan_level += list.size();
            }
        }
        v.push_back(static_cast<float>(plan_level));
        // The same list stepping and is_running find for the action; a
        // state holds few lists, so no table is built per vector.
        for (const ActionPtr& action : action_list) {
            const TodoList* list = open_list(state, action);
            // The float is the number of events still pending, not a flag: 4 left gives 4.0, and
            // an action that is not running gives 0.0.
            v.push_back(list == nullptr ? 0.0f : static_cast<float>(list->size()));
        }
    }
    if (use_is_applicable) {
        for (const ActionPtr& action : action_list) {
            v.push_back(FtpPlanner::is_applicable(state, action) ? 1.0f : 0.0f);
        }
    }
    if (use_was_applied) {
        // The history is walked once, from the latest event back, so that each action then costs a
        // single lookup. One performed event is enough to count, so an action still running is
        // already marked as applied.
        std::unordered_set<const model::ActionImpl*> applied;
        for (const StatePath* p = state.path.get(); p != nullptr; p = p->parent_node()) {
            if (const ActionPtr& owner = p->event_instance().first->action()) {
                applied.insert(owner.get());
            }
        }
        for (const ActionPtr& action : action_list) {
            v.push_back(applied.count(action.get()) != 0 ? 1.0f : 0.0f);
        }
    }
    if (use_will_be_applicable) {
        // Tests each action's condition against sets of values per fluent rather than the state's
        // single values, so 1.0 means the condition can become true, not that it holds now.
        const ValueSetTable reachable = hmax->assignments(state);
        AllValuesEvaluator evaluator(env_, reachable);
        for (const ActionPtr& action : action_list) {
            v.push_back(hmax->can_be_true(evaluator, action_conditions.at(action)) ? 1.0f : 0.0f);
        }
    }
    if (use_constants) {
        v.insert(v.end(), constant_values.begin(), constant_values.end());
    }
    if (use_goals) {
        v.insert(v.end(), goal_values.begin(), goal_values.end());
    }
    if (use_tn) {
        const std::vector<float> tn = tn_representation(&state);
        v.insert(v.end(), tn.begin(), tn.end());
    }
    if (use_makespan) {
        v.push_back(detail::vector_float(state.temporal_network->get_min_makespan()));
    }
    if (use_heuristic) {
        // Only the first heuristic's value enters the vector, the same one heuristic_value
        // returns.
        v.push_back(detail::vector_float(state.f(0)));
    }
    return v;
}

// Gives each event recorded before the latest performed one a float for its time relative to ref.
// Slots of events not recorded stay 0.
std::vector<float> RLSimulator::tn_representation(const SearchState<double>* state_ptr) {
    const SearchState<double>& state = checked(state_ptr);
    std::vector<float> v(tn_size, 0.0f);
    const auto& network = *state.temporal_network;
    const auto by_time = network.get_min_makespan_aggregate_solution(interpreter);
    // With an empty history the value is -1.0, which matches no instant from 0 on, so the loop
    // then stops nowhere early.
    const double last =
        state.path ? network.get_min_makespan_solution_value(interpreter, state.path->event_instance()) : -1.0;

    // ref: the start of the busy period before `last`, the latest time at
    // which every action that had started had also ended.
    long long open = 0;
    double ref = 0.0;
    std::unordered_map<Event*, double> recorded;
    for (const auto& [t, instances] : by_time) {
        // Leaves out the whole instant of the latest performed event and everything after it,
        // including pending events. This relies on by_time running in ascending order and on both
        // times coming from the same solution, since they are compared exactly.
        if (t == last) {
            break;
        }
        long long starts = 0;
        long long ends = 0;
        for (const EventInstance& x : instances) {
            Event* e = x.first;
            if (!e->action()) {
                continue;
            }
            switch (e->kind()) {
                case EventKind::START_ACTION:
                    ++starts;
                    // Keyed by event, so when an action has run more than once the later time
                    // replaces the earlier.
                    recorded[e] = t;
                    break;
                case EventKind::CONDITION:
                case EventKind::EFFECT:
                    recorded[e] = t;
                    break;
                case EventKind::END_ACTION:
                    // An end only moves the count that decides ref; its time is not recorded.
                    ++ends;
                    break;
                default:
                    break;
            }
        }
        // Ends are taken off before the test and starts added after it, so an action that starts
        // just as the last open one ends begins a new busy period. With A running from 0 to 5 and
        // B starting at 5, open falls to 0, ref becomes 5, and open rises to 1. Adding starts
        // first would leave ref at 0.
        open -= ends;
        if (open == 0) {
            ref = t;
        }
        open += starts;
    }

    // The single-precision 1e-7, widened: the tolerance of the planner's
    // queues, so that times the network separates by rounding only count
    // as the same instant.
    constexpr double tolerance = static_cast<double>(1e-7f);
    for (const auto& [e, t] : recorded) {
        const std::size_t slot = tn_offsets.at(e->action()) + e->pos();
        // Fails loudly rather than writing past the end of the vector.
        if (slot >= v.size()) {
            InternalError error("An event has no temporal-network slot: ");
            error.stream() << *e;
            throw error;
        }
        // The added 1 keeps an event at ref apart from an empty slot. With ref 5, a time of 5
        // gives 1, a time of 7 gives 3, and a time of 4 gives 0, like an event that never
        // happened.
        v[slot] = t - ref < -tolerance ? 0.0f
                                       : detail::vector_float(static_cast<double>(
                                             (static_cast<float>(t) - static_cast<float>(ref)) + 1.0f));
    }
    return v;
}

// ---------------------------------------------------------------------------
// Transitions

RLSimulator::StatePtr RLSimulator::initial_state() {
    // Must come first: step later compares the number of f values a state holds with the
    // heuristics installed.
    initialize_heuristic();
    return StatePtr(FtpPlanner::initial_state<double>());
}

RLSimulator::StatePtr RLSimulator::step(const StatePtr& state, std::size_t index, bool compute_heuristics) {
    const SearchState<double>& s = checked(state.get());
    StepKey key{state, index};
    // A hit returns the same successor object as before, ahead of the heuristic check and without
    // building a state. The optional tells a miss from a stored pointer.
    if (std::optional<StatePtr> cached = successor_cache.get(key)) {
        return *cached;
    }
    // A successor has its parent's f values, one per heuristic of the
    // set-up the parent was made under; the heuristics installed since
    // must not rate it into slots it does not have.
    const std::size_t rated = heuristics.empty() ? 1 : heuristics.size();
    if (compute_heuristics && s.f_count() != rated) {
        InvalidParameterError error("Option ftp-heuristic changed since the state was made: it holds ");
        error.stream() << s.f_count() << " heuristic values, the simulator now computes " << rated;
        throw error;
    }
    model::ExpressionFreeVars walker(env_);
    std::unique_ptr<SearchState<double>> next;
    if (index < action_list.size()) {
        const ActionPtr& action = action_list[index];
        if (const TodoList* list = open_list(s, action)) {
            next = get_new_state(s, list->front(), walker, compute_heuristics);
        } else {
            next = get_new_state(s, action, walker, compute_heuristics);
        }
    } else {
        // The at() call throws std::out_of_range when the state has no such list.
        const TodoList& list = s.todo_lists.at(index - action_list.size());
        next = get_new_state(s, list.front(), walker, compute_heuristics);
    }
    StatePtr successor(std::move(next));
    successor_cache.put(key, successor);
    return successor;
}

bool RLSimulator::done(const StatePtr& state) const {
    const SearchState<double>& s = checked(state.get());
    // Ends at a goal or once g reaches the limit. The cast drops any fraction, so with a limit of
    // 10 a g of 9.7 is not yet done.
    return s.is_goal() || static_cast<std::uint64_t>(s.g()) >= plan_size_limit;
}

double RLSimulator::reward(const StatePtr& previous, const StatePtr& next) {
    const SearchState<double>& before = checked(previous.get());
    const SearchState<double>& after = checked(next.get());
    // Reaching the goal pays 1.0 whatever the subgoal level, while subgoals together pay at most
    // 1e-05 per transition, so they cannot outweigh it.
    if (after.is_goal()) {
        return 1.0;
    }
    if (goal_equalities.empty()) {
        return 0.0;
    }
    Node* true_ = env_.get_expression_factory().make_boolean_constant(true);
    ExpressionEvaluator in_before(env_, fluent_index_map, before);
    ExpressionEvaluator in_after(env_, fluent_index_map, after);
    const long level = env_.get_configuration().get_integer_value("subgoals-reward");
    double count = 0.0;
    for (Node* goal : goal_equalities) {
        // Compares node pointers, which relies on the factory handing out one node for the
        // constant true.
        const bool holds = in_after(goal) == true_;
        if (level == 1) {
            // Level 1 pays each goal once until reset(). The memory lives in the simulator, not in
            // the state, so the result depends on earlier calls. A goal that does not hold is not
            // marked, because the insert is then skipped.
            if (holds && rewarded_goals.insert(goal).second) {
                count += 1;
            }
        } else if (level == 2) {
            // Level 2 pays whenever a goal turns true in this transition, so a goal that is lost
            // and regained pays again.
            if (holds && in_before(goal) != true_) {
                count += 1;
            }
        } else if (level == 3) {
            // Level 3 pays for every goal that holds afterwards, even if it held before.
            if (holds) {
                count += 1;
            }
        }
    }
    // Two of four goals counted give 2 / 4 * 1e-05 = 5e-06. The early return for no goals keeps
    // the divisor above zero.
    return count / static_cast<double>(goal_equalities.size()) * 1e-05;
}

// Without this call between runs, goals paid at level 1 in one run would pay nothing in the next.
void RLSimulator::reset() { rewarded_goals.clear(); }

bool RLSimulator::is_applicable(const StatePtr& state, std::size_t index) const {
    const SearchState<double>& s = checked(state.get());
    return index >= action_list.size() || FtpPlanner::is_applicable(s, action_list[index]);
}

// Looks only for conditions that are literally the constant false, alone or as the second child of
// a temporal expression. True therefore rules the action out in every state, while false promises
// nothing.
bool RLSimulator::is_never_applicable(std::size_t index) const {
    if (index >= action_list.size()) {
        return false;
    }
    model::ExpressionFactory& f = env_.get_expression_factory();
    Node* false_ = f.make_boolean_constant(false);
    for (Node* e : action_list[index]->expressions()) {
        if (e == false_ || (f.is_temporal_expression(e) && e->child(1) == false_)) {
            return true;
        }
    }
    return false;
}

bool RLSimulator::is_running(const StatePtr& state, std::size_t index) const {
    const SearchState<double>& s = checked(state.get());
    return index >= action_list.size() || open_list(s, action_list[index]) != nullptr;
}

double RLSimulator::heuristic_value(const StatePtr& state) const { return heuristic_value(state.get()); }

// Reads the value stored in the state and computes nothing.
double RLSimulator::heuristic_value(const SearchState<double>* state) const { return checked(state).f(0); }

}  // namespace velko::tp::ftp
