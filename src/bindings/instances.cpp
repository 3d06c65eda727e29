/*
 * Creates class objects from a ClassSpec and builds each one lazily, once per process. A build
 * that throws becomes a RuntimeError naming the class, with the original error as its cause.
 * type_object_for_import passes that error on to its caller; type_object_for_call reports it as
 * unraisable and then panics. The cell is filled by compare-exchange, so threads that build at the
 * same time end up with one class object.
 */
#include "bindings/instances.hpp"

#include <cstring>
#include <string>

#include "bindings/classes.hpp"
#include "failure/panic.hpp"

namespace vorel::bindings {

PyRef create_class(const ClassSpec& spec) {
    // There are at most eight slots plus the zero terminator; the getset slot is added only when
    // spec.getset is non-null.
    PyType_Slot slots[9];
    int n = 0;
    slots[n++] = {Py_tp_doc, const_cast<char*>(spec.doc)};
    slots[n++] = {Py_tp_richcompare, reinterpret_cast<void*>(spec.richcompare)};
    slots[n++] = {Py_tp_new, reinterpret_cast<void*>(spec.tp_new)};
    slots[n++] = {Py_tp_repr, reinterpret_cast<void*>(spec.repr)};
    slots[n++] = {Py_tp_str, reinterpret_cast<void*>(spec.str)};
    if (spec.getset) slots[n++] = {Py_tp_getset, spec.getset};
    slots[n++] = {Py_tp_base, &PyBaseObject_Type};
    slots[n++] = {Py_tp_dealloc, reinterpret_cast<void*>(spec.dealloc)};
    slots[n] = {0, nullptr};

    PyType_Spec type_spec = {spec.qualified_name, spec.basic_size, 0, Py_TPFLAGS_DEFAULT, slots};
    PyRef type = PyRef::steal(PyType_FromSpec(&type_spec));
    if (!type) throw fetch_error();

    // The interpreter keeps the doc without its signature; put the whole text
    // back so __text_signature__ can find it.
    auto* t = reinterpret_cast<PyTypeObject*>(type.get());
    // The +1 copies the terminating NUL as well.
    const std::size_t len = std::strlen(spec.doc) + 1;
    char* doc = static_cast<char*>(PyObject_Malloc(len));
    if (!doc) {
        PyErr_NoMemory();
        throw fetch_error();
    }
    std::memcpy(doc, spec.doc, len);
    // The replacement is allocated with PyObject_Malloc, the same allocator used to free the text
    // it replaces.
    PyObject_Free(const_cast<char*>(t->tp_doc));
    t->tp_doc = doc;
    return type;
}

namespace detail {

void throw_not_instance(PyObject* obj, const char* class_name) { throw conversion_error(obj, class_name); }

void throw_borrow_refused(const char* message) { throw PyErr::deferred(PyExc_RuntimeError, message); }

PyTypeObject* type_object_for_import(LazyClass& lc) {
    // Once the cell holds a class object, it is returned without building again.
    if (PyTypeObject* t = lc.cell.load()) return t;
    PyRef built;
    try {
        built = lc.build();
    } catch (PyErr& e) {
        std::string msg = "An error occurred while initializing class ";
        msg += lc.name;
        PyRef cause = std::move(e).into_value();
        PyRef text = str_to_py(msg);
        PyRef err = PyRef::steal(PyObject_CallFunctionObjArgs(PyExc_RuntimeError, text.get(), nullptr));
        if (!err) throw fetch_error();
        PyException_SetCause(err.get(), cause.release());
        throw PyErr::from_value(std::move(err));
    }
    PyTypeObject* fresh = reinterpret_cast<PyTypeObject*>(built.get());
    PyTypeObject* expected = nullptr;
    // Only a store into a still-empty cell succeeds; a losing thread returns the object already
    // stored, and its own PyRef drops its build.
    if (lc.cell.compare_exchange_strong(expected, fresh)) {
        (void)built.release();  // the cell keeps it for the process
        return fresh;
    }
    return expected;  // another thread stored one first; ours is dropped
}

PyTypeObject* type_object_for_call(LazyClass& lc) {
    try {
        return type_object_for_import(lc);
    } catch (PyErr& e) {
        std::move(e).restore();
    }
    // The error restored above is printed as unraisable before the panic.
    PyErr_WriteUnraisable(nullptr);
    failure::panic(std::string("failed to create type object for `") + lc.name + "`");
}

}  // namespace detail

}  // namespace vorel::bindings
