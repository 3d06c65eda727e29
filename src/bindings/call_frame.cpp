/*
 * Holds the state behind call frames: the panic exception type, the queue of deferred reference
 * releases with its hint flag, and the cold paths run_body takes. release_later appends under the
 * mutex and sets pending_nonempty. EntryCount::enter sees the flag and calls
 * apply_pending_releases, which drains the queue.
 */
#include "bindings/call_frame.hpp"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "base/fd.hpp"

namespace vorel::bindings {

namespace {

// Nothing queues a release yet; kept for a caller that drops references
// without holding the interpreter lock.
std::mutex pending_mutex;
std::vector<PyObject*> pending_releases;

PyObject* panic_type = nullptr;

constexpr const char* PANIC_DOC =
    "Raised when native code called from Python hits an internal failure.\n\n"
    "It derives from BaseException, like SystemExit, so it normally propagates\n"
    "to the top and ends the interpreter.";

}  // namespace

PyObject* panic_exception_type() {
    // Created under the interpreter lock, which the creation never releases.
    if (!panic_type) {
        PyObject* t = PyErr_NewExceptionWithDoc("vorel.PanicException", PANIC_DOC, PyExc_BaseException, nullptr);
        if (!t) {
            PyErr_Print();
            return nullptr;
        }
        panic_type = t;
    }
    return panic_type;
}

void raise_panic(const std::string& message) noexcept {
    PyObject* type = panic_exception_type();
    // If the type cannot be created, SystemError is raised instead, so an exception is still set.
    if (!type) type = PyExc_SystemError;
    PyRef msg = PyRef::steal(PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size())));
    if (!msg) return;  // MemoryError stays set
    PyErr_SetObject(type, msg.get());
}

void release_later(PyObject* obj) {
    std::lock_guard<std::mutex> lock(pending_mutex);
    pending_releases.push_back(obj);
    detail::pending_nonempty = true;
}

namespace detail {

std::atomic<bool> pending_nonempty{false};

void lock_suspended() { failure::panic("the interpreter lock is suspended on this thread"); }

void apply_pending_releases() {
    std::vector<PyObject*> taken;
    {
        std::lock_guard<std::mutex> lock(pending_mutex);
        // Swapping empties the queue, so the decrefs run without the mutex held; a deallocation
        // that queues another release then cannot deadlock on it.
        taken.swap(pending_releases);
        pending_nonempty = false;
    }
    for (PyObject* obj : taken) Py_DECREF(obj);
}

void raise_foreign(const char* what, const std::source_location& where) noexcept {
    try {
        failure::write_failure_report(what, where);
    } catch (...) {
    }
    raise_panic(what);
}

void out_of_memory() noexcept {
    base::write_stderr("memory allocation failed\n");
    // write_stderr does not allocate, so the notice can still be written after memory has run out.
    std::abort();
}

}  // namespace detail

}  // namespace vorel::bindings
