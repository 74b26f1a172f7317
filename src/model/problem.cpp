/*
 * Keeps the contents of one planning problem, answers which instances belong to a type, checks
 * values given to fluents and enumerates ground fluents. The table instances_ is the source for
 * the type queries: instances(type) caches filtered copies of it, add_instance extends those
 * copies, and a counter in UserTypeImpl tells when they have to be rebuilt. Grounding reads
 * instances_ directly and makes its nodes through the environment's expression factory. The hash
 * and equality at the end work on names, object identity and node addresses, so that an equal
 * problem can be found again.
 */
#include "model/problem.h"

#include <cstdint>
#include <exception>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/hash.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/domain.h"
#include "model/environment.h"
#include "model/expressions/contains.h"
#include "model/expressions/printer.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/user_type.h"

namespace velko::model {

namespace {

using K = ExpressionOperatorKind;

// `instance` belongs to the answer of instances(type).
bool is_instance_of(const InstanceImpl& instance, const std::shared_ptr<TypeBase>& type) {
    // The local shared pointer keeps the type alive through both tests. The pointer comparison
    // settles an exact match before the bases are asked.
    std::shared_ptr<UserTypeImpl> t = instance.type();
    return t.get() == type.get() || t->is_derived_from(type, true);
}

}  // namespace

// Uses the node addresses alone, in step with the pair's own comparison: two orderings are the
// same only when they hold the same nodes in the same order.
std::size_t LabelOrderingHash::operator()(const std::pair<Node*, Node*>& p) const {
    std::uint64_t h = std::hash<Node*>()(p.first);
    hash_combine(h, std::hash<Node*>()(p.second));
    return static_cast<std::size_t>(h);
}

ProblemInstanceImpl::ProblemInstanceImpl(Environment& env)
    : EnvObject(env), TypeScope(env), ExpressionScope(env), factory_(env.get_model_factory()) {}

ProblemInstanceImpl::~ProblemInstanceImpl() {
    // A working problem that was never registered has no entry to remove.
    if (!registered_) return;
    // The factory is held weakly and may be gone before the problem; then there is no table left
    // to update. The removal runs in the destructor body, while the problem's own tables are still
    // whole and can be hashed.
    if (auto factory = factory_.lock()) {
        try {
            factory->remove_problem_instance(this);
        } catch (...) {
            // An exception must not leave a destructor, and the problem goes away whether or not
            // the removal succeeded.
            std::terminate();
        }
    }
}

void ProblemInstanceImpl::add_instance(std::shared_ptr<InstanceImpl> instance) {
    if (has_name(instance->name())) {
        RedefinitionError e("Instance '");
        e.stream() << instance->name() << "' already defined";
        throw e;
    }
    // Keep the cached answers of instances(type) in step with the table,
    // updating them in place so references handed out stay valid. Checked
    // before anything changes, so a dead type leaves the problem unchanged.
    std::vector<InstanceTable*> to_update;
    // These answers may already be behind bases_changed(). That does no harm, because
    // instances(type) then rebuilds them from instances_, which includes the new instance.
    for (auto& [type, cached] : instances_by_type_) {
        if (is_instance_of(*instance, type)) to_update.push_back(&cached);
    }
    for (InstanceTable* cached : to_update) cached->emplace(instance->name(), instance);
    // The pointer is moved only here, since the loop above still copies it.
    instances_.emplace(instance->name(), std::move(instance));
}

void ProblemInstanceImpl::add_label(const std::string& name, Node* label) {
    // Labels share one set of names with instances and with what TypeScope declares, so a label
    // cannot take the name of an instance, nor the reverse.
    if (has_name(name)) {
        RedefinitionError e("Label '");
        e.stream() << name << "' already defined";
        throw e;
    }
    labels_.emplace(name, label);
}

// The orderings form a set, so a pair given twice is kept once, while (a, b) and (b, a) are two
// entries.
void ProblemInstanceImpl::add_labels_ordering(Node* first, Node* second) { labels_orderings_.emplace(first, second); }

void ProblemInstanceImpl::add_metric(std::shared_ptr<PlanQualityMetric> metric) {
    metrics_.push_back(std::move(metric));
}

void ProblemInstanceImpl::add_action_cost(std::shared_ptr<ActionImpl> action, Node* cost) {
    for (const auto& m : metrics_) {
        // The kind is what makes the downcast valid: a metric with this kind has to be a
        // MinimizeActionCost.
        if (m->kind == MINIMIZE_ACTION_COST) {
            static_cast<MinimizeActionCost&>(*m).add_cost(std::move(action), cost);
            return;
        }
    }
    // The cost is added before the metric joins the list, so a failure in add_cost leaves metrics_
    // as it was.
    auto metric = std::make_shared<MinimizeActionCost>();
    metric->add_cost(std::move(action), cost);
    metrics_.push_back(std::move(metric));
}

bool ProblemInstanceImpl::has_name(const std::string& name) const {
    return TypeScope::has_name(name) || labels_.count(name) != 0 || instances_.count(name) != 0;
}

bool ProblemInstanceImpl::has_contains() const {
    CheckContainsWalker walker(env_, K::CONTAINS);
    for (Node* e : expressions_) {
        if (walker(e)) return true;
    }
    return false;
}

// Tries the problem's own expressions first, then asks each action and user type, and stops at the
// first hit.
bool ProblemInstanceImpl::has_forall() const {
    CheckContainsWalker walker(env_, K::FORALL);
    for (Node* e : expressions_) {
        if (walker(e)) return true;
    }
    for (const auto& [name, action] : actions_) {
        if (action->has_forall()) return true;
    }
    for (const auto& [name, type] : user_types_) {
        if (type->has_forall()) return true;
    }
    return false;
}

bool ProblemInstanceImpl::has_continuous_change() const {
    // In the problem's own expressions, a node of kind TIME is the sign of continuous change;
    // actions and user types answer for themselves.
    CheckContainsWalker walker(env_, K::TIME);
    for (Node* e : expressions_) {
        if (walker(e)) return true;
    }
    for (const auto& [name, action] : actions_) {
        if (action->has_continuous_change()) return true;
    }
    for (const auto& [name, type] : user_types_) {
        if (type->has_continuous_change()) return true;
    }
    return false;
}

// Though const, this fills and renews the mutable cache. The returned reference points into a map
// node, so adding answers for other types leaves it valid. Its contents can change with
// add_instance or a renewal, and iterators into it do not survive a renewal.
const ProblemInstanceImpl::InstanceTable& ProblemInstanceImpl::instances(const std::shared_ptr<TypeBase>& type) const {
    // A base given to a user type since the answers were cached makes its
    // objects (and those of the types below it) instances of more types.
    // The answers are renewed in place: callers may hold them.
    if (instances_by_type_at_ != UserTypeImpl::bases_changed()) {
        for (auto& [cached, answer] : instances_by_type_) {
            // Each answer is built aside and moved in whole, so an instance whose type is dead
            // raises without leaving this answer half filled.
            InstanceTable renewed;
            for (const auto& [name, instance] : instances_) {
                if (is_instance_of(*instance, cached)) renewed.emplace(name, instance);
            }
            answer = std::move(renewed);
        }
        // Set only once all answers are renewed. If the loop raises part way, the old value stays
        // and the next call starts the renewal again.
        instances_by_type_at_ = UserTypeImpl::bases_changed();
    }
    // The key is a shared pointer, so a cached type stays alive and its address cannot come to
    // stand for another type.
    if (auto it = instances_by_type_.find(type); it != instances_by_type_.end()) return it->second;
    // Computed before the entry is made: a dead instance type raises and
    // leaves no half-filled answer in the cache.
    InstanceTable result;
    for (const auto& [name, instance] : instances_) {
        if (is_instance_of(*instance, type)) result.emplace(name, instance);
    }
    return instances_by_type_.emplace(type, std::move(result)).first->second;
}

void ProblemInstanceImpl::require_listed_value(Node* value) const {
    ExpressionFactory& ef = env_.get_expression_factory();
    // Numbers, booleans and other values that are not objects pass without a check.
    if (!ef.is_instance_reference(value)) return;
    std::shared_ptr<InstanceImpl> instance = ef.get_instance_from_reference(value);
    auto it = instances_.find(instance->name());
    // The name alone is not enough: a different object that has the same name as a listed one is
    // refused too.
    if (it != instances_.end() && it->second == instance) return;
    InvalidParameterError e("The value '");
    e.stream() << instance->name() << "' is an object the problem does not list";
    throw e;
}

void ProblemInstanceImpl::require_value_of(Node* target, Node* value) const {
    // Done first, so an unlisted object gets that message even when its type is wrong as well.
    require_listed_value(value);
    ExpressionFactory& ef = env_.get_expression_factory();
    // The target has to be a fluent reference; it is not tested here.
    const std::shared_ptr<TypeBase> type = ef.get_fluent_from_reference(target)->type();
    std::shared_ptr<UserTypeImpl> object_type;
    bool fits = false;
    // Objects are tested before the kind of the fluent's type, so an object given to a boolean or
    // integer fluent fails the type comparison and the message can name the object's type.
    if (ef.is_instance_reference(value)) {
        object_type = ef.get_instance_from_reference(value)->type();
        fits = object_type == type || object_type->is_derived_from(type, true);
    } else if (type->is_boolean()) {
        fits = ef.is_boolean_constant(value);
    } else if (type->is_integer()) {
        fits = ef.is_integer_constant(value);
    } else if (type->is_rational()) {
        // An integer counts as a rational here, so a real fluent takes 3 as well as 1/2.
        fits = ef.is_integer_constant(value) || ef.is_rational_constant(value);
    } else {
        // Sets and the rest: left to the planners.
        fits = !type->is_user_defined();
    }
    if (fits) return;
    InvalidParameterError e("The value '");
    e.stream() << print_expression{value} << "'";
    // object_type is set only for objects, so a refused number or boolean gets the message without
    // this clause.
    if (object_type) e.stream() << ", an object of the type '" << object_type->reference_name() << "',";
    e.stream() << " given to the fluent '" << print_expression{target} << "' is not of its type '"
               << type->reference_name() << "'";
    throw e;
}

// The problem must already be owned by a shared pointer, or shared_from_this throws
// std::bad_weak_ptr. With booleans_only, fluents of other types are left out.
std::unordered_set<Node*> ProblemInstanceImpl::all_ground_fluents(bool booleans_only) {
    for (const auto& [name, type] : user_types_) {
        // Only the problem's own fluents_ are enumerated below, so fluents inside a user type
        // would be missed. User types that declare no actions, types or fluents are accepted.
        if (!type->actions().empty() || !type->user_types().empty() || !type->fluents().empty()) {
            throw InvalidParameterError("The problem instance is not flat!");
        }
    }
    // Held for the whole enumeration: the result is for a shared problem.
    std::shared_ptr<ProblemInstanceImpl> self = shared_from_this();
    ExpressionFactory& ef = env_.get_expression_factory();
    std::unordered_set<Node*> result;
    std::vector<std::shared_ptr<TypeBase>> types;
    std::vector<std::uint64_t> sizes;
    std::vector<Node*> args;
    // domain_item scans the instance table for each index of a user type;
    // over a million combinations that scan is the whole cost. The
    // instances of each type are listed once, and their references made
    // in the same order as domain_item would make them.
    std::unordered_map<const TypeBase*, std::vector<std::shared_ptr<InstanceImpl>>> members;
    // One entry per parameter, null when its type is not a user type. The pointers go into values
    // of members, which keep their address when the map grows.
    std::vector<const std::vector<std::shared_ptr<InstanceImpl>>*> listed;
    for (const auto& [name, fluent] : fluents_) {
        // Skipped before the parameters are looked at, so a fluent that cannot be grounded raises
        // no error when it is not asked for.
        if (booleans_only && !fluent->type()->is_boolean()) continue;
        if (!fluent->has_parameters()) {
            result.insert(ef.make_fluent_reference(fluent, {}));
            continue;
        }
        types.clear();
        sizes.clear();
        listed.clear();
        std::uint64_t combinations = 1;
        for (const auto& p : fluent->parameters()) {
            std::shared_ptr<TypeBase> t = p->type();
            if (!t->is_finite_domain()) {
                throw InvalidParameterError("The problem instance contains a non-groundable fluent.");
            }
            const std::uint64_t n = domain_size(instances_, t);
            // Tests by division before multiplying, since the product itself would wrap: with 2^40
            // combinations and n = 2^30 the limit is 2^34 - 1, so this raises. The test for zero
            // keeps the division valid.
            if (n != 0 && combinations > std::numeric_limits<std::uint64_t>::max() / n) {
                InternalError e("The number of ground instances of fluent '");
                e.stream() << fluent->name() << "' does not fit in 64 bits";
                throw e;
            }
            // One empty type makes the product 0 and it stays 0. The fluent then gets no
            // references, and the loop below never takes a remainder by zero.
            combinations *= n;
            const std::vector<std::shared_ptr<InstanceImpl>>* list = nullptr;
            if (t->is_user_defined()) {
                auto [it, fresh] = members.try_emplace(t.get());
                if (fresh) {
                    for (const auto& [instance_name, instance] : instances_) {
                        // Takes only instances of exactly this type, in name order, unlike
                        // instances(type), which also takes derived ones. The list has to match
                        // domain_size in length, because the indices below run up to that size.
                        if (instance->type().get() == t.get()) it->second.push_back(instance);
                    }
                }
                list = &it->second;
            }
            listed.push_back(list);
            types.push_back(std::move(t));
            sizes.push_back(n);
        }
        // The first parameter varies fastest; this order fixes node ids.
        for (std::uint64_t c = 0; c < combinations; ++c) {
            args.clear();
            // Reads c as a number whose digits have the bases in sizes, lowest digit first. With
            // sizes {2, 3}, c = 4 gives 4 % 2 = 0, then r = 2 and 2 % 3 = 2, so the arguments are
            // items 0 and 2.
            std::uint64_t r = c;
            for (std::size_t i = 0; i < types.size(); ++i) {
                const std::uint64_t index = r % sizes[i];
                args.push_back(listed[i] != nullptr ? ef.make_instance_reference((*listed[i])[index])
                                                    : domain_item(env_, instances_, types[i], index));
                r /= sizes[i];
            }
            result.insert(ef.make_fluent_reference(fluent, args));
        }
    }
    return result;
}

// Covers only parts that the equality below compares too, so equal problems hash alike. Orderings
// and metrics are left out; problems that differ only there share a hash and the equality tells
// them apart. A problem must not gain entries while it is a key in a hashed table, or it can no
// longer be found.
std::size_t ProblemInstanceHash::operator()(const ProblemInstanceImpl* p) const {
    std::hash<std::string> string_hash;
    std::uint64_t h = 0;
    // The tables are sorted by name, so the order in which entries were added does not change the
    // hash.
    for (const auto& [name, x] : p->instances()) hash_combine(h, string_hash(name));
    for (const auto& [name, x] : p->user_types()) hash_combine(h, string_hash(name));
    for (const auto& [name, x] : p->fluents()) hash_combine(h, string_hash(name));
    for (const auto& [name, x] : p->constants()) hash_combine(h, string_hash(name));
    for (const auto& [name, x] : p->actions()) hash_combine(h, string_hash(name));
    // Statement order counts: the same nodes in another order make a different problem, for the
    // equality as well.
    for (Node* e : p->expressions()) hash_combine(h, std::hash<Node*>()(e));
    return static_cast<std::size_t>(h);
}

namespace {

// Same size, same names in order, and the very same objects.
template <typename Table>
bool same_table(const Table& a, const Table& b) {
    return a == b;
}

bool same_metrics(const ProblemInstanceImpl::MetricList& a, const ProblemInstanceImpl::MetricList& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Shared metrics are settled by the pointer; others are compared by same_metric. The lists
        // are matched position by position, so the same metrics in another order are not equal.
        if (a[i] != b[i] && !same_metric(*a[i], *b[i])) return false;
    }
    return true;
}

}  // namespace

bool ProblemInstanceEquality::operator()(const ProblemInstanceImpl* a, const ProblemInstanceImpl* b) const {
    // Tables and expressions compare in order, whereas the label orderings are a set and compare
    // equal whatever order they were added in.
    return same_table(a->instances(), b->instances()) && same_table(a->fluents(), b->fluents()) &&
           same_table(a->user_types(), b->user_types()) && same_table(a->constants(), b->constants()) &&
           same_table(a->actions(), b->actions()) && a->expressions() == b->expressions() &&
           a->labels_orderings() == b->labels_orderings() && same_metrics(a->metrics(), b->metrics());
}

}  // namespace velko::model
