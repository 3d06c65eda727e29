// test_function and init_tracing.
#include "functions.hpp"

#include <string>

#include "base/number.hpp"
#include "bindings/call_frame.hpp"
#include "bindings/conversion.hpp"
#include "bindings/instances.hpp"
#include "logging/fmt.hpp"
#include "stdio/stdout.hpp"

namespace vorel {

using bindings::PyErr;
using bindings::PyRef;

namespace {

// Prefix of each argument error text below.
constexpr const char* TEST_FUNCTION = "test_function()";

PyErr type_error(std::string message) { return PyErr::deferred(PyExc_TypeError, std::move(message)); }

// Binds (version) from a vectorcall: positional count first, then each
// keyword in call order, then the missing argument.
PyObject* bind_version(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // The too-many-positionals check comes first, so test_function(1, 2, version=3) reports the
    // count, not the duplicate.
    PyObject* version = nargs >= 1 ? args[0] : nullptr;
    if (nargs > 1) {
        throw type_error(std::string(TEST_FUNCTION) + " takes 1 positional arguments but " +
                         std::string(base::decimal(nargs)) + " were given");
    }
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    // In a vectorcall the keyword values follow the positional ones in args, so the i-th name in
    // kwnames pairs with args[nargs + i].
    for (Py_ssize_t i = 0; i < nkw; ++i) {
        PyObject* name = PyTuple_GET_ITEM(kwnames, i);
        Py_ssize_t len = 0;
        const char* text = PyUnicode_AsUTF8AndSize(name, &len);
        if (!text) PyErr_Clear();  // a name without UTF-8 form is just unexpected
        if (text && std::string_view(text, static_cast<std::size_t>(len)) == "version") {
            // Either a positional version or an earlier version= makes this one a duplicate.
            if (version) {
                throw type_error(std::string(TEST_FUNCTION) + " got multiple values for argument 'version'");
            }
            version = args[nargs + i];
            continue;
        }
        // Any other keyword name is rejected at once, before the check for a missing argument.
        throw bindings::unexpected_keyword_error(TEST_FUNCTION, name);
    }
    if (!version) {
        throw type_error(std::string(TEST_FUNCTION) + " missing 1 required positional argument: 'version'");
    }
    return version;
}

}  // namespace

PyObject* test_function(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return bindings::object_entry([args, nargs, kwnames] {
        PyObject* arg = bind_version(args, nargs, kwnames);
        const bindings::Shared<bindings::Version> version =
            bindings::with_argument_name("version", [&] { return bindings::borrow<bindings::Version>(arg); });
        const auto& value = *version;
        const auto failed =
            stdio::write_version_line([&value](base::TextSink& sink) { return value.write_text(sink); });
        // A failed stdout write counts as an internal failure: it writes the failure report and
        // unwinds with Panic rather than raising a Python exception.
        if (failed) failure::panic("failed printing to stdout: " + failed->text());
        return PyRef::borrow(Py_None);
    });
}

PyObject* init_tracing(PyObject*, PyObject*) {
    return bindings::object_entry([] {
        // init_default_subscriber returns text only when a global default is already set, so every
        // call after the first raises RuntimeError with that text.
        if (auto already = logging::init_default_subscriber()) {
            throw PyErr::deferred(PyExc_RuntimeError, std::move(*already));
        }
        return PyRef::borrow(Py_None);
    });
}

}  // namespace vorel
