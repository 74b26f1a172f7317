// What a call of the C interface that takes a problem costs, by the size of
// the problem: velko_problem_is_flat (which reads only the problem's user
// types) on a problem with one two-parameter action over N objects, and on
// its grounding (N * N actions), and a walk over the grounding's actions
// that asks the problem one question per action. A call's cost must not
// grow with the problem it takes. And the forward planner on a problem
// whose simulated effect gives objects.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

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

// A simulated effect whose every value is an object: the forward planner
// reads each value it gives (and asks whether the problem lists it). The
// action hop moves the focus to the next of N rooms; the plan takes N - 1
// hops, one expansion and one effect call each. Time per planning call.
struct Hops {
    velko_expr focus;
    std::unordered_map<void*, velko_expr> next;
};

void hop(velko_classical_state state, velko_interpretation interpretation, velko_vector_expr, velko_vector_expr results,
         void* user_data) {
    auto* hops = static_cast<Hops*>(user_data);
    velko_expr at = velko_state_get_value(state, interpretation, hops->focus);
    velko_vector_add_expr(results, hops->next.at(at.repr));
}

void BM_PlanWithObjectEffects(benchmark::State& state) {
    const int rooms = static_cast<int>(state.range(0));
    velko_env env = velko_env_new();
    velko_type room = velko_user_type_new(env, "Room");
    std::vector<velko_instance> objects;
    std::vector<velko_expr> references;
    for (int i = 0; i < rooms; ++i) {
        objects.push_back(velko_instance_new(env, ("r" + std::to_string(i)).c_str(), room));
        references.push_back(velko_expr_make_instance_reference(env, objects.back()));
    }
    velko_fluent focus = velko_fluent_new(env, "focus", room, nullptr, 0, nullptr, 0);
    Hops hops{velko_expr_make_fluent_reference(env, focus, nullptr, 0), {}};
    for (int i = 0; i < rooms; ++i) hops.next[references[i].repr] = references[std::min(i + 1, rooms - 1)];
    velko_expr end = velko_expr_make_point_interval(env, velko_expr_make_end_anchor(env));
    velko_simulated_effect effect = velko_simulated_effect_new(end, &hops.focus, 1, hop, &hops);
    velko_expr duration =
        velko_expr_make_assign(env, velko_expr_make_duration_anchor(env), velko_expr_make_integer_constant(env, 1));
    velko_action go = velko_action_new(env, "hop", nullptr, 0, nullptr, 0, &duration, 1, &effect, 1);
    velko_expr statements[] = {
        velko_expr_make_temporal_expression(env, velko_expr_make_point_interval(env, velko_expr_make_start_anchor(env)),
                                            velko_expr_make_assign(env, hops.focus, references.front())),
        velko_expr_make_temporal_expression(env, end, velko_expr_make_equals(env, hops.focus, references.back())),
    };
    velko_problem problem = velko_problem_new(env, &go, 1, &focus, 1, nullptr, 0, objects.data(), rooms, &room, 1,
                                              statements, 2);
    if (velko_problem_is_error(problem)) throw std::runtime_error(velko_get_last_error_message());
    for (auto _ : state) {
        velko_ttplan plan = velko_do_ftp_planning(problem);
        if (velko_ttplan_is_error(plan)) throw std::runtime_error("no plan");
        velko_ttplan_destroy(plan);
    }
    velko_problem_destroy(problem);
    velko_action_destroy(go);
    velko_simulated_effect_destroy(effect);
    velko_fluent_destroy(focus);
    for (velko_instance o : objects) velko_instance_destroy(o);
    velko_type_destroy(room);
    velko_env_destroy(env);
}
BENCHMARK(BM_PlanWithObjectEffects)->ArgName("rooms")->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace
