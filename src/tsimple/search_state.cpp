#include "tsimple/search_state.h"

#include "core/hash.h"

namespace velko::tsimple {

void SearchState::set_key(std::vector<Node*> values) {
    std::uint64_t seed = 0;
    for (const Node* v : values) hash_combine(seed, v == nullptr ? 0 : v->id);
    key_ = std::move(values);
    key_hash_ = static_cast<std::size_t>(seed);
    keyed_ = true;
}

void SearchState::sleep() {
    if (asleep_) return;
    const double g = this->g();
    const double f = this->f(0);
    velko::SearchState::operator=(velko::SearchState(0, 1));
    set_g(g);
    set_f(f, 0);
    asleep_ = true;
}

void SearchState::wake(const velko::SearchState& fixed, const std::vector<std::size_t>& slots) {
    if (!asleep_) return;
    const double g = this->g();
    const double f = this->f(0);
    velko::SearchState::operator=(fixed);
    for (std::size_t i = 0; i < slots.size() && i < key_.size(); ++i) override_slot(slots[i], key_[i]);
    set_g(g);
    set_f(f, 0);
    asleep_ = false;
}

}  // namespace velko::tsimple
