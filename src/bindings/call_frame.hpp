#pragma once
// Every entry from the interpreter runs its body inside a call frame: the
// frame keeps the per-thread entry count, applies deferred releases, raises a
// thrown PyErr, and turns an internal failure (panic) into the panic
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

// Runs step; a thrown PyErr becomes the interpreter's exception, anything
// else thrown the panic exception.
template <class F>
void run_body(F& step) noexcept {
    FrameGuard guard;
    try {
        enter_frame();
        guard.entered = true;
        step();
    } catch (PyErr& e) {
        std::move(e).restore();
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
}
}  // namespace detail

// Entries returning a new reference or null: body returns PyRef. Bodies take
// the entry's arguments by value: read through a reference to the entry's
// frame, each use would cost a load.
template <class F>
PyObject* object_entry(F&& body) noexcept {
    PyObject* out = nullptr;
    auto step = [&] { out = body().release(); };
    detail::run_body(step);
    return out;
}

// Property setters: 0 when body returns, -1 when it throws.
template <class F>
int setter_entry(F&& body) noexcept {
    int rc = -1;
    auto step = [&] {
        body();
        rc = 0;
    };
    detail::run_body(step);
    return rc;
}

// Deallocation: body cannot fail with a Python exception.
template <class F>
void dealloc_entry(F&& body) noexcept {
    detail::run_body(body);
}

}  // namespace vorel::bindings
