/*
 * Gives typed access to the value inside an instance of a bound class and creates and destroys
 * such instances. borrow and borrow_mut check the object's class, then take a shared or an
 * exclusive borrow through the record's borrow_flag, and throw on failure. extract_ref does the
 * same checks but reports failure as an empty optional. new_instance constructs the value and a
 * flag of 0 in freshly allocated memory. dealloc destroys both before the memory is freed.
 */
#pragma once
// Template bodies for instances.hpp.
#include <new>
#include <utility>

#include "bindings/conversion.hpp"

namespace vorel::bindings {

namespace detail {
// The failures of the borrows, out of the way of the entries they are inlined into.
[[noreturn, gnu::cold]] void throw_not_instance(PyObject* obj, const char* class_name);
[[noreturn, gnu::cold]] void throw_borrow_refused(const char* message);
}  // namespace detail

template <class V>
[[gnu::always_inline]] inline Shared<V> borrow(PyObject* obj) {
    if (!is_instance<V>(obj)) [[unlikely]]
        detail::throw_not_instance(obj, ClassOf<V>::NAME);
    // The cast is reached only after is_instance<V> has accepted the object.
    auto* rec = reinterpret_cast<Record<V>*>(obj);
    if (!try_share(rec)) [[unlikely]]
        detail::throw_borrow_refused("Already mutably borrowed");
    return Shared<V>(rec);
}

template <class V>
[[gnu::always_inline]] inline Exclusive<V> borrow_mut(PyObject* obj) {
    if (!is_instance<V>(obj)) [[unlikely]]
        detail::throw_not_instance(obj, ClassOf<V>::NAME);
    auto* rec = reinterpret_cast<Record<V>*>(obj);
    std::int32_t expected = 0;
    // Succeeds only while the flag is 0, meaning no borrow of either kind is held; it then stores
    // -1 to mark the instance as held exclusively.
    if (!rec->borrow_flag.compare_exchange_strong(expected, -1)) [[unlikely]] {
        detail::throw_borrow_refused("Already borrowed");
    }
    return Exclusive<V>(rec);
}

template <class V>
std::optional<SharedRef<V>> extract_ref(PyObject* obj) {
    // Both failures give an empty optional rather than an exception, so a caller such as
    // version_from can go on to try another class.
    if (!is_instance<V>(obj)) return std::nullopt;
    auto* rec = reinterpret_cast<Record<V>*>(obj);
    if (!try_share(rec)) return std::nullopt;
    return SharedRef<V>(rec, obj);
}

template <class V>
PyRef new_instance(PyTypeObject* cls, V&& value) {
    allocfunc alloc = cls->tp_alloc;
    if (!alloc) alloc = PyType_GenericAlloc;
    PyObject* obj = alloc(cls, 0);
    // Nothing has been moved out of value yet, so it stays with the caller.
    if (!obj) throw fetch_error();  // the value is dropped by its owner
    auto* rec = reinterpret_cast<Record<V>*>(obj);
    new (&rec->value) V(std::move(value));
    // A flag of 0 leaves the new instance free for either kind of borrow.
    new (&rec->borrow_flag) std::atomic<std::int32_t>(0);
    return PyRef::steal(obj);
}

template <class V>
void dealloc(PyObject* self) {
    dealloc_entry([self] {
        auto* rec = reinterpret_cast<Record<V>*>(self);
        // The type is read here because self's memory must not be read once free_slot has run.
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
