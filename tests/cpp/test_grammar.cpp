// Grammar rules: values, cursor after success and failure, the kept error,
// and how offered errors merge.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "version_test_util.hpp"

namespace {

using namespace vorel_test;
using v::ExpectedPattern;
using v::GrammarError;
using v::ParseState;

using Shown = std::optional<std::string>;

// A rule under test: runs it and gives its value in a compact text form, or
// nullopt on failure. The name only labels the row.
struct Rule {
    // Each row gets a fresh ParseState; run may move st.cursor and change st.kept, and the test
    // checks both afterwards.
    const char* name;
    std::function<Shown(ParseState&)> run;
};

// Turns a rule's optional result into an optional string through form, so every row compares the
// same way; a failed result stays nullopt and form is not called.
template <class T, class Form>
Shown shown(const std::optional<T>& r, Form form) {
    return r ? Shown(form(*r)) : std::nullopt;
}

// For rules whose value is a single char, such as digit and parse_part_char.
std::string one_char(char c) { return std::string(1, c); }

// A fresh parser object is built on each run, so no state carries over between rows.
const Rule DIGIT{"digit", [](ParseState& st) { return shown(v::digit(v::semver_parser(), st), one_char); }};
// The value is printed in decimal, so leading zeros disappear: "007" shows as "7" while the cursor
// still stands at 3.
const Rule INTEGER{"integer", [](ParseState& st) {
                       return shown(v::integer(v::semver_parser(), st),
                                    [](std::uint32_t n) { return std::to_string(n); });
                   }};
const Rule VERSION_CORE{"parse_version_core", [](ParseState& st) {
                            return shown(v::parse_version_core(v::semver_parser(), st), [](const v::VersionCore& c) {
                                return std::to_string(c.major) + "." + std::to_string(c.minor) + "." +
                                       std::to_string(c.patch);
                            });
                        }};
// Uses the part_char parser object, whose failures carry the "alphanumeric or '-'" label.
const Rule PART_CHAR{"parse_part_char",
                     [](ParseState& st) { return shown(v::parse_part_char(v::part_char(), st), one_char); }};
// v::part's result is returned as it is, so it must already convert to an optional string.
const Rule PART{"part", [](ParseState& st) { return v::part(v::dot_separated_list(), st); }};
// This rule has no failure value: it always returns a StringList. An empty list with the cursor
// left in place ("[]" at 0 for ".1") is how a non-match shows.
const Rule LIST{"parse_dot_separated_list", [](ParseState& st) {
                    const v::StringList parts = v::parse_dot_separated_list(v::dot_separated_list(), st);
                    std::string s = "[";
                    // Parts are joined with '|', so "1.2.3-rc" shows as "[1|2|3-rc]".
                    for (std::size_t i = 0; i < parts.size(); ++i) s += (i ? "|" : "") + std::string(parts[i]);
                    return Shown(s + "]");
                }};
// Shown through the shared text helper, so a leading 'v' does not appear: "v1.2.3" shows as
// "1.2.3".
const Rule SEMVER_RULE{"semver_rule", [](ParseState& st) {
                           return shown(v::semver_rule(v::semver_parser(), st),
                                        [](const v::SemVer& s) { return text(s); });
                       }};
// identifier takes only the state and yields a view into the text, which is copied here.
const Rule IDENTIFIER{"identifier", [](ParseState& st) {
                          return shown(v::identifier(st), [](std::string_view id) { return std::string(id); });
                      }};
// The rule gives a bool, so success is shown as an empty string to keep it apart from nullopt.
const Rule END_OF_INPUT{"end_of_input", [](ParseState& st) { return v::end_of_input(st) ? Shown("") : std::nullopt; }};

// One row: a rule, its input, and what value, cursor and kept error it must leave behind.
struct RuleCase {
    const Rule* rule;
    std::string text;
    Shown value;         // nullopt: the rule fails
    std::size_t cursor;  // after the rule
    // describe()'s form of st.kept: "none"; "(start,end) found [expected, ...]" with EOI for the
    // end of text; or "(start,end) !message" for a custom error.
    std::string kept;
};

// Lets gtest name a failing row by its rule and input.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.rule->name << " on \"" << c.text << "\""; }

// The part-char label as describe prints it, with its quotes, shared by all rows that expect it.
const std::string ALNUM = "\"alphanumeric or '-'\"";

class GrammarRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(GrammarRule, ValueCursorAndKeptError) {
    const RuleCase& c = GetParam();
    // Starts at cursor 0 with no kept error.
    ParseState st(c.text);
    const auto value = c.rule->run(st);
    EXPECT_EQ(value, c.value);
    // Checked on failure too, because rules do not always rewind: VERSION_CORE on "1.2" fails with
    // the cursor at 3.
    EXPECT_EQ(st.cursor, c.cursor);
    EXPECT_EQ(describe(st.kept), c.kept);
}

// Worked examples. INTEGER on "00000000004294967295x" reads 20 digits to 4294967295, since leading
// zeros do not count toward the limit; the kept (20,21) 'x' error is its failed try at one more
// digit. "4294967296" is one above the limit, so it fails back at 0 with a custom error spanning
// all 10 digits.
INSTANTIATE_TEST_SUITE_P(
    Grammar, GrammarRule,
    ::testing::Values(
        RuleCase{&DIGIT, "7", "7", 1, "none"}, RuleCase{&DIGIT, "x", std::nullopt, 0, "(0,1) 'x' [\"digit\"]"},
        RuleCase{&DIGIT, "", std::nullopt, 0, "(0,0) EOI [\"digit\"]"},
        RuleCase{&INTEGER, "0", "0", 1, "(1,1) EOI [\"digit\"]"},
        RuleCase{&INTEGER, "007", "7", 3, "(3,3) EOI [\"digit\"]"},
        RuleCase{&INTEGER, "4294967295", "4294967295", 10, "(10,10) EOI [\"digit\"]"},
        RuleCase{&INTEGER, "0000000000000042", "42", 16, "(16,16) EOI [\"digit\"]"},
        RuleCase{&INTEGER, "00000000004294967295x", "4294967295", 20, "(20,21) 'x' [\"digit\"]"},
        RuleCase{&INTEGER, "x", std::nullopt, 0, "(0,1) 'x' [\"integer\"]"},
        RuleCase{&INTEGER, "", std::nullopt, 0, "(0,0) EOI [\"integer\"]"},
        // Too large: fails at its start with one error over all its digits.
        RuleCase{&INTEGER, "4294967296", std::nullopt, 0, "(0,10) !number too large (at most 4294967295)"},
        RuleCase{&INTEGER, "99999999999999999999999999.", std::nullopt, 0,
                 "(0,26) !number too large (at most 4294967295)"},
        RuleCase{&VERSION_CORE, "1.2", std::nullopt, 3, "(3,3) EOI [\"digit\", '.']"},
        RuleCase{&VERSION_CORE, "1..2", std::nullopt, 1, "(2,3) '.' [\"integer\"]"},
        RuleCase{&VERSION_CORE, "1.2.", std::nullopt, 3, "(4,4) EOI [\"integer\"]"},
        RuleCase{&VERSION_CORE, "1.2.3.4", "1.2.3", 5, "(5,6) '.' [\"digit\"]"},
        RuleCase{&VERSION_CORE, ".1.2.3", std::nullopt, 0, "(0,1) '.' [\"integer\"]"},
        RuleCase{&VERSION_CORE, "1.99999999999.0", std::nullopt, 1, "(2,13) !number too large (at most 4294967295)"},
        RuleCase{&PART_CHAR, "-", "-", 1, "none"},
        RuleCase{&PART_CHAR, "_", std::nullopt, 0, "(0,1) '_' [" + ALNUM + "]"},
        RuleCase{&PART_CHAR, "\xc3\xa9", std::nullopt, 0, "(0,2) '\xc3\xa9' [" + ALNUM + "]"},
        RuleCase{&PART, "a-B9.", "a-B9", 4, "(4,5) '.' [" + ALNUM + "]"},
        RuleCase{&PART, ".", std::nullopt, 0, "(0,1) '.' [" + ALNUM + "]"},
        RuleCase{&LIST, "", "[]", 0, "(0,0) EOI [\"dot-separated list\"]"},
        RuleCase{&LIST, ".1", "[]", 0, "(0,1) '.' [\"dot-separated list\"]"},
        RuleCase{&LIST, "1..2", "[1]", 1, "(2,3) '.' [" + ALNUM + "]"},
        RuleCase{&LIST, "1.", "[1]", 1, "(2,2) EOI [" + ALNUM + "]"},
        RuleCase{&LIST, "-", "[-]", 1, "(1,1) EOI [" + ALNUM + ", '.']"},
        RuleCase{&LIST, "a-b", "[a-b]", 3, "(3,3) EOI [" + ALNUM + ", '.']"},
        RuleCase{&LIST, "1.2.3-rc", "[1|2|3-rc]", 8, "(8,8) EOI [" + ALNUM + ", '.']"},
        RuleCase{&LIST, "a b", "[a]", 1, "(1,2) ' ' [" + ALNUM + ", '.']"},
        RuleCase{&LIST, "\xc3\xa9", "[]", 0, "(0,2) '\xc3\xa9' [\"dot-separated list\"]"},
        RuleCase{&SEMVER_RULE, "x", std::nullopt, 0, "(0,1) 'x' ['v', \"integer\"]"},
        RuleCase{&SEMVER_RULE, "1.2.3x", "1.2.3", 5, "(5,6) 'x' [\"digit\", '-', '+']"},
        RuleCase{&SEMVER_RULE, "", std::nullopt, 0, "(0,0) EOI ['v', \"integer\"]"},
        RuleCase{&SEMVER_RULE, "v", std::nullopt, 1, "(1,1) EOI [\"integer\"]"},
        RuleCase{&SEMVER_RULE, "V1.2.3", std::nullopt, 0, "(0,1) 'V' ['v', \"integer\"]"},
        RuleCase{&SEMVER_RULE, "v1.2.3", "1.2.3", 6, "(6,6) EOI [\"digit\", '-', '+']"},
        RuleCase{&SEMVER_RULE, "01.2.3", "1.2.3", 6, "(6,6) EOI [\"digit\", '-', '+']"},
        RuleCase{&SEMVER_RULE, "1.2.3-", "1.2.3-", 6, "(6,6) EOI [\"dot-separated list\", '+']"},
        RuleCase{&SEMVER_RULE, "1.2.3+", "1.2.3+", 6, "(6,6) EOI [\"dot-separated list\"]"},
        RuleCase{&SEMVER_RULE, "1.2.3-+", "1.2.3-+", 7, "(7,7) EOI [\"dot-separated list\"]"},
        RuleCase{&SEMVER_RULE, "1.2.3-rc.1+b.5", "1.2.3-rc.1+b.5", 14, "(14,14) EOI [" + ALNUM + ", '.']"},
        // The 'v' error at 0 and the too-large error at 0: the custom one is kept whole.
        RuleCase{&SEMVER_RULE, "4294967296.0.0", std::nullopt, 0, "(0,10) !number too large (at most 4294967295)"},
        RuleCase{&SEMVER_RULE, "v4294967296.0.0", std::nullopt, 1, "(1,11) !number too large (at most 4294967295)"},
        RuleCase{&IDENTIFIER, "a_b", "a_b", 3, "(3,3) EOI [\"identifier\"]"},
        RuleCase{&IDENTIFIER, "_x", "_x", 2, "(2,2) EOI [\"identifier\"]"},
        RuleCase{&IDENTIFIER, "x1", "x1", 2, "(2,2) EOI [\"identifier\"]"},
        RuleCase{&IDENTIFIER,
                 "\xc3\xa9"
                 "bc",
                 "\xc3\xa9"
                 "bc",
                 4, "(4,4) EOI [\"identifier\"]"},
        RuleCase{&IDENTIFIER, "123", std::nullopt, 0, "(0,1) '1' [\"identifier\"]"},
        RuleCase{&IDENTIFIER, "", std::nullopt, 0, "(0,0) EOI [\"identifier\"]"},
        RuleCase{&IDENTIFIER, "a-b", "a", 1, "(1,2) '-' [\"identifier\"]"},
        RuleCase{&IDENTIFIER, "e\xcc\x81x", "e\xcc\x81x", 4, "(4,4) EOI [\"identifier\"]"},  // U+0301 continues
        RuleCase{&END_OF_INPUT, "", "", 0, "none"},
        RuleCase{&END_OF_INPUT, "\xe6\x97\xa5", std::nullopt, 0, "(0,3) '\xe6\x97\xa5' [EOI]"}));

// A labelled rule never swallows what was expected before it began, and an
// error further inside it keeps its own entries.
TEST(Grammar, LabelledRuleSetsTheKeptErrorAside) {
    // One parser object is reused across all the blocks below.
    const v::SemVerRule sr = v::semver_parser();
    {
        ParseState st("x");
        // Both steps fail on 'x' at 0, so their expectations merge in call order.
        EXPECT_FALSE(v::single_char(st, 'v'));
        EXPECT_FALSE(v::integer(sr, st));
        EXPECT_EQ(describe(st.kept), "(0,1) 'x' ['v', \"integer\"]");
    }
    {
        // A kept error at the rule's start already holding the label: merged, not doubled.
        ParseState st("x");
        // Failing twice at the same start adds no second "integer" entry.
        EXPECT_FALSE(v::integer(sr, st));
        EXPECT_FALSE(v::integer(sr, st));
        EXPECT_EQ(describe(st.kept), "(0,1) 'x' [\"integer\"]");
    }
    {
        // A kept error beyond the rule survives it.
        ParseState st("1.x");
        // The kept error starts at 3, beyond where integer stops after reading "1".
        st.kept = GrammarError{3, 3, std::nullopt, {ExpectedPattern::word("w")}, std::nullopt};
        // integer's own failed digit attempt at (1,2) '.' lies behind 3 and is dropped.
        EXPECT_TRUE(v::integer(sr, st));
        EXPECT_EQ(describe(st.kept), "(3,3) EOI [`w`]");
    }
    {
        // Started in the middle of the text, the label stands at that start.
        ParseState st("ab.c");
        // Placed on 'c', so the list reads one part and fails at the end of the text.
        st.cursor = 3;
        const auto parts = v::parse_dot_separated_list(v::dot_separated_list(), st);
        EXPECT_EQ(parts, v::StringList{"c"});
        EXPECT_EQ(describe(st.kept), "(4,4) EOI [" + ALNUM + ", '.']");
        // At 2 the text holds '.', so the list matches nothing and the cursor stays put.
        st.cursor = 2;
        EXPECT_TRUE(v::parse_dot_separated_list(v::dot_separated_list(), st).empty());
        EXPECT_EQ(st.cursor, 2u);
        EXPECT_EQ(describe(st.kept), "(4,4) EOI [" + ALNUM + ", '.']");  // (2,3) is behind it
    }
}

// A plain error; found is nullopt when the error is at the end of the text.
GrammarError err(std::size_t start, std::size_t end, std::optional<char32_t> found,
                 std::vector<ExpectedPattern> expected) {
    return GrammarError{start, end, found, std::move(expected), std::nullopt};
}

// A custom error: no found character and no expectations, only a message.
GrammarError custom(std::size_t start, std::size_t end, std::string message) {
    return GrammarError{start, end, std::nullopt, {}, std::move(message)};
}

// A kept error, an offered error, and describe()'s form of the result.
struct MergeCase {
    std::string name;
    GrammarError kept;
    GrammarError offered;
    std::string want;
};

// Errors are compared by start. At equal starts the expectation lists join, the longer list goes
// first (kept first on a tie), duplicates are dropped, and the kept error's span and found
// character remain. A later start replaces the kept error and an earlier start is dropped. A
// custom error at an equal start beats a plain one whole, and a custom kept error stays against
// any offer at its start.
TEST(Grammar, KeepErrorMerges) {
    using P = ExpectedPattern;
    // Shared so that the longer-list rows hold the same label on both sides.
    const auto alnum = P::label("alphanumeric or '-'");
    const std::vector<MergeCase> cases = {
        {"same length: kept first", err(1, 2, U'x', {P::label("digit")}), err(1, 2, U'x', {P::character('-')}),
         "(1,2) 'x' [\"digit\", '-']"},
        {"longer offered leads", err(1, 2, U' ', {P::label("integer")}), err(1, 2, U' ', {alnum, P::character('.')}),
         "(1,2) ' ' [" + ALNUM + ", '.', \"integer\"]"},
        {"longer kept leads", err(1, 2, U' ', {alnum, P::character('.')}), err(1, 2, U' ', {P::label("integer")}),
         "(1,2) ' ' [" + ALNUM + ", '.', \"integer\"]"},
        {"duplicates dropped", err(0, 1, U'a', {P::character('v'), P::end_of_input()}),
         err(0, 1, U'a', {P::end_of_input(), P::label("identifier"), P::character('v')}),
         "(0,1) 'a' [EOI, \"identifier\", 'v']"},
        {"equal kind, different payload", err(0, 1, U'a', {P::character('a')}), err(0, 1, U'a', {P::word("a")}),
         "(0,1) 'a' ['a', `a`]"},
        {"span and found stay the kept one's", err(2, 2, std::nullopt, {P::label("digit")}),
         err(2, 3, U'q', {P::label("x")}), "(2,2) EOI [\"digit\", \"x\"]"},
        {"further replaces", err(1, 2, U'a', {P::label("digit"), P::character('.')}),
         err(3, 3, std::nullopt, {P::end_of_input()}), "(3,3) EOI [EOI]"},
        {"behind is dropped", err(3, 3, std::nullopt, {P::end_of_input()}), err(1, 2, U'a', {P::label("digit")}),
         "(3,3) EOI [EOI]"},
        {"custom offered at equal position wins whole", err(0, 1, U'4', {P::character('v')}), custom(0, 10, "big"),
         "(0,10) !big"},
        {"custom kept at equal position stays", custom(0, 10, "big"),
         err(0, 1, U'4', {P::character('v'), P::label("x")}), "(0,10) !big"},
        {"both custom: the kept one stays", custom(0, 10, "first"), custom(0, 4, "second"), "(0,10) !first"},
        {"further plain replaces custom", custom(0, 10, "big"), err(11, 12, U'x', {P::end_of_input()}),
         "(11,12) 'x' [EOI]"},
        {"custom behind is dropped", err(5, 5, std::nullopt, {P::end_of_input()}), custom(0, 10, "big"),
         "(5,5) EOI [EOI]"},
    };
    for (const auto& c : cases) {
        // Every case starts from an empty state: the first keep_error sets c.kept and the second
        // offers c.offered against it.
        ParseState st("");
        v::keep_error(st, c.kept);
        v::keep_error(st, c.offered);
        EXPECT_EQ(describe(st.kept), c.want) << c.name;
    }
    // A single offer onto an empty state is taken over unchanged.
    ParseState first("");
    v::keep_error(first, err(4, 5, U'z', {P::label("a")}));
    EXPECT_EQ(describe(first.kept), "(4,5) 'z' [\"a\"]");
}

// Single-character steps offer their errors under the same rules.
TEST(Grammar, StepErrorsMeetTheKeptError) {
    ParseState st("12x");
    // A custom error over the first two characters.
    st.kept = custom(0, 2, "big");
    // 'v' fails on '1' at 0, the same start as the custom error, so the custom error stays whole.
    EXPECT_FALSE(v::single_char(st, 'v'));
    EXPECT_EQ(describe(st.kept), "(0,2) !big");
    st.cursor = 2;
    // Fails on 'x' at 2; a later start than 0, so it replaces the custom error.
    EXPECT_FALSE(v::end_of_input(st));
    EXPECT_EQ(describe(st.kept), "(2,3) 'x' [EOI]");
    EXPECT_FALSE(v::single_char(st, '.'));
    // The second identical failure does not add '.' again.
    EXPECT_FALSE(v::single_char(st, '.'));
    EXPECT_EQ(describe(st.kept), "(2,3) 'x' [EOI, '.']");
    st.cursor = 1;
    // An error starting at 1 lies behind 2 and is dropped.
    EXPECT_FALSE(v::single_char(st, '+'));
    EXPECT_EQ(describe(st.kept), "(2,3) 'x' [EOI, '.']");
}

}  // namespace
