// The Version class: construction from text or from any instance, comparison
// and the two text forms. Version values never change after construction.
#include "bindings/class_common.hpp"
#include "bindings/classes.hpp"

namespace vorel::bindings {

namespace {

Version version_from(PyObject* x) {
    if (PyUnicode_Check(x)) return parse_str<Version>(x);
    // A borrow that fails only means "not this class": try the next one.
    if (auto s = extract_ref<SemVer>(x)) return Version((**s).clone());
    if (auto d = extract_ref<DotSeparated>(x)) return Version((**d).clone());
    if (auto o = extract_ref<Other>(x)) return Version((**o).clone());
    if (auto v = extract_ref<Version>(x)) return (**v).clone();
    throw cannot_construct_error(ClassOf<Version>::NAME, x);
}

PyObject* version_new(PyTypeObject* cls, PyObject* args, PyObject* kwargs) {
    return object_entry([cls, args, kwargs] {
        check_new_packs(args, kwargs);
        if (keywords_present(kwargs) && PyDict_GET_SIZE(kwargs) > 0) {
            PyObject* key = nullptr;
            PyObject* value = nullptr;
            Py_ssize_t pos = 0;
            PyDict_Next(kwargs, &pos, &key, &value);
            throw unexpected_keyword_error("Version.__new__()", key);
        }
        if (PyTuple_GET_SIZE(args) != 1) {
            throw PyErr::deferred(PyExc_ValueError, "Version() requires arguments");
        }
        PyObject* x = PyTuple_GET_ITEM(args, 0);
        if (PyUnicode_Check(x)) return instance_from_str<Version>(cls, x);
        return new_instance<Version>(cls, version_from(x));
    });
}

}  // namespace

PyRef build_version_type() {
    return build_class<Version>("builtins.Version", "Version(*args)\n--\n\nPython wrapper around a [`Version`]",
                                version_new);
}

}  // namespace vorel::bindings
