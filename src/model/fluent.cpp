/*
 * Builds, compares and hashes fluents, and takes registered ones out of the factory's table when
 * they die. The hash covers names alone while equality also compares the type, so fluents that
 * differ only in type collide and equality separates them. Parameter names feed the hash, so they
 * must be complete before a fluent enters a hashed table.
 */
#include "model/fluent.h"

#include <cstdint>
#include <exception>

#include "core/error.h"
#include "core/hash.h"
#include "model/gone_type.h"
#include "model/model_factory.h"
#include "model/names.h"

namespace velko::model {

std::size_t parametric_object_hash(const std::string& name, const std::vector<std::string>& path,
                                   const std::vector<std::shared_ptr<ParameterImpl>>& parameters) {
    std::hash<std::string> string_hash;
    std::uint64_t h = string_hash(name);
    for (const auto& p : path) hash_combine(h, string_hash(p));
    for (const auto& p : parameters) hash_combine(h, string_hash(p->name()));
    return static_cast<std::size_t>(h);
}

FluentImpl::FluentImpl(ModelFactory& factory, const std::string& name, std::shared_ptr<TypeBase> type,
                       std::vector<std::string> path)
    : factory_(factory.get_shared_ptr()),
      name_(checked_name(name, "fluent")),
      type_(type),
      path_(checked_path(std::move(path))) {}

FluentImpl::~FluentImpl() {
    // FluentEquality goes by content, so a discarded duplicate that called remove_fluent could
    // match the entry of the fluent that was kept.
    if (!registered_) return;
    if (auto factory = factory_.lock()) {
        try {
            factory->remove_fluent(this);
        } catch (...) {
            // Destructors are noexcept by default, so a failed removal cannot be reported to a
            // caller.
            std::terminate();
        }
    }
}

std::shared_ptr<TypeBase> FluentImpl::type() const { return lock_type(type_, "fluent", path_, name_); }

void FluentImpl::add_parameter(std::shared_ptr<ParameterImpl> p) {
    // The scan comes before the insertion, so a refused parameter leaves the list unchanged.
    for (const auto& q : parameters_) {
        if (q->name() == p->name()) {
            RedefinitionError e("Parameter '");
            e.stream() << p->name() << "' already defined for this fluent";
            throw e;
        }
    }
    parameters_.push_back(std::move(p));
}

bool FluentImpl::operator==(const FluentImpl& other) const {
    return name_ == other.name_ && path_ == other.path_ && same_parameter_objects(parameters_, other.parameters_) &&
           same_weak_object(type_, other.type_);
}

std::size_t FluentHash::operator()(const FluentImpl* f) const {
    return parametric_object_hash(f->name(), f->path(), f->parameters());
}

}  // namespace velko::model

std::size_t std::hash<velko::model::FluentImpl>::operator()(const velko::model::FluentImpl& f) const {
    return velko::model::FluentHash()(&f);
}
