// The Other class: construction from text, from an Other or a Version of that
// kind, or from the keyword value; the property value.
#include "bindings/classes.hpp"
#include "bindings/construction.hpp"
#include "bindings/properties.hpp"

namespace vorel::bindings {

namespace {

// The text is taken as given, not parsed.
Other other_from_keywords(PyObject* kwargs) {
    return single_keyword_form<Other>(kwargs, "value", extract_string);
}

PyObject* other_new(PyTypeObject* cls, PyObject* args, PyObject* kwargs) {
    return construct<Other>(cls, args, kwargs, other_from_keywords);
}

struct ValueProperty {
    using Value = Other;
    static constexpr const char* param = "new_value";
    static PyRef get(const Other& v) { return str_to_py(v.value); }
    static std::string convert(PyObject* obj) { return extract_string(obj); }
    static void store(Other& v, std::string&& text) { v.value = std::move(text); }
};

PyGetSetDef Other_getset[] = {
    getset_entry<ValueProperty>("value"),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyRef build_other_type() {
    static const ClassSpec spec = {
        "builtins.Other",
        "Other(*args, **kwargs)\n--\n\nPython wrapper around the [`Other`] version type",
        static_cast<int>(sizeof(OtherObject)),
        richcompare<Other>,
        other_new,
        text_form<Other, &Other::write_debug>,
        text_form<Other, &Other::write_text>,
        Other_getset,
        dealloc<Other>,
    };
    return create_class(spec);
}

}  // namespace vorel::bindings
