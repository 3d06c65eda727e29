#pragma once
// The table of the kinds: what each whole-text parse is made of. The parse
// entries, the tests and the fuzzer all take a kind's pieces from here, so
// its fast path, failure scan, grammar and source id are paired once.
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "base/result.hpp"
#include "package/version/failure_scan.hpp"
#include "package/version/fast_path.hpp"
#include "package/version/grammar.hpp"
#include "package/version/grammar_error.hpp"
#include "package/version/mod.hpp"
#include "package/version/parse_error.hpp"
#include "package/version/report.hpp"

namespace vorel::package::version {

// One kind: its value type and the pieces of its parse. The fast path and
// the failure scan must give exactly what the grammar gives.
template <class V>
struct KindEntry {
    using Value = V;
    // Names the text on the location row of a failed parse's report.
    std::string_view source_id;
    // The one-scan parse of valid text (fast_path.hpp).
    std::optional<V> (*fast)(std::string_view);
    // The one-scan kept error of invalid text (failure_scan.hpp).
    std::optional<ScannedError> (*scan)(std::string_view);
    // The rules' run over the whole text (grammar.hpp).
    base::Result<V, GrammarError> (*grammar)(const char*, std::size_t);
};

// Every kind that has a parser. Version comes last; its own pieces try
// SemVer, then DotSeparated, then Other, the order of Version::Kind.
inline constexpr std::tuple KIND_TABLE{
    KindEntry<SemVer>{"vorel::package::version::semver::SemVer", fast_semver, semver_failure, parse_semver_errors},
    KindEntry<DotSeparated>{"vorel::package::version::dot_separated::DotSeparated", fast_dot_separated,
                            dot_separated_failure, parse_dot_separated_errors},
    KindEntry<Other>{"vorel::package::version::other::Other", fast_other, other_failure, parse_other_errors},
    KindEntry<Version>{"vorel::package::version::Version", fast_version, version_failure, parse_version_errors},
};

inline constexpr std::size_t KIND_COUNT = std::tuple_size_v<std::remove_const_t<decltype(KIND_TABLE)>>;

// The row of V.
template <class V>
inline constexpr const KindEntry<V>& KIND = std::get<KindEntry<V>>(KIND_TABLE);

// f(row) for each row in order, while it returns true.
template <class F>
constexpr bool for_each_kind(F&& f) {
    return std::apply([&](const auto&... kind) { return (f(kind) && ...); }, KIND_TABLE);
}

// The position of V's row.
template <class V>
inline constexpr std::size_t KIND_INDEX = [] {
    (void)KIND<V>;  // only a kind of the table
    std::size_t i = 0;
    for_each_kind(
        [&](const auto& kind) { return !std::is_same_v<std::remove_cvref_t<decltype(kind)>, KindEntry<V>> && ++i; });
    return i;
}();

// A kind's whole-text parse from its row (parse_whole in report.hpp).
template <class V>
base::Result<V, ParseError> parse_kind(const char* text, std::size_t len) {
    return parse_whole<V>(KIND<V>.source_id, text, len, KIND<V>.fast, KIND<V>.scan, KIND<V>.grammar);
}

template <class V>
Utf16Parse<V> parse_kind_utf16(const char* text, std::size_t len, Utf16Report& report) {
    return parse_whole_utf16<V>(KIND<V>.source_id, text, len, KIND<V>.fast, KIND<V>.scan, KIND<V>.grammar, report);
}

}  // namespace vorel::package::version
