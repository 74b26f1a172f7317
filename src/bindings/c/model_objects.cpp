// Parameters, fluents, constants and their value tables, actions, objects
// and simulated effects: makers, getters, hashes and the accessors the
// simulated-effect and heuristic callbacks work with.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "bindings/c/handles.h"
#include "model/action.h"
#include "model/action_times.h"
#include "model/anml_printer.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/post_order_walk.h"
#include "model/expressions/printer.h"
#include "model/expressions/simplifier.h"
#include "model/expressions/time_simplifier.h"
#include "model/expressions/type_checker.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/simulated_effect.h"
#include "model/types.h"
#include "model/user_type.h"
#include "search/search_state.h"

using namespace velko::capi;
using velko::Node;
using velko::model::ActionImpl;
using velko::model::ConstantImpl;
using velko::model::FluentImpl;
using velko::model::FunctionValueImpl;
using velko::model::InstanceImpl;
using velko::model::ParameterImpl;
using velko::model::SimulatedEffectImpl;
using velko::model::TypeBase;
using velko::model::UserTypeImpl;

namespace velko::capi {
// Iterator makers (iterators.cpp). The owner is kept alive by the iterator.
velko_param_iter new_param_iter(std::shared_ptr<const void> owner,
                                const std::vector<std::shared_ptr<model::ParameterImpl>>& params);
velko_expr_iter new_expr_iter(std::shared_ptr<const void> owner, const model::ExpressionSet& exprs);
}  // namespace velko::capi

namespace {

using ParamList = std::vector<std::shared_ptr<ParameterImpl>>;

// A count of 0 or below is an empty list and the pointer is not read.
std::vector<std::string> texts(const char** items, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(text_argument(items[i], "scope path element"));
    return out;
}

ParamList params(velko_param* items, int count) {
    ParamList out;
    for (int i = 0; i < count; ++i) out.push_back(to_cxx_ptr(items[i]));
    return out;
}

std::vector<Node*> nodes(velko_expr* items, int count) {
    std::vector<Node*> out;
    for (int i = 0; i < count; ++i) out.push_back(to_cxx(items[i]));
    return out;
}

template <typename Handle>
unsigned int low_address_bits(Handle h) {
    return static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(unchecked_object(h)) & 0xFFFFFFFFu);
}

template <typename Handle>
int same_object(Handle a, Handle b) {
    Object<Handle>* left = unchecked_object(a);
    return left == unchecked_object(b) ? 1 : 0;
}

template <typename Handle>
const char* name_of(Handle h) {
    return guarded<const char*>([&] { return to_cxx_ptr(h)->name().c_str(); });
}

template <typename Handle>
velko_type type_of(Handle h) {
    return guarded<velko_type>([&] {
        std::shared_ptr<TypeBase> type = to_cxx_ptr(h)->type();
        return make_handle<velko_type>(std::move(type));
    });
}

template <typename Handle>
char* anml_of(Handle h) {
    return guarded<char*>([&] {
        std::ostringstream os;
        os << to_cxx_ptr(h);
        return copy_for_caller(os.str());
    });
}

template <typename Handle>
velko_param_iter params_of(Handle h) {
    return guarded<velko_param_iter>([&] {
        auto object = to_cxx_ptr(h);
        return new_param_iter(object, object->parameters());
    });
}

// A list lent to a simulated-effect callback (a velko_vector_expr): the
// argument values, which the callback reads, or the result values, which
// it appends to. The values appended become values of the state, so they
// must be of the environment of the actions that hold the effect.
struct LentList {
    const std::vector<Node*>* items;
    // Null for the arguments: they are the core's, and read-only.
    std::vector<Node*>* results;
    // Null while no action holds the effect: nothing runs it then.
    const velko::Environment* env;
};

// The core's simulated-effect function made from a client callback. The
// reference count lets a callback that appends the wrong number of values
// be reported instead of leaving fluents unassigned or misassigned.
struct SimulatedEffectAdapter {
    velko_simulated_effect_fn callback;
    void* user_data;
    std::size_t references;
    // The environment of the actions that hold the effect, set by
    // velko_action_new (an effect is of one environment: its nodes are).
    const velko::Environment* env;

    std::vector<Node*> operator()(const velko::SearchState* state,
                                  const std::unordered_map<Node*, unsigned long>& interpretation,
                                  const std::vector<Node*>& arguments) const {
        std::vector<Node*> results;
        LentList lent_arguments{&arguments, nullptr, env};
        LentList lent_results{&results, &results, env};
        callback(velko_classical_state{const_cast<velko::SearchState*>(state)},
                 velko_interpretation{const_cast<std::unordered_map<Node*, unsigned long>*>(&interpretation)},
                 velko_vector_expr{&lent_arguments}, velko_vector_expr{&lent_results}, user_data);
        if (results.size() != references) {
            velko::InternalError e("");
            e.stream() << "A simulated effect gave " << results.size() << " values for " << references
                       << " fluent references";
            throw e;
        }
        return results;
    }
};

// The ANML reader reads a name in an action as its parameter first: a
// fluent, constant or object the action uses under a parameter's name would
// print as that parameter. A parameter that is none of the action's (nor
// bound by a forall in it) would print as a name the text never declares.
void refuse_unreadable_names(velko::Environment& env, const std::string& action, const ParamList& parameters,
                             const std::vector<Node*>& expressions) {
    velko::model::ExpressionFactory& ef = env.get_expression_factory();
    std::set<std::string> names;
    std::set<const ParameterImpl*> bound;
    for (const auto& p : parameters) {
        names.insert(p->name());
        bound.insert(p.get());
    }
    std::vector<Node*> free_parameters;
    std::unordered_set<Node*> seen;
    auto clash = [&](const char* kind, const std::string& name) {
        if (names.count(name) == 0) return;
        velko::InvalidParameterError e("The action '");
        e.stream() << action << "' has a parameter named like the " << kind << " '" << name
                   << "' it uses: its ANML text would read the parameter there";
        throw e;
    };
    for (Node* root : expressions) {
        velko::post_order_walk(
            root, [&seen](Node* n) { return seen.count(n) != 0; },
            [&](Node* n) {
                seen.insert(n);
                if (ef.is_fluent_reference(n)) {
                    clash("fluent", ef.get_fluent_from_reference(n)->name());
                } else if (ef.is_constant_reference(n)) {
                    clash("constant", ef.get_constant_from_reference(n)->name());
                } else if (ef.is_instance_reference(n)) {
                    clash("object", ef.get_instance_from_reference(n)->name());
                } else if (ef.is_forall(n)) {
                    for (const auto& p : ef.get_parameters_from_forall(n)) bound.insert(p.get());
                } else if (ef.is_parameter_reference(n)) {
                    free_parameters.push_back(n);
                }
            });
    }
    for (Node* n : free_parameters) {
        auto parameter = ef.get_parameter_from_reference(n);
        if (bound.count(parameter.get()) != 0) continue;
        velko::InvalidParameterError e("The action '");
        e.stream() << action << "' uses the parameter '" << parameter->name() << "', which is none of its own";
        throw e;
    }
}

// A simulated effect's fluent references are ground once the action's
// parameters take their values: the planners, the simulator and the
// validator bind those alone, then find each reference among the state's
// fluents. An argument of another kind would name no fluent of the state;
// a parameter of another action is refused as in a statement, in its words.
void refuse_unground_simulated_references(velko::Environment& env, const std::string& action,
                                          const ParamList& parameters,
                                          const std::vector<std::shared_ptr<SimulatedEffectImpl>>& effects) {
    velko::model::ExpressionFactory& ef = env.get_expression_factory();
    std::set<const ParameterImpl*> own;
    for (const auto& p : parameters) own.insert(p.get());
    for (const auto& effect : effects) {
        for (Node* reference : effect->fluents) {
            for (Node* argument : reference->children()) {
                if (ef.is_parameter_reference(argument)) {
                    auto parameter = ef.get_parameter_from_reference(argument);
                    if (own.count(parameter.get()) != 0) continue;
                    velko::InvalidParameterError e("The action '");
                    e.stream() << action << "' uses the parameter '" << parameter->name()
                               << "', which is none of its own";
                    throw e;
                }
                if (ef.is_instance_reference(argument) || ef.is_constant(argument)) continue;
                velko::InvalidParameterError e("The action '");
                e.stream() << action << "' has a simulated effect that assigns '" << velko::print_expression{reference}
                           << "', whose argument '" << velko::print_expression{argument}
                           << "' is none of the action's parameters, no object and no number or truth value";
                throw e;
            }
        }
    }
}

// The assignment a value would be, as the ANML printer writes it.
std::string constant_assignment(const std::string& constant, const std::vector<Node*>& arguments, Node* value) {
    std::ostringstream text;
    text << '(' << constant;
    if (!arguments.empty()) {
        text << '(';
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            text << (i != 0 ? ", " : "") << velko::print_expression{arguments[i]};
        }
        text << ')';
    }
    text << " := " << velko::print_expression{value} << ')';
    return text.str();
}

// A value of a constant as the ANML reader takes it: folded once with the
// model's rule, then refused when its type does not take it, with the
// assignment it would be. A division would otherwise be read two ways: as
// an integer quotient where the value is a value, exactly where a time
// reads it. So the folded value is what the constant keeps, and it must be
// a number, a truth value or an object: what reads a fluent, a parameter,
// the time or a constant without a value has no value of its own.
Node* fitting_value(velko::Environment& env, const std::string& constant, const std::shared_ptr<TypeBase>& type,
                    const std::vector<Node*>& arguments, Node* value) {
    Node* folded = velko::model::ExpressionSimplifier(env)(value);
    if (!velko::model::fits_constant(env, type, folded)) {
        velko::TypeCheckingError e("Found an constant assign having non-compatible operands: ");
        e.stream() << constant_assignment(constant, arguments, value);
        throw e;
    }
    velko::model::ExpressionFactory& ef = env.get_expression_factory();
    if (!ef.is_constant(folded) && !ef.is_instance_reference(folded)) {
        velko::InvalidParameterError e("Found a constant value that is not a number, a truth value or an object: ");
        e.stream() << constant_assignment(constant, arguments, value);
        throw e;
    }
    return folded;
}

}  // namespace

namespace velko::capi {

// The arguments of an entry of a constant as the ANML reader takes them: an
// object, a number or a truth value each (a parameter, a fluent or a sum
// keys no entry any state reads), of its parameter's kind, an object of
// exactly the parameter's type, and no more of them than parameters.
void require_fitting_arguments(velko::Environment& env, const std::string& constant,
                               const ParamList& parameters, const std::vector<Node*>& arguments, Node* value) {
    velko::model::ExpressionFactory& ef = env.get_expression_factory();
    for (Node* argument : arguments) {
        if (ef.is_instance_reference(argument) || ef.is_constant(argument)) continue;
        velko::InvalidParameterError e(
            "Found a constant argument that is not a number, a truth value or an object: ");
        e.stream() << constant_assignment(constant, arguments, value);
        throw e;
    }
    if (!velko::model::fits_constant_arguments(env, parameters, arguments)) {
        velko::TypeCheckingError e("Found constant assignment having non-compatible parameters: ");
        e.stream() << constant_assignment(constant, arguments, value);
        throw e;
    }
}

void require_fitting_entries(velko::Environment& env, const velko::model::ConstantImpl& constant) {
    for (const auto& [key, table] : constant.all_values()) {
        if (!table) continue;
        for (const auto& [arguments, value] : table->assignments()) {
            if (value == nullptr) continue;
            require_fitting_arguments(env, constant.name(), constant.parameters(), arguments, value);
        }
    }
}

}  // namespace velko::capi

namespace {

// Every entry of a table a constant of that name, type and parameters is
// made with; with `keep`, each value is then kept as it was read (the
// tables are checked first, so that a refused maker leaves every table as
// it was).
void require_fitting_table(velko::Environment& env, const std::string& constant,
                           const std::shared_ptr<TypeBase>& type, const ParamList& parameters,
                           const std::shared_ptr<FunctionValueImpl>& table, bool keep) {
    if (!table) return;
    std::vector<std::pair<std::vector<Node*>, Node*>> read;
    for (const auto& [arguments, value] : table->assignments()) {
        if (value == nullptr) continue;
        require_fitting_arguments(env, constant, parameters, arguments, value);
        Node* folded = fitting_value(env, constant, type, arguments, value);
        if (folded != value) read.emplace_back(arguments, folded);
    }
    if (!keep || read.empty()) return;
    record_change(table);
    for (const auto& [arguments, folded] : read) table->add_assignment(arguments, folded);
}

// A value given to a table once constants hold it: it must fit each of
// them, and is kept as they read it.
Node* fitting_entry(const FunctionValueImpl& table, const std::vector<Node*>& arguments, Node* value) {
    std::shared_ptr<velko::model::ModelFactory> holder = table.holder();
    if (!holder) return value;
    Node* kept = value;
    for (const auto& held : table.value_types()) {
        require_fitting_arguments(holder->env_, held.constant, held.parameters, arguments, value);
        if (auto type = held.type.lock()) kept = fitting_value(holder->env_, held.constant, type, arguments, value);
    }
    return kept;
}

// A field's values are printed as `<object>.<name> := ...`, which the
// reader reads as a field declared in the object's own type (not in a base
// of it): a path that names another type makes a constant that prints as a
// part of no type or another's, reads back as no constant and has no value
// for any planner.
void require_field_of_its_objects(const std::string& name, const std::vector<std::string>& path,
                                  const velko::model::InstanceImpl& object) {
    std::shared_ptr<UserTypeImpl> type = object.type();
    if (!type || (!path.empty() && path.back() == type->name())) return;
    velko::InvalidParameterError e("The constant '");
    for (const std::string& scope : path) e.stream() << scope << ".";
    e.stream() << name << "' keeps a value for the object '" << object.name() << "' of the type '" << type->name()
               << "', but its scope path ";
    if (path.empty()) {
        e.stream() << "is empty";
    } else {
        e.stream() << "ends with '" << path.back() << "', which is not the object's type";
    }
    e.stream() << ": make it with a scope path that ends with '" << type->name() << "' and add it to that type";
    throw e;
}

}  // namespace

extern "C" {

// ---- Makers ----

velko_param velko_parameter_new(const char* name, velko_type type) {
    return guarded<velko_param>([&] {
        std::string n = text_argument(name, "parameter name");
        return make_handle<velko_param>(std::make_shared<ParameterImpl>(n, to_cxx_ptr(type)));
    });
}

velko_fluent velko_fluent_new(velko_env env, const char* name, velko_type type, const char** path,
                              int path_count, velko_param* parameters, int parameter_count) {
    return guarded<velko_fluent>([&] {
        std::vector<std::string> p = texts(path, path_count);
        ParamList ps = params(parameters, parameter_count);
        velko::Environment& e = to_cxx(env);
        require_env(e, ps, "parameter");
        auto& factory = *e.get_model_factory();
        std::string n = text_argument(name, "fluent name");
        return make_handle<velko_fluent>(factory.make_fluent(n, to_cxx_ptr(e, type, "type"), p, ps));
    });
}

velko_constant velko_constant_new(velko_env env, const char* name, velko_type type, const char** path,
                                  int path_count, velko_param* parameters, int parameter_count,
                                  velko_function_value value) {
    return guarded<velko_constant>([&] {
        std::vector<std::string> p = texts(path, path_count);
        ParamList ps = params(parameters, parameter_count);
        std::map<std::string, std::shared_ptr<FunctionValueImpl>> values{{"", to_cxx_ptr(value)}};
        velko::Environment& e = to_cxx(env);
        require_env(e, ps, "parameter");
        require_env(e, values[""], "value");
        auto& factory = *e.get_model_factory();
        std::string n = text_argument(name, "constant name");
        std::shared_ptr<TypeBase> t = to_cxx_ptr(e, type, "type");
        require_fitting_table(e, n, t, ps, values[""], true);
        return make_handle<velko_constant>(factory.make_constant(n, t, p, ps, values));
    });
}

velko_constant velko_constant_field_new(velko_env env, const char* name, velko_type type, const char** path,
                                        int path_count, velko_param* parameters, int parameter_count,
                                        velko_instance* objects, velko_function_value* values, int value_count) {
    return guarded<velko_constant>([&] {
        std::vector<std::string> p = texts(path, path_count);
        ParamList ps = params(parameters, parameter_count);
        std::map<std::string, std::shared_ptr<FunctionValueImpl>> table;
        std::vector<std::shared_ptr<velko::model::InstanceImpl>> keys;
        for (int i = 0; i < value_count; ++i) {
            std::shared_ptr<FunctionValueImpl> v = to_cxx_ptr(values[i]);
            keys.push_back(to_cxx_ptr(objects[i]));
            table[keys.back()->name()] = std::move(v);
        }
        velko::Environment& e = to_cxx(env);
        require_env(e, ps, "parameter");
        require_env(e, keys, "object");
        for (const auto& entry : table) require_env(e, entry.second, "value");
        auto& factory = *e.get_model_factory();
        std::string n = text_argument(name, "constant name");
        for (const auto& key : keys) require_field_of_its_objects(n, p, *key);
        std::shared_ptr<TypeBase> t = to_cxx_ptr(e, type, "type");
        for (const auto& entry : table) require_fitting_table(e, n, t, ps, entry.second, false);
        for (const auto& entry : table) require_fitting_table(e, n, t, ps, entry.second, true);
        return make_handle<velko_constant>(factory.make_constant(n, t, p, ps, table));
    });
}

velko_action velko_action_new(velko_env env, const char* name, const char** path, int path_count,
                              velko_param* parameters, int parameter_count, velko_expr* expressions,
                              int expression_count, velko_simulated_effect* effects, int effect_count) {
    return guarded<velko_action>([&] {
        std::vector<std::string> p = texts(path, path_count);
        ParamList ps = params(parameters, parameter_count);
        std::vector<Node*> es = nodes(expressions, expression_count);
        std::vector<std::shared_ptr<SimulatedEffectImpl>> sims;
        for (int i = 0; i < effect_count; ++i) sims.push_back(to_cxx_ptr(effects[i]));
        velko::Environment& e = to_cxx(env);
        require_env(e, ps, "parameter");
        require_env(e, es, "expression");
        require_env(e, sims, "simulated effect");
        // The reader takes no other statement back.
        for (Node* s : es) velko::model::require_statement(e.get_type_checker(), s);
        auto& factory = *e.get_model_factory();
        std::string n = text_argument(name, "action name");
        auto action = factory.make_action(n, p, false, ps, es, sims);
        refuse_unreadable_names(e, n, ps, es);
        refuse_unground_simulated_references(e, n, ps, sims);
        velko::model::refuse_times_outside(*action);
        // From now on the effect may run: its callback's values are
        // checked against the effect's own environment.
        for (const auto& effect : action->simulated_effects()) {
            if (auto* adapter = effect->function.target<SimulatedEffectAdapter>()) adapter->env = &e;
        }
        return make_handle<velko_action>(std::move(action));
    });
}

velko_instance velko_instance_new(velko_env env, const char* name, velko_type type) {
    return guarded<velko_instance>([&] {
        // Refused rather than reinterpreted: an object's type is a user type.
        std::shared_ptr<UserTypeImpl> user = std::dynamic_pointer_cast<UserTypeImpl>(to_cxx_ptr(type));
        if (!user) {
            velko::InvalidParameterError e("");
            e.stream() << "A user type was expected, got " << to_cxx_ptr(type)->reference_name();
            throw e;
        }
        velko::Environment& e = to_cxx(env);
        require_env(e, user, "type");
        auto& factory = *e.get_model_factory();
        std::string n = text_argument(name, "object name");
        return make_handle<velko_instance>(factory.make_instance(n, user));
    });
}

velko_simulated_effect velko_simulated_effect_new(velko_expr timing, velko_expr* references, int count,
                                                  velko_simulated_effect_fn callback, void* user_data) {
    return guarded<velko_simulated_effect>([&] {
        std::vector<Node*> refs = nodes(references, count);
        Node* when = to_cxx(timing);
        // An effect is of one environment, its timing's: the actions that
        // take it check it as a whole.
        velko::Environment* env = environment_of(when);
        if (env != nullptr) {
            require_env(*env, refs, "fluent reference");
            // Every component reads the one child of a point interval as
            // the effect's time: another timing is refused here rather
            // than read past. The time is made as the action that takes it
            // makes it (`[1 / 2]` is `[start + 1/2]`), which then finds
            // it made.
            velko::model::ExpressionFactory& ef = env->get_expression_factory();
            velko::model::require_simulated_timing(ef, when);
            when = velko::model::exact_simulated_timing(ef, when);
        }
        // The effect assigns what the callback gives to each reference: a
        // number, an object, an anchor or a constant names nothing to
        // assign, and a planner would meet it only once it runs the action.
        for (Node* r : refs) {
            if (velko::model::expression_kind(r) == velko::model::ExpressionOperatorKind::FLUENT_REFERENCE) continue;
            velko::InvalidParameterError e("A simulated effect assigns fluent references, got '");
            e.stream() << velko::print_expression{r} << "'";
            throw e;
        }
        if (callback == nullptr) {
            throw velko::InvalidParameterError("A function was expected as simulated effect, got a null pointer");
        }
        SimulatedEffectAdapter adapter{callback, user_data, refs.size(), nullptr};
        return make_handle<velko_simulated_effect>(std::make_shared<SimulatedEffectImpl>(when, refs, adapter));
    });
}

// ---- Function values ----

velko_function_value velko_function_value_new(void) {
    return guarded<velko_function_value>(
        [] { return make_handle<velko_function_value>(std::make_shared<FunctionValueImpl>()); });
}

velko_function_value velko_function_value_new_default_value(velko_expr value) {
    return guarded<velko_function_value>([&] {
        Node* result = to_cxx(value);
        auto table = std::make_shared<FunctionValueImpl>();
        require_table_env(*table, {}, result);
        table->default_value(result);
        return make_handle<velko_function_value>(std::move(table));
    });
}

int velko_function_value_add_assignment(velko_function_value fv, velko_expr* arguments, int count,
                                        velko_expr value) {
    return guarded<int>(
        [&] {
            std::vector<Node*> args = nodes(arguments, count);
            auto table = to_cxx_ptr(fv);
            Node* result = to_cxx(value);
            require_table_env(*table, args, result);
            Node* kept = fitting_entry(*table, args, result);
            record_change(table);
            table->add_assignment(args, kept);
            return 0;
        },
        1);
}

int velko_function_value_set_default_value(velko_function_value fv, velko_expr value) {
    return guarded<int>(
        [&] {
            auto table = to_cxx_ptr(fv);
            Node* result = to_cxx(value);
            require_table_env(*table, {}, result);
            Node* kept = fitting_entry(*table, {}, result);
            record_change(table);
            table->default_value(kept);
            return 0;
        },
        1);
}

velko_expr velko_function_value_get_assignment(velko_function_value fv, velko_expr* arguments, int count) {
    return guarded<velko_expr>([&] {
        std::vector<Node*> args = nodes(arguments, count);
        return make_expr(to_cxx_ptr(fv)->assignment(args));
    });
}

velko_expr velko_function_value_get_default_value(velko_function_value fv) {
    return guarded<velko_expr>([&] { return make_expr(to_cxx_ptr(fv)->default_value()); });
}

velko_expr velko_function_value_get_jth_param_of_ith_assignment(velko_function_value fv, unsigned int i,
                                                                unsigned int j) {
    return guarded<velko_expr>([&] {
        auto table = to_cxx_ptr(fv);
        unsigned int index = 0;
        for (const auto& [tuple, value] : table->assignments()) {
            if (index++ != i) continue;
            // Refused rather than read past the tuple (the default's is empty).
            if (j >= tuple.size()) {
                velko::InvalidParameterError e("");
                e.stream() << "Parameter index " << j << " out of range: the assignment has " << tuple.size()
                           << " parameters";
                throw e;
            }
            return make_expr(tuple[j]);
        }
        return make_expr(nullptr);
    });
}

// ---- Accessors for the callbacks ----

int velko_vector_add_expr(velko_vector_expr list, velko_expr e) {
    return guarded<int>([&] {
        Node* n = to_cxx(e);
        const LentList& lent = lent_object<const LentList>(list);
        if (lent.results == nullptr) {
            throw velko::InvalidParameterError("The arguments of a simulated effect are read-only");
        }
        if (lent.env != nullptr) require_env(*lent.env, n, "value");
        lent.results->push_back(n);
        return 0;
    });
}

velko_expr velko_vector_get_expr(velko_vector_expr list, unsigned int index) {
    return guarded<velko_expr>([&] { return make_expr(lent_object<const LentList>(list).items->at(index)); });
}

velko_expr velko_state_get_value(velko_classical_state state, velko_interpretation interpretation,
                                 velko_expr reference) {
    return guarded<velko_expr>([&] {
        Node* r = to_cxx(reference);
        const auto& s = lent_object<const velko::SearchState>(state);
        const auto& indices = lent_object<const velko::FluentIndexMap>(interpretation);
        return make_expr(s.value(indices, r));
    });
}

// ---- Getters ----

const char* velko_action_get_name(velko_action h) { return name_of(h); }
const char* velko_fluent_get_name(velko_fluent h) { return name_of(h); }
const char* velko_constant_get_name(velko_constant h) { return name_of(h); }
const char* velko_param_get_name(velko_param h) { return name_of(h); }
const char* velko_instance_get_name(velko_instance h) { return name_of(h); }

velko_type velko_fluent_get_type(velko_fluent h) { return type_of(h); }
velko_type velko_constant_get_type(velko_constant h) { return type_of(h); }
velko_type velko_param_get_type(velko_param h) { return type_of(h); }

velko_type velko_instance_get_type(velko_instance h) {
    return guarded<velko_type>([&] {
        std::shared_ptr<TypeBase> type = to_cxx_ptr(h)->type();
        return make_handle<velko_type>(std::move(type));
    });
}

velko_function_value velko_constant_get_value(velko_constant h) {
    return guarded<velko_function_value>([&] { return make_handle<velko_function_value>(to_cxx_ptr(h)->value()); });
}

int velko_fluent_get_arity(velko_fluent h) {
    return guarded<int>([&] { return static_cast<int>(to_cxx_ptr(h)->arity()); });
}

int velko_constant_get_arity(velko_constant h) {
    return guarded<int>([&] { return static_cast<int>(to_cxx_ptr(h)->arity()); });
}

velko_param_iter velko_fluent_get_parameters(velko_fluent h) { return params_of(h); }
velko_param_iter velko_constant_get_parameters(velko_constant h) { return params_of(h); }
velko_param_iter velko_action_get_parameters(velko_action h) { return params_of(h); }

velko_expr_iter velko_action_get_expressions(velko_action h) {
    return guarded<velko_expr_iter>([&] {
        auto action = to_cxx_ptr(h);
        return new_expr_iter(action, action->expressions());
    });
}

char* velko_fluent_get_anml(velko_fluent h) { return anml_of(h); }
char* velko_constant_get_anml(velko_constant h) { return anml_of(h); }

int velko_action_is_temporally_uncertain(velko_action h) {
    return guarded<int>([&] { return to_cxx_ptr(h)->is_temporally_uncertain(false) ? 1 : 0; });
}

// ---- Hash and equality: no handler, the boxes must hold objects ----

unsigned int velko_param_get_hash(velko_param h) { return low_address_bits(h); }
unsigned int velko_fluent_get_hash(velko_fluent h) { return low_address_bits(h); }
unsigned int velko_constant_get_hash(velko_constant h) { return low_address_bits(h); }
unsigned int velko_action_get_hash(velko_action h) { return low_address_bits(h); }
unsigned int velko_instance_get_hash(velko_instance h) { return low_address_bits(h); }

int velko_param_equality(velko_param a, velko_param b) { return same_object(a, b); }
int velko_fluent_equality(velko_fluent a, velko_fluent b) { return same_object(a, b); }
int velko_constant_equality(velko_constant a, velko_constant b) { return same_object(a, b); }
int velko_action_equality(velko_action a, velko_action b) { return same_object(a, b); }
int velko_instance_equality(velko_instance a, velko_instance b) { return same_object(a, b); }

}  // extern "C"
