// What a plan step keeps alive. Expressions refer to model objects weakly and
// model objects to their types weakly, so a step whose arguments name the
// objects of a compiled problem would break once that problem is gone (a
// plan mapped back through compilers that make objects of their own). Each
// step therefore holds, strongly, every object and type it refers to.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace velko {

struct Node;
class Payload;

namespace model {
class ActionImpl;
class InstanceImpl;
}  // namespace model

using StepReferences = std::vector<std::shared_ptr<const void>>;

// Gathers what the steps of one plan keep alive. A search's post-conditions
// are whole states, which differ from step to step in a few conjuncts only,
// so walking each one anew made plan building cost a walk of the state per
// step. A collector walks every node once, however many steps name it, and
// hands each step the one list gathered for all its steps so far: at least
// what that step names, and never released before the step.
//
// Nodes are told apart by their ids, so every node given to one collector
// must be of one environment, as the steps of one plan are.
class StepReferenceCollector {
public:
    StepReferenceCollector();

    // The types of the action's parameters; the fluents, constants,
    // parameters, objects and actions named in the arguments and the
    // post-condition (which may be null), with their types; the performing
    // object (may be null) and its type. Anything already gone is left out.
    std::shared_ptr<const StepReferences> collect(const model::ActionImpl* action,
                                                  const std::vector<Node*>& arguments, Node* post_condition,
                                                  const model::InstanceImpl* instance);

private:
    template <typename Get>
    void keep(const Get& get);
    template <typename Get>
    void keep_object(const Get& get);
    void hold(std::shared_ptr<const void> object);
    void keep_named(Node* root);
    void keep_payload(Node* n);
    // Whether n is seen for the first time; marks it seen.
    bool first_visit(const Node* n);

    std::shared_ptr<StepReferences> kept_;
    std::unordered_set<const void*> held_;
    std::unordered_set<const Payload*> payloads_;
    std::vector<bool> walked_;  // by node id
    std::vector<Node*> stack_;
};

// What a step keeps alive, gathered by `collector`, or by one of the step's
// own when it is null.
std::shared_ptr<const StepReferences> step_references(StepReferenceCollector* collector,
                                                      const model::ActionImpl* action,
                                                      const std::vector<Node*>& arguments, Node* post_condition,
                                                      const model::InstanceImpl* instance);

}  // namespace velko
