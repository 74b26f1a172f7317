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
// Ownership: the result holds the input's fluents, constants, instances and
// user types, the chain fluents and the new actions; the tables hold the
// snap actions and share the input's actions as keys.
#pragma once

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

    explicit TemporallyAwareRelaxer(const std::shared_ptr<ProblemInstanceImpl>& problem);
    ~TemporallyAwareRelaxer() override;

    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    StepTarget map_back(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                        std::vector<Node*> arguments) const override;
    std::vector<ForwardStepTarget> map_forward(std::shared_ptr<InstanceImpl> instance,
                                               std::shared_ptr<ActionImpl> action,
                                               std::vector<Node*> arguments) const override;
    std::shared_ptr<TimeTriggeredPlan> map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const override;
    void do_computation() override;

    const ChainFluentTable& get_new_fluent() const { return chain_fluent_table_; }
    const SnapActionTable& get_new_action() const { return snap_action_table_; }

    // The action's name followed by the counter; the counter rises only
    // while the name was already handed out here (the input's own names are
    // not looked at) and is never reset.
    std::string get_action_fresh_name(const std::shared_ptr<ActionImpl>& action);

private:
    int fresh_name_counter_ = 0;
    std::unordered_set<std::string> used_names_;
    ChainFluentTable chain_fluent_table_;
    SnapActionTable snap_action_table_;
};

}  // namespace velko::model
