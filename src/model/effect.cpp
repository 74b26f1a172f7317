#include "model/effect.h"

#include <unordered_set>
#include <utility>

#include "core/error.h"
#include "model/action.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/printer.h"
#include "model/expressions/simplifier.h"
#include "model/fluent.h"

namespace velko {

Effect::Effect(Node* timing_, std::shared_ptr<model::ActionImpl> action_, std::shared_ptr<model::FluentImpl> fluent_,
               Node* value_, const std::vector<Node*>& args_, std::string label_)
    : timing(timing_),
      fluent(std::move(fluent_)),
      value(value_),
      action(std::move(action_)),
      args(args_),
      label(std::move(label_)) {}

std::shared_ptr<Effect> get_effect(model::ExpressionFactory& factory, Node* expression,
                                   std::shared_ptr<model::ActionImpl> action) {
    Node* timing = nullptr;
    Node* assignment = nullptr;
    if (factory.is_temporal_expression(expression)) {
        Node* interval = expression->child(0);
        Node* inner = expression->child(1);
        // Conditions over any interval and duration constraints are no
        // effects; they are told apart before the interval is looked at.
        if (!factory.is_assign(inner) || factory.is_duration_anchor(inner->child(0))) return nullptr;
        if (!factory.is_point_interval(interval)) {
            throw InternalError("Found an effect over a non-punctual interval");
        }
        timing = interval->child(0);
        assignment = inner;
    } else {
        if (!factory.is_assign(expression) || factory.is_duration_anchor(expression->child(0))) return nullptr;
        timing = factory.make_start_anchor();
        assignment = expression;
    }

    Node* target = assignment->child(0);
    if (!factory.is_fluent_reference(target)) {
        InternalError e("Found an unknown effect kind: ");
        e.stream() << print_expression{expression};
        throw e;
    }
    std::shared_ptr<model::FluentImpl> fluent = factory.get_fluent_from_reference(target);
    const auto children = target->children();
    const std::vector<Node*> args(children.begin(), children.end());
    Node* value = model::value_of_type(factory, assignment->child(1), *fluent->type());
    return std::make_shared<Effect>(timing, std::move(action), std::move(fluent), value, args, std::string());
}

Node* change_as_assignment(model::ExpressionFactory& factory, Node* expression) {
    const bool timed = factory.is_temporal_expression(expression);
    Node* change = timed ? expression->child(1) : expression;
    if (!factory.is_increase(change) && !factory.is_decrease(change)) return expression;
    Node* target = change->child(0);
    Node* value = factory.is_increase(change) ? factory.make_plus(target, change->child(1))
                                              : factory.make_minus(target, change->child(1));
    Node* assignment = factory.make_assign(target, value);
    return timed ? factory.make_temporal_expression(expression->child(0), assignment) : assignment;
}

bool is_effect(model::ExpressionFactory& factory, Node* expression) {
    // The common cases, a bare assignment or a condition leaf, need no search.
    if (factory.is_assign(expression)) return !factory.is_duration_anchor(expression->child(0));
    if (expression->num_children == 0) return false;

    std::vector<Node*> stack{expression};
    // Expressions are shared graphs: without this a node reached along many
    // paths would be searched once per path, exponentially often. A node met
    // again was searched completely before (the stack is last in, first
    // out), so skipping it changes nothing.
    std::unordered_set<Node*> visited;
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (!visited.insert(n).second) continue;
        if (factory.is_assign(n)) return !factory.is_duration_anchor(n->child(0));
        for (Node* c : n->children()) stack.push_back(c);
    }
    return false;
}

}  // namespace velko
