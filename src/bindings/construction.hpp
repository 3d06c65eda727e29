#pragma once
// The construction protocol SemVer, DotSeparated and Other share: either
// keywords (the class's own keyword form) or one positional argument (a str
// to parse, an instance to copy, or a Version of the same kind).
#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "bindings/class_common.hpp"
#include "failure/panic.hpp"

namespace vorel::bindings {

// A keyword mapping counts as handed over even when it is empty.
inline bool keywords_present(PyObject* kwargs) noexcept { return kwargs && kwargs != Py_None; }

// The value under key in the keyword dict; null when absent. Held as a new
// reference, since converting it may run Python code.
inline PyResult<PyRef> lookup_keyword(PyObject* kwargs, const char* key) {
    PyObject* found = PyDict_GetItemWithError(kwargs, keyword_name(key));
    if (!found && PyErr_Occurred()) return fetch_error();
    return PyRef::borrow(found);
}

// Walks the keys in dict order; the first one outside `allowed` is a
// ValueError naming it. Runs after the values were converted, so a missing
// or unconvertible field is reported first.
inline PyResult<Ok> check_keyword_names(PyObject* kwargs, std::initializer_list<std::string_view> allowed,
                                        std::string_view class_name) {
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t pos = 0;
    // A caller's keyword is normally the very interned name: known at once.
    PyObject* interned[8] = {};
    std::size_t n = 0;
    for (std::string_view name : allowed) {
        if (n < std::size(interned)) interned[n++] = keyword_name(name);
    }
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
        if (std::find(interned, interned + n, key) != interned + n) continue;
        auto text = extract_utf8(key);
        if (!text) return std::move(text).error();
        bool known = false;
        for (std::string_view name : allowed) known = known || name == text.value();
        if (!known) {
            std::string msg = "'";
            msg += text.value();
            msg += "' is an invalid keyword argument for ";
            msg += class_name;
            msg += "()";
            return PyErr::deferred(PyExc_ValueError, std::move(msg));
        }
    }
    return Ok{};
}

// The keyword form of a class with one field: the key must be present, its
// value converts (no argument prefix), then no other key may be given.
template <class V, class Convert>
PyResult<V> single_keyword_form(PyObject* kwargs, const char* key, Convert convert) {
    auto found = lookup_keyword(kwargs, key);
    if (!found) return std::move(found).error();
    if (!found.value().get()) {
        return PyErr::deferred(PyExc_ValueError, std::string("invalid input to argument '") + key + "'");
    }
    auto field = convert(found.value().get());
    if (!field) return std::move(field).error();
    auto names = check_keyword_names(kwargs, {key}, ClassOf<V>::name);
    if (!names) return std::move(names).error();
    return V{std::move(field).value()};
}

// The value made from the single positional argument x.
template <class V>
PyResult<V> value_from_argument(PyObject* x) {
    const std::string_view name = ClassOf<V>::name;
    if (PyUnicode_Check(x)) return parse_str<V>(x);
    // A borrow that is refused only means "not this case": go on.
    if (is_instance<V>(x)) {
        if (auto own = extract_ref<V>(x)) return (*own.value()).clone();
    }
    if (is_instance<Version>(x)) {
        if (auto version = extract_ref<Version>(x)) {
            const Version& v = *version.value();
            if (const V* inner = std::get_if<V>(&v.kind())) return inner->clone();
            std::string msg = "Expected ";
            msg += name;
            msg += "; found ";
            msg += v.debug_string();
            return PyErr::deferred(PyExc_TypeError, std::move(msg));
        }
    }
    auto type_name = type_name_of(x);
    if (!type_name) return std::move(type_name).error();
    std::string msg = "Cannot construct ";
    msg += name;
    msg += " from type '";
    msg += type_name.value();
    msg += "'";
    return PyErr::deferred(PyExc_TypeError, std::move(msg));
}

// The Py_tp_new body of the three classes. from_keywords(kwargs) builds the
// value from the keyword dict.
template <class V, class KeywordForm>
PyObject* construct(PyTypeObject* cls, PyObject* args, PyObject* kwargs, KeywordForm from_keywords) {
    return object_entry([&]() -> PyResult<PyRef> {
        if (auto packs = check_new_packs(args, kwargs); !packs) return std::move(packs).error();
        const Py_ssize_t count = PyTuple_GET_SIZE(args);
        if (keywords_present(kwargs)) {
            if (count > 0) {
                return PyErr::deferred(PyExc_TypeError, "Constructor expects *args or **kwargs, but not both");
            }
            PyResult<V> value = from_keywords(kwargs);
            if (!value) return std::move(value).error();
            return new_instance<V>(cls, std::move(value).value());
        }
        if (count == 0) {
            return PyErr::deferred(PyExc_ValueError, std::string(ClassOf<V>::name) + "() requires arguments");
        }
        if (count > 1) failure::panic("not yet implemented");
        PyResult<V> value = value_from_argument<V>(PyTuple_GET_ITEM(args, 0));
        if (!value) return std::move(value).error();
        return new_instance<V>(cls, std::move(value).value());
    });
}

}  // namespace vorel::bindings
