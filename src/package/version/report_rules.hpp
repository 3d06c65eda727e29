#pragma once
// The rules of the report that both renderers follow: glyphs and colour
// sequences, where a line ends, a source cell's width and text, and the
// label message. Beside them, the check by which the one-label renderer
// declines a message it cannot write.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "package/version/grammar_error.hpp"
#include "unicode/unicode.hpp"

namespace vorel::package::version::report_rules {

// Glyphs, and the colour codes of the report's pieces, as literals so that
// the one-label renderer can join them into its fixed runs.
#define VOREL_HORIZONTAL "\u2500"    // ─
#define VOREL_VERTICAL "\u2502"      // │
#define VOREL_TOP_LEFT "\u256D"      // ╭
#define VOREL_BOTTOM_LEFT "\u2570"   // ╰
#define VOREL_BOTTOM_RIGHT "\u256F"  // ╯
#define VOREL_TEE "\u252C"           // ┬

// A 256-colour index is its code's digits after this.
#define VOREL_COLOUR_256 "38;5;"
#define VOREL_RED "31"
#define VOREL_FRAME VOREL_COLOUR_256 "246"
#define VOREL_MARGIN VOREL_COLOUR_256 "240"
#define VOREL_SOURCE_TEXT VOREL_COLOUR_256 "249"
// The first colour of a fresh palette: the label colour of every report
// with one label.
#define VOREL_FIRST_LABEL VOREL_COLOUR_256 "201"

// With colours on, a piece is wrapped on its own: open, code, end, the
// piece, reset.
#define VOREL_SGR_OPEN "\x1b["
#define VOREL_SGR_END "m"
#define VOREL_SGR_RESET "\x1b[0m"
#define VOREL_SGR(code, piece) VOREL_SGR_OPEN code VOREL_SGR_END piece VOREL_SGR_RESET

// Line feed, vertical tab, form feed, carriage return, next line, line
// separator and paragraph separator end a line.
constexpr bool is_line_terminator(char32_t c) noexcept {
    return (c >= U'\n' && c <= U'\r') || c == U'\u0085' || c == U'\u2028' || c == U'\u2029';
}

// The bytes of the terminator that the character c of `size` bytes at byte
// i starts (a carriage return takes a line feed after it along), or 0.
constexpr std::size_t terminator_size(std::string_view text, std::size_t i, char32_t c, std::size_t size) noexcept {
    if (!is_line_terminator(c)) return 0;
    return c == U'\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : size;
}

// White space among ASCII: tab to carriage return, and the space.
constexpr bool is_ascii_space(unsigned char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Unicode White_Space, which holds every line terminator; the shown text
// of a line ends before its trailing white space.
inline bool is_white(char32_t c) noexcept {
    return c < 0x80 ? is_ascii_space(static_cast<unsigned char>(c)) : unicode::is_white_space(c);
}

// The width of the source cell of character c at index k of the shown
// text: a tab reaches the next multiple of 4, other white space and control
// characters are one wide, the rest as wide as they show.
inline std::size_t cell_width(char32_t c, std::size_t k) noexcept {
    if (c < 0x80) return c == U'\t' ? 4 - (k % 4) : 1;
    if (c <= 0x9F || unicode::is_white_space(c)) return 1;
    return static_cast<std::size_t>(unicode::display_width(c));
}

// What a source cell shows: white space as spaces (a tab one per column),
// any other character itself.
inline char32_t shown_char(char32_t c) noexcept { return is_white(c) ? U' ' : c; }

// A value whose UTF-8 form is well-formed.
constexpr bool is_scalar(char32_t c) noexcept { return c < 0xD800 || (c >= 0xE000 && c <= 0x10FFFF); }

inline bool is_utf8(std::string_view s) noexcept { return unicode::is_ascii(s) || unicode::is_valid_utf8(s); }

// Whether the label message is well-formed UTF-8. Only the one-label
// renderer asks: it writes straight into its buffer, with no look at the
// whole text, so it leaves such a message to the general renderer, whose
// look at its whole text gives the failure text.
bool message_valid(const ErrorView& error) noexcept;

// The words of a label message, in the units of a writer.
template <class Unit>
struct Words {
    using View = std::basic_string_view<Unit>;
    View found, end_of_input, expected, something_else, comma, or_, any;

    constexpr std::array<View, 7> all() const noexcept {
        return {found, end_of_input, expected, something_else, comma, or_, any};
    }
};

#define VOREL_WORDS(P) \
    { P "found ", P "end of input", P " expected ", P "something else", P ", ", P "or ", P "any" }
inline constexpr Words<char> WORDS = VOREL_WORDS();
inline constexpr Words<char16_t> WORDS_16 = VOREL_WORDS(u"");
#undef VOREL_WORDS

// A table written once for UTF-8 and once for UTF-16 says the same: the
// UTF-16 texts are the UTF-8 ones, decoded.
constexpr bool same_text(std::string_view utf8, std::u16string_view utf16) noexcept {
    std::size_t k = 0;
    for (std::size_t i = 0; i < utf8.size(); ++k) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        const std::size_t len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : 3;
        char32_t cp = len == 1 ? b0 : len == 2 ? b0 & 0x1Fu : b0 & 0x0Fu;
        for (std::size_t j = 1; j < len; ++j) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + j]) & 0x3Fu);
        if (k >= utf16.size() || static_cast<char32_t>(utf16[k]) != cp) return false;
        i += len;
    }
    return k == utf16.size();
}

template <template <class> class Table>
constexpr bool same_table(const Table<char>& a, const Table<char16_t>& b) noexcept {
    const auto x = a.all();
    const auto y = b.all();
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (!same_text(x[i], y[i])) return false;
    }
    return true;
}

static_assert(same_table(WORDS, WORDS_16));

template <class Unit>
constexpr const Words<Unit>& words() noexcept {
    if constexpr (sizeof(Unit) == 2) {
        return WORDS_16;
    } else {
        return WORDS;
    }
}

// The label message: "found X expected Y", or the error's custom message
// unchanged. W writes units: put(view), put(ASCII char), put_char(scalar)
// and put_text(UTF-8).
template <class W>
void write_message(W& w, const ErrorView& error) {
    using Kind = ExpectedPattern::Kind;
    constexpr const auto& t = words<typename W::UnitType>();
    if (error.custom_message) {
        w.put_text(*error.custom_message);
        return;
    }
    w.put(t.found);
    if (error.found) {
        w.put('\'');
        w.put_char(*error.found);
        w.put('\'');
    } else {
        w.put(t.end_of_input);
    }
    w.put(t.expected);
    const auto& expected = error.expected;
    if (expected.empty()) {
        w.put(t.something_else);
        return;
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (i > 0) w.put(t.comma);
        if (i > 0 && i + 1 == expected.size()) w.put(t.or_);
        const ExpectedPattern& p = expected[i];
        const bool quoted = p.kind == Kind::Char || p.kind == Kind::Word;
        if (quoted) w.put('\'');
        switch (p.kind) {
            case Kind::Char: w.put_char(p.ch); break;
            case Kind::Label:
            case Kind::Word: w.put_text(p.text); break;
            case Kind::AnyChar: w.put(t.any); break;
            case Kind::SomethingElse: w.put(t.something_else); break;
            case Kind::EndOfInput: w.put(t.end_of_input); break;
        }
        if (quoted) w.put('\'');
    }
}

}  // namespace vorel::package::version::report_rules
