/*
 * Holds a name fixed at construction and a replaceable shared type; change_type redirects this
 * variable alone, so copies made earlier keep the type they had.
 */
#include "ltl/variable.h"

#include <ostream>
#include <utility>

#include "model/types.h"

namespace velko::ltl {

Variable::Variable(const std::string& name, std::shared_ptr<model::TypeBase> type)
    : name_(name), type_(std::move(type)) {}

Variable::Variable(const Variable& other) = default;

Variable::~Variable() = default;

void Variable::change_type(std::shared_ptr<model::TypeBase> type) { type_ = std::move(type); }

std::ostream& operator<<(std::ostream& os, const Variable& v) { return os << v.name(); }

}  // namespace velko::ltl
