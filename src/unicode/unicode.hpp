#pragma once
// Unicode 16.0.0 character properties, from the generated tables.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace vorel::unicode {

// General_Category Cc, Cf, Cs, Co, Cn, Zl, Zp or Zs (the "not printable" set).
bool is_unprintable_category(char32_t c) noexcept;
bool is_grapheme_extend(char32_t c) noexcept;
bool is_xid_start(char32_t c) noexcept;
bool is_xid_continue(char32_t c) noexcept;
bool is_white_space(char32_t c) noexcept;
// Terminal column width: 0, 1 or 2.
int display_width(char32_t c) noexcept;

// One decoded scalar value and the number of bytes it took (1 to 4).
struct Decoded {
    char32_t cp;
    unsigned len;
};

// Decodes the scalar value at p; the text must be valid UTF-8 and remaining > 0.
// Never reads past p + remaining: a sequence cut off by the end (invalid input) yields its lead byte alone.
inline Decoded decode_utf8(const char* p, std::size_t remaining) noexcept {
    const auto b0 = static_cast<unsigned char>(p[0]);
    const unsigned len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    if (len == 1 || remaining < len) return {b0, 1};
    const auto cont = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(p[i]) & 0x3F); };
    if (len == 2) return {(static_cast<char32_t>(b0 & 0x1F) << 6) | cont(1), 2};
    if (len == 3) return {(static_cast<char32_t>(b0 & 0x0F) << 12) | (cont(1) << 6) | cont(2), 3};
    return {(static_cast<char32_t>(b0 & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3), 4};
}

// The offset of the first byte that does not begin a well-formed UTF-8
// sequence, or nothing when the whole text is well-formed. Overlong forms,
// surrogates, values above U+10FFFF and cut-off sequences are ill-formed.
std::optional<std::size_t> first_invalid_utf8(std::string_view text) noexcept;
inline bool is_valid_utf8(std::string_view text) noexcept { return !first_invalid_utf8(text); }

// Eight bytes read as one word: ASCII when no byte has its high bit set.
inline bool ascii_word(std::uint64_t word) noexcept { return (word & 0x8080808080808080u) == 0; }

// Eight bytes at a time: the texts met here are mostly ASCII.
inline bool is_ascii(std::string_view s) noexcept {
    const char* p = s.data();
    const std::size_t n = s.size();
    std::uint64_t any = 0;
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 <= n; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            any |= word;
        }
        // The last word overlaps the one before: no byte-wise tail.
        std::uint64_t last;
        std::memcpy(&last, p + n - 8, 8);
        any |= last;
    } else if (n >= 4) {
        // Two words that overlap.
        std::uint32_t head, tail;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + n - 4, 4);
        any = head | tail;
    } else {
        for (std::size_t i = 0; i < n; ++i) any |= static_cast<unsigned char>(p[i]);
    }
    return ascii_word(any);
}

// Appends the UTF-8 form of c to out (out must have room for 4 bytes); returns the length.
inline unsigned encode_utf8(char32_t c, char* out) noexcept {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

}  // namespace vorel::unicode
