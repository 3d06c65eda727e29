#pragma once
// Integers as text, made in place without allocating.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace vorel::base {

// The text of one number, held in the object. It converts to a string_view
// into the object, so use it within the expression that made it
// (out += decimal(n)) or keep the object while the view is in use.
class NumberText {
public:
    static constexpr std::size_t CAPACITY = 40;

    std::string_view view() const noexcept { return {buf_ + start_, CAPACITY - start_}; }
    operator std::string_view() const noexcept { return view(); }

    // `prefix` ("-", "0x" or nothing) and the digits of `magnitude` in
    // `radix` (10 or 16, lowercase), padded on the left to `width`
    // characters (at most CAPACITY); zeros go after the prefix, any other
    // fill before it.
    static NumberText make(std::uint64_t magnitude, unsigned radix, std::string_view prefix, std::size_t width,
                           char fill) noexcept;

private:
    NumberText() = default;
    char buf_[CAPACITY];
    std::size_t start_ = CAPACITY;
};

// Plain decimal: a "-" for negative values, no leading zeros unless `width`
// asks for them (or for another `fill`, such as ' ' to right-align).
template <std::integral T>
    requires(!std::same_as<T, bool>)
NumberText decimal(T v, std::size_t width = 0, char fill = '0') noexcept {
    if constexpr (std::is_signed_v<T>) {
        // The magnitude of the most negative value does not fit in T itself.
        const std::uint64_t magnitude =
            v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        return NumberText::make(magnitude, 10, v < 0 ? "-" : "", width, fill);
    } else {
        return NumberText::make(v, 10, "", width, fill);
    }
}

// The number of decimal digits of v.
constexpr std::size_t decimal_size(std::uint64_t v) noexcept {
    std::size_t n = 1;
    for (; v >= 10; v /= 10) ++n;
    return n;
}

// Lowercase hexadecimal, zero-padded to `width` digits.
inline NumberText hex(std::uint64_t v, std::size_t width = 0) noexcept {
    return NumberText::make(v, 16, "", width, '0');
}

// "0x" and lowercase hexadecimal without leading zeros.
inline NumberText hex_0x(std::uint64_t v) noexcept { return NumberText::make(v, 16, "0x", 0, '0'); }

}  // namespace vorel::base
