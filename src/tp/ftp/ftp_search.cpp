// The search loop of the forward temporal planner and the extraction of a
// plan from a goal state.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "core/configuration.h"
#include "core/error.h"
#include "core/log.h"
#include "model/compilers/basic_transformer.h"
#include "model/environment.h"
#include "model/expressions/free_vars.h"
#include "model/compilers/duration_bounds.h"
#include "model/problem.h"
#include "plans/time_triggered_plan.h"
#include "tp/ftp/ftp_internal.h"
#include "tp/ftp/ftp_planner.h"

namespace velko::tp::ftp {

namespace {

// The end-phase set keeps the classical part of a state: its values.
struct ValuesHash {
    std::size_t operator()(const velko::SearchState& s) const { return s.hash(); }
};

// The only pending list holds plan-level events at the plan's end: the
// search is in its end phase, where only the values, and how many of those
// events are still to come, can still differ.
bool in_end_phase(model::ExpressionFactory& f, const SearchState<double>& s) {
    if (s.todo_lists.size() != 1) {
        return false;
    }
    Event* first = s.todo_lists.front().front().first;
    if (first->action() || first->expression() == nullptr) {
        return false;
    }
    Node* interval = first->expression()->child(0);
    return f.is_point_interval(interval) && f.is_end_anchor(interval->child(0));
}

// Puts the two options the replay changes back to what they were, however
// the replay ends.
class ReplayOptions {
public:
    explicit ReplayOptions(Configuration& config)
        : config_(config),
          simultaneity_(config.get_boolean_value("simultaneity")),
          deordering_(config.get_boolean_value("ftp-deordering")) {
        config_.set_value("simultaneity", false);
        if (config_.get_boolean_value("ftp-deordering-plan")) {
            config_.set_value("ftp-deordering", true);
        }
    }
    ~ReplayOptions() {
        config_.set_value("simultaneity", simultaneity_);
        config_.set_value("ftp-deordering", deordering_);
    }
    bool search_deordering() const { return deordering_; }
    ReplayOptions(const ReplayOptions&) = delete;
    ReplayOptions& operator=(const ReplayOptions&) = delete;

private:
    Configuration& config_;
    bool simultaneity_;
    bool deordering_;
};

[[noreturn]] void replay_failed(const Event& event) {
    InternalError error("The replay of the found plan failed at event ");
    error.stream() << event;
    throw error;
}

}  // namespace

StateKey FtpPlanner::state_key(std::shared_ptr<const SearchState<double>> state) {
    StateKey key;
    const auto& network = *state->temporal_network;
    key.tolerance = network.tolerance;
    std::vector<std::uint32_t> nodes;
    // Alike actions are read under one name (see alike_event_).
    auto add = [&](const EventInstance& x) {
        key.events.push_back(alike_event(x.first));
        nodes.push_back(interpreter.get_id(x));
    };
    const EventInstance start{start_plan_event, 0};
    const EventInstance end{end_plan_event, 0};
    const StatePath* newest = state->path.get();
    // An opening comes after the plan's start: that says nothing new once
    // the newest performed instance, which it also comes after, does.
    const auto from_start = network.implied_bounds(interpreter.get_id(start));
    bool start_added = false;
    if (newest == nullptr) {
        start_added = true;
    } else {
        auto bound = from_start.find(interpreter.get_id(newest->event_instance()));
        start_added = bound == from_start.end() || bound->second > network.tolerance;
    }
    if (start_added) {
        add(start);
    }
    if (!network.implied_bounds(interpreter.get_id(end)).empty()) {
        add(end);
    }
    if (end_follows_last) {
        // A goal is one only where some happening can lie a unit before
        // the end; states that reached it by different happenings differ
        // there, however old those happenings are. One that can no longer
        // be there never can again.
        each_possible_last(*state, [&](const EventInstance& x) {
            if (x != start || !start_added) {
                add(x);
            }
            return false;
        });
    }
    if (env_.get_configuration().get_boolean_value("ftp-deordering")) {
        // Openings order themselves after performed instances by fluent,
        // as far back as the path goes.
        for (const StatePath* p = newest; p != nullptr; p = p->parent_node()) {
            add(p->event_instance());
        }
    } else {
        // After the newest instance and, epsilon later, the newest effect;
        // an unchained condition leaves the instance before it named too.
        bool first = true;
        for (const StatePath* p = newest; p != nullptr; p = p->parent_node()) {
            if (is_unchained(p->event_instance().first)) {
                add(p->event_instance());
                continue;
            }
            const bool effect = p->event_instance().first->is_effect();
            if (first || effect) {
                add(p->event_instance());
            }
            first = false;
            if (effect) {
                break;
            }
        }
    }
    for (const EventInstance& x : step_ends_ahead(*state)) {
        add(x);
    }
    for (const TodoList& list : state->todo_lists) {
        key.events.push_back(nullptr);
        nodes.push_back(0);
        for (const EventInstance& x : list) {
            add(x);
        }
    }
    const double none = std::numeric_limits<double>::infinity();
    key.bounds.reserve(nodes.size() * nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (key.events[i] == nullptr) {
            continue;
        }
        const auto bounds = network.implied_bounds(nodes[i]);
        for (std::size_t j = 0; j < nodes.size(); ++j) {
            if (key.events[j] == nullptr) {
                continue;
            }
            auto bound = bounds.find(nodes[j]);
            key.bounds.push_back(bound == bounds.end() ? none : bound->second);
        }
    }
    key.conditions.reserve(state->active_conditions.size());
    for (Event* e : state->active_conditions) {
        key.conditions.push_back(alike_event(e));
    }
    if (!alike_event_.empty()) {
        std::sort(key.conditions.begin(), key.conditions.end(), std::less<const Event*>{});
    }
    key.state = std::move(state);
    return key;
}

template <typename N, typename Visit>
void FtpPlanner::each_possible_last(const SearchState<N>& state, Visit&& visit) {
    model::ExpressionFactory& f = env_.get_expression_factory();
    const auto& network = *state.temporal_network;
    const EventInstance end{end_plan_event, 0};
    auto possible = [&](const EventInstance& x) { return network.consistent_with(interpreter, end, x, N(1)); };
    for (const StatePath* p = state.path.get(); p != nullptr; p = p->parent_node()) {
        const EventInstance& x = p->event_instance();
        // The helpers of the containment windows are no happenings of the
        // caller's plan.
        if (x.first->kind() == EventKind::START_ACTION) {
            if (window_actions.count(x.first->action().get()) != 0) continue;
            // An opening numbers its end right after its start.
            const EventInstance step_end{start_end_events.at(x.first->action()).second, x.second + 1};
            if (possible(step_end) && visit(step_end)) return;
        } else if (!x.first->action() && x.first->kind() == EventKind::EFFECT &&
                   timing(f, x.first->time_point(f)).first && window_events.count(x.first) == 0) {
            if (possible(x) && visit(x)) return;
        }
    }
    const EventInstance start{start_plan_event, 0};
    if (possible(start)) visit(start);
}

template <typename N>
std::optional<EventInstance> FtpPlanner::last_before_end(const SearchState<N>& state) {
    std::optional<EventInstance> last;
    each_possible_last(state, [&last](const EventInstance& x) {
        last = x;
        return true;
    });
    return last;
}

template std::optional<EventInstance> FtpPlanner::last_before_end(const SearchState<double>&);
template std::optional<EventInstance> FtpPlanner::last_before_end(const SearchState<rational>&);

void FtpPlanner::find_bounding_values(model::ExpressionFreeVars& walker) {
    model::ExpressionFactory& f = env_.get_expression_factory();
    bounding_values_.clear();
    FluentSet read;
    for (const auto* events : {&global_start_events, &global_end_events, &global_final_events}) {
        for (Event* e : *events) {
            if (e->kind() != EventKind::CONDITION) continue;
            const FluentSet& fluents = get_fluents(e, walker);
            read.insert(fluents.begin(), fluents.end());
        }
    }
    for (Event* e : global_start_events) {
        if (!e->is_effect() || !timing(f, e->time_point(f)).first) continue;
        const FluentSet& fluents = get_fluents(e, walker);
        if (std::any_of(fluents.begin(), fluents.end(), [&read](Node* x) { return read.count(x) != 0; })) {
            bounding_values_.insert(e);
        }
    }
}

void FtpPlanner::note_horizon(SearchState<double>& next, const SearchState<double>* parent) {
    const auto& network = *next.temporal_network;
    // The helpers of containment windows are the search's choice, as steps
    // are: their lists and happenings count as a step's.
    auto problems = [](const EventInstance& x) { return x.first->action() == nullptr; };
    // Of the problem's own happenings only the values that bound a plan's
    // end place the horizon, or how far a state reached: the times of those
    // at the end follow from the steps' ends and from every value, which
    // the goals are read after, whatever it writes. Counted, a value no
    // goal reads tied every state whose steps end before it, and the one
    // that had waited for an earlier value came first.
    auto counts = [this](const EventInstance& x) {
        return x.first->action() != nullptr || bounding_values_.count(x.first) != 0;
    };
    // The helpers of containment windows happen where the windows let
    // them, no plan's end bound.
    auto time_of = [&](const EventInstance& x) {
        const model::ActionImpl* action = x.first->action().get();
        if (action != nullptr && window_actions.count(action) != 0) return 0.0;
        const double* t = network.earliest_time(interpreter.get_id(x));
        return t == nullptr ? 0.0 : *t;
    };
    double horizon = next.horizon;
    // Earliest times only grow along a path, so what the parent counted is
    // counted still; the happenings performed since are those newer than
    // the parent's path. A step's end is no pending happening (its effects
    // there are): an opening counts it at once, for a step whose last
    // happening lies inside it.
    for (const StatePath* p = next.path.get(); p != nullptr && (parent == nullptr || p != parent->path.get());
         p = p->parent_node()) {
        const EventInstance& x = p->event_instance();
        if (counts(x)) {
            const double t = time_of(x);
            next.reached = std::max(next.reached, t);
            horizon = std::max(horizon, t);
        }
        if (problems(x)) {
            ++next.problem_happenings;
        } else if (x.first->kind() == EventKind::START_ACTION) {
            // An opening numbers its end right after its start.
            const EventInstance end{start_end_events.at(x.first->action()).second, x.second + 1};
            horizon = std::max(horizon, time_of(end));
        }
    }
    next.problem_lists = 0;
    for (const TodoList& list : next.todo_lists) {
        if (list.empty()) continue;
        // A list's order is the order of its times: its last happening that
        // counts is its latest.
        for (auto x = list.rbegin(); x != list.rend(); ++x) {
            if (counts(*x)) {
                horizon = std::max(horizon, time_of(*x));
                break;
            }
        }
        if (problems(list.back())) ++next.problem_lists;
    }
    next.horizon = horizon;
    // Past the problem's last timed value there is nothing left to run
    // across or wait for: further is no better there, and a step that
    // pushed its own end out would reach furthest.
    next.reached = std::min(next.reached, last_timed_value_);
    // Earliest times grow along a path (a step's start moves when a later
    // choice orders its end after something), so the starts are summed
    // afresh.
    double starts = 0;
    for (const StatePath* p = next.path.get(); p != nullptr; p = p->parent_node()) {
        const EventInstance& x = p->event_instance();
        if (x.first->kind() == EventKind::START_ACTION) starts += time_of(x);
    }
    next.starts = starts;
}

std::shared_ptr<Plan> FtpPlanner::_solve(bool weak_equality) {
    VELKO_LOG(INFO) << "Start FTP";
    model::ExpressionFactory& f = env_.get_expression_factory();
    Configuration& config = env_.get_configuration();
    // The search after a weak-equality search without a plan recognises
    // the states it has seen by what they can still do: a finite problem
    // without a plan then ends.
    const bool keyed = !weak_equality && config.get_boolean_value("weak-equality");
    SeenStateKeys seen;
    StateQueues queues(heuristics.empty() ? 1 : heuristics.size());
    model::ExpressionFreeVars walker(env_);
    // By values, apart for states whose plan's end can and cannot yet follow
    // their latest happening by a unit: only the first may end the search.
    // And by how many of the end's events are still to come: a condition at
    // the end leaves the values as they were, and the state after it (a
    // window closing there still to come) is no copy of the one before.
    std::map<std::size_t, std::unordered_set<velko::SearchState, ValuesHash>> end_phase[2];
    // Shared: a closed state's successors pack against its values.
    std::vector<std::shared_ptr<const SearchState<double>>> closed_states;
    find_alike_actions();
    std::unordered_set<const SearchState<double>*, SearchStateHasher, SearchStateEquality> closed(
        0, SearchStateHasher{}, SearchStateEquality(&steps_told_apart_, &repeat_nothing_));
    // Of each kind of alike actions, the one an expansion opens.
    std::vector<const model::ActionImpl*> alike_chosen;

    std::unique_ptr<SearchState<double>> s0 = initial_state<double>();
    if (!s0 || !set_heuristics(*s0)) {
        return nullptr;
    }
    last_timed_value_ = 0;
    for (const TodoList& list : s0->todo_lists) {
        for (const EventInstance& x : list) {
            if (x.first->action() != nullptr) continue;
            const auto at = timing(f, x.first->time_point(f));
            if (at.first) last_timed_value_ = std::max(last_timed_value_, static_cast<double>(at.second));
        }
    }
    find_bounding_values(walker);
    note_horizon(*s0, nullptr);
    queues.push(std::move(s0));

    using Clock = std::chrono::steady_clock;
    auto last_progress = Clock::now();
    std::size_t expanded = 0;
    double depth_sum = 0;
    std::size_t open_size = 0;
    while (!queues.empty()) {
        std::unique_ptr<SearchState<double>> s = queues.pop(expanded, open_size);
        if (!s) {
            continue;
        }

        if (in_end_phase(f, *s) &&
            !end_phase[!end_follows_last || last_before_end(*s) ? 1 : 0][s->todo_lists.front().size()]
                 .insert(static_cast<const velko::SearchState&>(*s))
                 .second) {
            queues.drop_empty();
            continue;
        }
        if (weak_equality && closed.count(s.get()) != 0) {
            queues.drop_empty();
            continue;
        }
        // Shared: a closed state's successors pack against its values, and
        // a key keeps its state.
        const std::shared_ptr<const SearchState<double>> parent = std::move(s);
        if (keyed && !seen.insert(state_key(parent))) {
            queues.drop_empty();
            continue;
        }

        ++expanded;
        ++expanded_;
        depth_sum += parent->g();
        if (expanded % 1000 == 0) {
            const auto now = Clock::now();
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_progress).count();
            VELKO_LOG(INFO) << "Avg depth: " << depth_sum / 1000 << ", Open size: " << open_size
                            << ", States expanded: " << expanded
                            << ", Speed: " << 1000 / (static_cast<double>(ms) / 1000) << " states/s";
            depth_sum = 0;
            last_progress = now;
        }

        // A goal whose end cannot lie a unit after its latest happening
        // would be judged elsewhere in time than searched: search on.
        if (parent->is_goal() && (!end_follows_last || last_before_end(*parent))) {
            VELKO_LOG(INFO) << "Final depth: " << parent->g() << ", Open size: " << open_size
                            << ", States expanded: " << expanded;
            closed.clear();
            closed_states.clear();
            seen.clear();
            queues.clear();
            return build_plan(*parent);
        }

        // Every successor then shares s's network table and holds only the
        // nodes it changes itself.
        parent->temporal_network->share();
        // What the successors wait in the queues packed against: a closed
        // state's own values, as it is kept anyway.
        const auto values = pack_reference(parent, weak_equality || keyed);
        for (const TodoList& list : parent->todo_lists) {
            if (list.empty()) {
                continue;
            }
            if (auto next = get_new_state(*parent, list.front(), walker, true)) {
                note_horizon(*next, parent.get());
                queues.push(std::move(next), values);
            }
        }
        if (config.get_integer_value("ftp-diamond") < 0) {
            choose_alike(*parent, alike_chosen);
            for (const ActionPtr& action : actions) {
                if (auto kind = kind_of_.find(action.get()); kind != kind_of_.end()) {
                    if (alike_chosen[kind->second] != action.get()) continue;
                }
                const std::size_t regions = opening_regions(action);
                for (std::size_t region = 0; region < regions; ++region) {
                    if (auto next = get_new_state(*parent, action, walker, true, region)) {
                        note_horizon(*next, parent.get());
                        queues.push(std::move(next), values);
                    }
                }
            }
        } else {
            for (const ActionSet& set : openable_sets) {
                if (auto next = get_new_state(*parent, set, walker, true)) {
                    note_horizon(*next, parent.get());
                    queues.push(std::move(next), values);
                }
            }
        }
        if (weak_equality) {
            closed.insert(parent.get());
            closed_states.push_back(parent);
        }
        queues.drop_empty();
    }
    return nullptr;
}

std::shared_ptr<Plan> FtpPlanner::build_plan(const SearchState<double>& goal_state) {
    std::vector<Event*> events;
    for (const StatePath* p = goal_state.path.get(); p != nullptr; p = p->parent_node()) {
        events.push_back(p->event_instance().first);
    }
    std::reverse(events.begin(), events.end());
    std::shared_ptr<Plan> plan;
    {
        ReplayOptions options(env_.get_configuration());
        plan = get_plan_from_event_list(events, options.search_deordering());
    }
    return map_back(plan);
}

std::unique_ptr<SearchState<rational>> FtpPlanner::replay(const std::vector<Event*>& events,
                                                          model::ExpressionFreeVars& walker) {
    std::unique_ptr<SearchState<rational>> s = initial_state<rational>();
    if (!s) {
        throw InternalError("The replay of the found plan has no initial state");
    }
    struct Replaying {
        bool& flag;
        ~Replaying() { flag = false; }
    } replaying{replaying_};
    replaying_ = true;
    auto first_list_of = [&s](auto&& matches) -> const TodoList* {
        for (const TodoList& list : s->todo_lists) {
            if (!list.empty() && matches(list.front().first)) {
                return &list;
            }
        }
        return nullptr;
    };
    // Openings of sets of actions ask every condition at every length.
    const bool by_region = env_.get_configuration().get_integer_value("ftp-diamond") < 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        Event* e = events[i];
        std::unique_ptr<SearchState<rational>> next;
        if (e->kind() == EventKind::START_ACTION) {
            const ActionPtr& action = problem_->actions().at(e->action()->name());
            next = get_new_state(*s, action, walker, false, by_region ? region_of_opening(events, i) : kEveryLength);
        } else if (e->action()) {
            const TodoList* list =
                first_list_of([&e](Event* first) { return first->action() && first->action()->name() == e->action()->name(); });
            if (list == nullptr) {
                continue;
            }
            const EventInstance first = list->front();
            next = get_new_state(*s, first, walker, false);
        } else {
            // A plan-level event is performed from the list that holds it
            // first, so an end-anchored event performed before a
            // start-anchored one replays as it was searched.
            const TodoList* list = first_list_of([&e](Event* first) { return first == e; });
            if (list == nullptr) {
                replay_failed(*e);
            }
            const EventInstance first = list->front();
            next = get_new_state(*s, first, walker, false);
        }
        if (!next) {
            replay_failed(*e);
        }
        s = std::move(next);
    }
    if (!s->todo_lists.empty()) {
        const TodoList rest = s->todo_lists.front();
        for (const EventInstance& x : rest) {
            auto next = get_new_state(*s, x, walker, false);
            if (!next) {
                replay_failed(*x.first);
            }
            s = std::move(next);
        }
    }
    return s;
}

std::size_t FtpPlanner::region_of_opening(const std::vector<Event*>& events, std::size_t start) const {
    const ActionPtr& action = events[start]->action();
    const OpeningPlan& plan = opening_plan(action);
    std::size_t region = 0;
    if (plan.thresholds.empty()) {
        return region;
    }
    // One instance of an action is open at a time: its events are those
    // up to the action's next start.
    for (std::size_t i = start + 1; i < events.size(); ++i) {
        const Event* e = events[i];
        if (e->action() != action) {
            continue;
        }
        if (e->kind() == EventKind::START_ACTION) {
            break;
        }
        for (const auto& span : plan.spans) {
            if (span.opening == e && span.threshold != OpeningPlan::Span::kNoThreshold) {
                region = std::max(region, span.threshold + 1);
            }
        }
    }
    return region;
}

void FtpPlanner::separate_interfering_happenings(SearchState<rational>& state, model::ExpressionFreeVars& fv) {
    model::ExpressionFactory& f = env_.get_expression_factory();
    std::vector<EventInstance> performed;
    for (const StatePath* p = state.path.get(); p != nullptr; p = p->parent_node()) {
        performed.push_back(p->event_instance());
    }
    std::reverse(performed.begin(), performed.end());

    // The action instance of each event instance: an opening numbers its
    // start, its end and its pending events one after another. Plan-level
    // events all belong to the problem.
    constexpr std::size_t kProblem = SIZE_MAX;
    std::unordered_map<std::size_t, std::size_t> owner;
    for (const EventInstance& x : performed) {
        if (x.first->kind() == EventKind::START_ACTION) {
            const OpeningPlan& plan = opening_plan(x.first->action());
            const auto pending = static_cast<std::size_t>(
                std::count_if(plan.steps.begin(), plan.steps.end(), [](const OpeningStep& s) { return !s.activates; }));
            for (std::size_t i = 0; i < pending + 2; ++i) {
                owner[x.second + i] = x.second;
            }
        }
    }
    auto owner_of = [&owner](const EventInstance& x) {
        auto it = owner.find(x.second);
        return it == owner.end() ? kProblem : it->second;
    };

    struct Touches {
        std::optional<EventInstance> writer;
        std::vector<EventInstance> readers;  // since the writer
    };
    std::map<Node*, Touches, model::ExpressionLt> touches;
    auto& network = *state.temporal_network;
    const rational eps = network.epsilon;
    auto after = [&](const EventInstance& earlier, const EventInstance& later) {
        if (owner_of(earlier) != owner_of(later)) {
            network.add_le(interpreter, earlier, later, -eps);
        }
    };
    for (const EventInstance& x : performed) {
        const bool writes = x.first->is_effect();
        if (!writes && !detail::reads_at_its_instant(f, x.first)) {
            continue;
        }
        for (Node* fluent : get_fluents(x.first, fv)) {
            Touches& t = touches[fluent];
            if (t.writer) {
                after(*t.writer, x);
            }
            if (writes) {
                for (const EventInstance& r : t.readers) {
                    after(r, x);
                }
                t.writer = x;
                t.readers.clear();
            } else {
                t.readers.push_back(x);
            }
        }
    }
}

std::shared_ptr<TimeTriggeredPlan> FtpPlanner::get_plan_from_event_list(const std::vector<Event*>& events,
                                                                        bool search_deordering) {
    model::ExpressionFreeVars walker(env_);
    Configuration& config = env_.get_configuration();
    std::unique_ptr<SearchState<rational>> s = replay(events, walker);
    if (config.get_boolean_value("ftp-deordering")) {
        separate_interfering_happenings(*s, walker);
        if (!s->temporal_network->consistent && config.get_boolean_value("ftp-deordering-plan")) {
            // The problem's own timed values leave no room between them and
            // a step (a window that opens just before a value a step reads
            // changes): the steps stay apart from each other, as the search
            // kept them (a deordered replay asks less than the search).
            s = replay(events, walker);
        } else if (!s->temporal_network->consistent) {
            // The separations leave no schedule; the constraints the search
            // itself worked with had one.
            struct Restore {
                Configuration& config;
                ~Restore() { config.set_value("ftp-deordering", true); }
            } restore{config};
            config.set_value("ftp-deordering", search_deordering);
            s = replay(events, walker);
        }
    }

    if (end_follows_last) {
        const std::optional<EventInstance> last = last_before_end(*s);
        if (!last) {
            throw InternalError("The replay of the found plan leaves no happening a unit before the plan's end");
        }
        s->temporal_network->add_le(interpreter, EventInstance{end_plan_event, 0}, *last, rational(1));
    }
    const auto& network = *s->temporal_network;
    const auto solution = network.get_min_makespan_solution(interpreter);
    // The network keeps every time at 0 or later, yet a statement timed from
    // the end may lie before the plan's start (`[end - 10, end - 1] p` in a
    // short plan): its time would hold the start, or the steps, that much
    // later. Each step is read from the plan's start instead, as early as
    // the constraints let it follow that start.
    const EventInstance plan_start{start_plan_event, 0};
    const auto from_start = network.implied_bounds(interpreter.get_id(plan_start));
    auto time_of = [&](const EventInstance& x) {
        auto it = from_start.find(interpreter.get_id(x));
        if (it == from_start.end()) {
            throw InternalError("The replay of the found plan leaves a step that does not follow the plan's start");
        }
        return rational(-it->second);
    };
    // Steps that start together come out by instance number, not in the
    // solution's hash order.
    std::vector<std::tuple<rational, std::size_t, Event*>> starts;
    for (const auto& [instance, time] : solution) {
        // A helper of a containment window is no step of the caller's
        // plan; one of a window from the end may lie before the start.
        if (instance.first->kind() == EventKind::START_ACTION &&
            window_actions.count(instance.first->action().get()) == 0) {
            starts.emplace_back(time_of(instance), instance.second, instance.first);
        }
    }
    std::sort(starts.begin(), starts.end(), [](const auto& a, const auto& b) {
        if (std::get<0>(a) != std::get<0>(b)) {
            return std::get<0>(a) < std::get<0>(b);
        }
        return std::get<1>(a) < std::get<1>(b);
    });
    auto plan = std::make_shared<TimeTriggeredPlan>(env_);
    for (const auto& [start, c, event] : starts) {
        const ActionPtr action = event->action();
        const EventInstance end{start_end_events.at(action).second, c + 1};
        const rational end_time = time_of(end);
        plan->add_step(std::make_shared<TimeTriggeredStep>(start, action, std::vector<Node*>{}, end_time - start,
                                                           nullptr, nullptr));
    }
    return plan;
}

}  // namespace velko::tp::ftp
