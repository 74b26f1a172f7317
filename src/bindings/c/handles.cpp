// The last error message, the version, and the error test and destroy
// function of every handle kind.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "bindings/c/handles.h"
#include "core/configuration.h"

namespace {

// The message of the latest failure, a strdup copy, or null. Process-wide
// and unguarded: the interface is single-threaded by contract.
char* last_error_message = nullptr;

}  // namespace

namespace velko::capi {

// Raises InternalError, whereas the argument checks below raise InvalidParameterError. A null
// handle is what the _is_error functions test for, so reaching this means an earlier failure was
// passed on unchecked.
void throw_deref_error() { throw InternalError("Error-object passed to deref function"); }

Environment& to_cxx(velko_env env) {
    if (env.repr == nullptr) throw_deref_error();
    // Returns a reference to the client's environment and takes no ownership. Only null can be
    // recognised as bad; any other repr must point to a live Environment.
    return *static_cast<Environment*>(env.repr);
}

Node* to_cxx(velko_expr expr) {
    if (expr.repr == nullptr) throw_deref_error();
    return static_cast<Node*>(expr.repr);
}

void store_error(const char* text) {
    // The first call frees a null pointer, which does nothing. Later calls end the life of the
    // previous message, so a pointer obtained from velko_get_last_error_message is good only until
    // the next store or reset.
    std::free(last_error_message);
    last_error_message = text == nullptr ? nullptr : strdup(text);
}

void fail(const std::string& message) { throw InvalidParameterError(message); }

void throw_missing_file(const std::string& path) {
    // The constructor text opens the quote and the stream closes it: for a.txt the message is
    // "File 'a.txt' does not exist!".
    InvalidParameterError e("File '");
    e.stream() << path << "' does not exist!";
    throw e;
}

void open_input_file(std::ifstream& in, const std::string& path) {
    std::error_code ignored;
    // Folders are sorted out first because on some platforms opening one for reading succeeds and
    // only the reads fail. The error_code overload does not throw; for a path that does not exist
    // it returns false, and the open below deals with it.
    if (std::filesystem::is_directory(path, ignored)) {
        InvalidParameterError e("File '");
        e.stream() << path << "' is a folder, not a file";
        throw e;
    }
    in.open(path);
    if (!in) throw_missing_file(path);
}

std::string text_argument(const char* text, const char* what) {
    // Building a std::string from a null pointer is undefined, so null has to be caught first.
    // `what` completes the sentence, as in "A string was expected as containment label, got a null
    // pointer".
    if (text == nullptr) {
        InvalidParameterError e("");
        e.stream() << "A string was expected as " << what << ", got a null pointer";
        throw e;
    }
    return std::string(text);
}

velko::rational rational_argument(const char* text, const char* what) {
    // Done outside the try block, so the null-pointer error goes out unchanged.
    const std::string value = text_argument(text, what);
    // The number type's own errors carry no kind and name no argument.
    try {
        // A domain_error is reported as a zero denominator and a runtime_error as malformed text.
        // Neither type derives from the other, so the order of the two handlers does not matter.
        // Other exceptions pass through as they are.
        return velko::rational(value);
    } catch (const std::domain_error&) {
        InvalidParameterError e("");
        e.stream() << "The " << what << " '" << value << "' has a zero denominator";
        throw e;
    } catch (const std::runtime_error&) {
        InvalidParameterError e("");
        e.stream() << "The " << what << " '" << value << "' is not an integer or a fraction";
        throw e;
    }
}

velko::rational rational_argument(long numerator, long denominator, const char* what) {
    // Tested on the plain long, before any rational is built. For 3 and 0 the message shows the
    // fraction as "3/0".
    if (denominator == 0) {
        InvalidParameterError e("");
        e.stream() << "The " << what << " " << numerator << "/" << denominator << " has a zero denominator";
        throw e;
    }
    return velko::rational(velko::integer(numerator), velko::integer(denominator));
}

velko::rational rational_argument(double value, const char* what) {
    // NaN and the infinities have no value as a fraction, so they must not reach the conversion.
    if (!std::isfinite(value)) {
        InvalidParameterError e("");
        e.stream() << "The " << what << " " << value << " is not a finite number";
        throw e;
    }
    return velko::rational(value);
}

char* copy_for_caller(const std::string& text) {
    // malloc and not new, because C callers release the copy with free. The extra byte holds the
    // terminator: "abc" takes 4 bytes, and the memcpy below brings the terminator along from
    // c_str.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace velko::capi

using namespace velko::capi;

extern "C" {

// Null when no message is stored. The text still belongs to this module, so the caller must not
// free it.
const char* velko_get_last_error_message(void) { return last_error_message; }

void velko_reset_error_message(void) { store_error(nullptr); }

// The caller must not free this result, although it has the same type as the allocated text from
// velko_expr_get_anml.
char* velko_get_version(void) {
    // The text is static; the interface hands it out as char* all the same.
    return const_cast<char*>(velko::velko_version_string());
}

// A null repr is the one mark of a failed handle, so the test needs no dereference. velko_state is
// left out of the list because it has a second error form, handled below.
#define VELKO_CAPI_IS_ERROR(Handle) \
    int Handle##_is_error(Handle h) { return h.repr == nullptr ? 1 : 0; }

VELKO_CAPI_IS_ERROR(velko_env)
VELKO_CAPI_IS_ERROR(velko_expr)
VELKO_CAPI_IS_ERROR(velko_problem)
VELKO_CAPI_IS_ERROR(velko_type)
VELKO_CAPI_IS_ERROR(velko_param)
VELKO_CAPI_IS_ERROR(velko_fluent)
VELKO_CAPI_IS_ERROR(velko_constant)
VELKO_CAPI_IS_ERROR(velko_function_value)
VELKO_CAPI_IS_ERROR(velko_action)
VELKO_CAPI_IS_ERROR(velko_simulated_effect)
VELKO_CAPI_IS_ERROR(velko_instance)
VELKO_CAPI_IS_ERROR(velko_ttplan)
VELKO_CAPI_IS_ERROR(velko_ttplan_step)
VELKO_CAPI_IS_ERROR(velko_potplan)
VELKO_CAPI_IS_ERROR(velko_potplan_step)
VELKO_CAPI_IS_ERROR(velko_simulator)
VELKO_CAPI_IS_ERROR(velko_action_iter)
VELKO_CAPI_IS_ERROR(velko_fluent_iter)
VELKO_CAPI_IS_ERROR(velko_constant_iter)
VELKO_CAPI_IS_ERROR(velko_instance_iter)
VELKO_CAPI_IS_ERROR(velko_param_iter)
VELKO_CAPI_IS_ERROR(velko_expr_iter)
VELKO_CAPI_IS_ERROR(velko_ttplan_step_iter)
VELKO_CAPI_IS_ERROR(velko_potplan_step_iter)

#undef VELKO_CAPI_IS_ERROR

// A simulator step without a successor may come back as a box holding no
// state; that is an error for the client too.
int velko_state_is_error(velko_state h) {
    // Must come first, as the next line reads the box that repr points to.
    if (h.repr == nullptr) return 1;
    return *static_cast<Box<velko_state>*>(h.repr) ? 0 : 1;
}

// delete of a null box does nothing, which is the rule for NULL repr. A box
// holding no state is freed like any other: leaving it would leak it.
int velko_problem_destroy(velko_problem h) { return destroy_box(h); }
int velko_type_destroy(velko_type h) { return destroy_box(h); }
// The handle type is velko_param, but this function spells the word out, while the error test
// generated above is velko_param_is_error.
int velko_parameter_destroy(velko_param h) { return destroy_box(h); }
int velko_fluent_destroy(velko_fluent h) { return destroy_box(h); }
int velko_constant_destroy(velko_constant h) { return destroy_box(h); }
int velko_function_value_destroy(velko_function_value h) { return destroy_box(h); }
int velko_action_destroy(velko_action h) { return destroy_box(h); }
int velko_simulated_effect_destroy(velko_simulated_effect h) { return destroy_box(h); }
int velko_instance_destroy(velko_instance h) { return destroy_box(h); }
int velko_ttplan_destroy(velko_ttplan h) { return destroy_box(h); }
int velko_ttplan_step_destroy(velko_ttplan_step h) { return destroy_box(h); }
int velko_potplan_destroy(velko_potplan h) { return destroy_box(h); }
int velko_potplan_step_destroy(velko_potplan_step h) { return destroy_box(h); }
int velko_simulator_destroy(velko_simulator h) { return destroy_box(h); }
// Also to be called for a state that velko_state_is_error reports as an error, since a box without
// a state is still an allocation.
int velko_state_destroy(velko_state h) { return destroy_box(h); }

// Iterator handles are released through destroy_iter, not destroy_box; a new iterator kind has to
// follow this group.
int velko_action_iter_destroy(velko_action_iter h) { return destroy_iter(h); }
int velko_fluent_iter_destroy(velko_fluent_iter h) { return destroy_iter(h); }
int velko_constant_iter_destroy(velko_constant_iter h) { return destroy_iter(h); }
int velko_instance_iter_destroy(velko_instance_iter h) { return destroy_iter(h); }
int velko_param_iter_destroy(velko_param_iter h) { return destroy_iter(h); }
int velko_expr_iter_destroy(velko_expr_iter h) { return destroy_iter(h); }
int velko_ttplan_step_iter_destroy(velko_ttplan_step_iter h) { return destroy_iter(h); }
int velko_potplan_step_iter_destroy(velko_potplan_step_iter h) { return destroy_iter(h); }

}  // extern "C"

// The message is copied, so the caller keeps its own buffer. Passing null clears the stored
// message, just as velko_reset_error_message does.
void velko_set_last_error_message(const char* message) { store_error(message); }
