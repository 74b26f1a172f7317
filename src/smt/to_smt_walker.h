// ToSmtWalker: a model expression as an SMT term, seen from one place of the
// SMT planner's step encoding: which step's fluent values it reads, the step
// at which its action started, the step at which arguments of references are
// evaluated, the number of steps and whether a last abstract step follows.
//
// Walkers are made and owned only by SmtPlanner::to_smt_walker, one per key,
// so equal requests share one memo. Assignments and temporal expressions
// translate their operands again through the walkers of other steps; every
// variable met on the way stays in the planner's tables.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/expressions/expression_walker.h"
#include "model/expressions/free_vars.h"

namespace velko {

class SmtPlanner;

namespace model {
class ActionImpl;
class ExpressionFactory;
}  // namespace model

namespace smt {
class SmtFactory;
}

class ToSmtWalker : public model::ExpressionWalker<Node*> {
public:
    using Step = std::uint64_t;

    ToSmtWalker(SmtPlanner& planner, std::shared_ptr<model::ActionImpl> action, Step fluent_step, Step start_step,
                Step argument_step, Step horizon, bool abstract);
    ~ToSmtWalker() override;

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
    Node* walk_fluent_reference(Node* n) const override;
    Node* walk_constant_reference(Node* n) const override;
    Node* walk_parameter_reference(Node* n) const override;
    Node* walk_instance_reference(Node* n) const override;
    Node* walk_label_reference(Node* n) const override;
    Node* walk_contains(Node* n) const override;
    Node* walk_action_status_is(Node* n) const override;

    // The term of a time or a duration: `t` made exact first, so that no
    // division in it is an integer one.
    Node* time(Node* t) const;

    // The containment CONTAINS(window) of `body` in a plan that holds nothing
    // after the last concrete step: a window that reaches past it holds the
    // last concrete state (the abstract step's concrete goal reads this).
    Node* contains_when_complete(Node* contains, Node* body) const;

private:
    // Whether a comparison or an assignment has the duration anchor as an
    // operand: both operands are then durations.
    bool reads_duration(Node* n) const;
    // The walker of the same action, horizon and flag at other steps.
    ToSmtWalker& at(Step fluent_step, Step start_step, Step argument_step) const;
    // The memoised terms of n's operands, in order.
    std::vector<Node*> operands(Node* n) const;
    // Folds the operands with a two-operand maker; `empty` for none.
    template <typename Maker>
    Node* fold(Node* n, Node* empty, Maker make) const;
    Node* effect_rule(Node* interval, Node* body) const;
    Node* condition_rule(Node* interval, Node* body) const;
    // The condition over its interval from a to its upper end: the final
    // state where it begins after the last step (`after_last`), the checks
    // as it starts (v1), inside it (v2) and at time 0 (s0).
    Node* condition_formula(bool point, Node* after_last, const std::vector<Node*>& v1,
                            const std::vector<Node*>& v2, Node* s0, Node* body, Node* a) const;
    Node* contains_rule(Node* contains, Node* body) const;
    // The containment, with the abstract step's reading of the time after
    // the last concrete step unless the plan is `complete` there.
    Node* containment(Node* contains, Node* body, bool complete) const;
    // Whether an interval opening at `a`, closed there or not, holds the
    // start values besides what the steps' times tell.
    Node* from_the_start(Node* a, bool lower_closed) const;
    // What the abstract step may do to the fluents that `body` reads.
    std::vector<Node*> late_changes(Node* body) const;

    SmtPlanner& planner;
    model::ExpressionFactory& expression_factory;
    model::ExpressionFreeVars free_vars;
    smt::SmtFactory& smt_factory;
    const std::shared_ptr<model::ActionImpl> action;
    const Step fluent_step;
    const Step start_step;
    const Step argument_step;
    const Step horizon;
    const bool abstract;
};

}  // namespace velko
