// The rewriter of name resolution. Bottom-up, every bare name bound in the
// scope's binding table becomes its reference (the base substituter's head
// map does that, keeping or dropping the arguments by the kind of the
// reference); 'a.b' is then resolved among the fluents and constants of a's
// user type, and a quantifier binds its variables in its already rewritten
// body.
//
// One walker serves one scope (the problem, or one action) and is applied to
// all of its statements, so a subexpression shared between statements is
// rewritten once. The binding table is copied at construction; the type
// table is only referred to and must outlive the walker unchanged.
#pragma once

#include "model/expressions/substitution.h"
#include "parsers/name_resolution.h"

namespace velko {

class NameResolverExpressionSubstituter : public model::ExpressionSubstituter {
public:
    NameResolverExpressionSubstituter(Environment& env, const BindingTable& bindings, const TypeTable& types);
    ~NameResolverExpressionSubstituter() override;

    Node* walk_dot(Node* n) const override;
    Node* walk_forall(Node* n) const override;

private:
    const TypeTable& types_;
};

}  // namespace velko
