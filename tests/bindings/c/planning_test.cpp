// Planning through velko.h only: a problem read from ANML is planned by the
// forward temporal planner, with or without a heuristic callback, and the
// plan is walked through the step getters.
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "capi_test_util.h"

namespace velko_capi_test {
namespace {

// One line per step from the step getters alone:
// "<start> <action>(<arguments>) [<duration>]".
std::vector<std::string> walk_steps(velko_ttplan plan) {
    std::vector<std::string> lines;
    velko_ttplan_step_iter it = velko_ttplan_get_steps(plan);
    EXPECT_FALSE(velko_ttplan_step_iter_is_error(it)) << last_error();
    for (velko_ttplan_step s = velko_ttplan_step_iter_next(it); !velko_ttplan_step_is_error(s);
         s = velko_ttplan_step_iter_next(it)) {
        velko_action action = velko_ttplan_step_get_action(s);
        std::string line = take(velko_ttplan_step_get_start_time(s)) + " " + velko_action_get_name(action) + "(";
        const int n = velko_ttplan_step_get_num_parameters(s);
        for (int i = 0; i < n; ++i) {
            line += (i > 0 ? ", " : "") + anml(velko_ttplan_step_get_parameter(s, static_cast<unsigned int>(i)));
        }
        line += ") [" + take(velko_ttplan_step_get_duration(s)) + "]";
        lines.push_back(line);
        velko_action_destroy(action);
        velko_ttplan_step_destroy(s);
    }
    velko_ttplan_step_iter_destroy(it);
    return lines;
}

// What the heuristic callback saw, and what it answers.
struct Recorder {
    double answer = 0;
    int calls = 0;
    bool handles_lent = true;
    std::set<void*> user_data_seen;
    std::vector<velko_expr> references;  // read in every state
    std::set<std::string> values_read;
    std::string read_error;
};

// The recorder travels in a global so that any user data, even one that is
// no pointer at all, can be passed and compared.
Recorder* recorder = nullptr;

double heuristic(velko_classical_state state, velko_interpretation interpretation, void* user_data) {
    Recorder& r = *recorder;
    ++r.calls;
    r.handles_lent = r.handles_lent && state.repr != nullptr && interpretation.repr != nullptr;
    r.user_data_seen.insert(user_data);
    for (velko_expr reference : r.references) {
        velko_expr value = velko_state_get_value(state, interpretation, reference);
        if (velko_expr_is_error(value)) {
            r.read_error = last_error();
        } else {
            r.values_read.insert(anml(value));
        }
    }
    return r.answer;
}

class PlanningTest : public ProblemTest {
protected:
    void SetUp() override {
        ProblemTest::SetUp();
        recorder = &calls;
    }
    void TearDown() override {
        recorder = nullptr;
        for (velko_ttplan p : plans) velko_ttplan_destroy(p);
        ProblemTest::TearDown();
    }

    velko_ttplan kept(velko_ttplan plan) {
        plans.push_back(plan);
        return plan;
    }
    velko_ttplan plan_with_callback(velko_problem p, void* user_data) {
        velko_reset_error_message();
        return kept(velko_do_ftp_planning_with_custom_heuristic(p, heuristic, user_data));
    }
    // The reference lit(<room>) in the lamps problem.
    velko_expr lit(velko_problem p, const char* room) {
        velko_fluent_iter fluents = velko_problem_get_fluents(p);
        velko_fluent fluent{nullptr};
        for (velko_fluent f = velko_fluent_iter_next(fluents); !velko_fluent_is_error(f);
             f = velko_fluent_iter_next(fluents)) {
            if (std::string(velko_fluent_get_name(f)) == "lit") {
                fluent = f;
            } else {
                velko_fluent_destroy(f);
            }
        }
        velko_fluent_iter_destroy(fluents);
        velko_instance_iter instances = velko_problem_get_instances(p);
        velko_expr argument{nullptr};
        for (velko_instance i = velko_instance_iter_next(instances); !velko_instance_is_error(i);
             i = velko_instance_iter_next(instances)) {
            if (std::string(velko_instance_get_name(i)) == room) argument = velko_expr_make_instance_reference(env, i);
            velko_instance_destroy(i);
        }
        velko_instance_iter_destroy(instances);
        velko_expr reference = velko_expr_make_fluent_reference(env, fluent, &argument, 1);
        velko_fluent_destroy(fluent);
        EXPECT_FALSE(velko_expr_is_error(reference)) << last_error();
        return reference;
    }

    Recorder calls;
    std::vector<velko_ttplan> plans;
};

// Both lamps switched on, each step an action of the problem read (not of a
// compiled copy) applied to one of its rooms.
void expect_lamps_plan(velko_ttplan plan) {
    ASSERT_FALSE(velko_ttplan_is_error(plan)) << last_error();
    EXPECT_EQ(velko_ttplan_get_size(plan), 2);
    std::vector<std::string> lines = walk_steps(plan);
    ASSERT_EQ(lines.size(), 2u);
    std::set<std::string> steps;
    for (const std::string& line : lines) steps.insert(line.substr(line.find(' ') + 1));
    EXPECT_EQ(steps, (std::set<std::string>{"switch_on(hall) [3]", "switch_on(kitchen) [3]"}));
    std::string text = take(velko_ttplan_get_string(plan));
    EXPECT_NE(text.find("switch_on(hall) [3"), std::string::npos) << text;
    EXPECT_NE(text.find("switch_on(kitchen) [3"), std::string::npos) << text;
}

TEST_F(PlanningTest, AnmlInPlanOut) {
    velko_problem p = read("lamps.anml");
    velko_ttplan plan = kept(velko_do_ftp_planning(p));
    expect_lamps_plan(plan);
    EXPECT_EQ(last_error(), "<none>");

    // The steps name the problem's own action object.
    velko_action_iter actions = velko_problem_get_actions(p);
    velko_action switch_on = velko_action_iter_next(actions);
    velko_action_iter_destroy(actions);
    velko_ttplan_step_iter it = velko_ttplan_get_steps(plan);
    velko_ttplan_step first = velko_ttplan_step_iter_next(it);
    velko_action used = velko_ttplan_step_get_action(first);
    EXPECT_EQ(velko_action_equality(switch_on, used), 1);
    velko_action_destroy(used);
    velko_action_destroy(switch_on);
    velko_ttplan_step_destroy(first);
    velko_ttplan_step_iter_destroy(it);
}

TEST_F(PlanningTest, UnsolvableProblemGivesNoPlanAndLeavesTheMessageAlone) {
    velko_problem p = read("lamps_unpowered.anml");
    velko_reset_error_message();
    EXPECT_TRUE(velko_ttplan_is_error(kept(velko_do_ftp_planning(p))));
    EXPECT_EQ(last_error(), "<none>");

    // An older failure's text stays readable: no plan is no failure.
    velko_set_last_error_message("older failure");
    EXPECT_TRUE(velko_ttplan_is_error(kept(velko_do_ftp_planning(p))));
    EXPECT_EQ(last_error(), "older failure");

    calls.answer = 1;
    EXPECT_TRUE(velko_ttplan_is_error(plan_with_callback(p, nullptr)));
    EXPECT_EQ(last_error(), "<none>");
}

TEST_F(PlanningTest, EveryPlannerLeavesOutActionsThatReadAMissingValue) {
    // Only home-farm and farm-depot have a length: every other drive reads
    // a value the problem never gives.
    velko_problem p = read("static_lengths.anml");
    const std::vector<std::string> two_drives = {"drive(home, farm)", "drive(farm, depot)"};
    auto drives = [](const std::string& printed) {
        std::vector<std::string> names;
        std::size_t at = 0;
        while ((at = printed.find("drive(", at)) != std::string::npos) {
            names.push_back(printed.substr(at, printed.find(')', at) + 1 - at));
            ++at;
        }
        return names;
    };
    for (velko_ttplan plan : {velko_do_ftp_planning(p), velko_do_smt_planning(p, 8)}) {
        ASSERT_FALSE(velko_ttplan_is_error(kept(plan))) << last_error();
        EXPECT_EQ(drives(take(velko_ttplan_get_string(plan))), two_drives);
        EXPECT_EQ(velko_ttplan_validate(p, plan), 1) << last_error();
    }
    for (velko_potplan plan : {velko_do_tsimple_planning(p), velko_do_iw_planning(p)}) {
        ASSERT_FALSE(velko_potplan_is_error(plan)) << last_error();
        velko_ttplan scheduled = kept(velko_ttplan_from_potplan(plan));
        EXPECT_EQ(drives(take(velko_ttplan_get_string(scheduled))), two_drives);
        EXPECT_EQ(velko_ttplan_validate(p, scheduled), 1) << last_error();
        velko_potplan_destroy(plan);
    }
    velko_simulator simulator = velko_new_simulator(env, p, 10, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 10);
    ASSERT_FALSE(velko_simulator_is_error(simulator)) << last_error();
    velko_state initial = velko_get_initial_state(simulator);
    EXPECT_FALSE(velko_state_is_error(initial)) << last_error();
    velko_state_destroy(initial);
    velko_simulator_destroy(simulator);
}

// The value a simulated effect gives: the object it was given, or NULL.
void give_object(velko_classical_state, velko_interpretation, velko_vector_expr, velko_vector_expr results,
                 void* user_data) {
    velko_vector_add_expr(results, *static_cast<velko_expr*>(user_data));
}

// A simulated effect gives the focus an object: one the problem does not
// list (made in the same environment) is refused wherever the effect runs,
// as one of another environment is, instead of planning, simulating and
// validating with a state that names it. Before, the forward planner's
// plan for "not (focus == hall)" with attic was accepted by the validator.
// So are an object of another type than the focus's and a value that is no
// object, which every runner took into its states as well; an object of a
// type deriving from the focus's is one of its values.
TEST_F(PlanningTest, ASimulatedEffectGivesOnlyObjectsTheProblemLists) {
    velko_type room = velko_user_type_new(env, "Room");
    velko_type nook_type = velko_user_type_new(env, "Nook");
    ASSERT_EQ(velko_user_type_add_base_type(nook_type, room), 0);
    velko_type robot = velko_user_type_new(env, "Robot");
    velko_instance hall = velko_instance_new(env, "hall", room);
    velko_instance den = velko_instance_new(env, "den", room);
    velko_instance attic = velko_instance_new(env, "attic", room);
    velko_instance nook = velko_instance_new(env, "nook", nook_type);
    velko_instance r1 = velko_instance_new(env, "r1", robot);
    velko_fluent focus = velko_fluent_new(env, "focus", room, nullptr, 0, nullptr, 0);
    velko_expr ref = velko_expr_make_fluent_reference(env, focus, nullptr, 0);
    velko_expr given{nullptr};
    velko_simulated_effect effect = velko_simulated_effect_new(
        velko_expr_make_point_interval(env, velko_expr_make_end_anchor(env)), &ref, 1, give_object, &given);
    velko_expr duration = velko_expr_make_assign(env, velko_expr_make_duration_anchor(env), integer(1));
    velko_action go = velko_action_new(env, "go", nullptr, 0, nullptr, 0, &duration, 1, &effect, 1);
    auto at = [&](velko_expr anchor, velko_expr what) {
        return velko_expr_make_temporal_expression(env, velko_expr_make_point_interval(env, anchor), what);
    };
    velko_expr statements[] = {
        at(velko_expr_make_start_anchor(env),
           velko_expr_make_assign(env, ref, velko_expr_make_instance_reference(env, hall))),
        at(velko_expr_make_end_anchor(env),
           velko_expr_make_not(env, velko_expr_make_equals(env, ref, velko_expr_make_instance_reference(env, hall)))),
    };
    velko_instance listed[] = {hall, den, nook, r1};
    velko_type types[] = {room, nook_type, robot};
    velko_problem p = velko_problem_new(env, &go, 1, &focus, 1, nullptr, 0, listed, 4, types, 3, statements, 2);
    ASSERT_FALSE(velko_problem_is_error(p)) << last_error();
    ScratchFiles files("planning_");
    const std::string plan_path = files.write("go.plan", "0: go() [1]\n");

    struct Case {
        velko_expr value;
        std::string refusal;
    };
    const std::string not_a_room = "' given to the fluent 'focus' is not of its type 'Room'";
    const Case cases[] = {
        {velko_expr_make_instance_reference(env, den), ""},
        {velko_expr_make_instance_reference(env, nook), ""},
        {velko_expr_make_instance_reference(env, attic),
         "InvalidParameterError: The value 'attic' is an object the problem does not list"},
        {velko_expr_make_instance_reference(env, r1),
         "InvalidParameterError: The value 'r1', an object of the type 'Robot', given to the fluent 'focus' is not "
         "of its type 'Room'"},
        {integer(3), "InvalidParameterError: The value '3" + not_a_room},
        {yes(), "InvalidParameterError: The value 'true" + not_a_room},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(anml(c.value));
        given = c.value;
        // Each call either plans (the listed object) or fails with the refusal.
        auto outcome = [&](bool made) { return made ? std::string() : last_error(); };
        velko_reset_error_message();
        velko_ttplan ftp = kept(velko_do_ftp_planning(p));
        EXPECT_EQ(outcome(!velko_ttplan_is_error(ftp)), c.refusal) << "ftp";
        velko_reset_error_message();
        velko_potplan tsimple = velko_do_tsimple_planning(p);
        EXPECT_EQ(outcome(!velko_potplan_is_error(tsimple)), c.refusal) << "tsimple";
        velko_potplan_destroy(tsimple);
        velko_reset_error_message();
        velko_potplan iw = velko_do_iw_planning(p);
        EXPECT_EQ(outcome(!velko_potplan_is_error(iw)), c.refusal) << "iw";
        if (!velko_potplan_is_error(iw)) {
            EXPECT_EQ(velko_ttplan_validate(p, kept(velko_ttplan_from_potplan(iw))), 1) << last_error();
        }
        velko_potplan_destroy(iw);
        velko_reset_error_message();
        velko_ttplan written = kept(velko_parse_ttplan(p, plan_path.c_str()));
        ASSERT_FALSE(velko_ttplan_is_error(written)) << last_error();
        const int valid = velko_ttplan_validate(p, written);
        EXPECT_EQ(valid == 1 ? std::string() : last_error(), c.refusal) << "validator";
        velko_reset_error_message();
        velko_simulator sim = velko_new_simulator(env, p, 10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4);
        ASSERT_FALSE(velko_simulator_is_error(sim)) << last_error();
        velko_state initial = velko_get_initial_state(sim);
        velko_state opened = velko_do_step(sim, initial, 0, 0);
        ASSERT_FALSE(velko_state_is_error(opened)) << last_error();
        // The step that ends go is one of the two pending event lists.
        std::set<std::string> steps;
        for (unsigned int list = 1; list <= 2; ++list) {
            velko_reset_error_message();
            velko_state next = velko_do_step(sim, opened, list, 0);
            steps.insert(outcome(!velko_state_is_error(next)));
            velko_state_destroy(next);
        }
        velko_reset_error_message();
        EXPECT_EQ(steps.count(c.refusal), 1u) << "simulator";
        EXPECT_EQ(steps.count(""), c.refusal.empty() ? 1u : 0u) << "simulator";
        velko_state_destroy(opened);
        velko_state_destroy(initial);
        velko_simulator_destroy(sim);
    }
    velko_problem_destroy(p);
    velko_action_destroy(go);
    velko_simulated_effect_destroy(effect);
    velko_fluent_destroy(focus);
    // An effect the problem states gives no such value: the type checker
    // refuses it where it is made.
    velko_reset_error_message();
    EXPECT_TRUE(velko_expr_is_error(velko_expr_make_assign(env, ref, velko_expr_make_instance_reference(env, r1))));
    EXPECT_EQ(last_error(), "TypeCheckingError: Found an assign having non-compatible operands: (focus := r1)");
    for (velko_instance o : {hall, den, attic, nook, r1}) velko_instance_destroy(o);
    for (velko_type t : {room, nook_type, robot}) velko_type_destroy(t);
}

// Gives true for each fluent the effect sets.
void give_true(velko_classical_state, velko_interpretation, velko_vector_expr, velko_vector_expr results,
               void* user_data) {
    const auto& give = *static_cast<std::pair<velko_expr, int>*>(user_data);
    for (int i = 0; i < give.second; ++i) velko_vector_add_expr(results, give.first);
}

// A step is new to IW's search by what its simulated effects write as by
// what its other effects write: a step whose only effects are simulated is
// planned as the forward planner and tsimple plan it, under every search
// option of IW. Before, IW pruned every such successor at every width. No
// exported text holds the client's function: the PDDL writer and the SMV
// encoder refuse the problem, naming the action (before, the writer wrote
// an action that changes nothing and the encoder a model where done never
// changes), and the ANML text holds the action without it, which reads
// back as a problem without a plan.
TEST_F(PlanningTest, EveryPlannerPlansStepsWhoseOnlyEffectsAreSimulated) {
    velko_type boolean = velko_boolean_type(env);
    std::vector<velko_fluent> fluents;
    auto reference = [&](const char* name) {
        fluents.push_back(velko_fluent_new(env, name, boolean, nullptr, 0, nullptr, 0));
        return velko_expr_make_fluent_reference(env, fluents.back(), nullptr, 0);
    };
    const velko_expr done = reference("done");
    const velko_expr ready = reference("ready");
    const velko_expr g = reference("g");
    // A fluent over the objects, set through the step's own argument.
    velko_type room = velko_user_type_new(env, "Room");
    velko_instance rooms[] = {velko_instance_new(env, "hall", room), velko_instance_new(env, "den", room)};
    velko_param r = velko_parameter_new("r", room);
    fluents.push_back(velko_fluent_new(env, "lit", boolean, nullptr, 0, &r, 1));
    const velko_fluent lit_fluent = fluents.back();
    auto lit = [&](velko_expr argument) { return velko_expr_make_fluent_reference(env, lit_fluent, &argument, 1); };
    const velko_expr lit_r = lit(velko_expr_make_parameter_reference(env, r));
    std::vector<velko_expr> initial;
    for (velko_expr f : {done, ready, g}) initial.push_back(f);
    for (velko_instance o : rooms) initial.push_back(lit(velko_expr_make_instance_reference(env, o)));
    const velko_expr lit_den = initial.back();
    auto point = [&](velko_expr anchor) { return velko_expr_make_point_interval(env, anchor); };
    auto at = [&](velko_expr anchor, velko_expr what) {
        return velko_expr_make_temporal_expression(env, point(anchor), what);
    };
    const velko_expr start = velko_expr_make_start_anchor(env);
    const velko_expr end = velko_expr_make_end_anchor(env);
    std::vector<std::unique_ptr<std::pair<velko_expr, int>>> gives;
    std::vector<velko_simulated_effect> effects;
    auto simulated = [&](velko_expr anchor, std::vector<velko_expr> set) {
        gives.push_back(std::make_unique<std::pair<velko_expr, int>>(yes(), static_cast<int>(set.size())));
        effects.push_back(velko_simulated_effect_new(point(anchor), set.data(), static_cast<int>(set.size()),
                                                     give_true, gives.back().get()));
        EXPECT_FALSE(velko_simulated_effect_is_error(effects.back())) << last_error();
        return effects.back();
    };
    std::vector<velko_action> actions;
    auto action = [&](const char* name, std::vector<velko_expr> body, std::vector<velko_simulated_effect> sim,
                      std::vector<velko_param> parameters = {}) {
        body.insert(body.begin(), velko_expr_make_assign(env, velko_expr_make_duration_anchor(env), integer(1)));
        actions.push_back(velko_action_new(env, name, nullptr, 0, parameters.data(),
                                           static_cast<int>(parameters.size()), body.data(),
                                           static_cast<int>(body.size()), sim.data(), static_cast<int>(sim.size())));
        EXPECT_FALSE(velko_action_is_error(actions.back())) << last_error();
        return actions.back();
    };
    struct Case {
        const char* name;
        std::vector<velko_action> actions;
        std::vector<velko_expr> goals;
        int steps;
    };
    const Case cases[] = {
        {"at end", {action("a", {}, {simulated(end, {done})})}, {done}, 1},
        {"at start", {action("a", {}, {simulated(start, {done})})}, {done}, 1},
        {"at an inner time",
         {action("a", {}, {simulated(velko_expr_make_plus(env, start, rational(1, 2)), {done})})},
         {done},
         1},
        {"two fluents", {action("a", {}, {simulated(end, {done, ready})})}, {done, ready}, 1},
        {"at both ends", {action("a", {}, {simulated(start, {done}), simulated(end, {ready})})}, {done, ready}, 1},
        // Another action writes g by an effect of its own.
        {"beside a written fluent",
         {action("a", {}, {simulated(end, {g})}), action("b", {at(end, velko_expr_make_assign(env, g, no()))}, {})},
         {g},
         1},
        // The simulated step makes the next one applicable.
        {"before a step",
         {action("a", {}, {simulated(end, {ready})}),
          action("b", {at(start, ready), at(end, velko_expr_make_assign(env, done, yes()))}, {})},
         {done},
         2},
        {"through an argument", {action("light", {}, {simulated(end, {lit_r})}, {r})}, {lit_den}, 1},
    };
    struct Setting {
        const char* option;
        const char* value;  // null: a boolean option, set
    };
    const Setting settings[] = {
        {"tsimple-heuristic", "hmax"},
        {"tsimple-heuristic", "blind"},
        {"tsimple-heuristic", "hadd"},
        {"tsimple-heuristic", "hff"},
        {"tsimple-heuristic", "hlandmarks"},
        {"iw-disable-tuple-computation-in-initial-states", nullptr},
        {"disable-prune-actions", nullptr},
        {"tsimple-goals-serialization", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<velko_expr> statements;
        for (velko_expr f : initial) statements.push_back(at(start, velko_expr_make_assign(env, f, no())));
        for (velko_expr goal : c.goals) statements.push_back(at(end, goal));
        std::vector<velko_action> listed = c.actions;
        velko_problem p = velko_problem_new(env, listed.data(), static_cast<int>(listed.size()), fluents.data(),
                                            static_cast<int>(fluents.size()), nullptr, 0, rooms, 2, &room, 1,
                                            statements.data(), static_cast<int>(statements.size()));
        ASSERT_FALSE(velko_problem_is_error(p)) << last_error();
        auto check = [&](velko_ttplan plan, const std::string& planner) {
            ASSERT_FALSE(velko_ttplan_is_error(plan)) << planner << ": " << last_error();
            EXPECT_EQ(velko_ttplan_get_size(plan), c.steps) << planner;
            EXPECT_EQ(velko_ttplan_validate(p, plan), 1) << planner << ": " << last_error();
        };
        velko_reset_error_message();
        check(kept(velko_do_ftp_planning(p)), "ftp");
        const std::string named = std::string("The action '") + velko_action_get_name(c.actions.front()) +
                                  "' has a simulated effect";
        EXPECT_EQ(velko_problem_get_pddl(p), nullptr);
        EXPECT_EQ(last_error(), "InternalError: " + named + ": PDDL has no form for a client's function");
        EXPECT_EQ(velko_problem_get_ltl(p), nullptr);
        EXPECT_EQ(last_error(), "LtlEncoderError: " + named +
                                    ", which is not supported: the SMV model cannot compute the values a client's "
                                    "function gives");
        if (c.steps == 1 && c.actions.size() == 1) {
            ScratchFiles files("simulated_");
            const std::string text = take(velko_problem_get_anml(p));
            EXPECT_NE(text.find("action " + std::string(velko_action_get_name(c.actions.front())) +
                                "(" + (c.name == std::string("through an argument") ? "Room r" : "") +
                                ") {\n(duration := 1);\n};"),
                      std::string::npos)
                << text;
            velko_problem printed = parse_written(files, "printed.anml", text);
            EXPECT_TRUE(velko_ttplan_is_error(kept(velko_do_ftp_planning(printed)))) << text;
        }
        for (const Setting& s : settings) {
            const std::string shown = std::string(s.option) + (s.value ? std::string(" ") + s.value : "");
            ASSERT_EQ(s.value ? velko_env_set_string_option(env, s.option, s.value)
                              : velko_env_set_boolean_option(env, s.option, 1),
                      0)
                << last_error();
            for (auto planner : {&velko_do_tsimple_planning, &velko_do_iw_planning}) {
                const std::string name = (planner == &velko_do_iw_planning ? "iw " : "tsimple ") + shown;
                velko_reset_error_message();
                velko_potplan plan = planner(p);
                ASSERT_FALSE(velko_potplan_is_error(plan)) << name << ": " << last_error();
                check(kept(velko_ttplan_from_potplan(plan)), name);
                velko_potplan_destroy(plan);
            }
            ASSERT_EQ(s.value ? velko_env_set_string_option(env, s.option, "hmax")
                              : velko_env_set_boolean_option(env, s.option, 0),
                      0);
        }
        velko_problem_destroy(p);
    }
    for (velko_action a : actions) velko_action_destroy(a);
    for (velko_simulated_effect e : effects) velko_simulated_effect_destroy(e);
    for (velko_fluent f : fluents) velko_fluent_destroy(f);
    velko_parameter_destroy(r);
    for (velko_instance o : rooms) velko_instance_destroy(o);
    velko_type_destroy(room);
    velko_type_destroy(boolean);
}

// A simulated effect happens at one instant of its action, the child of a
// point interval every component reads: any other timing is refused by
// its maker, by name. Before, a bare anchor, a truth value, a number or a
// fluent made the forward planner, tsimple, the validator and the simulator
// read a child it did not have (SIGSEGV); `[start, end]` was planned at its
// start and `[duration]` refused by some planners and planned by others.
// A point outside the action is refused where the action is made, as a
// statement's is. Every point taken plans alike in each component.
TEST_F(PlanningTest, ASimulatedEffectIsTimedByAPointOfItsAction) {
    velko_type boolean = velko_boolean_type(env);
    velko_type number = velko_integer_type(env);
    velko_fluent done = velko_fluent_new(env, "done", boolean, nullptr, 0, nullptr, 0);
    velko_fluent level = velko_fluent_new(env, "level", number, nullptr, 0, nullptr, 0);
    velko_function_value one = velko_function_value_new_default_value(integer(1));
    velko_constant k = velko_constant_new(env, "k", number, nullptr, 0, nullptr, 0, one);
    velko_expr done_ref = velko_expr_make_fluent_reference(env, done, nullptr, 0);
    velko_expr level_ref = velko_expr_make_fluent_reference(env, level, nullptr, 0);
    velko_expr k_ref = velko_expr_make_constant_reference(env, k, nullptr, 0);
    velko_expr start = velko_expr_make_start_anchor(env);
    velko_expr end = velko_expr_make_end_anchor(env);
    auto point = [&](velko_expr t) { return velko_expr_make_point_interval(env, t); };
    velko_expr truth = yes();

    struct Refused {
        velko_expr timing;
        const char* shown;
    };
    const Refused refused[] = {
        {start, "start"},
        {end, "end"},
        {yes(), "true"},
        {integer(1), "1"},
        {done_ref, "done"},
        {velko_expr_make_closed_interval(env, start, end), "[all]"},
        {velko_expr_make_open_interval(env, start, end), "(all)"},
        {velko_expr_make_left_open_interval(env, start, end), "(all]"},
        {velko_expr_make_right_open_interval(env, start, integer(1)), "[start, 1)"},
        {point(velko_expr_make_duration_anchor(env)), "[duration]"},
        {point(velko_expr_make_minus(env, start, integer(1))), "[(start - 1)]"},
        {point(velko_expr_make_plus(env, end, integer(1))), "[(end + 1)]"},
        {point(integer(-1)), "[-1]"},
        {point(k_ref), "[k]"},
        {point(velko_expr_make_plus(env, start, k_ref)), "[(start + k)]"},
        {point(level_ref), "[level]"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.shown);
        velko_reset_error_message();
        EXPECT_TRUE(
            velko_simulated_effect_is_error(velko_simulated_effect_new(c.timing, &done_ref, 1, give_object, &truth)));
        EXPECT_EQ(last_error(), std::string("InvalidParameterError: A simulated effect is timed by a point interval at "
                                            "start, end, start + c, end - c or c, with c a number not below 0, got '") +
                                    c.shown + "'");
    }

    velko_expr duration = velko_expr_make_assign(env, velko_expr_make_duration_anchor(env), integer(2));
    // Points that lie outside an action of length 2.
    struct Outside {
        velko_expr timing;
        const char* refusal;
    };
    const Outside outside[] = {
        {point(velko_expr_make_plus(env, start, integer(3))), "in action a: [start + 3] lies after the action's end"},
        {point(velko_expr_make_minus(env, end, integer(3))), "in action a: [end - 3] lies before the action's start"},
        // Read from the start, and named so, as a statement's time is.
        {point(integer(3)), "in action a: [start + 3] lies after the action's end"},
    };
    for (const Outside& c : outside) {
        SCOPED_TRACE(c.refusal);
        velko_reset_error_message();
        velko_simulated_effect effect = velko_simulated_effect_new(c.timing, &done_ref, 1, give_object, &truth);
        ASSERT_FALSE(velko_simulated_effect_is_error(effect)) << last_error();
        EXPECT_TRUE(
            velko_action_is_error(velko_action_new(env, "a", nullptr, 0, nullptr, 0, &duration, 1, &effect, 1)));
        EXPECT_EQ(last_error(), std::string("InvalidParameterError: ") + c.refusal);
        velko_simulated_effect_destroy(effect);
    }

    // A length read from a constant is known once a component takes the
    // problem: each refuses the point then, as a statement's.
    {
        velko_simulated_effect effect = velko_simulated_effect_new(
            point(velko_expr_make_plus(env, start, integer(3))), &done_ref, 1, give_object, &truth);
        velko_expr by_k = velko_expr_make_assign(env, velko_expr_make_duration_anchor(env), k_ref);
        velko_action a = velko_action_new(env, "a", nullptr, 0, nullptr, 0, &by_k, 1, &effect, 1);
        ASSERT_FALSE(velko_action_is_error(a)) << last_error();
        velko_expr initial_and_goal[] = {
            velko_expr_make_temporal_expression(env, point(start), velko_expr_make_assign(env, done_ref, no())),
            velko_expr_make_temporal_expression(env, point(end), done_ref)};
        velko_problem p =
            velko_problem_new(env, &a, 1, &done, 1, &k, 1, nullptr, 0, nullptr, 0, initial_and_goal, 2);
        ASSERT_FALSE(velko_problem_is_error(p)) << last_error();
        problems.push_back(p);
        const std::string refusal = "InvalidParameterError: in action a: [start + 3] lies after the action's end";
        velko_reset_error_message();
        EXPECT_TRUE(velko_ttplan_is_error(kept(velko_do_ftp_planning(p))));
        EXPECT_EQ(last_error(), refusal);
        velko_reset_error_message();
        EXPECT_TRUE(velko_potplan_is_error(velko_do_tsimple_planning(p)));
        EXPECT_EQ(last_error(), refusal);
        velko_action_destroy(a);
        velko_simulated_effect_destroy(effect);
    }

    // Each point taken: planned by the forward planner and tsimple, both
    // plans valid, and the simulator runs the step.
    const velko_expr taken[] = {
        point(start),
        point(end),
        point(velko_expr_make_plus(env, start, integer(1))),
        point(velko_expr_make_minus(env, end, integer(1))),
        point(integer(1)),
        // A time is exact: half a unit in, not the integer quotient 0.
        point(velko_expr_make_plus(env, start, velko_expr_make_div(env, integer(1), integer(2)))),
    };
    auto at = [&](velko_expr anchor, velko_expr what) {
        return velko_expr_make_temporal_expression(env, point(anchor), what);
    };
    velko_expr statements[] = {at(start, velko_expr_make_assign(env, done_ref, no())), at(end, done_ref)};
    ScratchFiles files("simulated_timing_");
    int index = 0;
    for (velko_expr timing : taken) {
        SCOPED_TRACE(anml(timing));
        velko_reset_error_message();
        velko_simulated_effect effect = velko_simulated_effect_new(timing, &done_ref, 1, give_object, &truth);
        ASSERT_FALSE(velko_simulated_effect_is_error(effect)) << last_error();
        velko_action a = velko_action_new(env, "a", nullptr, 0, nullptr, 0, &duration, 1, &effect, 1);
        ASSERT_FALSE(velko_action_is_error(a)) << last_error();
        velko_problem p = velko_problem_new(env, &a, 1, &done, 1, nullptr, 0, nullptr, 0, nullptr, 0, statements, 2);
        ASSERT_FALSE(velko_problem_is_error(p)) << last_error();
        problems.push_back(p);
        velko_ttplan ftp = kept(velko_do_ftp_planning(p));
        ASSERT_FALSE(velko_ttplan_is_error(ftp)) << last_error();
        EXPECT_EQ(walk_steps(ftp), std::vector<std::string>{"0 a() [2]"});
        EXPECT_EQ(velko_ttplan_validate(p, ftp), 1) << last_error();
        velko_potplan tsimple = velko_do_tsimple_planning(p);
        ASSERT_FALSE(velko_potplan_is_error(tsimple)) << last_error();
        velko_ttplan from_tsimple = kept(velko_ttplan_from_potplan(tsimple));
        EXPECT_EQ(velko_ttplan_validate(p, from_tsimple), 1) << last_error();
        velko_potplan_destroy(tsimple);
        velko_simulator sim = velko_new_simulator(env, p, 10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4);
        ASSERT_FALSE(velko_simulator_is_error(sim)) << last_error();
        velko_state initial = velko_get_initial_state(sim);
        velko_state state = velko_do_step(sim, initial, 0, 0);
        ASSERT_FALSE(velko_state_is_error(state)) << last_error();
        // The step's events, from the first pending list that has a
        // successor, until the goal holds.
        std::vector<velko_state> made{initial, state};
        for (int i = 0; i < 4 && velko_state_goal_eval(state) != 1; ++i) {
            for (unsigned int list = 1; list <= 2; ++list) {
                velko_state next = velko_do_step(sim, state, list, 0);
                if (velko_state_is_error(next)) continue;
                made.push_back(state = next);
                break;
            }
        }
        EXPECT_EQ(velko_state_goal_eval(state), 1) << last_error();
        for (velko_state st : made) velko_state_destroy(st);
        velko_simulator_destroy(sim);
        // The text (which has no simulated effects) reads back as itself.
        const std::string text = take(velko_problem_get_anml(p));
        velko_problem again = parse_written(files, std::to_string(index++) + ".anml", text);
        EXPECT_EQ(take(velko_problem_get_anml(again)), text);
        velko_action_destroy(a);
        velko_simulated_effect_destroy(effect);
    }
    velko_constant_destroy(k);
    velko_function_value_destroy(one);
    velko_fluent_destroy(level);
    velko_fluent_destroy(done);
    velko_type_destroy(number);
    velko_type_destroy(boolean);
}

// A simulated effect's references are ground once its action's parameters
// take their values: one through a parameter of another action, or through
// a fluent, is refused where the action is made, as the same assignment
// written as a statement is. Before, the forward planner, tsimple and IW
// failed with "InternalError: Found an unexpected fluent: litp(p)" and the
// validator took the plan. Through the action's own parameter or an object,
// it plans and validates.
TEST_F(PlanningTest, ASimulatedEffectAssignsThroughItsActionsParametersAndObjects) {
    velko_type place = velko_user_type_new(env, "Place");
    velko_type boolean = velko_boolean_type(env);
    velko_instance yard = velko_instance_new(env, "yard", place);
    velko_param p = velko_parameter_new("p", place);
    velko_param other_p = velko_parameter_new("p", place);
    velko_param q = velko_parameter_new("q", place);
    velko_fluent litp = velko_fluent_new(env, "litp", boolean, nullptr, 0, &p, 1);
    velko_fluent loc = velko_fluent_new(env, "loc", place, nullptr, 0, nullptr, 0);
    auto lit = [&](velko_expr argument) { return velko_expr_make_fluent_reference(env, litp, &argument, 1); };
    velko_expr at_yard = velko_expr_make_instance_reference(env, yard);
    velko_expr loc_ref = velko_expr_make_fluent_reference(env, loc, nullptr, 0);
    velko_expr truth = yes();
    velko_expr at_end = velko_expr_make_point_interval(env, velko_expr_make_end_anchor(env));
    velko_expr duration = velko_expr_make_assign(env, velko_expr_make_duration_anchor(env), integer(1));
    struct Refused {
        velko_expr reference;
        velko_param* parameters;
        int parameter_count;
        std::string refusal;
    };
    const std::string foreign =
        "InvalidParameterError: The action 'a' uses the parameter 'p', which is none of its own";
    const Refused refused[] = {
        // A parameter of another action, also under the name of its own.
        {lit(velko_expr_make_parameter_reference(env, other_p)), &p, 1, foreign},
        {lit(velko_expr_make_parameter_reference(env, other_p)), nullptr, 0, foreign},
        {lit(velko_expr_make_parameter_reference(env, q)), &p, 1,
         "InvalidParameterError: The action 'a' uses the parameter 'q', which is none of its own"},
        // A fluent argument.
        {lit(loc_ref), &p, 1,
         "InvalidParameterError: The action 'a' has a simulated effect that assigns 'litp(loc)', whose argument 'loc' "
         "is none of the action's parameters, no object and no number or truth value"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.refusal);
        velko_simulated_effect effect = velko_simulated_effect_new(at_end, const_cast<velko_expr*>(&c.reference), 1,
                                                                   give_object, &truth);
        ASSERT_FALSE(velko_simulated_effect_is_error(effect)) << last_error();
        velko_reset_error_message();
        EXPECT_TRUE(velko_action_is_error(
            velko_action_new(env, "a", nullptr, 0, c.parameters, c.parameter_count, &duration, 1, &effect, 1)));
        EXPECT_EQ(last_error(), c.refusal);
        velko_simulated_effect_destroy(effect);
    }
    // The statement form of the first, in the same words.
    velko_expr statement = velko_expr_make_temporal_expression(
        env, at_end, velko_expr_make_assign(env, lit(velko_expr_make_parameter_reference(env, other_p)), yes()));
    velko_expr body[] = {duration, statement};
    velko_reset_error_message();
    EXPECT_TRUE(velko_action_is_error(velko_action_new(env, "a", nullptr, 0, &p, 1, body, 2, nullptr, 0)));
    EXPECT_EQ(last_error(), foreign);

    // Through the action's own parameter and through an object.
    velko_expr goal = velko_expr_make_temporal_expression(env, at_end, lit(at_yard));
    velko_expr start_value = velko_expr_make_temporal_expression(
        env, velko_expr_make_point_interval(env, velko_expr_make_start_anchor(env)),
        velko_expr_make_assign(env, lit(at_yard), no()));
    velko_expr statements[] = {start_value, goal};
    ScratchFiles files("simulated_reference_");
    int index = 0;
    for (velko_expr reference : {lit(velko_expr_make_parameter_reference(env, p)), lit(at_yard)}) {
        SCOPED_TRACE(anml(reference));
        velko_reset_error_message();
        velko_simulated_effect effect = velko_simulated_effect_new(at_end, &reference, 1, give_object, &truth);
        velko_action a = velko_action_new(env, "a", nullptr, 0, &p, 1, &duration, 1, &effect, 1);
        ASSERT_FALSE(velko_action_is_error(a)) << last_error();
        velko_problem problem =
            velko_problem_new(env, &a, 1, &litp, 1, nullptr, 0, &yard, 1, &place, 1, statements, 2);
        ASSERT_FALSE(velko_problem_is_error(problem)) << last_error();
        problems.push_back(problem);
        velko_ttplan ftp = kept(velko_do_ftp_planning(problem));
        ASSERT_FALSE(velko_ttplan_is_error(ftp)) << last_error();
        EXPECT_EQ(walk_steps(ftp), std::vector<std::string>{"0 a(yard) [1]"});
        EXPECT_EQ(velko_ttplan_validate(problem, ftp), 1) << last_error();
        velko_potplan tsimple = velko_do_tsimple_planning(problem);
        ASSERT_FALSE(velko_potplan_is_error(tsimple)) << last_error();
        EXPECT_EQ(velko_ttplan_validate(problem, kept(velko_ttplan_from_potplan(tsimple))), 1) << last_error();
        velko_potplan_destroy(tsimple);
        const std::string text = take(velko_problem_get_anml(problem));
        velko_problem again = parse_written(files, std::to_string(index++) + ".anml", text);
        EXPECT_EQ(take(velko_problem_get_anml(again)), text);
        velko_action_destroy(a);
        velko_simulated_effect_destroy(effect);
    }
    velko_fluent_destroy(loc);
    velko_fluent_destroy(litp);
    for (velko_param x : {p, other_p, q}) velko_parameter_destroy(x);
    velko_instance_destroy(yard);
    velko_type_destroy(boolean);
    velko_type_destroy(place);
}

// A structured type makes every planner flatten. Quantifiers and set types
// over the renamed types must still range over the objects, and the plan's
// steps must name the problem's own objects: each step is read through the
// step readers and the plan validated after the planner and its compiled
// problem are gone.
TEST_F(PlanningTest, EveryPlannerPlansFlattenedProblemsWithUsableSteps) {
    const char* const room = "type Room with { fluent boolean lit; }; instance Room r1;\n";
    const std::string mark_all = R"(
type Obj;
instance Obj o1, o2;
fluent boolean f(Obj x);
fluent boolean done := false;
[start] forall(Obj x) { f(x) := false; };
action a(Obj x) { duration := 1; [end] f(x) := true; };
action fin() { duration := 1; [start] forall(Obj x) { f(x); }; [end] done := true; };
goal [end] done;
)";
    const std::string collect = R"(
type Obj;
instance Obj o1, o2;
fluent set(Obj) S := {};
action add(Obj x) { duration := 1; [end] S := S union {x}; };
goal [end] o1 in S and o2 in S;
)";
    const std::string turn_on = R"(
type Obj;
instance Obj o1;
type Room with { fluent boolean lit; action turn_on(Obj x) { duration := 1; [end] lit := true; }; };
instance Room r1;
[start] r1.lit := false;
goal [end] r1.lit;
)";
    struct Case {
        const char* name;
        std::string text;
        std::multiset<std::string> steps;  // as walk_steps gives them, without the start times
    };
    const std::vector<Case> cases = {
        {"forall", mark_all + room, {"a(o1) [1]", "a(o2) [1]", "fin() [1]"}},
        {"set", collect + room, {"add(o1) [1]", "add(o2) [1]"}},
        {"member action", turn_on, {"turn_on(o1) [1]"}},
    };
    auto without_times = [](const std::vector<std::string>& lines) {
        std::multiset<std::string> out;
        for (const std::string& line : lines) out.insert(line.substr(line.find(' ') + 1));
        return out;
    };
    const std::string path = ::testing::TempDir() + "velko_flattened_problem.anml";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::FILE* file = std::fopen(path.c_str(), "w");
            ASSERT_NE(file, nullptr);
            std::fputs(c.text.c_str(), file);
            std::fclose(file);
        }
        velko_problem p = velko_parse_anml(env, path.c_str());
        ASSERT_FALSE(velko_problem_is_error(p)) << last_error();
        problems.push_back(p);
        for (velko_ttplan plan : {velko_do_ftp_planning(p), velko_do_smt_planning(p, 8)}) {
            ASSERT_FALSE(velko_ttplan_is_error(kept(plan))) << last_error();
            EXPECT_EQ(without_times(walk_steps(plan)), c.steps);
            EXPECT_NE(take(velko_ttplan_get_string(plan)), "<null>") << last_error();
            EXPECT_EQ(velko_ttplan_validate(p, plan), 1) << last_error();
        }
        for (velko_potplan plan : {velko_do_tsimple_planning(p), velko_do_iw_planning(p)}) {
            ASSERT_FALSE(velko_potplan_is_error(plan)) << last_error();
            EXPECT_NE(take(velko_potplan_get_string(plan)), "<null>") << last_error();
            velko_ttplan scheduled = kept(velko_ttplan_from_potplan(plan));
            EXPECT_EQ(without_times(walk_steps(scheduled)), c.steps);
            EXPECT_EQ(velko_ttplan_validate(p, scheduled), 1) << last_error();
            velko_potplan_destroy(plan);
        }
    }
    std::remove(path.c_str());
}

TEST_F(PlanningTest, HeuristicCallbackReadsStatesThroughLentHandles) {
    velko_problem p = read("lamps.anml");
    calls.references = {lit(p, "hall"), lit(p, "kitchen")};
    expect_lamps_plan(plan_with_callback(p, &calls));
    EXPECT_EQ(last_error(), "<none>");
    EXPECT_GT(calls.calls, 0);
    EXPECT_TRUE(calls.handles_lent);
    EXPECT_EQ(calls.read_error, "");
    // Both lamps are dark at first; the one switched on first is lit in the
    // states evaluated on the way to the goal.
    EXPECT_EQ(calls.values_read, (std::set<std::string>{"false", "true"}));
}

TEST_F(PlanningTest, UserDataArrivesBitForBit) {
    velko_problem p = read("lamps.anml");
    // Never dereferenced by the interface: any value goes through.
    for (void* user_data : {static_cast<void*>(&calls), static_cast<void*>(nullptr),
                            reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x5a5a5a5a5a5a5a5b))}) {
        calls.user_data_seen.clear();
        calls.calls = 0;
        expect_lamps_plan(plan_with_callback(p, user_data));
        EXPECT_GT(calls.calls, 0);
        EXPECT_EQ(calls.user_data_seen, std::set<void*>{user_data});
    }
}

TEST_F(PlanningTest, HeuristicValueDecidesWhichStatesSurvive) {
    velko_problem p = read("lamps.anml");
    // Exactly -1 is a dead end: every evaluated state goes, and no plan is
    // found, without a message.
    calls.answer = -1.0;
    EXPECT_TRUE(velko_ttplan_is_error(plan_with_callback(p, nullptr)));
    EXPECT_EQ(last_error(), "<none>");
    EXPECT_GT(calls.calls, 0);
    // Any other value, negative ones too, is a priority.
    for (double answer : {-0.5, 0.0, 7.25}) {
        calls.answer = answer;
        expect_lamps_plan(plan_with_callback(p, nullptr));
    }
}

TEST_F(PlanningTest, StateValueOfAReferenceTheMapDoesNotHold) {
    velko_problem p = read("lamps.anml");
    velko_type boolean = velko_boolean_type(env);
    velko_fluent other = velko_fluent_new(env, "elsewhere", boolean, nullptr, 0, nullptr, 0);
    calls.references = {velko_expr_make_fluent_reference(env, other, nullptr, 0)};
    expect_lamps_plan(plan_with_callback(p, nullptr));
    EXPECT_EQ(calls.read_error, "InternalError: Found an unexpected fluent: elsewhere");
    EXPECT_TRUE(calls.values_read.empty());
    // A failing read inside the callback leaves its message behind.
    EXPECT_EQ(last_error(), "InternalError: Found an unexpected fluent: elsewhere");
    velko_fluent_destroy(other);
    velko_type_destroy(boolean);
}

// Lent handles are only valid inside a callback; an empty one is refused
// like an empty box instead of being read.
TEST_F(PlanningTest, EmptyLentHandlesAreRefused) {
    const velko_expr e = yes();
    velko_reset_error_message();
    EXPECT_TRUE(velko_expr_is_error(velko_state_get_value({nullptr}, {nullptr}, e)));
    EXPECT_EQ(last_error(), kDerefError);
    velko_reset_error_message();
    EXPECT_EQ(velko_vector_add_expr({nullptr}, e), -1);
    EXPECT_EQ(last_error(), kDerefError);
    velko_reset_error_message();
    EXPECT_TRUE(velko_expr_is_error(velko_vector_get_expr({nullptr}, 0)));
    EXPECT_EQ(last_error(), kDerefError);
}

TEST_F(PlanningTest, RefusalsComeBeforeAnyCallbackCall) {
    velko_problem lamps = read("lamps.anml");
    velko_problem scoped = read("lamps_scoped.anml");
    velko_problem with_sets = read("lamps_set.anml");
    const velko_problem empty_box{nullptr};
    struct Case {
        const char* name;
        velko_problem problem;
        velko_heuristic_fn callback;
        std::string message;
    };
    const Case cases[] = {
        {"non-flat", scoped, heuristic, "InternalError: Custom heuristic is not supported in non-flat problems!"},
        {"sets", with_sets, heuristic, "InternalError: Custom heuristic is not supported in problems with sets!"},
        {"null callback", lamps, nullptr,
         "InvalidParameterError: A function was expected as heuristic, got a null pointer"},
        {"null problem", empty_box, heuristic, kDerefError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.calls = 0;
        velko_reset_error_message();
        EXPECT_TRUE(velko_ttplan_is_error(velko_do_ftp_planning_with_custom_heuristic(c.problem, c.callback, &calls)));
        EXPECT_EQ(last_error(), c.message);
        EXPECT_EQ(calls.calls, 0);
    }
    velko_reset_error_message();
    EXPECT_TRUE(velko_ttplan_is_error(velko_do_ftp_planning(empty_box)));
    EXPECT_EQ(last_error(), kDerefError);
}

// Option values that would leave the search without guidance or without
// end are refused when planning starts, naming the option and the value;
// each case sets its options, plans lamps and puts the defaults back.
TEST_F(PlanningTest, OptionsThatCannotGuideTheSearchAreRefused) {
    velko_problem lamps = read("lamps.anml");
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const std::string unknown = "InvalidParameterError: Unknown heuristic '";
    const std::string known =
        "' in option ftp-heuristic (known: blind, hadd, hff, hlandmarks, hmax, hsize, rldistance, rlvalue)";
    const std::string weight = "InvalidParameterError: Option weight must be a finite number not below 0, got ";
    struct Case {
        std::vector<const char*> heuristics;
        double weight;
        const char* epsilon;
        bool custom;
        std::string message;  // empty: the lamps plan
    };
    const std::vector<Case> cases = {
        {{"hadd"}, 0.5, "0.01", false, ""},
        {{"blind"}, 1.0, "0.00001", false, ""},
        {{"hadd"}, 0.5, "0", false,
         "InvalidParameterError: Option plan-epsilon must be at least 0.00001, got '0': the validator reads plan "
         "times to five decimal places, so happenings kept apart by less share one instant"},
        {{"zzz"}, 0.5, "0.01", false, unknown + "zzz" + known},
        {{""}, 0.5, "0.01", false, unknown + known},
        {{"hadd", "zzz"}, 0.5, "0.01", true, unknown + "zzz" + known},
        {{}, 0.5, "0.01", false,
         "InvalidParameterError: Option ftp-heuristic names no heuristic the forward planner searches with, got [] "
         "(blind searches without one)"},
        {{}, 0.5, "0.01", true, ""},
        {{"rlvalue"}, 0.5, "0.01", false,
         "InvalidParameterError: Heuristic 'rlvalue' in option ftp-heuristic needs a model file in option "
         "rlftp-model, which is empty"},
        {{"hadd", "rldistance"}, 0.5, "0.01", true,
         "InvalidParameterError: Heuristic 'rldistance' in option ftp-heuristic needs a model file in option "
         "rlftp-model, which is empty"},
        {{"hadd"}, nan, "0.01", false, weight + "nan"},
        {{"hadd"}, inf, "0.01", true, weight + "inf"},
        {{"hadd"}, -1.0, "0.01", false, weight + "-1"},
        {{"hadd"}, 0.5, "-1", false,
         "InvalidParameterError: Option plan-epsilon must be a number not below 0, got '-1'"},
        {{"hadd"}, 0.5, "often", true,
         "InvalidParameterError: Option plan-epsilon must be a decimal such as 0.01 or a fraction such as "
         "1/100, got 'often'"},
        {{"hadd"}, 0.5, "1e-5", false,
         "InvalidParameterError: Option plan-epsilon must be a decimal such as 0.01 or a fraction such as "
         "1/100, got '1e-5'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<char*> names;
        for (const char* h : c.heuristics) names.push_back(const_cast<char*>(h));
        ASSERT_EQ(velko_env_set_vector_string_option(env, "ftp-heuristic", names.data(), static_cast<int>(names.size())),
                  0);
        ASSERT_EQ(velko_env_set_float_option(env, "weight", static_cast<float>(c.weight)), 0);
        ASSERT_EQ(velko_env_set_string_option(env, "plan-epsilon", c.epsilon), 0);
        velko_reset_error_message();
        calls.calls = 0;
        velko_ttplan plan = c.custom ? plan_with_callback(lamps, nullptr) : kept(velko_do_ftp_planning(lamps));
        if (c.message.empty()) {
            expect_lamps_plan(plan);
        } else {
            EXPECT_TRUE(velko_ttplan_is_error(plan));
            EXPECT_EQ(last_error(), c.message);
            EXPECT_EQ(calls.calls, 0);
        }
    }
    char hadd[] = "hadd";
    char* defaults[] = {hadd};
    velko_env_set_vector_string_option(env, "ftp-heuristic", defaults, 1);
    velko_env_set_float_option(env, "weight", 0.5f);
    velko_env_set_string_option(env, "plan-epsilon", "0.01");
}

TEST_F(PlanningTest, WithoutCallbackScopedAndSetProblemsAreCompiledAndPlanned) {
    for (const char* name : {"lamps_scoped.anml", "lamps_set.anml"}) {
        SCOPED_TRACE(name);
        velko_reset_error_message();
        velko_ttplan plan = kept(velko_do_ftp_planning(read(name)));
        ASSERT_FALSE(velko_ttplan_is_error(plan)) << last_error();
        EXPECT_EQ(velko_ttplan_get_size(plan), 2);
    }
}

}  // namespace
}  // namespace velko_capi_test
