#pragma once
// The error record a grammar rule leaves where it stopped.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorel::package::version {

struct ExpectedPattern {
    enum class Kind : unsigned char { Char, Label, Word, AnyChar, SomethingElse, EndOfInput };

    Kind kind = Kind::SomethingElse;
    char32_t ch = 0;        // Char
    std::string_view text;  // Label, Word: static text (the grammar's constants)

    static constexpr ExpectedPattern character(char32_t c) noexcept { return {Kind::Char, c, {}}; }
    static constexpr ExpectedPattern label(std::string_view t) noexcept { return {Kind::Label, 0, t}; }
    static constexpr ExpectedPattern word(std::string_view t) noexcept { return {Kind::Word, 0, t}; }
    static constexpr ExpectedPattern any_char() noexcept { return {Kind::AnyChar, 0, {}}; }
    static constexpr ExpectedPattern something_else() noexcept { return {Kind::SomethingElse, 0, {}}; }
    static constexpr ExpectedPattern end_of_input() noexcept { return {Kind::EndOfInput, 0, {}}; }

    // Same kind and the same character or text, byte for byte.
    friend constexpr bool operator==(const ExpectedPattern& a, const ExpectedPattern& b) noexcept {
        if (a.kind != b.kind) return false;
        switch (a.kind) {
            case Kind::Char: return a.ch == b.ch;
            case Kind::Label:
            case Kind::Word: return a.text == b.text;
            default: return true;
        }
    }
};

struct GrammarError {
    std::size_t start = 0;  // byte offset of the offending character
    std::size_t end = 0;    // just past it; == start at end of input
    std::optional<char32_t> found;  // empty: end of input
    std::vector<ExpectedPattern> expected;
    // When set, stands in for found and expected.
    std::optional<std::string> custom_message;
};

// An error as the label message and the one-label renderer read it,
// borrowing the entries and the custom message.
struct ErrorView {
    std::size_t start = 0;
    std::size_t end = 0;
    std::optional<char32_t> found;
    std::span<const ExpectedPattern> expected;
    std::optional<std::string_view> custom_message;

    static ErrorView of(const GrammarError& e) noexcept {
        return ErrorView{e.start, e.end, e.found, e.expected,
                         e.custom_message ? std::optional<std::string_view>(*e.custom_message) : std::nullopt};
    }
};

}  // namespace vorel::package::version
