// Compiling away uncertain durations: sigma copies and their names, the
// rewritten actions and problem expressions, time points the duration
// readers accept, refusals with their texts and log lines, and plans mapped
// both ways.
#include "model/compilers/temporal_uncertainty_compiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "compiler_test_util.h"
#include "ltl/ltl_encoder.h"
#include "model/action_times.h"
#include "model/anml_printer.h"
#include "model/compilers/duration_bounds.h"
#include "model/expressions/simplifier.h"
#include "model/expressions/substitution.h"
#include "model/expressions/time_simplifier.h"
#include "model/metric.h"
#include "model/simulated_effect.h"
#include "search/search_state.h"
#include "parsers/anml_parser.h"
#include "parsers/pddl_parser.h"
#include "pddl/pddl_printer.h"
#include "plans/pot_plan.h"
#include "plans/time_triggered_plan.h"
#include "parsers/plan_reader.h"
#include "planner_outcome.h"
#include "validation/tt_validator.h"
#include "member_forms.h"

namespace velko::model {
namespace {

using testing::error_text;
using testing::printed_sorted;
using testing::sorted;
using testing::text;

// The compiler as a consumer that never overlaps steps writing one fluent
// builds it: copies and their conditions alone. The window flags that
// planners overlapping steps get are shown on their own.
class SequentialCompiler : public TemporalUncertaintyCompiler {
public:
    explicit SequentialCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem)
        : TemporalUncertaintyCompiler(problem, EndWindows::sequential) {}
};

class TemporalUncertaintyCompilerTest : public testing::CompilerTest {
protected:
    using Nodes = std::vector<Node*>;
    using Strings = std::vector<std::string>;

    std::shared_ptr<UserTypeImpl> item = mf.make_user_type("Item");
    std::shared_ptr<InstanceImpl> o = mf.make_instance("o", item);
    std::shared_ptr<InstanceImpl> p = mf.make_instance("p", item);
    std::shared_ptr<IntegerTypeBase> ints = mf.make_integer_type();
    std::shared_ptr<FluentImpl> f = mf.make_fluent("f", ints, {}, {param("i", item)});
    std::shared_ptr<FluentImpl> g = mf.make_fluent("g", ints, {}, {});
    std::shared_ptr<FluentImpl> h = mf.make_fluent("h", mf.make_boolean_type(), {}, {});
    // One parameter object per action: an action owns its parameters.
    std::shared_ptr<ParameterImpl> x = param("x", item);
    std::shared_ptr<ParameterImpl> y = param("y", item);

    Node* F(Node* a) { return ef.make_fluent_reference(f, {a}); }
    Node* G() { return ef.make_fluent_reference(g, {}); }
    Node* H() { return ef.make_fluent_reference(h, {}); }
    Node* in(Node* l, Node* u) { return ef.make_in_assign(ef.make_duration_anchor(), ef.make_closed_interval(l, u)); }
    Node* fixed(int d) { return ef.make_assign(ef.make_duration_anchor(), num(d)); }
    Node* at(Node* t, Node* e) { return ef.make_temporal_expression(ef.make_point_interval(t), e); }
    Node* over_all(Node* e) {
        return ef.make_temporal_expression(ef.make_closed_interval(ef.make_start_anchor(), ef.make_end_anchor()), e);
    }
    Node* end_minus(Node* c) { return ef.make_minus(ef.make_end_anchor(), c); }

    std::shared_ptr<ActionImpl> action(const std::string& name, const Nodes& expressions,
                                       std::vector<std::shared_ptr<ParameterImpl>> parameters = {}) {
        return mf.make_action(name, {}, false, parameters, expressions, {});
    }
    std::shared_ptr<ProblemInstanceImpl> problem(const std::vector<std::shared_ptr<ActionImpl>>& actions,
                                                 const Nodes& expressions = {},
                                                 const std::vector<std::shared_ptr<FluentImpl>>& extra = {},
                                                 const std::vector<std::shared_ptr<PlanQualityMetric>>& metrics = {}) {
        std::vector<std::shared_ptr<FluentImpl>> fluents{f, g, h};
        fluents.insert(fluents.end(), extra.begin(), extra.end());
        return mf.make_problem_instance(actions, fluents, {}, {o, p}, {item}, expressions, {}, metrics);
    }
    // The uncertain action of the worked example: drying lasts 2 to 5 and
    // sets f(?x) at its end.
    std::shared_ptr<ActionImpl> dry() {
        return action("dry", {in(num(2), num(5)), at(ef.make_end_anchor(), ef.make_assign(F(ref(x)), num(1)))}, {x});
    }
};

TEST_F(TemporalUncertaintyCompilerTest, FixesAnUncertainDurationAndMovesTheEndValueToASigmaCopy) {
    auto given = dry();
    SequentialCompiler compiler(
        problem({given}, {at(ef.make_start_anchor(), ef.make_assign(F(ref(o)), num(0)))}));
    auto result = compiler.get_result();

    ASSERT_TRUE(result->has_fluent("f_sigma"));
    auto copy = result->fluents().at("f_sigma");
    EXPECT_EQ(copy->type(), ints);
    ASSERT_EQ(copy->parameters().size(), 1u);
    EXPECT_EQ(copy->parameters()[0]->name(), "i");
    EXPECT_NE(copy->parameters()[0], f->parameters()[0]);
    EXPECT_EQ(result->fluents().at("f"), f);
    EXPECT_EQ(compiler.sigma_fluents(), (std::unordered_set<std::shared_ptr<FluentImpl>>{copy}));

    auto replacement = result->actions().at("dry");
    ASSERT_EQ(replacement->parameters().size(), 1u);
    EXPECT_NE(replacement->parameters()[0], x);
    EXPECT_EQ(replacement->parameters()[0]->name(), "x");
    EXPECT_EQ(printed_sorted(replacement->expressions()),
              sorted({"(duration := 5)", "[(start + 2)] (f_sigma(x) := 1)", "[end] (f(x) := 1)",
                      "((start + 2), end] (f_sigma(x) == 1)"}));
    EXPECT_EQ(compiler.compiled_action_of().at(given), replacement);
    EXPECT_EQ(compiler.source_action_of().at(replacement), std::make_pair(given, true));

    // The initial value reaches the copy too.
    EXPECT_EQ(printed_sorted(result->expressions()), sorted({"[start] (f(o) := 0)", "[start] (f_sigma(o) := 0)"}));
}

TEST_F(TemporalUncertaintyCompilerTest, CertainDurationsAreKeptWithoutCopies) {
    // Equal ends still count as uncertain for the problem-level test.
    auto same_ends =
        action("same", {in(num(3), num(3)), at(ef.make_end_anchor(), ef.make_assign(F(ref(x)), num(1)))}, {x});
    // Ends of one value are one length whatever number kind each is: an
    // integer and a rational, or a quotient of integers.
    auto mixed = action("mixed", {in(num(3), ef.make_rational_constant(rational(3))),
                                  at(ef.make_end_anchor(), ef.make_assign(F(ref(y)), num(1)))},
                        {y});
    auto quotient = action("quotient", {in(ef.make_rational_constant(rational(3)), ef.make_div(num(6), num(2))),
                                        at(ef.make_end_anchor(), ef.make_assign(G(), num(1)))});
    auto plain = action("plain", {fixed(2), at(ef.make_start_anchor(), H())});
    auto given = problem({same_ends, mixed, quotient, plain}, {at(ef.make_end_anchor(), H())});
    ASSERT_TRUE(given->has_temporal_uncertainty());
    SequentialCompiler compiler(given);
    auto result = compiler.get_result();

    EXPECT_TRUE(compiler.sigma_fluents().empty());
    EXPECT_EQ(fluent_names(*result), (Strings{"f", "g", "h"}));
    auto copied = result->actions().at("same");
    EXPECT_NE(copied, same_ends);
    EXPECT_EQ(printed_sorted(copied->expressions()), sorted({"(duration := 3)", "[end] (f(x) := 1)"}));
    EXPECT_EQ(compiler.source_action_of().at(copied), std::make_pair(same_ends, false));
    for (const auto& [source, statements] :
         std::vector<std::pair<std::shared_ptr<ActionImpl>, Strings>>{
             {mixed, sorted({"(duration := 3)", "[end] (f(y) := 1)"})},
             {quotient, sorted({"(duration := 3.0)", "[end] (g := 1)"})}}) {
        SCOPED_TRACE(source->name());
        auto fixed_length = compiler.compiled_action_of().at(source);
        EXPECT_EQ(printed_sorted(fixed_length->expressions()), statements);
        EXPECT_EQ(compiler.source_action_of().at(fixed_length), std::make_pair(source, false));
    }
    // Nothing to rename and nothing changed: the factory hands back the
    // action itself.
    EXPECT_EQ(result->actions().at("plain"), plain);
    EXPECT_EQ(compiler.compiled_action_of().at(plain), plain);
    EXPECT_EQ(compiler.source_action_of().at(plain), std::make_pair(plain, false));
    EXPECT_EQ(printed_sorted(result->expressions()), Strings{"[end] h"});
}

TEST_F(TemporalUncertaintyCompilerTest, ExpressionsOverCopiedFluentsComeInEveryCombination) {
    auto writes_g = action("writes_g", {in(num(1), num(4)), at(ef.make_end_anchor(), ef.make_assign(G(), num(7)))});
    struct Case {
        std::string name;
        Node* expression;
        Strings expected;
    };
    const std::vector<Case> cases{
        {"condition over f and g",
         over_all(ef.make_gt(F(ref(y)), G())),
         {"[all] (f(y) > g)", "[all] (f_sigma(y) > g)", "[all] (f(y) > g_sigma)", "[all] (f_sigma(y) > g_sigma)"}},
        {"references of one fluent change together",
         at(ef.make_start_anchor(), ef.make_gt(F(ref(o)), F(ref(p)))),
         {"[start] (f(o) > f(p))", "[start] (f_sigma(o) > f_sigma(p))"}},
        {"a fluent without a copy is left alone", at(ef.make_start_anchor(), H()), {"[start] h"}},
        {"a start effect writes both",
         at(ef.make_start_anchor(), ef.make_assign(G(), num(0))),
         {"[start] (g := 0)", "[start] (g_sigma := 0)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto other = action("other", {fixed(1), c.expression}, {y});
        SequentialCompiler compiler(problem({dry(), writes_g, other}));
        auto result = compiler.get_result();
        Strings found = printed(*result->actions().at("other"));
        found.erase(std::remove(found.begin(), found.end(), "(duration := 1)"), found.end());
        EXPECT_EQ(sorted(found), sorted(c.expected));
    }
}

// A write takes one value: it reads each fluent that has a copy as the
// fluent itself and requires, at its own time, the copy to agree, rather
// than writing its target once per reading. A target with a copy is written
// twice, the copy from its own value. In an uncertain action a write timed
// from the end reads at every end the action may have.
TEST_F(TemporalUncertaintyCompilerTest, WritesReadFluentsWhereTheirCopiesAgree) {
    auto k = mf.make_fluent("k", ints, {}, {});
    auto b = mf.make_fluent("b", mf.make_boolean_type(), {}, {});
    Node* K = ef.make_fluent_reference(k, {});
    Node* B = ef.make_fluent_reference(b, {});
    Node* start = ef.make_start_anchor();
    Node* end = ef.make_end_anchor();
    auto z = param("z", item);
    struct Case {
        std::string name;
        Node* statement;
        Strings expected;
        bool uncertain = false;  // whether the writing action's length is in [2, 5]
    };
    const std::vector<Case> cases{
        {"at the end", at(end, ef.make_assign(K, G())), {"[end] (k := g)", "[end] (g == g_sigma)"}},
        {"at the start, in arithmetic",
         at(start, ef.make_assign(K, ef.make_plus(G(), num(1)))),
         {"[start] (k := (g + 1))", "[start] (g == g_sigma)"}},
        {"two fluents, after the start",
         at(ef.make_plus(start, num(1)), ef.make_assign(K, ef.make_plus(F(ref(y)), G()))),
         {"[(start + 1)] (k := (f(y) + g))", "[(start + 1)] (f(y) == f_sigma(y))", "[(start + 1)] (g == g_sigma)"}},
        {"before the end", at(end_minus(num(1)), ef.make_decrease(K, G())),
         {"[(end - 1)] (k :-= g)", "[(end - 1)] (g == g_sigma)"}},
        {"a boolean", at(end, ef.make_assign(B, H())), {"[end] (b := h)", "[end] (h == h_sigma)"}},
        {"a target with a copy", at(end, ef.make_assign(F(ref(y)), G())),
         {"[end] (f(y) := g)", "[end] (f_sigma(y) := g)", "[end] (g == g_sigma)"}},
        {"a target reading itself", at(end, ef.make_assign(G(), ef.make_plus(G(), num(1)))),
         {"[end] (g := (g + 1))", "[end] (g_sigma := (g_sigma + 1))"}},
        {"an increase", at(end, ef.make_increase(K, G())), {"[end] (k :+= g)", "[end] (g == g_sigma)"}},
        {"a fluent without a copy", at(end, ef.make_assign(K, ef.make_plus(K, num(1)))), {"[end] (k := (k + 1))"}},
        {"under a forall",
         at(end, ef.make_forall({z}, {ef.make_assign(F(ref(z)), G())})),
         {"[end] forall (Item z ) {(f(z) := g);(f_sigma(z) := g);(g == g_sigma);}"}},
        {"at the start of an uncertain action", at(start, ef.make_assign(K, G())),
         {"[start] (k := g)", "[start] (g == g_sigma)"}, true},
        // Read at whichever end comes: from the earliest to the longest.
        {"at the end of an uncertain action", at(end, ef.make_increase(K, G())),
         {"[end] (k :+= g)", "[(start + 2), end] (g == g_sigma)"}, true},
    };
    auto writes_g = action("writes_g", {in(num(1), num(4)), at(end, ef.make_assign(G(), num(7)))});
    auto writes_h = action("writes_h", {in(num(1), num(4)), at(end, ef.make_assign(H(), ef.make_boolean_constant(true)))});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto other = action("other", {c.uncertain ? in(num(2), num(5)) : fixed(1), c.statement}, {y});
        SequentialCompiler compiler(problem({dry(), writes_g, writes_h, other}, {}, {k, b}));
        Strings found = printed(*compiler.get_result()->actions().at("other"));
        std::erase_if(found, [](const std::string& s) { return s.rfind("(duration := ", 0) == 0; });
        EXPECT_EQ(sorted(found), sorted(c.expected));
    }

    // The problem's own writes: a start value needs nothing (every write
    // there reaches the copy too), a later one requires the copy to agree.
    SequentialCompiler compiler(problem(
        {writes_g},
        {at(start, ef.make_assign(G(), num(0))), at(start, ef.make_assign(K, G())), ef.make_assign(B, H()),
         at(ef.make_rational_constant(rational(5)), ef.make_assign(K, ef.make_plus(G(), num(1))))},
        {k, b}));
    EXPECT_EQ(printed_sorted(compiler.get_result()->expressions()),
              sorted({"[start] (g := 0)", "[start] (g_sigma := 0)", "[start] (k := g)", "(b := h)",
                      "[5.0] (k := (g + 1))", "[5.0] (g == g_sigma)"}));
}

TEST_F(TemporalUncertaintyCompilerTest, EndAssignmentsReadTheCopiesOnlyAtTheEarliestEnd) {
    struct Case {
        std::string name;
        Node* effect;
        Strings expected;
        bool ends_on_g = false;  // whether the action also sets g := 2 at its end
    };
    const std::vector<Case> cases{
        // g also has a copy (made by `writes_g`): the moved value reads it,
        // and the copy holds the value read as g does, as an end of
        // writes_g within the span would change what the end writes. At
        // the earliest end itself, where the copy is written, g and its
        // copy must give one value: an end of writes_g there may come
        // after the read or not.
        {"value over another copied fluent",
         at(ef.make_end_anchor(), ef.make_assign(F(ref(x)), ef.make_plus(G(), num(1)))),
         {"[(start + 2)] (f_sigma(x) := (g_sigma + 1))", "[end] (f(x) := (g + 1))",
          "((start + 2), end] (f_sigma(x) == (g + 1))", "((start + 2), end] (f_sigma(x) == (g_sigma + 1))",
          "[(start + 2)] ((g_sigma + 1) == (g + 1))"}},
        {"value over another copied fluent, half a unit before the end",
         at(end_minus(ef.make_rational_constant(rational(1, 2))), ef.make_assign(F(ref(x)), G())),
         {"[(start + 3/2)] (f_sigma(x) := g_sigma)", "[(end - 1/2)] (f(x) := g)",
          "((start + 3/2), (end - 1/2)] (f_sigma(x) == g)", "((start + 3/2), (end - 1/2)] (f_sigma(x) == g_sigma)",
          "[(start + 3/2)] (g_sigma == g)"}},
        // The copy of g is its own: written at the earliest end, it is not
        // what the end reads.
        {"value over a fluent the action also ends on",
         at(ef.make_end_anchor(), ef.make_assign(F(ref(x)), ef.make_plus(G(), num(1)))),
         {"[(start + 2)] (f_sigma(x) := (g_sigma + 1))", "[end] (f(x) := (g + 1))",
          "((start + 2), end] (f_sigma(x) == (g + 1))", "[(start + 2)] (g_sigma := 2)", "[end] (g := 2)",
          "((start + 2), end] (g_sigma == 2)", "[(start + 2)] ((g_sigma + 1) == (g + 1))"},
         true},
        // The offset is folded: time points are read as start + c only.
        // The copy is held from its write to the effect, not past it.
        {"a unit before the end",
         at(end_minus(num(1)), ef.make_assign(F(ref(x)), num(1))),
         {"[(start + 1)] (f_sigma(x) := 1)", "[(end - 1)] (f(x) := 1)", "((start + 1), (end - 1)] (f_sigma(x) == 1)"}},
        // What the value reads changes at the effect: the copy's condition
        // ends there.
        {"a value reading its own fluent, a unit before the end",
         at(end_minus(num(1)), ef.make_assign(F(ref(x)), ef.make_plus(F(ref(x)), num(1)))),
         {"[(start + 1)] (f_sigma(x) := (f_sigma(x) + 1))", "[(end - 1)] (f(x) := (f(x) + 1))",
          "((start + 1), (end - 1)] (f_sigma(x) == (f(x) + 1))"}},
        {"a value reading its own fluent, at the end",
         at(ef.make_end_anchor(), ef.make_assign(F(ref(x)), ef.make_plus(F(ref(x)), num(1)))),
         {"[(start + 2)] (f_sigma(x) := (f_sigma(x) + 1))", "[end] (f(x) := (f(x) + 1))",
          "((start + 2), end] (f_sigma(x) == (f(x) + 1))"}},
        {"a rational offset", at(end_minus(ef.make_rational_constant(rational(1, 2))), ef.make_assign(F(ref(x)), num(1))),
         {"[(start + 3/2)] (f_sigma(x) := 1)", "[(end - 1/2)] (f(x) := 1)",
          "((start + 3/2), (end - 1/2)] (f_sigma(x) == 1)"}},
        {"an increase is no end assignment",
         at(ef.make_end_anchor(), ef.make_increase(F(ref(x)), num(1))),
         {"[end] (f(x) :+= 1)"}},
    };
    auto writes_g = action("writes_g", {in(num(1), num(4)), at(ef.make_end_anchor(), ef.make_assign(G(), num(7)))});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Nodes statements{in(num(2), num(5)), c.effect};
        if (c.ends_on_g) statements.push_back(at(ef.make_end_anchor(), ef.make_assign(G(), num(2))));
        auto uncertain = action("uncertain", statements, {x});
        SequentialCompiler compiler(problem({uncertain, writes_g}));
        Strings found = printed(*compiler.get_result()->actions().at("uncertain"));
        found.erase(std::remove(found.begin(), found.end(), "(duration := 5)"), found.end());
        EXPECT_EQ(sorted(found), sorted(c.expected));
    }
    // An increase at the end makes no copy of its fluent.
    auto increases = action("increases", {in(num(2), num(5)), at(ef.make_end_anchor(), ef.make_increase(G(), num(1)))});
    SequentialCompiler compiler(problem({increases}));
    EXPECT_TRUE(compiler.get_result()->fluents().count("g_sigma") == 0);
}

// The action may end at any time from its earliest end to its longest: a
// condition that opens at a point measured from the end holds from that
// point's earliest time to its longest one, keeping its openness.
TEST_F(TemporalUncertaintyCompilerTest, EndConditionsHoldAtEveryEndTheActionMayHave) {
    Node* end = ef.make_end_anchor();
    Node* start = ef.make_start_anchor();
    auto during = [&](Node* interval, Node* e) { return ef.make_temporal_expression(interval, e); };
    struct Case {
        std::string name;
        Node* low;  // the lower end of the uncertain duration; the upper is 5
        Node* condition;
        Strings expected;
    };
    const std::vector<Case> cases{
        {"at the end", num(2), at(end, H()), {"[(start + 2), end] h"}},
        {"a unit before the end", num(2), at(end_minus(num(1)), H()), {"[(start + 1), (end - 1)] h"}},
        {"a half before the end, from a fractional earliest end", ef.make_rational_constant(rational(5, 2)),
         at(end_minus(ef.make_rational_constant(rational(1, 2))), H()),
         {"[(start + 2.0), (end - 1/2)] h"}},
        {"open at its lower end", num(2), during(ef.make_left_open_interval(end_minus(num(1)), end), H()),
         {"((start + 1), end] h"}},
        {"open at both ends", num(2), during(ef.make_open_interval(end_minus(num(1)), end), H()),
         {"((start + 1), end) h"}},
        // g has a copy (`writes_g` ends on it): both are read over the span.
        {"over a copied fluent", num(2), at(end, ef.make_gt(G(), num(0))),
         {"[(start + 2), end] (g > 0)", "[(start + 2), end] (g_sigma > 0)"}},
        // Opening at the start, a condition already holds until the longest end.
        {"over all of the action", num(2), over_all(H()), {"[all] h"}},
        {"from a point after the start", num(2),
         during(ef.make_closed_interval(ef.make_plus(start, num(1)), end), H()), {"[(start + 1), end] h"}},
        {"at the start", num(2), at(start, H()), {"[start] h"}},
    };
    auto writes_g = action("writes_g", {in(num(1), num(4)), at(end, ef.make_assign(G(), num(7)))});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto uncertain = action("uncertain", {in(c.low, num(5)), c.condition});
        SequentialCompiler compiler(problem({uncertain, writes_g}));
        Strings found = printed(*compiler.get_result()->actions().at("uncertain"));
        found.erase(std::remove(found.begin(), found.end(), "(duration := 5)"), found.end());
        EXPECT_EQ(sorted(found), sorted(c.expected));
    }
    // In an action of certain duration, the end is where it is.
    auto certain = action("certain", {fixed(3), at(end, H())});
    SequentialCompiler compiler(problem({certain, writes_g}));
    EXPECT_EQ(printed_sorted(compiler.get_result()->actions().at("certain")->expressions()),
              sorted({"(duration := 3)", "[end] h"}));
}

// From the write of a copy of its own, the copy holds the action's own new
// value, which none of its own conditions timed from the end reads before
// its effect: the variant of such a condition over that copy holds up to
// the write (read before it) and is dropped past it. Copies written by
// other actions, the fluents themselves, and conditions timed from the
// start are read over the whole span.
TEST_F(TemporalUncertaintyCompilerTest, OwnConditionsReadOwnCopiesOnlyUpToTheirWrite) {
    Node* end = ef.make_end_anchor();
    Node* start = ef.make_start_anchor();
    Node* clear = ef.make_assign(H(), ef.make_boolean_constant(false));
    struct Case {
        std::string name;
        Nodes statements;  // besides the duration, in [2, 5]
        Strings expected;  // besides the effect's three statements
    };
    const Strings at_end{"[(start + 2)] (h_sigma := false)", "[end] (h := false)",
                         "((start + 2), end] (h_sigma == false)"};
    const Strings before_end{"[(start + 1)] (h_sigma := false)", "[(end - 1)] (h := false)",
                             "((start + 1), (end - 1)] (h_sigma == false)"};
    const std::vector<std::pair<Case, Strings>> cases{
        {{"over all of the action", {over_all(H()), at(end, clear)}, {"[all] h", "[start, (start + 2)] h_sigma"}},
         at_end},
        {{"at the end", {at(end, H()), at(end, clear)}, {"[(start + 2), end] h", "[(start + 2)] h_sigma"}}, at_end},
        {{"where the effect is, a unit before the end", {at(end_minus(num(1)), H()), at(end_minus(num(1)), clear)},
          {"[(start + 1), (end - 1)] h", "[(start + 1)] h_sigma"}},
         before_end},
        {{"at the start", {at(start, H()), at(end, clear)}, {"[start] h", "[start] h_sigma"}}, at_end},
        {{"opening after the write",
          {ef.make_temporal_expression(ef.make_left_open_interval(end_minus(num(1)), end), H()), at(end, clear)},
          {"((start + 1), end] h", "((start + 1), (start + 2)] h_sigma"}},
         at_end},
        // Read only after its own write, at every length: the read sees the
        // action's own value, which the copy holds from its write on and the
        // fluent only from where the replacement writes it.
        {{"after the write", {at(end, H()), at(end_minus(num(2)), clear)},
          {"[(start + 2), end] h_sigma", "((end - 2), end] h"}},
         {"[start] (h_sigma := false)", "[(end - 2)] (h := false)", "(start, (end - 2)] (h_sigma == false)"}},
        {{"after the write, asking its value", {at(end, ef.make_not(H())), at(end_minus(num(2)), clear)},
          {"[(start + 2), end] (not h_sigma)", "((end - 2), end] (not h)"}},
         {"[start] (h_sigma := false)", "[(end - 2)] (h := false)", "(start, (end - 2)] (h_sigma == false)"}},
        {{"over a stretch after the write",
          {ef.make_temporal_expression(ef.make_closed_interval(end_minus(num(1)), end), ef.make_not(H())),
           at(end_minus(num(2)), clear)},
          {"[(start + 1), end] (not h_sigma)", "((end - 2), end] (not h)"}},
         {"[start] (h_sigma := false)", "[(end - 2)] (h := false)", "(start, (end - 2)] (h_sigma == false)"}},
        // At a time from the start, past the copy's write, the effect may
        // have come or not, as the length decides: both values are asked.
        {{"from the start, past the write", {at(ef.make_plus(start, num(1)), H()), at(end_minus(num(2)), clear)},
          {"[(start + 1)] h", "[(start + 1)] h_sigma"}},
         {"[start] (h_sigma := false)", "[(end - 2)] (h := false)", "(start, (end - 2)] (h_sigma == false)"}},
        // g's copy is written by another action only.
        {{"a copy written elsewhere", {over_all(ef.make_gt(G(), num(0))), at(end, clear)},
          {"[all] (g > 0)", "[all] (g_sigma > 0)"}},
         at_end},
    };
    auto writes_g = action("writes_g", {in(num(1), num(4)), at(end, ef.make_assign(G(), num(7)))});
    for (const auto& [c, effect] : cases) {
        SCOPED_TRACE(c.name);
        Nodes statements{in(num(2), num(5))};
        statements.insert(statements.end(), c.statements.begin(), c.statements.end());
        SequentialCompiler compiler(problem({action("uncertain", statements), writes_g}));
        Strings found = printed(*compiler.get_result()->actions().at("uncertain"));
        found.erase(std::remove(found.begin(), found.end(), "(duration := 5)"), found.end());
        Strings expected = c.expected;
        expected.insert(expected.end(), effect.begin(), effect.end());
        EXPECT_EQ(sorted(found), sorted(expected));
    }
}

// A containment must hold at every end the action may have. Its window
// closing at a time measured from the end is narrowest at the earliest end
// and closes there; one opening at such a time is narrowest at the longest
// end, where the replacement ends; the length and the body stay.
TEST_F(TemporalUncertaintyCompilerTest, ContainmentsHoldAtEveryEndTheActionMayHave) {
    Node* start = ef.make_start_anchor();
    Node* end = ef.make_end_anchor();
    Node* half = ef.make_rational_constant(rational(1, 2));
    auto contains = [&](Node* window, Node* length) {
        return ef.make_temporal_expression(ef.make_contains(window, length, ""), H());
    };
    struct Case {
        std::string name;
        Node* condition;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"over all of the action", contains(ef.make_closed_interval(start, end), nullptr),
         "[start, (start + 2)] contains h"},
        {"with a length", contains(ef.make_closed_interval(start, end), half), "[start, (start + 2)] contains [1/2] h"},
        {"from a point after the start", contains(ef.make_closed_interval(ef.make_plus(start, half), end), nullptr),
         "[(start + 1/2), (start + 2)] contains h"},
        {"closing before the end, open", contains(ef.make_right_open_interval(start, end_minus(half)), nullptr),
         "[start, (start + 3/2)) contains h"},
        {"closing before the longest end",
         contains(ef.make_closed_interval(start, ef.make_plus(start, num(1))), nullptr),
         "[start, (start + 1)] contains h"},
        // At the earliest end [start + 3, end] holds no point; at 3 it
        // holds its lower bound alone, where it is narrowest.
        {"opening after the earliest end", contains(ef.make_closed_interval(ef.make_plus(start, num(3)), end), nullptr),
         "[(start + 3), (start + 3)] contains h"},
        {"opening after the earliest end, with a length",
         contains(ef.make_closed_interval(ef.make_plus(start, num(3)), end_minus(half)), half),
         "[(start + 3), (start + 3)] contains [1/2] h"},
        {"opening at the earliest end, open at the end",
         contains(ef.make_right_open_interval(ef.make_plus(start, num(2)), end), nullptr),
         "[(start + 2), (start + 2)] contains h"},
        // Opening from the end and closing from the start, the window is
        // narrowest at the longest end; where it holds no point there, the
        // lengths at which it holds one all hold its upper bound.
        {"opening from the end, holding a point at every length",
         contains(ef.make_closed_interval(end_minus(num(1)), ef.make_plus(start, num(4))), nullptr),
         "[(end - 1), (start + 4)] contains h"},
        {"opening from the end, holding no point at the longest end",
         contains(ef.make_closed_interval(end_minus(num(1)), ef.make_plus(start, num(2))), nullptr),
         "[(start + 2), (start + 2)] contains h"},
        {"the same, open at the lower bound",
         contains(ef.make_left_open_interval(end_minus(num(1)), ef.make_plus(start, num(2))), nullptr),
         "[(start + 2), (start + 2)] contains h"},
        // No length from 2 to 5 gives these windows a point: they ask
        // nothing, open or closed, and go.
        {"opening after the longest end", contains(ef.make_closed_interval(ef.make_plus(start, num(6)), end), nullptr),
         ""},
        {"opening at the longest end and closing before it",
         contains(ef.make_closed_interval(ef.make_plus(start, num(5)), end_minus(half)), nullptr), ""},
        {"opening at the longest end, open there",
         contains(ef.make_left_open_interval(ef.make_plus(start, num(5)), end), nullptr), ""},
        {"opening at the longest end, open at the end",
         contains(ef.make_right_open_interval(ef.make_plus(start, num(5)), end), nullptr), ""},
        {"opening from the end after its upper bound at every length",
         contains(ef.make_closed_interval(end_minus(half), ef.make_plus(start, num(1))), nullptr), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto uncertain = action("uncertain", {in(num(2), num(5)), c.condition});
        SequentialCompiler compiler(problem({uncertain}));
        EXPECT_EQ(printed_sorted(compiler.get_result()->actions().at("uncertain")->expressions()),
                  c.expected.empty() ? Strings{"(duration := 5)"} : sorted({"(duration := 5)", c.expected}));
    }
    // In an action of certain duration, the window is where it was.
    auto certain = action("certain", {fixed(3), cases.front().condition});
    SequentialCompiler compiler(problem({certain}));
    EXPECT_EQ(printed_sorted(compiler.get_result()->actions().at("certain")->expressions()),
              sorted({"(duration := 3)", "[all] contains h"}));
}

// The same windows as the planners and the validator read them: a window
// that holds no point at any length the step may take asks nothing, also
// where its bounds are measured from both anchors; one that holds a point
// at some lengths only asks where every such length's window holds it.
TEST(UncertainContainmentWindows, EveryPlannerAndTheValidatorAskOnlyWhatSomeLengthHolds) {
    auto text = [](const std::string& range, const std::string& window) {
        const std::string length = range.find("duration") == 0 ? range : "duration :in [" + range + "]";
        return "fluent boolean h;\nfluent boolean d;\n"
               "action k() { " + length + "; " + window + " contains h; [end] d := true; };\n"
               "action seth() { duration := 1; [end] h := true; };\n"
               "[start] h := false;\n[start] d := false;\ngoal [end] d;\n";
    };
    auto valid = [](const std::string& problem_text, const std::string& plan_text) {
        Environment env;
        std::istringstream in(problem_text);
        auto problem = AnmlParser(env).parse(in);
        std::istringstream plan(plan_text);
        return TTValidator(env, problem).check_validity(TTPParser(env, problem).parse(plan));
    };
    struct Row {
        const char* range;
        const char* window;
    };
    // No length gives these windows a point: `0: k()` serves, in every
    // planner (the forward planner among them: nothing is left to refuse),
    // as at a fixed or a flexible length.
    for (const Row& row : std::vector<Row>{{"duration := 2", "[start + 3, end]"},
                                           {"duration >= 1/2 and duration <= 2", "[start + 3, end]"},
                                           {"1/2, 2", "[start + 3, end]"},
                                           {"1/2, 2", "[start + 5/2, end - 1/2]"},
                                           {"1/2, 2", "(start + 3, end]"},
                                           {"1/2, 3", "[start + 3, end)"},
                                           {"5, 6", "[end - 1, start + 3]"}}) {
        const std::string problem_text = text(row.range, row.window);
        SCOPED_TRACE(problem_text);
        EXPECT_TRUE(valid(problem_text, problem_text.find(":in") == std::string::npos ? "0: k() [2]\n" : "0: k()\n"));
        for (const char* planner : {"ftp", "ftp-sw", "tsimple", "iw", "smt"}) {
            EXPECT_EQ(velko::testing::planner_outcome(planner, problem_text, 6L), "plan") << planner;
        }
    }
    // These hold a point from some length on, or up to some length: h must
    // hold where they all hold it, at 3, which only seth makes true.
    for (const Row& row : std::vector<Row>{{"1, 5", "[start + 3, end]"},
                                           {"3, 5", "[end - 1, start + 3]"},
                                           {"3, 5", "(end - 1, start + 3]"}}) {
        const std::string problem_text = text(row.range, row.window);
        SCOPED_TRACE(problem_text);
        EXPECT_FALSE(valid(problem_text, "0: k()\n"));
        EXPECT_TRUE(valid(problem_text, "0: seth() [1]\n0: k()\n"));
        for (const char* planner : {"tsimple", "iw", "smt"}) {
            EXPECT_EQ(velko::testing::planner_outcome(planner, problem_text, 10L), "plan") << planner;
        }
        std::string unsolvable = problem_text;
        unsolvable.replace(unsolvable.find("[end] h := true"), 15, "[end] d := d");
        for (const char* planner : {"tsimple", "iw", "smt"}) {
            EXPECT_EQ(velko::testing::planner_outcome(planner, unsolvable, 10L), "no plan") << planner;
        }
    }
}

// A time that reads the duration moves with an uncertain length as one from
// the end does, whether or not it names the end: every component reads it
// at every length the step may take. A condition asks every point some
// length asks; a containment asks where every length's window holds a
// point, and is refused by name where no one point lies in them all; an
// effect at such a time is refused by name.
TEST(UncertainLengthReadByTimes, EveryPlannerAndTheValidatorReadTheTimeAtEveryLength) {
    auto text = [](const std::string& range, const std::string& statement) {
        return "fluent boolean h := false;\nfluent boolean g := false;\n"
               "action a() { duration :in [" + range + "]; " + statement + "; [end] g := true; };\n"
               "action s() { duration := 1; [end] h := true; };\ngoal [end] g;\n";
    };
    auto valid = [](const std::string& problem_text, const std::string& plan_text) {
        Environment env;
        std::istringstream in(problem_text);
        auto problem = AnmlParser(env).parse(in);
        std::istringstream plan(plan_text);
        return TTValidator(env, problem).check_validity(TTPParser(env, problem).parse(plan));
    };
    const std::vector<std::string> planners{"ftp", "ftp-sw", "tsimple", "iw", "smt", "smt-optimal"};
    struct Row {
        const char* range;
        const char* statement;
        const char* longest_only;  // holds at the longest length, not at every one
        const char* every;         // holds at every length
        const char* refused_by;    // the planners' refusal, or "" where they plan
    };
    const char* containment_in_action = "Found a containment inside an action";
    const char* length_in_action = "containment conditions with a length";
    for (const Row& row : std::vector<Row>{
             // h over [1/2, 2] from the start: at length 1, 1/2 after 0 is
             // too early.
             {"1, 4", "[start + duration/2] h", "0: s() [1]\n1/2: a()\n", "0: s() [1]\n1: a()\n", ""},
             {"1, 4", "[start + duration - duration/2] h", "0: s() [1]\n1/2: a()\n", "0: s() [1]\n1: a()\n", ""},
             {"1, 4", "[start + duration/2, end] h", "0: s() [1]\n1/2: a()\n", "0: s() [1]\n1: a()\n", ""},
             // (L/2, 3L/4]: over (1/2, 3], open at its lower edge.
             {"1, 4", "(start + duration/2, end - duration/4] h", "0: s() [1]\n1/4: a()\n",
              "0: s() [1]\n1/2: a()\n", ""},
             // Windows [1/2, 1] and [1, 2] share 1.
             {"1, 2", "[start + duration/2, end] contains h", "0: s() [1]\n0: a()\n", "0: s() [1]\n1/2: a()\n",
              containment_in_action},
             // Windows [L/2, L] share no point at lengths 1 to 4.
             {"1, 4", "[start + duration/2, end] contains h", "0: a()\n", "0: s() [1]\n1/4: a()\n",
              "holds no one point at every duration"},
             {"1, 4", "[all] contains [duration/2] h", "0: s() [1]\n0: a()\n", "0: s() [1]\n1: a()\n",
              length_in_action}}) {
        const std::string problem_text = text(row.range, row.statement);
        SCOPED_TRACE(problem_text);
        EXPECT_FALSE(valid(problem_text, row.longest_only));
        EXPECT_TRUE(valid(problem_text, row.every));
        std::string unsolvable = problem_text;
        unsolvable.replace(unsolvable.find("[end] h := true"), 15, "[end] g := g");
        for (const std::string& planner : planners) {
            const std::string answer = velko::testing::planner_outcome(planner, problem_text, 12L);
            const std::string none = velko::testing::planner_outcome(planner, unsolvable, 12L);
            if (std::string(row.refused_by).empty() ||
                (row.refused_by == containment_in_action && planner.rfind("ftp", 0) != 0)) {
                EXPECT_EQ(answer, "plan") << planner;
                EXPECT_EQ(none, "no plan") << planner;
            } else if (row.refused_by == containment_in_action || row.refused_by == length_in_action) {
                // Refused, as a containment inside an action or one with a
                // length is, by each planner's own text.
                EXPECT_NE(answer.find("Error"), std::string::npos) << planner << ": " << answer;
            } else {
                EXPECT_NE(answer.find(row.refused_by), std::string::npos) << planner << ": " << answer;
                EXPECT_NE(answer.find("in action a: the time (start + (duration * 1/2))"), std::string::npos) << answer;
            }
        }
    }
    // Windows the planners refuse (from the end at both bounds, open at a
    // bound no one point of every window reaches) the validator judges at
    // every length as well.
    for (const auto& [range, window, refusal] : std::vector<std::array<const char*, 3>>{
             {"1, 4", "[end - 1, end]", "opens and closes at times measured from"},
             {"2, 4", "(start + 3, end]", "open at its lower bound"},
             {"3, 5", "[end - 1, start + 3)", "open at its upper bound"}}) {
        const std::string moving = text(range, std::string(window) + " contains h");
        SCOPED_TRACE(moving);
        EXPECT_FALSE(valid(moving, "0: a()\n"));
        EXPECT_TRUE(valid(moving, "0: s() [1]\n1: a()\n"));
        EXPECT_NE(velko::testing::planner_outcome("tsimple", moving, 12L).find(refusal), std::string::npos);
    }
    // An effect there would happen at an instant no length fixes: refused
    // by name, by the validator as by every planner.
    const std::string effect = text("1, 4", "[start + duration/2] h := true");
    const std::string refusal =
        "InternalError: Found an effect at a time that moves with an uncertain duration other than as its end does, "
        "which is not supported: in action a: the time (start + (duration * 1/2)) of [(start + (duration * 1/2))] "
        "(h := true)";
    EXPECT_EQ(error_text([&] { valid(effect, "0: a()\n"); }), refusal);
    for (const std::string& planner : planners) {
        EXPECT_EQ(velko::testing::planner_outcome(planner, effect, 12L), refusal) << planner;
    }
    // A flexible length, or one read in a state, is one length a step
    // takes, at which the validator and the SMT planner read such a time;
    // the planners that place each time of a step at an offset from its
    // start or its end refuse it by name.
    struct Free {
        const char* length;
        const char* invalid;
        const char* valid;
    };
    for (const Free& row : std::vector<Free>{
             {"duration >= 1 and duration <= 4", "0: s() [1]\n1/2: a() [1]\n", "0: s() [1]\n1/2: a() [4]\n"},
             {"duration := len", "0: s() [1]\n1/2: a() [0]\n", "0: s() [1]\n0: setl() [1]\n3/2: a() [4]\n"}}) {
        const std::string problem_text =
            std::string("fluent integer[0, 10] len := 0;\nfluent boolean h := false;\nfluent boolean g := false;\n") +
            "action a() { " + row.length + "; [start + duration/2] h; [end] g := true; };\n"
            "action s() { duration := 1; [end] h := true; };\n"
            "action setl() { duration := 1; [end] len := 4; };\ngoal [end] g;\n";
        SCOPED_TRACE(problem_text);
        EXPECT_FALSE(valid(problem_text, row.invalid));
        EXPECT_TRUE(valid(problem_text, row.valid));
        for (const std::string& planner : planners) {
            const std::string answer = velko::testing::planner_outcome(planner, problem_text, 12L);
            if (planner.rfind("smt", 0) == 0) {
                EXPECT_EQ(answer, "plan") << planner;
                continue;
            }
            EXPECT_NE(answer.find(" does not support times that move with a duration of no one number other than as "
                                  "its end does: in action a: the time (start + (duration * 1/2)) of"),
                      std::string::npos)
                << planner << ": " << answer;
        }
    }
}

// The statements of the action `a` of a problem text, as read and printed.
std::vector<std::string> statements_of_a(const std::string& problem_text) {
    Environment env;
    std::istringstream in(problem_text);
    auto problem = AnmlParser(env).parse(in);
    return printed_sorted(problem->actions().at("a")->expressions());
}

// The validator's verdict on a plan text ("valid", "invalid"), or the error
// text of whatever refused the problem or the plan.
std::string verdict_on(const std::string& problem_text, const std::string& plan_text) {
    Environment env;
    bool valid = false;
    const std::string error = error_text([&] {
        std::istringstream in(problem_text);
        auto problem = AnmlParser(env).parse(in);
        std::istringstream plan(plan_text);
        valid = TTValidator(env, problem).check_validity(TTPParser(env, problem).parse(plan));
    });
    return error.empty() ? (valid ? "valid" : "invalid") : error;
}

// A time may be any sum or difference of the anchors and numbers, with
// products and quotients by numbers: once `end` is `start + duration` it is
// the time its usual form writes, wherever a component reads it. The
// action holds the same statements, the validator judges every plan alike
// and every planner answers alike, at a fixed, an uncertain and a flexible
// length; points, intervals open and closed, containments and effects.
TEST(OtherSumsOfTheAnchors, EveryComponentReadsThemAsTheirUsualForm) {
    auto text = [](const std::string& length, const std::string& statement) {
        return "type T;\ninstance T o;\n"
               "fluent boolean h := false;\nfluent boolean g := false;\nfluent boolean e := false;\n"
               "action a() { " + length + "; " + statement + "; [end] g := true; };\n"
               "action s() { duration := 1; [end] h := true; };\ngoal [end] g;\n";
    };
    const std::string uncertain = "duration :in [2, 4]";
    const std::string short_range = "duration :in [1, 2]";
    const std::string flexible = "duration >= 2 and duration <= 4";
    const std::string every = "ftp ftp-sw ftp-dp tsimple iw smt smt-optimal";
    struct Row {
        std::string length;
        const char* written;
        const char* usual;
        const char* invalid;  // a plan both forms reject ("" where both are refused)
        const char* valid;    // one both take
        std::string plans;    // the planners that plan; the others refuse it by name
    };
    for (const Row& row : std::vector<Row>{
             // h is true from 1 on, or from 3/2 where s starts at 1/2.
             {uncertain, "[end + end - start - duration - 1] h", "[end - 1] h", "1/2: s() [1]\n0: a()\n",
              "0: s() [1]\n1/2: a()\n", every},
             {uncertain, "[2*end - start - duration - 1/2] h", "[end - 1/2] h", "1: s() [1]\n0: a()\n",
              "0: s() [1]\n1/2: a()\n", every},
             {uncertain, "[start + 1/2, end + end - start - duration - 1] h", "[start + 1/2, end - 1] h",
              "1/2: s() [1]\n0: a()\n", "0: s() [1]\n1: a()\n", every},
             {uncertain, "(start, (end + start)/2 + duration/2 - 1/2) h", "(start, end - 1/2) h",
              "1/2: s() [1]\n0: a()\n", "0: s() [1]\n3/2: a()\n", every},
             // A containment in an action is no form the forward planner takes.
             {uncertain, "[start, end + end - start - duration] contains h", "[start, end] contains h", "0: a()\n",
              "0: s() [1]\n0: a()\n", "tsimple iw smt smt-optimal"},
             {uncertain, "[2*end - start - duration - 1] e := true", "[end - 1] e := true", "", "0: a()\n", every},
             // The midpoint: h over [1/2, 1] after the start.
             {short_range, "[(start + end)/2] h", "[start + duration/2] h", "0: s() [1]\n1/4: a()\n",
              "0: s() [1]\n1: a()\n", every},
             {short_range, "[start + (end - start)/2, end] h", "[start + duration/2, end] h",
              "0: s() [1]\n1/4: a()\n", "0: s() [1]\n1: a()\n", every},
             {short_range, "[(start + end)/2] e := true", "[start + duration/2] e := true", "", "", ""},
             {"duration := 3", "[end + end - start - duration - 2] h", "[end - 2] h", "1/2: s() [1]\n0: a() [3]\n",
              "0: s() [1]\n1/2: a() [3]\n", every},
             {"duration := 2", "[(start + end)/2, end] h", "[start + 1, end] h", "1/2: s() [1]\n0: a() [2]\n",
              "0: s() [1]\n1/2: a() [2]\n", every},
             {"duration := 2", "[start + (end - start)/2] e := true", "[start + 1] e := true", "", "0: a() [2]\n",
              every},
             {flexible, "[end + end - start - duration - 1] h", "[end - 1] h", "1/2: s() [1]\n0: a() [2]\n",
              "0: s() [1]\n1/2: a() [2]\n", every},
             // In the body of a forall, at any depth, as at the top.
             {uncertain, "forall(T x) { [end + end - start - duration - 1] h; }", "forall(T x) { [end - 1] h; }",
              "1/2: s() [1]\n0: a()\n", "0: s() [1]\n1/2: a()\n", every},
             {"duration := 3", "forall(T x) { forall(T y) { [end + end - start - duration - 2] h; }; }",
              "forall(T x) { forall(T y) { [end - 2] h; }; }", "1/2: s() [1]\n0: a() [3]\n",
              "0: s() [1]\n1/2: a() [3]\n", every},
             {"duration := 2", "forall(T x) { [(start + end)/2, end] h; }", "forall(T x) { [start + 1, end] h; }",
              "1/2: s() [1]\n0: a() [2]\n", "0: s() [1]\n1/2: a() [2]\n", every},
             // Moving at another rate with a length of no one number: only
             // the SMT planner reads it at each step's length.
             {flexible, "[(start + end)/2] h", "[start + duration/2] h", "1/2: s() [1]\n0: a() [2]\n",
              "0: s() [1]\n1/2: a() [2]\n", "smt smt-optimal"}}) {
        const std::string written = text(row.length, row.written);
        const std::string usual = text(row.length, row.usual);
        SCOPED_TRACE(written);
        EXPECT_EQ(statements_of_a(written), statements_of_a(usual));
        if (*row.invalid != '\0') {
            EXPECT_EQ(verdict_on(written, row.invalid), "invalid");
            EXPECT_EQ(verdict_on(usual, row.invalid), "invalid");
        }
        if (*row.valid != '\0') {
            EXPECT_EQ(verdict_on(written, row.valid), "valid");
            EXPECT_EQ(verdict_on(usual, row.valid), "valid");
        } else {
            EXPECT_EQ(verdict_on(written, "0: a()\n"), verdict_on(usual, "0: a()\n"));
        }
        for (const char* planner : {"ftp", "ftp-sw", "ftp-dp", "tsimple", "iw", "smt", "smt-optimal"}) {
            const std::string answer = velko::testing::planner_outcome(planner, written, 8L);
            EXPECT_EQ(answer, velko::testing::planner_outcome(planner, usual, 8L)) << planner;
            if ((" " + row.plans + " ").find(" " + std::string(planner) + " ") != std::string::npos) {
                EXPECT_EQ(answer, "plan") << planner;
            } else {
                EXPECT_NE(answer.find("in action a"), std::string::npos) << planner << ": " << answer;
            }
        }
    }
}

// In an action a time that names no anchor lies that far from the action's
// start, in every component: `[1] h` is `[start + 1] h`, as a simulated
// effect timed `1` is. The validator once read it as a time of the plan, and
// the SMT planner with it, where the other planners read it from the start.
TEST(NumberTimesInAnAction, EveryComponentReadsThemFromTheStart) {
    auto text = [](const std::string& length, const std::string& statement) {
        return "type T;\ninstance T o;\nconstant integer k := 1;\nfluent integer[0, 5] one := 1;\n"
               "fluent boolean h := false;\nfluent boolean g := false;\nfluent boolean e := false;\n"
               "action a() { " + length + "; " + statement + "; [end] g := true; };\n"
               "action s() { duration := 1; [end] h := true; };\ngoal [end] g;\n";
    };
    const std::string fixed = "duration := 2";
    const std::string uncertain = "duration :in [2, 4]";
    const std::string flexible = "duration >= 2 and duration <= 4";
    const std::string every = "ftp ftp-sw ftp-dp tsimple iw smt smt-optimal";
    struct Row {
        std::string length;
        const char* written;
        const char* usual;
        const char* invalid;  // a plan both forms reject
        const char* valid;    // one both take; read as times of the plan it would fail
        std::string plans;    // the planners that plan; the others refuse it by name
    };
    // With s at 1/2, h is true from 3/2 on.
    for (const Row& row : std::vector<Row>{
             {fixed, "[1] h", "[start + 1] h", "1/2: s() [1]\n0: a() [2]\n", "1/2: s() [1]\n1: a() [2]\n", every},
             {fixed, "[1, 2] h", "[start + 1, start + 2] h", "1/2: s() [1]\n0: a() [2]\n",
              "1/2: s() [1]\n1: a() [2]\n", every},
             {fixed, "(1/2, 2] h", "(start + 1/2, start + 2] h", "1/2: s() [1]\n1/2: a() [2]\n",
              "1/2: s() [1]\n1: a() [2]\n", every},
             {fixed, "[1/2, end) h", "[start + 1/2, end) h", "1/2: s() [1]\n1/2: a() [2]\n",
              "1/2: s() [1]\n3/2: a() [2]\n", every},
             {uncertain, "[1] h", "[start + 1] h", "1/2: s() [1]\n0: a()\n", "1/2: s() [1]\n1: a()\n", every},
             {uncertain, "[1, 2) h", "[start + 1, start + 2) h", "1/2: s() [1]\n0: a()\n", "1/2: s() [1]\n1: a()\n",
              every},
             {flexible, "[1] h", "[start + 1] h", "1/2: s() [1]\n0: a() [2]\n", "1/2: s() [1]\n1: a() [3]\n", every},
             // A containment in an action is no form the forward planner takes.
             {fixed, "[1, 2] contains h", "[start + 1, start + 2] contains h", "3: s() [1]\n0: a() [2]\n",
              "1/2: s() [1]\n1: a() [2]\n", "tsimple iw smt smt-optimal"},
             {uncertain, "[1, 2] contains h", "[start + 1, start + 2] contains h", "3: s() [1]\n0: a()\n",
              "1/2: s() [1]\n1: a()\n", "tsimple iw smt smt-optimal"},
             // An effect from the start, asked after it.
             {fixed, "[1] e := true; [3/2] e", "[start + 1] e := true; [start + 3/2] e", "",
              "2: a() [2]\n", every},
             {uncertain, "[1] e := true; [3/2] e", "[start + 1] e := true; [start + 3/2] e", "", "2: a()\n", every},
             {flexible, "[1/2] e := true; [1, end] e", "[start + 1/2] e := true; [start + 1, end] e", "",
              "2: a() [3]\n", every},
             // A timed forall whose body repeats its time.
             {fixed, "[1] forall(T x) { [1] h; }", "[start + 1] forall(T x) { [start + 1] h; }",
              "1/2: s() [1]\n0: a() [2]\n", "1/2: s() [1]\n1: a() [2]\n", every},
             // The body of a forall that is not timed, at any depth.
             {fixed, "forall(T x) { [1] h; }", "forall(T x) { [start + 1] h; }", "1/2: s() [1]\n0: a() [2]\n",
              "1/2: s() [1]\n1: a() [2]\n", every},
             {uncertain, "forall(T x) { forall(T y) { [1, 2) h; }; }",
              "forall(T x) { forall(T y) { [start + 1, start + 2) h; }; }",
              "1/2: s() [1]\n0: a()\n", "1/2: s() [1]\n1: a()\n", every},
             // Anchors that cancel beside a constant or a static value (k
             // and one are 1) leave a time without an anchor, as `[k]` is.
             {fixed, "[(start + k) - start] h", "[k] h", "1/2: s() [1]\n0: a() [2]\n",
              "1/2: s() [1]\n1: a() [2]\n", every},
             {fixed, "[(end + k) - end] h", "[k] h", "1/2: s() [1]\n0: a() [2]\n", "1/2: s() [1]\n1: a() [2]\n",
              every},
             {fixed, "[start - start + k] h", "[k] h", "1/2: s() [1]\n0: a() [2]\n", "1/2: s() [1]\n1: a() [2]\n",
              every},
             {fixed, "[k * ((2 + start) - (1 + start))] h", "[k] h", "1/2: s() [1]\n0: a() [2]\n",
              "1/2: s() [1]\n1: a() [2]\n", every},
             {fixed, "[(start + one) - start] h", "[one] h", "1/2: s() [1]\n0: a() [2]\n",
              "1/2: s() [1]\n1: a() [2]\n", every},
             {fixed, "[(start + k) - start, end] h", "[k, end] h", "1/2: s() [1]\n0: a() [2]\n",
              "1/2: s() [1]\n1: a() [2]\n", every},
             {fixed, "((end + k) - end, 2] h", "(k, 2] h", "1/2: s() [1]\n0: a() [2]\n",
              "1/2: s() [1]\n1: a() [2]\n", every},
             {uncertain, "[(start + k) - start] h", "[k] h", "1/2: s() [1]\n0: a()\n", "1/2: s() [1]\n1: a()\n",
              every},
             {flexible, "[start - start + one, end] h", "[one, end] h", "1/2: s() [1]\n0: a() [2]\n",
              "1/2: s() [1]\n1: a() [3]\n", every},
             {fixed, "[(start + k) - start, 2] contains h", "[k, 2] contains h", "3: s() [1]\n0: a() [2]\n",
              "1/2: s() [1]\n1: a() [2]\n", "tsimple iw smt smt-optimal"},
             {fixed, "[(end + k) - end] e := true; [3/2] e", "[k] e := true; [3/2] e", "", "2: a() [2]\n", every},
             {fixed, "forall(T x) { [(start + k) - start] h; }", "forall(T x) { [k] h; }",
              "1/2: s() [1]\n0: a() [2]\n", "1/2: s() [1]\n1: a() [2]\n", every}}) {
        const std::string written = text(row.length, row.written);
        const std::string usual = text(row.length, row.usual);
        SCOPED_TRACE(written);
        EXPECT_EQ(statements_of_a(written), statements_of_a(usual));
        if (*row.invalid != '\0') {
            EXPECT_EQ(verdict_on(written, row.invalid), "invalid");
            EXPECT_EQ(verdict_on(usual, row.invalid), "invalid");
        }
        EXPECT_EQ(verdict_on(written, row.valid), "valid");
        EXPECT_EQ(verdict_on(usual, row.valid), "valid");
        for (const char* planner : {"ftp", "ftp-sw", "ftp-dp", "tsimple", "iw", "smt", "smt-optimal"}) {
            const std::string answer = velko::testing::planner_outcome(planner, written, 8L);
            EXPECT_EQ(answer, velko::testing::planner_outcome(planner, usual, 8L)) << planner;
            if ((" " + row.plans + " ").find(" " + std::string(planner) + " ") != std::string::npos) {
                EXPECT_EQ(answer, "plan") << planner;
            } else {
                EXPECT_NE(answer.find("in action a"), std::string::npos) << planner << ": " << answer;
            }
        }
    }
}

// Lengths are numbers: a range whose ends are one number written as two
// kinds of it (an integer and a decimal, a quotient, a constant) holds one
// length, as `[2, 2]` does, in every component. The planners once took such
// a range for an uncertain one of width 0, whose end window opens and closes
// at one instant: the forward and SMT planners found no plan. Flexible
// bounds that meet at such a number hold that length, or none where one of
// them is open.
TEST(OneLengthRanges, EveryComponentReadsTheEndsAsNumbers) {
    auto text = [](const std::string& length, const std::string& statement) {
        return "constant integer k := 2;\n"
               "fluent boolean g := false;\nfluent boolean p := false;\nfluent boolean h := false;\n"
               "action make_g() { " + length + "; " + statement + "[end] g := true; };\n"
               "action make_p() { duration := 1/4; [start] g; [end] p := true; };\n"
               "action make_h() { duration := 1/2; [end] h := true; };\ngoal [end] p;\n";
    };
    const std::string one = "duration :in [2, 2]";
    struct Row {
        const char* length;
        const char* statement;
    };
    for (const Row& row : std::vector<Row>{{"duration :in [2, 2.0]", ""},
                                           {"duration :in [2.0, 2]", ""},
                                           {"duration :in [2, 4/2]", ""},
                                           {"duration :in [k, 2.0]", ""},
                                           {"duration :in [2.0, k]", ""},
                                           {"duration >= 2 and duration <= 2.0", ""},
                                           {"duration :in [2, 2.0]", "[end - 1/2] h; "},
                                           {"duration :in [k, 2.0]", "[start + 1, end] h; "}}) {
        const std::string written = text(row.length, row.statement);
        const std::string usual = text(one, row.statement);
        SCOPED_TRACE(written);
        // h holds from 2 on where make_h starts at 3/2: too late for
        // make_g's statements; g holds from 2 on for make_p.
        for (const auto& [plan, verdict] : std::vector<std::pair<const char*, const char*>>{
                 {"0: make_h() [1/2]\n0: make_g() [2]\n5/2: make_p() [1/4]\n", "valid"},
                 {"0: make_h() [1/2]\n0: make_g() [2]\n3/2: make_p() [1/4]\n", "invalid"},
                 {"0: make_h() [1/2]\n0: make_g() [3]\n7/2: make_p() [1/4]\n", "invalid"}}) {
            EXPECT_EQ(verdict_on(written, plan), verdict) << plan;
            EXPECT_EQ(verdict_on(usual, plan), verdict) << plan;
        }
        if (*row.statement != '\0') {
            EXPECT_EQ(verdict_on(written, "3/2: make_h() [1/2]\n0: make_g() [2]\n5/2: make_p() [1/4]\n"), "invalid");
        }
        for (const char* planner : {"ftp", "ftp-sw", "ftp-dp", "ftp-swdp", "tsimple", "iw", "smt", "smt-optimal"}) {
            std::string printed;
            EXPECT_EQ(velko::testing::planner_outcome(planner, written, 8L, &printed), "plan") << planner;
            EXPECT_NE(printed.find(": make_g() [2]\n"), std::string::npos) << planner << ": " << printed;
            EXPECT_EQ(velko::testing::planner_outcome(planner, usual, 8L), "plan") << planner;
        }
    }
    for (const auto& [length, refusal] : std::vector<std::array<const char*, 2>>{
             {"duration > 2 and duration <= 2.0", "the duration (2, 2] holds no length"},
             {"duration >= 2.0 and duration < 2", "the duration [2, 2) holds no length"},
             {"duration > k and duration <= 2.0", "the duration (2, 2] holds no length"}}) {
        const std::string refused = text(length, "");
        SCOPED_TRACE(refused);
        const std::string expected = std::string("in action make_g: ") + refusal;
        EXPECT_NE(verdict_on(refused, "0: make_g() [2]\n").find(expected), std::string::npos);
        for (const char* planner : {"ftp", "tsimple", "smt"}) {
            const std::string answer = velko::testing::planner_outcome(planner, refused, 8L);
            EXPECT_NE(answer.find(expected), std::string::npos) << planner << ": " << answer;
        }
    }
}

// A range whose ends read constants or static fluents through the action's
// parameters names one number only at each step: a step whose ends read one
// number is of that length, beside steps of the same action whose range
// holds several. Compiled as uncertain, such a step raised the window flag
// of its end effects at its earliest end and lowered it at its end, one
// instant: the forward planner refused it as an action with contradicting
// effects, and the SMT planner found no plan. Static fluents name one number
// at each step as constants do: where every step holds one length, a is of
// fixed length for every planner; beside steps whose least length a static
// fluent gives, every planner refuses it as before, and the validator reads
// each step. Ends that read a fluent an action writes are refused by every
// planner, as before.
TEST(OneLengthRanges, AStepWhoseEndsReadOneNumberIsOfThatLength) {
    auto text = [](const std::string& bounds, bool beside, const std::string& statement) {
        return "type T;\ninstance T o1" + std::string(beside ? ", o2" : "") + ";\n" + bounds +
               " integer lo(T t);\n" + bounds +
               " integer hi(T t);\n"
               "fluent boolean g := false;\nfluent boolean h := true;\nfluent boolean e := false;\n"
               "action a(T o) { duration :in [lo(o), hi(o)]; " + statement + "[end] g := true; };\n"
               "lo(o1) := 2; hi(o1) := 2;\n" + (beside ? "lo(o2) := 1; hi(o2) := 3;\n" : "") + "goal [end] g;\n";
    };
    // The statements of the compiled actions, by name.
    auto compiled = [](const std::string& problem_text) {
        Environment env;
        std::istringstream in(problem_text);
        TemporalUncertaintyCompiler compiler(AnmlParser(env).parse(in));
        std::map<std::string, std::vector<std::string>> actions;
        for (const auto& [name, action] : compiler.get_result()->actions()) {
            actions[name] = printed_sorted(action->expressions());
        }
        return actions;
    };
    const std::vector<std::string> one_length{"(duration := hi(o))", "[end] (g := true)"};
    const std::string refused = " does not support uncertain durations read in a state: in action a duration";
    for (const char* statement : {"", "[end - 1] e := true; ", "[end] h; ", "[start, end] h; "}) {
        for (const char* bounds : {"constant", "fluent"}) {
            for (const bool beside : {false, true}) {
                const std::string problem_text = text(bounds, beside, statement);
                SCOPED_TRACE(problem_text);
                const auto actions = compiled(problem_text);
                // Alone, every step of a holds one length: a is of fixed
                // length, without copies. Beside o2, the steps of one length
                // get a replacement of their own.
                EXPECT_EQ(actions.count("a_one_length"), beside ? 1u : 0u);
                if (beside && actions.count("a_one_length") != 0) {
                    const auto& own = actions.at("a_one_length");
                    EXPECT_NE(std::find(own.begin(), own.end(), "[start] (lo(o) == hi(o))"), own.end());
                    EXPECT_NE(std::find(own.begin(), own.end(), "[end] (g_sigma := true)"), own.end());
                    const auto& uncertain = actions.at("a");
                    EXPECT_NE(std::find(uncertain.begin(), uncertain.end(), "[start] (not (lo(o) == hi(o)))"),
                              uncertain.end());
                    EXPECT_NE(std::find(uncertain.begin(), uncertain.end(), "[(start + lo(o))] (g_window := true)"),
                              uncertain.end());
                }
                if (!beside) {
                    for (const std::string& s : actions.at("a")) {
                        EXPECT_EQ(s.find("_sigma"), std::string::npos) << s;
                        EXPECT_EQ(s.find("_window"), std::string::npos) << s;
                    }
                    for (const std::string& s : one_length) {
                        EXPECT_NE(std::find(actions.at("a").begin(), actions.at("a").end(), s), actions.at("a").end())
                            << s;
                    }
                }
                EXPECT_EQ(verdict_on(problem_text, "0: a(o1) [2]\n"), "valid");
                EXPECT_EQ(verdict_on(problem_text, "0: a(o1)\n"), "valid");
                EXPECT_EQ(verdict_on(problem_text, "0: a(o1) [3]\n"), "invalid");
                if (beside) {
                    EXPECT_EQ(verdict_on(problem_text, "0: a(o2)\n"), "valid");
                    EXPECT_EQ(verdict_on(problem_text, "0: a(o2)\n4: a(o1) [2]\n"), "valid");
                }
                const bool constants = std::string(bounds) == "constant";
                // Unpruned, the forward planner keeps the uncertain step of
                // o1, which asks false: it never happens, and is not refused.
                for (const char* planner :
                     {"ftp", "ftp-sw", "ftp-dp", "ftp-unpruned", "tsimple", "iw", "smt", "smt-optimal"}) {
                    std::string printed;
                    const std::string answer = velko::testing::planner_outcome(planner, problem_text, 8L, &printed);
                    // Beside the steps of o2, whose least length a static
                    // fluent gives, a reads lengths in a state.
                    if (!constants && beside) {
                        EXPECT_NE(answer.find(refused), std::string::npos) << planner << ": " << answer;
                        continue;
                    }
                    EXPECT_EQ(answer, "plan") << planner;
                    // A step of o1 lasts 2, as its range holds.
                    const std::size_t at = printed.find("a(o1)");
                    if (!beside || at != std::string::npos) {
                        EXPECT_EQ(printed.substr(at, 10), "a(o1) [2]\n") << planner << ": " << printed;
                    }
                }
            }
        }
    }
    // Ends that read a value an action changes are read in a state:
    // compiled and refused as before.
    const std::string changed =
        text("fluent", true, "") + "action lower(T o) { duration := 1; [end] lo(o) := 2; };\n";
    EXPECT_EQ(compiled(changed).count("a_one_length"), 0u);
    for (const char* planner : {"ftp", "tsimple", "iw", "smt"}) {
        const std::string answer = velko::testing::planner_outcome(planner, changed, 8L);
        EXPECT_NE(answer.find(refused), std::string::npos) << planner << ": " << answer;
    }
}

// Two parameters may name one object: at a step of `b(T x, T y)` whose x
// and y are one object, `f(x)` and `f(y)` are one fluent, written and read
// as an action of that one reference writes and reads it. The compiler once
// drew the windows of an uncertain end for each reference as written, which
// at such a step overlap: every planner found no plan for `b(o1, o1)`
// though the validator accepted it. Each form is answered alike with two
// references and with one (its twin, where it has one): every planner plans
// a step the validator accepts, or refuses by name (tsimple and IW, which
// keep one value per fluent in a step), and where the validator rejects the
// step (two writes at one instant at some length, windows of two values
// that overlap) no planner plans it.
TEST(CoincidingReferences, AStepWhoseArgumentsNameOneObjectIsCompiledAsOneReference) {
    auto text = [](bool two_objects, const std::string& action, const std::string& goal) {
        std::string problem = "type T;\ninstance T o1" + std::string(two_objects ? ", o2" : "") +
                              ";\nfluent boolean f(T t);\nfluent boolean h(T a, T b);\n" + action + "\n";
        for (const char* o : {"o1", "o2"}) {
            if (!two_objects && std::string(o) == "o2") break;
            problem += "[start] f(" + std::string(o) + ") := false;\n[start] h(" + o + ", " + o + ") := false;\n";
        }
        if (two_objects) problem += "[start] h(o1, o2) := false;\n[start] h(o2, o1) := false;\n";
        return problem + "goal [end] " + goal + ";\n";
    };
    // The two references in the result: the steps whose x and y are one
    // object have a replacement of their own, compiled from `f(x)` twice,
    // whose end windows of f(x) open at the earliest instant of the first
    // write and close at the last.
    {
        Environment env;
        std::istringstream in(text(false,
                                   "action b(T x, T y) { duration :in [1, 2]; [end] f(x) := true; "
                                   "[end - 1] f(y) := true; };",
                                   "f(o1)"));
        TemporalUncertaintyCompiler compiler(AnmlParser(env).parse(in));
        const auto& actions = compiler.get_result()->actions();
        ASSERT_EQ(actions.size(), 2u);
        const auto others = printed_sorted(actions.at("b")->expressions());
        const auto one = printed_sorted(actions.at("b_coinciding")->expressions());
        EXPECT_NE(std::find(others.begin(), others.end(), "[start] (not (x == y))"), others.end());
        for (const char* s : {"[start] (x == y)", "[start] (f_window(x) := true)", "[end] (f_window(x) := false)",
                              "[(end - 1)] (f(x) := true)"}) {
            EXPECT_NE(std::find(one.begin(), one.end(), s), one.end()) << s;
        }
    }
    const std::string search_refusal =
        "InternalError: Search planner does not support an action that writes a fluent at two times other than "
        "its start and its end, and found no plan without its steps: in action b(o1";
    const char* plan = "plan";
    const char* none = "no plan";
    const char* refused = search_refusal.c_str();
    const std::string search_refusal_of_a_number =
        search_refusal.substr(0, search_refusal.size() - std::string("o1").size()) + "1): n(1)";
    const char* state_refusal =
        "InternalError: Found references of one fluent that may name one fluent reference by an argument read in "
        "a state, written or read from the end of an action of uncertain duration, which is not supported: in "
        "action b: f(x) and f(loc)";
    // Kept unpruned, the step that asks false (its writes meet at length 1)
    // reaches the relaxed actions of the heuristic, which refuse its two
    // writes of the fluent's copy at the earliest end.
    const char* ftp_refusal =
        "InternalError: Found two contradicting effects of the same action at the same time: in action b_";
    struct Row {
        bool two_objects;
        const char* action;
        const char* twin;  // the same with one reference, where it answers alike
        const char* goal;
        const char* step;  // as a client writes it, all arguments o1
        bool valid;
        const char* ftp;     // of every forward configuration
        const char* smt;     // of the SMT planner
        const char* search;  // of tsimple and IW
        // Of the forward planner that keeps the steps whose guard is false,
        // where it differs: it refuses the step's writes at one instant.
        const char* unpruned = nullptr;
    };
    const std::vector<Row> rows = {
        {false, "action b(T x, T y) { duration :in [1, 2]; [end] f(x) := true; [end - 1] f(y) := true; };",
         "action b(T x) { duration :in [1, 2]; [end] f(x) := true; [end - 1] f(x) := true; };", "f(o1)",
         "0: b(o1, o1)\n", true, plan, plan, refused},
        // Steps of two objects are compiled as before.
        {true, "action b(T x, T y) { duration :in [1, 2]; [end] f(x) := true; [end - 1] f(y) := true; };", nullptr,
         "f(o1) and f(o2)", "0: b(o1, o2)\n", true, plan, plan, plan},
        {false, "action b(T x, T y) { duration := 2; [end] f(x) := true; [end - 1] f(y) := true; };",
         "action b(T x) { duration := 2; [end] f(x) := true; [end - 1] f(x) := true; };", "f(o1)",
         "0: b(o1, o1) [2]\n", true, plan, plan, refused},
        {false,
         "action b(T x, T y) { duration >= 1 and duration <= 2; [end] f(x) := true; [end - 1] f(y) := true; };",
         "action b(T x) { duration >= 1 and duration <= 2; [end] f(x) := true; [end - 1] f(x) := true; };", "f(o1)",
         "0: b(o1, o1) [1]\n", true, plan, plan, refused},
        {false, "action b(T x, T y) { duration :in [1, 2]; [start] f(x) := true; [start + 1] f(y) := true; };",
         "action b(T x) { duration :in [1, 2]; [start] f(x) := true; [start + 1] f(x) := true; };", "f(o1)",
         "0: b(o1, o1)\n", true, plan, plan, refused},
        {false, "action b(T x, T y) { duration :in [1, 2]; [end] f(x) := true; [end - 1] f(y) := false; };",
         "action b(T x) { duration :in [1, 2]; [end] f(x) := true; [end - 1] f(x) := false; };", "f(o1)",
         "0: b(o1, o1)\n", true, plan, plan, refused},
        // A condition in place of one effect; a read after the own write.
        {false, "action b(T x, T y) { duration :in [1, 2]; [end] f(x) := true; [end - 1] not f(y); };",
         "action b(T x) { duration :in [1, 2]; [end] f(x) := true; [end - 1] not f(x); };", "f(o1)",
         "0: b(o1, o1)\n", true, plan, plan, plan},
        {false, "action b(T x, T y) { duration :in [1, 2]; [end - 1] f(x) := true; [end] f(y); };",
         "action b(T x) { duration :in [1, 2]; [end - 1] f(x) := true; [end] f(x); };", "f(o1)", "0: b(o1, o1)\n",
         true, plan, plan, plan},
        // At length 1 both writes fall at 1.
        {false, "action b(T x, T y) { duration :in [1, 2]; [end] f(x) := true; [start + 1] f(y) := false; };",
         "action b(T x) { duration :in [1, 2]; [end] f(x) := true; [start + 1] f(x) := false; };", "f(o1)",
         "0: b(o1, o1)\n", false, none, none, none, ftp_refusal},
        // Windows of two values that overlap.
        {false, "action b(T x, T y) { duration :in [1, 3]; [end] f(x) := true; [end - 1] f(y) := false; };",
         "action b(T x) { duration :in [1, 3]; [end] f(x) := true; [end - 1] f(x) := false; };", "f(o1)",
         "0: b(o1, o1)\n", false, none, none, refused},
        // An object for an argument; three parameters; two arguments.
        {false, "action b(T x) { duration :in [1, 2]; [end] f(x) := true; [end - 1] f(o1) := true; };",
         "action b(T x) { duration :in [1, 2]; [end] f(x) := true; [end - 1] f(x) := true; };", "f(o1)",
         "0: b(o1)\n", true, plan, plan, refused},
        {false,
         "action b(T x, T y, T z) { duration :in [2, 3]; [end] f(x) := true; [end - 1] f(y) := true; "
         "[end - 2] f(z) := true; };",
         "action b(T x) { duration :in [2, 3]; [end] f(x) := true; [end - 1] f(x) := true; "
         "[end - 2] f(x) := true; };",
         "f(o1)", "0: b(o1, o1, o1)\n", true, plan, plan, refused},
        {false, "action b(T x, T y) { duration :in [1, 2]; [end] h(x, y) := true; [end - 1] h(y, x) := true; };",
         "action b(T x) { duration :in [1, 2]; [end] h(x, x) := true; [end - 1] h(x, x) := true; };", "h(o1, o1)",
         "0: b(o1, o1)\n", true, plan, plan, refused},
        // A constant for an argument is read at its value: of a user type,
        // with parameters (given objects, or a parameter of the action),
        // a number. Every planner once found no plan for `0: b(o1)`.
        {false,
         "constant T c := o1;\n"
         "action b(T x) { duration :in [1, 2]; [end] f(x) := true; [end - 1] f(c) := true; };",
         "action b(T x) { duration :in [1, 2]; [end] f(x) := true; [end - 1] f(x) := true; };", "f(o1)",
         "0: b(o1)\n", true, plan, plan, refused},
        {false,
         "constant T d(T t);\nd(o1) := o1;\n"
         "action b(T x) { duration :in [1, 2]; [end] f(x) := true; [end - 1] f(d(o1)) := true; };",
         "action b(T x) { duration :in [1, 2]; [end] f(x) := true; [end - 1] f(x) := true; };", "f(o1)",
         "0: b(o1)\n", true, plan, plan, refused},
        {false,
         "constant T d(T t);\nd(o1) := o1;\n"
         "action b(T x) { duration :in [1, 2]; [end] f(x) := true; [end - 1] f(d(x)) := true; };",
         "action b(T x) { duration :in [1, 2]; [end] f(x) := true; [end - 1] f(x) := true; };", "f(o1)",
         "0: b(o1)\n", true, plan, plan, refused},
        {true,
         "constant T d(T t);\nd(o1) := o2;\nd(o2) := o1;\n"
         "action b(T x, T y) { duration :in [1, 2]; [end] f(x) := true; [end - 1] f(d(y)) := true; };",
         nullptr, "f(o1)", "0: b(o1, o2)\n", true, plan, plan, plan},
        {false,
         "constant T d(T t);\nd(o1) := o1;\n"
         "action b(T x) { duration :in [1, 3]; [end] f(x) := true; [end - 1] f(d(x)) := false; };",
         "action b(T x) { duration :in [1, 3]; [end] f(x) := true; [end - 1] f(x) := false; };", "f(o1)",
         "0: b(o1)\n", false, none, none, refused},
        // d(o2) has no value: no step reads it.
        {true,
         "constant T d(T t);\nd(o1) := o1;\n"
         "action b(T x) { duration :in [1, 2]; [end] f(x) := true; [end - 1] f(d(x)) := true; };",
         nullptr, "f(o2)", "0: b(o2)\n", false, none, none, refused},
        {false,
         "constant integer k := 1;\nfluent boolean n(integer [0, 2] i);\n"
         "[start] { n(0) := false; n(1) := false; n(2) := false; };\n"
         "action b(integer [0, 2] x) { duration :in [1, 2]; [end] n(x) := true; [end - 1] n(k) := true; };",
         nullptr, "n(1) and not n(0) and not n(2)", "0: b(1)\n", true, plan, plan,
         search_refusal_of_a_number.c_str()},
        // A fluent for an argument names a value only in a state: the
        // forward planner and tsimple read it through a parameter of their
        // own first; SMT refuses it by name.
        {false,
         "fluent T loc;\n[start] loc := o1;\n"
         "action b(T x) { duration :in [1, 2]; [end] f(x) := true; [end - 1] f(loc) := true; };",
         nullptr, "f(o1)", "0: b(o1)\n", true, plan, state_refusal, refused},
    };
    for (const Row& row : rows) {
        std::vector<std::pair<std::string, std::string>> forms{{row.action, row.step}};
        if (row.twin != nullptr) {
            // The twin's step names o1 once.
            forms.emplace_back(row.twin, "0: b(o1" + std::string(row.step).substr(std::string(row.step).find(')')));
        }
        for (const auto& [action, step] : forms) {
            const bool twin = row.twin != nullptr && action == row.twin;
            const std::string problem_text = text(row.two_objects, action, row.goal);
            SCOPED_TRACE(problem_text);
            EXPECT_EQ(verdict_on(problem_text, step), row.valid ? "valid" : "invalid") << step;
            for (const char* planner :
                 {"ftp", "ftp-hff", "ftp-hmax", "ftp-hlandmarks", "ftp-hsize", "ftp-blind", "ftp-sw", "ftp-dp",
                  "ftp-swdp", "ftp-unpruned", "smt", "tsimple", "tsimple-hff", "tsimple-hmax",
                  "tsimple-hlandmarks", "tsimple-blind", "iw"}) {
                const std::string name = planner;
                // The SMT planner's solver takes longest: it answers the
                // forms of two references.
                if (twin && name == "smt") continue;
                const char* expected = name == "ftp-unpruned" && row.unpruned != nullptr ? row.unpruned
                                       : name.rfind("ftp", 0) == 0                        ? row.ftp
                                       : name.rfind("smt", 0) == 0                        ? row.smt
                                                                                          : row.search;
                // A plan is one the validator accepts (planner_outcome checks it).
                const std::string answer = velko::testing::planner_outcome(planner, problem_text, 8L);
                EXPECT_EQ(answer.rfind(expected, 0), 0u) << planner << ": " << answer;
            }
        }
    }
    // Six parameters of one type, each writing f at its own time: a
    // replacement for each way some of them name one object would be too
    // many, and every component says so.
    const std::string many = text(false,
                                  "action b(T p1, T p2, T p3, T p4, T p5, T p6) { duration :in [1, 2]; "
                                  "[end] f(p1) := true; [end - 1/5] f(p2) := true; [end - 2/5] f(p3) := true; "
                                  "[end - 3/5] f(p4) := true; [end - 4/5] f(p5) := true; [end - 1] f(p6) := true; };",
                                  "f(o1)");
    const std::string too_many =
        "InternalError: Found references of one fluent that name one fluent reference at too many combinations of "
        "the arguments of an action of uncertain duration to compile each, which is not supported: in action b";
    EXPECT_EQ(verdict_on(many, "0: b(o1, o1, o1, o1, o1, o1)\n"), too_many);
    for (const char* planner : {"ftp", "smt", "tsimple", "iw"}) {
        EXPECT_EQ(velko::testing::planner_outcome(planner, many, 8L), too_many) << planner;
    }
}

// The problem of `problem_text` with its action `s` made again through the
// model factory with a simulated effect at `time` (its node made by
// `time`, as written: a caller may give any form) that sets m to n's
// value in the state it reads.
velko::testing::ProblemMaker with_simulated_copy(const std::string& problem_text,
                                                  const std::function<Node*(ExpressionFactory&)>& time) {
    return [problem_text, time](Environment& env) {
        ExpressionFactory& f = env.get_expression_factory();
        ModelFactory& mf = *env.get_model_factory();
        std::istringstream in(problem_text);
        auto read = AnmlParser(env).parse(in);
        Node* m = f.make_fluent_reference(read->fluents().at("m"), {});
        Node* n = f.make_fluent_reference(read->fluents().at("n"), {});
        auto copy = [n](const velko::SearchState* state, const std::unordered_map<Node*, unsigned long>& slots,
                        const std::vector<Node*>&) { return std::vector<Node*>{state->value(slots, n)}; };
        auto effect =
            std::make_shared<SimulatedEffectImpl>(f.make_point_interval(time(f)), std::vector<Node*>{m}, copy);
        std::vector<std::shared_ptr<ActionImpl>> actions;
        for (const auto& [name, action] : read->actions()) {
            if (name != "s") {
                actions.push_back(action);
                continue;
            }
            actions.push_back(mf.make_action(name, action->path(), action->is_process(), action->parameters(),
                                             action->statements(), {effect}));
        }
        std::vector<std::shared_ptr<FluentImpl>> fluents;
        for (const auto& [name, fluent] : read->fluents()) fluents.push_back(fluent);
        const std::vector<Node*> statements(read->statements().begin(), read->statements().end());
        return mf.make_problem_instance(actions, fluents, {}, {}, {}, statements, {}, {});
    };
}

// A simulated effect's time is a time of its action like any other: made
// exact where the action is made (`1` and `(start + 1) - start` are `start
// + 1`), so the validator, the planners and their analyses of which
// actions are useful read it alike. The validator once read a bare number
// as a time of the plan, where the planners read it from the start.
// A constant of a user type read through a parameter (`x.lo`) is read in a
// time or a length as the top-level constant over the type (`lo(x)`) is:
// every planner answers alike on both, the validator judges every plan
// alike and the exporters write both alike. Where an object gives the
// member no value, a step of lo(x) on it is left out, while x.lo is refused
// by name. Every component refused the member form as reading a constant
// without a value even where every object gave one.
TEST(MemberTimes, EveryComponentReadsAMemberThroughAParameterAsTheTopLevelForm) {
    // u1: lo 2, hi 3; u2: lo 1, hi 4. a(x) makes g(x); s makes h at its end.
    auto text = [](const std::string& length, const std::string& statement, const std::string& values) {
        return "type U with { constant integer lo; constant integer hi; };\ntype V;\n"
               "instance U u1, u2;\ninstance V v1, v2;\n" + values +
               "fluent boolean g(U u);\nfluent boolean h := false;\n"
               "action s() { duration := 1; [end] h := true; };\n"
               "action a(U x) { " + length + "; " + statement + "[end] g(x) := true; };\n"
               "[start] g(u1) := false;\n[start] g(u2) := false;\ngoal [end] g(u1);\n";
    };
    const std::string values = "u1.lo := 2; u1.hi := 3;\nu2.lo := 1; u2.hi := 4;\n";
    // The same problem with lo and hi declared at the top over U.
    using velko::testing::as_top_level;
    using velko::testing::top_level;
    auto read = [](Environment& env, const std::string& problem_text) {
        std::istringstream in(problem_text);
        return AnmlParser(env).parse(in);
    };
    // The problem as the ANML printer writes it, or the error.
    auto printed = [&](const std::string& problem_text) {
        Environment env;
        std::ostringstream out;
        const std::string error = error_text([&] { out << read(env, problem_text); });
        return error.empty() ? out.str() : error;
    };
    // The PDDL domain and problem the writer writes, or its refusal, with
    // the member's flat name written as the top-level constant's and a
    // member read (a refusal names it as written) as the top-level read.
    auto pddl = [&](const std::string& problem_text) {
        Environment env;
        std::ostringstream out;
        const std::string error = error_text([&] {
            PddlPrinter printer(read(env, problem_text), "d", "p");
            printer.print_domain(out);
            printer.print_problem(out);
        });
        return as_top_level(
            std::regex_replace(error.empty() ? out.str() : error, std::regex(R"(\b_U_(lo|hi)\b)"), "$1"));
    };
    auto smv = [&](const std::string& problem_text) {
        Environment env;
        std::ostringstream out;
        const std::string error =
            error_text([&] { ltl::LtlEncoder(env, read(env, problem_text)).print_smv_planning_model(out); });
        return error.empty() ? out.str() : error;
    };
    const std::string every = "ftp ftp-sw ftp-dp tsimple iw smt";
    struct Row {
        const char* length;
        const char* statement;
        const char* valid;    // a plan both forms take
        const char* invalid;  // one both reject
        std::string plans;    // the planners that plan; the others refuse both forms alike
    };
    for (const Row& row : std::vector<Row>{
             {"duration := x.lo", "", "0: a(u1) [2]\n", "0: a(u1) [3]\n", every},
             {"duration := x.lo + x.hi", "", "0: a(u1) [5]\n", "0: a(u1) [4]\n", every},
             {"duration :in [x.lo, x.hi]", "", "0: a(u1)\n", "0: a(u1) [4]\n", every},
             {"duration >= x.lo and duration <= x.hi", "", "0: a(u1) [5/2]\n", "0: a(u1) [4]\n", every},
             // h holds from 1 on where s starts at 0.
             {"duration := 3", "[start + x.lo] h; ", "0: s() [1]\n0: a(u1) [3]\n", "3/2: s() [1]\n0: a(u1) [3]\n",
              every},
             {"duration := 3", "[end - x.lo] h; ", "0: s() [1]\n1/2: a(u1) [3]\n", "1/2: s() [1]\n0: a(u1) [3]\n",
              every},
             {"duration := 3", "[start + x.lo, end] h; ", "0: s() [1]\n0: a(u1) [3]\n",
              "5/2: s() [1]\n0: a(u1) [3]\n", every},
             {"duration :in [x.lo, x.hi]", "[start + x.lo - 1, end] h; ", "0: s() [1]\n1/2: a(u1)\n",
              "3/2: s() [1]\n0: a(u1)\n", every},
             // A containment in an action is no form the forward planner
             // takes, one with a length none but the validator takes.
             {"duration := 3", "[start + x.lo, end] contains h; ", "0: s() [1]\n0: a(u1) [3]\n", "0: a(u1) [3]\n",
              "tsimple iw smt"},
             {"duration := 4", "[all] contains [x.lo] h; ", "0: s() [1]\n0: a(u1) [4]\n", "0: a(u1) [4]\n", ""},
             // In the body of a forall, at any depth.
             {"duration := 3", "forall(V v) { [start + x.lo] h; }; ", "0: s() [1]\n0: a(u1) [3]\n",
              "3/2: s() [1]\n0: a(u1) [3]\n", every},
             {"duration := x.hi", "forall(V v) { forall(V w) { [end - x.lo, end] h; }; }; ",
              "0: s() [1]\n1/2: a(u1) [3]\n", "3/2: s() [1]\n0: a(u1) [3]\n", every}}) {
        const std::string member = text(row.length, row.statement, values);
        const std::string top = top_level(member);
        SCOPED_TRACE(member);
        for (const std::string& problem_text : {member, top}) {
            EXPECT_EQ(verdict_on(problem_text, row.valid), "valid");
            EXPECT_EQ(verdict_on(problem_text, row.invalid), "invalid");
        }
        for (const char* planner : {"ftp", "ftp-sw", "ftp-dp", "tsimple", "iw", "smt"}) {
            std::string plan;
            std::string top_plan;
            const std::string answer = velko::testing::planner_outcome(planner, member, 12L, &plan);
            // A refusal names the time as written.
            EXPECT_EQ(as_top_level(answer), velko::testing::planner_outcome(planner, top, 12L, &top_plan))
                << planner;
            EXPECT_EQ(plan, top_plan) << planner;
            if ((" " + row.plans + " ").find(" " + std::string(planner) + " ") != std::string::npos) {
                EXPECT_EQ(answer, "plan") << planner;
            } else {
                EXPECT_EQ(answer.find("uninitialized"), std::string::npos) << planner << ": " << answer;
            }
        }
        // The printed problem reads back as itself and plans as written.
        const std::string text_printed = printed(member);
        EXPECT_EQ(printed(text_printed), text_printed);
        EXPECT_NE(text_printed.find("x.lo"), std::string::npos) << text_printed;
        EXPECT_EQ(velko::testing::planner_outcome("ftp", text_printed, 6L),
                  velko::testing::planner_outcome("ftp", member, 6L));
        // The writers write both forms alike (PDDL writes a length only as
        // one number, and no time reading a value a step gives: both are
        // refused by name).
        const std::string written = pddl(member);
        EXPECT_EQ(written, pddl(top));
        EXPECT_EQ(written.find("uninitialized"), std::string::npos) << written;
        EXPECT_EQ(smv(member), smv(top));
    }

    // Through an object named in the action the PDDL writer writes the
    // value, and its text reads back and plans.
    const std::string named = text("duration := u1.lo", "[start + u2.lo] h; ", values);
    const std::string written = pddl(named);
    ASSERT_NE(written.find("(define (domain d)"), std::string::npos) << written;
    const std::string answer = velko::testing::planner_outcome(
        "ftp",
        [&written](Environment& env) {
            std::istringstream in(written);
            return PddlParser(env).parse(in);
        },
        6L);
    EXPECT_EQ(answer, "plan");

    // u2 gives lo no value. Steps of lo(u2) are left out, and a plan holding
    // one is rejected; the object that gives one plans.
    const std::string no_lo_in_u2 = "u1.lo := 2; u1.hi := 3;\nu2.hi := 4;\n";
    const std::string missing = text("duration := x.lo", "", no_lo_in_u2);
    {
        const std::string problem_text = top_level(missing);
        SCOPED_TRACE(problem_text);
        EXPECT_EQ(verdict_on(problem_text, "0: a(u1) [2]\n"), "valid");
        EXPECT_EQ(verdict_on(problem_text, "0: a(u2) [1]\n0: a(u1) [2]\n"), "invalid");
        for (const char* planner : {"ftp", "tsimple", "iw", "smt"}) {
            std::string plan;
            EXPECT_EQ(velko::testing::planner_outcome(planner, problem_text, 6L, &plan), "plan") << planner;
            EXPECT_EQ(plan, "0: a(u1) [2]\n") << planner;
        }
        // The goal on u2 has no step to make it.
        std::string unreachable = problem_text;
        unreachable.replace(unreachable.find("goal [end] g(u1)"), 16, "goal [end] g(u2)");
        EXPECT_EQ(velko::testing::planner_outcome("ftp", unreachable, 6L), "no plan");
    }
    // The member x.lo is refused by name instead: by the reader, and by
    // every component given the problem made past the reader (read with
    // x.hi, which both objects give, and lo put in its place).
    const std::string refused = "InvalidParameterError: Found uninitialized constant in the model: lo";
    EXPECT_EQ(printed(missing), refused);
    const velko::testing::ProblemMaker made = [&](Environment& env) {
        ExpressionFactory& f = env.get_expression_factory();
        ModelFactory& mf = *env.get_model_factory();
        auto with_hi = read(env, text("duration := x.hi", "", no_lo_in_u2));
        const auto& members = with_hi->user_types().at("U")->constants();
        const ExpressionSubstituter hi_as_lo(env,
                                             {{f.make_constant_reference(members.at("hi"), {}),
                                               f.make_constant_reference(members.at("lo"), {})}},
                                             {}, true);
        std::vector<std::shared_ptr<ActionImpl>> actions;
        for (const auto& [name, action] : with_hi->actions()) {
            std::vector<Node*> statements;
            for (Node* statement : action->statements()) statements.push_back(hi_as_lo(statement));
            actions.push_back(mf.make_action(name, action->path(), action->is_process(), action->parameters(),
                                             statements, {}));
        }
        std::vector<std::shared_ptr<FluentImpl>> fluents;
        for (const auto& [name, fluent] : with_hi->fluents()) fluents.push_back(fluent);
        std::vector<std::shared_ptr<InstanceImpl>> instances;
        for (const auto& [name, instance] : with_hi->instances()) instances.push_back(instance);
        std::vector<std::shared_ptr<UserTypeImpl>> types;
        for (const auto& [name, type] : with_hi->user_types()) types.push_back(type);
        const std::vector<Node*> statements(with_hi->statements().begin(), with_hi->statements().end());
        return mf.make_problem_instance(actions, fluents, {}, instances, types, statements, {}, {});
    };
    {
        Environment env;
        std::ostringstream out;
        const std::string error = error_text([&] { out << made(env); });
        ASSERT_EQ(error, "");
        // Made as written: only its steps on u2 want the value.
        ASSERT_NE(out.str().find("(duration := x.lo);"), std::string::npos) << out.str();
        EXPECT_EQ(printed(out.str()), refused);
    }
    for (const char* planner : {"ftp", "ftp-sw", "ftp-dp", "tsimple", "iw", "smt"}) {
        EXPECT_EQ(velko::testing::planner_outcome(planner, made, 6L), refused) << planner;
    }
    {
        Environment env;
        EXPECT_EQ(error_text([&] {
                      auto problem = made(env);
                      std::istringstream plan("0: a(u1) [2]\n");
                      TTValidator(env, problem).check_validity(TTPParser(env, problem).parse(plan));
                  }),
                  refused);
    }
    {
        Environment env;
        std::ostringstream out;
        EXPECT_EQ(error_text([&] {
                      PddlPrinter printer(made(env), "d", "p");
                      printer.print_domain(out);
                      printer.print_problem(out);
                  }),
                  refused);
    }
    {
        Environment env;
        std::ostringstream out;
        EXPECT_EQ(error_text([&] { ltl::LtlEncoder(env, made(env)).print_smv_planning_model(out); }), refused);
    }
}

TEST(NumberTimesInAnAction, ASimulatedEffectsTimeIsReadAsEveryOtherTime) {
    // s's own effect at its end, written from either anchor: an effect at
    // that instant, whichever way either is written, is one happening.
    auto problem_text = [](const std::string& own_end) {
        return "fluent integer [0, 5] n := 0;\nfluent integer [0, 5] m := 0;\nfluent boolean g := false;\n"
               "action inc() { duration := 1; [end] n := n + 1; };\n"
               "action s() { duration := 2; [" + own_end + "] g := true; };\ngoal [end] g and m == 1;\n";
    };
    using A = TimeReading::Anchor;
    struct Row {
        const char* written;
        std::function<Node*(ExpressionFactory&)> time;
        TimeReading exact;
    };
    auto number = [](ExpressionFactory& f, long v) { return f.make_integer_constant(v); };
    auto half = [](ExpressionFactory& f) { return f.make_rational_constant(rational(1, 2)); };
    const std::vector<Row> rows{
        {"1", [&](ExpressionFactory& f) { return number(f, 1); }, {A::start, rational(1)}},
        {"2", [&](ExpressionFactory& f) { return number(f, 2); }, {A::start, rational(2)}},
        {"1/2", [&](ExpressionFactory& f) { return half(f); }, {A::start, rational(1, 2)}},
        {"start", [](ExpressionFactory& f) { return f.make_start_anchor(); }, {A::start, rational(0)}},
        {"start + 1", [&](ExpressionFactory& f) { return f.make_plus(f.make_start_anchor(), number(f, 1)); },
         {A::start, rational(1)}},
        {"start + 2", [&](ExpressionFactory& f) { return f.make_plus(f.make_start_anchor(), number(f, 2)); },
         {A::start, rational(2)}},
        {"end", [](ExpressionFactory& f) { return f.make_end_anchor(); }, {A::end, rational(0)}},
        {"end - 1/2", [&](ExpressionFactory& f) { return f.make_minus(f.make_end_anchor(), half(f)); },
         {A::end, rational(-1, 2)}},
        {"end - 2", [&](ExpressionFactory& f) { return f.make_minus(f.make_end_anchor(), number(f, 2)); },
         {A::end, rational(-2)}},
        {"(start + 1) - start",
         [&](ExpressionFactory& f) {
             return f.make_minus(f.make_plus(f.make_start_anchor(), number(f, 1)), f.make_start_anchor());
         },
         {A::start, rational(1)}}};
    for (const Row& row : rows) {
        for (const char* own_end : {"end", "start + 2"}) {
            SCOPED_TRACE(std::string(row.written) + " beside [" + own_end + "] g := true");
            const velko::testing::ProblemMaker make = with_simulated_copy(problem_text(own_end), row.time);
            {
                Environment env;
                ExpressionFactory& f = env.get_expression_factory();
                auto problem = make(env);
                const auto& effects = problem->actions().at("s")->simulated_effects();
                ASSERT_EQ(effects.size(), 1u);
                EXPECT_EQ(effects.front()->timing, f.make_point_interval(time_node(f, row.exact)));
                auto verdict = [&](const std::string& plan_text) {
                    std::istringstream plan(plan_text);
                    return TTValidator(env, problem).check_validity(TTPParser(env, problem).parse(plan));
                };
                // n is 1 from 1 on: read after that in the second plan,
                // before in the first, at every time of s.
                EXPECT_FALSE(verdict("0: s() [2]\n2: inc() [1]\n"));
                EXPECT_TRUE(verdict("0: inc() [1]\n101/100: s() [2]\n"));
            }
            for (const char* planner : {"ftp", "ftp-sw", "ftp-dp", "tsimple", "iw"}) {
                EXPECT_EQ(velko::testing::planner_outcome(planner, make, 8L), "plan") << planner;
            }
        }
    }
}

// A step of an uncertain length takes every length of its range, which the
// environment picks: where two of its writes of one fluent meet at one of
// those lengths it writes the fluent twice at one instant there, whatever
// the length it is planned at. The validator names the length, and no
// planner takes such a step (at a fixed length, or `:in [1, 1]`, none does
// either); writes that meet at no length of the range, or at a length an
// open bound leaves out, stay a plan. A flexible length is the planner's
// to pick: it picks one where the writes stay apart.
TEST(UncertainLengthWritesThatMeet, NoComponentTakesAStepWhoseWritesMeetAtALengthOfItsRange) {
    const std::string declarations =
        "type R;\ninstance R r1, r2;\nfluent boolean h;\nfluent boolean g;\nfluent boolean f(R r);\n"
        "fluent integer s;\nconstant integer k := 1;\nconstant integer lo(R r);\nconstant integer hi(R r);\n"
        "lo(r1) := 1;\nhi(r1) := 2;\nlo(r2) := 3;\nhi(r2) := 4;\n"
        "[start] h := false;\n[start] g := false;\n[start] f(r1) := false;\n[start] f(r2) := false;\n"
        "[start] s := 1;\n[end] g;\n";
    struct Row {
        const char* action;
        // "simulated": the write at `end - 1` as a simulated effect.
        const char* made;
        const char* invalid;
        const char* valid;
        // The forward planner's configurations; tsimple and IW; SMT.
        const char* forward;
        const char* search;
        const char* smt;
        // The validator's line on the invalid plan.
        const char* reason;
    };
    const char* const no = "no plan";
    const char* const yes = "plan";
    const char* const inner =
        "InternalError: Search planner does not support an action that writes a fluent at two times other than its "
        "start and its end, and found no plan without its steps: in action a(): h";
    const std::vector<Row> rows{
        {"duration :in [1, 2]; h := false; [end - 1] h := false;", "", "0: a()", nullptr, no, no, no,
         "Step a() at time 0 is not applicable: at its length 1 of [1, 2], [(end - 1)] (h := false) and [start] "
         "(h := false) write h at one instant"},
        {"duration :in [2, 4]; [start + 1] h := true; [end - 1] h := true;", "", "0: a()", nullptr, no, no, no,
         "Step a() at time 0 is not applicable: at its length 2 of [2, 4], [(start + 1)] (h := true) and [(end - "
         "1)] (h := true) write h at one instant"},
        {"duration :in [0, 2]; [start] h := true; [end] h := true;", "", "0: a()", nullptr, no, no, no,
         "Step a() at time 0 is not applicable: at its length 0 of [0, 2], [start] (h := true) and [end] (h := "
         "true) write h at one instant"},
        // At the longest length: the simulation meets them itself.
        {"duration :in [1, 2]; [start + 1] h := true; [end - 1] h := true;", "", "0: a()", nullptr, no, no, no,
         "Step a() at time 0 is not applicable: at its length 2 of [1, 2], [(start + 1)] (h := true) and [(end - "
         "1)] (h := true) write h at one instant"},
        {"duration :in [2, 4]; [start + k] h := true; [end - k] h := true;", "", "0: a()", nullptr, no, no, no,
         "Step a() at time 0 is not applicable: at its length 2 of [2, 4], [(start + 1)] (h := true) and [(end - "
         "1)] (h := true) write h at one instant"},
        {"duration :in [2, 4]; [start + s] h := true; [end - 1] h := true;", "", "0: a()", nullptr, no, no, no,
         "Step a() at time 0 is not applicable: at its length 2 of [2, 4], [(end - 1)] (h := true) and [(start + "
         "1)] (h := true) write h at one instant"},
        {"duration :in [1, 2]; [start] f(r1) := true; [end - 1] forall(R r) { f(r) := true; };", "", "0: a()",
         nullptr, no, no, no,
         "Step a() at time 0 is not applicable: at its length 1 of [1, 2], [start] (f(r1) := true) and [(end - "
         "1)] (f(r1) := true) write f(r1) at one instant"},
        {"duration := 1; h := false; [end - 1] h := false;", "", "0: a() [1]", nullptr, no, no, no,
         "Double effect on h at the same time!"},
        {"duration :in [1, 1]; h := false; [end - 1] h := false;", "", "0: a()", nullptr, no, no, no,
         "Double effect on h at the same time!"},
        // Writes that meet at no length of the range.
        {"duration :in [3, 4]; [start + 1] h := true; [end - 1] h := true;", "", nullptr, "0: a()", yes, inner, yes,
         ""},
        {"duration :in [1, 2]; [start] h := true; [end] h := true;", "", nullptr, "0: a()", yes, inner, yes, ""},
        // Parameters that name one object make the references one.
        {"duration :in [1, 2]; [start] f(x) := true; [end - 1] f(y) := true;", "", "0: a(r1, r1)", "0: a(r1, r2)",
         yes, yes, yes,
         "Step a(r1, r1) at time 0 is not applicable: at its length 1 of [1, 2], [start] (f(r1) := true) and "
         "[(end - 1)] (f(r1) := true) write f(r1) at one instant"},
        // A range read through a parameter holds another range at each step.
        {"duration :in [lo(x), hi(x)]; h := false; [end - 1] h := false;", "", "0: a(r1)", "0: a(r2)", yes,
         "InternalError: Search planner does not support an action that writes a fluent at two times other than "
         "its start and its end, and found no plan without its steps: in action a(r2): h",
         yes,
         "Step a(r1) at time 0 is not applicable: at its length 1 of [lo(x), hi(x)], [(end - 1)] (h := false) and "
         "[start] (h := false) write h at one instant"},
        // The planner picks a length where they stay apart.
        {"duration >= 1 and duration <= 3; h := false; [end - 1] h := false;", "", "0: a() [1]", "0: a() [2]", yes,
         inner, yes, "Double effect on h at the same time!"},
        {"duration >= 1 and duration <= 3; h := false; [end - 1] h := false;", "simulated", "0: a() [1]",
         "0: a() [2]", yes,
         "InternalError: Actions with multiple normal and simulated effects on the same fluent are not supported in "
         "the tsimple algorithm: in action a()",
         "InternalError: Simulated effects are not supported!",
         "Double effect on h at the same time!"},
    };
    // A range is made closed (`:in (1, 2]` is refused where it is made),
    // but the one reading of where two times meet leaves out an open end:
    // `start` and `end - 1` meet at 1 only where the range holds 1.
    const TimeLine from_start{rational(0), rational(0)};
    const TimeLine before_end{rational(-1), rational(1)};
    EXPECT_EQ(times_meeting(from_start, before_end, {rational(1), false, rational(2), false}).length, rational(1));
    EXPECT_FALSE(times_meeting(from_start, before_end, {rational(1), true, rational(2), false}).meet);
    EXPECT_FALSE(times_meeting(from_start, {rational(-2), rational(1)}, {rational(1), false, rational(2), true}).meet);
    EXPECT_FALSE(times_meeting(from_start, before_end, {rational(3, 2), false, std::nullopt, false}).meet);
    const TimesMeeting always = times_meeting(before_end, before_end, {rational(1), false, rational(2), false});
    EXPECT_TRUE(always.meet);
    EXPECT_FALSE(always.length);
    for (const Row& row : rows) {
        const std::string written = row.action;
        const std::string parameters = written.find("f(y)") != std::string::npos  ? "R x, R y"
                                       : written.find("(x)") != std::string::npos ? "R x"
                                                                                  : "";
        const std::string action = "action a(" + parameters + ") { " + written + " [end] g := true; };\n";
        const std::string problem_text = declarations + action;
        const std::string made = row.made;
        SCOPED_TRACE(problem_text + made);
        const velko::testing::ProblemMaker make = [problem_text, made](Environment& env) {
            ExpressionFactory& f = env.get_expression_factory();
            ModelFactory& mf = *env.get_model_factory();
            std::istringstream in(problem_text);
            auto read = AnmlParser(env).parse(in);
            if (made.empty()) return read;
            const auto& a = read->actions().at("a");
            std::vector<Node*> statements;
            std::vector<std::shared_ptr<SimulatedEffectImpl>> simulated;
            Node* h = f.make_fluent_reference(read->fluents().at("h"), {});
            for (Node* e : a->statements()) {
                if (made == "simulated" && f.is_temporal_expression(e) && f.is_assign(e->child(1)) &&
                           e->child(1)->child(0) == h && !f.is_start_anchor(e->child(0)->child(0))) {
                    simulated.push_back(std::make_shared<SimulatedEffectImpl>(
                        e->child(0), std::vector<Node*>{h},
                        [&f](const velko::SearchState*, const std::unordered_map<Node*, unsigned long>&,
                             const std::vector<Node*>&) { return std::vector<Node*>{f.make_boolean_constant(false)}; }));
                    continue;
                }
                statements.push_back(e);
            }
            std::vector<std::shared_ptr<ActionImpl>> actions{
                mf.make_action("a", a->path(), a->is_process(), a->parameters(), statements, simulated)};
            std::vector<std::shared_ptr<FluentImpl>> fluents;
            for (const auto& [name, fluent] : read->fluents()) fluents.push_back(fluent);
            std::vector<std::shared_ptr<ConstantImpl>> constants;
            for (const auto& [name, constant] : read->constants()) constants.push_back(constant);
            std::vector<std::shared_ptr<InstanceImpl>> instances;
            for (const auto& [name, instance] : read->instances()) instances.push_back(instance);
            std::vector<std::shared_ptr<UserTypeImpl>> types;
            for (const auto& [name, type] : read->user_types()) types.push_back(type);
            const std::vector<Node*> own(read->statements().begin(), read->statements().end());
            return mf.make_problem_instance(actions, fluents, constants, instances, types, own, {}, {});
        };
        auto verdict = [&](const char* plan_text, std::vector<std::string>* lines) {
            Environment env;
            auto problem = make(env);
            std::istringstream plan(plan_text);
            auto parsed = TTPParser(env, problem).parse(plan);
            testing::LogCapture log;
            const bool valid = TTValidator(env, problem).check_validity(parsed);
            if (lines != nullptr) *lines = log.messages();
            return valid;
        };
        if (row.invalid != nullptr) {
            std::vector<std::string> lines;
            EXPECT_FALSE(verdict(row.invalid, &lines));
            EXPECT_NE(std::find(lines.begin(), lines.end(), row.reason), lines.end())
                << (lines.empty() ? "" : lines.back());
        }
        if (row.valid != nullptr) {
            EXPECT_TRUE(verdict(row.valid, nullptr));
        }
        for (const char* planner : {"ftp-hadd", "ftp-hff", "ftp-hmax", "ftp-hlandmarks", "ftp-hsize", "ftp-blind",
                                    "ftp-sw", "ftp-dp", "ftp-swdp"}) {
            EXPECT_EQ(velko::testing::planner_outcome(planner, make, 10L), row.forward) << planner;
        }
        for (const char* planner : {"tsimple", "iw"}) {
            EXPECT_EQ(velko::testing::planner_outcome(planner, make, 10L), row.search) << planner;
        }
        EXPECT_EQ(velko::testing::planner_outcome("smt", make, 10L), row.smt);
    }
}

// A time that counts the start other than once is no time of an action,
// whatever length the action takes: refused by name where it is made.
TEST(OtherSumsOfTheAnchors, ATimeCountingTheStartOtherThanOnceIsRefusedByName) {
    for (const auto& [length, statement, refusal] : std::vector<std::array<const char*, 3>>{
             {"duration := 3", "[end + end] h", "the time end + end of [end + end] counts the action's start 2 times"},
             {"duration :in [1, 2]", "[2 * start] h", "the time start * 2 of [start * 2] counts the action's start 2 times"},
             {"duration >= 1", "[start, end - start] h",
              "the time end - start of [start, end - start] counts the action's start 0 times"},
             {"duration := 3", "[duration - 1] h := true", "the time duration - 1 of [duration - 1] counts the action's start 0 times"},
             {"duration :in [1, 2]", "[start - end, end] contains h",
              "the time start - end of [start - end, end] counts the action's start 0 times"},
             // In the body of a forall, at any depth, as at the top; and
             // a time outside the action there as well.
             {"duration := 3", "forall(T x) { [duration - 1] q(x) := true; }",
              "the time duration - 1 of [duration - 1] counts the action's start 0 times"},
             {"duration :in [1, 2]", "forall(T x) { [2 * start] q(x); }",
              "the time start * 2 of [start * 2] counts the action's start 2 times"},
             {"duration := 3", "forall(T x) { forall(T y) { [end + end] q(y) := true; }; }",
              "the time end + end of [end + end] counts the action's start 2 times"},
             {"duration >= 1", "forall(T x) { [start, end - start] contains q(x); }",
              "the time end - start of [start, end - start] counts the action's start 0 times"},
             {"duration := 3", "forall(T x) { [end + 1] q(x) := true; }", "[end + 1] lies after the action's end"},
             {"duration :in [1, 2]", "forall(T x) { forall(T y) { [start - 1/2, end] q(y); }; }",
              "[start - 1/2, end] lies before the action's start"},
             {"duration := 3", "forall(T x) { [end + end - start - duration - 4] q(x); }",
              "[end - 4] lies before the action's start"},
             // A constant added counts no start.
             {"duration := 3", "[2 * start + k] h",
              "the time start * 2 + k of [start * 2 + k] counts the action's start 2 times"},
             {"duration :in [1, 2]", "forall(T x) { [duration + k, end] q(x); }",
              "the time duration + k of [duration + k, end] counts the action's start 0 times"},
             // Read with the constant's value where the problem is read.
             {"duration := 3", "forall(T x) { [(end + k) - end + 3] q(x) := true; }",
              "[start + k + 3] lies after the action's end"}}) {
        const std::string problem_text =
            std::string("type T;\ninstance T o;\nconstant integer k := 1;\nfluent boolean q(T x);\n"
                        "fluent boolean h := true;\naction a() { ") +
            length + "; " + statement + "; };\ngoal [end] h;\n";
        SCOPED_TRACE(problem_text);
        Environment env;
        std::istringstream in(problem_text);
        const std::string error = error_text([&] { AnmlParser(env).parse(in); });
        EXPECT_NE(error.find(std::string("in action a: ") + refusal), std::string::npos) << error;
    }
}

// An end assignment over every object is one assignment per object, each
// moved to its own copy.
TEST_F(TemporalUncertaintyCompilerTest, EndAssignmentsOverEveryObjectGetCopies) {
    auto z = param("z", item);
    Node* every = ef.make_forall({z}, {ef.make_assign(F(ref(z)), num(1))});
    auto uncertain =
        action("uncertain", {in(num(2), num(5)), at(ef.make_end_anchor(), every), at(ef.make_start_anchor(), H())});
    SequentialCompiler compiler(problem({uncertain}));
    auto result = compiler.get_result();
    ASSERT_TRUE(result->has_fluent("f_sigma"));
    EXPECT_EQ(printed_sorted(result->actions().at("uncertain")->expressions()),
              sorted({"(duration := 5)", "[start] h", "[end] (f(o) := 1)", "[end] (f(p) := 1)",
                      "[(start + 2)] (f_sigma(o) := 1)", "[(start + 2)] (f_sigma(p) := 1)",
                      "((start + 2), end] (f_sigma(o) == 1)", "((start + 2), end] (f_sigma(p) == 1)"}));
}

// An effect at an uncertain end may fall at any instant of its window: for
// planners that overlap steps, the action holds a flag of the fluent it
// writes (per object) from the earliest instant of its windows of that
// fluent to the latest, where no other write of the fluent may come; its
// own windows share one span. A consumer that judges windows itself gets
// neither the flags nor the agreement at the earliest instant.
TEST_F(TemporalUncertaintyCompilerTest, OtherWritesStayOutOfUncertainEndWindows) {
    auto taken = mf.make_fluent("g_window", ints, {}, {});
    auto z = param("z", item);
    auto uncertain = action("uncertain",
                            {in(num(2), num(5)), at(end_minus(num(1)), ef.make_assign(F(ref(x)), G())),
                             at(ef.make_end_anchor(), ef.make_assign(F(ref(x)), num(2))),
                             at(ef.make_end_anchor(), ef.make_assign(G(), num(3)))},
                            {x});
    auto other = action("other",
                        {fixed(2), at(ef.make_end_anchor(), ef.make_assign(F(ref(y)), num(4))),
                         at(ef.make_start_anchor(), ef.make_forall({z}, {ef.make_increase(F(ref(z)), num(1))})),
                         at(ef.make_end_anchor(), ef.make_assign(H(), ef.make_boolean_constant(true)))},
                        {y});
    const Nodes statements{at(ef.make_start_anchor(), ef.make_assign(G(), num(0))),
                           at(ef.make_rational_constant(rational(5)), ef.make_assign(G(), num(1)))};
    TemporalUncertaintyCompiler guarded(problem({uncertain, other}, statements, {taken}));
    auto result = guarded.get_result();
    EXPECT_EQ(fluent_names(*result),
              (Strings{"f", "f_sigma", "f_window", "g", "g_sigma", "g_window", "g_window1", "h"}));
    const auto& windows = guarded.window_of();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows.at(f)->name(), "f_window");
    EXPECT_EQ(windows.at(g)->name(), "g_window1");
    EXPECT_EQ(windows.at(f)->parameters().size(), 1u);
    EXPECT_EQ(printed_sorted(result->actions().at("uncertain")->expressions()),
              sorted({"(duration := 5)", "[(start + 1)] (f_sigma(x) := g_sigma)", "[(end - 1)] (f(x) := g)",
                      "((start + 1), (end - 1)] (f_sigma(x) == g)",
                      "((start + 1), (start + 2)] (f_sigma(x) == g_sigma)", "[(start + 1)] (g_sigma == g)", "[(start + 2)] (f_sigma(x) := 2)", "[end] (f(x) := 2)",
                      "((start + 2), end] (f_sigma(x) == 2)", "[(start + 2)] (g_sigma := 3)", "[end] (g := 3)",
                      "((start + 2), end] (g_sigma == 3)", "[(start + 1)] (not f_window(x))",
                      "[(start + 1)] (f_window(x) := true)", "[end] (f_window(x) := false)",
                      "[(start + 2)] (not g_window1)", "[(start + 2)] (g_window1 := true)",
                      "[end] (g_window1 := false)"}));
    EXPECT_EQ(printed_sorted(result->actions().at("other")->expressions()),
              sorted({"(duration := 2)", "[end] (f(y) := 4)", "[end] (f_sigma(y) := 4)", "[end] (not f_window(y))",
                      "[start] forall (Item z ) {(f(z) :+= 1);(f_sigma(z) :+= 1);(not f_window(z));}",
                      "[end] (h := true)"}));
    // Lowered at the start for every object; a later value of the problem
    // must find its fluent's flag lowered, a start value need not.
    EXPECT_EQ(printed_sorted(result->expressions()),
              sorted({"[start] (f_window(o) := false)", "[start] (f_window(p) := false)",
                      "[start] (g_window1 := false)", "[start] (g := 0)", "[start] (g_sigma := 0)", "[5.0] (g := 1)",
                      "[5.0] (g_sigma := 1)", "[5.0] (not g_window1)"}));

    TemporalUncertaintyCompiler judged(problem({uncertain, other}, statements, {taken}), EndWindows::judged);
    auto plain = judged.get_result();
    EXPECT_TRUE(judged.window_of().empty());
    EXPECT_EQ(fluent_names(*plain), (Strings{"f", "f_sigma", "g", "g_sigma", "g_window", "h"}));
    Strings found = printed(*plain->actions().at("uncertain"));
    EXPECT_EQ(std::find(found.begin(), found.end(), "[(start + 1)] (g_sigma == g)"), found.end());
    EXPECT_EQ(printed_sorted(plain->actions().at("other")->expressions()),
              sorted({"(duration := 2)", "[end] (f(y) := 4)", "[end] (f_sigma(y) := 4)",
                      "[start] forall (Item z ) {(f(z) :+= 1);(f_sigma(z) :+= 1);}", "[end] (h := true)"}));
}

// For a consumer that never overlaps two steps of one ground action, an
// action that alone opens a fluent's windows, at one reference naming each
// of its parameters, meets no other window where it opens its own: it does
// not ask for the flag lowered there. Everything else stays as guarded has it.
TEST_F(TemporalUncertaintyCompilerTest, ALoneOpenerDoesNotAskForItsFlagLowered) {
    auto z = param("z", item);
    auto writes_f_of_x = action("uncertain",
                                {in(num(2), num(5)), at(end_minus(num(1)), ef.make_assign(F(ref(x)), num(1))),
                                 at(ef.make_end_anchor(), ef.make_assign(F(ref(x)), num(2))),
                                 at(ef.make_end_anchor(), ef.make_assign(G(), num(3)))},
                                {x});
    auto also_f = action("also", {in(num(1), num(2)), at(ef.make_end_anchor(), ef.make_assign(F(ref(y)), num(4)))},
                         {y});
    auto other = action("other", {fixed(2), at(ef.make_end_anchor(), ef.make_assign(F(ref(z)), num(4)))}, {z});
    const std::string f_check = "[(start + 1)] (not f_window(x))";
    const std::string g_check = "[(start + 2)] (not g_window)";
    struct Case {
        std::string name;
        std::vector<std::shared_ptr<ActionImpl>> actions;
        Strings kept;
        Strings dropped;
    };
    const std::vector<Case> cases{
        // g names no parameter: uncertain(o) and uncertain(p) both open g's.
        {"alone at f(x); g without the parameter", {writes_f_of_x, other}, {g_check}, {f_check}},
        {"another action opens f's windows too", {writes_f_of_x, also_f}, {f_check, g_check}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TemporalUncertaintyCompiler lone(problem(k.actions), EndWindows::guarded_lone);
        const Strings found = printed(*lone.get_result()->actions().at("uncertain"));
        for (const std::string& s : k.kept) EXPECT_NE(std::find(found.begin(), found.end(), s), found.end()) << s;
        for (const std::string& s : k.dropped) EXPECT_EQ(std::find(found.begin(), found.end(), s), found.end()) << s;
        // The flags are raised and lowered as guarded has them; other
        // writers still find them lowered.
        TemporalUncertaintyCompiler guarded(problem(k.actions));
        Strings expected = printed(*guarded.get_result()->actions().at("uncertain"));
        for (const std::string& s : k.dropped) std::erase(expected, s);
        EXPECT_EQ(sorted(found), sorted(expected));
        EXPECT_EQ(printed_sorted(lone.get_result()->actions().at(k.actions.back()->name())->expressions()),
                  printed_sorted(guarded.get_result()->actions().at(k.actions.back()->name())->expressions()));
    }
}

// The time points of a compiled problem are read by the duration readers
// the temporal planner uses, after the simplifier has run over them.
TEST_F(TemporalUncertaintyCompilerTest, CompiledTimePointsReadAsAnchorAndOffset) {
    std::ifstream file(std::filesystem::path(VELKO_TEST_DATA_DIR) / "compilers" / "uncertain_durations.anml");
    ASSERT_TRUE(file);
    Environment file_env;
    auto given = AnmlParser(file_env).parse(file);
    SequentialCompiler compiler(given);
    auto result = compiler.get_result();
    ExpressionFactory& fef = file_env.get_expression_factory();
    ExpressionSimplifier simplify(file_env);

    std::vector<std::pair<bool, rational>> points;
    for (Node* e : result->actions().at("dry")->expressions()) {
        if (!fef.is_temporal_expression(e)) continue;
        for (Node* t : e->child(0)->children()) points.push_back(timing(fef, simplify(t)));
    }
    std::sort(points.begin(), points.end());
    // Sorted as (anchored at start, offset): [end] wet(i) := false and the
    // condition on its copy ending there; [end - 1] loaded := 0 and the
    // condition on its copy ending there; [start] wet(i), wet_sigma(i),
    // loaded := 1 and loaded_sigma := 1; the copy emptied at start + 2 - 1,
    // where its condition starts; wet_sigma(i) := false at the earliest end,
    // where its condition starts.
    const std::pair<bool, rational> end{false, rational(0)}, before_end{false, rational(1)}, start{true, rational(0)},
        emptied{true, rational(1)}, earliest_end{true, rational(2)};
    const std::vector<std::pair<bool, rational>> expected{
        end, end, before_end, before_end, start, start, start, start, emptied, emptied, earliest_end, earliest_end};
    EXPECT_EQ(points, expected);

    // A rational earliest end and an integer offset fold into one rational.
    auto halves = action("halves", {in(ef.make_rational_constant(rational(5, 2)), num(4)),
                                    at(end_minus(num(1)), ef.make_assign(G(), num(1)))});
    TemporalUncertaintyCompiler second(problem({halves}));
    Strings found = printed(*second.get_result()->actions().at("halves"));
    EXPECT_NE(std::find(found.begin(), found.end(), "[(start + 3/2)] (g_sigma := 1)"), found.end());
}

TEST_F(TemporalUncertaintyCompilerTest, TwoActionsEndingOnOneFluentShareItsCopy) {
    auto other =
        action("other", {in(num(1), num(3)), at(ef.make_end_anchor(), ef.make_assign(F(ref(y)), num(2)))}, {y});
    SequentialCompiler compiler(problem({dry(), other}));
    auto result = compiler.get_result();
    EXPECT_EQ(fluent_names(*result), (Strings{"f", "f_sigma", "g", "h"}));
    EXPECT_EQ(compiler.sigma_fluents().size(), 1u);
}

TEST_F(TemporalUncertaintyCompilerTest, CopyNamesCountPastTakenNames) {
    auto fluent = [&](const std::string& name) { return mf.make_fluent(name, ints, {}, {}); };
    auto ends_on = [&](const std::string& name, const std::shared_ptr<FluentImpl>& target) {
        return action(name, {in(num(1), num(2)),
                             at(ef.make_end_anchor(), ef.make_assign(ef.make_fluent_reference(target, {}), num(1)))});
    };
    struct Case {
        std::vector<std::string> taken;
        Strings copies;
    };
    // Copies are made in action name order: first of k, then of m.
    const std::vector<Case> cases{
        {{"k_sigma", "m_sigma"}, {"k_sigma1", "m_sigma1"}},
        {{"k_sigma", "k_sigma1", "m_sigma"}, {"k_sigma2", "m_sigma2"}},
        {{"m_sigma"}, {"k_sigma", "m_sigma1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taken.size());
        auto k = fluent("k");
        auto m = fluent("m");
        std::vector<std::shared_ptr<FluentImpl>> extra{k, m};
        for (const auto& name : c.taken) extra.push_back(fluent(name));
        TemporalUncertaintyCompiler compiler(problem({ends_on("a1", k), ends_on("a2", m)}, {}, extra));
        compiler.get_result();
        Strings copies;
        for (const auto& copy : compiler.sigma_fluents()) copies.push_back(copy->name());
        EXPECT_EQ(sorted(copies), c.copies);
    }
}

TEST_F(TemporalUncertaintyCompilerTest, CostsFollowTheReplacements) {
    auto plain = action("plain", {fixed(1)}, {y});
    auto costs = std::make_shared<MinimizeActionCost>();
    auto given_dry = dry();
    costs->add_cost(given_dry, num(3));
    costs->add_cost(plain, ef.make_plus(num(1), ref(y)));
    auto makespan = std::make_shared<MinimizeMakespan>();
    TemporalUncertaintyCompiler compiler(problem({given_dry, plain}, {}, {}, {costs, makespan}));
    auto result = compiler.get_result();
    ASSERT_EQ(result->metrics().size(), 2u);
    EXPECT_EQ(result->metrics()[0], makespan);
    ASSERT_EQ(result->metrics()[1]->kind, MINIMIZE_ACTION_COST);
    const auto& table = std::static_pointer_cast<MinimizeActionCost>(result->metrics()[1])->costs;
    ASSERT_EQ(table.size(), 2u);
    auto new_plain = result->actions().at("plain");
    EXPECT_EQ(table.at(result->actions().at("dry")), num(3));
    // The cost reads the replacement's own parameter.
    EXPECT_EQ(table.at(new_plain), ef.make_plus(num(1), ef.make_parameter_reference(new_plain->parameters()[0])));
}

TEST_F(TemporalUncertaintyCompilerTest, RefusesWhatItCannotCompile) {
    auto cost_only_of = [&](const std::shared_ptr<ActionImpl>& a) {
        auto costs = std::make_shared<MinimizeActionCost>();
        costs->add_cost(a, num(1));
        return costs;
    };
    auto nested = mf.make_user_type("Nested");
    nested->add_fluent(mf.make_fluent("inner", ints, {"Nested"}, {}));
    auto simulated = mf.make_action(
        "simulated", {}, false, {}, {fixed(1)},
        {std::make_shared<SimulatedEffectImpl>(ef.make_point_interval(ef.make_end_anchor()), Nodes{G()}, nullptr)});
    auto given_dry = dry();
    struct Case {
        std::string name;
        std::function<std::shared_ptr<ProblemInstanceImpl>()> make;
        std::string error;
    };
    const std::vector<Case> cases{
        {"no fluent on the left",
         [&] {
             return problem({action(
                 "a", {in(num(1), num(2)), at(ef.make_end_anchor(), ef.make_and(ef.make_assign(G(), num(1)), H()))})});
         },
         "InternalError: Found an an assignemnt with no fluent on the LHS: in action a: [end] ((g := 1) and h)"},
        // Every end the action may have moves the window: none holds at all.
        {"a containment window measured from the end at both bounds",
         [&] {
             Node* window = ef.make_closed_interval(end_minus(num(1)), ef.make_end_anchor());
             return problem({action("a", {in(num(1), num(3)),
                                          ef.make_temporal_expression(ef.make_contains(window, nullptr, ""), H())})});
         },
         "InternalError: Found a containment whose window opens and closes at times measured from an uncertain end, "
         "which is not supported: in action a: [(end - 1), end] contains h"},
        // The windows of the lengths past 3 shrink towards 3, which none holds.
        {"a containment window open at a lower bound the shortest end does not pass",
         [&] {
             Node* window = ef.make_left_open_interval(ef.make_plus(ef.make_start_anchor(), num(3)), ef.make_end_anchor());
             return problem({action("a", {in(num(2), num(4)),
                                          ef.make_temporal_expression(ef.make_contains(window, nullptr, ""), H())})});
         },
         "InternalError: Found a containment whose window is open at its lower bound and holds no point at the "
         "shortest end of an uncertain action, which is not supported: in action a: ((start + 3), end] contains h"},
        // The windows of the lengths up to 3 shrink towards 3, which none
        // holds; from 3 on they hold no point.
        {"a containment window open at an upper bound the longest end passes",
         [&] {
             Node* window =
                 ef.make_right_open_interval(end_minus(num(1)), ef.make_plus(ef.make_start_anchor(), num(2)));
             return problem({action("a", {in(num(2), num(4)),
                                          ef.make_temporal_expression(ef.make_contains(window, nullptr, ""), H())})});
         },
         "InternalError: Found a containment whose window is open at its upper bound and holds no point at the "
         "longest end of an uncertain action, which is not supported: in action a: [(end - 1), (start + 2)) contains h"},
        {"not flat",
         [&] {
             return mf.make_problem_instance({given_dry}, {f}, {}, {o}, {item, nested}, {}, {}, {});
         },
         "InternalError: The compile away uncertainty phase can be only applied to flattened models!"},
        {"two cost metrics",
         [&] {
             return problem({given_dry}, {}, {}, {cost_only_of(given_dry), cost_only_of(given_dry)});
         },
         "InternalError: Multiple MINIMIZE_ACTION_COST metrics"},
        {"simulated effects, even when certain", [&] { return problem({simulated}); },
         "InternalError: Temporal uncertainty compiler cannot be applied to problem with simulated effects"},
        {"an action without cost",
         [&] {
             return problem({given_dry, action("plain", {fixed(1)})}, {}, {}, {cost_only_of(given_dry)});
         },
         "InternalError: The following action does not have a cost: plain"},
        // Inside a conjunction the interval is not an operand of the
        // expression; it is refused instead of being read from the wrong node.
        {"an in-assignment inside a conjunction",
         [&] {
             return problem({action("a", {in(num(1), num(2)), ef.make_and(in(num(1), num(3)), H())})});
         },
         "InternalError: Found an :in assign in an unsupported position: ((duration :in [1, 3]) and h)"},
        {"the same in a certain action",
         [&] {
             return problem({action("a", {fixed(1), ef.make_and(in(num(1), num(3)), H())})});
         },
         "InternalError: Found an :in assign in an unsupported position: ((duration :in [1, 3]) and h)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporalUncertaintyCompiler compiler(c.make());
        EXPECT_EQ(error_text([&] { compiler.get_result(); }), c.error);
    }
}

TEST_F(TemporalUncertaintyCompilerTest, LogsItsPhasesAtDebugLevel) {
    {
        testing::LogCapture log(4);
        TemporalUncertaintyCompiler(problem({dry()})).get_result();
        EXPECT_EQ(log.messages(),
                  (Strings{"Temporal uncertainty compiler started!", "--> Create the sigma fluents",
                           "--> Re-introduce the top-level instances, fluents and constants",
                           "--> Re-introduce the user types",
                           "--> Re-introduce the actions compiling away the temporal uncertainty",
                           "--> Re-introduce all the expressions", "Temporal uncertainty compiling completed!"}));
    }
    {
        // The flatness test comes after the copies are made.
        auto nested = mf.make_user_type("Nested");
        nested->add_fluent(mf.make_fluent("inner", ints, {"Nested"}, {}));
        TemporalUncertaintyCompiler compiler(
            mf.make_problem_instance({dry()}, {f}, {}, {o}, {item, nested}, {}, {}, {}));
        testing::LogCapture log(4);
        EXPECT_THROW(compiler.get_result(), InternalError);
        EXPECT_EQ(log.messages(), (Strings{"Temporal uncertainty compiler started!", "--> Create the sigma fluents",
                                           "--> Re-introduce the top-level instances, fluents and constants"}));
        EXPECT_EQ(compiler.sigma_fluents().size(), 1u);
    }
    {
        testing::LogCapture log(3);
        TemporalUncertaintyCompiler(problem({dry()})).get_result();
        EXPECT_TRUE(log.messages().empty());
    }
}

class TemporalUncertaintyPlanTest : public TemporalUncertaintyCompilerTest {
protected:
    std::shared_ptr<ActionImpl> given_dry = dry();
    std::shared_ptr<ActionImpl> given_fold = action("fold", {fixed(1), at(ef.make_start_anchor(), H())}, {y});
    TemporalUncertaintyCompiler compiler{problem({given_dry, given_fold})};
    std::shared_ptr<ProblemInstanceImpl> result = compiler.get_result();
    std::shared_ptr<ActionImpl> new_dry = result->actions().at("dry");
    std::shared_ptr<ActionImpl> new_fold = result->actions().at("fold");
    std::shared_ptr<FluentImpl> copy = result->fluents().at("f_sigma");

    Node* copy_of(Node* a) { return ef.make_fluent_reference(copy, {a}); }
    // A searcher's post-condition: the state's values and a step tag whose
    // first operand is no fluent.
    Node* post(std::initializer_list<Node*> extra = {}) {
        Nodes conjuncts{ef.make_equals(F(ref(o)), num(1)), ef.make_equals(copy_of(ref(o)), num(1))};
        conjuncts.insert(conjuncts.end(), extra.begin(), extra.end());
        return ef.make_and(conjuncts);
    }
    Node* tag() { return ef.make_equals(num(2), num(2)); }
};

TEST_F(TemporalUncertaintyPlanTest, MapsTimeTriggeredPlansBackDroppingUncertainDurationsAndCopies) {
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    plan->add_step(
        std::make_shared<TimeTriggeredStep>(rational(0), new_dry, Nodes{ref(o)}, rational(5), post({tag()}), o));
    plan->add_step(
        std::make_shared<TimeTriggeredStep>(rational(5), new_fold, Nodes{ref(o)}, rational(1), nullptr, nullptr));
    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler.map_back(plan));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->steps.size(), 2u);
    const auto& d = back->steps.at(rational(0)).at(0);
    EXPECT_EQ(d->action, given_dry);
    EXPECT_EQ(d->parameters, Nodes{ref(o)});
    EXPECT_FALSE(d->has_duration);
    EXPECT_EQ(d->instance, nullptr);
    // Only the conjunct about the copy goes; the tag stays.
    EXPECT_EQ(text(d->post_condition), "((f(o) == 1) and (2 == 2))");
    const auto& k = back->steps.at(rational(5)).at(0);
    EXPECT_EQ(k->action, given_fold);
    EXPECT_TRUE(k->has_duration);
    EXPECT_EQ(k->duration, rational(1));
    EXPECT_EQ(k->post_condition, nullptr);
}

TEST_F(TemporalUncertaintyPlanTest, MapsPartialOrderPlansBackWithTheirPrecedences) {
    auto plan = std::make_shared<POTPlan>(env);
    auto d = plan->add_step(rational(0), new_dry, {ref(o)}, rational(5),
                            ef.make_and(Nodes{ef.make_equals(copy_of(ref(o)), num(1))}), nullptr);
    auto k = plan->add_step(rational(1), new_fold, {ref(p)}, nullptr, o);
    plan->add_precedence(d, k);
    auto back = std::dynamic_pointer_cast<POTPlan>(compiler.map_back(plan));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->steps.size(), 2u);
    POTPlan::StepPtr bd, bk;
    for (const auto& s : back->steps) (s->action == given_dry ? bd : bk) = s;
    ASSERT_TRUE(bd && bk);
    EXPECT_FALSE(bd->has_duration);
    EXPECT_EQ(bd->delay_time, rational(0));
    // Every conjunct was about the copy.
    EXPECT_EQ(bd->post_condition, ef.make_and(Nodes{}));
    // A certain step becomes durative, with the duration value it had.
    EXPECT_EQ(bk->action, given_fold);
    EXPECT_TRUE(bk->has_duration);
    EXPECT_EQ(bk->duration, rational(0));
    EXPECT_EQ(bk->parameters, Nodes{ref(p)});
    EXPECT_EQ(bk->instance, nullptr);
    EXPECT_EQ(back->predecessors(bk), POTPlan::StepSet{bd});
    EXPECT_TRUE(back->predecessors(bd).empty());
}

TEST_F(TemporalUncertaintyPlanTest, MapsTimeTriggeredPlansForward) {
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(1), given_dry, Nodes{ref(o)}, rational(3), post(), o));
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(1), given_fold, Nodes{ref(p)}, nullptr, nullptr));
    auto forward = compiler.map_forward(plan);
    ASSERT_EQ(forward->steps.at(rational(1)).size(), 2u);
    const auto& d = forward->steps.at(rational(1))[0];
    EXPECT_EQ(d->action, new_dry);
    EXPECT_EQ(d->parameters, Nodes{ref(o)});
    // The input's duration stays, though the replacement fixes its own.
    EXPECT_EQ(d->duration, rational(3));
    EXPECT_EQ(d->post_condition, nullptr);
    EXPECT_EQ(d->instance, nullptr);
    EXPECT_FALSE(forward->steps.at(rational(1))[1]->has_duration);
}

TEST_F(TemporalUncertaintyPlanTest, MapsSingleActionsAndRefusesUnknownOnes) {
    auto [instance, back, arguments] = compiler.map_back(o, new_dry, {ref(p)});
    EXPECT_EQ(instance, nullptr);
    EXPECT_EQ(back, given_dry);
    EXPECT_EQ(arguments, Nodes{ref(p)});
    auto forward = compiler.map_forward(o, given_fold, {ref(o)});
    ASSERT_EQ(forward.size(), 1u);
    EXPECT_EQ(std::get<1>(forward[0]), new_fold);
    EXPECT_EQ(std::get<3>(forward[0]), nullptr);
    auto stranger = action("stranger", {fixed(2)});
    EXPECT_EQ(std::get<1>(compiler.map_forward(nullptr, stranger, {})[0]), nullptr);

    auto tt = std::make_shared<TimeTriggeredPlan>(env);
    tt->add_step(std::make_shared<TimeTriggeredStep>(rational(0), stranger, Nodes{}, nullptr, nullptr));
    auto pot = std::make_shared<POTPlan>(env);
    pot->add_step(rational(0), stranger, {}, nullptr, nullptr);
    const std::string unknown = "InternalError: Found an action that is unknown to the temporal uncertainty compiler!";
    EXPECT_EQ(error_text([&] { compiler.map_back(tt); }), unknown);
    EXPECT_EQ(error_text([&] { compiler.map_back(pot); }), unknown);
    EXPECT_EQ(error_text([&] { compiler.map_back(nullptr, stranger, {}); }), unknown);
    EXPECT_EQ(error_text([&] { compiler.map_forward(tt); }),
              "InternalError: Found an action that is unknown to the compiler!");
    EXPECT_EQ(error_text([&] { compiler.map_back(std::shared_ptr<Plan>()); }),
              "InternalError: Unknown plan kind to be converted by the temporal uncertainty compiler");
}

}  // namespace
}  // namespace velko::model
