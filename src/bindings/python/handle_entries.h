// The six module functions of each handle type, from which the client
// package builds its class for that handle: read and write the box's repr,
// make an empty box, delete a box, register the class, attach a pointer
// object to an instance.
#pragma once

#include <string>
#include <type_traits>

#include "bindings/python/convert.h"

namespace velko::python {

template <typename H>
struct HandleEntries {
    static constexpr const char* name = Handle<H>::name;

    // TypeError "in method '<entry>', argument 1 of type '<h> *'", the
    // entry named by a format around the handle type name.
    static void raise_box_error(const char* entry_format) {
        std::string entry = std::string(entry_format);
        entry.replace(entry.find("%s"), 2, name);
        PyErr_Format(PyExc_TypeError, "in method '%s', argument 1 of type '%s *'", entry.c_str(), name);
    }

    // The kinds whose handles the callback adapters lend for one call: their
    // reprs point into the caller's frame.
    static constexpr bool lent_kind = std::is_same_v<H, velko_vector_expr> ||
                                      std::is_same_v<H, velko_interpretation> ||
                                      std::is_same_v<H, velko_classical_state>;

    // ValueError "in method '<h>_repr_set', argument 2 cannot be taken over:
    // <why>".
    static void refuse_repr(const std::string& entry, const char* why) {
        PyErr_Format(PyExc_ValueError, "in method '%s', argument 2 cannot be taken over: %s", entry.c_str(), why);
    }

    // For a repr read by <h>_repr_get from `holder`'s box: whether the box
    // written (its object `target`) may take it, and what that takes. A repr
    // of a destroyed kind moves: the box it came from is emptied, so that
    // one destroy releases it. Any repr names objects of its environment:
    // the target holds that environment, and the plan step an expression
    // was read from, as the holder did. False with a Python error.
    static bool take_over(const std::string& entry, PointerObject* target, [[maybe_unused]] H* box,
                          PointerObject* holder, [[maybe_unused]] void* repr) {
        if (holder->type != type_record(Handle<H>::type_index)) {
            refuse_repr(entry, "it is the repr of another handle type");
            return false;
        }
        if constexpr (lent_kind) {
            refuse_repr(entry, "it was lent to a callable for one call");
            return false;
        }
        [[maybe_unused]] auto* from = static_cast<H*>(holder->ptr);
        if constexpr (Handle<H>::destroy != nullptr) {
            if (from == nullptr || from->repr != repr) {
                refuse_repr(entry, "its box no longer holds it");
                return false;
            }
        }
        if constexpr (std::is_same_v<H, velko_env>) {
            // What was made from the environment holds its object: the
            // environment cannot leave it.
            if (from != box && environment_users(holder) > 0) {
                refuse_repr(entry, "objects made from its environment still hold it");
                return false;
            }
        } else {
            PyObject* environment = environment_of(reinterpret_cast<PyObject*>(holder));
            if (environment != nullptr) {
                PyObject* held = target != nullptr ? environment_of(reinterpret_cast<PyObject*>(target)) : nullptr;
                bool other = held != nullptr && held != environment;
                if (!other && target != nullptr) hold_environment(reinterpret_cast<PyObject*>(target), environment);
                Py_XDECREF(held);
                Py_DECREF(environment);
                if (other) {
                    refuse_repr(entry, "it belongs to another environment");
                    return false;
                }
            }
            if (holder->source != nullptr && target != nullptr) {
                hold_source(reinterpret_cast<PyObject*>(target), holder->source);
            }
        }
        if constexpr (Handle<H>::destroy != nullptr) {
            if (from != box) from->repr = nullptr;
        }
        return true;
    }

    // <h>_repr_set(obj, value)
    static PyObject* repr_set(PyObject*, PyObject* args) {
        PyObject* items[2];
        static const std::string entry = std::string(name) + "_repr_set";
        if (!unpack(args, entry.c_str(), 2, 2, items)) return nullptr;
        void* box = nullptr;
        PointerObject* target = nullptr;
        if (!to_box(items[0], Handle<H>::type_index, &box, &target)) {
            raise_box_error("%s_repr_set");
            return nullptr;
        }
        void* value = nullptr;
        if (items[1] != Py_None) {
            PointerObject* pointer = match_pointer_object(items[1], nullptr);
            if (pointer == nullptr) {
                Py_XDECREF(target);
                raise_argument_error(entry.c_str(), 2, "void *", kCodeGeneral);
                return nullptr;
            }
            // The repr now belongs to the box written, not to the object it
            // came from. Only a repr read from a box says where it comes
            // from; any other pointer object (an owning one, or the .this of
            // a lent handle) would make the box point at another box or at a
            // dead frame.
            PointerObject* holder = repr_holder(pointer);
            if (holder == nullptr) {
                refuse_repr(entry, ("it is no repr read with " + std::string(name) + "_repr_get").c_str());
                Py_DECREF(pointer);
                Py_XDECREF(target);
                return nullptr;
            }
            if (box != nullptr && !take_over(entry, target, static_cast<H*>(box), holder, pointer->ptr)) {
                Py_DECREF(pointer);
                Py_XDECREF(target);
                return nullptr;
            }
            value = pointer->ptr;
            pointer->own = 0;
            Py_DECREF(pointer);
        }
        Py_XDECREF(target);
        if (box != nullptr) static_cast<H*>(box)->repr = value;
        Py_RETURN_NONE;
    }

    // <h>_repr_get(obj): the repr as a void * pointer object that does not
    // own it (but holds the object read, see take_over); None for a null
    // repr, and for None, which has no box to read.
    static PyObject* repr_get(PyObject*, PyObject* obj) {
        void* box = nullptr;
        PointerObject* holder = nullptr;
        if (!to_box(obj, Handle<H>::type_index, &box, &holder)) {
            raise_box_error("%s_repr_get");
            return nullptr;
        }
        PyObject* result = box == nullptr || static_cast<H*>(box)->repr == nullptr
                               ? Py_NewRef(Py_None)
                               : new_repr_object(static_cast<H*>(box)->repr, holder);
        Py_XDECREF(holder);
        return result;
    }

    // new_<h>(): an empty box in a bare owning pointer object.
    static PyObject* make(PyObject*, PyObject*) {
        velko_reset_error_message();
        H* box = new H{nullptr};
        PyObject* pointer = new_pointer_object(box, type_record(Handle<H>::type_index), true);
        if (pointer == nullptr) delete box;
        return pointer;
    }

    // delete_<h>(obj): releases what the object owns, once. An object that
    // owns nothing (it was deleted before, disowned, or lent by a callback)
    // is left alone; after the release the object points nowhere, so a
    // later use raises instead of reading freed memory.
    static PyObject* destroy(PyObject*, PyObject* obj) {
        if (obj == Py_None) Py_RETURN_NONE;
        void* box = nullptr;
        PointerObject* pointer = nullptr;
        if (!to_box(obj, Handle<H>::type_index, &box, &pointer)) {
            raise_box_error("delete_%s");
            return nullptr;
        }
        if (pointer == nullptr) Py_RETURN_NONE;
        if constexpr (std::is_same_v<H, velko_env>) {
            // Objects made from the environment still hold it: it goes when
            // the last of them does, and only the object given is emptied.
            int handed = pointer->own != 0 && box != nullptr ? hand_over_held_environment(pointer) : 0;
            if (handed != 0) {
                Py_DECREF(pointer);
                if (handed < 0) return nullptr;
                Py_RETURN_NONE;
            }
        }
        bool owned = pointer->own != 0 && box != nullptr;
        pointer->own = 0;
        if (owned) pointer->ptr = nullptr;
        Py_DECREF(pointer);
        if (!owned) Py_RETURN_NONE;
        velko_reset_error_message();
        if constexpr (Handle<H>::destroy != nullptr) Handle<H>::destroy(*static_cast<H*>(box));
        delete static_cast<H*>(box);
        if (raise_last_error()) return nullptr;
        Py_RETURN_NONE;
    }

    // <h>_swigregister(cls)
    static PyObject* register_class(PyObject*, PyObject* cls) {
        register_client_data(type_record(Handle<H>::type_index), cls);
        Py_RETURN_NONE;
    }

    // <h>_swiginit(self, this)
    static PyObject* init(PyObject*, PyObject* args) {
        PyObject* items[2];
        if (!unpack(args, "swiginit", 2, 2, items)) return nullptr;
        PointerObject* head = lead_to_pointer_object(items[0]);
        if (head != nullptr) {
            bool ok = append_to_chain(head, items[1]);
            Py_DECREF(head);
            if (!ok) return nullptr;
            Py_RETURN_NONE;
        }
        if (PyObject_SetAttr(items[0], this_name(), items[1]) < 0) {
            // An object that takes no attribute (an int, a str) is a wrong
            // argument, not a missing attribute of the module's own.
            if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return nullptr;
            PyErr_Clear();
            PyErr_Format(PyExc_TypeError, "in method '%s_swiginit', argument 1 takes no attribute 'this': '%s' given",
                         name, Py_TYPE(items[0])->tp_name);
            return nullptr;
        }
        Py_RETURN_NONE;
    }
};

}  // namespace velko::python
