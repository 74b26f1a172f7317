// The ANML text of problems and model objects. Clients read this text, and
// may hand a printed problem back to the ANML reader, so its layout
// (keywords, separators, blank lines, section and member order) is fixed.
//
// Every operator streams straight into `os` and returns it; it owns nothing
// and keeps nothing. Expressions are written by the expression printer in
// its form the ANML reader reads back (print_anml_expression), and
// types by their reference names (the operator on std::shared_ptr<TypeBase>
// lives in types.h). An error raised by a model object (a type that is gone)
// passes through; what was written before it stays in the stream.
//
// The operator writing a user type's declaration is declared with the class
// in user_type.h, so that it is the same wherever the class is known.
#pragma once

#include <memory>
#include <ostream>

#include "model/metric.h"
#include "model/types.h"
#include "model/user_type.h"

namespace velko::model {

class ActionImpl;
class ConstantImpl;
class ExpressionScope;
class FluentImpl;
class ProblemInstanceImpl;
class TypeScope;
class UserTypeImpl;

// Declarations, instances, constant values, then the problem's expressions.
std::ostream& operator<<(std::ostream& os, const std::shared_ptr<ProblemInstanceImpl>& problem);
// Constants, fluents, user types and actions, blank-line separated.
std::ostream& operator<<(std::ostream& os, const std::shared_ptr<TypeScope>& scope);
// "action a(T p) { ... };" with no newline after it; a process is written
// "process a(T p) { ... };".
std::ostream& operator<<(std::ostream& os, const std::shared_ptr<ActionImpl>& action);
// One "expression;" line per expression, in node-id order.
std::ostream& operator<<(std::ostream& os, const std::shared_ptr<ExpressionScope>& scope);
// The signatures only: the name and, when there are any, the parameters.
std::ostream& operator<<(std::ostream& os, const std::shared_ptr<FluentImpl>& fluent);
std::ostream& operator<<(std::ostream& os, const std::shared_ptr<ConstantImpl>& constant);
// The kind's enumerator name; nothing for a value outside the enumeration.
std::ostream& operator<<(std::ostream& os, MetricKind kind);

}  // namespace velko::model
