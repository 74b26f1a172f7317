#include "model/parameter.h"

#include "core/error.h"
#include "model/names.h"

namespace velko::model {

void throw_expired_weak_ptr() { throw InternalError("Trying to lock an expired weak_ptr!"); }

ParameterImpl::ParameterImpl(const std::string& name, std::shared_ptr<TypeBase> type)
    : name_(checked_name(name, "parameter")), type_(type) {}

std::shared_ptr<TypeBase> ParameterImpl::type() const { return lock_or_throw(type_); }

}  // namespace velko::model
