#include "model/expressions/node_manager.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

#include "core/hash.h"

namespace velko {

namespace {

constexpr std::size_t node_bytes(std::size_t num_children) { return sizeof(Node) + num_children * sizeof(Node*); }

// Placement on raw storage: the header, then the child array.
Node* construct(void* mem, Payload* p, std::size_t n) { return ::new (mem) Node(p, n); }

}  // namespace

std::size_t NodeManager::NodeHash::operator()(const Node* n) const noexcept {
    std::uint64_t h = std::hash<const Payload*>{}(n->payload);
    for (const Node* c : n->children()) hash_combine(h, c == nullptr ? 0 : c->id);
    return static_cast<std::size_t>(h);
}

bool NodeManager::NodeEquality::operator()(const Node* a, const Node* b) const noexcept {
    if (a == b) return true;
    if (a->payload != b->payload || a->num_children != b->num_children) return false;
    const auto ca = a->children();
    return std::equal(ca.begin(), ca.end(), b->children().begin());
}

NodeManager::NodeManager() { nodes_.max_load_factor(1.0f); }

NodeManager::~NodeManager() {
    for (Node* n : nodes_) release(n);
    ::operator delete(scratch_);
}

void NodeManager::release(Node* n) noexcept {
    // Nodes are trivially destructible: the header and the pointer array.
    ::operator delete(static_cast<void*>(n));
}

Node* NodeManager::alloc(Payload* p, unsigned long n) { return construct(::operator new(node_bytes(n)), p, n); }

Node* NodeManager::store(Node* n) {
    // The set may throw while growing; it is then unchanged and the caller
    // still owns n.
    nodes_.insert(n);
    n->id = id_counter_++;
    return n;
}

Node* NodeManager::cache_node(Node* candidate) {
    auto it = nodes_.find(candidate);
    if (it != nodes_.end()) {
        release(candidate);
        return *it;
    }
    try {
        return store(candidate);
    } catch (...) {
        release(candidate);
        throw;
    }
}

Node* NodeManager::make_node(Payload* p, std::span<Node* const> children) {
    // Build the lookup candidate in place without allocating: on the stack
    // for the usual small arities, else in a buffer kept across calls. Only a
    // miss allocates the node to keep.
    constexpr std::size_t kSmall = 4;
    alignas(Node) unsigned char local[node_bytes(kSmall)];
    void* mem = local;
    const std::size_t n = children.size();
    if (n > kSmall) {
        if (n > scratch_children_) {
            void* bigger = ::operator new(node_bytes(n));
            ::operator delete(scratch_);
            scratch_ = bigger;
            scratch_children_ = n;
        }
        mem = scratch_;
    }
    Node* probe = construct(mem, p, n);
    if (n != 0) std::memcpy(probe->mutable_children(), children.data(), n * sizeof(Node*));
    auto it = nodes_.find(probe);
    if (it != nodes_.end()) return *it;

    Node* fresh = alloc(p, n);
    if (n != 0) std::memcpy(fresh->mutable_children(), children.data(), n * sizeof(Node*));
    try {
        return store(fresh);
    } catch (...) {
        release(fresh);
        throw;
    }
}

Node* NodeManager::make_node(Payload* p) { return make_node(p, std::span<Node* const>{}); }

Node* NodeManager::make_node(Payload* p, Node* a) {
    Node* const c[] = {a};
    return make_node(p, std::span<Node* const>(c));
}

Node* NodeManager::make_node(Payload* p, Node* a, Node* b) {
    Node* const c[] = {a, b};
    return make_node(p, std::span<Node* const>(c));
}

Node* NodeManager::make_node(Payload* p, Node* a, Node* b, Node* c) {
    Node* const ch[] = {a, b, c};
    return make_node(p, std::span<Node* const>(ch));
}

Node* NodeManager::make_node(Payload* p, Node* a, Node* b, Node* c, Node* d) {
    Node* const ch[] = {a, b, c, d};
    return make_node(p, std::span<Node* const>(ch));
}

}  // namespace velko
