// The SemVer class: construction from text, from a SemVer or a Version of the
// SemVer kind, or from the five fields as keywords; one property per field.
#include <cstdint>
#include <optional>

#include "bindings/classes.hpp"
#include "bindings/construction.hpp"
#include "bindings/properties.hpp"

namespace vorel::bindings {

namespace {

// Each Keyword is passed by non-const reference to lookup_keyword and check_keyword_names.
Keyword MAJOR("major"), MINOR("minor"), PATCH("patch"), RC("rc"), META("meta");

std::uint32_t required_number(PyObject* kwargs, Keyword& key) {
    PyRef found = lookup_keyword(kwargs, key);
    if (!found) {
        // For example, SemVer(minor=1, patch=2) fails here with "Missing required keyword argument
        // 'major'".
        throw PyErr::deferred(PyExc_TypeError, "Missing required keyword argument '" + std::string(key.name()) + "'");
    }
    // Conversion errors from extract_u32 propagate unchanged.
    return extract_u32(found.get());
}

OptionalStringList optional_list(PyObject* kwargs, Keyword& key) {
    PyRef found = lookup_keyword(kwargs, key);
    // An absent key and a key given as None both end as nullopt. For example, rc=None and no rc at
    // all give the same field.
    if (!found) return std::nullopt;
    return extract_optional_string_list(found.get());
}

// Every field is converted before any key is checked.
SemVer semver_from_keywords(PyObject* kwargs) {
    SemVer v;
    v.major = required_number(kwargs, MAJOR);
    v.minor = required_number(kwargs, MINOR);
    v.patch = required_number(kwargs, PATCH);
    v.rc = optional_list(kwargs, RC);
    v.meta = optional_list(kwargs, META);
    // Runs only after every conversion succeeds. For example, SemVer(major=1, minor=2, patch=3,
    // extra=4) converts all five fields and fails only here.
    check_keyword_names(kwargs, {&MAJOR, &MINOR, &PATCH, &RC, &META}, "SemVer");
    return v;
}

// Fixes the converter pair for a u32 field, so the table below names only the field, the property
// and the setter's parameter.
template <std::uint32_t SemVer::*FIELD>
constexpr PyGetSetDef number_property(const char* name, const char* setter_param) {
    return field_property<FIELD, u32_to_py, extract_u32>(name, setter_param);
}

// Optional lists read back as None when absent and take None to clear them.
template <OptionalStringList SemVer::*FIELD>
constexpr PyGetSetDef list_property(const char* name, const char* setter_param) {
    return field_property<FIELD, optional_list_to_py, extract_optional_string_list>(name, setter_param);
}

PyObject* semver_new(PyTypeObject* cls, PyObject* args, PyObject* kwargs) {
    return construct<SemVer, semver_from_keywords>(cls, args, kwargs);
}

// GETSET_END's null name ends the table for the interpreter.
PyGetSetDef SemVer_getset[] = {
    number_property<&SemVer::major>("major", "new_major"), number_property<&SemVer::minor>("minor", "new_minor"),
    number_property<&SemVer::patch>("patch", "new_patch"), list_property<&SemVer::rc>("rc", "new_rc"),
    list_property<&SemVer::meta>("meta", "new_meta"),      GETSET_END,
};

}  // namespace

PyRef build_semver_type() {
    return build_class<SemVer>("builtins.SemVer", "SemVer(*args, **kwargs)\n--\n\nPython wrapper type for [`SemVer`]",
                               semver_new, SemVer_getset);
}

}  // namespace vorel::bindings
