#include "bindings/py_err.hpp"

#include "base/fd.hpp"
#include "bindings/call_frame.hpp"
#include "failure/panic.hpp"

namespace vorel::bindings {

namespace {

std::string str_of(PyObject* obj) {
    PyRef s = PyRef::steal(PyObject_Str(obj));
    if (!s) {
        PyErr_Clear();
        return {};
    }
    Py_ssize_t len = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(s.get(), &len);
    if (!utf8) {
        PyErr_Clear();
        return {};
    }
    return std::string(utf8, static_cast<std::size_t>(len));
}

// The pending exception, normalised, or null.
PyRef take_raised() {
#if PY_VERSION_HEX >= 0x030C0000
    return PyRef::steal(PyErr_GetRaisedException());
#else
    PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
    PyErr_Fetch(&type, &value, &tb);
    if (!type) return PyRef();
    PyErr_NormalizeException(&type, &value, &tb);
    if (tb && value) PyException_SetTraceback(value, tb);
    Py_XDECREF(type);
    Py_XDECREF(tb);
    return PyRef::steal(value);
#endif
}

}  // namespace

std::string PyErr::str() const {
    if (!value_) return lazy_message_;
    return str_of(value_.get());
}

PyRef PyErr::cause() const {
    if (!value_) return PyRef::borrow(Py_None);
    PyObject* c = PyException_GetCause(value_.get());
    return c ? PyRef::steal(c) : PyRef::borrow(Py_None);
}

void PyErr::restore() && noexcept {
    if (!value_) {
        PyObject* type = lazy_type_;
        if (!type || !PyExceptionClass_Check(type)) {
            PyErr_SetString(PyExc_TypeError, "exceptions must derive from BaseException");
            return;
        }
        // The message may hold NULs (a report quotes its input): keep its length.
        PyRef text = PyRef::steal(PyUnicode_DecodeUTF8(lazy_message_.data(),
                                                       static_cast<Py_ssize_t>(lazy_message_.size()),
                                                       "replace"));
        if (!text) return;  // the decoding error stays set
        PyErr_SetObject(type, text.get());
        return;
    }
#if PY_VERSION_HEX >= 0x030C0000
    PyErr_SetRaisedException(value_.release());
#else
    PyObject* value = value_.release();
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(value));
    Py_INCREF(type);
    PyErr_Restore(type, value, PyException_GetTraceback(value));
#endif
}

PyRef PyErr::into_value() && {
    if (value_) return std::move(value_);
    std::move(*this).restore();
    return take_raised();
}

PyErr fetch_error() {
    PyRef value = take_raised();
    if (!value) {
        return PyErr::deferred(PyExc_SystemError, "attempted to fetch exception but none was set");
    }
    PyObject* panic_type = panic_exception_type();
    if (panic_type && PyObject_TypeCheck(value.get(), reinterpret_cast<PyTypeObject*>(panic_type))) {
        // A panic that went through Python code: show where, then carry on
        // unwinding without a second failure report.
        base::write_stderr("--- a panic exception came back from Python code; resuming the internal failure\n");
#if PY_VERSION_HEX >= 0x030C0000
        PyErr_DisplayException(value.get());
#else
        PyRef tb = PyRef::steal(PyException_GetTraceback(value.get()));
        PyErr_Display(reinterpret_cast<PyObject*>(Py_TYPE(value.get())), value.get(), tb.get());
#endif
        PyRef s = PyRef::steal(PyObject_Str(value.get()));
        std::string message;
        Py_ssize_t len = 0;
        const char* utf8 = s ? PyUnicode_AsUTF8AndSize(s.get(), &len) : nullptr;
        if (utf8) {
            message.assign(utf8, static_cast<std::size_t>(len));
        } else {
            PyErr_Clear();
            message = "Unwrapped panic from Python code";
        }
        failure::resume_panic(std::move(message));
    }
    return PyErr::from_value(std::move(value));
}

}  // namespace vorel::bindings
