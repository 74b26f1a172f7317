// The tsimple search state, the open list's order and the novelty table.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/error.h"
#include "search/search_test_util.h"
#include "tsimple/novelty_table.h"
#include "tsimple/open_list.h"
#include "tsimple/search_state.h"
#include "tsimple/tuple_novelty.h"

namespace velko::tsimple {
namespace {

using search_testing::SearchTest;

class SearchContainersTest : public SearchTest {
protected:
    // A state of `values.size()` slots holding these values.
    std::unique_ptr<SearchState> state(const std::vector<Node*>& values) {
        FluentIndexMap slots;
        auto s = std::make_unique<SearchState>(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Any node can stand for a fluent in the map.
            Node* reference = num(static_cast<int>(i));
            slots.emplace(reference, i);
            s->set_value(slots, reference, values[i]);
        }
        return s;
    }
    // The tuples stored in the table, one "slot=value ..." line each, in the
    // table's order.
    std::vector<std::string> stored(const TupleTable& table, const std::string& prefix = "") {
        std::vector<std::string> out;
        if (table.marked()) out.push_back(prefix);
        for (const auto& [piece, child] : table.children()) {
            const std::string here = (prefix.empty() ? "" : prefix + " ") + std::to_string(piece.first) + "=" +
                                     search_testing::text(piece.second);
            for (const std::string& line : stored(*child, here)) out.push_back(line);
        }
        return out;
    }
};

TEST_F(SearchContainersTest, PathFieldsStayOutOfEqualityAndHashAndCopy) {
    auto a = state({yes(), num(3)});
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(a->last_action(), nullptr);
    a->set_landmark_achieved(2);
    a->set_landmark_achieved(0);
    a->set_achieved_goals(1);

    SearchState b(*a);
    EXPECT_EQ(b.achieved_landmarks(), (std::set<std::size_t>{0, 2}));
    b.set_landmark_achieved(2);
    EXPECT_EQ(b.achieved_landmarks().size(), 2u);
    EXPECT_EQ(b.achieved_goals(), 1u);

    b.set_parent(a.get());
    b.set_last_action(action("go", {}));
    b.set_landmark_achieved(5);
    b.set_achieved_goals(0);
    b.set_g(4);
    EXPECT_TRUE(SSEquality()(a.get(), &b));
    EXPECT_EQ(SSHasher()(a.get()), SSHasher()(&b));
    b.override_value({{ref(p), 1}}, ref(p), no());
    EXPECT_FALSE(SSEquality()(a.get(), &b));
}

TEST_F(SearchContainersTest, KeyedStatesCompareByKeyAndWakeWithTheirValues) {
    // Slots 0 and 2 can change, slot 1 holds 5 in every state.
    const std::vector<std::size_t> changing = {0, 2};
    auto a = state({yes(), num(5), num(1)});
    auto b = state({yes(), num(5), num(1)});
    auto c = state({yes(), num(5), num(2)});
    for (SearchState* s : {a.get(), b.get(), c.get()}) s->set_key({s->value(0), s->value(2)});
    EXPECT_TRUE(SSEquality()(a.get(), b.get()));
    EXPECT_EQ(SSHasher()(a.get()), SSHasher()(b.get()));
    EXPECT_FALSE(SSEquality()(a.get(), c.get()));

    c->set_g(3);
    c->set_f(7.5, 0);
    c->sleep();
    EXPECT_TRUE(c->asleep());
    EXPECT_TRUE(c->assignments().empty());
    // Asleep, it still compares by key.
    EXPECT_FALSE(SSEquality()(a.get(), c.get()));
    c->wake(*a, changing);
    EXPECT_FALSE(c->asleep());
    EXPECT_EQ(c->assignments(), (std::vector<Node*>{yes(), num(5), num(2)}));
    EXPECT_EQ(c->g(), 3);
    EXPECT_EQ(c->f(0), 7.5);
    // Waking a state that is awake changes nothing.
    c->wake(*a, changing);
    EXPECT_EQ(c->value(2), num(2));
}

TEST_F(SearchContainersTest, PooledStatesCopyOnlyTheChangingSlotsAndSleepOnTheirKey) {
    // Slots 0 and 2 can change, slot 1 holds 5 in every state.
    auto pool = std::make_shared<SlotPool>(std::vector<Node*>{yes(), num(5), num(1)}, std::vector<std::size_t>{0, 2});
    auto key = [](SearchState& s) { s.set_key({s.value(0), s.value(2)}); };
    SearchState initial(pool);
    EXPECT_TRUE(initial.pooled());
    EXPECT_EQ(initial.assignments(), (std::vector<Node*>{yes(), num(5), num(1)}));
    key(initial);
    initial.set_landmark_achieved(1);
    initial.set_g(2);

    auto child = std::make_unique<SearchState>(initial, pool);
    EXPECT_EQ(child->assignments(), initial.assignments());
    EXPECT_EQ(child->achieved_landmarks(), (std::set<std::size_t>{1}));
    EXPECT_EQ(child->g(), 2);
    child->override_slot(2, num(7));
    child->override_slot(0, no());
    key(*child);
    EXPECT_FALSE(SSEquality()(&initial, child.get()));
    child->sleep();
    EXPECT_TRUE(child->assignments().empty());

    // The vector the child gave back is lent again: a successor of the
    // initial state sees its parent's changing values, not the child's.
    auto sibling = std::make_unique<SearchState>(initial, pool);
    EXPECT_EQ(sibling->assignments(), (std::vector<Node*>{yes(), num(5), num(1)}));
    sibling.reset();

    child->wake();
    EXPECT_EQ(child->assignments(), (std::vector<Node*>{no(), num(5), num(7)}));
    // A copy owns its values: it gives nothing to the pool when it goes.
    SearchState copy(*child);
    EXPECT_FALSE(copy.pooled());
    EXPECT_EQ(copy.assignments(), child->assignments());
    EXPECT_TRUE(SSEquality()(&copy, child.get()));

    // Only a member of the pool, awake, can have pooled successors.
    SearchState stranger = *state({yes(), num(5), num(1)});
    EXPECT_THROW(SearchState(stranger, pool), InternalError);
    SearchState waking = *state({yes(), num(5), num(1)});
    waking.join(pool);
    // Asleep without a key, it has nothing to wake from.
    waking.sleep();
    EXPECT_THROW(waking.wake(), InternalError);
    EXPECT_THROW(state({yes()})->join(pool), InternalError);
}

TEST_F(SearchContainersTest, NoveltyTableAnswersAsTheWholeStateTrie) {
    // Slots 1 and 3 hold the same value in every state. The states below
    // change slots 0, 2 and 4; at every width, from none to beyond the
    // state, the table over the changing slots must find new tuples
    // exactly where the trie over the whole state does.
    const std::vector<std::size_t> changing = {0, 2, 4};
    const std::vector<std::vector<Node*>> states = {
        {no(), num(5), num(0), yes(), num(0)}, {yes(), num(5), num(0), yes(), num(0)},
        {yes(), num(5), num(1), yes(), num(0)}, {no(), num(5), num(1), yes(), num(0)},
        {no(), num(5), num(0), yes(), num(1)},  {yes(), num(5), num(1), yes(), num(1)},
        {no(), num(5), num(0), yes(), num(0)},  {no(), num(5), num(2), yes(), num(2)},
    };
    std::size_t answers[2] = {0, 0};
    for (std::size_t k = 0; k <= 6; ++k) {
        TupleTable whole;
        NoveltyTable part;
        std::vector<Node*> values;
        for (std::size_t s : changing) values.push_back(states[0][s]);
        EXPECT_EQ(add_tuples(whole, states[0], k, 0, nullptr), part.add(values, 2, k, 0, nullptr)) << k;
        for (std::size_t i = 1; i < states.size(); ++i) {
            values.clear();
            for (std::size_t s : changing) values.push_back(states[i][s]);
            for (std::size_t p = 0; p < changing.size(); ++p) {
                const std::size_t slot = changing[p];
                if (states[i][slot] == states[i - 1][slot]) continue;
                const bool fresh = add_tuples(whole, states[i], k, slot, states[i][slot]);
                EXPECT_EQ(fresh, part.add(values, 2, k, p, states[i][slot]))
                    << "width " << k << ", state " << i << ", slot " << slot;
                ++answers[fresh ? 1 : 0];
            }
        }
    }
    // Both answers occur, so the comparison tells something.
    EXPECT_GT(answers[0], 5u);
    EXPECT_GT(answers[1], 5u);

    NoveltyTable table;
    EXPECT_TRUE(table.add({yes(), num(1), num(2)}, 0, 2, 1, num(1)));
    EXPECT_EQ(table.size(), 2u);
    EXPECT_TRUE(table.contains({{0, yes()}, {1, num(1)}}));
    EXPECT_TRUE(table.contains({{1, num(1)}, {2, num(2)}}));
    EXPECT_FALSE(table.contains({{0, yes()}, {2, num(2)}}));
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_TRUE(table.add({yes(), num(1), num(2)}, 0, 2, 1, num(1)));
}

TEST_F(SearchContainersTest, NoveltyTableKeepsItsTuplesAsItOutgrowsItsBits) {
    // With at most 2^12 bits a size, a state of 40 distinct pieces takes
    // the triples past the bit layout (6 bits a piece): the table moves to
    // its hashed form, and tuples entered before, in both forms, stay.
    NoveltyTable table(12);
    const std::vector<Node*> small = {yes(), no(), num(0)};
    EXPECT_TRUE(table.add(small, 0, 3, 0, nullptr));
    std::vector<Node*> large;
    for (int i = 0; i < 40; ++i) large.push_back(num(i));
    EXPECT_TRUE(table.add(large, 0, 3, 5, num(5)));
    const std::size_t triples = 1 + 39 * 38 / 2;
    EXPECT_EQ(table.size(), triples);
    EXPECT_FALSE(table.add(small, 0, 3, 1, no()));
    EXPECT_FALSE(table.add(large, 0, 3, 5, num(5)));
    EXPECT_TRUE(table.contains({{0, yes()}, {1, no()}, {2, num(0)}}));
    EXPECT_TRUE(table.contains({{5, num(5)}, {6, num(6)}, {39, num(39)}}));
    EXPECT_FALSE(table.contains({{6, num(6)}, {7, num(7)}, {8, num(8)}}));
    // A new piece at slot 7 brings new triples; its pairs do not count at
    // width 3.
    large[7] = num(-7);
    EXPECT_TRUE(table.add(large, 0, 3, 7, num(-7)));
    EXPECT_EQ(table.size(), triples + 39 * 38 / 2);
    // Pairs: 40 pieces fit 6 bits each in 12 bits, so they stay as bits.
    NoveltyTable pairs(12);
    EXPECT_TRUE(pairs.add(large, 0, 2, 0, nullptr));
    EXPECT_EQ(pairs.size(), 40u * 39 / 2);
    EXPECT_FALSE(pairs.add(large, 0, 2, 3, num(3)));
}

TEST_F(SearchContainersTest, OpenListSiftsPastEqualValues) {
    // Equal f: a pushed state stays below its parent, a moved state sinks
    // past a child of equal f, the left one on a tie. Four states pushed in
    // the order 0 1 2 3 come out as 0 1 3 2.
    std::vector<std::unique_ptr<SearchState>> states;
    OpenList open;
    for (int i = 0; i < 4; ++i) {
        states.push_back(state({num(i)}));
        open.push(states.back().get());
    }
    std::vector<int> order;
    while (!open.empty()) {
        SearchState* s = open.pop();
        order.push_back(static_cast<int>(ef.get_integer_constant(s->value(0))));
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 2}));

    // Smaller f first, whatever the order of pushing.
    const std::vector<double> fs = {5, 1, 4, 1.5, 3, 0.5};
    for (std::size_t i = 0; i < fs.size(); ++i) {
        states.push_back(state({num(static_cast<int>(i))}));
        states.back()->set_f(fs[i], 0);
        open.push(states.back().get());
    }
    std::vector<double> popped;
    while (!open.empty()) popped.push_back(open.pop()->f(0));
    EXPECT_EQ(popped, (std::vector<double>{0.5, 1, 1.5, 3, 4, 5}));
}

TEST_F(SearchContainersTest, WidthOneEntersTheChangedPieceOnce) {
    auto s = state({yes(), no(), num(1)});
    TupleTable table;
    EXPECT_TRUE(add_tuples(table, s->assignments(), 1, 1, no()));
    EXPECT_FALSE(add_tuples(table, s->assignments(), 1, 1, no()));
    EXPECT_TRUE(add_tuples(table, s->assignments(), 1, 1, yes()));
    // Values of one slot are ordered by node, which no test should rely on.
    std::vector<std::string> pieces = stored(table);
    std::sort(pieces.begin(), pieces.end());
    EXPECT_EQ(pieces, (std::vector<std::string>{"1=false", "1=true"}));
}

TEST_F(SearchContainersTest, AllPairsOfAStateInSlotOrder) {
    auto s = state({yes(), no(), num(1)});
    TupleTable table;
    EXPECT_TRUE(add_tuples(table, s->assignments(), 2, 0, nullptr));
    EXPECT_EQ(stored(table), (std::vector<std::string>{"0=true 1=false", "0=true 2=1", "1=false 2=1"}));
    auto same = state({yes(), no(), num(1)});
    EXPECT_FALSE(add_tuples(table, same->assignments(), 2, 0, nullptr));

    // A state that differs in slot 0 only shares the pair without it.
    auto other = state({no(), no(), num(1)});
    EXPECT_TRUE(add_tuples(table, other->assignments(), 2, 0, nullptr));
    EXPECT_EQ(stored(table).size(), 5u);
    EXPECT_FALSE(add_tuples(table, other->assignments(), 2, 0, nullptr));
}

TEST_F(SearchContainersTest, PairsHoldingTheChangedPieceKeepSlotOrder) {
    auto s = state({yes(), no(), num(1)});
    TupleTable table;
    EXPECT_TRUE(add_tuples(table, s->assignments(), 2, 1, num(7)));
    EXPECT_EQ(stored(table), (std::vector<std::string>{"0=true 1=7", "1=7 2=1"}));
    EXPECT_FALSE(add_tuples(table, s->assignments(), 2, 1, num(7)));

    // Width 3 over four slots, slot 2 given: the three triples holding it.
    auto four = state({yes(), no(), num(1), num(2)});
    TupleTable triples;
    EXPECT_TRUE(add_tuples(triples, four->assignments(), 3, 2, num(9)));
    EXPECT_EQ(stored(triples),
              (std::vector<std::string>{"0=true 1=false 2=9", "0=true 2=9 3=2", "1=false 2=9 3=2"}));
}

TEST_F(SearchContainersTest, WidthsWithoutTuplesEnterNothing) {
    // More pieces than slots, or a width of 0 with a given piece: there is
    // no tuple, so nothing is new (and the counts must not wrap around).
    auto s = state({yes(), no()});
    struct Case {
        std::size_t k;
        Node* value;
    };
    for (const Case& c : {Case{3, nullptr}, Case{3, yes()}, Case{0, yes()}, Case{10, nullptr}}) {
        TupleTable table;
        EXPECT_FALSE(add_tuples(table, s->assignments(), c.k, 0, c.value)) << c.k;
        EXPECT_TRUE(stored(table).empty()) << c.k;
    }
    TupleTable table;
    EXPECT_FALSE(add_tuples(table, {}, 1, 0, nullptr));
    // The whole state is its one tuple at full width.
    EXPECT_TRUE(add_tuples(table, s->assignments(), 2, 1, no()));
    EXPECT_EQ(stored(table), (std::vector<std::string>{"0=true 1=false"}));
}

TEST_F(SearchContainersTest, ClearingTheTableForgetsEveryTuple) {
    auto s = state({yes(), no()});
    TupleTable table;
    EXPECT_TRUE(add_tuples(table, s->assignments(), 1, 0, nullptr));
    table.clear();
    EXPECT_FALSE(table.marked());
    EXPECT_TRUE(table.children().empty());
    EXPECT_TRUE(add_tuples(table, s->assignments(), 1, 0, nullptr));
    // insert_piece hands out the stored child itself.
    auto child = table.insert_piece({0, yes()});
    EXPECT_TRUE(child->marked());
    EXPECT_EQ(child, table.insert_piece({0, yes()}));
}

}  // namespace
}  // namespace velko::tsimple
