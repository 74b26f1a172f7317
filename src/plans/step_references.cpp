/*
 * Gathers strong pointers to the model objects and types that plan steps refer to. collect hands
 * expressions to keep_named, which walks their nodes; keep_payload finds the object a node names,
 * and hold adds it to the list. Separate marks for nodes, payloads and held objects stop repeated
 * work, and they carry over from one collect call to the next together with the list.
 */
#include "plans/step_references.h"

#include <algorithm>

#include "core/error.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/expressions/expression_payload.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/parameter.h"
#include "model/types.h"

namespace velko {

StepReferenceCollector::StepReferenceCollector() : kept_(std::make_shared<StepReferences>()) {}

// The object `get` gives, when it still exists (the accessors raise for a
// released one).
template <typename Get>
void StepReferenceCollector::keep(const Get& get) {
    try {
        if (auto object = get()) hold(std::move(object));
    } catch (const InternalError&) {
    }
}

// The object is held before its type is asked for, and the inner keep catches its own error, so an
// object whose type is gone is still kept.
template <typename Get>
void StepReferenceCollector::keep_object(const Get& get) {
    try {
        auto object = get();
        if (!object) return;
        hold(object);
        keep([&] { return object->type(); });
    } catch (const InternalError&) {
    }
}

// An address can stand for an object because kept_ holds that object strongly, so the address
// cannot be reused while the collector exists.
void StepReferenceCollector::hold(std::shared_ptr<const void> object) {
    if (held_.insert(object.get()).second) kept_->push_back(std::move(object));
}

bool StepReferenceCollector::first_visit(const Node* n) {
    const auto id = static_cast<std::size_t>(n->id);
    // Growing to at least double keeps resizing rare when ids arrive in ascending order: with 6
    // marks, id 6 grows the vector to 12. New marks start as false.
    if (id >= walked_.size()) walked_.resize(std::max(id + 1, 2 * walked_.size()));
    if (walked_[id]) return false;
    walked_[id] = true;
    return true;
}

// Children are looked at only when their parent is new, and entered only
// when they are new themselves; the order is of no matter here.
void StepReferenceCollector::keep_named(Node* root) {
    if (!first_visit(root)) return;
    stack_.push_back(root);
    // Nodes are marked when pushed, not when popped, so a subexpression shared by several parents
    // enters the stack once. The explicit stack also keeps deep expressions from using up the call
    // stack.
    while (!stack_.empty()) {
        Node* n = stack_.back();
        stack_.pop_back();
        keep_payload(n);
        for (Node* c : n->children()) {
            if (first_visit(c)) stack_.push_back(c);
        }
    }
}

// Read by kind, not by dynamic_cast: a post-condition can hold a whole
// state. A payload names one object and is shared by every reference to it,
// so each is kept once.
void StepReferenceCollector::keep_payload(Node* n) {
    using K = model::ExpressionOperatorKind;
    const K kind = model::expression_kind(n);
    if (kind != K::FLUENT_REFERENCE && kind != K::CONSTANT_REFERENCE && kind != K::PARAMETER_REFERENCE &&
        kind != K::INSTANCE_REFERENCE && kind != K::ACTION_STATUS_IS) {
        return;
    }
    if (!payloads_.insert(n->payload).second) return;
    switch (kind) {
        case K::FLUENT_REFERENCE:
            keep_object([&] { return static_cast<const model::FluentPayload*>(n->payload)->fluent(); });
            break;
        case K::CONSTANT_REFERENCE:
            keep_object([&] { return static_cast<const model::ConstantPayload*>(n->payload)->constant(); });
            break;
        case K::PARAMETER_REFERENCE:
            keep_object([&] { return static_cast<const model::ParameterPayload*>(n->payload)->parameter(); });
            break;
        case K::INSTANCE_REFERENCE:
            keep_object([&] { return static_cast<const model::InstancePayload*>(n->payload)->instance(); });
            break;
        // Only ACTION_STATUS_IS gets here, because the test above returns for kinds without a
        // case. A kind added to that test needs its own case, or its payload would be cast to the
        // wrong type.
        default: {
            const auto* p = static_cast<const model::ActionStatusIsPayload*>(n->payload);
            if (p->has_instance()) keep_object([&] { return p->instance(); });
            keep([&] { return p->action(); });
        }
    }
}

std::shared_ptr<const StepReferences> StepReferenceCollector::collect(const model::ActionImpl* action,
                                                                      const std::vector<Node*>& arguments,
                                                                      Node* post_condition,
                                                                      const model::InstanceImpl* instance) {
    // Just the parameter types are gathered from the action itself; POTStep already holds the
    // action and the instance through its own members.
    if (action != nullptr) {
        for (const auto& p : action->parameters()) keep([&] { return p->type(); });
    }
    for (Node* a : arguments) {
        if (a != nullptr) keep_named(a);
    }
    if (post_condition != nullptr) keep_named(post_condition);
    if (instance != nullptr) keep([&] { return instance->type(); });
    // This is the shared list, not a copy, so steps made earlier also keep alive what later calls
    // add.
    return kept_;
}

std::shared_ptr<const StepReferences> step_references(StepReferenceCollector* collector,
                                                      const model::ActionImpl* action,
                                                      const std::vector<Node*>& arguments, Node* post_condition,
                                                      const model::InstanceImpl* instance) {
    if (collector != nullptr) return collector->collect(action, arguments, post_condition, instance);
    // The temporary collector ends with this statement, but the list lives on through the returned
    // pointer.
    return StepReferenceCollector().collect(action, arguments, post_condition, instance);
}

}  // namespace velko
