// Internals of the C interface shared by its .cpp files: what each handle
// kind holds, the dereferencing functions, the iterator records and the one
// error convention.
//
// Representations (see velko.h):
//   - velko_env, velko_expr: repr is the Environment or the Node itself.
//   - boxed kinds: repr is a heap std::shared_ptr<Object> (a "box"), new for
//     every returned handle and deleted by the kind's destroy function.
//   - iterator kinds: repr is a heap IterRecord holding a copy of what its
//     container held when the iterator was made.
// Nothing in this header is exported.
#pragma once

#include <cstddef>
#include <cstring>
#include <exception>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "bindings/c/velko.h"
#include "core/error.h"
#include "core/numbers.h"
#include "model/expressions/node.h"

namespace velko {
class Environment;
class Plan;
class TimeTriggeredPlan;
class TimeTriggeredStep;
class POTPlan;
class POTStep;
namespace model {
class ProblemInstanceImpl;
class TypeBase;
class ParameterImpl;
class FluentImpl;
class ConstantImpl;
class FunctionValueImpl;
class ActionImpl;
struct SimulatedEffectImpl;
class InstanceImpl;
class UserTypeImpl;
}  // namespace model
namespace tp::ftp {
class RLSimulator;
template <typename T>
class SearchState;
}  // namespace tp::ftp
}  // namespace velko

namespace velko::capi {

// ---- Boxed kinds: the object each box holds ----

// A simulator's state and the simulator that made it. A state refers to its
// simulator's events and actions, so another simulator must not be handed
// it, nor anyone once its simulator is gone (the weak reference tells; its
// control block outlives the simulator, so no later simulator can match).
struct SimulatorState {
    std::shared_ptr<tp::ftp::SearchState<double>> state;
    std::weak_ptr<tp::ftp::RLSimulator> simulator;
};

template <typename Handle>
struct BoxOf;

#define VELKO_CAPI_BOX(Handle, Object) \
    template <>                        \
    struct BoxOf<Handle> {             \
        using object = Object;         \
    }

VELKO_CAPI_BOX(velko_problem, model::ProblemInstanceImpl);
// A user type's box holds its TypeBase part, sharing ownership of the whole.
VELKO_CAPI_BOX(velko_type, model::TypeBase);
VELKO_CAPI_BOX(velko_param, model::ParameterImpl);
VELKO_CAPI_BOX(velko_fluent, model::FluentImpl);
VELKO_CAPI_BOX(velko_constant, model::ConstantImpl);
VELKO_CAPI_BOX(velko_function_value, model::FunctionValueImpl);
VELKO_CAPI_BOX(velko_action, model::ActionImpl);
VELKO_CAPI_BOX(velko_simulated_effect, model::SimulatedEffectImpl);
VELKO_CAPI_BOX(velko_instance, model::InstanceImpl);
VELKO_CAPI_BOX(velko_ttplan, TimeTriggeredPlan);
VELKO_CAPI_BOX(velko_ttplan_step, TimeTriggeredStep);
VELKO_CAPI_BOX(velko_potplan, POTPlan);
VELKO_CAPI_BOX(velko_potplan_step, POTStep);
VELKO_CAPI_BOX(velko_simulator, tp::ftp::RLSimulator);
VELKO_CAPI_BOX(velko_state, SimulatorState);

#undef VELKO_CAPI_BOX

template <typename Handle>
using Object = typename BoxOf<Handle>::object;

template <typename Handle>
using Box = std::shared_ptr<Object<Handle>>;

// The one message of every dereferencing failure.
[[noreturn]] void throw_deref_error();

// A copy of the box's shared pointer, which keeps the object alive for the
// rest of the call. A NULL repr is reported like an empty box, so a caller
// that skipped the error test gets a message rather than a crash.
template <typename Handle>
Box<Handle> to_cxx_ptr(Handle h) {
    auto* box = static_cast<Box<Handle>*>(h.repr);
    if (box == nullptr || !*box) throw_deref_error();
    return *box;
}

// A problem is taken as it stands when a call takes it: its user types may
// have been given members since it was made, and its constants' tables new
// values, so the rule of velko_problem_new (the problem lists every part its
// parts use) holds here, where every call taking a problem dereferences it
// (environment_check.cpp). The raw box is to_cxx_ptr<velko_problem>(h).
Box<velko_problem> to_cxx_ptr(velko_problem h);

// InvalidParameterError "The <user> uses the <kind> '<name>', which the
// problem does not list" for the first part the problem's parts use that it
// does not list. Walks the whole problem.
void require_listed_parts(const model::ProblemInstanceImpl& problem);

// The same refusals, for a call's cost that does not grow with the problem:
// the walk runs once, and again only once one of the problem's user types
// (at any depth) or one of its constants' value tables has changed through
// the interface since the walk last held.
void require_checked(const model::ProblemInstanceImpl& problem);

// Every call that changes a part a problem may hold records it first (a
// user type given a member or a base, a value table given values), so that
// the problems holding it are checked again when next taken.
void record_change(const std::shared_ptr<const model::UserTypeImpl>& type);
void record_change(const std::shared_ptr<const model::FunctionValueImpl>& table);

// A fluent, constant or object that an expression reads by its bare name
// (not as the member after a dot, which is looked up in the object's type),
// where the reader binds that name to whatever the scope declares under it.
struct BareRead {
    const char* kind;  // "fluent", "constant" or "object"
    const void* part;
    std::string name;
    std::string shown;  // the name after its scope path
};
// Every bare read of the action's expressions, each part once.
std::vector<BareRead> bare_reads(const model::ActionImpl& action);

// A name with the user types it is declared in, as the ANML reader keys it.
template <typename Object>
std::string qualified(const Object& object) {
    std::string name;
    for (const std::string& type : object.path()) name += type + ".";
    return name + object.name();
}

// For the functions without an error value (hashes, equality): the raw
// object pointer, null for a NULL repr or an empty box, never a message.
template <typename Handle>
Object<Handle>* unchecked_object(Handle h) {
    auto* box = static_cast<Box<Handle>*>(h.repr);
    return box == nullptr ? nullptr : box->get();
}

// A new box holding one more reference to the object. An empty pointer
// gives a box that holds nothing, which *_is_error reports as 0.
template <typename Handle, typename T>
Handle make_handle(std::shared_ptr<T> object) {
    return Handle{new Box<Handle>(std::move(object))};
}

template <typename Handle>
int destroy_box(Handle h) {
    delete static_cast<Box<Handle>*>(h.repr);
    return 0;
}

Environment& to_cxx(velko_env env);
Node* to_cxx(velko_expr expr);

inline velko_expr make_expr(Node* n) { return velko_expr{n}; }

// The object a handle lent to a callback points to. Such handles are valid
// only inside the callback, but an empty one (a client's own, or a Python
// handle object made empty) is refused like an empty box rather than read.
template <typename T, typename Lent>
T& lent_object(Lent h) {
    if (h.repr == nullptr) throw_deref_error();
    return *static_cast<T*>(h.repr);
}

// ---- Iterator records ----

// What the container held when the getter made the iterator, in the order
// handed out, and the position in that copy. A walk never points into the
// container itself, so adding to the plan, problem or scope walked (a
// Python caller does it with two ordinary calls) neither reaches a walk
// under way nor leaves it reading storage the change moved or freed.
template <typename Element>
struct IterRecord {
    using element_type = Element;
    std::vector<Element> elements;
    std::size_t position;
    // The object the container lives in, kept alive for as long as the
    // iterator, which may outlive the client's handle of that object.
    std::shared_ptr<const void> owner;
};

// The name-ordered tables of scopes and problems.
template <typename T>
using ByName = std::map<std::string, std::shared_ptr<T>>;

template <typename Handle>
struct IterOf;

#define VELKO_CAPI_ITER(Handle, Record) \
    template <>                         \
    struct IterOf<Handle> {             \
        using record = Record;          \
    }

VELKO_CAPI_ITER(velko_action_iter, IterRecord<std::shared_ptr<model::ActionImpl>>);
VELKO_CAPI_ITER(velko_fluent_iter, IterRecord<std::shared_ptr<model::FluentImpl>>);
VELKO_CAPI_ITER(velko_constant_iter, IterRecord<std::shared_ptr<model::ConstantImpl>>);
VELKO_CAPI_ITER(velko_instance_iter, IterRecord<std::shared_ptr<model::InstanceImpl>>);
VELKO_CAPI_ITER(velko_param_iter, IterRecord<std::shared_ptr<model::ParameterImpl>>);
VELKO_CAPI_ITER(velko_expr_iter, IterRecord<Node*>);
VELKO_CAPI_ITER(velko_ttplan_step_iter, IterRecord<std::shared_ptr<TimeTriggeredStep>>);
VELKO_CAPI_ITER(velko_potplan_step_iter, IterRecord<std::shared_ptr<POTStep>>);

#undef VELKO_CAPI_ITER

template <typename Handle>
using IterRecordOf = typename IterOf<Handle>::record;

template <typename Handle>
IterRecordOf<Handle>& to_cxx_iter(Handle h) {
    auto* record = static_cast<IterRecordOf<Handle>*>(h.repr);
    if (record == nullptr) throw_deref_error();
    return *record;
}

template <typename Handle>
int destroy_iter(Handle h) {
    delete static_cast<IterRecordOf<Handle>*>(h.repr);
    return 0;
}

// ---- What a plan keeps alive ----

// Plans name their problem's objects weakly (the objects in the steps'
// arguments, the types of the actions' parameters), and a client may drop
// the problem as soon as it has the plan. So a plan made for a problem
// (planned, read from a file, converted from such a plan) and every step of
// it keep the problem alive, and so does what is read from a step.

// The deleter of a pointer that keeps something else alive besides its
// object; it frees nothing itself.
struct Keeper {
    std::shared_ptr<const void> object;
    std::shared_ptr<const void> kept;
    void operator()(const void*) const noexcept {}
};

// A pointer to the object that also keeps `kept` alive (the object alone
// when there is nothing to keep). Identity, hash and order stay the
// object's.
template <typename T>
std::shared_ptr<T> kept_with(std::shared_ptr<T> object, std::shared_ptr<const void> kept) {
    if (!object || !kept) return object;
    T* raw = object.get();
    return std::shared_ptr<T>(raw, Keeper{std::move(object), std::move(kept)});
}

// What a pointer from kept_with keeps alive; empty for any other pointer.
template <typename T>
std::shared_ptr<const void> kept_by(const std::shared_ptr<T>& object) {
    const Keeper* keeper = std::get_deleter<Keeper>(object);
    return keeper == nullptr ? nullptr : keeper->kept;
}

// The plan, and each of its steps, keeping `kept` alive as well.
std::shared_ptr<TimeTriggeredPlan> keep_alive(std::shared_ptr<TimeTriggeredPlan> plan,
                                              std::shared_ptr<const void> kept);
std::shared_ptr<POTPlan> keep_alive(std::shared_ptr<POTPlan> plan, std::shared_ptr<const void> kept);

// ---- Objects of one environment ----

// Whether an object belongs to env. Nodes, types and model objects refer to
// their own environment's factories and tables, so an object of another
// environment must never be built into this one's objects: it would be read
// after its environment is gone. Empty pointers (a step without instance
// or post-condition) belong anywhere.
bool belongs(const Environment& env, const Node* n);
bool belongs(const Environment& env, const model::TypeBase& type);
bool belongs(const Environment& env, const model::ParameterImpl& parameter);
bool belongs(const Environment& env, const model::FluentImpl& fluent);
bool belongs(const Environment& env, const model::ConstantImpl& constant);
bool belongs(const Environment& env, const model::FunctionValueImpl& value);
bool belongs(const Environment& env, const model::ActionImpl& action);
bool belongs(const Environment& env, const model::SimulatedEffectImpl& effect);
bool belongs(const Environment& env, const model::InstanceImpl& instance);
bool belongs(const Environment& env, const model::ProblemInstanceImpl& problem);
bool belongs(const Environment& env, const Plan& plan);
bool belongs(const Environment& env, const TimeTriggeredStep& step);
bool belongs(const Environment& env, const POTStep& step);

template <typename T>
bool belongs(const Environment& env, const std::shared_ptr<T>& object) {
    return !object || belongs(env, *object);
}

// InvalidParameterError "The <what> belongs to another environment".
[[noreturn]] void throw_other_environment(const char* what);

// The one check of every function given an environment and objects, or
// objects of two sources (the environment is then the first object's): it
// runs before anything is built. `what` names the argument in the message.
template <typename T>
void require_env(const Environment& env, const T& object, const char* what) {
    if (!belongs(env, object)) throw_other_environment(what);
}

template <typename T>
void require_env(const Environment& env, const std::vector<T>& objects, const char* what) {
    for (const auto& object : objects) require_env(env, object, what);
}

// The environments made by velko_env_new and not destroyed yet, and the
// one of them whose expression store holds a node (null for none). A node
// carries no reference to its environment; this is how a value table that
// belongs to none yet finds the one of its first node.
std::vector<Environment*>& live_environments();
Environment* environment_of(const Node* n);

// The nodes given to a value table: those of another environment than the
// table's are refused, as by require_env ("argument", then "value"), and so
// is every node once the table's environment is gone. A table of no
// environment yet takes the one of its first node, once every node passed.
void require_table_env(model::FunctionValueImpl& table, const std::vector<Node*>& arguments, Node* value);

// The node of an expression handle given with env, dereferenced and checked.
Node* to_cxx(const Environment& env, velko_expr expr, const char* what);

// An entry of the table of a constant named `constant` with `parameters`
// whose arguments the ANML reader would not take back: "InvalidParameterError:
// Found a constant argument that is not a number, a truth value or an object:
// (<constant>(<arguments>) := <value>)" for an argument that is none of these,
// else "TypeCheckingError: Found constant assignment having non-compatible
// parameters: (...)", the reader's words, for more arguments than parameters
// or one not of its parameter's kind (model::fits_constant_arguments).
void require_fitting_arguments(Environment& env, const std::string& constant,
                               const std::vector<std::shared_ptr<model::ParameterImpl>>& parameters,
                               const std::vector<Node*>& arguments, Node* value);
// The same for every entry of every table of the constant.
void require_fitting_entries(Environment& env, const model::ConstantImpl& constant);

// InvalidParameterError naming the first step of the plan whose action is
// not one of the problem's (its own or of a user type in it).
void require_actions_of(const model::ProblemInstanceImpl& problem, const TimeTriggeredPlan& plan);

// The object of a boxed handle given with env, dereferenced and checked.
template <typename Handle>
Box<Handle> to_cxx_ptr(const Environment& env, Handle h, const char* what) {
    Box<Handle> object = to_cxx_ptr(h);
    require_env(env, object, what);
    return object;
}

// ---- The error convention ----

// Frees the stored message and keeps a copy of the text (NULL clears it).
void store_error(const char* text);

// The error value of each result type (handles: a NULL repr).
template <typename R>
R failure_value() {
    if constexpr (std::is_same_v<R, double>) {
        return -1.0;
    } else if constexpr (std::is_integral_v<R>) {
        return static_cast<R>(-1);
    } else if constexpr (std::is_pointer_v<R>) {
        return nullptr;
    } else {
        return R{nullptr};
    }
}

// Runs the body of an interface function: a standard exception becomes the
// last error message (its what() text unchanged) and the function's error
// value. Other exceptions pass, as they do everywhere in the core.
template <typename R, typename Body>
R guarded(Body&& body, R on_failure = failure_value<R>()) {
    try {
        return body();
    } catch (const std::exception& e) {
        store_error(e.what());
        return on_failure;
    }
}

// A refusal the interface makes itself, of an argument (a file that cannot
// be written, a type of another kind): InvalidParameterError, as every
// other text has a kind.
[[noreturn]] void fail(const std::string& message);

// The refusal of a reader whose input file cannot be opened:
// InvalidParameterError "File '<path>' does not exist!".
[[noreturn]] void throw_missing_file(const std::string& path);

// Opens a reader's input file. A folder opens as a stream too, and its
// first read fails with a text of the standard library that names neither
// it nor the folder: it is refused here with InvalidParameterError "File
// '<path>' is a folder, not a file"; a file that cannot be opened with
// throw_missing_file's text.
void open_input_file(std::ifstream& in, const std::string& path);

// A C text argument that must be present; a NULL pointer raises
// InvalidParameterError naming the argument.
std::string text_argument(const char* text, const char* what);

// Numbers given to the interface, refused with InvalidParameterError naming
// `what`, the value and why: a text must be an integer or a fraction n/d
// ("The <what> '<text>' has a zero denominator", "... is not an integer or
// a fraction"), a quotient must have a denominator other than 0, and a
// double must be finite ("The <what> inf is not a finite number").
velko::rational rational_argument(const char* text, const char* what);
velko::rational rational_argument(long numerator, long denominator, const char* what);
velko::rational rational_argument(double value, const char* what);

// An out-parameter that must be present; a NULL pointer raises
// InvalidParameterError naming it.
template <typename T>
T& out_argument(T* p, const char* what) {
    if (p == nullptr) {
        InvalidParameterError e("");
        e.stream() << "A pointer was expected as " << what << ", got a null pointer";
        throw e;
    }
    return *p;
}

// A heap copy for the caller to free().
char* copy_for_caller(const std::string& text);

}  // namespace velko::capi
