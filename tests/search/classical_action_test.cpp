// Ground action records: conditions in their prepared forms, effects per
// ground fluent, the atoms effects add (and their cache), the fixed
// duration, and the refused actions.
#include "search/classical_action.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/effect.h"
#include "model/expressions/printer.h"
#include "search/planner.h"
#include "search_test_util.h"

namespace velko {
namespace {

using search_testing::error_text;
using search_testing::text;
using search_testing::texts;

// Builds ground actions from a few expressions and compares the resulting ClassicalAction with the
// conditions, effects, atoms and errors expected of it. Tests of a valid record go through make,
// which puts the action into a problem and wraps it; tests of a refused action build both first
// and run the constructor alone under error_text. Conditions are compared as node pointers, since
// equal expressions are one interned node, while atoms and effects are mostly compared as printed
// text. The last test bypasses the record and calls get_fixed_duration on the bare action.
class ClassicalActionTest : public search_testing::SearchTest {
protected:
    ClassicalAction make(const std::vector<Node*>& expressions,
                         const std::vector<std::shared_ptr<model::SimulatedEffectImpl>>& sims = {}) {
        auto a = action("a", expressions, sims);
        return ClassicalAction(problem({a}), a);
    }
    // The effect records by printed reference: "timing value".
    static std::vector<std::string> effect_texts(const ClassicalAction& a) {
        std::vector<std::string> out;
        for (const auto& [reference, effect] : a.effects()) {
            EXPECT_EQ(reference->children().size(), effect->args.size());
            EXPECT_EQ(effect->action, nullptr);
            out.push_back(text(reference) + " " + text(effect->timing) + " " + text(effect->value));
        }
        // The effects are keyed by node pointer, whose order says nothing about the printed text,
        // so sorting is what makes the list comparable with a literal.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(ClassicalActionTest, ActionWithoutConditionsHoldsTrueAndNoAlternative) {
    ClassicalAction a = make({assign(ref(p), yes())});
    // An empty condition list yields the constant true, yet the list of disjuncts is empty too, so
    // code that looks for one satisfied disjunct must treat this case apart.
    EXPECT_EQ(a.condition(), yes());
    EXPECT_TRUE(a.conditions().empty());
    EXPECT_TRUE(a.predicates_conditions().empty());
    // No disjunct at all, not one empty conjunction.
    EXPECT_TRUE(a.dnf_condition().empty());
    EXPECT_EQ(a.cost(), 1.0);
    EXPECT_EQ(a.action()->name(), "a");
}

TEST_F(ClassicalActionTest, ConditionsGiveAtomsBreadthFirstAndTheirDnf) {
    // a and (b or not c), at start.
    Node* condition = ef.make_and(ref(p), ef.make_or(ref(q), ef.make_not(ref(c))));
    ClassicalAction a = make({at_start(condition)});
    EXPECT_EQ(a.condition(), condition);
    EXPECT_EQ(a.conditions(), std::vector<Node*>{condition});
    EXPECT_EQ(texts(a.predicates_conditions()), (std::vector<std::string>{"p", "q", "(not c)"}));
    ASSERT_EQ(a.dnf_condition().size(), 2u);
    EXPECT_EQ(sorted_texts(a.dnf_condition()[0]), (std::vector<std::string>{"p", "q"}));
    EXPECT_EQ(sorted_texts(a.dnf_condition()[1]), (std::vector<std::string>{"(not c)", "p"}));
}

TEST_F(ClassicalActionTest, ConditionHeldAtTwoPointsIsListedTwiceAndConjoined) {
    Node* start = at_start(ref(p));
    Node* end = at_end(ref(p));
    Node* untimed = ef.make_gt(ref(n), num(0));
    ClassicalAction a = make({start, end, untimed});
    // The timing wrapper is stripped, and p is then the same node twice. No duplicate is removed,
    // so the list keeps one entry per written condition, in the order given.
    EXPECT_EQ(a.conditions(), (std::vector<Node*>{ref(p), ref(p), untimed}));
    EXPECT_EQ(a.condition(), ef.make_and({ref(p), ref(p), untimed}));
    EXPECT_EQ(texts(a.predicates_conditions()), (std::vector<std::string>{"p", "p", text(untimed)}));
}

TEST_F(ClassicalActionTest, InstanceFirstEqualityIsListedFluentFirst) {
    Node* written = ef.make_equals(ref(o1), ref(loc));
    ClassicalAction a = make({at_start(written)});
    EXPECT_EQ(a.conditions(), std::vector<Node*>{written});
    // The written form o1 == loc survives in conditions, while the atom is turned round to loc ==
    // o1. That is also the form predicates_added gives for an assignment to loc, so wanted and
    // added atoms can be matched.
    EXPECT_EQ(a.predicates_conditions(), std::vector<Node*>{ef.make_equals(ref(loc), ref(o1))});
}

TEST_F(ClassicalActionTest, DurationConstraintIsNeitherConditionNorEffect) {
    ClassicalAction a = make({ef.make_equals(ef.make_duration_anchor(), num(5)), at_start(ref(p))});
    EXPECT_EQ(a.conditions(), std::vector<Node*>{ref(p)});
    EXPECT_TRUE(a.effects().empty());
}

// An increase is no assignment, so it lands among the conditions, whose
// normal form has no place for a statement.
TEST_F(ClassicalActionTest, IncreaseIsRefusedAsACondition) {
    auto a = action("a", {ef.make_increase(ref(n), num(1))});
    auto pb = problem({a});
    EXPECT_EQ(error_text([&] { ClassicalAction record(pb, a); }), "InternalError: Not supported!");
}

TEST_F(ClassicalActionTest, AtEndEffectWinsOverAtStartEffectOnTheSameFluent) {
    // Either creation order (node ids decide the visiting order).
    struct Case {
        bool end_first;
        int start_value, end_value;
    };
    // Equal nodes are interned, so reusing 1 and 2 in the second round would return the first
    // round's assignments with their old ids. The new values 3 and 4 force fresh nodes, and with
    // them the opposite creation order.
    for (const Case& k : {Case{true, 1, 2}, Case{false, 3, 4}}) {
        Node* end_effect = nullptr;
        Node* start_effect = nullptr;
        if (k.end_first) end_effect = at_end(assign(ref(n), num(k.end_value)));
        start_effect = at_start(assign(ref(n), num(k.start_value)));
        if (!k.end_first) end_effect = at_end(assign(ref(n), num(k.end_value)));
        ClassicalAction a = make({start_effect, end_effect, assign(ref(p), no())});
        EXPECT_EQ(effect_texts(a), (std::vector<std::string>{"n end " + std::to_string(k.end_value), "p start false"}));
        EXPECT_TRUE(a.conditions().empty());
    }
}

TEST_F(ClassicalActionTest, EffectsAreKeyedByGroundReference) {
    ClassicalAction a = make({at_end(assign(ref(at, {ref(o1)}), yes())), at_end(assign(ref(at, {ref(o2)}), no()))});
    EXPECT_EQ(effect_texts(a), (std::vector<std::string>{"at(o1) end true", "at(o2) end false"}));
    // A reference built anew finds the entry because interning returns the very node used as key;
    // at(o1) and at(o2) stay separate entries although they share the fluent.
    EXPECT_EQ(a.effects().count(ref(at, {ref(o1)})), 1u);
}

TEST_F(ClassicalActionTest, PredicatesAddedFollowTheValueAndTheFluentType) {
    auto other = mf.make_fluent("other", t, {}, {});
    auto small = mf.make_fluent("small", mf.make_integer_type(0, 2), {}, {});
    // These fluent references stand for values not known when the record is built, so the atoms
    // have to cover every value the type allows: o1 and o2 for other, 0 to 2 for small.
    Node* loc_value = ref(other);
    Node* n_value = ref(small);
    struct Case {
        const char* name;
        std::vector<Node*> expressions;
        bool numeric;
        std::vector<std::string> added;
    };
    // In the last case the unknown part is the argument: at(other) := true becomes at(o1) and
    // at(o2), one atom per object. Expected lists are in text order, which puts (not p) before p
    // because a parenthesis sorts before a letter.
    const Case cases[] = {
        {"true adds the atom", {assign(ref(p), yes())}, false, {"p"}},
        {"false adds its negation", {assign(ref(p), no())}, false, {"(not p)"}},
        {"unknown boolean adds both", {assign(ref(p), ref(q))}, false, {"(not p)", "p"}},
        {"object constant", {assign(ref(loc), ref(o2))}, false, {"(loc == o2)"}},
        {"object expression ranges over its type", {assign(ref(loc), loc_value)}, false,
         {"(loc == o1)", "(loc == o2)"}},
        {"numeric without the flag adds nothing", {assign(ref(n), num(3))}, false, {}},
        {"numeric constant with the flag", {assign(ref(n), num(3))}, true, {"(n == 3)"}},
        {"bounded numeric expression with the flag", {assign(ref(n), n_value)}, true,
         {"(n == 0)", "(n == 1)", "(n == 2)"}},
        {"argument that is no value ranges over its type", {assign(ref(at, {loc_value}), yes())}, false,
         {"at(o1)", "at(o2)"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ClassicalAction a = make(k.expressions);
        EXPECT_EQ(sorted_texts(a.predicates_added(k.numeric)), k.added);
    }
}

TEST_F(ClassicalActionTest, SimulatedEffectAddsEveryValueOfItsFluent) {
    ClassicalAction a = make({}, {simulated({ref(p), ref(loc)})});
    EXPECT_EQ(sorted_texts(a.predicates_added(false)),
              (std::vector<std::string>{"(loc == o1)", "(loc == o2)", "(not p)", "p"}));
    EXPECT_EQ(a.simulated_effects().size(), 1u);
}

TEST_F(ClassicalActionTest, FirstNonEmptyAnswerIsCachedWhateverTheFlag) {
    ClassicalAction a = make({assign(ref(n), num(3))});
    // Empty answers are not kept: the flag still matters afterwards.
    EXPECT_TRUE(a.predicates_added(false).empty());
    // This call fills the cache. From here on the flag no longer filters, so the next call returns
    // the numeric atom although it passes false; asking in another order gives other results.
    EXPECT_EQ(sorted_texts(a.predicates_added(true)), std::vector<std::string>{"(n == 3)"});
    EXPECT_EQ(sorted_texts(a.predicates_added(false)), std::vector<std::string>{"(n == 3)"});
    // A copy carries the cache.
    ClassicalAction copy = a;
    // A record without a cache would answer false with an empty list, so the numeric atom here
    // proves that the cache was copied.
    EXPECT_EQ(sorted_texts(copy.predicates_added(false)), std::vector<std::string>{"(n == 3)"});
}

TEST_F(ClassicalActionTest, ArgumentWithEmptyDomainAddsNothing) {
    auto empty_type = mf.make_user_type("Empty");
    auto f = mf.make_fluent("f", boolean, {}, {param("e", empty_type)});
    auto g = mf.make_fluent("g", empty_type, {}, {});
    Node* argument = ref(g);
    ClassicalAction a = make({assign(ref(f, {argument}), yes())});
    EXPECT_TRUE(a.predicates_added(true).empty());
}

TEST_F(ClassicalActionTest, ValueWithoutFiniteDomainCannotBeEnumerated) {
    Node* unbounded = ef.make_plus(ref(n), num(1));
    ClassicalAction a = make({assign(ref(n), unbounded)});
    // Without the numeric flag the value n + 1 is not enumerated, so the record is usable; the
    // error appears on the request that does need its values.
    EXPECT_TRUE(a.predicates_added(false).empty());
    EXPECT_EQ(error_text([&] { a.predicates_added(true); }),
              "InternalError: integer is not a finite domain type: heuristic value can not be computed!");
}

TEST_F(ClassicalActionTest, RefusedActionsNameTheirFault) {
    auto x = param("x", t);
    Node* plus_one = ef.make_plus(ef.make_start_anchor(), num(1));
    Node* timed_duration = at_start(ef.make_ge(ef.make_duration_anchor(), num(1)));
    struct Case {
        std::vector<Node*> expressions;
        std::vector<std::shared_ptr<model::SimulatedEffectImpl>> sims;
        std::vector<std::shared_ptr<model::ParameterImpl>> parameters;
        std::string error;
    };
    // The last case shows that a simulated effect clashes by fluent, not by ground reference:
    // at(o1) is assigned and at(o2) simulated, two different atoms, and the action is still
    // refused.
    const Case cases[] = {
        {{}, {}, {x}, "InternalError: The ftp-based planner assumes a grounded model"},
        {{timed_duration}, {}, {},
         "InternalError: Duration anchor cannot be used in temporal expression: " + text(timed_duration)},
        {{assign(ref(p), yes()), assign(ref(p), no())}, {}, {},
         "InternalError: Found two contradicting effects of the same action at the same time: in action a"},
        {{at_end(assign(ref(p), yes())),
          ef.make_temporal_expression(ef.make_point_interval(plus_one), assign(ref(p), no()))},
         {}, {},
         "InternalError: Actions with complex self-interfering effects are not supported: in action a effect " +
             text(ef.make_temporal_expression(ef.make_point_interval(plus_one), assign(ref(p), no())))},
        {{at_end(assign(ref(at, {ref(o1)}), yes()))}, {simulated({ref(at, {ref(o2)})})}, {},
         "InternalError: Actions with multiple normal and simulated effects on the same fluent are not supported "
         "in the tsimple algorithm: in action a"},
    };
    for (const Case& k : cases) {
        auto a = action("a", k.expressions, k.sims, k.parameters);
        auto pb = problem({a});
        EXPECT_EQ(error_text([&] { ClassicalAction record(pb, a); }), k.error);
    }
}

TEST_F(ClassicalActionTest, FixedDurationIsReadFromTheFirstDurationEquality) {
    Node* d = ef.make_duration_anchor();
    struct Case {
        std::vector<Node*> expressions;
        const char* duration;  // null: none
    };
    // The anchor must stand on the left and the other side must reduce to a constant: 2 + 3 gives
    // 5.0, whereas 5 == duration, a lower bound and the fluent n give none.
    const Case cases[] = {
        {{ef.make_equals(d, num(5))}, "5.0"},
        {{assign(d, ef.make_plus(num(2), num(3)))}, "5.0"},
        {{ef.make_equals(d, ef.make_rational_constant(rational(5, 2)))}, "5/2"},
        {{ef.make_ge(d, num(5))}, nullptr},
        {{ef.make_equals(num(5), d)}, nullptr},
        {{ef.make_equals(d, ref(n))}, nullptr},
        {{ref(p)}, nullptr},
    };
    for (const Case& k : cases) {
        auto a = action("a", k.expressions);
        Node* duration = get_fixed_duration(env, ef, a);
        if (k.duration == nullptr) {
            EXPECT_EQ(duration, nullptr);
        } else {
            // The fatal check leaves the test on null, before the pointer is used. Integer 5 comes
            // back as a rational constant, hence the printed 5.0.
            ASSERT_NE(duration, nullptr);
            EXPECT_TRUE(ef.is_rational_constant(duration));
            EXPECT_EQ(text(duration), k.duration);
        }
    }
}

}  // namespace
}  // namespace velko
