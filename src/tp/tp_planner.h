// The abstract base of the temporal planners (the forward temporal planner
// and, through it, the reinforcement-learning simulator).
//
// The constructor compiles the caller's problem through a fixed pipeline
// into a flat, ground, quantifier-free problem whose durative actions are
// split for forward search, and refuses what the search cannot handle. The
// planner then holds what every temporal search needs besides its events:
// the fluent index map, the heuristics (one per priority queue), the ground
// actions the search may open and the caller's custom heuristic.
//
// A planner serves one planning request on one thread: construct, solve(),
// destroy. The compiled problems live as long as the planner.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/action.h"
#include "search/heuristic.h"
#include "search/planner.h"
#include "tp/search_state.h"
#include "tp/state_primitives.h"

namespace velko::model {
class TemporalUncertaintyCompiler;
class TemporallyAwareRelaxer;
}  // namespace velko::model

namespace velko::tp {

class TpPlanner : public Planner {
public:
    using CustomHeuristic = std::function<double(const velko::SearchState*, const FluentIndexMap&)>;

    // `keep_every_action`: the actions no plan can hold stay (the RL
    // simulator numbers every action of the problem).
    TpPlanner(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem,
              CustomHeuristic custom_heuristic, bool keep_every_action = false);
    ~TpPlanner() override;
    TpPlanner(const TpPlanner&) = delete;
    TpPlanner& operator=(const TpPlanner&) = delete;

    // Sets up the heuristics and searches; with "weak-equality" a failed
    // search is retried as a tree search.
    std::shared_ptr<Plan> solve() override;

    // Fills the state's f values. False when a heuristic declares the state
    // a dead end: the caller must then drop the state.
    bool set_heuristics(tp::SearchState& state) const;

    // Rebuilds `heuristics` from "ftp-heuristic" and narrows `actions` by a
    // relaxed reachability analysis.
    virtual void initialize_heuristic();

    FluentIndexMap fluent_index_map;
    std::vector<std::shared_ptr<Heuristic>> heuristics;
    std::set<std::shared_ptr<model::ActionImpl>, model::ActionLt> actions;
    CustomHeuristic custom_heuristic;

    // A new initial state, or null when the initial situation already
    // violates a condition.
    virtual std::unique_ptr<tp::SearchState> _initial_state() = 0;

protected:
    // The happenings that compiling away an uncertain length adds to the
    // steps of every action: in a step whose length was uncertain, the
    // copies written at the earliest end (and their window flags) and the
    // conditions that keep them; in every writer of a fluent with a window,
    // the condition that finds the window closed, where no statement of the
    // caller's shares its instant. They stand for no happening the caller
    // wrote, so they cost nothing, in g and in the additive
    // heuristic alike: a happening is the compiler's when each of its parts
    // is (an effect writes only copies and flags, each conjunct of a
    // condition reads one). Counted as the caller's, a step of uncertain
    // length cost more than a step no goal needs, and every mix of those was
    // searched first; counted in fixed steps only, a step of fixed length
    // cost one happening more than a step of uncertain length with the same
    // effect, and the longer step won. A price of a fraction of a happening,
    // to rank a fixed length before an uncertain one where the two tie, put
    // every state that had not yet met such a happening first: 2,879 states
    // where 213 do on a family of eight lengths read in a state.
    // Where statements timed from the end were widened over the places of
    // the end, they count as every happening does: counted free there, they
    // let the search reach a plan with a needless step first (a step of fixed
    // length before one of uncertain length, then that step again to carry
    // the end past the widened statement).
    class AddedHappenings {
    public:
        AddedHappenings() = default;
        AddedHappenings(Environment& env, const model::TemporalUncertaintyCompiler& uncertainty);
        // False where no happening is the compiler's.
        explicit operator bool() const { return uncertainty_ != nullptr; }
        // Whether every assignment under `effects` (one, or a conjunction)
        // writes a copy or a flag.
        bool effect(Node* effects) const;
        // Whether every conjunct of `condition` reads a copy or a flag.
        bool condition(Node* condition) const;
        // The leaves under the conjunctions of `node` (itself when it is
        // none).
        std::vector<Node*> parts(Node* node) const;

    private:
        bool written_for_the_end(Node* reference) const;

        Environment* env_ = nullptr;
        const model::TemporalUncertaintyCompiler* uncertainty_ = nullptr;
    };
    AddedHappenings added_happenings() const;

    virtual std::shared_ptr<Plan> _solve(bool weak_equality) = 0;
    // Whether the search starts no action but those of `actions` as the
    // heuristic set-up leaves it: the relaxation can then drop more of the
    // actions the pruning removes.
    virtual bool starts_only_kept_actions() const { return false; }
    // Whether the plan's end lies exactly one unit after its latest
    // happening, as where the problem times a statement before its end: a
    // later end then moves that statement, so an action that reaches no
    // goal may still be needed, only to end later.
    virtual bool end_follows_latest_happening() const { return false; }

private:
    void apply_transformers(bool keep_every_action);
    // The relaxation heuristics named in `names`, on the relaxation that
    // leaves out the snaps needing a literal for which `never_holds` (may be
    // empty) is true, and the pruning of `actions` when there is an initial
    // state. False, with `actions` untouched, when leaving those snaps out
    // would have changed the pruning: the caller then drops the heuristics
    // added and builds them again without it.
    bool add_relaxation_heuristics(const std::set<std::string>& names, const tp::SearchState* initial,
                                   const std::function<bool(Node*)>& never_holds);
    // Where compiling away an uncertain length made copies of fluents: true
    // for a predicate that reads a copy. Such a predicate (the agreement of a
    // fluent with its copy, or a condition stated over the copy) holds once
    // the step's own pending write of the copy comes, which a cost read from
    // the state's value cannot see: counted, every running step of uncertain
    // length looked several steps dearer than it is, and the search tried
    // each mix of steps no goal needs before it. The additive and
    // relaxed-plan heuristics take such predicates as holding, and the
    // landmark heuristic takes none as a landmark. Empty otherwise.
    std::function<bool(Node*)> copy_reader();
    // The snaps of `relaxer` that stand only for happenings the compiler
    // added (see AddedHappenings): the relaxation heuristics price them at
    // nothing, as g counts them, the relaxed-plan, max and landmark
    // heuristics only where a step of uncertain length may run.
    std::unordered_set<const model::ActionImpl*> free_snaps(const model::TemporallyAwareRelaxer& relaxer) const;
    // The actions of `problem_` that come from an action of uncertain
    // length; empty where the uncertainty compiler did not run.
    std::unordered_set<const model::ActionImpl*> uncertain_actions() const;
};

}  // namespace velko::tp
