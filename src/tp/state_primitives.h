// The three operations through which the temporal planners read and change
// the fluent values of a state: test a condition, perform an effect, and
// test a value against the declared range of its fluent. They keep nothing
// between calls; each builds a fresh evaluator on the state it is given.
#pragma once

#include <memory>

#include "model/expressions/node.h"
#include "search/search_state.h"

namespace velko {
class Environment;
namespace model {
class FluentImpl;
}
}  // namespace velko

namespace velko::tp {

class SearchState;

// Whether `value` may be stored into `fluent`: always for non-numeric
// fluents; inside the inclusive bounds of an integer or rational type.
// A numeric fluent given a non-constant value raises the factory's
// InvalidParameterError.
bool check_bounds(Environment& env, const std::shared_ptr<model::FluentImpl>& fluent, Node* value);

// Performs one assignment or a conjunction of assignments on the state.
// A conjunction is simultaneous: every value and target is computed before
// the first write. False when a value breaks its fluent's bounds; the state
// is then unchanged.
bool apply(Environment& env, SearchState& state, Node* effect, const FluentIndexMap& index);

// The truth value of the condition in the state; InternalError "A boolean
// constant was expected: " and the evaluated expression when it does not
// fold to true or false.
bool check(Environment& env, const SearchState& state, Node* condition, const FluentIndexMap& index);

// InternalError whose message is `text` followed by the printed
// expression.
[[noreturn]] void throw_internal_with(const char* text, Node* expression);

}  // namespace velko::tp
