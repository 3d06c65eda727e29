// The failure path's two short cuts against what they stand in for: the
// one-label renderer gives the general renderer's report byte for byte,
// colours off and on, and the failure scan gives the grammar's kept error,
// over real versions with junk and over generated texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agreement.hpp"
#include "package/version/kinds.hpp"
#include "package/version/report.hpp"
#include "term_colour/term_colour.hpp"
#include "version_test_util.hpp"

namespace {

using namespace vorel_test;
using P = v::ExpectedPattern;

constexpr std::string_view VERSION_ID = v::KIND<v::Version>.source_id;

std::string general_report(std::string_view id, std::string_view text, const v::GrammarError& e, bool colours) {
    auto report = general_text(id, text, e, colours);
    EXPECT_TRUE(report.has_value());
    return report.value_or("");
}

std::string shown(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Both renderers, colours off and on. A case the one-label renderer takes
// must give the general text, in UTF-8 and (but for a character above
// U+FFFF) in UTF-16; `must_take` says it may not decline.
void expect_same_report(std::string_view id, std::string_view text, const v::GrammarError& e, bool must_take) {
    const Disagreement d = check_renderers(e, id, text, must_take);
    ASSERT_FALSE(d) << *d << ": text \"" << shown(text) << "\" " << full_form(e);
}

// A kind's parse for str input against its parse: the same value, or the
// same exception text, and from the UTF-16 report whenever it has no
// character above U+FFFF.
template <class V>
void expect_same_parse(const v::KindEntry<V>& kind, std::string_view text) {
    const Disagreement d = check_str_parse(kind, text);
    ASSERT_FALSE(d) << *d << ": " << kind.source_id << " on \"" << shown(text) << "\"";
}

// For each kind: the scan's error is the grammar's, and the report of a
// failure comes from the one-label renderer, equal to the general one.
template <class V>
void check_kind(const v::KindEntry<V>& k, std::string_view text, std::size_t& failures) {
    const auto kept = kept_error(k, text);
    const Disagreement scan = check_scan(k, text, kept);
    ASSERT_FALSE(scan) << *scan << ": " << k.source_id << " on \"" << shown(text) << "\"";
    expect_same_parse(k, text);
    if (testing::Test::HasFatalFailure()) return;
    if (!kept) return;
    ++failures;
    expect_same_report(k.source_id, text, *kept, true);
}

void check_text(std::string_view text, std::size_t& failures) {
    v::for_each_kind([&](const auto& k) {
        check_kind(k, text, failures);
        return !testing::Test::HasFatalFailure();
    });
}

// Junk after, inside and around a line; each also meets the line breaks,
// wide, combining, astral and control characters and a tab.
std::vector<std::string> with_junk(const std::string& line) {
    const std::size_t mid = line.size() / 2;
    const std::string head = line.substr(0, mid);
    const std::string tail = line.substr(mid);
    return {line,
            line + " beta",
            line + "!",
            head + "@" + tail,
            head + "\t" + tail + "\n",
            "\xC3\xA9" + line + "\xE6\x97\xA5\xE6\x9C\xAC",
            line + "\xCC\x81x\r\n2",
            head + "_" + tail,
            line + "\xF0\x9D\x84\x9E",
            head + "\x01" + tail,
            line + "\xE2\x80\xA8z",
            line + "\t\t.x"};
}

// The lines that the sanitizers' builds take beside every twentieth: those
// with a rarer character; those of at most two characters, where the junk
// inside lands right after the first (after a 'v', the failure's expected
// list outgrows the kept one); and those with an empty part (a separator
// first, last or next to another), which a dot-separated scan rejects late.
bool rare_shape(std::string_view line) {
    constexpr std::string_view COMMON = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.+-_";
    constexpr std::string_view SEPARATORS = ".+-_";
    if (line.find_first_not_of(COMMON) != std::string_view::npos || line.size() <= 2) return true;
    for (std::size_t k = 0; k < line.size(); ++k) {
        if (SEPARATORS.find(line[k]) == std::string_view::npos) continue;
        if (k == 0 || k + 1 == line.size() || SEPARATORS.find(line[k + 1]) != std::string_view::npos) return true;
    }
    return false;
}

TEST(FailurePath, RealVersionsWithJunkAsTheGeneralPath) {
    const std::vector<std::string> lines = corpus();
    ASSERT_GT(lines.size(), 20000u) << "corpus missing or short";
    std::size_t failures = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (REDUCED_SIZES && i % 20 != 0 && !rare_shape(lines[i])) continue;
        for (const auto& text : with_junk(lines[i])) {
            check_text(text, failures);
            if (testing::Test::HasFatalFailure()) return;
        }
    }
    EXPECT_GT(failures, REDUCED_SIZES ? 40000u : 600000u);
}

// Every text of up to five symbols over pieces that steer the grammar;
// under the sanitizers only every thirteenth of five (a stride of ten
// would miss every SemVer: 11 is 1 modulo 10), and the longest text, the
// only one whose coloured report outgrows the renderer's stack buffer.
TEST(FailurePath, EveryShortTextAsTheGeneralPath) {
    const std::vector<std::string> alphabet = {"0", "9", "v", ".", "-", "+", "a", "_", "\xC3\xA9", " ", "4294967296"};
    constexpr std::size_t kLongestStride = REDUCED_SIZES ? 13 : 1;
    std::size_t failures = 0;
    for_each_text(alphabet, 5, kLongestStride, [&](const std::string& text) {
        check_text(text, failures);
        return !testing::Test::HasFatalFailure();
    });
    if (testing::Test::HasFatalFailure()) return;
    if (REDUCED_SIZES) {
        std::string longest;
        for (int k = 0; k < 5; ++k) longest += alphabet.back();
        check_text(longest, failures);
    }
    EXPECT_GT(failures, 0u);
}

// A generator of texts and errors; the same sequence on every run.
class Random {
public:
    unsigned next(unsigned n) {
        state_ = state_ * 6364136223846793005u + 1442695040888963407u;
        return static_cast<unsigned>((state_ >> 33) % n);
    }

private:
    unsigned long long state_ = 12345;
};

const std::vector<std::string> PIECES = {
    "1",
    "2",
    "a",
    "Z",
    "v",
    ".",
    "-",
    "+",
    "_",
    " ",
    "\t",
    "\n",
    "\r",
    "\r\n",
    "\v",
    "\f",
    "\x01",
    "\x1f",
    "\x7f",
    "\xC2\x85",
    "\xC2\x9F",
    "\xC2\xA0",
    "\xE2\x80\xA8",
    "\xE2\x80\xA9",
    "\xE3\x80\x80",
    "\xC3\xA9",
    "\xE6\x97\xA5",
    "\xEF\xBC\xA1",
    "\xCC\x81",
    "\xE2\x80\x8B",
    "\xF0\x9D\x84\x9E",
    "\xF0\x9F\x98\x80",
    std::string(1, '\0'),
    "\x1b",
    "4294967296",
};

std::string random_text(Random& r, std::size_t pieces) {
    std::string text;
    for (std::size_t i = 0; i < pieces; ++i) text += PIECES[r.next(static_cast<unsigned>(PIECES.size()))];
    return text;
}

TEST(FailurePath, GeneratedTextsAsTheGeneralPath) {
    Random r;
    std::size_t failures = 0;
    for (int round = 0; round < 20000; ++round) {
        check_text(random_text(r, r.next(14)), failures);
        if (testing::Test::HasFatalFailure()) return;
    }
    EXPECT_GT(failures, 40000u);
}

std::vector<std::size_t> char_starts(std::string_view text) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) out.push_back(i);
    }
    return out;
}

bool ends_with_terminator(std::string_view t) {
    for (std::string_view end : {"\n", "\r", "\v", "\f", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
        if (t.size() >= end.size() && t.substr(t.size() - end.size()) == end) return true;
    }
    return false;
}

const std::vector<P> EXPECTED_CHOICES[] = {
    {},
    {P::label("identifier")},
    {P::character(U'v'), P::label("integer")},
    {P::label("digit"), P::character(U'-'), P::character(U'+'), P::end_of_input(), P::label("alphanumeric or '-'"),
     P::character(U'.')},
    {P::word("w\xC3\xB6rd"), P::any_char(), P::something_else(), P::character(U'\U0001F600')},
    {P::label("a label longer than sixteen bytes, and then some"), P::character(U'\t')},
};

// Any span on character boundaries of any text: labels on later lines,
// across line ends, past the shown text, over wide and zero-width cells.
TEST(FailurePath, AnySpanAsTheGeneralRenderer) {
    Random r;
    for (int round = 0; round < 20000; ++round) {
        const std::string text = random_text(r, r.next(24));
        const std::vector<std::size_t> starts = char_starts(text);
        std::size_t start = starts[r.next(static_cast<unsigned>(starts.size()))];
        std::size_t end = starts[r.next(static_cast<unsigned>(starts.size()))];
        if (start > end) std::swap(start, end);
        v::GrammarError e{start, end, std::nullopt, EXPECTED_CHOICES[r.next(6)], std::nullopt};
        switch (r.next(4)) {
            case 0: break;
            case 1: e.found = U'x'; break;
            case 2: e.found = U'\n'; break;
            default: e.custom_message = "number too large (at most 4294967295)"; break;
        }
        const bool must_take = !(start == text.size() && ends_with_terminator(text));
        expect_same_report(VERSION_ID, text, e, must_take);
        if (testing::Test::HasFatalFailure()) return;
    }
}

// Line numbers of one, two and three digits widen the margin.
TEST(FailurePath, LabelsOnLaterLines) {
    std::string text;
    for (int i = 1; i <= 120; ++i) text += i % 7 == 0 ? "\t\xE6\x97\xA5 x\r\n" : "line " + std::to_string(i) + "\n";
    text += "last";
    const std::vector<std::size_t> starts = char_starts(text);
    for (std::size_t k = 0; k + 1 < starts.size(); k += 3) {
        const v::GrammarError e{starts[k], starts[k + 1], U'?', {P::label("digit"), P::end_of_input()}, std::nullopt};
        expect_same_report(VERSION_ID, text, e, true);
        if (testing::Test::HasFatalFailure()) return;
    }
}

// Reports past the stack buffer, plain and coloured.
TEST(FailurePath, LongLines) {
    const std::string ascii = std::string(3000, 'a') + " b";
    const std::string mixed = [] {
        std::string s;
        for (int i = 0; i < 600; ++i)
            s += i % 5 == 0 ? "\t" : i % 5 == 1 ? "\xE6\x97\xA5" : i % 5 == 2 ? "\xCC\x81" : "x";
        return s + " ";
    }();
    for (const std::string& text : {ascii, mixed}) {
        const std::vector<std::size_t> starts = char_starts(text);
        for (std::size_t at : {std::size_t{0}, starts[starts.size() / 2], starts[starts.size() - 2], text.size()}) {
            const std::size_t end =
                at == text.size()
                    ? at
                    : starts[static_cast<std::size_t>(std::find(starts.begin(), starts.end(), at) - starts.begin()) +
                             1];
            expect_same_report(VERSION_ID, text, {at, end, U' ', {P::end_of_input()}, std::nullopt}, true);
            expect_same_report(VERSION_ID, text, {0, text.size(), std::nullopt, {}, std::string("all")}, true);
        }
        std::size_t failures = 0;
        check_text(text, failures);
        EXPECT_EQ(failures, 4u);
    }
}

// What the one-label renderer declines goes to the general renderer, and
// report_parse_error gives the general text or its failure.
TEST(FailurePath, DeclinedCasesTakeTheGeneralPath) {
    struct Case {
        const char* name;
        std::string text;
        v::GrammarError error;
    };
    const std::vector<Case> cases = {
        {"span end past the text", "ab", {1, 5, U'b', {P::end_of_input()}, std::nullopt}},
        {"start inside a character", "\xC3\xA9x", {1, 2, U'x', {P::end_of_input()}, std::nullopt}},
        {"end inside a character", "x\xE6\x97\xA5", {0, 2, U'x', {P::end_of_input()}, std::nullopt}},
        {"text not UTF-8", "a\xFF b", {3, 4, U' ', {P::end_of_input()}, std::nullopt}},
        {"label behind a final line feed", "ab\n", {3, 3, std::nullopt, {P::label("digit")}, std::nullopt}},
        {"label behind a final CR LF", "ab\r\n", {4, 4, std::nullopt, {P::label("digit")}, std::nullopt}},
        {"found a surrogate", "a b", {1, 2, U'\xD800', {P::end_of_input()}, std::nullopt}},
        {"expected a value past U+10FFFF", "a b", {1, 2, U' ', {P::character(U'\x110000')}, std::nullopt}},
        {"label text not UTF-8", "a b", {1, 2, U' ', {P::label("\xC0\x80")}, std::nullopt}},
        {"custom message not UTF-8", "a b", {1, 2, std::nullopt, {}, std::string("bad \xED\xA0\x80")}},
    };
    for (const Case& c : cases) {
        for (const bool colours : {false, true}) {
            EXPECT_FALSE(v::render_single_label(VERSION_ID, c.text, c.error, colours).has_value()) << c.name;
            v::Utf16Report report;
            EXPECT_FALSE(v::render_single_label_utf16(VERSION_ID, c.text, c.error, colours, report)) << c.name;
        }
        const std::string general = general_report(VERSION_ID, c.text, c.error, vorel::term_colour::stderr_colours());
        EXPECT_EQ(v::report_parse_error(VERSION_ID, c.text.data(), c.text.size(), c.error).message(), general)
            << c.name;
        EXPECT_EQ(v::report_parse_errors(VERSION_ID, c.text.data(), c.text.size(), {c.error}).message(), general)
            << c.name;
    }
    // The general renderer's failure text stands in for a report that would
    // not be UTF-8.
    EXPECT_EQ(general_report(VERSION_ID, "a\xFF b", cases[3].error, false).rfind(v::INVALID_UTF8_TEXT, 0), 0u);
}

}  // namespace
