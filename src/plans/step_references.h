// What a plan step keeps alive. Expressions refer to model objects weakly and
// model objects to their types weakly, so a step whose arguments name the
// objects of a compiled problem would break once that problem is gone (a
// plan mapped back through compilers that make objects of their own). Each
// step therefore holds, strongly, every object and type it refers to.
#pragma once

#include <memory>
#include <vector>

namespace velko {

struct Node;

namespace model {
class ActionImpl;
class InstanceImpl;
}  // namespace model

using StepReferences = std::vector<std::shared_ptr<const void>>;

// The types of the action's parameters; the fluents, constants, parameters,
// objects and actions named in the arguments and the post-condition (which
// may be null), with their types; the performing object (may be null) and
// its type. Each once; anything already gone is left out.
StepReferences step_references(const model::ActionImpl* action, const std::vector<Node*>& arguments,
                               Node* post_condition, const model::InstanceImpl* instance);

}  // namespace velko
