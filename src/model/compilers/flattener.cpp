/*
 * Turns a problem whose user types own fluents, constants and actions into one where types are
 * bare names and a member is a top-level symbol taking its object as first parameter, and maps
 * plans between the two. The stages of do_computation run in a fixed order (types, instances,
 * top-level symbols, members, actions, remaining expressions, metrics) because later ones read
 * tables that earlier ones fill. Expressions pass through InstantiateWalker, which turns scoping
 * into an argument, then a substituter for instances, parameters and top-level symbols, then
 * QuantifierCarrier. The plan mappings read the same tables and their inverses, so do_computation
 * must have run first.
 */
#include "model/compilers/flattener.h"

#include <cstdint>
#include <utility>

#include "core/error.h"
#include "core/log.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/expressions/printer.h"
#include "model/expressions/substitution.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/metric.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/scope.h"
#include "model/types.h"
#include "model/user_type.h"
#include "plans/pot_plan.h"
#include "plans/time_triggered_plan.h"

namespace velko::model {

namespace {

// Joins the path and the name with underscores after a leading one: path {Robot, Arm} and name
// grip give _Robot_Arm_grip, and an empty path with name Robot gives _Robot.
std::string flat_name(const std::vector<std::string>& path, const std::string& name) {
    std::string out = "_";
    for (const auto& p : path) out += p + "_";
    return out + name;
}

// Quantified variables are typed like parameters: a forall over a flattened
// type gets variables of the flat type, or it would range over nothing in
// the result. The body, walked first, is renamed onto the new variables.
class QuantifierCarrier : public ExpressionIdentity {
public:
    QuantifierCarrier(Environment& env, const Flattener& flattener) : ExpressionIdentity(env), flattener_(flattener) {}

    // Builds a new forall only when a variable's type changed; otherwise the base walk keeps the
    // variables as they are.
    Node* walk_forall(Node* n) const override {
        ExpressionFactory& ef = factory();
        const auto& variables = ef.get_parameters_from_forall(n);
        std::vector<std::shared_ptr<ParameterImpl>> carried;
        carried.reserve(variables.size());
        std::unordered_map<Node*, Node*> renamed;
        for (const auto& v : variables) {
            carried.push_back(flattener_.carry_parameter(v));
            // carry_parameter returns the very same object when the type needs no change, so
            // comparing pointers is enough to tell which variables need renaming.
            if (carried.back() != v) renamed[ef.make_parameter_reference(v)] = ef.make_parameter_reference(carried.back());
        }
        if (renamed.empty()) return ExpressionIdentity::walk_forall(n);
        ExpressionSubstituter rename(env_, renamed, {}, false);
        std::vector<Node*> body;
        body.reserve(n->num_children);
        // The children come from the walk's memo, so a forall nested in the body already has its
        // own variables carried when the outer ones are renamed here.
        for (Node* c : n->children()) body.push_back(rename(memoized_value(c)));
        return ef.make_forall(carried, body);
    }

private:
    const Flattener& flattener_;
};

// A flat member applied to its object and arguments as the object's member
// applied to the arguments (the inverse of InstantiateWalker's scoping).
class MemberScoper : public ExpressionIdentity {
public:
    MemberScoper(Environment& env, const FlatFluentTable& fluents, const FlatConstantTable& constants)
        : ExpressionIdentity(env), fluents_(fluents), constants_(constants) {}

    // With _Robot_at standing for the member at of Robot, _Robot_at(r, l) becomes r.at(l). The
    // arguments are taken in rewritten form, so a member nested in an argument is scoped too. A
    // reference without children has no object to scope by and takes the base walk.
    Node* walk_fluent_reference(Node* n) const override {
        ExpressionFactory& ef = factory();
        auto it = fluents_.find(ef.get_fluent_from_reference(n));
        if (it == fluents_.end() || n->num_children == 0) return ExpressionIdentity::walk_fluent_reference(n);
        return ef.make_scoping(memoized_value(n->child(0)), ef.make_fluent_reference(it->second, rest(n)));
    }

    Node* walk_constant_reference(Node* n) const override {
        ExpressionFactory& ef = factory();
        auto it = constants_.find(ef.get_constant_from_reference(n));
        if (it == constants_.end() || n->num_children == 0) return ExpressionIdentity::walk_constant_reference(n);
        return ef.make_scoping(memoized_value(n->child(0)), ef.make_constant_reference(it->second, rest(n)));
    }

private:
    // The arguments after the object.
    std::vector<Node*> rest(Node* n) const {
        std::vector<Node*> out;
        for (std::uint64_t i = 1; i < n->num_children; ++i) out.push_back(memoized_value(n->child(i)));
        return out;
    }

    const FlatFluentTable& fluents_;
    const FlatConstantTable& constants_;
};

}  // namespace

// A null object means there is no implied object: unscoped members are then left alone and only
// explicit scoping is flattened. The tables are held by pointer and read during the walk, so they
// need their entries before an expression is walked and must outlive the walker.
InstantiateWalker::InstantiateWalker(Environment& env, const FlatFluentTable* flat_fluents,
                                     const FlatConstantTable* flat_constants, Node* object)
    : ExpressionIdentity(env), flat_fluents_(flat_fluents), flat_constants_(flat_constants), object_(object) {}

InstantiateWalker::~InstantiateWalker() = default;

// Puts the object, when there is one, ahead of the rewritten arguments. This matches the parameter
// lists of the flat members, whose first parameter is the object.
std::vector<Node*> InstantiateWalker::rewritten_arguments(Node* n, Node* first) const {
    std::vector<Node*> args;
    args.reserve(n->num_children + (first != nullptr ? 1 : 0));
    if (first != nullptr) args.push_back(first);
    for (Node* c : n->children()) args.push_back(memoized_value(c));
    return args;
}

// Inside an action of a type, a member named without scoping belongs to the action's own object:
// at(l) becomes _Robot_at(object, l). A fluent that is not in the table is top-level and keeps its
// head here; the substituter that runs next replaces it.
Node* InstantiateWalker::walk_fluent_reference(Node* n) const {
    ExpressionFactory& ef = env_.get_expression_factory();
    auto fluent = ef.get_fluent_from_reference(n);
    if (object_ != nullptr) {
        auto it = flat_fluents_->find(fluent);
        if (it != flat_fluents_->end()) return ef.make_fluent_reference(it->second, rewritten_arguments(n, object_));
    }
    return ef.make_fluent_reference(std::move(fluent), rewritten_arguments(n, nullptr));
}

// Follows the same rule as fluents, through the constant table.
Node* InstantiateWalker::walk_constant_reference(Node* n) const {
    ExpressionFactory& ef = env_.get_expression_factory();
    auto constant = ef.get_constant_from_reference(n);
    if (object_ != nullptr) {
        auto it = flat_constants_->find(constant);
        if (it != flat_constants_->end()) {
            return ef.make_constant_reference(it->second, rewritten_arguments(n, object_));
        }
    }
    return ef.make_constant_reference(std::move(constant), rewritten_arguments(n, nullptr));
}

// Turns r.at(l) into _Robot_at(r, l), with the scoping object taking the place of any implied one.
Node* InstantiateWalker::walk_dot(Node* n) const {
    ExpressionFactory& ef = env_.get_expression_factory();
    Node* object = memoized_value(n->child(0));
    // The member is read from the unwalked node on purpose. Its walked form may already be a flat
    // reference with the implied object in front, which the table, keyed by the input's fluents,
    // would not find. Its arguments are still taken in walked form.
    Node* member = n->child(1);
    auto invalid = [&] {
        InternalError e("Invalid right-hand side in scoping: ");
        e.stream() << print_expression{n};
        return e;
    };
    // A member of no user type has no flat counterpart to apply the object
    // to: that is as wrong as a right side that is no member at all.
    if (ef.is_fluent_reference(member)) {
        auto it = flat_fluents_->find(ef.get_fluent_from_reference(member));
        if (it == flat_fluents_->end()) throw invalid();
        return ef.make_fluent_reference(it->second, rewritten_arguments(member, object));
    }
    if (ef.is_constant_reference(member)) {
        auto it = flat_constants_->find(ef.get_constant_from_reference(member));
        if (it == flat_constants_->end()) throw invalid();
        return ef.make_constant_reference(it->second, rewritten_arguments(member, object));
    }
    throw invalid();
}

Flattener::Flattener(const std::shared_ptr<ProblemInstanceImpl>& problem) : BasicTransformer(problem) {}

// Empties the tables that refer to actions, constants, fluents and instances before the set types
// and the flat types, so the types go last.
Flattener::~Flattener() {
    top_level_actions_.clear();
    rebuilt_actions_.clear();
    written_names_.clear();
    member_constants_.clear();
    member_fluents_.clear();
    member_actions_.clear();
    instances_by_name_.clear();
    flat_actions_.clear();
    flat_constants_.clear();
    flat_fluents_.clear();
    flat_set_types_.clear();
    flat_types_.clear();
}

// Returns the same pointer when nothing changes, which callers use as their test for a change.
// Sets are handled by recursion on the element: a set of Robot becomes a set of _Robot, while a
// set whose element type stays is returned as it is.
std::shared_ptr<TypeBase> Flattener::carry_type(const std::shared_ptr<TypeBase>& type) const {
    if (type->is_set()) {
        const std::shared_ptr<TypeBase>& element = static_cast<const SetTypeBase&>(*type).type();
        std::shared_ptr<TypeBase> flat = carry_type(element);
        return flat == element ? type : input_->env_.get_model_factory()->make_set_type(std::move(flat));
    }
    if (!type->is_user_defined()) return type;
    auto user = std::dynamic_pointer_cast<UserTypeImpl>(type);
    if (!user) return type;
    auto it = flat_types_.find(user);
    return it == flat_types_.end() ? type : it->second;
}

// Reuses the parameter object when its type stays, so references to it in expressions remain
// valid. A changed type gives a new object, and the caller must then rename the references.
std::shared_ptr<ParameterImpl> Flattener::carry_parameter(const std::shared_ptr<ParameterImpl>& parameter) const {
    std::shared_ptr<TypeBase> type = parameter->type();
    std::shared_ptr<TypeBase> flat = carry_type(type);
    return flat == type ? parameter : std::make_shared<ParameterImpl>(parameter->name(), flat);
}

// Walks the nesting depth first, adding an enclosing type before the types inside it: Robot with a
// nested Arm gives _Robot, then _Robot_Arm. It must finish before any parameter or member is
// carried, since carry_type returns a type missing from flat_types_ unchanged.
void Flattener::build_types(std::vector<std::string>& path, std::vector<std::shared_ptr<UserTypeImpl>>& types,
                            const TypeScope& scope) {
    ModelFactory& mf = *input_->env_.get_model_factory();
    for (const auto& [name, type] : scope.user_types()) {
        auto flat = mf.make_user_type(named_flat(path, name));
        types.push_back(flat);
        flat_types_[type] = flat;
        // Fluents and constants hold their types weakly: the set type that
        // carry_type gives must live before the result holds it.
        flat_set_types_.push_back(mf.make_set_type(flat));
        path.push_back(name);
        build_types(path, types, *type);
        // Restores the path, so that the next type at this level does not get this one's name as a
        // prefix.
        path.pop_back();
    }
}

// Expects path to end with the name of the type itself, the flat types to be complete, and the
// instances to be entered in node_table and instances_by_name_, because the constants' values are
// keyed by object name.
void Flattener::build_members(std::vector<std::string>& path, std::vector<std::shared_ptr<FluentImpl>>& fluents,
                              std::vector<std::shared_ptr<ConstantImpl>>& constants,
                              const std::shared_ptr<UserTypeImpl>& type, const NodeTable& node_table,
                              const NodeTable& head_table) {
    Environment& env = input_->env_;
    ExpressionFactory& ef = env.get_expression_factory();
    ModelFactory& mf = *env.get_model_factory();
    const std::shared_ptr<UserTypeImpl>& flat_type = flat_types_.at(type);

    // Puts the object first and makes new parameter objects for the rest. The walkers and the plan
    // mappings rely on this position of the object.
    auto member_parameters = [&](const std::vector<std::shared_ptr<ParameterImpl>>& parameters) {
        std::vector<std::shared_ptr<ParameterImpl>> out{std::make_shared<ParameterImpl>("object", flat_type)};
        for (const auto& p : parameters) out.push_back(std::make_shared<ParameterImpl>(p->name(), carry_type(p->type())));
        return out;
    };

    for (const auto& [name, fluent] : type->fluents()) {
        auto flat = mf.make_fluent(named_flat(path, name), carry_type(fluent->type()), {},
                                   member_parameters(fluent->parameters()));
        fluents.push_back(flat);
        flat_fluents_[fluent] = flat;
        member_fluents_[flat] = fluent;
    }

    // Merges the tables kept per object into one table with the object as first key. If cap is 5
    // for r1 and 7 for r2, the flat constant holds (r1) -> 5 and (r2) -> 7; with a parameter, the
    // entry (l) -> 3 of r1 becomes (r1, l) -> 3.
    for (const auto& [name, constant] : type->constants()) {
        ExpressionSubstituter substitute(env, node_table, head_table, false);
        auto merged = std::make_shared<FunctionValueImpl>();
        // One table per object of the type, under the object's name.
        for (const auto& [key, table] : constant->all_values()) {
            auto instance = instances_by_name_.find(key);
            if (instance == instances_by_name_.end()) {
                InternalError e("The value table '");
                e.stream() << key << "' of constant '" << constant->name() << "' does not name an instance";
                throw e;
            }
            // An object may have no table; it then adds no entry to the merged one.
            if (!table) continue;
            Node* object = substitute(ef.make_instance_reference(instance->second));
            if (!constant->has_parameters()) {
                // Without parameters the object's value is the table's default, and the object
                // alone becomes the key. An object without a default adds nothing.
                if (Node* value = table->default_value()) merged->add_assignment({object}, substitute(value));
                continue;
            }
            for (const auto& [arguments, value] : table->assignments()) {
                std::vector<Node*> tuple{object};
                for (Node* a : arguments) tuple.push_back(substitute(a));
                merged->add_assignment(tuple, substitute(value));
            }
        }
        auto flat = mf.make_constant(named_flat(path, name), carry_type(constant->type()), {},
                                     member_parameters(constant->parameters()), {{"", merged}});
        constants.push_back(flat);
        flat_constants_[constant] = flat;
        member_constants_[flat] = constant;
    }

    for (const auto& [name, nested] : type->user_types()) {
        path.push_back(name);
        build_members(path, fluents, constants, nested, node_table, head_table);
        path.pop_back();
    }
}

// Makes the flat actions of the type and of the types nested in it. It adds parameter entries to
// node_table as it goes, which is why that table, unlike head_table, is not const here.
void Flattener::rewrite_types(std::vector<std::string>& path, std::vector<std::shared_ptr<ActionImpl>>& actions,
                              const std::shared_ptr<UserTypeImpl>& type, NodeTable& node_table,
                              const NodeTable& head_table, const std::shared_ptr<MinimizeActionCost>& cost_metric,
                              CostTable& costs) {
    Environment& env = input_->env_;
    ExpressionFactory& ef = env.get_expression_factory();
    ModelFactory& mf = *env.get_model_factory();
    const std::shared_ptr<UserTypeImpl>& flat_type = flat_types_.at(type);

    for (const auto& [name, action] : type->actions()) {
        // The flat action is made without simulated effects, so an action that has some is refused
        // rather than losing them silently.
        if (!action->simulated_effects().empty()) {
            throw InternalError("Flattening cannot be applied to problem with simulated effects");
        }
        std::vector<std::shared_ptr<ParameterImpl>> parameters{std::make_shared<ParameterImpl>("object", flat_type)};
        for (const auto& p : action->parameters()) {
            parameters.push_back(std::make_shared<ParameterImpl>(p->name(), carry_type(p->type())));
            // The flat action shares no parameter object with the input action, so every reference
            // to an old parameter has to be renamed, even where the type stays the same.
            node_table[ef.make_parameter_reference(p)] = ef.make_parameter_reference(parameters.back());
        }
        // Made after the loop above, so that this action's parameters are in node_table when the
        // expressions are rewritten.
        ExpressionSubstituter substitute(env, node_table, head_table, false);
        InstantiateWalker instantiate(env, &flat_fluents_, &flat_constants_,
                                      ef.make_parameter_reference(parameters.front()));
        QuantifierCarrier carry(env, *this);
        // Scoping goes first, while members are still looked up by the input's symbols. It leaves
        // input parameters and instances inside the new argument lists, and the substituter then
        // replaces those.
        auto rewrite = [&](Node* e) { return carry(substitute(instantiate(e))); };
        std::vector<Node*> expressions;
        expressions.reserve(action->expressions().size());
        for (Node* e : action->expressions()) expressions.push_back(rewrite(e));
        auto flat = mf.make_action(named_flat(path, name), {}, action->is_process(), parameters, expressions, {});
        actions.push_back(flat);
        flat_actions_[action] = flat;
        member_actions_[flat] = action;
        // The cost goes through the same rewriting as the action's expressions, so it reads the
        // parameters of the flat action, the object included.
        if (cost_metric) costs.emplace(flat, rewrite(action_cost(*cost_metric, action)));
    }

    for (const auto& [name, nested] : type->user_types()) {
        path.push_back(name);
        rewrite_types(path, actions, nested, node_table, head_table, cost_metric, costs);
        path.pop_back();
    }
}

void Flattener::do_computation() {
    const ProblemInstanceImpl& input = *input_;
    Environment& env = input.env_;
    ExpressionFactory& ef = env.get_expression_factory();
    ModelFactory& mf = *env.get_model_factory();

    VELKO_LOG(DEBUG) << "Flattener started!";
    VELKO_LOG(DEBUG) << "--> Re-introduce the user-types as a non-structured enumerations";
    std::vector<std::string> path;
    std::vector<std::shared_ptr<UserTypeImpl>> types;
    build_types(path, types, input);

    VELKO_LOG(DEBUG) << "--> Re-introduce the top-level instances, fluents and constants";
    NodeTable node_table;
    NodeTable head_table;

    std::vector<std::shared_ptr<InstanceImpl>> instances;
    for (const auto& [name, instance] : input.instances()) {
        auto it = flat_types_.find(instance->type());
        // An instance whose type was not flattened is passed on as the same object and needs no
        // entry in either node table; looking it up later simply finds nothing.
        std::shared_ptr<InstanceImpl> kept = instance;
        if (it != flat_types_.end()) {
            kept = mf.make_instance(name, it->second);
            node_table[ef.make_instance_reference(instance)] = ef.make_instance_reference(kept);
            back_nodes_[ef.make_instance_reference(kept)] = ef.make_instance_reference(instance);
        }
        instances.push_back(kept);
        // Holds every instance of the problem, replaced or not, because the constants' value
        // tables and the forward mapping look objects up by name.
        instances_by_name_[name] = kept;
    }

    std::vector<std::shared_ptr<FluentImpl>> fluents;
    for (const auto& [name, fluent] : input.fluents()) {
        std::vector<std::shared_ptr<ParameterImpl>> parameters;
        for (const auto& p : fluent->parameters()) parameters.push_back(carry_parameter(p));
        auto rebuilt = mf.make_fluent(name, carry_type(fluent->type()), fluent->path(), parameters);
        // A reference without arguments stands for the symbol itself, so uses with any arguments
        // get the new head. The opposite entry in back_heads_ lets written() restore the input's
        // symbol.
        head_table[ef.make_fluent_reference(fluent, {})] = ef.make_fluent_reference(rebuilt, {});
        back_heads_[ef.make_fluent_reference(rebuilt, {})] = ef.make_fluent_reference(fluent, {});
        fluents.push_back(rebuilt);
    }

    std::vector<std::shared_ptr<ConstantImpl>> constants;
    for (const auto& [name, constant] : input.constants()) {
        std::vector<std::shared_ptr<ParameterImpl>> parameters;
        for (const auto& p : constant->parameters()) parameters.push_back(carry_parameter(p));
        ExpressionSubstituter substitute(env, node_table, head_table, false);
        // A constant without values of its own (or without a default when it
        // takes no arguments) is carried over without values.
        std::map<std::string, std::shared_ptr<FunctionValueImpl>> values;
        if (std::shared_ptr<FunctionValueImpl> own = constant->value()) {
            if (!constant->has_parameters()) {
                if (Node* value = own->default_value()) {
                    values.emplace("", std::make_shared<FunctionValueImpl>(substitute(value)));
                }
            } else {
                auto table = std::make_shared<FunctionValueImpl>();
                for (const auto& [arguments, value] : own->assignments()) {
                    std::vector<Node*> tuple;
                    tuple.reserve(arguments.size());
                    for (Node* a : arguments) tuple.push_back(substitute(a));
                    table->add_assignment(tuple, substitute(value));
                }
                values.emplace("", std::move(table));
            }
        }
        auto rebuilt = mf.make_constant(name, carry_type(constant->type()), constant->path(), parameters, values);
        head_table[ef.make_constant_reference(constant, {})] = ef.make_constant_reference(rebuilt, {});
        back_heads_[ef.make_constant_reference(rebuilt, {})] = ef.make_constant_reference(constant, {});
        constants.push_back(rebuilt);
    }

    // Null when the input has no action-cost metric; the costs are then never computed and the
    // table stays empty.
    std::shared_ptr<MinimizeActionCost> cost_metric = action_cost_metric(input);
    CostTable costs;

    // Every flat fluent and constant exists before any member action is
    // rewritten: an action may reach a member of any type through scoping.
    for (const auto& [name, type] : input.user_types()) {
        path.assign({name});
        build_members(path, fluents, constants, type, node_table, head_table);
    }
    std::vector<std::shared_ptr<ActionImpl>> actions;
    for (const auto& [name, type] : input.user_types()) {
        path.assign({name});
        rewrite_types(path, actions, type, node_table, head_table, cost_metric, costs);
    }

    // Outside the actions of a type there is no implied object, so only explicit scoping is
    // flattened from here on.
    InstantiateWalker instantiate(env, &flat_fluents_, &flat_constants_, nullptr);
    ExpressionSubstituter substitute(env, node_table, head_table, false);
    QuantifierCarrier carry(env, *this);
    for (const auto& [name, action] : input.actions()) {
        if (!action->simulated_effects().empty()) {
            throw InternalError("Flattening cannot be applied to problem with simulated effects");
        }
        std::vector<std::shared_ptr<ParameterImpl>> parameters;
        // Holds this action's retyped parameters only. The shared substituter was made before the
        // loop, so these get a table and a pass of their own; parameters with an unchanged type
        // keep their object and need no entry.
        NodeTable renamed;
        for (const auto& p : action->parameters()) {
            parameters.push_back(carry_parameter(p));
            if (parameters.back() != p) {
                renamed[ef.make_parameter_reference(p)] = ef.make_parameter_reference(parameters.back());
            }
        }
        ExpressionSubstituter rename(env, renamed, {}, false);
        auto rewrite = [&](Node* e) { return carry(rename(substitute(instantiate(e)))); };
        std::vector<Node*> expressions;
        expressions.reserve(action->expressions().size());
        for (Node* e : action->expressions()) expressions.push_back(rewrite(e));
        auto rebuilt = mf.make_action(name, action->path(), action->is_process(), parameters, expressions, {});
        actions.push_back(rebuilt);
        // The two tables are inverses of each other: this one serves the forward mapping, the next
        // one the way back.
        rebuilt_actions_[action] = rebuilt;
        top_level_actions_[rebuilt] = action;
        if (cost_metric) costs.emplace(rebuilt, rewrite(action_cost(*cost_metric, action)));
    }

    VELKO_LOG(DEBUG) << "--> Rewrite the expressions to get rid of scoping";
    auto rewrite = [&](Node* e) { return carry(substitute(instantiate(e))); };
    std::vector<Node*> expressions;
    expressions.reserve(input.expressions().size());
    for (Node* e : input.expressions()) expressions.push_back(rewrite(e));
    std::vector<std::pair<Node*, Node*>> orderings;
    for (const auto& [first, second] : input.labels_orderings()) orderings.emplace_back(rewrite(first), rewrite(second));

    std::vector<std::shared_ptr<PlanQualityMetric>> metrics;
    for (const auto& m : input.metrics()) {
        switch (m->kind) {
            case MINIMIZE_ACTION_COST: {
                auto rebuilt = std::make_shared<MinimizeActionCost>();
                // The table is complete only now: rewrite_types added the member actions and the
                // loop above the top-level ones, all keyed by the result's actions.
                rebuilt->costs = costs;
                metrics.push_back(std::move(rebuilt));
                break;
            }
            default:
                // The objective goes through the same three passes as the problem's own
                // expressions.
                metrics.push_back(rewrite_objective(m, [&](Node* e) { return rewrite(e); }));
                break;
        }
    }

    result_ = mf.make_problem_instance(actions, fluents, constants, instances, types, expressions, orderings, metrics);
    VELKO_LOG(DEBUG) << "Flattening completed!";
}

// An argument without an entry, such as a number or an instance that was not replaced, maps back
// to itself.
Node* Flattener::back_argument(Node* argument) const {
    auto it = back_nodes_.find(argument);
    return it == back_nodes_.end() ? argument : it->second;
}

std::vector<Node*> Flattener::back_arguments(std::vector<Node*>::const_iterator first,
                                             std::vector<Node*>::const_iterator last) const {
    std::vector<Node*> out;
    out.reserve(static_cast<std::size_t>(last - first));
    for (; first != last; ++first) out.push_back(back_argument(*first));
    return out;
}

// Undoes the flattening of one step: _Robot_move(r1, a, b) becomes the action move of object r1
// with the arguments (a, b). A top-level action keeps its arguments in place and gets no object.
BasicTransformer::StepTarget Flattener::back_target(const std::shared_ptr<ActionImpl>& action,
                                                    const std::vector<Node*>& arguments) const {
    auto member = member_actions_.find(action);
    if (member == member_actions_.end()) {
        auto top = top_level_actions_.find(action);
        // An action found in neither table is returned as it is, whereas forward_action raises an
        // error for one it does not know.
        return {nullptr, top == top_level_actions_.end() ? action : top->second,
                back_arguments(arguments.begin(), arguments.end())};
    }
    const std::shared_ptr<ActionImpl>& mapped = member->second;
    // Without arguments there is no object to take off, and front() below needs at least one.
    if (arguments.empty() || action->parameters().size() == mapped->parameters().size()) {
        return {nullptr, mapped, back_arguments(arguments.begin(), arguments.end())};
    }
    ExpressionFactory& ef = input_->env_.get_expression_factory();
    // The object of the step has to be a concrete instance; any other expression in first place
    // cannot become the step's instance and raises an error.
    if (!ef.is_instance_reference(arguments.front())) {
        InternalError e("Invalid object parameter for action ");
        e.stream() << action->name();
        throw e;
    }
    // The object is mapped back before the instance is read from it, so the step gets the input's
    // instance and not the flat one.
    return {ef.get_instance_from_reference(back_argument(arguments.front())), mapped,
            back_arguments(arguments.begin() + 1, arguments.end())};
}

// Besides building the flat name it records the dotted form that written_name returns: path
// {Robot} and name move give _Robot_move and store Robot.move for it.
std::string Flattener::named_flat(const std::vector<std::string>& path, const std::string& name) {
    std::string flat = flat_name(path, name);
    std::string written;
    for (const auto& p : path) written += p + ".";
    written_names_[flat] = written + name;
    return flat;
}

// For a name that was not flattened, the result refers to the caller's own string, which therefore
// has to outlive the reference.
const std::string& Flattener::written_name(const std::string& name) const {
    auto it = written_names_.find(name);
    return it == written_names_.end() ? name : it->second;
}

// Turns an expression of the result into the input's notation; null stays null, so callers can
// pass a condition that may be missing.
Node* Flattener::written(Node* expression) const {
    if (expression == nullptr) return nullptr;
    Environment& env = input_->env_;
    // Objects and top-level symbols of the result name those of the input.
    const ExpressionSubstituter input_names(env, back_nodes_, back_heads_, false);
    // The scoper runs first and turns _Robot_at(r1, l) into r1.at(l), still over the result's
    // instances. The substitution then puts the input's instances and top-level symbols in their
    // place.
    return input_names(MemberScoper(env, member_fluents_, member_constants_)(expression));
}

std::shared_ptr<Plan> Flattener::map_back(std::shared_ptr<Plan> plan) const {
    return map_back_plan(
        plan,
        [&](const PlanStep& step) {
            // The post-condition needs translating as well, since it names flat members and
            // instances of the result.
            auto [instance, action, arguments] = back_target(step.action, step.arguments);
            return MappedStep{std::move(action), std::move(arguments), written(step.post_condition),
                              std::move(instance)};
        },
        "flattener");
}

// The instance is ignored because actions of the result belong to no object; theirs is the first
// argument.
BasicTransformer::StepTarget Flattener::map_back(std::shared_ptr<InstanceImpl> /*instance*/,
                                                 std::shared_ptr<ActionImpl> action,
                                                 std::vector<Node*> arguments) const {
    return back_target(action, arguments);
}

// Tries the member actions first, then the top-level ones. The reference points into one of the
// tables and holds as long as the entry does.
const std::shared_ptr<ActionImpl>& Flattener::forward_action(const std::shared_ptr<ActionImpl>& action) const {
    auto it = flat_actions_.find(action);
    if (it != flat_actions_.end()) return it->second;
    auto top = rebuilt_actions_.find(action);
    if (top == rebuilt_actions_.end()) throw_unknown_action("flattener");
    return top->second;
}

// Looks the instance up by name, not by identity, and falls back to the instance itself when the
// name is unknown.
Node* Flattener::forward_instance(const std::shared_ptr<InstanceImpl>& instance) const {
    auto it = instances_by_name_.find(instance->name());
    return input_->env_.get_expression_factory().make_instance_reference(
        it == instances_by_name_.end() ? instance : it->second);
}

// Only instance references need changing; other arguments, such as numbers, pass through.
Node* Flattener::forward_argument(Node* argument) const {
    ExpressionFactory& ef = input_->env_.get_expression_factory();
    if (!ef.is_instance_reference(argument)) return argument;
    return forward_instance(ef.get_instance_from_reference(argument));
}

// Gives exactly one target, with neither instance nor guard, because flattening never splits an
// action: move of r1 with (a, b) becomes _Robot_move(r1, a, b), the reverse of back_target.
std::vector<BasicTransformer::ForwardStepTarget> Flattener::map_forward(std::shared_ptr<InstanceImpl> instance,
                                                                        std::shared_ptr<ActionImpl> action,
                                                                        std::vector<Node*> arguments) const {
    const std::shared_ptr<ActionImpl>& flat = forward_action(action);
    std::vector<Node*> flat_arguments;
    flat_arguments.reserve(arguments.size() + 1);
    if (instance) flat_arguments.push_back(forward_instance(instance));
    for (Node* a : arguments) flat_arguments.push_back(forward_argument(a));
    return {ForwardStepTarget{nullptr, flat, std::move(flat_arguments), nullptr}};
}

std::shared_ptr<TimeTriggeredPlan> Flattener::map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const {
    return map_forward_plan(
        plan,
        [&](const PlanStep& step) {
            std::vector<Node*> arguments;
            arguments.reserve(step.arguments.size() + 1);
            // A step of a top-level action has no instance and keeps its argument count; for a
            // member action the object must come first, as in the flat action's parameters.
            if (step.instance) arguments.push_back(forward_instance(step.instance));
            for (Node* a : step.arguments) arguments.push_back(forward_argument(a));
            return std::make_pair(forward_action(step.action), std::move(arguments));
        },
        "flattener");
}

}  // namespace velko::model
