// A least-recently-used cache of bounded size: a list of entries, most
// recently used first, and a hash map from key to the entry's place in the
// list, so that lookups, insertions and evictions are constant time on
// average. Entries are held by value; a cached value that is a shared
// pointer keeps its object alive until the entry is evicted.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>

namespace velko {

template <typename Key, typename Value, typename Hash = std::hash<Key>>
class LRUCache {
public:
    explicit LRUCache(std::size_t capacity) : capacity(capacity) {}

    // Inserts or replaces the entry of `key` as the most recently used one;
    // the least recently used entry goes when the capacity is exceeded (at
    // once, with a capacity of 0).
    void put(const Key& key, const Value& value) {
        items.emplace_front(key, value);
        auto found = positions.find(key);
        if (found != positions.end()) {
            items.erase(found->second);
            positions.erase(found);
        }
        positions.emplace(key, items.begin());
        if (positions.size() > capacity) {
            positions.erase(items.back().first);
            items.pop_back();
        }
    }

    // The cached value, which becomes the most recently used; nothing when
    // the key has no entry.
    std::optional<Value> get(const Key& key) {
        auto found = positions.find(key);
        if (found == positions.end()) {
            return std::nullopt;
        }
        items.splice(items.begin(), items, found->second);
        return found->second->second;
    }

    std::size_t size() const { return positions.size(); }

private:
    using Items = std::list<std::pair<Key, Value>>;

    Items items;
    std::unordered_map<Key, typename Items::iterator, Hash> positions;
    std::size_t capacity;
};

}  // namespace velko
