#include "parsers/name_resolution_walker.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/error.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/parameter.h"
#include "model/user_type.h"

namespace velko {

namespace {

using model::ExpressionOperatorKind;

[[noreturn]] void throw_unresolved_in(const std::string& name, Node* expression) {
    UnresolvedSymbolError e(name);
    e.stream() << " in expression " << print_expression{expression};
    throw e;
}

[[noreturn]] void throw_invalid_scoping(Node* expression, const char* what) {
    InvalidParameterError e("Invalid expression: ");
    e.stream() << print_expression{expression} << ". " << what;
    throw e;
}

}  // namespace

NameResolverExpressionSubstituter::NameResolverExpressionSubstituter(Environment& env, const BindingTable& bindings,
                                                                     const TypeTable& types)
    : model::ExpressionSubstituter(env, {}, bindings, false), types_(types) {}

NameResolverExpressionSubstituter::~NameResolverExpressionSubstituter() = default;

// Both sides are already rewritten in the enclosing scope: the left one is
// the object whose type gives the scope of the right one, of which only the
// name counts (it may have been bound to an outer object of that name).
Node* NameResolverExpressionSubstituter::walk_dot(Node* n) const {
    auto& f = factory();
    Node* left = memoized_value(n->child(0));
    Node* right = memoized_value(n->child(1));

    // In 'a.b.c' the left side is 'a.b', whose member b is the object.
    Node* target = f.is_scoping(left) ? left->child(1) : left;
    std::shared_ptr<model::TypeBase> type;
    switch (model::ExpressionFactory::kind(target)) {
        case ExpressionOperatorKind::UNRESOLVED_SYMBOL:
            throw_unresolved_in(f.get_name_from_unresolved_symbol(target), n);
        case ExpressionOperatorKind::FLUENT_REFERENCE:
            type = f.get_fluent_from_reference(target)->type();
            break;
        case ExpressionOperatorKind::CONSTANT_REFERENCE:
            type = f.get_constant_from_reference(target)->type();
            break;
        case ExpressionOperatorKind::INSTANCE_REFERENCE:
            type = f.get_instance_from_reference(target)->type();
            break;
        case ExpressionOperatorKind::PARAMETER_REFERENCE:
            type = f.get_parameter_from_reference(target)->type();
            break;
        default:
            throw_invalid_scoping(n, "Invalid left-hand side of scoping");
    }

    std::string name;
    switch (model::ExpressionFactory::kind(right)) {
        case ExpressionOperatorKind::UNRESOLVED_SYMBOL:
            name = f.get_name_from_unresolved_symbol(right);
            break;
        case ExpressionOperatorKind::FLUENT_REFERENCE:
            name = f.get_fluent_from_reference(right)->name();
            break;
        case ExpressionOperatorKind::CONSTANT_REFERENCE:
            name = f.get_constant_from_reference(right)->name();
            break;
        default:
            throw_invalid_scoping(n, "Invalid right-hand side of scoping");
    }

    if (!type->is_user_defined()) throw_invalid_scoping(n, "Invalid type of left-hand side");
    const auto& scope = static_cast<const model::UserTypeImpl&>(*type);

    // Only the type's own scope: members of its bases are not reachable.
    const std::vector<Node*> arguments(right->children().begin(), right->children().end());
    Node* member;
    if (auto it = scope.fluents().find(name); it != scope.fluents().end()) {
        member = f.make_fluent_reference(it->second, arguments);
    } else if (auto jt = scope.constants().find(name); jt != scope.constants().end()) {
        member = f.make_constant_reference(jt->second, arguments);
    } else {
        throw_unresolved_in(name, n);
    }
    return f.make_scoping(left, member);
}

// The body was rewritten with the scope's bindings before the variables are
// bound, so a variable named like a bound object of the scope does not
// capture it, and an inner quantifier has bound its own variables first.
Node* NameResolverExpressionSubstituter::walk_forall(Node* n) const {
    auto& f = factory();
    const auto& parameters = f.get_parameters_from_forall(n);
    std::vector<std::shared_ptr<model::ParameterImpl>> resolved;
    resolved.reserve(parameters.size());
    std::unordered_map<Node*, Node*> variables;
    for (const auto& p : parameters) {
        std::shared_ptr<model::TypeBase> type = p->type();
        std::shared_ptr<model::ParameterImpl> q = p;
        if (type->is_unresolved()) {
            const std::string& type_name = static_cast<const model::UserTypeImpl&>(*type).name();
            auto it = types_.find(type_name);
            if (it == types_.end()) {
                UnresolvedSymbolError e(type_name);
                e.stream() << ": type unknown";
                throw e;
            }
            q = std::make_shared<model::ParameterImpl>(p->name(), it->second);
        }
        variables[f.make_unresolved_symbol(q->name(), {})] = f.make_parameter_reference(q);
        resolved.push_back(std::move(q));
    }

    model::ExpressionSubstituter bind_variables(env_, variables, {}, false);
    std::vector<Node*> body;
    body.reserve(n->num_children);
    for (Node* c : n->children()) body.push_back(bind_variables(memoized_value(c)));
    return f.make_forall(resolved, body);
}

}  // namespace velko
