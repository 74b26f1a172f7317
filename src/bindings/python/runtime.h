// The module's pointer-object runtime: type records, the process-wide type
// registry shared through a capsule with every module built on this runtime,
// pointer objects that carry a C pointer into Python, and the client data
// through which the client package's classes wrap handle results.
//
// Ownership: a pointer object that owns what it points to (a handle box)
// releases it through the destroy entry of its type's registered class when
// it dies. Type records and the registry live until the interpreter ends;
// the registry capsule releases the class references at that point.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>

namespace velko::python {

struct TypeRecord;

// One link of a type's list of accepted types.
struct AcceptLink {
    TypeRecord* type;
    AcceptLink* next;
    AcceptLink* prev;
};

// Made by <h>_swigregister from the client's class.
struct ClientData {
    PyObject* klass;        // strong reference to the class (or other object)
    PyObject* new_method;   // __new__ of an object that is no class, or null
    PyObject* destroy;      // __swig_destroy__, or null
    bool destroy_takes_one; // registered for one argument (METH_O)
};

struct TypeRecord {
    const char* name;  // mangled name; the registry's search key
    const char* str;   // human-readable name, as in messages and reprs
    AcceptLink* accepts;
    ClientData* clientdata;
    int owndata;  // the client data is this runtime's to release
};

// What the registry capsule points to: one module's records, linked into a
// ring with the lists of every other module that joined the registry.
struct TypeList {
    TypeRecord** types;  // resolved records, sorted by mangled name, null-ended
    std::size_t size;
    TypeList* next;
    TypeRecord** initial;
    AcceptLink** initial_accepts;
};

// Positions in the module's type list, in ascending order of mangled name.
enum TypeIndex : int {
    kTypeChar = 0,
    kTypeHeuristicFn,
    kTypeSimulatedEffectFn,
    kTypeLong,
    kTypeCharPtr,
    kTypeAction,
    kTypeActionIter,
    kTypeClassicalState,
    kTypeConstant,
    kTypeConstantIter,
    kTypeEnv,
    kTypeExpr,
    kTypeExprIter,
    kTypeFluent,
    kTypeFluentIter,
    kTypeFunctionValue,
    kTypeInstance,
    kTypeInstanceIter,
    kTypeInterpretation,
    kTypeParam,
    kTypeParamIter,
    kTypePotplan,
    kTypePotplanStep,
    kTypePotplanStepIter,
    kTypeProblem,
    kTypeSimulatedEffect,
    kTypeSimulator,
    kTypeState,
    kTypeTtplan,
    kTypeTtplanStep,
    kTypeTtplanStepIter,
    kTypeType,
    kTypeVectorExpr,
    kTypeVoid,
    kTypeCount
};

struct PointerObject {
    PyObject_HEAD
    void* ptr;
    TypeRecord* type;
    int own;
    PyObject* next;  // the next pointer object of the chain, or null
    // Only in objects of this runtime's own type (see environment_of): the
    // environment's pointer object a handle was made from, directly or
    // through other handles, held so that the environment goes last; and,
    // in an environment's pointer object, how many objects hold it so.
    PyObject* environment;
    Py_ssize_t users;
    // Only in expression objects read from a plan step: that step's object,
    // held because the expression names objects the step keeps alive; and in
    // the void * objects of <h>_repr_get: the object whose box was read.
    PyObject* source;
};

// Step 1 of the initialisation: the interned "this", the look-up cache and
// the two runtime types, each made once per process. False on failure, with
// a Python error set.
bool init_runtime_objects();

// Step 3 and 4: joins (or becomes) the registry and resolves the records.
void join_registry();

// The resolved record at a position of the module's type list.
TypeRecord* type_record(int index);

// The record of a human-readable type name ("char *"), through the cache.
TypeRecord* query_type(const char* str);

PyObject* this_name();

bool is_pointer_object(PyObject* obj);

// A new pointer object; null with a Python error on allocation failure.
PyObject* new_pointer_object(void* ptr, TypeRecord* type, bool own);

// The pointer object that obj is or leads to through "this" attributes, as
// a new reference; null (no error set) when there is none.
PointerObject* lead_to_pointer_object(PyObject* obj);

// The pointer object of obj's chain whose type the expected type accepts,
// as a new reference; null (no error set) when there is none. A null
// expected type accepts every pointer object.
PointerObject* match_pointer_object(PyObject* obj, TypeRecord* expected);

// A handle result: a new pointer object that owns the box (unless `own` is
// false, for the handles lent to a callable), given to a new instance of the
// registered class when there is one. Steals nothing; on failure an owned
// box is released through the pointer object and null returned.
PyObject* new_handle_object(void* box, TypeRecord* type, bool own = true);

// The environment's pointer object that obj is, or that obj was made from,
// as a new reference; null (no error set) when there is none.
PyObject* environment_of(PyObject* obj);

// Lets the handle object `result` hold `environment` (from environment_of)
// until it dies, so that the environment outlives what was made from it.
void hold_environment(PyObject* result, PyObject* environment);

// Lets the expression object `result` hold the object it was read from.
void hold_source(PyObject* result, PyObject* source);

// <h>_repr_get's result: a void * pointer object that owns nothing and
// holds `holder`, the pointer object whose box held the repr, so that
// <h>_repr_set can tell where a repr comes from. Null with a Python error on
// allocation failure.
PyObject* new_repr_object(void* repr, PointerObject* holder);

// The pointer object whose box a repr object was read from (borrowed); null
// for any other pointer object.
PointerObject* repr_holder(PointerObject* value);

// How many objects hold an environment's pointer object (hold_environment);
// 0 for a pointer object of another module.
Py_ssize_t environment_users(PointerObject* environment);

// For an explicit delete of an environment object that other objects hold:
// a new owning object takes over its box, held by it in turn, so the
// environment is destroyed when the last holder dies; the object itself
// then owns and points to nothing. 1 when handed over, 0 when nothing holds
// the object (nothing changed), -1 with a Python error.
int hand_over_held_environment(PointerObject* environment);

// <h>_swigregister: attach client data made from the object to the record.
void register_client_data(TypeRecord* type, PyObject* obj);

// Appends a pointer object at the end of the chain of another. False, with
// TypeError "Attempt to append a non SwigPyObject", when it is none.
bool append_to_chain(PointerObject* head, PyObject* next);

}  // namespace velko::python
