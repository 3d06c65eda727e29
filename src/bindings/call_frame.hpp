#pragma once
// Every entry from the interpreter runs its body inside a call frame: the
// frame keeps the per-thread entry count, applies deferred releases, raises a
// thrown PyErr, and turns an internal failure (panic) into the panic
// exception. Nothing thrown ever reaches the interpreter.
#include <atomic>
#include <exception>
#include <new>
#include <source_location>
#include <string>
#include <utility>

#include "bindings/py_err.hpp"
#include "failure/panic.hpp"

// Marks a lambda (an entry's body) to be inlined into its caller: a hot
// entry's body then runs without a call of its own.
#define VOREL_INLINE __attribute__((always_inline))

namespace vorel::bindings {

// The panic exception type (BaseException subclass), created once.
PyObject* panic_exception_type();
// Raises the panic exception with the failure message.
void raise_panic(const std::string& message) noexcept;

// Queues a release for when the interpreter lock is next held by an entry.
void release_later(PyObject* obj);

namespace detail {
// Entries active on this thread holding the interpreter lock; negative when
// an enclosing scope suspended the lock.
inline constinit thread_local long lock_count = 0;
// Set while releases are queued: a hint read without the queue's mutex.
extern std::atomic<bool> pending_nonempty;

[[noreturn, gnu::cold]] void lock_suspended();
[[gnu::cold]] void apply_pending_releases();
[[noreturn]] void out_of_memory() noexcept;
// Something thrown that is none of ours: report it, raise the panic exception.
[[gnu::cold]] void raise_foreign(const char* what, const std::source_location& where) noexcept;

// The entry count of this thread while an entry runs: raised on entry,
// lowered once the entry has raised its exception, if any.
class EntryCount {
public:
    EntryCount() noexcept : count_(&lock_count) {
        // The address is the thread's: keep it, rather than let the compiler
        // look it up again (a call in a shared object) on the way out.
        asm("" : "+r"(count_));
    }
    EntryCount(const EntryCount&) = delete;
    EntryCount& operator=(const EntryCount&) = delete;
    ~EntryCount() {
        if (entered_) --*count_;
    }
    // May panic.
    void enter() {
        // No scope of ours suspends the lock yet; the check is for the first that will.
        if (*count_ < 0) [[unlikely]]
            lock_suspended();
        ++*count_;
        entered_ = true;
        if (pending_nonempty.load()) [[unlikely]]
            apply_pending_releases();
    }

private:
    long* count_;  // the thread's lock_count
    bool entered_ = false;
};

// Runs step; a thrown PyErr becomes the interpreter's exception, anything
// else thrown the panic exception. Inlined into every entry, so the way in
// and out costs no call; the handlers stay off the path of a call that
// succeeds.
template <class F>
[[gnu::always_inline]] inline void run_body(F& step) noexcept {
    EntryCount count;
    try {
        count.enter();
        step();
    } catch (PyErr& e) {
        std::move(e).restore();
    } catch (const failure::Panic& p) {
        raise_panic(p.message);
    } catch (const std::bad_alloc&) {
        out_of_memory();
    } catch (const std::exception& e) {
        // Anything else thrown is a failure of our own making.
        raise_foreign(e.what(), std::source_location::current());
    } catch (...) {
        raise_panic("unknown failure");
    }
}
}  // namespace detail

// Entries returning a new reference or null: body returns PyRef. Bodies take
// the entry's arguments by value: read through a reference to the entry's
// frame, each use would cost a load.
template <class F>
[[gnu::always_inline]] inline PyObject* object_entry(F&& body) noexcept {
    PyObject* out = nullptr;
    auto step = [&]() VOREL_INLINE { out = body().release(); };
    detail::run_body(step);
    return out;
}

// Property setters: 0 when body returns, -1 when it throws.
template <class F>
[[gnu::always_inline]] inline int setter_entry(F&& body) noexcept {
    int rc = -1;
    auto step = [&]() VOREL_INLINE {
        body();
        rc = 0;
    };
    detail::run_body(step);
    return rc;
}

// Deallocation: body cannot fail with a Python exception.
template <class F>
[[gnu::always_inline]] inline void dealloc_entry(F&& body) noexcept {
    detail::run_body(body);
}

}  // namespace vorel::bindings
