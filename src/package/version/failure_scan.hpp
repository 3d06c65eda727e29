#pragma once
// Whole-text parses for texts that do not parse: the error the grammar keeps,
// without the values.
//
// Each function gives exactly the kept error that the grammar's run gives
// for the same text (parse_*_errors in grammar.hpp), or nothing when the text
// parses. The rules run as the grammar runs them, but build no value, and
// their errors are a position and a few entry numbers until the one kept at
// the end becomes a GrammarError.
#include <optional>
#include <string_view>

#include "package/version/grammar_error.hpp"
#include "package/version/mod.hpp"

namespace vorel::package::version {

std::optional<GrammarError> semver_failure(std::string_view text);
std::optional<GrammarError> dot_separated_failure(std::string_view text);
std::optional<GrammarError> other_failure(std::string_view text);
std::optional<GrammarError> version_failure(std::string_view text);

// The scan of kind V.
template <class V>
std::optional<GrammarError> failure_scan(std::string_view text);
template <>
inline std::optional<GrammarError> failure_scan<SemVer>(std::string_view text) {
    return semver_failure(text);
}
template <>
inline std::optional<GrammarError> failure_scan<DotSeparated>(std::string_view text) {
    return dot_separated_failure(text);
}
template <>
inline std::optional<GrammarError> failure_scan<Other>(std::string_view text) {
    return other_failure(text);
}
template <>
inline std::optional<GrammarError> failure_scan<Version>(std::string_view text) {
    return version_failure(text);
}

}  // namespace vorel::package::version
