#pragma once
// The grammar of version text: hand-written rules over a shared ParseState.
// Every rule starts at the cursor; on success it leaves the cursor after what
// it consumed, on failure it returns no value. Either way it may offer errors
// to the one kept error, which ends up at the furthest position reached.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "package/version/grammar_error.hpp"
#include "package/version/mod.hpp"
#include "package/version/string_list.hpp"

namespace vorel::package::version {

// One parse call: the borrowed UTF-8 text, the byte cursor and the kept error.
struct ParseState {
    const char* text;
    std::size_t len;
    std::size_t cursor = 0;
    std::optional<GrammarError> kept;
    // An expected list no longer in use, kept for its storage so that the
    // many short-lived errors of one parse rarely allocate.
    std::vector<ExpectedPattern> spare;

    ParseState(const char* t, std::size_t n) noexcept : text(t), len(n) {}
    explicit ParseState(std::string_view t) noexcept : text(t.data()), len(t.size()) {}
};

// Offers an error to the kept one: the further one wins; at one position
// the expected lists merge (longer first, then the other's new entries),
// and a custom-message error wins over one without (the kept one when both
// have one).
void keep_error(ParseState& state, GrammarError offered);

// A set of ASCII characters; nothing beyond ASCII is a member.
struct AsciiSet {
    bool member[128];
    constexpr bool contains(unsigned char b) const noexcept { return b < 128 && member[b]; }
};

inline constexpr std::string_view PART_CHARS = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-";
// PART_CHARS over every byte value, for the one-scan paths (fast_path,
// failure_scan), which read bytes rather than characters.
inline constexpr std::array<bool, 256> PART_CHAR_TABLE = [] {
    std::array<bool, 256> t{};
    for (char c : PART_CHARS) t[static_cast<unsigned char>(c)] = true;
    return t;
}();
// The largest value of an integer.
inline constexpr std::uint64_t U32_MAX = 0xFFFFFFFFu;
inline constexpr char VERSION_PREFIX = 'v';
inline constexpr char SEPARATOR = '.';
inline constexpr char RC_PREFIX = '-';
inline constexpr char META_PREFIX = '+';

// What the labelled steps and rules expect.
inline constexpr std::string_view DIGIT_LABEL = "digit";
inline constexpr std::string_view INTEGER_LABEL = "integer";
inline constexpr std::string_view PART_CHAR_LABEL = "alphanumeric or '-'";
inline constexpr std::string_view LIST_LABEL = "dot-separated list";
inline constexpr std::string_view IDENTIFIER_LABEL = "identifier";

// Rule values: the constants of the rules. They point at constant data, so
// building one costs nothing.
struct PartCharRule {
    const AsciiSet* chars;
    std::string_view label;  // "alphanumeric or '-'"
};

struct ListRule {
    std::string_view label;  // "dot-separated list"
    PartCharRule part_char;
    char separator;
};

struct SemVerRule {
    char digit_first;
    char digit_last;
    std::string_view digit_label;    // "digit"
    std::string_view integer_label;  // "integer"
    char core_separator;
    char version_prefix;
    char rc_prefix;
    ListRule rc;
    char meta_prefix;
    ListRule meta;
};

struct VersionRule {
    SemVerRule semver;
    ListRule dot_separated;
};

// Builders.
PartCharRule part_char();
ListRule dot_separated_list();
SemVerRule semver_parser();
VersionRule version_parser();

struct VersionCore {
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t patch;
};

// Single-character step: consumes c, or offers [Char c] and leaves the cursor.
bool single_char(ParseState& state, char c);

std::optional<char> digit(const SemVerRule& rule, ParseState& state);
// At least one digit. A number above 4294967295 fails at its start with a
// "number too large" error over all its digits.
std::optional<std::uint32_t> integer(const SemVerRule& rule, ParseState& state);
// Exactly three integers with separators between them.
std::optional<VersionCore> parse_version_core(const SemVerRule& rule, ParseState& state);
std::optional<char> parse_part_char(const PartCharRule& rule, ParseState& state);
std::optional<std::string> part(const ListRule& rule, ParseState& state);
// Never fails; a separator is consumed only when a part follows it.
StringList parse_dot_separated_list(const ListRule& rule, ParseState& state);
std::optional<SemVer> semver_rule(const SemVerRule& rule, ParseState& state);
bool identifier_start(ParseState& state);
bool identifier_continue(ParseState& state);
// The text from the start to the cursor, borrowed from the state's text.
std::optional<std::string_view> identifier(ParseState& state);
bool end_of_input(ParseState& state);
// SemVer, then DotSeparated, then Other, each followed by end of input;
// the cursor goes back to the start between alternatives.
std::optional<Version> version_rule(const VersionRule& rule, ParseState& state);

inline constexpr std::string_view TOO_LARGE_MESSAGE = "number too large (at most 4294967295)";

// Whole-text parses without the report: the value, or the kept error.
base::Result<SemVer, GrammarError> parse_semver_errors(const char* text, std::size_t len);
base::Result<DotSeparated, GrammarError> parse_dot_separated_errors(const char* text, std::size_t len);
base::Result<Other, GrammarError> parse_other_errors(const char* text, std::size_t len);
base::Result<Version, GrammarError> parse_version_errors(const char* text, std::size_t len);

}  // namespace vorel::package::version
