#include "bindings/py_err.hpp"

#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/fd.hpp"
#include "bindings/call_frame.hpp"
#include "failure/panic.hpp"

namespace vorel::bindings {

namespace {

std::string str_of(PyObject* obj) {
    PyRef s = PyRef::steal(PyObject_Str(obj));
    if (!s) {
        PyErr_Clear();
        return {};
    }
    Py_ssize_t len = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(s.get(), &len);
    if (!utf8) {
        PyErr_Clear();
        return {};
    }
    return std::string(utf8, static_cast<std::size_t>(len));
}

// Messages longer than this go to the interpreter's decoder, whose setup
// cost no longer shows on them.
constexpr std::size_t SHORT_MESSAGE = 2048;

// A str of the UTF-8 text. Messages are short, well-formed and, being
// reports, mostly ASCII broken up by frame glyphs from U+2500 on: that mix
// costs the interpreter's decoder a change of width part way and a resize,
// so such a text is decoded here in one pass to two-byte units, with the
// bits of all characters ORed to find the width (the widths' limits are
// powers of two), and copied into a str of that width. A four-byte
// character, an ill-formed byte or a long text goes to the interpreter's
// decoder, which replaces ill-formed bytes.
PyObject* str_from_utf8(std::string_view text) noexcept {
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    const auto decoder = [&] { return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(n), "replace"); };
    if (n > SHORT_MESSAGE) return decoder();
    Py_UCS2 units[SHORT_MESSAGE];
    Py_UCS2* out = units;
    Py_UCS4 bits = 0;
    for (std::size_t i = 0; i < n;) {
#if defined(__SSE2__)
        if (n - i >= 16) {
            // Sixteen bytes widened at once; the units after the first
            // non-ASCII byte are written over next (there is room: a text
            // has no more characters than bytes).
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
            const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
            const std::size_t ascii = high == 0 ? 16 : static_cast<std::size_t>(__builtin_ctz(high));
            out += ascii;
            i += ascii;
            if (ascii == 16) continue;
        }
#endif
        const unsigned char c = b[i];
        if (c < 0x80) {
            *out++ = c;
            ++i;
            continue;
        }
        // The lead byte bounds the second byte, which rules out overlong
        // forms and surrogates.
        Py_UCS4 cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            if (n - i < 2 || (b[i + 1] & 0xC0) != 0x80) return decoder();
            cp = (static_cast<Py_UCS4>(c & 0x1F) << 6) | (b[i + 1] & 0x3Fu);
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            // Frame glyphs come in runs: decode the whole run here. Both
            // continuation bytes are tested at once, then the two leads with
            // a bound of their own: E0 (no overlong form), ED (no surrogate).
            do {
                if (n - i < 3) return decoder();
                const unsigned b0 = b[i];
                const unsigned b1 = b[i + 1];
                const unsigned b2 = b[i + 2];
                if (((b1 ^ 0x80u) | (b2 ^ 0x80u)) & 0xC0u) return decoder();
                if ((b0 == 0xE0 && b1 < 0xA0) || (b0 == 0xED && b1 > 0x9F)) return decoder();
                cp = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
                bits |= cp;
                *out++ = static_cast<Py_UCS2>(cp);
                i += 3;
            } while (i < n && (b[i] & 0xF0) == 0xE0);
            continue;
        } else {
            return decoder();
        }
        bits |= cp;
        *out++ = static_cast<Py_UCS2>(cp);
    }
    const auto chars = static_cast<std::size_t>(out - units);
    PyObject* str = PyUnicode_New(static_cast<Py_ssize_t>(chars), bits);
    if (!str) return nullptr;
    if (PyUnicode_KIND(str) == PyUnicode_2BYTE_KIND) {
        std::memcpy(PyUnicode_2BYTE_DATA(str), units, chars * sizeof(Py_UCS2));
    } else {
        Py_UCS1* narrow = PyUnicode_1BYTE_DATA(str);
        for (std::size_t k = 0; k < chars; ++k) narrow[k] = static_cast<Py_UCS1>(units[k]);
    }
    return str;
}

// The pending exception, normalised, or null.
PyRef take_raised() {
#if PY_VERSION_HEX >= 0x030C0000
    return PyRef::steal(PyErr_GetRaisedException());
#else
    PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
    PyErr_Fetch(&type, &value, &tb);
    if (!type) return PyRef();
    PyErr_NormalizeException(&type, &value, &tb);
    if (tb && value) PyException_SetTraceback(value, tb);
    Py_XDECREF(type);
    Py_XDECREF(tb);
    return PyRef::steal(value);
#endif
}

}  // namespace

std::string PyErr::str() const {
    if (!value_) return lazy_message_;
    return str_of(value_.get());
}

PyRef PyErr::cause() const {
    if (!value_) return PyRef::borrow(Py_None);
    PyObject* c = PyException_GetCause(value_.get());
    return c ? PyRef::steal(c) : PyRef::borrow(Py_None);
}

void PyErr::restore() && noexcept {
    if (!value_) {
        PyObject* type = lazy_type_;
        if (!type || !PyExceptionClass_Check(type)) {
            PyErr_SetString(PyExc_TypeError, "exceptions must derive from BaseException");
            return;
        }
        // The message may hold NULs (a report quotes its input): keep its length.
        PyRef text = PyRef::steal(str_from_utf8(lazy_message_));
        if (!text) return;  // the decoding error stays set
        PyErr_SetObject(type, text.get());
        return;
    }
#if PY_VERSION_HEX >= 0x030C0000
    PyErr_SetRaisedException(value_.release());
#else
    PyObject* value = value_.release();
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(value));
    Py_INCREF(type);
    PyErr_Restore(type, value, PyException_GetTraceback(value));
#endif
}

PyRef PyErr::into_value() && {
    if (value_) return std::move(value_);
    std::move(*this).restore();
    return take_raised();
}

PyErr fetch_error() {
    PyRef value = take_raised();
    if (!value) {
        return PyErr::deferred(PyExc_SystemError, "attempted to fetch exception but none was set");
    }
    PyObject* panic_type = panic_exception_type();
    if (panic_type && PyObject_TypeCheck(value.get(), reinterpret_cast<PyTypeObject*>(panic_type))) {
        // A panic that went through Python code: show where, then carry on
        // unwinding without a second failure report.
        base::write_stderr("--- a panic exception came back from Python code; resuming the internal failure\n");
#if PY_VERSION_HEX >= 0x030C0000
        PyErr_DisplayException(value.get());
#else
        PyRef tb = PyRef::steal(PyException_GetTraceback(value.get()));
        PyErr_Display(reinterpret_cast<PyObject*>(Py_TYPE(value.get())), value.get(), tb.get());
#endif
        PyRef s = PyRef::steal(PyObject_Str(value.get()));
        std::string message;
        Py_ssize_t len = 0;
        const char* utf8 = s ? PyUnicode_AsUTF8AndSize(s.get(), &len) : nullptr;
        if (utf8) {
            message.assign(utf8, static_cast<std::size_t>(len));
        } else {
            PyErr_Clear();
            message = "Unwrapped panic from Python code";
        }
        failure::resume_panic(std::move(message));
    }
    return PyErr::from_value(std::move(value));
}

}  // namespace vorel::bindings
