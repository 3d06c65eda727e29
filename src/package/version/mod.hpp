#pragma once
// Version: exactly one of SemVer, DotSeparated, Other (in kind order).
#include <cstddef>
#include <string>
#include <variant>

#include "base/result.hpp"
#include "base/text_sink.hpp"
#include "package/version/dot_separated.hpp"
#include "package/version/other.hpp"
#include "package/version/parse_error.hpp"
#include "package/version/semver.hpp"

namespace vorel::package::version {

using dot_separated::DotSeparated;
using other::Other;
using semver::SemVer;

class Version {
public:
    using Kind = std::variant<SemVer, DotSeparated, Other>;

    Version(SemVer v) : kind_(std::move(v)) {}
    Version(DotSeparated v) : kind_(std::move(v)) {}
    Version(Other v) : kind_(std::move(v)) {}

    const Kind& kind() const noexcept { return kind_; }
    // Non-null when the Version holds that kind.
    const SemVer* semver() const noexcept { return std::get_if<SemVer>(&kind_); }
    const DotSeparated* dot_separated() const noexcept { return std::get_if<DotSeparated>(&kind_); }
    const Other* other() const noexcept { return std::get_if<Other>(&kind_); }

    Version clone() const { return *this; }

    // Version order: kind order first, then the kind's own order. -1, 0 or 1.
    static int compare(const Version& a, const Version& b) noexcept;
    static bool equals(const Version& a, const Version& b) noexcept;

    [[nodiscard]] bool write_text(base::TextSink& sink) const;
    [[nodiscard]] bool write_debug(base::TextSink& sink) const;
    std::string debug_string() const;

    static base::Result<Version, ParseError> parse(const char* text, std::size_t len);
    // The same, with the report as UTF-16 where it can be (parse_whole_utf16).
    static Utf16Parse<Version> parse_utf16(const char* text, std::size_t len, Utf16Report& report);

private:
    // Leaves the bytes after the kind index free for whoever holds the
    // Version as a member of the same attribute (the instance records).
    [[no_unique_address]] Kind kind_;
};

inline int Version::compare(const Version& a, const Version& b) noexcept {
    // Kinds decide first; contents only within one kind.
    const std::size_t ka = a.kind_.index();
    const std::size_t kb = b.kind_.index();
    if (ka != kb) return ka < kb ? -1 : 1;
    if (const SemVer* s = a.semver()) return SemVer::compare(*s, *b.semver());
    if (const DotSeparated* d = a.dot_separated()) return DotSeparated::compare(*d, *b.dot_separated());
    return Other::compare(*a.other(), *b.other());
}

inline bool Version::equals(const Version& a, const Version& b) noexcept {
    if (a.kind_.index() != b.kind_.index()) return false;
    if (const SemVer* s = a.semver()) return SemVer::equals(*s, *b.semver());
    if (const DotSeparated* d = a.dot_separated()) return DotSeparated::equals(*d, *b.dot_separated());
    return Other::equals(*a.other(), *b.other());
}

}  // namespace vorel::package::version
