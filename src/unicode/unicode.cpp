#include "unicode/unicode.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace vorel::unicode {
namespace {

struct Range {
    std::uint32_t first;
    std::uint32_t last;
};

struct WidthRange {
    std::uint32_t first;
    std::uint32_t last;
    std::uint8_t width;
};

#include "unicode/tables.inc"

// Finds the range whose last is >= c and checks that it starts at or before c.
template <typename R, std::size_t N>
const R* find_range(const R (&table)[N], char32_t c) noexcept {
    const auto cp = static_cast<std::uint32_t>(c);
    const R* it = std::lower_bound(std::begin(table), std::end(table), cp,
                                   [](const R& r, std::uint32_t v) { return r.last < v; });
    if (it == std::end(table) || it->first > cp) return nullptr;
    return it;
}

template <std::size_t N>
bool in_table(const Range (&table)[N], char32_t c) noexcept {
    return find_range(table, c) != nullptr;
}

// One bit per ASCII code point and property, built from the tables at compile time so the
// fast path cannot drift from the generated data.
enum AsciiBit : std::uint8_t {
    BIT_UNPRINTABLE = 1,
    BIT_XID_START = 2,
    BIT_XID_CONTINUE = 4,
    BIT_WHITE_SPACE = 8,
    BIT_GRAPHEME_EXTEND = 16,
};

template <std::size_t N>
constexpr bool in_table_ct(const Range (&table)[N], std::uint32_t cp) {
    for (const Range& r : table) {
        if (r.first > cp) return false;
        if (cp <= r.last) return true;
    }
    return false;
}

constexpr std::array<std::uint8_t, 128> make_ascii_bits() {
    std::array<std::uint8_t, 128> bits{};
    for (std::uint32_t cp = 0; cp < 128; ++cp) {
        std::uint8_t b = 0;
        if (in_table_ct(UNPRINTABLE, cp)) b |= BIT_UNPRINTABLE;
        if (in_table_ct(XID_START, cp)) b |= BIT_XID_START;
        if (in_table_ct(XID_CONTINUE, cp)) b |= BIT_XID_CONTINUE;
        if (in_table_ct(WHITE_SPACE, cp)) b |= BIT_WHITE_SPACE;
        if (in_table_ct(GRAPHEME_EXTEND, cp)) b |= BIT_GRAPHEME_EXTEND;
        bits[cp] = b;
    }
    return bits;
}

constexpr std::array<std::uint8_t, 128> ASCII_BITS = make_ascii_bits();

template <std::size_t N>
bool lookup(const Range (&table)[N], AsciiBit bit, char32_t c) noexcept {
    if (c < 0x80) return (ASCII_BITS[c] & bit) != 0;
    return in_table(table, c);
}

}  // namespace

bool is_unprintable_category(char32_t c) noexcept { return lookup(UNPRINTABLE, BIT_UNPRINTABLE, c); }
bool is_grapheme_extend(char32_t c) noexcept { return lookup(GRAPHEME_EXTEND, BIT_GRAPHEME_EXTEND, c); }
bool is_xid_start(char32_t c) noexcept { return lookup(XID_START, BIT_XID_START, c); }
bool is_xid_continue(char32_t c) noexcept { return lookup(XID_CONTINUE, BIT_XID_CONTINUE, c); }
bool is_white_space(char32_t c) noexcept { return lookup(WHITE_SPACE, BIT_WHITE_SPACE, c); }

std::optional<std::size_t> first_invalid_utf8(std::string_view text) noexcept {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        // The lead byte gives the length and the range of the second byte,
        // which alone rules out overlong forms, surrogates and values past
        // U+10FFFF; later bytes are plain continuation bytes.
        std::size_t len = 0;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        } else {
            return i;
        }
        if (text.size() - i < len) return i;
        const auto b1 = static_cast<unsigned char>(text[i + 1]);
        if (b1 < lo || b1 > hi) return i;
        for (std::size_t k = 2; k < len; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if (b < 0x80 || b > 0xBF) return i;
        }
        i += len;
    }
    return std::nullopt;
}

int display_width(char32_t c) noexcept {
    // Everything before the first listed range (ASCII, Latin-1) is one column wide.
    if (c < WIDTH[0].first) return 1;
    const WidthRange* r = find_range(WIDTH, c);
    return r == nullptr ? 1 : r->width;
}

}  // namespace vorel::unicode
