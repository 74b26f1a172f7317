// Objects (instances) of user types. Made and de-duplicated by the model
// factory (same name and same type object give the same instance); owned by
// the problems that hold them; refer to their type and factory weakly.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace velko::model {

class ModelFactory;
class UserTypeImpl;

class InstanceImpl {
public:
    InstanceImpl(ModelFactory& factory, const std::string& name, std::shared_ptr<UserTypeImpl> type);
    virtual ~InstanceImpl();
    InstanceImpl(const InstanceImpl&) = delete;
    InstanceImpl& operator=(const InstanceImpl&) = delete;

    const std::string& name() const { return name_; }
    // Raises InternalError when the type has been released.
    std::shared_ptr<UserTypeImpl> type() const;

    // Model factory only.
    void set_shared() { registered_ = true; }

    // Equal names, and both types gone or both the same live object.
    bool operator==(const InstanceImpl& other) const;

private:
    friend class ModelFactory;

    std::weak_ptr<ModelFactory> factory_;
    std::string name_;
    std::weak_ptr<UserTypeImpl> type_;
    bool registered_ = false;
};

struct InstanceHash {
    std::size_t operator()(const InstanceImpl* i) const { return std::hash<std::string>()(i->name()); }
};

struct InstanceEquality {
    bool operator()(const InstanceImpl* a, const InstanceImpl* b) const { return *a == *b; }
};

}  // namespace velko::model
