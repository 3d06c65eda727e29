/*
 * Writes the digits right to left from the end of the buffer, then adds zero padding, the prefix
 * and any other fill, and finally records where the text starts.
 */
#include "base/number.hpp"

namespace vorel::base {

NumberText NumberText::make(std::uint64_t magnitude, unsigned radix, std::string_view prefix, std::size_t width,
                            char fill) noexcept {
    NumberText t;
    char* const begin = t.buf_;
    char* p = begin + CAPACITY;
    do {
        *--p = "0123456789abcdef"[magnitude % radix];
        magnitude /= radix;
    } while (magnitude != 0);
    if (width > CAPACITY) width = CAPACITY;
    const auto used = [&] { return static_cast<std::size_t>(begin + CAPACITY - p); };
    // make(255, 16, "0x", 6, '0') gives "0x00ff"; with fill ' ' it gives "  0xff".
    if (fill == '0') {
        while (used() + prefix.size() < width) *--p = '0';
    }
    for (auto it = prefix.rbegin(); it != prefix.rend(); ++it) *--p = *it;
    while (used() < width) *--p = fill;
    t.start_ = static_cast<std::size_t>(p - begin);
    return t;
}

}  // namespace vorel::base
