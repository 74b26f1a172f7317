// Flattener: turns a problem with structured user types (types that declare
// fluents, constants, actions or nested types) into a flat one. Every user
// type, at any depth, becomes a plain type "_<path>_<name>"; every member
// becomes a top-level object of the same flat name whose first parameter
// "object" has the flat type of its holder; scoping expressions `a.b(x)`
// become the flat member applied to `a` and `x`. Instances and top-level
// objects are rebuilt over the flat types, and so are the variables of
// quantifiers and the set types over user types.
//
// Plans map back by moving the first argument of a flat member action into
// the step's instance, and forward the other way round. Mapped back, a step
// names the input's own objects, fluents and constants, never those the
// result made. Top-level actions
// are related to their rebuilt objects too, so plans that use them map both
// ways.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/compilers/basic_transformer.h"
#include "model/expressions/identity.h"

namespace velko::model {

class ConstantImpl;
class FluentImpl;
class TypeBase;
class TypeScope;
class ParameterImpl;
class SetTypeBase;
class UserTypeImpl;
struct MinimizeActionCost;

using FlatFluentTable = std::unordered_map<std::shared_ptr<FluentImpl>, std::shared_ptr<FluentImpl>>;
using FlatConstantTable = std::unordered_map<std::shared_ptr<ConstantImpl>, std::shared_ptr<ConstantImpl>>;

// Rewrites member references into flat ones: inside a member action (with
// `object` its "object" parameter) a bare member reference gets the object
// as first argument; everywhere a scoping expression `a.b(x)` becomes the
// flat counterpart of b applied to a and x. The tables are read at each
// lookup, never changed.
class InstantiateWalker : public ExpressionIdentity {
public:
    InstantiateWalker(Environment& env, const FlatFluentTable* flat_fluents, const FlatConstantTable* flat_constants,
                      Node* object);
    ~InstantiateWalker() override;

    Node* walk_dot(Node* n) const override;
    Node* walk_fluent_reference(Node* n) const override;
    Node* walk_constant_reference(Node* n) const override;

private:
    std::vector<Node*> rewritten_arguments(Node* n, Node* first) const;

    const FlatFluentTable* flat_fluents_;
    const FlatConstantTable* flat_constants_;
    Node* object_;
};

class Flattener : public BasicTransformer {
public:
    using NodeTable = std::unordered_map<Node*, Node*>;
    using CostTable = std::unordered_map<std::shared_ptr<ActionImpl>, Node*>;

    explicit Flattener(const std::shared_ptr<ProblemInstanceImpl>& problem);
    ~Flattener() override;

    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    StepTarget map_back(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                        std::vector<Node*> arguments) const override;
    std::vector<ForwardStepTarget> map_forward(std::shared_ptr<InstanceImpl> instance,
                                               std::shared_ptr<ActionImpl> action,
                                               std::vector<Node*> arguments) const override;
    std::shared_ptr<TimeTriggeredPlan> map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const override;
    void do_computation() override;

    // Flat types of the user types of `scope` and of every scope nested in
    // them, appended to `types` in depth-first pre-order. `path` holds the
    // names of the types enclosing `scope` and is restored on return.
    void build_types(std::vector<std::string>& path, std::vector<std::shared_ptr<UserTypeImpl>>& types,
                     const TypeScope& scope);
    // The flat fluents and constants of `type` and of its nested types.
    // They all exist before any member action is rewritten, so a scoping
    // expression may name a member of any type. `path` ends with the name
    // of `type` and is restored on return.
    void build_members(std::vector<std::string>& path, std::vector<std::shared_ptr<FluentImpl>>& fluents,
                       std::vector<std::shared_ptr<ConstantImpl>>& constants,
                       const std::shared_ptr<UserTypeImpl>& type, const NodeTable& node_table,
                       const NodeTable& head_table);
    // The flat actions of `type` and of its nested types, with their costs.
    // The parameter substitutions of the member actions enter `node_table`.
    void rewrite_types(std::vector<std::string>& path, std::vector<std::shared_ptr<ActionImpl>>& actions,
                       const std::shared_ptr<UserTypeImpl>& type, NodeTable& node_table, const NodeTable& head_table,
                       const std::shared_ptr<MinimizeActionCost>& cost_metric, CostTable& costs);

    // An expression of the result, or of a problem compiled from it, as the
    // input writes it: a flat member applied to an object is the object's
    // member (`_U_lo(x)` is `x.lo`, `_W_lo(_U_w(x))` is `x.w.lo`), and the
    // result's instances and top-level fluents and constants are the
    // input's. Texts that show a compiled expression to the caller (plans'
    // post-conditions, refusals) show this one.
    Node* written(Node* expression) const;
    // The name of a type or symbol of the result as the caller declares it:
    // a flat one's after the types that hold it ("U.lo" for `_U_lo`,
    // "Room.Door" for `_Room_Door`), any other's its own.
    const std::string& written_name(const std::string& name) const;

    // A type as the result knows it: a user type becomes its flat type, a
    // set type one over the element carried; any other type is itself.
    // Valid once the flat types are made.
    std::shared_ptr<TypeBase> carry_type(const std::shared_ptr<TypeBase>& type) const;
    // The parameter itself when its type is carried unchanged, else a new one
    // of the same name over the carried type.
    std::shared_ptr<ParameterImpl> carry_parameter(const std::shared_ptr<ParameterImpl>& parameter) const;

private:
    // The flat name of `name` declared in the types `path`, recorded with
    // its written name.
    std::string named_flat(const std::vector<std::string>& path, const std::string& name);
    // The step target of the input problem.
    StepTarget back_target(const std::shared_ptr<ActionImpl>& action, const std::vector<Node*>& arguments) const;
    // An argument of the result as the input knows it: the objects of a
    // flattened type are new objects of the same name, and a plan of the
    // input must name the input's own.
    Node* back_argument(Node* argument) const;
    std::vector<Node*> back_arguments(std::vector<Node*>::const_iterator first,
                                      std::vector<Node*>::const_iterator last) const;
    const std::shared_ptr<ActionImpl>& forward_action(const std::shared_ptr<ActionImpl>& action) const;
    // An instance of the input as the result knows it: instances of a
    // flattened type are new objects of the same name.
    Node* forward_instance(const std::shared_ptr<InstanceImpl>& instance) const;
    // An instance-reference argument forwarded likewise; any other node as
    // it is.
    Node* forward_argument(Node* argument) const;

    std::map<std::shared_ptr<UserTypeImpl>, std::shared_ptr<UserTypeImpl>> flat_types_;
    std::vector<std::shared_ptr<SetTypeBase>> flat_set_types_;
    FlatFluentTable flat_fluents_;
    FlatConstantTable flat_constants_;
    std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>> flat_actions_;
    std::unordered_map<std::string, std::shared_ptr<InstanceImpl>> instances_by_name_;
    std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>> member_actions_;
    // Flat member fluent or constant -> the member it stands for.
    FlatFluentTable member_fluents_;
    FlatConstantTable member_constants_;
    // Flat name -> written name (written_name).
    std::unordered_map<std::string, std::string> written_names_;
    // Top-level action of the input to its rebuilt action, and back.
    std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>> rebuilt_actions_;
    std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>> top_level_actions_;
    // Instance references of the result to those of the input, and the heads
    // of the rebuilt top-level fluents and constants to the input's.
    NodeTable back_nodes_;
    NodeTable back_heads_;
};

}  // namespace velko::model
