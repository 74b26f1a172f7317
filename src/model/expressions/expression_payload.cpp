/*
 * Builds the payloads that refer to model objects and turns their weak references back into usable
 * pointers. Each object accessor goes through one shared helper, which either returns a strong
 * pointer or throws with the name stored at construction. The forall payload needs no such step,
 * since it hands out the strong pointers it holds. The ordering at the end lets action-status keys
 * serve in a sorted map even after the objects they refer to have died.
 */
#include "model/expressions/expression_payload.h"

#include <string>
#include <utility>

#include "core/error.h"

namespace velko::model {

namespace {

template <typename T>
std::shared_ptr<T> lock_reference(const std::weak_ptr<T>& ref, const char* kind, const std::string& name) {
    // Locking tests and acquires in one step, so the object cannot die between the check and its
    // use; the caller's copy then keeps it alive.
    std::shared_ptr<T> p = ref.lock();
    if (!p) {
        InternalError e("The ");
        e.stream() << kind << " '" << name
                   << "' that the expression names no longer exists: everything that held it was released";
        throw e;
    }
    return p;
}

}  // namespace

ForallPayload::ForallPayload(std::vector<std::shared_ptr<ParameterImpl>> parameters)
    : ExpressionPayload(ExpressionOperatorKind::FORALL), parameters_(std::move(parameters)) {}
ForallPayload::~ForallPayload() = default;

FluentPayload::FluentPayload(std::weak_ptr<FluentImpl> fluent, std::string name)
    : ExpressionPayload(ExpressionOperatorKind::FLUENT_REFERENCE), fluent_(std::move(fluent)), name_(std::move(name)) {}
FluentPayload::~FluentPayload() = default;
std::shared_ptr<FluentImpl> FluentPayload::fluent() const { return lock_reference(fluent_, "fluent", name_); }

ConstantPayload::ConstantPayload(std::weak_ptr<ConstantImpl> constant, std::string name)
    : ExpressionPayload(ExpressionOperatorKind::CONSTANT_REFERENCE),
      constant_(std::move(constant)),
      name_(std::move(name)) {}
ConstantPayload::~ConstantPayload() = default;
std::shared_ptr<ConstantImpl> ConstantPayload::constant() const { return lock_reference(constant_, "constant", name_); }

ParameterPayload::ParameterPayload(std::weak_ptr<ParameterImpl> parameter, std::string name)
    : ExpressionPayload(ExpressionOperatorKind::PARAMETER_REFERENCE),
      parameter_(std::move(parameter)),
      name_(std::move(name)) {}
ParameterPayload::~ParameterPayload() = default;
std::shared_ptr<ParameterImpl> ParameterPayload::parameter() const {
    return lock_reference(parameter_, "parameter", name_);
}

InstancePayload::InstancePayload(std::weak_ptr<InstanceImpl> instance, std::string name)
    : ExpressionPayload(ExpressionOperatorKind::INSTANCE_REFERENCE),
      instance_(std::move(instance)),
      name_(std::move(name)) {}
InstancePayload::~InstancePayload() = default;
std::shared_ptr<InstanceImpl> InstancePayload::instance() const { return lock_reference(instance_, "object", name_); }

// The flag is stored as given and not checked against the reference: true with an empty reference
// makes instance() throw.
ActionStatusIsPayload::ActionStatusIsPayload(std::weak_ptr<InstanceImpl> instance, std::weak_ptr<ActionImpl> action,
                                             std::string status, bool has_instance, std::string instance_name,
                                             std::string action_name)
    : ExpressionPayload(ExpressionOperatorKind::ACTION_STATUS_IS),
      instance_(std::move(instance)),
      action_(std::move(action)),
      status_(std::move(status)),
      has_instance_(has_instance),
      instance_name_(std::move(instance_name)),
      action_name_(std::move(action_name)) {}
ActionStatusIsPayload::~ActionStatusIsPayload() = default;

std::shared_ptr<InstanceImpl> ActionStatusIsPayload::instance() const {
    // This test must come first, because an empty reference locks to null just as an expired one
    // does and would be reported as a released object.
    if (!has_instance_) return nullptr;
    return lock_reference(instance_, "object", instance_name_);
}

// There is no flag for a missing action, so an empty reference throws here.
std::shared_ptr<ActionImpl> ActionStatusIsPayload::action() const {
    return lock_reference(action_, "action", action_name_);
}

bool ActionStatusIsLess::operator()(const ActionStatusIsKey& a, const ActionStatusIsKey& b) const {
    const auto& [ia, aa, sa] = a;
    const auto& [ib, ab, sb] = b;
    // Owner order does not change when an object expires, so keys keep their place in the map;
    // comparing locked pointers would break that. Two empty references are equivalent: for (none,
    // A, "x") and (none, A, "y") all four owner tests are false and the status decides.
    if (ia.owner_before(ib)) return true;
    if (ib.owner_before(ia)) return false;
    if (aa.owner_before(ab)) return true;
    if (ab.owner_before(aa)) return false;
    return sa < sb;
}

}  // namespace velko::model
