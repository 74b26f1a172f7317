// The search family: the planner base, the ground action record
// (classical_action.h), the search state (search_state.h), the evaluation of
// expressions in a state (expression_evaluator*.h) and the heuristic
// interface (heuristic.h, h_custom.h).
//
// Planner is the base of every planner. A planner lives for one planning
// call: it shares the problem it was made for, appends each compiler it runs
// to its transformer list (in the order run) and maps a found plan back
// through that list from the last compiler to the first.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/compilers/basic_transformer.h"
#include "model/env_object.h"
#include "model/expressions/node.h"

namespace velko {

class Plan;

namespace model {
class ActionImpl;
class ProblemInstanceImpl;
}  // namespace model

class Planner : public EnvObject {
public:
    Planner(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem);
    ~Planner() override;
    Planner(const Planner&) = delete;
    Planner& operator=(const Planner&) = delete;

    virtual std::string name() const = 0;
    // A plan of the problem the planner was made for, or null when the
    // search ends without one.
    virtual std::shared_ptr<Plan> solve() = 0;

protected:
    // The plan of the problem the planner was made for: `plan` mapped back
    // through the transformer list, last compiler first.
    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const;

    // Raises InvalidParameterError naming the first ground fluent that the
    // problem or one of its actions reads or writes and that has no slot in
    // `slots` (the fluent index map), that is, no initial value. The states
    // of these planners hold a value for every fluent they touch, and no
    // value is assumed for one the problem leaves without.
    void refuse_fluents_without_initial_value(const std::unordered_map<Node*, unsigned long>& slots) const;

    // The action of the caller's problem that `action`, an action of a
    // compiled problem, comes from, as a refusal names it: its name, after
    // the object's for a member action ("r.a"), with the arguments a ground
    // copy fixes ("a(o1)"). Compilers copy and rename actions (a1 becomes
    // a10), names the caller never wrote.
    std::string written_action(const std::shared_ptr<model::ActionImpl>& action) const;
    // That action itself, with the object and the arguments. With `until`,
    // the action as it leaves that compiler instead, read back only through
    // the compilers after it.
    model::BasicTransformer::StepTarget written_step(const std::shared_ptr<model::ActionImpl>& action,
                                                     const model::BasicTransformer* until = nullptr) const;

    std::shared_ptr<model::ProblemInstanceImpl> problem_;
    std::vector<std::shared_ptr<model::BasicTransformer>> transformers_;
};

}  // namespace velko
