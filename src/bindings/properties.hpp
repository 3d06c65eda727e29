#pragma once
// Property getters and setters of the classes with fields. A property is
// described by a traits type P:
//   using Value = <model type>;                      the instance's value
//   static constexpr const char* param;             the setter's parameter name
//   static PyRef get(const Value&);                 a fresh Python object
//   static PyResult<Field> convert(PyObject*);      the new value, converted
//   static void store(Value&, Field&&);             replaces the whole field
#include <cstdint>
#include <optional>
#include <utility>

#include "bindings/call_frame.hpp"
#include "bindings/conversion.hpp"
#include "bindings/instances.hpp"

namespace vorel::bindings {

template <class P>
PyObject* get_property(PyObject* self, void*) {
    return object_entry([&]() -> PyResult<PyRef> {
        auto v = borrow<typename P::Value>(self);
        if (!v) return std::move(v).error();
        return P::get(*v.value());
    });
}

// Converts before borrowing: the conversion may run Python code, and none
// may run while the instance is held exclusively.
template <class P>
int set_property(PyObject* self, PyObject* new_value, void*) {
    return setter_entry([&]() -> PyResult<Ok> {
        if (!new_value) return delete_attribute_error();
        auto converted = P::convert(new_value);
        if (!converted) return prefix_argument_error(P::param, std::move(converted).error());
        auto v = borrow_mut<typename P::Value>(self);
        if (!v) return std::move(v).error();
        P::store(*v.value(), std::move(converted).value());
        return Ok{};
    });
}

// The getset entry of P, with an empty docstring.
template <class P>
constexpr PyGetSetDef getset_entry(const char* name) {
    return PyGetSetDef{name, get_property<P>, set_property<P>, "", nullptr};
}

inline PyRef u32_to_py(std::uint32_t v) {
    return PyRef::steal(expect_api(PyLong_FromUnsignedLongLong(v)));
}

// An optional list: None when absent.
inline PyRef optional_list_to_py(const std::optional<StringList>& list) {
    if (!list) return PyRef::borrow(Py_None);
    return string_list_to_py(*list);
}

// None makes an optional list absent; anything else must be a list of str.
inline PyResult<std::optional<StringList>> extract_optional_string_list(PyObject* obj) {
    if (obj == Py_None) return std::optional<StringList>();
    auto list = extract_string_list(obj);
    if (!list) return std::move(list).error();
    return std::optional<StringList>(std::move(list).value());
}

}  // namespace vorel::bindings
