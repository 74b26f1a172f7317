// The forward temporal planner with "simultaneity" and "weak-equality" on
// small problems that mix an action of uncertain length, needed twice, with
// actions whose length is read in a state. On such problems the
// weak-equality search may lose its plan and the search after it then does
// the work, so the counter "expanded" counts both searches together;
// "solved" is 1 when a plan was found, "makespan" its length in time and
// "valid" 1 when the validator accepts it (checked outside the time).
//
// Three sets: hand-written problems (bench/data/mixed_lengths), and two
// families made here. `independent/k/asked/hff`: u of `duration :in [1, 2]`
// needed twice beside k independent actions work<i> of `duration :=
// len<i>`, each with a setter of a good length and two of bad ones; with
// `asked` 1 the goal asks for every work<i>, with 0 for none of them (a plan
// of three steps); `hff` 1 searches with hff instead of the default
// heuristic. `inner/m/kind`: wait of `duration :in [1, 2]` needed twice
// beside a lifted work(T t, U u) of length 3 with a time inside it (kind 0:
// a condition at start + 2, 1: a condition over [start + 1, end - 1], 2: an
// effect at start + 1), U of m objects, one grounding of work needed.
// `several/l/u/m/tv`: l such lifted actions at once (work<j> with the
// time inside of kind j) beside u uncertain actions (`:in [1, 2]`, `:in
// [1/2, 2]`) of which two steps are needed; `tv` 1 adds a timed value
// that takes e0(tb) away at 8 (tb is never needed); the plan has l + 3
// steps. The work on each family should grow little with k or m.
//
// `unneeded/params/uncertain`: an action no plan needs, lifted over params
// parameters of three objects (1, 3, 9, 27 groundings), of uncertain length
// (uncertain 1) or of length 2, beside actions whose plan the
// weak-equality search loses at a timed value; the work should not grow
// with the groundings.
//
// `noplan/objects`: a problem without a plan (f0 and f1 cannot both hold
// after a timed value at 10) whose two actions take a parameter nothing
// reads, of `objects` objects (0: the actions without the parameter). The
// weak-equality search finds no plan and the search after it must go
// through every situation; which grounding runs, or ran, must not make
// one more.
//
// `files/<folder>/<problem>`: every problem of the shared folders
// `uncertain-and-state-lengths` (the family `independent` written out,
// sc<k>_<asked>) and `uncertain-and-several-inner-times` (the family
// `several`), read from their files and searched as a user runs them:
// "simultaneity" and "weak-equality" with the default heuristic, without
// "rational-precision". A folder that is missing is left out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/configuration.h"
#include "model/environment.h"
#include "parsers/anml_parser.h"
#include "plans/plan.h"
#include "plans/time_triggered_plan.h"
#include "tp/ftp/ftp_planner.h"
#include "validation/tt_validator.h"

namespace {

void plan(benchmark::State& state, std::istream& in, const char* heuristic = nullptr, bool rational = true) {
    velko::Environment env;
    velko::Configuration& config = env.get_configuration();
    if (heuristic != nullptr) {
        config.set_value("ftp-heuristic", std::vector<std::string>{heuristic});
    }
    config.set_value("simultaneity", true);
    config.set_value("weak-equality", true);
    if (rational) {
        config.set_value("rational-precision", true);
    }
    auto problem = velko::AnmlParser(env).parse(in);
    velko::tp::ftp::FtpPlanner planner(env, problem, nullptr);
    auto plan = planner.solve();
    state.counters["expanded"] = static_cast<double>(planner.expanded());
    state.counters["solved"] = plan ? 1 : 0;
    // The plan's length in time, to tell a change of plan from a change of
    // speed, and the validator's verdict on it, outside the time measured.
    state.PauseTiming();
    velko::rational makespan(0);
    bool valid = false;
    if (auto tt = std::dynamic_pointer_cast<velko::TimeTriggeredPlan>(plan)) {
        for (const auto& [time, steps] : tt->steps) {
            for (const auto& step : steps) makespan = std::max(makespan, time + step->duration);
        }
        valid = velko::TTValidator(env, problem).check_validity(tt);
    }
    state.counters["makespan"] = static_cast<double>(makespan);
    state.counters["valid"] = valid ? 1 : 0;
    state.ResumeTiming();
}

void solve(benchmark::State& state, const std::string& name) {
    const auto path = std::filesystem::path(VELKO_SOURCE_DIR) / "bench" / "data" / "mixed_lengths" / name;
    for (auto _ : state) {
        std::ifstream in(path);
        plan(state, in);
    }
}

#define VELKO_MIXED_BENCH(name, file) \
    BENCHMARK_CAPTURE(solve, name, file)->Unit(benchmark::kMillisecond)->Iterations(1)

VELKO_MIXED_BENCH(laundry_and_work, "laundry_and_work.anml");
VELKO_MIXED_BENCH(laundry_work_and_other, "laundry_work_and_other.anml");
VELKO_MIXED_BENCH(laundry_work_and_growth, "laundry_work_and_growth.anml");

std::string independent_lengths(long k, bool asked) {
    std::ostringstream text;
    for (long i = 1; i <= k; ++i) {
        text << "fluent integer [-5, 20] len" << i << ";\n"
             << "fluent boolean d" << i << ";\n"
             << "action work" << i << "() { duration := len" << i << "; [end] d" << i << " := true; };\n"
             << "action good" << i << "() { duration := 1; [end] len" << i << " := 2; };\n"
             << "action bad" << i << "_0() { duration := 1/2; [end] len" << i << " := -2; };\n"
             << "action bad" << i << "_1() { duration := 1/2; [end] len" << i << " := 6; };\n"
             << "[start] len" << i << " := -1;\n"
             << "[start] d" << i << " := false;\n";
    }
    text << "fluent integer [0, 10] n;\n"
         << "fluent boolean g;\n"
         << "action u() { duration :in [1, 2]; [end] n := n + 1; };\n"
         << "action v() { duration := 1; [start] n == 2; [end] g := true; };\n"
         << "[start] n := 0;\n"
         << "[start] g := false;\n"
         << "goal [end] g and n >= 2";
    for (long i = 1; asked && i <= k; ++i) {
        text << " and d" << i;
    }
    text << ";\n";
    return text.str();
}

void independent(benchmark::State& state) {
    for (auto _ : state) {
        std::istringstream in(independent_lengths(state.range(0), state.range(1) != 0));
        plan(state, in, state.range(2) != 0 ? "hff" : nullptr);
    }
}

BENCHMARK(independent)
    ->ArgNames({"k", "asked", "hff"})
    ->ArgsProduct({{1, 2, 3, 4, 5, 6, 7, 8}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

std::string inner_times(long m, long kind) {
    const char* const inner[] = {"[start + 2] e(t);", "[start + 1, end - 1] e(t);",
                                 "[start] e(t); [start + 1] e(t) := true;"};
    std::ostringstream text;
    text << "type T;\ntype U;\ninstance T ta, tb;\ninstance U";
    for (long i = 0; i < m; ++i) {
        text << (i == 0 ? " " : ", ") << "u" << i;
    }
    text << ";\n"
         << "fluent boolean e(T t);\n"
         << "fluent boolean done(T t);\n"
         << "fluent integer [0, 10] n;\n"
         << "fluent boolean g;\n"
         << "action work(T t, U u) { duration := 3; " << inner[kind] << " [end] done(t) := true; };\n"
         << "action wait() { duration :in [1, 2]; [end] n := n + 1; };\n"
         << "action finish() { duration := 1; [start] n == 2; [end] g := true; };\n"
         << "[start] forall (T t) { e(t) := true; done(t) := false; };\n"
         << "[start] n := 0;\n"
         << "[start] g := false;\n"
         << "goal [end] done(ta) and g;\n";
    return text.str();
}

void inner(benchmark::State& state) {
    for (auto _ : state) {
        std::istringstream in(inner_times(state.range(0), state.range(1)));
        plan(state, in);
    }
}

std::string several_inner_times(long l, long u, long m, bool timed_value) {
    const char* const inner[] = {"[start + 2] e0(t);", "[start + 1, end - 1] e1(t);",
                                 "[start] e2(t); [start + 1] w2(t) := true;"};
    const char* const lengths[] = {"[1, 2]", "[1/2, 2]"};
    std::ostringstream text;
    text << "type T;\ntype U;\ninstance T ta, tb;\ninstance U";
    for (long i = 0; i < m; ++i) {
        text << (i == 0 ? " " : ", ") << "u" << i;
    }
    text << ";\nfluent integer [0, 10] n;\nfluent boolean g;\n";
    for (long j = 0; j < l; ++j) {
        text << "fluent boolean e" << j << "(T t);\n"
             << "fluent boolean done" << j << "(T t);\n"
             << "fluent boolean w" << j << "(T t);\n"
             << "action work" << j << "(T t, U u) { duration := 3; " << inner[j] << " [end] done" << j
             << "(t) := true; };\n";
    }
    for (long k = 0; k < u; ++k) {
        text << "action wait" << k << "() { duration :in " << lengths[k] << "; [end] n := n + 1; };\n";
    }
    text << "action finish() { duration := 1; [start] n == 2; [end] g := true; };\n";
    for (long j = 0; j < l; ++j) {
        text << "[start] forall (T t) { e" << j << "(t) := true; done" << j << "(t) := false; w" << j
             << "(t) := false; };\n";
    }
    text << "[start] n := 0;\n[start] g := false;\n";
    if (timed_value) {
        text << "[8] e0(tb) := false;\n";
    }
    text << "goal [end]";
    for (long j = 0; j < l; ++j) {
        text << " done" << j << "(ta) and";
    }
    text << " g;\n";
    return text.str();
}

void several(benchmark::State& state) {
    for (auto _ : state) {
        std::istringstream in(several_inner_times(state.range(0), state.range(1), state.range(2), state.range(3) != 0));
        plan(state, in);
    }
}

BENCHMARK(several)
    ->ArgNames({"l", "u", "m", "tv"})
    ->ArgsProduct({{2, 3}, {1, 2}, {2, 4, 6}, {0}})
    ->ArgsProduct({{2, 3}, {1, 2}, {4}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// An action no plan needs, lifted over `params` parameters of three objects
// (1, 3, 9 or 27 groundings), of uncertain length or of a fixed one, beside
// a timed value that makes the weak-equality search lose its plan.
std::string unneeded_groundings(long params, bool uncertain) {
    const char* const parameters[] = {"", "Obj x", "Obj x, Obj y", "Obj x, Obj y, Obj z"};
    std::ostringstream text;
    text << "type Obj;\ninstance Obj o1, o2, o3;\n"
         << "fluent boolean f0;\nfluent boolean f1;\nfluent boolean f2;\nfluent boolean busy;\n"
         << "action a0() { duration := 1; [end] f2; [all] busy; [end] f1 := true; [start] f0 := true; };\n"
         << "action a1() { duration := 2; [all] not f1; [end] f0 := true; [end] f2 := true; };\n"
         << "action a2(" << parameters[params] << ") { duration " << (uncertain ? ":in [2, 5]" : ":= 2")
         << "; [end] f2 := false; };\n"
         << "action enable() { duration := 3; [start] not busy; [start] busy := true; [end] busy := false; "
            "[end] f2 := true; };\n"
         << "[start] f0 := false;\n[start] f1 := false;\n[start] f2 := false;\n[start] busy := false;\n"
         << "[2.5] f0 := true;\n"
         << "goal [end] f1;\n";
    return text.str();
}

void unneeded(benchmark::State& state) {
    for (auto _ : state) {
        std::istringstream in(unneeded_groundings(state.range(0), state.range(1) != 0));
        plan(state, in, nullptr, false);
    }
}

BENCHMARK(unneeded)
    ->ArgNames({"params", "uncertain"})
    ->ArgsProduct({{0, 1, 2, 3}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

std::string no_plan(long objects) {
    std::ostringstream text;
    text << "type Obj;\n";
    if (objects > 0) {
        text << "instance Obj o1";
        for (long i = 2; i <= objects; ++i) text << ", o" << i;
        text << ";\n";
    }
    const char* const parameter = objects > 0 ? "Obj x" : "";
    text << "fluent boolean f0;\nfluent boolean f1;\nfluent boolean f2;\n"
         << "action a0(" << parameter
         << ") { duration := 4/3; [start] f1 := false; [start] f0 := true; [end] f2 := true; };\n"
         << "action a1(" << parameter
         << ") { duration := 1; [end] f1 := false; [start] f2 := false; [end] f2 := true; };\n"
         << "[start] f0 := false;\n[start] f1 := false;\n[start] f2 := false;\n"
         << "[4] f1 := true;\n[10] f0 := false;\n"
         << "goal [end] f1 and f0 and f2;\n";
    return text.str();
}

void noplan(benchmark::State& state) {
    for (auto _ : state) {
        std::istringstream in(no_plan(state.range(0)));
        plan(state, in, nullptr, false);
    }
}

BENCHMARK(noplan)->ArgName("objects")->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);

void shared_problem(benchmark::State& state, const std::filesystem::path& path) {
    for (auto _ : state) {
        std::ifstream in(path);
        plan(state, in, nullptr, false);
    }
}

[[maybe_unused]] const bool registered = [] {
    const std::filesystem::path problems = std::filesystem::path(VELKO_SOURCE_DIR) / ".." / "shared" / "problems";
    for (const char* folder : {"uncertain-and-state-lengths", "uncertain-and-several-inner-times"}) {
        std::error_code error;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(problems / folder, error)) {
            if (entry.path().extension() == ".anml") files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            benchmark::RegisterBenchmark(
                (std::string("files/") + folder + "/" + file.stem().string()).c_str(), shared_problem, file)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
    return true;
}();

BENCHMARK(inner)->ArgNames({"m", "kind"})->ArgsProduct({{1, 2, 3, 4}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
