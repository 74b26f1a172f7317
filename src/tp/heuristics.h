// The heuristics of the temporal planners. The four relaxation heuristics
// run the classical relaxations over the temporally aware relaxation of the
// compiled problem, in which every durative action is cut into instantaneous
// parts chained by boolean chaining fluents: before the classical
// computation starts they translate the running actions of a temporal state
// into values of those chaining fluents. The size heuristic counts the open
// todo lists.
//
// Heuristics are built by the planner's set-up, copy what they keep, and
// serve one search at a time (an evaluation changes their tables).
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/expressions/dnf.h"
#include "search/h_add.h"
#include "search/hlandmarks.h"
#include "search/hmax.h"

namespace velko::tp {

class SearchState;
namespace ftp {
class StatePath;
}

// Action of the compiled problem -> (position -> chaining fluent
// reference); position 1 holds while the action is idle.
using ChainingFluents = std::unordered_map<std::shared_ptr<model::ActionImpl>, std::unordered_map<unsigned long, Node*>>;

// The chaining fluents in a form an evaluation can walk quickly: per
// action, the references and their negations by position, and the literal
// each position has while the action is idle.
class ChainingTable {
public:
    ChainingTable(model::ExpressionFactory& f, const ChainingFluents& fluents);

    struct Chain {
        // Index p - 1 holds position p.
        std::vector<Node*> references;
        std::vector<Node*> negations;
    };
    // The chain of a running action; InternalError with an empty message
    // when the action has none.
    const Chain& of(const model::ActionImpl* action) const;
    // The reference of the position an instance with `pending` event
    // instances left stands at; InternalError when the chain has no such
    // position.
    static Node* position(const Chain& chain, std::size_t pending);
    // That position's number, counted from 1.
    static std::size_t position_of(const Chain& chain, std::size_t pending);
    // The place of a chain of this table in chains().
    std::size_t index_of(const Chain& chain) const;
    const std::vector<Chain>& chains() const { return chains_; }
    // The number of chaining fluents of all chains.
    std::size_t literals() const { return literals_; }

private:
    std::vector<Chain> chains_;
    std::size_t literals_ = 0;
    std::unordered_map<const model::ActionImpl*, std::size_t> index_;
};

class HAdd : public velko::HAdd {
public:
    HAdd(Environment& env, const ChainingFluents& chaining, const FluentIndexMap& fluent_index_map,
         const model::DnfFormula& goals, std::vector<ClassicalAction> actions);
    ~HAdd() override;

    using velko::HAdd::operator();
    // The chaining fluents never make an action useful by themselves; the
    // fluents given to add_subgoals do.
    std::vector<std::shared_ptr<model::FluentImpl>> subgoals(model::ExpressionFreeVars& walker) override;
    // Fluents that useful_actions() starts from besides the goal's, such as
    // those of conditions the plan must meet before its end. The value of a
    // state does not depend on them.
    void add_subgoals(const std::vector<std::shared_ptr<model::FluentImpl>>& fluents);
protected:
    // The chains of the running actions, at the position their pending
    // event instances give.
    void moved_chains(const velko::SearchState& state, std::vector<std::pair<std::size_t, std::size_t>>& moved) override;

    // The chaining fluents of the relaxation, in walkable form.
    ChainingTable new_fluents;

private:
    std::vector<std::shared_ptr<model::FluentImpl>> extra_subgoals_;
};

class HFF : public HAdd {
public:
    using HAdd::HAdd;
    ~HFF() override;

    using HAdd::operator();
    // The number of distinct relaxed actions of the relaxed plan; 0 and -1
    // as the additive value gives them.
    double operator()(const velko::SearchState& state) override;
};

class HLandmarks : public velko::HLandmarks {
public:
    // Takes the initial state over and computes the landmarks from it, the
    // actions for which `free` answers true taken as free and the
    // predicates for which `holding` does as holding
    // (velko::HLandmarks::free_actions, assume_holding), each when given.
    HLandmarks(Environment& env, const ChainingFluents& chaining, const FluentIndexMap& fluent_index_map,
               const model::DnfFormula& goals, const std::vector<ClassicalAction>& actions,
               std::unique_ptr<tp::SearchState> initial_state,
               const std::function<bool(const ClassicalAction&)>& free = {},
               const std::function<bool(Node*)>& holding = {});
    ~HLandmarks() override;

    FluentValues fluents_value(const velko::SearchState& state) const override;
    bool is_initial_state(const velko::SearchState& state) const override;
    // Empty for a state whose parent was never evaluated.
    const LandmarkSet& parent_reached(const velko::SearchState& state) const override;
    void set_reached(const velko::SearchState& state, LandmarkSet& reached) override;

private:
    // The chaining fluents of the relaxation, in walkable form.
    ChainingTable new_fluents;
    // One entry per evaluated state, keyed by its history node.
    std::unordered_map<std::shared_ptr<ftp::StatePath>, LandmarkSet> reached;
    Node* true_;
    Node* false_;
};

class HMax : public velko::HMax {
public:
    // `fluent_index_map` must outlive the heuristic.
    HMax(Environment& env, const ChainingFluents& chaining, const FluentIndexMap& fluent_index_map,
         const std::vector<Node*>& goals, const std::vector<ClassicalAction>& actions);
    ~HMax() override;

    ValueSetTable initial_assignments(const velko::SearchState& state) override;

private:
    // The chaining fluents of the relaxation, in walkable form.
    ChainingTable new_fluents;
    Node* true_;
    Node* false_;
};

class HSize : public Heuristic {
public:
    explicit HSize(Environment& env);
    ~HSize() override;
    // The number of open todo lists; never a dead end.
    double operator()(const velko::SearchState& state) override;
};

}  // namespace velko::tp
