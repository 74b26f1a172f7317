// Parameters of actions, fluents and constants.
//
// A parameter is made by whoever declares it (reader, compiler, C interface)
// and owned by the action, fluent or constant it is given to. It refers to
// its type and to its owner weakly: the owner is set by the model factory
// once the owning object is registered, and stays empty for objects that
// were discarded as duplicates.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace velko::model {

class TypeBase;

// Common base of everything that declares parameters; it lets a parameter
// point back at its action, fluent or constant without knowing which.
class ParametricObject {};

class ParameterImpl {
public:
    ParameterImpl(const std::string& name, std::shared_ptr<TypeBase> type);

    const std::string& name() const { return name_; }
    // Raises InternalError when the type has been released.
    std::shared_ptr<TypeBase> type() const;

    std::weak_ptr<ParametricObject> owner() const { return owner_; }
    // Model factory only.
    void set_owner(std::weak_ptr<ParametricObject> owner) { owner_ = std::move(owner); }

private:
    std::string name_;
    std::weak_ptr<TypeBase> type_;
    std::weak_ptr<ParametricObject> owner_;
};

// Raises InternalError "Trying to lock an expired weak_ptr!".
[[noreturn]] void throw_expired_weak_ptr();

// Locks a weak reference, raising the system's error for a dead object.
// Model objects hold their types weakly, so every type() goes through this.
template <typename T>
std::shared_ptr<T> lock_or_throw(const std::weak_ptr<T>& w) {
    std::shared_ptr<T> s = w.lock();
    if (!s) throw_expired_weak_ptr();
    return s;
}

// De-duplication compares parameters by object identity: two distinct
// parameters with the same name and type are different.
inline bool same_parameter_objects(const std::vector<std::shared_ptr<ParameterImpl>>& a,
                                   const std::vector<std::shared_ptr<ParameterImpl>>& b) {
    return a == b;
}

// Weak type references compare equal when both are gone (or were never set)
// or both lock to the same object.
template <typename T>
bool same_weak_object(const std::weak_ptr<T>& a, const std::weak_ptr<T>& b) {
    return a.lock() == b.lock();
}

}  // namespace velko::model
