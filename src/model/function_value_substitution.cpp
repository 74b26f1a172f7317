// Kept apart from function_value.cpp: it is the only part of the value
// tables that needs the rewriting walkers.
#include "model/environment.h"
#include "model/expressions/substitution.h"
#include "model/function_value.h"

namespace velko::model {

std::shared_ptr<FunctionValueImpl> substitute_function_value(Environment& env,
                                                             std::shared_ptr<FunctionValueImpl> value,
                                                             const std::unordered_map<Node*, Node*>& substitution) {
    if (!value) return nullptr;
    ExpressionSubstituter substituter(env, substitution, {}, false);
    auto result = std::make_shared<FunctionValueImpl>();
    for (const auto& [tuple, v] : value->assignments()) {
        std::vector<Node*> new_tuple;
        new_tuple.reserve(tuple.size());
        for (Node* a : tuple) new_tuple.push_back(substituter(a));
        result->add_assignment(new_tuple, substituter(v));
    }
    return result;
}

}  // namespace velko::model
