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
                keep_payload(n->payload);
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

    void keep_payload(const Payload* payload) {
        if (const auto* p = dynamic_cast<const model::FluentPayload*>(payload)) {
            keep_object([&] { return p->fluent(); });
        } else if (const auto* p = dynamic_cast<const model::ConstantPayload*>(payload)) {
            keep_object([&] { return p->constant(); });
        } else if (const auto* p = dynamic_cast<const model::ParameterPayload*>(payload)) {
            keep_object([&] { return p->parameter(); });
        } else if (const auto* p = dynamic_cast<const model::InstancePayload*>(payload)) {
            keep_object([&] { return p->instance(); });
        } else if (const auto* p = dynamic_cast<const model::ActionStatusIsPayload*>(payload)) {
            if (p->has_instance()) keep_object([&] { return p->instance(); });
            keep([&] { return p->action(); });
        }
    }

    StepReferences kept_;
    std::unordered_set<Node*> walked_;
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
