// Simple temporal networks: difference constraints t(a) - t(b) <= k between
// time points, checked for consistency one constraint at a time, always
// holding the earliest non-negative schedule (the minimum-makespan one).
//
// Ownership and lifetime: networks are held by shared pointers. Constraint
// lists are persistent singly linked lists of immutable nodes shared between
// a parent network and every child made from it, so a child costs two flat
// table copies and no list copy; a list node lives while any network or node
// refers to it. List nodes count their references themselves, without
// atomic operations: a family of networks serves one thread at a time, and
// a child network copies one reference per list. Events never enter a network: a TNInterpreter gives them
// dense ids, and one interpreter may serve a whole family of networks so
// that an event keeps its id in a parent and in all its children.
//
// Instantiated with double (the forward search, one network per state) and
// with velko::rational (exact schedules that become part of a plan).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/container/flat_map.hpp>
#include <boost/smart_ptr/intrusive_ptr.hpp>

#include "core/error.h"
#include "core/hash.h"
#include "core/numbers.h"
#include "plans/bound.h"

namespace velko {

// One node of the persistent list of constraints t(owner) - t(target) <= bound.
// Never modified once built: other networks may share it.
template <typename Number>
struct TNNeighbors {
    TNNeighbors(std::uint32_t target_, Bound<Number> bound_, boost::intrusive_ptr<TNNeighbors> next_)
        : target(target_), bound(std::move(bound_)), next(std::move(next_)) {}

    TNNeighbors(const TNNeighbors&) = delete;
    TNNeighbors& operator=(const TNNeighbors&) = delete;

    // A node with thousands of constraints would otherwise free its list
    // recursively, one stack frame per node. Stop at the first node someone
    // else still holds: the rest of the list is theirs too.
    ~TNNeighbors() {
        boost::intrusive_ptr<TNNeighbors> rest = std::move(next);
        while (rest && rest->references == 1) {
            boost::intrusive_ptr<TNNeighbors> after = std::move(rest->next);
            rest = std::move(after);
        }
    }

    std::uint32_t target;
    Bound<Number> bound;
    boost::intrusive_ptr<TNNeighbors> next;
    // The pointers that hold this node.
    std::uint32_t references = 0;

    friend void intrusive_ptr_add_ref(TNNeighbors* n) { ++n->references; }
    friend void intrusive_ptr_release(TNNeighbors* n) {
        if (--n->references == 0) delete n;
    }
};

// Hash of pair events: both members take part.
template <typename Event>
struct TNEventHash {
    std::size_t operator()(const Event& e) const {
        std::uint64_t h = std::hash<typename Event::first_type>{}(e.first);
        hash_combine(h, std::hash<typename Event::second_type>{}(e.second));
        return static_cast<std::size_t>(h);
    }
};

template <typename Event>
class TNInterpreter {
public:
    // The id of e, assigned on first sight: ids are dense, counting from 0 in
    // order of first appearance.
    std::uint32_t get_id(const Event& e) {
        auto [it, inserted] = ids.try_emplace(e, next_id);
        if (inserted) {
            events.push_back(e);
            ++next_id;
        }
        return it->second;
    }

    const Event& get_t(std::uint32_t id) const {
        if (id >= events.size()) {
            throw InternalError("");
        }
        return events[id];
    }

    std::uint32_t next_id = 0;
    std::unordered_map<Event, std::uint32_t, TNEventHash<Event>> ids;
    // Indexed by id; ids are dense, so a vector is the reverse map.
    std::vector<Event> events;
};

template <typename Event, typename Number>
class TemporalNetwork {
public:
    using Interpreter = TNInterpreter<Event>;
    using Neighbors = TNNeighbors<Number>;
    using NeighborsPtr = boost::intrusive_ptr<Neighbors>;

    static std::shared_ptr<TemporalNetwork> make(const rational& epsilon) {
        return std::make_shared<TemporalNetwork>(epsilon);
    }

    // The child shares every constraint list with the parent but does not
    // keep the parent alive. `new_nodes` is the room its tables get for
    // nodes to come: a caller that knows how many it will add saves the
    // child a second copy of both tables, or the memory of unused room.
    static std::shared_ptr<TemporalNetwork> make(const std::shared_ptr<TemporalNetwork>& parent,
                                                 std::size_t new_nodes = kChildHeadroom) {
        return std::make_shared<TemporalNetwork>(*parent, new_nodes);
    }

    // The tolerance is computed exactly and only then converted, so a double
    // network tolerates exactly what a rational one does, up to one rounding.
    explicit TemporalNetwork(const rational& eps)
        : epsilon(from_rational(eps)), tolerance(from_rational(eps / rational(100))) {}

    // A plain copy would leave no spare capacity, so the child's first new
    // node would copy both tables a second time; a child usually gets a few.
    TemporalNetwork(const TemporalNetwork& parent) : TemporalNetwork(parent, kChildHeadroom) {}
    TemporalNetwork(const TemporalNetwork& parent, std::size_t new_nodes)
        : epsilon(parent.epsilon), tolerance(parent.tolerance), consistent(parent.consistent) {
        distances.reserve(parent.distances.size() + new_nodes);
        distances.insert(boost::container::ordered_unique_range, parent.distances.begin(), parent.distances.end());
        neighbors.reserve(parent.neighbors.size() + new_nodes);
        neighbors.insert(boost::container::ordered_unique_range, parent.neighbors.begin(), parent.neighbors.end());
    }
    TemporalNetwork& operator=(const TemporalNetwork&) = delete;

    void add_le(Interpreter& interpreter, const Event& a, const Event& b, const Number& k) {
        const std::uint32_t ida = interpreter.get_id(a);
        const std::uint32_t idb = interpreter.get_id(b);
        time_of(ida);
        time_of(idb);
        if (!consistent) {
            return;
        }
        Bound<Number> bound{k, false};
        if (!add_constraint(ida, idb, bound)) {
            return;
        }
        consistent = incremental_check(ida, idb, bound);
    }

    bool add_constraint(std::uint32_t a, std::uint32_t b, const Bound<Number>& bound) {
        auto it = neighbors.find(a);
        if (it == neighbors.end()) {
            neighbors.emplace(a, NeighborsPtr(new Neighbors(b, bound, nullptr)));
            return true;
        }
        NeighborsPtr& head = it->second;
        if (!tightens(head.get(), b, bound)) {
            return false;
        }
        // The old node stays where it is: it may belong to other networks too.
        head = NeighborsPtr(new Neighbors(b, bound, head));
        return true;
    }

    bool incremental_check(std::uint32_t a, std::uint32_t b, const Bound<Number>& bound) const {
        return propagate(a, b, bound, nullptr, nullptr);
    }

    // Whether the network would stay consistent if t(a) - t(b) <= k were
    // added, answered exactly as a child network given that constraint
    // would answer, but without making the child: the propagation runs on
    // this network with the new constraint in front of a's list, and every
    // time it raises is put back afterwards.
    bool consistent_with(Interpreter& interpreter, const Event& a, const Event& b, const Number& k) const {
        const std::uint32_t ida = interpreter.get_id(a);
        const std::uint32_t idb = interpreter.get_id(b);
        if (!consistent) {
            return false;
        }
        if (!distances.contains(ida) || !distances.contains(idb)) {
            // A new node would change the schedule for good, and could move
            // the times a caller holds: let a child take it.
            TemporalNetwork child(*this);
            child.add_le(interpreter, a, b, k);
            return child.consistent;
        }
        const Bound<Number> bound{k, false};
        auto it = neighbors.find(ida);
        const NeighborsPtr no_list;
        const NeighborsPtr& head = it == neighbors.end() ? no_list : it->second;
        if (!tightens(head.get(), idb, bound)) {
            return true;
        }
        const Neighbors front(idb, bound, head);
        static thread_local std::vector<Change> changes;
        changes.clear();
        const bool result = propagate(ida, idb, bound, &front, &changes);
        for (auto c = changes.rbegin(); c != changes.rend(); ++c) {
            if (c->inserted) {
                distances.erase(c->id);
            } else {
                distances.find(c->id)->second = std::move(c->before);
            }
        }
        return result;
    }

    std::unordered_map<Event, Number, TNEventHash<Event>> get_min_makespan_solution(
        const Interpreter& interpreter) const {
        check_consistent();
        std::unordered_map<Event, Number, TNEventHash<Event>> result;
        result.reserve(distances.size());
        for (const auto& [id, time] : distances) {
            result[interpreter.get_t(id)] = time;
        }
        return result;
    }

    // The reference stays valid until the next node enters this network.
    const Number& get_min_makespan_solution_value(Interpreter& interpreter, const Event& e) const {
        check_consistent();
        return time_of(interpreter.get_id(e));
    }

    std::map<Number, std::vector<Event>> get_min_makespan_aggregate_solution(const Interpreter& interpreter) const {
        check_consistent();
        std::map<Number, std::vector<Event>> result;
        for (const auto& [id, time] : distances) {
            result[time].push_back(interpreter.get_t(id));
        }
        return result;
    }

    // An empty network has makespan 0.
    const Number& get_min_makespan() const {
        check_consistent();
        if (distances.empty()) {
            static const Number zero(0);
            return zero;
        }
        auto best = distances.begin();
        for (auto it = std::next(best); it != distances.end(); ++it) {
            if (best->second < it->second) {
                best = it;
            }
        }
        return best->second;
    }

    Number epsilon;
    Number tolerance;
    bool consistent = true;
    // A cache the read operations may extend: an unknown node starts at 0.
    mutable boost::container::flat_map<std::uint32_t, Number> distances;
    boost::container::flat_map<std::uint32_t, NeighborsPtr> neighbors;

    // Room for the nodes of a couple of add_le calls without reallocating.
    static constexpr std::size_t kChildHeadroom = 4;

private:
    // A time that a tentative propagation changed: its value before, or that
    // the node was not there.
    struct Change {
        std::uint32_t id;
        Number before;
        bool inserted;
    };

    // Whether a constraint t(.) - t(b) <= bound is tighter than the one to b
    // in the list at head, if there is one.
    static bool tightens(const Neighbors* head, std::uint32_t b, const Bound<Number>& bound) {
        for (const Neighbors* n = head; n != nullptr; n = n->next.get()) {
            if (n->target != b) {
                continue;
            }
            const Bound<Number>& old = n->bound;
            return bound.value < old.value || (bound.value == old.value && bound.strict && !old.strict);
        }
        return true;
    }

    // Raises the earliest times after t(a) - t(b) <= bound has entered the
    // network; false on a cycle of negative length through it. With `front`,
    // the constraint has not entered: `front` stands for a's list with it in
    // front, and `changes` records every time raised or node added.
    bool propagate(std::uint32_t a, std::uint32_t b, const Bound<Number>& bound, const Neighbors* front,
                   std::vector<Change>* changes) const {
        const Number& k = bound.value;
        {
            Number c = time_of(a) - k;
            Number& tb = time_of(b);
            if (!(c - tb > tolerance)) {
                return true;
            }
            if (changes != nullptr) {
                changes->push_back({b, tb, false});
            }
            tb = std::move(c);
        }

        // FIFO without a membership test: a node may be queued more than
        // once. The buffer is reused across calls so a check allocates only
        // when it outgrows every earlier one.
        static thread_local std::vector<std::uint32_t> queue;
        queue.clear();
        queue.push_back(b);
        for (std::size_t front_index = 0; front_index < queue.size(); ++front_index) {
            const std::uint32_t x = queue[front_index];
            const Neighbors* first = nullptr;
            if (front != nullptr && x == a) {
                first = front;
            } else {
                auto list = neighbors.find(x);
                if (list == neighbors.end()) {
                    continue;
                }
                first = list->second.get();
            }
            // x holds a time already. Every target does too (add_le gives both
            // ends one), so the pointer stays valid unless a node enters.
            const Number* tx = &time_of(x);
            for (const Neighbors* n = first; n != nullptr; n = n->next.get()) {
                const std::uint32_t y = n->target;
                const Number& r = n->bound.value;
                auto found = distances.find(y);
                if (found == distances.end()) {
                    if (changes != nullptr) {
                        changes->push_back({y, Number(0), true});
                    }
                    found = distances.emplace(y, Number(0)).first;
                    tx = &time_of(x);
                }
                Number& ty = found->second;
                Number t = *tx - r;
                if (t - ty > tolerance) {
                    // Back at the new constraint, about to raise b again: the
                    // network was consistent before, so this is a cycle of
                    // negative length through the new constraint.
                    if (x == a && y == b && r == k) {
                        return false;
                    }
                    if (changes != nullptr) {
                        changes->push_back({y, ty, false});
                    }
                    ty = std::move(t);
                    queue.push_back(y);
                }
            }
        }
        return true;
    }

    static Number from_rational(const rational& r) {
        if constexpr (std::is_same_v<Number, rational>) {
            return r;
        } else {
            return static_cast<Number>(r);
        }
    }

    // The zero is built only when the node is new: for rationals it costs an
    // allocation.
    Number& time_of(std::uint32_t id) const {
        auto it = distances.lower_bound(id);
        if (it == distances.end() || it->first != id) {
            it = distances.emplace_hint(it, id, Number(0));
        }
        return it->second;
    }

    void check_consistent() const {
        if (!consistent) {
            throw TemporalNetworkIsUnsat("");
        }
    }
};

}  // namespace velko
