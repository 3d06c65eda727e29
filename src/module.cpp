// Placeholder entry until the module tree lands.
#include <Python.h>

static PyModuleDef vorel_module_def_placeholder = {
    PyModuleDef_HEAD_INIT, "vorel", "Package version numbers, implemented natively.", 0,
    nullptr, nullptr, nullptr, nullptr, nullptr};

PyMODINIT_FUNC PyInit_vorel() { return PyModule_Create2(&vorel_module_def_placeholder, 1013); }
