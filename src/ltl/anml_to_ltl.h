// The translation of model expressions into LTL formulas, by two memoising
// walkers over model expressions whose value for a node is a node of an
// LtlExpressionFactory:
//   - AnmlToSmv translates what means the same in both languages (Boolean
//     connectives, comparisons, arithmetic, constants; an assignment becomes
//     an equation) and refuses every other kind with an LtlEncoderError
//     that names what has no counterpart in SMV, why, and the expression;
//   - AnmlToLtl resolves, through the encoder's tables, what depends on the
//     SMV variables: fluents become their variables, instances their codes,
//     and the anchors the start and duration variables of the walker's
//     action (time 0 and the end of time for the problem's own walker).
//
// Lifetime: a walker belongs to the encoder that made it; its memo grows
// with every translation and is never cleared, so a node is translated once
// per walker. Walkers of different actions do not share memos, which is what
// makes one START node mean each action's own start.
#pragma once

#include <memory>
#include <utility>

#include "model/expressions/expression_walker.h"

namespace velko::model {
class ActionImpl;
class ExpressionFactory;
}  // namespace velko::model

namespace velko::ltl {

class LtlEncoder;
class LtlExpressionFactory;

class AnmlToSmv : public model::ExpressionWalker<Node*> {
public:
    AnmlToSmv(Environment& env, LtlExpressionFactory& ltl_factory);
    ~AnmlToSmv() override;

    Node* walk_and(Node* n) const override;
    Node* walk_or(Node* n) const override;
    Node* walk_not(Node* n) const override;
    Node* walk_imply(Node* n) const override;
    Node* walk_iff(Node* n) const override;
    Node* walk_equals(Node* n) const override;
    Node* walk_lt(Node* n) const override;
    Node* walk_le(Node* n) const override;
    Node* walk_gt(Node* n) const override;
    Node* walk_ge(Node* n) const override;
    Node* walk_times(Node* n) const override;
    Node* walk_plus(Node* n) const override;
    Node* walk_div(Node* n) const override;
    Node* walk_minus(Node* n) const override;
    Node* walk_sqrt(Node* n) const override;
    Node* walk_in(Node* n) const override;
    Node* walk_subset(Node* n) const override;
    Node* walk_union(Node* n) const override;
    Node* walk_intersection(Node* n) const override;
    Node* walk_difference(Node* n) const override;
    Node* walk_assign(Node* n) const override;
    Node* walk_increase(Node* n) const override;
    Node* walk_decrease(Node* n) const override;
    Node* walk_in_assign(Node* n) const override;
    Node* walk_interval(Node* n) const override;
    Node* walk_temporal_expression(Node* n) const override;
    Node* walk_start(Node* n) const override;
    Node* walk_end(Node* n) const override;
    Node* walk_duration(Node* n) const override;
    Node* walk_time(Node* n) const override;
    Node* walk_true(Node* n) const override;
    Node* walk_false(Node* n) const override;
    Node* walk_rational_constant(Node* n) const override;
    Node* walk_set_constant(Node* n) const override;
    Node* walk_integer_constant(Node* n) const override;
    Node* walk_dot(Node* n) const override;
    Node* walk_forall(Node* n) const override;
    Node* walk_unresolved_symbol(Node* n) const override;
    // A new variable named after the fluent per distinct reference node
    // (the arguments are not part of the name).
    Node* walk_fluent_reference(Node* n) const override;
    // The value of a constant without arguments, translated by this walker.
    Node* walk_constant_reference(Node* n) const override;
    Node* walk_parameter_reference(Node* n) const override;
    Node* walk_instance_reference(Node* n) const override;
    Node* walk_label_reference(Node* n) const override;
    Node* walk_contains(Node* n) const override;
    Node* walk_action_status_is(Node* n) const override;

protected:
    // The children's translations joined from the left with the binary
    // maker: ((c1 op c2) op c3); one child gives its own translation and no
    // child the operator's neutral element.
    template <typename Make>
    Node* fold(Node* n, Make make, Node* neutral) const;
    // `what` says what is refused and why, before the expression.
    [[noreturn]] static void refuse(Node* n, const char* what);

    model::ExpressionFactory& ef_;
    LtlExpressionFactory& lf_;
};

class AnmlToLtl : public AnmlToSmv {
public:
    // `action` empty: the walker of the problem's own expressions.
    AnmlToLtl(Environment& env, LtlEncoder& encoder, std::shared_ptr<model::ActionImpl> action);
    ~AnmlToLtl() override;

    // The action's start variable; time 0 without an action.
    Node* walk_start(Node* n) const override;
    // (start + duration) of the action; the end of time without an action.
    Node* walk_end(Node* n) const override;
    // The action's duration variable; LtlEncoderError without an action.
    Node* walk_duration(Node* n) const override;
    // The encoder's variable of the fluent; LtlEncoderError for a fluent the
    // encoder has none for.
    Node* walk_fluent_reference(Node* n) const override;
    // The encoder's code of the instance; LtlEncoderError for an instance
    // the encoder has not numbered.
    Node* walk_instance_reference(Node* n) const override;

private:
    // (start, duration) of the walker's action.
    std::pair<Node*, Node*> action_variables() const;

    LtlEncoder& encoder_;
    std::shared_ptr<model::ActionImpl> action_;
};

}  // namespace velko::ltl
