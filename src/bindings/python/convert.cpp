/*
 * Turns Python arguments into C values and C texts into Python objects, and turns failures into
 * pending Python exceptions. The number converters return 0 or a negative code and leave no
 * exception pending, so that the caller can name the method and argument through
 * raise_argument_error. Errors from callables take another path: hold_callback_error stores one
 * with the depth of the C call it arose in, callback_failed stops further callbacks at that depth,
 * and raise_call_error raises it once the wrapper has left the call. The depth and the held error
 * are shared by all wrappers, so each enter_c_call needs its leave_c_call before raise_call_error
 * runs.
 */
#include "bindings/python/convert.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace velko::python {

namespace {

// Returns a borrowed exception class; a code without a case of its own becomes RuntimeError.
PyObject* exception_of(int code) {
    switch (code) {
        case kCodeOverflow:
            return PyExc_OverflowError;
        case kCodeWrongType:
        case kCodeGeneral:
            return PyExc_TypeError;
        case -12:
            return PyExc_MemoryError;
        case -11:
            return PyExc_AttributeError;
        case -10:
            return PyExc_SystemError;
        case -9:
            return PyExc_ValueError;
        case -8:
            return PyExc_SyntaxError;
        case -6:
            return PyExc_ZeroDivisionError;
        case -4:
            return PyExc_IndexError;
        case -2:
            return PyExc_IOError;
        default:
            return PyExc_RuntimeError;
    }
}

// Depth of the wrapper C calls in progress, and the first error that a
// Python callable raised during the call at `level`.
int c_call_depth = 0;
// Owns its exception reference. A null exception means that nothing is held, whatever the level
// says.
struct HeldError {
    PyObject* exception = nullptr;
    int level = 0;
} held;

// Uppercase digits are refused with -1, like any other character.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "_", the address's bytes in memory order as two lowercase hex digits
// each, then the mangled name of the pointer's type.
bool unpack_address(const char* text, const char* mangled_name, void** address) {
    if (*text++ != '_') return false;
    unsigned char bytes[sizeof(void*)];
    for (unsigned char& byte : bytes) {
        // The second digit is read only if the first is valid: text[0] may be the terminator, and
        // text[1] would then lie past the end.
        int high = hex_value(text[0]);
        int low = high < 0 ? -1 : hex_value(text[1]);
        if (low < 0) return false;
        // For example "4f" gives 4 << 4 | 15, which is 79.
        byte = static_cast<unsigned char>(high << 4 | low);
        text += 2;
    }
    // The whole remainder must equal the type's name, so text after the name fails the match too.
    // The address is written only after this check.
    if (std::strcmp(text, mangled_name) != 0) return false;
    std::memcpy(address, bytes, sizeof bytes);
    return true;
}

// Texts of this length or more do not fit the interpreter's str length
// arguments as the runtime passes them.
constexpr std::size_t kLongestText = 2147483647;

}  // namespace

void raise_argument_error(const char* entry, int argno, const char* type_text, int code) {
    PyErr_Format(exception_of(code), "in method '%s', argument %d of type '%s'", entry, argno, type_text);
}

void raise_null_reference(const char* entry, int argno, const char* type_text) {
    PyErr_Format(PyExc_ValueError, "invalid null reference in method '%s', argument %d of type '%s'", entry, argno,
                 type_text);
}

// Fills all max slots of items with borrowed references that live as long as args; arguments not
// given become null. With min 1 and max 2, no arguments reports "at least 1" and three report "at
// most 2".
bool unpack(PyObject* args, const char* name, int min, int max, PyObject** items) {
    Py_ssize_t given = PyTuple_GET_SIZE(args);
    if (given < min || given > max) {
        bool few = given < min;
        PyErr_Format(PyExc_TypeError, "%s expected %s%d arguments, got %d", name,
                     min == max ? "" : few ? "at least " : "at most ", few ? min : max, static_cast<int>(given));
        return false;
    }
    for (int i = 0; i < max; ++i) items[i] = i < given ? PyTuple_GET_ITEM(args, i) : nullptr;
    return true;
}

// Returns false with nothing raised if the interface has no message stored. After true an
// exception is pending, be it the reported error or the one from a failed decode.
bool raise_last_error() {
    const char* stored = velko_get_last_error_message();
    if (stored == nullptr) return false;
    // Importing the package may run code that calls into the interface and
    // resets the message, so keep a copy.
    std::string message(stored);
    PyObject* package = PyImport_ImportModule("didudiz");
    PyObject* error_class = nullptr;
    if (package != nullptr && PyModule_Check(package)) {
        error_class = PyDict_GetItemString(PyModule_GetDict(package), "VelkoError");  // borrowed
    }
    if (error_class == nullptr || !PyExceptionClass_Check(error_class)) {
        // Without the package or its class the failure is still reported,
        // with the same text.
        PyErr_Clear();
        error_class = PyExc_RuntimeError;
    }
    // A message quotes what it was given, a file's bytes too: it is decoded
    // so that it cannot fail in place of the error it reports.
    PyObject* text = decode_escaped(message.data(), message.size());
    if (text != nullptr) {
        PyErr_SetObject(error_class, text);
        Py_DECREF(text);
    }
    // Released only now, because error_class may be borrowed from the package's dictionary.
    Py_XDECREF(package);
    return true;
}

// The outermost wrapper call runs at depth 1; a call made from inside a callable runs one deeper.
int enter_c_call() { return ++c_call_depth; }

void leave_c_call() { --c_call_depth; }

// Must run after leave_c_call: an error held at level 1 is looked for when the depth is back to 0,
// hence the + 1. A held error goes before the interface's own message.
bool raise_call_error() {
    if (held.exception != nullptr && held.level == c_call_depth + 1) {
        // This call takes over the reference, so held is reset without a decref.
        PyErr_SetRaisedException(held.exception);
        held = HeldError{};
        return true;
    }
    return raise_last_error();
}

bool callback_failed() { return held.exception != nullptr && held.level == c_call_depth; }

void hold_callback_error() {
    if (!PyErr_Occurred()) return;
    if (c_call_depth == 0) {
        // No wrapper call is there to raise it.
        PyErr_WriteUnraisable(nullptr);
        return;
    }
    // The first error wins; a later one is dropped so that it does not stay pending while the C
    // code runs on.
    if (held.exception != nullptr) {
        PyErr_Clear();
        return;
    }
    // Takes ownership and clears the pending error, so the C call can finish without one set.
    held.exception = PyErr_GetRaisedException();
    held.level = c_call_depth;
}

int to_int(PyObject* obj, int* value) {
    long wide = 0;
    int code = to_long(obj, &wide);
    if (code < 0) return code;
    // Matters where long is wider than int: there 2147483648 passes to_long and is stopped here.
    if (wide < INT_MIN || wide > INT_MAX) return kCodeOverflow;
    *value = static_cast<int>(wide);
    return 0;
}

int to_unsigned_int(PyObject* obj, unsigned int* value) {
    std::size_t wide = 0;
    int code = to_size_t(obj, &wide);
    if (code < 0) return code;
    if (wide > UINT_MAX) return kCodeOverflow;
    *value = static_cast<unsigned int>(wide);
    return 0;
}

int to_long(PyObject* obj, long* value) {
    // Floats are refused, not truncated; bool passes, being a subclass of int.
    if (!PyLong_Check(obj)) return kCodeWrongType;
    long v = PyLong_AsLong(obj);
    // -1 is also a valid value, so only a pending exception tells an overflow apart.
    if (v == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        return kCodeOverflow;
    }
    *value = v;
    return 0;
}

// A negative int makes the conversion raise, so it returns kCodeOverflow and does not wrap round.
int to_size_t(PyObject* obj, std::size_t* value) {
    if (!PyLong_Check(obj)) return kCodeWrongType;
    unsigned long v = PyLong_AsUnsignedLong(obj);
    if (v == static_cast<unsigned long>(-1) && PyErr_Occurred()) {
        PyErr_Clear();
        return kCodeOverflow;
    }
    *value = v;
    return 0;
}

int to_double(PyObject* obj, double* value) {
    if (PyFloat_Check(obj)) {
        *value = PyFloat_AsDouble(obj);
        return 0;
    }
    if (PyLong_Check(obj)) {
        double v = PyLong_AsDouble(obj);
        // An int too large for a double, such as 10**400, is reported as kCodeWrongType.
        if (v == -1.0 && PyErr_Occurred()) {
            PyErr_Clear();
            return kCodeWrongType;
        }
        *value = v;
        return 0;
    }
    return kCodeWrongType;
}

int to_float(PyObject* obj, float* value) {
    double wide = 0;
    int code = to_double(obj, &wide);
    if (code < 0) return code;
    // Infinities and NaN pass through unchanged; a finite 1e39 is beyond FLT_MAX, about 3.4e38,
    // and is refused.
    if (std::isfinite(wide) && (wide < -FLT_MAX || wide > FLT_MAX)) return kCodeOverflow;
    *value = static_cast<float>(wide);
    return 0;
}

// None gives a null box. With found, the caller receives the matched pointer object's reference
// and must release it; without it, the reference is dropped here. On false no output is written.
bool to_box(PyObject* obj, int type_index, void** box, PointerObject** found) {
    if (obj == Py_None) {
        *box = nullptr;
        if (found != nullptr) *found = nullptr;
        return true;
    }
    PointerObject* match = match_pointer_object(obj, type_record(type_index));
    if (match == nullptr) return false;
    *box = match->ptr;
    if (found != nullptr) {
        *found = match;
    } else {
        Py_DECREF(match);
    }
    return true;
}

PyObject* sequence_environment(PyObject* obj) {
    // Only the sequences that give their items without running code.
    if (!PyList_Check(obj) && !PyTuple_Check(obj)) return nullptr;
    // The first item that has an environment decides for the whole sequence; an empty one gives
    // null.
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(obj); ++i) {
        PyObject* environment = environment_of(PySequence_Fast_GET_ITEM(obj, i));  // item borrowed
        if (environment != nullptr) return environment;
    }
    return nullptr;
}

// Leaves the text with its owner. A byte that is not UTF-8, such as 0xff, becomes the lone
// surrogate U+DCFF, so decoding does not fail on it and the byte can be recovered. The strict
// encoding in Arg<const char*> refuses such a str.
PyObject* from_kept_text(const char* text) {
    if (text == nullptr) Py_RETURN_NONE;
    std::size_t length = std::strlen(text);
    if (length > kLongestText) {
        return new_pointer_object(const_cast<char*>(text), query_type("char *"), false);
    }
    return PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(length), "surrogateescape");
}

// An invalid byte 0xff becomes the four characters \xff, which cannot be told from the same
// characters in the text.
PyObject* decode_escaped(const char* text, std::size_t length) {
    if (length > kLongestText) {
        PyErr_SetString(PyExc_OverflowError, "string too long");
        return nullptr;
    }
    return PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(length), "backslashreplace");
}

PyObject* from_handed_text(char* text) {
    if (text == nullptr) Py_RETURN_NONE;
    PyObject* result = decode_escaped(text, std::strlen(text));
    // The text is owned here and is freed even if decoding failed.
    std::free(text);
    return result;
}

bool Arg<const char*>::from(PyObject* obj, const char* entry, int argno) {
    if (PyUnicode_Check(obj)) {
        encoded = PyUnicode_AsUTF8String(obj);
        if (encoded == nullptr) {
            PyErr_Clear();
            raise_argument_error(entry, argno, type_text, kCodeWrongType);
            return false;
        }
        // Points into the bytes object, so encoded must stay referenced for as long as value is
        // used.
        value = PyBytes_AS_STRING(encoded);
        return true;
    }
    if (obj != Py_None) {
        PointerObject* pointer = match_pointer_object(obj, query_type("char *"));
        if (pointer != nullptr) {
            value = static_cast<const char*>(pointer->ptr);
            Py_DECREF(pointer);
            // A pointer object holding null falls through to the same error as None: this argument
            // is never null.
            if (value != nullptr) return true;
        }
    }
    raise_argument_error(entry, argno, type_text, kCodeWrongType);
    return false;
}

bool Arg<void*>::from(PyObject* obj, const char* entry, int argno) {
    if (obj == Py_None) {
        value = nullptr;
        return true;
    }
    // Unlike the char * case, no type is asked for here, and a null address is accepted.
    PointerObject* pointer = match_pointer_object(obj, nullptr);
    if (pointer == nullptr) {
        raise_argument_error(entry, argno, type_text, kCodeGeneral);
        return false;
    }
    value = pointer->ptr;
    Py_DECREF(pointer);
    return true;
}

// Accepts None, a matching pointer object, or a built-in function whose docstring carries its
// address. Returns false without raising an error of its own.
bool to_function_pointer(PyObject* obj, int type_index, void** address) {
    if (obj == Py_None) {
        *address = nullptr;
        return true;
    }
    TypeRecord* type = type_record(type_index);
    PointerObject* pointer = match_pointer_object(obj, type);
    if (pointer != nullptr) {
        *address = pointer->ptr;
        Py_DECREF(pointer);
        return true;
    }
    if (!PyCFunction_Check(obj)) return false;
    const char* doc = reinterpret_cast<PyCFunctionObject*>(obj)->m_ml->ml_doc;
    const char* marker = doc != nullptr ? std::strstr(doc, "swig_ptr: ") : nullptr;
    // With 8-byte little-endian pointers, 0x1000 reads "_0010000000000000", followed by the type's
    // name.
    return marker != nullptr && unpack_address(marker + std::strlen("swig_ptr: "), type->name, address);
}

bool StringList::from(PyObject* obj) {
    if (!PyList_Check(obj)) {
        PyErr_SetString(PyExc_TypeError, "not a list");
        return false;
    }
    int n = static_cast<int>(PyList_Size(obj));
    encodings.reserve(static_cast<std::size_t>(n));
    // One more than the items, for the closing null: two strings give three pointers.
    pointers.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i < n; ++i) {
        PyObject* item = PyList_GetItem(obj, i);  // borrowed
        if (!PyUnicode_Check(item)) {
            PyErr_SetString(PyExc_TypeError, "list must contain strings");
            return false;
        }
        PyObject* bytes = PyUnicode_AsUTF8String(item);
        if (bytes == nullptr) return false;  // UnicodeEncodeError, e.g. a lone surrogate
        // The list keeps the bytes object alive, since the pointer stored next leads into it. If a
        // later item fails, the earlier ones are still held here.
        encodings.push_back(bytes);
        pointers.push_back(PyBytes_AS_STRING(bytes));
    }
    pointers.push_back(nullptr);
    return true;
}

bool check_count(const char* entry, int count_argno, long count, std::size_t length, int array_argno) {
    // Zero and negative counts pass. The sign is tested before the cast, which would turn -1 into
    // a huge number; a count of 3 for 2 items is refused.
    if (count > 0 && static_cast<unsigned long>(count) > length) {
        PyErr_Format(PyExc_ValueError, "in method '%s', argument %d exceeds the length of argument %d", entry,
                     count_argno, array_argno);
        return false;
    }
    return true;
}

}  // namespace velko::python
