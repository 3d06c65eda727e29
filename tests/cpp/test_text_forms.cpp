// Text forms, debug forms and the quoted string form.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/quoted.hpp"
#include "version_test_util.hpp"

namespace {

using namespace vorel_test;
using v::DotSeparated;
using v::Other;
using v::StringList;
using v::Version;

// One Version with its expected text form and its expected debug form, the latter carrying the
// Version:: prefix.
struct FormCase {
    Version value;
    std::string text;
    std::string debug;
};

TEST(TextForm, TextAndDebugForms) {
    // The rows show that an absent rc or meta is left out, while an empty one still writes its '-'
    // or '+'. Lists with no parts and with one empty part share the text "" but differ in the
    // debug form. The text form leaves a quote in Other alone, and the debug form escapes it.
    const std::vector<FormCase> cases = {
        {Version(semver(1, 2, 3)), "1.2.3", "Version::SemVer { major: 1, minor: 2, patch: 3, rc: None, meta: None }"},
        {Version(semver(1, 2, 3, StringList{"rc", "1"}, StringList{"build", "5"})), "1.2.3-rc.1+build.5",
         "Version::SemVer { major: 1, minor: 2, patch: 3, rc: Some([\"rc\", \"1\"]), meta: Some([\"build\", \"5\"]) }"},
        {Version(semver(1, 2, 3, std::nullopt, StringList{"build"})), "1.2.3+build",
         "Version::SemVer { major: 1, minor: 2, patch: 3, rc: None, meta: Some([\"build\"]) }"},
        {Version(semver(1, 2, 3, StringList{})), "1.2.3-",
         "Version::SemVer { major: 1, minor: 2, patch: 3, rc: Some([]), meta: None }"},
        {Version(semver(1, 2, 3, StringList{}, StringList{})), "1.2.3-+",
         "Version::SemVer { major: 1, minor: 2, patch: 3, rc: Some([]), meta: Some([]) }"},
        {Version(semver(4294967295u, 0, 0)), "4294967295.0.0",
         "Version::SemVer { major: 4294967295, minor: 0, patch: 0, rc: None, meta: None }"},
        {Version(semver(0, 10, 100, StringList{"a", "", "b"})), "0.10.100-a..b",
         "Version::SemVer { major: 0, minor: 10, patch: 100, rc: Some([\"a\", \"\", \"b\"]), meta: None }"},
        {Version(DotSeparated{}), "", "Version::DotSeparated { parts: [] }"},
        {Version(DotSeparated{{"1", "x"}}), "1.x", "Version::DotSeparated { parts: [\"1\", \"x\"] }"},
        {Version(DotSeparated{{""}}), "", "Version::DotSeparated { parts: [\"\"] }"},
        {Version(DotSeparated{{"a", "", "b"}}), "a..b", "Version::DotSeparated { parts: [\"a\", \"\", \"b\"] }"},
        {Version(Other{""}), "", "Version::Other { value: \"\" }"},
        {Version(Other{"a\"b"}), "a\"b", "Version::Other { value: \"a\\\"b\" }"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(c.value), c.text);
        EXPECT_EQ(c.value.debug_string(), c.debug);
        EXPECT_EQ(debug(c.value), c.debug);
        // The inner value's own writers give the same forms, without the prefix.
        std::visit(
            [&](const auto& inner) {
                EXPECT_EQ(text(inner), c.text);
                EXPECT_EQ("Version::" + debug(inner), c.debug);
            },
            c.value.kind());
    }
}

struct QuoteCase {
    std::string in;
    std::string out;  // between the quotation marks
};

TEST(TextForm, QuotedStringEscapes) {
    const std::vector<QuoteCase> cases = {
        {"\"", "\\\""},
        {"\\", "\\\\"},
        {std::string(1, '\0'), "\\0"},
        {"\t", "\\t"},
        {"\n", "\\n"},
        {"\r", "\\r"},
        {"'", "'"},
        {" ", " "},
        {"\x01", "\\u{1}"},
        {"\x1b", "\\u{1b}"},
        {"\x7f", "\\u{7f}"},
        {utf8(0xa0), "\\u{a0}"},
        {utf8(0xad), "\\u{ad}"},
        {utf8(0x301), "\\u{301}"},
        {utf8(0x200b), "\\u{200b}"},
        {utf8(0x2028), "\\u{2028}"},
        {utf8(0xe000), "\\u{e000}"},
        {utf8(0x10ffff), "\\u{10ffff}"},
        {"e" + utf8(0x301), "e\\u{301}"},
        {utf8(0xe9), utf8(0xe9)},
        {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac"},  // 日本
        {"", ""},
        {"a\"b\\c\td", "a\\\"b\\\\c\\td"},
    };
    for (const auto& c : cases) {
        std::string out;
        vorel::base::StringSink sink(out);
        ASSERT_TRUE(vorel::base::write_quoted(sink, c.in));
        // The failure message shows the raw input, because the escaped form is what is under test.
        EXPECT_EQ(out, "\"" + c.out + "\"") << "input bytes: " << c.in;
        // The text form leaves every character alone; only the debug form escapes.
        EXPECT_EQ(text(Other{c.in}), c.in);
        EXPECT_EQ(debug(Other{c.in}), "Other { value: \"" + c.out + "\" }");
    }
}

TEST(TextForm, QuotedStringSendsUnescapedRunsAsOnePiece) {
    RecordingSink sink;
    // Expected pieces, traced: the opening quote, the run "ab", the escaped quote, then c, é,
    // space and d as one run because none needs escaping, then the combining mark and the newline
    // as separate escapes, then the closing quote.
    ASSERT_TRUE(vorel::base::write_quoted(sink, "ab\"c" + utf8(0xe9) + " d" + utf8(0x301) + "\n"));
    const std::vector<std::string> want = {"\"", "ab", "\\\"", "c" + utf8(0xe9) + " d", "\\u{301}", "\\n", "\""};
    EXPECT_EQ(sink.pieces, want);
}

// Each writer, given a sink that refuses from piece k on, stops at once:
// exactly k + 1 appends, and the pieces before k stay.
TEST(TextForm, WritersStopAtTheFirstRefusedPiece) {
    // Each value makes several pieces. The quote, newline and tab give the debug writer escape
    // pieces of their own, so refusal is also tried in the middle of quoted text.
    const std::vector<Version> values = {
        Version(semver(1, 2, 3, StringList{"rc", "1"}, StringList{"b\"x", "5"})),
        Version(semver(1, 2, 3, StringList{})),
        Version(DotSeparated{{"1", "x\ny"}}),
        Version(Other{"a\tb"}),
    };
    using Writer = std::function<bool(const Version&, vorel::base::TextSink&)>;
    // Both writers are wrapped in one callable type so the same refusal loop runs over each.
    const std::vector<std::pair<std::string, Writer>> writers = {
        {"text", [](const Version& x, vorel::base::TextSink& s) { return x.write_text(s); }},
        {"debug", [](const Version& x, vorel::base::TextSink& s) { return x.write_debug(s); }},
    };
    for (const auto& value : values) {
        for (const auto& [name, write] : writers) {
            RecordingSink full;
            ASSERT_TRUE(write(value, full));
            // The full run's piece count bounds k, so refusal is tried once at every piece
            // position.
            const std::size_t total = full.pieces.size();
            for (std::size_t k = 0; k < total; ++k) {
                RecordingSink refusing(k);
                EXPECT_FALSE(write(value, refusing)) << name << " " << debug(value) << " k=" << k;
                EXPECT_EQ(refusing.calls, k + 1) << name << " " << debug(value) << " k=" << k;
                EXPECT_EQ(refusing.pieces, std::vector<std::string>(full.pieces.begin(), full.pieces.begin() + k));
            }
        }
    }
    // Refusing piece 0, the opening quote, write_quoted must return false after that one append
    // and write none of the content.
    RecordingSink refusing(0);
    EXPECT_FALSE(vorel::base::write_quoted(refusing, "abc"));
    EXPECT_EQ(refusing.calls, 1u);
}

// The list's text is expected as the single piece "1.2.three", not as parts and dots sent one by
// one.
TEST(TextForm, JoinedListIsOnePiece) {
    RecordingSink sink;
    const DotSeparated ds{{"1", "2", "three"}};
    ASSERT_TRUE(ds.write_text(sink));
    EXPECT_EQ(sink.pieces, std::vector<std::string>{"1.2.three"});
}

}  // namespace
