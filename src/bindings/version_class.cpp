// The Version class: construction from text or from any instance, comparison
// and the two text forms. Version values never change after construction.
#include "bindings/class_common.hpp"
#include "bindings/classes.hpp"

namespace vorel::bindings {

namespace {

PyResult<Version> version_from(PyObject* x) {
    if (PyUnicode_Check(x)) return parse_str<Version>(x);
    // A borrow that fails only means "not this class": try the next one.
    if (is_instance<SemVer>(x)) {
        if (auto s = extract_ref<SemVer>(x)) return Version((*s.value()).clone());
    }
    if (is_instance<DotSeparated>(x)) {
        if (auto d = extract_ref<DotSeparated>(x)) return Version((*d.value()).clone());
    }
    if (is_instance<Other>(x)) {
        if (auto o = extract_ref<Other>(x)) return Version((*o.value()).clone());
    }
    if (is_instance<Version>(x)) {
        if (auto v = extract_ref<Version>(x)) return (*v.value()).clone();
    }
    auto name = type_name_of(x);
    if (!name) return std::move(name).error();
    return PyErr::deferred(PyExc_TypeError,
                           "Cannot construct Version from type '" + name.value() + "'");
}

PyObject* version_new(PyTypeObject* cls, PyObject* args, PyObject* kwargs) {
    return object_entry([&]() -> PyResult<PyRef> {
        if (auto packs = check_new_packs(args, kwargs); !packs) return std::move(packs).error();
        if (kwargs && kwargs != Py_None && PyDict_GET_SIZE(kwargs) > 0) {
            PyObject* key = nullptr;
            PyObject* value = nullptr;
            Py_ssize_t pos = 0;
            PyDict_Next(kwargs, &pos, &key, &value);
            return unexpected_keyword_error("Version.__new__()", key);
        }
        if (PyTuple_GET_SIZE(args) != 1) {
            return PyErr::deferred(PyExc_ValueError, "Version() requires arguments");
        }
        auto value = version_from(PyTuple_GET_ITEM(args, 0));
        if (!value) return std::move(value).error();
        return new_instance<Version>(cls, std::move(value).value());
    });
}

}  // namespace

PyResult<PyRef> build_version_type() {
    static const ClassSpec spec = {
        "builtins.Version",
        "Version(*args)\n--\n\nPython wrapper around a [`Version`]",
        static_cast<int>(sizeof(VersionObject)),
        richcompare<Version>,
        version_new,
        repr<Version>,
        str<Version>,
        nullptr,
        dealloc<Version>,
    };
    return create_class(spec);
}

}  // namespace vorel::bindings
