// Compiling away contains constraints: the auxiliary fluents, timed effects,
// goals and actions, label orderings and label-bounded conditions, refusals,
// and plans mapped back without the auxiliary steps and fluents.
#include "model/compilers/contains_compiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compiler_test_util.h"
#include "parsers/anml_parser.h"
#include "plans/pot_plan.h"
#include "plans/time_triggered_plan.h"

namespace velko::model {
namespace {

using testing::error_text;
using testing::printed_sorted;
using testing::sorted;
using testing::text;

// Builds small problems over two boolean fluents, compiles them and compares what comes out,
// mostly as printed text. A test passes its constraints to problem(), takes the compiled problem
// from get_result(), and looks up the auxiliary fluents and actions by name. Those names end in
// the number of their constraint, so __contains_active_0, __contains_goal_0 and
// __contains_action_0 belong together. Printed lists are sorted on both sides before they are
// compared, which makes the order of expressions irrelevant while a surplus or missing one still
// fails.
class ContainsCompilerTest : public testing::CompilerTest {
protected:
    using Nodes = std::vector<Node*>;
    using Strings = std::vector<std::string>;

    // Members are initialised in the order they are declared, and the initialiser of work calls
    // C(), which reads c. Both fluents therefore have to stay above the action.
    std::shared_ptr<FluentImpl> c = mf.make_fluent("c", mf.make_boolean_type(), {}, {});
    std::shared_ptr<FluentImpl> d = mf.make_fluent("d", mf.make_boolean_type(), {}, {});
    std::shared_ptr<ActionImpl> work = mf.make_action("work", {}, false, {}, {at_start(C())}, {});

    Node* C() { return ef.make_fluent_reference(c, {}); }
    Node* D() { return ef.make_fluent_reference(d, {}); }
    // Leaves the length null, so the condition is asked at one point of a window closed at both
    // ends. Tests that need another kind of window or a length build the node themselves.
    Node* contains(Node* a, Node* b, Node* condition, const std::string& label = "") {
        return ef.make_temporal_expression(ef.make_contains(ef.make_closed_interval(a, b), nullptr, label), condition);
    }
    // An ordering is a pair of the constraint nodes themselves, the earlier one first, and not a
    // pair of label names. The action work is put into the problem whatever the expressions are.
    std::shared_ptr<ProblemInstanceImpl> problem(const Nodes& expressions,
                                                 const std::vector<std::pair<Node*, Node*>>& orderings = {}) {
        return mf.make_problem_instance({work}, {c, d}, {}, {}, {}, expressions, orderings, {});
    }
    // at() throws when the compiled problem has no fluent of that name, so a wrong name ends the
    // test instead of passing a null fluent on.
    Node* aux(const ProblemInstanceImpl& p, const std::string& name) {
        return ef.make_fluent_reference(p.fluents().at(name), {});
    }
    // The start condition of an auxiliary action (its expressions are kept
    // in node order, and the duration node is shared by all of them).
    static std::string condition_of(const ActionImpl& a) {
        // Finds the condition by its printed prefix, which it has just when the window is read
        // open at the action's start. A window such as [10, 20] leaves that fluent out of the
        // start condition, so callers use windows that open at 0 or otherwise expect this form.
        for (const std::string& e : printed(a)) {
            // rfind with position 0 can match at the very beginning and nowhere else, which makes
            // this a test for a prefix.
            if (e.rfind("[start] (__contains_active_", 0) == 0) return e;
        }
        // An empty result means no expression had the prefix; a caller that cuts pieces out of the
        // text has to check its size first.
        return "";
    }
};

TEST_F(ContainsCompilerTest, AConstraintBecomesTwoFluentsTimedEffectsAGoalAndAnAction) {
    // An ordinary goal beside the constraint, to see that it passes through the compilation as it
    // was.
    Node* goal = ef.make_temporal_expression(ef.make_point_interval(ef.make_end_anchor()), D());
    ContainsCompiler compiler(problem({contains(num(10), num(20), C()), goal}));
    auto result = compiler.get_result();

    // The names come in name order, and an underscore sorts before the lower-case letters, so the
    // auxiliary names stand ahead of the given ones.
    EXPECT_EQ(fluent_names(*result), (Strings{"__contains_active_0", "__contains_goal_0", "c", "d"}));
    for (const auto& name : {"__contains_active_0", "__contains_goal_0"}) {
        EXPECT_TRUE(result->fluents().at(name)->type()->is_boolean());
        EXPECT_FALSE(result->fluents().at(name)->has_parameters());
    }
    // The constraint on [10, 20] turns into five expressions: the window fluent is set at 10 and
    // cleared at 20, both fluents start false, and the goal fluent must be true at the end. The
    // sixth is the given goal. The contains expression itself must be gone, since the lists have
    // to match exactly.
    EXPECT_EQ(printed_sorted(result->expressions()),
              sorted({"[10] (__contains_active_0 := true)", "[20] (__contains_active_0 := false)",
                      "[start] (__contains_active_0 := false)", "[start] (__contains_goal_0 := false)",
                      "[end] __contains_goal_0", "[end] d"}));

    EXPECT_EQ(action_names(*result), (Strings{"__contains_action_0", "work"}));
    // Compares pointers: the given action is carried over as the same object, not as a copy.
    EXPECT_EQ(result->actions().at("work"), work);
    // The window holds its lower bound: the condition may be read there,
    // where the window is read open only just after.
    EXPECT_EQ(sorted(printed(*result->actions().at("__contains_action_0"))),
              sorted({"[start] ((not __contains_goal_0) and c)", "[start] (__contains_goal_0 := true)",
                      "(all] __contains_active_0", "(duration > 0)"}));
}

// A containment without a length asks its condition at one point of the
// window, read before that instant's effects; one of length 0 asks the same.
// The point may be a lower bound the window holds after the start: the
// action reads the window open just after its start, and lasts a while so
// that it can. A window that holds no lower bound, or opens with the
// initial state, or at a time from the end (read at the start, as for a
// length), is read open at the start.
TEST_F(ContainsCompilerTest, AConstraintWithoutALengthAsksItsConditionAtOnePointOfItsWindow) {
    // The two start conditions differ in whether the window fluent is read at the start itself.
    // With the window [10, 20] an action starting at 10 still reads that fluent as false, because
    // the effect at 10 shows only afterwards. The first form would shut out this legal start, so
    // the second drops the fluent and leaves it to the interval that is open at the start.
    const std::string starts = "[start] (__contains_active_0 and (not __contains_goal_0) and c)";
    const std::string starts_later = "[start] ((not __contains_goal_0) and c)";
    const std::string met = "[start] (__contains_goal_0 := true)";
    // The whole body expected in either situation. Where the start already reads the window, a
    // fixed duration is enough; where it is read after the start, the duration must be above zero,
    // or there would be no later instant to read it at.
    const Strings at_the_start{starts, met, "(duration := 1)"};
    const Strings just_after{starts_later, met, "(all] __contains_active_0", "(duration > 0)"};
    Node* end = ef.make_end_anchor();
    const struct {
        const char* name;
        Node* window;
        Strings body;
    } cases[] = {
        {"closed", ef.make_closed_interval(num(10), num(20)), just_after},
        {"open above", ef.make_right_open_interval(num(10), num(20)), just_after},
        {"a fraction, from the start anchor", ef.make_closed_interval(ef.make_plus(ef.make_start_anchor(), ef.make_rational_constant(rational(1, 2))),
                                                                      num(20)), just_after},
        {"open below", ef.make_left_open_interval(num(10), num(20)), at_the_start},
        {"open", ef.make_open_interval(num(10), num(20)), at_the_start},
        {"closed at zero", ef.make_closed_interval(num(0), num(20)), at_the_start},
        {"up to the end", ef.make_closed_interval(num(10), end), just_after},
        {"from the end", ef.make_closed_interval(ef.make_minus(end, num(4)), ef.make_minus(end, num(2))),
         at_the_start},
    };
    for (const auto& k : cases) {
        // A missing length, a rational zero and an integer zero must give the same action. The
        // cast gives the braced list one element type, which a bare nullptr beside Node pointers
        // would prevent.
        for (Node* length : {static_cast<Node*>(nullptr), ef.make_rational_constant(rational(0)), num(0)}) {
            // The length is printed into the trace only when there is one, so that text() is not
            // called with null.
            SCOPED_TRACE(std::string(k.name) + (length == nullptr ? "" : ", of length " + text(length)));
            Node* constraint = ef.make_temporal_expression(ef.make_contains(k.window, length, ""), C());
            ContainsCompiler compiler(problem({constraint}));
            EXPECT_EQ(sorted(printed(*compiler.get_result()->actions().at("__contains_action_0"))), sorted(k.body));
        }
    }
}

// A containment of some length: the action holds the condition over a
// closed stretch that long inside the window. A condition reads the values
// before its time's effects, so the window opened at its lower bound is read
// open at the action's start only after that bound: a stretch that may
// begin there reads it just after the start. A window open at its upper
// bound is still read open at that bound: the action outlasts its stretch.
TEST_F(ContainsCompilerTest, AConstraintOfALengthLastsThatLong) {
    // An exact fraction, so that the expected texts contain 5/2 both as the duration and in the
    // end of the stretch, start + 5/2.
    Node* length = ef.make_rational_constant(rational(5, 2));
    const std::string starts = "[start] (__contains_active_0 and (not __contains_goal_0) and c)";
    const std::string starts_later = "[start] ((not __contains_goal_0) and c)";
    const std::string met = "[start] (__contains_goal_0 := true)";
    // For [10, 20] a stretch may run from 17.5 to 20, since the clearing effect at 20 is not yet
    // read at 20, and the duration equals the length. For [10, 20) that stretch is not allowed:
    // the action has to outlast it and would end after 20, where the window reads closed. The
    // condition is then asked over the first 5/2 of the action and the window over the longer
    // whole. For (0, 20) the condition covers the whole action, so an action from 0 to 3 holds a
    // stretch from 0.25 to 2.75, clear of both bounds.
    const struct {
        const char* name;
        Node* window;
        Strings body;
    } cases[] = {
        {"closed", ef.make_closed_interval(num(10), num(20)),
         {starts_later, met, "(all] __contains_active_0", "[all] c", "(duration := 5/2)"}},
        {"open below", ef.make_left_open_interval(num(10), num(20)),
         {starts, met, "[all] (__contains_active_0 and c)", "(duration := 5/2)"}},
        {"open above", ef.make_right_open_interval(num(10), num(20)),
         {starts_later, met, "(all] __contains_active_0", "[start, (start + 5/2)] c", "(duration > 5/2)"}},
        {"open", ef.make_open_interval(num(10), num(20)),
         {starts, met, "[all] __contains_active_0", "[start, (start + 5/2)] c", "(duration > 5/2)"}},
        {"open above from zero", ef.make_right_open_interval(num(0), num(20)),
         {starts, met, "[all] __contains_active_0", "[start, (start + 5/2)] c", "(duration > 5/2)"}},
        {"open from zero", ef.make_open_interval(num(0), num(20)),
         {starts, met, "[all] (__contains_active_0 and c)", "(duration > 5/2)"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Node* constraint = ef.make_temporal_expression(ef.make_contains(k.window, length, ""), C());
        ContainsCompiler compiler(problem({constraint}));
        // Compares the complete body, so an extra condition in the action fails the case as surely
        // as a missing one.
        EXPECT_EQ(sorted(printed(*compiler.get_result()->actions().at("__contains_action_0"))), sorted(k.body));
    }
}

// A window open at the start holds no stretch that begins there: the action
// lasts longer than the length, so that a stretch of it lies after the start.
TEST_F(ContainsCompilerTest, AConstraintOfALengthInAWindowOpenAtTheStartLastsLonger) {
    Node* length = ef.make_rational_constant(rational(5, 2));
    // Holds just the expected duration, as the rest of the body is the subject of the test before.
    struct Case {
        std::string name;
        Node* window;
        const char* duration;
    };
    // In (0, 20] the window fluent is true from the initial state, so it cannot keep the action
    // from starting at 0, which the window excludes; the longer duration leaves room for a stretch
    // after 0. In (10, 20] the fluent still reads false at 10, the action starts later by itself,
    // and the exact length will do. In [0, 20] a stretch may begin at 0.
    const std::vector<Case> cases{
        {"open at the start anchor", ef.make_left_open_interval(ef.make_start_anchor(), num(20)),
         "(duration > 5/2)"},
        {"open at zero", ef.make_open_interval(num(0), num(20)), "(duration > 5/2)"},
        {"closed at zero", ef.make_closed_interval(num(0), num(20)), "(duration := 5/2)"},
        {"open later", ef.make_left_open_interval(num(10), num(20)), "(duration := 5/2)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ContainsCompiler compiler(problem({ef.make_temporal_expression(ef.make_contains(k.window, length, ""), C())}));
        const Strings found = printed(*compiler.get_result()->actions().at("__contains_action_0"));
        EXPECT_NE(std::find(found.begin(), found.end(), k.duration), found.end());
    }
}

// When the window opens at the start, its opening and an initial closing would fall on the same
// instant with opposite values, so the closing is left out. The start anchor, an integer zero and
// a rational zero must all be recognised as that instant.
TEST_F(ContainsCompilerTest, AWindowOpenFromTheStartNeedsNoInitialClosing) {
    struct Case {
        std::string name;
        Node* opening;
        bool closed_at_start;
    };
    const std::vector<Case> cases{
        {"start anchor", ef.make_start_anchor(), false},
        {"integer zero", num(0), false},
        {"rational zero", ef.make_rational_constant(rational(0)), false},
        {"later", num(10), true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ContainsCompiler compiler(problem({contains(k.opening, num(20), C())}));
        Strings found = printed_sorted(compiler.get_result()->expressions());
        // Counts instead of searching, so that an initial closing written twice fails as well.
        EXPECT_EQ(std::count(found.begin(), found.end(), "[start] (__contains_active_0 := false)"),
                  k.closed_at_start ? 1 : 0);
    }
}

// The order of two constraints is enforced by the later one's action, whose start condition also
// asks for the goal fluent of the earlier one. The earlier action gets no extra condition. Both
// windows open at 0, which gives the start conditions the form condition_of looks for.
TEST_F(ContainsCompilerTest, OrderedConstraintsWaitForTheGoalsBeforeThem) {
    Node* first = contains(num(0), num(50), C(), "L1");
    Node* second = contains(num(0), num(50), D(), "L2");
    ContainsCompiler compiler(problem({first, second}, {{first, second}}));
    auto result = compiler.get_result();
    EXPECT_EQ(condition_of(*result->actions().at("__contains_action_0")),
              "[start] (__contains_active_0 and (not __contains_goal_0) and c)");
    EXPECT_EQ(condition_of(*result->actions().at("__contains_action_1")),
              "[start] (__contains_active_1 and (not __contains_goal_1) and d and __contains_goal_0)");
    // The ordering is kept in the compiled problem, but between the two goal fluents, as the
    // constraints it named no longer exist. The size is checked first because the next statement
    // dereferences begin(). The pairs hold node pointers, so both sides must be the very same
    // nodes.
    ASSERT_EQ(result->labels_orderings().size(), 1u);
    EXPECT_EQ(*result->labels_orderings().begin(),
              std::make_pair(aux(*result, "__contains_goal_0"), aux(*result, "__contains_goal_1")));
}

// A label stands for the moment its goal fluent becomes true, so a condition from L1 to L2 becomes
// a disjunction over the whole plan. Before L1 is met, not __contains_goal_0 satisfies it; after
// L2 is met, __contains_goal_1 does; in between both are false and the condition itself has to
// hold. With a label at one end only, just that end's disjunct is added and the other end keeps
// its time.
TEST_F(ContainsCompilerTest, ConditionsBetweenLabelsReadTheGoalFluents) {
    Node* L1 = ef.make_label_reference("L1");
    Node* L2 = ef.make_label_reference("L2");
    Node* y = ef.make_not(D());
    auto over = [&](Node* interval) { return ef.make_temporal_expression(interval, y); };
    struct Case {
        std::string name;
        Node* expression;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"both ends labels", over(ef.make_closed_interval(L1, L2)),
         "[all] ((not __contains_goal_0) or __contains_goal_1 or (not d))"},
        // The interval is closed whatever the given one was.
        {"lower end a label", over(ef.make_right_open_interval(L1, num(30))),
         "[start, 30] ((not __contains_goal_0) or (not d))"},
        {"upper end a label", over(ef.make_open_interval(num(5), L2)), "[5, end] (__contains_goal_1 or (not d))"},
        {"no label", over(ef.make_right_open_interval(num(5), num(30))), "[5, 30) (not d)"},
        {"a point", over(ef.make_point_interval(num(5))), "[5] (not d)"},
        {"untimed", y, "(not d)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The two constraints differ in their labels alone, yet they must stay two, with a goal
        // fluent for each label.
        ContainsCompiler compiler(
            problem({contains(num(0), num(50), C(), "L1"), contains(num(0), num(50), C(), "L2"), k.expression}));
        Strings found = printed_sorted(compiler.get_result()->expressions());
        // The expected text must occur exactly once; on failure the whole list is printed, which
        // shows what was produced in its place.
        EXPECT_EQ(std::count(found.begin(), found.end(), k.expected), 1) << ::testing::PrintToString(found);
    }
}

// Construction and get_result() both run inside the lambda, so the test fixes the error and its
// text but not which of the two steps raises it.
TEST_F(ContainsCompilerTest, RefusesWhatHasNoCompilation) {
    Node* point_window =
        ef.make_temporal_expression(ef.make_contains(ef.make_point_interval(num(5)), nullptr, ""), C());
    EXPECT_EQ(error_text([&] { ContainsCompiler(problem({point_window})).get_result(); }),
              "InternalError: Found a contains window that is not a two-point interval: [5] contains c");
    // A known label is present in the problem, so the refusal is about this one name and not about
    // a problem without labels.
    Node* unknown =
        ef.make_temporal_expression(ef.make_closed_interval(ef.make_label_reference("nowhere"), num(3)), C());
    EXPECT_EQ(error_text([&] {
                  ContainsCompiler(problem({contains(num(0), num(5), C(), "L1"), unknown})).get_result();
              }),
              "InternalError: Found a reference to an unknown contains label: nowhere");
    // One end of the ordering being an ordinary condition is enough for the refusal. The message
    // prints both ends in the order of the pair, so the plain one comes first here.
    Node* plain = ef.make_temporal_expression(ef.make_point_interval(num(1)), C());
    Node* labelled = contains(num(0), num(5), C(), "L1");
    EXPECT_EQ(error_text([&] {
                  ContainsCompiler(problem({labelled, plain}, {{plain, labelled}})).get_result();
              }),
              "InternalError: Found a label ordering between expressions that are not contains constraints: [1] c, "
              "[0, 5] contains L1: c");
}

TEST_F(ContainsCompilerTest, CompilesTheLabelledWindowsOfAProblemFile) {
    std::ifstream file(std::filesystem::path(VELKO_TEST_DATA_DIR) / "anml" / "oven.anml");
    ASSERT_TRUE(file);
    // Declared ahead of the parsed problem and the compiler, so it is destroyed after them.
    Environment file_env;
    auto given = AnmlParser(file_env).parse(file);
    ContainsCompiler compiler(given);
    auto result = compiler.get_result();
    // The file's three actions stay, and its two windows add one action each.
    EXPECT_EQ(action_names(*result), (Strings{"__contains_action_0", "__contains_action_1", "bake", "cool", "heat"}));
    EXPECT_FALSE(result->has_contains());
    // The baking window waits for the heating one: its action needs the
    // heating goal last.
    ASSERT_EQ(result->labels_orderings().size(), 1u);
    // Which window gets number 0 is not assumed. The names are read from the ordering, and the
    // digits after the last underscore lead from a goal fluent to its action: __contains_goal_1
    // gives __contains_action_1.
    const std::string before = text(result->labels_orderings().begin()->first);
    const std::string after = text(result->labels_orderings().begin()->second);
    ASSERT_NE(before, after);
    auto waiting = result->actions().at("__contains_action_" + after.substr(after.rfind('_') + 1));
    const std::string condition = condition_of(*waiting);
    // Guards the substr below, whose start would wrap round if condition_of had returned an empty
    // or short text.
    ASSERT_GT(condition.size(), before.size() + 5);
    // The 5 counts "and " and the closing bracket. For __contains_goal_0, which has 17 characters,
    // the last 22 of the condition are compared.
    EXPECT_EQ(condition.substr(condition.size() - before.size() - 5), "and " + before + ")");
}

// Compiles one problem with two unordered constraints as part of its set-up; the tests then write
// plans with steps of the compiled problem and map them back. The members depend on each other
// from top to bottom: the compiler needs the actions, the result needs the compiler, and the
// auxiliary actions are looked up in the result.
class ContainsPlanTest : public ContainsCompilerTest {
protected:
    std::shared_ptr<ActionImpl> rest = mf.make_action("rest", {}, false, {}, {at_start(D())}, {});
    ContainsCompiler compiler{mf.make_problem_instance(
        {work, rest}, {c, d}, {}, {}, {}, {contains(num(0), num(9), C()), contains(num(0), num(9), D())}, {}, {})};
    std::shared_ptr<ProblemInstanceImpl> result = compiler.get_result();
    std::shared_ptr<ActionImpl> aux0 = result->actions().at("__contains_action_0");
    std::shared_ptr<ActionImpl> aux1 = result->actions().at("__contains_action_1");
    // Attached to some steps to see that mapping back hands the same instance on.
    std::shared_ptr<InstanceImpl> object = mf.make_instance("object", mf.make_user_type("T"));

    // A post-condition as a searcher writes it: the state's values.
    Node* post() {
        // Two of the three equalities speak of auxiliary fluents, one of a goal and one of a
        // window. Mapping back has to drop both and keep the one on c.
        return ef.make_and(Nodes{ef.make_equals(aux(*result, "__contains_goal_0"), yes()), ef.make_equals(C(), yes()),
                                 ef.make_equals(aux(*result, "__contains_active_1"), no())});
    }
};

// Three steps go in, and the auxiliary one at time 0 is dropped. It shares its time with a real
// step, so the entry for that time has to remain with a single step in it.
TEST_F(ContainsPlanTest, TimeTriggeredPlansLoseTheAuxiliaryStepsAndFluents) {
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), work, Nodes{}, post(), object));
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), aux0, Nodes{}, rational(1), nullptr, nullptr));
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(2), rest, Nodes{}, rational(3), nullptr, nullptr));
    // The cast gives null if the mapped plan is of another kind, which the next check catches
    // before it is used.
    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler.map_back(plan));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->size(), 2u);
    const auto& w = back->steps.at(rational(0)).at(0);
    EXPECT_EQ(back->steps.at(rational(0)).size(), 1u);
    EXPECT_EQ(w->action, work);
    // What is left stays a conjunction, even with one member; the bare equality would not be the
    // expected form.
    EXPECT_EQ(text(w->post_condition), text(ef.make_and(Nodes{ef.make_equals(C(), yes())})));
    EXPECT_EQ(w->instance, object);
    // Every step comes back with a duration, zero where it had none.
    EXPECT_TRUE(w->has_duration);
    EXPECT_EQ(w->duration, rational(0));
    EXPECT_EQ(back->steps.at(rational(2)).at(0)->duration, rational(3));
}

TEST_F(ContainsPlanTest, PartialOrderPlansKeepTheOrderThatRanThroughAuxiliarySteps) {
    // first -> aux0 -> aux1 -> last, side -> aux1, first -> other.
    auto plan = std::make_shared<POTPlan>(env);
    auto first = plan->add_step(rational(0), work, {}, rational(2), post(), object);
    auto a0 = plan->add_step(rational(0), aux0, {}, rational(1), nullptr, nullptr);
    auto a1 = plan->add_step(rational(0), aux1, {}, rational(1), nullptr, nullptr);
    auto last = plan->add_step(rational(1), rest, {}, nullptr, nullptr);
    auto side = plan->add_step(rational(0), rest, {}, rational(4), nullptr, nullptr);
    auto other = plan->add_step(rational(0), work, {}, rational(5), nullptr, nullptr);
    // Dropping a1 must tie its predecessors a0 and side to last, and dropping a0 must put first in
    // its place, so last ends up behind first and side. Two auxiliary steps in a row show that the
    // order is carried through a chain and not just across one step.
    plan->add_precedence(first, a0);
    plan->add_precedence(a0, a1);
    plan->add_precedence(a1, last);
    plan->add_precedence(side, a1);
    plan->add_precedence(first, other);

    auto back = std::dynamic_pointer_cast<POTPlan>(compiler.map_back(plan));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->steps.size(), 4u);
    POTPlan::StepPtr b_first, b_last, b_side, b_other;
    // The mapped steps are recognised by action and duration: the two work steps last 2 and 5, and
    // of the two rest steps just one has a duration. The conditional expressions yield the
    // variable itself, so the assignment goes to the chosen one.
    for (const auto& s : back->steps) {
        if (s->action == work) (s->duration == rational(2) ? b_first : b_other) = s;
        if (s->action == rest) (s->has_duration ? b_side : b_last) = s;
    }
    ASSERT_TRUE(b_first && b_last && b_side && b_other);
    // The sets are compared whole. An order that is lost fails, and so does an invented one, such
    // as side before other, which no path in the given plan supports.
    EXPECT_EQ(back->predecessors(b_last), (POTPlan::StepSet{b_first, b_side}));
    EXPECT_EQ(back->predecessors(b_other), POTPlan::StepSet{b_first});
    // Both steps preceded auxiliary steps, but nothing preceded them; sharing the successor a1
    // must not order them against each other.
    EXPECT_TRUE(back->predecessors(b_first).empty());
    EXPECT_TRUE(back->predecessors(b_side).empty());
    // A partial-order step keeps having no duration, and its instance.
    EXPECT_FALSE(b_last->has_duration);
    EXPECT_EQ(b_first->instance, object);
    EXPECT_EQ(text(b_first->post_condition), text(ef.make_and(Nodes{ef.make_equals(C(), yes())})));
}

TEST_F(ContainsPlanTest, MapsNothingElse) {
    EXPECT_EQ(error_text([&] { compiler.map_back(nullptr, work, {}); }), "InternalError: Not implemented yet!");
    EXPECT_EQ(error_text([&] { compiler.map_forward(nullptr, work, {}); }), "InternalError: Not implemented yet!");
    EXPECT_EQ(error_text([&] { compiler.map_forward(std::make_shared<TimeTriggeredPlan>(env)); }),
              "InternalError: Not supported!");
    // The typed empty pointer selects the overload that takes a plan. It matches no plan kind and
    // has to end in this error, not in a dereference.
    EXPECT_EQ(error_text([&] { compiler.map_back(std::shared_ptr<Plan>()); }),
              "InternalError: Unknown plan kind to be converted by the transformer");
}

}  // namespace
}  // namespace velko::model
