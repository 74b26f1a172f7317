// The model factory: the single maker of the environment's types, user
// types, instances, fluents, constants, actions and problems.
//
// Plain types (boolean, unbounded and bounded numeric types, unresolved
// types, set types over non-user elements, the "object" type) are cached and
// held by the factory for its life. Everything else is de-duplicated: a
// request equal to a live object returns that object, so model objects can
// be compared and hashed by identity everywhere else. The factory does not
// own de-duplicated objects; each registered object removes itself from the
// factory's table in its destructor (if the factory still lives).
//
// The environment makes the factory with std::make_shared and keeps it for
// its whole life; objects keep the factory only weakly.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/numbers.h"
#include "model/env_object.h"

namespace velko {
struct Node;
}

namespace velko::model {

class ActionImpl;
class BooleanTypeBase;
class ConstantImpl;
class FluentImpl;
class FunctionValueImpl;
class InstanceImpl;
class IntegerTypeBase;
class ParameterImpl;
class ProblemInstanceImpl;
class RationalTypeBase;
class SetTypeBase;
class TypeBase;
class UnresolvedType;
class UserTypeImpl;
struct PlanQualityMetric;
struct SimulatedEffectImpl;

namespace detail {

// De-duplication table of one kind: finds a live object equal to a
// candidate by the candidate's hash, and forgets an object by its address.
// The hash is kept per entry, so an object whose content changed after
// registration (a constant given new values) is still removed correctly.
// Entries hold no ownership.
template <typename X, typename Equal>
class DedupTable {
public:
    // The live registered object equal to `candidate`, or empty.
    std::shared_ptr<X> find(const X& candidate, std::uint64_t hash) const {
        auto [first, last] = by_hash_.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            auto entry = by_address_.find(it->second);
            // Lock before reading: never look inside an object that died.
            std::shared_ptr<X> live = entry->second.object.lock();
            if (live && Equal()(live.get(), &candidate)) return live;
        }
        return nullptr;
    }

    void insert(const std::shared_ptr<X>& object, std::uint64_t hash) {
        by_address_[object.get()] = Entry{hash, object};
        by_hash_.emplace(hash, object.get());
    }

    // Nothing happens for an object that is not in the table.
    void remove(const X* object) {
        auto entry = by_address_.find(const_cast<X*>(object));
        if (entry == by_address_.end()) return;
        auto [first, last] = by_hash_.equal_range(entry->second.hash);
        for (auto it = first; it != last; ++it) {
            if (it->second == object) {
                by_hash_.erase(it);
                break;
            }
        }
        by_address_.erase(entry);
    }

    std::size_t size() const { return by_address_.size(); }

private:
    struct Entry {
        std::uint64_t hash;
        std::weak_ptr<X> object;
    };
    std::unordered_multimap<std::uint64_t, X*> by_hash_;
    std::unordered_map<X*, Entry> by_address_;
};

// Key of a bounded numeric type: both bounds, or one bound and its side.
template <typename Number>
struct BoundsKey {
    enum Shape : int { BOTH = 0, LOWER_ONLY = 1, UPPER_ONLY = 2 };
    Number first;
    Number second;  // 0 unless the shape is BOTH
    Shape shape;
    bool operator==(const BoundsKey& o) const {
        return shape == o.shape && first == o.first && second == o.second;
    }
};

template <typename Number>
struct BoundsKeyHash {
    std::size_t operator()(const BoundsKey<Number>& k) const;
};

}  // namespace detail

class ModelFactory : public EnvObject, public std::enable_shared_from_this<ModelFactory> {
public:
    explicit ModelFactory(Environment& env);
    ~ModelFactory() override;
    ModelFactory(const ModelFactory&) = delete;
    ModelFactory& operator=(const ModelFactory&) = delete;

    std::shared_ptr<ModelFactory> get_shared_ptr() { return shared_from_this(); }

    std::shared_ptr<BooleanTypeBase> make_boolean_type();
    std::shared_ptr<IntegerTypeBase> make_integer_type();
    std::shared_ptr<IntegerTypeBase> make_integer_type(const integer& lower, const integer& upper);
    // One bound, the lower one when `is_lower`. Only a real bool selects this
    // overload, so make_integer_type(0, 10) means the two bounds 0 and 10.
    template <std::same_as<bool> Bool>
    std::shared_ptr<IntegerTypeBase> make_integer_type(const integer& bound, Bool is_lower) {
        return make_one_bound_integer_type(bound, is_lower);
    }
    std::shared_ptr<RationalTypeBase> make_rational_type();
    std::shared_ptr<RationalTypeBase> make_rational_type(const rational& lower, const rational& upper);
    template <std::same_as<bool> Bool>
    std::shared_ptr<RationalTypeBase> make_rational_type(const rational& bound, Bool is_lower) {
        return make_one_bound_rational_type(bound, is_lower);
    }
    std::shared_ptr<UnresolvedType> make_unresolved_type(const std::string& name);
    // Not registered: make_user_type("object") makes a separate type.
    std::shared_ptr<UserTypeImpl> make_object_type();
    std::shared_ptr<UserTypeImpl> make_user_type(const std::string& name);
    std::shared_ptr<SetTypeBase> make_set_type(std::shared_ptr<TypeBase> element);

    std::shared_ptr<FluentImpl> make_fluent(const std::string& name, std::shared_ptr<TypeBase> type,
                                            const std::vector<std::string>& path,
                                            const std::vector<std::shared_ptr<ParameterImpl>>& parameters);
    std::shared_ptr<ConstantImpl> make_constant(
        const std::string& name, std::shared_ptr<TypeBase> type, const std::vector<std::string>& path,
        const std::vector<std::shared_ptr<ParameterImpl>>& parameters,
        const std::map<std::string, std::shared_ptr<FunctionValueImpl>>& values);
    // A statement of an action that is not a process written without a
    // time, other than one bounding its length, is read at the start here,
    // once (untimed_at_start: `h := true` is `[start] h := true`). Every
    // time the action holds is made exact here, once (exact_times in
    // an action: a time that names no anchor lies that far from the start),
    // a simulated effect's timing with them: an effect whose timing this
    // changes is held as a copy with the timing made (two requests with one
    // such effect make two actions; the C interface gives timings as made).
    // Raises InvalidParameterError for a timing simulated_timing_refusal
    // refuses.
    std::shared_ptr<ActionImpl> make_action(
        const std::string& name, const std::vector<std::string>& path, bool is_process,
        const std::vector<std::shared_ptr<ParameterImpl>>& parameters, const std::vector<Node*>& expressions,
        const std::vector<std::shared_ptr<SimulatedEffectImpl>>& simulated_effects);
    std::shared_ptr<InstanceImpl> make_instance(const std::string& name, std::shared_ptr<UserTypeImpl> type);
    // Every user type given brings its set type into the problem; every
    // expression timed by a labelled containment is recorded under its label.
    std::shared_ptr<ProblemInstanceImpl> make_problem_instance(
        const std::vector<std::shared_ptr<ActionImpl>>& actions,
        const std::vector<std::shared_ptr<FluentImpl>>& fluents,
        const std::vector<std::shared_ptr<ConstantImpl>>& constants,
        const std::vector<std::shared_ptr<InstanceImpl>>& instances,
        const std::vector<std::shared_ptr<UserTypeImpl>>& user_types, const std::vector<Node*>& expressions,
        const std::vector<std::pair<Node*, Node*>>& label_orderings,
        const std::vector<std::shared_ptr<PlanQualityMetric>>& metrics);

    // Whether this factory made the object, that is whether it belongs to
    // this environment. A set type goes with its element; string, interval
    // and void types are made by nobody in particular and belong anywhere.
    bool made(const TypeBase& type) const;
    bool made(const FluentImpl& fluent) const;
    bool made(const ConstantImpl& constant) const;
    bool made(const InstanceImpl& instance) const;

    // Called only from the destructors of registered objects.
    void remove_user_type(UserTypeImpl* type);
    void remove_set_type(SetTypeBase* type);
    void remove_fluent(FluentImpl* fluent);
    void remove_constant(ConstantImpl* constant);
    void remove_action(ActionImpl* action);
    void remove_instance(InstanceImpl* instance);
    void remove_problem_instance(ProblemInstanceImpl* problem);

private:
    std::shared_ptr<IntegerTypeBase> make_one_bound_integer_type(const integer& bound, bool is_lower);
    std::shared_ptr<RationalTypeBase> make_one_bound_rational_type(const rational& bound, bool is_lower);

    struct FluentEq {
        bool operator()(const FluentImpl* a, const FluentImpl* b) const;
    };
    struct ConstantEq {
        bool operator()(const ConstantImpl* a, const ConstantImpl* b) const;
    };
    struct ActionEq {
        bool operator()(const ActionImpl* a, const ActionImpl* b) const;
    };
    struct InstanceEq {
        bool operator()(const InstanceImpl* a, const InstanceImpl* b) const;
    };
    struct UserTypeEq {
        bool operator()(const UserTypeImpl* a, const UserTypeImpl* b) const;
    };
    struct SetTypeEq {
        bool operator()(const SetTypeBase* a, const SetTypeBase* b) const;
    };
    struct ProblemEq {
        bool operator()(const ProblemInstanceImpl* a, const ProblemInstanceImpl* b) const;
    };

    std::shared_ptr<BooleanTypeBase> boolean_type_;
    std::shared_ptr<RationalTypeBase> rational_type_;
    std::unordered_map<detail::BoundsKey<rational>, std::shared_ptr<RationalTypeBase>,
                       detail::BoundsKeyHash<rational>>
        bounded_rational_types_;
    std::shared_ptr<IntegerTypeBase> integer_type_;
    std::unordered_map<detail::BoundsKey<integer>, std::shared_ptr<IntegerTypeBase>,
                       detail::BoundsKeyHash<integer>>
        bounded_integer_types_;
    std::unordered_map<std::shared_ptr<TypeBase>, std::shared_ptr<SetTypeBase>> set_types_by_element_;
    detail::DedupTable<SetTypeBase, SetTypeEq> set_type_table_;
    detail::DedupTable<UserTypeImpl, UserTypeEq> user_type_table_;
    detail::DedupTable<FluentImpl, FluentEq> fluent_table_;
    detail::DedupTable<ConstantImpl, ConstantEq> constant_table_;
    detail::DedupTable<ActionImpl, ActionEq> action_table_;
    detail::DedupTable<InstanceImpl, InstanceEq> instance_table_;
    detail::DedupTable<ProblemInstanceImpl, ProblemEq> problem_table_;
    std::unordered_map<std::string, std::shared_ptr<UnresolvedType>> unresolved_types_;
    std::unordered_map<std::string, std::shared_ptr<SetTypeBase>> unresolved_set_types_;
    std::shared_ptr<UserTypeImpl> object_type_;
};

}  // namespace velko::model
