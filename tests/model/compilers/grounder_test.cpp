// Grounding: value combinations and ground names, fluents and constants,
// action pruning, costs and simulated effects, and plans mapped both ways.
#include "model/compilers/grounder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compiler_test_util.h"
#include "model/expressions/simplifier.h"
#include "model/expressions/substitution.h"
#include "model/metric.h"
#include "model/simulated_effect.h"
#include "parsers/anml_parser.h"
#include "planner_outcome.h"
#include "plans/pot_plan.h"
#include "plans/time_triggered_plan.h"

namespace velko::model {
namespace {

using testing::error_text;
using testing::LogCapture;
using testing::text;
using testing::texts;

// Runs Grounder on problems made by the model factory or parsed from ANML, and checks the ground
// problem as well as the mapping of plans in both directions. The Grounder takes the problem, a
// flag for grounding fluents and constants too, and a flag for pruning; the work happens in
// get_result, after which map_back finds the lifted action and the values behind a ground one. The
// tests use that mapping to tell which combination a name such as a_1 stands for, as the number
// depends on what was dropped before it. GrounderMappingTest at the end shares one grounded
// problem among the plan tests.
class GrounderTest : public testing::CompilerTest {
protected:
    using Actions = std::vector<std::shared_ptr<ActionImpl>>;
    using Fluents = std::vector<std::shared_ptr<FluentImpl>>;
    using Constants = std::vector<std::shared_ptr<ConstantImpl>>;
    using Metrics = std::vector<std::shared_ptr<PlanQualityMetric>>;

    std::shared_ptr<BooleanTypeBase> boolean = mf.make_boolean_type();
    std::shared_ptr<IntegerTypeBase> integers = mf.make_integer_type();
    std::shared_ptr<UserTypeImpl> t = mf.make_user_type("T");
    std::shared_ptr<InstanceImpl> o1 = mf.make_instance("o1", t);
    std::shared_ptr<InstanceImpl> o2 = mf.make_instance("o2", t);
    // q(b: boolean) and r(x: T): boolean fluents.
    std::shared_ptr<FluentImpl> q = mf.make_fluent("q", boolean, {}, {param("b", boolean)});
    std::shared_ptr<FluentImpl> r = mf.make_fluent("r", boolean, {}, {param("x", t)});

    // Adds q and r to the fluents and gives T exactly the values o1 and o2, so a parameter of type
    // T doubles the number of combinations, as a boolean one does.
    std::shared_ptr<ProblemInstanceImpl> problem(const Actions& actions, const Fluents& fluents = {},
                                                 const Constants& constants = {}, const Metrics& metrics = {},
                                                 const std::vector<Node*>& expressions = {}) {
        Fluents all = fluents;
        all.push_back(q);
        all.push_back(r);
        return mf.make_problem_instance(actions, all, constants, {o1, o2}, {t}, expressions, {}, metrics);
    }

    std::shared_ptr<ActionImpl> action(const std::string& name, std::vector<std::shared_ptr<ParameterImpl>> parameters,
                                       const std::vector<Node*>& expressions,
                                       const std::vector<std::shared_ptr<SimulatedEffectImpl>>& simulated = {}) {
        return mf.make_action(name, {}, false, parameters, expressions, simulated);
    }

    Node* q_of(Node* b) { return ef.make_fluent_reference(q, {b}); }
    Node* r_of(Node* x) { return ef.make_fluent_reference(r, {x}); }

    // Gives null for a name that is not there, so a test should check the names before it reads
    // through the pointer.
    static std::shared_ptr<ActionImpl> result_action(const ProblemInstanceImpl& p, const std::string& name) {
        auto it = p.actions().find(name);
        return it == p.actions().end() ? nullptr : it->second;
    }
    // The lifted action and full arguments a ground action stands for.
    static std::string lifted(const Grounder& g, const ProblemInstanceImpl& p, const std::string& name) {
        // Passes no arguments, which fits ground actions whose parameters were all finite. One
        // with an open parameter would need a value for it here.
        auto [instance, action, arguments] = g.map_back(nullptr, result_action(p, name), {});
        std::string out = action->name() + "(";
        for (std::size_t i = 0; i < arguments.size(); ++i) out += (i ? ", " : "") + text(arguments[i]);
        return out + ")";
    }
};

// The values of a boolean come in the order true, false, so a_0 has b = true and a_1 has b =
// false. The finite parameter is gone from the ground action, its value written into the
// condition.
TEST_F(GrounderTest, BooleanParameterGivesOneNamedActionPerValue) {
    auto b = param("b", boolean);
    auto a = action("a", {b}, {at_start(q_of(ref(b)))});
    Grounder g(problem({a}), false, true);
    auto result = g.get_result();
    EXPECT_EQ(action_names(*result), (std::vector<std::string>{"a_0", "a_1"}));
    EXPECT_EQ(lifted(g, *result, "a_0"), "a(true)");
    EXPECT_EQ(lifted(g, *result, "a_1"), "a(false)");
    EXPECT_EQ(printed(*result_action(*result, "a_1")), std::vector<std::string>{text(at_start(q_of(no())))});
    EXPECT_FALSE(result_action(*result, "a_0")->has_parameters());
    // Without ground fluents, the fluents are the input's objects.
    EXPECT_EQ(result->fluents().at("q"), q);
    EXPECT_EQ(result->instances().at("o1"), o1);
    EXPECT_EQ(result->user_types().at("T"), t);
}

// x and y over {o1, o2} give four combinations, with the first parameter changing fastest. Pruning
// drops the two with x = y, and the numbers are given to those that remain, so move(o2, o1) is
// move_0 with pruning and move_1 without.
TEST_F(GrounderTest, PruningDropsFalseCombinationsAndNumbersTheRest) {
    auto x = param("x", t);
    auto y = param("y", t);
    Node* differ = at_start(ef.make_not(ef.make_equals(ref(x), ref(y))));
    Node* effect = at_end(ef.make_assign(r_of(ref(y)), yes()));
    auto move = action("move", {x, y}, {differ, effect});
    struct Case {
        bool prune;
        std::vector<std::string> names;
        std::vector<std::string> lifted;
    };
    // Combinations in order: (o1, o1), (o2, o1), (o1, o2), (o2, o2).
    const Case cases[] = {
        {true, {"move_0", "move_1"}, {"move(o2, o1)", "move(o1, o2)"}},
        {false,
         {"move_0", "move_1", "move_2", "move_3"},
         {"move(o1, o1)", "move(o2, o1)", "move(o1, o2)", "move(o2, o2)"}},
    };
    for (const auto& c : cases) {
        Grounder g(problem({move}), false, c.prune);
        auto result = g.get_result();
        // Stops here on a mismatch, because the loop below looks up each of these names.
        ASSERT_EQ(action_names(*result), c.names);
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(lifted(g, *result, c.names[i]), c.lifted[i]);
        }
        // A condition made true is left out; one made false stays when kept.
        const auto kept = printed(*result_action(*result, c.prune ? "move_0" : "move_1"));
        EXPECT_EQ(kept, std::vector<std::string>{text(at_end(ef.make_assign(r_of(ref(o1)), yes())))});
        // Without pruning move_0 is move(o1, o1). Its condition is folded to false but has to
        // stay, so that the action can still never be applied.
        if (!c.prune) {
            EXPECT_EQ(
                printed(*result_action(*result, "move_0")),
                (std::vector<std::string>{text(at_start(no())), text(at_end(ef.make_assign(r_of(ref(o1)), yes())))}));
        }
    }
}

// Substitution can make two different effects write the same fluent. For b = true, clash sets
// q(true) to true and to false at the start; for b = false it writes q(true) and q(false), which
// is fine.
TEST_F(GrounderTest, TwoWritesOfOneFluentAtOneTimeDropTheActionWhenPruning) {
    auto b = param("b", boolean);
    // For b = true both effects write q(true) at the start.
    auto clash = action("clash", {b}, {at_start(ef.make_assign(q_of(yes()), yes())),
                                       at_start(ef.make_assign(q_of(ref(b)), no()))});
    // Writing one fluent at the start and at the end is no conflict.
    auto toggle = action("toggle", {b}, {at_start(ef.make_assign(q_of(ref(b)), yes())),
                                         at_end(ef.make_assign(q_of(ref(b)), no()))});
    Grounder pruning(problem({clash, toggle}), false, true);
    auto result = pruning.get_result();
    // Just clash(false) is left of clash, and it gets number 0 although it is the second
    // combination.
    EXPECT_EQ(action_names(*result), (std::vector<std::string>{"clash_0", "toggle_0", "toggle_1"}));
    EXPECT_EQ(lifted(pruning, *result, "clash_0"), "clash(false)");

    // Without pruning the conflicting combination stays and takes its number, so clash has two
    // versions again.
    Grounder keeping(problem({clash, toggle}), false, false);
    EXPECT_EQ(action_names(*keeping.get_result()),
              (std::vector<std::string>{"clash_0", "clash_1", "toggle_0", "toggle_1"}));
}

// A missing constant value is not a matter of pruning: an expression that reads c(o2) cannot be
// evaluated at all, so use(o2) has to go even with the flag off.
TEST_F(GrounderTest, ConstantWithoutValueDropsTheCombinationEvenWithoutPruning) {
    auto table = std::make_shared<FunctionValueImpl>();
    // Gives c a value for o1 and none for o2.
    table->add_assignment({ref(o1)}, num(5));
    auto c = mf.make_constant("c", integers, {}, {param("o", t)}, {{"", table}});
    auto o = param("o", t);
    auto use = action("use", {o}, {at_start(ef.make_gt(ef.make_constant_reference(c, {ref(o)}), num(0)))});
    // Has to exist before get_result runs, since the message is logged while the actions are
    // ground.
    LogCapture log;
    Grounder g(problem({use}, {}, {c}), false, false);
    auto result = g.get_result();
    EXPECT_EQ(action_names(*result), std::vector<std::string>{"use_0"});
    // The condition becomes 5 > 0 for o1, which is true and therefore left out, so the action ends
    // up with no expressions.
    EXPECT_EQ(lifted(g, *result, "use_0"), "use(o1)");
    // The value is folded in.
    EXPECT_TRUE(printed(*result_action(*result, "use_0")).empty());
    const std::string pruned = "--> Pruning action use because it contains a constant that is not initialized: "
                               "No value for constant " +
                               text(ef.make_constant_reference(c, {ref(o2)}));
    const auto messages = log.messages();
    // Exactly one message for the one dropped combination: neither silence nor a repeat would
    // pass.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), pruned), 1);
}

// A fluent without writers keeps its start value for the whole plan, so a duration can take the
// value directly and a combination without one can be dropped. The test separates this from a
// fluent that merely lacks a start value but is written by an action.
TEST_F(GrounderTest, FluentThatNothingWritesIsReadAsItsStartValue) {
    // len(x) is given for o1 only and no action writes it; w(x) has no value
    // either, but an action writes it, so a plan may give it one.
    auto len = mf.make_fluent("len", integers, {}, {param("x", t)});
    auto w = mf.make_fluent("w", integers, {}, {param("x", t)});
    auto x = param("x", t);
    // The duration is where the value matters: for o1 it turns into duration == 4, while for o2
    // there is nothing to put in and go(o2) is dropped.
    Node* duration = ef.make_equals(ef.make_duration_anchor(), ef.make_fluent_reference(len, {ref(x)}));
    Node* positive = at_start(ef.make_gt(ef.make_fluent_reference(len, {ref(x)}), num(0)));
    auto go = action("go", {x}, {duration, positive});
    auto y = param("y", t);
    auto set = action("put", {y}, {at_end(ef.make_assign(ef.make_fluent_reference(w, {ref(y)}), num(1)))});
    auto z = param("z", t);
    // Reads w, which has no start value for either instance. Both versions must stay, as put can
    // give w a value first.
    auto use = action("use", {z}, {at_start(ef.make_gt(ef.make_fluent_reference(w, {ref(z)}), num(0)))});
    // The sole start value in the problem: len(o1) = 4.
    const std::vector<Node*> start = {at_start(ef.make_assign(ef.make_fluent_reference(len, {ref(o1)}), num(4)))};
    // Dropping go(o2) must not depend on the pruning flag, so both settings share the same
    // expectations.
    for (const bool prune : {true, false}) {
        LogCapture log;
        Grounder g(problem({go, set, use}, {len, w}, {}, {}, start), false, prune);
        auto result = g.get_result();
        EXPECT_EQ(action_names(*result), (std::vector<std::string>{"go_0", "put_0", "put_1", "use_0", "use_1"}));
        EXPECT_EQ(lifted(g, *result, "go_0"), "go(o1)");
        // The duration reads the value; the condition still reads the fluent.
        EXPECT_EQ(printed(*result_action(*result, "go_0")),
                  (std::vector<std::string>{
                      text(ef.make_equals(ef.make_duration_anchor(), num(4))),
                      text(at_start(ef.make_gt(ef.make_fluent_reference(len, {ref(o1)}), num(0)))),
                  }));
        const std::string pruned = "--> Pruning action go because it contains a constant that is not initialized: "
                                   "No value for fluent " +
                                   text(ef.make_fluent_reference(len, {ref(o2)}));
        const auto messages = log.messages();
        EXPECT_EQ(std::count(messages.begin(), messages.end(), pruned), 1);
    }
    // Without go there is no read of len, and w is written by put, so nothing counts as missing.
    // The next call has go read len(o2), which no one writes and which has no value.
    EXPECT_FALSE(reads_missing_static_value(*problem({set, use}, {w})));
    EXPECT_TRUE(reads_missing_static_value(*problem({go}, {len}, {}, {}, start)));
    // With every value given nothing is missing.
    std::vector<Node*> both = start;
    both.push_back(at_start(ef.make_assign(ef.make_fluent_reference(len, {ref(o2)}), num(2))));
    EXPECT_FALSE(reads_missing_static_value(*problem({go}, {len}, {}, {}, both)));
    // A timed value makes the fluent change during the plan.
    std::vector<Node*> timed = start;
    // Assigns len(o2) at time 5 instead of at the start. That is enough to make len a changing
    // fluent, so the missing start value no longer counts.
    timed.push_back(ef.make_temporal_expression(ef.make_point_interval(num(5)),
                                                ef.make_assign(ef.make_fluent_reference(len, {ref(o2)}), num(2))));
    EXPECT_FALSE(reads_missing_static_value(*problem({go}, {len}, {}, {}, timed)));
    // So does an action that only increases it.
    auto v = param("v", t);
    // An increase counts as a write just as an assignment does, even though it needs an earlier
    // value to work on.
    auto grow = action("grow", {v}, {at_end(ef.make_increase(ef.make_fluent_reference(len, {ref(v)}), num(1)))});
    EXPECT_FALSE(reads_missing_static_value(*problem({go, grow}, {len}, {}, {}, start)));
}

// drop_never_applicable goes beyond pruning: it evaluates conditions on static fluents against the
// start values and drops steps that cannot be applied in any state. The names must not shift
// because of it, so if move_0 is dropped, the other action is still called move_1.
TEST_F(GrounderTest, ActionsNoStateCanApplyAreLeftOutOnRequestAndTheRestKeepTheirNames) {
    // link(x, y) is static: true for (o1, o2) only. r is written by move.
    auto link = mf.make_fluent("link", boolean, {}, {param("a", t), param("b", t)});
    auto link_of = [&](Node* a, Node* b) { return ef.make_fluent_reference(link, {a, b}); };
    // Selects how the condition on link is written, since the request has to see through a bare
    // atom, a negation and a conjunction with a changing fluent.
    enum Form { ATOM, NEGATED, CONJUNCTION };
    struct Case {
        const char* what;
        Form form;
        bool drop;
        // Whether r(o2) has a start value.
        bool all_given;
        std::vector<std::string> lifted;
    };
    // Combinations: (o1, o1) and (o2, o2) write r twice at the end and are
    // always dropped; (o2, o1) then (o1, o2) are named move_0 and move_1.
    const Case cases[] = {
        {"atom, kept without the request", ATOM, false, true, {"move(o2, o1)", "move(o1, o2)"}},
        {"atom", ATOM, true, true, {"", "move(o1, o2)"}},
        {"negated atom", NEGATED, true, true, {"move(o2, o1)", ""}},
        {"condition of another form", CONJUNCTION, true, true, {"", "move(o1, o2)"}},
        {"a reference without start value hides no error", ATOM, true, false, {"move(o2, o1)", "move(o1, o2)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto x = param("x", t);
        auto y = param("y", t);
        Node* linked = link_of(ref(x), ref(y));
        // In the conjunction, r(x) is written by move and can change, so the decision has to come
        // from link alone.
        Node* condition = c.form == ATOM      ? linked
                          : c.form == NEGATED ? ef.make_not(linked)
                                              : ef.make_and({linked, r_of(ref(x))});
        // Ends by setting r(y) and clearing r(x). With x = y these are two writes to one fluent at
        // one time, which pruning removes before the numbers are given.
        auto move = action("move", {x, y},
                           {at_start(r_of(ref(x))), at_start(condition), at_end(ef.make_assign(r_of(ref(y)), yes())),
                            at_end(ef.make_assign(r_of(ref(x)), no()))});
        std::vector<Node*> start;
        for (auto a : {o1, o2}) {
            // Leaves out r(o2) when all_given is false; r(o1) has a value in each case.
            if (c.all_given || a == o1) start.push_back(at_start(ef.make_assign(r_of(ref(a)), yes())));
            for (auto b : {o1, o2}) {
                // Each pair gets an explicit value, true for (o1, o2) and false for the other
                // three, so link itself has no gaps.
                start.push_back(at_start(ef.make_assign(link_of(ref(a), ref(b)), a == o1 && b == o2 ? yes() : no())));
            }
        }
        Grounder g(problem({move}, {link}, {}, {}, start), false, true);
        // Has to come before get_result, which is where the actions are ground.
        if (c.drop) g.drop_never_applicable();
        auto result = g.get_result();
        std::vector<std::string> names;
        // The position in the list is the number in the name. Skipping an empty entry leaves a
        // gap, so for {"", "move(o1, o2)"} the expected names are just move_1.
        for (std::size_t i = 0; i < c.lifted.size(); ++i) {
            const std::string name = "move_" + std::to_string(i);
            if (c.lifted[i].empty()) continue;
            names.push_back(name);
            EXPECT_EQ(lifted(g, *result, name), c.lifted[i]);
        }
        EXPECT_EQ(action_names(*result), names);
    }
}

// Compares the grounder with an independent calculation: substitute the values into each lifted
// expression, simplify, and leave out what became true. However the grounder shares work between
// combinations, it has to arrive at the same expressions.
TEST_F(GrounderTest, GroundExpressionsAreTheFoldedSubstitutions) {
    auto table = std::make_shared<FunctionValueImpl>();
    table->add_assignment({ref(o1)}, num(5));
    table->add_assignment({ref(o2)}, num(1));
    auto c = mf.make_constant("c", integers, {}, {param("o", t)}, {{"", table}});
    auto x = param("x", t);
    auto k = param("k", mf.make_integer_type(integer(1), integer(2)));
    // Chosen so that folding gives different results: k + 1 >= 3 is false for k = 1 and true for k
    // = 2, and c(x) + k > 5 is true for o1, where 5 + 1 = 6, and false for o2. The duration k *
    // c(x) becomes a plain number.
    const std::vector<Node*> lifted_expressions{
        at_start(ef.make_ge(ef.make_plus(ref(k), num(1)), num(3))),
        at_end(ef.make_assign(r_of(ref(x)), ef.make_equals(ref(x), ref(o1)))),
        at_start(ef.make_gt(ef.make_plus(ef.make_constant_reference(c, {ref(x)}), ref(k)), num(5))),
        ef.make_assign(ef.make_duration_anchor(), ef.make_times(ref(k), ef.make_constant_reference(c, {ref(x)})))};
    auto act = action("act", {x, k}, lifted_expressions);
    // Pruning is off so that combinations with a false condition stay and can be compared too.
    Grounder g(problem({act}, {}, {c}), false, false);
    auto result = g.get_result();
    ASSERT_EQ(result->actions().size(), 4u);
    for (const auto& [name, ground] : result->actions()) {
        // The values come back in the order of the lifted parameters, so values[0] belongs to x
        // and values[1] to k.
        auto [instance, lifted_action, values] = g.map_back(nullptr, ground, {});
        // Substitute, then fold, each expression on its own.
        ExpressionSubstituter substitute(env, {{ref(x), values[0]}, {ref(k), values[1]}}, {}, false);
        ExpressionSimplifier fold(env);
        // A set, as equal results must merge. For x = o2 and k = 1 the first and the third
        // expression both become false at the start and count once.
        ExpressionSet expected;
        for (Node* e : act->expressions()) {
            Node* folded = fold(substitute(e));
            // For an expression with a timing the truth value is its second child; an expression
            // without one is compared directly.
            Node* truth = ef.is_temporal_expression(folded) ? folded->child(1) : folded;
            if (truth != yes()) expected.insert(folded);
        }
        EXPECT_EQ(texts(std::vector<Node*>(ground->expressions().begin(), ground->expressions().end())),
                  texts(std::vector<Node*>(expected.begin(), expected.end())))
            << name;
    }
}

// A condition made false drops a combination only where it asks something
// at every length the action may take: over an interval that holds no point
// at some length, it asks nothing there. A condition made true is left out
// only where its times lie within the action at every length: a time outside
// a step leaves the step not applicable. (r != q is false on the diagonal,
// true off it; len is changed by w, so a step may take any length.)
TEST_F(GrounderTest, ConditionsWithTimesAreJudgedAtEveryLengthTheActionMayTake) {
    struct Case {
        std::string duration;
        std::string interval;
        // Whether the diagonal combinations are kept, and whether the others
        // keep their condition, made true.
        bool diagonal_kept;
        bool true_kept;
    };
    // With length 2, [start + 3, end] is the empty window [3, 2], so a false condition there asks
    // nothing and the diagonal stays; with length 4 it is [3, 4] and the diagonal goes. A single
    // point is never empty, so [start + 3] drops the diagonal at each length, but it can lie past
    // the end, so the true condition stays unless the length is fixed at 4. For lengths 1 to 3,
    // (start + 1, end - 1) is empty at 1, while [start + 1, end - 1] is [1, 2] at length 3.
    const Case cases[] = {
        {"duration := len", "[start + 3, end]", true, false},
        {"duration := len", "[start + 3, end] contains", true, false},
        {"duration := len", "(start, end)", true, false},
        {"duration := len", "[start, end]", false, false},
        {"duration := len", "[start + 3]", false, true},
        {"duration := len", "[end - 3]", false, true},
        {"duration := len", "[start + 1, end - 1]", true, false},
        {"duration := 2", "[start + 3, end]", true, false},
        {"duration := 4", "[start + 3, end]", false, false},
        {"duration := 4", "[start + 3]", false, false},
        {"duration >= 1 and duration <= 3", "(start + 1, end - 1)", true, false},
        {"duration >= 3 and duration <= 5", "[start + 1, end - 1]", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration + " " + c.interval);
        // A separate environment per case, because the same type, instance and fluent names are
        // declared again by each parse.
        Environment own;
        // The action w writes len, so the start value 2 must not be taken as the length of a.
        // Without w, len would be static and the cases with duration := len would be judged at
        // length 2 alone.
        std::istringstream in("type R; instance R r1, r2;\nfluent integer len; fluent boolean h;\n"
                              "[start] len := 2; [start] h := false;\n"
                              "action w() { duration := 1; [end] len := 5; };\n"
                              "action a(R r, R q) { " + c.duration + "; " + c.interval +
                              " r != q; [end] h := true; };\ngoal [end] h;\n");
        const auto input = AnmlParser(own).parse(in);
        Grounder g(input, false, true);
        const auto result = g.get_result();
        std::vector<std::string> kept;
        for (const auto& [name, ground] : result->actions()) {
            // w is in the problem for its effect on len and has no place in the list of
            // combinations.
            if (name == "w") continue;
            const std::string step = lifted(g, *result, name);
            kept.push_back(step);
            // One combination off the diagonal is enough to see whether the true condition was
            // kept; for the others just the name is recorded.
            if (step != "a(r1, r2)") continue;
            const auto& ef_own = own.get_expression_factory();
            // Looks for a timed expression whose body folded to true, which is the form a kept
            // condition takes.
            EXPECT_EQ(std::any_of(ground->expressions().begin(), ground->expressions().end(),
                                  [&](Node* e) {
                                      return ef_own.is_temporal_expression(e) &&
                                             ExpressionFactory::kind(e->child(1)) == ExpressionOperatorKind::TRUE;
                                  }),
                      c.true_kept);
        }
        // Written in combination order with the first parameter changing fastest, the order in
        // which the ground actions are listed.
        const std::vector<std::string> off = {"a(r2, r1)", "a(r1, r2)"};
        const std::vector<std::string> all = {"a(r1, r1)", "a(r2, r1)", "a(r1, r2)", "a(r2, r2)"};
        EXPECT_EQ(kept, c.diagonal_kept ? all : off);
    }
}

// The same end to end: a step of length 2, where [start + 3, end] holds no
// point, asks nothing of m (false, and static), nor does a containment over
// that window, and a step of length 2 cannot hold [start + 3]. Every plan
// is checked by the validator.
TEST_F(GrounderTest, EveryGroundingPlannerJudgesAConditionAtTheLengthOfItsStep) {
    // len starts at 2 and can become 5 through w. m starts false and is written by no action, so a
    // condition on it can hold only where it asks nothing.
    const std::string head = "type R; instance R r1, r2;\nfluent integer len; fluent boolean h; fluent boolean m;\n"
                             "[start] len := 2; [start] h := false; [start] m := false;\n"
                             "action w() { duration := 1; [end] len := 5; };\ngoal [end] h;\n";
    // In the first case a step of length 2 makes the window [3, 2] empty, so a reaches the goal
    // despite m being false. In the last case the point start + 3 always asks for m, so neither a
    // step of length 2 nor one of length 5 works and there is no plan.
    const struct {
        std::string action;
        std::string outcome;
        // Whether the forward planner is asked: it takes no interval in an
        // action whose length a state gives, nor a containment in an action.
        bool ftp;
    } cases[] = {
        {"action a(R r) { duration := len; [start + 3, end] m; [end] h := true; };", "plan", false},
        {"action a(R r) { duration := len; [start + 3, end] contains m; [end] h := true; };", "plan", false},
        {"action a(R r, R q) { duration := len; [start + 3, end] r != q; [end] h := true; };", "plan", false},
        {"action a(R r, R q) { duration := 2; [start + 3, end] r != q; [end] h := true; };", "plan", true},
        // Made true for r != q, the condition still puts a time past the end
        // of a step of 2: a follows w.
        {"action a(R r, R q) { duration := len; [start + 3] r != q; [end] h := true; };", "plan", true},
        {"action a(R r, R q) { duration := len; [start + 3] r == q and m; [end] h := true; };", "no plan", true},
    };
    for (const auto& c : cases) {
        for (const std::string planner : {"tsimple", "iw", "ftp", "smt"}) {
            // Leaves this planner out of the cases it takes no part in, while the other three
            // still run them.
            if (planner == "ftp" && !c.ftp) continue;
            EXPECT_EQ(velko::testing::planner_outcome(planner, head + c.action, 8L), c.outcome)
                << planner << " on\n" << c.action;
        }
    }
}

// Naming and folding depend on finite parameters. Without one there is a single version, so it
// gets no number, and its conditions are simplified but kept even when they become true or false;
// pruning is on here and still drops nothing.
TEST_F(GrounderTest, ActionsWithoutFiniteParametersKeepTheirNameAndEveryCondition) {
    auto s = action("s", {}, {at_start(ef.make_equals(num(1), num(1))), at_start(ef.make_equals(num(1), num(2)))});
    auto n = param("n", integers);
    // The integer parameter has no bounds, so its values cannot be listed and it has to stay a
    // parameter.
    auto v = action("v", {n}, {at_start(ef.make_gt(ref(n), num(0)))});
    Grounder g(problem({s, v}), false, true);
    auto result = g.get_result();
    EXPECT_EQ(action_names(*result), (std::vector<std::string>{"s", "v"}));
    EXPECT_EQ(printed(*result_action(*result, "s")),
              (std::vector<std::string>{text(at_start(yes())), text(at_start(no()))}));
    // The open parameter is a fresh copy with the same name and type.
    auto ground_v = result_action(*result, "v");
    ASSERT_EQ(ground_v->parameters().size(), 1u);
    // Compares pointers: the ground action must own a parameter different from the lifted one, and
    // its condition has to refer to that new parameter.
    EXPECT_NE(ground_v->parameters()[0], n);
    EXPECT_EQ(ground_v->parameters()[0]->name(), "n");
    EXPECT_EQ(ground_v->parameters()[0]->type(), integers);
    EXPECT_EQ(printed(*ground_v),
              std::vector<std::string>{text(at_start(ef.make_gt(ref(ground_v->parameters()[0]), num(0))))});
    // The open argument 7 is passed through, since there are no finite values to merge with it.
    auto [instance, lifted_v, arguments] = g.map_back(nullptr, ground_v, {num(7)});
    EXPECT_EQ(lifted_v, v);
    EXPECT_EQ(arguments, std::vector<Node*>{num(7)});
}

// A simulated effect is a function the grounder cannot look into. It grounds the fluents the
// effect writes, and has to wrap the function so that it still receives the values of the lifted
// parameters.
TEST_F(GrounderTest, SimulatedEffectsOfGroundActionsSeeTheCombination) {
    std::vector<Node*> seen;
    // The function records its arguments in seen, captured by reference, so seen is declared first
    // and outlives the calls.
    auto lifted_effect = std::make_shared<SimulatedEffectImpl>(
        ef.make_point_interval(ef.make_end_anchor()), std::vector<Node*>{},
        [&seen](const SearchState*, const std::unordered_map<Node*, unsigned long>&, const std::vector<Node*>& args) {
            seen = args;
            return args;
        });
    auto b = param("b", boolean);
    auto x = param("x", t);
    // Uses the timing and function from above with the fluents q(b) and r(x), which refer to the
    // action's own parameters and so change with the combination.
    auto w = action("w", {b, x}, {}, {std::make_shared<SimulatedEffectImpl>(
                                           lifted_effect->timing, std::vector<Node*>{q_of(ref(b)), r_of(ref(x))},
                                           lifted_effect->function)});
    Grounder g(problem({w}), false, true);
    auto result = g.get_result();
    // Two booleans times two instances. b changes fastest, giving (true, o1), (false, o1), (true,
    // o2), (false, o2).
    ASSERT_EQ(action_names(*result).size(), 4u);
    // Combination 2 is (true, o2).
    auto w_2 = result_action(*result, "w_2");
    ASSERT_EQ(w_2->simulated_effects().size(), 1u);
    const auto& effect = *w_2->simulated_effects()[0];
    EXPECT_EQ(effect.timing, lifted_effect->timing);
    EXPECT_EQ(effect.fluents, (std::vector<Node*>{q_of(yes()), r_of(ref(o2))}));
    // Calls the function with 42, but seen must hold (true, o2): the arguments of a ground step
    // are replaced by those of its combination.
    effect.function(nullptr, {}, {num(42)});
    EXPECT_EQ(seen, (std::vector<Node*>{yes(), ref(o2)}));

    // Ground fluents are refused together with simulated effects, whatever the effect does with
    // them.
    Grounder fluents(problem({w}), true, true);
    EXPECT_EQ(error_text([&] { fluents.get_result(); }),
              "InternalError: Grounding on fluents cannot be applied to problem with simulated effects");
}

// Ground fluents are numbered in the order of combinations, first parameter fastest, and a number
// whose name is in use is skipped. The types are chosen to give sizes of six, two and zero.
TEST_F(GrounderTest, GroundFluentsFollowTheCombinationOrderAndAvoidTakenNames) {
    auto u = mf.make_user_type("U");
    auto a1 = mf.make_instance("a1", t);
    auto a2 = mf.make_instance("a2", t);
    auto b1 = mf.make_instance("b1", u);
    auto b2 = mf.make_instance("b2", u);
    auto b3 = mf.make_instance("b3", u);
    auto base = mf.make_user_type("Base");
    auto sub = mf.make_user_type("Sub");
    // Makes s1, an instance of Sub, the nearest thing to a value of Base. The names expected below
    // contain no version of only_sub, so an instance of a subtype does not count as a value here.
    sub->add_base_type(base);
    auto s1 = mf.make_instance("s1", sub);
    auto empty = mf.make_user_type("Empty");
    auto pair = mf.make_fluent("p", boolean, {}, {param("x", t), param("y", u)});
    // Empty has no instances, so none has no combination and disappears from the result.
    auto none = mf.make_fluent("none", boolean, {}, {param("e", empty)});
    auto only_sub = mf.make_fluent("only_sub", boolean, {}, {param("e", base)});
    // Occupies the name that the first version of q would take. So q(true) becomes q_1 and
    // q(false) becomes q_2.
    auto taken = mf.make_fluent("q_0", boolean, {}, {});
    // One finite and one open parameter: two versions, each keeping n.
    auto mixed = mf.make_fluent("m", integers, {}, {param("b", boolean), param("n", integers)});
    auto n = param("n", integers);
    // The first three goals pin the order: p(a1, b1), p(a2, b1) and p(a1, b2) must become p_0, p_1
    // and p_2. The last one, m(false, 3) == 1, must become m_1(3) == 1, with the open argument
    // kept.
    std::vector<Node*> goals{ef.make_fluent_reference(pair, {ref(a1), ref(b1)}),
                             ef.make_fluent_reference(pair, {ref(a2), ref(b1)}),
                             ef.make_fluent_reference(pair, {ref(a1), ref(b2)}),
                             q_of(no()),
                             ef.make_equals(ef.make_fluent_reference(mixed, {no(), num(3)}), num(1))};
    auto p = mf.make_problem_instance({}, {pair, none, only_sub, taken, mixed, q}, {}, {a1, a2, b1, b2, b3, s1},
                                      {t, u, base, sub, empty}, goals, {}, {});
    Grounder g(p, true, true);
    auto result = g.get_result();
    // Six versions of p from two instances of T and three of U, two each of m and q, and the
    // input's q_0.
    EXPECT_EQ(fluent_names(*result),
              (std::vector<std::string>{"m_0", "m_1", "p_0", "p_1", "p_2", "p_3", "p_4", "p_5", "q_0", "q_1", "q_2"}));
    // q_0 is the input's own fluent; q's versions skip its name.
    EXPECT_EQ(result->fluents().at("q_0"), taken);
    EXPECT_FALSE(result->fluents().at("q_1")->has_parameters());
    // The open parameter of m stays, as a fresh copy.
    ASSERT_EQ(result->fluents().at("m_1")->parameters().size(), 1u);
    EXPECT_EQ(result->fluents().at("m_1")->parameters()[0]->name(), "n");

    std::vector<std::string> rewritten;
    for (Node* e : result->expressions()) rewritten.push_back(text(e));
    // Builds the expected text from the fluents in the result, so it refers to the ground symbols
    // themselves.
    auto ground_ref = [&](const std::string& name, std::vector<Node*> args) {
        return text(ef.make_fluent_reference(result->fluents().at(name), args));
    };
    std::vector<std::string> expected{ground_ref("p_0", {}), ground_ref("p_1", {}), ground_ref("p_2", {}),
                                      ground_ref("q_2", {}),
                                      text(ef.make_equals(ef.make_fluent_reference(result->fluents().at("m_1"),
                                                                                   {num(3)}),
                                                          num(1)))};
    // Sorts both sides, as the order of the rewritten goals is not under test.
    std::sort(expected.begin(), expected.end());
    std::sort(rewritten.begin(), rewritten.end());
    EXPECT_EQ(rewritten, expected);
}

// A ground constant takes no arguments, so its one value has to be found while grounding: from the
// table, or from the default. Where neither gives one, the pddl option decides between refusing
// and leaving the constant without a value.
TEST_F(GrounderTest, GroundConstantsTakeTheirValuesOrFollowThePddlOption) {
    // Has a default of 3 and no single assignments, so d(true) and d(false) both have to take 3.
    auto defaults = mf.make_constant("d", integers, {}, {param("b", boolean)},
                                     {{"", std::make_shared<FunctionValueImpl>(num(3))}});
    auto partial_table = std::make_shared<FunctionValueImpl>();
    // Gives a value for true alone and no default, so the second version, for false, is the one
    // that lacks a value.
    partial_table->add_assignment({yes()}, num(1));
    auto partial = mf.make_constant("h", integers, {}, {param("b", boolean)}, {{"", partial_table}});
    // No table under the empty key at all.
    auto tableless = mf.make_constant("z", integers, {}, {param("b", boolean)}, {});
    auto open = mf.make_constant("k", integers, {}, {param("n", integers)}, {});

    Grounder ok(problem({}, {}, {defaults}), true, true);
    auto result = ok.get_result();
    for (const char* name : {"d_0", "d_1"}) {
        const auto& ground = result->constants().at(name);
        EXPECT_FALSE(ground->has_parameters());
        ASSERT_NE(ground->value(), nullptr);
        EXPECT_EQ(ground->value()->default_value(), num(3)) << name;
    }

    for (const auto& c : {partial, tableless}) {
        // Set again in each round, since the environment is shared and the second half of the
        // round leaves the option on.
        env.get_configuration().set_value("pddl", false);
        Grounder strict(problem({}, {}, {c}), true, true);
        EXPECT_EQ(error_text([&] { strict.get_result(); }), "InternalError: Constants values are not fully defined!");
        env.get_configuration().set_value("pddl", true);
        Grounder lenient(problem({}, {}, {c}), true, true);
        auto p = lenient.get_result();
        // Number 1 is the combination false, which has no value in either constant. The ground
        // constant must still hold a value object, just one without assignments.
        const auto& second = p->constants().at(c->name() + "_1");
        ASSERT_NE(second->value(), nullptr);
        EXPECT_FALSE(second->value()->has_assignments());
    }
    // The option is still on from the loop, so this refusal is independent of it: the values of an
    // unbounded integer cannot be listed at all.
    Grounder refused(problem({}, {}, {open}), true, true);
    EXPECT_EQ(error_text([&] { refused.get_result(); }),
              "InternalError: Ground all not supported for Constant with infinite formal parameters!");
}

// A user type with a constant inside is accepted as long as nothing reads that constant through an
// object. A fluent inside a user type is refused even if nothing reads it.
TEST_F(GrounderTest, OnlyFlatProblemsAreGround) {
    auto holder = mf.make_user_type("Holder");
    holder->add_constant(mf.make_constant("inner", integers, {"Holder"}, {}, {}));
    auto flat = mf.make_problem_instance({}, {}, {}, {}, {holder}, {}, {}, {});
    EXPECT_EQ(error_text([&] { Grounder(flat, true, true).get_result(); }), "");
    // Read through an object, in an action or by the problem, the member
    // is a constant no combination reads: the steps would go silently.
    auto h = param("h", holder);
    // Reads the constant through h, a parameter of the type that owns it.
    Node* inner_of_h = ef.make_scoping(ref(h), ef.make_constant_reference(holder->constants().at("inner"), {}));
    auto reads = action("reads", {h}, {at_start(ef.make_equals(inner_of_h, num(1)))});
    // Tries the same read in two places: first in a condition of an action, then in an expression
    // of the problem.
    for (const auto& read : {mf.make_problem_instance({reads}, {}, {}, {}, {holder}, {}, {}, {}),
                             mf.make_problem_instance({}, {}, {}, {}, {holder}, {at_start(ef.make_equals(
                                                                                     inner_of_h, num(1)))},
                                                      {}, {})}) {
        EXPECT_EQ(error_text([&] { Grounder(read, false, true).get_result(); }),
                  "InternalError: The grounding phase can be only applied to flattened models!");
    }

    auto nested = mf.make_user_type("Nested");
    nested->add_fluent(mf.make_fluent("inner", boolean, {"Nested"}, {}));
    auto p = mf.make_problem_instance({}, {}, {}, {}, {nested}, {}, {}, {});
    EXPECT_EQ(error_text([&] { Grounder(p, false, true).get_result(); }),
              "InternalError: The grounding phase can be only applied to flattened models!");
}

// Costs are stored per action, so grounding has to give each ground action its own cost, with
// values filled in. The other metrics are passed on, with fluents replaced where needed, and the
// cost metric is placed last.
TEST_F(GrounderTest, CostMetricIsGroundAndMovesBehindTheOtherMetrics) {
    auto table = std::make_shared<FunctionValueImpl>();
    table->add_assignment({ref(o1)}, num(5));
    auto price = mf.make_constant("price", integers, {}, {param("o", t)}, {{"", table}});
    auto o = param("o", t);
    auto buy = action("buy", {o}, {at_start(r_of(ref(o)))});
    auto rest = action("rest", {}, {});
    auto costs = std::make_shared<MinimizeActionCost>();
    // For o1 this is 5 + 1, the 6 checked below; for o2 the price is missing and no cost can be
    // computed.
    costs->add_cost(buy, ef.make_plus(ef.make_constant_reference(price, {ref(o)}), num(1)));
    costs->add_cost(rest, num(2));
    auto makespan = std::make_shared<MinimizeMakespan>();
    // Reads r(o2), so it has to be rewritten to the second ground version, r_1, whereas the
    // makespan metric has nothing to rewrite.
    auto final_value = std::make_shared<MaximizeExpressionOnFinalValue>(r_of(ref(o2)));

    // price(o2) has no value; the option lets grounding go on.
    env.get_configuration().set_value("pddl", true);
    LogCapture log;
    // The costs come first in the input, so the positions checked below prove that they were
    // moved.
    Grounder g(problem({buy, rest}, {}, {price}, {costs, makespan, final_value}), true, true);
    auto result = g.get_result();
    // buy(o2) has no price: it is dropped rather than kept without a cost.
    EXPECT_EQ(action_names(*result), (std::vector<std::string>{"buy_0", "rest"}));
    EXPECT_EQ(lifted(g, *result, "buy_0"), "buy(o1)");
    ASSERT_EQ(result->metrics().size(), 3u);
    EXPECT_EQ(result->metrics()[0], makespan);
    ASSERT_EQ(result->metrics()[1]->kind, MAXIMIZE_EXPRESSION_ON_FINAL_VALUE);
    EXPECT_EQ(static_cast<const MaximizeExpressionOnFinalValue&>(*result->metrics()[1]).expression,
              ef.make_fluent_reference(result->fluents().at("r_1"), {}));
    ASSERT_EQ(result->metrics()[2]->kind, MINIMIZE_ACTION_COST);
    const auto& ground_costs = static_cast<const MinimizeActionCost&>(*result->metrics()[2]).costs;
    ASSERT_EQ(ground_costs.size(), 2u);
    // The keys are the ground actions of the result, not the lifted ones.
    EXPECT_EQ(ground_costs.at(result_action(*result, "buy_0")), num(6));
    EXPECT_EQ(ground_costs.at(result_action(*result, "rest")), num(2));
    const auto messages = log.messages();
    // Counts messages by their beginning, because rfind from position 0 matches a prefix only. One
    // dropped action must give one message.
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.rfind("--> Pruning action buy", 0) == 0; }),
              1);

    // Leaves buy without a cost. This must be refused by name instead of counting buy as free.
    auto uncosted = std::make_shared<MinimizeActionCost>();
    uncosted->add_cost(rest, num(2));
    Grounder missing(problem({buy, rest}, {}, {price}, {uncosted}), false, true);
    EXPECT_EQ(error_text([&] { missing.get_result(); }),
              "InternalError: The following action does not have a cost: buy");
    // With two cost metrics it would be unclear which one gives an action its cost, so the second
    // is refused even though it is empty.
    Grounder twice(problem({rest}, {}, {}, {costs, std::make_shared<MinimizeActionCost>()}), false, true);
    EXPECT_EQ(error_text([&] { twice.get_result(); }), "InternalError: Multiple MINIMIZE_ACTION_COST metrics");
}

// Fixes the wording and the order of the messages. The total in the last one is the number of
// ground actions, here two for the two values of b.
TEST_F(GrounderTest, LogsItsProgressAtDebugLevel) {
    auto b = param("b", boolean);
    auto a = action("a", {b}, {});
    const std::vector<std::string> expected{"Grounder started!",
                                            "--> Re-introduce the top-level instances",
                                            "--> Re-introduce the top-level fluents and constants",
                                            "--> Re-introduce the user types",
                                            "--> Ground the actions",
                                            "--> Re-introduce all the expressions",
                                            "Grounding completed! (2 actions resulting)"};
    {
        // Lives in its own block, so this capture has ended before the next one starts.
        LogCapture log;
        Grounder(problem({a}), false, true).get_result();
        EXPECT_EQ(log.messages(), expected);
    }
    LogCapture quiet(3);
    Grounder(problem({a}), false, true).get_result();
    EXPECT_TRUE(quiet.messages().empty());
}

// Grounds one problem, with fluents too, before each plan test. The members are initialised in the
// order they are declared, so the actions have to stand above the grounder and the grounder above
// its result. Plans handed to map_back must use the actions found through ground(), since steps
// are recognised by the action object and not by its name.
class GrounderMappingTest : public GrounderTest {
protected:
    std::shared_ptr<ParameterImpl> b = param("b", boolean);
    std::shared_ptr<ActionImpl> a = action("a", {b}, {at_start(ef.make_assign(q_of(ref(b)), yes()))});
    // m(n: integer, x: T): the finite parameter after the open one.
    std::shared_ptr<ParameterImpl> n = param("n", integers);
    std::shared_ptr<ParameterImpl> x = param("x", t);
    // Its ground versions are m_0 for o1 and m_1 for o2, each with n as the one remaining
    // parameter. Merging arguments must therefore put the finite value second.
    std::shared_ptr<ActionImpl> m = action("m", {n, x}, {at_start(ef.make_gt(ref(n), num(0))), at_start(r_of(ref(x)))});
    // Fluents are ground as well, so post-conditions come back with ground fluents that have to be
    // translated.
    Grounder grounder{problem({a, m}), true, true};
    std::shared_ptr<ProblemInstanceImpl> result = grounder.get_result();
    std::shared_ptr<ActionImpl> ground(const std::string& name) { return result_action(*result, name); }
};

// Each mapped step must name the lifted action and carry its full argument list, built from the
// open arguments of the step and the values of the combination.
TEST_F(GrounderMappingTest, MapsPlansBackToLiftedActionsWithMergedArguments) {
    // q_1 stands for q(false), so the mapped condition must read q(false) and true. The second
    // condition contains no fluent and has to come back as the same node.
    Node* ground_post = ef.make_and(ef.make_fluent_reference(result->fluents().at("q_1"), {}), yes());
    Node* plain_post = ef.make_not(yes());
    auto tt = std::make_shared<TimeTriggeredPlan>(env);
    tt->add_step(
        std::make_shared<TimeTriggeredStep>(rational(0), ground("a_1"), std::vector<Node*>{}, ground_post, o1));
    // m_1 with the open argument 7 stands for m(7, o2): the step's argument goes to n, the first
    // parameter, and the combination's o2 to x, the second.
    tt->add_step(std::make_shared<TimeTriggeredStep>(rational(1), ground("m_1"), std::vector<Node*>{num(7)},
                                                     rational(3), plain_post, nullptr));
    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(grounder.map_back(tt));
    ASSERT_NE(back, nullptr);
    const auto& first = back->steps.at(rational(0))[0];
    EXPECT_EQ(first->action, a);
    EXPECT_EQ(first->parameters, std::vector<Node*>{no()});
    EXPECT_EQ(first->post_condition, ef.make_and(q_of(no()), yes()));
    // The step was given o1 as its instance, but a grounded problem is flat, so the mapped step
    // has none.
    EXPECT_EQ(first->instance, nullptr);
    const auto& second = back->steps.at(rational(1))[0];
    EXPECT_EQ(second->action, m);
    EXPECT_EQ(second->parameters, (std::vector<Node*>{num(7), ref(o2)}));
    EXPECT_EQ(second->post_condition, plain_post);
    EXPECT_EQ(second->duration, rational(3));

    auto pot = std::make_shared<POTPlan>(env);
    auto s1 = pot->add_step(rational(0), ground("m_0"), {num(1)}, rational(2), nullptr, o2);
    auto s2 = pot->add_step(rational(1), ground("a_0"), {}, nullptr, nullptr);
    // Links the two ground steps; after mapping, the step of a must still have the step of m as
    // its one predecessor.
    pot->add_precedence(s1, s2);
    auto pot_back = std::dynamic_pointer_cast<POTPlan>(grounder.map_back(pot));
    ASSERT_NE(pot_back, nullptr);
    ASSERT_EQ(pot_back->steps.size(), 2u);
    for (const auto& s : pot_back->steps) {
        EXPECT_EQ(s->instance, nullptr);
        // Tells the steps apart by their action, so the test does not depend on the order of the
        // plan's steps.
        if (s->action == a) {
            EXPECT_EQ(s->parameters, std::vector<Node*>{yes()});
            ASSERT_EQ(pot_back->predecessors(s).size(), 1u);
            EXPECT_EQ((*pot_back->predecessors(s).begin())->action, m);
        } else {
            EXPECT_EQ(s->parameters, (std::vector<Node*>{num(1), ref(o1)}));
        }
    }
}

TEST_F(GrounderMappingTest, RefusesStepsItCannotMap) {
    struct Case {
        std::shared_ptr<ActionImpl> action;
        std::vector<Node*> arguments;
        std::string error;
    };
    // The lifted a is not an action of the ground problem, so it cannot be mapped back. The number
    // of arguments must match the open parameters exactly: m_0 needs one and gets none, a_0 needs
    // none and gets one.
    const Case cases[] = {
        {a, {yes()}, "InternalError: Found an action that is unknown to the grounder!"},
        {ground("m_0"), {}, "InternalError: Missing parameters initialization in grounder map-back!"},
        {ground("a_0"), {num(1)}, "InternalError: Missing parameters initialization in grounder map-back!"},
    };
    for (const auto& c : cases) {
        auto plan = std::make_shared<TimeTriggeredPlan>(env);
        plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), c.action, c.arguments, nullptr, nullptr));
        EXPECT_EQ(error_text([&] { grounder.map_back(plan); }), c.error) << c.action->name();
    }
    // The overload for a single action refuses the same lifted action in other words than the one
    // for plans does.
    EXPECT_EQ(error_text([&] { grounder.map_back(nullptr, a, {}); }),
              "InternalError: Found an action that is unknown to the transformer!");
    EXPECT_EQ(error_text([&] { grounder.map_back(nullptr, ground("m_0"), {}); }),
              "InternalError: Missing parameters initialization in grounder map-back!");
    EXPECT_EQ(error_text([&] { grounder.map_back(std::shared_ptr<Plan>()); }),
              "InternalError: Unknown plan kind to be converted by grounder");
}

// Going forward splits the arguments that going back merges, so the round trip has to restore
// actions, arguments, start times and durations. Post-conditions and instances do not survive it.
TEST_F(GrounderMappingTest, MapsPlansForwardAndBackToTheSameSteps) {
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    // Has both a post-condition and an instance, to show that the forward mapping drops them.
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), a, std::vector<Node*>{yes()}, no(), o1));
    // The arguments (5, o2) are split: o2 selects m_1, and 5 stays as its argument.
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(2), m, std::vector<Node*>{num(5), ref(o2)},
                                                       rational(1), nullptr, nullptr));
    auto forward = grounder.map_forward(plan);
    const auto& f0 = forward->steps.at(rational(0))[0];
    EXPECT_EQ(f0->action, ground("a_0"));
    EXPECT_TRUE(f0->parameters.empty());
    EXPECT_EQ(f0->post_condition, nullptr);
    EXPECT_EQ(f0->instance, nullptr);
    const auto& f2 = forward->steps.at(rational(2))[0];
    EXPECT_EQ(f2->action, ground("m_1"));
    EXPECT_EQ(f2->parameters, std::vector<Node*>{num(5)});

    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(grounder.map_back(forward));
    ASSERT_EQ(back->size(), plan->size());
    // Each start time in this plan has one step, so comparing the first entry covers the whole
    // plan, once the sizes agree.
    for (const auto& [start, steps] : plan->steps) {
        const auto& old = steps[0];
        const auto& again = back->steps.at(start)[0];
        EXPECT_EQ(again->action, old->action);
        EXPECT_EQ(again->parameters, old->parameters);
        EXPECT_EQ(again->has_duration, old->has_duration);
        EXPECT_EQ(again->duration, old->duration);
        EXPECT_EQ(again->post_condition, nullptr);
    }

    // The overload for a single action returns a list of steps, here one. false selects a_1, no
    // arguments are left over, and the instance o1 is dropped.
    auto single = grounder.map_forward(o1, a, {no()});
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(std::get<0>(single[0]), nullptr);
    EXPECT_EQ(std::get<1>(single[0]), ground("a_1"));
    EXPECT_TRUE(std::get<2>(single[0]).empty());
    EXPECT_EQ(std::get<3>(single[0]), nullptr);
}

TEST_F(GrounderMappingTest, RefusesForwardStepsItCannotMap) {
    const std::string only_finite =
        "InternalError: Grounder map forward works only with action with only finite parameters!";
    // m has the open parameter n, so this overload refuses it, although the one for plans maps it.
    // The next line gives a an object where a boolean belongs, which matches no combination and
    // gets the same message.
    EXPECT_EQ(error_text([&] { grounder.map_forward(nullptr, m, {ref(o1)}); }), only_finite);
    EXPECT_EQ(error_text([&] { grounder.map_forward(nullptr, a, {ref(o1)}); }), only_finite);
    struct Case {
        std::shared_ptr<ActionImpl> action;
        std::vector<Node*> arguments;
        std::string error;
    };
    // For plans the refusals differ: o1 is no value of b, so no ground action is found, and a_0 is
    // itself the outcome of grounding and not an action of the input. m is given one argument
    // where it takes two.
    const Case cases[] = {
        {a, {ref(o1)}, "InternalError: Found an action that is unknown to the grounder!"},
        {ground("a_0"), {}, "InternalError: Found an action that is unknown to the grounder!"},
        // Fewer arguments than parameters are refused, not read past the end.
        {m, {num(1)}, "InternalError: Missing parameters initialization in grounder map-forward!"},
    };
    for (const auto& c : cases) {
        auto plan = std::make_shared<TimeTriggeredPlan>(env);
        plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), c.action, c.arguments, nullptr, nullptr));
        EXPECT_EQ(error_text([&] { grounder.map_forward(plan); }), c.error) << c.action->name();
    }
}

}  // namespace
}  // namespace velko::model
