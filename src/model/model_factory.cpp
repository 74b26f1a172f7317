/*
 * Makes the environment's model objects so that equal requests share one object while it lives.
 * Plain types sit in slots that the factory owns and fills on first request. The other objects are
 * first built as unregistered candidates, filled completely and hashed; then the matching table,
 * mostly through intern, gives back an equal live object or takes the candidate in. A destroyed
 * object is later taken out by its address through the remove methods at the end. The factory must
 * itself be owned by a shared pointer, because objects are given weak references to it.
 */
#include "model/model_factory.h"

#include "core/hash.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/expressions/time_simplifier.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/metric.h"
#include "model/problem.h"
#include "model/simulated_effect.h"
#include "model/types.h"
#include "model/user_type.h"

namespace velko::model {

namespace detail {

// The shape is folded in because a lower bound of 5 and an upper bound of 5 store the same two
// numbers, 5 and 0. Without it both keys would get the same hash, and only the key's equality
// would tell them apart.
template <typename Number>
std::size_t BoundsKeyHash<Number>::operator()(const BoundsKey<Number>& k) const {
    std::uint64_t h = std::hash<Number>()(k.first);
    hash_combine(h, std::hash<Number>()(k.second));
    hash_combine(h, static_cast<std::uint64_t>(k.shape));
    return static_cast<std::size_t>(h);
}

// The operator's body is visible in this source file alone, so the number types used as bounds are
// instantiated here. A further number type needs its own line.
template struct BoundsKeyHash<integer>;
template struct BoundsKeyHash<rational>;

}  // namespace detail

// The header only forward-declares the model classes, so these comparisons are defined where the
// classes are complete. DedupTable calls them with the live object first and the candidate second,
// after their hashes have matched.
bool ModelFactory::FluentEq::operator()(const FluentImpl* a, const FluentImpl* b) const { return *a == *b; }
bool ModelFactory::ConstantEq::operator()(const ConstantImpl* a, const ConstantImpl* b) const { return *a == *b; }
bool ModelFactory::ActionEq::operator()(const ActionImpl* a, const ActionImpl* b) const {
    return ActionEquality()(a, b);
}
bool ModelFactory::InstanceEq::operator()(const InstanceImpl* a, const InstanceImpl* b) const { return *a == *b; }
bool ModelFactory::UserTypeEq::operator()(const UserTypeImpl* a, const UserTypeImpl* b) const {
    return UserTypeEquality()(a, b);
}
bool ModelFactory::SetTypeEq::operator()(const SetTypeBase* a, const SetTypeBase* b) const {
    return SetTypeEquality()(a, b);
}
bool ModelFactory::ProblemEq::operator()(const ProblemInstanceImpl* a, const ProblemInstanceImpl* b) const {
    return ProblemInstanceEquality()(a, b);
}

ModelFactory::ModelFactory(Environment& env) : EnvObject(env) {}

// Objects still alive find their weak factory pointer expired and leave
// the tables alone; the tables themselves own nothing.
ModelFactory::~ModelFactory() = default;

namespace {

// The common tail of every de-duplicating maker: hand out the equal live
// object if there is one (the unregistered candidate then dies quietly),
// otherwise share the candidate, enter it and let `on_register` finish it
// (owners of its parameters, back reference, registered flag).
template <typename X, typename Table, typename Register>
std::shared_ptr<X> intern(Table& table, std::unique_ptr<X> candidate, std::uint64_t hash, Register&& on_register) {
    if (std::shared_ptr<X> existing = table.find(*candidate, hash)) return existing;
    // The shared pointer made from a raw pointer has a control block of its own, so the weak entry
    // in the table keeps that small block and not the object's memory.
    std::shared_ptr<X> object(candidate.release());
    table.insert(object, hash);
    // Runs only for a newly entered object. When an equal one was found, the parameters passed in
    // are not given a new owner, which would have been a candidate about to die.
    on_register(object);
    return object;
}

void set_owners(const std::shared_ptr<ParametricObject>& owner,
                const std::vector<std::shared_ptr<ParameterImpl>>& parameters) {
    for (const auto& p : parameters) p->set_owner(owner);
}

}  // namespace

namespace {

// Compares addresses, not bounds: an integer type from 0 to 10 made by another factory is equal in
// content but is not found here. The cost grows with the number of bounded types.
template <typename Map>
bool among_values(const Map& map, const TypeBase* type) {
    for (const auto& entry : map) {
        if (entry.second.get() == type) return true;
    }
    return false;
}

}  // namespace

// Answers by identity for the cached numeric and boolean types. A slot not yet filled holds null,
// which never equals the address of a real type.
bool ModelFactory::made(const TypeBase& type) const {
    switch (type.kind()) {
        case TypeBase::BOOLEAN:
            return &type == boolean_type_.get();
        case TypeBase::INTEGER:
            return &type == integer_type_.get() || among_values(bounded_integer_types_, &type);
        case TypeBase::RATIONAL:
            return &type == rational_type_.get() || among_values(bounded_rational_types_, &type);
        case TypeBase::USER_DEFINED:
        case TypeBase::UNRESOLVED:
            // The "object" type and unresolved types are not in user_type_table_, so the
            // environment's address decides for all user types alike.
            return &dynamic_cast<const UserTypeImpl&>(type).env_ == &env_;
        case TypeBase::SET:
            // Recurses through nested sets until an element that is not a set decides.
            return made(*static_cast<const SetTypeBase&>(type).type());
        default:
            return true;
    }
}

// An expired factory pointer locks to null, which never equals this, so an object that outlived
// its factory belongs to no other one.
bool ModelFactory::made(const FluentImpl& fluent) const { return fluent.factory_.lock().get() == this; }
bool ModelFactory::made(const ConstantImpl& constant) const { return constant.factory_.lock().get() == this; }
bool ModelFactory::made(const InstanceImpl& instance) const { return instance.factory_.lock().get() == this; }

std::shared_ptr<BooleanTypeBase> ModelFactory::make_boolean_type() {
    if (!boolean_type_) boolean_type_ = std::make_shared<BooleanTypeBase>();
    return boolean_type_;
}

std::shared_ptr<IntegerTypeBase> ModelFactory::make_integer_type() {
    if (!integer_type_) integer_type_ = std::make_shared<IntegerTypeBase>();
    return integer_type_;
}

std::shared_ptr<IntegerTypeBase> ModelFactory::make_integer_type(const integer& lower, const integer& upper) {
    using Key = detail::BoundsKey<integer>;
    // operator[] puts an empty slot in the map when the key is new, and the next line fills it. A
    // second request for 0 and 10 finds the filled slot and returns the same object. If
    // construction throws, the slot stays empty and a later request tries again.
    auto& slot = bounded_integer_types_[Key{lower, upper, Key::BOTH}];
    if (!slot) slot = std::make_shared<IntegerTypeBase>(lower, upper);
    return slot;
}

std::shared_ptr<IntegerTypeBase> ModelFactory::make_one_bound_integer_type(const integer& bound, bool is_lower) {
    using Key = detail::BoundsKey<integer>;
    // The unused second number must be a fixed 0, or equal requests would miss each other. A lower
    // bound of 5 gives the key 5, 0, LOWER_ONLY, which differs from the two bounds 5 and 0 by its
    // shape.
    auto& slot = bounded_integer_types_[Key{bound, integer(0), is_lower ? Key::LOWER_ONLY : Key::UPPER_ONLY}];
    if (!slot) slot = std::make_shared<IntegerTypeBase>(bound, is_lower);
    return slot;
}

std::shared_ptr<RationalTypeBase> ModelFactory::make_rational_type() {
    if (!rational_type_) rational_type_ = std::make_shared<RationalTypeBase>();
    return rational_type_;
}

std::shared_ptr<RationalTypeBase> ModelFactory::make_rational_type(const rational& lower, const rational& upper) {
    using Key = detail::BoundsKey<rational>;
    // Kept in a map apart from the integer types, so the bounds 0 and 10 name two different types,
    // one integer and one rational.
    auto& slot = bounded_rational_types_[Key{lower, upper, Key::BOTH}];
    if (!slot) slot = std::make_shared<RationalTypeBase>(lower, upper);
    return slot;
}

std::shared_ptr<RationalTypeBase> ModelFactory::make_one_bound_rational_type(const rational& bound, bool is_lower) {
    using Key = detail::BoundsKey<rational>;
    auto& slot = bounded_rational_types_[Key{bound, rational(0), is_lower ? Key::LOWER_ONLY : Key::UPPER_ONLY}];
    if (!slot) slot = std::make_shared<RationalTypeBase>(bound, is_lower);
    return slot;
}

std::shared_ptr<UnresolvedType> ModelFactory::make_unresolved_type(const std::string& name) {
    // Has its own map, so an unresolved type and a user type of the same name are separate
    // objects.
    auto& slot = unresolved_types_[name];
    if (!slot) slot = std::make_shared<UnresolvedType>(env_, name);
    return slot;
}

std::shared_ptr<UserTypeImpl> ModelFactory::make_object_type() {
    // Never entered in user_type_table_, so the registered flag is not set here; the slot alone
    // keeps the type alive for the factory's life.
    if (!object_type_) object_type_ = std::make_shared<UserTypeImpl>(env_, "object", false);
    return object_type_;
}

std::shared_ptr<UserTypeImpl> ModelFactory::make_user_type(const std::string& name) {
    auto candidate = std::make_unique<UserTypeImpl>(env_, name, false);
    const std::uint64_t hash = UserTypeHash()(candidate.get());
    return intern(user_type_table_, std::move(candidate), hash, [this](const std::shared_ptr<UserTypeImpl>& t) {
        // The constructor was given the environment and not the factory, so the back reference is
        // set here. It is weak, so a type does not prolong the factory's life.
        t->factory_ = weak_from_this();
        t->registered_ = true;
    });
}

std::shared_ptr<SetTypeBase> ModelFactory::make_set_type(std::shared_ptr<TypeBase> element) {
    // The element must not be null, as it is read at once. Sets of unresolved types are found by
    // the element's name, not by its address.
    if (element->is_unresolved()) {
        auto& slot = unresolved_set_types_[static_cast<UserTypeImpl&>(*element).name()];
        if (!slot) slot = std::make_shared<SetTypeBase>(env_, element);
        return slot;
    }
    if (element->is_user_defined()) {
        // The map used further down holds its keys strongly and would keep a user type alive as
        // long as the factory. The weak table avoids that. The steps are those of intern, with the
        // flag set last.
        auto candidate = std::make_unique<SetTypeBase>(env_, element);
        const std::uint64_t hash = SetTypeHash()(candidate.get());
        if (std::shared_ptr<SetTypeBase> existing = set_type_table_.find(*candidate, hash)) return existing;
        std::shared_ptr<SetTypeBase> object(candidate.release());
        set_type_table_.insert(object, hash);
        object->set_shared();
        return object;
    }
    // The key is the element's address, which is enough because equal plain types are already one
    // object: two requests for sets over integers from 0 to 10 arrive with the same element.
    auto& slot = set_types_by_element_[element];
    if (!slot) slot = std::make_shared<SetTypeBase>(env_, element);
    return slot;
}

std::shared_ptr<FluentImpl> ModelFactory::make_fluent(const std::string& name, std::shared_ptr<TypeBase> type,
                                                      const std::vector<std::string>& path,
                                                      const std::vector<std::shared_ptr<ParameterImpl>>& parameters) {
    auto candidate = std::make_unique<FluentImpl>(*this, name, std::move(type), path);
    for (const auto& p : parameters) candidate->add_parameter(p);
    // Taken after the parameters are added, so that hash and comparison see the finished fluent.
    const std::uint64_t hash = FluentHash()(candidate.get());
    return intern(fluent_table_, std::move(candidate), hash,
                  [](const std::shared_ptr<FluentImpl>& f) {
                      set_owners(f, f->parameters());
                      f->set_shared();
                  });
}

std::shared_ptr<ConstantImpl> ModelFactory::make_constant(
    const std::string& name, std::shared_ptr<TypeBase> type, const std::vector<std::string>& path,
    const std::vector<std::shared_ptr<ParameterImpl>>& parameters,
    const std::map<std::string, std::shared_ptr<FunctionValueImpl>>& values) {
    auto candidate = std::make_unique<ConstantImpl>(*this, name, std::move(type), path);
    // Parameters go in before the values, because set_value records the constant's parameters on
    // the table as what later entries must fit.
    for (const auto& p : parameters) candidate->add_parameter(p);
    for (const auto& [key, table] : values) candidate->set_value(key, table);
    const std::uint64_t hash = ConstantHash()(candidate.get());
    return intern(constant_table_, std::move(candidate), hash,
                  [](const std::shared_ptr<ConstantImpl>& c) {
                      set_owners(c, c->parameters());
                      c->set_shared();
                  });
}

std::shared_ptr<ActionImpl> ModelFactory::make_action(
    const std::string& name, const std::vector<std::string>& path, bool is_process,
    const std::vector<std::shared_ptr<ParameterImpl>>& parameters, const std::vector<Node*>& expressions,
    const std::vector<std::shared_ptr<SimulatedEffectImpl>>& simulated_effects) {
    auto candidate = std::make_unique<ActionImpl>(env_, name, path, is_process);
    for (const auto& p : parameters) candidate->add_parameter(p);
    ExpressionFactory& ef = env_.get_expression_factory();
    // Every reader, compiler and the C interface make actions here: the one
    // place where a time is known to be a time of an action, wherever it
    // stands (in a forall's body, a containment, a simulated effect), and
    // every component reads it as made here.
    std::vector<Node*> timings;
    timings.reserve(simulated_effects.size());
    // Collected before the statements are rewritten, because exact_times takes this list too and
    // replaces the times in place. Entry i must keep belonging to simulated effect i, as the later
    // loop pairs them by index.
    for (const auto& s : simulated_effects) timings.push_back(s->timing);
    // A statement written without a time is read at the start here, once,
    // so that no reader of an action's statements passes over it.
    for (Node* e : exact_times(ef, is_process ? expressions : untimed_at_start(ef, expressions), true, &timings)) {
        candidate->add_expression(e);
    }
    for (std::size_t i = 0; i < simulated_effects.size(); ++i) {
        const std::shared_ptr<SimulatedEffectImpl>& s = simulated_effects[i];
        // Every component reads the effect's time as the child of a point
        // interval: one made otherwise is refused, as written, before any
        // reads it.
        if (!simulated_timing_refusal(ef, timings[i]).empty()) {
            // The time as written is checked first so that the error speaks of what the caller
            // gave. The second call raises when only the rewritten time is refused. Either way the
            // action has not been entered in the table yet.
            require_simulated_timing(ef, s->timing);
            require_simulated_timing(ef, timings[i]);
        }
        // A record is never changed: one whose time was not written as made
        // here is copied with the time made.
        candidate->add_simulated_effect(
            timings[i] == s->timing ? s : std::make_shared<SimulatedEffectImpl>(timings[i], s->fluents, s->function));
    }
    // Taken after the rewriting, so requests are compared by their statements as made and not as
    // written.
    const std::uint64_t hash = ActionHash()(candidate.get());
    return intern(action_table_, std::move(candidate), hash, [this](const std::shared_ptr<ActionImpl>& a) {
        a->factory_ = weak_from_this();
        set_owners(a, a->parameters());
        a->set_shared();
    });
}

std::shared_ptr<InstanceImpl> ModelFactory::make_instance(const std::string& name,
                                                          std::shared_ptr<UserTypeImpl> type) {
    // The instance keeps its type weakly, so someone else must hold the type for type() to go on
    // working.
    auto candidate = std::make_unique<InstanceImpl>(*this, name, std::move(type));
    // The hash covers the name alone. Two objects named "b1" of different live types share a hash,
    // and InstanceEq keeps them apart by type.
    const std::uint64_t hash = InstanceHash()(candidate.get());
    return intern(instance_table_, std::move(candidate), hash, [](const std::shared_ptr<InstanceImpl>& i) { i->set_shared(); });
}

std::shared_ptr<ProblemInstanceImpl> ModelFactory::make_problem_instance(
    const std::vector<std::shared_ptr<ActionImpl>>& actions, const std::vector<std::shared_ptr<FluentImpl>>& fluents,
    const std::vector<std::shared_ptr<ConstantImpl>>& constants,
    const std::vector<std::shared_ptr<InstanceImpl>>& instances,
    const std::vector<std::shared_ptr<UserTypeImpl>>& user_types, const std::vector<Node*>& expressions,
    const std::vector<std::pair<Node*, Node*>>& label_orderings,
    const std::vector<std::shared_ptr<PlanQualityMetric>>& metrics) {
    auto candidate = std::make_unique<ProblemInstanceImpl>(env_);
    for (const auto& a : actions) candidate->add_action(a);
    for (const auto& f : fluents) candidate->add_fluent(f);
    for (const auto& c : constants) candidate->add_constant(c);
    for (const auto& i : instances) candidate->add_instance(i);
    for (const auto& u : user_types) {
        candidate->add_user_type(u);
        // make_set_type hands out the live set type over this user type if there is one, so
        // problems sharing a user type share its set type as well.
        candidate->add_set_type(make_set_type(u));
    }
    for (const auto& [a, b] : label_orderings) candidate->add_labels_ordering(a, b);
    ExpressionFactory& ef = env_.get_expression_factory();
    // Called without the action flag that make_action passes, and without untimed_at_start: no
    // action's start is assumed for a problem's statements.
    for (Node* e : exact_times(ef, expressions)) {
        candidate->add_expression(e);
        // The order of the tests matters: the first makes sure child 0 is the time of the
        // statement, the second that this time is a containment whose label can be read.
        if (ef.is_temporal_expression(e) && ef.is_contains(e->child(0))) {
            const std::string& label = ef.get_label_from_contains(e->child(0));
            // An empty label means the containment is unlabelled. The node recorded is the
            // rewritten one just added, so label and statement list refer to the same node.
            if (!label.empty()) candidate->add_label(label, e);
        }
    }
    for (const auto& m : metrics) candidate->add_metric(m);
    // Taken last, when the metrics are in as well, so the problem is compared as a whole.
    const std::uint64_t hash = ProblemInstanceHash()(candidate.get());
    return intern(problem_table_, std::move(candidate), hash, [this](const std::shared_ptr<ProblemInstanceImpl>& p) {
        p->factory_ = weak_from_this();
        p->set_shared();
    });
}

// These run while the object is being destroyed, when its weak entry has already expired, so find
// cannot hand it out in the meantime. Removal goes by address and stored hash, so an equal object
// registered since then keeps its own entry.
void ModelFactory::remove_user_type(UserTypeImpl* type) { user_type_table_.remove(type); }
void ModelFactory::remove_set_type(SetTypeBase* type) { set_type_table_.remove(type); }
void ModelFactory::remove_fluent(FluentImpl* fluent) { fluent_table_.remove(fluent); }
void ModelFactory::remove_constant(ConstantImpl* constant) { constant_table_.remove(constant); }
void ModelFactory::remove_action(ActionImpl* action) { action_table_.remove(action); }
void ModelFactory::remove_instance(InstanceImpl* instance) { instance_table_.remove(instance); }
void ModelFactory::remove_problem_instance(ProblemInstanceImpl* problem) { problem_table_.remove(problem); }

}  // namespace velko::model
