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

    // <h>_repr_set(obj, value)
    static PyObject* repr_set(PyObject*, PyObject* args) {
        PyObject* items[2];
        static const std::string entry = std::string(name) + "_repr_set";
        if (!unpack(args, entry.c_str(), 2, 2, items)) return nullptr;
        void* box = nullptr;
        if (!to_box(items[0], Handle<H>::type_index, &box)) {
            raise_box_error("%s_repr_set");
            return nullptr;
        }
        void* value = nullptr;
        if (items[1] != Py_None) {
            PointerObject* pointer = match_pointer_object(items[1], nullptr);
            if (pointer == nullptr) {
                raise_argument_error(entry.c_str(), 2, "void *", kCodeGeneral);
                return nullptr;
            }
            // The repr now belongs to the box written, not to the object it
            // came from.
            value = pointer->ptr;
            pointer->own = 0;
            Py_DECREF(pointer);
        }
        if (box != nullptr) static_cast<H*>(box)->repr = value;
        Py_RETURN_NONE;
    }

    // <h>_repr_get(obj): the repr as a void * pointer object that does not
    // own it; None for a null repr, and for None, which has no box to read.
    static PyObject* repr_get(PyObject*, PyObject* obj) {
        void* box = nullptr;
        if (!to_box(obj, Handle<H>::type_index, &box)) {
            raise_box_error("%s_repr_get");
            return nullptr;
        }
        if (box == nullptr || static_cast<H*>(box)->repr == nullptr) Py_RETURN_NONE;
        return new_pointer_object(static_cast<H*>(box)->repr, type_record(kTypeVoid), false);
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
        if (PyObject_SetAttr(items[0], this_name(), items[1]) < 0) return nullptr;
        Py_RETURN_NONE;
    }
};

}  // namespace velko::python
