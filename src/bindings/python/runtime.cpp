/*
 * Keeps the Python objects that carry C pointers, and the type records that say what each pointer
 * is. At import init_runtime_objects readies the Python types, then join_registry links this
 * module's list into a ring shared through a capsule and settles which record stands for each
 * type. Boxes going out are wrapped by new_handle_object; objects coming in are followed through
 * their "this" attribute and matched against a record. A pointer object that owns its box has it
 * released by the destroy entry of the registered class. References to an environment or a source
 * object keep alive what the box depends on.
 */
#include "bindings/python/runtime.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace velko::python {

namespace {

// PyCapsule_Import splits this at the dot into module and attribute, so it must agree with the two
// names join_registry uses when it creates the capsule.
constexpr const char* kCapsuleName = "swig_runtime_data4.type_pointer_capsule";

// The mangled name is the key for sorting and for matching records between modules; str is the
// readable C type shown in messages and looked up by query_type.
struct RecordSpec {
    const char* name;
    const char* str;
};

// A row's position is the index that type_record takes, so inserting a row shifts the rows after
// it and the index constants must follow.
constexpr RecordSpec kRecordSpecs[kTypeCount] = {
    {"_p_char", "char *"},
    {"_p_f_velko_classical_state_velko_interpretation_p_void__double",
     "double (*)(velko_classical_state,velko_interpretation,void *)"},
    {"_p_f_velko_classical_state_velko_interpretation_velko_vector_expr_velko_vector_expr_p_void__void",
     "void (*)(velko_classical_state,velko_interpretation,velko_vector_expr,velko_vector_expr,void *)"},
    {"_p_long", "long *"},
    {"_p_p_char", "char **"},
    {"_p_velko_action", "velko_action *"},
    {"_p_velko_action_iter", "velko_action_iter *"},
    {"_p_velko_classical_state", "velko_classical_state *"},
    {"_p_velko_constant", "velko_constant *"},
    {"_p_velko_constant_iter", "velko_constant_iter *"},
    {"_p_velko_env", "velko_env *"},
    {"_p_velko_expr", "velko_expr *"},
    {"_p_velko_expr_iter", "velko_expr_iter *"},
    {"_p_velko_fluent", "velko_fluent *"},
    {"_p_velko_fluent_iter", "velko_fluent_iter *"},
    {"_p_velko_function_value", "velko_function_value *"},
    {"_p_velko_instance", "velko_instance *"},
    {"_p_velko_instance_iter", "velko_instance_iter *"},
    {"_p_velko_interpretation", "velko_interpretation *"},
    {"_p_velko_param", "velko_param *"},
    {"_p_velko_param_iter", "velko_param_iter *"},
    {"_p_velko_potplan", "velko_potplan *"},
    {"_p_velko_potplan_step", "velko_potplan_step *"},
    {"_p_velko_potplan_step_iter", "velko_potplan_step_iter *"},
    {"_p_velko_problem", "velko_problem *"},
    {"_p_velko_simulated_effect", "velko_simulated_effect *"},
    {"_p_velko_simulator", "velko_simulator *"},
    {"_p_velko_state", "velko_state *"},
    {"_p_velko_ttplan", "velko_ttplan *"},
    {"_p_velko_ttplan_step", "velko_ttplan_step *"},
    {"_p_velko_ttplan_step_iter", "velko_ttplan_step_iter *"},
    {"_p_velko_type", "velko_type *"},
    {"_p_velko_vector_expr", "velko_vector_expr *"},
    {"_p_void", "void *"},
};

// Every module's list is searched by binary search, so the order is part of
// the registry's contract: check it where it is written.
constexpr bool records_sorted() {
    // The comparison is strict, so a repeated name fails the check as well as a misplaced one.
    for (int i = 1; i < kTypeCount; ++i) {
        if (!(std::string_view(kRecordSpecs[i - 1].name) < std::string_view(kRecordSpecs[i].name))) return false;
    }
    return true;
}
static_assert(records_sorted(), "type records must be in ascending order of mangled name");

// initial_records keeps this module's own records, while resolved, which is the list other modules
// search, holds the record chosen for each type and may point into another module. Its extra slot
// is a closing null that the list's size does not count.
TypeRecord records[kTypeCount];
AcceptLink accept_links[kTypeCount];
TypeRecord* initial_records[kTypeCount];
AcceptLink* initial_accepts[kTypeCount];
TypeRecord* resolved[kTypeCount + 1];
TypeList own_list{resolved, kTypeCount, nullptr, initial_records, initial_accepts};
bool own_list_ready = false;
TypeList* registry = nullptr;  // remembered once found or made

PyObject* interned_this = nullptr;
// Maps a readable type text to the address of its record, stored as a Python int.
PyObject* type_cache = nullptr;
PyObject* empty_tuple = nullptr;
PyObject* empty_dict = nullptr;
bool types_ready = false;

// Both types start zeroed and are filled in by ready_types; their addresses also serve to tell
// this module's objects from those of another module.
PyTypeObject pointer_type;
PyTypeObject packed_type;

// Carries a block of bytes by value instead of a pointer; the block belongs to the object and is
// freed with it.
struct PackedObject {
    PyObject_HEAD
    void* pack;
    TypeRecord* type;
    std::size_t size;
};

// ---- pointer objects ----

void pointer_dealloc(PyObject* self) {
    auto* p = reinterpret_cast<PointerObject*>(self);
    // Only an owner releases its box. The box goes first, while the chain, the source and the
    // environment it may rely on are still held.
    if (p->own) {
        ClientData* data = p->type != nullptr ? p->type->clientdata : nullptr;
        if (data != nullptr && data->destroy != nullptr) {
            // Deallocation can happen while an exception is being raised. It is set aside so that
            // the destroy call starts with no error pending, and put back afterwards.
            PyObject* pending = PyErr_GetRaisedException();
            // The destroy entry may take and drop references to the dying
            // object; a count of one keeps that from freeing it twice.
            Py_SET_REFCNT(self, 1);
            PyObject* result;
            // A METH_O builtin is handed the dying object itself. Any other callable gets a
            // temporary that does not own the box, so that dropping the temporary does not start a
            // second release.
            if (data->destroy_takes_one) {
                result = PyObject_CallOneArg(data->destroy, self);
            } else {
                PyObject* temporary = new_pointer_object(p->ptr, p->type, false);
                result = temporary != nullptr ? PyObject_CallOneArg(data->destroy, temporary) : nullptr;
                Py_XDECREF(temporary);
            }
            if (result == nullptr) {
                // A deallocator has no caller to raise to, so the error is reported and dropped.
                PyErr_WriteUnraisable(data->destroy);
            } else {
                Py_DECREF(result);
            }
            PyErr_SetRaisedException(pending);
            // With the count set to 1 before the call, one reference kept by the entry makes it 2
            // here; taking off the artificial one leaves 1, which belongs to the keeper.
            if (Py_REFCNT(self) != 1) {
                // The destroy entry kept a reference: the object lives on.
                Py_SET_REFCNT(self, Py_REFCNT(self) - 1);
                return;
            }
            Py_SET_REFCNT(self, 0);
        } else {
            // Without a registered destroy entry the box cannot be released, so it stays allocated
            // and the message says so.
            std::printf("swig/python detected a memory leak of type '%s', no destructor found.\n",
                        p->type != nullptr ? p->type->str : "unknown");
            std::fflush(stdout);
        }
    }
    Py_XDECREF(p->next);
    Py_XDECREF(p->source);
    // Only now, with what this object owned released: the environment may
    // go with this reference.
    if (p->environment != nullptr) {
        // The count must fall before the reference is dropped. If this was the last user, the
        // environment's own deallocation then finds users at 0 and its destroy entry releases the
        // box instead of handing it over again.
        --reinterpret_cast<PointerObject*>(p->environment)->users;
        Py_DECREF(p->environment);
    }
    Py_TYPE(self)->tp_free(self);
}

PyObject* pointer_repr(PyObject* self) {
    auto* p = reinterpret_cast<PointerObject*>(self);
    PyObject* text = PyUnicode_FromFormat("<Swig Object of type '%s' at %p>",
                                          p->type != nullptr ? p->type->str : "unknown", self);
    // The text of a chained object is appended through its own repr, which recurses down the
    // chain. If any part fails, the result is null with the error set.
    if (text != nullptr && p->next != nullptr) {
        PyObject* rest = PyObject_Repr(p->next);
        PyObject* joined = rest != nullptr ? PyUnicode_Concat(text, rest) : nullptr;
        Py_XDECREF(rest);
        Py_DECREF(text);
        text = joined;
    }
    return text;
}

// Two pointer objects are equal when they hold the same address, whatever their types or
// ownership; ordering is left unimplemented.
PyObject* pointer_richcompare(PyObject* a, PyObject* b, int op) {
    if ((op != Py_EQ && op != Py_NE) || !is_pointer_object(a) || !is_pointer_object(b)) {
        Py_RETURN_NOTIMPLEMENTED;
    }
    bool same = reinterpret_cast<PointerObject*>(a)->ptr == reinterpret_cast<PointerObject*>(b)->ptr;
    // The outer comparison flips the answer for !=: with different addresses same is false and op
    // == Py_EQ is false, so a != b gives True.
    return PyBool_FromLong((op == Py_EQ) == same ? 1 : 0);
}

PyObject* pointer_int(PyObject* self) { return PyLong_FromVoidPtr(reinterpret_cast<PointerObject*>(self)->ptr); }

PyObject* pointer_disown(PyObject* self, PyObject*) {
    reinterpret_cast<PointerObject*>(self)->own = 0;
    Py_RETURN_NONE;
}

PyObject* pointer_acquire(PyObject* self, PyObject*) {
    reinterpret_cast<PointerObject*>(self)->own = 1;
    Py_RETURN_NONE;
}

// Returns the ownership from before the call and changes it only when a value is given, so own()
// just asks and own(False) disowns.
PyObject* pointer_own(PyObject* self, PyObject* args) {
    PyObject* value = nullptr;
    if (!PyArg_UnpackTuple(args, "own", 0, 1, &value)) return nullptr;
    auto* p = reinterpret_cast<PointerObject*>(self);
    PyObject* previous = PyBool_FromLong(p->own);
    if (value != nullptr) {
        // A value whose truth test raises leaves the ownership as it was.
        int truth = PyObject_IsTrue(value);
        if (truth < 0) {
            Py_DECREF(previous);
            return nullptr;
        }
        p->own = truth;
    }
    return previous;
}

PyObject* pointer_append(PyObject* self, PyObject* next) {
    if (!append_to_chain(reinterpret_cast<PointerObject*>(self), next)) return nullptr;
    Py_RETURN_NONE;
}

PyObject* pointer_next(PyObject* self, PyObject*) {
    PyObject* next = reinterpret_cast<PointerObject*>(self)->next;
    if (next == nullptr) Py_RETURN_NONE;
    return Py_NewRef(next);
}

PyMethodDef pointer_methods[] = {
    {"disown", pointer_disown, METH_NOARGS, nullptr},
    {"acquire", pointer_acquire, METH_NOARGS, nullptr},
    {"own", pointer_own, METH_VARARGS, nullptr},
    {"append", pointer_append, METH_O, nullptr},
    {"next", pointer_next, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyNumberMethods pointer_number_methods;

void packed_dealloc(PyObject* self) {
    PyMem_Free(reinterpret_cast<PackedObject*>(self)->pack);
    Py_TYPE(self)->tp_free(self);
}

// Fills the two static types and readies them. No tp_new is set, and a static type based directly
// on object does not inherit one, so Python code cannot create these objects by calling the type.
bool ready_types() {
    pointer_number_methods.nb_int = pointer_int;
    pointer_type.tp_name = "SwigPyObject";
    pointer_type.tp_basicsize = sizeof(PointerObject);
    pointer_type.tp_dealloc = pointer_dealloc;
    pointer_type.tp_repr = pointer_repr;
    pointer_type.tp_as_number = &pointer_number_methods;
    pointer_type.tp_flags = Py_TPFLAGS_DEFAULT;
    pointer_type.tp_richcompare = pointer_richcompare;
    pointer_type.tp_methods = pointer_methods;
    // Static types start with a reference count of one, as PyVarObject_HEAD_INIT
    // would give them.
    Py_SET_REFCNT(reinterpret_cast<PyObject*>(&pointer_type), 1);
    if (PyType_Ready(&pointer_type) < 0) return false;

    packed_type.tp_name = "SwigPyPacked";
    packed_type.tp_basicsize = sizeof(PackedObject);
    packed_type.tp_dealloc = packed_dealloc;
    packed_type.tp_flags = Py_TPFLAGS_DEFAULT;
    Py_SET_REFCNT(reinterpret_cast<PyObject*>(&packed_type), 1);
    return PyType_Ready(&packed_type) >= 0;
}

// ---- registry ----

void release_client_data(TypeRecord* record) {
    ClientData* data = record->clientdata;
    // owndata marks client data made by register_client_data. The record is detached before the
    // references are dropped, because dropping them can run Python code that must not find
    // half-released data.
    if (data == nullptr || !record->owndata) return;
    record->clientdata = nullptr;
    record->owndata = 0;
    Py_XDECREF(data->klass);
    Py_XDECREF(data->new_method);
    Py_XDECREF(data->destroy);
    delete data;
}

// Runs when the capsule is destroyed. It also clears the interned "this", which this_name makes
// again if it is asked later.
void release_capsule(PyObject* capsule) {
    auto* list = static_cast<TypeList*>(PyCapsule_GetPointer(capsule, kCapsuleName));
    if (list == nullptr) {
        PyErr_Clear();
        return;
    }
    for (std::size_t i = 0; i < list->size; ++i) release_client_data(list->types[i]);
    Py_CLEAR(interned_this);
}

TypeRecord* search_list(TypeList* list, const char* name) {
    // Halves the range [low, high) by mangled name. In a list of 34 records, looking for the last
    // one probes 17, 26, 30, 32 and 33. A null record ends the search as not found.
    std::size_t low = 0;
    std::size_t high = list->size;
    while (low < high) {
        std::size_t mid = low + (high - low) / 2;
        TypeRecord* record = list->types[mid];
        if (record == nullptr) return nullptr;
        int order = std::strcmp(name, record->name);
        if (order == 0) return record;
        if (order < 0) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return nullptr;
}

// Walks from start until it comes round again or meets a null next; the test comes after the body
// so that start itself is compared.
bool ring_holds(TypeList* start, TypeList* wanted) {
    TypeList* list = start;
    do {
        if (list == wanted) return true;
        list = list->next;
    } while (list != nullptr && list != start);
    return false;
}

void link_accepts(TypeRecord* chosen, AcceptLink* link) {
    // A record must be in its own accept list just once. When another module's record was chosen
    // and already lists itself, the spare link stays unused.
    for (AcceptLink* l = chosen->accepts; l != nullptr; l = l->next) {
        if (l->type == chosen) return;
    }
    link->type = chosen;
    link->prev = nullptr;
    link->next = chosen->accepts;
    if (chosen->accepts != nullptr) chosen->accepts->prev = link;
    chosen->accepts = link;
}

void resolve_records() {
    // For each type the first record of the same name in another module's list replaces this
    // module's own, so that modules share one record and its client data. In a ring of one the
    // inner loop ends at once and the own record is kept.
    for (int i = 0; i < kTypeCount; ++i) {
        TypeRecord* own = initial_records[i];
        TypeRecord* chosen = nullptr;
        for (TypeList* list = own_list.next; list != nullptr && list != &own_list; list = list->next) {
            chosen = search_list(list, own->name);
            if (chosen != nullptr) break;
        }
        if (chosen == nullptr) {
            chosen = own;
        } else if (own->clientdata != nullptr) {
            chosen->clientdata = own->clientdata;
        }
        link_accepts(chosen, initial_accepts[i]);
        resolved[i] = chosen;
    }
    resolved[kTypeCount] = nullptr;
}

// A null expected type takes any pointer object, while an object without a type fits only that
// case. Names are compared as well as addresses, because two modules can hold separate records for
// the same type.
bool accepts(TypeRecord* expected, TypeRecord* actual) {
    if (expected == nullptr || expected == actual) return true;
    if (actual == nullptr) return false;
    for (AcceptLink* l = expected->accepts; l != nullptr; l = l->next) {
        if (l->type == actual || std::strcmp(l->type->name, actual->name) == 0) return true;
    }
    return false;
}

}  // namespace

// Each object is made only if it is still absent, so a call after a failed one continues where
// that stopped. Returns false with the Python error set.
bool init_runtime_objects() {
    if (interned_this == nullptr) {
        interned_this = PyUnicode_InternFromString("this");
        if (interned_this == nullptr) return false;
    }
    if (type_cache == nullptr) {
        type_cache = PyDict_New();
        if (type_cache == nullptr) return false;
    }
    if (empty_tuple == nullptr) {
        empty_tuple = PyTuple_New(0);
        if (empty_tuple == nullptr) return false;
    }
    if (empty_dict == nullptr) {
        empty_dict = PyDict_New();
        if (empty_dict == nullptr) return false;
    }
    if (!types_ready) {
        if (!ready_types()) return false;
        types_ready = true;
    }
    return true;
}

// Links this module's type list into the ring and fills resolved. The records are set up on the
// first call only, so a repeated import in the same process keeps the client data already
// registered.
void join_registry() {
    bool first = !own_list_ready;
    if (first) {
        for (int i = 0; i < kTypeCount; ++i) {
            records[i] = TypeRecord{kRecordSpecs[i].name, kRecordSpecs[i].str, nullptr, nullptr, 0};
            accept_links[i] = AcceptLink{&records[i], nullptr, nullptr};
            initial_records[i] = &records[i];
            initial_accepts[i] = &accept_links[i];
            resolved[i] = &records[i];
        }
        resolved[kTypeCount] = nullptr;
        // The list starts as a ring of one, which lets resolve_records work even when no registry
        // can be found or made.
        own_list.next = &own_list;
        own_list_ready = true;
    }

    // A missing capsule only means that no other module has set up the registry yet, so the import
    // error is cleared.
    if (registry == nullptr) {
        void* found = PyCapsule_Import(kCapsuleName, 1);
        if (found == nullptr) {
            PyErr_Clear();
        } else {
            registry = static_cast<TypeList*>(found);
        }
    }

    if (registry == nullptr) {
        // PyImport_AddModule returns the existing module of that name or makes an empty one, which
        // gives the capsule a place where later modules find it.
        PyObject* holder = PyImport_AddModule("swig_runtime_data4");  // borrowed
        PyObject* capsule = holder != nullptr ? PyCapsule_New(&own_list, kCapsuleName, release_capsule) : nullptr;
        // PyModule_AddObject takes the capsule's reference only on success.
        if (capsule != nullptr && PyModule_AddObject(holder, "type_pointer_capsule", capsule) == 0) {
            registry = &own_list;
        } else {
            Py_XDECREF(capsule);
            // Failing to publish the capsule does not fail the import: registry stays null and
            // this module works with its own records alone.
            PyErr_Clear();
        }
    } else if (ring_holds(registry, &own_list)) {
        return;
    } else {
        // Inserts the list right after the registry's head: a ring A, B, back to A becomes A, own,
        // B, back to A. The new list's next is set first, or the rest of the ring would be lost.
        own_list.next = registry->next;
        registry->next = &own_list;
    }

    // Comes after the linking, because the search for shared records starts at own_list.next.
    if (first) resolve_records();
}

// The index is not checked and must lie in 0 to kTypeCount - 1; until join_registry has run the
// result is null.
TypeRecord* type_record(int index) { return resolved[index]; }

// Finds one of this module's types by its readable text, such as "velko_env *". The table is
// sorted by mangled name, so this is a linear scan, and hits are cached; an unknown text gives
// null without a Python error.
TypeRecord* query_type(const char* str) {
    if (type_cache != nullptr) {
        PyObject* cached = PyDict_GetItemString(type_cache, str);  // borrowed
        if (cached != nullptr) return static_cast<TypeRecord*>(PyLong_AsVoidPtr(cached));
    }
    for (int i = 0; i < kTypeCount; ++i) {
        if (std::strcmp(resolved[i]->str, str) == 0) {
            if (type_cache != nullptr) {
                PyObject* address = PyLong_FromVoidPtr(resolved[i]);
                // The cache only saves time, so a failure to store the address is cleared and the
                // record is still returned.
                if (address == nullptr || PyDict_SetItemString(type_cache, str, address) < 0) PyErr_Clear();
                Py_XDECREF(address);
            }
            return resolved[i];
        }
    }
    return nullptr;
}

// Returns a borrowed reference, or null with the Python error set if the string cannot be made.
PyObject* this_name() {
    if (interned_this == nullptr) interned_this = PyUnicode_InternFromString("this");
    return interned_this;
}

bool is_pointer_object(PyObject* obj) {
    PyTypeObject* type = Py_TYPE(obj);
    // The name test lets in objects made by another module's runtime. Their type is a different
    // one, so code that touches environment, users or source first checks for pointer_type.
    return type == &pointer_type || std::strcmp(type->tp_name, "SwigPyObject") == 0;
}

// PyObject_New leaves the fields after the header uninitialised, so each one is set here; the
// deallocator reads them.
PyObject* new_pointer_object(void* ptr, TypeRecord* type, bool own) {
    PointerObject* p = PyObject_New(PointerObject, &pointer_type);
    if (p == nullptr) return nullptr;
    p->ptr = ptr;
    p->type = type;
    p->own = own ? 1 : 0;
    p->next = nullptr;
    p->environment = nullptr;
    p->users = 0;
    p->source = nullptr;
    return reinterpret_cast<PyObject*>(p);
}

// Returns a new reference to the environment's pointer object, which is obj's own when obj is an
// environment and otherwise the one its head holds. Null means there is none, with no error set.
PyObject* environment_of(PyObject* obj) {
    PointerObject* env = match_pointer_object(obj, type_record(kTypeEnv));
    if (env != nullptr) {
        // Pointer objects of another module built on this runtime have no
        // room to count their users.
        if (Py_TYPE(env) == &pointer_type) return reinterpret_cast<PyObject*>(env);
        Py_DECREF(env);
        return nullptr;
    }
    PointerObject* head = lead_to_pointer_object(obj);
    if (head == nullptr) return nullptr;
    PyObject* found = Py_TYPE(head) == &pointer_type ? Py_XNewRef(head->environment) : nullptr;
    Py_DECREF(head);
    return found;
}

void hold_environment(PyObject* result, PyObject* environment) {
    PointerObject* head = lead_to_pointer_object(result);
    if (head == nullptr) return;
    // The first environment stays. An object is kept from holding itself, since that reference
    // would keep its count above zero and the type takes no part in garbage collection.
    if (Py_TYPE(head) == &pointer_type && head->environment == nullptr &&
        reinterpret_cast<PyObject*>(head) != environment) {
        head->environment = Py_NewRef(environment);
        ++reinterpret_cast<PointerObject*>(environment)->users;
    }
    Py_DECREF(head);
}

void hold_source(PyObject* result, PyObject* source) {
    PointerObject* head = lead_to_pointer_object(result);
    if (head == nullptr) return;
    // As with the environment, the first source set is kept and later calls change nothing.
    if (Py_TYPE(head) == &pointer_type && head->source == nullptr) head->source = Py_NewRef(source);
    Py_DECREF(head);
}

// The result is typed void * and does not own the repr. Its source is the object whose box was
// read, which stays alive with it and lets repr_holder tell where the repr came from.
PyObject* new_repr_object(void* repr, PointerObject* holder) {
    PyObject* object = new_pointer_object(repr, type_record(kTypeVoid), false);
    if (object != nullptr && holder != nullptr && Py_TYPE(holder) == &pointer_type) {
        reinterpret_cast<PointerObject*>(object)->source = Py_NewRef(reinterpret_cast<PyObject*>(holder));
    }
    return object;
}

PointerObject* repr_holder(PointerObject* value) {
    // The type test matters because other pointer objects use source too, for instance through
    // hold_source. The result is a borrowed reference, or null when value is no repr read from a
    // box.
    if (Py_TYPE(value) != &pointer_type || value->type != type_record(kTypeVoid)) return nullptr;
    return reinterpret_cast<PointerObject*>(value->source);
}

Py_ssize_t environment_users(PointerObject* environment) {
    return Py_TYPE(environment) == &pointer_type ? environment->users : 0;
}

// Moves the box to a new owning object when others still hold the environment. Returns 1 when
// moved, 0 when there are no users and the caller should release it, and -1 with a Python error.
// With three users, the emptied object keeps its count of 3 and becomes the heir's single user;
// once it dies, the heir's count falls to 0 and the heir releases the box.
int hand_over_held_environment(PointerObject* environment) {
    if (Py_TYPE(environment) != &pointer_type || environment->users == 0) return 0;
    PyObject* heir = new_pointer_object(environment->ptr, environment->type, true);
    if (heir == nullptr) return -1;
    // Ownership leaves the old object together with the pointer, so that only the heir releases
    // the box.
    environment->own = 0;
    environment->ptr = nullptr;
    // The object's holders keep it, and through it the heir, alive.
    Py_XSETREF(environment->environment, heir);
    ++reinterpret_cast<PointerObject*>(heir)->users;
    return 1;
}

// Follows "this" from an instance to its pointer object and returns a new reference. An object
// without that attribute, such as None, gives null, and the attribute error is cleared.
PointerObject* lead_to_pointer_object(PyObject* obj) {
    PyObject* name = this_name();
    if (name == nullptr) {
        PyErr_Clear();
        return nullptr;
    }
    PyObject* current = Py_NewRef(obj);
    // A bound on the depth of "this" chains keeps a self-referring object
    // from looping forever.
    for (int depth = 0; depth < 64; ++depth) {
        if (is_pointer_object(current)) return reinterpret_cast<PointerObject*>(current);
        PyObject* inner = PyObject_GetAttr(current, name);
        // inner is a reference of its own, so it survives even if current was the last holder.
        Py_DECREF(current);
        if (inner == nullptr) {
            PyErr_Clear();
            return nullptr;
        }
        current = inner;
    }
    Py_DECREF(current);
    return nullptr;
}

// Returns a new reference to the first object in the chain whose type is accepted, or null without
// an error. With a null expected type that is the head itself.
PointerObject* match_pointer_object(PyObject* obj, TypeRecord* expected) {
    PointerObject* head = lead_to_pointer_object(obj);
    if (head == nullptr) return nullptr;
    PointerObject* match = nullptr;
    for (PyObject* p = reinterpret_cast<PyObject*>(head); p != nullptr;
         p = reinterpret_cast<PointerObject*>(p)->next) {
        if (!is_pointer_object(p)) break;
        if (accepts(expected, reinterpret_cast<PointerObject*>(p)->type)) {
            match = reinterpret_cast<PointerObject*>(Py_NewRef(p));
            break;
        }
    }
    Py_DECREF(head);
    return match;
}

// Wraps a box for Python: an instance of the registered class with the pointer object as its
// "this", or the bare pointer object while no class is registered for the type.
PyObject* new_handle_object(void* box, TypeRecord* type, bool own) {
    PyObject* pointer = new_pointer_object(box, type, own);
    if (pointer == nullptr) return nullptr;
    ClientData* data = type->clientdata;
    if (data == nullptr) return pointer;
    PyObject* instance;
    if (PyType_Check(data->klass)) {
        auto* klass = reinterpret_cast<PyTypeObject*>(data->klass);
        // Made without running the initialiser, which would make a box of
        // its own.
        instance = klass->tp_new != nullptr ? klass->tp_new(klass, empty_tuple, empty_dict) : nullptr;
        if (instance == nullptr && !PyErr_Occurred()) {
            PyErr_Format(PyExc_TypeError, "cannot create '%s' instances", klass->tp_name);
        }
    } else if (data->new_method != nullptr) {
        // A registered object that is not a type is instantiated through the __new__ found at
        // registration, with the object itself as the argument.
        instance = PyObject_CallOneArg(data->new_method, data->klass);
    } else {
        // Nothing can make instances of what was registered: the bare
        // pointer object still carries the handle.
        return pointer;
    }
    if (instance == nullptr || PyObject_SetAttr(instance, this_name(), pointer) < 0) {
        // Dropping the owning pointer object releases the box again.
        Py_XDECREF(instance);
        Py_DECREF(pointer);
        return nullptr;
    }
    Py_DECREF(pointer);  // the instance's "this" holds it now
    return instance;
}

// Attaches a class to a type record, so that new_handle_object can make instances of it and
// pointer_dealloc can find its destroy entry. The class is held by a new reference.
void register_client_data(TypeRecord* type, PyObject* obj) {
    auto* data = new ClientData{Py_NewRef(obj), nullptr, nullptr, false};
    if (!PyType_Check(obj)) {
        data->new_method = PyObject_GetAttrString(obj, "__new__");
        if (data->new_method == nullptr) PyErr_Clear();
    }
    data->destroy = PyObject_GetAttrString(obj, "__swig_destroy__");
    if (data->destroy == nullptr) {
        // A class without __swig_destroy__ is accepted; an owning object of that type then prints
        // the leak message when it dies.
        PyErr_Clear();
    } else if (PyCFunction_Check(data->destroy)) {
        // The flag decides whether pointer_dealloc passes the dying object itself or a temporary
        // one.
        data->destroy_takes_one = (PyCFunction_GetFlags(data->destroy) & METH_O) != 0;
    }
    // Earlier client data is replaced, not released: instances made from it
    // may still be reachable through it.
    type->clientdata = data;
    // Marks the data as owned by the record, which release_client_data requires before it frees
    // anything.
    type->owndata = 1;
}

// Adds next behind the last object of head's chain and takes a new reference to it. An object
// already linked counts as success, so true does not mean that something was added.
bool append_to_chain(PointerObject* head, PyObject* next) {
    if (!is_pointer_object(next)) {
        PyErr_SetString(PyExc_TypeError, "Attempt to append a non SwigPyObject");
        return false;
    }
    // Chains are walked to their end, so none may loop: an object already
    // reachable from both sides is not linked again.
    auto in_chain = [](PyObject* start, PyObject* wanted) {
        for (PyObject* p = start; p != nullptr && is_pointer_object(p);
             p = reinterpret_cast<PointerObject*>(p)->next) {
            if (p == wanted) return true;
        }
        return false;
    };
    // Every object of next's chain is looked up in head's. With head A leading to B, appending B
    // changes nothing, and neither does appending C when C already leads to B.
    for (PyObject* p = next; p != nullptr && is_pointer_object(p); p = reinterpret_cast<PointerObject*>(p)->next) {
        if (in_chain(reinterpret_cast<PyObject*>(head), p)) return true;
    }
    PointerObject* last = head;
    while (last->next != nullptr && is_pointer_object(last->next)) {
        last = reinterpret_cast<PointerObject*>(last->next);
    }
    Py_XSETREF(last->next, Py_NewRef(next));
    return true;
}

}  // namespace velko::python
