// The wrapper convention: one path through every wrapper. Unpack the
// arguments, convert them left to right (the first failure raises), clear
// the last error, call the C function once, raise VelkoError when it left a
// message, otherwise convert the result back.
//
// Most wrappers are the template `plain<"entry", &c_function>`: the Python
// arguments, their conversions and the calling-convention flag all follow
// from the C signature. `long *` parameters are out-parameters: they take no
// Python argument and the result becomes [status, outputs...].
#pragma once

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstddef>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "bindings/c/velko.h"
#include "bindings/python/runtime.h"

namespace velko::python {

// A string literal usable as a template argument: an entry name, a type text.
template <std::size_t N>
struct EntryName {
    char text[N];
    constexpr EntryName(const char (&s)[N]) { std::copy_n(s, N, text); }
};

// ---- handle types ----

template <typename H>
struct Handle;

#define VELKO_PY_HANDLE_TYPE(h, index, destroy_fn)                          \
    template <>                                                             \
    struct Handle<h> {                                                      \
        static constexpr int type_index = index;                            \
        static constexpr const char* name = #h;                             \
        static constexpr int (*destroy)(h) = destroy_fn;                    \
    };

#define VELKO_PY_BORROWED nullptr

VELKO_PY_HANDLE_TYPE(velko_env, kTypeEnv, velko_env_destroy)
VELKO_PY_HANDLE_TYPE(velko_expr, kTypeExpr, VELKO_PY_BORROWED)
VELKO_PY_HANDLE_TYPE(velko_vector_expr, kTypeVectorExpr, VELKO_PY_BORROWED)
VELKO_PY_HANDLE_TYPE(velko_action, kTypeAction, velko_action_destroy)
VELKO_PY_HANDLE_TYPE(velko_type, kTypeType, velko_type_destroy)
VELKO_PY_HANDLE_TYPE(velko_problem, kTypeProblem, velko_problem_destroy)
VELKO_PY_HANDLE_TYPE(velko_fluent, kTypeFluent, velko_fluent_destroy)
VELKO_PY_HANDLE_TYPE(velko_constant, kTypeConstant, velko_constant_destroy)
VELKO_PY_HANDLE_TYPE(velko_function_value, kTypeFunctionValue, velko_function_value_destroy)
VELKO_PY_HANDLE_TYPE(velko_param, kTypeParam, velko_parameter_destroy)
VELKO_PY_HANDLE_TYPE(velko_instance, kTypeInstance, velko_instance_destroy)
VELKO_PY_HANDLE_TYPE(velko_simulated_effect, kTypeSimulatedEffect, velko_simulated_effect_destroy)
VELKO_PY_HANDLE_TYPE(velko_interpretation, kTypeInterpretation, VELKO_PY_BORROWED)
VELKO_PY_HANDLE_TYPE(velko_ttplan, kTypeTtplan, velko_ttplan_destroy)
VELKO_PY_HANDLE_TYPE(velko_ttplan_step, kTypeTtplanStep, velko_ttplan_step_destroy)
VELKO_PY_HANDLE_TYPE(velko_potplan, kTypePotplan, velko_potplan_destroy)
VELKO_PY_HANDLE_TYPE(velko_simulator, kTypeSimulator, velko_simulator_destroy)
VELKO_PY_HANDLE_TYPE(velko_state, kTypeState, velko_state_destroy)
VELKO_PY_HANDLE_TYPE(velko_classical_state, kTypeClassicalState, VELKO_PY_BORROWED)
VELKO_PY_HANDLE_TYPE(velko_potplan_step, kTypePotplanStep, velko_potplan_step_destroy)
VELKO_PY_HANDLE_TYPE(velko_action_iter, kTypeActionIter, velko_action_iter_destroy)
VELKO_PY_HANDLE_TYPE(velko_fluent_iter, kTypeFluentIter, velko_fluent_iter_destroy)
VELKO_PY_HANDLE_TYPE(velko_constant_iter, kTypeConstantIter, velko_constant_iter_destroy)
VELKO_PY_HANDLE_TYPE(velko_param_iter, kTypeParamIter, velko_param_iter_destroy)
VELKO_PY_HANDLE_TYPE(velko_instance_iter, kTypeInstanceIter, velko_instance_iter_destroy)
VELKO_PY_HANDLE_TYPE(velko_expr_iter, kTypeExprIter, velko_expr_iter_destroy)
VELKO_PY_HANDLE_TYPE(velko_ttplan_step_iter, kTypeTtplanStepIter, velko_ttplan_step_iter_destroy)
VELKO_PY_HANDLE_TYPE(velko_potplan_step_iter, kTypePotplanStepIter, velko_potplan_step_iter_destroy)

#undef VELKO_PY_HANDLE_TYPE

template <typename T, typename = void>
constexpr bool is_handle = false;
template <typename T>
constexpr bool is_handle<T, std::void_t<decltype(Handle<T>::type_index)>> = true;

// ---- failures ----

// Conversion failure codes and the exception class each one raises.
enum Code : int { kCodeGeneral = -1, kCodeWrongType = -5, kCodeOverflow = -7 };

// "in method '<entry>', argument <n> of type '<type>'" with the code's class.
void raise_argument_error(const char* entry, int argno, const char* type_text, int code);

// ValueError "invalid null reference in method '<entry>', argument <n> of
// type '<type>'".
void raise_null_reference(const char* entry, int argno, const char* type_text);

// TypeError "<name> expected <qualifier><bound> arguments, got <n>". Fills
// items (null past the arguments given) and returns false on a bad count.
bool unpack(PyObject* args, const char* name, int min, int max, PyObject** items);

// Raises VelkoError with the C interface's last error message, when one is
// set; true when it raised.
bool raise_last_error();

// ---- scalar conversions: 0 or a failure code ----

int to_int(PyObject* obj, int* value);
int to_unsigned_int(PyObject* obj, unsigned int* value);
int to_long(PyObject* obj, long* value);
int to_size_t(PyObject* obj, std::size_t* value);
int to_double(PyObject* obj, double* value);
int to_float(PyObject* obj, float* value);

// The handle box a handle object leads to. None gives a null box; an object
// that leads to no pointer object of the type fails. The matched pointer
// object is returned as a new reference when `found` is given.
bool to_box(PyObject* obj, int type_index, void** box, PointerObject** found = nullptr);

// ---- result conversions ----

// A text the C interface keeps: surrogateescape, never released.
PyObject* from_kept_text(const char* text);
// A text handed over to the caller: decode_escaped, then released.
PyObject* from_handed_text(char* text);
// UTF-8 for the texts the module passes on other than kept ones (handed
// texts, error messages): a byte that is no UTF-8 is shown escaped (\xe9),
// so decoding never fails on the bytes. Null with a Python error only for a
// text too long for a str.
PyObject* decode_escaped(const char* text, std::size_t length);

// ---- arguments by C parameter type ----

template <typename T, typename = void>
struct Arg;

// A number, converted by one of the functions above; the type text names
// the C parameter type in the argument messages.
template <typename T, int (*Convert)(PyObject*, T*), EntryName TypeText>
struct NumberArg {
    static constexpr const char* type_text = TypeText.text;
    T value = 0;
    bool from(PyObject* obj, const char* entry, int argno) {
        int code = Convert(obj, &value);
        if (code < 0) raise_argument_error(entry, argno, type_text, code);
        return code >= 0;
    }
};

static_assert(std::is_same_v<std::size_t, unsigned long>, "size_t parameters are read as unsigned long");

template <>
struct Arg<int> : NumberArg<int, to_int, "int"> {};
template <>
struct Arg<unsigned int> : NumberArg<unsigned int, to_unsigned_int, "unsigned int"> {};
template <>
struct Arg<long> : NumberArg<long, to_long, "long"> {};
template <>
struct Arg<std::size_t> : NumberArg<std::size_t, to_size_t, "size_t"> {};
template <>
struct Arg<double> : NumberArg<double, to_double, "double"> {};
template <>
struct Arg<float> : NumberArg<float, to_float, "float"> {};

// A str is encoded into a UTF-8 copy that lives until the wrapper returns.
// None is refused: the C functions read their texts without a null test.
template <>
struct Arg<const char*> {
    static constexpr const char* type_text = "char const *";
    const char* value = nullptr;
    PyObject* encoded = nullptr;
    Arg() = default;
    Arg(const Arg&) = delete;
    Arg& operator=(const Arg&) = delete;
    ~Arg() { Py_XDECREF(encoded); }
    bool from(PyObject* obj, const char* entry, int argno);
};

// Untyped user data: None, or the pointer of any pointer object.
template <>
struct Arg<void*> {
    static constexpr const char* type_text = "void *";
    void* value = nullptr;
    bool from(PyObject* obj, const char* entry, int argno);
};

// A handle passed by value: the repr held in the object's box.
template <typename H>
struct Arg<H, std::enable_if_t<is_handle<H>>> {
    H value{nullptr};
    bool from(PyObject* obj, const char* entry, int argno) {
        void* box = nullptr;
        if (!to_box(obj, Handle<H>::type_index, &box)) {
            raise_argument_error(entry, argno, Handle<H>::name, kCodeGeneral);
            return false;
        }
        if (box == nullptr) {
            raise_null_reference(entry, argno, Handle<H>::name);
            return false;
        }
        value = *static_cast<H*>(box);
        return true;
    }
};

// An out-parameter: no Python argument.
template <>
struct Arg<long*> {
    long slot = 0;
    long* value = &slot;
};

template <typename T>
constexpr bool is_output = std::is_same_v<T, long*>;

// ---- sequence and string-list arguments ----

// A sequence of handle objects, as an array of their handle values.
template <typename H>
struct HandleArray {
    std::vector<H> items;
    bool from(PyObject* obj) {
        if (!PySequence_Check(obj)) {
            PyErr_SetString(PyExc_TypeError, "Sequence object required");
            return false;
        }
        Py_ssize_t size = PySequence_Size(obj);
        if (size < 0) return false;  // the sequence's own error goes on
        int n = static_cast<int>(size);
        items.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            PyObject* item = PySequence_GetItem(obj, i);
            void* box = nullptr;
            // None, or a handle object whose box was deleted, has no handle
            // value to pass: it is refused like any other wrong item.
            bool ok = item != nullptr && to_box(item, Handle<H>::type_index, &box) && box != nullptr;
            Py_XDECREF(item);
            if (!ok) {
                PyErr_Clear();
                PyErr_Format(PyExc_TypeError, "Invalid type for argument, %s object expected", Handle<H>::name);
                return false;
            }
            items.push_back(*static_cast<H*>(box));
        }
        return true;
    }
    H* data() { return items.data(); }
    std::size_t size() const { return items.size(); }
};

// A list of str, as a null-ended array of UTF-8 copies.
struct StringList {
    std::vector<PyObject*> encodings;
    std::vector<char*> pointers;
    StringList() = default;
    StringList(const StringList&) = delete;
    StringList& operator=(const StringList&) = delete;
    ~StringList() {
        for (PyObject* e : encodings) Py_DECREF(e);
    }
    bool from(PyObject* obj);
    char** data() { return pointers.data(); }
    std::size_t size() const { return encodings.size(); }
};

// A count above the length of its array would make the C function read past
// the array: ValueError "in method '<entry>', argument <n> exceeds the length
// of argument <m>".
bool check_count(const char* entry, int count_argno, long count, std::size_t length, int array_argno);

// An array parameter of the generic wrapper: a handle sequence or a string
// list. The count parameter right after it is checked against its length.
template <typename H>
struct Arg<H*, std::enable_if_t<is_handle<H>>> {
    HandleArray<H> array;
    H* value = nullptr;
    bool from(PyObject* obj, const char*, int) {
        if (!array.from(obj)) return false;
        value = array.data();
        return true;
    }
    std::size_t size() const { return array.size(); }
};

template <typename Text>
struct Arg<Text**, std::enable_if_t<std::is_same_v<std::remove_const_t<Text>, char>>> {
    StringList list;
    Text** value = nullptr;
    bool from(PyObject* obj, const char*, int) {
        if (!list.from(obj)) return false;
        value = const_cast<Text**>(list.data());
        return true;
    }
    std::size_t size() const { return list.size(); }
};

template <typename T, typename = void>
constexpr bool is_array = false;
template <typename T>
constexpr bool is_array<T, std::void_t<decltype(std::declval<Arg<T>&>().size())>> = true;

template <typename T>
constexpr bool is_count = std::is_same_v<T, int> || std::is_same_v<T, unsigned int>;

// ---- function pointers ----

template <typename F>
struct FunctionPointer {};

template <>
struct FunctionPointer<velko_simulated_effect_fn> {
    static constexpr int type_index = kTypeSimulatedEffectFn;
};

template <>
struct FunctionPointer<velko_heuristic_fn> {
    static constexpr int type_index = kTypeHeuristicFn;
};

// The address a callback argument carries: None (null), a pointer object of
// the function-pointer type, or a built-in function whose documentation
// holds "swig_ptr: " and the encoded address with the type's mangled name.
bool to_function_pointer(PyObject* obj, int type_index, void** address);

template <typename F>
struct Arg<F, std::void_t<decltype(FunctionPointer<F>::type_index)>> {
    F value = nullptr;
    bool from(PyObject* obj, const char* entry, int argno) {
        void* address = nullptr;
        if (!to_function_pointer(obj, FunctionPointer<F>::type_index, &address)) {
            raise_argument_error(entry, argno, type_record(FunctionPointer<F>::type_index)->str, kCodeGeneral);
            return false;
        }
        value = reinterpret_cast<F>(address);
        return true;
    }
};

// ---- the C call ----

// Runs one C call between clearing and reading the last error message, at
// one level deeper: a Python callable that the call runs may call wrappers
// itself.
int enter_c_call();
void leave_c_call();

template <typename F>
auto call_c(F&& call) -> decltype(call()) {
    velko_reset_error_message();
    enter_c_call();
    struct Leave {
        ~Leave() { leave_c_call(); }
    } leave;
    return call();
}

// After call_c: raises what the C call left, and true when it raised. An
// error that a Python callable raised while the call ran comes first (it
// cannot cross the C interface, so the callback adapters hold it), then
// VelkoError with the last error message.
bool raise_call_error();

// For the callback adapters: true when a callable run by the C call in
// progress has raised already, so that the adapter returns its error value
// at once; and the holding of the pending Python error (the first one is
// kept, later ones are dropped).
bool callback_failed();
void hold_callback_error();

// ---- results by C result type ----

template <typename R, typename = void>
struct Result;

template <>
struct Result<int> {
    static PyObject* from(int r) { return PyLong_FromLong(r); }
    static void discard(int) {}
};

template <>
struct Result<unsigned int> {
    // Zero-extended: a hash is never negative.
    static PyObject* from(unsigned int r) { return PyLong_FromSize_t(r); }
    static void discard(unsigned int) {}
};

template <>
struct Result<long> {
    static PyObject* from(long r) { return PyLong_FromLong(r); }
    static void discard(long) {}
};

template <>
struct Result<double> {
    static PyObject* from(double r) { return PyFloat_FromDouble(r); }
    static void discard(double) {}
};

template <>
struct Result<const char*> {
    static PyObject* from(const char* r) { return from_kept_text(r); }
    static void discard(const char*) {}
};

template <>
struct Result<char*> {
    static PyObject* from(char* r) { return from_handed_text(r); }
    static void discard(char* r) { std::free(r); }
};

template <typename H>
struct Result<H, std::enable_if_t<is_handle<H>>> {
    static PyObject* from(H r) {
        H* box = new H(r);
        return new_handle_object(box, type_record(Handle<H>::type_index));
    }
    // A handle that comes with an error is not boxed, but what it holds is
    // still released.
    static void discard(H r) {
        if constexpr (Handle<H>::destroy != nullptr) {
            if (r.repr != nullptr) Handle<H>::destroy(r);
        }
    }
};

// ---- the generic wrapper ----

template <typename... A>
constexpr int count_inputs() {
    return (0 + ... + (is_output<A> ? 0 : 1));
}

template <typename... A>
constexpr int count_outputs() {
    return (0 + ... + (is_output<A> ? 1 : 0));
}

template <typename R, typename... A>
constexpr int flags_of(R (*)(A...)) {
    constexpr int inputs = count_inputs<A...>();
    return inputs == 0 ? METH_NOARGS : inputs == 1 ? METH_O : METH_VARARGS;
}

// Python argument position (from 0) of each C parameter; outputs take none.
template <typename... A>
constexpr std::array<int, sizeof...(A) + 1> python_positions() {
    std::array<int, sizeof...(A) + 1> positions{};
    constexpr bool outputs[] = {is_output<A>..., false};
    int next = 0;
    for (std::size_t i = 0; i < sizeof...(A); ++i) {
        positions[i] = outputs[i] ? -1 : next;
        if (!outputs[i]) ++next;
    }
    return positions;
}

// A count checked against every array right before it (a count may serve
// several), leftmost array first.
// `argno` is the Python argument number of parameter I.
template <std::size_t I, typename... A>
bool check_counts(std::tuple<Arg<A>...>& args, long count, const char* entry, int count_argno, int argno) {
    if constexpr (I == 0) {
        return true;
    } else {
        using Before = std::tuple_element_t<I - 1, std::tuple<A...>>;
        if constexpr (!is_array<Before>) {
            return true;
        } else {
            return check_counts<I - 1, A...>(args, count, entry, count_argno, argno - 1) &&
                   check_count(entry, count_argno, count, std::get<I - 1>(args).size(), argno - 1);
        }
    }
}

template <std::size_t I, typename... A>
bool convert_one(std::tuple<Arg<A>...>& args, PyObject* const* items, int position, const char* entry) {
    using T = std::tuple_element_t<I, std::tuple<A...>>;
    if constexpr (is_output<T>) {
        return true;
    } else {
        Arg<T>& arg = std::get<I>(args);
        if (!arg.from(items[position], entry, position + 1)) return false;
        if constexpr (is_count<T>) return check_counts<I, A...>(args, arg.value, entry, position + 1, position + 1);
        return true;
    }
}

template <typename T, typename F>
bool append_output(Arg<T>& arg, F& append) {
    if constexpr (is_output<T>) {
        return append(PyLong_FromLong(arg.slot));
    } else {
        (void)arg;
        (void)append;
        return true;
    }
}

template <typename R, typename... A>
PyObject* finish_call(R (*fn)(A...), std::tuple<Arg<A>...>& args) {
    R r = call_c([fn, &args] { return std::apply([fn](auto&... a) { return fn(a.value...); }, args); });
    if (raise_call_error()) {
        Result<R>::discard(r);
        return nullptr;
    }
    constexpr int outputs = count_outputs<A...>();
    if constexpr (outputs == 0) {
        return Result<R>::from(r);
    } else {
        PyObject* list = PyList_New(0);
        if (list == nullptr) return nullptr;
        auto append = [list](PyObject* item) {
            if (item == nullptr) return false;
            int rc = PyList_Append(list, item);
            Py_DECREF(item);
            return rc == 0;
        };
        bool ok = append(PyLong_FromLong(r));
        std::apply([&](auto&... a) { ((ok = ok && append_output(a, append)), ...); }, args);
        if (!ok) {
            Py_DECREF(list);
            return nullptr;
        }
        return list;
    }
}

// ---- the environment a handle result holds ----

// The environment of the first item of a list or tuple that has one, as a
// new reference, or null.
PyObject* sequence_environment(PyObject* obj);

// The environment of the handle or handle-sequence argument at `position`.
template <std::size_t I, typename... A>
PyObject* argument_environment(PyObject* const* items, int position) {
    using T = std::tuple_element_t<I, std::tuple<A...>>;
    if constexpr (is_handle<T>) {
        return environment_of(items[position]);
    } else if constexpr (std::is_pointer_v<T> && is_handle<std::remove_pointer_t<T>>) {
        return sequence_environment(items[position]);
    } else {
        return nullptr;
    }
}

// The environment of the leftmost handle argument that has one, as a new
// reference, or null.
template <typename... A, std::size_t... I>
PyObject* call_environment(PyObject* const* items, const std::array<int, sizeof...(A) + 1>& positions,
                           std::index_sequence<I...>) {
    (void)items;  // unused when the function takes no argument
    (void)positions;
    PyObject* environment = nullptr;
    ((environment = environment != nullptr ? environment : argument_environment<I, A...>(items, positions[I])), ...);
    return environment;
}

// A handle made from handle arguments holds the environment of the leftmost
// one that has one: a client may drop the environment's object while using
// what was made from it.
template <typename... A, std::size_t... I>
void hold_argument_environment(PyObject* result, PyObject* const* items,
                               const std::array<int, sizeof...(A) + 1>& positions, std::index_sequence<I...> seq) {
    PyObject* environment = call_environment<A...>(items, positions, seq);
    if (environment == nullptr) return;
    hold_environment(result, environment);
    Py_DECREF(environment);
}

// A value table made empty belongs to no environment until a call gives it
// nodes or a constant (velko.h, "Function values"); from then on it names
// that environment's nodes, so its object holds the environment as a
// result made from it would.
template <typename T>
constexpr bool is_table_argument = std::is_same_v<T, velko_function_value>;

template <typename... A, std::size_t... I>
void hold_table_environment(PyObject* const* items, const std::array<int, sizeof...(A) + 1>& positions,
                            std::index_sequence<I...> seq) {
    if constexpr ((is_table_argument<A> || ...)) {
        PyObject* environment = call_environment<A...>(items, positions, seq);
        if (environment == nullptr) return;
        ((is_table_argument<A> ? hold_environment(items[positions[I]], environment) : void()), ...);
        Py_DECREF(environment);
    } else {
        (void)items;
        (void)positions;
        (void)seq;
    }
}

// An expression read from a plan step names the problem's objects, which the
// step keeps alive (velko.h, "Plans"): such a result holds the step's object.
template <typename First, typename... Rest>
constexpr bool reads_from_step(std::tuple<First, Rest...>*) {
    return std::is_same_v<First, velko_ttplan_step> || std::is_same_v<First, velko_potplan_step>;
}
constexpr bool reads_from_step(std::tuple<>*) { return false; }

template <typename R, typename... A, std::size_t... I>
PyObject* invoke(const char* entry, R (*fn)(A...), PyObject* args, std::index_sequence<I...>) {
    constexpr int inputs = count_inputs<A...>();
    constexpr auto positions = python_positions<A...>();
    PyObject* items[inputs > 0 ? inputs : 1] = {nullptr};
    if constexpr (inputs == 1) {
        items[0] = args;
    } else if constexpr (inputs > 1) {
        if (!unpack(args, entry, inputs, inputs, items)) return nullptr;
    }
    (void)positions;  // unused when the function takes no argument
    std::tuple<Arg<A>...> converted;
    // The && fold converts left to right and stops at the first failure.
    bool ok = (convert_one<I, A...>(converted, items, positions[I], entry) && ...);
    if (!ok) return nullptr;
    PyObject* result = finish_call(fn, converted);
    if (result != nullptr) hold_table_environment<A...>(items, positions, std::index_sequence<I...>{});
    if constexpr (is_handle<R> && count_outputs<A...>() == 0) {
        if (result != nullptr) {
            hold_argument_environment<A...>(result, items, positions, std::index_sequence<I...>{});
        }
    }
    if constexpr (std::is_same_v<R, velko_expr> && reads_from_step(static_cast<std::tuple<A...>*>(nullptr))) {
        if (result != nullptr) hold_source(result, items[0]);
    }
    return result;
}

template <typename R, typename... A>
std::tuple<A...> parameters_of(R (*)(A...));

template <EntryName Entry, auto Fn>
PyObject* plain(PyObject*, PyObject* args) {
    using Parameters = decltype(parameters_of(Fn));
    return invoke(Entry.text, Fn, args, std::make_index_sequence<std::tuple_size_v<Parameters>>{});
}

}  // namespace velko::python
