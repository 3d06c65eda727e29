#pragma once
// Whole-text parses for texts that do not parse: the error the grammar keeps,
// without the values.
//
// Each function gives exactly the kept error that the grammar's run gives
// for the same text (parse_*_errors in grammar.hpp), or nothing when the text
// parses. The rules run as the grammar runs them, but build no value, and
// their errors are a position and a few entry numbers until the one kept at
// the end becomes a ScannedError.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "package/version/grammar_error.hpp"
#include "package/version/mod.hpp"

namespace vorel::package::version {

// A kept error in a record of fixed size: its list holds each of the
// grammar's entries at most once.
struct ScannedError {
    static constexpr std::size_t CAPACITY = 10;

    std::size_t start = 0;
    std::size_t end = 0;
    std::optional<char32_t> found;
    bool too_large = false;  // the custom message TOO_LARGE_MESSAGE instead of the list
    std::size_t size = 0;
    std::array<ExpectedPattern, CAPACITY> expected;

    ErrorView view() const noexcept;
    GrammarError to_grammar_error() const;
};

std::optional<ScannedError> semver_failure(std::string_view text);
std::optional<ScannedError> dot_separated_failure(std::string_view text);
std::optional<ScannedError> other_failure(std::string_view text);
std::optional<ScannedError> version_failure(std::string_view text);

}  // namespace vorel::package::version
