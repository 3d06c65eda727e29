#pragma once
// Python arguments to model inputs and back, with the exact messages. The
// conversions throw PyErr on failure; the *_error functions make the
// exception for their caller to throw.
#include <cstdint>
#include <string>
#include <string_view>

#include "bindings/py_err.hpp"
#include "package/version/owned_text.hpp"
#include "package/version/parse_error.hpp"
#include "package/version/string_list.hpp"

namespace vorel::bindings {

using package::version::OptionalStringList;
using package::version::OwnedText;
using package::version::StringList;

std::uint32_t extract_u32(PyObject* obj);
OwnedText extract_text(PyObject* obj);
// The UTF-8 of a str, valid while obj is alive and unchanged.
std::string_view extract_utf8_slow(PyObject* obj);
inline std::string_view extract_utf8(PyObject* obj) {
    // An ASCII str is its own UTF-8, which the interpreter would hand out too.
    if (PyUnicode_Check(obj) && PyUnicode_IS_COMPACT_ASCII(obj)) [[likely]] {
        return std::string_view(static_cast<const char*>(PyUnicode_DATA(obj)),
                                static_cast<std::size_t>(PyUnicode_GET_LENGTH(obj)));
    }
    return extract_utf8_slow(obj);
}
StringList extract_string_list(PyObject* obj);
// Internal failure when the interpreter cannot allocate.
PyRef string_list_to_py(const StringList& list);
PyRef str_to_py(std::string_view utf8);
// The interned str of a keyword name, made once and kept for the process:
// looking a keyword up by a fresh str would allocate and hash it each time.
PyObject* keyword_name(std::string_view name);

// "'<type qualname>' object cannot be converted to '<target>'"
PyErr conversion_error(PyObject* obj, std::string_view target);
// Prefixes a TypeError (exactly) with "argument '<name>': ".
PyErr prefix_argument_error(std::string_view name, PyErr err);
PyErr unexpected_keyword_error(std::string_view full_name, PyObject* keyword);
PyErr delete_attribute_error();
PyErr parse_error_to_exception(package::version::ParseError err);
// Makes that exception the interpreter's current one at once.
void raise_parse_error(package::version::ParseError err) noexcept;

// A failed parse's report for a str parse: the same exception and text as
// raise_parse_error. A report too long for the Utf16Report's own room is
// written straight into the str that becomes the exception's message.
class StrReport {
public:
    StrReport() noexcept : report_(&allocate, this) {}
    StrReport(const StrReport&) = delete;
    StrReport& operator=(const StrReport&) = delete;

    package::version::Utf16Report& report() noexcept { return report_; }
    // Raises RuntimeError with the report (MemoryError when the str could
    // not be made).
    void raise() noexcept;

private:
    static char16_t* allocate(void* self, std::size_t n) noexcept;

    PyRef str_;
    package::version::Utf16Report report_;
};

// Runs convert() for the argument `name`: a TypeError it throws gets the
// argument's prefix. The name's length is only taken then.
template <class F>
decltype(auto) with_argument_name(const char* name, F&& convert) {
    try {
        return convert();
    } catch (PyErr& e) {
        throw prefix_argument_error(name, std::move(e));
    }
}

// TypeError "Cannot construct <class_name> from type '<__name__ of x's
// type>'"; a failure to read that name is thrown instead.
PyErr cannot_construct_error(std::string_view class_name, PyObject* x);

// An interpreter call that must not fail (small objects): internal failure
// "Python API call failed" after printing the pending exception.
PyObject* expect_api(PyObject* result);

}  // namespace vorel::bindings
