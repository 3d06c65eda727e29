#pragma once
// The slots all four classes share: comparison and the two text forms.
#include <string>

#include "base/text_sink.hpp"
#include "bindings/call_frame.hpp"
#include "bindings/conversion.hpp"
#include "bindings/instances.hpp"

namespace vorel::bindings {

inline PyRef not_implemented() { return PyRef::borrow(Py_NotImplemented); }

// Py_tp_richcompare: NotImplemented for anything but two instances of the
// class; otherwise the class's own order and equality.
template <class V>
PyObject* richcompare(PyObject* self, PyObject* other, int op) {
    return object_entry([&]() -> PyResult<PyRef> {
        if (!is_instance<V>(self)) return not_implemented();
        auto* self_rec = reinterpret_cast<Record<V>*>(self);
        if (!try_share(self_rec)) return not_implemented();
        Shared<V> a(self_rec, false);
        if (op < Py_LT || op > Py_GE) return not_implemented();
        if (!is_instance<V>(other)) return not_implemented();
        auto* other_rec = reinterpret_cast<Record<V>*>(other);
        if (!try_share(other_rec)) failure::panic("Already mutably borrowed");
        Py_INCREF(other);
        Shared<V> b(other_rec, true);
        bool answer = false;
        switch (op) {
            case Py_EQ: answer = V::equals(*a, *b); break;
            case Py_NE: answer = !V::equals(*a, *b); break;
            case Py_LT: answer = V::compare(*a, *b) < 0; break;
            case Py_LE: answer = V::compare(*a, *b) <= 0; break;
            case Py_GT: answer = V::compare(*a, *b) > 0; break;
            default: answer = V::compare(*a, *b) >= 0; break;
        }
        return PyRef::borrow(answer ? Py_True : Py_False);
    });
}

template <class V>
PyObject* repr(PyObject* self) {
    return object_entry([&]() -> PyResult<PyRef> {
        auto v = borrow<V>(self);
        if (!v) return std::move(v).error();
        std::string out;
        base::StringSink sink(out);
        (void)(*v.value()).write_debug(sink);
        return str_to_py(out);
    });
}

template <class V>
PyObject* str(PyObject* self) {
    return object_entry([&]() -> PyResult<PyRef> {
        auto v = borrow<V>(self);
        if (!v) return std::move(v).error();
        std::string out;
        base::StringSink sink(out);
        (void)(*v.value()).write_text(sink);
        return str_to_py(out);
    });
}

// Parses the UTF-8 of a str whole with V's parser; a failed parse raises the
// report as RuntimeError.
template <class V>
PyResult<V> parse_str(PyObject* str) {
    auto text = extract_utf8(str);
    if (!text) return std::move(text).error();
    auto parsed = V::parse(text.value().data(), text.value().size());
    if (!parsed) return parse_error_to_exception(std::move(parsed).error());
    return std::move(parsed).value();
}

// Checks the packs handed to a Py_tp_new slot.
inline PyResult<Ok> check_new_packs(PyObject* args, PyObject* kwargs) {
    if (!PyTuple_Check(args)) return prefix_argument_error("args", conversion_error(args, "PyTuple"));
    if (kwargs && kwargs != Py_None && !PyDict_Check(kwargs)) {
        return prefix_argument_error("kwargs", conversion_error(kwargs, "PyDict"));
    }
    return Ok{};
}

}  // namespace vorel::bindings
