#include "tp/state_primitives.h"

#include "core/error.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/expressions/printer.h"
#include "search/expression_evaluator.h"
#include "tp/search_state.h"

namespace velko::tp {

namespace {

struct Assignment {
    std::shared_ptr<model::FluentImpl> fluent;
    Node* target;
    Node* value;
};

// Reads one assignment against the state before anything is written.
Assignment evaluate_assignment(model::ExpressionFactory& f, ExpressionEvaluator& evaluator, Node* assignment) {
    std::shared_ptr<Effect> effect = get_effect(f, assignment, nullptr);
    if (!effect) {
        throw_internal_with("Found an unknown effect kind: ", assignment);
    }
    Node* value = evaluator(effect->value);
    std::vector<Node*> args;
    args.reserve(effect->args.size());
    for (Node* a : effect->args) {
        args.push_back(evaluator(a));
    }
    Node* target = f.make_fluent_reference(effect->fluent, args);
    return {effect->fluent, target, value};
}

}  // namespace

void throw_internal_with(const char* text, Node* expression) {
    InternalError e(text);
    e.stream() << print_expression{expression};
    throw e;
}

bool check_bounds(Environment& env, const std::shared_ptr<model::FluentImpl>& fluent, Node* value) {
    return check_domain(env.get_expression_factory(), value, fluent->type());
}

bool apply(Environment& env, SearchState& state, Node* effect, const FluentIndexMap& index) {
    model::ExpressionFactory& f = env.get_expression_factory();
    ExpressionEvaluator evaluator(env, index, state);
    if (!f.is_and(effect)) {
        Assignment a = evaluate_assignment(f, evaluator, effect);
        if (!check_bounds(env, a.fluent, a.value)) {
            return false;
        }
        state.override_value(index, a.target, a.value);
        return true;
    }
    // Targets of one conjunction are few: a vector with a linear search
    // beats a hash map, and its order is the children's.
    std::vector<Assignment> pending;
    pending.reserve(effect->num_children);
    for (Node* child : effect->children()) {
        Assignment a = evaluate_assignment(f, evaluator, child);
        if (!check_bounds(env, a.fluent, a.value)) {
            return false;
        }
        bool replaced = false;
        for (Assignment& p : pending) {
            if (p.target == a.target) {
                p.value = a.value;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            pending.push_back(std::move(a));
        }
    }
    for (const Assignment& a : pending) {
        state.override_value(index, a.target, a.value);
    }
    return true;
}

bool check(Environment& env, const SearchState& state, Node* condition, const FluentIndexMap& index) {
    model::ExpressionFactory& f = env.get_expression_factory();
    ExpressionEvaluator evaluator(env, index, state);
    Node* result = evaluator(condition);
    if (!f.is_boolean_constant(result)) {
        throw_internal_with("A boolean constant was expected: ", result);
    }
    return f.get_boolean_constant(result);
}

}  // namespace velko::tp
