/*
 * Holds the value tables of a constant by scope key, and decides when two constants are equal and
 * which values and arguments fit one. The constructor checks name and path, add_parameter
 * completes the signature, and set_value ties each table to the factory and to that signature.
 * Factory and type are held weakly, so a constant keeps neither alive. Equality and hashing serve
 * hashed lookup of constants, and a registered constant takes itself off the factory when
 * destroyed.
 */
#include "model/constant.h"

#include <exception>

#include "core/error.h"
#include "model/environment.h"
#include "model/expressions/type_checker.h"
#include "model/fluent.h"
#include "model/gone_type.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/names.h"
#include "model/types.h"

namespace velko::model {

namespace {

// With equal sizes a one-way check is enough: if each tuple of `a` is found in `b` with the same
// value, `b` has no room for an extra one.
bool same_table(const FunctionValueImpl& a, const FunctionValueImpl& b) {
    if (a.default_value() != b.default_value()) return false;
    if (a.assignments().size() != b.assignments().size()) return false;
    for (const auto& [tuple, value] : a.assignments()) {
        auto it = b.assignments().find(tuple);
        if (it == b.assignments().end() || it->second != value) return false;
    }
    return true;
}

}  // namespace

ConstantImpl::ConstantImpl(ModelFactory& factory, const std::string& name, std::shared_ptr<TypeBase> type,
                           std::vector<std::string> path)
    : factory_(factory.get_shared_ptr()),
      name_(checked_name(name, "constant")),
      type_(type),
      path_(checked_path(std::move(path))) {}

// A constant that was never registered has nothing to remove, and neither has one that outlives
// its factory, since the weak pointer then locks to null. An exception must not leave a
// destructor, so a failed removal ends the program.
ConstantImpl::~ConstantImpl() {
    if (!registered_) return;
    if (auto factory = factory_.lock()) {
        try {
            factory->remove_constant(this);
        } catch (...) {
            std::terminate();
        }
    }
}

std::shared_ptr<TypeBase> ConstantImpl::type() const { return lock_type(type_, "constant", path_, name_); }

// Parameters take part in both hash and equality, so they belong in place before the constant is
// put in a hashed table.
void ConstantImpl::add_parameter(std::shared_ptr<ParameterImpl> p) {
    for (const auto& q : parameters_) {
        if (q->name() == p->name()) {
            RedefinitionError e("Parameter '");
            e.stream() << p->name() << "' already defined for this constant";
            throw e;
        }
    }
    parameters_.push_back(std::move(p));
}

std::shared_ptr<FunctionValueImpl> ConstantImpl::value() const { return value(std::string()); }

// A null table stored under the key reads the same as a missing key.
std::shared_ptr<FunctionValueImpl> ConstantImpl::value(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : it->second;
}

std::shared_ptr<FunctionValueImpl> ConstantImpl::value(const std::shared_ptr<InstanceImpl>& object) const {
    return value(object->name());
}

void ConstantImpl::set_value(std::shared_ptr<FunctionValueImpl> v) { set_value(std::string(), std::move(v)); }

// Add the parameters before setting values, since typed_by is handed the list as it stands at this
// call. A null table skips both calls but still makes an entry, which counts in the size compared
// by operator==.
void ConstantImpl::set_value(const std::string& key, std::shared_ptr<FunctionValueImpl> v) {
    if (v) {
        v->held_by(factory_.lock());
        v->typed_by(name_, type_, parameters_);
    }
    values_[key] = std::move(v);
}

void ConstantImpl::set_value(const std::shared_ptr<InstanceImpl>& object, std::shared_ptr<FunctionValueImpl> v) {
    set_value(object->name(), std::move(v));
}

bool ConstantImpl::operator==(const ConstantImpl& other) const {
    if (name_ != other.name_ || path_ != other.path_ || !same_parameter_objects(parameters_, other.parameters_)) {
        return false;
    }
    if (values_.size() != other.values_.size()) return false;
    // Both maps are sorted by key and of equal size, so walking them in step pairs equal keys; the
    // first difference in keys settles it.
    for (auto a = values_.begin(), b = other.values_.begin(); a != values_.end(); ++a, ++b) {
        if (a->first != b->first) return false;
        if (a->second != b->second) {
            // A null table is never stored by the system; treat it as a
            // table of its own rather than read through it.
            if (!a->second || !b->second || !same_table(*a->second, *b->second)) return false;
        }
    }
    return same_weak_object(type_, other.type_);
}

bool same_kind_of_value(const TypeBase& expected, const std::shared_ptr<TypeBase>& given) {
    return expected.is_equal(given) || (expected.is_integer() && given->is_integer()) ||
           (expected.is_rational() && (given->is_rational() || given->is_integer()));
}

// The kind is tested first, then the range for numbers only. For an integer type [0, 10], the
// value 12 passes the first test and is turned down by the second.
bool fits_constant(Environment& env, const std::shared_ptr<TypeBase>& type, Node* value) {
    ExpressionTypeChecker& checker = env.get_type_checker();
    std::shared_ptr<TypeBase> given = checker(value);
    if (!same_kind_of_value(*type, given)) return false;
    return !(type->is_integer() || type->is_rational()) || checker.compatible_operands(type, given, false);
}

bool fits_constant_arguments(Environment& env, const std::vector<std::shared_ptr<ParameterImpl>>& parameters,
                             const std::vector<Node*>& arguments) {
    // More arguments than parameters has no parameter to be checked against.
    if (arguments.size() > parameters.size()) return false;
    ExpressionTypeChecker& checker = env.get_type_checker();
    // Only the arguments given are checked: one argument for a constant of two parameters is
    // compared with the first, and an empty list fits.
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        if (!same_kind_of_value(*parameters[k]->type(), checker(arguments[k]))) return false;
    }
    return true;
}

// Type and values are left out, which equality allows: equal constants still hash alike. Replacing
// a value table therefore never changes the hash of a stored constant.
std::size_t ConstantHash::operator()(const ConstantImpl* c) const {
    return parametric_object_hash(c->name(), c->path(), c->parameters());
}

}  // namespace velko::model

std::size_t std::hash<velko::model::ConstantImpl>::operator()(const velko::model::ConstantImpl& c) const {
    return velko::model::ConstantHash()(&c);
}
