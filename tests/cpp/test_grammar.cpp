// Grammar rules: values, cursor after success and failure, the kept error,
// and how offered errors merge.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "version_test_util.hpp"

namespace {

using namespace vorel_test;
using v::ExpectedPattern;
using v::GrammarError;
using v::ParseState;

// Runs one named rule; its value in a compact text form, or nullopt on failure.
std::optional<std::string> run_rule(const std::string& rule, ParseState& st) {
    const v::SemVerRule sr = v::semver_parser();
    const v::ListRule lr = v::dot_separated_list();
    const v::PartCharRule pr = v::part_char();
    auto join = [](const v::StringList& parts) {
        std::string s = "[";
        for (std::size_t i = 0; i < parts.size(); ++i) s += (i ? "|" : "") + parts[i];
        return s + "]";
    };
    if (rule == "digit") {
        auto r = v::digit(sr, st);
        return r ? std::optional<std::string>(std::string(1, *r)) : std::nullopt;
    }
    if (rule == "integer") {
        auto r = v::integer(sr, st);
        return r ? std::optional<std::string>(std::to_string(*r)) : std::nullopt;
    }
    if (rule == "parse_version_core") {
        auto r = v::parse_version_core(sr, st);
        if (!r) return std::nullopt;
        return std::to_string(r->major) + "." + std::to_string(r->minor) + "." + std::to_string(r->patch);
    }
    if (rule == "parse_part_char") {
        auto r = v::parse_part_char(pr, st);
        return r ? std::optional<std::string>(std::string(1, *r)) : std::nullopt;
    }
    if (rule == "part") return v::part(lr, st);
    if (rule == "parse_dot_separated_list") return join(v::parse_dot_separated_list(lr, st));
    if (rule == "semver_rule") {
        auto r = v::semver_rule(sr, st);
        return r ? std::optional<std::string>(text(*r)) : std::nullopt;
    }
    if (rule == "identifier") {
        auto r = v::identifier(st);
        return r ? std::optional<std::string>(std::string(*r)) : std::nullopt;
    }
    if (rule == "end_of_input") return v::end_of_input(st) ? std::optional<std::string>("") : std::nullopt;
    ADD_FAILURE() << "unknown rule " << rule;
    return std::nullopt;
}

struct RuleCase {
    std::string rule;
    std::string text;
    std::optional<std::string> value;  // nullopt: the rule fails
    std::size_t cursor;                // after the rule
    std::string kept;
};

const std::string kAlnum = "\"alphanumeric or '-'\"";

class GrammarRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(GrammarRule, ValueCursorAndKeptError) {
    const RuleCase& c = GetParam();
    ParseState st(c.text);
    const auto value = run_rule(c.rule, st);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(st.cursor, c.cursor);
    EXPECT_EQ(describe(st.kept), c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, GrammarRule,
    ::testing::Values(
        RuleCase{"digit", "7", "7", 1, "none"},
        RuleCase{"digit", "x", std::nullopt, 0, "(0,1) 'x' [\"digit\"]"},
        RuleCase{"digit", "", std::nullopt, 0, "(0,0) EOI [\"digit\"]"},
        RuleCase{"integer", "0", "0", 1, "(1,1) EOI [\"digit\"]"},
        RuleCase{"integer", "007", "7", 3, "(3,3) EOI [\"digit\"]"},
        RuleCase{"integer", "4294967295", "4294967295", 10, "(10,10) EOI [\"digit\"]"},
        RuleCase{"integer", "0000000000000042", "42", 16, "(16,16) EOI [\"digit\"]"},
        RuleCase{"integer", "00000000004294967295x", "4294967295", 20, "(20,21) 'x' [\"digit\"]"},
        RuleCase{"integer", "x", std::nullopt, 0, "(0,1) 'x' [\"integer\"]"},
        RuleCase{"integer", "", std::nullopt, 0, "(0,0) EOI [\"integer\"]"},
        // Too large: fails at its start with one error over all its digits.
        RuleCase{"integer", "4294967296", std::nullopt, 0, "(0,10) !number too large (at most 4294967295)"},
        RuleCase{"integer", "99999999999999999999999999.", std::nullopt, 0,
                 "(0,26) !number too large (at most 4294967295)"},
        RuleCase{"parse_version_core", "1.2", std::nullopt, 3, "(3,3) EOI [\"digit\", '.']"},
        RuleCase{"parse_version_core", "1..2", std::nullopt, 1, "(2,3) '.' [\"integer\"]"},
        RuleCase{"parse_version_core", "1.2.", std::nullopt, 3, "(4,4) EOI [\"integer\"]"},
        RuleCase{"parse_version_core", "1.2.3.4", "1.2.3", 5, "(5,6) '.' [\"digit\"]"},
        RuleCase{"parse_version_core", ".1.2.3", std::nullopt, 0, "(0,1) '.' [\"integer\"]"},
        RuleCase{"parse_version_core", "1.99999999999.0", std::nullopt, 1,
                 "(2,13) !number too large (at most 4294967295)"},
        RuleCase{"parse_part_char", "-", "-", 1, "none"},
        RuleCase{"parse_part_char", "_", std::nullopt, 0, "(0,1) '_' [" + kAlnum + "]"},
        RuleCase{"parse_part_char", "\xc3\xa9", std::nullopt, 0, "(0,2) '\xc3\xa9' [" + kAlnum + "]"},
        RuleCase{"part", "a-B9.", "a-B9", 4, "(4,5) '.' [" + kAlnum + "]"},
        RuleCase{"part", ".", std::nullopt, 0, "(0,1) '.' [" + kAlnum + "]"},
        RuleCase{"parse_dot_separated_list", "", "[]", 0, "(0,0) EOI [\"dot-separated list\"]"},
        RuleCase{"parse_dot_separated_list", ".1", "[]", 0, "(0,1) '.' [\"dot-separated list\"]"},
        RuleCase{"parse_dot_separated_list", "1..2", "[1]", 1, "(2,3) '.' [" + kAlnum + "]"},
        RuleCase{"parse_dot_separated_list", "1.", "[1]", 1, "(2,2) EOI [" + kAlnum + "]"},
        RuleCase{"parse_dot_separated_list", "-", "[-]", 1, "(1,1) EOI [" + kAlnum + ", '.']"},
        RuleCase{"parse_dot_separated_list", "a-b", "[a-b]", 3, "(3,3) EOI [" + kAlnum + ", '.']"},
        RuleCase{"parse_dot_separated_list", "1.2.3-rc", "[1|2|3-rc]", 8, "(8,8) EOI [" + kAlnum + ", '.']"},
        RuleCase{"parse_dot_separated_list", "a b", "[a]", 1, "(1,2) ' ' [" + kAlnum + ", '.']"},
        RuleCase{"parse_dot_separated_list", "\xc3\xa9", "[]", 0, "(0,2) '\xc3\xa9' [\"dot-separated list\"]"},
        RuleCase{"semver_rule", "x", std::nullopt, 0, "(0,1) 'x' ['v', \"integer\"]"},
        RuleCase{"semver_rule", "1.2.3x", "1.2.3", 5, "(5,6) 'x' [\"digit\", '-', '+']"},
        RuleCase{"semver_rule", "", std::nullopt, 0, "(0,0) EOI ['v', \"integer\"]"},
        RuleCase{"semver_rule", "v", std::nullopt, 1, "(1,1) EOI [\"integer\"]"},
        RuleCase{"semver_rule", "V1.2.3", std::nullopt, 0, "(0,1) 'V' ['v', \"integer\"]"},
        RuleCase{"semver_rule", "v1.2.3", "1.2.3", 6, "(6,6) EOI [\"digit\", '-', '+']"},
        RuleCase{"semver_rule", "01.2.3", "1.2.3", 6, "(6,6) EOI [\"digit\", '-', '+']"},
        RuleCase{"semver_rule", "1.2.3-", "1.2.3-", 6, "(6,6) EOI [\"dot-separated list\", '+']"},
        RuleCase{"semver_rule", "1.2.3+", "1.2.3+", 6, "(6,6) EOI [\"dot-separated list\"]"},
        RuleCase{"semver_rule", "1.2.3-+", "1.2.3-+", 7, "(7,7) EOI [\"dot-separated list\"]"},
        RuleCase{"semver_rule", "1.2.3-rc.1+b.5", "1.2.3-rc.1+b.5", 14, "(14,14) EOI [" + kAlnum + ", '.']"},
        // The 'v' error at 0 and the too-large error at 0: the custom one is kept whole.
        RuleCase{"semver_rule", "4294967296.0.0", std::nullopt, 0, "(0,10) !number too large (at most 4294967295)"},
        RuleCase{"semver_rule", "v4294967296.0.0", std::nullopt, 1, "(1,11) !number too large (at most 4294967295)"},
        RuleCase{"identifier", "a_b", "a_b", 3, "(3,3) EOI [\"identifier\"]"},
        RuleCase{"identifier", "_x", "_x", 2, "(2,2) EOI [\"identifier\"]"},
        RuleCase{"identifier", "x1", "x1", 2, "(2,2) EOI [\"identifier\"]"},
        RuleCase{"identifier", "\xc3\xa9" "bc", "\xc3\xa9" "bc", 4, "(4,4) EOI [\"identifier\"]"},
        RuleCase{"identifier", "123", std::nullopt, 0, "(0,1) '1' [\"identifier\"]"},
        RuleCase{"identifier", "", std::nullopt, 0, "(0,0) EOI [\"identifier\"]"},
        RuleCase{"identifier", "a-b", "a", 1, "(1,2) '-' [\"identifier\"]"},
        RuleCase{"identifier", "e\xcc\x81x", "e\xcc\x81x", 4, "(4,4) EOI [\"identifier\"]"},  // U+0301 continues
        RuleCase{"end_of_input", "", "", 0, "none"},
        RuleCase{"end_of_input", "\xe6\x97\xa5", std::nullopt, 0, "(0,3) '\xe6\x97\xa5' [EOI]"}));

// A labelled rule never swallows what was expected before it began, and an
// error further inside it keeps its own entries.
TEST(Grammar, LabelledRuleSetsTheKeptErrorAside) {
    const v::SemVerRule sr = v::semver_parser();
    {
        ParseState st("x");
        EXPECT_FALSE(v::single_char(st, 'v'));
        EXPECT_FALSE(v::integer(sr, st));
        EXPECT_EQ(describe(st.kept), "(0,1) 'x' ['v', \"integer\"]");
    }
    {
        // A kept error at the rule's start already holding the label: merged, not doubled.
        ParseState st("x");
        EXPECT_FALSE(v::integer(sr, st));
        EXPECT_FALSE(v::integer(sr, st));
        EXPECT_EQ(describe(st.kept), "(0,1) 'x' [\"integer\"]");
    }
    {
        // A kept error beyond the rule survives it.
        ParseState st("1.x");
        st.kept = GrammarError{3, 3, std::nullopt, {ExpectedPattern::word("w")}, std::nullopt};
        EXPECT_TRUE(v::integer(sr, st));
        EXPECT_EQ(describe(st.kept), "(3,3) EOI [`w`]");
    }
    {
        // Started in the middle of the text, the label stands at that start.
        ParseState st("ab.c");
        st.cursor = 3;
        const auto parts = v::parse_dot_separated_list(v::dot_separated_list(), st);
        EXPECT_EQ(parts, v::StringList{"c"});
        EXPECT_EQ(describe(st.kept), "(4,4) EOI [" + kAlnum + ", '.']");
        st.cursor = 2;
        EXPECT_TRUE(v::parse_dot_separated_list(v::dot_separated_list(), st).empty());
        EXPECT_EQ(st.cursor, 2u);
        EXPECT_EQ(describe(st.kept), "(4,4) EOI [" + kAlnum + ", '.']");  // (2,3) is behind it
    }
}

GrammarError err(std::size_t start, std::size_t end, std::optional<char32_t> found,
                 std::vector<ExpectedPattern> expected) {
    return GrammarError{start, end, found, std::move(expected), std::nullopt};
}

GrammarError custom(std::size_t start, std::size_t end, std::string message) {
    return GrammarError{start, end, std::nullopt, {}, std::move(message)};
}

struct MergeCase {
    std::string name;
    GrammarError kept;
    GrammarError offered;
    std::string want;
};

TEST(Grammar, KeepErrorMerges) {
    using P = ExpectedPattern;
    const auto alnum = P::label("alphanumeric or '-'");
    const std::vector<MergeCase> cases = {
        {"same length: kept first", err(1, 2, U'x', {P::label("digit")}), err(1, 2, U'x', {P::character('-')}),
         "(1,2) 'x' [\"digit\", '-']"},
        {"longer offered leads", err(1, 2, U' ', {P::label("integer")}), err(1, 2, U' ', {alnum, P::character('.')}),
         "(1,2) ' ' [" + kAlnum + ", '.', \"integer\"]"},
        {"longer kept leads", err(1, 2, U' ', {alnum, P::character('.')}), err(1, 2, U' ', {P::label("integer")}),
         "(1,2) ' ' [" + kAlnum + ", '.', \"integer\"]"},
        {"duplicates dropped", err(0, 1, U'a', {P::character('v'), P::end_of_input()}),
         err(0, 1, U'a', {P::end_of_input(), P::label("identifier"), P::character('v')}),
         "(0,1) 'a' [EOI, \"identifier\", 'v']"},
        {"equal kind, different payload", err(0, 1, U'a', {P::character('a')}), err(0, 1, U'a', {P::word("a")}),
         "(0,1) 'a' ['a', `a`]"},
        {"span and found stay the kept one's", err(2, 2, std::nullopt, {P::label("digit")}),
         err(2, 3, U'q', {P::label("x")}), "(2,2) EOI [\"digit\", \"x\"]"},
        {"further replaces", err(1, 2, U'a', {P::label("digit"), P::character('.')}), err(3, 3, std::nullopt, {P::end_of_input()}),
         "(3,3) EOI [EOI]"},
        {"behind is dropped", err(3, 3, std::nullopt, {P::end_of_input()}), err(1, 2, U'a', {P::label("digit")}),
         "(3,3) EOI [EOI]"},
        {"custom offered at equal position wins whole", err(0, 1, U'4', {P::character('v')}), custom(0, 10, "big"),
         "(0,10) !big"},
        {"custom kept at equal position stays", custom(0, 10, "big"), err(0, 1, U'4', {P::character('v'), P::label("x")}),
         "(0,10) !big"},
        {"both custom: the kept one stays", custom(0, 10, "first"), custom(0, 4, "second"), "(0,10) !first"},
        {"further plain replaces custom", custom(0, 10, "big"), err(11, 12, U'x', {P::end_of_input()}),
         "(11,12) 'x' [EOI]"},
        {"custom behind is dropped", err(5, 5, std::nullopt, {P::end_of_input()}), custom(0, 10, "big"),
         "(5,5) EOI [EOI]"},
    };
    for (const auto& c : cases) {
        ParseState st("");
        v::keep_error(st, c.kept);
        v::keep_error(st, c.offered);
        EXPECT_EQ(describe(st.kept), c.want) << c.name;
    }
    ParseState first("");
    v::keep_error(first, err(4, 5, U'z', {P::label("a")}));
    EXPECT_EQ(describe(first.kept), "(4,5) 'z' [\"a\"]");
}

// Single-character steps offer their errors under the same rules.
TEST(Grammar, StepErrorsMeetTheKeptError) {
    ParseState st("12x");
    st.kept = custom(0, 2, "big");
    EXPECT_FALSE(v::single_char(st, 'v'));
    EXPECT_EQ(describe(st.kept), "(0,2) !big");
    st.cursor = 2;
    EXPECT_FALSE(v::end_of_input(st));
    EXPECT_EQ(describe(st.kept), "(2,3) 'x' [EOI]");
    EXPECT_FALSE(v::single_char(st, '.'));
    EXPECT_FALSE(v::single_char(st, '.'));
    EXPECT_EQ(describe(st.kept), "(2,3) 'x' [EOI, '.']");
    st.cursor = 1;
    EXPECT_FALSE(v::single_char(st, '+'));
    EXPECT_EQ(describe(st.kept), "(2,3) 'x' [EOI, '.']");
}

}  // namespace
