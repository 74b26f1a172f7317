// Simple temporal networks: difference constraints t(a) - t(b) <= k between
// time points, checked for consistency one constraint at a time, always
// holding the earliest non-negative schedule (the minimum-makespan one).
//
// Ownership and lifetime: networks are held by shared pointers. The nodes
// (times and list heads) sit in an immutable table shared by a parent and
// its children; each network keeps apart, in a small sorted table of its
// own, only the nodes it added or changed, so a child costs a copy of its
// parent's own entries. share() folds a network's own entries into a new
// shared table, for a network that is about to get many children.
// Constraint lists are persistent singly linked lists of immutable nodes,
// shared the same way; a list node lives while any network or node refers
// to it. List nodes count their references themselves, without atomic
// operations: a family of networks serves one thread at a time. Events
// never enter a network: a TNInterpreter gives them dense ids, and one
// interpreter may serve a whole family of networks so that an event keeps
// its id in a parent and in all its children.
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
#include <mutex>
#include <new>
#include <queue>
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

// Blocks of one size for the nodes of constraint lists, carved from large
// chunks: a node then costs its own size and no allocator header. Freed
// blocks are kept for the next node; chunks live as long as the process,
// which holds as many as its largest search needed at once. The lock makes
// networks of different threads safe; a family of networks does not need it.
template <std::size_t Size, std::size_t Align>
class TNBlockPool {
public:
    static void* allocate() {
        Pool& p = pool();
        std::lock_guard<std::mutex> lock(p.mutex);
        if (p.free == nullptr) {
            p.add_chunk();
        }
        Free* block = p.free;
        p.free = block->next;
        return block;
    }

    static void release(void* block) {
        Pool& p = pool();
        std::lock_guard<std::mutex> lock(p.mutex);
        p.free = new (block) Free{p.free};
    }

private:
    struct Free {
        Free* next;
    };
    static constexpr std::size_t kBlock = (std::max(Size, sizeof(Free)) + Align - 1) / Align * Align;
    // 64 KiB at a time: few chunks for a search, little waste for a small one.
    static constexpr std::size_t kPerChunk = (std::size_t{1} << 16) / kBlock;

    struct Pool {
        void add_chunk() {
            chunks.push_back(std::make_unique<Chunk>());
            std::byte* bytes = chunks.back()->bytes;
            for (std::size_t i = kPerChunk; i-- > 0;) {
                free = new (bytes + i * kBlock) Free{free};
            }
        }
        struct Chunk {
            alignas(std::max(Align, alignof(Free))) std::byte bytes[kPerChunk * kBlock];
        };
        std::mutex mutex;
        Free* free = nullptr;
        std::vector<std::unique_ptr<Chunk>> chunks;
    };

    // Never destroyed: nodes may outlive every other static object.
    static Pool& pool() {
        static Pool* p = new Pool;
        return *p;
    }
};

// One node of the persistent list of constraints t(owner) - t(target) <= bound.
// Never modified once built: other networks may share it. Every queued
// search state adds a couple of dozen of these, so the fields are packed
// into 24 bytes for double (the strictness shares a word with the count).
template <typename Number>
struct TNNeighbors {
    TNNeighbors(std::uint32_t target_, const Bound<Number>& bound_, boost::intrusive_ptr<TNNeighbors> next_)
        : value(bound_.value), next(std::move(next_)), target(target_), strict(bound_.strict ? 1U : 0U) {}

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

    Bound<Number> bound() const { return Bound<Number>{value, strict != 0}; }

    static void* operator new(std::size_t size) {
        return size == sizeof(TNNeighbors) ? TNBlockPool<sizeof(TNNeighbors), alignof(TNNeighbors)>::allocate()
                                           : ::operator new(size);
    }
    static void operator delete(void* block, std::size_t size) {
        if (size == sizeof(TNNeighbors)) {
            TNBlockPool<sizeof(TNNeighbors), alignof(TNNeighbors)>::release(block);
        } else {
            ::operator delete(block);
        }
    }

    Number value;
    boost::intrusive_ptr<TNNeighbors> next;
    std::uint32_t target;
    // The pointers that hold this node.
    std::uint32_t references : 31 = 0;
    std::uint32_t strict : 1;

    friend void intrusive_ptr_add_ref(TNNeighbors* n) { ++n->references; }
    friend void intrusive_ptr_release(TNNeighbors* n) {
        if (--n->references == 0) delete n;
    }
};

static_assert(sizeof(TNNeighbors<double>) == 24);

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
        // At most half full, so a miss ends after a couple of probes.
        if (2 * (static_cast<std::size_t>(next_id) + 1) > slots_.size()) {
            grow();
        }
        const std::uint64_t h = mixed_hash(e);
        const std::uint32_t tag = static_cast<std::uint32_t>(h >> 32);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = static_cast<std::size_t>(h) & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.id_plus_one == 0) {
                slot = Slot{next_id + 1, tag};
                events.push_back(e);
                return next_id++;
            }
            if (slot.tag == tag && events[slot.id_plus_one - 1] == e) {
                return slot.id_plus_one - 1;
            }
        }
    }

    const Event& get_t(std::uint32_t id) const {
        if (id >= events.size()) {
            InternalError e("The temporal network has no event with id ");
            e.stream() << id << ": it holds " << events.size() << " events";
            throw e;
        }
        return events[id];
    }

    std::uint32_t next_id = 0;
    // Indexed by id; ids are dense, so a vector is the reverse map.
    std::vector<Event> events;

private:
    // An open-addressing table of ids: the high half of the hash rejects
    // most other events without reading them.
    struct Slot {
        std::uint32_t id_plus_one = 0;
        std::uint32_t tag = 0;
    };

    // Pointers and small counters hash poorly on their own: the finaliser of
    // a well-known 64-bit mixer spreads them over all bits.
    static std::uint64_t mixed_hash(const Event& e) {
        std::uint64_t h = TNEventHash<Event>{}(e);
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ULL;
        h ^= h >> 33;
        return h;
    }

    void grow() {
        // 64 slots hold the events of a small problem without a rehash.
        std::vector<Slot> bigger(std::max<std::size_t>(64, 2 * slots_.size()));
        const std::size_t mask = bigger.size() - 1;
        for (std::uint32_t id = 0; id < next_id; ++id) {
            const std::uint64_t h = mixed_hash(events[id]);
            std::size_t i = static_cast<std::size_t>(h) & mask;
            while (bigger[i].id_plus_one != 0) {
                i = (i + 1) & mask;
            }
            bigger[i] = Slot{id + 1, static_cast<std::uint32_t>(h >> 32)};
        }
        slots_ = std::move(bigger);
    }

    std::vector<Slot> slots_;
};

// The nodes of a network as a table sorted by id: the earliest time of each
// node and the head of its constraint list (null when it has none). Keys
// and values are apart so that a lookup searches a dense array of ids.
template <typename Number>
struct TNTable {
    using NeighborsPtr = boost::intrusive_ptr<TNNeighbors<Number>>;
    struct Entry {
        Number time;
        NeighborsPtr head;
    };

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    std::size_t find(std::uint32_t id) const {
        auto it = std::lower_bound(ids.begin(), ids.end(), id);
        return it != ids.end() && *it == id ? static_cast<std::size_t>(it - ids.begin()) : npos;
    }

    std::size_t size() const { return ids.size(); }

    void reserve(std::size_t n) {
        ids.reserve(n);
        entries.reserve(n);
    }

    std::vector<std::uint32_t> ids;
    std::vector<Entry> entries;
};

template <typename Event, typename Number>
class TemporalNetwork {
public:
    using Interpreter = TNInterpreter<Event>;
    using Neighbors = TNNeighbors<Number>;
    using NeighborsPtr = boost::intrusive_ptr<Neighbors>;
    using Table = TNTable<Number>;

    static std::shared_ptr<TemporalNetwork> make(const rational& epsilon) {
        return std::make_shared<TemporalNetwork>(epsilon);
    }

    // The child shares its parent's table and every constraint list, but
    // does not keep the parent alive. `new_nodes` is the room its own
    // entries get for nodes to come: a caller that knows how many it will
    // add saves the child a reallocation.
    static std::shared_ptr<TemporalNetwork> make(const std::shared_ptr<TemporalNetwork>& parent,
                                                 std::size_t new_nodes = kChildHeadroom) {
        return std::make_shared<TemporalNetwork>(*parent, new_nodes);
    }

    // A rational network is exact: its times meet every constraint. A
    // double one tolerates the rounding of its sums, a hundredth of the
    // epsilon but never more than 1/10^7: a tolerance that grew with the
    // epsilon would let a constraint go unmet by as much (an epsilon of 80
    // ended an action of length 3/4 at its start). Computed exactly and only
    // then converted.
    explicit TemporalNetwork(const rational& eps) : epsilon(from_rational(eps)), tolerance(tolerance_of(eps)) {}

    TemporalNetwork(const TemporalNetwork& parent) : TemporalNetwork(parent, kChildHeadroom) {}
    // A child copies only the entries its parent holds apart from the
    // shared table. Once those grow large next to the table, the parent
    // first folds them in, so a long line of children never copies more
    // than a fraction of the nodes each.
    TemporalNetwork(const TemporalNetwork& parent, std::size_t new_nodes)
        : epsilon(parent.epsilon), tolerance(parent.tolerance), consistent(parent.consistent) {
        if (parent.own_.size() > kOwnSlack + parent.shared_size() / 2) {
            parent.share();
        }
        shared_ = parent.shared_;
        own_.reserve(parent.own_.size() + new_nodes);
        own_.ids.assign(parent.own_.ids.begin(), parent.own_.ids.end());
        own_.entries.assign(parent.own_.entries.begin(), parent.own_.entries.end());
        added_ = parent.added_;
    }
    TemporalNetwork& operator=(const TemporalNetwork&) = delete;

    // Folds the entries this network holds apart into a new shared table,
    // for a network about to get many children: each of them then copies
    // only what it changes itself. The times and lists stay as they are.
    void share() const {
        if (own_.size() == 0) {
            return;
        }
        auto merged = std::make_shared<Table>();
        merged->reserve(size());
        const Table* base = shared_.get();
        std::size_t i = 0;
        std::size_t j = 0;
        const std::size_t n = base != nullptr ? base->size() : 0;
        while (i < n || j < own_.size()) {
            if (j == own_.size() || (i < n && base->ids[i] < own_.ids[j])) {
                merged->ids.push_back(base->ids[i]);
                merged->entries.push_back(base->entries[i]);
                ++i;
            } else {
                if (i < n && base->ids[i] == own_.ids[j]) {
                    ++i;
                }
                merged->ids.push_back(own_.ids[j]);
                merged->entries.push_back(std::move(own_.entries[j]));
                ++j;
            }
        }
        shared_ = std::move(merged);
        own_ = Table();
        added_ = 0;
    }

    // Gives back the room kept for nodes to come, for a network that will
    // wait a long time before it changes again, if ever.
    void shrink() {
        own_.ids.shrink_to_fit();
        own_.entries.shrink_to_fit();
    }

    void add_le(Interpreter& interpreter, const Event& a, const Event& b, const Number& k) {
        const std::uint32_t ida = interpreter.get_id(a);
        const std::uint32_t idb = interpreter.get_id(b);
        touch(ida);
        touch(idb);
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
        const Neighbors* head = head_of(a);
        if (head != nullptr && !tightens(head, b, bound)) {
            return false;
        }
        // The old node stays where it is: it may belong to other networks too.
        NeighborsPtr& own_head = writable(a, nullptr, true).head;
        own_head = NeighborsPtr(new Neighbors(b, bound, std::move(own_head)));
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
        if (find(ida) == nullptr || find(idb) == nullptr) {
            // A new node would change the schedule for good, and could move
            // the times a caller holds: let a child take it.
            TemporalNetwork child(*this);
            child.add_le(interpreter, a, b, k);
            return child.consistent;
        }
        const Bound<Number> bound{k, false};
        const Neighbors* head = head_of(ida);
        if (!tightens(head, idb, bound)) {
            return true;
        }
        const Neighbors front(idb, bound, NeighborsPtr(const_cast<Neighbors*>(head)));
        static thread_local std::vector<Change> changes;
        changes.clear();
        const bool result = propagate(ida, idb, bound, &front, &changes);
        for (auto c = changes.rbegin(); c != changes.rend(); ++c) {
            const std::size_t at = own_.find(c->id);
            if (c->entered) {
                own_.ids.erase(own_.ids.begin() + static_cast<std::ptrdiff_t>(at));
                own_.entries.erase(own_.entries.begin() + static_cast<std::ptrdiff_t>(at));
                if (shared_find(c->id) == nullptr) {
                    --added_;
                }
            } else {
                own_.entries[at].time = std::move(c->before);
            }
        }
        return result;
    }

    std::unordered_map<Event, Number, TNEventHash<Event>> get_min_makespan_solution(
        const Interpreter& interpreter) const {
        check_consistent();
        std::unordered_map<Event, Number, TNEventHash<Event>> result;
        result.reserve(size());
        for_each_time([&](std::uint32_t id, const Number& time) { result[interpreter.get_t(id)] = time; });
        return result;
    }

    // The reference stays valid until the next change of this network or
    // the next child made from it.
    const Number& get_min_makespan_solution_value(Interpreter& interpreter, const Event& e) const {
        check_consistent();
        const std::uint32_t id = interpreter.get_id(e);
        touch(id);
        return find(id)->time;
    }

    std::map<Number, std::vector<Event>> get_min_makespan_aggregate_solution(const Interpreter& interpreter) const {
        check_consistent();
        std::map<Number, std::vector<Event>> result;
        for_each_time([&](std::uint32_t id, const Number& time) { result[time].push_back(interpreter.get_t(id)); });
        return result;
    }

    // The earliest time of the node with id `id`, or null when the network
    // does not hold it. Reads only: the pointer stays valid until the next
    // change of this network or the next child made from it.
    const Number* earliest_time(std::uint32_t id) const {
        const typename Table::Entry* e = find(id);
        return e != nullptr ? &e->time : nullptr;
    }

    // An empty network has makespan 0.
    const Number& get_min_makespan() const {
        check_consistent();
        static const Number zero(0);
        const Number* best = nullptr;
        for_each_time([&best](std::uint32_t, const Number& time) {
            if (best == nullptr || *best < time) {
                best = &time;
            }
        });
        return best != nullptr ? *best : zero;
    }

    // Calls f(id, time) for every node in increasing order of id.
    template <typename F>
    void for_each_time(F&& f) const {
        const Table* base = shared_.get();
        const std::size_t n = base != nullptr ? base->size() : 0;
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < n || j < own_.size()) {
            if (j == own_.size() || (i < n && base->ids[i] < own_.ids[j])) {
                f(base->ids[i], base->entries[i].time);
                ++i;
            } else {
                if (i < n && base->ids[i] == own_.ids[j]) {
                    ++i;
                }
                f(own_.ids[j], own_.entries[j].time);
                ++j;
            }
        }
    }

    // The number of nodes.
    std::size_t size() const { return shared_size() + added_; }

    // Copies of both tables, by id: for tests and inspection, not the search.
    boost::container::flat_map<std::uint32_t, Number> times() const {
        boost::container::flat_map<std::uint32_t, Number> result;
        result.reserve(size());
        for_each_time([&result](std::uint32_t id, const Number& time) {
            result.emplace_hint(result.end(), id, time);
        });
        return result;
    }
    // Only nodes with a constraint list.
    boost::container::flat_map<std::uint32_t, NeighborsPtr> heads() const {
        boost::container::flat_map<std::uint32_t, NeighborsPtr> result;
        for_each_time([this, &result](std::uint32_t id, const Number&) {
            if (const Neighbors* head = head_of(id)) {
                result.emplace_hint(result.end(), id, NeighborsPtr(const_cast<Neighbors*>(head)));
            }
        });
        return result;
    }

    // The tightest bounds the constraints imply on t(from) - t(x), by x,
    // for every node x that a chain of constraints reaches from `from`
    // (nothing when the network does not hold `from`). Walks the whole
    // network once: for telling networks apart, not for the hot path. The
    // earliest times are the potentials of a shortest-path walk; a
    // constraint they miss by less than the tolerance counts as met.
    std::unordered_map<std::uint32_t, Number> implied_bounds(std::uint32_t from) const {
        std::unordered_map<std::uint32_t, Number> settled;
        const typename Table::Entry* origin = find(from);
        if (origin == nullptr) {
            return settled;
        }
        const Number zero(0);
        using Item = std::pair<Number, std::uint32_t>;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
        std::unordered_map<std::uint32_t, Number> best{{from, zero}};
        queue.push({zero, from});
        while (!queue.empty()) {
            const auto [d, x] = queue.top();
            queue.pop();
            if (!settled.emplace(x, d).second) {
                continue;
            }
            const typename Table::Entry* ex = find(x);
            for (const Neighbors* n = ex->head.get(); n != nullptr; n = n->next.get()) {
                const typename Table::Entry* ey = find(n->target);
                if (ey == nullptr) {
                    continue;
                }
                // t(x) - t(y) <= value, less what the times already use.
                Number reduced = n->value - ex->time + ey->time;
                if (reduced < zero) {
                    reduced = zero;
                }
                Number dy = d + reduced;
                auto it = best.find(n->target);
                if (it == best.end() || dy < it->second) {
                    best[n->target] = dy;
                    queue.push({std::move(dy), n->target});
                }
            }
        }
        const Number t0 = origin->time;
        for (auto& [x, d] : settled) {
            d = d + t0 - find(x)->time;
        }
        return settled;
    }

    Number epsilon;
    Number tolerance;
    bool consistent = true;

    // Room for the nodes of a couple of add_le calls without reallocating.
    static constexpr std::size_t kChildHeadroom = 4;

private:
    // A time that a tentative propagation changed: its value before, or that
    // its entry came into own_ with the change.
    struct Change {
        std::uint32_t id;
        Number before;
        bool entered;
    };

    // Below this many entries of its own a network is not worth folding.
    static constexpr std::size_t kOwnSlack = 32;

    std::size_t shared_size() const { return shared_ ? shared_->size() : 0; }

    const typename Table::Entry* shared_find(std::uint32_t id) const {
        if (!shared_) {
            return nullptr;
        }
        const std::size_t at = shared_->find(id);
        return at == Table::npos ? nullptr : &shared_->entries[at];
    }

    const typename Table::Entry* find(std::uint32_t id) const {
        const std::size_t at = own_.find(id);
        return at != Table::npos ? &own_.entries[at] : shared_find(id);
    }

    const Neighbors* head_of(std::uint32_t id) const {
        const typename Table::Entry* e = find(id);
        return e != nullptr ? e->head.get() : nullptr;
    }

    // The entry of id among this network's own, copied from the shared
    // table or made at time 0 first; `entered` tells whether it was. The
    // reference stays valid until the next entry enters.
    // With `in_place`, a node of a shared table that no other network holds
    // is changed where it is.
    typename Table::Entry& writable(std::uint32_t id, bool* entered = nullptr, bool in_place = false) const {
        auto it = std::lower_bound(own_.ids.begin(), own_.ids.end(), id);
        const auto at = it - own_.ids.begin();
        if (it != own_.ids.end() && *it == id) {
            if (entered != nullptr) {
                *entered = false;
            }
            return own_.entries[static_cast<std::size_t>(at)];
        }
        const typename Table::Entry* shared = shared_find(id);
        if (in_place && shared != nullptr && shared_.use_count() == 1) {
            // Made non-const by share(); const only to its other holders.
            return const_cast<typename Table::Entry&>(*shared);
        }
        own_.ids.insert(it, id);
        // The zero is built only when the node is new: for rationals it
        // costs an allocation.
        auto entry = shared != nullptr ? own_.entries.insert(own_.entries.begin() + at, *shared)
                                       : own_.entries.insert(own_.entries.begin() + at, {Number(0), nullptr});
        if (shared == nullptr) {
            ++added_;
        }
        if (entered != nullptr) {
            *entered = true;
        }
        return *entry;
    }

    // Gives an unknown node the time 0.
    void touch(std::uint32_t id) const {
        if (find(id) == nullptr) {
            writable(id);
        }
    }

    // Whether a constraint t(.) - t(b) <= bound is tighter than the one to b
    // in the list at head, if there is one.
    static bool tightens(const Neighbors* head, std::uint32_t b, const Bound<Number>& bound) {
        for (const Neighbors* n = head; n != nullptr; n = n->next.get()) {
            if (n->target != b) {
                continue;
            }
            return bound.value < n->value || (bound.value == n->value && bound.strict && n->strict == 0);
        }
        return true;
    }

    // Sets the time of id, recording in `changes`, if given, what it was.
    void raise(std::uint32_t id, const Number& before, Number t, std::vector<Change>* changes) const {
        if (changes == nullptr && own_.size() > kOwnSlack) {
            // A propagation that moves most of the nodes: fold once, then
            // change the table this network alone holds where it is,
            // rather than growing its own entries one sorted insert at a
            // time.
            share();
        }
        bool entered = false;
        typename Table::Entry& entry = writable(id, &entered, changes == nullptr);
        if (changes != nullptr) {
            changes->push_back({id, before, entered});
        }
        entry.time = std::move(t);
    }

    // Raises the earliest times after t(a) - t(b) <= bound has entered the
    // network; false on a cycle of negative length through it. With `front`,
    // the constraint has not entered: `front` stands for a's list with it in
    // front, and `changes` records every time raised or node added.
    bool propagate(std::uint32_t a, std::uint32_t b, const Bound<Number>& bound, const Neighbors* front,
                   std::vector<Change>* changes) const {
        const Number& k = bound.value;
        {
            touch(a);
            touch(b);
            Number c = find(a)->time - k;
            const Number tb = find(b)->time;
            if (!(c - tb > tolerance)) {
                return true;
            }
            raise(b, tb, std::move(c), changes);
        }

        // FIFO without a membership test: a node may be queued more than
        // once. The buffer is reused across calls so a check allocates only
        // when it outgrows every earlier one.
        static thread_local std::vector<std::uint32_t> queue;
        queue.clear();
        queue.push_back(b);
        for (std::size_t front_index = 0; front_index < queue.size(); ++front_index) {
            const std::uint32_t x = queue[front_index];
            const typename Table::Entry* ex = find(x);
            const Neighbors* first = nullptr;
            if (front != nullptr && x == a) {
                first = front;
            } else {
                first = ex != nullptr ? ex->head.get() : nullptr;
                if (first == nullptr) {
                    continue;
                }
            }
            // A copy: raising a time may move the entries. A self loop on x
            // raises x itself, and the rest of the list sees the new time.
            Number tx = ex->time;
            for (const Neighbors* n = first; n != nullptr; n = n->next.get()) {
                const std::uint32_t y = n->target;
                const Number& r = n->value;
                const typename Table::Entry* ey = find(y);
                if (ey == nullptr) {
                    // Every target holds a time already (add_le gives both
                    // ends one); kept for lists built by hand.
                    bool entered = false;
                    writable(y, &entered);
                    if (changes != nullptr) {
                        changes->push_back({y, Number(0), true});
                    }
                    ey = find(y);
                }
                Number t = tx - r;
                if (t - ey->time > tolerance) {
                    // Back at the new constraint, about to raise b again: the
                    // network was consistent before, so this is a cycle of
                    // negative length through the new constraint.
                    if (x == a && y == b && r == k) {
                        return false;
                    }
                    if (y == x) {
                        tx = t;
                    }
                    const Number before = ey->time;
                    raise(y, before, std::move(t), changes);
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

    static Number tolerance_of(const rational& eps) {
        if constexpr (std::is_same_v<Number, rational>) {
            return Number(0);
        } else {
            const rational most(integer(1), integer(10000000));
            const rational share = eps / rational(100);
            return from_rational(share < most ? share : most);
        }
    }

    void check_consistent() const {
        if (!consistent) {
            throw TemporalNetworkIsUnsat("");
        }
    }

    // The table shared with relatives: never changed, replaced whole by
    // share(). Null for an empty one.
    mutable std::shared_ptr<const Table> shared_;
    // The nodes this network added or changed since: they override the
    // shared entries of the same id. Read operations may add a node at 0.
    mutable Table own_;
    // How many of own_'s ids the shared table lacks.
    mutable std::size_t added_ = 0;
};

}  // namespace velko
