// The Version class: construction from text or from any instance, comparison
// and the two text forms. Version values never change after construction.
#include "bindings/class_common.hpp"
#include "bindings/classes.hpp"

namespace vorel::bindings {

namespace {

// x is no str: construct_version parses a str itself.
Version version_from(PyObject* x) {
    // A Version's class is none of the other three nor a subtype of one, so
    // their cases would not match: go straight to its own.
    if (Py_TYPE(x) == type_object<Version>()) {
        if (auto v = extract_ref<Version>(x)) return (**v).clone();
        throw cannot_construct_error(ClassOf<Version>::NAME, x);
    }
    // A borrow that fails only means "not this class": try the next one.
    if (auto s = extract_ref<SemVer>(x)) return Version((**s).clone());
    if (auto d = extract_ref<DotSeparated>(x)) return Version((**d).clone());
    if (auto o = extract_ref<Other>(x)) return Version((**o).clone());
    if (auto v = extract_ref<Version>(x)) return (**v).clone();
    throw cannot_construct_error(ClassOf<Version>::NAME, x);
}

// The constructor after its packs: the positional arguments, and the first
// keyword's name (null when no keyword was given). Both ways in share it.
PyRef construct_version(PyTypeObject* cls, PyObject* const* args, Py_ssize_t nargs, PyObject* first_keyword) {
    if (first_keyword) throw unexpected_keyword_error("Version.__new__()", first_keyword);
    if (nargs != 1) throw PyErr::deferred(PyExc_ValueError, "Version() requires arguments");
    // A failed parse is raised here, without unwinding to the call frame.
    if (PyUnicode_Check(args[0])) return instance_from_str<Version>(cls, args[0]);
    return new_instance<Version>(cls, version_from(args[0]));
}

PyObject* version_new(PyTypeObject* cls, PyObject* args, PyObject* kwargs) {
    return object_entry([cls, args, kwargs] {
        check_new_packs(args, kwargs);
        PyObject* first_keyword = nullptr;
        if (keywords_present(kwargs) && PyDict_GET_SIZE(kwargs) > 0) {
            PyObject* value = nullptr;
            Py_ssize_t pos = 0;
            PyDict_Next(kwargs, &pos, &first_keyword, &value);
        }
        return construct_version(cls, reinterpret_cast<PyTupleObject*>(args)->ob_item, PyTuple_GET_SIZE(args),
                                 first_keyword);
    });
}

// The call through type(): its argument packs, then its Py_tp_new and
// Py_tp_init, as the interpreter's own path for a class without a vectorcall.
PyObject* call_through_type(PyObject* cls, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyRef tuple = PyRef::steal(PyTuple_New(nargs));
    if (!tuple) return nullptr;
    for (Py_ssize_t i = 0; i < nargs; ++i) {
        Py_INCREF(args[i]);
        PyTuple_SET_ITEM(tuple.get(), i, args[i]);
    }
    PyRef kwargs;
    if (kwnames && PyTuple_GET_SIZE(kwnames) > 0) {
        kwargs = PyRef::steal(PyDict_New());
        if (!kwargs) return nullptr;
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(kwnames); ++i) {
            if (PyDict_SetItem(kwargs.get(), PyTuple_GET_ITEM(kwnames, i), args[nargs + i]) < 0) return nullptr;
        }
    }
    return PyType_Type.tp_call(cls, tuple.get(), kwargs.get());
}

// Version(...) by vectorcall, without the packs a call through Py_tp_new
// needs. The interpreter's checks of such a call are kept: its recursion
// guard, and a Version.__new__ or __init__ set from Python, which the call
// through type() honours.
PyObject* version_vectorcall(PyObject* callable, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
    if (Py_EnterRecursiveCall(" while calling a Python object")) return nullptr;
    auto* cls = reinterpret_cast<PyTypeObject*>(callable);
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    PyObject* out = nullptr;
    if (cls->tp_new == version_new && cls->tp_init == PyBaseObject_Type.tp_init) [[likely]] {
        out = object_entry([cls, args, nargs, kwnames] {
            PyObject* first_keyword = kwnames && PyTuple_GET_SIZE(kwnames) > 0 ? PyTuple_GET_ITEM(kwnames, 0) : nullptr;
            return construct_version(cls, args, nargs, first_keyword);
        });
    } else {
        out = call_through_type(callable, args, nargs, kwnames);
    }
    Py_LeaveRecursiveCall();
    return out;
}

}  // namespace

PyRef build_version_type() {
    PyRef type = build_class<Version>("builtins.Version", "Version(*args)\n--\n\nPython wrapper around a [`Version`]",
                                      version_new);
    reinterpret_cast<PyTypeObject*>(type.get())->tp_vectorcall = version_vectorcall;
    return type;
}

}  // namespace vorel::bindings
