#include "plans/step_references.h"

#include <algorithm>
#include <unordered_set>

#include "core/error.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/expressions/expression_payload.h"
#include "model/expressions/post_order_walk.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/parameter.h"
#include "model/types.h"

namespace velko {

namespace {

class Collector {
public:
    // The object `get` gives, when it still exists (the accessors raise for a
    // released one).
    template <typename Get>
    void keep(const Get& get) {
        try {
            if (auto object = get()) kept_.push_back(std::move(object));
        } catch (const InternalError&) {
        }
    }

    template <typename Object>
    void keep_with_type(const std::shared_ptr<Object>& object) {
        if (!object) return;
        kept_.push_back(object);
        keep([&] { return object->type(); });
    }

    void keep_named(Node* root) {
        post_order_walk(
            root, [&](Node* n) { return walked_.count(n) != 0; },
            [&](Node* n) {
                walked_.insert(n);
                keep_payload(n);
            });
    }

    StepReferences take() {
        std::sort(kept_.begin(), kept_.end());
        kept_.erase(std::unique(kept_.begin(), kept_.end()), kept_.end());
        return std::move(kept_);
    }

private:
    template <typename Get>
    void keep_object(const Get& get) {
        try {
            keep_with_type(get());
        } catch (const InternalError&) {
        }
    }

    // Read by kind, not by dynamic_cast: a post-condition can hold a whole
    // state, so this runs for every node of it. A payload names one object
    // and is shared by every reference to it, so each is kept once.
    void keep_payload(Node* n) {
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
            default: {
                const auto* p = static_cast<const model::ActionStatusIsPayload*>(n->payload);
                if (p->has_instance()) keep_object([&] { return p->instance(); });
                keep([&] { return p->action(); });
            }
        }
    }

    StepReferences kept_;
    std::unordered_set<Node*> walked_;
    std::unordered_set<const Payload*> payloads_;
};

}  // namespace

StepReferences step_references(const model::ActionImpl* action, const std::vector<Node*>& arguments,
                               Node* post_condition, const model::InstanceImpl* instance) {
    Collector collector;
    if (action != nullptr) {
        for (const auto& p : action->parameters()) collector.keep([&] { return p->type(); });
    }
    for (Node* a : arguments) {
        if (a != nullptr) collector.keep_named(a);
    }
    if (post_condition != nullptr) collector.keep_named(post_condition);
    if (instance != nullptr) collector.keep([&] { return instance->type(); });
    return collector.take();
}

}  // namespace velko
