#pragma once
// The construction protocol SemVer, DotSeparated and Other share: either
// keywords (the class's own keyword form) or one positional argument (a str
// to parse, an instance to copy, or a Version of the same kind).
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "bindings/class_common.hpp"
#include "failure/panic.hpp"

namespace vorel::bindings {

// A keyword of a keyword form: its name, and the interned str of it, looked
// up once per process (keyword_name searches its table) and then kept here.
// Touched only with the interpreter lock held.
class Keyword {
public:
    constexpr explicit Keyword(std::string_view name) noexcept : name_(name) {}
    std::string_view name() const noexcept { return name_; }
    PyObject* str() {
        if (!str_) [[unlikely]]
            str_ = keyword_name(name_);
        return str_;
    }

private:
    std::string_view name_;
    PyObject* str_ = nullptr;
};

// The value under key in the keyword dict; null when absent. Held as a new
// reference, since converting it may run Python code.
inline PyRef lookup_keyword(PyObject* kwargs, Keyword& key) {
    PyObject* found = PyDict_GetItemWithError(kwargs, key.str());
    if (!found && PyErr_Occurred()) throw fetch_error();
    return found ? PyRef::borrow(found) : PyRef();
}

// Walks the keys in dict order; the first one outside `allowed` is a
// ValueError naming it. Runs after the values were converted, so a missing
// or unconvertible field is reported first.
inline void check_keyword_names(PyObject* kwargs, std::initializer_list<Keyword*> allowed,
                                std::string_view class_name) {
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
        // A caller's keyword is normally the very interned name: known at once.
        bool known = false;
        for (Keyword* name : allowed) known = known || name->str() == key;
        if (known) continue;
        const std::string_view text = extract_utf8(key);
        for (Keyword* name : allowed) known = known || name->name() == text;
        if (!known) {
            std::string msg = "'";
            msg += text;
            msg += "' is an invalid keyword argument for ";
            msg += class_name;
            msg += "()";
            throw PyErr::deferred(PyExc_ValueError, std::move(msg));
        }
    }
}

// The keyword form of a class with one field: the key must be present, its
// value converts (no argument prefix), then no other key may be given.
template <class V, class Convert>
V single_keyword_form(PyObject* kwargs, Keyword& key, Convert convert) {
    PyRef found = lookup_keyword(kwargs, key);
    if (!found) {
        throw PyErr::deferred(PyExc_ValueError, "invalid input to argument '" + std::string(key.name()) + "'");
    }
    auto field = convert(found.get());
    check_keyword_names(kwargs, {&key}, ClassOf<V>::NAME);
    return V{std::move(field)};
}

// The value made from the single positional argument x, which is no str
// (construct parses a str itself).
template <class V>
V value_from_argument(PyObject* x) {
    const std::string_view name = ClassOf<V>::NAME;
    // A borrow that is refused only means "not this case": go on.
    if (auto own = extract_ref<V>(x)) return (**own).clone();
    if (auto version = extract_ref<Version>(x)) {
        const Version& v = **version;
        if (const V* inner = std::get_if<V>(&v.kind())) return inner->clone();
        std::string msg = "Expected ";
        msg += name;
        msg += "; found ";
        msg += v.debug_string();
        throw PyErr::deferred(PyExc_TypeError, std::move(msg));
    }
    throw cannot_construct_error(name, x);
}

// The Py_tp_new body of the three classes. FROM_KEYWORDS builds the value
// from the keyword dict. Each class calls it from a Py_tp_new of its own
// name (semver_new, ...), by which profiles pick out one class.
template <class V, V (*FROM_KEYWORDS)(PyObject*)>
PyObject* construct(PyTypeObject* cls, PyObject* args, PyObject* kwargs) {
    return object_entry([cls, args, kwargs] {
        check_new_packs(args, kwargs);
        const Py_ssize_t count = PyTuple_GET_SIZE(args);
        if (keywords_present(kwargs)) {
            if (count > 0) {
                throw PyErr::deferred(PyExc_TypeError, "Constructor expects *args or **kwargs, but not both");
            }
            return new_instance<V>(cls, FROM_KEYWORDS(kwargs));
        }
        if (count == 0) {
            throw PyErr::deferred(PyExc_ValueError, std::string(ClassOf<V>::NAME) + "() requires arguments");
        }
        if (count > 1) failure::panic("not yet implemented");
        PyObject* x = PyTuple_GET_ITEM(args, 0);
        if (PyUnicode_Check(x)) return instance_from_str<V>(cls, x);
        return new_instance<V>(cls, value_from_argument<V>(x));
    });
}

}  // namespace vorel::bindings
