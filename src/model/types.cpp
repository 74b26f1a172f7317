/*
 * Builds the printed names of the types, guards the reading of bounds and takes dying set types
 * out of the factory's table. Each reference_name fills a mutable member on its first call, an
 * empty string meaning not yet built, and returns a reference that lasts as long as the type.
 */
#include "model/types.h"

#include "core/error.h"
#include "model/environment.h"
#include "model/model_factory.h"

namespace velko::model {

namespace {

// "P", "P [L, U]", "P [L, infinity]" or "P [-infinity, U]".
template <typename Number>
std::string numeric_name(const char* prefix, bool has_lower, const Number& lower, bool has_upper,
                         const Number& upper) {
    std::string name(prefix);
    // With a lower bound of 3 and no upper one, the prefix "integer" gives "integer [3,
    // infinity]". The 0 stored for an absent bound is not printed.
    if (!has_lower && !has_upper) {
        return name;
    }
    name += " [";
    name += has_lower ? lower.str() : std::string("-infinity");
    name += ", ";
    name += has_upper ? upper.str() : std::string("infinity");
    name += "]";
    return name;
}

[[noreturn]] void no_bound(bool lower) {
    throw InvalidParameterError(lower ? "No lower bound exists." : "No upper bound exists.");
}

}  // namespace

TypeBase::~TypeBase() = default;

std::ostream& operator<<(std::ostream& os, std::shared_ptr<TypeBase> type) {
    return os << type->reference_name();
}

BooleanTypeBase::~BooleanTypeBase() = default;

const std::string& BooleanTypeBase::reference_name() const {
    if (name_.empty()) {
        name_ = "boolean";
    }
    return name_;
}

IntegerTypeBase::~IntegerTypeBase() = default;

const velko::integer& IntegerTypeBase::lower_bound() const {
    // Without this test the caller would take the 0 stored for an absent bound for a real limit.
    if (!has_lower_) {
        no_bound(true);
    }
    return lower_;
}

const velko::integer& IntegerTypeBase::upper_bound() const {
    if (!has_upper_) {
        no_bound(false);
    }
    return upper_;
}

const std::string& IntegerTypeBase::reference_name() const {
    if (name_.empty()) {
        name_ = numeric_name("integer", has_lower_, lower_, has_upper_, upper_);
    }
    return name_;
}

RationalTypeBase::~RationalTypeBase() = default;

const velko::rational& RationalTypeBase::lower_bound() const {
    if (!has_lower_) {
        no_bound(true);
    }
    return lower_;
}

const velko::rational& RationalTypeBase::upper_bound() const {
    if (!has_upper_) {
        no_bound(false);
    }
    return upper_;
}

const std::string& RationalTypeBase::reference_name() const {
    if (name_.empty()) {
        name_ = numeric_name("float", has_lower_, lower_, has_upper_, upper_);
    }
    return name_;
}

StringTypeBase::~StringTypeBase() = default;

const std::string& StringTypeBase::reference_name() const {
    if (name_.empty()) {
        name_ = "string";
    }
    return name_;
}

SetTypeBase::SetTypeBase(velko::Environment& env, std::shared_ptr<TypeBase> element)
    : TypeBase(SET), element_(std::move(element)), factory_(env.get_model_factory()), registered_(false) {}

SetTypeBase::~SetTypeBase() {
    // The members are still alive in the destructor's body, which matters because the table's hash
    // and equality read the element through type(). The lock fails once the factory is gone, and
    // then there is no table to leave.
    if (registered_) {
        if (auto factory = factory_.lock()) {
            factory->remove_set_type(this);
        }
    }
}

const std::string& SetTypeBase::reference_name() const {
    if (name_.empty()) {
        // The element's name is nested as it stands: a set of integers from 0 to 5 becomes
        // "set(integer [0, 5])".
        name_ = "set(" + element_->reference_name() + ")";
    }
    return name_;
}

}  // namespace velko::model
