// What a call of the C interface that takes a problem costs, by the size of
// the problem: velko_problem_is_flat (which reads only the problem's user
// types) on a problem with one two-parameter action over N objects, and on
// its grounding (N * N actions), and a walk over the grounding's actions
// that asks the problem one question per action. A call's cost must not
// grow with the problem it takes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "velko.h"

namespace {

std::string lifted_text(int objects) {
    std::string text = "type Room;\ninstance Room ";
    for (int i = 0; i < objects; ++i) {
        text += (i == 0 ? "r" : ", r");
        text += std::to_string(i);
    }
    text +=
        ";\nfluent boolean at(Room r);\n"
        "action move(Room a, Room b) {\n    duration := 1;\n    [start] at(a);\n"
        "    [start] at(a) := false;\n    [end] at(b) := true;\n};\n"
        "[start] at(r0) := true;\n[end] at(r1);\n";
    return text;
}

// One environment and the problem read from its text, grounded when asked
// (actions not pruned, so that there are objects * objects of them).
class Problem {
public:
    Problem(int objects, bool grounded) {
        env_ = velko_env_new();
        const std::string path = "/tmp/velko_capi_bench_" + std::to_string(getpid()) + ".anml";
        std::ofstream(path) << lifted_text(objects);
        lifted_ = velko_parse_anml(env_, path.c_str());
        std::remove(path.c_str());
        if (velko_problem_is_error(lifted_)) throw std::runtime_error(velko_get_last_error_message());
        problem_ = grounded ? velko_problem_ground(lifted_, 1, 0) : lifted_;
        if (velko_problem_is_error(problem_)) throw std::runtime_error(velko_get_last_error_message());
    }
    ~Problem() {
        if (problem_.repr != lifted_.repr) velko_problem_destroy(problem_);
        velko_problem_destroy(lifted_);
        velko_env_destroy(env_);
    }
    Problem(const Problem&) = delete;
    Problem& operator=(const Problem&) = delete;

    velko_problem get() const { return problem_; }

    int actions() const {
        velko_action_iter it = velko_problem_get_actions(problem_);
        int n = 0;
        for (velko_action a = velko_action_iter_next(it); !velko_action_is_error(a); a = velko_action_iter_next(it)) {
            velko_action_destroy(a);
            ++n;
        }
        velko_action_iter_destroy(it);
        return n;
    }

private:
    velko_env env_{nullptr};
    velko_problem lifted_{nullptr};
    velko_problem problem_{nullptr};
};

// Arguments: objects, grounded (0 or 1).
void BM_IsFlat(benchmark::State& state) {
    Problem problem(static_cast<int>(state.range(0)), state.range(1) == 1);
    for (auto _ : state) benchmark::DoNotOptimize(velko_problem_is_flat(problem.get()));
    state.counters["actions"] = problem.actions();
}
BENCHMARK(BM_IsFlat)
    ->ArgNames({"objects", "grounded"})
    ->Args({60, 0})
    ->Args({60, 1})
    ->Args({122, 0})
    ->Args({122, 1})
    ->Unit(benchmark::kMicrosecond);

// The walk over the grounding's actions, one question to the problem and
// one name read per action; time per action.
void BM_WalkAskingPerAction(benchmark::State& state) {
    Problem problem(static_cast<int>(state.range(0)), true);
    int64_t walked = 0;
    for (auto _ : state) {
        velko_action_iter it = velko_problem_get_actions(problem.get());
        for (velko_action a = velko_action_iter_next(it); !velko_action_is_error(a);
             a = velko_action_iter_next(it)) {
            benchmark::DoNotOptimize(velko_action_get_name(a));
            benchmark::DoNotOptimize(velko_problem_is_flat(problem.get()));
            velko_action_destroy(a);
            ++walked;
        }
        velko_action_iter_destroy(it);
    }
    state.SetItemsProcessed(walked);
}
BENCHMARK(BM_WalkAskingPerAction)->ArgName("objects")->Arg(122)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
