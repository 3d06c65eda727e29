// The DotSeparated class: construction from text, from a DotSeparated or a
// Version of that kind, or from the keyword parts; the property parts.
#include "bindings/classes.hpp"
#include "bindings/construction.hpp"
#include "bindings/properties.hpp"

namespace vorel::bindings {

namespace {

// The list is taken as given: Python may hand over parts the grammar refuses.
DotSeparated dot_separated_from_keywords(PyObject* kwargs) {
    return single_keyword_form<DotSeparated>(kwargs, "parts", extract_string_list);
}

PyObject* dot_separated_new(PyTypeObject* cls, PyObject* args, PyObject* kwargs) {
    return construct<DotSeparated>(cls, args, kwargs, dot_separated_from_keywords);
}

struct Parts {
    using Value = DotSeparated;
    static constexpr const char* param = "new_parts";
    static PyRef get(const DotSeparated& v) { return string_list_to_py(v.parts); }
    static StringList convert(PyObject* obj) { return extract_string_list(obj); }
    static void store(DotSeparated& v, StringList&& parts) { v.parts = std::move(parts); }
};

PyGetSetDef DotSeparated_getset[] = {
    getset_entry<Parts>("parts"),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyRef build_dot_separated_type() {
    static const ClassSpec spec = {
        "builtins.DotSeparated",
        "DotSeparated(*args, **kwargs)\n--\n\nPython wrapper around [`DotSeparated`]",
        static_cast<int>(sizeof(DotSeparatedObject)),
        richcompare<DotSeparated>,
        dot_separated_new,
        text_form<DotSeparated, &DotSeparated::write_debug>,
        text_form<DotSeparated, &DotSeparated::write_text>,
        DotSeparated_getset,
        dealloc<DotSeparated>,
    };
    return create_class(spec);
}

}  // namespace vorel::bindings
