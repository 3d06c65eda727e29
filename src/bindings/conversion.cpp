#include "bindings/conversion.hpp"

#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "bindings/text_buffer.hpp"
#include "failure/panic.hpp"
#include "unicode/unicode.hpp"

namespace vorel::bindings {

namespace {

std::string utf8_or(PyObject* str, std::string fallback) {
    Py_ssize_t len = 0;
    const char* p = PyUnicode_AsUTF8AndSize(str, &len);
    if (!p) {
        PyErr_Clear();
        return fallback;
    }
    return std::string(p, static_cast<std::size_t>(len));
}

std::string type_qualname(PyObject* obj) {
    PyRef name = PyRef::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(obj)), "__qualname__"));
    if (!name || !PyUnicode_Check(name.get())) {
        PyErr_Clear();
        return "<failed to extract type name>";
    }
    return utf8_or(name.get(), "<failed to extract type name>");
}

std::uint32_t u32_from_long(PyObject* lng) {
    unsigned long long v = PyLong_AsUnsignedLongLong(lng);
    if (v == std::numeric_limits<unsigned long long>::max() && PyErr_Occurred()) throw fetch_error();
    if (v > 0xFFFFFFFFull) {
        throw PyErr::deferred(PyExc_OverflowError, "out of range integral type conversion attempted");
    }
    return static_cast<std::uint32_t>(v);
}

}  // namespace

PyObject* expect_api(PyObject* result) {
    if (!result) {
        if (PyErr_Occurred()) PyErr_Print();
        failure::panic("Python API call failed");
    }
    return result;
}

std::uint32_t extract_u32(PyObject* obj) {
    if (PyLong_Check(obj)) return u32_from_long(obj);
    PyRef index = PyRef::steal(PyNumber_Index(obj));
    if (!index) throw fetch_error();
    return u32_from_long(index.get());
}

std::string_view extract_utf8_slow(PyObject* obj) {
    if (!PyUnicode_Check(obj)) throw conversion_error(obj, "PyString");
    Py_ssize_t len = 0;
    const char* p = PyUnicode_AsUTF8AndSize(obj, &len);
    if (!p) throw fetch_error();
    return std::string_view(p, static_cast<std::size_t>(len));
}

OwnedText extract_text(PyObject* obj) { return OwnedText(extract_utf8(obj)); }

namespace {

// Each item's UTF-8 is read twice: once to size the list's block and check
// the item, once to copy it. The second read hits the str's own UTF-8 (or
// its cache, made by the first read) and cannot fail.
template <class Item>
StringList build_string_list(std::size_t count, Item item) {
    std::size_t joined = count == 0 ? 0 : count - 1;
    for (std::size_t i = 0; i < count; ++i) joined += extract_utf8(item(i)).size();
    StringList::Builder b(count, joined);
    for (std::size_t i = 0; i < count; ++i) b.append(extract_utf8(item(i)));
    return b.finish();
}

}  // namespace

StringList extract_string_list(PyObject* obj) {
    if (PyUnicode_Check(obj)) {
        throw PyErr::deferred(PyExc_TypeError, "a str cannot be converted to a list of strings");
    }
    if (!PySequence_Check(obj)) throw conversion_error(obj, "Sequence");
    // A list or tuple runs no Python code while it is read, so its items
    // stay put between the two reads.
    if (PyList_CheckExact(obj)) {
        return build_string_list(static_cast<std::size_t>(PyList_GET_SIZE(obj)),
                                 [obj](std::size_t i) { return PyList_GET_ITEM(obj, static_cast<Py_ssize_t>(i)); });
    }
    if (PyTuple_CheckExact(obj)) {
        return build_string_list(static_cast<std::size_t>(PyTuple_GET_SIZE(obj)),
                                 [obj](std::size_t i) { return PyTuple_GET_ITEM(obj, static_cast<Py_ssize_t>(i)); });
    }
    // Any other sequence: its items are held, each checked as it comes.
    std::vector<PyRef> items;
    Py_ssize_t hint = PySequence_Size(obj);
    if (hint < 0) {
        PyErr_Clear();
    } else if (hint <= 4096) {
        // Only a hint: a huge or lying length must not fail the conversion.
        items.reserve(static_cast<std::size_t>(hint));
    }
    PyRef iter = PyRef::steal(PyObject_GetIter(obj));
    if (!iter) throw fetch_error();
    while (PyObject* raw = PyIter_Next(iter.get())) {
        PyRef item = PyRef::steal(raw);
        (void)extract_utf8(item.get());
        items.push_back(std::move(item));
    }
    if (PyErr_Occurred()) throw fetch_error();
    return build_string_list(items.size(), [&items](std::size_t i) { return items[i].get(); });
}

PyRef str_to_py(std::string_view utf8) {
    const auto size = static_cast<Py_ssize_t>(utf8.size());
    // ASCII text is copied straight into a new str, as the decoder would do
    // after its own scan. One byte goes to the decoder, which hands out its
    // cached str of that character.
    if (size > 1 && unicode::is_ascii(utf8)) {
        PyObject* str = expect_api(PyUnicode_New(size, 127));
        base::copy_bytes(reinterpret_cast<char*>(PyUnicode_1BYTE_DATA(str)), utf8.data(), utf8.size());
        return PyRef::steal(str);
    }
    return PyRef::steal(expect_api(PyUnicode_FromStringAndSize(utf8.data(), size)));
}

PyObject* keyword_name(std::string_view name) {
    // A handful of names; only touched with the interpreter lock held.
    static std::vector<std::pair<std::string, PyObject*>> names;
    for (const auto& [text, obj] : names) {
        if (text == name) return obj;
    }
    PyObject* obj = str_to_py(name).release();
    PyUnicode_InternInPlace(&obj);
    names.emplace_back(std::string(name), obj);
    return obj;
}

namespace {

bool all_ascii(std::string_view text) noexcept {
    unsigned char high = 0;
    for (char c : text) high |= static_cast<unsigned char>(c);
    return high < 0x80;
}

// A str of ASCII bytes, made without the UTF-8 decoder. One character is
// the interpreter's shared one-character str, as the decoder would give.
PyObject* ascii_str(std::string_view part) {
    if (part.size() == 1) return expect_api(PyUnicode_FromOrdinal(static_cast<unsigned char>(part[0])));
    PyObject* s = expect_api(PyUnicode_New(static_cast<Py_ssize_t>(part.size()), 127));
    if (!part.empty()) std::memcpy(PyUnicode_DATA(s), part.data(), part.size());
    return s;
}

}  // namespace

PyRef string_list_to_py(const StringList& list) {
    PyRef out = PyRef::steal(expect_api(PyList_New(static_cast<Py_ssize_t>(list.size()))));
    Py_ssize_t i = 0;
    // Parts are nearly always ASCII; one look at all of them decides.
    if (all_ascii(list.joined())) {
        for (std::string_view part : list) PyList_SET_ITEM(out.get(), i++, ascii_str(part));
    } else {
        for (std::string_view part : list) PyList_SET_ITEM(out.get(), i++, str_to_py(part).release());
    }
    return out;
}

PyErr conversion_error(PyObject* obj, std::string_view target) {
    std::string msg = "'";
    msg += type_qualname(obj);
    msg += "' object cannot be converted to '";
    msg += target;
    msg += "'";
    return PyErr::deferred(PyExc_TypeError, std::move(msg));
}

PyErr prefix_argument_error(std::string_view name, PyErr err) {
    if (!err.is_exactly(PyExc_TypeError)) return err;
    std::string msg = "argument '";
    msg += name;
    msg += "': ";
    msg += err.str();
    PyRef cause = err.cause();
    PyRef text = str_to_py(msg);
    PyRef value = PyRef::steal(PyObject_CallFunctionObjArgs(PyExc_TypeError, text.get(), nullptr));
    if (!value) return fetch_error();
    if (cause.get() != Py_None) PyException_SetCause(value.get(), cause.release());
    return PyErr::from_value(std::move(value));
}

PyErr unexpected_keyword_error(std::string_view full_name, PyObject* keyword) {
    std::string msg(full_name);
    msg += " got an unexpected keyword argument '";
    PyRef s = PyRef::steal(PyObject_Str(keyword));
    if (!s) return fetch_error();
    msg += utf8_or(s.get(), "<unprintable>");
    msg += "'";
    return PyErr::deferred(PyExc_TypeError, std::move(msg));
}

PyErr delete_attribute_error() { return PyErr::deferred(PyExc_AttributeError, "can't delete attribute"); }

PyErr cannot_construct_error(std::string_view class_name, PyObject* x) {
    PyRef type_name = PyRef::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(x)), "__name__"));
    if (!type_name) throw fetch_error();
    std::string msg = "Cannot construct ";
    msg += class_name;
    msg += " from type '";
    msg += extract_utf8(type_name.get());
    msg += "'";
    return PyErr::deferred(PyExc_TypeError, std::move(msg));
}

PyErr parse_error_to_exception(package::version::ParseError err) {
    return PyErr::deferred(PyExc_RuntimeError, error::exception_text(std::move(err).into_error()));
}

void raise_parse_error(package::version::ParseError err) noexcept {
    parse_error_to_exception(std::move(err)).restore();
}

char16_t* StrReport::allocate(void* self, std::size_t n) noexcept {
    static_assert(sizeof(Py_UCS2) == sizeof(char16_t));
    auto& owner = *static_cast<StrReport*>(self);
    owner.str_ = PyRef::steal(PyUnicode_New(static_cast<Py_ssize_t>(n), owner.report_.max_char()));
    if (!owner.str_) return nullptr;  // the memory error stays set
    return reinterpret_cast<char16_t*>(PyUnicode_2BYTE_DATA(owner.str_.get()));
}

void StrReport::raise() noexcept {
    if (report_.failed()) return;
    const std::u16string_view units = report_.units();
    if (!str_ || reinterpret_cast<const char16_t*>(PyUnicode_2BYTE_DATA(str_.get())) != units.data()) {
        // A short report, in the Utf16Report's own room.
        str_ = PyRef::steal(PyUnicode_New(static_cast<Py_ssize_t>(units.size()), report_.max_char()));
        if (!str_) return;
        std::memcpy(PyUnicode_2BYTE_DATA(str_.get()), units.data(), units.size() * sizeof(char16_t));
    }
    PyErr_SetObject(PyExc_RuntimeError, str_.get());
}

}  // namespace vorel::bindings
