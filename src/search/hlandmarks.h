// The landmark heuristic. A landmark is a condition that every plan from the
// initial state makes true at some point: a predicate, or a disjunction of
// predicates (a node made by make_or). initialize extracts, once, landmarks
// and ordering pairs (a, b: a is reached before b) backwards from the goal,
// through the first achievers of each landmark in a value-set relaxation.
// Every evaluated state records which landmarks were reached on the way to
// it; the estimate is the number still to be reached, plus those reached but
// false again and still needed.
//
// The class is abstract: where the reached set of a state's parent is kept
// is up to the derived classes (the tsimple planner keys it by state, the
// temporal planner by search path), through is_initial_state,
// parent_reached and set_reached. Parents are evaluated before their
// children.
//
// Landmarks and orderings are ordered by node id, so the extraction and the
// count come out the same on every run.
//
// Ownership: the heuristic copies the fluent index map, the goals and the
// actions; landmarks and orderings are fixed after initialize and live as
// long as the heuristic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/expressions/dnf.h"
#include "model/expressions/node.h"
#include "search/all_values_evaluator.h"
#include "search/classical_action.h"
#include "search/flat_conditions.h"
#include "search/heuristic.h"
#include "search/search_state.h"
#include "search/value_set_relaxation.h"

namespace velko {

class HLandmarks : public Heuristic {
public:
    // One set per disjunct, each a conjunction of predicates.
    using GoalDnf = model::DnfFormula;
    // Ground fluent reference -> its value.
    using FluentValues = std::unordered_map<Node*, Node*>;
    using LandmarkSet = model::ExpressionSet;
    // Ordered by the ids of the first, then of the second landmark.
    struct OrderingLt {
        bool operator()(const std::pair<Node*, Node*>& a, const std::pair<Node*, Node*>& b) const {
            if (a.first->id != b.first->id) return a.first->id < b.first->id;
            return a.second->id < b.second->id;
        }
    };
    using Orderings = std::set<std::pair<Node*, Node*>, OrderingLt>;

    HLandmarks(Environment& env, const FluentIndexMap& fluent_index_map, const GoalDnf& goals,
               const std::vector<ClassicalAction>& actions);
    ~HLandmarks() override;

    // Gives every action for which `free` answers true no layer of its own
    // in the relaxation that finds the first achievers: it achieves in the
    // layer its condition may first be true in, as an action of cost 0
    // does in the additive heuristic. Call before initialize().
    void free_actions(const std::function<bool(const ClassicalAction&)>& free);

    // Takes every predicate, or disjunction of them, for which `holding`
    // answers true as holding in every state: it is no landmark. Call
    // before initialize().
    void assume_holding(const std::function<bool(Node*)>& holding);

    // Extracts the landmarks and their orderings from the goals and the
    // initial values; call once, before the first evaluation.
    void initialize(FluentValues& initial_values);

    // One landmark per column of the DNF: the j-th predicates of all
    // disjuncts, alone or as their disjunction.
    std::vector<Node*> landmarks_from_dnf(const GoalDnf& dnf) const;

    // The actions that may first make `landmark` true in the relaxation grown
    // from the initial values (an action once per disjunct it adds); adds the
    // ordering (landmark, m) for every landmark m not yet possible then.
    std::vector<ClassicalAction> first_achievers(Node* landmark, const FluentValues& initial_values);

    // The number of landmarks still to be reached.
    double operator()(const SearchState& state) override;

    // The state's value of every fluent of the index map.
    virtual FluentValues fluents_value(const SearchState& state) const;
    // Whether the state has no parent.
    virtual bool is_initial_state(const SearchState& state) const = 0;
    // The set that set_reached recorded for the state's parent.
    virtual const LandmarkSet& parent_reached(const SearchState& state) const = 0;
    // Records a copy of `reached` for the state; leaves the argument as it is.
    virtual void set_reached(const SearchState& state, LandmarkSet& reached) = 0;

    // Lets operator() read the landmarks' truth straight from the state's
    // slots when they all compile to flat programs (FlatConditions), with
    // the same count. Only for a heuristic whose fluents_value is this
    // class's own, the state's slots and nothing else.
    void use_flat_tables() { flat_wanted_ = true; }

    bool can_be_true(AllValuesEvaluator& evaluator, Node* expression) const;
    // Some disjunct has every predicate able to be true (an empty disjunct
    // has); an empty DNF cannot be true.
    bool can_be_true(AllValuesEvaluator& evaluator, const GoalDnf& dnf) const;
    std::size_t get_num_assignments(const ValueSetTable& values) const;

    const LandmarkSet& landmarks() const { return landmarks_; }
    const Orderings& orderings() const { return orderings_; }
    const std::vector<Node*>& goal_landmarks() const { return goal_landmarks_; }

private:
    // Indexes of the orderings by their second and by their first landmark,
    // rebuilt at the end of initialize.
    void index_orderings();
    // The landmarks some free action achieves (free_landmarks_), at the end
    // of initialize.
    void find_free_landmarks();
    // The count once the truth of every landmark is known: `yes(m)` and
    // `no(m)` tell whether m is true, and false, in the state.
    template <typename Yes, typename No>
    double count(const SearchState& state, Yes yes, No no);
    // Whether the landmarks' truth can be read from the slots; builds the
    // programs on first call.
    bool flat_ready();

    FluentIndexMap fluent_index_map_;
    GoalDnf goals_;
    std::function<bool(Node*)> holding_;
    std::vector<ClassicalAction> actions_;
    // Over actions_, so declared after it.
    ValueSetRelaxation relaxation_;
    LandmarkSet landmarks_;
    Orderings orderings_;
    std::vector<Node*> goal_landmarks_;

    NodeMap<std::vector<Node*>> before_;
    NodeMap<std::vector<Node*>> after_;
    NodeSet goal_landmark_set_;
    // The landmarks a free action achieves: the count leaves them out.
    NodeSet free_landmarks_;

    bool flat_wanted_ = false;
    bool flat_tried_ = false;
    std::unique_ptr<FlatConditions> flat_;
    // Landmark -> its program, and its truth values in the state at hand.
    NodeMap<std::size_t> programs_;
    std::vector<std::uint8_t> truth_;
};

}  // namespace velko
