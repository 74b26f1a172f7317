// Plan-quality metrics. Records without virtual operations: readers switch
// on `kind` and view the record as the matching class. Each record is made
// as its own class inside a shared pointer and kept as
// std::shared_ptr<PlanQualityMetric>, so its members are released properly.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace velko {
struct Node;
}

namespace velko::model {

class ActionImpl;

enum MetricKind : std::int32_t {
    MINIMIZE_MAKESPAN = 0,
    MINIMIZE_ACTION_COST = 1,
    MINIMIZE_EXPRESSION_ON_FINAL_VALUE = 2,
    MAXIMIZE_EXPRESSION_ON_FINAL_VALUE = 3,
};

struct PlanQualityMetric {
    MetricKind kind;

protected:
    explicit PlanQualityMetric(MetricKind k) : kind(k) {}
};

struct MinimizeMakespan : PlanQualityMetric {
    MinimizeMakespan() : PlanQualityMetric(MINIMIZE_MAKESPAN) {}
};

struct MinimizeActionCost : PlanQualityMetric {
    MinimizeActionCost() : PlanQualityMetric(MINIMIZE_ACTION_COST) {}

    // The first cost given for an action stays; later ones are ignored.
    void add_cost(std::shared_ptr<ActionImpl> action, Node* cost) { costs.emplace(std::move(action), cost); }

    std::unordered_map<std::shared_ptr<ActionImpl>, Node*> costs;
};

struct MinimizeExpressionOnFinalValue : PlanQualityMetric {
    explicit MinimizeExpressionOnFinalValue(Node* e)
        : PlanQualityMetric(MINIMIZE_EXPRESSION_ON_FINAL_VALUE), expression(e) {}
    Node* expression;
};

struct MaximizeExpressionOnFinalValue : PlanQualityMetric {
    explicit MaximizeExpressionOnFinalValue(Node* e)
        : PlanQualityMetric(MAXIMIZE_EXPRESSION_ON_FINAL_VALUE), expression(e) {}
    Node* expression;
};

// Same kind and same content (costs by action identity and node, the
// expression node); used so that equal problems also agree on metrics.
bool same_metric(const PlanQualityMetric& a, const PlanQualityMetric& b);

}  // namespace velko::model
