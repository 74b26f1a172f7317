// Times and durations are points and lengths on the rational line in every
// component, wherever they stand and however they are written: a problem
// written with fractions and its twin written with decimals get the same
// verdicts from the validator, plans from every planner that validate, and
// the same PDDL.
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
    velko_problem parse(const std::string& name, const std::string& text) {
        velko_problem p = velko_parse_anml(env, write(name, text).c_str());
        EXPECT_FALSE(velko_problem_is_error(p)) << last_error();
        problems.push_back(p);
        return p;
    }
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

}  // namespace
}  // namespace velko_capi_test
