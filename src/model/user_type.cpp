#include "model/user_type.h"

#include <exception>
#include <unordered_set>
#include <vector>

#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/model_factory.h"

namespace velko::model {

UserTypeImpl::UserTypeImpl(Environment& env, const std::string& name, bool unresolved)
    : EnvObject(env),
      TypeScope(env),
      TypeBase(unresolved ? UNRESOLVED : USER_DEFINED),
      factory_(env.get_model_factory()),
      name_(name) {
    base_types_.max_load_factor(1.0);
}

UserTypeImpl::~UserTypeImpl() {
    if (!registered_) return;
    if (auto factory = factory_.lock()) {
        try {
            factory->remove_user_type(this);
        } catch (...) {
            std::terminate();
        }
    }
}

void UserTypeImpl::add_base_type(std::shared_ptr<TypeBase> base) { base_types_.insert(std::move(base)); }

bool UserTypeImpl::is_derived_from(const std::shared_ptr<TypeBase>& type, bool transitive) const {
    for (const auto& base : base_types_) {
        if (base.get() == type.get()) return true;
    }
    if (!transitive) return false;
    // Depth-first over the base graph; a client can make it cyclic through
    // the C interface, so every type is expanded once at most.
    std::unordered_set<const TypeBase*> seen{this};
    std::vector<const UserTypeImpl*> pending;
    for (const auto& base : base_types_) {
        if ((base->is_user_defined() || base->is_unresolved()) && seen.insert(base.get()).second) {
            pending.push_back(static_cast<const UserTypeImpl*>(base.get()));
        }
    }
    while (!pending.empty()) {
        const UserTypeImpl* t = pending.back();
        pending.pop_back();
        for (const auto& base : t->base_types_) {
            if (base.get() == type.get()) return true;
            if ((base->is_user_defined() || base->is_unresolved()) && seen.insert(base.get()).second) {
                pending.push_back(static_cast<const UserTypeImpl*>(base.get()));
            }
        }
    }
    return false;
}

bool UserTypeImpl::has_forall() const {
    for (const auto& [name, action] : actions_) {
        if (action->has_forall()) return true;
    }
    for (const auto& [name, type] : user_types_) {
        if (type->has_forall()) return true;
    }
    return false;
}

bool UserTypeImpl::has_continuous_change() const {
    for (const auto& [name, action] : actions_) {
        if (action->has_continuous_change()) return true;
    }
    for (const auto& [name, type] : user_types_) {
        if (type->has_continuous_change()) return true;
    }
    return false;
}

void UserTypeImpl::resolve_action(std::shared_ptr<ActionImpl> action) {
    const std::string name = action->name();
    actions_[name] = std::move(action);
}

void UserTypeImpl::resolve_fluent(std::shared_ptr<FluentImpl> fluent) {
    const std::string name = fluent->name();
    fluents_[name] = std::move(fluent);
}

void UserTypeImpl::resolve_constant(std::shared_ptr<ConstantImpl> constant) {
    const std::string name = constant->name();
    constants_[name] = std::move(constant);
}

void UserTypeImpl::resolve_user_type(std::shared_ptr<UserTypeImpl> type) {
    const std::string name = type->name();
    user_types_[name] = std::move(type);
}

void UserTypeImpl::resolve_base_type(const std::shared_ptr<TypeBase>& old_base, std::shared_ptr<TypeBase> new_base) {
    auto it = base_types_.find(old_base);
    if (it == base_types_.end()) return;
    base_types_.erase(it);
    base_types_.insert(std::move(new_base));
}

UnresolvedType::UnresolvedType(Environment& env, const std::string& name)
    : EnvObject(env), UserTypeImpl(env, name, true), reference_name_("unresolved<" + name + ">") {}

}  // namespace velko::model
