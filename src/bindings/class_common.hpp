#pragma once
// What all four classes share: the comparison and text-form slots, the
// class object built with them, and the first steps of every constructor.
#include <cstdint>
#include <string>

#include "base/text_sink.hpp"
#include "bindings/call_frame.hpp"
#include "bindings/classes.hpp"
#include "bindings/conversion.hpp"
#include "bindings/instances.hpp"
#include "bindings/text_buffer.hpp"

namespace vorel::bindings {

inline PyRef not_implemented() { return PyRef::borrow(Py_NotImplemented); }

// The answer of one of the six comparisons; each order and equality is
// called from one place, so the compiler inlines it.
template <class V>
[[gnu::always_inline]] inline bool answer_of(const V& a, const V& b, int op) noexcept {
    if (op == Py_EQ || op == Py_NE) return V::equals(a, b) == (op == Py_EQ);
    const int c = V::compare(a, b);
    switch (op) {
        case Py_LT: return c < 0;
        case Py_LE: return c <= 0;
        case Py_GT: return c > 0;
        default: return c >= 0;
    }
}

// Py_True or Py_False, picked without a branch: in a sort the answer is a
// coin toss for the predictor.
inline PyObject* bool_object(bool answer) noexcept {
    const auto t = reinterpret_cast<std::uintptr_t>(Py_True);
    const auto f = reinterpret_cast<std::uintptr_t>(Py_False);
    return reinterpret_cast<PyObject*>(f ^ ((t ^ f) & (std::uintptr_t{0} - answer)));
}

// Py_tp_richcompare: NotImplemented for anything but two instances of the
// class; otherwise the class's own order and equality.
template <class V>
PyObject* richcompare(PyObject* self, PyObject* other, int op) {
    return object_entry([self, other, op]() VOREL_INLINE {
        PyTypeObject* const cls = type_object<V>();
        if (!is_instance(self, cls)) return not_implemented();
        auto* self_rec = reinterpret_cast<Record<V>*>(self);
        if (!try_share(self_rec)) return not_implemented();
        Shared<V> a(self_rec);
        if (op < Py_LT || op > Py_GE) return not_implemented();
        if (!is_instance(other, cls)) return not_implemented();
        auto* other_rec = reinterpret_cast<Record<V>*>(other);
        if (!try_share(other_rec)) failure::panic("Already mutably borrowed");
        SharedRef<V> b(other_rec, other);
        return PyRef::borrow(bool_object(answer_of<V>(*a, *b, op)));
    });
}

// Py_tp_str: the text form. It is short, and a std::string holds up to 15
// bytes in place; the writers' appends to a StringSink, the one sink they
// see, are also made direct calls by the compiler.
template <class V>
PyObject* str_form(PyObject* self) {
    return object_entry([self]() VOREL_INLINE {
        Shared<V> v = borrow<V>(self);
        std::string out;
        base::StringSink sink(out);
        (void)(*v).write_text(sink);  // a string sink never refuses
        return str_to_py(out);
    });
}

// Py_tp_repr: the debug form, which is longer: written on the stack rather
// than into a string that grows on the heap.
template <class V>
PyObject* repr_form(PyObject* self) {
    return object_entry([self]() VOREL_INLINE {
        Shared<V> v = borrow<V>(self);
        TextBuffer out;
        (void)(*v).write_debug(out);  // a buffer never refuses
        return str_to_py(out.text());
    });
}

// The class object of V from what its class file gives: the qualified name
// ("builtins.<Name>"), the docstring, Py_tp_new and the properties, if any.
template <class V>
PyRef build_class(const char* qualified_name, const char* doc, newfunc tp_new, PyGetSetDef* getset = nullptr) {
    return create_class(ClassSpec{
        qualified_name,
        doc,
        static_cast<int>(sizeof(Record<V>)),
        richcompare<V>,
        tp_new,
        repr_form<V>,
        str_form<V>,
        getset,
        dealloc<V>,
    });
}

// Parses the UTF-8 of a str whole with V's parser into a new instance of
// cls; a failed parse raises the report as RuntimeError here and gives
// null. Text that does not parse is ordinary input, and unwinding to the
// call frame would cost more than the whole report. The report comes as the
// str's own two-byte units where it can, not as UTF-8 to decode again.
template <class V>
PyRef instance_from_str(PyTypeObject* cls, PyObject* str) {
    std::string_view text = extract_utf8(str);
    StrReport report;
    auto parsed = V::parse_utf16(text.data(), text.size(), report.report());
    if (!parsed) {
        auto& error = parsed.error();
        if (error) {
            raise_parse_error(std::move(*error));
        } else {
            report.raise();
        }
        return PyRef();
    }
    return new_instance<V>(cls, std::move(parsed).value());
}

// A keyword mapping counts as handed over even when it is empty.
inline bool keywords_present(PyObject* kwargs) noexcept { return kwargs && kwargs != Py_None; }

// Checks the packs handed to a Py_tp_new slot.
inline void check_new_packs(PyObject* args, PyObject* kwargs) {
    if (!PyTuple_Check(args)) throw prefix_argument_error("args", conversion_error(args, "PyTuple"));
    if (keywords_present(kwargs) && !PyDict_Check(kwargs)) {
        throw prefix_argument_error("kwargs", conversion_error(kwargs, "PyDict"));
    }
}

}  // namespace vorel::bindings
