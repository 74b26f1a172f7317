// A hash table that walks its entries in the order they were first entered.
// The encoder's tables are keyed by objects whose addresses differ from run
// to run; walking them in entry order (and entering in name order) makes the
// same problem give the same SMV text every time.
#pragma once

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velko::ltl {

template <typename Key, typename Value, typename Hash = std::hash<Key>>
class InsertionOrderedMap {
public:
    using Entry = std::pair<Key, Value>;

    // The value under key, entered (value-initialised) at the end when
    // missing. The reference stays valid until the next entry is made.
    Value& operator[](const Key& key) {
        auto [it, added] = index_.try_emplace(key, entries_.size());
        if (added) entries_.emplace_back(key, Value{});
        return entries_[it->second].second;
    }

    // The value under key, or null.
    const Value* find(const Key& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }

    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<Entry> entries_;
    std::unordered_map<Key, std::size_t, Hash> index_;
};

}  // namespace velko::ltl
