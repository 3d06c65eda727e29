#pragma once
// Every entry from the interpreter runs its body inside a call frame: the
// frame keeps the per-thread entry count, applies deferred releases, raises a
// returned PyErr, and turns an internal failure (panic) into the panic
// exception. Nothing thrown ever reaches the interpreter.
#include <exception>
#include <optional>
#include <string>
#include <new>
#include <type_traits>
#include <utility>

#include "bindings/py_err.hpp"
#include "failure/panic.hpp"

namespace vorel::bindings {

// The panic exception type (BaseException subclass), created once.
PyObject* panic_exception_type();
// Raises the panic exception with the failure message.
void raise_panic(const std::string& message) noexcept;

// Queues a release for when the interpreter lock is next held by an entry.
void release_later(PyObject* obj);

namespace detail {
void enter_frame();  // may panic
void leave_frame() noexcept;
[[noreturn]] void out_of_memory() noexcept;

struct FrameGuard {
    bool entered = false;
    ~FrameGuard() {
        if (entered) leave_frame();
    }
};

template <class F>
bool run_body(F& f, decltype(f())* out) noexcept {
    FrameGuard guard;
    try {
        enter_frame();
        guard.entered = true;
        auto r = f();
        if (!r.ok()) {
            std::move(r).error().restore();
            return false;
        }
        *out = std::move(r);
        return true;
    } catch (const failure::Panic& p) {
        raise_panic(p.message);
    } catch (const std::bad_alloc&) {
        out_of_memory();
    } catch (const std::exception& e) {
        // Anything else thrown is a failure of our own making.
        try {
            failure::write_failure_report(e.what(), std::source_location::current());
        } catch (...) {
        }
        raise_panic(e.what());
    } catch (...) {
        raise_panic("unknown failure");
    }
    return false;
}
}  // namespace detail

// Entries returning a new reference or null: body returns PyResult<PyRef>.
template <class F>
PyObject* object_entry(F&& body) noexcept {
    auto wrapped = [&]() -> PyResult<PyRef> { return body(); };
    PyResult<PyRef> r = PyResult<PyRef>(PyRef());
    if (!detail::run_body(wrapped, &r)) return nullptr;
    return std::move(r).value().release();
}

// Property setters: body returns PyResult<Ok>; 0 on success, -1 on failure.
template <class F>
int setter_entry(F&& body) noexcept {
    auto wrapped = [&]() -> PyResult<Ok> { return body(); };
    PyResult<Ok> r = PyResult<Ok>(Ok{});
    return detail::run_body(wrapped, &r) ? 0 : -1;
}

// Deallocation: body returns nothing and cannot fail with a Python exception.
template <class F>
void dealloc_entry(F&& body) noexcept {
    auto wrapped = [&]() -> PyResult<Ok> {
        body();
        return Ok{};
    };
    PyResult<Ok> r = PyResult<Ok>(Ok{});
    (void)detail::run_body(wrapped, &r);
}

}  // namespace vorel::bindings
