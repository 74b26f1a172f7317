// States of the forward temporal search, their shared history, and the
// function objects with which the search queues them and detects
// duplicates.
//
// A state is a flat value vector (the classical part), the pending event
// instances in todo lists, the opening events of the conditions in force,
// a simple temporal network over event instances and the history of
// performed event instances. Successors copy only the value vector and the
// small lists: the network of a successor is a child network that shares
// its parent's constraint lists, and the history is a persistent list of
// immutable nodes shared by every state that has that history. Nothing
// shared is ever changed.
//
// Instantiated with double (search, simulator) and velko::rational (the
// exact replay of a found path).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/hash.h"
#include "core/numbers.h"
#include "plans/temporal_network.h"
#include "tp/event.h"
#include "tp/search_state.h"

namespace velko::tp::ftp {

// One performed event instance and the node of the one performed before it.
class StatePath {
public:
    StatePath(const EventInstance& event_instance, std::shared_ptr<StatePath> parent)
        : event_instance_(event_instance), parent_(std::move(parent)) {}
    StatePath(const StatePath&) = delete;
    StatePath& operator=(const StatePath&) = delete;

    // Deep histories would otherwise be freed recursively, one frame per
    // node; stop at the first node another state still holds.
    ~StatePath() {
        std::shared_ptr<StatePath> rest = std::move(parent_);
        while (rest && rest.use_count() == 1) {
            std::shared_ptr<StatePath> next = std::move(rest->parent_);
            rest = std::move(next);
        }
    }

    const EventInstance& event_instance() const { return event_instance_; }
    std::shared_ptr<StatePath> parent() const { return parent_; }
    // Walking without touching reference counts.
    const StatePath* parent_node() const { return parent_.get(); }

private:
    EventInstance event_instance_;
    std::shared_ptr<StatePath> parent_;
};

using TodoList = std::vector<EventInstance>;

template <typename N>
class SearchState : public tp::SearchState {
public:
    using Network = TemporalNetwork<EventInstance, N>;

    SearchState(std::size_t n, std::size_t m, const rational& epsilon)
        : tp::SearchState(n, m), temporal_network(Network::make(epsilon)) {}

    // The copy for an action opening: the network becomes a child network
    // with room for `new_nodes` more nodes.
    explicit SearchState(const SearchState& parent, std::size_t new_nodes = Network::kChildHeadroom)
        : tp::SearchState(parent),
          next_instance(parent.next_instance),
          horizon(parent.horizon),
          reached(parent.reached),
          starts(parent.starts),
          problem_happenings(parent.problem_happenings),
          problem_lists(parent.problem_lists),
          temporal_network(Network::make(parent.temporal_network, new_nodes)),
          todo_lists(parent.todo_lists),
          active_conditions(parent.active_conditions),
          path(parent.path) {}

    // The copy for performing `event`: every entry of the event leaves the
    // todo lists, and lists left empty are dropped. Without a child network
    // the copy shares the parent's network itself until detach_network():
    // an event that is refused then costs no network copy.
    SearchState(const SearchState& parent, Event* event, bool child_network = true)
        : tp::SearchState(parent),
          next_instance(parent.next_instance),
          horizon(parent.horizon),
          reached(parent.reached),
          starts(parent.starts),
          problem_happenings(parent.problem_happenings),
          problem_lists(parent.problem_lists),
          temporal_network(child_network ? Network::make(parent.temporal_network) : parent.temporal_network),
          active_conditions(parent.active_conditions),
          path(parent.path) {
        todo_lists.reserve(parent.todo_lists.size());
        for (const TodoList& list : parent.todo_lists) {
            TodoList kept;
            kept.reserve(list.size());
            for (const EventInstance& entry : list) {
                if (entry.first != event) {
                    kept.push_back(entry);
                }
            }
            if (!kept.empty()) {
                todo_lists.push_back(std::move(kept));
            }
        }
    }

    SearchState& operator=(const SearchState&) = delete;
    ~SearchState() override = default;

    std::size_t open_actions() const override { return todo_lists.size(); }

    std::unordered_map<std::shared_ptr<model::ActionImpl>, std::size_t> todo_sizes() const override {
        std::unordered_map<std::shared_ptr<model::ActionImpl>, std::size_t> sizes;
        for (const TodoList& list : todo_lists) {
            if (list.empty()) {
                continue;
            }
            std::shared_ptr<model::ActionImpl> action = list.back().first->action();
            if (action) {
                sizes[action] = list.size();
            }
        }
        return sizes;
    }

    // Gives the state a child network of the one it shares, with room for
    // `new_nodes` more nodes; call before the first constraint is added.
    void detach_network(std::size_t new_nodes = Network::kChildHeadroom) {
        temporal_network = Network::make(temporal_network, new_nodes);
    }

    void add_to_path(const EventInstance& event_instance) {
        path = std::make_shared<StatePath>(event_instance, std::move(path));
    }

    // No pending event instance and no condition in force.
    bool is_goal() const { return todo_lists.empty() && active_conditions.empty(); }

    // A queued state waits for its turn, and most never get one: meanwhile
    // it keeps only the slots where it differs from `reference` (its
    // parent's values, which its siblings share), and gives back the room
    // its lists kept for growth. Nothing may read the values of a packed
    // state before unpack() puts them back.
    void pack(std::shared_ptr<const std::vector<Node*>> reference) {
        std::vector<Node*>& values = mutable_assignments();
        if (!reference || reference->size() != values.size() || packed_reference_) {
            return;
        }
        std::size_t differing = 0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            differing += values[i] != (*reference)[i] ? 1 : 0;
        }
        packed_slots_.reserve(differing);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (values[i] != (*reference)[i]) {
                packed_slots_.push_back({static_cast<std::uint32_t>(i), values[i]});
            }
        }
        packed_reference_ = std::move(reference);
        std::vector<Node*>().swap(values);
        temporal_network->shrink();
        for (TodoList& list : todo_lists) {
            list.shrink_to_fit();
        }
    }

    void unpack() {
        if (!packed_reference_) {
            return;
        }
        std::vector<Node*>& values = mutable_assignments();
        values = *packed_reference_;
        for (const auto& [slot, value] : packed_slots_) {
            values[slot] = value;
        }
        std::vector<std::pair<std::uint32_t, Node*>>().swap(packed_slots_);
        packed_reference_.reset();
    }

    std::size_t next_instance = 2;
    // What the queues order states of equal price by (see
    // SearchStateContainerLt), kept by the search as it queues states (a
    // successor starts from its parent's). The horizon: the earliest time by
    // which the plan can end after what the path did, the latest earliest
    // time of the happenings performed or pending, each step counted at its
    // longest length (a length the planner chooses at its least); of the
    // problem's own happenings only its values at fixed times that write a
    // fluent one of its conditions reads count (the planner's
    // bounding_values_): the goals are read after them. Reached: the latest
    // earliest time of the happenings performed that count so, no further
    // than the problem's last timed value. Starts: the
    // sum of the earliest times at which the path's steps start.
    // And the happenings of the problem's own the path performed (its timed
    // values and goals: they add to g, yet are no step), and how many of the
    // todo lists are the problem's own.
    double horizon = 0;
    double reached = 0;
    double starts = 0;
    std::size_t problem_happenings = 0;
    std::size_t problem_lists = 0;
    std::shared_ptr<Network> temporal_network;
    std::vector<TodoList> todo_lists;
    // Ordered by address: only membership and "all hold" are asked of it.
    std::set<Event*> active_conditions;
    std::shared_ptr<StatePath> path;

private:
    // Set while the state is packed.
    std::shared_ptr<const std::vector<Node*>> packed_reference_;
    std::vector<std::pair<std::uint32_t, Node*>> packed_slots_;
};

// The values a state's successors wait packed against (see
// SearchState::pack). A state the search keeps anyway (a closed state)
// lends its own values and lives on while any successor holds them;
// otherwise they are a copy, and the state may go.
template <typename N>
std::shared_ptr<const std::vector<Node*>> pack_reference(const std::shared_ptr<const SearchState<N>>& state,
                                                         bool kept) {
    if (kept) {
        return std::shared_ptr<const std::vector<Node*>>(state, &state->assignments());
    }
    return std::make_shared<const std::vector<Node*>>(state->assignments());
}

// An entry of the search's priority queues, shared by every queue. The
// entry owns its state until one queue hands it out; the state pointer is
// then null and the entry's copies in the other queues are skipped.
struct StateContainer {
    StateContainer(std::unique_ptr<SearchState<double>> s, std::size_t n)
        : state(std::move(s)),
          // A state the planner's upkeep never saw counts every list.
          open_steps(state->open_actions() - std::min(state->problem_lists, state->open_actions())),
          depth(state->g() - static_cast<double>(state->problem_happenings)),
          horizon(state->horizon),
          reached(state->reached),
          starts(state->starts) {
        f_values.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            f_values.push_back(state->f(i));
        }
    }

    std::unique_ptr<SearchState<double>> state;
    std::vector<double> f_values;
    // The keys of equal price (see SearchStateContainerLt and SearchState).
    std::size_t open_steps;
    double depth;
    double horizon;
    double reached;
    double starts;
    // Set by the queues: how many states they had handed out when the
    // entry came (its parent's turn), and the number of the entry.
    std::size_t parent_turn = 0;
    std::size_t serial = 0;
};

// The less-than of a standard priority queue on f value `index`: the top
// is the smallest f. Values closer than the tolerance tie, and then:
// - fewer running steps first (the problem's own timed values are no step:
//   counted, letting one pass looked as good as closing a step, and a state
//   that waited for a value came before the one that opened a step before
//   it);
// - the deeper state, by the happenings of steps performed (the one nearer
//   the goal by the heuristic: a plateau of equal f is searched down, not
//   across; waiting for a timed value takes no step deeper);
// - the state whose plan can end sooner (its horizon): price counts
//   happenings, not time, so a step of 30 and one of [1, 2] with the same
//   effect cost alike (the happenings that compiling away an uncertain
//   length adds are free). A later value of the problem that no condition
//   of it reads, or a condition at a fixed time, counts no more: it tied
//   every state whose steps end before it;
// - at one horizon, the state that reached further in time through the
//   problem's timed values: its steps lie nearer that end, where the
//   other's were opened before values still to come that they might have
//   run across (past the last value further is no better: a step that
//   pushed its own end out would reach furthest);
// - the state whose steps start sooner (the sum of their start times): of
//   two orders of the same steps, the one that holds none later;
// - then the successors of the state expanded last (the plateau searched
//   down again), in the order they were made.
// Before the last key the heap's own order chose, which was no order: it
// grew the searches of problems with no uncertain length by a fifth or
// shrank them, by chance.
struct SearchStateContainerLt {
    explicit SearchStateContainerLt(std::size_t index) : index(index) {}

    bool operator()(const std::shared_ptr<StateContainer>& a, const std::shared_ptr<StateContainer>& b) const {
        // The single-precision 1e-7, widened: the tolerance the queues have
        // always used, so rankings do not shift with the compiler. Times
        // closer than it are one time too: a double network is no more
        // exact.
        constexpr double tolerance = static_cast<double>(1e-7f);
        const double d = a->f_values[index] - b->f_values[index];
        if (d >= tolerance) return true;
        if (d <= -tolerance) return false;
        if (a->open_steps != b->open_steps) return b->open_steps < a->open_steps;
        if (a->depth != b->depth) return a->depth < b->depth;
        if (a->horizon - b->horizon >= tolerance) return true;
        if (b->horizon - a->horizon >= tolerance) return false;
        if (a->reached - b->reached >= tolerance) return false;
        if (b->reached - a->reached >= tolerance) return true;
        if (a->starts - b->starts >= tolerance) return true;
        if (b->starts - a->starts >= tolerance) return false;
        if (a->parent_turn != b->parent_turn) return a->parent_turn < b->parent_turn;
        return b->serial < a->serial;
    }

    std::size_t index;
};

// The priority queues of a best-first search, one per f value, sharing
// their entries: a state pushed once is in every queue and is taken out
// through the first queue that reaches it. States still queued are freed
// with the queues.
class StateQueues {
public:
    explicit StateQueues(std::size_t n) : n_(n) {
        queues_.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            queues_.emplace_back(SearchStateContainerLt(i));
        }
    }

    // With `reference`, the state waits packed against it (see
    // SearchState::pack) and pop() unpacks it.
    void push(std::unique_ptr<SearchState<double>> s,
              std::shared_ptr<const std::vector<Node*>> reference = nullptr) {
        s->pack(std::move(reference));
        auto entry = std::make_shared<StateContainer>(std::move(s), n_);
        entry->parent_turn = turns_;
        entry->serial = ++pushed_;
        for (Queue& q : queues_) {
            q.push(entry);
        }
    }

    bool empty() const { return queues_.empty(); }
    // Frees every state still queued.
    void clear() { queues_.clear(); }

    // The best state of queue `turn` modulo the number of queues, taken out
    // of its entry, and that queue's size afterwards. Null when another
    // queue took the state already; the queue is then dropped if that left
    // it empty.
    std::unique_ptr<SearchState<double>> pop(std::size_t turn, std::size_t& open_size) {
        ++turns_;
        const auto at = queues_.begin() + static_cast<std::ptrdiff_t>(turn % queues_.size());
        std::shared_ptr<StateContainer> entry = at->top();
        at->pop();
        open_size = at->size();
        if (!entry->state && at->empty()) {
            queues_.erase(at);
        }
        if (entry->state) {
            entry->state->unpack();
        }
        return std::move(entry->state);
    }

    void drop_empty() {
        queues_.erase(std::remove_if(queues_.begin(), queues_.end(), [](const Queue& q) { return q.empty(); }),
                      queues_.end());
    }

private:
    using Queue = std::priority_queue<std::shared_ptr<StateContainer>, std::vector<std::shared_ptr<StateContainer>>,
                                      SearchStateContainerLt>;
    std::size_t n_;
    std::size_t turns_ = 0;
    std::size_t pushed_ = 0;
    std::vector<Queue> queues_;
};

struct SearchStateHasher {
    std::size_t operator()(const SearchState<double>* s) const { return s->hash(); }
};

// Weak equality: the same values, the same number of todo lists, first
// lists of the same length and the problem's own lists with the same first
// pending event (see same_problem_pending). Only used under
// "weak-equality".
//
// Given the actions whose steps are told apart (see the planner), two
// states must also run the same steps of them: lists of the same pending
// events, in some order. The opening of a step changes no value where its
// first change comes later (at the earliest end of an uncertain length,
// or inside the step), and the relaxation rates it no better than the
// opening of a step that helps nothing: taken for one state, the step is
// lost to the search wherever the other state came first, and every step of
// it can be. Events are read by what they ask and do, so the groundings of a
// lifted action that ask and do alike stay one state.
//
// Given the actions of a kind that assign only constants (see the planner's
// alike actions), the steps of them with the same events pending count
// once, in the number of lists as among the steps told apart: a second such
// step changes no value the first does not, only the times, which this
// equality leaves out anyway. Counted each, a state came once for every
// number of such steps running at one stage, up to the number of
// groundings, and a search without a plan went through them all.
struct SearchStateEquality {
    using Actions = std::unordered_set<const model::ActionImpl*>;

    SearchStateEquality() = default;
    explicit SearchStateEquality(const Actions* told_apart, const Actions* repeat_nothing = nullptr)
        : told_apart(told_apart), repeat_nothing(repeat_nothing) {}

    bool operator()(const SearchState<double>* a, const SearchState<double>* b) const {
        if (a->assignments() != b->assignments() || !same_problem_pending(a, b)) {
            return false;
        }
        if (repeat_nothing != nullptr && !repeat_nothing->empty()) {
            const Running x = running(a);
            const Running y = running(b);
            if (x.lists != y.lists) {
                return false;
            }
            if (x.lists != 0 && a->todo_lists.front().size() != b->todo_lists.front().size()) {
                return false;
            }
            return x.steps == y.steps;
        }
        if (a->todo_lists.size() != b->todo_lists.size()) {
            return false;
        }
        if (!a->todo_lists.empty() && a->todo_lists.front().size() != b->todo_lists.front().size()) {
            return false;
        }
        return told_apart == nullptr || told_apart->empty() || running_steps(a) == running_steps(b);
    }

    // The problem's own lists (its timed values and conditions, its goals)
    // hold the same first pending event, list by list: the same values and
    // conditions are still to come. Counted only with the steps' lists, the
    // first state, with a value still to come, was taken for the state
    // after it with one step running (a list as long), and the step opened
    // after the value was lost to the one opened before it, which the value
    // undid. The lists keep their order: a successor drops emptied lists and
    // appends a step's.
    static bool same_problem_pending(const SearchState<double>* a, const SearchState<double>* b) {
        auto next = [](const SearchState<double>* s, std::size_t& i) -> const Event* {
            for (; i < s->todo_lists.size(); ++i) {
                const TodoList& list = s->todo_lists[i];
                if (!list.empty() && !list.front().first->action()) return list.front().first;
            }
            return nullptr;
        };
        std::size_t i = 0;
        std::size_t j = 0;
        for (;; ++i, ++j) {
            const Event* x = next(a, i);
            if (x != next(b, j)) return false;
            if (x == nullptr) return true;
        }
    }

    // One pending event by what it asks or does.
    using Pending = std::tuple<EventKind, Node*, bool>;

    static std::vector<Pending> pending(const TodoList& list) {
        std::vector<Pending> step;
        step.reserve(list.size());
        for (const EventInstance& x : list) {
            step.emplace_back(x.first->kind(), x.first->expression(), x.first->is_closing_condition());
        }
        return step;
    }

    // A fixed order of steps by their pending events.
    static void sort_steps(std::vector<std::vector<Pending>>& steps) {
        auto less = [](const Pending& p, const Pending& q) {
            if (std::get<0>(p) != std::get<0>(q)) {
                return std::get<0>(p) < std::get<0>(q);
            }
            if (std::get<1>(p) != std::get<1>(q)) {
                return std::less<Node*>{}(std::get<1>(p), std::get<1>(q));
            }
            return std::get<2>(p) < std::get<2>(q);
        };
        std::sort(steps.begin(), steps.end(), [&less](const std::vector<Pending>& x, const std::vector<Pending>& y) {
            return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), less);
        });
    }

    // The lists of the steps told apart, each by its pending events, in a
    // fixed order.
    std::vector<std::vector<Pending>> running_steps(const SearchState<double>* s) const {
        std::vector<std::vector<Pending>> steps;
        for (const TodoList& list : s->todo_lists) {
            const model::ActionImpl* action = list.empty() ? nullptr : list.back().first->action().get();
            if (action == nullptr || told_apart->count(action) == 0) {
                continue;
            }
            steps.push_back(pending(list));
        }
        sort_steps(steps);
        return steps;
    }

    // The number of todo lists and the steps told apart, where the steps
    // of actions that repeat nothing with the same events pending count
    // once.
    struct Running {
        std::size_t lists = 0;
        std::vector<std::vector<Pending>> steps;
    };
    Running running(const SearchState<double>* s) const {
        Running r;
        std::vector<std::vector<Pending>> repeats;
        std::vector<char> repeat_told_apart;
        for (const TodoList& list : s->todo_lists) {
            const model::ActionImpl* action = list.empty() ? nullptr : list.back().first->action().get();
            const bool apart = action != nullptr && told_apart != nullptr && told_apart->count(action) != 0;
            if (action != nullptr && repeat_nothing->count(action) != 0) {
                // Alike actions are told apart alike: the mark leads.
                std::vector<Pending> step = pending(list);
                step.insert(step.begin(), Pending{EventKind::CONDITION, nullptr, apart});
                repeats.push_back(std::move(step));
                continue;
            }
            ++r.lists;
            if (apart) r.steps.push_back(pending(list));
        }
        sort_steps(repeats);
        repeats.erase(std::unique(repeats.begin(), repeats.end()), repeats.end());
        r.lists += repeats.size();
        for (std::vector<Pending>& step : repeats) {
            if (std::get<2>(step.front())) r.steps.emplace_back(step.begin() + 1, step.end());
        }
        sort_steps(r.steps);
        return r;
    }

    const Actions* told_apart = nullptr;
    const Actions* repeat_nothing = nullptr;
};

// What a state can still do, for the search that follows a weak-equality
// search without a plan: two states with equal keys have the same
// continuations, though they got there by different paths, at different
// times and with other instance numbers, up to renaming the actions of a
// kind that ask and do alike (the planner names their events as the first
// one's: which of them runs changes nothing). Beside the values and the
// conditions in force, the key holds the events of the nodes that later
// constraints can name (the pending instances, list by list, the few
// performed ones an opening orders itself after, and, where the plan's end
// follows the latest happening, the performed happenings that can still be
// that one, which the goal test names) and the bounds the
// network implies between each two of them: the relative times that
// matter, and none of the absolute times that keep growing.
struct StateKey {
    std::shared_ptr<const SearchState<double>> state;
    // The events of the nodes, with a null between two todo lists.
    std::vector<Event*> events;
    // The opening events of the conditions in force, in a fixed order.
    std::vector<const Event*> conditions;
    // Row by row, the bound on t(a) - t(b) for the nodes a and b of
    // `events` (infinity where none is implied; nothing for the nulls).
    std::vector<double> bounds;
    // Implied bounds closer than this are one bound: the times of a double
    // network are as exact as that.
    double tolerance = 0;
};

struct StateKeyHasher {
    std::size_t operator()(const StateKey& k) const {
        std::uint64_t h = k.state->hash();
        hash_combine(h, k.events.size());
        for (const Event* e : k.events) {
            hash_combine(h, std::hash<const Event*>{}(e));
        }
        return static_cast<std::size_t>(h);
    }
};

// The keys of the states the keyed search has expanded. A state that
// reaches the values, conditions in force and nodes of a seen one, with a
// network that allows those nodes no relative times the seen one did not
// allow (each bound as tight or tighter), can do nothing the seen one could
// not: the constraints of every continuation name only these nodes and new
// ones. Epsilon separations give the bounds of one situation many values,
// most of them tighter than a looser one already seen.
class SeenStateKeys {
public:
    // False when a seen key covers `key`; otherwise keeps it, in place of
    // the seen keys it covers itself.
    bool insert(StateKey key) {
        std::vector<StateKey>& bucket = buckets_[StateKeyHasher{}(key)];
        for (const StateKey& seen : bucket) {
            if (same_situation(seen, key) && covers(seen, key)) {
                return false;
            }
        }
        bucket.erase(std::remove_if(bucket.begin(), bucket.end(),
                                    [&key](const StateKey& seen) {
                                        return same_situation(seen, key) && covers(key, seen);
                                    }),
                     bucket.end());
        bucket.push_back(std::move(key));
        return true;
    }

    void clear() { buckets_.clear(); }

    // Equal values, conditions in force and nodes.
    static bool same_situation(const StateKey& a, const StateKey& b) {
        return a.events == b.events && a.bounds.size() == b.bounds.size() &&
               a.state->assignments() == b.state->assignments() &&
               a.conditions == b.conditions;
    }

    // Every bound of `a` is at least as loose as that of `b`, up to the
    // tolerance (no bound, infinity, is the loosest).
    static bool covers(const StateKey& a, const StateKey& b) {
        for (std::size_t i = 0; i < a.bounds.size(); ++i) {
            if (a.bounds[i] < b.bounds[i] - b.tolerance) {
                return false;
            }
        }
        return true;
    }

private:
    std::unordered_map<std::size_t, std::vector<StateKey>> buckets_;
};

}  // namespace velko::tp::ftp
