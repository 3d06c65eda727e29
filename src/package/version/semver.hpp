#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>

#include "base/result.hpp"
#include "base/text_sink.hpp"
#include "package/version/order.hpp"
#include "package/version/parse_error.hpp"
#include "package/version/string_list.hpp"

namespace vorel::package::version::semver {

// major.minor.patch[-rc][+meta]; an absent list and a present empty list differ.
struct SemVer {
    // In memory the lists come first: the numbers then end the value, and
    // the rest of their last word is free for a holder's next field (the
    // instance record's borrow flag). The constructor takes them in order.
    OptionalStringList rc;
    OptionalStringList meta;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;

    SemVer() noexcept = default;
    SemVer(std::uint32_t major_, std::uint32_t minor_, std::uint32_t patch_, OptionalStringList rc_ = std::nullopt,
           OptionalStringList meta_ = std::nullopt) noexcept
        : rc(std::move(rc_)), meta(std::move(meta_)), major(major_), minor(minor_), patch(patch_) {}

    SemVer clone() const { return *this; }

    // SemVer order: -1, 0 or 1; meta never takes part.
    static int compare(const SemVer& a, const SemVer& b) noexcept;
    // SemVer equality; agrees with compare() == 0.
    static bool equals(const SemVer& a, const SemVer& b) noexcept;

    [[nodiscard]] bool write_text(base::TextSink& sink) const;
    [[nodiscard]] bool write_debug(base::TextSink& sink) const;

    static base::Result<SemVer, ParseError> parse(const char* text, std::size_t len);
    // The same, with the report as UTF-16 where it can be (parse_whole_utf16).
    static Utf16Parse<SemVer> parse_utf16(const char* text, std::size_t len, Utf16Report& report);
};

// The orders are inline: a comparison slot then runs them without a call.
inline int SemVer::compare(const SemVer& a, const SemVer& b) noexcept {
    // major, then minor and patch as one 64-bit number: the numbers decide
    // most comparisons, and so with a single branch.
    const std::uint64_t low_a = std::uint64_t{a.minor} << 32 | a.patch;
    const std::uint64_t low_b = std::uint64_t{b.minor} << 32 | b.patch;
    const int high = order::compare_numbers(a.major, b.major);
    const int numbers = high != 0 ? high : order::compare_numbers(low_a, low_b);
    if (numbers != 0) return numbers;
    // An absent rc ranks above every present one, even an empty one.
    if (!a.rc || !b.rc) return order::compare_numbers(!a.rc, !b.rc);
    return OptionalStringList::compare_present(a.rc, b.rc);
}

inline bool SemVer::equals(const SemVer& a, const SemVer& b) noexcept {
    if (a.major != b.major || a.minor != b.minor || a.patch != b.patch) return false;
    if (a.rc.has_value() != b.rc.has_value()) return false;
    return !a.rc || OptionalStringList::equal_present(a.rc, b.rc);
}

}  // namespace vorel::package::version::semver
