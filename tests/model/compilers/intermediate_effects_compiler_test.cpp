// IntermediateEffectsCompiler: copies, the shape of a split action, where
// each kind of timed expression lands, shared name counters, linking fluents
// of parameterised actions, refusals, log lines, and plans mapped back.
#include "model/compilers/intermediate_effects_compiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compiler_test_util.h"
#include "model/expressions/free_vars.h"
#include "model/expressions/substitution.h"
#include "model/metric.h"
#include "model/simulated_effect.h"
#include "parsers/anml_parser.h"
#include "plans/pot_plan.h"
#include "plans/time_triggered_plan.h"

namespace velko::model {
namespace {

using testing::error_text;
using Strings = std::vector<std::string>;

// Feeds small problems to the compiler, most of them ANML text parsed into the fixture's
// environment, and checks the compiled problem through printed expressions or node pointers. An
// action with a timed expression strictly inside it comes out as a chain of segments with a short
// junction at each cut, tied together by boolean linking fluents. Later tests take plans over
// those parts and check that they turn back into plans over the input's actions. Parsing,
// compiling and mapping must share one environment and one compiler object, since nodes and
// actions are compared by identity.
const rational kEpsilon = rational(1) / rational(100);

class IntermediateEffectsTest : public testing::CompilerTest {
protected:
    // Parses into the fixture's env, so nodes built later with ef are the same objects as those in
    // the parsed problem and in the result. That is what lets tests compare Node pointers or look
    // one up with count().
    std::shared_ptr<ProblemInstanceImpl> read(const std::string& text) {
        std::istringstream in(text);
        return AnmlParser(env).parse(in);
    }
    // A result action's expressions printed, sorted.
    static Strings sorted_texts(const ProblemInstanceImpl& p, const std::string& action) {
        Strings out = printed(*p.actions().at(action));
        std::sort(out.begin(), out.end());
        return out;
    }
    // Puts an expected list in the same order as sorted_texts, so tests can list expressions in
    // reading order. Duplicates are kept, so an expression that turned up twice would still fail
    // the comparison.
    static Strings sorted(Strings s) {
        std::sort(s.begin(), s.end());
        return s;
    }
    static Strings problem_texts(const ProblemInstanceImpl& p) {
        return testing::texts(std::vector<Node*>(p.expressions().begin(), p.expressions().end()));
    }
};

// Nothing here lies strictly inside an action: go uses start, end and the interval between them,
// and hop has no duration at all. So neither is cut, and both keep their names without a suffix.
TEST_F(IntermediateEffectsTest, CopiesActionsWithoutIntermediateExpressions) {
    auto input = read(
        "type Loc;\ninstance Loc l1;\nfluent boolean at(Loc l);\nconstant integer k := 3;\n"
        "action go(Loc l) {\n  duration := 5;\n  [start] not at(l);\n  (start, end) k > 2;\n"
        "  [end] at(l) := true;\n};\n"
        "action hop() {\n  [start] at(l1) := false;\n};\n"
        "[start] at(l1) := false;\ngoal [end] at(l1);\n");
    IntermediateEffectsCompiler compiler(input, kEpsilon);
    auto result = compiler.get_result();
    // The shared pointers are compared, so a second call has to hand back the stored result and
    // not compile again.
    EXPECT_EQ(compiler.get_result(), result);

    EXPECT_EQ(action_names(*result), (Strings{"go", "hop"}));
    EXPECT_EQ(result->fluents(), input->fluents());
    EXPECT_EQ(result->constants(), input->constants());
    EXPECT_EQ(result->instances(), input->instances());
    EXPECT_EQ(result->user_types(), input->user_types());
    EXPECT_EQ(result->expressions(), input->expressions());
    EXPECT_TRUE(compiler.later_parts().empty());
    EXPECT_TRUE(compiler.linking_fluents().empty());

    auto go = input->actions().at("go");
    auto copy = result->actions().at("go");
    // An action with parameters is rebuilt with parameter objects of its own, equal to the old
    // ones in name and type only. Its expressions therefore differ from the input's as nodes, even
    // where they print alike.
    EXPECT_NE(copy, go);
    EXPECT_EQ(compiler.first_parts().at(copy), go);
    ASSERT_EQ(copy->parameters().size(), 1U);
    EXPECT_NE(copy->parameters()[0], go->parameters()[0]);
    EXPECT_EQ(copy->parameters()[0]->name(), "l");
    EXPECT_EQ(copy->parameters()[0]->type(), go->parameters()[0]->type());
    // Swaps the input action's parameter for the copy's, which gives the nodes the copy should
    // hold. Comparing with go's expressions directly would fail at each one that mentions l.
    ExpressionSubstituter rename(env, {{ref(go->parameters()[0]), ref(copy->parameters()[0])}}, {}, false);
    std::vector<Node*> expected;
    for (Node* e : go->expressions()) expected.push_back(rename(e));
    // The comparison below goes position by position, so the expected nodes must stand in the
    // order in which the copy's expressions are iterated, which is by node id.
    std::sort(expected.begin(), expected.end(), [](Node* x, Node* y) { return x->id < y->id; });
    EXPECT_EQ(std::vector<Node*>(copy->expressions().begin(), copy->expressions().end()), expected);
    // Without parameters the copy equals the action, which the model
    // factory then hands back itself.
    EXPECT_EQ(compiler.first_parts().at(result->actions().at("hop")), input->actions().at("hop"));
}

// One cut at 3 in an action of length 10 gives a first segment a_s of 3, a second segment a_e of 7
// and a junction a_c. The three linking fluents belong to that one cut.
TEST_F(IntermediateEffectsTest, SplitsAtAnIntermediateEffect) {
    auto input = read(
        "fluent boolean q;\n"
        "action a() {\n  duration := 10;\n  [start + 3] q := true;\n};\n"
        "[start] q := false;\n");
    IntermediateEffectsCompiler compiler(input, kEpsilon);
    auto result = compiler.get_result();

    EXPECT_EQ(action_names(*result), (Strings{"a_c", "a_e", "a_s"}));
    EXPECT_EQ(fluent_names(*result), (Strings{"f_c", "f_e", "f_s", "q"}));
    for (const char* name : {"f_c", "f_e", "f_s"}) {
        auto f = result->fluents().at(name);
        EXPECT_TRUE(f->type()->is_boolean()) << name;
        EXPECT_TRUE(f->parameters().empty()) << name;
        EXPECT_EQ(compiler.linking_fluents().count(f), 1U) << name;
    }
    EXPECT_EQ(compiler.linking_fluents().size(), 3U);

    // The first segment may end only while the junction is open, which is the f_c condition at its
    // end. It reports its own end by setting f_s.
    EXPECT_EQ(sorted_texts(*result, "a_s"), sorted({"(duration := 3.0)", "[end] (f_s := true)", "[end] f_c"}));
    // The junction opens f_c at its start, needs it throughout, and at its end demands that a_s
    // has ended and a_e has started. That forces both events into its window of 2 * 1/100 = 1/50.
    // It then sets all three fluents back to false, so the action can run again with the flags as
    // they were at first.
    EXPECT_EQ(sorted_texts(*result, "a_c"),
              sorted({"(duration := 1/50)", "[start] (f_c := true)", "[end] (f_s := false)", "[end] (f_c := false)",
                      "[end] (f_e := false)", "(all) f_c", "[end] (f_s and f_e)"}));
    // The effect at 3 becomes a start effect of the segment that begins there, and is not repeated
    // at the end of a_s. The length is what remains of the action: 10 - 3 = 7.
    EXPECT_EQ(sorted_texts(*result, "a_e"), sorted({"(duration := 7.0)", "[start] (f_e := true)", "[start] f_c",
                                                    "[start] (q := true)"}));
    // The linking fluents need initial values, since the junction's end condition and the
    // segments' conditions read them. They are added beside the input's own initial assignment.
    EXPECT_EQ(sorted(problem_texts(*result)), sorted({"[start] (q := false)", "[start] (f_s := false)",
                                                      "[start] (f_c := false)", "[start] (f_e := false)"}));

    auto a = input->actions().at("a");
    // Only a_s stands for the whole action when a plan is mapped back. The junction and the second
    // segment are recorded apart, so that they can be dropped without losing which action they
    // came from.
    EXPECT_EQ(compiler.first_parts().size(), 1U);
    EXPECT_EQ(compiler.first_parts().at(result->actions().at("a_s")), a);
    EXPECT_EQ(compiler.later_parts().size(), 2U);
    EXPECT_EQ(compiler.later_parts().at(result->actions().at("a_c")), a);
    EXPECT_EQ(compiler.later_parts().at(result->actions().at("a_e")), a);
}

// With epsilon 1/3 the length must be exactly 2/3, which no decimal or binary fraction can hold.
// The lookup is by node, so a rounded value would be a different constant and would not be found.
TEST_F(IntermediateEffectsTest, JunctionLastsTwiceEpsilonExactly) {
    auto input = read("fluent boolean q;\naction a() {\n  duration := 10;\n  [start + 3] q := true;\n};\n");
    IntermediateEffectsCompiler compiler(input, rational(1) / rational(3));
    auto junction = compiler.get_result()->actions().at("a_c");
    Node* duration = ef.make_assign(ef.make_duration_anchor(), ef.make_rational_constant(rational(2) / rational(3)));
    EXPECT_EQ(junction->expressions().count(duration), 1U);
}

// The action of every case is cut at 2, 4 and 6 (by the marks) and lasts
// 10, so that its segments are a_s [0, 2], a_e [2, 4], a_e1 [4, 6] and
// a_e2 [6, 10]. Listed: what lands in each segment of the probe expression.
TEST_F(IntermediateEffectsTest, PlacesEachTimedExpressionInItsSegments) {
    // The four lists hold the printed probe expressions expected in a_s, a_e, a_e1 and a_e2. An
    // empty list means the segment must not mention the probe at all.
    struct Case {
        std::string expression;
        Strings s, e, e1, e2;
    };
    // A bound keeps its openness only where the interval really begins or ends; a cut passed on
    // the way is closed on both sides. So (start + 2, start + 6) gives (all] on [2, 4] and [all)
    // on [4, 6], which still asks for the probe at 4. The full (start, end) differs and stays
    // (all) in each segment. A condition exactly at a cut is asked on both sides, an effect there
    // happens once, in the segment that starts. Times from the end use the length: end - 6 is 4.
    const std::vector<Case> cases{
        {"[start + 2, start + 6] probe", {}, {"[all] probe"}, {"[all] probe"}, {}},
        {"(start + 2, start + 6) probe", {}, {"(all] probe"}, {"[all) probe"}, {}},
        {"(start + 2, start + 4) probe", {}, {"(all) probe"}, {}, {}},
        {"[end - 6, end - 4] probe", {}, {}, {"[all] probe"}, {}},
        {"(start, end) probe", {"(all) probe"}, {"(all) probe"}, {"(all) probe"}, {"(all) probe"}},
        {"[start, end] probe", {"[all] probe"}, {"[all] probe"}, {"[all] probe"}, {"[all] probe"}},
        {"(start, start + 2] probe", {"(all] probe"}, {}, {}, {}},
        {"(start, start + 4] probe", {"(all] probe"}, {"[all] probe"}, {}, {}},
        {"[start, start + 4) probe", {"[all] probe"}, {"[all) probe"}, {}, {}},
        {"[start + 4, end) probe", {}, {}, {"[all] probe"}, {"[all) probe"}},
        {"[start + 4, end] probe", {}, {}, {"[all] probe"}, {"[all] probe"}},
        {"(start + 6, end] probe", {}, {}, {}, {"(all] probe"}},
        {"[start + 4] probe", {}, {"[end] probe"}, {"[start] probe"}, {}},
        {"[start] probe", {"[start] probe"}, {}, {}, {}},
        // A closed interval of one point is a condition at that point; one
        // that holds no point asks nothing.
        {"[start + 4, end - 6] probe", {}, {"[end] probe"}, {"[start] probe"}, {}},
        {"[start, start] probe", {"[start] probe"}, {}, {}, {}},
        {"[start + 4, start + 4) probe", {}, {}, {}, {}},
        {"(start + 6, end - 4] probe", {}, {}, {}, {}},
        {"[start + 6, start + 4] probe", {}, {}, {}, {}},
        {"[end, end) probe", {}, {}, {}, {}},
        {"[end] probe", {}, {}, {}, {"[end] probe"}},
        {"[start + 4] probe := true", {}, {}, {"[start] (probe := true)"}, {}},
        {"(start + 4, end) probe := true", {}, {}, {"[start] (probe := true)"}, {}},
        {"[start] probe := true", {"[start] (probe := true)"}, {}, {}, {}},
        {"[end] probe := true", {}, {}, {}, {"[end] (probe := true)"}},
        // An increase happens once, like any effect.
        {"[start + 4] probe_level :+= 1", {}, {}, {"[start] (probe_level :+= 1)"}, {}},
        {"[start + 4] probe_level :-= 1", {}, {}, {"[start] (probe_level :-= 1)"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        // Each case gets its own environment, so the fluents and the action of the same names
        // declared by one case cannot meet those of the next.
        Environment case_env;
        // The three marks force the cuts at 2, 4 and 6 whatever the probe says, so even a probe
        // that yields nothing is checked against the same four segments. They are conditions,
        // which shows that conditions cut an action just as effects do.
        std::istringstream in(
            "fluent boolean mark;\nfluent boolean probe;\nfluent integer probe_level;\n"
            "action a() {\n  duration := 10;\n  [start + 2] mark;\n  [start + 4] mark;\n  [start + 6] mark;\n  " +
            c.expression + ";\n};\n");
        IntermediateEffectsCompiler compiler(AnmlParser(case_env).parse(in), kEpsilon);
        auto result = compiler.get_result();
        // The names are asserted first because the lookups below need each segment to exist. Three
        // cuts give four segments and three junctions, seven actions in all.
        ASSERT_EQ(action_names(*result), (Strings{"a_c", "a_c1", "a_c2", "a_e", "a_e1", "a_e2", "a_s"}));
        auto probes = [&](const std::string& segment) {
            Strings out;
            for (const std::string& t : printed(*result->actions().at(segment))) {
                // The substring picks out probe and probe_level alike and leaves out the marks,
                // the linking fluents and the duration. The order is left as printed, as no case
                // expects more than one probe text in a segment.
                if (t.find("probe") != std::string::npos) out.push_back(t);
            }
            return out;
        };
        EXPECT_EQ(probes("a_s"), c.s);
        EXPECT_EQ(probes("a_e"), c.e);
        EXPECT_EQ(probes("a_e1"), c.e1);
        EXPECT_EQ(probes("a_e2"), c.e2);
    }
}

// The cuts are written out of order, and one is measured from the end: 2, 10 - 1 = 9 and 5.5. In
// order they are 2, 5.5 and 9, so the lengths are 2, 7/2, 7/2 and 1, which add up to 10 again.
TEST_F(IntermediateEffectsTest, SegmentsTakeTheDistancesBetweenTimePoints) {
    auto input = read(
        "fluent boolean p;\nfluent integer x;\n"
        "action a() {\n  duration := 10;\n  [start + 2] p;\n  [end - 1] p;\n  [start + 5.5] x := 1;\n};\n");
    IntermediateEffectsCompiler compiler(input, kEpsilon);
    auto result = compiler.get_result();
    auto duration_of = [&](const std::string& segment) {
        for (const std::string& t : printed(*result->actions().at(segment))) {
            // Finding the text at position 0 makes this a prefix test. A segment without a
            // duration yields an empty string, which matches none of the expected lengths.
            if (t.rfind("(duration := ", 0) == 0) return t;
        }
        return std::string();
    };
    EXPECT_EQ(duration_of("a_s"), "(duration := 2.0)");
    EXPECT_EQ(duration_of("a_e"), "(duration := 7/2)");
    EXPECT_EQ(duration_of("a_e1"), "(duration := 7/2)");
    EXPECT_EQ(duration_of("a_e2"), "(duration := 1.0)");
    // A time point that an integer and a rational both name is one point.
    auto same = read("fluent boolean p;\naction b() {\n  duration := 10;\n  [start + 5] p;\n  [start + 5.0] p;\n};\n");
    IntermediateEffectsCompiler twice(same, kEpsilon);
    EXPECT_EQ(action_names(*twice.get_result()), (Strings{"b_c", "b_e", "b_s"}));
}

// The flags carry the action's parameters so that visit(l1) and visit(l2) can overlap in time.
// With one flag for both, the end of one visit could satisfy the junction of the other.
TEST_F(IntermediateEffectsTest, LinkingFluentsTakeTheActionsParameters) {
    auto input = read(
        "type Loc;\ninstance Loc l1, l2;\nfluent boolean at(Loc l);\n"
        "action visit(Loc l) {\n  duration := 4;\n  [start + 1] at(l) := true;\n};\n"
        "[start] at(l1) := false;\n[start] at(l2) := false;\n");
    IntermediateEffectsCompiler compiler(input, kEpsilon);
    auto result = compiler.get_result();
    auto loc = input->user_types().at("Loc");
    for (const char* name : {"f_s", "f_c", "f_e"}) {
        auto f = result->fluents().at(name);
        ASSERT_EQ(f->parameters().size(), 1U) << name;
        EXPECT_EQ(f->parameters()[0]->name(), "l");
        EXPECT_EQ(f->parameters()[0]->type(), loc);
    }
    // Each part refers to the linking fluents over its own parameter.
    for (const char* part : {"visit_s", "visit_c", "visit_e"}) {
        auto a = result->actions().at(part);
        ASSERT_EQ(a->parameters().size(), 1U) << part;
        // f_c is the linking fluent to look for because all three parts mention it: the first at
        // its end, the junction throughout and the second at its start. The reference is built
        // over this part's own parameter, so a part still using the input's parameter would not
        // match.
        Node* junction_open = ef.make_fluent_reference(result->fluents().at("f_c"), {ref(a->parameters()[0])});
        ExpressionFreeVars free_vars(env);
        bool found = false;
        for (Node* e : a->expressions()) found = found || free_vars(e).count(junction_open) != 0;
        EXPECT_TRUE(found) << part;
    }
    // The parts are separate actions and must not share parameter objects, even though their
    // parameters have the same name.
    EXPECT_NE(result->actions().at("visit_s")->parameters()[0], result->actions().at("visit_e")->parameters()[0]);
    // Every ground instance of a linking fluent starts false, beside the
    // input's own initial values.
    EXPECT_EQ(testing::printed_sorted(result->expressions()),
              testing::sorted({"[start] (at(l1) := false)", "[start] (at(l2) := false)", "[start] (f_c(l1) := false)",
                               "[start] (f_c(l2) := false)", "[start] (f_e(l1) := false)", "[start] (f_e(l2) := false)",
                               "[start] (f_s(l1) := false)", "[start] (f_s(l2) := false)"}));
}

// Action a has three cuts and b has two, so five sets of linking fluents are needed next to the
// problem's own f_e. The input action b_s already has the name that b's first segment would take;
// it keeps it, and the segment becomes b_s2.
TEST_F(IntermediateEffectsTest, FreshNamesShareOneCounterPerKind) {
    auto input = read(
        "fluent boolean p;\nfluent boolean f_e;\n"
        "action a() {\n  duration := 10;\n  [start + 1] p;\n  [start + 2] p;\n  [start + 3] p;\n};\n"
        "action b() {\n  duration := 10;\n  [start + 1] p;\n  [start + 2] p;\n};\n"
        "action b_s() {\n  [start] p;\n};\n");
    IntermediateEffectsCompiler compiler(input, kEpsilon);
    auto result = compiler.get_result();
    EXPECT_EQ(action_names(*result), (Strings{"a_c", "a_c1", "a_c2", "a_e", "a_e1", "a_e2", "a_s", "b_c", "b_c2",
                                              "b_e", "b_e2", "b_s", "b_s2"}));
    // f_e is the problem's own, so the first start-reached fluent is f_e1.
    EXPECT_EQ(fluent_names(*result), (Strings{"f_c", "f_c1", "f_c2", "f_c3", "f_c4", "f_e", "f_e1", "f_e2", "f_e3",
                                              "f_e4", "f_e5", "f_s", "f_s1", "f_s2", "f_s3", "f_s4", "p"}));
    // The origin of a part is looked up by the action object, so names as close as b_s and b_s2
    // cannot lead to the wrong input action.
    EXPECT_EQ(compiler.first_parts().at(result->actions().at("b_s2")), input->actions().at("b"));
    EXPECT_EQ(compiler.first_parts().at(result->actions().at("b_s")), input->actions().at("b_s"));

    // Handing out names changes the compiler's state, so the direct calls use a new object whose
    // counters have not been moved by compiling.
    IntermediateEffectsCompiler names(input, kEpsilon);
    auto a = input->actions().at("a");
    auto b = input->actions().at("b");
    Strings got;
    // The counter stays at the last number it gave and serves all base names. After a_c2 a
    // repeated b_c goes straight to b_c2, skipping b_c1, and a repeated plain a becomes a2. A null
    // text means the action's own name with no suffix.
    for (const auto& [action, text] : std::vector<std::pair<std::shared_ptr<ActionImpl>, const char*>>{
             {a, "c"}, {a, "c"}, {a, "c"}, {b, "c"}, {b, "c"}, {a, nullptr}, {a, nullptr}}) {
        got.push_back(names.get_action_fresh_name(action, text));
    }
    EXPECT_EQ(got, (Strings{"a_c", "a_c1", "a_c2", "b_c", "b_c2", "a", "a2"}));
    // A null fluent makes f the base name. Fluents count apart from actions: the actions have
    // reached 2 by now, yet the second f_x gets 1. The repeated p below also gets 1, since that
    // number is still free for p.
    EXPECT_EQ(names.get_fluent_fresh_name(nullptr, "x"), "f_x");
    EXPECT_EQ(names.get_fluent_fresh_name(nullptr, "x"), "f_x1");
    EXPECT_EQ(names.get_fluent_fresh_name(input->fluents().at("p"), nullptr), "p");
    EXPECT_EQ(names.get_fluent_fresh_name(input->fluents().at("p"), nullptr), "p1");
}

// A cut must have a place known at compile time, as a number between the action's start and end.
// The first five cases break this, the next two put a containment where a cut action cannot keep
// it, and the last gives two durations.
TEST_F(IntermediateEffectsTest, RefusesWhatItCannotCompile) {
    struct Case {
        std::string action;
        std::string error;
    };
    const std::string bounds =
        "InternalError: The value of the bounds interval of an intermediate condition must be a constant! In action a: ";
    const std::string point =
        "InternalError: The value of the point interval of an intermediate effect must be a constant! In action a: ";
    // The two endings tell the causes apart. Without a fixed length end - 1 cannot be placed
    // relative to the start, while start + x and start + k read a fluent and a parameter whose
    // values differ from state to state or from step to step.
    const std::string no_length = ": the action has no fixed length, so a time measured from its end has no fixed place";
    const std::string not_number = ": the time reads more than numbers and the action's start and end";
    // The kind of expression picks the wording: conditions complain about the bounds interval,
    // effects about the point interval. A containment has two messages because a window that
    // starts inside the action, such as [start + 2, end], is refused as such, while the full
    // [start, end] is refused only because another expression cuts the action.
    const std::vector<Case> cases{
        {"action a() {\n  [end - 1] p;\n};\n", bounds + "[(end - 1)] p" + no_length},
        {"action a() {\n  [start + 1, end - 1] p;\n};\n", bounds + "[(start + 1), (end - 1)] p" + no_length},
        {"action a() {\n  [end - 1] p := true;\n};\n", point + "[(end - 1)] (p := true)" + no_length},
        {"action a() {\n  duration := 10;\n  [start + x] p;\n};\n", bounds + "[(start + x)] p" + not_number},
        {"action a(integer [1, 3] k) {\n  duration := 10;\n  [start + k] p := true;\n};\n",
         point + "[(start + k)] (p := true)" + not_number},
        {"action a() {\n  duration := 10;\n  [start + 1] p := true;\n  [start + 2, end] contains p;\n};\n",
         "InternalError: Found a containment whose window lies inside its action, which is not supported. In action "
         "a: [(start + 2), end] contains p"},
        {"action a() {\n  duration := 10;\n  [start + 1] p := true;\n  [start, end] contains p;\n};\n",
         "InternalError: Found a containment in an action cut at the times inside it, which is not supported. In "
         "action a: [all] contains p"},
        {"action a() {\n  duration := 10;\n  [start] duration := 5;\n};\n",
         "InternalError: Found two different duration assignments for the same action!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        Environment case_env;
        std::istringstream in("fluent boolean p;\nfluent integer x;\n" + c.action);
        // The constructor stands outside the error check, so it has to accept the problem; refusal
        // is the work of get_result.
        IntermediateEffectsCompiler compiler(AnmlParser(case_env).parse(in), kEpsilon);
        EXPECT_EQ(error_text([&] { compiler.get_result(); }), c.error);
        // A failed run must not leave a half-built result behind as the stored one. The second
        // call has to raise the same error again.
        EXPECT_EQ(error_text([&] { compiler.get_result(); }), c.error);
    }
}

// The problems are put together with the model factory, which allows several reasons for refusal
// at once. That is needed to see which one is reported first.
TEST_F(IntermediateEffectsTest, RefusesNestedModelsMetricsAndSimulatedEffectsInThisOrder) {
    auto boolean = mf.make_boolean_type();
    auto p = mf.make_fluent("p", boolean, {}, {});
    auto plain = mf.make_action("plain", {}, false, {}, {at_start(ef.make_fluent_reference(p, {}))}, {});
    // The effect's function is left empty. Its presence alone has to bring the refusal, so nothing
    // should get as far as calling it.
    auto effect = std::make_shared<SimulatedEffectImpl>(ef.make_point_interval(ef.make_end_anchor()),
                                                        std::vector<Node*>{}, SimulatedEffectImpl::Function());
    auto simulated = mf.make_action("simulated", {}, false, {}, {}, {effect});
    auto nested = mf.make_user_type("Robot");
    nested->add_fluent(mf.make_fluent("busy", boolean, {"Robot"}, {}));
    // A type that holds only a constant still counts as flat, while the fluent in the type above
    // does not. The last case, which has such a constant and nothing else unusual, compiles
    // without an error.
    auto only_constants = mf.make_user_type("Box");
    only_constants->add_constant(mf.make_constant("size", mf.make_integer_type(), {"Box"}, {}, {}));
    std::vector<std::shared_ptr<PlanQualityMetric>> makespan{std::make_shared<MinimizeMakespan>()};

    const std::string not_flat =
        "InternalError: The compile away intermediate effects phase can be only applied to flattened models!";
    const std::string metrics = "InternalError: The intermediate effects compiler does not support metrics";
    const std::string effects = "InternalError: ICE compiler cannot be applied to problem with simulated effects";
    struct Case {
        std::shared_ptr<ProblemInstanceImpl> problem;
        std::string error;
    };
    // Each case drops the fault reported by the one before: nested fluent, metric and simulated
    // effect, then the last two, then the simulated effect alone, then none. The first message
    // therefore wins over the others, and the empty text means success.
    const std::vector<Case> cases{
        {mf.make_problem_instance({plain, simulated}, {p}, {}, {}, {nested}, {}, {}, makespan), not_flat},
        {mf.make_problem_instance({plain, simulated}, {p}, {}, {}, {only_constants}, {}, {}, makespan), metrics},
        {mf.make_problem_instance({plain, simulated}, {p}, {}, {}, {only_constants}, {}, {}, {}), effects},
        {mf.make_problem_instance({plain}, {p}, {}, {}, {only_constants}, {}, {}, {}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        testing::LogCapture log;
        IntermediateEffectsCompiler compiler(c.problem, kEpsilon);
        EXPECT_EQ(error_text([&] { compiler.get_result(); }), c.error);
        // Refused before the compiler announces itself.
        if (c.error == not_flat || c.error == metrics) {
            EXPECT_TRUE(log.messages().empty());
        }
    }
}

TEST_F(IntermediateEffectsTest, LogsItsPhasesAtDebug) {
    auto input = read("fluent boolean q;\naction a() {\n  duration := 10;\n  [start + 3] q := true;\n};\n");
    {
        // At level 3 the phase lines are held back, and at 4 they come through. The block ends
        // this capture before the next one begins, and each run uses a new compiler because a
        // repeated call would just return the stored result.
        testing::LogCapture log(3);
        IntermediateEffectsCompiler(input, kEpsilon).get_result();
        EXPECT_TRUE(log.messages().empty());
    }
    testing::LogCapture log(4);
    IntermediateEffectsCompiler(input, kEpsilon).get_result();
    EXPECT_EQ(log.messages(), (Strings{"Intermediate effects compiler started!",
                                       "--> Re-introduce the top-level types, instances, fluents and constants",
                                       "--> Re-introduce the actions compiling away the intermediate effects",
                                       "--> Re-introduce all the expressions",
                                       "Intermediate effects compiling completed!"}));
}

// Supplies one compiled problem to the plan tests: a and ride are cut, b, go and slow are not.
// Members are initialised in the order they are declared, so input must stay before compiler and
// compiler before result. The plans have to be built from this result, because the compiler knows
// its parts by object.
class IntermediateEffectsPlanTest : public IntermediateEffectsTest {
protected:
    std::shared_ptr<ProblemInstanceImpl> input = read(
        "type Loc;\ninstance Loc l1, l2;\n"
        "fluent boolean p;\nfluent boolean q;\nfluent integer speed;\nfluent boolean at(Loc l);\n"
        "constant integer d(Loc l);\nd(l1) := 4;\nd(l2) := 6;\n"
        "action a() {\n  duration := 10;\n  [start + 3] q := true;\n};\n"
        "action ride(Loc l) {\n  duration := d(l);\n  [start + 1] at(l) := true;\n};\n"
        "action b() {\n  duration := 2;\n  [end] p := true;\n};\n"
        "action go() {\n  [start] p := false;\n};\n"
        "action slow() {\n  duration := speed;\n  [end] p := true;\n};\n");
    IntermediateEffectsCompiler compiler{input, kEpsilon};
    std::shared_ptr<ProblemInstanceImpl> result = compiler.get_result();

    // made finds an action of the compiled problem, for building plans to map. given finds one of
    // the input problem, which is what a mapped step must point to.
    std::shared_ptr<ActionImpl> made(const std::string& name) { return result->actions().at(name); }
    std::shared_ptr<ActionImpl> given(const std::string& name) { return input->actions().at(name); }
    Node* instance(const std::string& name) { return ref(input->instances().at(name)); }
    // Gives a conjunct of the form fluent = true over a fluent of the result, so it works for
    // linking fluents as well as for the input's own.
    Node* holds(const std::string& fluent) {
        return ef.make_equals(ef.make_fluent_reference(result->fluents().at(fluent), {}), yes());
    }
    static std::shared_ptr<TimeTriggeredStep> tt_step(const std::string& start, std::shared_ptr<ActionImpl> action,
                                                      std::vector<Node*> arguments, const std::string& duration,
                                                      Node* post = nullptr) {
        // Times are parsed from text into rationals, so 2.99 is exactly 299/100 and can serve as a
        // key of the steps without rounding.
        return std::make_shared<TimeTriggeredStep>(rational_from_string(start), std::move(action), arguments,
                                                   rational_from_string(duration), post, nullptr);
    }
    // The steps of a time-triggered plan as "start action duration".
    static Strings tt_lines(const Plan& plan) {
        Strings out;
        // The cast is unchecked, so the plan passed in must really be a time-triggered one. Steps
        // that start together are kept in one group, hence the inner loop.
        for (const auto& [start, steps] : static_cast<const TimeTriggeredPlan&>(plan).steps) {
            for (const auto& s : steps) {
                std::ostringstream line;
                line << start << " " << s->action->name() << " " << s->duration << (s->has_duration ? "" : " -");
                out.push_back(line.str());
            }
        }
        return out;
    }
};

// Only a first segment or an uncut action gives a step in the mapped plan; junctions and later
// segments vanish. The start time is kept and the length is taken afresh from the input action, so
// a_s with 3 becomes a with 10.
TEST_F(IntermediateEffectsPlanTest, MapsTimeTriggeredPlansBack) {
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    // The linking fluents are scattered around q, so the mapping has to filter the conjunction one
    // conjunct at a time. What is left must be an and over q alone.
    Node* post = ef.make_and(std::vector<Node*>{holds("f_s"), holds("f_c"), holds("q"), holds("f_e")});
    plan->add_step(tt_step("0", made("a_s"), {}, "3", post));
    // The junction starts one epsilon before the cut, 3 - 1/100 = 2.99, and lasts 1/50, so it ends
    // at 3.01 and covers the moment where a_s ends and a_e begins.
    plan->add_step(tt_step("2.99", made("a_c"), {}, "1/50"));
    plan->add_step(tt_step("3", made("a_e"), {}, "7"));
    plan->add_step(tt_step("4", made("b"), {}, "2"));
    plan->add_step(tt_step("5", made("go"), {}, "0"));
    plan->add_step(tt_step("6", made("ride_s"), {instance("l2")}, "1"));
    auto back = compiler.map_back(plan);
    // ride_s alone is enough to give ride its full length, as d(l2) is 6. go was added with an
    // explicit duration of 0, so it prints without the trailing dash.
    EXPECT_EQ(tt_lines(*back), (Strings{"0 a 10", "4 b 2", "5 go 0", "6 ride 6"}));
    const auto& steps = static_cast<const TimeTriggeredPlan&>(*back).steps;
    const auto& first = steps.at(rational(0)).front();
    EXPECT_EQ(first->action, given("a"));
    EXPECT_EQ(first->post_condition, ef.make_and(std::vector<Node*>{holds("q")}));
    EXPECT_EQ(first->instance, nullptr);
    EXPECT_EQ(steps.at(rational(6)).front()->parameters, (std::vector<Node*>{instance("l2")}));
    EXPECT_EQ(steps.at(rational(4)).front()->post_condition, nullptr);
    // Mapping builds a new plan; the one passed in must still have its six steps.
    EXPECT_EQ(tt_lines(*plan).size(), 6U);
}

// The three parts of a collapse into one step, and the orderings among them must disappear with
// them. The ordering from a_e to b has to survive as one from a to b.
TEST_F(IntermediateEffectsPlanTest, MapsPartialOrderPlansBack) {
    auto plan = std::make_shared<POTPlan>(env);
    auto s = plan->add_step(rational(0), made("a_s"), {}, rational(3), nullptr, nullptr);
    auto c = plan->add_step(rational(0), made("a_c"), {}, rational(1) / rational(50), nullptr, nullptr);
    auto e = plan->add_step(rational(0), made("a_e"), {}, rational(7), nullptr, nullptr);
    auto b = plan->add_step(rational(1), made("b"), {}, rational(2), ef.make_and(std::vector<Node*>{holds("f_e")}),
                            nullptr);
    // This form of add_step takes no duration, and the mapped step must stay without one.
    auto go = plan->add_step(rational(2), made("go"), {}, nullptr, nullptr);
    plan->add_precedence(s, c);
    plan->add_precedence(c, e);
    plan->add_precedence(e, b);
    plan->add_precedence(b, go);
    auto back = std::dynamic_pointer_cast<POTPlan>(compiler.map_back(plan));
    ASSERT_TRUE(back);
    std::vector<POTPlan::StepPtr> steps(back->steps.begin(), back->steps.end());
    // The container's own order is not relied on. Ids follow the order in which the mapped steps
    // were added, so sorting by them gives a, b, go.
    std::sort(steps.begin(), steps.end(), [](const auto& x, const auto& y) { return x->id < y->id; });
    ASSERT_EQ(steps.size(), 3U);
    EXPECT_EQ(steps[0]->action, given("a"));
    EXPECT_TRUE(steps[0]->has_duration);
    EXPECT_EQ(steps[0]->duration, rational(10));
    EXPECT_EQ(steps[1]->action, given("b"));
    EXPECT_EQ(steps[1]->delay_time, rational(1));
    EXPECT_EQ(steps[1]->duration, rational(2));
    // The only conjunct was a linking fluent, so an empty conjunction remains. It is not turned
    // into null.
    EXPECT_EQ(steps[1]->post_condition, ef.make_and(std::vector<Node*>{}));
    EXPECT_EQ(steps[2]->action, given("go"));
    EXPECT_FALSE(steps[2]->has_duration);
    // Orderings such as a_s before a_c now have the same step at both ends. They must be left out,
    // or a would precede itself.
    EXPECT_TRUE(back->predecessors(steps[0]).empty());
    EXPECT_EQ(back->predecessors(steps[1]), POTPlan::StepSet{steps[0]});
    EXPECT_EQ(back->predecessors(steps[2]), POTPlan::StepSet{steps[1]});
}

// A later part has to find its own first part among several steps of the same action, and the
// arguments decide. ride_e(l1) belongs to ride_s(l1); if it were joined to the l2 ride, that ride
// would come both before and after b, which is a cycle.
TEST_F(IntermediateEffectsPlanTest, LaterPartsFollowTheFirstPartOverTheirArguments) {
    auto plan = std::make_shared<POTPlan>(env);
    Node* l1 = instance("l1");
    Node* l2 = instance("l2");
    auto s1 = plan->add_step(rational(0), made("ride_s"), {l1}, rational(1), nullptr, nullptr);
    auto e1 = plan->add_step(rational(0), made("ride_e"), {l1}, rational(3), nullptr, nullptr);
    auto b = plan->add_step(rational(0), made("b"), {}, rational(2), nullptr, nullptr);
    auto s2 = plan->add_step(rational(0), made("ride_s"), {l2}, rational(1), nullptr, nullptr);
    auto e2 = plan->add_step(rational(0), made("ride_e"), {l2}, rational(5), nullptr, nullptr);
    plan->add_precedence(s1, e1);
    plan->add_precedence(e1, b);
    plan->add_precedence(b, s2);
    plan->add_precedence(s2, e2);
    auto back = std::dynamic_pointer_cast<POTPlan>(compiler.map_back(plan));
    std::vector<POTPlan::StepPtr> steps(back->steps.begin(), back->steps.end());
    std::sort(steps.begin(), steps.end(), [](const auto& x, const auto& y) { return x->id < y->id; });
    ASSERT_EQ(steps.size(), 3U);
    EXPECT_EQ(steps[0]->parameters, std::vector<Node*>{l1});
    // The length again comes from the input action, d(l1) = 4 and d(l2) = 6, which agrees with the
    // parts: 1 + 3 and 1 + 5.
    EXPECT_EQ(steps[0]->duration, rational(4));
    EXPECT_EQ(steps[2]->parameters, std::vector<Node*>{l2});
    EXPECT_EQ(steps[2]->duration, rational(6));
    // Each ride before or after b, not both: the plan stays acyclic.
    EXPECT_EQ(back->predecessors(steps[1]), POTPlan::StepSet{steps[0]});
    EXPECT_EQ(back->predecessors(steps[2]), POTPlan::StepSet{steps[1]});
    EXPECT_TRUE(back->predecessors(steps[0]).empty());
}

TEST_F(IntermediateEffectsPlanTest, DurationsThatDependOnTheArgumentsAreComputed) {
    // d(l) only becomes a number once the step's argument is put in.
    for (const auto& [name, duration] : std::vector<std::pair<std::string, rational>>{{"l1", rational(4)},
                                                                                     {"l2", rational(6)}}) {
        SCOPED_TRACE(name);
        // Both plan kinds are tried with ride_s alone, so the expected 4 or 6 cannot come from
        // adding up the parts and must come from evaluating d for the argument.
        auto tt = std::make_shared<TimeTriggeredPlan>(env);
        tt->add_step(tt_step("0", made("ride_s"), {instance(name)}, "1"));
        auto tt_back = std::static_pointer_cast<TimeTriggeredPlan>(compiler.map_back(tt));
        EXPECT_EQ(tt_back->steps.at(rational(0)).front()->duration, duration);
        auto pot = std::make_shared<POTPlan>(env);
        pot->add_step(rational(0), made("ride_s"), {instance(name)}, rational(1), nullptr, nullptr);
        auto pot_back = std::static_pointer_cast<POTPlan>(compiler.map_back(pot));
        EXPECT_EQ((*pot_back->steps.begin())->duration, duration);
    }
    // A duration given by a fluent has no value a plan could carry.
    auto tt = std::make_shared<TimeTriggeredPlan>(env);
    // slow passes compilation, because it has no cut that would need a known length. The refusal
    // comes only here, when a step needs a number.
    tt->add_step(tt_step("0", made("slow"), {}, "1"));
    const std::string forbidden = "InternalError: Found a duration assignment forbidden: speed";
    EXPECT_EQ(error_text([&] { compiler.map_back(tt); }), forbidden);
    auto pot = std::make_shared<POTPlan>(env);
    pot->add_step(rational(0), made("slow"), {}, rational(1), nullptr, nullptr);
    EXPECT_EQ(error_text([&] { compiler.map_back(pot); }), forbidden);
}

// The mapping fails with an error when it meets something it has no counterpart for, and does not
// skip the step. Most of the checks also fix the exact wording.
TEST_F(IntermediateEffectsPlanTest, RefusesWhatItCannotMap) {
    const std::string unknown = "InternalError: Found an action that is unknown to the intermediate effects compiler!";
    auto stranger = mf.make_action("stranger", {}, false, {}, {at_start(yes())}, {});
    auto tt = std::make_shared<TimeTriggeredPlan>(env);
    tt->add_step(tt_step("0", made("b"), {}, "2"));
    // The step before this one is known and can be mapped, yet the unknown one still makes the
    // whole plan fail.
    tt->add_step(tt_step("1", stranger, {}, "0"));
    EXPECT_EQ(error_text([&] { compiler.map_back(tt); }), unknown);
    auto pot = std::make_shared<POTPlan>(env);
    pot->add_step(rational(0), stranger, {}, nullptr, nullptr);
    EXPECT_EQ(error_text([&] { compiler.map_back(pot); }), unknown);

    // A later part whose first part is not in the plan has nothing to stand for it.
    auto orphan = std::make_shared<POTPlan>(env);
    auto b = orphan->add_step(rational(0), made("b"), {}, rational(2), nullptr, nullptr);
    auto e = orphan->add_step(rational(0), made("a_e"), {}, rational(7), nullptr, nullptr);
    // The ordering is what brings the failure to light: a_e gives no step itself and has no first
    // part to take its place, so the ordering has an end that is not in the new plan.
    orphan->add_precedence(e, b);
    EXPECT_EQ(error_text([&] { compiler.map_back(orphan); }),
              "InternalError: Trying to set the precedence of a node that does not belong to this POTPlan");

    // A null plan is neither of the two supported kinds, so it ends in the same error as an
    // unknown kind and is not dereferenced.
    EXPECT_EQ(error_text([&] { compiler.map_back(std::shared_ptr<Plan>()); }),
              "InternalError: Unknown plan kind to be converted by intermediate effects compiler");
    const std::string refused = "InternalError: Not supported!";
    // Only whole plans can be mapped, and only backwards. The forward direction and the forms that
    // take a single action with its arguments refuse, even for b, which was never cut.
    EXPECT_EQ(error_text([&] { compiler.map_forward(tt); }), refused);
    EXPECT_EQ(error_text([&] { compiler.map_back(nullptr, made("b"), {}); }), refused);
    EXPECT_EQ(error_text([&] { compiler.map_forward(nullptr, given("b"), {}); }), refused);
}

}  // namespace
}  // namespace velko::model
