// The Other class (construction and properties still to come).
#include "bindings/class_common.hpp"
#include "bindings/classes.hpp"

namespace vorel::bindings {

namespace {

PyObject* other_new(PyTypeObject*, PyObject*, PyObject*) {
    PyErr_SetString(PyExc_NotImplementedError, "Other() is not available yet");
    return nullptr;
}

}  // namespace

PyResult<PyRef> build_other_type() {
    static const ClassSpec spec = {
        "builtins.Other",
        "Other(*args, **kwargs)\n--\n\nPython wrapper around the [`Other`] version type",
        static_cast<int>(sizeof(OtherObject)),
        richcompare<Other>,
        other_new,
        repr<Other>,
        str<Other>,
        nullptr,
        dealloc<Other>,
    };
    return create_class(spec);
}

}  // namespace vorel::bindings
