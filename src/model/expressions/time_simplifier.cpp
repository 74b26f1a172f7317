#include "model/expressions/time_simplifier.h"

#include "model/environment.h"
#include "model/expressions/expression_factory.h"

namespace velko::model {

Node* TimeSimplifier::walk_div(Node* expression) const {
    ExpressionFactory& f = factory();
    Node* a = memoized_value(expression->child(0));
    Node* b = memoized_value(expression->child(1));
    if (is_numeric_constant(f, a) && is_numeric_constant(f, b)) {
        return f.make_rational_constant(to_rational(f, a) / to_rational(f, b));
    }
    return ExpressionSimplifier::walk_div(expression);
}

Node* TimeSimplifier::fold_interval(Node* expression) const {
    ExpressionFactory& f = factory();
    if (!f.is_temporal_expression(expression)) return expression;
    return f.make_temporal_expression((*this)(expression->child(0)), expression->child(1));
}

bool at_plan_start(const TimeSimplifier& times, Node* time) {
    ExpressionFactory& f = times.env_.get_expression_factory();
    return f.is_start_anchor(time) || f.is_zero(times(time));
}

}  // namespace velko::model
