// UserTypeFluentsCompiler: removes fluents whose values are instances from a
// ground problem. A fluent f(p1..pn) of user type T becomes the boolean
// fluent f(p1..pn, ut: T), true exactly for the value the old fluent held;
// comparisons with an instance and assignments of an instance turn into
// conjunctions over the instances of the compared type
// (UserTypeFluentsSubstituter). Plans map back only.
//
// Ownership: the result shares constants, instances and user types with the
// input; the tables relate new actions and fluents to the ones they replace.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "model/compilers/basic_transformer.h"
#include "model/expressions/identity.h"

namespace velko::model {

class FluentImpl;

// Rewrites references to replaced fluents. The memo lives as long as the
// walker, so one walker serves one action (or the problem's own statements).
class UserTypeFluentsSubstituter : public ExpressionIdentity {
public:
    // `heads`: argument-less reference to a replaced fluent -> argument-less
    // reference to its boolean fluent. `instances`: every instance, in name
    // order.
    UserTypeFluentsSubstituter(Environment& env, std::unordered_map<Node*, Node*> heads,
                               std::vector<std::shared_ptr<InstanceImpl>> instances);
    ~UserTypeFluentsSubstituter() override;

    Node* walk_equals(Node* n) const override;
    Node* walk_assign(Node* n) const override;
    Node* walk_fluent_reference(Node* n) const override;

private:
    // G(args, o) <op> true and G(args, I) <op> false for each other instance
    // I of exactly o's type, in name order, joined into one conjunction.
    Node* expand(Node* reference, Node* instance_ref, bool assign) const;
    bool is_replaced(Node* reference) const;

    std::unordered_map<Node*, Node*> heads_;
    std::vector<std::shared_ptr<InstanceImpl>> instances_;
};

class UserTypeFluentsCompiler : public BasicTransformer {
public:
    explicit UserTypeFluentsCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem);
    ~UserTypeFluentsCompiler() override;

    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    StepTarget map_back(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                        std::vector<Node*> arguments) const override;
    std::vector<ForwardStepTarget> map_forward(std::shared_ptr<InstanceImpl> instance,
                                               std::shared_ptr<ActionImpl> action,
                                               std::vector<Node*> arguments) const override;
    std::shared_ptr<TimeTriggeredPlan> map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const override;
    void do_computation() override;

private:
    Node* map_back_post_condition(Node* post_condition) const;

    std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>> action_map_;
    std::unordered_map<std::shared_ptr<FluentImpl>, std::shared_ptr<FluentImpl>> fluent_map_;
};

}  // namespace velko::model
