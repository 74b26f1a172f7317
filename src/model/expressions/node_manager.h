// The node store: allocates nodes and interns them. One store per expression
// factory (the model expression factory, the SMT term factory, the LTL
// factory). The store only grows; every node it returns stays valid and
// unchanged until the store is destroyed, and ids are 0, 1, 2, ... in the
// order distinct nodes were first interned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "model/expressions/node.h"

namespace velko {

class NodeManager {
public:
    // Hash of a node's content for interning: the payload pointer folded with
    // the ids of the children, never the children's content.
    struct NodeHash {
        std::size_t operator()(const Node* n) const noexcept;
    };
    // Same pointer, or same payload pointer and the same child pointers in
    // the same order.
    struct NodeEquality {
        bool operator()(const Node* a, const Node* b) const noexcept;
    };

    NodeManager();
    NodeManager(const NodeManager&) = delete;
    NodeManager& operator=(const NodeManager&) = delete;
    // Releases every node; payloads are not touched.
    virtual ~NodeManager();

    // The interned node with label p and the children given, in order.
    Node* make_node(Payload* p);
    Node* make_node(Payload* p, Node* a);
    Node* make_node(Payload* p, Node* a, Node* b);
    Node* make_node(Payload* p, Node* a, Node* b, Node* c);
    Node* make_node(Payload* p, Node* a, Node* b, Node* c, Node* d);
    // The same for any number of children. Looks up before it allocates, so
    // a request for an existing node allocates nothing.
    Node* make_node(Payload* p, std::span<Node* const> children);

    // A candidate with label p and room for n children; id and children are
    // unset. The caller fills children 0..n-1 and passes it to cache_node
    // exactly once.
    Node* alloc(Payload* p, unsigned long n);
    // Interns a filled candidate. If an equal node exists the candidate is
    // released and the stored node returned: use only the returned pointer.
    Node* cache_node(Node* candidate);

    // Whether n is one of this store's nodes. n must be a live node of some
    // store: its payload and children are read, nothing else.
    bool holds(const Node* n) const noexcept;

    // Number of distinct nodes interned so far (also the next id).
    std::uint64_t size() const { return id_counter_; }

private:
    // The node set: open addressing with linear probing, each slot keeping
    // its node's hash, so that a probe compares hashes before it touches a
    // node and growing never reads a node at all. At most half the slots
    // are taken.
    struct Slot {
        std::uint64_t hash;
        Node* node;  // null: free
    };

    static void release(Node* n) noexcept;
    // The slot holding a node equal to n, else the free slot where n goes.
    Slot& find_slot(const Node* n, std::uint64_t hash) const noexcept;
    // Takes n into the free slot found for it (growing the set first when
    // needed, which may throw and then leaves the set unchanged).
    Node* store(Slot* slot, Node* n, std::uint64_t hash);
    void grow();

    std::uint64_t id_counter_ = 0;
    std::unique_ptr<Slot[]> slots_;
    unsigned slot_bits_ = 0;  // the set has 2^slot_bits_ slots
    // Reused buffer for building lookup candidates with many children.
    void* scratch_ = nullptr;
    std::size_t scratch_children_ = 0;
};

// For the factories that own a NodeManager and keep their data payloads in
// tables keyed by the label's data (a value, a name, an object): the payload
// stored under key in table (a map to unique pointers), made by make() on
// the first request.
template <typename Map, typename Key, typename Make>
auto* intern_payload(Map& table, const Key& key, Make make) {
    auto it = table.find(key);
    if (it == table.end()) it = table.emplace(key, make()).first;
    return it->second.get();
}

}  // namespace velko
