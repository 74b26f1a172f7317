/*
 * Makes parameters with a checked name and a weak hold on their type, and raises the InternalError
 * that reports a type already released.
 */
#include "model/parameter.h"

#include "core/error.h"
#include "model/gone_type.h"
#include "model/names.h"

namespace velko::model {

void throw_expired_weak_ptr() { throw InternalError("Trying to lock an expired weak_ptr!"); }

ParameterImpl::ParameterImpl(const std::string& name, std::shared_ptr<TypeBase> type)
    : name_(checked_name(name, "parameter")), type_(type) {}

// The path entries are joined to the name with dots: {"a", "b"} and "x" give 'a.b.x'.
// ParameterImpl::type passes an empty path.
void throw_type_gone(const char* kind, const std::vector<std::string>& path, const std::string& name) {
    InternalError e("The type of the ");
    e.stream() << kind << " '";
    for (const std::string& type : path) e.stream() << type << ".";
    e.stream() << name << "' no longer exists: everything that held it was released";
    throw e;
}

std::shared_ptr<TypeBase> ParameterImpl::type() const { return lock_type(type_, "parameter", {}, name_); }

}  // namespace velko::model
