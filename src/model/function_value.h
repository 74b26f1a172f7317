// Value tables of constants: argument tuples (interned nodes) to value
// nodes, with the entry under the empty tuple as the default. Tables are
// made by their users and owned by the constants that hold them; a table
// stays shared with whoever else holds it (a C handle), so it remembers the
// environment it belongs to.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace velko {
class Environment;
struct Node;
}  // namespace velko

// The argument-tuple hash: node ids folded with the system's combining step.
template <>
struct std::hash<std::vector<velko::Node*>> {
    std::size_t operator()(const std::vector<velko::Node*>& tuple) const noexcept;
};

namespace velko::model {

class ModelFactory;
class ParameterImpl;
class TypeBase;

class FunctionValueImpl {
public:
    using Table = std::unordered_map<std::vector<Node*>, Node*>;

    FunctionValueImpl();
    explicit FunctionValueImpl(Node* default_value);

    void default_value(Node* value);
    // Null when there is no default.
    Node* default_value() const;

    // An empty tuple sets the default; a tuple already present is replaced.
    void add_assignment(const std::vector<Node*>& args, Node* value);

    bool has_assignments() const { return !assignments_.empty(); }
    bool has_assignments(const std::vector<Node*>& args) const;

    const Table& assignments() const { return assignments_; }

    // Exact entry first; then, only when every argument is a constant or an
    // instance reference, the longest proper prefix that has an entry (the
    // empty prefix being the default). Null when nothing applies.
    Node* assignment(const std::vector<Node*>& args) const;

    // The model factory of the environment the table belongs to: the one
    // of the constant that holds it (ConstantImpl::set_value records it), or
    // of the first node a client gave it. Empty while it has none or once
    // that environment is gone. Its nodes must be of that environment: they
    // are read whenever the table is.
    std::shared_ptr<ModelFactory> holder() const { return holder_.lock(); }
    void held_by(const std::shared_ptr<ModelFactory>& factory) { holder_ = factory; }
    // Whether a holder was ever recorded, also one that is gone since.
    bool held() const {
        const std::weak_ptr<ModelFactory> none;
        return holder_.owner_before(none) || none.owner_before(holder_);
    }

    // The constants that have held the table, by name, type and parameters
    // (ConstantImpl::set_value records them): an entry given to the table
    // afterwards must fit each of them, its value the type if that still
    // lives, its arguments the parameters.
    struct ValueType {
        std::string constant;
        std::weak_ptr<TypeBase> type;
        std::vector<std::shared_ptr<ParameterImpl>> parameters;
    };
    const std::vector<ValueType>& value_types() const { return value_types_; }
    void typed_by(const std::string& constant, const std::weak_ptr<TypeBase>& type,
                  const std::vector<std::shared_ptr<ParameterImpl>>& parameters);

private:
    Table assignments_;
    std::weak_ptr<ModelFactory> holder_;
    std::vector<ValueType> value_types_;
};

// A new table with every key and value rewritten through `substitution`;
// an empty `value` gives an empty pointer.
std::shared_ptr<FunctionValueImpl> substitute_function_value(
    Environment& env, std::shared_ptr<FunctionValueImpl> value,
    const std::unordered_map<Node*, Node*>& substitution);

}  // namespace velko::model
