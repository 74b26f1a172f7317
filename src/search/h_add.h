// HAdd: the additive heuristic. Over the delete relaxation of the ground
// actions, every predicate gets the cheapest cost at which it can be
// reached from a state: an action costs its own cost plus the cheapest
// disjunct of its condition (the sum of that disjunct's predicate costs),
// and the value of the state is the cost of the cheapest goal disjunct, or
// -1 when no goal disjunct is reached. The evaluation also records, for
// every predicate it lowered, the action and condition disjunct that did
// it; the relaxed-plan heuristic (h_ff.h) follows these supporters back from
// the goal. On request it collects the actions the relaxation reaches, and
// useful_actions() finds the actions relevant to the goal.
//
// Derived heuristics (the temporal planners') add chains of literals to the
// costs an evaluation starts from (add_chain, moved_chains) and replace the
// fluents the relevance search starts from (subgoals).
//
// Ownership: the heuristic copies the fluent index map, the goal and the
// actions given to it, and works on numbered copies of them built once:
// every predicate the relaxation can meet gets a dense number, and the
// per-evaluation tables are vectors over those numbers, reused from one
// evaluation to the next; they hold the starting costs of the first state
// evaluated, which each evaluation changes where its own state differs. It refers to its actions by position, so it is
// neither copied nor moved. Expression nodes belong to the environment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/expressions/dnf.h"
#include "search/classical_action.h"
#include "search/heuristic.h"
#include "search/search_state.h"

namespace velko {

class ExpressionEvaluator;

namespace model {
class ActionImpl;
class ExpressionFreeVars;
class FluentImpl;
}  // namespace model

class HAdd : public Heuristic {
public:
    // Predicate -> cost.
    using CostTable = std::unordered_map<Node*, double>;
    using ActionSet = std::unordered_set<std::shared_ptr<model::ActionImpl>>;

    // The actions are taken by value: a caller that needs them no more
    // moves them in, and a large grounding is not copied.
    HAdd(Environment& env, const FluentIndexMap& fluent_index_map, const model::DnfFormula& goals,
         std::vector<ClassicalAction> actions);
    ~HAdd() override;
    HAdd(const HAdd&) = delete;
    HAdd& operator=(const HAdd&) = delete;

    // The additive value, without collecting.
    double operator()(const SearchState& state) override;
    // The additive value; with `collect`, the actions whose condition the
    // relaxation reaches are added to reachable().
    double operator()(const SearchState& state, bool collect);

    // The fluents the goal reads, one entry per fluent reference of each
    // goal predicate (duplicates kept): where useful_actions() starts.
    virtual std::vector<std::shared_ptr<model::FluentImpl>> subgoals(model::ExpressionFreeVars& walker);
    // The costs an evaluation starts from: 0 for the literal each slot
    // makes true (f, not f, or f == instance), and 0 or 1 for every other
    // condition and goal predicate by its value in the state (none for a
    // comparison reached by writes, see reach_comparisons_by_writes(),
    // that does not hold there). Raises
    // InvalidParameterError "A boolean constant was expected" for such a
    // predicate that does not evaluate to true or false.
    CostTable initial_predicates_cost(const SearchState& state, ExpressionEvaluator& evaluator);

    // (index, cost) of the cheapest disjunct of `dnf` whose predicates all
    // have costs: (0, 0) for an empty DNF, (0, -1) when none qualifies.
    // A disjunct summing to exactly -1 never qualifies; ties keep the
    // earlier disjunct.
    static std::pair<std::size_t, double> cost(const CostTable& costs, const model::DnfFormula& dnf);

    // Takes each condition or goal predicate for which `holding` answers
    // true as holding in every state: the relaxation leaves it out (a
    // literal of one slot leaves the disjuncts it stands in, but for one
    // it alone makes). Call before the first evaluation.
    void assume_holding(const std::function<bool(Node*)>& holding);
    // Gives every action for which `free` answers true the cost 0 instead
    // of its own, in the values and in relaxed plans. Call before the first
    // evaluation.
    void free_actions(const std::function<bool(const ClassicalAction&)>& free);
    // A condition or goal predicate that compares one number of the state
    // (a slot) with a constant (`x >= 0`, `x == 2`, or the negation of
    // one), where every action that writes that number assigns it a
    // constant, is reached as a literal is: where the state does not
    // satisfy it, by the actions whose write makes it hold, at their cost,
    // and not at all without one; the other predicates valued in the state
    // cost 1 there. A number written otherwise (`x := x + 1`, a simulated
    // effect, a write whose target the state picks, as `v(9 / z) := 1` may
    // write every number of v) may take any value, and its comparisons
    // keep the cost 1. Call before the first evaluation, after
    // assume_holding(), whose predicates stay as it leaves them.
    void reach_comparisons_by_writes();

    // Every action found reachable by the evaluations made with `collect`;
    // never emptied.
    ActionSet& reachable() { return reachable_; }
    // The actions that change a fluent relevant to the goal: a fluent the
    // goal reads, or one read by the condition or by an effect's value or
    // argument of a relevant action, or any fluent where a relevant action
    // has a simulated effect (its function may read any). Relevance is per
    // model fluent, not per ground reference.
    ActionSet useful_actions();
    // The fluents the effects of `action` read in their values and
    // arguments (duplicates kept), as useful_actions() follows them.
    static std::vector<const model::FluentImpl*> effect_reads(model::ExpressionFreeVars& walker,
                                                              const ClassicalAction& action);

protected:
    // A predicate's dense number, fixed when the heuristic is built;
    // kNoPredicate for a node the relaxation never meets.
    using PredicateId = std::uint32_t;
    static constexpr PredicateId kNoPredicate = static_cast<PredicateId>(-1);
    PredicateId predicate_id(const Node* predicate) const { return id_of(predicate); }

    // Where the starting costs go: a table for initial_predicates_cost(),
    // the numbered cost vector for an evaluation, which then builds no
    // table per state.
    class CostSink {
    public:
        virtual ~CostSink() = default;
        // Gives `predicate` the cost, over any cost it had.
        virtual void set(Node* predicate, double cost) = 0;
        // Gives `predicate`, whose predicate_id() is `id`, the cost when it
        // has none yet.
        virtual void set_if_absent(Node* predicate, PredicateId id, double cost) = 0;
    };
    // The starting costs (see initial_predicates_cost()) into `sink`: the
    // classical ones, then 0 for the literals the chains (below) hold.
    void seed_costs(const SearchState& state, ExpressionEvaluator& evaluator, CostSink& sink);

    // Chains: groups of literals of which exactly one position holds in any
    // state, such as the positions of a temporal action's chaining fluents.
    // A derived heuristic adds them once, when it is built, as (literal,
    // negation) per position; the state seeds 0 for the literal of the
    // position that holds and for the negations of all others, unless a
    // classical starting cost came first.
    void add_chain(const std::vector<std::pair<Node*, Node*>>& positions);
    // The chains of `state` not at their first position, as (chain in
    // order added, position counted from 1); none by default.
    virtual void moved_chains(const SearchState& state, std::vector<std::pair<std::size_t, std::size_t>>& moved);

    // The goal disjunct chosen by the last evaluation.
    std::size_t best_goal() const { return best_goal_; }
    // The action and condition disjunct that gave `predicate` its cost in
    // the last evaluation; a null action when none did (the predicate's
    // cost came from the state, or it was not reached).
    std::pair<const ClassicalAction*, std::size_t> supporter(Node* predicate) const;
    // The number of distinct actions (their total cost) met by following
    // the supporters of the last evaluation back from its goal disjunct.
    // Each predicate is expanded once.
    double relaxed_plan_cost();

private:
    using Id = PredicateId;
    using Disjuncts = std::vector<std::vector<Id>>;

    // A ground fluent's slot and the literals its values stand for, made
    // once: the reference, its negation, and `reference == instance` for
    // the instances met so far.
    struct Slot {
        Node* reference;
        unsigned long index;
        Node* negation;
        std::vector<std::pair<Node*, Node*>> equalities;
        // The numbers of the literals above (kNoId when the relaxation
        // never meets one), equalities' in the same order.
        Id reference_id;
        Id negation_id;
        std::vector<Id> equality_ids;
    };
    struct NumberedAction {
        // Same order as the action's dnf_condition().
        Disjuncts disjuncts;
    };

    static constexpr Id kNoId = kNoPredicate;
    static constexpr std::uint32_t kNoRank = static_cast<std::uint32_t>(-1);

    Id number(Node* predicate);
    // The number of a predicate, kNoId for a node the relaxation never
    // meets.
    Id id_of(const Node* predicate) const {
        return predicate->id < id_by_node_.size() ? id_by_node_[predicate->id] : kNoId;
    }
    // The place in slot.equalities of `reference == instance`.
    std::size_t equality(Slot& slot, Node* instance);
    // Layered cost propagation from the costs in cost_: its first layer is
    // already in pending_ when `first_layer_ready`, else made of the
    // consumers of the predicates in frontier_.
    void propagate(bool collect, bool first_layer_ready);
    // Starting costs from scratch through seed_costs(): the first layer is
    // left in frontier_.
    void seed_all(const SearchState& state);
    // Starting costs as changes from the reference state (see below): the
    // first layer is left in pending_.
    void seed_changes(const SearchState& state);
    // Makes `state` the reference state: seeds it in full and records what
    // seed_changes() compares with.
    void take_reference(const SearchState& state);
    // The goal's cost from the changes to the reference costs into
    // goal_cost_ and best_goal_; false when the sums may not be exact, for
    // cheapest_disjunct() to add up.
    bool goal_by_changes();
    // Seed bookkeeping of seed_changes().
    void seed_put(Id id, double cost);
    void seed_drop(Id id);
    // Marks the adders of `id` dirty when it cost 0 in the reference state.
    void unzeroed(Id id);
    // The literal a slot's value makes true, kNoId for none.
    Id slot_literal(Slot& slot, Node* value);
    // The place in the first layer of an action the seeds `cost_` holds
    // wake: kNoRank when no disjunct of it is fully seeded or no seed wakes
    // it.
    std::uint32_t first_layer_rank(Id a) const;
    // The goal disjuncts naming each predicate, from numbered_goals_:
    // goal_begin_, goal_ids_.
    void index_goals();
    // numbered_'s disjuncts into the empty flat condition tables.
    void lay_out_conditions();
    // The actions that add each predicate, from the added lists: adders_.
    void index_adders();
    // Lays numbered_ and the consumer lists out in the flat tables below,
    // once, when the heuristic is built: the propagation reads every
    // condition of every woken action per layer, and nested vectors cost a
    // pointer chase per action and per disjunct.
    void flatten(const std::vector<std::vector<Id>>& consumers);

    model::DnfFormula goals_;
    std::size_t best_goal_ = 0;
    FluentIndexMap fluent_index_map_;
    std::vector<ClassicalAction> actions_;
    // Per action, what it costs in the relaxation (free_actions()).
    std::vector<double> action_cost_;
    ActionSet reachable_;

    // Built once.
    // Indexed by node id (nodes are numbered densely in creation order), so
    // that turning a cost table into numbers hashes nothing.
    std::vector<Id> id_by_node_;
    std::vector<Node*> predicates_;
    std::vector<NumberedAction> numbered_;
    Disjuncts numbered_goals_;
    // The consumers of the constant true: looked at in every layer.
    std::vector<Id> unconditioned_;
    std::vector<Slot> slots_;
    // The condition and goal predicates that are not a literal of one slot,
    // in the order first met: valued by evaluating them in the state.
    std::vector<Node*> evaluated_;
    // Per entry of evaluated_: taken as holding (assume_holding).
    std::vector<char> assumed_;
    // Per entry of evaluated_: reached by the writes that make it hold
    // (reach_comparisons_by_writes), without a starting cost where it does
    // not hold.
    std::vector<char> reached_;
    // The cost evaluated_[j] starts from in a state.
    double evaluated_cost(const model::ExpressionFactory& ef, ExpressionEvaluator& evaluator, std::size_t j) const;

    // Flat tables, in the same orders: action a's disjuncts are
    // [action_disjuncts_[a], action_disjuncts_[a + 1]) in disjunct_begin_,
    // disjunct d's predicates [disjunct_begin_[d], disjunct_begin_[d + 1]) in
    // condition_ids_; the predicates action a adds, and the actions that
    // read predicate p, likewise in added_ids_ and consumer_ids_.
    std::vector<std::uint32_t> action_disjuncts_;
    std::vector<std::uint32_t> disjunct_begin_;
    std::vector<Id> condition_ids_;
    std::vector<std::uint32_t> added_begin_;
    std::vector<Id> added_ids_;
    std::vector<std::uint32_t> consumer_begin_;
    std::vector<Id> consumer_ids_;

    // Chains' literals, all chains in one array in the order added: chain c
    // holds [chain_begin_[c], chain_begin_[c + 1]).
    struct ChainLiteral {
        Node* reference;
        Node* negation;
        Id reference_id;
        Id negation_id;
    };
    std::vector<ChainLiteral> chain_literals_;
    std::vector<std::size_t> chain_begin_{0};

    // Seeding by changes. Most of a state's starting costs are those of
    // the states before it: the slots that kept their value and every chain
    // at rest, which on a large grounding are tens of thousands of literals
    // whose consumers mostly cannot fire. So the starting costs of one
    // reference state (its slots and evaluated predicates, chains at rest)
    // stay in cost_ between evaluations, an evaluation changes only what
    // differs, and the next one undoes those changes (touched_) before its
    // own. The first layer, which the full seeding would make of every
    // consumer of every seed in the order the seeds are made, keeps that
    // order: an action's place is the first seed it consumes (rank_, the
    // seed's place in seed_costs()'s order), then its position; only the
    // actions with a fully seeded disjunct are kept, as the others find no
    // cost.
    // Off when one predicate could be seeded twice (a chain literal that is
    // also a slot's), which the ranks do not model.
    bool by_changes_ = true;
    bool have_reference_ = false;
    std::vector<Node*> reference_values_;
    std::vector<Id> reference_literals_;
    std::vector<double> reference_cost_;
    // The first layer of the reference state, as (rank << 32 | action),
    // sorted, without the unconditioned actions.
    std::vector<std::uint64_t> reference_layer_;
    std::vector<std::uint32_t> rank_;
    std::vector<char> unconditioned_flag_;
    // Action a consumes [consumed_begin_[a], consumed_begin_[a + 1]) in
    // consumed_ids_: the inverse of the consumer lists.
    std::vector<std::uint32_t> consumed_begin_;
    std::vector<Id> consumed_ids_;
    std::vector<Id> touched_;
    std::vector<Id> reseeded_;
    std::vector<std::uint64_t> changed_layer_;
    std::vector<std::uint64_t> action_mark_;
    std::vector<std::pair<std::size_t, std::size_t>> moved_;
    // The slots' indexes in slots_' order, apart so that the walk over them
    // reads no more than it compares.
    std::vector<unsigned long> slot_index_;
    // The goal's cost by changes as well: a goal names every chain at rest,
    // so summing it afresh reads as many costs as the seeds are. Per goal
    // disjunct, the number of its predicates without a cost and the sum of
    // the others'; goal disjuncts naming predicate p are
    // [goal_begin_[p], goal_begin_[p + 1]) in goal_ids_.
    bool whole_costs_ = false;
    bool reference_goal_exact_ = false;
    std::vector<std::uint32_t> goal_begin_;
    std::vector<std::uint32_t> goal_ids_;
    std::vector<std::size_t> reference_goal_missing_;
    std::vector<double> reference_goal_sum_;
    std::vector<std::size_t> goal_missing_;
    std::vector<double> goal_sum_;
    double goal_cost_ = 0.0;

    // Per evaluation, reused; a cost of kNoCost means no entry.
    std::vector<double> cost_;
    std::vector<double> next_;
    std::vector<Id> improved_;
    std::vector<std::int64_t> supporter_action_;
    std::vector<std::size_t> supporter_disjunct_;
    std::vector<Id> frontier_;
    std::vector<Id> pending_;
    std::vector<std::uint64_t> pending_mark_;
    std::vector<std::uint64_t> fact_mark_;
    std::uint64_t round_ = 0;
    std::uint64_t evaluation_ = 0;
    // An action adds [added_rest_begin_[a], added_rest_begin_[a + 1]) of
    // added_rest_ids_ besides the predicates that cost 0 in the reference
    // state, which no action lowers (costs are not negative), unless this
    // evaluation gave one of them another cost: then dirty_[a] is
    // evaluation_. Action costs being whole numbers (whole_costs_) makes
    // them not negative. The actions that add predicate p are
    // [adders_begin_[p], adders_begin_[p + 1]) in adders_ids_.
    std::vector<std::uint32_t> added_rest_begin_;
    std::vector<Id> added_rest_ids_;
    std::vector<std::uint64_t> dirty_;
    std::vector<std::uint32_t> adders_begin_;
    std::vector<Id> adders_ids_;
};

}  // namespace velko
