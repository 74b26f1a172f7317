/*
 * Fills the tables of a scope and answers questions about its content. The add methods test before
 * they insert, so a refused declaration changes nothing: the named kinds go through the shared
 * has_name, set types are looked up by their element. The whole-scope queries read the scope's own
 * tables first and then ask the same question of the nested user types. That recursion has no
 * guard of its own and ends because declarations form no cycle, which add_user_type checks on
 * entry.
 */
#include "model/scope.h"

#include <unordered_set>
#include <vector>

#include "core/error.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/fluent.h"
#include "model/types.h"
#include "model/user_type.h"

namespace velko::model {

namespace {

[[noreturn]] void throw_name_taken(const std::string& name) {
    RedefinitionError e("Name '");
    e.stream() << name << "' already defined in this scope";
    throw e;
}

// The type among `type` and the types declared in it at any depth that is
// `scope` itself, or null. Each type is expanded once: a type may be
// declared in several others.
const UserTypeImpl* enclosed_scope(const UserTypeImpl& type, const TypeScope& scope) {
    // The start type is marked as seen at once. If B and C are both declared in `type` and both
    // declare D, D is pushed only by whichever of them is expanded first.
    std::unordered_set<const UserTypeImpl*> seen{&type};
    std::vector<const UserTypeImpl*> pending{&type};
    while (!pending.empty()) {
        const UserTypeImpl* t = pending.back();
        pending.pop_back();
        // A user type is a TypeScope among other bases, so the TypeScope parts are compared. The
        // first type popped is `type` itself, which covers adding a scope to itself.
        if (static_cast<const TypeScope*>(t) == &scope) return t;
        for (const auto& entry : t->user_types()) {
            if (seen.insert(entry.second.get()).second) pending.push_back(entry.second.get());
        }
    }
    return nullptr;
}

}  // namespace

// EnvObject is a virtual base, so this initialiser counts only when the scope is the most derived
// object. A derived class has to name EnvObject itself, as UserTypeImpl does.
TypeScope::TypeScope(Environment& env) : EnvObject(env) {}

TypeScope::~TypeScope() = default;

void TypeScope::add_action(std::shared_ptr<ActionImpl> action) {
    if (has_name(action->name())) throw_name_taken(action->name());
    // std::move is only a cast here: the pointer is emptied when the map builds its entry, after
    // the name has been read.
    actions_.emplace(action->name(), std::move(action));
}

void TypeScope::add_user_type(std::shared_ptr<UserTypeImpl> type) {
    // A scope that declared itself would be walked for ever by everything
    // that descends into nested types, and would keep itself alive.
    if (const UserTypeImpl* self = enclosed_scope(*type, *this)) {
        InvalidParameterError e("The type '");
        e.stream() << self->name() << "' contains itself";
        // If B already declares A, then adding B to A finds self = A and type = B, and gives "The
        // type 'A' contains itself through its inner type 'B'".
        if (self != type.get()) e.stream() << " through its inner type '" << type->name() << "'";
        throw e;
    }
    if (has_name(type->name())) throw_name_taken(type->name());
    user_types_.emplace(type->name(), std::move(type));
}

void TypeScope::add_fluent(std::shared_ptr<FluentImpl> fluent) {
    if (has_name(fluent->name())) throw_name_taken(fluent->name());
    fluents_.emplace(fluent->name(), std::move(fluent));
}

void TypeScope::add_constant(std::shared_ptr<ConstantImpl> constant) {
    if (has_name(constant->name())) throw_name_taken(constant->name());
    constants_.emplace(constant->name(), std::move(constant));
}

void TypeScope::add_set_type(std::shared_ptr<SetTypeBase> set_type) {
    const std::shared_ptr<TypeBase>& element = set_type->type();
    // The table is keyed by user type: a set over anything else has no
    // place in it, and a static cast would make a key out of a non-user type.
    if (!element->is_user_defined() && !element->is_unresolved()) {
        InternalError e("Set type '");
        e.stream() << set_type->reference_name() << "' can not be declared in a scope";
        throw e;
    }
    // Placeholders are built as UserTypeImpl too, with the code UNRESOLVED, so the cast holds for
    // both kinds let through above.
    auto key = std::static_pointer_cast<UserTypeImpl>(element);
    if (set_types_.count(key) != 0) {
        RedefinitionError e("Set type 'set(");
        e.stream() << element->reference_name() << ")' already defined in this scope";
        throw e;
    }
    set_types_.emplace(std::move(key), std::move(set_type));
}

// The lookup goes by object, so another type object with the same name is not found.
bool TypeScope::has_set_type(const std::shared_ptr<UserTypeImpl>& element) const {
    return set_types_.count(element) != 0;
}

bool TypeScope::has_name(const std::string& name) const {
    return actions_.count(name) != 0 || user_types_.count(name) != 0 || fluents_.count(name) != 0 ||
           constants_.count(name) != 0;
}

bool TypeScope::has_temporal_uncertainty() const {
    for (const auto& [name, action] : actions_) {
        if (action->is_temporally_uncertain(false)) return true;
    }
    for (const auto& [name, type] : user_types_) {
        if (type->has_temporal_uncertainty()) return true;
    }
    return false;
}

bool TypeScope::has_intermediate_effects() const {
    for (const auto& [name, action] : actions_) {
        if (action->has_intermediate_effects()) return true;
    }
    for (const auto& [name, type] : user_types_) {
        if (type->has_intermediate_effects()) return true;
    }
    return false;
}

bool TypeScope::has_processes() const {
    for (const auto& [name, action] : actions_) {
        if (action->is_process()) return true;
    }
    for (const auto& [name, type] : user_types_) {
        if (type->has_processes()) return true;
    }
    return false;
}

// Only the types of fluents and constants count. A set type that is merely declared in set_types_
// does not make the answer true.
bool TypeScope::has_sets() const {
    for (const auto& [name, fluent] : fluents_) {
        if (fluent->type()->is_set()) return true;
    }
    for (const auto& [name, constant] : constants_) {
        if (constant->type()->is_set()) return true;
    }
    for (const auto& [name, type] : user_types_) {
        if (type->has_sets()) return true;
    }
    return false;
}

// An empty scope is ground. The flag is passed down, so nested fluents and constants are skipped
// as well: with a parameterless action and a fluent that has a parameter, is_ground(true) holds
// and is_ground(false) does not.
bool TypeScope::is_ground(bool actions_only) const {
    for (const auto& [name, action] : actions_) {
        if (action->has_parameters()) return false;
    }
    if (!actions_only) {
        for (const auto& [name, fluent] : fluents_) {
            if (fluent->has_parameters()) return false;
        }
        for (const auto& [name, constant] : constants_) {
            if (constant->has_parameters()) return false;
        }
    }
    for (const auto& [name, type] : user_types_) {
        if (!type->is_ground(actions_only)) return false;
    }
    return true;
}

ExpressionScope::ExpressionScope(Environment& env) : EnvObject(env) {}

ExpressionScope::~ExpressionScope() = default;

}  // namespace velko::model
