// Start values that read other fluents: every planner reads them one after
// another, each in the values given before it, and the validator accepts
// what they plan; one read before its fluent has a value gives no plan.
// Two that differ for one fluent are refused by name.
#include <string>
#include <utility>
#include <vector>

#include "capi_test_util.h"

namespace velko_capi_test {
namespace {

// Fixture for problems whose start values depend on each other or clash. Its helpers reduce a plan
// to the validator's number: 1 for a valid plan, 0 for an invalid one, -1 when the validator
// itself refuses the problem.
class StartValuesTest : public ProblemTest {
protected:
    velko_problem parse(const std::string& name, const std::string& text) { return parse_written(files, name, text); }
    // The verdict on a plan a planner found (-2 when it found none).
    int verdict(velko_problem p, velko_ttplan plan) {
        // A missing plan is recorded as a failure here, and the message is cleared so that a later
        // check of last_error() does not see it. The value -2 lies outside the validator's own 1,
        // 0 and -1, so a caller comparing with any of those also fails.
        if (velko_ttplan_is_error(plan)) {
            ADD_FAILURE() << "no plan: " << last_error();
            velko_reset_error_message();
            return -2;
        }
        // The plan handle is consumed: it is destroyed once the verdict is taken, so callers can
        // pass a planner's result straight in and must not use it afterwards.
        const int v = velko_ttplan_validate(p, plan);
        velko_ttplan_destroy(plan);
        return v;
    }
    // Takes a plan written as text through a scratch file and the plan parser, so the validator
    // can be tested without relying on any planner. A parse failure is recorded but does not stop
    // the helper; the handle still goes on to the validator.
    int hand_verdict(velko_problem p, const std::string& text) {
        velko_ttplan plan = velko_parse_ttplan(p, files.write("plan.txt", text).c_str());
        EXPECT_FALSE(velko_ttplan_is_error(plan)) << last_error();
        const int v = velko_ttplan_validate(p, plan);
        velko_ttplan_destroy(plan);
        return v;
    }

    // The hand plan `0: a() [1]` and every planner's plan are valid.
    void expect_every_planner_valid(velko_problem p) {
        EXPECT_EQ(hand_verdict(p, "0: a() [1]\n"), 1) << last_error();
        EXPECT_EQ(verdict(p, velko_do_ftp_planning(p)), 1);
        EXPECT_EQ(verdict(p, velko_do_smt_planning(p, 6)), 1);
        // These two share one signature and return a velko_potplan, unlike the two planners above,
        // so they can be looped over. Their plan is converted to a velko_ttplan before validation;
        // verdict() destroys the converted plan, while the original is destroyed separately below.
        for (auto planner : {&velko_do_tsimple_planning, &velko_do_iw_planning}) {
            velko_potplan plan = planner(p);
            // A fatal assertion returns from this helper only: the remaining planner is skipped,
            // but the calling test carries on with its next case.
            ASSERT_FALSE(velko_potplan_is_error(plan)) << last_error();
            EXPECT_EQ(verdict(p, velko_ttplan_from_potplan(plan)), 1);
            velko_potplan_destroy(plan);
        }
    }

    ScratchFiles files{"start_values_"};
};

// x, v and w have no value in their declarations, so each test has to supply them. The goals used
// with this text require done, which starts false and becomes true only at the end of a(), so a
// plan needs that action; `0: a() [1]` is the shortest form of it.
const char* const kBase =
    "fluent integer [0, 100] x; fluent integer [0, 100] v; fluent integer [0, 100] w;\n"
    "fluent boolean done := false;\n"
    "action a() { duration := 1; [end] done := true; };\n";

TEST_F(StartValuesTest, EveryPlannerAndTheValidatorReadThemAlike) {
    // Each goal fixes the computed number, so a wrong reading order shows up as a missing or
    // invalid plan. In the second case x is 5, v becomes 5 + 1 = 6 and w becomes 6 * 2 = 12. The
    // third writes the same instant as 0, 0.0 and start, and w must still see v as 6.
    const std::vector<std::string> cases = {
        "[start] x := 5; [start] v := x + 1; [start] w := 0; goal [end] v == 6 and done;",
        "[start] x := 5; [start] v := x + 1; [start] w := v * 2; goal [end] w == 12 and done;",
        "[0] x := 5; [0.0] v := x + 1; [start] w := v; goal [end] w == 6 and done;",
    };
    int n = 0;
    for (const std::string& c : cases) {
        SCOPED_TRACE(c);
        velko_problem p = parse(std::to_string(n++) + ".anml", kBase + c);
        expect_every_planner_valid(p);
    }
}

TEST_F(StartValuesTest, OneReadBeforeItsFluentHasAValueGivesNoPlan) {
    // The same assignments as in a working case, but v reads x one statement before x receives 5.
    // Statement order decides, even though all of them hold at the same instant.
    velko_problem p = parse("before.anml", std::string(kBase) +
                                               "[start] v := x + 1; [start] x := 5; [start] w := 0;\n"
                                               "goal [end] done;");
    // The validator's answer is 0, an invalid plan, and not the -1 of a refused problem; the
    // planner below reports the cause as an error instead.
    EXPECT_EQ(hand_verdict(p, "0: a() [1]\n"), 0) << last_error();
    velko_ttplan plan = velko_do_ftp_planning(p);
    EXPECT_TRUE(velko_ttplan_is_error(plan));
    EXPECT_EQ(last_error(), "InternalError: Found an uninitialized fluent: x");
    velko_reset_error_message();
}

// No state holds two values of one fluent: two start values that differ,
// however given (timed at the start or at 0, untimed, by a forall, in the
// declaration), are refused by name; the same value given twice is one
// value, and every planner plans with it.
TEST_F(StartValuesTest, TwoThatDifferAreRefusedByNameAndOneGivenTwiceIsKept) {
    const std::string head =
        "type T; instance T o1, o2;\nfluent integer [0, 9] f(T t); fluent integer [0, 9] x; fluent integer [0, 9] v;\n"
        "fluent boolean done := false;\naction a() { duration := 1; [end] done := true; };\ngoal [end] done;\n";
    // Gives both f(o1) and f(o2) the value 0, so a row that adds f(o2) := 3 clashes as "0 and 3".
    const std::string all_zero = "[start] forall (T t) { f(t) := 0; };";
    const std::string refused = "InvalidParameterError: in the problem: the fluent ";
    // Each row pairs the start values with the expected refusal; an empty refusal means the
    // problem must be accepted and planned. Values are compared after evaluation and reported in
    // the order given: with x at 5, v := x + 1 gives 6, so a further v := 5 is refused as "6 and
    // 5" while v := 6 is accepted. Increases are refused whatever their amount, even x :+= 0.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {all_zero + " [start] x := 1; [start] x := 2; [start] v := 0;", refused + "x is given two start values, 1 and 2"},
        {all_zero + " x := 1; [0] x := 2; [start] v := 0;", refused + "x is given two start values, 1 and 2"},
        {"[start] f(o1) := 1; [start] f(o2) := 1; [start] f(o1) := 2; [start] x := 0; [start] v := 0;",
         refused + "f(o1) is given two start values, 1 and 2"},
        {all_zero + " [start] f(o2) := 3; [start] x := 0; [start] v := 0;",
         refused + "f(o2) is given two start values, 0 and 3"},
        {all_zero + " [start] x := 0; [start] v := 0; [start] done := true;",
         refused + "done is given two start values, false and true"},
        {all_zero + " [start] x := 5; [start] v := x + 1; [start] v := 5;",
         refused + "v is given two start values, 6 and 5"},
        // An increase or a decrease has no value of its own.
        {all_zero + " [start] x := 1; [start] x :+= 2; [start] v := 0;",
         refused + "x is given a start value by an increase: [start] (x :+= 2)"},
        {all_zero + " [0] x := 1; [start] x :+= 1; [start] v := 0;",
         refused + "x is given a start value by an increase: [start] (x :+= 1)"},
        {all_zero + " [start] forall (T t) { f(t) :-= 1; }; [start] x := 1; [start] v := 0;",
         refused + "f(o1) is given a start value by a decrease: [start] (f(o1) :-= 1)"},
        {all_zero + " [start] x := 1; x :+= 0; [start] v := 0;",
         refused + "x is given a start value by an increase: (x :+= 0)"},
        {all_zero + " [0] f(o2) := 0; x := 1; [start] x := 1; [start] v := 0; [start] done := false;", ""},
        {all_zero + " [start] x := 5; [start] v := x + 1; [start] v := 6;", ""},
    };
    int n = 0;
    for (const auto& [values, refusal] : cases) {
        SCOPED_TRACE(values);
        const std::string text = head + values + "\n";
        if (!refusal.empty()) {
            velko_reset_error_message();
            // The refusal comes from the parser itself, so there is no problem to hand to a
            // planner and the loop moves on to the next row.
            EXPECT_TRUE(velko_problem_is_error(velko_parse_anml(env, files.write("refused.anml", text).c_str())));
            EXPECT_EQ(last_error(), refusal);
            velko_reset_error_message();
            continue;
        }
        velko_problem p = parse(std::to_string(n++) + ".anml", text);
        expect_every_planner_valid(p);
    }
}

// A problem made through the interface, with two start values that differ:
// every component refuses it with the reader's text.
TEST_F(StartValuesTest, EveryComponentRefusesTwoThatDifferAlike) {
    velko_type integer_type = velko_integer_type_lub(env, 0, 9);
    velko_type boolean = velko_boolean_type(env);
    velko_fluent x = velko_fluent_new(env, "x", integer_type, nullptr, 0, nullptr, 0);
    velko_fluent done = velko_fluent_new(env, "done", boolean, nullptr, 0, nullptr, 0);
    velko_expr x_ref = velko_expr_make_fluent_reference(env, x, nullptr, 0);
    velko_expr done_ref = velko_expr_make_fluent_reference(env, done, nullptr, 0);
    velko_expr start = velko_expr_make_point_interval(env, velko_expr_make_start_anchor(env));
    velko_expr end = velko_expr_make_point_interval(env, velko_expr_make_end_anchor(env));
    // The same action as in the texts above, built by hand: duration 1, with done set to true at
    // its end.
    velko_expr body[] = {velko_expr_make_assign(env, velko_expr_make_duration_anchor(env), integer(1)),
                         velko_expr_make_temporal_expression(env, end, velko_expr_make_assign(env, done_ref, yes()))};
    velko_action a = velko_action_new(env, "a", nullptr, 0, nullptr, 0, body, 2, nullptr, 0);
    ASSERT_FALSE(velko_action_is_error(a)) << last_error();
    // x gets 1 in a timed statement and 2 in an untimed one; both count as start values, hence the
    // clash. The last statement is the goal, done at the end.
    velko_expr statements[] = {
        velko_expr_make_temporal_expression(env, start, velko_expr_make_assign(env, done_ref, no())),
        velko_expr_make_temporal_expression(env, start, velko_expr_make_assign(env, x_ref, integer(1))),
        velko_expr_make_assign(env, x_ref, integer(2)),
        velko_expr_make_temporal_expression(env, end, done_ref)};
    velko_fluent fluents[] = {x, done};
    velko_action actions[] = {a};
    velko_problem p = velko_problem_new(env, actions, 1, fluents, 2, nullptr, 0, nullptr, 0, nullptr, 0, statements, 4);
    // Building the problem succeeds despite the clash, unlike parsing one from text. That is what
    // lets the same problem reach each component below.
    ASSERT_FALSE(velko_problem_is_error(p)) << last_error();
    problems.push_back(p);

    const std::string refusal = "InvalidParameterError: in the problem: the fluent x is given two start values, 1 and 2";
    // The component's call is an argument, so it has already run and set the error text when the
    // body compares it. Clearing the text afterwards matters: otherwise a component that failed
    // without a message would pass on the text left by the one before.
    auto refused = [&](const char* what, bool failed) {
        EXPECT_TRUE(failed) << what;
        EXPECT_EQ(last_error(), refusal) << what;
        velko_reset_error_message();
    };
    refused("ftp", velko_ttplan_is_error(velko_do_ftp_planning(p)));
    refused("smt", velko_ttplan_is_error(velko_do_smt_planning(p, 4)));
    refused("tsimple", velko_potplan_is_error(velko_do_tsimple_planning(p)));
    refused("iw", velko_potplan_is_error(velko_do_iw_planning(p)));
    // An empty plan could not reach the goal anyway, since done starts false. Requiring -1 rather
    // than 0 therefore shows that the problem was refused, not that the plan was judged invalid.
    velko_ttplan empty = velko_ttplan_new(env);
    refused("validator", velko_ttplan_validate(p, empty) == -1);
    velko_ttplan_destroy(empty);
    refused("pddl", velko_dump_pddl(p, files.write("d.pddl", "").c_str(), files.write("p.pddl", "").c_str()) == -1);
    char* ltl = velko_problem_get_ltl(p);
    refused("ltl", ltl == nullptr);
    refused("simulator",
            velko_simulator_is_error(velko_new_simulator(env, p, 10, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1)));
    velko_action_destroy(a);
    velko_fluent_destroy(x);
    velko_fluent_destroy(done);
    velko_type_destroy(integer_type);
    velko_type_destroy(boolean);
}

}  // namespace
}  // namespace velko_capi_test
