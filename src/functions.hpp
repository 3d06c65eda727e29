#pragma once
// The two module functions of the top module.
#include "bindings/python.hpp"

namespace vorel {

PyObject* test_function(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* init_tracing(PyObject* module, PyObject* unused);

}  // namespace vorel
