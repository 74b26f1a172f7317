/*
 * Stores a function as a table from argument tuples to value nodes and answers lookups, falling
 * back to shorter prefixes of the arguments. The default value is the entry under the empty tuple,
 * which makes it the last prefix tried. Tuples are hashed by node pointer, not by node content.
 */
#include "model/function_value.h"

#include <cstdint>

#include "core/hash.h"
#include "model/expressions/expression_payload.h"
#include "model/expressions/node.h"
#include "model/parameter.h"

std::size_t std::hash<std::vector<velko::Node*>>::operator()(const std::vector<velko::Node*>& tuple) const noexcept {
    std::uint64_t h = 0;
    for (velko::Node* n : tuple) velko::hash_combine(h, std::hash<velko::Node*>()(n));
    return static_cast<std::size_t>(h);
}

namespace velko::model {

namespace {

// Only ground arguments may fall back to a shorter prefix: a tuple that
// still holds a parameter or a state variable has no value yet.
bool is_ground_argument(const Node* n) {
    switch (expression_kind(n)) {
        case ExpressionOperatorKind::TRUE:
        case ExpressionOperatorKind::FALSE:
        case ExpressionOperatorKind::RATIONAL_CONSTANT:
        case ExpressionOperatorKind::INTEGER_CONSTANT:
        case ExpressionOperatorKind::INSTANCE_REFERENCE:
            return true;
        default:
            return false;
    }
}

}  // namespace

FunctionValueImpl::FunctionValueImpl() { assignments_.max_load_factor(1.0); }

FunctionValueImpl::FunctionValueImpl(Node* default_value) : FunctionValueImpl() {
    assignments_[{}] = default_value;
}

void FunctionValueImpl::default_value(Node* value) { assignments_[{}] = value; }

Node* FunctionValueImpl::default_value() const {
    auto it = assignments_.find({});
    return it == assignments_.end() ? nullptr : it->second;
}

void FunctionValueImpl::add_assignment(const std::vector<Node*>& args, Node* value) { assignments_[args] = value; }

void FunctionValueImpl::typed_by(const std::string& constant, const std::weak_ptr<TypeBase>& type,
                                 const std::vector<std::shared_ptr<ParameterImpl>>& parameters) {
    // When neither weak pointer orders before the other they share one owner, a test that still
    // works after the type has been released.
    for (const ValueType& known : value_types_) {
        if (known.constant == constant && !known.type.owner_before(type) && !type.owner_before(known.type) &&
            known.parameters == parameters) {
            return;
        }
    }
    value_types_.push_back({constant, type, parameters});
}

bool FunctionValueImpl::has_assignments(const std::vector<Node*>& args) const {
    return assignments_.find(args) != assignments_.end();
}

Node* FunctionValueImpl::assignment(const std::vector<Node*>& args) const {
    // The exact tuple is tried before the ground test, so an entry stored under a non-ground tuple
    // is still found.
    if (auto it = assignments_.find(args); it != assignments_.end()) return it->second;
    for (const Node* a : args) {
        if (!is_ground_argument(a)) return nullptr;
    }
    if (args.empty()) return nullptr;
    // For (a, b, c) without its own entry, (a, b), (a) and () are tried in turn and the first hit
    // wins; null means that not even a default is set.
    std::vector<Node*> prefix(args.begin(), args.end() - 1);
    while (true) {
        if (auto it = assignments_.find(prefix); it != assignments_.end()) return it->second;
        if (prefix.empty()) return nullptr;
        prefix.pop_back();
    }
}

}  // namespace velko::model
