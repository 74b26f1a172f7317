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

namespace {

constexpr unsigned kInitialSlotBits = 6;

// Slot of a hash: its high bits after a multiplicative mix, since the low
// bits of a leaf's hash (an aligned payload address) are mostly zero.
std::size_t home(std::uint64_t hash, unsigned bits) noexcept {
    return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ULL) >> (64 - bits));
}

}  // namespace

NodeManager::NodeManager()
    : slots_(std::make_unique<Slot[]>(std::size_t{1} << kInitialSlotBits)), slot_bits_(kInitialSlotBits) {}

NodeManager::~NodeManager() {
    const std::size_t capacity = std::size_t{1} << slot_bits_;
    for (std::size_t i = 0; i < capacity; ++i) {
        if (slots_[i].node != nullptr) release(slots_[i].node);
    }
    ::operator delete(scratch_);
}

NodeManager::Slot& NodeManager::find_slot(const Node* n, std::uint64_t hash) const noexcept {
    const std::size_t mask = (std::size_t{1} << slot_bits_) - 1;
    for (std::size_t i = home(hash, slot_bits_);; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.node == nullptr || (slot.hash == hash && NodeEquality{}(slot.node, n))) return slot;
    }
}

bool NodeManager::holds(const Node* n) const noexcept {
    // An equal node of this store sits in the slot found; a node of another
    // store is never the one stored there.
    return find_slot(n, NodeHash{}(n)).node == n;
}

void NodeManager::grow() {
    const unsigned bits = slot_bits_ + 1;
    auto bigger = std::make_unique<Slot[]>(std::size_t{1} << bits);
    const std::size_t mask = (std::size_t{1} << bits) - 1;
    const std::size_t old_capacity = std::size_t{1} << slot_bits_;
    for (std::size_t k = 0; k < old_capacity; ++k) {
        const Slot& slot = slots_[k];
        if (slot.node == nullptr) continue;
        std::size_t i = home(slot.hash, bits);
        while (bigger[i].node != nullptr) i = (i + 1) & mask;
        bigger[i] = slot;
    }
    slots_ = std::move(bigger);
    slot_bits_ = bits;
}

void NodeManager::release(Node* n) noexcept {
    // Nodes are trivially destructible: the header and the pointer array.
    ::operator delete(static_cast<void*>(n));
}

Node* NodeManager::alloc(Payload* p, unsigned long n) { return construct(::operator new(node_bytes(n)), p, n); }

Node* NodeManager::store(Slot* slot, Node* n, std::uint64_t hash) {
    // The set may throw while growing; it is then unchanged and the caller
    // still owns n.
    if (2 * (id_counter_ + 1) > (std::uint64_t{1} << slot_bits_)) {
        grow();
        slot = &find_slot(n, hash);
    }
    *slot = Slot{hash, n};
    n->id = id_counter_++;
    return n;
}

Node* NodeManager::cache_node(Node* candidate) {
    const std::uint64_t hash = NodeHash{}(candidate);
    Slot& slot = find_slot(candidate, hash);
    if (slot.node != nullptr) {
        release(candidate);
        return slot.node;
    }
    try {
        return store(&slot, candidate, hash);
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
    const std::uint64_t hash = NodeHash{}(probe);
    Slot& slot = find_slot(probe, hash);
    if (slot.node != nullptr) return slot.node;

    Node* fresh = alloc(p, n);
    if (n != 0) std::memcpy(fresh->mutable_children(), children.data(), n * sizeof(Node*));
    try {
        return store(&slot, fresh, hash);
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
