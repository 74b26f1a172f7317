#include "model/expressions/time_simplifier.h"

#include "model/environment.h"
#include "model/expressions/expression_factory.h"

namespace velko::model {

TimeSimplifier::TimeSimplifier(Environment& env) : ExpressionSimplifier(env, true) {}

Node* TimeSimplifier::fold_interval(Node* expression) const {
    ExpressionFactory& f = factory();
    if (!f.is_temporal_expression(expression)) return expression;
    return f.make_temporal_expression((*this)(expression->child(0)), expression->child(1));
}

std::optional<rational> literal_time(const ExpressionFactory& f, Node* time) {
    if (is_numeric_constant(f, time)) return to_rational(f, time);
    const bool sum = f.is_plus(time), product = f.is_times(time);
    if (sum || product) {
        rational acc(sum ? 0 : 1);
        for (Node* c : time->children()) {
            std::optional<rational> v = literal_time(f, c);
            if (!v) return std::nullopt;
            if (sum) {
                acc += *v;
            } else {
                acc *= *v;
            }
        }
        return acc;
    }
    if (!f.is_minus(time) && !f.is_div(time)) return std::nullopt;
    std::optional<rational> a = literal_time(f, time->child(0));
    std::optional<rational> b = literal_time(f, time->child(1));
    if (!a || !b) return std::nullopt;
    if (f.is_minus(time)) return *a - *b;
    if (*b == rational(0)) return std::nullopt;
    return *a / *b;
}

bool at_plan_start(const TimeSimplifier& times, Node* time) {
    ExpressionFactory& f = times.env_.get_expression_factory();
    return f.is_start_anchor(time) || f.is_zero(times(time));
}

}  // namespace velko::model
