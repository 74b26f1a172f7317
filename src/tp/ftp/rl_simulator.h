// The reinforcement-learning simulator: the forward temporal planner's
// search space offered to a learning client one transition at a time.
//
// RLSimulator is a forward temporal planner (same compiler pipeline, events,
// fluent slots, network interpreter and successor functions) that adds a
// fixed numbering of the compiled problem's actions, a numeric encoding of a
// state as a vector of floats, stepping with a least-recently-used cache of
// successors, termination and rewards, the learned heuristic's set-up and
// the recorded memories of transitions used to train it.
//
// Transition index: i < A (A = the number of actions) names the action at
// position i of `action_list` (the next event of its open instance, or a new
// opening); i >= A names the todo list at position i - A of the state.
//
// The state vector is made of up to ten parts, each switched on or off at
// construction, in this order: fluents, actions, is-applicable, was-applied,
// will-be-applicable, constants, goals, temporal network, makespan,
// heuristic. The constructor takes the switches in the same order except
// that the heuristic switch comes before the makespan switch.
//
// Sizes: the fluent part and the goal part hold one float per fluent slot of
// `fluent_index_map`, and `fluents_number()` and `goals_number()` count
// exactly those slots, so `get_state_size()` is always the length of every
// vector `get_state_as_float_vec` returns.
//
// No float of a vector is ever NaN or infinite: a value normalised over
// equal bounds reads 0.0.
//
// Ownership: the simulator owns its tables and the max heuristic; nodes
// belong to the environment; the successor cache holds shared pointers to
// the states it keys and to their successors, which live until evicted or
// until the simulator is destroyed. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/hash.h"
#include "core/lru_cache.h"
#include "tp/ftp/ftp_planner.h"

namespace velko {
class TimeTriggeredPlan;
}

namespace velko::tp {
class HMax;
}

namespace velko::tp::ftp {

// A successor cache key: the state object (by identity) and the index.
using StepKey = std::pair<std::shared_ptr<SearchState<double>>, std::size_t>;

struct StepKeyHash {
    std::size_t operator()(const StepKey& key) const {
        std::uint64_t h = std::hash<std::shared_ptr<SearchState<double>>>{}(key.first);
        hash_combine(h, key.second);
        return static_cast<std::size_t>(h);
    }
};

class RLSimulator : public FtpPlanner {
public:
    using StatePtr = std::shared_ptr<SearchState<double>>;
    // One entry per expanded state: its vector and, per successor, a value
    // and the successor's vector (empty when there is no successor).
    using MemoryEntry = std::pair<std::vector<float>, std::vector<std::pair<double, std::vector<float>>>>;
    using Memory = std::vector<MemoryEntry>;

    // The switches select the parts of the state vector (see above for the
    // order). Raises what the forward planner's construction raises, and
    // InvalidParameterError naming a numeric fluent or constant whose type
    // lacks a bound ("... but the fluent <name> of type <type> has no lower
    // bound").
    RLSimulator(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                std::size_t max_plan_size, bool use_fluents, bool use_actions, bool use_is_applicable,
                bool use_was_applied, bool use_will_be_applicable, bool use_constants, bool use_goals, bool use_tn,
                bool use_heuristic, bool use_makespan, std::size_t cache_capacity);
    ~RLSimulator() override;

    // The planner's heuristic set-up, then the learned heuristic when
    // "ftp-heuristic" asks for it and "rlftp-model" names a model file.
    void initialize_heuristic() override;

protected:
    // A step may start any action of the compiled problem.
    bool starts_only_kept_actions() const override { return false; }

public:
    // The rational constant node standing for an instance reference;
    // InternalError for an instance the compiled problem does not have.
    Node* instance(Node* reference) const;
    // The fluent slot of a printed ground fluent reference (goal part), and
    // the grounding index of a printed ground constant reference; an
    // unknown name raises InternalError.
    std::size_t get_goal_index(const std::string& name) const;
    std::size_t get_constant_index(const std::string& name) const;

    // Sizes of the parts of the state vector; 0 for a part switched off.
    std::size_t fluents_number() const;
    std::size_t actions_number() const;
    std::size_t is_applicable_number() const;
    std::size_t was_applied_number() const;
    std::size_t will_be_applicable_number() const;
    std::size_t constants_number() const;
    std::size_t goals_number() const;
    std::size_t tn_vec_size() const;
    std::size_t get_state_size() const;

    // The state vector; rebuilt at every call.
    std::vector<float> get_state_as_float_vec(const StatePtr& state);
    std::vector<float> get_state_as_float_vec(const SearchState<double>* state);
    // The temporal-network part alone, whatever `use_tn` says.
    std::vector<float> tn_representation(const SearchState<double>* state);

    // Installs the heuristics afresh and returns a new initial state (null
    // when the initial situation violates a condition). Hides the
    // planner's template initial_state<N>(): qualify calls to that one.
    StatePtr initial_state();
    // The successor for `index`, null when there is none; cached by (state
    // object, index), so a repeated step returns what the first computed.
    // An index beyond the actions and the state's todo lists raises
    // std::out_of_range. A successor to rate of a state made before the
    // heuristics were installed afresh as another number of heuristics
    // (initial_state, get_memory_from_a_ftp_run) raises
    // InvalidParameterError "Option ftp-heuristic changed since the state
    // was made: it holds <n> heuristic values, the simulator now computes
    // <m>".
    StatePtr step(const StatePtr& state, std::size_t index, bool compute_heuristics);
    // A goal state, or a state as deep as the plan size limit.
    bool done(const StatePtr& state) const;
    // 1.0 into a goal state, otherwise the subgoal reward that
    // "subgoals-reward" selects (0.0 when the problem has no goal
    // equalities).
    double reward(const StatePtr& previous, const StatePtr& next);
    // Forgets the goals already rewarded.
    void reset();
    bool is_applicable(const StatePtr& state, std::size_t index) const;
    bool is_never_applicable(std::size_t index) const;
    bool is_running(const StatePtr& state, std::size_t index) const;
    double heuristic_value(const StatePtr& state) const;
    double heuristic_value(const SearchState<double>* state) const;
    std::size_t max_plan_size() const { return plan_size_limit; }

    // Memories of transitions for training the learned heuristic.
    void get_memory_from_a_ftp_run(std::size_t expansion_limit, std::size_t goal_limit, Memory& goal_memory,
                                   Memory& other_memory);
    std::string dump_memory_from_a_ftp_run(std::size_t expansion_limit, std::size_t goal_limit);
    static void dump_memory(std::ostream& out, const Memory& memory);
    // A state of the compiled problem whose path holds the plan's events.
    std::unique_ptr<SearchState<double>> goal_state(const std::shared_ptr<TimeTriggeredPlan>& plan);
    // The entries of every state along the recorded path of each state.
    Memory get_memory(std::vector<std::unique_ptr<SearchState<double>>> states);
    Memory get_memory_from_a_smt_run(std::int64_t max_horizon);
    std::string dump_memory_from_a_smt_run(std::int64_t max_horizon);

    std::shared_ptr<model::ProblemInstanceImpl> input_problem;
    std::vector<ActionPtr> action_list;
    std::vector<Node*> goal_equalities;
    std::vector<float> goal_values;
    std::vector<float> constant_values;
    std::unordered_map<std::size_t, std::pair<float, float>> fluent_bounds;
    std::unordered_map<Node*, Node*> instance_codes;
    std::unordered_set<Node*> rewarded_goals;
    std::size_t plan_size_limit;
    bool use_fluents;
    bool use_actions;
    bool use_is_applicable;
    bool use_was_applied;
    bool use_will_be_applicable;
    bool use_constants;
    bool use_goals;
    bool use_tn;
    bool use_heuristic;
    bool use_makespan;
    std::unordered_map<ActionPtr, std::size_t> tn_offsets;
    std::size_t tn_size = 0;
    std::unordered_map<ActionPtr, Node*> action_conditions;
    std::shared_ptr<tp::HMax> hmax;
    std::unordered_map<std::string, std::size_t> constant_indices;
    std::unordered_map<std::string, std::size_t> goal_indices;
    LRUCache<StepKey, StatePtr, StepKeyHash> successor_cache;

private:
    // The number a value node stands for in a vector: 1.0 or 0.0 for a
    // Boolean, the number of a numeric constant, the code of an instance;
    // InternalError for anything else.
    float vector_value(Node* value) const;
    // (lo, hi) of a fluent slot; (0, 0) for a slot of another type.
    std::pair<float, float> bounds_of(std::size_t slot) const;

    void build_action_list();
    void build_goal_equalities();
    void build_tn_slots();
    void build_fluent_bounds();
    void build_hmax();
    void build_goal_values();
    void build_constant_values();

    // Appends the entries of the states along the recorded path of `recorded`,
    // replayed from a new initial state.
    void replay_path(const SearchState<double>& recorded, Memory& result);
};

}  // namespace velko::tp::ftp
