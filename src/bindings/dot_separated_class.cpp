// The DotSeparated class: construction from text, from a DotSeparated or a
// Version of that kind, or from the keyword parts; the property parts.
#include "bindings/classes.hpp"
#include "bindings/construction.hpp"
#include "bindings/properties.hpp"

namespace vorel::bindings {

namespace {

Keyword PARTS("parts");

// The list is taken as given: Python may hand over parts the grammar refuses.
DotSeparated dot_separated_from_keywords(PyObject* kwargs) {
    return single_keyword_form<DotSeparated>(kwargs, PARTS, extract_string_list);
}

PyObject* dot_separated_new(PyTypeObject* cls, PyObject* args, PyObject* kwargs) {
    return construct<DotSeparated, dot_separated_from_keywords>(cls, args, kwargs);
}

PyGetSetDef DotSeparated_getset[] = {
    field_property<&DotSeparated::parts, string_list_to_py, extract_string_list>("parts", "new_parts"),
    GETSET_END,
};

}  // namespace

PyRef build_dot_separated_type() {
    return build_class<DotSeparated>("builtins.DotSeparated",
                                     "DotSeparated(*args, **kwargs)\n--\n\nPython wrapper around [`DotSeparated`]",
                                     dot_separated_new, DotSeparated_getset);
}

}  // namespace vorel::bindings
