// What the compilers ask of a plan, seen from outside: hand-made plans at
// both sides of a boundary through the validator, and the plans of every
// planner validated against the problem given.
#include <malloc.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "capi_test_util.h"

namespace velko_capi_test {
namespace {

class CompiledProblemsTest : public ProblemTest {
protected:
    void SetUp() override {
        ProblemTest::SetUp();
        ASSERT_EQ(velko_env_set_boolean_option(env, "rational-precision", 1), 0) << last_error();
    }
    std::string write(const std::string& text) { return files.write(std::to_string(files.size()), text); }
    velko_problem parse(const std::string& text) {
        velko_problem p = velko_parse_anml(env, write(text).c_str());
        EXPECT_FALSE(velko_problem_is_error(p)) << last_error();
        problems.push_back(p);
        return p;
    }
    // The validator's verdict on a plan text, or -1.
    int verdict(velko_problem problem, const std::string& plan_text) {
        velko_ttplan plan = velko_parse_ttplan(problem, write(plan_text).c_str());
        EXPECT_FALSE(velko_ttplan_is_error(plan)) << last_error();
        const int v = velko_ttplan_validate(problem, plan);
        EXPECT_NE(v, -1) << last_error();
        velko_ttplan_destroy(plan);
        return v;
    }

    struct Planned {
        std::string planner;
        std::string plan;  // empty when the planner found none
    };
    // The plan of every planner for `problem` (tsimple and IW only when
    // `search` is set), each checked to be valid by `valid`; a planner that
    // fails fails the test.
    std::vector<Planned> plan_with_every_planner(velko_problem problem, bool search,
                                                 const std::function<int(const std::string&)>& valid) {
        std::vector<Planned> planned;
        for_every_planner(problem, search, [&](const std::string& planner, velko_ttplan plan) {
            if (velko_ttplan_is_error(plan)) {
                EXPECT_EQ(last_error(), "<none>") << planner;
                planned.push_back({planner, ""});
                return;
            }
            const std::string text = take(velko_ttplan_get_string(plan));
            EXPECT_EQ(valid(text), 1) << planner << ":\n" << text;
            planned.push_back({planner, text});
        });
        return planned;
    }

    // What every planner answers for `problem` (as plan_with_every_planner):
    // "plan" for a plan `valid` takes (one it rejects fails the test), "no
    // plan", or the text of the planner's refusal up to where it names the
    // action, which it may print otherwise.
    struct Answer {
        std::string planner;
        std::string answer;
        bool operator==(const Answer&) const = default;
    };
    std::vector<Answer> answers_of_every_planner(velko_problem problem,
                                                 const std::function<int(const std::string&)>& valid) {
        std::vector<Answer> answers;
        for_every_planner(problem, true, [&](const std::string& planner, velko_ttplan plan) {
            if (velko_ttplan_is_error(plan)) {
                const std::string error = last_error();
                answers.push_back({planner, error == "<none>" ? "no plan" : error.substr(0, error.find(" in action"))});
                return;
            }
            const std::string text = take(velko_ttplan_get_string(plan));
            EXPECT_EQ(valid(text), 1) << planner << ":\n" << text;
            answers.push_back({planner, "plan"});
        });
        return answers;
    }

    ScratchFiles files{"compiled_problems_"};

private:
    // Each planner's answer handed to `take` with the planner's name: its
    // plan, or an error handle when it found none or refused (the refusal
    // is then the last error, cleared after `take`).
    void for_every_planner(velko_problem problem, bool search,
                           const std::function<void(const std::string&, velko_ttplan)>& take_answer) {
        auto answer = [&](const std::string& planner, velko_ttplan plan) {
            take_answer(planner, plan);
            if (velko_ttplan_is_error(plan)) {
                velko_reset_error_message();
            } else {
                velko_ttplan_destroy(plan);
            }
        };
        const std::vector<std::vector<const char*>> ftp_options = {
            {}, {"simultaneity", "weak-equality"}, {"simultaneity", "weak-equality", "ftp-deordering-plan"}};
        for (const auto& options : ftp_options) {
            std::string name = "ftp";
            for (const char* o : options) {
                EXPECT_EQ(velko_env_set_boolean_option(env, o, 1), 0) << last_error();
                name += std::string(" ") + o;
            }
            answer(name, velko_do_ftp_planning(problem));
            for (const char* o : options) EXPECT_EQ(velko_env_set_boolean_option(env, o, 0), 0) << last_error();
        }
        if (search) {
            for (auto [name, planner] : {std::make_pair("tsimple", &velko_do_tsimple_planning),
                                         std::make_pair("iw", &velko_do_iw_planning)}) {
                velko_potplan plan = planner(problem);
                if (velko_potplan_is_error(plan)) {
                    answer(name, velko_ttplan{nullptr});
                    continue;
                }
                answer(name, velko_ttplan_from_potplan(plan));
                velko_potplan_destroy(plan);
            }
        }
        answer("smt", velko_do_smt_planning(problem, 7));
    }
};

struct HandPlan {
    std::string text;
    int verdict;
};

// An action of uncertain duration may end anywhere in its range: what it
// requires at its end must hold at each of those ends. g holds from 2 (b
// ends there, or a timed value at 5/2 sets it); a condition reads the state
// before the effects of its instant, and plans keep steps an epsilon (1/100)
// apart.
TEST_F(CompiledProblemsTest, UncertainEndConditionsHoldAtEveryEnd) {
    const std::string b = "action b() { duration := 2; [end] g := true; };\n";
    const std::string head = "fluent boolean g; fluent boolean done;\n";
    const std::string tail = "[start] g := false; [start] done := false; goal [end] done;\n";
    struct Case {
        std::string what;
        std::string problem;
        bool search;  // tsimple and IW take it
        std::vector<HandPlan> plans;
    };
    const std::vector<Case> cases = {
        {"at the end",
         head + "action a() { duration :in [1, 3]; [end] g; [end] done := true; };\n" + b + tail,
         true,
         {{"0: b() [2]\n0: a()\n", 0},
          {"0: b() [2]\n1: a()\n", 0},
          {"0: b() [2]\n101/100: a()\n", 1},
          {"0: b() [2]\n201/100: a()\n", 1}}},
        {"half a unit before the end",
         head + "action a() { duration :in [1, 3]; [end - 1/2] g; [end] done := true; };\n" + b + tail,
         true,
         {{"0: b() [2]\n1: a()\n", 0}, {"0: b() [2]\n3/2: a()\n", 0}, {"0: b() [2]\n151/100: a()\n", 1}}},
        {"at the end, against a timed value",
         head + "action a() { duration :in [1, 3]; [end] g; [end] done := true; };\n[5/2] g := true;\n" + tail,
         false,
         {{"0: a()\n", 0}, {"3/2: a()\n", 0}, {"151/100: a()\n", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        velko_problem problem = parse(c.problem);
        for (const HandPlan& hand : c.plans) EXPECT_EQ(verdict(problem, hand.text), hand.verdict) << hand.text;
        auto planned =
            plan_with_every_planner(problem, c.search, [&](const std::string& plan) { return verdict(problem, plan); });
        for (const Planned& p : planned) EXPECT_NE(p.plan, "") << p.planner << " found no plan";
    }
}

// The junction fluents of an action with parameters start false for every
// combination of its arguments, so every planner takes the compiled
// problem, and a plan of it, read back as the actions it cut, is one of the
// problem given.
TEST_F(CompiledProblemsTest, CutActionsWithParametersPlanAndValidate) {
    velko_problem given = parse(
        "type Obj; instance Obj o1, o2;\nfluent boolean f0;\n"
        "action a0(Obj x) { duration := 2; [start + 1/2] f0 := true; };\n"
        "[start] f0 := false;\ngoal [end] f0;\n");
    velko_problem cut = velko_problem_intermediate_effects_compiler(given);
    ASSERT_FALSE(velko_problem_is_error(cut)) << last_error();
    problems.push_back(cut);
    const std::string printed = take(velko_problem_get_anml(cut));
    for (const char* f : {"f_s", "f_c", "f_e"}) {
        for (const char* o : {"o1", "o2"}) {
            EXPECT_NE(printed.find(std::string("[start] (") + f + "(" + o + ") := false)"), std::string::npos)
                << f << "(" << o << ")\n" << printed;
        }
    }
    // A first segment stands for the whole action; junctions and later
    // segments vanish.
    auto as_given = [](const std::string& plan) {
        std::string steps;
        std::size_t from = 0;
        while (from < plan.size()) {
            std::size_t to = plan.find('\n', from);
            if (to == std::string::npos) to = plan.size();
            const std::string line = plan.substr(from, to - from);
            from = to + 1;
            const std::size_t first = line.find("a0_s(");
            if (first == std::string::npos) continue;
            steps += line.substr(0, first) + "a0(" + line.substr(first + 5, line.find(')') - first - 5) + ") [2]\n";
        }
        return steps;
    };
    auto planned = plan_with_every_planner(cut, true, [&](const std::string& plan) {
        const int on_cut = verdict(cut, plan);
        return on_cut == 1 ? verdict(given, as_given(plan)) : on_cut;
    });
    // The segments meet at one instant, which the searches that keep
    // happenings apart (simultaneity, tsimple, IW) never plan.
    int found = 0;
    for (const Planned& p : planned) found += p.plan.empty() ? 0 : 1;
    EXPECT_GE(found, 2);
}

// A containment in an action of uncertain length holds at every end the
// action may have: each planner answers what it answers for the twin that
// lasts the longest length, and the validator takes a step without a
// length where the containment holds by the earliest end. In the last case
// g holds from 2 on (b ends there), so a step at 0 or 1 has it too late for
// an end at 1 or 2.
TEST_F(CompiledProblemsTest, ContainmentsInUncertainActionsAnswerAsTheirLongestTwin) {
    auto problem_text = [](const std::string& length, const std::string& window, bool late) {
        return "fluent boolean g; fluent boolean done;\naction a() { " + length + "; " + window +
               "; [end] done := true; };\n" + (late ? "action b() { duration := 2; [end] g := true; };\n" : "") +
               "[start] g := " + (late ? "false" : "true") + "; [start] done := false; goal [end] done;\n";
    };
    struct Case {
        std::string window;
        bool late;
        std::vector<HandPlan> plans;  // steps of a, for the uncertain action
    };
    const std::vector<Case> cases = {
        {"[start, end] contains g", false, {{"0: a()\n", 1}}},
        {"[start, end] contains [1/2] g", false, {{"0: a()\n", 1}}},
        {"[start + 1/2, end] contains g", false, {{"0: a()\n", 1}}},
        {"[start, end] contains g",
         true,
         {{"0: b() [2]\n0: a()\n", 0}, {"0: b() [2]\n1: a()\n", 0}, {"0: b() [2]\n101/100: a()\n", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window + (c.late ? ", g late" : ""));
        velko_problem uncertain = parse(problem_text("duration :in [1, 3]", c.window, c.late));
        velko_problem twin = parse(problem_text("duration := 3", c.window, c.late));
        for (const HandPlan& hand : c.plans) EXPECT_EQ(verdict(uncertain, hand.text), hand.verdict) << hand.text;
        auto valid_for = [&](velko_problem p) { return [&, p](const std::string& plan) { return verdict(p, plan); }; };
        EXPECT_EQ(answers_of_every_planner(uncertain, valid_for(uncertain)),
                  answers_of_every_planner(twin, valid_for(twin)));
    }
}

// What an environment keeps of a compiler call whose result is destroyed:
// the expression nodes the call made, which live until the environment is
// destroyed (velko.h, velko_env_new), a few kilobytes per call for a small
// problem, never more from call to call; destroying the environment gives
// them all back. (Under a sanitizer the heap is not glibc's, and every
// figure reads 0.)
std::size_t heap_in_use() { return mallinfo2().uordblks; }

TEST(CompilerMemoryTest, ACallKeepsOnlyItsNodesAndTheEnvironmentGivesThemBack) {
    const struct {
        const char* what;
        const char* file;
        std::function<velko_problem(velko_problem)> compile;
    } cases[] = {
        {"flattener", "lamps_scoped.anml", velko_problem_flatten},
        {"bounder", "lamps.anml", [](velko_problem p) { return velko_problem_bound(p, p); }},
        {"intermediate effects", "exact_times.anml", velko_problem_intermediate_effects_compiler},
    };
    // The first round sets up what the process keeps once (static tables of
    // the compilers); the second is measured.
    for (const bool measured : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const std::string path = std::string(VELKO_TEST_DATA_DIR) + "/anml/" + c.file;
            const std::size_t before = heap_in_use();
            velko_env env = velko_env_new();
            velko_problem problem = velko_parse_anml(env, path.c_str());
            ASSERT_FALSE(velko_problem_is_error(problem)) << last_error();
            auto compile = [&](int calls) {
                for (int i = 0; i < calls; ++i) {
                    velko_problem result = c.compile(problem);
                    ASSERT_FALSE(velko_problem_is_error(result)) << last_error();
                    velko_problem_destroy(result);
                }
            };
            compile(20);
            const std::size_t warm = heap_in_use();
            const int calls = 500;
            compile(calls);
            const std::size_t kept = heap_in_use() - warm;
            velko_problem_destroy(problem);
            EXPECT_EQ(velko_env_destroy(env), 0);
            if (!measured) continue;
            EXPECT_LT(kept / calls, 8192u);
            // Give or take a few records of the test's own (its trace).
            EXPECT_LE(heap_in_use(), before + 4096) << "kept by the environment: " << kept;
        }
    }
}

}  // namespace
}  // namespace velko_capi_test
