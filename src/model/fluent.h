// Fluents: the state variables of a problem, possibly parameterised.
//
// Made and de-duplicated only by the model factory; a fluent owns its
// parameters, refers to its type and to the factory weakly, and leaves the
// factory's table when it dies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/parameter.h"

namespace velko::model {

class ModelFactory;
class TypeBase;

class FluentImpl : public ParametricObject {
public:
    FluentImpl(ModelFactory& factory, const std::string& name, std::shared_ptr<TypeBase> type,
               std::vector<std::string> path);
    virtual ~FluentImpl();
    FluentImpl(const FluentImpl&) = delete;
    FluentImpl& operator=(const FluentImpl&) = delete;

    const std::string& name() const { return name_; }
    // Names of the enclosing user types, outermost first.
    const std::vector<std::string>& path() const { return path_; }
    const std::vector<std::shared_ptr<ParameterImpl>>& parameters() const { return parameters_; }
    // Raises InternalError when the type has been released.
    std::shared_ptr<TypeBase> type() const;

    std::uint64_t arity() const { return parameters_.size(); }
    bool has_parameters() const { return !parameters_.empty(); }

    // Raises RedefinitionError for a name already present; does not set the
    // parameter's owner (the factory does, once the fluent is kept).
    void add_parameter(std::shared_ptr<ParameterImpl> p);

    // Model factory only.
    void set_shared() { registered_ = true; }

    bool operator==(const FluentImpl& other) const;

private:
    friend class ModelFactory;

    std::weak_ptr<ModelFactory> factory_;
    std::string name_;
    std::weak_ptr<TypeBase> type_;
    std::vector<std::string> path_;
    bool registered_ = false;
    std::vector<std::shared_ptr<ParameterImpl>> parameters_;
};

struct FluentHash {
    std::size_t operator()(const FluentImpl* f) const;
};

struct FluentEquality {
    bool operator()(const FluentImpl* a, const FluentImpl* b) const { return *a == *b; }
};

// Shared by fluents and constants: the name, then the path and the
// parameter names folded in order. Types and values stay out of it.
std::size_t parametric_object_hash(const std::string& name, const std::vector<std::string>& path,
                                   const std::vector<std::shared_ptr<ParameterImpl>>& parameters);

}  // namespace velko::model

template <>
struct std::hash<velko::model::FluentImpl> {
    std::size_t operator()(const velko::model::FluentImpl& f) const;
};
