#pragma once
// The table of the kinds: what each whole-text parse is made of. A kind's
// parse entries, the tests and the fuzzer all take the pieces from here, so
// a kind's fast path, failure scan, grammar and source id are paired once.
//
//   KindTraits<V>::SOURCE_ID  names the text on the location row of a report
//   KindTraits<V>::fast       the one-scan parse of valid text (fast_path.hpp)
//   KindTraits<V>::scan       the one-scan kept error of invalid text (failure_scan.hpp)
//   KindTraits<V>::grammar    the rules' whole-text run, which both must match (grammar.hpp)
#include <cstddef>
#include <string_view>
#include <type_traits>

#include "base/result.hpp"
#include "package/version/failure_scan.hpp"
#include "package/version/fast_path.hpp"
#include "package/version/grammar.hpp"
#include "package/version/mod.hpp"
#include "package/version/parse_error.hpp"
#include "package/version/report.hpp"

namespace vorel::package::version {

template <class V>
struct KindTraits;

template <>
struct KindTraits<SemVer> {
    static constexpr std::string_view SOURCE_ID = "vorel::package::version::semver::SemVer";
    static constexpr auto fast = fast_semver;
    static constexpr auto scan = semver_failure;
    static constexpr auto grammar = parse_semver_errors;
};

template <>
struct KindTraits<DotSeparated> {
    static constexpr std::string_view SOURCE_ID = "vorel::package::version::dot_separated::DotSeparated";
    static constexpr auto fast = fast_dot_separated;
    static constexpr auto scan = dot_separated_failure;
    static constexpr auto grammar = parse_dot_separated_errors;
};

template <>
struct KindTraits<Other> {
    static constexpr std::string_view SOURCE_ID = "vorel::package::version::other::Other";
    static constexpr auto fast = fast_other;
    static constexpr auto scan = other_failure;
    static constexpr auto grammar = parse_other_errors;
};

// Version tries the kinds of Version::Kind in their order (SemVer, then
// DotSeparated, then Other); its own three pieces do that in one pass each.
template <>
struct KindTraits<Version> {
    static constexpr std::string_view SOURCE_ID = "vorel::package::version::Version";
    static constexpr auto fast = fast_version;
    static constexpr auto scan = version_failure;
    static constexpr auto grammar = parse_version_errors;
};

template <class... V>
struct KindList {
    static constexpr std::size_t size = sizeof...(V);

    // f.template operator()<V>() for each kind in order, while it returns true.
    template <class F>
    static constexpr bool all(F&& f) {
        return (f.template operator()<V>() && ...);
    }

    // The position of T in the list.
    template <class T>
        requires(std::is_same_v<T, V> || ...)
    static constexpr std::size_t index_of = [] {
        std::size_t i = 0;
        (void)((!std::is_same_v<T, V> && ++i) && ...);
        return i;
    }();
};

// Every kind that has a parser, Version last.
using Kinds = KindList<SemVer, DotSeparated, Other, Version>;

// A kind's whole-text parse from its pieces (parse_whole in report.hpp).
template <class V>
base::Result<V, ParseError> parse_kind(const char* text, std::size_t len) {
    using K = KindTraits<V>;
    return parse_whole<V>(K::SOURCE_ID, text, len, K::fast, K::scan, K::grammar);
}

template <class V>
Utf16Parse<V> parse_kind_utf16(const char* text, std::size_t len, Utf16Report& report) {
    using K = KindTraits<V>;
    return parse_whole_utf16<V>(K::SOURCE_ID, text, len, K::fast, K::scan, K::grammar, report);
}

}  // namespace vorel::package::version
