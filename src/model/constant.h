// Constants: static functions of a problem, possibly parameterised, whose
// values are given by value tables (FunctionValueImpl) keyed by scope: the
// empty key holds the constant's own value, an instance's name the value of
// a constant declared inside a user type for that instance.
//
// Made and de-duplicated only by the model factory, like fluents; the value
// tables may still be replaced afterwards (without re-registration).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/function_value.h"
#include "model/parameter.h"

namespace velko {
class Environment;
struct Node;
}  // namespace velko

namespace velko::model {

class InstanceImpl;
class ModelFactory;
class TypeBase;

class ConstantImpl : public ParametricObject {
public:
    using ValueMap = std::map<std::string, std::shared_ptr<FunctionValueImpl>>;

    ConstantImpl(ModelFactory& factory, const std::string& name, std::shared_ptr<TypeBase> type,
                 std::vector<std::string> path);
    virtual ~ConstantImpl();
    ConstantImpl(const ConstantImpl&) = delete;
    ConstantImpl& operator=(const ConstantImpl&) = delete;

    const std::string& name() const { return name_; }
    const std::vector<std::string>& path() const { return path_; }
    const std::vector<std::shared_ptr<ParameterImpl>>& parameters() const { return parameters_; }
    // Raises InternalError when the type has been released.
    std::shared_ptr<TypeBase> type() const;

    std::uint64_t arity() const { return parameters_.size(); }
    bool has_parameters() const { return !parameters_.empty(); }

    // Raises RedefinitionError for a name already present.
    void add_parameter(std::shared_ptr<ParameterImpl> p);

    // Each returns an empty pointer when no table is stored under the key.
    std::shared_ptr<FunctionValueImpl> value() const;
    std::shared_ptr<FunctionValueImpl> value(const std::string& key) const;
    std::shared_ptr<FunctionValueImpl> value(const std::shared_ptr<InstanceImpl>& object) const;

    // Each records the constant's environment as the table's holder.
    void set_value(std::shared_ptr<FunctionValueImpl> v);
    void set_value(const std::string& key, std::shared_ptr<FunctionValueImpl> v);
    void set_value(const std::shared_ptr<InstanceImpl>& object, std::shared_ptr<FunctionValueImpl> v);

    const ValueMap& all_values() const { return values_; }

    // Model factory only.
    void set_shared() { registered_ = true; }

    bool operator==(const ConstantImpl& other) const;

private:
    friend class ModelFactory;

    std::weak_ptr<ModelFactory> factory_;
    std::string name_;
    std::weak_ptr<TypeBase> type_;
    std::vector<std::string> path_;
    bool registered_ = false;
    std::vector<std::shared_ptr<ParameterImpl>> parameters_;
    ValueMap values_;
};

// Whether a value of type `given` may be stored where `expected` is the
// type: the very same type, an integer where integers or rationals are
// expected, a rational where rationals are. Bounds are not looked at.
bool same_kind_of_value(const TypeBase& expected, const std::shared_ptr<TypeBase>& given);

// Whether `value` may be a value of a constant of type `type`: of the same
// kind, and a number whose range meets the type's bounds (one that only
// partly fits is taken with the type checker's assignment warning).
bool fits_constant(Environment& env, const std::shared_ptr<TypeBase>& type, Node* value);

// Whether `arguments` may key an entry of a constant with `parameters`, as
// the ANML reader takes `c(a1, ..., ak) := v`: no more arguments than
// parameters (fewer key every completion of the tuple), each of the kind
// of its parameter as same_kind_of_value says, so a parameter of a user
// type takes an object of exactly that type, not of a type deriving from
// it. What an argument is (an object, a number, a parameter) is not
// looked at.
bool fits_constant_arguments(Environment& env, const std::vector<std::shared_ptr<ParameterImpl>>& parameters,
                             const std::vector<Node*>& arguments);

struct ConstantHash {
    std::size_t operator()(const ConstantImpl* c) const;
};

struct ConstantEquality {
    bool operator()(const ConstantImpl* a, const ConstantImpl* b) const { return *a == *b; }
};

}  // namespace velko::model

template <>
struct std::hash<velko::model::ConstantImpl> {
    std::size_t operator()(const velko::model::ConstantImpl& c) const;
};
