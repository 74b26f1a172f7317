// The expression pass of name resolution: constant values first, then the
// names inside the statements of the problem, of its actions and of the
// actions of its user types, the label orderings and the metrics.
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>
#include <utility>

#include "core/error.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/expressions/contains.h"
#include "model/expressions/post_order_walk.h"
#include "model/expressions/printer.h"
#include "model/expressions/simplifier.h"
#include "model/expressions/type_checker.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/metric.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/types.h"
#include "model/user_type.h"
#include "parsers/name_resolution.h"
#include "parsers/name_resolution_walker.h"

namespace velko {

using model::ActionImpl;
using model::ConstantImpl;
using model::ExpressionFactory;
using model::FluentImpl;
using model::FunctionValueImpl;
using model::InstanceImpl;
using model::MinimizeActionCost;
using model::PlanQualityMetric;
using model::ProblemInstanceImpl;
using model::TypeBase;
using model::UserTypeImpl;

namespace {

// The first node of `value`, in post order, that `wanted` picks; null when
// none does. Shared nodes are visited once and the walk stops at the find.
Node* first_node_where(Node* value, const std::function<bool(Node*)>& wanted) {
    Node* found = nullptr;
    NodeSet seen;
    post_order_walk(
        value, [&](Node* n) { return found != nullptr || seen.count(n) != 0; },
        [&](Node* n) {
            seen.insert(n);
            if (found == nullptr && wanted(n)) found = n;
        });
    return found;
}


Node* bare_symbol(ExpressionFactory& f, const std::string& name) { return f.make_unresolved_symbol(name, {}); }

// The arguments of a constant reference being assigned: unresolved names are
// refused, except a "*" in the last place, which is left out.
std::vector<Node*> assigned_arguments(ExpressionFactory& f, Node* reference) {
    std::vector<Node*> arguments;
    arguments.reserve(reference->num_children);
    for (std::size_t k = 0; k < reference->num_children; ++k) {
        Node* a = reference->child(k);
        if (f.is_unresolved_symbol(a)) {
            if (k + 1 == reference->num_children && f.get_name_from_unresolved_symbol(a) == "*") break;
            InvalidParameterError e("Found an invalid initialization" "of constant: ");
            e.stream() << print_expression{reference};
            throw e;
        }
        arguments.push_back(a);
    }
    return arguments;
}

bool is_label_ordering(ExpressionFactory& f, Node* statement) {
    return f.is_lt(statement) && f.is_label_reference(statement->child(0)) &&
           f.is_label_reference(statement->child(1));
}

// A name that nothing in scope declares is left as an unresolved symbol by
// the walker; it is refused here, before the type checker meets it.
void require_resolved(ExpressionFactory& f, Node* expression) {
    std::vector<Node*> work{expression};
    NodeSet seen;
    while (!work.empty()) {
        Node* n = work.back();
        work.pop_back();
        if (!seen.insert(n).second) continue;
        if (f.is_unresolved_symbol(n)) {
            UnresolvedSymbolError e(f.get_name_from_unresolved_symbol(n));
            e.stream() << ": name unknown in expression " << print_expression{expression};
            throw e;
        }
        for (Node* c : n->children()) work.push_back(c);
    }
}

// Statements are conditions (Boolean) or effects (void), also in a forall's
// body.
void check_statement(Environment& env, Node* statement) {
    require_resolved(env.get_expression_factory(), statement);
    model::require_statement(env.get_type_checker(), statement);
}

// The value tables gathered for the constants, in the order in which the
// constants first receive a value.
struct ConstantValues {
    std::vector<std::shared_ptr<ConstantImpl>> order;
    std::unordered_map<const ConstantImpl*, ConstantImpl::ValueMap> tables;
};

// Checks one constant assignment (statement `statement`, as rewritten) and
// enters its value.
void enter_constant_value(Environment& env, model::ExpressionSimplifier& simplifier, const ConstantAssign& assign,
                          Node* statement, ConstantValues& values) {
    Node* value = simplifier(assign.value);
    if (!model::fits_constant_arguments(env, assign.constant->parameters(), assign.arguments)) {
        TypeCheckingError e("Found constant assignment having " "non-compatible parameters: ");
        e.stream() << print_expression{statement};
        throw e;
    }
    if (!model::fits_constant(env, assign.constant->type(), value)) {
        TypeCheckingError e("Found an constant assign having " "non-compatible operands: ");
        e.stream() << print_expression{statement};
        throw e;
    }

    // A member constant is a value per object; the one table it has besides
    // those (the key "") would be a value of no object at all.
    if (!assign.instance && !assign.constant->path().empty()) {
        InvalidParameterError e("Found a value for the constant '");
        e.stream() << assign.constant->name() << "' of type ";
        for (std::size_t k = 0; k < assign.constant->path().size(); ++k) {
            e.stream() << (k > 0 ? "." : "") << assign.constant->path()[k];
        }
        e.stream() << " without an object: a constant of a user type takes one value per object, assigned as <object>."
                   << assign.constant->name() << " := <value>";
        throw e;
    }
    auto [entry, first] = values.tables.try_emplace(assign.constant.get());
    if (first) values.order.push_back(assign.constant);
    const std::string key = assign.instance ? assign.instance->name() : std::string();
    std::shared_ptr<FunctionValueImpl>& table = entry->second[key];
    if (!table) {
        table = std::make_shared<FunctionValueImpl>();
    } else if (!assign.constant->has_parameters() || table->has_assignments(assign.arguments)) {
        throw InternalError("It is forbidden to assign a value" " to a constant more than one time");
    }
    table->add_assignment(assign.arguments, value);
}

// A constant's value that reads other constants (`k := j / 2`, `c(a) :=
// d(a) + 1`, `i.size := base`) holds what they hold: each read is replaced
// by the value the other constant's table gives those arguments, read the
// same way first, and the whole is folded by the model's rule, so every
// constant ends holding a value as if it had been written so. The entries
// being read form a path kept in a vector, not on the call stack, so a chain
// of any length costs no stack; an entry met again on the path reads itself.
class ConstantReads {
public:
    ConstantReads(Environment& env, ConstantValues& values, std::function<std::string(const ConstantImpl&)> line,
                  std::function<void(const ConstantImpl&)> refuse_uninitialized)
        : env_(env),
          values_(values),
          line_(std::move(line)),
          refuse_uninitialized_(std::move(refuse_uninitialized)) {}

    void read_all() {
        for (const auto& constant : values_.order) {
            for (const auto& [key, table] : values_.tables[constant.get()]) {
                // A copy, since reading replaces entries of this very table,
                // in the order the arguments were made, so a refusal names
                // the same entry first on every run.
                std::vector<std::vector<Node*>> tuples;
                for (const auto& [tuple, value] : table->assignments()) tuples.push_back(tuple);
                std::sort(tuples.begin(), tuples.end(), [](const auto& a, const auto& b) {
                    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                        [](Node* x, Node* y) { return x->id < y->id; });
                });
                for (auto& tuple : tuples) read({constant.get(), key, std::move(tuple), table.get()});
            }
        }
    }

    // The value `constant` has under `key` for `arguments` once read; null
    // when its tables give none, or when that entry is not read yet, which
    // is then noted as the next one to read.
    Node* value_for(const ConstantImpl& constant, const std::string& key, const std::vector<Node*>& arguments) {
        std::optional<Entry> entry = entry_for(constant, key, arguments);
        if (!entry) return nullptr;
        if (read_.count(id(*entry)) != 0) return entry->table->assignments().at(entry->arguments);
        if (!unread_) unread_ = std::move(entry);
        return nullptr;
    }

private:
    struct Entry {
        const ConstantImpl* constant;
        std::string key;
        std::vector<Node*> arguments;
        FunctionValueImpl* table;
    };
    using Id = std::tuple<const ConstantImpl*, std::string, std::vector<Node*>>;
    static Id id(const Entry& e) { return {e.constant, e.key, e.arguments}; }

    // The entry a read takes: the exact arguments, else the longest prefix
    // that has an entry, as a table's lookup takes it for arguments that are
    // all values.
    std::optional<Entry> entry_for(const ConstantImpl& constant, const std::string& key,
                                   const std::vector<Node*>& arguments) const {
        auto tables = values_.tables.find(&constant);
        if (tables == values_.tables.end()) return std::nullopt;
        auto table = tables->second.find(key);
        if (table == tables->second.end()) return std::nullopt;
        const FunctionValueImpl::Table& entries = table->second->assignments();
        if (entries.count(arguments) != 0) return Entry{&constant, key, arguments, table->second.get()};
        if (table->second->assignment(arguments) == nullptr) return std::nullopt;
        std::vector<Node*> prefix(arguments.begin(), arguments.end());
        while (!prefix.empty()) {
            prefix.pop_back();
            if (entries.count(prefix) != 0) return Entry{&constant, key, prefix, table->second.get()};
        }
        return std::nullopt;
    }

    void read(Entry first);
    void keep(const Entry& entry, Node* written, Node* value);

    // `c(a) := v` as written, with `i.` before it for a value of the object i.
    static std::string assignment_text(const Entry& e, Node* value) {
        std::ostringstream text;
        if (!e.key.empty()) text << e.key << '.';
        text << e.constant->name();
        if (!e.arguments.empty()) {
            text << '(';
            for (std::size_t k = 0; k < e.arguments.size(); ++k) {
                text << (k > 0 ? ", " : "") << print_expression{e.arguments[k]};
            }
            text << ')';
        }
        text << " := " << print_expression{value};
        return text.str();
    }

    Environment& env_;
    ConstantValues& values_;
    std::function<std::string(const ConstantImpl&)> line_;
    std::function<void(const ConstantImpl&)> refuse_uninitialized_;
    std::set<Id> read_;
    // The first entry not read yet that the last walk met.
    std::optional<Entry> unread_;
};

// The simplifier, reading each constant through ConstantReads: a bare
// constant takes its own value, `i.c` the value of c for the object i.
class ConstantValueReader : public model::ExpressionSimplifier {
public:
    ConstantValueReader(Environment& env, ConstantReads& reads) : ExpressionSimplifier(env), reads_(reads) {}

    Node* walk_constant_reference(Node* n) const override {
        ExpressionFactory& f = factory();
        const std::shared_ptr<ConstantImpl> constant = f.get_constant_from_reference(n);
        if (Node* value = reads_.value_for(*constant, "", walked_children(n))) {
            return model::value_of_type(f, value, *constant->type());
        }
        return ExpressionSimplifier::walk_constant_reference(n);
    }

    Node* walk_dot(Node* n) const override {
        ExpressionFactory& f = factory();
        Node* object = memoized_value(n->child(0));
        Node* member = memoized_value(n->child(1));
        if (f.is_instance_reference(object) && f.is_constant_reference(member)) {
            const std::shared_ptr<ConstantImpl> constant = f.get_constant_from_reference(member);
            const std::vector<Node*> arguments(member->children().begin(), member->children().end());
            const std::string key = f.get_instance_from_reference(object)->name();
            if (Node* value = reads_.value_for(*constant, key, arguments)) {
                return model::value_of_type(f, value, *constant->type());
            }
        }
        return ExpressionSimplifier::walk_dot(n);
    }

private:
    ConstantReads& reads_;
};

void ConstantReads::read(Entry first) {
    if (read_.count(id(first)) != 0) return;
    // Each entry on the path waits for the one after it. The top is walked
    // again once what it waited for is read: a read whose arguments read a
    // constant (`d(c)`) finds its entry only then.
    std::vector<Entry> path{std::move(first)};
    while (!path.empty()) {
        const Entry top = path.back();
        Node* written = top.table->assignments().at(top.arguments);
        // Most values are written as values: nothing to read.
        ExpressionFactory& f = env_.get_expression_factory();
        if (model::is_numeric_constant(f, written) || f.is_boolean_constant(written) ||
            f.is_instance_reference(written)) {
            read_.insert(id(top));
            path.pop_back();
            continue;
        }
        unread_.reset();
        Node* value = ConstantValueReader(env_, *this)(written);
        if (!unread_) {
            keep(top, written, value);
            path.pop_back();
            continue;
        }
        Entry next = std::move(*unread_);
        unread_.reset();
        for (std::size_t k = 0; k < path.size(); ++k) {
            if (id(path[k]) != id(next)) continue;
            ParserError e("The value of the constant ");
            e.stream() << (next.key.empty() ? "" : next.key + ".") << next.constant->name() << " reads itself: ";
            for (std::size_t i = k; i < path.size(); ++i) {
                e.stream() << (i > k ? ", " : "")
                           << assignment_text(path[i], path[i].table->assignments().at(path[i].arguments));
            }
            e.stream() << line_(*next.constant);
            throw e;
        }
        path.push_back(std::move(next));
    }
}

void ConstantReads::keep(const Entry& entry, Node* written, Node* value) {
    // What is still read has no value: a constant given none at all is
    // refused as such, one whose table lacks these arguments by the read.
    ExpressionFactory& f = env_.get_expression_factory();
    Node* unread = first_node_where(value, [&f](Node* n) { return f.is_constant_reference(n); });
    if (unread != nullptr) {
        const std::shared_ptr<ConstantImpl> other = f.get_constant_from_reference(unread);
        if (values_.tables.count(other.get()) == 0) refuse_uninitialized_(*other);
        ParserError e("The value of the constant ");
        e.stream() << (entry.key.empty() ? "" : entry.key + ".") << entry.constant->name() << " reads "
                   << print_expression{unread} << ", which has no value: " << assignment_text(entry, written)
                   << line_(*entry.constant);
        throw e;
    }
    if (value != written) {
        if (!model::fits_constant(env_, entry.constant->type(), value)) {
            TypeCheckingError e("Found an constant assign having " "non-compatible operands: ");
            e.stream() << '(' << assignment_text(entry, written) << ')';
            throw e;
        }
        entry.table->add_assignment(entry.arguments, value);
    }
    read_.insert(id(entry));
}

}  // namespace

void NameResolver::refuse_unbound_reads(const ProblemInstanceImpl& problem, const ConstantImpl& constant, Node* value,
                                        Node* statement) const {
    // Only constants and objects are bound while values are read, so any
    // other name is left unresolved here.
    auto& f = env_.get_expression_factory();
    Node* unbound = first_node_where(value, [&f](Node* n) { return f.is_unresolved_symbol(n); });
    if (unbound == nullptr) return;
    const std::string& name = f.get_name_from_unresolved_symbol(unbound);
    if (problem.fluents().count(name) != 0) {
        ParserError e("The value of the constant ");
        e.stream() << constant.name() << " reads the fluent " << name
                   << ": a constant's value reads numbers, objects and other constants only" << constant_line(constant);
        throw e;
    }
    UnresolvedSymbolError e(name);
    e.stream() << ": name unknown in expression " << print_expression{statement};
    throw e;
}

std::string NameResolver::constant_line(const ConstantImpl& constant) const {
    std::string key;
    for (const std::string& type : constant.path()) key += type + ".";
    key += constant.name();
    auto it = constant_lines_.find(key);
    return it == constant_lines_.end() ? std::string() : " at line " + std::to_string(it->second);
}

void NameResolver::refuse_uninitialized(const ConstantImpl& constant) const {
    std::string key;
    for (const std::string& type : constant.path()) key += type + ".";
    key += constant.name();
    ParserError e("Found an uninitialized constant: ");
    e.stream() << key << ": it is declared without a value and given none at the start" << constant_line(constant);
    throw e;
}

ConstantAssign get_constant_assign(ExpressionFactory& f, Node* statement) {
    Node* assignment = statement;
    if (f.is_temporal_expression(statement)) {
        Node* interval = statement->child(0);
        if (!f.is_point_interval(interval)) return {};
        Node* time = interval->child(0);
        if (!f.is_start_anchor(time) && !(f.is_integer_constant(time) && f.is_zero(time))) return {};
        assignment = statement->child(1);
    }
    if (!f.is_assign(assignment)) return {};
    Node* target = assignment->child(0);
    Node* value = assignment->child(1);
    if (f.is_constant_reference(target)) {
        return {f.get_constant_from_reference(target), assigned_arguments(f, target), value, nullptr};
    }
    if (f.is_scoping(target) && f.is_constant_reference(target->child(1))) {
        if (!f.is_instance_reference(target->child(0))) {
            InvalidParameterError e("Found an invalid initialization" "of constant: ");
            e.stream() << print_expression{statement};
            throw e;
        }
        Node* reference = target->child(1);
        return {f.get_constant_from_reference(reference), assigned_arguments(f, reference), value,
                f.get_instance_from_reference(target->child(0))};
    }
    return {};
}

void NameResolver::add_constant_subs(std::shared_ptr<UserTypeImpl> type, BindingTable& bindings) const {
    auto& f = env_.get_expression_factory();
    for (const auto& [name, constant] : type->constants()) {
        bindings[bare_symbol(f, name)] = f.make_constant_reference(constant, {});
    }
    for (const auto& [name, nested] : type->user_types()) add_constant_subs(nested, bindings);
}

void NameResolver::resolve_constants(std::shared_ptr<UserTypeImpl> type, const ConstantMap& constants) const {
    const auto declared = type->constants();
    for (const auto& [name, constant] : declared) {
        auto it = constants.find(constant);
        if (it == constants.end()) refuse_uninitialized(*constant);
        type->resolve_constant(it->second);
    }
    for (const auto& [name, nested] : type->user_types()) resolve_constants(nested, constants);
}

std::shared_ptr<ProblemInstanceImpl> NameResolver::resolve_expressions(
    std::shared_ptr<ProblemInstanceImpl> problem) const {
    auto& f = env_.get_expression_factory();
    model::ModelFactory& mf = *env_.get_model_factory();

    // ---- Constant values ----
    TypeTable types;
    BindingTable constant_bindings;
    for (const auto& [name, constant] : problem->constants()) {
        constant_bindings[bare_symbol(f, name)] = f.make_constant_reference(constant, {});
    }
    for (const auto& [name, type] : problem->user_types()) {
        types[name] = type;
        add_constant_subs(type, constant_bindings);
    }
    for (const auto& [name, instance] : problem->instances()) {
        constant_bindings[bare_symbol(f, name)] = f.make_instance_reference(instance);
    }

    std::vector<Node*> label_orderings;
    std::vector<Node*> remaining;
    ConstantValues values;
    {
        const TypeTable no_types;
        NameResolverExpressionSubstituter walker(env_, constant_bindings, no_types);
        model::CheckContainsWalker has_forall(env_, model::ExpressionOperatorKind::FORALL);
        model::ExpressionSimplifier simplifier(env_);
        for (Node* e : problem->expressions()) {
            // Quantified statements are rewritten later, with every binding.
            Node* s = has_forall(e) ? e : walker(e);
            const ConstantAssign assign = get_constant_assign(f, s);
            if (assign.constant) {
                refuse_unbound_reads(*problem, *assign.constant, assign.value, s);
                enter_constant_value(env_, simplifier, assign, s, values);
            } else if (is_label_ordering(f, e)) {
                label_orderings.push_back(e);
            } else {
                remaining.push_back(e);
            }
        }
    }
    ConstantReads(
        env_, values, [this](const ConstantImpl& c) { return constant_line(c); },
        [this](const ConstantImpl& c) { refuse_uninitialized(c); })
        .read_all();
    ConstantMap constant_map;
    for (const auto& c : values.order) {
        constant_map[c] = mf.make_constant(c->name(), c->type(), c->path(), c->parameters(), values.tables[c.get()]);
    }
    for (const auto& [name, type] : problem->user_types()) resolve_constants(type, constant_map);

    // ---- Bindings of the problem's scope ----
    BindingTable bindings;
    std::vector<std::shared_ptr<FluentImpl>> fluents;
    for (const auto& [name, fluent] : problem->fluents()) {
        fluents.push_back(fluent);
        bindings[bare_symbol(f, name)] = f.make_fluent_reference(fluent, {});
    }
    std::vector<std::shared_ptr<ConstantImpl>> constants;
    for (const auto& [name, constant] : problem->constants()) {
        auto it = constant_map.find(constant);
        if (it == constant_map.end()) refuse_uninitialized(*constant);
        constants.push_back(it->second);
        bindings[bare_symbol(f, name)] = f.make_constant_reference(it->second, {});
    }
    std::vector<std::shared_ptr<InstanceImpl>> instances;
    for (const auto& [name, instance] : problem->instances()) {
        instances.push_back(instance);
        bindings[bare_symbol(f, name)] = f.make_instance_reference(instance);
    }

    std::shared_ptr<MinimizeActionCost> costs;
    for (const auto& metric : problem->metrics()) {
        if (metric->kind != model::MINIMIZE_ACTION_COST) continue;
        if (costs) throw InternalError("Multiple MINIMIZE_ACTION_COST metrics");
        costs = std::static_pointer_cast<MinimizeActionCost>(metric);
    }

    // ---- Scopes ----
    ActionCostTable new_costs;
    std::vector<std::shared_ptr<UserTypeImpl>> user_types;
    for (const auto& [name, type] : problem->user_types()) {
        user_types.push_back(type);
        resolve_expressions(type, bindings, types, costs, new_costs);
    }
    std::vector<std::shared_ptr<ActionImpl>> actions;
    for (const auto& [name, action] : problem->actions()) {
        actions.push_back(resolve_expressions(action, bindings, types, costs, new_costs));
    }

    NameResolverExpressionSubstituter walker(env_, bindings, types);
    std::vector<Node*> statements;
    statements.reserve(remaining.size());
    std::map<std::string, Node*> labels;
    for (Node* e : remaining) {
        Node* s = walker(e);
        check_statement(env_, s);
        statements.push_back(s);
        if (f.is_temporal_expression(s) && f.is_contains(s->child(0))) {
            const std::string& label = f.get_label_from_contains(s->child(0));
            if (!label.empty()) labels[label] = s;
        }
    }

    std::vector<std::pair<Node*, Node*>> orderings;
    orderings.reserve(label_orderings.size());
    for (Node* ordering : label_orderings) {
        auto carrier = [&](Node* reference) {
            const std::string& label = f.get_name_from_label_reference(reference);
            auto it = labels.find(label);
            if (it == labels.end()) {
                UnresolvedSymbolError e(label);
                e.stream() << " in expression " << print_expression{ordering};
                throw e;
            }
            return it->second;
        };
        Node* before = carrier(ordering->child(0));
        Node* after = carrier(ordering->child(1));
        orderings.emplace_back(before, after);
    }

    std::vector<std::shared_ptr<PlanQualityMetric>> metrics;
    for (const auto& metric : problem->metrics()) {
        switch (metric->kind) {
            case model::MINIMIZE_MAKESPAN:
                metrics.push_back(metric);
                break;
            case model::MINIMIZE_ACTION_COST: {
                auto rebuilt = std::make_shared<MinimizeActionCost>();
                rebuilt->costs = new_costs;
                metrics.push_back(std::move(rebuilt));
                break;
            }
            case model::MINIMIZE_EXPRESSION_ON_FINAL_VALUE: {
                Node* e = walker(static_cast<const model::MinimizeExpressionOnFinalValue&>(*metric).expression);
                require_resolved(f, e);
                env_.get_type_checker()(e);
                metrics.push_back(std::make_shared<model::MinimizeExpressionOnFinalValue>(e));
                break;
            }
            case model::MAXIMIZE_EXPRESSION_ON_FINAL_VALUE: {
                Node* e = walker(static_cast<const model::MaximizeExpressionOnFinalValue&>(*metric).expression);
                require_resolved(f, e);
                env_.get_type_checker()(e);
                metrics.push_back(std::make_shared<model::MaximizeExpressionOnFinalValue>(e));
                break;
            }
        }
    }

    return mf.make_problem_instance(actions, fluents, constants, instances, user_types, statements, orderings,
                                    metrics);
}

void NameResolver::resolve_expressions(std::shared_ptr<UserTypeImpl> type, BindingTable& bindings, TypeTable& types,
                                       const std::shared_ptr<MinimizeActionCost>& costs,
                                       ActionCostTable& new_costs) const {
    auto& f = env_.get_expression_factory();
    BindingTable saved;
    NodeSet added;
    for (const auto& [name, fluent] : type->fluents()) {
        add_subs(bindings, saved, added, bare_symbol(f, name), f.make_fluent_reference(fluent, {}));
    }
    for (const auto& [name, constant] : type->constants()) {
        add_subs(bindings, saved, added, bare_symbol(f, name), f.make_constant_reference(constant, {}));
    }
    for (const auto& [name, nested] : type->user_types()) {
        types[name] = nested;
        resolve_expressions(nested, bindings, types, costs, new_costs);
    }
    const auto actions = type->actions();
    for (const auto& [name, action] : actions) {
        type->resolve_action(resolve_expressions(action, bindings, types, costs, new_costs));
    }
    restore_subs(bindings, saved, added);
}

std::shared_ptr<ActionImpl> NameResolver::resolve_expressions(std::shared_ptr<ActionImpl> action,
                                                              BindingTable& bindings, TypeTable& types,
                                                              const std::shared_ptr<MinimizeActionCost>& costs,
                                                              ActionCostTable& new_costs) const {
    auto& f = env_.get_expression_factory();
    BindingTable saved;
    NodeSet added;
    for (const auto& p : action->parameters()) {
        add_subs(bindings, saved, added, bare_symbol(f, p->name()), f.make_parameter_reference(p));
    }

    NameResolverExpressionSubstituter walker(env_, bindings, types);
    std::vector<Node*> statements;
    statements.reserve(action->statements().size());
    for (Node* e : action->statements()) {
        Node* s = walker(e);
        if (get_constant_assign(f, s).constant) {
            throw InternalError("It is allowed to assign a value to a " "constant only in the top level scope");
        }
        check_statement(env_, s);
        statements.push_back(s);
    }

    std::shared_ptr<ActionImpl> rebuilt = env_.get_model_factory()->make_action(
        action->name(), action->path(), action->is_process(), action->parameters(), statements, {});
    if (costs) new_costs.emplace(rebuilt, walker(action_cost(*costs, action)));
    restore_subs(bindings, saved, added);
    return rebuilt;
}

}  // namespace velko
