// The DotSeparated class (construction and properties still to come).
#include "bindings/class_common.hpp"
#include "bindings/classes.hpp"

namespace vorel::bindings {

namespace {

PyObject* dot_separated_new(PyTypeObject*, PyObject*, PyObject*) {
    PyErr_SetString(PyExc_NotImplementedError, "DotSeparated() is not available yet");
    return nullptr;
}

}  // namespace

PyResult<PyRef> build_dot_separated_type() {
    static const ClassSpec spec = {
        "builtins.DotSeparated",
        "DotSeparated(*args, **kwargs)\n--\n\nPython wrapper around [`DotSeparated`]",
        static_cast<int>(sizeof(DotSeparatedObject)),
        richcompare<DotSeparated>,
        dot_separated_new,
        repr<DotSeparated>,
        str<DotSeparated>,
        nullptr,
        dealloc<DotSeparated>,
    };
    return create_class(spec);
}

}  // namespace vorel::bindings
