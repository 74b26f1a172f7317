/*
 * Tests the store that interns nodes by payload pointer and ordered child list, handing out
 * consecutive ids as new nodes appear. The same request is sent through fixed-arity calls, a span,
 * and a two-step allocate-then-cache route, which must agree on one node. The store owns the nodes
 * but only borrows the payloads, so in these tests each payload outlives its store. Ids also serve
 * as hash and sort order.
 */
#include "model/expressions/node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "model/expressions/node_manager.h"

namespace velko {
namespace {

// A payload that records its own destruction, to show the store leaves
// payloads alone.
class CountingPayload : public Payload {
public:
    // The counter is optional: with no argument, destruction is not recorded.
    explicit CountingPayload(int* destroyed = nullptr) : destroyed_(destroyed) {}
    ~CountingPayload() override {
        if (destroyed_ != nullptr) ++*destroyed_;
    }

private:
    int* destroyed_;
};

// Takes the two-step route: allocate a candidate, fill in its children, then submit it. Only the
// pointer returned by cache_node may be used afterwards, since an equal node may already exist and
// be returned instead.
Node* via_alloc(NodeManager& nm, Payload* p, const std::vector<Node*>& children) {
    Node* c = nm.alloc(p, children.size());
    for (std::size_t i = 0; i < children.size(); ++i) c->mutable_children()[i] = children[i];
    return nm.cache_node(c);
}

TEST(NodeManagerTest, EqualRequestsGiveOneNodeAndOneId) {
    NodeManager nm;
    CountingPayload p, q;
    Node* a = nm.make_node(&p);
    EXPECT_EQ(nm.make_node(&p), a);
    EXPECT_EQ(nm.size(), 1u);
    EXPECT_EQ(via_alloc(nm, &p, {}), a);
    EXPECT_EQ(nm.size(), 1u);

    Node* b = nm.make_node(&q);
    // Every arity of make_node, the span form and alloc/cache_node agree.
    Node* one = nm.make_node(&p, b);
    Node* two = nm.make_node(&p, a, b);
    Node* three = nm.make_node(&p, a, b, a);
    Node* four = nm.make_node(&p, a, b, a, b);
    const std::vector<std::vector<Node*>> lists = {{b}, {a, b}, {a, b, a}, {a, b, a, b}};
    const std::vector<Node*> expected = {one, two, three, four};
    // The four nodes exist by now, so each lookup below must be a hit and leave the size
    // unchanged.
    const std::uint64_t before = nm.size();
    for (std::size_t i = 0; i < lists.size(); ++i) {
        EXPECT_EQ(via_alloc(nm, &p, lists[i]), expected[i]) << i;
        EXPECT_EQ(nm.make_node(&p, std::span<Node* const>(lists[i])), expected[i]) << i;
        EXPECT_EQ(expected[i]->num_children, lists[i].size());
        EXPECT_TRUE(std::equal(lists[i].begin(), lists[i].end(), expected[i]->children().begin()));
    }
    EXPECT_EQ(nm.size(), before);
}

TEST(NodeManagerTest, ManyChildrenInternBothWays) {
    NodeManager nm;
    CountingPayload p;
    std::vector<Node*> leaves;
    // With a single payload, each round returns the same interned node, so the list is one pointer
    // repeated fifty times. The big and small nodes therefore differ only in length, 50 against 7,
    // and stale buffer entries must not blur that.
    for (int i = 0; i < 50; ++i) leaves.push_back(nm.make_node(&p, nm.make_node(&p)));
    // Grows the lookup buffer, then reuses it for a smaller list.
    Node* big = nm.make_node(&p, std::span<Node* const>(leaves));
    std::vector<Node*> fewer(leaves.begin(), leaves.begin() + 7);
    Node* small = via_alloc(nm, &p, fewer);
    EXPECT_EQ(via_alloc(nm, &p, leaves), big);
    EXPECT_EQ(nm.make_node(&p, std::span<Node* const>(fewer)), small);
    EXPECT_NE(big, small);
    EXPECT_EQ(big->num_children, 50u);
}

TEST(NodeManagerTest, OrderAndPayloadIdentityDistinguishNodes) {
    NodeManager nm;
    // Two payloads of the same class and state are still different keys, because they are compared
    // by address.
    CountingPayload p, same_content;
    Node* a = nm.make_node(&p);
    Node* b = nm.make_node(&same_content);
    EXPECT_NE(a, b);
    EXPECT_NE(nm.make_node(&p, a, b), nm.make_node(&p, b, a));
    EXPECT_NE(nm.make_node(&p, a, b), nm.make_node(&same_content, a, b));
    EXPECT_NE(nm.make_node(&p, a), nm.make_node(&p, a, a));
    // A null child counts as a child with id 0 but is not the node with id 0.
    EXPECT_EQ(nm.make_node(&p, nullptr), nm.make_node(&p, nullptr));
    EXPECT_NE(nm.make_node(&p, nullptr), nm.make_node(&p, a));
}

TEST(NodeManagerTest, IdsFollowCreationOrderWithoutGaps) {
    NodeManager nm;
    CountingPayload p, q;
    std::vector<Node*> made;
    // Takes id 0. Round 0 then creates the q leaf as 1 and a pair as 2; round 1 finds the p leaf
    // again and creates only pair 3. The total is 102 nodes.
    Node* prev = nm.make_node(&p);
    made.push_back(prev);
    for (int i = 0; i < 100; ++i) {
        Node* leaf = nm.make_node(i % 2 ? &p : &q);  // hits after the first two
        if (std::find(made.begin(), made.end(), leaf) == made.end()) made.push_back(leaf);
        prev = nm.make_node(&p, prev, leaf);
        made.push_back(prev);
    }
    for (std::size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(made[i]->id, i);
        // Children must exist before their parent, so their ids are smaller.
        for (Node* c : made[i]->children()) EXPECT_LT(c->id, made[i]->id);
    }
    EXPECT_EQ(nm.size(), made.size());
}

TEST(NodeManagerTest, DestroyingTheStoreLeavesPayloadsAlive) {
    int destroyed = 0;
    {
        CountingPayload p(&destroyed);
        {
            NodeManager nm;
            Node* n = nm.make_node(&p);
            // Chains 10000 nodes on top of the first, all sharing one payload; tearing the store
            // down must cope with that depth and leave the payload alone.
            for (int i = 0; i < 10000; ++i) n = nm.make_node(&p, n);
            EXPECT_EQ(nm.size(), 10001u);
        }
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(NodeHashingTest, HashIsIdAndOrderIsId) {
    NodeManager nm;
    CountingPayload p;
    Node* a = nm.make_node(&p);
    Node* b = nm.make_node(&p, a);
    Node* c = nm.make_node(&p, b);
    // Node a has id 0, so it shares this hash with null; equality has to tell them apart.
    EXPECT_EQ(std::hash<Node*>{}(nullptr), 0u);
    EXPECT_EQ(std::hash<Node*>{}(c), c->id);
    EXPECT_EQ(std::hash<const Node*>{}(b), b->id);

    model::ExpressionSet set = {c, a, b};
    // Iteration follows ids 0, 1, 2 and not the insertion order c, a, b.
    EXPECT_EQ(std::vector<Node*>(set.begin(), set.end()), (std::vector<Node*>{a, b, c}));
    NodeSet unordered = {a, b, a};
    EXPECT_EQ(unordered.size(), 2u);
}

}  // namespace
}  // namespace velko
