#pragma once
// Template bodies for instances.hpp.
#include <new>
#include <utility>

#include "bindings/conversion.hpp"

namespace vorel::bindings {

template <class V>
Shared<V> borrow(PyObject* obj) {
    if (!is_instance<V>(obj)) throw conversion_error(obj, ClassOf<V>::NAME);
    auto* rec = reinterpret_cast<Record<V>*>(obj);
    if (!try_share(rec)) throw PyErr::deferred(PyExc_RuntimeError, "Already mutably borrowed");
    return Shared<V>(rec);
}

template <class V>
Exclusive<V> borrow_mut(PyObject* obj) {
    if (!is_instance<V>(obj)) throw conversion_error(obj, ClassOf<V>::NAME);
    auto* rec = reinterpret_cast<Record<V>*>(obj);
    std::int32_t expected = 0;
    if (!rec->borrow_flag.compare_exchange_strong(expected, -1)) {
        throw PyErr::deferred(PyExc_RuntimeError, "Already borrowed");
    }
    return Exclusive<V>(rec);
}

template <class V>
std::optional<Shared<V>> extract_ref(PyObject* obj) {
    if (!is_instance<V>(obj)) return std::nullopt;
    auto* rec = reinterpret_cast<Record<V>*>(obj);
    if (!try_share(rec)) return std::nullopt;
    return Shared<V>(rec, obj);
}

template <class V>
PyRef new_instance(PyTypeObject* cls, V&& value) {
    allocfunc alloc = cls->tp_alloc;
    if (!alloc) alloc = PyType_GenericAlloc;
    PyObject* obj = alloc(cls, 0);
    if (!obj) throw fetch_error();  // the value is dropped by its owner
    auto* rec = reinterpret_cast<Record<V>*>(obj);
    new (&rec->value) V(std::move(value));
    new (&rec->borrow_flag) std::atomic<std::int32_t>(0);
    return PyRef::steal(obj);
}

template <class V>
void dealloc(PyObject* self) {
    dealloc_entry([self] {
        auto* rec = reinterpret_cast<Record<V>*>(self);
        PyTypeObject* type = Py_TYPE(self);
        rec->value.~V();
        rec->borrow_flag.~atomic();
        freefunc free_slot = type->tp_free;
        if (!free_slot) free_slot = PyObject_Free;
        free_slot(self);
        // Instances of heap types hold a reference to their class.
        Py_DECREF(reinterpret_cast<PyObject*>(type));
    });
}

}  // namespace vorel::bindings
