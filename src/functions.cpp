// test_function and init_tracing.
#include "functions.hpp"

#include "bindings/call_frame.hpp"

namespace vorel {

PyObject* test_function(PyObject*, PyObject* const*, Py_ssize_t, PyObject*) {
    return bindings::object_entry([]() -> bindings::PyResult<bindings::PyRef> {
        return bindings::PyErr::deferred(PyExc_NotImplementedError, "test_function is not available yet");
    });
}

PyObject* init_tracing(PyObject*, PyObject*) {
    return bindings::object_entry([]() -> bindings::PyResult<bindings::PyRef> {
        return bindings::PyErr::deferred(PyExc_NotImplementedError, "init_tracing is not available yet");
    });
}

}  // namespace vorel
