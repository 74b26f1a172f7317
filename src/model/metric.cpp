/*
 * Compares two plan-quality metrics, first by kind and then by the content of the class that the
 * kind names.
 */
#include "model/metric.h"

namespace velko::model {

bool same_metric(const PlanQualityMetric& a, const PlanQualityMetric& b) {
    // The casts below rely on this test: after it, one switch on a.kind fixes the class of both
    // records.
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case MINIMIZE_MAKESPAN:
            return true;
        case MINIMIZE_ACTION_COST:
            return static_cast<const MinimizeActionCost&>(a).costs == static_cast<const MinimizeActionCost&>(b).costs;
        case MINIMIZE_EXPRESSION_ON_FINAL_VALUE:
            return static_cast<const MinimizeExpressionOnFinalValue&>(a).expression ==
                   static_cast<const MinimizeExpressionOnFinalValue&>(b).expression;
        case MAXIMIZE_EXPRESSION_ON_FINAL_VALUE:
            return static_cast<const MaximizeExpressionOnFinalValue&>(a).expression ==
                   static_cast<const MaximizeExpressionOnFinalValue&>(b).expression;
    }
    // Reached only when kind holds none of the four enumerators.
    return false;
}

}  // namespace velko::model
