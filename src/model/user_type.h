// User-defined object types. A user type is a type and a scope at once: it
// may declare fluents, constants, actions and nested user types of its own
// (structured problems; the flattener turns them into flat ones), and it may
// derive from base types.
//
// User types are made and de-duplicated by name by the model factory; a
// registered user type leaves the factory's table when it dies. An
// UnresolvedType is the readers' placeholder for a name used before its
// declaration; name resolution replaces it later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/scope.h"
#include "model/types.h"

namespace velko::model {

class ModelFactory;

class UserTypeImpl : public TypeScope, public TypeBase {
public:
    using BaseTypeSet = std::unordered_set<std::shared_ptr<TypeBase>>;

    UserTypeImpl(Environment& env, const std::string& name, bool unresolved);
    ~UserTypeImpl() override;
    UserTypeImpl(const UserTypeImpl&) = delete;
    UserTypeImpl& operator=(const UserTypeImpl&) = delete;

    const std::string& name() const { return name_; }
    const std::string& reference_name() const override { return name_; }
    bool is_finite_domain() const override { return true; }

    // The bases, a copy: those held weakly (see owning_bases_) while they
    // live.
    BaseTypeSet base_types() const;
    // An already present base is ignored. A base that would make the type
    // derive from itself raises InvalidParameterError with
    // base_cycle_message's text.
    void add_base_type(std::shared_ptr<TypeBase> base);
    // How many times a base was added to or replaced in any user type:
    // answers cached on which types derive from which are stale once it
    // moves on. Single-threaded, as the whole model is.
    static std::uint64_t bases_changed() { return bases_changed_; }

    // Why `base` cannot be a base of this type, or an empty text: a type
    // whose base is itself or derives from it would derive from itself,
    // and through its base types would keep itself alive for ever.
    std::string base_cycle_message(const TypeBase& base) const;

    // Whether `type` (by identity) is a direct base, or with `transitive`
    // any base of a base. A type does not derive from itself.
    bool is_derived_from(const std::shared_ptr<TypeBase>& type, bool transitive) const;

    // As TypeScope::add_action; the type also keeps alive every fluent,
    // constant, object and action the action reads, which its expressions
    // name only weakly: the type outlives the problems that listed those
    // parts, and a later problem listing the type reads them again.
    void add_action(std::shared_ptr<ActionImpl> action) override;
    // As TypeScope::add_user_type; a base through which the inner type
    // would hold this type back is held weakly from then on.
    void add_user_type(std::shared_ptr<UserTypeImpl> type) override;

    bool has_forall() const;
    bool has_continuous_change() const;

    // Name resolution: store under the object's name, replacing an entry of
    // that name or adding one; no name check. An action's reads are kept
    // alive as by add_action.
    void resolve_action(std::shared_ptr<ActionImpl> action);
    void resolve_fluent(std::shared_ptr<FluentImpl> fluent);
    void resolve_constant(std::shared_ptr<ConstantImpl> constant);
    void resolve_user_type(std::shared_ptr<UserTypeImpl> type);
    // Swaps old_base for new_base when old_base is a base; otherwise nothing.
    // Refuses a new base as add_base_type does, leaving the bases unchanged.
    void resolve_base_type(const std::shared_ptr<TypeBase>& old_base, std::shared_ptr<TypeBase> new_base);

private:
    friend class ModelFactory;

    static inline std::uint64_t bases_changed_ = 0;

    // Whether `type` is a base or a base of a base.
    bool derives_from(const TypeBase& type) const;
    bool has_base(const TypeBase& base) const;
    // Enters a new base, weakly when it holds this type.
    void enter_base(std::shared_ptr<TypeBase> base);
    // Whether `type` is reached from `from` through what holds strongly:
    // the types declared in a scope, the elements of its set types and the
    // bases held strongly.
    static bool holds(const UserTypeImpl& from, const TypeBase& type);
    // Holds weakly, one by one, bases through which `inner`, just declared
    // here, holds this type, until it holds it no more.
    void release_loops_through(UserTypeImpl& inner);

    // What `action` reads, to keep alive (an object that is gone already
    // raises, naming it).
    std::vector<std::shared_ptr<const void>> reads_of(const ActionImpl& action) const;
    void keep(std::vector<std::shared_ptr<const void>> parts);

    std::weak_ptr<ModelFactory> factory_;
    bool registered_ = false;
    std::string name_;
    // Bases held strongly.
    BaseTypeSet base_types_;
    // Bases that hold this type, through the types declared in them at any
    // depth and maybe through bases of their own (type Place with { type
    // Room < Place; }): they own this type, so it refers to them weakly;
    // held strongly, the two would keep each other alive for ever. A base
    // is entered here when it is given, or when the type that closes the
    // loop is declared.
    struct OwningBase {
        std::weak_ptr<TypeBase> type;
        const TypeBase* address;
    };
    std::vector<OwningBase> owning_bases_;
    // None of these holds a type strongly, so keeping them makes no cycle.
    std::set<std::shared_ptr<const void>> kept_;
};

class UnresolvedType : public UserTypeImpl {
public:
    UnresolvedType(Environment& env, const std::string& name);

    // "unresolved<" + name + ">"; name() stays the name as written.
    const std::string& reference_name() const override { return reference_name_; }

private:
    std::string reference_name_;
};

struct UserTypeHash {
    std::size_t operator()(const UserTypeImpl* t) const { return std::hash<std::string>()(t->name()); }
};

struct UserTypeEquality {
    bool operator()(const UserTypeImpl* a, const UserTypeImpl* b) const { return a->name() == b->name(); }
};

// The ANML declaration of the type with its members and constant values
// (anml_printer.cpp); write type->reference_name() where the name is meant.
std::ostream& operator<<(std::ostream& os, const std::shared_ptr<UserTypeImpl>& type);

}  // namespace velko::model
