#pragma once
// Property getters and setters of the classes with fields. A property is
// described by a traits type P:
//   using Value = <model type>;                      the instance's value
//   static constexpr const char* param;             the setter's parameter name
//   static PyRef get(const Value&);                 a fresh Python object
//   static Field convert(PyObject*);                the new value, converted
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
    return object_entry([&] { return P::get(*borrow<typename P::Value>(self)); });
}

// Converts before borrowing: the conversion may run Python code, and none
// may run while the instance is held exclusively.
template <class P>
int set_property(PyObject* self, PyObject* new_value, void*) {
    return setter_entry([&] {
        if (!new_value) throw delete_attribute_error();
        auto converted = with_argument_name(P::param, [&] { return P::convert(new_value); });
        Exclusive<typename P::Value> v = borrow_mut<typename P::Value>(self);
        P::store(*v, std::move(converted));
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
inline std::optional<StringList> extract_optional_string_list(PyObject* obj) {
    if (obj == Py_None) return std::nullopt;
    return extract_string_list(obj);
}

}  // namespace vorel::bindings
