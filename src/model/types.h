// Types of the problem model. A type is a plain value object (boolean,
// integer and rational numbers with optional bounds, string, set of some
// element type) or, derived elsewhere from TypeBase, a user type or the
// placeholder of a type name not yet resolved.
//
// Ownership: the model factory makes and de-duplicates every type, so type
// identity is object identity (compare with is_equal, never by name). Users
// hold types through shared pointers; model objects hold them weakly. A set
// type owns its element type. Types never change after construction apart
// from the lazily cached reference name and the set type's registered flag.
#pragma once

#include <concepts>
#include <type_traits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "core/numbers.h"

namespace velko {
class Environment;
}

namespace velko::model {

class ModelFactory;

class TypeBase {
public:
    enum TypeCode : std::int32_t {
        BOOLEAN = 0,
        INTEGER = 1,
        RATIONAL = 2,
        STRING = 3,
        USER_DEFINED = 4,
        SET = 5,
        UNRESOLVED = 6,
        INTERVAL = 7,
        VOID = 8,
    };

    // The text the type is printed with everywhere; computed on first use.
    virtual const std::string& reference_name() const = 0;
    // Whether the values of the type can be enumerated (grounding).
    virtual bool is_finite_domain() const = 0;
    virtual ~TypeBase();

    TypeBase(const TypeBase&) = delete;
    TypeBase& operator=(const TypeBase&) = delete;

    TypeCode kind() const { return kind_; }

    // Identity, not content: the factory makes one object per distinct type.
    bool is_equal(const std::shared_ptr<TypeBase>& other) const { return other.get() == this; }

    // These test the code only: an unresolved type is not is_user_defined().
    bool is_boolean() const { return kind_ == BOOLEAN; }
    bool is_integer() const { return kind_ == INTEGER; }
    bool is_rational() const { return kind_ == RATIONAL; }
    bool is_string() const { return kind_ == STRING; }
    bool is_user_defined() const { return kind_ == USER_DEFINED; }
    bool is_set() const { return kind_ == SET; }
    bool is_unresolved() const { return kind_ == UNRESOLVED; }
    bool is_interval() const { return kind_ == INTERVAL; }
    bool is_void() const { return kind_ == VOID; }

protected:
    explicit TypeBase(TypeCode kind) : kind_(kind) {}

private:
    TypeCode kind_;
};

// Writes the reference name only.
std::ostream& operator<<(std::ostream& os, std::shared_ptr<TypeBase> type);

class UserTypeImpl;

// The same for a pointer to a concrete type: without it the standard
// library's operator for any shared pointer is the better match and would
// print the address instead of the name. A user type is the exception: its
// operator (user_type.h) writes the whole declaration.
template <std::derived_from<TypeBase> T>
    requires(!std::is_same_v<T, UserTypeImpl>)
std::ostream& operator<<(std::ostream& os, const std::shared_ptr<T>& type) {
    return os << type->reference_name();
}

class BooleanTypeBase : public TypeBase {
public:
    BooleanTypeBase() : TypeBase(BOOLEAN) {}
    ~BooleanTypeBase() override;

    const std::string& reference_name() const override;
    bool is_finite_domain() const override { return true; }

private:
    mutable std::string name_;
};

// The two numeric types. A bound whose flag is clear holds 0 and means
// nothing. The one-bound constructor only accepts a genuine bool as its flag,
// so that (0, 10) cannot slip into it through the int-to-bool conversion.
class IntegerTypeBase : public TypeBase {
public:
    IntegerTypeBase() : TypeBase(INTEGER), lower_(0), upper_(0), has_upper_(false), has_lower_(false) {}
    // Both bounds, taken as given: their order is not checked.
    IntegerTypeBase(velko::integer lower, velko::integer upper)
        : TypeBase(INTEGER), lower_(std::move(lower)), upper_(std::move(upper)), has_upper_(true), has_lower_(true) {}
    // One bound: the lower one when is_lower, else the upper one.
    template <std::same_as<bool> Flag>
    IntegerTypeBase(velko::integer bound, Flag is_lower)
        : TypeBase(INTEGER),
          lower_(is_lower ? bound : velko::integer(0)),
          upper_(is_lower ? velko::integer(0) : bound),
          has_upper_(!is_lower),
          has_lower_(is_lower) {}
    ~IntegerTypeBase() override;

    bool has_lower_bound() const { return has_lower_; }
    bool has_upper_bound() const { return has_upper_; }
    // Raise InvalidParameterError when the bound is absent.
    const velko::integer& lower_bound() const;
    const velko::integer& upper_bound() const;

    const std::string& reference_name() const override;
    // Enumerable when both bounds exist, whatever their order.
    bool is_finite_domain() const override { return has_lower_ && has_upper_; }

private:
    velko::integer lower_;
    velko::integer upper_;
    bool has_upper_;
    bool has_lower_;
    mutable std::string name_;
};

// The real numbers, printed "float".
class RationalTypeBase : public TypeBase {
public:
    RationalTypeBase() : TypeBase(RATIONAL), lower_(0), upper_(0), has_upper_(false), has_lower_(false) {}
    RationalTypeBase(velko::rational lower, velko::rational upper)
        : TypeBase(RATIONAL), lower_(std::move(lower)), upper_(std::move(upper)), has_upper_(true), has_lower_(true) {}
    template <std::same_as<bool> Flag>
    RationalTypeBase(velko::rational bound, Flag is_lower)
        : TypeBase(RATIONAL),
          lower_(is_lower ? bound : velko::rational(0)),
          upper_(is_lower ? velko::rational(0) : bound),
          has_upper_(!is_lower),
          has_lower_(is_lower) {}
    ~RationalTypeBase() override;

    bool has_lower_bound() const { return has_lower_; }
    bool has_upper_bound() const { return has_upper_; }
    const velko::rational& lower_bound() const;
    const velko::rational& upper_bound() const;

    const std::string& reference_name() const override;
    // Only a single value can be enumerated.
    bool is_finite_domain() const override { return has_lower_ && has_upper_ && lower_ == upper_; }

private:
    velko::rational lower_;
    velko::rational upper_;
    bool has_upper_;
    bool has_lower_;
    mutable std::string name_;
};

// No component makes string types; the class completes the family.
class StringTypeBase : public TypeBase {
public:
    StringTypeBase() : TypeBase(STRING) {}
    ~StringTypeBase() override;

    const std::string& reference_name() const override;
    bool is_finite_domain() const override { return false; }

private:
    mutable std::string name_;
};

class SetTypeBase : public TypeBase {
public:
    // Keeps the element alive and the environment's model factory weakly.
    SetTypeBase(velko::Environment& env, std::shared_ptr<TypeBase> element);
    // A registered set type leaves the factory's table while the factory
    // lives, so the table never holds a dead entry.
    ~SetTypeBase() override;

    const std::shared_ptr<TypeBase>& type() const { return element_; }
    // Called by the model factory only, when it enters this type in its
    // de-duplication table.
    void set_shared() { registered_ = true; }

    const std::string& reference_name() const override;
    bool is_finite_domain() const override { return element_->is_finite_domain(); }

private:
    std::shared_ptr<TypeBase> element_;
    std::weak_ptr<ModelFactory> factory_;
    bool registered_;
    mutable std::string name_;
};

// Hash and equality of the factory's set type table: element types are
// unique, so two set types are equal exactly when their elements are the
// same object.
struct SetTypeHash {
    std::size_t operator()(const SetTypeBase* t) const { return std::hash<std::shared_ptr<TypeBase>>()(t->type()); }
};

struct SetTypeEquality {
    bool operator()(const SetTypeBase* a, const SetTypeBase* b) const { return a->type() == b->type(); }
};

}  // namespace velko::model
