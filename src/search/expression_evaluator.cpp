// Both evaluators: they differ only in where a ground reference's value is
// read and in the bounds test of arguments, so they share the helpers below.
#include "search/expression_evaluator.h"

#include <vector>

#include "core/error.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/parameter.h"
#include "model/types.h"
#include "search/expression_evaluator_from_map.h"

namespace velko {

namespace {

using model::ExpressionFactory;
using model::ExpressionSimplifier;

[[noreturn]] void throw_out_of_bounds() { throw OutOfBoundsValue(""); }

// Serves both failures of constant_value, a constant without a table and a table without an entry.
// The message shows the reference as it was written, not its evaluated arguments.
[[noreturn]] void throw_uninitialized_constant(Node* reference) {
    InvalidParameterError error("Found uninitialized constant in the model: ");
    error.stream() << print_expression{reference};
    throw error;
}

// The ground reference `reference` stands for: the same fluent over its
// evaluated arguments. Ground problems write arguments as values already, so
// the node itself comes back without building anything.
Node* ground_reference(const ExpressionSimplifier& walker, ExpressionFactory& f, Node* reference,
                       bool check_bounds) {
    // Without arguments there is nothing to evaluate or test, so the reference is already ground.
    if (reference->num_children == 0) return reference;
    std::shared_ptr<model::FluentImpl> fluent = f.get_fluent_from_reference(reference);
    const auto& parameters = fluent->parameters();
    const auto arguments = reference->children();
    bool changed = false;
    // Argument values come from the walker's memo, so the arguments have to be walked before the
    // reference that holds them. The bounds are tested even for an argument that is already a
    // value, since a reference can be written with a constant outside its parameter's type.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        Node* v = walker.memoized_value(arguments[i]);
        if (check_bounds && !check_domain(f, v, parameters.at(i)->type())) throw_out_of_bounds();
        // Nodes are interned, so a different pointer means a different argument. With x = 2, the
        // argument `x + 1` comes back as the node 3 and forces a rebuild; an argument written as 3
        // comes back as itself.
        changed = changed || v != arguments[i];
    }
    if (!changed) return reference;
    std::vector<Node*> values;
    values.reserve(arguments.size());
    for (Node* argument : arguments) values.push_back(walker.memoized_value(argument));
    // The factory hands back the interned node for this fluent and these values, which is what
    // lets callers find it by pointer in the state's index map or in the value map.
    return f.make_fluent_reference(std::move(fluent), values);
}

// Looks the evaluated arguments up in the constant's table. Unlike ground_reference it always
// collects the arguments, because the table is asked by value and not by reference node.
Node* constant_value(const ExpressionSimplifier& walker, ExpressionFactory& f, Node* reference, bool check_bounds) {
    std::shared_ptr<model::ConstantImpl> constant = f.get_constant_from_reference(reference);
    std::shared_ptr<model::FunctionValueImpl> table = constant->value();
    if (!table) throw_uninitialized_constant(reference);
    const auto& parameters = constant->parameters();
    std::vector<Node*> arguments;
    arguments.reserve(reference->num_children);
    for (std::size_t i = 0; i < reference->num_children; ++i) {
        Node* v = walker.memoized_value(reference->child(i));
        if (check_bounds && !check_domain(f, v, parameters.at(i)->type())) throw_out_of_bounds();
        arguments.push_back(v);
    }
    Node* value = table->assignment(arguments);
    if (value == nullptr) throw_uninitialized_constant(reference);
    // The same number can exist as an integer node and as a rational node. Since results are
    // compared by pointer, the table's entry is passed through value_of_type with the constant's
    // declared type.
    return model::value_of_type(f, value, *constant->type());
}

[[noreturn]] void throw_parameter_reference() {
    throw InternalError("Found a parameter reference while FTP planning!");
}

[[noreturn]] void throw_unresolved_symbol() { throw InternalError("Found an unresolved symbol while planning!"); }

// Inside [lower, upper], each bound only where the type has it. A rational
// meets integer bounds converted exactly; integers meet them as they are.
template <typename Number, typename Type>
bool within(const Number& x, const Type& type) {
    // Both bounds are inclusive: for [0, 5] the values 0 and 5 pass and 6 fails. A type without
    // bounds accepts every number.
    if (type.has_lower_bound() && x < type.lower_bound()) return false;
    if (type.has_upper_bound() && x > type.upper_bound()) return false;
    return true;
}

}  // namespace

// For a numeric type the value must already be a number: whatever is not an integer constant is
// read as a rational one. With an integer type of [0, 3], 5/2 passes, as only the bounds count.
bool check_domain(ExpressionFactory& factory, Node* value, std::shared_ptr<model::TypeBase> type) {
    if (type->is_integer()) {
        const auto& t = static_cast<const model::IntegerTypeBase&>(*type);
        if (factory.is_integer_constant(value)) return within(factory.get_integer_constant(value), t);
        return within(factory.get_rational_constant(value), t);
    }
    if (type->is_rational()) {
        const auto& t = static_cast<const model::RationalTypeBase&>(*type);
        if (factory.is_integer_constant(value)) return within(rational(factory.get_integer_constant(value)), t);
        return within(factory.get_rational_constant(value), t);
    }
    return true;
}

// ---- ExpressionEvaluator ----

ExpressionEvaluator::ExpressionEvaluator(Environment& env, const FluentIndexMap& indices, const SearchState& state)
    : ExpressionSimplifier(env), indices_(indices), state_(state) {}

ExpressionEvaluator::~ExpressionEvaluator() = default;

Node* ExpressionEvaluator::walk_unresolved_symbol(Node*) const { throw_unresolved_symbol(); }

Node* ExpressionEvaluator::walk_fluent_reference(Node* expression) const {
    // The bounds test runs before the state is read, so a bad argument surfaces as
    // OutOfBoundsValue and never reaches the index map lookup.
    return state_.value(indices_, ground_reference(*this, factory(), expression, true));
}

Node* ExpressionEvaluator::walk_constant_reference(Node* expression) const {
    return constant_value(*this, factory(), expression, true);
}

Node* ExpressionEvaluator::walk_parameter_reference(Node*) const { throw_parameter_reference(); }

// ---- ExpressionEvaluatorFromMap ----

ExpressionEvaluatorFromMap::ExpressionEvaluatorFromMap(Environment& env,
                                                       const std::unordered_map<Node*, Node*>& values)
    : ExpressionSimplifier(env), values_(values) {}

ExpressionEvaluatorFromMap::~ExpressionEvaluatorFromMap() = default;

Node* ExpressionEvaluatorFromMap::walk_unresolved_symbol(Node*) const { throw_unresolved_symbol(); }

Node* ExpressionEvaluatorFromMap::walk_fluent_reference(Node* expression) const {
    // With the bounds test off, an argument outside its parameter's type is noticed only if the
    // map has no entry for the resulting reference, and then as InternalError.
    Node* reference = ground_reference(*this, factory(), expression, false);
    auto it = values_.find(reference);
    if (it == values_.end()) {
        InternalError error("Found an unexpected fluent: ");
        error.stream() << print_expression{reference};
        throw error;
    }
    return it->second;
}

Node* ExpressionEvaluatorFromMap::walk_constant_reference(Node* expression) const {
    // No bounds test here either: arguments the table has no value for end in
    // InvalidParameterError.
    return constant_value(*this, factory(), expression, false);
}

Node* ExpressionEvaluatorFromMap::walk_parameter_reference(Node*) const { throw_parameter_reference(); }

}  // namespace velko
