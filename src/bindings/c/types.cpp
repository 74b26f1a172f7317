// Type makers, user type scopes and bases, and questions about types.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bindings/c/handles.h"
#include "core/error.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/fluent.h"
#include "model/environment.h"
#include "model/model_factory.h"
#include "model/types.h"
#include "model/user_type.h"

using namespace velko::capi;
using velko::model::ActionImpl;
using velko::model::FluentImpl;
using velko::model::IntegerTypeBase;
using velko::model::RationalTypeBase;
using velko::model::TypeBase;
using velko::model::UserTypeImpl;

namespace {

// Runs `make` on the environment's model factory and boxes the type.
template <typename Make>
velko_type make_type(velko_env env, Make&& make) {
    return guarded<velko_type>([&] {
        std::shared_ptr<TypeBase> type = make(*to_cxx(env).get_model_factory());
        return make_handle<velko_type>(std::move(type));
    });
}

// The user type behind a type handle. A box is only ever filled with a
// user type's TypeBase part by an upcast, so the cast back is exact; any
// other type is refused instead of being reinterpreted.
std::shared_ptr<UserTypeImpl> to_user_type(velko_type h) {
    std::shared_ptr<UserTypeImpl> user = std::dynamic_pointer_cast<UserTypeImpl>(to_cxx_ptr(h));
    if (!user) {
        velko::InvalidParameterError e("");
        e.stream() << "A user type was expected, got " << to_cxx_ptr(h)->reference_name();
        throw e;
    }
    return user;
}

// A member's scope path names the user types it is declared in, the type
// itself last: the validator takes a step of an action without a path for
// one on no object (and refuses every plan that runs it on an object), and
// the ANML text declares the member in the type, where it reads back with
// the type in its path.
template <typename Member>
void require_path_to(const UserTypeImpl& type, const char* kind, const Member& member) {
    const std::vector<std::string>& path = member.path();
    if (!path.empty() && path.back() == type.name()) return;
    velko::InvalidParameterError e("The ");
    e.stream() << kind << " '" << qualified(member) << "' is added to the type '" << type.name()
               << "', but its scope path ";
    if (path.empty()) {
        e.stream() << "is empty";
    } else {
        e.stream() << "ends with '" << path.back() << "'";
    }
    e.stream() << ": make it with a scope path that ends with '" << type.name() << "'";
    throw e;
}

// The fluent or constant of the type named `name`, or null.
const void* member_named(const UserTypeImpl& type, const std::string& name) {
    if (auto it = type.fluents().find(name); it != type.fluents().end()) return it->second.get();
    if (auto it = type.constants().find(name); it != type.constants().end()) return it->second.get();
    return nullptr;
}

// In a user type the reader reads a bare name as the type's own fluent or
// constant of that name before the problem's: an action of the type that
// reads another part under such a name would read back as the type's.
void refuse_hidden_reads(const UserTypeImpl& type, const ActionImpl& action) {
    for (const BareRead& read : bare_reads(action)) {
        const void* own = member_named(type, read.name);
        if (own == nullptr || own == read.part) continue;
        velko::InvalidParameterError e("The action '");
        e.stream() << qualified(action) << "' reads the " << read.kind << " '" << read.shown << "' by the name '"
                   << read.name << "', which in the type '" << type.name()
                   << "' names the type's own member: its ANML text would read that one";
        throw e;
    }
}

// The same clash the other way round: a fluent or constant the type is
// given must not take the name under which one of its actions reads
// another part.
template <typename Member>
void refuse_hiding(const UserTypeImpl& type, const char* kind, const Member& member) {
    for (const auto& [name, action] : type.actions()) {
        for (const BareRead& read : bare_reads(*action)) {
            if (read.name != member.name() || read.part == &member) continue;
            velko::InvalidParameterError e("The ");
            e.stream() << kind << " '" << qualified(member) << "' would hide the " << read.kind << " '" << read.shown
                       << "' that the action '" << qualified(*action) << "' of the type '" << type.name()
                       << "' reads by that name: its ANML text would read the new member";
            throw e;
        }
    }
}

// The readers take "object" for the root of their type trees wherever it
// stands: an object's fluent or constant declared in a type of that name
// reads back as nothing (its actions and inner types do read back).
void refuse_fields_of_object(const UserTypeImpl& type, const char* kind, const std::string& member) {
    if (type.name() != "object") return;
    velko::InvalidParameterError e("The ");
    e.stream() << kind << " '" << member
               << "' is added to the type 'object', which the readers take for the root of every type, without "
                  "fluents or constants: its ANML text would not read back";
    throw e;
}

template <typename Predicate>
int ask_type(velko_type h, Predicate&& predicate) {
    return guarded<int>([&] { return predicate(*to_cxx_ptr(h)) ? 1 : 0; });
}

// Whether a numeric type has the bound; every other kind has none.
int has_bound(velko_type h, bool lower) {
    return ask_type(h, [lower](const TypeBase& t) {
        if (t.is_integer()) {
            const auto& i = static_cast<const IntegerTypeBase&>(t);
            return lower ? i.has_lower_bound() : i.has_upper_bound();
        }
        if (t.is_rational()) {
            const auto& r = static_cast<const RationalTypeBase&>(t);
            return lower ? r.has_lower_bound() : r.has_upper_bound();
        }
        return false;
    });
}

int integer_bound(velko_type h, bool lower, long* value) {
    return guarded<int>([&] {
        std::shared_ptr<TypeBase> t = to_cxx_ptr(h);
        if (!t->is_integer()) fail("The given type is not an integer!");
        const auto& i = static_cast<const IntegerTypeBase&>(*t);
        long& out = out_argument(value, "bound value");
        out = static_cast<long>(lower ? i.lower_bound() : i.upper_bound());
        return 0;
    });
}

int rational_bound(velko_type h, bool lower, long* numerator, long* denominator) {
    return guarded<int>([&] {
        std::shared_ptr<TypeBase> t = to_cxx_ptr(h);
        if (!t->is_rational()) fail("The given type is not an rational!");
        const auto& r = static_cast<const RationalTypeBase&>(*t);
        const velko::rational& bound = lower ? r.lower_bound() : r.upper_bound();
        const long n = static_cast<long>(bound.numerator());
        const long d = static_cast<long>(bound.denominator());
        long& out_n = out_argument(numerator, "bound numerator");
        long& out_d = out_argument(denominator, "bound denominator");
        out_n = n;
        out_d = d;
        return 0;
    });
}

// Float bounds become exact rationals through double: the bound is the
// value the client's float actually holds; a NaN or infinite one is
// refused by name.
velko::rational exact(float value, const char* what) { return rational_argument(static_cast<double>(value), what); }

const char* const kLower = "rational type's lower bound";
const char* const kUpper = "rational type's upper bound";

}  // namespace

extern "C" {

velko_type velko_boolean_type(velko_env env) {
    return make_type(env, [](auto& f) { return f.make_boolean_type(); });
}

velko_type velko_integer_type(velko_env env) {
    return make_type(env, [](auto& f) { return f.make_integer_type(); });
}

velko_type velko_integer_type_lb(velko_env env, int lower) {
    return make_type(env, [&](auto& f) { return f.make_integer_type(velko::integer(lower), true); });
}

velko_type velko_integer_type_ub(velko_env env, int upper) {
    return make_type(env, [&](auto& f) { return f.make_integer_type(velko::integer(upper), false); });
}

velko_type velko_integer_type_lub(velko_env env, int lower, int upper) {
    return make_type(env, [&](auto& f) { return f.make_integer_type(velko::integer(lower), velko::integer(upper)); });
}

velko_type velko_rational_type(velko_env env) {
    return make_type(env, [](auto& f) { return f.make_rational_type(); });
}

velko_type velko_rational_type_lb(velko_env env, float lower) {
    return make_type(env, [&](auto& f) { return f.make_rational_type(exact(lower, kLower), true); });
}

velko_type velko_rational_type_ub(velko_env env, float upper) {
    return make_type(env, [&](auto& f) { return f.make_rational_type(exact(upper, kUpper), false); });
}

velko_type velko_rational_type_lub(velko_env env, float lower, float upper) {
    return make_type(env, [&](auto& f) { return f.make_rational_type(exact(lower, kLower), exact(upper, kUpper)); });
}

velko_type velko_user_type_new(velko_env env, const char* name) {
    return guarded<velko_type>([&] {
        std::string text = text_argument(name, "user type name");
        std::shared_ptr<TypeBase> type = to_cxx(env).get_model_factory()->make_user_type(text);
        return make_handle<velko_type>(std::move(type));
    });
}

int velko_user_type_add_action(velko_type user_type, velko_action action) {
    return guarded<int>([&] {
        std::shared_ptr<UserTypeImpl> scope = to_user_type(user_type);
        std::shared_ptr<ActionImpl> member = to_cxx_ptr(scope->env_, action, "action");
        require_path_to(*scope, "action", *member);
        refuse_hidden_reads(*scope, *member);
        record_change(scope);
        scope->add_action(std::move(member));
        return 0;
    });
}

int velko_user_type_add_fluent(velko_type user_type, velko_fluent fluent) {
    return guarded<int>([&] {
        std::shared_ptr<UserTypeImpl> scope = to_user_type(user_type);
        std::shared_ptr<FluentImpl> member = to_cxx_ptr(scope->env_, fluent, "fluent");
        refuse_fields_of_object(*scope, "fluent", qualified(*member));
        require_path_to(*scope, "fluent", *member);
        refuse_hiding(*scope, "fluent", *member);
        record_change(scope);
        scope->add_fluent(std::move(member));
        return 0;
    });
}

int velko_user_type_add_constant(velko_type user_type, velko_constant constant) {
    return guarded<int>([&] {
        std::shared_ptr<UserTypeImpl> scope = to_user_type(user_type);
        auto member = to_cxx_ptr(scope->env_, constant, "constant");
        // Every object of the type has a value of its own; a value of the
        // constant itself belongs to no object and would break flattening.
        if (member->value()) {
            velko::InvalidParameterError e("The constant '");
            e.stream() << member->name()
                       << "' has a value of its own, but a constant of a user type takes one value per object "
                          "(velko_constant_field_new)";
            throw e;
        }
        refuse_fields_of_object(*scope, "constant", qualified(*member));
        require_path_to(*scope, "constant", *member);
        refuse_hiding(*scope, "constant", *member);
        record_change(scope);
        scope->add_constant(std::move(member));
        return 0;
    });
}

int velko_user_type_add_user_type(velko_type user_type, velko_type inner) {
    return guarded<int>([&] {
        std::shared_ptr<UserTypeImpl> inner_type = to_user_type(inner);
        std::shared_ptr<UserTypeImpl> scope = to_user_type(user_type);
        require_env(scope->env_, inner_type, "inner user type");
        record_change(scope);
        scope->add_user_type(std::move(inner_type));
        return 0;
    });
}

int velko_user_type_add_base_type(velko_type user_type, velko_type base) {
    return guarded<int>([&] {
        std::shared_ptr<UserTypeImpl> scope = to_user_type(user_type);
        std::shared_ptr<TypeBase> b = to_cxx_ptr(scope->env_, base, "base type");
        // The ANML text names a base after "<" by its name alone, which
        // reads back only as a user type's: "type Room < integer [0, 3]" is
        // no declaration the reader takes.
        if (!b->is_user_defined()) {
            velko::InvalidParameterError e("The type '");
            e.stream() << scope->name() << "' cannot derive from the type '" << b->reference_name()
                       << "': a user type's base must be a user type";
            throw e;
        }
        record_change(scope);
        scope->add_base_type(std::move(b));
        return 0;
    });
}

const char* velko_type_get_name(velko_type type) {
    return guarded<const char*>([&] { return to_cxx_ptr(type)->reference_name().c_str(); });
}

int velko_type_is_boolean(velko_type type) {
    return ask_type(type, [](const TypeBase& t) { return t.is_boolean(); });
}

int velko_type_is_integer(velko_type type) {
    return ask_type(type, [](const TypeBase& t) { return t.is_integer(); });
}

int velko_type_is_rational(velko_type type) {
    return ask_type(type, [](const TypeBase& t) { return t.is_rational(); });
}

int velko_type_is_user(velko_type type) {
    return ask_type(type, [](const TypeBase& t) { return t.is_user_defined(); });
}

int velko_type_is_finite_domain(velko_type type) {
    return ask_type(type, [](const TypeBase& t) { return t.is_finite_domain(); });
}

int velko_type_has_lower_bound(velko_type type) { return has_bound(type, true); }

int velko_type_has_upper_bound(velko_type type) { return has_bound(type, false); }

int velko_type_get_integer_lower_bound(velko_type type, long* value) { return integer_bound(type, true, value); }

int velko_type_get_integer_upper_bound(velko_type type, long* value) { return integer_bound(type, false, value); }

int velko_type_get_rational_lower_bound(velko_type type, long* numerator, long* denominator) {
    return rational_bound(type, true, numerator, denominator);
}

int velko_type_get_rational_upper_bound(velko_type type, long* numerator, long* denominator) {
    return rational_bound(type, false, numerator, denominator);
}

unsigned int velko_type_get_hash(velko_type type) {
    return static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(unchecked_object(type)));
}

int velko_type_equality(velko_type a, velko_type b) { return unchecked_object(a) == unchecked_object(b) ? 1 : 0; }

}  // extern "C"
