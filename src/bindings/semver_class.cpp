// The SemVer class: construction from text, from a SemVer or a Version of the
// SemVer kind, or from the five fields as keywords; one property per field.
#include <cstdint>
#include <optional>

#include "bindings/classes.hpp"
#include "bindings/construction.hpp"
#include "bindings/properties.hpp"

namespace vorel::bindings {

namespace {

std::uint32_t required_number(PyObject* kwargs, const char* key) {
    PyRef found = lookup_keyword(kwargs, key);
    if (!found) {
        throw PyErr::deferred(PyExc_TypeError, std::string("Missing required keyword argument '") + key + "'");
    }
    return extract_u32(found.get());
}

std::optional<StringList> optional_list(PyObject* kwargs, const char* key) {
    PyRef found = lookup_keyword(kwargs, key);
    if (!found) return std::nullopt;
    return extract_optional_string_list(found.get());
}

// Every field is converted before any key is checked.
SemVer semver_from_keywords(PyObject* kwargs) {
    SemVer v;
    v.major = required_number(kwargs, "major");
    v.minor = required_number(kwargs, "minor");
    v.patch = required_number(kwargs, "patch");
    v.rc = optional_list(kwargs, "rc");
    v.meta = optional_list(kwargs, "meta");
    check_keyword_names(kwargs, {"major", "minor", "patch", "rc", "meta"}, "SemVer");
    return v;
}

PyObject* semver_new(PyTypeObject* cls, PyObject* args, PyObject* kwargs) {
    return construct<SemVer>(cls, args, kwargs, semver_from_keywords);
}

template <std::uint32_t SemVer::*Field>
struct NumberProperty {
    using Value = SemVer;
    static PyRef get(const SemVer& v) { return u32_to_py(v.*Field); }
    static std::uint32_t convert(PyObject* obj) { return extract_u32(obj); }
    static void store(SemVer& v, std::uint32_t n) { v.*Field = n; }
};

template <std::optional<StringList> SemVer::*Field>
struct ListProperty {
    using Value = SemVer;
    static PyRef get(const SemVer& v) { return optional_list_to_py(v.*Field); }
    static std::optional<StringList> convert(PyObject* obj) { return extract_optional_string_list(obj); }
    static void store(SemVer& v, std::optional<StringList>&& list) { v.*Field = std::move(list); }
};

struct Major : NumberProperty<&SemVer::major> {
    static constexpr const char* param = "new_major";
};
struct Minor : NumberProperty<&SemVer::minor> {
    static constexpr const char* param = "new_minor";
};
struct Patch : NumberProperty<&SemVer::patch> {
    static constexpr const char* param = "new_patch";
};
struct Rc : ListProperty<&SemVer::rc> {
    static constexpr const char* param = "new_rc";
};
struct Meta : ListProperty<&SemVer::meta> {
    static constexpr const char* param = "new_meta";
};

PyGetSetDef SemVer_getset[] = {
    getset_entry<Major>("major"),
    getset_entry<Minor>("minor"),
    getset_entry<Patch>("patch"),
    getset_entry<Rc>("rc"),
    getset_entry<Meta>("meta"),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyRef build_semver_type() {
    static const ClassSpec spec = {
        "builtins.SemVer",
        "SemVer(*args, **kwargs)\n--\n\nPython wrapper type for [`SemVer`]",
        static_cast<int>(sizeof(SemVerObject)),
        richcompare<SemVer>,
        semver_new,
        text_form<SemVer, &SemVer::write_debug>,
        text_form<SemVer, &SemVer::write_text>,
        SemVer_getset,
        dealloc<SemVer>,
    };
    return create_class(spec);
}

}  // namespace vorel::bindings
