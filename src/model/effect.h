// Records of assignment effects. An action's effects and a problem's timed
// effects are plain expressions (an assignment to a fluent reference, bare
// or at a single time point); get_effect reads one such expression into an
// Effect so that the grounder, the planners and the validator all take it
// apart the same way.
//
// An Effect owns its shared pointers, its argument vector and its label; the
// nodes it points to belong to the environment's node store and live as
// long as the environment.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace velko {

struct Node;

namespace model {
class ActionImpl;
class ExpressionFactory;
class FluentImpl;
}  // namespace model

struct Effect {
    Effect(Node* timing, std::shared_ptr<model::ActionImpl> action, std::shared_ptr<model::FluentImpl> fluent,
           Node* value, const std::vector<Node*>& args, std::string label);

    // When the effect happens: the single time point of a timed effect, the
    // start anchor for an untimed assignment.
    Node* timing;
    std::shared_ptr<model::FluentImpl> fluent;
    // The assigned expression as written, but for a whole number assigned
    // to a real fluent, which is the equal rational (value_of_type). A value
    // computed from it is stored through value_of_type too.
    Node* value;
    // As the caller of get_effect passed it; may be empty.
    std::shared_ptr<model::ActionImpl> action;
    // Arguments of the written fluent reference, in order:
    // make_fluent_reference(fluent, args) rebuilds it.
    std::vector<Node*> args;
    std::string label;
};

// The record of `expression`, or an empty pointer when it is no plain
// assignment (a condition, a duration constraint, an increase, ...).
// Raises InternalError for a timed assignment over an interval that is not a
// single point, and for an assignment whose target is not a fluent reference.
std::shared_ptr<Effect> get_effect(model::ExpressionFactory& factory, Node* expression,
                                   std::shared_ptr<model::ActionImpl> action);

// `expression` with an increase or decrease (bare or timed) written as the
// assignment it makes: `[end] f :+= d` is `[end] f := f + d`, read in the
// state before the effects of its time. Anything else comes back as it is.
Node* change_as_assignment(model::ExpressionFactory& factory, Node* expression);

// Whether the first assignment met in a depth-first search of `expression`
// (last child first) writes something other than the duration. Never raises.
bool is_effect(model::ExpressionFactory& factory, Node* expression);

}  // namespace velko
