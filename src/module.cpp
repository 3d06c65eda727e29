// The module entry: builds the tree vorel -> package -> version once per
// process and hands the same top module to every later import.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "bindings/call_frame.hpp"
#include "bindings/conversion.hpp"
#include "bindings/instances.hpp"
#include "functions.hpp"

namespace vorel {

using bindings::PyErr;
using bindings::PyRef;

namespace {

struct ModuleRecord {
    PyModuleDef def;
    std::atomic<std::int64_t> interpreter_id{-1};
    PyObject* cached_module = nullptr;  // written once, under build_mutex
    std::mutex build_mutex{};
};

ModuleRecord vorel_module_def = {
    PyModuleDef{
        PyModuleDef_HEAD_INIT,
        "vorel",
        "Package version numbers (parse, compare, order, print), as a Python module implemented natively.",
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    },
    {-1},
    nullptr,
    {},
};

PyMethodDef test_function_def = {"test_function",
                                 reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(test_function)),
                                 METH_FASTCALL | METH_KEYWORDS, "test_function(version)\n--\n\n"};
PyMethodDef init_tracing_def = {"init_tracing", init_tracing, METH_NOARGS, "init_tracing()\n--\n\n"};

// Adds value under name and records the name in the module's __all__.
void add_to_module(PyObject* module, PyObject* name, PyObject* value) {
    PyRef all = PyRef::steal(PyObject_GetAttrString(module, "__all__"));
    if (!all) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw bindings::fetch_error();
        PyErr_Clear();
        all = PyRef::steal(bindings::expect_api(PyList_New(0)));
        if (PyObject_SetAttrString(module, "__all__", all.get()) < 0) throw bindings::fetch_error();
    } else if (!PyList_Check(all.get())) {
        throw bindings::conversion_error(all.get(), "PyList");
    }
    if (PyList_Append(all.get(), name) < 0) {
        PyErr_Clear();
        failure::panic("could not append __name__ to __all__");
    }
    if (PyObject_SetAttr(module, name, value) < 0) throw bindings::fetch_error();
}

void add_function(PyObject* top, PyMethodDef* def) {
    PyRef modname = PyRef::steal(PyModule_GetNameObject(top));
    if (!modname) throw bindings::fetch_error();
    PyRef fn = PyRef::steal(PyCMethod_New(def, top, modname.get(), nullptr));
    if (!fn) throw bindings::fetch_error();
    PyRef name = PyRef::steal(PyObject_GetAttrString(fn.get(), "__name__"));
    if (!name) throw bindings::fetch_error();
    if (!PyUnicode_Check(name.get())) throw bindings::conversion_error(name.get(), "PyString");
    add_to_module(top, name.get(), fn.get());
}

void add_submodule(PyObject* parent, PyObject* child) {
    PyRef name = PyRef::steal(PyModule_GetNameObject(child));
    if (!name) throw bindings::fetch_error();
    add_to_module(parent, name.get(), child);
}

template <class V>
void add_class(PyObject* module) {
    PyTypeObject* type = bindings::type_object_for_import<V>();
    PyRef name = bindings::str_to_py(bindings::ClassOf<V>::NAME);
    add_to_module(module, name.get(), reinterpret_cast<PyObject*>(type));
}

void init_module(PyObject* top) {
    PyRef package = PyRef::steal(PyModule_NewObject(bindings::str_to_py("package").get()));
    if (!package) throw bindings::fetch_error();
    PyRef version = PyRef::steal(PyModule_NewObject(bindings::str_to_py("version").get()));
    if (!version) throw bindings::fetch_error();

    add_class<bindings::Version>(version.get());
    add_class<bindings::SemVer>(version.get());
    add_class<bindings::DotSeparated>(version.get());
    add_class<bindings::Other>(version.get());
    add_submodule(package.get(), version.get());
    add_submodule(top, package.get());
    add_function(top, &test_function_def);
    add_function(top, &init_tracing_def);
}

PyRef module_entry() {
    PyInterpreterState* interp = PyInterpreterState_Get();
    const std::int64_t id = PyInterpreterState_GetID(interp);
    if (id == -1) throw bindings::fetch_error();
    std::int64_t expected = -1;
    if (!vorel_module_def.interpreter_id.compare_exchange_strong(expected, id) && expected != id) {
        throw PyErr::deferred(PyExc_ImportError,
                              "vorel does not support sub-interpreters: it can be imported by one "
                              "interpreter per process only");
    }
    if (vorel_module_def.cached_module) return PyRef::borrow(vorel_module_def.cached_module);

    // Wait for a build on another thread without holding the interpreter lock.
    std::unique_lock<std::mutex> lock(vorel_module_def.build_mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        Py_BEGIN_ALLOW_THREADS
        lock.lock();
        Py_END_ALLOW_THREADS
    }
    if (vorel_module_def.cached_module) return PyRef::borrow(vorel_module_def.cached_module);

    PyRef top = PyRef::steal(PyModule_Create2(&vorel_module_def.def, 1013));
    if (!top) throw bindings::fetch_error();
    init_module(top.get());
    vorel_module_def.cached_module = top.release();
    return PyRef::borrow(vorel_module_def.cached_module);
}

}  // namespace

}  // namespace vorel

PyMODINIT_FUNC PyInit_vorel() { return vorel::bindings::object_entry(vorel::module_entry); }
