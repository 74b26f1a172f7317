// Actions and processes: named, parameterised sets of conditions, effects
// and duration constraints (the expression scope), plus simulated effects.
//
// Made and de-duplicated only by the model factory; an action owns its
// parameters and simulated effects, refers to the factory weakly and leaves
// the factory's table when it dies. Expressions are walked in node-id order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/parameter.h"
#include "model/scope.h"
#include "model/simulated_effect.h"

namespace velko::model {

class ExpressionFactory;
class ModelFactory;

// Whether the range of `duration :in range` holds one length: a point, or
// two ends that read as one number once constants are folded, whatever
// kind of number each is written as (2 and 2.0). Every compiler fixes such
// an action's length instead of treating it as uncertain.
bool holds_one_length(const ExpressionFactory& ef, Node* range);

class ActionImpl : public ExpressionScope, public ParametricObject {
public:
    ActionImpl(Environment& env, const std::string& name, std::vector<std::string> path, bool is_process);
    ~ActionImpl() override;
    ActionImpl(const ActionImpl&) = delete;
    ActionImpl& operator=(const ActionImpl&) = delete;

    const std::string& name() const { return name_; }
    const std::vector<std::string>& path() const { return path_; }
    const std::vector<std::shared_ptr<ParameterImpl>>& parameters() const { return parameters_; }
    const std::vector<std::shared_ptr<SimulatedEffectImpl>>& simulated_effects() const {
        return simulated_effects_;
    }
    bool is_process() const { return is_process_; }
    bool has_parameters() const { return !parameters_.empty(); }

    // Raises RedefinitionError for a name already present; does not set the
    // parameter's owner.
    void add_parameter(std::shared_ptr<ParameterImpl> p);
    void add_simulated_effect(std::shared_ptr<SimulatedEffectImpl> e) {
        simulated_effects_.push_back(std::move(e));
    }

    // Model factory only.
    void set_shared() { registered_ = true; }

    // The first duration constraint (:in assignment) in node-id order
    // decides; with `strict`, only a range of more than one length
    // (holds_one_length) counts.
    bool is_temporally_uncertain(bool strict) const;
    // Some temporal expression is timed other than at the start or end anchor.
    bool has_intermediate_effects() const;
    bool has_continuous_change() const;
    bool has_forall() const;
    // The temporal expressions the intermediate-effects compiler rewrites.
    std::unordered_set<Node*> intermediate_expressions() const;

private:
    friend class ModelFactory;

    std::weak_ptr<ModelFactory> factory_;
    std::string name_;
    std::vector<std::string> path_;
    bool is_process_;
    bool registered_ = false;
    std::vector<std::shared_ptr<ParameterImpl>> parameters_;
    std::vector<std::shared_ptr<SimulatedEffectImpl>> simulated_effects_;
};

struct ActionHash {
    std::uint64_t operator()(const ActionImpl* a) const;
};

// Name, path, parameter objects, expressions, and also the process flag and
// the simulated effects (by identity): an equal request must not lose any
// of the data it carries.
struct ActionEquality {
    bool operator()(const ActionImpl* a, const ActionImpl* b) const;
};

// Byte-wise name order.
struct ActionLt {
    bool operator()(std::shared_ptr<ActionImpl> a, std::shared_ptr<ActionImpl> b) const {
        return a->name() < b->name();
    }
};

}  // namespace velko::model
