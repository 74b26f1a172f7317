// ForallCompiler: replaces every forall that is a whole expression of an
// action or of the problem (or the body of such a timed expression) by one
// copy of its body per combination of values of its bound parameters, and
// so on for a forall that such a copy is, at any depth. The
// copies stay separate expressions; actions are rebuilt one for one, so plans
// map by action alone. Works on flat problems only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/compilers/basic_transformer.h"

namespace velko::model {

// The copies of a forall's body, one per combination of values of its bound
// parameters over `instances` (none when a bound type is empty), each under
// the interval of a timed forall (a copy timed alike keeps its own; one
// timed otherwise is an InternalError: the problem check refuses it first);
// the expression itself when it holds no
// forall at its top. Also used by compilers that state a value for every
// ground application of a fluent they make.
std::vector<Node*> expand_forall(Environment& env, const std::map<std::string, std::shared_ptr<InstanceImpl>>& instances,
                                 Node* expression);

// The expressions that stand for `expression` once every forall at the top
// of it or of a copy is expanded, however deep the foralls nest
// (`[start] forall (T t) { forall (U u) { m(t, u) := 1; }; };` is one
// assignment per pair of objects, each under the outer interval). The
// compiler expands this way; expand_forall is its one step.
std::vector<Node*> expand_forall_at_any_depth(Environment& env,
                                              const std::map<std::string, std::shared_ptr<InstanceImpl>>& instances,
                                              Node* expression);

// `e` with a forall whose one body is a forall again, timed alike or not
// at all, made one forall over both parameter lists, at any depth; `e`
// itself otherwise. Its copies then come in the order one forall gives
// them (the first parameter fastest), however the text nests them: the
// compiler and the problem's check expand it so, and the problem keeps that
// order, reads its start values in it and shows it in its texts.
Node* as_one_forall(ExpressionFactory& ef, Node* e);

class ForallCompiler : public BasicTransformer {
public:
    explicit ForallCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem);
    ~ForallCompiler() override;

    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    StepTarget map_back(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                        std::vector<Node*> arguments) const override;
    std::vector<ForwardStepTarget> map_forward(std::shared_ptr<InstanceImpl> instance,
                                               std::shared_ptr<ActionImpl> action,
                                               std::vector<Node*> arguments) const override;
    std::shared_ptr<TimeTriggeredPlan> map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const override;
    void do_computation() override;

    // One step of the expansion: the free expand_forall over the input's
    // instances (a forall in a copy stays one here).
    std::vector<Node*> expand_forall(Node* expression) const;

private:
    std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>> back_;
    std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>> forward_;
};

}  // namespace velko::model
