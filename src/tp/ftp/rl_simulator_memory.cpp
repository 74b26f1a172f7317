// Memories of the simulator: training data for the learned heuristic made
// from search itself. An entry is the vector of an expanded state and, per
// successor, a value (1 for a goal, 0 otherwise, -1 where no successor
// results) and the successor's vector.
//
// The recording run is a best-first search over the simulator's space that
// files the entries of the states above each goal it meets into the goal
// memory and every other expanded state into the other memory. The path
// replay walks a recorded path from the initial state and records, at each
// state on it, every transition the state offers.
#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "core/configuration.h"
#include "core/error.h"
#include "model/compilers/basic_transformer.h"
#include "model/environment.h"
#include "model/expressions/free_vars.h"
#include "plans/time_triggered_plan.h"
#include "tp/ftp/rl_simulator.h"
#include "tp/state_primitives.h"

namespace velko::tp::ftp {

namespace {

using Transitions = RLSimulator::MemoryEntry::second_type;

void write_vector(std::ostream& out, const std::vector<float>& values) {
    out << '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0) {
            out << ',';
        }
        out << values[i];
    }
    out << "];";
}

// The replay opens actions one by one and performs every event itself, so
// "simultaneity" must be off while it runs; the caller's value comes back
// however the replay ends.
class SimultaneityOff {
public:
    explicit SimultaneityOff(Configuration& config)
        : config_(config), saved_(config.get_boolean_value("simultaneity")) {
        config_.set_value("simultaneity", false);
    }
    ~SimultaneityOff() { config_.set_value("simultaneity", saved_); }
    SimultaneityOff(const SimultaneityOff&) = delete;
    SimultaneityOff& operator=(const SimultaneityOff&) = delete;

private:
    Configuration& config_;
    bool saved_;
};

// The entries of expanded states whose fate is not known yet, by the path
// of the state (the initial state's is null). Entries leave in the order
// they came, so a run's text does not depend on pointer hashing.
class PendingEntries {
public:
    void put(std::shared_ptr<StatePath> path, RLSimulator::MemoryEntry entry) {
        index_.emplace(std::move(path), entries_.size());
        entries_.emplace_back(std::move(entry));
    }

    // Moves the entry stored under `path`, if any, to the end of `out`.
    void take(const std::shared_ptr<StatePath>& path, RLSimulator::Memory& out) {
        auto it = index_.find(path);
        if (it == index_.end()) {
            return;
        }
        out.push_back(std::move(*entries_[it->second]));
        entries_[it->second].reset();
        index_.erase(it);
    }

    void take_all(RLSimulator::Memory& out) {
        for (auto& entry : entries_) {
            if (entry) {
                out.push_back(std::move(*entry));
            }
        }
        entries_.clear();
        index_.clear();
    }

private:
    // The keys keep their paths alive, so an address is never reused by
    // another path while the table names it.
    std::unordered_map<std::shared_ptr<StatePath>, std::size_t> index_;
    std::vector<std::optional<RLSimulator::MemoryEntry>> entries_;
};

}  // namespace

void RLSimulator::get_memory_from_a_ftp_run(std::size_t expansion_limit, std::size_t goal_limit,
                                            Memory& goal_memory, Memory& other_memory) {
    initialize_heuristic();
    model::ExpressionFreeVars walker(env_);
    StateQueues queues(heuristics.empty() ? 1 : heuristics.size());
    std::unique_ptr<SearchState<double>> s0 = FtpPlanner::initial_state<double>();
    if (!s0 || !set_heuristics(*s0)) {
        return;
    }
    queues.push(std::move(s0));

    // States left in the queues at a stop are freed with the queues.
    PendingEntries pending;
    std::size_t taken = 0;
    std::size_t goals = 0;
    std::size_t open_size = 0;
    while (!queues.empty()) {
        std::unique_ptr<SearchState<double>> st = queues.pop(taken, open_size);
        if (!st) {
            continue;
        }
        ++taken;
        if (goals == goal_limit || taken == expansion_limit) {
            break;
        }

        Transitions transitions;
        bool goal_found = false;
        for (const TodoList& list : st->todo_lists) {
            // An action without events of its own leaves an empty list.
            if (list.empty()) {
                continue;
            }
            std::unique_ptr<SearchState<double>> next = get_new_state(*st, list.front(), walker, true);
            if (!next) {
                continue;
            }
            const bool goal = next->is_goal();
            transitions.emplace_back(goal ? 1.0 : 0.0, get_state_as_float_vec(next.get()));
            if (goal) {
                // A goal successor ends its branch: it is neither queued nor
                // kept.
                goal_found = true;
            } else {
                queues.push(std::move(next));
            }
        }
        for (const ActionPtr& action : action_list) {
            if (std::unique_ptr<SearchState<double>> next = get_new_state(*st, action, walker, true)) {
                transitions.emplace_back(0.0, get_state_as_float_vec(next.get()));
                queues.push(std::move(next));
            }
        }

        MemoryEntry expanded(get_state_as_float_vec(st.get()), std::move(transitions));
        if (goal_found) {
            goal_memory.push_back(std::move(expanded));
            if (st->path) {
                // Nearest ancestor first, down to the initial state (null).
                for (std::shared_ptr<StatePath> p = st->path->parent();; p = p->parent()) {
                    pending.take(p, goal_memory);
                    if (!p) {
                        break;
                    }
                }
            }
            ++goals;
        } else {
            pending.put(st->path, std::move(expanded));
        }
        queues.drop_empty();
    }
    pending.take_all(other_memory);
}

std::string RLSimulator::dump_memory_from_a_ftp_run(std::size_t expansion_limit, std::size_t goal_limit) {
    Memory goal_memory;
    Memory other_memory;
    get_memory_from_a_ftp_run(expansion_limit, goal_limit, goal_memory, other_memory);
    std::ostringstream out;
    dump_memory(out, goal_memory);
    out << '|';
    dump_memory(out, other_memory);
    return out.str();
}

void RLSimulator::dump_memory(std::ostream& out, const Memory& memory) {
    for (const auto& [state, transitions] : memory) {
        write_vector(out, state);
        for (const auto& [value, successor] : transitions) {
            out << value << ':';
            if (successor.empty()) {
                out << "None;";
            } else {
                write_vector(out, successor);
            }
        }
        out << '\n';
    }
}

std::unique_ptr<SearchState<double>> RLSimulator::goal_state(const std::shared_ptr<TimeTriggeredPlan>& given) {
    std::shared_ptr<TimeTriggeredPlan> plan = given;
    for (const auto& t : transformers_) {
        plan = t->map_forward(plan);
    }
    std::unique_ptr<SearchState<double>> initial = FtpPlanner::initial_state<double>();
    if (!initial) {
        throw InternalError("The plan cannot be replayed: a condition fails in the initial state");
    }
    auto st = std::make_unique<SearchState<double>>(*initial);
    initial.reset();

    auto& network = *st->temporal_network;
    const EventInstance plan_start{start_plan_event, 0};
    for (const auto& [start, steps] : plan->steps) {
        const double time = static_cast<double>(start);
        for (const auto& step : steps) {
            const EventInstance opened = add_action(*st, step->action);
            network.add_le(interpreter, plan_start, opened, -time);
            network.add_le(interpreter, opened, plan_start, time);
        }
    }

    model::ExpressionFactory& f = env_.get_expression_factory();
    auto lower_is_start = [&f](const Event* e) { return f.is_start_anchor(e->expression()->child(0)->child(0)); };
    for (auto& [time, instances] : network.get_min_makespan_aggregate_solution(interpreter)) {
        // Instance numbers follow the order the plan opened its steps in;
        // only the two plan anchors share one, and their kinds differ.
        std::sort(instances.begin(), instances.end(), [](const EventInstance& a, const EventInstance& b) {
            if (a.second != b.second) {
                return a.second < b.second;
            }
            return a.first->kind() < b.first->kind();
        });
        for (const EventInstance& x : instances) {
            if (x.first->kind() == EventKind::START_ACTION) {
                st->add_to_path(x);
            }
        }
        for (const EventInstance& x : instances) {
            Event* e = x.first;
            if (e->kind() != EventKind::CONDITION) {
                continue;
            }
            if (e->is_durative_condition(f)) {
                auto active = st->active_conditions.find(e->start_time_point());
                if (e->start_time_point() != nullptr && active != st->active_conditions.end()) {
                    st->active_conditions.erase(active);
                    st->add_to_path(x);
                    continue;
                }
                st->active_conditions.insert(e);
            }
            if (!lower_is_start(e)) {
                st->add_to_path(x);
            }
        }
        for (const EventInstance& x : instances) {
            if (x.first->kind() == EventKind::EFFECT) {
                apply(env_, *st, x.first->expression()->child(1), fluent_index_map);
                st->add_to_path(x);
            }
        }
    }
    return st;
}

RLSimulator::Memory RLSimulator::get_memory(std::vector<std::unique_ptr<SearchState<double>>> states) {
    SimultaneityOff simultaneity(env_.get_configuration());
    Memory result;
    for (std::unique_ptr<SearchState<double>>& s : states) {
        if (s) {
            replay_path(*s, result);
            s.reset();
        }
    }
    return result;
}

void RLSimulator::replay_path(const SearchState<double>& recorded, Memory& result) {
    std::vector<EventInstance> path;
    for (const StatePath* p = recorded.path.get(); p != nullptr; p = p->parent_node()) {
        path.push_back(p->event_instance());
    }
    std::reverse(path.begin(), path.end());

    model::ExpressionFreeVars walker(env_);
    std::unique_ptr<SearchState<double>> cur = FtpPlanner::initial_state<double>();
    for (const EventInstance& x : path) {
        // Nothing matched the previous recorded event: the rest of the path
        // cannot be followed.
        if (!cur) {
            return;
        }
        Event* e = x.first;
        const bool performs = e->kind() == EventKind::CONDITION || e->kind() == EventKind::EFFECT;
        Transitions transitions;
        std::unique_ptr<SearchState<double>> next;
        auto record = [this, &transitions](const std::unique_ptr<SearchState<double>>& s) {
            if (s) {
                transitions.emplace_back(s->is_goal() ? 1.0 : 0.0, get_state_as_float_vec(s.get()));
            } else {
                transitions.emplace_back(-1.0, std::vector<float>{});
            }
        };
        for (const TodoList& list : cur->todo_lists) {
            if (list.empty()) {
                continue;
            }
            std::unique_ptr<SearchState<double>> s = get_new_state(*cur, list.front(), walker, true);
            record(s);
            const Event* first = list.front().first;
            if (s && performs && first->expression() == e->expression() && first->action() == e->action()) {
                next = std::move(s);
            }
        }
        for (const ActionPtr& action : action_list) {
            std::unique_ptr<SearchState<double>> s = get_new_state(*cur, action, walker, true);
            record(s);
            if (s && e->kind() == EventKind::START_ACTION && e->action() == action) {
                next = std::move(s);
            }
        }
        result.emplace_back(get_state_as_float_vec(cur.get()), std::move(transitions));
        cur = std::move(next);
    }
}

}  // namespace velko::tp::ftp
