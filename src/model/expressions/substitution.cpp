/*
 * Rewrites references while an expression is walked bottom-up. Each walk operation reduces its
 * node to an argument-free head, looks that up in the head map, and rebuilds the reference from
 * the image and the already rewritten arguments. The result then passes through the memoising
 * step, where the node map has the last word. Both lookups compare node pointers, which works
 * because the factory interns nodes: equal heads are one node.
 */
#include "model/expressions/substitution.h"

#include "core/error.h"
#include "model/environment.h"
#include "model/expressions/printer.h"

namespace velko::model {

ExpressionSubstituter::ExpressionSubstituter(Environment& env, const std::unordered_map<Node*, Node*>& node_map,
                                             const std::unordered_map<Node*, Node*>& head_map, bool match_source)
    : ExpressionIdentity(env), node_map_(node_map), head_map_(head_map), match_source_(match_source) {}

ExpressionSubstituter::~ExpressionSubstituter() = default;

void ExpressionSubstituter::do_memoize_value(Node* node, Node* value) const {
    // With the head map taking f to g, `f(1)` is looked up as `f(1)` when match_source is set, and
    // as `g(1)` otherwise. The lookup is made once, so with a to b and b to c, a becomes b, not c.
    auto it = node_map_.find(match_source_ ? node : value);
    ExpressionIdentity::do_memoize_value(node, it != node_map_.end() ? it->second : value);
}

// Only the name, fluent or constant of r is used; arguments r itself carries are discarded in
// favour of args.
Node* ExpressionSubstituter::rebind(Node* r, const std::vector<Node*>& args) const {
    auto& f = factory();
    switch (ExpressionFactory::kind(r)) {
        case ExpressionOperatorKind::UNRESOLVED_SYMBOL:
            return f.make_unresolved_symbol(f.get_name_from_unresolved_symbol(r), args);
        case ExpressionOperatorKind::FLUENT_REFERENCE:
            return f.make_fluent_reference(f.get_fluent_from_reference(r), args);
        case ExpressionOperatorKind::CONSTANT_REFERENCE:
            return f.make_constant_reference(f.get_constant_from_reference(r), args);
        default: {
            InternalError e("Only symbols, fluents and constants take arguments, not ");
            e.stream() << print_expression{r};
            throw e;
        }
    }
}

// The head is interned whether or not the head map holds it.
Node* ExpressionSubstituter::walk_unresolved_symbol(Node* n) const {
    auto& f = factory();
    std::string name = f.get_name_from_unresolved_symbol(n);
    // The key carries no arguments, so one map entry serves `p(1)` and `p(x)` alike.
    Node* head = f.make_unresolved_symbol(name, {});
    std::vector<Node*> args = walked_children(n);
    auto it = head_map_.find(head);
    if (it == head_map_.end()) {
        return f.make_unresolved_symbol(name, args);
    }
    Node* r = it->second;
    switch (ExpressionFactory::kind(r)) {
        case ExpressionOperatorKind::INSTANCE_REFERENCE:
            return f.make_instance_reference(f.get_instance_from_reference(r));
        case ExpressionOperatorKind::PARAMETER_REFERENCE:
            return f.make_parameter_reference(f.get_parameter_from_reference(r));
        default:
            return rebind(r, args);
    }
}

Node* ExpressionSubstituter::walk_fluent_reference(Node* n) const {
    auto& f = factory();
    auto fluent = f.get_fluent_from_reference(n);
    Node* head = f.make_fluent_reference(fluent, {});
    std::vector<Node*> args = walked_children(n);
    auto it = head_map_.find(head);
    if (it == head_map_.end()) {
        // The move is sound only because the head was built from fluent beforehand.
        return f.make_fluent_reference(std::move(fluent), args);
    }
    return rebind(it->second, args);
}

Node* ExpressionSubstituter::walk_constant_reference(Node* n) const {
    auto& f = factory();
    auto constant = f.get_constant_from_reference(n);
    Node* head = f.make_constant_reference(constant, {});
    std::vector<Node*> args = walked_children(n);
    auto it = head_map_.find(head);
    if (it == head_map_.end()) {
        return f.make_constant_reference(std::move(constant), args);
    }
    // An instance or parameter image raises here, unlike for a symbol.
    return rebind(it->second, args);
}

}  // namespace velko::model
