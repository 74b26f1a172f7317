// Name scopes. A problem and a user type both declare user types, set
// types, fluents, constants and actions of their own (TypeScope); a problem
// and an action both hold a set of expressions (ExpressionScope).
//
// A scope owns what it declares through shared pointers. Tables are keyed
// by name and walked in byte-wise name order; an action's expressions are
// walked in node-id (creation) order, a problem's in the order given
// (ProblemInstanceImpl::expressions). Every component that walks a scope
// relies on these orders, so the containers here must not change to
// unordered ones.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/env_object.h"
#include "model/expressions/node.h"

namespace velko::model {

class ActionImpl;
class ConstantImpl;
class FluentImpl;
class SetTypeBase;
class TypeBase;
class UserTypeImpl;

class TypeScope : public virtual EnvObject {
public:
    // Set types are keyed by their element (a user type); std::less on
    // shared pointers orders them by the element's address.
    using SetTypeTable = std::map<std::shared_ptr<UserTypeImpl>, std::shared_ptr<SetTypeBase>>;
    using UserTypeTable = std::map<std::string, std::shared_ptr<UserTypeImpl>>;
    using FluentTable = std::map<std::string, std::shared_ptr<FluentImpl>>;
    using ConstantTable = std::map<std::string, std::shared_ptr<ConstantImpl>>;
    using ActionTable = std::map<std::string, std::shared_ptr<ActionImpl>>;

    explicit TypeScope(Environment& env);
    ~TypeScope() override;

    // Each raises RedefinitionError "Name '<name>' already defined in this
    // scope" when has_name(name) holds, leaving the scope unchanged.
    // add_user_type first raises InvalidParameterError "The type '<name>'
    // contains itself" for the scope's own type, and "... contains itself
    // through its inner type '<inner>'" for a type that declares the scope
    // at any depth.
    virtual void add_action(std::shared_ptr<ActionImpl> action);
    virtual void add_user_type(std::shared_ptr<UserTypeImpl> type);
    void add_fluent(std::shared_ptr<FluentImpl> fluent);
    void add_constant(std::shared_ptr<ConstantImpl> constant);

    // The element must be a user or unresolved type. Raises
    // RedefinitionError when the element already has a set type here.
    void add_set_type(std::shared_ptr<SetTypeBase> set_type);
    bool has_set_type(const std::shared_ptr<UserTypeImpl>& element) const;

    // Actions, user types, fluents and constants share one name space.
    virtual bool has_name(const std::string& name) const;
    bool has_action(const std::string& name) const { return actions_.count(name) != 0; }
    bool has_user_type(const std::string& name) const { return user_types_.count(name) != 0; }
    bool has_fluent(const std::string& name) const { return fluents_.count(name) != 0; }
    bool has_constant(const std::string& name) const { return constants_.count(name) != 0; }

    const SetTypeTable& set_types() const { return set_types_; }
    const UserTypeTable& user_types() const { return user_types_; }
    const FluentTable& fluents() const { return fluents_; }
    const ConstantTable& constants() const { return constants_; }
    const ActionTable& actions() const { return actions_; }

    // Whole-scope queries; each descends into the nested user types.
    bool has_temporal_uncertainty() const;
    bool has_intermediate_effects() const;
    bool has_processes() const;
    bool has_sets() const;
    bool is_ground(bool actions_only) const;

protected:
    SetTypeTable set_types_;
    UserTypeTable user_types_;
    FluentTable fluents_;
    ConstantTable constants_;
    ActionTable actions_;
};

class ExpressionScope : public virtual EnvObject {
public:
    explicit ExpressionScope(Environment& env);
    ~ExpressionScope() override;

    // A node already present is ignored.
    void add_expression(Node* expression) {
        if (expressions_.insert(expression).second) statements_.push_back(expression);
    }
    // In node order, that is in the order the nodes were made.
    const ExpressionSet& expressions() const { return expressions_; }
    // The same nodes in the order they were added: where their author wrote
    // them, whatever node a maker made for one of them later.
    const std::vector<Node*>& statements() const { return statements_; }

protected:
    ExpressionSet expressions_;
    std::vector<Node*> statements_;
};

}  // namespace velko::model
