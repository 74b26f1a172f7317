// Name resolution: turns a problem as a reader parsed it (types written by
// name as UnresolvedType placeholders, every name in an expression an
// unresolved symbol, 'a.b' a scoping node) into a problem whose types and
// names are bound to model objects.
//
// NameResolver runs two passes, each making a new problem through the model
// factory: the type pass binds type names and rebuilds fluents, constants,
// instances, actions and their parameters; the expression pass gives the
// constants their values, binds the names inside every statement, checks
// that statements are Boolean or void and rebuilds actions, labels, label
// orderings and metrics.
//
// Ownership: the input problem is never changed. Its user types may be held
// by other live problems too (the model factory hands out one live user type
// per name), so the type pass gives the result fresh user types of the same
// names and fills those; the expression pass then completes them in place.
// Every table lives for one pass; between calls a resolver keeps only the
// declaration lines a reader gave it.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/env_object.h"
#include "model/expressions/node.h"

namespace velko {

namespace model {
class ActionImpl;
class BooleanTypeBase;
class ConstantImpl;
class ExpressionFactory;
class FluentImpl;
class InstanceImpl;
class ParameterImpl;
class ProblemInstanceImpl;
class TypeBase;
class UserTypeImpl;
struct MinimizeActionCost;
}  // namespace model

// Type name -> type: user types, their set types under "set(" + name + ")",
// and "object".
using TypeTable = std::unordered_map<std::string, std::shared_ptr<model::TypeBase>>;
// Bare unresolved symbol of a name -> the reference it stands for (a fluent
// or constant reference without arguments, an instance or a parameter
// reference).
using BindingTable = std::unordered_map<Node*, Node*>;
// Names of the user types enclosing a declaration, outermost first.
using ScopePath = std::vector<std::string>;
using ActionCostTable = std::unordered_map<std::shared_ptr<model::ActionImpl>, Node*>;
// Constant of the type pass -> the same constant rebuilt with its values.
using ConstantMap = std::unordered_map<std::shared_ptr<model::ConstantImpl>, std::shared_ptr<model::ConstantImpl>>;

// Binds `name` inside a scope. The binding it hides (if any) is kept in
// `saved`, only the first time, so that restore_types brings back the one
// from outside the scope; a name unbound before goes to `added`.
void add_type(TypeTable& table, TypeTable& saved, std::unordered_set<std::string>& added, const std::string& name,
              std::shared_ptr<model::TypeBase> type);
// Leaves a scope: every name bound in it gets back its outer binding or
// none.
void restore_types(TypeTable& table, const TypeTable& saved, const std::unordered_set<std::string>& added);

// The same scope bookkeeping for binding tables.
void add_subs(BindingTable& table, BindingTable& saved, NodeSet& added, Node* key, Node* value);
void restore_subs(BindingTable& table, const BindingTable& saved, const NodeSet& added);

// The resolved type of a declared type. A placeholder, or a set over a
// placeholder, is looked up by name (UnresolvedSymbolError
// "<name>: type unknown" when unbound); a user type given as an object, or
// a set over one, is looked up by name too, so that it stands for the
// problem's own type of that name; any other type is its own resolution.
std::shared_ptr<model::TypeBase> resolve_type(const std::shared_ptr<model::TypeBase>& type, const TypeTable& types);

// For a parameter, fluent, constant or instance: the resolution of the type
// it was declared with.
template <typename Declared>
std::shared_ptr<model::TypeBase> resolve_type(const Declared& object, const TypeTable& types) {
    return resolve_type(std::shared_ptr<model::TypeBase>(object->type()), types);
}

// What a statement assigns when it gives a constant a value: 'c(args) := v',
// 'i.c(args) := v', either one timed at the start or at 0. `constant` is
// empty when the statement is no constant assignment.
struct ConstantAssign {
    std::shared_ptr<model::ConstantImpl> constant;
    // A trailing "*" is left out, so the list may be shorter than the
    // constant's parameter list.
    std::vector<Node*> arguments;
    Node* value = nullptr;
    // Set for 'i.c := v': the value belongs to the object i.
    std::shared_ptr<model::InstanceImpl> instance;
};

// Raises InvalidParameterError for arguments that are unresolved names (a
// "*" anywhere but last included) and for 'o.c := v' where o is no instance.
ConstantAssign get_constant_assign(model::ExpressionFactory& factory, Node* statement);

class NameResolver : public EnvObject {
public:
    explicit NameResolver(Environment& env);
    ~NameResolver() override;

    // Where a reader declared its constants, by the enclosing type names and
    // the constant's name joined by "." ("k", "Room.big"): a constant left
    // without a value is refused with its line. Without an entry the
    // refusal names no line.
    void set_constant_lines(std::unordered_map<std::string, int> lines) { constant_lines_ = std::move(lines); }

    // The whole resolution: the type pass, then the expression pass on its
    // result. The first error ends it; the input problem stays unchanged.
    std::shared_ptr<model::ProblemInstanceImpl> operator()(std::shared_ptr<model::ProblemInstanceImpl> problem) const;

    // ---- Type pass ----
    std::shared_ptr<model::ProblemInstanceImpl> resolve_types(
        std::shared_ptr<model::ProblemInstanceImpl> problem) const;
    // Resolves the scope of a user type that belongs to the problem being
    // made (never one of the input problem): binds its nested types, resolves
    // their bases, replaces its declarations by rebuilt ones and descends.
    // The table and the path come back as they were given.
    void resolve_types(std::shared_ptr<model::UserTypeImpl> type, TypeTable& types, ScopePath& path) const;
    std::shared_ptr<model::FluentImpl> resolve_fluent(std::shared_ptr<model::FluentImpl> fluent, TypeTable& types,
                                                      ScopePath& path) const;
    std::shared_ptr<model::ConstantImpl> resolve_constant(std::shared_ptr<model::ConstantImpl> constant,
                                                          TypeTable& types, ScopePath& path) const;
    std::shared_ptr<model::InstanceImpl> resolve_instance(std::shared_ptr<model::InstanceImpl> instance,
                                                          TypeTable& types) const;
    std::shared_ptr<model::ActionImpl> resolve_action(std::shared_ptr<model::ActionImpl> action, TypeTable& types,
                                                      ScopePath& path) const;

    // ---- Expression pass ----
    // Completes the user types of `problem` in place: give it only a problem
    // the type pass has just made.
    std::shared_ptr<model::ProblemInstanceImpl> resolve_expressions(
        std::shared_ptr<model::ProblemInstanceImpl> problem) const;
    // The table `bindings` comes back as it was given; `types` only grows.
    void resolve_expressions(std::shared_ptr<model::UserTypeImpl> type, BindingTable& bindings, TypeTable& types,
                             const std::shared_ptr<model::MinimizeActionCost>& costs,
                             ActionCostTable& new_costs) const;
    std::shared_ptr<model::ActionImpl> resolve_expressions(std::shared_ptr<model::ActionImpl> action,
                                                           BindingTable& bindings, TypeTable& types,
                                                           const std::shared_ptr<model::MinimizeActionCost>& costs,
                                                           ActionCostTable& new_costs) const;

    // Constant values: binds the constants of a user type and, depth first,
    // of its nested types; replaces them by their rebuilt forms.
    void add_constant_subs(std::shared_ptr<model::UserTypeImpl> type, BindingTable& bindings) const;
    void resolve_constants(std::shared_ptr<model::UserTypeImpl> type, const ConstantMap& constants) const;

private:
    // The cost the metric gives the action; InternalError "The following
    // action does not have a cost: <name>" when it gives none.
    static Node* action_cost(const model::MinimizeActionCost& metric, const std::shared_ptr<model::ActionImpl>& action);

    // ParserError "Found an uninitialized constant: <name>: ..." with the
    // constant's line where one is known.
    [[noreturn]] void refuse_uninitialized(const model::ConstantImpl& constant) const;
    // A constant's value may read numbers, objects and other constants: one
    // that reads a fluent is refused naming both, any other name as unknown.
    void refuse_unbound_reads(const model::ProblemInstanceImpl& problem, const model::ConstantImpl& constant,
                              Node* value, Node* statement) const;
    // " at line <n>" where the constant's line is known, else empty.
    std::string constant_line(const model::ConstantImpl& constant) const;

    std::shared_ptr<model::BooleanTypeBase> boolean_type_;
    std::unordered_map<std::string, int> constant_lines_;
};

}  // namespace velko
