// The refusal of a model object whose type is gone. Objects hold their types
// weakly; their type() accessors lock through lock_type, which names the
// object the way a reference to a gone object names it.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace velko::model {

// InternalError "The type of the <kind> '<name>' no longer exists:
// everything that held it was released", with the object's name after the
// user types it is declared in.
[[noreturn]] void throw_type_gone(const char* kind, const std::vector<std::string>& path, const std::string& name);

template <typename T>
std::shared_ptr<T> lock_type(const std::weak_ptr<T>& type, const char* kind, const std::vector<std::string>& path,
                             const std::string& name) {
    std::shared_ptr<T> locked = type.lock();
    if (!locked) throw_type_gone(kind, path, name);
    return locked;
}

}  // namespace velko::model
