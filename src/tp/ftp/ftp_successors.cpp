// Successor generation of the forward temporal planner: performing an
// event instance (event application and its temporal constraints), opening
// an action (applicability, the new instance's anchors, bounds and todo
// list, its temporal constraints, temporal pruning), and opening a set of
// actions at once. Every function here reads its parent state only and
// works on a copy that shares the parent's network and path.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <unordered_set>

#include "core/configuration.h"
#include "core/error.h"
#include "model/action_times.h"
#include "model/compilers/duration_bounds.h"
#include "model/environment.h"
#include "model/expressions/free_vars.h"
#include "model/expressions/time_simplifier.h"
#include "model/fluent.h"
#include "model/problem.h"
#include "model/simulated_effect.h"
#include "search/expression_evaluator.h"
#include "tp/ftp/ftp_internal.h"
#include "tp/ftp/ftp_planner.h"

namespace velko::tp::ftp {

namespace {

// Both sets are ordered by node id.
bool intersects(const FluentSet& a, const FluentSet& b) {
    model::ExpressionLt lt;
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (lt(*i, *j)) {
            ++i;
        } else if (lt(*j, *i)) {
            ++j;
        } else {
            return true;
        }
    }
    return false;
}

// Tightens the bounds of a length with a duration constraint read in a
// state. False when the constraint bounds the length above by a negative
// number there (`duration := len` with len -1): no length meets it in that
// state.
bool tighten_in_state(const model::ExpressionFactory& f, Node* constraint, Bound<rational>& lower,
                      Bound<rational>& upper) {
    if (f.is_and(constraint)) {
        for (Node* c : constraint->children()) {
            if (!tighten_in_state(f, c, lower, upper)) {
                return false;
            }
        }
        return true;
    }
    const bool bounds_above = f.is_le(constraint) || f.is_lt(constraint) || f.is_equals(constraint) ||
                              f.is_assign(constraint);
    if (bounds_above && constraint->children().size() == 2) {
        Node* value = constraint->child(1);
        const bool negative = (f.is_integer_constant(value) && f.get_integer_constant(value) < 0) ||
                              (f.is_rational_constant(value) && f.get_rational_constant(value) < rational(0));
        if (negative) {
            return false;
        }
    }
    update_duration_bound(f, constraint, lower, upper);
    return true;
}

// The opening of a condition over an interval open at its lower end: it
// may share the instant of the effect just before it.
bool opens_after_its_instant(model::ExpressionFactory& f, const Event* e) {
    return e->is_start_durative() && e->is_left_open_condition(f);
}

}  // namespace

// ---------------------------------------------------------------------------
// Event application

template <typename N>
std::unique_ptr<SearchState<N>> FtpPlanner::check_and_apply(std::unique_ptr<SearchState<N>> state, Event* event) {
    model::ExpressionFactory& f = env_.get_expression_factory();
    if (event->kind() == EventKind::CONDITION) {
        Node* condition = event->expression()->child(1);
        if (!event->is_durative_condition(f)) {
            return condition_tests_(*state, condition) ? std::move(state) : nullptr;
        }
        auto opening = state->active_conditions.find(event->start_time_point());
        if (event->start_time_point() != nullptr && opening != state->active_conditions.end()) {
            if (!condition_tests_(*state, condition)) {
                return nullptr;
            }
            state->active_conditions.erase(opening);
            return state;
        }
        if (!event->is_left_open_condition(f) && !condition_tests_(*state, condition)) {
            return nullptr;
        }
        state->active_conditions.insert(event);
        return state;
    }

    auto active_hold = [this, &state]() {
        for (Event* c : state->active_conditions) {
            if (!condition_tests_(*state, c->expression()->child(1))) {
                return false;
            }
        }
        return true;
    };
    if (!active_hold()) {
        return nullptr;
    }
    const std::shared_ptr<model::SimulatedEffectImpl>& simulated = event->simulated_effect();
    std::vector<Node*> simulated_values;
    if (simulated) {
        // Computed on the state before the event's own assignments.
        simulated_values = simulated->function(state.get(), fluent_index_map, {});
        if (simulated_values.size() != simulated->fluents.size()) {
            InternalError error("A simulated effect returned ");
            error.stream() << simulated_values.size() << " values for " << simulated->fluents.size()
                           << " fluents";
            throw error;
        }
        for (std::size_t i = 0; i < simulated_values.size(); ++i) {
            problem_->require_value_of(simulated->fluents[i], simulated_values[i]);
        }
    }
    if (event->kind() == EventKind::EFFECT && !effect_writes_(*state, event->expression()->child(1))) {
        return nullptr;
    }
    if (simulated) {
        for (std::size_t i = 0; i < simulated_values.size(); ++i) {
            Node* reference = simulated->fluents[i];
            const std::shared_ptr<model::FluentImpl> fluent = f.get_fluent_from_reference(reference);
            if (!check_bounds(env_, fluent, simulated_values[i])) {
                return nullptr;
            }
            state->override_value(fluent_index_map, reference,
                                  model::value_of_type(f, simulated_values[i], *fluent->type()));
        }
    }
    if (!active_hold()) {
        return nullptr;
    }
    return state;
}

template <typename N>
bool FtpPlanner::to_prune_for_temporal_reason(const SearchState<N>& state, model::ExpressionFreeVars& fv) {
    using Network = typename SearchState<N>::Network;
    const Network& network = *state.temporal_network;
    const N eps = network.epsilon;
    // The effect instances of the earliest schedule by (time, node id): the
    // groups of one time in the order the aggregate solution lists them,
    // without building the whole aggregate.
    // Times are copied: the tentative checks below may move the network's
    // entries while they run.
    struct Timed {
        N time;
        std::uint32_t id;
    };
    // Reused from state to state; cleared before use.
    static thread_local std::vector<Timed> effects;
    effects.clear();
    network.for_each_time([this](std::uint32_t id, const N& time) {
        if (interpreter.get_t(id).first->is_effect()) {
            effects.push_back({time, id});
        }
    });
    std::stable_sort(effects.begin(), effects.end(), [](const Timed& a, const Timed& b) { return a.time < b.time; });
    for (std::size_t i = 0; i < effects.size(); ++i) {
        const EventInstance a = interpreter.get_t(effects[i].id);
        const FluentSet& fa = get_fluents(a.first, fv);
        for (std::size_t j = i + 1; j < effects.size() && !(effects[i].time < effects[j].time); ++j) {
            const EventInstance b = interpreter.get_t(effects[j].id);
            if (!intersects(fa, get_fluents(b.first, fv))) {
                continue;
            }
            if (network.consistent_with(interpreter, b, a, -eps) || network.consistent_with(interpreter, a, b, -eps)) {
                continue;
            }
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Action opening

template <typename N>
bool FtpPlanner::is_parallel_action(const SearchState<N>& state, const ActionPtr& action) const {
    // A step's list holds only events of its action, and the problem's own
    // lists none of an action: the first entry names the owner.
    const model::ActionImpl* own = one_action(action.get());
    for (const TodoList& list : state.todo_lists) {
        if (list.empty()) continue;
        const model::ActionImpl* owner = list.front().first->action().get();
        if (owner != nullptr && one_action(owner) == own) {
            return true;
        }
    }
    return false;
}

template <typename N>
std::optional<EventInstance> FtpPlanner::previous_step_end(const SearchState<N>& state,
                                                           const model::ActionImpl* action) const {
    const model::ActionImpl* own = one_action(action);
    for (const StatePath* p = state.path.get(); p != nullptr; p = p->parent_node()) {
        const EventInstance& x = p->event_instance();
        if (x.first->kind() == EventKind::START_ACTION && one_action(x.first->action().get()) == own) {
            // An opening numbers its end right after its start.
            return EventInstance{start_end_events.at(x.first->action()).second, x.second + 1};
        }
    }
    return std::nullopt;
}

template <typename N>
void FtpPlanner::follow_previous_step(SearchState<N>& state, const EventInstance& start) {
    // Each step started after the end of the one before it, so the newest
    // ends last. Its list may be gone long before its end (nothing happens
    // there): the path's order puts no happening of its after the opening,
    // yet the step runs until then.
    if (const auto end = previous_step_end(state, start.first->action().get())) {
        auto& network = *state.temporal_network;
        network.add_le(interpreter, *end, start, -network.epsilon);
    }
}

template <typename N>
bool FtpPlanner::is_applicable(const SearchState<N>& state, const ActionPtr& action) const {
    Node* condition = opening_plan(action).start_condition;
    return condition == nullptr || condition_tests_(state, condition);
}

template <typename N>
EventInstance FtpPlanner::add_action(SearchState<N>& state, const ActionPtr& action, std::size_t region) {
    auto& network = *state.temporal_network;
    const N eps = network.epsilon;
    const std::size_t c = state.next_instance;
    state.next_instance = c + 2;
    const auto& [start_event, end_event] = start_end_events.at(action);
    const EventInstance s{start_event, c};
    const EventInstance e{end_event, c + 1};
    // A step meeting a containment window may lie after the plan's end
    // where that end follows the caller's latest happening.
    if (!end_follows_last) {
        network.add_le(interpreter, e, EventInstance{end_plan_event, 0}, N(-1) - eps);
    } else if (window_actions.count(action.get()) == 0) {
        network.add_le(interpreter, e, EventInstance{end_plan_event, 0}, N(-1));
    }

    const OpeningPlan& plan = opening_plan(action);
    Bound<rational> lower{rational(0), false};
    Bound<rational> upper{rational(-1), false};
    N low;
    N up;
    if (plan.constant_bounds) {
        lower = plan.bounds.first;
        upper = plan.bounds.second;
        if constexpr (std::is_same_v<N, double>) {
            low = -plan.lower_double;
            up = plan.upper_double;
        } else {
            low = -lower.value;
            up = upper.value;
        }
    } else {
        ExpressionEvaluator evaluator(env_, fluent_index_map, state);
        for (Node* d : duration_constraints.at(action)) {
            if (!tighten_in_state(env_.get_expression_factory(), evaluator(d), lower, upper)) {
                // The end would come before the start: the network has no
                // schedule, and the action is not applicable here.
                network.add_le(interpreter, e, s, -eps);
                break;
            }
        }
        low = -detail::to_number<N>(lower.value);
        up = detail::to_number<N>(upper.value);
    }
    const bool has_upper = upper.value != rational(-1);
    if (lower.strict) {
        low = low - eps;
    }
    network.add_le(interpreter, s, e, low);
    if (has_upper) {
        if (upper.strict) {
            up = up - eps;
        }
        network.add_le(interpreter, e, s, up);
    }
    // A region takes the lengths from its lower threshold on and below its
    // upper one; the network picks one of them.
    const bool by_region = region != kEveryLength && !plan.thresholds.empty();
    if (by_region) {
        if (region > 0) {
            const auto& from = plan.thresholds[region - 1];
            N least = -detail::to_number<N>(from.length);
            if (from.strict) {
                least = least - eps;
            }
            network.add_le(interpreter, s, e, least);
        }
        if (region < plan.thresholds.size()) {
            const auto& below = plan.thresholds[region];
            N most = detail::to_number<N>(below.length);
            if (!below.strict) {
                most = most - eps;
            }
            network.add_le(interpreter, e, s, most);
        }
    }

    const bool zero_length = !lower.strict && lower.value == rational(0) && has_upper && !upper.strict &&
                             upper.value == rational(0);
    const bool one_length = has_upper && !lower.strict && !upper.strict && lower.value == upper.value;
    const std::vector<OpeningStep>* chosen =
        zero_length && !plan.zero_length_steps.empty() ? &plan.zero_length_steps : &plan.steps;
    // A length read from the state puts the steps anchored at the start and
    // those anchored at the end in the order of that length.
    std::vector<OpeningStep> at_this_length;
    if (!plan.constant_bounds && !zero_length && one_length) {
        const rational& length = lower.value;
        auto key = [this, &length](const OpeningStep& step) {
            rational time = step.at_start ? step.offset : length - step.offset;
            if (step.opens_after) {
                time += epsilon;
            }
            return std::make_pair(std::move(time), step.event->is_effect());
        };
        at_this_length = plan.steps;
        std::stable_sort(at_this_length.begin(), at_this_length.end(),
                         [&key](const OpeningStep& a, const OpeningStep& b) { return key(a) < key(b); });
        chosen = &at_this_length;
    }
    // At one length a condition over an interval from the start to the end
    // that holds no point there asks nothing: neither of its events is
    // listed.
    std::vector<OpeningStep> asked;
    if (!plan.constant_bounds && (by_region || one_length) && !plan.spans.empty()) {
        const rational& length = lower.value;
        std::vector<const Event*> dropped;
        for (const auto& span : plan.spans) {
            const bool no_point =
                by_region ? span.threshold != OpeningPlan::Span::kNoThreshold && span.threshold >= region
                          : model::holds_no_point(env_.get_expression_factory(), span.interval, span.from_start,
                                                  length - span.before_end);
            if (no_point) {
                dropped.push_back(span.opening);
            }
        }
        if (!dropped.empty()) {
            auto is_dropped = [&dropped](const OpeningStep& step) {
                const Event* opening = step.event->is_start_durative() ? step.event : step.event->start_time_point();
                return opening != nullptr && std::find(dropped.begin(), dropped.end(), opening) != dropped.end();
            };
            asked.reserve(chosen->size());
            std::copy_if(chosen->begin(), chosen->end(), std::back_inserter(asked),
                         [&is_dropped](const OpeningStep& step) { return !is_dropped(step); });
            chosen = &asked;
        }
    }
    const std::vector<OpeningStep>& steps = *chosen;
    const N zero(0);
    TodoList todo;
    todo.reserve(steps.size());
    for (const OpeningStep& step : steps) {
        if (step.activates) {
            state.active_conditions.insert(step.event);
            continue;
        }
        const EventInstance x{step.event, state.next_instance++};
        todo.push_back(x);
        N offset;
        if constexpr (std::is_same_v<N, double>) {
            offset = step.offset_double;
        } else {
            offset = step.offset;
        }
        const EventInstance& anchor = step.at_start ? s : e;
        if (step.at_start) {
            network.add_le(interpreter, anchor, x, -offset);
            network.add_le(interpreter, x, anchor, offset);
        } else {
            network.add_le(interpreter, x, anchor, -offset);
            network.add_le(interpreter, anchor, x, offset);
        }
        if (!plan.constant_bounds) {
            // Where the state gives the length, a time of the step may
            // fall outside it: it must lie between the start and the end.
            network.add_le(interpreter, s, x, zero);
            network.add_le(interpreter, x, e, zero);
        }
    }
    state.todo_lists.push_back(std::move(todo));
    return s;
}

std::vector<EventInstance> FtpPlanner::step_ends_ahead(const SearchState<double>& state) {
    model::ExpressionFactory& f = env_.get_expression_factory();
    const auto& network = *state.temporal_network;
    const bool chained = !env_.get_configuration().get_boolean_value("ftp-deordering");
    const StatePath* newest = state.path.get();
    std::vector<EventInstance> ends;
    std::unordered_set<const model::ActionImpl*> seen;
    for (const StatePath* p = newest; p != nullptr; p = p->parent_node()) {
        const EventInstance& x = p->event_instance();
        if (x.first->kind() != EventKind::START_ACTION) continue;
        const model::ActionImpl* action = x.first->action().get();
        if (!seen.insert(one_action(action)).second) continue;
        const EventInstance end{start_end_events.at(x.first->action()).second, x.second + 1};
        const TodoList* pending = nullptr;
        for (const TodoList& list : state.todo_lists) {
            const model::ActionImpl* owner = list.empty() ? nullptr : list.front().first->action().get();
            if (owner != nullptr && one_action(owner) == one_action(action)) pending = &list;
        }
        if (pending != nullptr) {
            // An event at the end's own time fixes it.
            if (!timing(f, pending->back().first->time_point(f)).first) continue;
        } else if (chained && window_actions_from_end.count(action) == 0 &&
                   !network.consistent_with(interpreter, newest->event_instance(), end,
                                            network.epsilon - 2 * network.tolerance)) {
            // Every opening follows the newest happening, an epsilon or more
            // after this end already.
            continue;
        }
        ends.push_back(end);
    }
    return ends;
}

// ---------------------------------------------------------------------------
// Temporal constraints

template <typename N>
void FtpPlanner::add_temporal_constraints(SearchState<N>& state, const EventInstance& x,
                                          model::ExpressionFreeVars& fv) {
    model::ExpressionFactory& f = env_.get_expression_factory();
    auto& network = *state.temporal_network;
    const N eps = network.epsilon;
    const N zero(0);
    const bool x_effect = x.first->is_effect();
    if (!env_.get_configuration().get_boolean_value("ftp-deordering")) {
        if (!is_unchained(x.first)) {
            order_after_path(state, x);
        }
        const FluentSet* fx = x_effect ? &get_fluents(x.first, fv) : nullptr;
        for (const TodoList& list : state.todo_lists) {
            for (const EventInstance& q : list) {
                // An unchained condition waits only for what writes a
                // fluent it reads, an unchained value for what touches a
                // fluent it writes.
                if (is_unchained(q.first) && !waits_for_touch(x, q, fv)) {
                    continue;
                }
                N d = zero;
                if (x_effect && q.first->kind() == EventKind::CONDITION) {
                    d = opens_after_its_instant(f, q.first) ? zero : eps;
                } else if (x_effect && q.first->is_effect() && intersects(*fx, get_fluents(q.first, fv))) {
                    d = eps;
                }
                network.add_le(interpreter, x, q, -d);
            }
        }
        keep_steps_apart(state, x, fv);
        return;
    }
    keep_steps_apart(state, x, fv);
    const FluentSet& fx = get_fluents(x.first, fv);
    for (const TodoList& list : state.todo_lists) {
        for (const EventInstance& q : list) {
            if (x_effect) {
                if (intersects(fx, get_fluents(q.first, fv))) {
                    network.add_le(interpreter, x, q, opens_after_its_instant(f, q.first) ? zero : -eps);
                    break;
                }
            } else if (q.first->is_effect() && intersects(fx, get_fluents(q.first, fv))) {
                network.add_le(interpreter, x, q, zero);
                break;
            }
        }
    }
}

template <typename N>
void FtpPlanner::add_temporal_constraints_in_action_opening(SearchState<N>& state, const EventInstance& start,
                                                            model::ExpressionFreeVars& fv) {
    auto& network = *state.temporal_network;
    const N eps = network.epsilon;
    const N zero(0);
    const bool window_from_end =
        !window_actions_from_end.empty() && window_actions_from_end.count(start.first->action().get()) != 0;
    if (!window_from_end) {
        network.add_le(interpreter, EventInstance{start_plan_event, 0}, start, zero);
    }
    keep_steps_apart(state, start, fv);
    if (window_from_end && !env_.get_configuration().get_boolean_value("ftp-deordering")) {
        // Chained after the newest instance, the helper would hold its
        // window, and the end with it, after steps and timed values it does
        // not touch: it follows only the effects that write what it reads.
        const FluentSet& fs = get_fluents(start.first, fv);
        for (const StatePath* p = state.path.get(); p != nullptr; p = p->parent_node()) {
            const EventInstance& x = p->event_instance();
            if (x.first->is_effect() && intersects(fs, get_fluents(x.first, fv))) {
                network.add_le(interpreter, x, start, -eps);
            }
        }
        for (const TodoList& list : state.todo_lists) {
            for (const EventInstance& q : list) {
                if (!is_unchained(q.first) || (q.first->is_effect() && waits_for_touch(start, q, fv))) {
                    network.add_le(interpreter, start, q, zero);
                }
            }
        }
        return;
    }
    if (!env_.get_configuration().get_boolean_value("ftp-deordering")) {
        // In this regime every performed event instance is ordered after the
        // one before it, so the path is a chain in time: the newest instance
        // and the newest effect bound every older one. Walking on would only
        // add constraints the network already implies.
        if constexpr (std::is_same_v<N, rational>) {
            if (replaying_ && order_replayed_opening(state, start, fv)) {
                for (const TodoList& list : state.todo_lists) {
                    for (const EventInstance& q : list) {
                        if (!is_unchained(q.first) || (q.first->is_effect() && waits_for_touch(start, q, fv))) {
                            network.add_le(interpreter, start, q, zero);
                        }
                    }
                }
                return;
            }
        }
        bool newest = true;
        for (const StatePath* p = state.path.get(); p != nullptr; p = p->parent_node()) {
            if (is_unchained(p->event_instance().first)) {
                // A happening of a helper whose window lies before the
                // start may outlast it (a flexible helper of a window open
                // at its upper edge ends after its stretch): a step that
                // touches nothing it touches need not wait for it.
                const Event* ev = p->event_instance().first;
                if (ev->action() && window_actions_from_end.count(ev->action().get()) != 0 &&
                    !waits_for_touch(p->event_instance(), start, fv)) {
                    continue;
                }
                network.add_le(interpreter, p->event_instance(), start,
                               p->event_instance().first->is_effect() ? -eps : zero);
                continue;
            }
            const bool effect = p->event_instance().first->is_effect();
            if (effect || newest) {
                network.add_le(interpreter, p->event_instance(), start, effect ? -eps : zero);
            }
            newest = false;
            if (effect) {
                break;
            }
        }
        for (const TodoList& list : state.todo_lists) {
            for (const EventInstance& q : list) {
                // An opening writes nothing itself: an unchained condition
                // need not follow it, an unchained value only where it
                // writes what the opening reads.
                if (!is_unchained(q.first) || (q.first->is_effect() && waits_for_touch(start, q, fv))) {
                    network.add_le(interpreter, start, q, zero);
                }
            }
        }
        return;
    }

    const FluentSet& fs = get_fluents(start.first, fv);
    for (Node* fluent : fs) {
        for (const StatePath* p = state.path.get(); p != nullptr; p = p->parent_node()) {
            Event* pe = p->event_instance().first;
            if (pe->is_effect() && get_fluents(pe, fv).count(fluent) != 0) {
                network.add_le(interpreter, p->event_instance(), start, -eps);
                break;
            }
        }
    }
    for (const EventInstance& q : state.todo_lists.back()) {
        const bool q_effect = q.first->is_effect();
        for (Node* fluent : get_fluents(q.first, fv)) {
            bool achieved = false;
            for (const StatePath* p = state.path.get(); p != nullptr; p = p->parent_node()) {
                Event* pe = p->event_instance().first;
                const bool p_effect = pe->is_effect();
                if (!achieved && p_effect) {
                    if (get_fluents(pe, fv).count(fluent) != 0) {
                        network.add_le(interpreter, p->event_instance(), q, -eps);
                        achieved = true;
                        if (!q_effect) {
                            // A condition needs only its newest achiever.
                            break;
                        }
                    }
                } else if (q_effect && !p_effect) {
                    // An effect must not come before a condition already
                    // checked on its fluent.
                    if (get_fluents(pe, fv).count(fluent) != 0) {
                        network.add_le(interpreter, p->event_instance(), q, zero);
                    }
                }
            }
        }
    }
    for (const TodoList& list : state.todo_lists) {
        for (const EventInstance& q : list) {
            if (q.first->is_effect() && intersects(fs, get_fluents(q.first, fv))) {
                network.add_le(interpreter, start, q, zero);
                break;
            }
        }
    }
}

bool FtpPlanner::order_replayed_opening(SearchState<rational>& state, const EventInstance& start,
                                        model::ExpressionFreeVars& fv) {
    const ActionPtr& action = start.first->action();
    if (!opening_plan(action).constant_bounds) {
        return false;
    }
    model::ExpressionFactory& f = env_.get_expression_factory();
    FluentSet touched = get_fluents(start.first, fv);
    for (Event* e : action_events.at(action)) {
        const FluentSet& fe = get_fluents(e, fv);
        touched.insert(fe.begin(), fe.end());
    }
    auto& network = *state.temporal_network;
    const rational eps = network.epsilon;
    bool newest = true;
    bool newest_effect = true;
    // The whole path: a timed value the action reads may lie behind the
    // newest effect, which no longer follows it when that effect's own step
    // was let start before it.
    for (const StatePath* p = state.path.get(); p != nullptr; p = p->parent_node()) {
        const EventInstance& x = p->event_instance();
        const bool effect = x.first->is_effect();
        const bool fixed = !x.first->action() &&
                           (x.first->kind() == EventKind::EFFECT || x.first->kind() == EventKind::CONDITION) &&
                           timing(f, x.first->time_point(f)).first;
        if (fixed) {
            if (intersects(touched, get_fluents(x.first, fv))) {
                network.add_le(interpreter, x, start, effect ? -eps : rational(0));
            }
            continue;
        }
        if (is_unchained(x.first)) {
            // An unchained value the action does not touch may come after
            // it, and so may a happening of a helper whose window lies
            // before the start.
            const bool helper_from_end =
                x.first->action() && window_actions_from_end.count(x.first->action().get()) != 0;
            if (!effect && !(helper_from_end && !intersects(touched, get_fluents(x.first, fv)))) {
                network.add_le(interpreter, x, start, rational(0));
            } else if (intersects(touched, get_fluents(x.first, fv))) {
                network.add_le(interpreter, x, start, -eps);
            }
            continue;
        }
        if (newest || (effect && newest_effect)) {
            network.add_le(interpreter, x, start, effect && newest_effect ? -eps : rational(0));
        }
        newest = false;
        if (effect) {
            newest_effect = false;
        }
    }
    return true;
}

bool FtpPlanner::waits_for_touch(const EventInstance& x, const EventInstance& q, model::ExpressionFreeVars& fv) {
    const bool x_effect = x.first->is_effect();
    if (!x_effect && !q.first->is_effect()) {
        return false;
    }
    return intersects(get_fluents(x.first, fv), get_fluents(q.first, fv));
}

template <typename N>
void FtpPlanner::order_after_path(SearchState<N>& state, const EventInstance& x) {
    for (const StatePath* p = state.path.get(); p != nullptr; p = p->parent_node()) {
        state.temporal_network->add_le(interpreter, p->event_instance(), x, N(0));
        if (!is_unchained(p->event_instance().first)) {
            break;
        }
    }
}

template <typename N>
void FtpPlanner::keep_steps_apart(SearchState<N>& state, const EventInstance& x, model::ExpressionFreeVars& fv) {
    if (!env_.get_configuration().get_boolean_value("ftp-deordering-plan")) {
        return;
    }
    model::ExpressionFactory& f = env_.get_expression_factory();
    const bool writes = x.first->is_effect();
    const ActionPtr& own = x.first->action();
    if (!own || (!writes && !detail::reads_at_its_instant(f, x.first))) {
        return;
    }
    auto& network = *state.temporal_network;
    const N eps = network.epsilon;
    for (Node* fluent : get_fluents(x.first, fv)) {
        // An instance of an action never runs beside another of the same
        // action, so the events of x's own instance are those of its action
        // performed since its newest start.
        bool own_instance = x.first->kind() != EventKind::START_ACTION;
        for (const StatePath* p = state.path.get(); p != nullptr; p = p->parent_node()) {
            Event* pe = p->event_instance().first;
            const bool p_writes = pe->is_effect();
            const bool same = own_instance && pe->action() == own;
            if (pe->action() == own && pe->kind() == EventKind::START_ACTION) {
                own_instance = false;
            }
            if ((!p_writes && !(writes && detail::reads_at_its_instant(f, pe))) ||
                get_fluents(pe, fv).count(fluent) == 0) {
                continue;
            }
            // The problem's own timed values and conditions are left where
            // the constraints above put them.
            if (!same && pe->action()) {
                network.add_le(interpreter, p->event_instance(), x, -eps);
            }
            if (p_writes) {
                break;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Successors

template <typename N>
std::unique_ptr<SearchState<N>> FtpPlanner::get_new_state(const SearchState<N>& s, const EventInstance& event_instance,
                                                          model::ExpressionFreeVars& fv, bool compute_heuristics) {
    model::ExpressionFactory& f = env_.get_expression_factory();
    Event* event = event_instance.first;
    std::unique_ptr<SearchState<N>> next;
    try {
        next = check_and_apply(std::make_unique<SearchState<N>>(s, event, false), event);
    } catch (const model::DivisionByZero&) {
        // A value this state divides by zero: the event cannot happen here.
        return nullptr;
    }
    if (!next) {
        return nullptr;
    }
    // Performing an event orders nodes the network holds already: it rarely
    // adds one.
    next->detach_network(2);
    add_temporal_constraints(*next, event_instance, fv);
    if (!next->temporal_network->consistent) {
        return nullptr;
    }
    next->add_to_path(event_instance);
    // The events compiling away an uncertain length adds cost nothing (see
    // AddedHappenings), as the relaxation heuristics price their snaps: while
    // they raised the g of every plan the search tried each mix of useless
    // steps whose cost stayed below that shortfall first.
    next->set_g(s.g() + (!free_events_.empty() && free_events_.count(event) != 0 ? 0 : 1));
    if (compute_heuristics && !set_heuristics(*next)) {
        return nullptr;
    }
    if (!env_.get_configuration().get_boolean_value("simultaneity")) {
        return next;
    }
    for (const TodoList& list : next->todo_lists) {
        if (list.front().first->action() != event->action()) {
            continue;
        }
        if (list.front().first->time_point(f) == event->time_point(f)) {
            const EventInstance chained = list.front();
            return get_new_state(*next, chained, fv, compute_heuristics);
        }
        break;
    }
    return next;
}

template <typename N>
std::unique_ptr<SearchState<N>> FtpPlanner::get_new_state(const SearchState<N>& s, const ActionPtr& action,
                                                          model::ExpressionFreeVars& fv, bool compute_heuristics,
                                                          std::size_t region) {
    if (is_parallel_action(s, action)) {
        return nullptr;
    }
    try {
        if (!is_applicable(s, action)) {
            return nullptr;
        }
    } catch (const model::DivisionByZero&) {
        // A condition this state divides by zero does not hold here.
        return nullptr;
    }
    // The opening adds the start, the end and an instance per step, and
    // at most the plan's start and end: room for all of them.
    auto next = std::make_unique<SearchState<N>>(s, opening_plan(action).steps.size() + 4);
    EventInstance start;
    try {
        start = add_action(*next, action, region);
    } catch (const model::DivisionByZero&) {
        // A length this state divides by zero (`duration := 6 / z` with z
        // 0): the action has no length here.
        return nullptr;
    }
    follow_previous_step(*next, start);
    if (!next->temporal_network->consistent) {
        return nullptr;
    }
    add_temporal_constraints_in_action_opening(*next, start, fv);
    if (!next->temporal_network->consistent) {
        return nullptr;
    }
    // A step with no event to wait for (only its length, or conditions at
    // its start) leaves nothing to do: an empty list would only hold the
    // goal back and make each further opening of the action a new state,
    // without end.
    const bool nothing_pending = next->todo_lists.back().empty();
    if (nothing_pending) {
        next->todo_lists.pop_back();
    }
    const bool simultaneity = env_.get_configuration().get_boolean_value("simultaneity");
    if (!simultaneity && to_prune_for_temporal_reason(*next, fv)) {
        return nullptr;
    }
    next->add_to_path(start);
    next->set_g(s.g() + 1);
    if (compute_heuristics && !set_heuristics(*next)) {
        return nullptr;
    }
    if (simultaneity && !nothing_pending) {
        const TodoList& own = next->todo_lists.back();
        model::ExpressionFactory& f = env_.get_expression_factory();
        const auto start_anchor = model::TimeReading::Anchor::start;
        if (!own.empty() && model::is_at_anchor(f, own.front().first->time_point(f), start_anchor)) {
            const EventInstance first = own.front();
            return get_new_state(*next, first, fv, compute_heuristics);
        }
    }
    return next;
}

std::unique_ptr<SearchState<double>> FtpPlanner::get_new_state(const SearchState<double>& s,
                                                               const ActionSet& openable_set,
                                                               model::ExpressionFreeVars& fv, bool compute_heuristics) {
    model::ExpressionFactory& f = env_.get_expression_factory();
    std::unique_ptr<SearchState<double>> current;
    std::size_t index = 0;
    for (const ActionPtr& action : openable_set) {
        const bool last = ++index == openable_set.size();
        current = get_new_state(current ? *current : s, action, fv, compute_heuristics && last);
        if (!current) {
            return nullptr;
        }
    }
    std::vector<EventInstance> at_start;
    for (const TodoList& list : current->todo_lists) {
        Event* first = list.front().first;
        if (first->kind() != EventKind::EFFECT) {
            continue;
        }
        auto [anchored_at_start, offset] = timing(f, first->expression()->child(0)->child(0));
        if (anchored_at_start && offset == rational(0)) {
            at_start.push_back(list.front());
        }
    }
    for (std::size_t i = 0; i < at_start.size(); ++i) {
        current = get_new_state(*current, at_start[i], fv, compute_heuristics && i + 1 == at_start.size());
        if (!current) {
            return nullptr;
        }
    }
    return current;
}

#define VELKO_FTP_INSTANTIATE(N)                                                                                  \
    template std::unique_ptr<SearchState<N>> FtpPlanner::check_and_apply<N>(std::unique_ptr<SearchState<N>>,     \
                                                                            Event*);                             \
    template bool FtpPlanner::to_prune_for_temporal_reason<N>(const SearchState<N>&, model::ExpressionFreeVars&); \
    template bool FtpPlanner::is_parallel_action<N>(const SearchState<N>&, const ActionPtr&) const;             \
    template std::optional<EventInstance> FtpPlanner::previous_step_end<N>(const SearchState<N>&,               \
                                                                           const model::ActionImpl*) const;     \
    template void FtpPlanner::follow_previous_step<N>(SearchState<N>&, const EventInstance&);                   \
    template bool FtpPlanner::is_applicable<N>(const SearchState<N>&, const ActionPtr&) const;                  \
    template EventInstance FtpPlanner::add_action<N>(SearchState<N>&, const ActionPtr&, std::size_t);            \
    template void FtpPlanner::add_temporal_constraints<N>(SearchState<N>&, const EventInstance&,                 \
                                                          model::ExpressionFreeVars&);                          \
    template void FtpPlanner::add_temporal_constraints_in_action_opening<N>(SearchState<N>&, const EventInstance&, \
                                                                            model::ExpressionFreeVars&);        \
    template void FtpPlanner::order_after_path<N>(SearchState<N>&, const EventInstance&);                       \
    template void FtpPlanner::keep_steps_apart<N>(SearchState<N>&, const EventInstance&, model::ExpressionFreeVars&); \
    template std::unique_ptr<SearchState<N>> FtpPlanner::get_new_state<N>(                                        \
        const SearchState<N>&, const EventInstance&, model::ExpressionFreeVars&, bool);                          \
    template std::unique_ptr<SearchState<N>> FtpPlanner::get_new_state<N>(const SearchState<N>&, const ActionPtr&, \
                                                                          model::ExpressionFreeVars&, bool,      \
                                                                          std::size_t);

VELKO_FTP_INSTANTIATE(double)
VELKO_FTP_INSTANTIATE(rational)

#undef VELKO_FTP_INSTANTIATE

}  // namespace velko::tp::ftp
