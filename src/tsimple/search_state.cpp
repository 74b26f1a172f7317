/*
 * Lends full value vectors to awake states and takes them back when a state sleeps or is
 * destroyed, with asleep_ telling whether a pooled state still holds one. A pooled state needs
 * set_key before it sleeps, because the key is then the sole record of its changing slots and
 * wake() throws without it. A state without a pool frees its own values instead and is rebuilt
 * from another full state.
 */
#include "tsimple/search_state.h"

#include "core/error.h"
#include "core/hash.h"

namespace velko::tsimple {

namespace {

// Awake states at once are few (the one expanded, a successor, two on a
// plan's path): more free vectors than this would only hold memory.
constexpr std::size_t kFreeVectors = 8;

}  // namespace

SlotPool::SlotPool(std::vector<Node*> fixed, std::vector<std::size_t> changing)
    : fixed_(std::move(fixed)), changing_(std::move(changing)) {
    // Checked once here, so the loops that index vectors by changing slot need no bounds test.
    for (std::size_t slot : changing_) {
        if (slot >= fixed_.size()) throw InternalError("A changing slot beyond the state's slots");
    }
}

std::vector<Node*> SlotPool::take() {
    if (free_.empty()) return fixed_;
    std::vector<Node*> values = std::move(free_.back());
    free_.pop_back();
    return values;
}

void SlotPool::give(std::vector<Node*> values) {
    // With eight vectors already free, a ninth is destroyed along with the parameter.
    if (values.size() != fixed_.size() || free_.size() >= kFreeVectors) return;
    free_.push_back(std::move(values));
}

// pool_ stays null in the copy, so its destructor returns nothing and, once asleep, it wakes only
// through the overload given a full state.
SearchState::SearchState(const SearchState& other)
    : velko::SearchState(other),
      parent_(other.parent_),
      last_action_(other.last_action_),
      achieved_landmarks_(other.achieved_landmarks_),
      achieved_goals_(other.achieved_goals_),
      key_(other.key_),
      key_hash_(other.key_hash_),
      keyed_(other.keyed_),
      asleep_(other.asleep_) {}

// keyed_ stays false, since the parent's key would go stale as soon as a changing slot is written.
SearchState::SearchState(const SearchState& parent, std::shared_ptr<SlotPool> pool)
    : velko::SearchState(pool->take(), 1),
      parent_(parent.parent_),
      last_action_(parent.last_action_),
      achieved_landmarks_(parent.achieved_landmarks_),
      achieved_goals_(parent.achieved_goals_) {
    // A pooled parent that sleeps has an empty vector, so the size test refuses it too.
    const std::vector<Node*>& from = parent.assignments();
    if (parent.pool_ != pool || from.size() != pool->size()) {
        throw InternalError("A successor made from a state that does not hold its pool's values");
    }
    std::vector<Node*>& values = mutable_assignments();
    for (std::size_t slot : pool->changing()) values[slot] = from[slot];
    set_g(parent.g());
    set_f(parent.f(0), 0);
    pool_ = std::move(pool);
}

SearchState::SearchState(std::shared_ptr<SlotPool> pool) : velko::SearchState(pool->take(), 1) {
    std::vector<Node*>& values = mutable_assignments();
    // A reused vector still holds its last borrower's values in these slots.
    for (std::size_t slot : pool->changing()) values[slot] = pool->fixed()[slot];
    pool_ = std::move(pool);
}

SearchState::~SearchState() {
    if (pool_ && !asleep_) pool_->give(std::move(mutable_assignments()));
}

void SearchState::join(std::shared_ptr<SlotPool> pool) {
    if (asleep_ || assignments().size() != pool->size()) {
        throw InternalError("A state joins a pool of states of another size");
    }
    pool_ = std::move(pool);
}

void SearchState::set_key(std::vector<Node*> values) {
    std::uint64_t seed = 0;
    for (const Node* v : values) hash_combine(seed, v == nullptr ? 0 : v->id);
    key_ = std::move(values);
    key_hash_ = static_cast<std::size_t>(seed);
    keyed_ = true;
}

void SearchState::sleep() {
    if (asleep_) return;
    if (pool_) {
        std::vector<Node*>& values = mutable_assignments();
        pool_->give(std::move(values));
        values = std::vector<Node*>();
        asleep_ = true;
        return;
    }
    // Replacing the base state below discards g and f, so both are carried across.
    const double g = this->g();
    const double f = this->f(0);
    velko::SearchState::operator=(velko::SearchState(0, 1));
    set_g(g);
    set_f(f, 0);
    asleep_ = true;
}

void SearchState::wake(const velko::SearchState& fixed, const std::vector<std::size_t>& slots) {
    if (!asleep_) return;
    if (pool_) {
        wake();
        return;
    }
    const double g = this->g();
    const double f = this->f(0);
    velko::SearchState::operator=(fixed);
    for (std::size_t i = 0; i < slots.size() && i < key_.size(); ++i) override_slot(slots[i], key_[i]);
    set_g(g);
    set_f(f, 0);
    asleep_ = false;
}

void SearchState::wake() {
    if (!asleep_) return;
    // A key of another length would leave some changing slots with another state's values, so this
    // throws before borrowing.
    if (!pool_ || !keyed_ || key_.size() != pool_->changing().size()) {
        throw InternalError("A state wakes without a pool or a key of its slots");
    }
    std::vector<Node*> values = pool_->take();
    const std::vector<std::size_t>& slots = pool_->changing();
    // Key entries pair with slots by position: with changing slots 2 and 5, key_[0] goes to slot 2
    // and key_[1] to slot 5.
    for (std::size_t i = 0; i < slots.size(); ++i) values[slots[i]] = key_[i];
    mutable_assignments() = std::move(values);
    asleep_ = false;
}

}  // namespace velko::tsimple
