/*
 * Implements a type that is also a scope and can derive from other types. Its bases live in two
 * tables: base_types_ owns them, while owning_bases_ refers weakly to bases that themselves hold
 * this type, since owning those would close a ring of shared pointers that is never freed.
 * Entering a base picks the table, and entering an inner type may move bases from the first to the
 * second. Questions about derivation read both tables, questions about ownership only the first.
 * Adding or resolving an action also stores in kept_ the model objects its expressions name, so
 * that they live on with the type.
 */
#include "model/user_type.h"

#include <algorithm>
#include <exception>
#include <string>
#include <unordered_map>
#include <utility>
#include <unordered_set>
#include <vector>

#include "core/error.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/post_order_walk.h"
#include "model/fluent.h"
#include "model/model_factory.h"
#include "model/names.h"
#include "model/simulated_effect.h"

namespace velko::model {

// The flag decides the type code and whether the name is checked. Both kinds are the same class,
// which is why the code below casts either one to UserTypeImpl after testing for the two codes.
UserTypeImpl::UserTypeImpl(Environment& env, const std::string& name, bool unresolved)
    : EnvObject(env),
      TypeScope(env),
      TypeBase(unresolved ? UNRESOLVED : USER_DEFINED),
      factory_(env.get_model_factory()),
      // A placeholder of a reader carries the text as written.
      name_(unresolved ? name : checked_name(name, "user type")) {
    base_types_.max_load_factor(1.0);
}

UserTypeImpl::~UserTypeImpl() {
    if (!registered_) return;
    if (auto factory = factory_.lock()) {
        try {
            factory->remove_user_type(this);
        } catch (...) {
            // A destructor is noexcept by default, so an exception leaving it would end the
            // program in any case; this states it openly.
            std::terminate();
        }
    }
}

namespace {

void refuse_base_cycle(const UserTypeImpl& type, const TypeBase& base) {
    std::string message = type.base_cycle_message(base);
    if (!message.empty()) throw InvalidParameterError(std::move(message));
}

}  // namespace

void UserTypeImpl::add_base_type(std::shared_ptr<TypeBase> base) {
    refuse_base_cycle(*this, *base);
    // A repeated base is ignored without an error, and bases_changed_ stays as it was.
    if (has_base(*base)) return;
    enter_base(std::move(base));
    ++bases_changed_;
}

// The result is a copy holding shared pointers, so even the weakly held bases stay alive while the
// caller keeps it. Bases that are gone drop out.
UserTypeImpl::BaseTypeSet UserTypeImpl::base_types() const {
    BaseTypeSet bases = base_types_;
    for (const OwningBase& owner : owning_bases_) {
        if (std::shared_ptr<TypeBase> base = owner.type.lock()) bases.insert(std::move(base));
    }
    return bases;
}

bool UserTypeImpl::has_base(const TypeBase& base) const {
    for (const auto& b : base_types_) {
        if (b.get() == &base) return true;
    }
    for (const OwningBase& owner : owning_bases_) {
        // The address alone is not enough: once a base has been destroyed, a new object may be
        // given the same address.
        if (owner.address == &base && !owner.type.expired()) return true;
    }
    return false;
}

void UserTypeImpl::enter_base(std::shared_ptr<TypeBase> base) {
    const bool user = base->is_user_defined() || base->is_unresolved();
    // Suppose A declares B and B now takes A as its base. A already holds B, so holds(A, B) is
    // true and B refers to A weakly. With a shared pointer each would keep the other alive. The
    // kind is tested first because only user types and placeholders can be cast.
    if (user && holds(static_cast<const UserTypeImpl&>(*base), *this)) {
        // Dead entries are cleared whenever the list is about to grow, so they do not pile up.
        std::erase_if(owning_bases_, [](const OwningBase& owner) { return owner.type.expired(); });
        const TypeBase* address = base.get();
        owning_bases_.push_back({std::move(base), address});
        return;
    }
    base_types_.insert(std::move(base));
}

// Tells whether shared pointers lead from `from` to `type` by way of inner types, set elements and
// owned bases. owning_bases_ is left out on purpose: a weak link keeps nothing alive, so it can
// not be part of a ring.
bool UserTypeImpl::holds(const UserTypeImpl& from, const TypeBase& type) {
    std::unordered_set<const UserTypeImpl*> seen{&from};
    std::vector<const UserTypeImpl*> pending{&from};
    auto reach = [&](const TypeBase* t) {
        if (t == &type) return true;
        if ((t->is_user_defined() || t->is_unresolved()) &&
            seen.insert(static_cast<const UserTypeImpl*>(t)).second) {
            pending.push_back(static_cast<const UserTypeImpl*>(t));
        }
        return false;
    };
    while (!pending.empty()) {
        const UserTypeImpl* t = pending.back();
        pending.pop_back();
        for (const auto& entry : t->user_types_) {
            if (reach(entry.second.get())) return true;
        }
        for (const auto& entry : t->set_types_) {
            if (reach(entry.first.get())) return true;
        }
        for (const auto& base : t->base_types_) {
            if (reach(base.get())) return true;
        }
    }
    return false;
}

void UserTypeImpl::add_user_type(std::shared_ptr<UserTypeImpl> type) {
    // Taken before the move empties the pointer. The table owns the object afterwards, so the
    // reference stays valid for the call below.
    UserTypeImpl& inner = *type;
    TypeScope::add_user_type(std::move(type));
    // enter_base sees only the links that exist when a base is entered. If B took A as an owned
    // base earlier, it is this declaration of B in A that closes the ring.
    release_loops_through(inner);
}

void UserTypeImpl::release_loops_through(UserTypeImpl& inner) {
    // Each round finds one way from the inner type back here, breadth
    // first, and holds weakly the last base on it: no way holds this type
    // through declarations alone, as no type contains itself.
    for (;;) {
        // How each type was reached: from which type, and whether as its
        // base (a strongly held one).
        struct Step {
            UserTypeImpl* from;
            bool as_base;
        };
        // The inner type is the start of each way, so it has no `from`.
        std::unordered_map<const UserTypeImpl*, Step> reached{{&inner, {nullptr, false}}};
        std::vector<UserTypeImpl*> frontier{&inner};
        bool found = false;
        // An index is used because reach appends to the vector during the loop, which could
        // invalidate iterators.
        for (std::size_t i = 0; i < frontier.size() && !found; ++i) {
            UserTypeImpl* t = frontier[i];
            auto reach = [&](TypeBase* next, bool as_base) {
                if (found || (!next->is_user_defined() && !next->is_unresolved())) return;
                auto* u = static_cast<UserTypeImpl*>(next);
                // The first way to a type is the one recorded; later ones fail to insert.
                if (!reached.emplace(u, Step{t, as_base}).second) return;
                found = u == this;
                frontier.push_back(u);
            };
            for (const auto& entry : t->user_types_) reach(entry.second.get(), false);
            for (const auto& entry : t->set_types_) reach(entry.first.get(), false);
            for (const auto& base : t->base_types_) reach(base.get(), true);
        }
        if (!found) return;
        // Goes back from this type until a step was made to a base. If B derives from C, C
        // declares D and D derives from A, a search from B for A stops at once at A, and D's link
        // to A is the one made weak.
        const UserTypeImpl* at = this;
        while (at != &inner && !reached.at(at).as_base) at = reached.at(at).from;
        // Without a base on the way there is no link to weaken, and another round would find the
        // same way again.
        if (at == &inner) return;
        UserTypeImpl& derived = *reached.at(at).from;
        const TypeBase* target = at;
        auto it = std::find_if(derived.base_types_.begin(), derived.base_types_.end(),
                               [target](const std::shared_ptr<TypeBase>& b) { return b.get() == target; });
        // Copied before the erase, which invalidates the iterator and could otherwise destroy the
        // base before the weak entry is made.
        std::shared_ptr<TypeBase> base = *it;
        derived.base_types_.erase(it);
        std::erase_if(derived.owning_bases_, [](const OwningBase& owner) { return owner.type.expired(); });
        // Each round turns one owned base into a weak one and adds no owned link, so the rounds
        // come to an end.
        derived.owning_bases_.push_back({base, base.get()});
    }
}

// An empty text means that the base may be added. If B derives from A, asking A about B gives "The
// type 'A' derives from itself through its base type 'B'".
std::string UserTypeImpl::base_cycle_message(const TypeBase& base) const {
    if (&base == static_cast<const TypeBase*>(this)) return "The type '" + name_ + "' derives from itself";
    if (!base.is_user_defined() && !base.is_unresolved()) return {};
    const auto& base_type = static_cast<const UserTypeImpl&>(base);
    // Only a base of a base can lead back here: this type is no base yet.
    if (!base_type.derives_from(*this)) return {};
    return "The type '" + name_ + "' derives from itself through its base type '" + base_type.name_ + "'";
}

bool UserTypeImpl::is_derived_from(const std::shared_ptr<TypeBase>& type, bool transitive) const {
    if (transitive) return derives_from(*type);
    return has_base(*type);
}

// This type is marked as seen but not compared with `type`, so a type does not count as derived
// from itself.
bool UserTypeImpl::derives_from(const TypeBase& type) const {
    // Depth-first over the base graph, each type expanded once: bases may
    // share bases of their own.
    std::unordered_set<const TypeBase*> seen{this};
    std::vector<const UserTypeImpl*> pending{this};
    while (!pending.empty()) {
        const UserTypeImpl* t = pending.back();
        pending.pop_back();
        auto follow = [&](const TypeBase* base) {
            // Compared before the kind is tested, so a base that is no user type can match
            // although it is not expanded.
            if (base == &type) return true;
            if ((base->is_user_defined() || base->is_unresolved()) && seen.insert(base).second) {
                pending.push_back(static_cast<const UserTypeImpl*>(base));
            }
            return false;
        };
        for (const auto& base : t->base_types_) {
            if (follow(base.get())) return true;
        }
        // Unlike holds, this follows the weak links too: a base held weakly is a base all the
        // same.
        for (const OwningBase& owner : t->owning_bases_) {
            // A base that is gone is no base any more.
            if (!owner.type.expired() && follow(owner.address)) return true;
        }
    }
    return false;
}

std::vector<std::shared_ptr<const void>> UserTypeImpl::reads_of(const ActionImpl& action) const {
    ExpressionFactory& ef = env_.get_expression_factory();
    // Pointers to const void let fluents, constants, instances and actions share one list, and
    // each still destroys its object as the right type.
    std::vector<std::shared_ptr<const void>> parts;
    // Shared by all the walks below, so a node that occurs in several expressions is read once.
    std::unordered_set<Node*> seen;
    auto walk = [&](Node* root) {
        if (root == nullptr) return;
        post_order_walk(
            root, [&seen](Node* n) { return seen.count(n) != 0; },
            [&](Node* n) {
                seen.insert(n);
                if (ef.is_fluent_reference(n)) {
                    parts.push_back(ef.get_fluent_from_reference(n));
                } else if (ef.is_constant_reference(n)) {
                    parts.push_back(ef.get_constant_from_reference(n));
                } else if (ef.is_instance_reference(n)) {
                    parts.push_back(ef.get_instance_from_reference(n));
                } else if (ef.is_action_status_is(n)) {
                    parts.push_back(ef.get_action_from_action_status_is(n));
                    // The instance may be null, and then only the action is recorded.
                    if (auto instance = ef.get_instance_from_action_status_is(n)) parts.push_back(instance);
                }
            });
    };
    for (Node* e : action.expressions()) walk(e);
    // The function of a simulated effect can not be looked into, so what counts is its timing and
    // the fluents it sets.
    for (const auto& effect : action.simulated_effects()) {
        walk(effect->timing);
        for (Node* f : effect->fluents) walk(f);
    }
    return parts;
}

void UserTypeImpl::keep(std::vector<std::shared_ptr<const void>> parts) {
    for (auto& part : parts) kept_.insert(std::move(part));
}

void UserTypeImpl::add_action(std::shared_ptr<ActionImpl> action) {
    // Read first: an action naming a part that is gone leaves the type as
    // it was.
    std::vector<std::shared_ptr<const void>> parts = reads_of(*action);
    TypeScope::add_action(std::move(action));
    // Done last, so an action refused for its name leaves nothing behind in kept_.
    keep(std::move(parts));
}

bool UserTypeImpl::has_forall() const {
    for (const auto& [name, action] : actions_) {
        if (action->has_forall()) return true;
    }
    for (const auto& [name, type] : user_types_) {
        if (type->has_forall()) return true;
    }
    return false;
}

bool UserTypeImpl::has_continuous_change() const {
    for (const auto& [name, action] : actions_) {
        if (action->has_continuous_change()) return true;
    }
    for (const auto& [name, type] : user_types_) {
        if (type->has_continuous_change()) return true;
    }
    return false;
}

// Replaces the entry under the action's name, or creates it, without the name check of add_action.
// The parts are read before the table changes; those kept for the replaced action stay in kept_.
void UserTypeImpl::resolve_action(std::shared_ptr<ActionImpl> action) {
    keep(reads_of(*action));
    const std::string name = action->name();
    actions_[name] = std::move(action);
}

void UserTypeImpl::resolve_fluent(std::shared_ptr<FluentImpl> fluent) {
    const std::string name = fluent->name();
    fluents_[name] = std::move(fluent);
}

void UserTypeImpl::resolve_constant(std::shared_ptr<ConstantImpl> constant) {
    const std::string name = constant->name();
    constants_[name] = std::move(constant);
}

void UserTypeImpl::resolve_user_type(std::shared_ptr<UserTypeImpl> type) {
    const std::string name = type->name();
    UserTypeImpl& inner = *type;
    user_types_[name] = std::move(type);
    // The new type may bring owned bases that lead back here, so rings are looked for again as in
    // add_user_type.
    release_loops_through(inner);
}

void UserTypeImpl::resolve_base_type(const std::shared_ptr<TypeBase>& old_base, std::shared_ptr<TypeBase> new_base) {
    auto it = base_types_.find(old_base);
    // A base sits in one of the two tables, and the weak one has to be searched by address. A base
    // found in neither is left alone without an error.
    auto owner = std::find_if(owning_bases_.begin(), owning_bases_.end(), [&](const OwningBase& o) {
        return o.address == old_base.get() && !o.type.expired();
    });
    if (it == base_types_.end() && owner == owning_bases_.end()) return;
    // Checked before anything is erased, so a refused base leaves the old one in place.
    refuse_base_cycle(*this, *new_base);
    if (it != base_types_.end()) {
        base_types_.erase(it);
    } else {
        owning_bases_.erase(owner);
    }
    // The new base may be there already: with bases U and B, resolving U to B leaves just B.
    if (!has_base(*new_base)) enter_base(std::move(new_base));
    ++bases_changed_;
}

// Passing true gives the code UNRESOLVED and leaves the name unchecked. For the name "Robot" the
// printed text is "unresolved<Robot>", while name() stays "Robot".
UnresolvedType::UnresolvedType(Environment& env, const std::string& name)
    : EnvObject(env), UserTypeImpl(env, name, true), reference_name_("unresolved<" + name + ">") {}

}  // namespace velko::model
