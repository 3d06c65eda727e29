// The SemVer class (construction and properties still to come).
#include "bindings/class_common.hpp"
#include "bindings/classes.hpp"

namespace vorel::bindings {

namespace {

PyObject* semver_new(PyTypeObject*, PyObject*, PyObject*) {
    PyErr_SetString(PyExc_NotImplementedError, "SemVer() is not available yet");
    return nullptr;
}

}  // namespace

PyResult<PyRef> build_semver_type() {
    static const ClassSpec spec = {
        "builtins.SemVer",
        "SemVer(*args, **kwargs)\n--\n\nPython wrapper type for [`SemVer`]",
        static_cast<int>(sizeof(SemVerObject)),
        richcompare<SemVer>,
        semver_new,
        repr<SemVer>,
        str<SemVer>,
        nullptr,
        dealloc<SemVer>,
    };
    return create_class(spec);
}

}  // namespace vorel::bindings
