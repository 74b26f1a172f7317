// Search states: slots filled and overwritten through the fluent index map,
// equality and hash over the slots only, the state as a formula, and the
// errors of unknown, unset, doubly set and out-of-range slots.
#include "search/search_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "search_test_util.h"

namespace velko {
namespace {

using search_testing::error_text;
using search_testing::text;

// Three slots of different kinds (a boolean, a number and a fluent with an argument) serve most
// tests. The references q and c are left out of the map on purpose, so the error tests can use
// them as unknown fluents.
class SearchStateTest : public search_testing::SearchTest {
protected:
    // p -> 0, n -> 1, at(o1) -> 2.
    FluentIndexMap indices{{ref(p), 0}, {ref(n), 1}, {ref(at, {ref(o1)}), 2}};

    // Only p and n vary between tests; at(o1) is fixed to false. It goes through set_value, which
    // works here because the state is new and each slot is written once.
    SearchState filled(Node* p_value, Node* n_value) {
        SearchState s(3, 1);
        s.set_value(indices, ref(p), p_value);
        s.set_value(indices, ref(n), n_value);
        s.set_value(indices, ref(at, {ref(o1)}), no());
        return s;
    }
};

TEST_F(SearchStateTest, NewStateHasUnsetSlotsAndZeroCosts) {
    SearchState s(3, 2);
    // A null pointer marks a slot as unset. The second constructor argument sets how many f values
    // the state holds, here f(0) and f(1).
    EXPECT_EQ(s.assignments(), std::vector<Node*>(3, nullptr));
    EXPECT_EQ(s.g(), 0.0);
    EXPECT_EQ(s.f(0), 0.0);
    EXPECT_EQ(s.f(1), 0.0);
}

TEST_F(SearchStateTest, ValuesAreReadByReferenceAndBySlot) {
    SearchState s = filled(yes(), num(4));
    // The comparison is between node pointers, so it relies on num(4) giving the same node each
    // time it is built.
    EXPECT_EQ(s.value(indices, ref(n)), num(4));
    EXPECT_EQ(s.value(1), num(4));
    EXPECT_EQ(s.value(indices, ref(at, {ref(o1)})), no());
    EXPECT_EQ(s.assignments(), (std::vector<Node*>{yes(), num(4), no()}));
}

TEST_F(SearchStateTest, SetValueKeepsTheFirstAndOverrideTheLast) {
    SearchState s(3, 1);
    s.set_value(indices, ref(n), num(1));
    EXPECT_EQ(error_text([&] { s.set_value(indices, ref(n), num(2)); }),
              "InternalError: Found a double-initialization of fluent: n");
    // The refused second write must leave the first value in place, so n is still 1 and not 2.
    EXPECT_EQ(s.value(1), num(1));
    s.override_value(indices, ref(n), num(2));
    s.override_value(indices, ref(n), num(3));
    EXPECT_EQ(s.value(1), num(3));
}

TEST_F(SearchStateTest, CopiesAreIndependent) {
    SearchState parent = filled(yes(), num(4));
    parent.set_g(2.0);
    parent.set_f(7.5, 0);
    // The copy takes the costs along with the slots, and the later override in the child must not
    // reach the parent's slots.
    SearchState child(parent);
    EXPECT_EQ(child.g(), 2.0);
    EXPECT_EQ(child.f(0), 7.5);
    child.override_value(indices, ref(p), no());
    EXPECT_EQ(parent.value(0), yes());
    EXPECT_FALSE(child == parent);
}

TEST_F(SearchStateTest, EqualityAndHashIgnoreCosts) {
    SearchState a = filled(yes(), num(4));
    SearchState b = filled(yes(), num(4));
    b.set_g(3.0);
    const SearchState& const_b = b;
    // The f value can be replaced through a const reference. That is harmless to lookups by state,
    // since f enters neither equality nor the hash.
    const_b.override_f(9.0, 0);
    EXPECT_EQ(b.f(0), 9.0);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_FALSE(a == filled(yes(), num(5)));
    // Both states have only unset slots, so the number of slots alone makes them differ.
    EXPECT_FALSE(SearchState(2, 1) == SearchState(3, 1));
}

TEST_F(SearchStateTest, HashCombinesNodeIdsFromSeedZero) {
    // Restates the expected hash step independently of the class. With seed 0 and id 0 both shifts
    // give 0, which leaves just the constant, the value expected below for one unset slot.
    auto combine = [](std::uint64_t seed, std::uint64_t v) {
        return seed ^ (v + 0x9e3779b9ULL + (seed << 6) + (seed >> 2));
    };
    EXPECT_EQ(SearchState(0, 1).hash(), 0u);
    // Each unset slot contributes like an id of 0.
    EXPECT_EQ(SearchState(1, 1).hash(), 0x9e3779b9u);
    EXPECT_EQ(SearchState(2, 0).hash(), combine(combine(0, 0), 0));
    SearchState s = filled(yes(), num(4));
    // Ids are folded in slot order: p, n, then at(o1). The seed is shifted at each step, so
    // swapping two slots' values generally changes the hash.
    EXPECT_EQ(s.hash(), combine(combine(combine(0, yes()->id), num(4)->id), no()->id));
}

TEST_F(SearchStateTest, StateAsFormulaStatesEverySlotAndItsTag) {
    Node* tag = num(7);
    // With no slots the conjunction still has one child, the tag equated with itself. It is
    // trivially true, yet it makes formulas with different tags different nodes.
    EXPECT_EQ(SearchState(0, 1).as_expression({}, ef, 7), ef.make_and({ef.make_equals(tag, tag)}));

    SearchState s = filled(yes(), num(4));
    Node* formula = s.as_expression(indices, ef, 7);
    ASSERT_TRUE(ef.is_and(formula));
    ASSERT_EQ(formula->num_children, 4u);
    EXPECT_EQ(formula->child(3), ef.make_equals(tag, tag));
    // The last child is the tag, checked above. The other three are compared as a set, so the test
    // does not depend on the order in which the slots are stated.
    const std::unordered_set<Node*> stated(formula->children().begin(), formula->children().end() - 1);
    EXPECT_EQ(stated, (std::unordered_set<Node*>{ef.make_equals(ref(p), yes()), ef.make_equals(ref(n), num(4)),
                                                 ef.make_equals(ref(at, {ref(o1)}), no())}));
}

TEST_F(SearchStateTest, UnknownUnsetAndOutOfRangeSlotsRaise) {
    SearchState s(3, 1);
    s.set_value(indices, ref(p), yes());
    // A map that hands out slot 3 (and 9) for a state of 3 slots.
    const FluentIndexMap beyond{{ref(q), 3}, {ref(c), 9}};
    // Leaves out at(o1), which is unset too, so that n is the only unset slot the formula can meet
    // and the error text is certain.
    const FluentIndexMap p_and_n{{ref(p), 0}, {ref(n), 1}};
    // An integer argument written as a rational is another reference.
    auto counted = mf.make_fluent("counted", boolean, {}, {param("i", integers)});
    // The map finds a reference by its node, so the integer 1 and the rational 1 lead to different
    // keys although their values are equal.
    const FluentIndexMap numbered{{ref(counted, {num(1)}), 0}};
    Node* as_rational = ref(counted, {ef.make_rational_constant(rational(1))});
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string error;
    };
    // The calls capture the same state by reference and run in turn, so a write that slipped
    // through would show in the checks after the loop.
    const Case cases[] = {
        {"unknown read", [&] { s.value(indices, ref(q)); }, "InternalError: Found an unexpected fluent: q"},
        {"unknown write", [&] { s.set_value(indices, ref(q), yes()); }, "InternalError: Found an unexpected fluent: q"},
        {"unknown overwrite", [&] { s.override_value(indices, ref(q), yes()); },
         "InternalError: Found an unexpected fluent: q"},
        {"other reference node", [&] { s.value(numbered, as_rational); },
         "InternalError: Found an unexpected fluent: " + text(as_rational)},
        {"unset read", [&] { s.value(indices, ref(n)); }, "InternalError: Found an uninitialized fluent: n"},
        {"unset slot in a formula", [&] { s.as_expression(p_and_n, ef, 0); },
         "InternalError: Found an uninitialized fluent: n"},
        {"read beyond", [&] { s.value(beyond, ref(q)); }, "InternalError: Found a fluent beyond the state's slots: q"},
        {"write beyond", [&] { s.set_value(beyond, ref(c), yes()); },
         "InternalError: Found a fluent beyond the state's slots: c"},
        {"overwrite beyond", [&] { s.override_value(beyond, ref(q), yes()); },
         "InternalError: Found a fluent beyond the state's slots: q"},
        {"slot beyond", [&] { s.value(3); },
         "InternalError: Found a state slot out of range: 3 (the state has 3 slots)"},
        {"f read beyond", [&] { s.f(1); },
         "InternalError: Found a heuristic value index out of range: 1 (the state has 1 values)"},
        {"f write beyond", [&] { s.set_f(1.0, 2); },
         "InternalError: Found a heuristic value index out of range: 2 (the state has 1 values)"},
        {"f overwrite beyond", [&] { static_cast<const SearchState&>(s).override_f(1.0, 5); },
         "InternalError: Found a heuristic value index out of range: 5 (the state has 1 values)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(error_text(k.call), k.error);
    }
    // Nothing was written by the failed calls.
    EXPECT_EQ(s.assignments(), (std::vector<Node*>{yes(), nullptr, nullptr}));
    // The refused f writes used indices 2 and 5, so the single valid value must still be 0.
    EXPECT_EQ(s.f(0), 0.0);
}

}  // namespace
}  // namespace velko
