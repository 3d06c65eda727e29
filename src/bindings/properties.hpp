#pragma once
// Property getters and setters. Each property reads and replaces one whole
// field of the instance's value; its getset entry carries the setter's
// parameter name (for argument errors) as the closure.
#include <cstdint>
#include <optional>
#include <utility>

#include "bindings/call_frame.hpp"
#include "bindings/conversion.hpp"
#include "bindings/instances.hpp"

namespace vorel::bindings {

namespace detail {
template <class M>
struct FieldOf;
template <class V, class T>
struct FieldOf<T V::*> {
    using Value = V;
};
}  // namespace detail

// FIELD points to the member; TO_PY makes a fresh Python object of it.
template <auto FIELD, auto TO_PY>
PyObject* get_field(PyObject* self, void*) {
    using V = typename detail::FieldOf<decltype(FIELD)>::Value;
    return object_entry([self]() VOREL_INLINE { return TO_PY((*borrow<V>(self)).*FIELD); });
}

// CONVERT makes the new field. It runs before the borrow: the conversion may
// run Python code, and none may run while the instance is held exclusively.
template <auto FIELD, auto CONVERT>
int set_field(PyObject* self, PyObject* new_value, void* param) {
    using V = typename detail::FieldOf<decltype(FIELD)>::Value;
    return setter_entry([self, new_value, param]() VOREL_INLINE {
        if (!new_value) throw delete_attribute_error();
        auto converted = with_argument_name(static_cast<const char*>(param), [&] { return CONVERT(new_value); });
        Exclusive<V> v = borrow_mut<V>(self);
        (*v).*FIELD = std::move(converted);
    });
}

// The getset entry of a field property, with an empty docstring.
template <auto FIELD, auto TO_PY, auto CONVERT>
constexpr PyGetSetDef field_property(const char* name, const char* setter_param) {
    return PyGetSetDef{name, get_field<FIELD, TO_PY>, set_field<FIELD, CONVERT>, "", const_cast<char*>(setter_param)};
}

inline constexpr PyGetSetDef GETSET_END = {nullptr, nullptr, nullptr, nullptr, nullptr};

inline PyRef u32_to_py(std::uint32_t v) { return PyRef::steal(expect_api(PyLong_FromUnsignedLongLong(v))); }

// An optional list: None when absent.
inline PyRef optional_list_to_py(const OptionalStringList& list) {
    if (!list) return PyRef::borrow(Py_None);
    return string_list_to_py(*list);
}

// None makes an optional list absent; anything else must be a list of str.
inline OptionalStringList extract_optional_string_list(PyObject* obj) {
    if (obj == Py_None) return std::nullopt;
    return extract_string_list(obj);
}

}  // namespace vorel::bindings
