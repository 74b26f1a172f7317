// tsimple::SearchState: the tsimple planner's search state. It is the
// generic state (one value per slot of the planner's fluent index map, g,
// one f value) with the path information the tsimple search, its plan
// builder and its heuristics read: the state it was generated from, the
// action that produced it, the landmarks reached on the way and how many
// goals hold in it.
//
// The path fields take no part in equality or hash: two states with the
// same values are one state for duplicate detection, whatever path led to
// them. The parent is not owned; the search owns every state it made until
// it ends, and a parent is always an expanded state that outlives its
// successors.
//
// A state the planner made also carries its key: the values of the slots
// some action may write, in slot order. Every other slot holds its initial
// value in every state of a search, so the key stands for the whole state
// in duplicate detection, and a state waiting in the open list or kept in
// the closed set can put its full values to sleep (free them) and wake
// them again from the key and any full state of the same search.
//
// The planner's states also share a SlotPool: the values of the slots no
// action writes, held once, and full value vectors lent to the states that
// are awake. A pooled state that sleeps gives its vector back, and one
// that wakes, or a successor made from its parent, borrows one and writes
// only the slots that can change: the rest already hold their values. So a
// waiting state holds its key alone, and making or waking a state costs the
// changing slots, not all of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "search/search_state.h"

namespace velko {

namespace model {
class ActionImpl;
}

namespace tsimple {

// The slots of one planner's states that no action writes, with their
// values, and the full value vectors that awake states borrow. Every vector
// it lends holds those values in those slots; what it holds in the slots
// that can change is left to the borrower. Single-threaded, like the search.
class SlotPool {
public:
    // `fixed`: a full state's values; `changing`: the slots some action may
    // write, ascending.
    SlotPool(std::vector<Node*> fixed, std::vector<std::size_t> changing);

    std::size_t size() const { return fixed_.size(); }
    const std::vector<std::size_t>& changing() const { return changing_; }
    const std::vector<Node*>& fixed() const { return fixed_; }

    // A full vector: a free one, else a copy of the fixed values.
    std::vector<Node*> take();
    // Back for the next borrower; its fixed slots must be as they were lent.
    void give(std::vector<Node*> values);

private:
    std::vector<Node*> fixed_;
    std::vector<std::size_t> changing_;
    std::vector<std::vector<Node*>> free_;
};

class SearchState : public velko::SearchState {
public:
    // n unset slots, g = 0, one f value 0; no parent, no last action.
    explicit SearchState(std::size_t n) : velko::SearchState(n, 1) {}
    // A copy of the values, g, f, key and path fields. The copy owns its
    // values: it takes no part in the original's pool.
    SearchState(const SearchState& other);
    SearchState& operator=(const SearchState&) = delete;
    // `parent`'s values, g, f and path fields in a vector borrowed from
    // `pool`, of which `parent` must be an awake member; only the changing
    // slots are copied.
    SearchState(const SearchState& parent, std::shared_ptr<SlotPool> pool);
    // A member of `pool` holding its fixed values in every slot, the
    // changing ones included (the initial state's values); g = 0, one f
    // value 0, no path.
    explicit SearchState(std::shared_ptr<SlotPool> pool);
    ~SearchState();

    // Joins `pool`: from now on sleeping gives the values back to it. The
    // state must be awake and hold the pool's fixed values in its fixed
    // slots.
    void join(std::shared_ptr<SlotPool> pool);
    bool pooled() const { return pool_ != nullptr; }

    SearchState* parent() const { return parent_; }
    void set_parent(SearchState* parent) { parent_ = parent; }

    const std::shared_ptr<model::ActionImpl>& last_action() const { return last_action_; }
    void set_last_action(std::shared_ptr<model::ActionImpl> action) { last_action_ = std::move(action); }

    // Positions in the planner's landmark list, reached on the path here.
    const std::set<std::size_t>& achieved_landmarks() const { return achieved_landmarks_; }
    void set_landmark_achieved(std::size_t landmark) { achieved_landmarks_.insert(landmark); }

    // The number of the planner's goals true in this state (not along the
    // path).
    std::size_t achieved_goals() const { return achieved_goals_; }
    void set_achieved_goals(std::size_t goals) { achieved_goals_ = goals; }

    // Sets the key to `values`, the state's values of the slots some action
    // may write, in slot order.
    void set_key(std::vector<Node*> values);
    bool keyed() const { return keyed_; }
    const std::vector<Node*>& key() const { return key_; }
    std::size_t key_hash() const { return key_hash_; }

    // Frees the full values (a pooled state gives them back to its pool);
    // g, f, the key and the path fields stay. A state asleep has no slots
    // until it wakes.
    void sleep();
    bool asleep() const { return asleep_; }
    // The full values again: those of `fixed`, a full state of the same
    // search, with the key written at `slots`. Nothing happens to a state
    // that is awake.
    void wake(const velko::SearchState& fixed, const std::vector<std::size_t>& slots);
    // The same for a pooled state, from its pool.
    void wake();

private:
    SearchState* parent_ = nullptr;
    std::shared_ptr<model::ActionImpl> last_action_;
    std::set<std::size_t> achieved_landmarks_;
    std::size_t achieved_goals_ = 0;
    std::vector<Node*> key_;
    std::size_t key_hash_ = 0;
    bool keyed_ = false;
    bool asleep_ = false;
    std::shared_ptr<SlotPool> pool_;
};

}  // namespace tsimple
}  // namespace velko
