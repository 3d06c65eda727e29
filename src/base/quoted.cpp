#include "base/quoted.hpp"

#include <cstddef>

#include "base/number.hpp"
#include "unicode/unicode.hpp"

namespace vorel::base {
namespace {

// Printable ASCII that stands for itself: everything from space to '~'
// except the two characters that need a backslash.
constexpr bool plain_ascii(unsigned char b) noexcept { return b >= 0x20 && b < 0x7F && b != '"' && b != '\\'; }

// What one character is written as when not as itself, held as one piece.
// Empty: the character stands for itself.
class Escape {
public:
    Escape() = default;
    explicit Escape(std::string_view fixed) noexcept { append(fixed); }

    // "\u{", the code point in lowercase hexadecimal, "}".
    static Escape hex_code(char32_t c) noexcept {
        Escape e("\\u{");
        e.append(hex(c));
        e.append("}");
        return e;
    }

    bool empty() const noexcept { return len_ == 0; }
    std::string_view text() const noexcept { return {buf_, len_}; }

private:
    void append(std::string_view s) noexcept {
        for (char c : s) buf_[len_++] = c;
    }

    char buf_[16] = {};  // the longest is \u{10ffff}
    std::size_t len_ = 0;
};

// The rows of the quoted form in order; the first that applies decides.
Escape escape_of(char32_t c) noexcept {
    switch (c) {
        case U'"': return Escape("\\\"");
        case U'\\': return Escape("\\\\");
        case U'\0': return Escape("\\0");
        case U'\t': return Escape("\\t");
        case U'\n': return Escape("\\n");
        case U'\r': return Escape("\\r");
        case U'\'': return Escape();
        default: break;
    }
    if (unicode::is_grapheme_extend(c) || unicode::is_unprintable_category(c)) return Escape::hex_code(c);
    return Escape();
}

// The characters from `from` to `to` that stand for themselves, as one piece.
bool append_run(TextSink& sink, std::string_view text, std::size_t from, std::size_t to) {
    return from == to || sink.append(text.substr(from, to - from));
}

}  // namespace

bool write_quoted(TextSink& sink, std::string_view utf8) {
    if (!sink.append("\"")) return false;
    std::size_t run = 0;  // start of the pending run of characters written as themselves
    std::size_t i = 0;
    while (i < utf8.size()) {
        if (plain_ascii(static_cast<unsigned char>(utf8[i]))) {
            ++i;
            continue;
        }
        const unicode::Decoded d = unicode::decode_utf8(utf8.data() + i, utf8.size() - i);
        const Escape escape = escape_of(d.cp);
        if (!escape.empty()) {
            if (!append_run(sink, utf8, run, i) || !sink.append(escape.text())) return false;
            run = i + d.len;
        }
        i += d.len;
    }
    return append_run(sink, utf8, run, i) && sink.append("\"");
}

}  // namespace vorel::base
