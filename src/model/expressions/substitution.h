// ExpressionSubstituter: the general-purpose rewriting walker. It replaces
// nodes through a node map and rebinds the head of a reference (an unresolved
// symbol, a fluent or a constant; the arguments are kept and themselves
// rewritten) through a head map whose keys are argument-free heads.
//
// Order for one node: its children are rewritten first; then the walk
// operation rebuilds the node, applying the head map to references; then the
// node map is consulted, keyed by the source node (match_source) or by the
// node just rebuilt, and its image is memoised instead. An image from either
// map is used as it is: it is never walked or substituted into.
//
// Both maps are copied at construction and never change. The memo lives until
// clear_memoization() or destruction, like every walker's.
#pragma once

#include <unordered_map>

#include "model/expressions/identity.h"

namespace velko::model {

class ExpressionSubstituter : public ExpressionIdentity {
public:
    ExpressionSubstituter(Environment& env, const std::unordered_map<Node*, Node*>& node_map,
                          const std::unordered_map<Node*, Node*>& head_map, bool match_source);
    ~ExpressionSubstituter() override;

    // The head map's image r of the symbol's head may be an unresolved
    // symbol, a fluent or a constant reference (rebuilt with the walked
    // arguments), or an instance or parameter reference (the arguments are
    // dropped). Any other image raises InternalError with an empty message.
    Node* walk_unresolved_symbol(Node* n) const override;
    // As above, but only an unresolved symbol, a fluent or a constant
    // reference is an acceptable image.
    Node* walk_fluent_reference(Node* n) const override;
    Node* walk_constant_reference(Node* n) const override;

    // Memoises the node map's image when the key (the source node or the
    // rebuilt one, see match_source) is in it, else the rebuilt node.
    void do_memoize_value(Node* node, Node* value) const override;

private:
    // The reference with the head r and the walked arguments args, for the
    // image kinds a fluent or constant reference accepts.
    Node* rebind(Node* r, const std::vector<Node*>& args) const;

    std::unordered_map<Node*, Node*> node_map_;
    std::unordered_map<Node*, Node*> head_map_;
    bool match_source_;
};

}  // namespace velko::model
