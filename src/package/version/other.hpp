#pragma once
#include <cstddef>
#include <string>

#include "base/result.hpp"
#include "base/text_sink.hpp"
#include "package/version/order.hpp"
#include "package/version/owned_text.hpp"
#include "package/version/parse_error.hpp"

namespace vorel::package::version::other {

// An opaque identifier; possibly empty when built from Python. Zeroed bytes
// are the empty identifier.
struct Other {
    OwnedText value;

    Other clone() const { return *this; }

    static int compare(const Other& a, const Other& b) noexcept;
    static bool equals(const Other& a, const Other& b) noexcept;

    [[nodiscard]] bool write_text(base::TextSink& sink) const;
    [[nodiscard]] bool write_debug(base::TextSink& sink) const;

    static base::Result<Other, ParseError> parse(const char* text, std::size_t len);
    // The same, with the report as UTF-16 where it can be (parse_whole_utf16).
    static Utf16Parse<Other> parse_utf16(const char* text, std::size_t len, Utf16Report& report);
};

inline int Other::compare(const Other& a, const Other& b) noexcept { return order::compare_bytes(a.value, b.value); }

inline bool Other::equals(const Other& a, const Other& b) noexcept { return order::equal_bytes(a.value, b.value); }

}  // namespace vorel::package::version::other
