#pragma once
// Instance records, class objects and the borrows that guard each access.
#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

#include "bindings/call_frame.hpp"
#include "bindings/classes.hpp"
#include "bindings/py_err.hpp"
#include "package/version/mod.hpp"

namespace vorel::bindings {

using package::version::DotSeparated;
using package::version::Other;
using package::version::SemVer;
using package::version::Version;

// borrow_flag: 0 free, n > 0 shared borrows, -1 exclusive.
// The flag may sit in the tail padding of the value (a Version's after its
// kind index): the value is constructed before the flag and never assigned
// whole afterwards, only field by field.
// A record need not be constructed at all: a class's __new__ can be swapped
// from Python for object.__new__, whose allocation leaves it zeroed. Each
// value reads its zeroed bytes as its kind's empty value (a Version's as
// SemVer 0.0.0), and the flag as free.
template <class V>
struct Record {
    PyObject_HEAD
    [[no_unique_address]] V value;
    std::atomic<std::int32_t> borrow_flag;
};
using VersionObject = Record<Version>;
using SemVerObject = Record<SemVer>;
using DotSeparatedObject = Record<DotSeparated>;
using OtherObject = Record<Other>;

// Which class holds which value: its name and the builder of its class object.
template <class V>
struct ClassOf;
template <>
struct ClassOf<Version> {
    static constexpr const char* NAME = "Version";
    static constexpr ClassBuilder BUILD = build_version_type;
};
template <>
struct ClassOf<SemVer> {
    static constexpr const char* NAME = "SemVer";
    static constexpr ClassBuilder BUILD = build_semver_type;
};
template <>
struct ClassOf<DotSeparated> {
    static constexpr const char* NAME = "DotSeparated";
    static constexpr ClassBuilder BUILD = build_dot_separated_type;
};
template <>
struct ClassOf<Other> {
    static constexpr const char* NAME = "Other";
    static constexpr ClassBuilder BUILD = build_other_type;
};

namespace detail {
// A class object, made on first use and kept for the process.
struct LazyClass {
    const char* name;
    ClassBuilder build;
    std::atomic<PyTypeObject*> cell{nullptr};
};
template <class V>
inline LazyClass lazy_class{ClassOf<V>::NAME, ClassOf<V>::BUILD};

PyTypeObject* type_object_for_import(LazyClass& lc);
PyTypeObject* type_object_for_call(LazyClass& lc);
}  // namespace detail

// The class object of V. The import form throws a creation failure; the call
// form (every other use) treats it as an internal failure.
template <class V>
PyTypeObject* type_object_for_import() {
    return detail::type_object_for_import(detail::lazy_class<V>);
}
template <class V>
inline PyTypeObject* type_object() {
    // Acquire pairs with the store of a finished class object.
    if (PyTypeObject* t = detail::lazy_class<V>.cell.load(std::memory_order_acquire)) [[likely]]
        return t;
    return detail::type_object_for_call(detail::lazy_class<V>);
}

// obj's type is cls or a subtype of it.
inline bool is_instance(PyObject* obj, PyTypeObject* cls) {
    return Py_TYPE(obj) == cls || PyType_IsSubtype(Py_TYPE(obj), cls);
}
template <class V>
inline bool is_instance(PyObject* obj) {
    return is_instance(obj, type_object<V>());
}

// A shared borrow of an instance's value, released on destruction.
template <class V>
class Shared {
public:
    explicit Shared(Record<V>* rec) noexcept : rec_(rec) {}
    Shared(Shared&& o) noexcept : rec_(std::exchange(o.rec_, nullptr)) {}
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
    Shared& operator=(Shared&&) = delete;
    ~Shared() {
        if (!rec_) return;
#ifdef VOREL_MEASURE_BORROW_FLOOR
        rec_->borrow_flag.store(rec_->borrow_flag.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
#else
        rec_->borrow_flag.fetch_sub(1);  // release_shared
#endif
    }
    const V& operator*() const noexcept { return rec_->value; }
    const V* operator->() const noexcept { return &rec_->value; }

private:
    Record<V>* rec_;
};

// An argument borrow: a shared borrow together with a new reference to the
// instance, dropped after the release.
template <class V>
class SharedRef {
public:
    // rec is instance's record, whose shared borrow the caller took.
    SharedRef(Record<V>* rec, PyObject* instance) noexcept : owner_(PyRef::borrow(instance)), borrow_(rec) {}
    const V& operator*() const noexcept { return *borrow_; }
    const V* operator->() const noexcept { return &*borrow_; }

private:
    PyRef owner_;
    Shared<V> borrow_;  // released first: members go in reverse order
};

// The exclusive borrow of a setter.
template <class V>
class Exclusive {
public:
    explicit Exclusive(Record<V>* rec) noexcept : rec_(rec) {}
    Exclusive(Exclusive&& o) noexcept : rec_(std::exchange(o.rec_, nullptr)) {}
    Exclusive(const Exclusive&) = delete;
    Exclusive& operator=(const Exclusive&) = delete;
    Exclusive& operator=(Exclusive&&) = delete;
    ~Exclusive() {
        if (rec_) rec_->borrow_flag.store(0);  // release_exclusive
    }
    V& operator*() const noexcept { return rec_->value; }
    V* operator->() const noexcept { return &rec_->value; }

private:
    Record<V>* rec_;
};

// Takes a shared borrow: fails when the flag is -1.
template <class V>
bool try_share(Record<V>* rec) noexcept {
#ifdef VOREL_MEASURE_BORROW_FLOOR
    // The same answers without a locked instruction (see CMakeLists.txt).
    const std::int32_t flag = rec->borrow_flag.load(std::memory_order_relaxed);
    if (flag == -1) return false;
    rec->borrow_flag.store(flag + 1, std::memory_order_relaxed);
    return true;
#else
    std::int32_t cur = rec->borrow_flag.load();
    while (cur != -1) {
        if (rec->borrow_flag.compare_exchange_weak(cur, cur + 1)) return true;
    }
    return false;
#endif
}

// borrow_version, borrow_semver, ...: self must be an instance of the class.
template <class V>
inline Shared<V> borrow(PyObject* obj);
// borrow_semver_mut, ...
template <class V>
inline Exclusive<V> borrow_mut(PyObject* obj);
// extract_version_ref, extract_dot_separated_ref, ...: any object; holds a new
// reference together with the shared borrow. Empty when obj is no instance
// of the class or is held exclusively: to a constructor both mean "not this
// case", so no exception is made for them.
template <class V>
std::optional<SharedRef<V>> extract_ref(PyObject* obj);

// Allocates an instance of cls holding value, borrow_flag 0.
template <class V>
PyRef new_instance(PyTypeObject* cls, V&& value);

// The Py_tp_dealloc of every class.
template <class V>
void dealloc(PyObject* self);

}  // namespace vorel::bindings

#include "bindings/instances_impl.hpp"
