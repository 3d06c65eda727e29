/*
 * Declares DotSeparated, a version made only of a part list, with ordering and equality done
 * inline by comparing those lists, text and debug writers that report sink failure, and parsers
 * from a byte range; clone is a plain copy.
 */
#pragma once
#include <cstddef>

#include "base/result.hpp"
#include "base/text_sink.hpp"
#include "package/version/order.hpp"
#include "package/version/parse_error.hpp"
#include "package/version/string_list.hpp"

namespace vorel::package::version::dot_separated {

// A list of parts joined by "."; possibly empty.
struct DotSeparated {
    StringList parts;

    DotSeparated clone() const { return *this; }

    // compare and equals look only at parts, so two values are equal exactly when their part lists
    // are.
    static int compare(const DotSeparated& a, const DotSeparated& b) noexcept;
    static bool equals(const DotSeparated& a, const DotSeparated& b) noexcept;

    // A false result means the sink rejected an append, so callers must check it.
    [[nodiscard]] bool write_text(base::TextSink& sink) const;
    [[nodiscard]] bool write_debug(base::TextSink& sink) const;

    static base::Result<DotSeparated, ParseError> parse(const char* text, std::size_t len);
    // The same, with the report as UTF-16 where it can be (parse_whole_utf16).
    static Utf16Parse<DotSeparated> parse_utf16(const char* text, std::size_t len, Utf16Report& report);
};

inline int DotSeparated::compare(const DotSeparated& a, const DotSeparated& b) noexcept {
    return order::compare_lists(a.parts, b.parts);
}

inline bool DotSeparated::equals(const DotSeparated& a, const DotSeparated& b) noexcept {
    return order::equal_lists(a.parts, b.parts);
}

}  // namespace vorel::package::version::dot_separated
