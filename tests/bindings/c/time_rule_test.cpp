// Times and durations are points and lengths on the rational line in every
// component, wherever they stand and however they are written: a problem
// written with fractions and its twin written with decimals get the same
// verdicts from the validator, plans from every planner that validate, and
// the same PDDL.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capi_test_util.h"

namespace velko_capi_test {
namespace {

struct HandPlan {
    std::string text;
    int verdict;
};

struct TimeCase {
    std::string what;
    // The problem with fractions, and the same problem with decimals.
    std::pair<std::string, std::string> problem;
    std::vector<HandPlan> plans;
};

const std::vector<TimeCase>& time_cases() {
    static const std::vector<TimeCase> cases = {
        {"an offset inside an action",
         {"fluent boolean g; fluent boolean done;\n"
          "action a() { duration := 2; [start + 1/2] g := true; };\n"
          "action b() { duration := 1; [start] g; [end] done := true; };\n"
          "[start] g := false; [start] done := false; goal [end] done;\n",
          "fluent boolean g; fluent boolean done;\n"
          "action a() { duration := 2; [start + 0.5] g := true; };\n"
          "action b() { duration := 1; [start] g; [end] done := true; };\n"
          "[start] g := false; [start] done := false; goal [end] done;\n"},
         {{"0: a() [2]\n1/4: b() [1]\n", 0}, {"0: a() [2]\n3/4: b() [1]\n", 1}}},
        {"an assigned duration",
         {"fluent boolean done;\naction a() { duration := 1/3; [end] done := true; };\n"
          "[start] done := false; goal [end] done;\n",
          "fluent boolean done;\naction a() { duration := 1.0/3.0; [end] done := true; };\n"
          "[start] done := false; goal [end] done;\n"},
         {{"0: a() [1/3]\n", 1}, {"0: a() [0]\n", 0}}},
        {"a duration of five halves",
         {"fluent boolean done;\naction a() { duration := 5/2; [end] done := true; };\n"
          "[start] done := false; goal [end] done;\n",
          "fluent boolean done;\naction a() { duration := 2.5; [end] done := true; };\n"
          "[start] done := false; goal [end] done;\n"},
         {{"0: a() [5/2]\n", 1}, {"0: a() [2]\n", 0}}},
        {"flexible duration bounds",
         {"fluent boolean done;\n"
          "action a() { duration >= 1/4 and duration <= 5/2; [end] done := true; };\n"
          "[start] done := false; goal [end] done;\n",
          "fluent boolean done;\n"
          "action a() { duration >= 0.25 and duration <= 2.5; [end] done := true; };\n"
          "[start] done := false; goal [end] done;\n"},
         {{"0: a() [1/8]\n", 0}, {"0: a() [1/4]\n", 1}, {"0: a() [5/2]\n", 1}}},
        {"a window inside an action",
         {"fluent boolean h; fluent boolean g;\n"
          "action a() { duration := 2; [start + 1/2, end - 1/2] h; [end] g := true; };\n"
          "action k() { duration := 1/4; [start] h := false; [end] h := true; };\n"
          "[start] h := true; [start] g := false; goal [end] g;\n",
          "fluent boolean h; fluent boolean g;\n"
          "action a() { duration := 2; [start + 0.5, end - 0.5] h; [end] g := true; };\n"
          "action k() { duration := 0.25; [start] h := false; [end] h := true; };\n"
          "[start] h := true; [start] g := false; goal [end] g;\n"},
         {{"0: a() [2]\n0: k() [1/4]\n", 1}, {"0: a() [2]\n1/4: k() [1/4]\n", 0}, {"0: a() [2]\n", 1}}},
        {"a window of the problem",
         {"fluent boolean g;\naction a() { duration := 1; [end] g := true; };\n"
          "[start] g := false; [1/2, 3/2] contains g;\n",
          "fluent boolean g;\naction a() { duration := 1; [end] g := true; };\n"
          "[start] g := false; [0.5, 1.5] contains g;\n"},
         {{"0: a() [1]\n", 1}, {"", 0}}},
    };
    return cases;
}

// A time is a time wherever it stands and however it is written: any sum or
// difference of start, end and duration with numbers, constants and static
// values (len, which nothing writes), in any order and nesting. Action a (of the given duration) makes g true at the
// time written; b reads g when it starts, so it may start only after that
// time (at it, it reads the state before a's effect).
TimeCase made_true_at(const std::string& what, const std::string& fraction, const std::string& decimal,
                      const std::string& duration, const std::string& when, const std::string& after,
                      const std::string& length = "") {
    auto problem = [&](const std::string& time) {
        return "constant integer k := 2; constant integer three := 3;\n"
               "fluent boolean g; fluent boolean done; fluent integer [1, 9] len;\n"
               "action a() { duration := " + duration + "; [" + time + "] g := true; };\n"
               "action b() { duration := 1; [start] g; [end] done := true; };\n"
               "[start] g := false; [start] done := false; [start] len := 3; goal [end] done;\n";
    };
    const std::string a = "0: a() [" + (length.empty() ? duration : length) + "]\n";
    return {what,
            {problem(fraction), problem(decimal)},
            {{a + after + ": b() [1]\n", 1}, {a + when + ": b() [1]\n", 0}, {"0: b() [1]\n", 0}}};
}

// A condition of a at its start, written as a sum that folds to the start:
// b must have made g true before a starts.
TimeCase read_at_start(const std::string& what, const std::string& fraction, const std::string& decimal) {
    auto problem = [](const std::string& time) {
        return "constant integer z := 0;\nfluent boolean g; fluent boolean h;\n"
               "action a() { duration := 1/2; [" + time + "] g; [end] h := true; };\n"
               "action b() { duration := 1; [end] g := true; };\n"
               "[start] g := false; [start] h := false; goal [end] h;\n";
    };
    return {what,
            {problem(fraction), problem(decimal)},
            {{"0: b() [1]\n101/100: a() [1/2]\n", 1}, {"0: b() [1]\n1: a() [1/2]\n", 0}, {"0: a() [1/2]\n", 0}}};
}

const std::vector<TimeCase>& written_time_cases() {
    static const std::vector<TimeCase> cases = [] {
        std::vector<TimeCase> c{
            made_true_at("a number before the anchor", "1/2 + start", "0.5 + start", "2", "1/2", "51/100"),
            made_true_at("nested offsets from the end", "(end - 1/4) - 1/4", "(end - 0.25) - 0.25", "2", "3/2",
                         "151/100"),
            made_true_at("an offset read from a constant", "start + k/4", "start + k * 0.25", "2", "1/2", "51/100"),
            made_true_at("an offset from the end read from the duration", "end - duration/3", "end - duration/3.0",
                         "3", "2", "201/100"),
            made_true_at("an offset from the start read from the duration", "start + duration/2",
                         "start + duration * 0.5", "2", "1", "101/100"),
            made_true_at("an offset read from a static fluent", "start + len/4", "start + len * 0.25", "2", "3/4",
                         "76/100"),
            made_true_at("an offset from the end read from a static fluent", "(end - len/4) - 1/4",
                         "(end - len * 0.25) - 0.25", "2", "1", "101/100"),
            made_true_at("an offset read from a duration fixed to a constant", "end - duration/3",
                         "end - duration/3.0", "three", "2", "201/100", "3"),
            read_at_start("a condition at start + 0", "start + 0", "start + 0.0"),
            read_at_start("a condition at an offset that folds to the start", "(start + 1/2) - 1/2",
                          "(start + 0.5) - 0.5"),
            read_at_start("a condition at an offset read from a constant of value 0", "start + z", "start + z * 1.0"),
        };
        // b reads g over all of it: starting at 13/50 it reads g before the
        // nested offset 1/4 + 1/4 makes it true.
        auto nested = [](const std::string& time) {
            return "fluent boolean g; fluent boolean done;\n"
                   "action a() { duration := 2; [" + time + "] g := true; };\n"
                   "action b() { duration := 8/5; [all] g; [end] done := true; };\n"
                   "[start] g := false; [start] done := false; goal [end] done;\n";
        };
        c.push_back({"nested offsets from the start",
                     {nested("(start + 1/4) + 1/4"), nested("(start + 0.25) + 0.25")},
                     {{"0: a() [2]\n13/50: b() [8/5]\n", 0},
                      {"0: a() [2]\n1/2: b() [8/5]\n", 0},
                      {"0: a() [2]\n51/100: b() [8/5]\n", 1}}});
        auto lasting = [](const std::string& duration) {
            return "fluent integer [1, 9] len; fluent boolean done;\n"
                   "action a() { duration := " + duration + "; [end] done := true; };\n"
                   "[start] len := 3; [start] done := false; goal [end] done;\n";
        };
        c.push_back({"a duration read from a fluent",
                     {lasting("len / 2"), lasting("len * 0.5")},
                     {{"0: a() [3/2]\n", 1}, {"0: a() [1]\n", 0}}});
        // A start value is a value, so its division of integers is an
        // integer quotient also where a length reads it.
        auto lasting_as_started = [](const std::string& start) {
            return "fluent integer [1, 9] len; fluent boolean done;\n"
                   "action a() { duration := len; [end] done := true; };\n"
                   "[start] len := " + start + "; [start] done := false; goal [end] done;\n";
        };
        c.push_back({"a duration read from a static fluent started at a quotient of integers",
                     {lasting_as_started("7/2"), lasting_as_started("3")},
                     {{"0: a() [3]\n", 1}, {"0: a() [7/2]\n", 0}}});
        auto flexible = [](const std::string& low, const std::string& high) {
            return "fluent boolean done;\n"
                   "action a() { duration >= " + low + " and duration <= " + high + "; [end] done := true; };\n"
                   "[start] done := false; goal [end] done;\n";
        };
        c.push_back({"flexible duration bounds below one",
                     {flexible("1/4", "1/2"), flexible("0.25", "0.5")},
                     {{"0: a() [1/2]\n", 1}, {"0: a() [1/4]\n", 1}, {"0: a() [3/4]\n", 0}, {"0: a() [1/8]\n", 0}}});
        auto written_at_end = [](const std::string& time) {
            return "fluent boolean done;\n"
                   "action a() { duration := 1; [start] done := false; [" + time + "] done := true; };\n"
                   "[start] done := false; goal [end] done;\n";
        };
        c.push_back({"a write at end - 0", {written_at_end("end - 0"), written_at_end("end - 0.0")},
                     {{"0: a() [1]\n", 1}, {"", 0}}});
        return c;
    }();
    return cases;
}

// Every case of both tables.
std::vector<TimeCase> all_time_cases() {
    std::vector<TimeCase> all = time_cases();
    all.insert(all.end(), written_time_cases().begin(), written_time_cases().end());
    return all;
}

class TimeRuleTest : public ProblemTest {
protected:
    std::string write(const std::string& name, const std::string& text) { return files.write(name, text); }
    velko_problem parse(const std::string& name, const std::string& text) { return parse_written(files, name, text); }
    // The verdict of the validator on a plan, or -1.
    int verdict(velko_problem problem, velko_ttplan plan) {
        const int v = velko_ttplan_validate(problem, plan);
        EXPECT_NE(v, -1) << last_error();
        return v;
    }

    // The text of a plan a planner found, which validates; a failure of
    // this case alone (and "") when it found none.
    std::string planned(velko_problem problem, velko_ttplan plan) {
        if (velko_ttplan_is_error(plan)) {
            ADD_FAILURE() << "no plan: " << last_error();
            velko_reset_error_message();
            return "";
        }
        std::string text = take(velko_ttplan_get_string(plan));
        EXPECT_EQ(verdict(problem, plan), 1) << text;
        velko_ttplan_destroy(plan);
        return text;
    }

    ScratchFiles files{"time_rule_"};
};

TEST_F(TimeRuleTest, FractionsAndDecimalsGiveTheSameVerdictsPlansAndPddl) {
    ASSERT_EQ(velko_env_set_boolean_option(env, "rational-precision", 1), 0) << last_error();
    int n = 0;
    for (const TimeCase& c : all_time_cases()) {
        SCOPED_TRACE(c.what);
        velko_problem fractions = parse(std::to_string(n) + "f.anml", c.problem.first);
        velko_problem decimals = parse(std::to_string(n) + "d.anml", c.problem.second);
        ++n;

        for (const HandPlan& hand : c.plans) {
            SCOPED_TRACE(hand.text);
            const std::string path = write("plan.txt", hand.text);
            for (velko_problem p : {fractions, decimals}) {
                velko_ttplan plan = velko_parse_ttplan(p, path.c_str());
                ASSERT_FALSE(velko_ttplan_is_error(plan)) << last_error();
                EXPECT_EQ(verdict(p, plan), hand.verdict);
                velko_ttplan_destroy(plan);
            }
        }

        // The forward planner, with each of two heuristics: the same plan
        // for both, and it validates.
        for (const char* heuristic : {"hadd", "hff"}) {
            SCOPED_TRACE(heuristic);
            char* names[] = {const_cast<char*>(heuristic)};
            ASSERT_EQ(velko_env_set_vector_string_option(env, "ftp-heuristic", names, 1), 0) << last_error();
            std::vector<std::string> ftp_plans;
            for (velko_problem p : {fractions, decimals}) ftp_plans.push_back(planned(p, velko_do_ftp_planning(p)));
            EXPECT_EQ(ftp_plans[0], ftp_plans[1]);
        }

        // The SMT planner picks its own times; its plans validate (two steps
        // take it a horizon of 7).
        for (velko_problem p : {fractions, decimals}) planned(p, velko_do_smt_planning(p, 7));

        EXPECT_EQ(take(velko_problem_get_pddl(fractions)), take(velko_problem_get_pddl(decimals))) << last_error();
        velko_reset_error_message();
    }
}

// tsimple and IW take no condition of an action after its start and no
// window of the problem: the cases they plan are the ones without.
TEST_F(TimeRuleTest, TsimpleAndIwPlansOfFractionsAndDecimalsAgreeAndValidate) {
    ASSERT_EQ(velko_env_set_boolean_option(env, "rational-precision", 1), 0) << last_error();
    int n = 0;
    for (const TimeCase& c : all_time_cases()) {
        if (c.what == "a window of the problem") continue;
        SCOPED_TRACE(c.what);
        velko_problem fractions = parse(std::to_string(n) + "f.anml", c.problem.first);
        velko_problem decimals = parse(std::to_string(n) + "d.anml", c.problem.second);
        ++n;
        for (auto planner : {&velko_do_tsimple_planning, &velko_do_iw_planning}) {
            std::vector<std::string> texts;
            for (velko_problem p : {fractions, decimals}) {
                velko_potplan plan = planner(p);
                if (velko_potplan_is_error(plan)) {
                    ADD_FAILURE() << "no plan: " << last_error();
                    velko_reset_error_message();
                    texts.emplace_back();
                    continue;
                }
                texts.push_back(take(velko_potplan_get_string(plan)));
                planned(p, velko_ttplan_from_potplan(plan));
                velko_potplan_destroy(plan);
            }
            EXPECT_EQ(texts[0], texts[1]);
        }
    }
}

// A fluent that an effect changes is a different number in every state: a
// time that reads it is refused by name, by the validator and every planner
// alike.
TEST_F(TimeRuleTest, ATimeReadingAChangingFluentIsRefusedByName) {
    velko_problem p = parse("changing.anml",
                            "fluent integer [1, 9] len; fluent boolean g; fluent boolean done;\n"
                            "action a() { duration := 2; [start + len/4] g := true; };\n"
                            "action b() { duration := 1; [start] g; [end] done := true; [end] len := 5; };\n"
                            "[start] len := 3; [start] g := false; [start] done := false; goal [end] done;\n");
    const std::string refusal =
        "InvalidParameterError: in action a: the time [(start + (len * 1/4))] reads the fluent len, which an "
        "effect changes (a time reads numbers, constants and static values)";
    velko_ttplan hand = velko_parse_ttplan(p, write("plan.txt", "0: a() [2]\n1: b() [1]\n").c_str());
    ASSERT_FALSE(velko_ttplan_is_error(hand)) << last_error();
    EXPECT_EQ(velko_ttplan_validate(p, hand), -1);
    EXPECT_EQ(last_error(), refusal);
    velko_reset_error_message();
    velko_ttplan_destroy(hand);
    EXPECT_TRUE(velko_ttplan_is_error(velko_do_ftp_planning(p)));
    EXPECT_EQ(last_error(), refusal);
    velko_reset_error_message();
    EXPECT_TRUE(velko_ttplan_is_error(velko_do_smt_planning(p, 7)));
    EXPECT_EQ(last_error(), refusal);
    velko_reset_error_message();
    for (auto planner : {&velko_do_tsimple_planning, &velko_do_iw_planning}) {
        EXPECT_TRUE(velko_potplan_is_error(planner(p)));
        EXPECT_EQ(last_error(), refusal);
        velko_reset_error_message();
    }
}

// A step of an action whose length is a range may leave its length out:
// it is checked at the longest, for a range of one length as for any.
TEST_F(TimeRuleTest, AStepWithoutALengthIsCheckedAtTheLongestOfItsRange) {
    for (const std::string range : {"[2, 2]", "[1, 2]"}) {
        SCOPED_TRACE(range);
        velko_problem p = parse("range.anml", "fluent boolean done;\naction a() { duration :in " + range +
                                                  "; [end] done := true; };\n[start] done := false; goal [end] done;\n");
        velko_ttplan plan = velko_parse_ttplan(p, write("plan.txt", "0: a()\n").c_str());
        ASSERT_FALSE(velko_ttplan_is_error(plan)) << last_error();
        EXPECT_EQ(verdict(p, plan), 1);
        velko_ttplan_destroy(plan);
    }
}

// A constant read by a time or a length of an action takes the value its
// table holds when the problem is planned, whatever it held when the action
// was made: filled late, changed, or left empty.
struct LateValueCase {
    std::string what;
    // The duration constraint and the time of the condition on g, of the
    // constant k and the duration anchor d.
    velko_expr (*length)(velko_env, velko_expr k, velko_expr d);
    velko_expr (*when)(velko_env, velko_expr k, velko_expr d);
    // k's value where the action is made and where it is planned; none
    // leaves the table as it is (empty, when made).
    std::optional<long> made;
    std::optional<long> planned;
    // What every component refuses the problem with, or "" when planned.
    std::string refusal;
    // The forward planner's plan, when planned.
    std::string plan;
};

velko_expr lasting_two(velko_env env, velko_expr, velko_expr d) {
    return velko_expr_make_assign(env, d, velko_expr_make_integer_constant(env, 2));
}
velko_expr lasting_k(velko_env env, velko_expr k, velko_expr d) { return velko_expr_make_assign(env, d, k); }
velko_expr from_one_to_k(velko_env env, velko_expr k, velko_expr d) {
    return velko_expr_make_in_assign(env, d,
                                     velko_expr_make_closed_interval(env, velko_expr_make_integer_constant(env, 1), k));
}
velko_expr from_k_to_one(velko_env env, velko_expr k, velko_expr d) {
    return velko_expr_make_in_assign(env, d,
                                     velko_expr_make_closed_interval(env, k, velko_expr_make_integer_constant(env, 1)));
}
velko_expr two_over_k(velko_env env, velko_expr k, velko_expr d) {
    return velko_expr_make_assign(env, d, velko_expr_make_div(env, velko_expr_make_integer_constant(env, 2), k));
}
velko_expr at_start(velko_env env, velko_expr, velko_expr) { return velko_expr_make_start_anchor(env); }
velko_expr one_over_k_after_start(velko_env env, velko_expr k, velko_expr) {
    return velko_expr_make_plus(env, velko_expr_make_start_anchor(env),
                                velko_expr_make_div(env, velko_expr_make_integer_constant(env, 1), k));
}
velko_expr k_after_start(velko_env env, velko_expr k, velko_expr) {
    return velko_expr_make_plus(env, velko_expr_make_start_anchor(env), k);
}
velko_expr k_before_end(velko_env env, velko_expr k, velko_expr) {
    return velko_expr_make_minus(env, velko_expr_make_end_anchor(env), k);
}
velko_expr half_before_end(velko_env env, velko_expr, velko_expr d) {
    return velko_expr_make_minus(env, velko_expr_make_end_anchor(env),
                                 velko_expr_make_div(env, d, velko_expr_make_integer_constant(env, 2)));
}

const std::vector<LateValueCase>& late_value_cases() {
    const std::string in_a = "InvalidParameterError: in action a: ";
    const std::string no_value = "InvalidParameterError: Found uninitialized constant in the model: k";
    static const std::vector<LateValueCase> cases = {
        {"a time after the end, its constant filled late", lasting_two, k_after_start, std::nullopt, 3,
         in_a + "[start + k] lies after the action's end", ""},
        {"a time after the end, its constant changed", lasting_two, k_after_start, 1, 3,
         in_a + "[start + k] lies after the action's end", ""},
        {"a time before the start, its constant changed", lasting_two, k_before_end, 1, 3,
         in_a + "[end - k] lies before the action's start", ""},
        {"a time reading a constant left empty", lasting_two, k_after_start, std::nullopt, std::nullopt, no_value,
         ""},
        {"a range reading a constant left empty", from_one_to_k, at_start, std::nullopt, std::nullopt, no_value, ""},
        {"a range emptied by its constant", from_k_to_one, at_start, 1, 2, in_a + "the duration [k, 1] holds no length",
         ""},
        {"a length made negative by its constant", lasting_k, at_start, 1, -1, in_a + "the duration k is negative",
         ""},
        {"a time read from a length its constant changed", lasting_k, half_before_end, 2, 4, "", "0: a() [4]\n"},
        {"a time inside, its constant filled late", lasting_two, k_after_start, std::nullopt, 1, "", "0: a() [2]\n"},
        {"a length dividing by its constant set to 0", two_over_k, at_start, 1, 0, in_a + "2 / k divides by zero", ""},
        {"a time dividing by its constant set to 0", lasting_two, one_over_k_after_start, 1, 0,
         in_a + "1 / k divides by zero", ""},
    };
    return cases;
}

class LateValueTest : public CapiTest {
protected:
    // The problem of the case: a lasts as the case says, reads g at the
    // case's time and makes done true at its end; g holds from the start.
    velko_problem build(const LateValueCase& c) {
        velko_type boolean = velko_boolean_type(env);
        velko_type number = velko_integer_type(env);
        velko_fluent g = velko_fluent_new(env, "g", boolean, nullptr, 0, nullptr, 0);
        velko_fluent done = velko_fluent_new(env, "done", boolean, nullptr, 0, nullptr, 0);
        table = c.made ? velko_function_value_new_default_value(integer(*c.made)) : velko_function_value_new();
        velko_constant k = velko_constant_new(env, "k", number, nullptr, 0, nullptr, 0, table);
        velko_expr kref = velko_expr_make_constant_reference(env, k, nullptr, 0);
        velko_expr d = velko_expr_make_duration_anchor(env);
        velko_expr gref = velko_expr_make_fluent_reference(env, g, nullptr, 0);
        velko_expr done_ref = velko_expr_make_fluent_reference(env, done, nullptr, 0);
        auto at = [&](velko_expr time, velko_expr what) {
            return velko_expr_make_temporal_expression(env, velko_expr_make_point_interval(env, time), what);
        };
        velko_expr body[] = {c.length(env, kref, d), at(c.when(env, kref, d), gref),
                             at(velko_expr_make_end_anchor(env), velko_expr_make_assign(env, done_ref, yes()))};
        velko_action a = velko_action_new(env, "a", nullptr, 0, nullptr, 0, body, 3, nullptr, 0);
        EXPECT_FALSE(velko_action_is_error(a)) << last_error();
        velko_expr statements[] = {at(velko_expr_make_start_anchor(env), velko_expr_make_assign(env, gref, yes())),
                                   at(velko_expr_make_start_anchor(env), velko_expr_make_assign(env, done_ref, no())),
                                   at(velko_expr_make_end_anchor(env), done_ref)};
        velko_action actions[] = {a};
        velko_fluent fluents[] = {g, done};
        velko_constant constants[] = {k};
        velko_problem p =
            velko_problem_new(env, actions, 1, fluents, 2, constants, 1, nullptr, 0, nullptr, 0, statements, 3);
        EXPECT_FALSE(velko_problem_is_error(p)) << last_error();
        if (c.planned) {
            EXPECT_EQ(velko_function_value_set_default_value(table, integer(*c.planned)), 0) << last_error();
        }
        velko_action_destroy(a);
        velko_constant_destroy(k);
        velko_fluent_destroy(done);
        velko_fluent_destroy(g);
        velko_type_destroy(number);
        velko_type_destroy(boolean);
        return p;
    }

    // What the call left: its refusal, or "" when it succeeded.
    std::string refusal_of(bool failed) {
        std::string text = failed ? last_error() : "";
        if (text == "<none>") text = "no plan";
        velko_reset_error_message();
        return text;
    }

    velko_function_value table{nullptr};
    ScratchFiles files{"late_value_"};
};

TEST_F(LateValueTest, EveryComponentJudgesTimesAndLengthsByTheValuesConstantsHaveWhenItTakesTheProblem) {
    ASSERT_EQ(velko_env_set_boolean_option(env, "rational-precision", 1), 0) << last_error();
    for (const LateValueCase& c : late_value_cases()) {
        SCOPED_TRACE(c.what);
        velko_problem p = build(c);
        ASSERT_FALSE(velko_problem_is_error(p));
        velko_reset_error_message();

        // The validator, on a plan of the length the action was made with.
        velko_ttplan hand = velko_parse_ttplan(p, files.write("plan.txt", "0: a() [2]\n").c_str());
        ASSERT_FALSE(velko_ttplan_is_error(hand)) << last_error();
        const int verdict = velko_ttplan_validate(p, hand);
        EXPECT_EQ(refusal_of(verdict == -1), c.refusal);
        velko_ttplan_destroy(hand);

        // Every planner: the refusal, or a plan that validates.
        std::vector<std::pair<std::string, velko_ttplan>> plans;
        auto timed = [&](const std::string& name, velko_ttplan plan) {
            SCOPED_TRACE(name);
            EXPECT_EQ(refusal_of(velko_ttplan_is_error(plan)), c.refusal);
            if (!velko_ttplan_is_error(plan)) plans.emplace_back(name, plan);
        };
        timed("ftp", velko_do_ftp_planning(p));
        timed("smt", velko_do_smt_planning(p, 5));
        for (auto planner : {&velko_do_tsimple_planning, &velko_do_iw_planning}) {
            const std::string name = planner == &velko_do_iw_planning ? "iw" : "tsimple";
            SCOPED_TRACE(name);
            velko_potplan plan = planner(p);
            const bool failed = velko_potplan_is_error(plan);
            // tsimple and IW take no condition after the start: they may
            // refuse a case the others plan, by their own text.
            const std::string refusal = refusal_of(failed);
            if (!c.refusal.empty() || !failed) {
                EXPECT_EQ(refusal, c.refusal);
            }
            if (failed) continue;
            plans.emplace_back(name, velko_ttplan_from_potplan(plan));
            velko_potplan_destroy(plan);
        }
        for (const auto& [name, plan] : plans) {
            SCOPED_TRACE(name);
            const std::string text = take(velko_ttplan_get_string(plan));
            EXPECT_EQ(velko_ttplan_validate(p, plan), 1) << text;
            if (name == "ftp") {
                EXPECT_EQ(text, c.plan);
            }
            velko_ttplan_destroy(plan);
        }
        if (c.refusal.empty()) {
            EXPECT_FALSE(plans.empty());
        }

        // The writer and the compilers' entry points.
        char* pddl = velko_problem_get_pddl(p);
        EXPECT_EQ(refusal_of(pddl == nullptr), c.refusal);
        if (pddl != nullptr) take(pddl);
        velko_problem ground = velko_problem_ground(p, 0, 0);
        EXPECT_EQ(refusal_of(velko_problem_is_error(ground)), c.refusal);
        if (!velko_problem_is_error(ground)) velko_problem_destroy(ground);

        // The printed action keeps what it reads, not the value it read.
        const std::string printed = take(velko_problem_get_anml(p));
        EXPECT_EQ(printed.find("(end - 1)"), std::string::npos) << printed;
        velko_problem_destroy(p);
        velko_function_value_destroy(table);
    }
}

// A member action reads a static value by its time or its length: a fluent
// no effect writes, of the problem (len) or a member of the object (m),
// set at the start. Every component judges it by that value, per object,
// and names the action and the time as written.
struct MemberValueCase {
    std::string what;
    // The duration constraint and the time of the condition on g, of the
    // static value v read and the duration anchor d.
    velko_expr (*length)(velko_env, velko_expr v, velko_expr d);
    velko_expr (*when)(velko_env, velko_expr v, velko_expr d);
    bool member;
    // v's value in each object, hall first; the goal is hall's.
    std::vector<long> values;
    std::string refusal;
    std::string plan;
};

const std::vector<MemberValueCase>& member_value_cases() {
    const std::string in_switch_on = "InvalidParameterError: in action switch_on: ";
    static const std::vector<MemberValueCase> cases = {
        {"a static fluent of the problem after the end", lasting_two, k_after_start, false, {3},
         in_switch_on + "[start + len] lies after the action's end", ""},
        {"a static member after the end", lasting_two, k_after_start, true, {3},
         in_switch_on + "[start + m] lies after the action's end", ""},
        {"a static member after the end in another object", lasting_two, k_after_start, true, {1, 3},
         in_switch_on + "[start + m] lies after the action's end", ""},
        {"a negative length of the problem's static fluent", lasting_k, at_start, false, {-1},
         in_switch_on + "the duration len is negative", ""},
        {"a range emptied by a static member", from_k_to_one, at_start, true, {2},
         in_switch_on + "the duration [m, 1] holds no length", ""},
        {"a static fluent of the problem inside", lasting_two, k_after_start, false, {1}, "",
         "0: hall.switch_on() [2]\n"},
    };
    return cases;
}

TEST_F(LateValueTest, EveryComponentJudgesAMemberActionByTheStaticValuesItReads) {
    ASSERT_EQ(velko_env_set_boolean_option(env, "rational-precision", 1), 0) << last_error();
    int made = 0;
    for (const MemberValueCase& c : member_value_cases()) {
        SCOPED_TRACE(c.what);
        // A type lives on in the environment: each case makes its own.
        const std::string room_name = "Room" + std::to_string(made++);
        const char* in_room[] = {room_name.c_str()};
        velko_type boolean = velko_boolean_type(env);
        velko_type number = velko_integer_type_lub(env, -5, 5);
        velko_type room = velko_user_type_new(env, room_name.c_str());
        velko_fluent len = velko_fluent_new(env, "len", number, nullptr, 0, nullptr, 0);
        velko_fluent g = velko_fluent_new(env, "g", boolean, nullptr, 0, nullptr, 0);
        velko_fluent m = velko_fluent_new(env, "m", number, in_room, 1, nullptr, 0);
        velko_fluent lit = velko_fluent_new(env, "lit", boolean, in_room, 1, nullptr, 0);
        velko_expr v = velko_expr_make_fluent_reference(env, c.member ? m : len, nullptr, 0);
        velko_expr gref = velko_expr_make_fluent_reference(env, g, nullptr, 0);
        velko_expr lit_ref = velko_expr_make_fluent_reference(env, lit, nullptr, 0);
        velko_expr d = velko_expr_make_duration_anchor(env);
        auto at = [&](velko_expr time, velko_expr what) {
            return velko_expr_make_temporal_expression(env, velko_expr_make_point_interval(env, time), what);
        };
        velko_expr body[] = {c.length(env, v, d), at(c.when(env, v, d), gref),
                             at(velko_expr_make_end_anchor(env), velko_expr_make_assign(env, lit_ref, yes()))};
        velko_action a = velko_action_new(env, "switch_on", in_room, 1, nullptr, 0, body, 3, nullptr, 0);
        ASSERT_FALSE(velko_action_is_error(a)) << last_error();
        ASSERT_EQ(velko_user_type_add_fluent(room, m), 0) << last_error();
        ASSERT_EQ(velko_user_type_add_fluent(room, lit), 0) << last_error();
        ASSERT_EQ(velko_user_type_add_action(room, a), 0) << last_error();

        std::vector<velko_instance> objects;
        velko_expr start = velko_expr_make_start_anchor(env);
        std::vector<velko_expr> statements = {at(start, velko_expr_make_assign(env, gref, yes()))};
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            objects.push_back(velko_instance_new(env, i == 0 ? "hall" : "attic", room));
            velko_expr object = velko_expr_make_instance_reference(env, objects.back());
            velko_expr own_lit = velko_expr_make_scoping(env, object, lit_ref);
            velko_expr own_v = c.member ? velko_expr_make_scoping(env, object, v) : v;
            statements.push_back(at(start, velko_expr_make_assign(env, own_v, integer(c.values[i]))));
            statements.push_back(at(start, velko_expr_make_assign(env, own_lit, no())));
            if (i == 0) statements.push_back(at(velko_expr_make_end_anchor(env), own_lit));
        }
        velko_fluent fluents[] = {len, g};
        velko_type types[] = {room};
        velko_problem p = velko_problem_new(env, nullptr, 0, fluents, 2, nullptr, 0, objects.data(),
                                            static_cast<int>(objects.size()), types, 1, statements.data(),
                                            static_cast<int>(statements.size()));
        ASSERT_FALSE(velko_problem_is_error(p)) << last_error();
        velko_reset_error_message();

        velko_ttplan hand = velko_parse_ttplan(p, files.write("plan.txt", "0: hall.switch_on() [2]\n").c_str());
        ASSERT_FALSE(velko_ttplan_is_error(hand)) << last_error();
        EXPECT_EQ(refusal_of(velko_ttplan_validate(p, hand) == -1), c.refusal);
        velko_ttplan_destroy(hand);

        std::vector<std::pair<std::string, velko_ttplan>> plans;
        auto timed = [&](const std::string& name, velko_ttplan plan) {
            SCOPED_TRACE(name);
            EXPECT_EQ(refusal_of(velko_ttplan_is_error(plan)), c.refusal);
            if (!velko_ttplan_is_error(plan)) plans.emplace_back(name, plan);
        };
        timed("ftp", velko_do_ftp_planning(p));
        // The SMT planner answers the refusals; what it plans is its own.
        velko_ttplan smt = velko_do_smt_planning(p, 5);
        const std::string smt_refusal = refusal_of(velko_ttplan_is_error(smt));
        if (!c.refusal.empty()) {
            EXPECT_EQ(smt_refusal, c.refusal);
        }
        if (!velko_ttplan_is_error(smt)) plans.emplace_back("smt", smt);
        for (auto planner : {&velko_do_tsimple_planning, &velko_do_iw_planning}) {
            SCOPED_TRACE(planner == &velko_do_iw_planning ? "iw" : "tsimple");
            velko_potplan plan = planner(p);
            EXPECT_EQ(refusal_of(velko_potplan_is_error(plan)), c.refusal);
            if (velko_potplan_is_error(plan)) continue;
            plans.emplace_back("po", velko_ttplan_from_potplan(plan));
            velko_potplan_destroy(plan);
        }
        for (const auto& [name, plan] : plans) {
            SCOPED_TRACE(name);
            const std::string text = take(velko_ttplan_get_string(plan));
            EXPECT_EQ(velko_ttplan_validate(p, plan), 1) << text;
            if (name == "ftp") {
                EXPECT_EQ(text, c.plan);
            }
            velko_ttplan_destroy(plan);
        }

        // The writer and the compilers' entry points refuse alike; what
        // they make of a problem they take is theirs.
        if (!c.refusal.empty()) {
            char* pddl = velko_problem_get_pddl(p);
            EXPECT_EQ(refusal_of(pddl == nullptr), c.refusal);
            if (pddl != nullptr) take(pddl);
            velko_problem ground = velko_problem_ground(p, 0, 0);
            EXPECT_EQ(refusal_of(velko_problem_is_error(ground)), c.refusal);
            if (!velko_problem_is_error(ground)) velko_problem_destroy(ground);
        }

        velko_problem_destroy(p);
        for (velko_instance o : objects) velko_instance_destroy(o);
        velko_action_destroy(a);
        velko_fluent_destroy(lit);
        velko_fluent_destroy(m);
        velko_fluent_destroy(g);
        velko_fluent_destroy(len);
        velko_type_destroy(room);
        velko_type_destroy(number);
        velko_type_destroy(boolean);
    }
}

}  // namespace
}  // namespace velko_capi_test
