// SetCompiler: removes set types. A fluent of type set(E) becomes a boolean
// fluent with a last parameter "_st" of type E, a constant of type set(E) a
// boolean constant with a first parameter "st"; ExpressionSetCompiler turns
// every set operation into boolean expressions, one term per element of E.
// Actions are rebuilt one for one, so plans map by action alone.
//
// Lifetime: the translator and the final simplifier live only during
// do_computation; the tables it fills are read by the plan mappings.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/compilers/basic_transformer.h"
#include "model/expressions/expression_walker.h"
#include "model/expressions/identity.h"
#include "model/expressions/simplifier.h"

namespace velko::model {

class ConstantImpl;
class FluentImpl;

// The translation of one node: `expression` for an ordinary expression, or,
// for a set-valued one (expression null), each element to the condition
// under which it belongs to the set; an element without an entry does not.
struct ExpressionForSet {
    Node* expression = nullptr;
    std::unordered_map<Node*, Node*> members;
};

class ExpressionSetCompiler : public ExpressionWalker<ExpressionForSet> {
public:
    using ConstantTable = std::unordered_map<std::shared_ptr<ConstantImpl>, std::shared_ptr<ConstantImpl>>;
    using FluentTable = std::unordered_map<std::shared_ptr<FluentImpl>, std::shared_ptr<FluentImpl>>;
    using Instances = std::map<std::string, std::shared_ptr<InstanceImpl>>;

    // The tables and instances are read, not copied: they must be complete
    // before the first walk and outlive the walker.
    ExpressionSetCompiler(Environment& env, const ConstantTable& constants, const FluentTable& fluents,
                          const Instances& instances);
    ~ExpressionSetCompiler() override;

    ExpressionForSet walk_and(Node* n) const override;
    ExpressionForSet walk_or(Node* n) const override;
    ExpressionForSet walk_not(Node* n) const override;
    ExpressionForSet walk_imply(Node* n) const override;
    ExpressionForSet walk_iff(Node* n) const override;
    ExpressionForSet walk_equals(Node* n) const override;
    ExpressionForSet walk_lt(Node* n) const override;
    ExpressionForSet walk_le(Node* n) const override;
    ExpressionForSet walk_gt(Node* n) const override;
    ExpressionForSet walk_ge(Node* n) const override;
    ExpressionForSet walk_times(Node* n) const override;
    ExpressionForSet walk_plus(Node* n) const override;
    ExpressionForSet walk_div(Node* n) const override;
    ExpressionForSet walk_minus(Node* n) const override;
    ExpressionForSet walk_sqrt(Node* n) const override;
    ExpressionForSet walk_in(Node* n) const override;
    ExpressionForSet walk_subset(Node* n) const override;
    ExpressionForSet walk_union(Node* n) const override;
    ExpressionForSet walk_intersection(Node* n) const override;
    ExpressionForSet walk_difference(Node* n) const override;
    ExpressionForSet walk_assign(Node* n) const override;
    ExpressionForSet walk_increase(Node* n) const override;
    ExpressionForSet walk_decrease(Node* n) const override;
    ExpressionForSet walk_in_assign(Node* n) const override;
    ExpressionForSet walk_interval(Node* n) const override;
    ExpressionForSet walk_temporal_expression(Node* n) const override;
    ExpressionForSet walk_start(Node* n) const override;
    ExpressionForSet walk_end(Node* n) const override;
    ExpressionForSet walk_duration(Node* n) const override;
    ExpressionForSet walk_time(Node* n) const override;
    ExpressionForSet walk_true(Node* n) const override;
    ExpressionForSet walk_false(Node* n) const override;
    ExpressionForSet walk_rational_constant(Node* n) const override;
    ExpressionForSet walk_set_constant(Node* n) const override;
    ExpressionForSet walk_integer_constant(Node* n) const override;
    ExpressionForSet walk_dot(Node* n) const override;
    ExpressionForSet walk_forall(Node* n) const override;
    ExpressionForSet walk_unresolved_symbol(Node* n) const override;
    ExpressionForSet walk_fluent_reference(Node* n) const override;
    ExpressionForSet walk_constant_reference(Node* n) const override;
    ExpressionForSet walk_parameter_reference(Node* n) const override;
    ExpressionForSet walk_instance_reference(Node* n) const override;
    ExpressionForSet walk_label_reference(Node* n) const override;
    ExpressionForSet walk_contains(Node* n) const override;
    ExpressionForSet walk_action_status_is(Node* n) const override;

private:
    using Rebuild = Node* (ExpressionIdentity::*)(Node*) const;
    // n rebuilt over its children's expressions; a set-valued child has no
    // expression to rebuild with and is refused.
    ExpressionForSet rebuild(Node* n, Rebuild walk) const;
    ExpressionForSet expression(Node* e) const { return ExpressionForSet{e, {}}; }
    Node* member(const ExpressionForSet& set, Node* element) const;
    // `why`, when given, follows the expression in parentheses.
    [[noreturn]] void refuse(Node* n, const char* why = nullptr) const;

    ExpressionSimplifier simplifier_;
    // Rebuilds one node at a time from expressions seeded into its memo.
    ExpressionIdentity rebuilder_;
    const ConstantTable& constants_;
    const FluentTable& fluents_;
    const Instances& instances_;
};

class SetCompiler : public BasicTransformer {
public:
    explicit SetCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem);
    ~SetCompiler() override;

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

    std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>> back_;
    std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>> forward_;
    std::unordered_map<std::shared_ptr<FluentImpl>, std::shared_ptr<FluentImpl>> fluent_back_;
};

}  // namespace velko::model
