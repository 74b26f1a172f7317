/*
 * Builds named objects that hold their type and factory weakly, and takes a registered one out of
 * the factory's table when it dies.
 */
#include "model/instance.h"

#include <exception>

#include "model/gone_type.h"
#include "model/model_factory.h"
#include "model/names.h"
#include "model/parameter.h"
#include "model/user_type.h"

namespace velko::model {

InstanceImpl::InstanceImpl(ModelFactory& factory, const std::string& name, std::shared_ptr<UserTypeImpl> type)
    : factory_(factory.get_shared_ptr()), name_(checked_name(name, "object")), type_(type) {}

InstanceImpl::~InstanceImpl() {
    // A candidate dropped in favour of an equal live object was never entered, so it has nothing
    // to remove.
    if (!registered_) return;
    if (auto factory = factory_.lock()) {
        try {
            factory->remove_instance(this);
        } catch (...) {
            std::terminate();
        }
    }
}

std::shared_ptr<UserTypeImpl> InstanceImpl::type() const { return lock_type(type_, "object", {}, name_); }

bool InstanceImpl::operator==(const InstanceImpl& other) const {
    return name_ == other.name_ && same_weak_object(type_, other.type_);
}

}  // namespace velko::model
