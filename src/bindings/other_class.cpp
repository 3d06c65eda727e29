// The Other class: construction from text, from an Other or a Version of that
// kind, or from the keyword value; the property value.
#include "bindings/classes.hpp"
#include "bindings/construction.hpp"
#include "bindings/properties.hpp"

namespace vorel::bindings {

namespace {

Keyword VALUE("value");

// The text is taken as given, not parsed.
Other other_from_keywords(PyObject* kwargs) { return single_keyword_form<Other>(kwargs, VALUE, extract_text); }

PyObject* other_new(PyTypeObject* cls, PyObject* args, PyObject* kwargs) {
    return construct<Other, other_from_keywords>(cls, args, kwargs);
}

PyGetSetDef Other_getset[] = {
    field_property<&Other::value, str_to_py, extract_text>("value", "new_value"),
    GETSET_END,
};

}  // namespace

PyRef build_other_type() {
    return build_class<Other>("builtins.Other",
                              "Other(*args, **kwargs)\n--\n\nPython wrapper around the [`Other`] version type",
                              other_new, Other_getset);
}

}  // namespace vorel::bindings
