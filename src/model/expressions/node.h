// Expression nodes: the one representation of every expression of the system
// (model expressions, SMT formulas, LTL formulas). A node is an immutable
// record made only by a NodeManager, which interns it (hash-consing): the same
// label and the same children always give the same node. Hence structural
// equality is pointer equality, and everything compares, hashes and memoises
// nodes by pointer; the hash and the order of a node are its id.
//
// Ownership: the store owns the nodes, the factory that owns the store owns
// the payloads (labels). A node pointer stays valid until that factory is
// destroyed; for model expressions that is the end of the environment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <unordered_map>
#include <unordered_set>

namespace velko {

// The label of a node. Each factory family derives its own payload classes
// and guarantees one payload object per distinct label, so the store compares
// payloads by identity only.
class Payload {
public:
    Payload() = default;
    Payload(const Payload&) = delete;
    Payload& operator=(const Payload&) = delete;
    virtual ~Payload();
};

// One allocation holds the header and the child array, which follows the
// header directly in memory. Only NodeManager creates nodes.
struct Node {
    Node(Payload* p, unsigned long n) : payload(p), num_children(n) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Creation number within the owning store; set when first interned.
    std::uint64_t id;
    // Not owned by the node.
    Payload* payload;
    std::uint64_t num_children;

    Node* child(std::size_t i) const { return child_array()[i]; }
    std::span<Node* const> children() const { return {child_array(), static_cast<std::size_t>(num_children)}; }

    // For the maker of a candidate (NodeManager::alloc) only, before
    // cache_node; interned nodes are never changed.
    Node** mutable_children() { return reinterpret_cast<Node**>(reinterpret_cast<char*>(this) + sizeof(Node)); }

private:
    Node* const* child_array() const {
        return reinterpret_cast<Node* const*>(reinterpret_cast<const char*>(this) + sizeof(Node));
    }
};

// The child array starts right after the header with no padding in between.
static_assert(sizeof(Node) % alignof(Node*) == 0);

// A node's payload as the class the caller knows it to have.
template <typename P>
const P& payload_of(const Node* n) {
    return *static_cast<const P*>(n->payload);
}

// Unordered containers keyed by nodes: hashed by id, compared by identity
// (the std::hash specialisation below does this).
using NodeSet = std::unordered_set<Node*>;
template <typename T>
using NodeMap = std::unordered_map<Node*, T>;

namespace model {

// Orders nodes of one store by id, that is by creation order.
struct ExpressionLt {
    bool operator()(const Node* a, const Node* b) const { return a->id < b->id; }
};

using ExpressionSet = std::set<Node*, ExpressionLt>;

}  // namespace model

}  // namespace velko

// A node's hash is its id (a null pointer hashes to 0): interning makes the id
// unique within a store, so no content needs to be looked at.
template <>
struct std::hash<velko::Node*> {
    std::size_t operator()(const velko::Node* n) const noexcept {
        return n == nullptr ? 0 : static_cast<std::size_t>(n->id);
    }
};

template <>
struct std::hash<const velko::Node*> {
    std::size_t operator()(const velko::Node* n) const noexcept {
        return n == nullptr ? 0 : static_cast<std::size_t>(n->id);
    }
};
