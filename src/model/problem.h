// Planning problems: the top-level scope (user types, set types, fluents,
// constants, actions), the problem's own expressions (initial values, timed
// effects, goals), the instances, labels and label orderings, and metrics.
//
// Problems travel between components only as shared pointers. The model
// factory makes and de-duplicates them; readers also build a working problem
// directly, which is then not in the factory's table. A problem owns
// everything it holds except expression nodes (the node store's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/metric.h"
#include "model/scope.h"

namespace velko::model {

class InstanceImpl;
class ModelFactory;

struct LabelOrderingHash {
    std::size_t operator()(const std::pair<Node*, Node*>& p) const;
};

class ProblemInstanceImpl : public TypeScope,
                            public ExpressionScope,
                            public std::enable_shared_from_this<ProblemInstanceImpl> {
public:
    using InstanceTable = std::map<std::string, std::shared_ptr<InstanceImpl>>;
    using LabelTable = std::map<std::string, Node*>;
    using LabelOrderings = std::unordered_set<std::pair<Node*, Node*>, LabelOrderingHash>;
    using MetricList = std::vector<std::shared_ptr<PlanQualityMetric>>;

    explicit ProblemInstanceImpl(Environment& env);
    ~ProblemInstanceImpl() override;
    ProblemInstanceImpl(const ProblemInstanceImpl&) = delete;
    ProblemInstanceImpl& operator=(const ProblemInstanceImpl&) = delete;

    // Model factory only.
    void set_shared() { registered_ = true; }

    // Each raises RedefinitionError on a name clash, leaving the problem
    // unchanged.
    void add_instance(std::shared_ptr<InstanceImpl> instance);
    void add_label(const std::string& name, Node* label);
    void add_labels_ordering(Node* first, Node* second);
    void add_metric(std::shared_ptr<PlanQualityMetric> metric);
    // Adds to the first action-cost metric, appending one when there is none.
    void add_action_cost(std::shared_ptr<ActionImpl> action, Node* cost);

    // Also counts instances and labels.
    bool has_name(const std::string& name) const override;
    bool has_label(const std::string& name) const { return labels_.count(name) != 0; }
    bool has_instance(const std::string& name) const { return instances_.count(name) != 0; }

    // The problem's own statements in the order they were given (the
    // text's order, the order a caller passed them in), which the printer
    // writes: start values are read one after another in this order, so
    // every component walks them so, never in node order.
    const std::vector<Node*>& expressions() const { return statements(); }

    bool has_contains() const;
    bool has_forall() const;
    bool has_continuous_change() const;

    const InstanceTable& instances() const { return instances_; }
    // The instances whose type is `type` or derives from it, in name order.
    // Cached per type object; the cached answers follow add_instance and
    // the bases given to user types since (UserTypeImpl::bases_changed).
    const InstanceTable& instances(const std::shared_ptr<TypeBase>& type) const;
    // Refuses a value that a simulated effect gave when it is an object the
    // problem does not list (InvalidParameterError "The value '<name>' is
    // an object the problem does not list"): a state holding it would name
    // an object no plan, text or grounding of the problem knows.
    void require_listed_value(Node* value) const;
    // Refuses, besides, a value that is none of the fluent's type (the
    // fluent of the reference `target`): a boolean fluent takes true or
    // false, an integer one an integer, a real one an integer or a rational,
    // one of a user type an object of that type or of a type deriving from
    // it; InvalidParameterError "The value 'r1', an object of the type
    // 'Robot', given to the fluent 'at' is not of its type 'Room'" ("The
    // value '3' given to ..." for any other value). A state holding it would
    // answer every condition on the fluent wrongly, or fail where a planner
    // reads it as a number.
    void require_value_of(Node* target, Node* value) const;

    // One fluent reference per ground fluent. Reference nodes are created
    // with the first parameter varying fastest, which fixes their ids.
    std::unordered_set<Node*> all_ground_fluents(bool booleans_only);

    const LabelTable& labels() const { return labels_; }
    const LabelOrderings& labels_orderings() const { return labels_orderings_; }
    const MetricList& metrics() const { return metrics_; }

private:
    friend class ModelFactory;

    std::weak_ptr<ModelFactory> factory_;
    bool registered_ = false;
    InstanceTable instances_;
    LabelTable labels_;
    LabelOrderings labels_orderings_;
    mutable std::map<std::shared_ptr<TypeBase>, InstanceTable> instances_by_type_;
    // UserTypeImpl::bases_changed() when instances_by_type_ was last valid.
    mutable std::uint64_t instances_by_type_at_ = 0;
    MetricList metrics_;
};

struct ProblemInstanceHash {
    std::size_t operator()(const ProblemInstanceImpl* p) const;
};

// Same instances, fluents, user types, constants, actions (by identity) and
// expressions, and also the same label orderings and metrics: an equal
// request must not lose any of the data it carries.
struct ProblemInstanceEquality {
    bool operator()(const ProblemInstanceImpl* a, const ProblemInstanceImpl* b) const;
};

}  // namespace velko::model
