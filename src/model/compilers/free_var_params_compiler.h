// FreeVarParamsCompiler: removes nested applications from action
// expressions. A fluent application standing as an argument of another
// application (g(x) in f(g(x)) or c(g(x))), and one read in the value of a
// boolean assignment, becomes a new action parameter "_p<k>" of the
// application's finite type, bound by a condition `application == _p<k>` at
// the timing of the expression it came from. The problem's own expressions
// are left alone. Works on flat problems without metrics only.
//
// Plans map back by dropping the trailing values of the added parameters;
// a time-triggered plan maps forward only when the compiler kept every
// action of its steps unchanged.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "model/compilers/basic_transformer.h"
#include "model/expressions/free_vars.h"

namespace velko::model {

// The fluent applications and the constant applications with arguments
// anywhere in an expression, nested ones included.
class ExpressionFunApply : public ExpressionFreeVars {
public:
    explicit ExpressionFunApply(Environment& env);
    ~ExpressionFunApply() override;

    Set walk_fluent_reference(Node* n) const override;
    Set walk_constant_reference(Node* n) const override;
};

class FreeVarParamsCompiler : public BasicTransformer {
public:
    explicit FreeVarParamsCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem);
    ~FreeVarParamsCompiler() override;

    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    StepTarget map_back(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                        std::vector<Node*> arguments) const override;
    std::vector<ForwardStepTarget> map_forward(std::shared_ptr<InstanceImpl> instance,
                                               std::shared_ptr<ActionImpl> action,
                                               std::vector<Node*> arguments) const override;
    std::shared_ptr<TimeTriggeredPlan> map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const override;
    void do_computation() override;

private:
    // Result action to the input action it stands for (itself when kept).
    std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>> action_map_;
};

}  // namespace velko::model
