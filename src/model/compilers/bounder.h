// Bounder: re-expresses a flat problem over the instances of a second
// (bounding) problem, matched by name, so that the bounding problem may be
// another reading of the same file. Instances the given problem lacks are
// inert: each user type T gets the boolean guard constant _is_active_T
// (false for added instances, and the default false when T has no instance
// of its own), every action requires at its start the guard
// of each user-typed parameter, and every ground fluent over an added
// instance starts at a fixed default. Refused with InvalidParameterError: an
// instance that the given problem's expressions, constant tables or metrics
// name and the bounding problem lacks, and an instance of one name whose
// types differ by name. A problem that holds the guards already (one the
// bounder made) is its own result when no instance is added, and refused
// with InvalidParameterError otherwise, as is one that uses a guard's name
// for something else. Plans map back only.
//
// Ownership: the result holds the given problem's instance objects for the
// names both problems have; for an added instance, the bounding problem's
// object when its type is a user type object of the given problem (or of no
// type name the given problem has: the result then declares that type and
// its bases), else a new instance of the given problem's type of that name. Fluents, constants and user types are the
// given problem's; actions are new.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/compilers/basic_transformer.h"

namespace velko::model {

class ModelFactory;

class Bounder : public BasicTransformer {
public:
    Bounder(const std::shared_ptr<ProblemInstanceImpl>& problem, std::shared_ptr<ProblemInstanceImpl> bounding_problem);
    ~Bounder() override;

    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    StepTarget map_back(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                        std::vector<Node*> arguments) const override;
    std::vector<ForwardStepTarget> map_forward(std::shared_ptr<InstanceImpl> instance,
                                               std::shared_ptr<ActionImpl> action,
                                               std::vector<Node*> arguments) const override;
    std::shared_ptr<TimeTriggeredPlan> map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const override;
    void do_computation() override;

private:
    std::vector<std::shared_ptr<InstanceImpl>> bounding_instances(const ProblemInstanceImpl& input,
                                                                  ModelFactory& mf);
    void refuse_missing_instances(const ProblemInstanceImpl& input,
                                  const std::vector<std::shared_ptr<InstanceImpl>>& instances) const;
    static std::string guard_name(const std::string& type_name);
    bool already_bounded(const ProblemInstanceImpl& input) const;
    bool is_added(Node* n) const;
    Node* map_back_post_condition(Node* post_condition) const;

    std::shared_ptr<ProblemInstanceImpl> bounding_problem_;
    std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>> action_map_;
    std::set<std::shared_ptr<InstanceImpl>> added_instances_;
};

}  // namespace velko::model
