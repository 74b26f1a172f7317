/*
 * Replaces applications of lifted fluents and constants by references to ground symbols, and
 * reports constants left without a value. FunApplySubstituter separates the arguments into known
 * values, which form the lookup key together with the lifted symbol, and open ones, which stay as
 * arguments of the ground symbol. A missed lookup keeps a fluent application but raises an error
 * for a constant one. ConstantChecker uses no tables and belongs after simplification, since it
 * takes a constant reference whose arguments are all known as one without a value.
 */
#include "model/compilers/ground_reference_walkers.h"

#include "core/error.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/expressions/printer.h"
#include "model/fluent.h"
#include "model/parameter.h"
#include "model/types.h"

namespace velko::model {

FunApplySubstituter::FunApplySubstituter(Environment& env, const GroundFluentTable* ground_fluent_table,
                                         const GroundConstantTable* ground_constant_table, bool ground_fluents)
    : ExpressionIdentity(env),
      factory_(&env.get_expression_factory()),
      simplifier_(env),
      ground_fluent_table_(ground_fluent_table),
      ground_constant_table_(ground_constant_table),
      ground_fluents_(ground_fluents) {}

FunApplySubstituter::~FunApplySubstituter() = default;

void FunApplySubstituter::clear_memoization() const {
    ExpressionIdentity::clear_memoization();
    simplifier_.clear_memoization();
}

void FunApplySubstituter::split_arguments(Node* node, const std::vector<std::shared_ptr<ParameterImpl>>& parameters,
                                          std::vector<Node*>& values, std::vector<Node*>& open) const {
    // Reads one child per parameter, so callers must compare the arity first.
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        Node* argument = node->child(i);
        if (parameters[i]->type()->is_finite_domain()) {
            // Table keys compare nodes by pointer, so an argument written 1 + 1 must fold to the
            // node for 2 before it can match an entry. One that still depends on a parameter or a
            // fluent raises the error below.
            Node* value = simplifier_(argument);
            if (!factory_->is_constant(value) && !factory_->is_instance_reference(value)) {
                throw GroundingFailedError("To ground a functional apply its parameters must be constant");
            }
            values.push_back(value);
        } else {
            // The rewritten argument, so that applications nested in an
            // open argument refer to ground symbols as well.
            open.push_back(memoized_value(argument));
        }
    }
}

Node* FunApplySubstituter::walk_fluent_reference(Node* node) const {
    if (!ground_fluents_ || node->num_children == 0) {
        return node;
    }
    GroundKey<FluentImpl> key{factory_->get_fluent_from_reference(node), {}};
    const auto& parameters = key.first->parameters();
    // An application of the wrong arity names no ground fluent.
    if (parameters.size() != node->num_children) {
        return ExpressionIdentity::walk_fluent_reference(node);
    }
    std::vector<Node*> open;
    split_arguments(node, parameters, key.second, open);
    auto it = ground_fluent_table_->find(key);
    // Also the way out for a fluent without finite-domain parameters: the grounder makes no table
    // entry for it.
    if (it == ground_fluent_table_->end()) {
        return ExpressionIdentity::walk_fluent_reference(node);
    }
    // If f_0 is the ground fluent for f at t1, then f(t1, r), with r of a type that is not finite,
    // becomes f_0(r).
    return factory_->make_fluent_reference(it->second, open);
}

Node* FunApplySubstituter::walk_constant_reference(Node* node) const {
    if (!ground_fluents_ || node->num_children == 0) {
        return node;
    }
    GroundKey<ConstantImpl> key{factory_->get_constant_from_reference(node), {}};
    const auto& parameters = key.first->parameters();
    if (parameters.size() != node->num_children) {
        return ExpressionIdentity::walk_constant_reference(node);
    }
    std::vector<Node*> open;
    split_arguments(node, parameters, key.second, open);
    auto it = ground_constant_table_->find(key);
    // The grounder made one constant per combination of the problem's values
    // of the parameters' types; other arguments have none.
    if (it == ground_constant_table_->end()) {
        // When this is raised while one combination of an action is rewritten, the grounder
        // catches it and drops that combination.
        UndefinedConstantError e("No value for constant ");
        e.stream() << print_expression{node}
                   << ": ground constants exist only for the problem's values of its parameters' types";
        throw e;
    }
    return factory_->make_constant_reference(it->second, open);
}

ConstantChecker::ConstantChecker(Environment& env) : ExpressionIdentity(env) {}

ConstantChecker::~ConstantChecker() = default;

Node* ConstantChecker::walk_constant_reference(Node* node) const {
    ExpressionFactory& f = factory();
    // Stays true for a constant without parameters, so such a reference raises the error outright;
    // c(x) with an open parameter x passes, as its value cannot be told yet.
    bool known = true;
    if (f.get_constant_from_reference(node)->has_parameters()) {
        for (Node* argument : node->children()) {
            if (!f.is_constant(argument) && !f.is_instance_reference(argument)) {
                known = false;
                break;
            }
        }
    }
    if (known) {
        UndefinedConstantError e("No value for constant ");
        e.stream() << print_expression{node};
        throw e;
    }
    return ExpressionIdentity::walk_constant_reference(node);
}

}  // namespace velko::model
