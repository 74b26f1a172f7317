// Which environment an object belongs to: the shared check of every function
// that is given objects of an environment (see handles.h); and the check of
// a problem wherever a call takes it: it lists every part its parts use,
// walked once and again only once a part it holds has changed.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bindings/c/handles.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/post_order_walk.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/simulated_effect.h"
#include "model/types.h"
#include "model/user_type.h"
#include "plans/pot_plan.h"
#include "plans/time_triggered_plan.h"

namespace velko::capi {

bool belongs(const Environment& env, const Node* n) {
    return n == nullptr || env.get_expression_factory().holds(n);
}

bool belongs(const Environment& env, const model::TypeBase& type) { return env.get_model_factory()->made(type); }

bool belongs(const Environment& env, const model::ParameterImpl& parameter) {
    // A parameter is made without an environment; its type has one.
    return belongs(env, parameter.type());
}

bool belongs(const Environment& env, const model::FluentImpl& fluent) {
    return env.get_model_factory()->made(fluent);
}

bool belongs(const Environment& env, const model::ConstantImpl& constant) {
    return env.get_model_factory()->made(constant);
}

bool belongs(const Environment& env, const model::FunctionValueImpl& value) {
    // A table of another environment stays that one's; one whose
    // environment is gone holds nodes nobody may read any more.
    auto holder = value.holder();
    if (value.held() && holder != env.get_model_factory()) return false;
    if (!belongs(env, value.default_value())) return false;
    for (const auto& [arguments, result] : value.assignments()) {
        if (!belongs(env, result)) return false;
        for (const Node* argument : arguments) {
            if (!belongs(env, argument)) return false;
        }
    }
    return true;
}

bool belongs(const Environment& env, const model::ActionImpl& action) { return &action.env_ == &env; }

bool belongs(const Environment& env, const model::SimulatedEffectImpl& effect) {
    if (!belongs(env, effect.timing)) return false;
    for (const Node* fluent : effect.fluents) {
        if (!belongs(env, fluent)) return false;
    }
    return true;
}

bool belongs(const Environment& env, const model::InstanceImpl& instance) {
    return env.get_model_factory()->made(instance);
}

bool belongs(const Environment& env, const model::ProblemInstanceImpl& problem) { return &problem.env_ == &env; }

bool belongs(const Environment& env, const Plan& plan) { return &plan.env_ == &env; }

namespace {

template <typename Step>
bool step_belongs(const Environment& env, const Step& step) {
    if (!belongs(env, step.action) || !belongs(env, step.post_condition) || !belongs(env, step.instance)) {
        return false;
    }
    for (const Node* parameter : step.parameters) {
        if (!belongs(env, parameter)) return false;
    }
    return true;
}

}  // namespace

bool belongs(const Environment& env, const TimeTriggeredStep& step) { return step_belongs(env, step); }
bool belongs(const Environment& env, const POTStep& step) { return step_belongs(env, step); }

void require_table_env(model::FunctionValueImpl& table, const std::vector<Node*>& arguments, Node* value) {
    std::shared_ptr<model::ModelFactory> holder = table.holder();
    if (table.held() && !holder) throw_other_environment(arguments.empty() ? "value" : "argument");
    const Environment* env = holder ? &holder->env_ : nullptr;
    for (std::size_t i = 0; env == nullptr && i <= arguments.size(); ++i) {
        env = environment_of(i < arguments.size() ? arguments[i] : value);
    }
    if (env == nullptr) return;
    require_env(*env, arguments, "argument");
    require_env(*env, value, "value");
    if (!holder) table.held_by(env->get_model_factory());
}

Node* to_cxx(const Environment& env, velko_expr expr, const char* what) {
    Node* n = to_cxx(expr);
    require_env(env, n, what);
    return n;
}

namespace {

void collect_actions(const model::TypeScope& scope, std::unordered_set<const model::ActionImpl*>& out,
                     std::unordered_set<const model::TypeScope*>& seen) {
    if (!seen.insert(&scope).second) return;
    for (const auto& entry : scope.actions()) out.insert(entry.second.get());
    for (const auto& entry : scope.user_types()) collect_actions(*entry.second, out, seen);
}

}  // namespace

void require_actions_of(const model::ProblemInstanceImpl& problem, const TimeTriggeredPlan& plan) {
    std::unordered_set<const model::ActionImpl*> actions;
    std::unordered_set<const model::TypeScope*> seen;
    collect_actions(problem, actions, seen);
    for (const auto& [start, steps] : plan.steps) {
        for (const auto& step : steps) {
            if (step->action == nullptr || actions.count(step->action.get()) != 0) continue;
            InvalidParameterError e("");
            e.stream() << "The step at " << start << " applies the action '" << step->action->name()
                       << "', which is not an action of the problem";
            throw e;
        }
    }
}

namespace {

// Everything a problem declares, in its own scope and in its user types'.
struct ListedParts {
    std::set<const model::FluentImpl*> fluents;
    std::set<const model::ConstantImpl*> constants;
    std::set<const model::InstanceImpl*> instances;
    std::set<const model::TypeBase*> user_types;
    const model::TypeBase* object_type;

    explicit ListedParts(const model::ProblemInstanceImpl& problem)
        : object_type(problem.env_.get_model_factory()->make_object_type().get()) {
        // The root of the readers' type trees, which the ANML reader knows
        // without a declaration.
        user_types.insert(object_type);
        for (const auto& [name, instance] : problem.instances()) instances.insert(instance.get());
        add(problem);
    }
    void add(const model::TypeScope& scope) {
        for (const auto& [name, fluent] : scope.fluents()) fluents.insert(fluent.get());
        for (const auto& [name, constant] : scope.constants()) constants.insert(constant.get());
        for (const auto& [name, user] : scope.user_types()) {
            user_types.insert(user.get());
            add(*user);
        }
    }
};

[[noreturn]] void throw_unlisted(const std::string& user, const char* kind, const std::string& name) {
    InvalidParameterError e("The ");
    e.stream() << user << " uses the " << kind << " '" << name << "', which the problem does not list";
    throw e;
}

// The checks of one problem. A problem that names a fluent, constant, object
// or user type it does not list prints as ANML that names what the text
// never declares, which the reader refuses; planners would meet a part they
// were never given. And the reader reads a bare name in a user type as the
// type's own fluent or constant of that name first, then the enclosing
// type's, then the problem's fluent, constant or object: a part read under
// a name that the scope it is read in binds to another part would read back
// as that other one.
class ProblemCheck {
public:
    explicit ProblemCheck(const model::ProblemInstanceImpl& problem)
        : problem_(problem), listed_(problem), ef_(problem.env_.get_expression_factory()) {
        for (const auto& [name, fluent] : problem.fluents()) top_.bindings[name] = fluent.get();
        for (const auto& [name, constant] : problem.constants()) top_.bindings[name] = constant.get();
        for (const auto& [name, instance] : problem.instances()) top_.bindings[name] = instance.get();
        bind_types(top_, problem);
    }

    void run() {
        require_declared_once(problem_, nullptr);
        for (const auto& [name, instance] : problem_.instances()) {
            check_type("object '" + name + "'", top_, instance->type());
        }
        check_scope(problem_, top_);
        for (Node* e : problem_.expressions()) check("problem's statement", top_, e);
    }

private:
    // What the reader binds a bare name to where it is read.
    using Bindings = std::map<std::string, const void*>;

    // Where parts are read: the user type (null at the problem's top), its
    // bindings, and the nodes that passed there (a node that passed once
    // passes wherever else it stands in that scope), bare and as members.
    struct Scope {
        const model::UserTypeImpl* type = nullptr;
        // The names of the types the scope lies in, outermost first, the
        // type itself last: the scope path of each of its members.
        std::vector<std::string> path;
        Bindings bindings;
        // What the reader binds a type name to there: the user types
        // declared in this scope and in every enclosing one (the innermost
        // wins), and "object".
        std::map<std::string, const model::TypeBase*> types;
        std::unordered_set<Node*> bare;
        std::unordered_set<Node*> members;
    };

    void bind_types(Scope& at, const model::TypeScope& scope) const {
        for (const auto& [name, user] : scope.user_types()) at.types[name] = user.get();
        at.types["object"] = listed_.object_type;
    }

    // A type is named by its name alone, and the reader looks that name up
    // only among the types declared where it is read and around it: a type
    // declared inside another and used outside it would read back as
    // nothing, or as another type of that name. The element of a set type
    // is named the same way.
    void check_type(const std::string& user, const Scope& at, const std::shared_ptr<model::TypeBase>& type) const {
        const model::TypeBase* t = type.get();
        while (t != nullptr && t->is_set()) t = static_cast<const model::SetTypeBase*>(t)->type().get();
        if (t == nullptr || !t->is_user_defined()) return;
        const auto& user_type = static_cast<const model::UserTypeImpl&>(*t);
        if (listed_.user_types.count(t) == 0) throw_unlisted(user, "type", user_type.name());
        // The reader reads "object" as the root of its type trees wherever
        // it stands, whatever type of that name a scope declares (the PDDL
        // reader declares one): such a type reads back as that root.
        if (user_type.name() == "object") return;
        auto it = at.types.find(user_type.name());
        if (it != at.types.end() && it->second == t) return;
        InvalidParameterError e("The ");
        e.stream() << user << " uses the type '" << user_type.name() << "', which ";
        where(e, at);
        if (it == at.types.end()) {
            e.stream() << " names nothing: its ANML text would not read back";
        } else {
            e.stream() << " names another type: its ANML text would read that one";
        }
        throw e;
    }

    // The text declares a type in every scope that lists it, and the
    // reader makes one type of each declaration: a type listed in two
    // scopes would read back as two types, each object, fluent and action
    // taking one of them.
    // Scopes in name order, each before the types it declares.
    void require_declared_once(const model::TypeScope& scope, const model::UserTypeImpl* in) {
        for (const auto& [name, user] : scope.user_types()) {
            auto [it, first] = declared_.emplace(user.get(), in);
            if (first) continue;
            InvalidParameterError e("The type '");
            e.stream() << name << "' is declared ";
            where(e, it->second);
            e.stream() << " and ";
            where(e, in);
            e.stream() << ": its ANML text would declare it twice, which reads back as two types";
            throw e;
        }
        for (const auto& [name, user] : scope.user_types()) require_declared_once(*user, user.get());
    }

    static void where(InvalidParameterError& e, const model::UserTypeImpl* type) {
        if (type != nullptr) {
            e.stream() << "in the type '" << type->name() << "'";
        } else {
            e.stream() << "at the problem's top";
        }
    }

    static void where(InvalidParameterError& e, const Scope& at) {
        if (at.type != nullptr) {
            e.stream() << "in the type '" << at.type->name() << "'";
        } else {
            e.stream() << "at the problem's top";
        }
    }

    template <typename Parameters>
    void check_parameters(const std::string& user, const Scope& at, const Parameters& parameters) const {
        for (const auto& parameter : parameters) check_type(user, at, parameter->type());
    }

    void check_scope(const model::TypeScope& scope, Scope& here) {
        // The bases of the types a scope declares are read in that scope.
        for (const auto& [name, user] : scope.user_types()) {
            for (const auto& base : user->base_types()) check_type("type '" + name + "'", here, base);
        }
        for (const auto& [name, fluent] : scope.fluents()) {
            const std::string user = "fluent '" + qualified(*fluent) + "'";
            require_path(here, "fluent", *fluent);
            check_type(user, here, fluent->type());
            check_parameters(user, here, fluent->parameters());
        }
        for (const auto& [name, constant] : scope.constants()) {
            const std::string user = "constant '" + qualified(*constant) + "'";
            require_path(here, "constant", *constant);
            check_type(user, here, constant->type());
            check_parameters(user, here, constant->parameters());
            if (here.type != nullptr) require_listed_keys(here, *constant);
            // The values are printed at the problem's top, whatever scope
            // declares the constant.
            for (const auto& [key, table] : constant->all_values()) {
                if (!table) continue;
                check(user, top_, table->default_value());
                for (const auto& [arguments, value] : table->assignments()) {
                    for (Node* a : arguments) check(user, top_, a);
                    check(user, top_, value);
                }
            }
        }
        for (const auto& [name, action] : scope.actions()) {
            const std::string user = "action '" + qualified(*action) + "'";
            require_path(here, "action", *action);
            check_parameters(user, here, action->parameters());
            for (Node* e : action->expressions()) check(user, here, e);
            for (const auto& effect : action->simulated_effects()) {
                for (Node* f : effect->fluents) check(user, here, f);
            }
        }
        for (const auto& [name, user] : scope.user_types()) {
            // The type's fluents and constants hide the enclosing ones
            // while its members are read.
            Scope inner;
            inner.type = user.get();
            inner.path = here.path;
            inner.path.push_back(name);
            inner.bindings = here.bindings;
            for (const auto& [member, fluent] : user->fluents()) inner.bindings[member] = fluent.get();
            for (const auto& [member, constant] : user->constants()) inner.bindings[member] = constant.get();
            inner.types = here.types;
            bind_types(inner, *user);
            check_scope(*user, inner);
        }
    }

    static void print_path(InvalidParameterError& e, const std::vector<std::string>& path) {
        for (std::size_t i = 0; i < path.size(); ++i) e.stream() << (i == 0 ? "" : ".") << path[i];
    }

    // A member's scope path names the types that declare it, outermost
    // first (the makers take any names, as the types may be made later):
    // the ANML text declares it in its type, where it reads back with that
    // path, and a path naming other types, or no types, would read back as
    // another part. (The parts of the top are checked before, alike.)
    template <typename Member>
    void require_path(const Scope& here, const char* kind, const Member& member) const {
        if (here.type == nullptr || member.path() == here.path) return;
        InvalidParameterError e("The ");
        e.stream() << kind << " '" << qualified(member) << "' is declared in the type '" << here.type->name()
                   << "', which is declared ";
        where(e, declared_.at(here.type));
        e.stream() << ", but its scope path ";
        if (member.path().empty()) {
            e.stream() << "is empty";
        } else {
            e.stream() << "is '";
            print_path(e, member.path());
            e.stream() << "'";
        }
        e.stream() << ": make it with the scope path '";
        print_path(e, here.path);
        e.stream() << "' (the types it is declared in, outermost first)";
        throw e;
    }

    // A field's values are printed at the problem's top as
    // `<object>.<name> := ...`, which the reader reads in the object's own
    // type, and the compilers key them by the problem's object of that
    // name: each key must name an object the problem lists, of the type
    // that declares the field. The text declares objects at the top alone,
    // where a type declared inside another names nothing, so a field of
    // such a type keeps no value that reads back.
    void require_listed_keys(const Scope& here, const model::ConstantImpl& constant) const {
        const model::UserTypeImpl* outer = declared_.at(here.type);
        for (const auto& [key, table] : constant.all_values()) {
            // A value of its own is refused where the constant is added.
            if (key.empty()) continue;
            auto listed = problem_.instances().find(key);
            const bool of_the_type = listed != problem_.instances().end() && listed->second->type().get() == here.type;
            if (outer == nullptr && of_the_type) continue;
            InvalidParameterError e("The constant '");
            e.stream() << qualified(constant) << "' keeps a value for the object '" << key << "'";
            if (outer != nullptr) {
                e.stream() << ", but the type '" << here.type->name() << "' that declares it is declared in the type '"
                           << outer->name()
                           << "': the ANML text declares objects at the problem's top, where that type names "
                              "nothing, so its value would not read back";
            } else if (listed == problem_.instances().end()) {
                e.stream() << ", which the problem does not list";
            } else {
                e.stream() << ", but the problem's object '" << key << "' is of ";
                if (std::shared_ptr<model::UserTypeImpl> type = listed->second->type()) {
                    e.stream() << "the type '" << type->name() << "'";
                } else {
                    e.stream() << "another type";
                }
                e.stream() << ", not '" << here.type->name() << "': its ANML text would read the value in that type";
            }
            throw e;
        }
    }

    // Checks every part the tree names; a part named bare (not the member
    // after a dot, which is looked up in the object's type) must also be
    // the part its name is bound to where it is read.
    void check(const std::string& user, Scope& at, Node* root) {
        if (root == nullptr) return;
        std::vector<std::pair<Node*, bool>> pending{{root, true}};
        while (!pending.empty()) {
            auto [n, bare] = pending.back();
            pending.pop_back();
            if (!(bare ? at.bare : at.members).insert(n).second) continue;
            if (ef_.is_fluent_reference(n)) {
                auto fluent = ef_.get_fluent_from_reference(n);
                if (listed_.fluents.count(fluent.get()) == 0) throw_unlisted(user, "fluent", qualified(*fluent));
                if (bare) require_bound(user, at, "fluent", qualified(*fluent), fluent->name(), fluent.get());
            } else if (ef_.is_constant_reference(n)) {
                auto constant = ef_.get_constant_from_reference(n);
                if (listed_.constants.count(constant.get()) == 0) {
                    throw_unlisted(user, "constant", qualified(*constant));
                }
                if (bare) {
                    require_bound(user, at, "constant", qualified(*constant), constant->name(), constant.get());
                }
            } else if (ef_.is_instance_reference(n)) {
                auto instance = ef_.get_instance_from_reference(n);
                if (listed_.instances.count(instance.get()) == 0) throw_unlisted(user, "object", instance->name());
                if (bare) require_bound(user, at, "object", instance->name(), instance->name(), instance.get());
            } else if (ef_.is_forall(n)) {
                check_parameters(user, at, ef_.get_parameters_from_forall(n));
            }
            if (ef_.is_scoping(n)) {
                // The member's arguments are read where the dot stands.
                pending.emplace_back(n->child(1), false);
                pending.emplace_back(n->child(0), true);
                continue;
            }
            for (Node* c : n->children()) pending.emplace_back(c, true);
        }
    }

    static void require_bound(const std::string& user, const Scope& at, const char* kind, const std::string& shown,
                              const std::string& name, const void* part) {
        auto it = at.bindings.find(name);
        if (it != at.bindings.end() && it->second == part) return;
        InvalidParameterError e("The ");
        e.stream() << user << " reads the " << kind << " '" << shown << "' by the name '" << name << "', which ";
        where(e, at);
        if (it == at.bindings.end()) {
            e.stream() << " names nothing: its ANML text would not read back";
        } else {
            e.stream() << " names another part: its ANML text would read that one";
        }
        throw e;
    }

    const model::ProblemInstanceImpl& problem_;
    const ListedParts listed_;
    // Each user type declared so far, and the type it is declared in (null
    // at the problem's top).
    std::unordered_map<const model::UserTypeImpl*, const model::UserTypeImpl*> declared_;
    model::ExpressionFactory& ef_;
    Scope top_;
};

void refuse_unlisted_parts(const model::ProblemInstanceImpl& problem) { ProblemCheck(problem).run(); }

// A part's scope path names the user types it is declared in: the
// validator takes a step of an action with a path for one on an object, so
// an action listed at the problem's top with a path is planned without its
// object and every such plan refused; and the ANML text declares the part
// at the top, where it reads back without its path.
void refuse_paths_at_the_top(const model::ProblemInstanceImpl& problem) {
    auto refuse = [](const char* kind, const auto& part) {
        if (part.path().empty()) return;
        InvalidParameterError e("The ");
        e.stream() << kind << " '" << qualified(part) << "' is listed at the problem's top, but its scope path names "
                   << "the type '" << part.path().back() << "'";
        throw e;
    };
    for (const auto& [name, action] : problem.actions()) refuse("action", *action);
    for (const auto& [name, fluent] : problem.fluents()) refuse("fluent", *fluent);
    for (const auto& [name, constant] : problem.constants()) refuse("constant", *constant);
}

}  // namespace

std::vector<BareRead> bare_reads(const model::ActionImpl& action) {
    model::ExpressionFactory& ef = action.env_.get_expression_factory();
    std::vector<BareRead> out;
    std::set<const void*> parts;
    std::unordered_set<Node*> seen;
    std::vector<std::pair<Node*, bool>> pending;
    for (Node* root : action.expressions()) pending.emplace_back(root, true);
    auto read = [&](const char* kind, const void* part, const std::string& name, std::string shown) {
        if (parts.insert(part).second) out.push_back({kind, part, name, std::move(shown)});
    };
    while (!pending.empty()) {
        auto [n, bare] = pending.back();
        pending.pop_back();
        if (bare && !seen.insert(n).second) continue;
        if (bare && ef.is_fluent_reference(n)) {
            auto fluent = ef.get_fluent_from_reference(n);
            read("fluent", fluent.get(), fluent->name(), qualified(*fluent));
        } else if (bare && ef.is_constant_reference(n)) {
            auto constant = ef.get_constant_from_reference(n);
            read("constant", constant.get(), constant->name(), qualified(*constant));
        } else if (bare && ef.is_instance_reference(n)) {
            auto instance = ef.get_instance_from_reference(n);
            read("object", instance.get(), instance->name(), instance->name());
        }
        if (ef.is_scoping(n)) {
            pending.emplace_back(n->child(1), false);
            pending.emplace_back(n->child(0), true);
            continue;
        }
        for (Node* c : n->children()) pending.emplace_back(c, true);
    }
    return out;
}

void require_listed_parts(const model::ProblemInstanceImpl& problem) {
    refuse_paths_at_the_top(problem);
    refuse_unlisted_parts(problem);
}

namespace {

// Pruned of entries whose object is gone each time the table doubles, so
// that it stays within twice the live entries at amortised constant cost.
template <typename Entry>
void prune(std::unordered_map<const void*, Entry>& table, std::size_t& prune_at) {
    if (table.size() < prune_at) return;
    for (auto it = table.begin(); it != table.end();) {
        it = it->second.object.expired() ? table.erase(it) : std::next(it);
    }
    prune_at = 2 * table.size() + 64;
}

// The changes made through the interface to parts that problems may hold.
// The interface is the only way in, and these are the only calls that
// change a part once a problem holds it: a user type given a member or a
// base, a value table given a value (also the constant makers, which keep a
// table's values folded). Readers and compilers change only parts they
// make themselves, before anyone else holds them; actions, fluents,
// constants, objects, parameters and nodes are fixed once made, and so is
// a problem.
class Changes {
public:
    void record(const std::shared_ptr<const void>& part) {
        prune(entries_, prune_at_);
        entries_[part.get()] = Entry{part, ++latest_};
    }
    // The number of the latest change, 0 before any.
    std::uint64_t latest() const { return latest_; }
    // The number of the latest change of the part at that address, 0 when
    // none was made to it (an entry of a part gone since is not its).
    std::uint64_t of(const void* part) const {
        auto it = entries_.find(part);
        if (it == entries_.end() || it->second.object.lock().get() != part) return 0;
        return it->second.at;
    }

private:
    struct Entry {
        std::weak_ptr<const void> object;
        std::uint64_t at;
    };
    std::unordered_map<const void*, Entry> entries_;
    std::size_t prune_at_ = 64;
    std::uint64_t latest_ = 0;
};

Changes& changes() {
    static Changes recorded;
    return recorded;
}

// A problem whose check held, and the parts of it that may change since:
// its user types at any depth and its constants' value tables.
struct CheckedProblem {
    std::weak_ptr<const void> object;
    // The latest change when the check last held.
    std::uint64_t checked_at;
    std::vector<const void*> parts;

    CheckedProblem(const model::ProblemInstanceImpl& problem, std::uint64_t at)
        : object(problem.weak_from_this()), checked_at(at) {
        std::unordered_set<const void*> seen;
        add(problem, seen);
    }

    void add(const model::TypeScope& scope, std::unordered_set<const void*>& seen) {
        for (const auto& [name, constant] : scope.constants()) {
            for (const auto& [key, table] : constant->all_values()) {
                if (table && seen.insert(table.get()).second) parts.push_back(table.get());
            }
        }
        for (const auto& [name, user] : scope.user_types()) {
            const void* part = user.get();
            if (!seen.insert(part).second) continue;
            parts.push_back(part);
            add(*user, seen);
        }
    }

    // Whether none of the parts has changed since the check held; when so,
    // the answer holds up to now, and the next call asks only whether
    // anything changed at all.
    bool holds() {
        const Changes& recorded = changes();
        if (recorded.latest() == checked_at) return true;
        for (const void* part : parts) {
            if (recorded.of(part) > checked_at) return false;
        }
        checked_at = recorded.latest();
        return true;
    }
};

// By address; the weak reference tells a problem from a later one made at
// the same address.
class CheckedProblems {
public:
    void require(const model::ProblemInstanceImpl& problem) {
        auto it = entries_.find(&problem);
        if (it != entries_.end()) {
            if (it->second.object.lock().get() == &problem && it->second.holds()) return;
            entries_.erase(it);
        }
        require_listed_parts(problem);
        if (problem.weak_from_this().expired()) return;
        prune(entries_, prune_at_);
        entries_.emplace(&problem, CheckedProblem(problem, changes().latest()));
    }

private:
    std::unordered_map<const void*, CheckedProblem> entries_;
    std::size_t prune_at_ = 64;
};

CheckedProblems& checked_problems() {
    static CheckedProblems checked;
    return checked;
}

}  // namespace

void record_change(const std::shared_ptr<const model::UserTypeImpl>& type) { changes().record(type); }

void record_change(const std::shared_ptr<const model::FunctionValueImpl>& table) { changes().record(table); }

void require_checked(const model::ProblemInstanceImpl& problem) { checked_problems().require(problem); }

Box<velko_problem> to_cxx_ptr(velko_problem h) {
    Box<velko_problem> problem = to_cxx_ptr<velko_problem>(h);
    require_checked(*problem);
    return problem;
}

void throw_other_environment(const char* what) {
    InvalidParameterError e("");
    e.stream() << "The " << what << " belongs to another environment";
    throw e;
}

}  // namespace velko::capi
