// Entry, scope bookkeeping and the type pass of name resolution. The
// expression pass is in name_resolution_expressions.cpp.
#include "parsers/name_resolution.h"

#include <string>
#include <utility>

#include "core/error.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/metric.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/types.h"
#include "model/user_type.h"

namespace velko {

using model::ActionImpl;
using model::ConstantImpl;
using model::FluentImpl;
using model::InstanceImpl;
using model::MinimizeActionCost;
using model::ParameterImpl;
using model::PlanQualityMetric;
using model::ProblemInstanceImpl;
using model::SetTypeBase;
using model::TypeBase;
using model::UserTypeImpl;

void add_type(TypeTable& table, TypeTable& saved, std::unordered_set<std::string>& added, const std::string& name,
              std::shared_ptr<TypeBase> type) {
    auto it = table.find(name);
    if (it == table.end()) {
        added.insert(name);
        table.emplace(name, std::move(type));
        return;
    }
    // A name first bound in this scope is removed on leaving it, so its
    // in-scope binding must not be mistaken for an outer one.
    if (added.count(name) == 0) saved.try_emplace(name, it->second);
    it->second = std::move(type);
}

void restore_types(TypeTable& table, const TypeTable& saved, const std::unordered_set<std::string>& added) {
    for (const auto& [name, type] : saved) table[name] = type;
    for (const auto& name : added) table.erase(name);
}

void add_subs(BindingTable& table, BindingTable& saved, NodeSet& added, Node* key, Node* value) {
    auto it = table.find(key);
    if (it == table.end()) {
        added.insert(key);
        table.emplace(key, value);
        return;
    }
    if (added.count(key) == 0) saved.try_emplace(key, it->second);
    it->second = value;
}

void restore_subs(BindingTable& table, const BindingTable& saved, const NodeSet& added) {
    for (const auto& [key, value] : saved) table[key] = value;
    for (Node* key : added) table.erase(key);
}

namespace {

const std::string& type_name(const TypeBase& type) { return static_cast<const UserTypeImpl&>(type).name(); }

std::shared_ptr<TypeBase> bound_type(const TypeTable& types, const std::string& key, const std::string& name) {
    auto it = types.find(key);
    if (it == types.end()) {
        UnresolvedSymbolError e(name);
        e.stream() << ": type unknown";
        throw e;
    }
    return it->second;
}

// The user type bound to `name`, or null: a name may also be bound to a
// set type or to nothing.
std::shared_ptr<TypeBase> bound_user_type(const TypeTable& types, const std::string& name) {
    auto it = types.find(name);
    return it != types.end() && it->second->is_user_defined() ? it->second : nullptr;
}

std::vector<std::shared_ptr<ParameterImpl>> resolve_parameters(const std::vector<std::shared_ptr<ParameterImpl>>& ps,
                                                               const TypeTable& types) {
    std::vector<std::shared_ptr<ParameterImpl>> resolved;
    resolved.reserve(ps.size());
    for (const auto& p : ps) resolved.push_back(std::make_shared<ParameterImpl>(p->name(), resolve_type(p, types)));
    return resolved;
}

// A base found by name in place of its placeholder. A type that would derive
// from itself is a bad declaration of the text: it is refused as the
// reader's own error.
void replace_base(UserTypeImpl& type, const std::shared_ptr<TypeBase>& placeholder, std::shared_ptr<TypeBase> base) {
    std::string refusal = type.base_cycle_message(*base);
    if (!refusal.empty()) throw ParserError(std::move(refusal));
    type.resolve_base_type(placeholder, std::move(base));
}

// The inheritance statement of one type. The base set changes while it is
// walked, hence the copy.
void resolve_bases(UserTypeImpl& type, const TypeTable& types) {
    const UserTypeImpl::BaseTypeSet bases = type.base_types();
    for (const auto& base : bases) {
        if (base->is_unresolved()) {
            auto it = types.find(type_name(*base));
            if (it == types.end()) {
                UnresolvedSymbolError e(type_name(*base));
                e.stream() << ": unknown type used in inheritance statement";
                throw e;
            }
            replace_base(type, base, it->second);
        } else if (base->is_user_defined()) {
            // A base given as a user type object stands for the problem's
            // own type of that name, which is a fresh one (see copy_user_type).
            if (auto bound = bound_user_type(types, type_name(*base)); bound && bound != base) {
                replace_base(type, base, std::move(bound));
            }
        }
    }
}

// The user type that stands for `original` in the resolved problem. The
// original may be shared with other live problems (the model factory keeps
// one live user type per name), so it is never changed: the copy starts with
// the original's bases and declarations, which the type pass then replaces,
// and with copies of its nested types. Copies are not entered in the
// factory's table, so every resolution owns its user types alone.
std::shared_ptr<UserTypeImpl> copy_user_type(Environment& env, const UserTypeImpl& original) {
    auto copy = std::make_shared<UserTypeImpl>(env, original.name(), false);
    for (const auto& [name, nested] : original.user_types()) copy->add_user_type(copy_user_type(env, *nested));
    for (const auto& [name, fluent] : original.fluents()) copy->add_fluent(fluent);
    for (const auto& [name, constant] : original.constants()) copy->add_constant(constant);
    for (const auto& [name, action] : original.actions()) copy->add_action(action);
    for (const auto& base : original.base_types()) copy->add_base_type(base);
    return copy;
}

// Costs of the actions declared inside user types, carried from the
// original types to their resolved copies where the reader gave one. An
// action without a cost is left out; the expression pass reports it.
void carry_member_costs(const UserTypeImpl& original, const UserTypeImpl& copy, const MinimizeActionCost& costs,
                        ActionCostTable& new_costs) {
    for (const auto& [name, action] : original.actions()) {
        auto cost = costs.costs.find(action);
        auto rebuilt = copy.actions().find(name);
        if (cost != costs.costs.end() && cost->second != nullptr && rebuilt != copy.actions().end()) {
            new_costs.emplace(rebuilt->second, cost->second);
        }
    }
    for (const auto& [name, nested] : original.user_types()) {
        if (auto it = copy.user_types().find(name); it != copy.user_types().end()) {
            carry_member_costs(*nested, *it->second, costs, new_costs);
        }
    }
}

}  // namespace

std::shared_ptr<TypeBase> resolve_type(const std::shared_ptr<TypeBase>& type, const TypeTable& types) {
    if (type->is_unresolved()) return bound_type(types, type_name(*type), type_name(*type));
    if (type->is_set()) {
        const std::shared_ptr<TypeBase>& element = static_cast<const SetTypeBase&>(*type).type();
        const bool by_name = element->is_unresolved() || element->is_user_defined();
        if (!by_name) return type;
        const std::string key = "set(" + type_name(*element) + ")";
        if (element->is_unresolved()) return bound_type(types, key, type_name(*element));
        auto it = types.find(key);
        return it != types.end() ? it->second : type;
    }
    if (type->is_user_defined()) {
        if (auto bound = bound_user_type(types, type_name(*type))) return bound;
    }
    return type;
}

NameResolver::NameResolver(Environment& env)
    : EnvObject(env), boolean_type_(env.get_model_factory()->make_boolean_type()) {}

NameResolver::~NameResolver() = default;

std::shared_ptr<ProblemInstanceImpl> NameResolver::operator()(std::shared_ptr<ProblemInstanceImpl> problem) const {
    std::shared_ptr<ProblemInstanceImpl> typed = resolve_types(std::move(problem));
    return resolve_expressions(std::move(typed));
}

Node* NameResolver::action_cost(const MinimizeActionCost& metric, const std::shared_ptr<ActionImpl>& action) {
    auto it = metric.costs.find(action);
    if (it == metric.costs.end() || it->second == nullptr) {
        InternalError e("The following action does not have a cost: ");
        e.stream() << action->name();
        throw e;
    }
    return it->second;
}

std::shared_ptr<FluentImpl> NameResolver::resolve_fluent(std::shared_ptr<FluentImpl> fluent, TypeTable& types,
                                                         ScopePath& path) const {
    std::shared_ptr<TypeBase> type = resolve_type(fluent, types);
    return env_.get_model_factory()->make_fluent(fluent->name(), std::move(type), path,
                                                 resolve_parameters(fluent->parameters(), types));
}

std::shared_ptr<ConstantImpl> NameResolver::resolve_constant(std::shared_ptr<ConstantImpl> constant, TypeTable& types,
                                                             ScopePath& path) const {
    std::shared_ptr<TypeBase> type = resolve_type(constant, types);
    return env_.get_model_factory()->make_constant(constant->name(), std::move(type), path,
                                                   resolve_parameters(constant->parameters(), types),
                                                   constant->all_values());
}

std::shared_ptr<InstanceImpl> NameResolver::resolve_instance(std::shared_ptr<InstanceImpl> instance,
                                                             TypeTable& types) const {
    std::shared_ptr<TypeBase> type = resolve_type(instance, types);
    // Only user types are bound to plain names, but the instance must not
    // be made of anything else whatever the table holds.
    if (!type->is_user_defined()) {
        TypeCheckingError e("The instance '");
        e.stream() << instance->name() << "' is declared with the type " << type->reference_name()
                   << ", which is not a user type";
        throw e;
    }
    return env_.get_model_factory()->make_instance(instance->name(), std::static_pointer_cast<UserTypeImpl>(type));
}

std::shared_ptr<ActionImpl> NameResolver::resolve_action(std::shared_ptr<ActionImpl> action, TypeTable& types,
                                                         ScopePath& path) const {
    const std::vector<Node*>& statements = action->statements();
    return env_.get_model_factory()->make_action(action->name(), path, action->is_process(),
                                                 resolve_parameters(action->parameters(), types), statements, {});
}

std::shared_ptr<ProblemInstanceImpl> NameResolver::resolve_types(std::shared_ptr<ProblemInstanceImpl> problem) const {
    model::ModelFactory& mf = *env_.get_model_factory();
    const std::vector<Node*> statements(problem->expressions().begin(), problem->expressions().end());

    std::vector<std::shared_ptr<UserTypeImpl>> user_types;
    user_types.reserve(problem->user_types().size());
    for (const auto& [name, original] : problem->user_types()) user_types.push_back(copy_user_type(env_, *original));

    TypeTable types;
    for (const auto& type : user_types) {
        types[type->name()] = type;
        types["set(" + type->name() + ")"] = mf.make_set_type(type);
    }
    types["object"] = mf.make_object_type();
    for (const auto& type : user_types) resolve_bases(*type, types);

    ScopePath path;
    std::vector<std::shared_ptr<ConstantImpl>> constants;
    for (const auto& [name, constant] : problem->constants()) {
        constants.push_back(resolve_constant(constant, types, path));
    }
    std::vector<std::shared_ptr<FluentImpl>> fluents;
    for (const auto& [name, fluent] : problem->fluents()) fluents.push_back(resolve_fluent(fluent, types, path));

    std::vector<std::shared_ptr<PlanQualityMetric>> metrics;
    std::shared_ptr<MinimizeActionCost> costs;
    for (const auto& metric : problem->metrics()) {
        if (metric->kind != model::MINIMIZE_ACTION_COST) {
            metrics.push_back(metric);
        } else if (costs) {
            throw InternalError("Multiple MINIMIZE_ACTION_COST metrics");
        } else {
            costs = std::static_pointer_cast<MinimizeActionCost>(metric);
        }
    }

    ActionCostTable new_costs;
    std::vector<std::shared_ptr<ActionImpl>> actions;
    for (const auto& [name, action] : problem->actions()) {
        std::shared_ptr<ActionImpl> rebuilt = resolve_action(action, types, path);
        if (costs) new_costs.emplace(rebuilt, action_cost(*costs, action));
        actions.push_back(std::move(rebuilt));
    }

    std::vector<std::shared_ptr<InstanceImpl>> instances;
    for (const auto& [name, instance] : problem->instances()) instances.push_back(resolve_instance(instance, types));

    for (const auto& type : user_types) {
        path.push_back(type->name());
        resolve_types(type, types, path);
        path.pop_back();
    }

    if (costs) {
        // The copies stand in the same name order as the originals.
        auto original = problem->user_types().begin();
        for (const auto& type : user_types) carry_member_costs(*(original++)->second, *type, *costs, new_costs);
        auto metric = std::make_shared<MinimizeActionCost>();
        metric->costs = std::move(new_costs);
        metrics.push_back(std::move(metric));
    }

    return mf.make_problem_instance(actions, fluents, constants, instances, user_types, statements, {}, metrics);
}

void NameResolver::resolve_types(std::shared_ptr<UserTypeImpl> type, TypeTable& types, ScopePath& path) const {
    model::ModelFactory& mf = *env_.get_model_factory();
    TypeTable saved;
    std::unordered_set<std::string> added;

    for (const auto& [name, nested] : type->user_types()) {
        add_type(types, saved, added, name, nested);
        std::shared_ptr<SetTypeBase> set_type = mf.make_set_type(nested);
        add_type(types, saved, added, "set(" + name + ")", set_type);
        type->add_set_type(std::move(set_type));
    }
    add_type(types, saved, added, "object", mf.make_object_type());
    for (const auto& [name, nested] : type->user_types()) resolve_bases(*nested, types);

    // Each table is copied before its entries are replaced by name.
    const auto constants = type->constants();
    for (const auto& [name, constant] : constants) type->resolve_constant(resolve_constant(constant, types, path));
    const auto fluents = type->fluents();
    for (const auto& [name, fluent] : fluents) type->resolve_fluent(resolve_fluent(fluent, types, path));
    const auto actions = type->actions();
    for (const auto& [name, action] : actions) type->resolve_action(resolve_action(action, types, path));

    for (const auto& [name, nested] : type->user_types()) {
        path.push_back(name);
        resolve_types(nested, types, path);
        path.pop_back();
    }
    restore_types(types, saved, added);
}

}  // namespace velko
