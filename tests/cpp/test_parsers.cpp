// Whole-string parsers: values, the one error that reaches the report, and
// the rendered failure path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "version_test_util.hpp"

namespace {

using namespace vorel_test;

// One table row: run_table compares outcome(parse(text)) with want byte for byte. So want must be
// either the debug string of the value, or "error " followed by describe of the error.
struct ParseCase {
    std::string text;
    std::string want;  // debug form of the value, or the kept error
};

// In expectation lists, describe prints labels in double quotes and single characters in single
// quotes, as in ["digit", '.']. This is the label as it appears in those lists.
const std::string ALNUM = "\"alphanumeric or '-'\"";
// A custom-message error is described with a leading '!' in place of the found character and
// expectation list. 4294967295 is the largest 32-bit unsigned value, the bound each SemVer number
// must keep.
const std::string TOO_LARGE = "!number too large (at most 4294967295)";

// Works for any result type with ok(), value() and error(). The "error " prefix keeps a failed
// parse from ever matching a value string.
template <class R>
std::string outcome(const R& r) {
    return r.ok() ? debug(r.value()) : "error " + describe(r.error());
}

// EXPECT rather than ASSERT lets every row run, and each mismatch names its own text.
void run_table(const std::vector<ParseCase>& cases, const std::function<std::string(const std::string&)>& parse) {
    for (const auto& c : cases) EXPECT_EQ(parse(c.text), c.want) << "text: \"" << c.text << "\"";
}

// The rows trace the fallback order. "1.2.3" is a SemVer; "1.2" has no patch, so it becomes
// DotSeparated; "a_b" has '_', which DotSeparated refuses, so it falls to Other. Error rows show
// the furthest position reached and the expectations gathered there. For example, "1.2.3 " fails
// at bytes (5,6) with SemVer's digit, '-', '+' and EOI joined by DotSeparated's alphanumeric and
// '.'.
TEST(Parse, VersionTable) {
    // Shared by "1.2.3" and "v1.2.3": SemVer drops a lowercase 'v' prefix. "V1.2.3" is not a
    // SemVer and keeps "V1" as a dot-separated part.
    const std::string sv123 = "Version::SemVer { major: 1, minor: 2, patch: 3, rc: None, meta: None }";
    run_table(
        {
            {"1.2.3", sv123},
            {"v1.2.3", sv123},
            {"V1.2.3", "Version::DotSeparated { parts: [\"V1\", \"2\", \"3\"] }"},
            {"1.2", "Version::DotSeparated { parts: [\"1\", \"2\"] }"},
            {"1.2.3.4", "Version::DotSeparated { parts: [\"1\", \"2\", \"3\", \"4\"] }"},
            {"latest", "Version::DotSeparated { parts: [\"latest\"] }"},
            {"1-2", "Version::DotSeparated { parts: [\"1-2\"] }"},
            {"", "Version::DotSeparated { parts: [] }"},
            {"-", "Version::DotSeparated { parts: [\"-\"] }"},
            {"v", "Version::DotSeparated { parts: [\"v\"] }"},
            {"a_b", "Version::Other { value: \"a_b\" }"},
            {"_", "Version::Other { value: \"_\" }"},
            {"\xc3\xa9"
             "bc",
             "Version::Other { value: \"\xc3\xa9"
             "bc\" }"},
            {"1.2.3-", "Version::SemVer { major: 1, minor: 2, patch: 3, rc: Some([]), meta: None }"},
            {"1.2.3-rc.1+b.5",
             "Version::SemVer { major: 1, minor: 2, patch: 3, rc: Some([\"rc\", \"1\"]), meta: Some([\"b\", \"5\"]) }"},
            {"1.2.3x", "Version::DotSeparated { parts: [\"1\", \"2\", \"3x\"] }"},
            {"1.2.3 ", "error (5,6) ' ' [\"digit\", '-', '+', EOI, " + ALNUM + ", '.']"},
            {"a b", "error (1,2) ' ' [" + ALNUM + ", '.', EOI, \"identifier\"]"},
            {"x.", "error (2,2) EOI [" + ALNUM + "]"},
            {" ", "error (0,1) ' ' ['v', \"integer\", \"dot-separated list\", EOI, \"identifier\"]"},
            {"v ", "error (1,2) ' ' [" + ALNUM + ", '.', \"integer\", EOI, \"identifier\"]"},
            {"1 ", "error (1,2) ' ' [\"digit\", '.', " + ALNUM + ", EOI]"},
            {"1.2.3-rc_1", "error (8,9) '_' [" + ALNUM + ", '.', '+', EOI]"},
            {"\xc3\xa9.1", "error (2,3) '.' [\"identifier\", EOI]"},
            {"ab\n", "error (2,3) '\n' [" + ALNUM + ", '.', EOI, \"identifier\"]"},
            // A number too large for a SemVer is still a dot-separated part.
            {"4294967296.0.0", "Version::DotSeparated { parts: [\"4294967296\", \"0\", \"0\"] }"},
            {"4294967295.0.0", "Version::SemVer { major: 4294967295, minor: 0, patch: 0, rc: None, meta: None }"},
            {"1.2.99999999999999999999", "Version::DotSeparated { parts: [\"1\", \"2\", \"99999999999999999999\"] }"},
        },
        [](const std::string& t) { return outcome(v::parse_version_errors(t.data(), t.size())); });
}

// Leading zeros are accepted and dropped: "0000000000000042" gives 42. The too-large error spans
// the whole digit run, starting after any 'v', as in (1,11), and counting leading zeros, as in
// (0,20). An empty rc or meta after '-' or '+' gives Some([]) rather than None.
TEST(Parse, SemVerTable) {
    run_table(
        {
            {"1.2.3-rc.1+b.5",
             "SemVer { major: 1, minor: 2, patch: 3, rc: Some([\"rc\", \"1\"]), meta: Some([\"b\", \"5\"]) }"},
            {"1.2.3+", "SemVer { major: 1, minor: 2, patch: 3, rc: None, meta: Some([]) }"},
            {"1.2.3-+", "SemVer { major: 1, minor: 2, patch: 3, rc: Some([]), meta: Some([]) }"},
            {"v1.2.3", "SemVer { major: 1, minor: 2, patch: 3, rc: None, meta: None }"},
            {"0000000000000042.0.0", "SemVer { major: 42, minor: 0, patch: 0, rc: None, meta: None }"},
            {"4294967295.4294967295.4294967295",
             "SemVer { major: 4294967295, minor: 4294967295, patch: 4294967295, rc: None, meta: None }"},
            {"1.2", "error (3,3) EOI [\"digit\", '.']"},
            {"x", "error (0,1) 'x' ['v', \"integer\"]"},
            {"", "error (0,0) EOI ['v', \"integer\"]"},
            {"V1.2.3", "error (0,1) 'V' ['v', \"integer\"]"},
            {"1.2.3x", "error (5,6) 'x' [\"digit\", '-', '+', EOI]"},
            {"1.2.3-a..b", "error (8,9) '.' [" + ALNUM + "]"},
            {"4294967296.0.0", "error (0,10) " + TOO_LARGE},
            {"v4294967296.0.0", "error (1,11) " + TOO_LARGE},
            {"1.4294967296.0", "error (2,12) " + TOO_LARGE},
            {"1.2.99999999999999999999", "error (4,24) " + TOO_LARGE},
            {"00000000004294967296.0.0", "error (0,20) " + TOO_LARGE},
        },
        [](const std::string& t) { return outcome(v::parse_semver_errors(t.data(), t.size())); });
}

// Empty text gives an empty list. An empty part before, between or after dots fails where that
// part should start: "1." fails at (2,2) on end of input, and "1..2" fails at (2,3) on the second
// dot. A non-ASCII first character fails with a span over all of its bytes, (0,2).
TEST(Parse, DotSeparatedTable) {
    run_table(
        {
            {"V1.2.3", "DotSeparated { parts: [\"V1\", \"2\", \"3\"] }"},
            {"", "DotSeparated { parts: [] }"},
            {"1..2", "error (2,3) '.' [" + ALNUM + "]"},
            {"1.", "error (2,2) EOI [" + ALNUM + "]"},
            {".1", "error (0,1) '.' [\"dot-separated list\", EOI]"},
            {"1 ", "error (1,2) ' ' [" + ALNUM + ", '.', EOI]"},
            {"a_b", "error (1,2) '_' [" + ALNUM + ", '.', EOI]"},
            {"\xc3\xa9", "error (0,2) '\xc3\xa9' [\"dot-separated list\", EOI]"},
        },
        [](const std::string& t) { return outcome(v::parse_dot_separated_errors(t.data(), t.size())); });
}

// A leading underscore and non-ASCII text pass. A leading digit fails at byte 0, and '-' after the
// first character stops it at (1,2). In the embedded NUL row the length, not a terminator, bounds
// the text: the NUL is read and reported as the found character.
TEST(Parse, OtherTable) {
    run_table(
        {
            {"_x", "Other { value: \"_x\" }"},
            {"\xe6\x97\xa5\xe6\x9c\xac", "Other { value: \"\xe6\x97\xa5\xe6\x9c\xac\" }"},
            {"123", "error (0,1) '1' [\"identifier\"]"},
            {"a-b", "error (1,2) '-' [\"identifier\", EOI]"},
            {"", "error (0,0) EOI [\"identifier\"]"},
            {std::string("a\0", 2), "error (1,2) '" + std::string(1, '\0') + "' [\"identifier\", EOI]"},
        },
        [](const std::string& t) { return outcome(v::parse_other_errors(t.data(), t.size())); });
}

// The public parsers give the same values, and on failure the rendered
// report of their own kind with the one label.
TEST(Parse, PublicParsersRenderTheKeptError) {
    // Each entry pairs a result's message with fragments that must appear in it. Rendering adds a
    // frame around the label, so only substrings are checked.
    struct Case {
        std::string got_value_or_message;
        std::vector<std::string> want_in_message;  // empty: must succeed
    };
    // Success strings start with "ok " so they can never be mistaken for a rendered report.
    auto message = [](const auto& r) { return r.ok() ? std::string("ok ") + debug(r.value()) : r.error().message(); };
    // The header shows the parser kind's id and a 1-based line:column. For example, DotSeparated
    // on "1 " fails at byte 1, shown as column 2, and Version on "1.2.3 " fails at byte 5, shown
    // as column 6.
    const std::vector<Case> cases = {
        {message(v::SemVer::parse("x", 1)),
         {"vorel::package::version::semver::SemVer:1:1", "found 'x' expected 'v', or integer"}},
        {message(v::SemVer::parse("4294967296.0.0", 14)),
         {"vorel::package::version::semver::SemVer:1:1", "number too large (at most 4294967295)"}},
        {message(v::DotSeparated::parse("1 ", 2)),
         {"vorel::package::version::dot_separated::DotSeparated:1:2",
          "found ' ' expected alphanumeric or '-', '.', or end of input"}},
        {message(v::Other::parse("", 0)),
         {"vorel::package::version::other::Other:1:1", "found end of input expected identifier"}},
        {message(v::Version::parse("1.2.3 ", 6)),
         {"vorel::package::version::Version:1:6",
          "found ' ' expected digit, '-', '+', end of input, alphanumeric or '-', or '.'"}},
    };
    // Each fragment is looked up on its own. On a miss the whole message is streamed, so its
    // layout can be inspected.
    for (const auto& c : cases) {
        for (const auto& part : c.want_in_message) {
            EXPECT_NE(c.got_value_or_message.find(part), std::string::npos) << c.got_value_or_message;
        }
    }
    // Successful public parses print the same debug forms as the tables. Version wraps its kind,
    // so its Other value shows with the Version:: prefix.
    EXPECT_EQ(message(v::SemVer::parse("1.2.3-rc.1", 10)),
              "ok SemVer { major: 1, minor: 2, patch: 3, rc: Some([\"rc\", \"1\"]), meta: None }");
    EXPECT_EQ(message(v::DotSeparated::parse("a.b", 3)), "ok DotSeparated { parts: [\"a\", \"b\"] }");
    EXPECT_EQ(message(v::Other::parse("a_b", 3)), "ok Other { value: \"a_b\" }");
    EXPECT_EQ(message(v::Version::parse("a_b", 3)), "ok Version::Other { value: \"a_b\" }");
}

// The text is read only up to its length: bytes beyond it do not count.
TEST(Parse, ReadsOnlyTheGivenLength) {
    // A length of 5 covers "1.2.3" exactly, so the space after it must not be read. VersionTable
    // shows that "1.2.3 " would fail.
    const std::string buf = "1.2.3 trailing";
    const auto r = v::parse_version_errors(buf.data(), 5);
    ASSERT_TRUE(r.ok());
    EXPECT_NE(r.value().semver(), nullptr);
    // Offset 6 with length 3 takes "tra" from inside "trailing"; the rest of the word must be
    // ignored.
    const auto o = v::parse_other_errors(buf.data() + 6, 3);
    ASSERT_TRUE(o.ok());
    EXPECT_EQ(o.value().value, "tra");
}

// Version tries SemVer, DotSeparated and Other in turn; when all fail its
// error stands at the furthest of theirs and names all their expectations.
TEST(Parse, VersionAgreesWithTheKindParsers) {
    // Ten pieces, one of them multi-byte. All texts of up to four pieces are built: 1 + 10 + 100 +
    // 1000 + 10000 = 11111 texts.
    const std::vector<std::string> alphabet = {"1", "0", ".", "-", "+", "v", "_", "a", " ", "\xc3\xa9"};
    std::vector<std::string> texts = {""};
    // Builds one layer per length. texts[from, to) holds the texts of len - 1 pieces, and each of
    // them gets every piece appended. Fixing to before the loop keeps texts pushed in this pass
    // from being extended again in the same pass.
    for (std::size_t len = 1, from = 0; len <= 4; ++len) {
        const std::size_t to = texts.size();
        for (std::size_t i = from; i < to; ++i)
            for (const auto& c : alphabet) texts.push_back(texts[i] + c);
        from = to;
    }
    // The first kind that succeeds, in the order SemVer, DotSeparated, Other, must decide
    // Version's value.
    for (const auto& t : texts) {
        const auto sv = v::parse_semver_errors(t.data(), t.size());
        const auto ds = v::parse_dot_separated_errors(t.data(), t.size());
        const auto ot = v::parse_other_errors(t.data(), t.size());
        const auto ver = v::parse_version_errors(t.data(), t.size());
        if (sv.ok()) {
            ASSERT_TRUE(ver.ok()) << t;
            ASSERT_NE(ver.value().semver(), nullptr) << t;
            EXPECT_TRUE(v::SemVer::equals(*ver.value().semver(), sv.value())) << t;
        } else if (ds.ok()) {
            ASSERT_TRUE(ver.ok()) << t;
            ASSERT_NE(ver.value().dot_separated(), nullptr) << t;
            EXPECT_TRUE(v::DotSeparated::equals(*ver.value().dot_separated(), ds.value())) << t;
        } else if (ot.ok()) {
            ASSERT_TRUE(ver.ok()) << t;
            ASSERT_NE(ver.value().other(), nullptr) << t;
            // Other keeps the whole text, so its value must equal t.
            EXPECT_EQ(ver.value().other()->value, t);
        } else {
            ASSERT_FALSE(ver.ok()) << t;
            const auto& e = ver.error();
            // Version's error must start at the greatest start among the three kinds' errors.
            const std::size_t furthest = std::max({sv.error().start, ds.error().start, ot.error().start});
            EXPECT_EQ(e.start, furthest) << t;
            for (const auto* kind : {&sv.error(), &ds.error(), &ot.error()}) {
                // Only kinds that reached the furthest point contribute expectations. A
                // custom-message error has no expected list to merge, and if Version kept a custom
                // message there is no list to compare.
                if (kind->start != furthest || kind->custom_message || e.custom_message) continue;
                for (const auto& want : kind->expected) {
                    EXPECT_NE(std::find(e.expected.begin(), e.expected.end(), want), e.expected.end())
                        << t << ": " << describe(e) << " lacks " << describe(want);
                }
            }
        }
    }
}

// Long texts parse in full; errors far into them keep exact offsets.
TEST(Parse, LongTexts) {
    // n is 2^20 = 1048576 bytes.
    const std::size_t n = 1 << 20;
    std::string dotted;
    dotted.reserve(n);
    // The loop runs n/2 - 1 times, adding "1." each time, which is n - 2 bytes. Then "22" brings
    // the text to exactly n bytes in n/2 parts.
    for (std::size_t i = 0; i + 1 < n / 2; ++i) dotted += "1.";
    dotted += "22";
    const auto ds = v::parse_dot_separated_errors(dotted.data(), dotted.size());
    ASSERT_TRUE(ds.ok());
    EXPECT_EQ(ds.value().parts.size(), n / 2);
    EXPECT_EQ(ds.value().parts.back(), "22");

    // Turning the final '2' into a space puts the error at (n-1, n). SemVer and Other fail near
    // the start, so the expectations listed are DotSeparated's alone.
    std::string bad = dotted;
    bad.back() = ' ';
    const auto e = v::parse_version_errors(bad.data(), bad.size());
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(describe(e.error()),
              "(" + std::to_string(n - 1) + "," + std::to_string(n) + ") ' ' [" + ALNUM + ", '.', EOI]");

    // n ones overflow 32 bits, so SemVer fails with a span over all n digits. Version falls back
    // to a single dot-separated part of n bytes.
    const std::string ones(n, '1');
    const auto sv = v::parse_semver_errors(ones.data(), ones.size());
    ASSERT_FALSE(sv.ok());
    EXPECT_EQ(describe(sv.error()), "(0," + std::to_string(n) + ") " + TOO_LARGE);
    const auto ver = v::parse_version_errors(ones.data(), ones.size());
    ASSERT_TRUE(ver.ok());
    ASSERT_NE(ver.value().dot_separated(), nullptr);
    EXPECT_EQ(ver.value().dot_separated()->parts.front().size(), n);

    // The leading underscore makes the text an Other identifier rather than a dot-separated part.
    std::string ident(n, 'a');
    ident[0] = '_';
    const auto o = v::parse_other_errors(ident.data(), ident.size());
    ASSERT_TRUE(o.ok());
    EXPECT_EQ(o.value().value.size(), n);
}

// Text and parse agree: a parsed value prints back to a text that parses to
// an equal value, for the real-world corpus.
TEST(Parse, CorpusRoundTrips) {
    // VOREL_SOURCE_DIR must be a string literal, since it is joined to the path at compile time. A
    // missing file skips the test rather than failing it.
    std::FILE* f = std::fopen(VOREL_SOURCE_DIR "/data/corpus/real-versions.txt", "rb");
    if (!f) GTEST_SKIP() << "corpus not found";
    std::string all;
    char buf[65536];
    // Reads 64 KiB chunks until fread returns 0, at end of file or on a read error.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) all.append(buf, n);
    std::fclose(f);
    std::size_t lines = 0, failures = 0;
    // Splits on '\n' only, so a '\r' before it stays in the line. A last line without a newline is
    // still taken, and a trailing newline adds no empty line because pos then equals the size.
    for (std::size_t pos = 0; pos < all.size();) {
        std::size_t nl = all.find('\n', pos);
        if (nl == std::string::npos) nl = all.size();
        const std::string line = all.substr(pos, nl - pos);
        pos = nl + 1;
        ++lines;
        const auto r = v::parse_version_errors(line.data(), line.size());
        // Lines that fail to parse are only counted; the final checks bound their number.
        if (!r.ok()) {
            ++failures;
            continue;
        }
        // Printing and reparsing must succeed and give an equal value. Comparing the kind indexes
        // also catches a print that reparses as a different kind.
        const std::string printed = text(r.value());
        const auto again = v::parse_version_errors(printed.data(), printed.size());
        ASSERT_TRUE(again.ok()) << line;
        EXPECT_TRUE(v::Version::equals(again.value(), r.value())) << line;
        EXPECT_EQ(r.value().kind().index(), again.value().kind().index()) << line;
    }
    // The corpus must be substantial, and at least one line must parse.
    EXPECT_GT(lines, 1000u);
    EXPECT_LT(failures, lines);
}

}  // namespace
