// TemporallyAwareRelaxer: the relaxed problem on which the temporal
// heuristics are computed. Every durative action of a flat, ground problem
// is cut into snap actions, one per step at which it checks conditions or
// changes the state, in the order of the steps inside the action. A snap
// action has its condition at its start, its effects at its end and no
// duration. The snaps of one action are chained by boolean chain fluents:
// snap k requires chain fluent k and leaves chain fluent k + 1 as the only
// one of the action that holds (the last snap hands the chain back to
// fluent 1). Timed initial effects become always-applicable actions.
//
// Besides the result problem the users read two tables: the chain fluents
// and the snap actions of every input action. The relaxed problem is never
// searched, so no plan is ever mapped through it: every mapping throws.
//
// The additive heuristic needs only part of the hand-over (the relaxed-plan
// heuristic reads the same costs, but its tie-breaks between supporters
// follow the relaxed actions, so the set-up gives it the whole hand-over):
// a literal of a chain fluent is read only as chain fluent k in the
// condition of snap k, and, in the goal, as chain fluent 1 and the negation
// of every other. Asked for the neighbour hand-over, snap k writes only
// chain fluent k + 1 := true and chain fluent k := false, two effects
// instead of N. The costs stay the same: in any state one chain fluent of an
// action holds and the negations of all others already cost nothing, and
// the negation of the position p that holds is first made by snap p, which
// every other snap of the chain can only follow. Relevance stays the same
// too: the snaps of one action still change each other's chain fluents
// around the whole chain. The landmark and max heuristics read the
// relaxation differently and get the full hand-over.
//
// A caller may also name the literals that hold in no state of the search
// (a fluent nothing writes, at the value it does not start with). A snap
// whose condition needs such a literal under conjunctions alone is dead: it
// fires in no state. Before the last dead snap of an action, a snap that is
// not dead is inert when none of its own effects can make a literal that the
// condition of a snap kept or a problem-level condition reads: it only
// leads the chain to a dead snap. Dead and inert snaps are left out of the
// result, with a null entry in the snap table, and cost the heuristics
// nothing to leave out: no cost they read changes, in any state. While the
// action runs at or before its last dead snap the chain cannot come back to
// fluent 1 either way, and after it every later snap is kept; while it is
// idle the snaps before the dead one only feed each other. They can change
// which actions the relevance search of the heuristics finds useful, through
// the fluents their conditions read and, since a useful snap makes all of
// its action's snaps useful through the chain, those the conditions of the
// kept snaps of the same action read: left_out_fluents() lists them for the
// caller to check.
//
// When the caller never starts an action with a snap left out (its search
// opens only actions all of whose snaps are kept), more can go: such an
// action stays idle, so its chain stands at fluent 1 in every state, and
// none of its snaps from the first dead one on can ever fire. They are left
// out as well, the snaps before them when inert, and an action none of
// whose snaps is kept gets no chain fluents at all and no entry in the
// chain fluent table: nothing reads them. Its goal literals, which cost
// nothing for an idle action, go with them.
//
// Ownership: the result holds the input's fluents, constants, instances and
// user types, the chain fluents and the new actions; the tables hold the
// snap actions and share the input's actions as keys.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/compilers/basic_transformer.h"

namespace velko::model {

class TemporallyAwareRelaxer : public BasicTransformer {
public:
    // Input action -> (index k, 1 to N) -> reference of chain fluent k.
    using ChainFluentTable = std::unordered_map<std::shared_ptr<ActionImpl>, std::unordered_map<unsigned long, Node*>>;
    // Input action -> its snap actions; element k - 1 requires chain fluent k.
    using SnapActionTable =
        std::unordered_map<std::shared_ptr<ActionImpl>, std::vector<std::shared_ptr<ActionImpl>>>;

    // Which chain fluents a snap writes at its end.
    enum class HandOver {
        // Every chain fluent of its action: k + 1 true, all others false.
        every_fluent,
        // Chain fluent k + 1 true and chain fluent k false (only the first
        // with a single snap).
        neighbours,
    };

    // True for a literal (a boolean fluent reference or its negation) that
    // holds in no state.
    using NeverHolds = std::function<bool(Node* literal)>;

    // Whether the caller's search may start an action with a snap left out.
    enum class LeftOutActions { may_run, never_run };

    explicit TemporallyAwareRelaxer(const std::shared_ptr<ProblemInstanceImpl>& problem,
                                    HandOver hand_over = HandOver::every_fluent, NeverHolds never_holds = {},
                                    LeftOutActions left_out_actions = LeftOutActions::may_run);
    ~TemporallyAwareRelaxer() override;

    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    StepTarget map_back(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                        std::vector<Node*> arguments) const override;
    std::vector<ForwardStepTarget> map_forward(std::shared_ptr<InstanceImpl> instance,
                                               std::shared_ptr<ActionImpl> action,
                                               std::vector<Node*> arguments) const override;
    std::shared_ptr<TimeTriggeredPlan> map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const override;
    void do_computation() override;

    // With LeftOutActions::never_run, no entry for an action none of whose
    // snaps is kept.
    const ChainFluentTable& get_new_fluent() const { return chain_fluent_table_; }
    // Null where a snap was left out.
    const SnapActionTable& get_new_action() const { return snap_action_table_; }
    // The fluents, other than chain fluents, that the conditions of the
    // snaps of the actions with a snap left out mention.
    const std::unordered_set<const FluentImpl*>& left_out_fluents() const { return left_out_fluents_; }

    // The action's name followed by the counter; the counter rises only
    // while the name was already handed out here (the input's own names are
    // not looked at) and is never reset.
    std::string get_action_fresh_name(const std::shared_ptr<ActionImpl>& action);

private:
    HandOver hand_over_;
    NeverHolds never_holds_;
    LeftOutActions left_out_actions_;
    std::unordered_set<const FluentImpl*> left_out_fluents_;
    int fresh_name_counter_ = 0;
    std::unordered_set<std::string> used_names_;
    ChainFluentTable chain_fluent_table_;
    SnapActionTable snap_action_table_;
};

}  // namespace velko::model
