#pragma once
// A Python exception in flight: concrete (taken out of the interpreter) or
// deferred (a type and a message, made into an object only when raised).
// Inside the binding layer a failure throws it; the call frame of each entry
// catches it and makes it the interpreter's current exception, so it never
// crosses into the interpreter.
#include <string>
#include <utility>

#include "base/result.hpp"
#include "bindings/py_ref.hpp"

namespace vorel::bindings {

class PyErr {
public:
    // A deferred exception of a built-in exception type.
    static PyErr deferred(PyObject* type, std::string message) {
        PyErr e;
        e.lazy_type_ = type;
        e.lazy_message_ = std::move(message);
        return e;
    }
    // A concrete exception object (normalised).
    static PyErr from_value(PyRef value) {
        PyErr e;
        e.value_ = std::move(value);
        return e;
    }

    // A thrown object must be copyable; nothing copies one on purpose.
    PyErr(const PyErr& o)
        : value_(o.value_ ? PyRef::borrow(o.value_.get()) : PyRef()),
          lazy_type_(o.lazy_type_),
          lazy_message_(o.lazy_message_) {}
    PyErr(PyErr&&) noexcept = default;
    PyErr& operator=(const PyErr&) = delete;
    PyErr& operator=(PyErr&&) = delete;

    // The exception's type, borrowed.
    PyObject* type() const noexcept { return value_ ? reinterpret_cast<PyObject*>(Py_TYPE(value_.get())) : lazy_type_; }
    bool is_exactly(PyObject* type) const noexcept { return this->type() == type; }

    // str() of the exception; the message of a deferred one.
    std::string str() const;
    // __cause__ of a concrete exception; None for a deferred one.
    PyRef cause() const;

    // Makes this the interpreter's current exception.
    void restore() && noexcept;
    // The exception object, created now when deferred.
    PyRef into_value() &&;

private:
    PyErr() = default;
    PyRef value_;
    PyObject* lazy_type_ = nullptr;
    std::string lazy_message_;
};

// Takes the interpreter's pending exception. With none pending: SystemError
// "attempted to fetch exception but none was set". A panic exception taken
// back out resumes the internal failure (unwinds to the call frame).
PyErr fetch_error();

}  // namespace vorel::bindings
