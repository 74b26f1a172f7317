// The two rewriting walkers of grounding, and the tables that tie a lifted
// fluent or constant applied to given values to its ground counterpart.
//
// FunApplySubstituter turns an application of a fluent or constant whose
// finite-domain arguments are known values into a reference to the ground
// symbol the grounder made for those values. ConstantChecker rejects a
// constant reference that still stands after simplification although all its
// arguments are known: the constant has no value there.
//
// Lifetime: both are memoising rewriters (see ExpressionIdentity). The
// substituter reads the grounder's tables through pointers, so it must not
// outlive the grounder that built it; the tables may grow while it lives
// (the grounder fills them before it rewrites anything).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/hash.h"
#include "model/expressions/identity.h"
#include "model/expressions/simplifier.h"

namespace velko::model {

class ConstantImpl;
class FluentImpl;

// A lifted object and argument values in parameter order. Equal when the
// object is the same and the nodes are the same, in the same order.
template <typename T>
using GroundKey = std::pair<std::shared_ptr<T>, std::vector<Node*>>;

template <typename T>
struct GroundKeyHash {
    std::size_t operator()(const GroundKey<T>& key) const noexcept {
        std::uint64_t h = std::hash<const T*>()(key.first.get());
        for (const Node* n : key.second) {
            hash_combine(h, std::hash<const Node*>()(n));
        }
        return static_cast<std::size_t>(h);
    }
};

using GroundFluentTable =
    std::unordered_map<GroundKey<FluentImpl>, std::shared_ptr<FluentImpl>, GroundKeyHash<FluentImpl>>;
using GroundConstantTable =
    std::unordered_map<GroundKey<ConstantImpl>, std::shared_ptr<ConstantImpl>, GroundKeyHash<ConstantImpl>>;

class FunApplySubstituter : public ExpressionIdentity {
public:
    // With `ground_fluents` false the walker changes nothing.
    FunApplySubstituter(Environment& env, const GroundFluentTable* ground_fluent_table,
                        const GroundConstantTable* ground_constant_table, bool ground_fluents);
    ~FunApplySubstituter() override;

    // Also forgets what the argument simplifier remembers.
    void clear_memoization() const override;

    // GroundingFailedError "To ground a functional apply its parameters must
    // be constant" when a finite-domain argument does not simplify to a value.
    // An application without a ground fluent for its values is kept.
    Node* walk_fluent_reference(Node* node) const override;
    // As above; an application without a ground constant for its values
    // raises UndefinedConstantError "No value for constant <application>:
    // ground constants exist only for the problem's values of its
    // parameters' types".
    Node* walk_constant_reference(Node* node) const override;

private:
    // Splits the arguments of `node` by the finite-domain parameters of
    // `parameters` into simplified values and the others (rewritten).
    void split_arguments(Node* node, const std::vector<std::shared_ptr<ParameterImpl>>& parameters,
                         std::vector<Node*>& values, std::vector<Node*>& open) const;

    ExpressionFactory* factory_;
    ExpressionSimplifier simplifier_;
    const GroundFluentTable* ground_fluent_table_;
    const GroundConstantTable* ground_constant_table_;
    bool ground_fluents_;
};

class ConstantChecker : public ExpressionIdentity {
public:
    explicit ConstantChecker(Environment& env);
    ~ConstantChecker() override;

    // UndefinedConstantError "No value for constant <node>" for a reference
    // without parameters or whose arguments are all values; any other
    // reference is returned unchanged.
    Node* walk_constant_reference(Node* node) const override;
};

}  // namespace velko::model
