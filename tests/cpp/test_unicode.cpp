/*
 * Tests the Unicode property lookups, display widths and UTF-8 routines, both against a
 * hand-written table and against the Unicode Character Database files. The parameterised table
 * spot-checks chosen code points, many of them at range edges. UnicodeDataFiles parses
 * DerivedCoreProperties, PropList, DerivedGeneralCategory and EastAsianWidth from the source tree
 * into per-code-point arrays and compares each lookup at every code point. The UTF-8 tests cover
 * encoding and decoding at each length boundary, a round trip over all scalar values, decoding of
 * cut-off input, and the offsets first_invalid_utf8 reports.
 */
#include "unicode/unicode.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace vorel::unicode;

// Expected answers for one code point, in the column order given above the table. width is what
// display_width should report: 0, 1 or 2.
struct PropertyCase {
    char32_t cp;
    bool unprintable;
    bool grapheme_extend;
    bool xid_start;
    bool xid_continue;
    bool white_space;
    int width;
};

// Formats a code point as U+ and at least four uppercase hex digits, so 0x41 gives U+0041 and
// 0x1F600 gives U+1F600. Sixteen bytes hold the longest result, U+FFFFFFFF, plus the terminator.
std::string hex(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    return buf;
}

class UnicodeProperties : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(UnicodeProperties, MatchesDatabase) {
    const PropertyCase& p = GetParam();
    // The trace puts the code point into every failure below, since the expectations themselves
    // name only the property.
    SCOPED_TRACE(hex(p.cp));
    EXPECT_EQ(is_unprintable_category(p.cp), p.unprintable);
    EXPECT_EQ(is_grapheme_extend(p.cp), p.grapheme_extend);
    EXPECT_EQ(is_xid_start(p.cp), p.xid_start);
    EXPECT_EQ(is_xid_continue(p.cp), p.xid_continue);
    EXPECT_EQ(is_white_space(p.cp), p.white_space);
    EXPECT_EQ(display_width(p.cp), p.width);
}

// cp, unprintable, grapheme_extend, xid_start, xid_continue, white_space, width
INSTANTIATE_TEST_SUITE_P(
    Table, UnicodeProperties,
    ::testing::Values(PropertyCase{0x0000, true, false, false, false, false, 1},     // NUL: control, width 1
                      PropertyCase{0x0007, true, false, false, false, false, 1},     // BEL
                      PropertyCase{0x0009, true, false, false, false, true, 1},      // tab
                      PropertyCase{0x000A, true, false, false, false, true, 1},      // line feed
                      PropertyCase{0x0020, true, false, false, false, true, 1},      // space is Zs
                      PropertyCase{U'0', false, false, false, true, false, 1},
                      PropertyCase{U'9', false, false, false, true, false, 1},
                      PropertyCase{U'A', false, false, true, true, false, 1},
                      PropertyCase{U'Z', false, false, true, true, false, 1},
                      PropertyCase{U'a', false, false, true, true, false, 1},
                      PropertyCase{U'z', false, false, true, true, false, 1},
                      PropertyCase{U'_', false, false, false, true, false, 1},       // continues, cannot start
                      PropertyCase{U'-', false, false, false, false, false, 1},
                      PropertyCase{U'.', false, false, false, false, false, 1},
                      PropertyCase{U'~', false, false, false, false, false, 1},
                      PropertyCase{0x007F, true, false, false, false, false, 1},     // DEL
                      PropertyCase{0x0085, true, false, false, false, true, 1},      // NEL: C1 control, White_Space
                      PropertyCase{0x009F, true, false, false, false, false, 1},
                      PropertyCase{0x00A0, true, false, false, false, true, 1},      // no-break space (Zs)
                      PropertyCase{0x00AD, true, false, false, false, false, 1},     // soft hyphen: Cf but width 1
                      PropertyCase{0x00B7, false, false, false, true, false, 1},     // middle dot: continue only
                      PropertyCase{U'é', false, false, true, true, false, 1},
                      PropertyCase{0x0301, false, true, false, true, false, 0},      // combining acute
                      PropertyCase{0x0378, true, false, false, false, false, 1},     // unassigned
                      PropertyCase{0x0488, false, true, false, false, false, 0},     // Me
                      PropertyCase{0x1160, false, false, true, true, false, 0},      // Hangul jungseong filler
                      PropertyCase{0x11FF, false, false, true, true, false, 0},
                      PropertyCase{0x1100, false, false, true, true, false, 2},      // Hangul choseong: W
                      PropertyCase{0x1680, true, false, false, false, true, 1},      // ogham space mark
                      PropertyCase{0x200B, true, false, false, false, false, 0},     // zero width space (Cf)
                      PropertyCase{0x200C, true, true, false, true, false, 0},       // ZWNJ: Cf and Grapheme_Extend
                      PropertyCase{0x2028, true, false, false, false, true, 1},      // line separator (Zl)
                      PropertyCase{0x2029, true, false, false, false, true, 1},      // paragraph separator (Zp)
                      PropertyCase{0x3000, true, false, false, false, true, 2},      // ideographic space: F
                      PropertyCase{0x3400, false, false, true, true, false, 2},
                      PropertyCase{U'日', false, false, true, true, false, 2},
                      PropertyCase{0xAC00, false, false, true, true, false, 2},      // Hangul syllable
                      PropertyCase{0xD7B0, false, false, true, true, false, 0},      // Hangul jungseong ext.
                      PropertyCase{0xD800, true, false, false, false, false, 1},     // surrogate
                      PropertyCase{0xDFFF, true, false, false, false, false, 1},
                      PropertyCase{0xE000, true, false, false, false, false, 1},     // private use
                      PropertyCase{0xFE0F, false, true, false, true, false, 0},      // variation selector
                      PropertyCase{0xFEFF, true, false, false, false, false, 0},     // BOM (Cf)
                      PropertyCase{0xFF21, false, false, true, true, false, 2},      // fullwidth A
                      PropertyCase{0xFF61, false, false, false, false, false, 1},    // halfwidth full stop
                      PropertyCase{0xFFFF, true, false, false, false, false, 1},     // noncharacter
                      PropertyCase{0x1F600, false, false, false, false, false, 2},   // emoji: W
                      PropertyCase{0x1F3FB, false, false, false, false, false, 2},   // skin tone modifier: Sk, W
                      PropertyCase{0xE0020, true, true, false, false, false, 0},  // tag space: Cf, Grapheme_Extend
                      PropertyCase{0x20000, false, false, true, true, false, 2},  // CJK extension B
                      PropertyCase{0xE0001, true, false, false, false, false, 0},  // language tag (Cf)
                      PropertyCase{0xE0100, false, true, false, true, false, 0},  // variation selector supplement
                      PropertyCase{0xE01F0, true, false, false, false, false, 0},  // unassigned default-ignorable
                      PropertyCase{0xF0000, true, false, false, false, false, 1},  // plane 15 private use
                      PropertyCase{0x10FFFF, true, false, false, false, false, 1}));  // last code point, Cn

// 0x80 is the first value past ASCII. 0xAA and 0xB5 are letters and 0xD7 is not, so a lookup
// answering these by ASCII rules alone would fail.
TEST(UnicodeProperties, AsciiFastPathAgreesWithBinarySearchBoundary) {
    // The first non-ASCII neighbours of the fast path must fall through to the tables.
    EXPECT_TRUE(is_unprintable_category(0x80));
    EXPECT_TRUE(is_xid_start(0xAA));  // feminine ordinal indicator (Lo)
    EXPECT_TRUE(is_xid_start(0xB5));  // micro sign
    EXPECT_FALSE(is_xid_start(0xD7));  // multiplication sign
    EXPECT_TRUE(is_xid_continue(0xFF));
}

TEST(UnicodeProperties, XidStartImpliesXidContinue) {
    // The whole code space is scanned, and break stops at the first counterexample so one fault
    // does not flood the output. The loop ends because char32_t can hold 0x110000.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (is_xid_start(c) && !is_xid_continue(c)) {
            ADD_FAILURE() << hex(c) << " starts but does not continue an identifier";
            break;
        }
    }
}

TEST(UnicodeProperties, BeyondLastCodePointHasNoProperties) {
    // 0x110000 is one past the last code point and 0xFFFFFFFF is the largest char32_t. Both must
    // have no binary property and the default width of 1.
    for (char32_t c : {char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
        EXPECT_FALSE(is_grapheme_extend(c));
        EXPECT_FALSE(is_xid_start(c));
        EXPECT_FALSE(is_xid_continue(c));
        EXPECT_FALSE(is_white_space(c));
        EXPECT_EQ(display_width(c), 1);
    }
}

// Reads the UCD files directly and checks every code point, so a fault in the generator's
// merging or in the range search shows up even where the hand-written table has no entry.
class UnicodeDataFiles : public ::testing::Test {
protected:
    // Size of the per-code-point arrays: one slot for each value from 0 through 0x10FFFF.
    static constexpr char32_t kCount = 0x110000;

    // Calls f(first, last, value) for each data line of the named file.
    static void read(const std::string& name, const std::function<void(char32_t, char32_t, const std::string&)>& f) {
        // The path is rooted at the VOREL_SOURCE_DIR macro, so these tests need the database files
        // present in the source tree.
        const std::string path = std::string(VOREL_SOURCE_DIR) + "/data/ucd/16.0.0/" + name;
        std::ifstream in(path);
        // ASSERT_TRUE in a void helper returns only from read. The calling test goes on with
        // arrays left all false and reports mismatches.
        ASSERT_TRUE(in) << "cannot open " << path;
        std::string line;
        while (std::getline(in, line)) {
            // Everything from '#' on is a comment in these files, so it is cut first; a line that
            // held only a comment becomes empty.
            line = line.substr(0, line.find('#'));
            const auto semi = line.find(';');
            // After the cut, a line with no ';', such as a blank or comment-only line, carries no
            // data.
            if (semi == std::string::npos) continue;
            const std::string cps = line.substr(0, semi);
            std::string value;
            // Extraction with >> skips the spaces after ';' and stops at the next whitespace, so
            // "0300..036F ; Grapheme_Extend" gives the value Grapheme_Extend.
            std::istringstream(line.substr(semi + 1)) >> value;
            const auto dots = cps.find("..");
            // A range is written first..last in hex. "0300..036F " gives first 0x300 and last
            // 0x36F, because stoul stops at the space. A single code point has no "..", so
            // substr(0, npos) takes it whole and last equals first.
            const auto first = static_cast<char32_t>(std::stoul(cps.substr(0, dots), nullptr, 16));
            const auto last = dots == std::string::npos
                                  ? first
                                  : static_cast<char32_t>(std::stoul(cps.substr(dots + 2), nullptr, 16));
            f(first, last, value);
        }
    }

    // Builds one flag per code point for one property name. The name filter is needed because
    // DerivedCoreProperties.txt lists many properties in one file.
    static std::vector<bool> property(const std::string& file, const std::string& name) {
        std::vector<bool> v(kCount);
        read(file, [&](char32_t a, char32_t b, const std::string& value) {
            if (value == name)
                for (char32_t c = a; c <= b; ++c) v[c] = true;
        });
        return v;
    }

    // Runs ok over every code point but stops after five failures, so a shifted range reports a
    // few samples instead of thousands.
    static void expect_all(const char* what, const std::function<bool(char32_t)>& ok) {
        int failures = 0;
        for (char32_t c = 0; c < kCount && failures < 5; ++c) {
            if (!ok(c)) {
                ADD_FAILURE() << what << " is wrong at " << hex(c);
                ++failures;
            }
        }
    }
};

TEST_F(UnicodeDataFiles, BinaryPropertiesMatchEveryCodePoint) {
    // Each array comes straight from the file, so the lookups are compared with the database at
    // every code point, not only at the table rows.
    const auto ge = property("DerivedCoreProperties.txt", "Grapheme_Extend");
    const auto xs = property("DerivedCoreProperties.txt", "XID_Start");
    const auto xc = property("DerivedCoreProperties.txt", "XID_Continue");
    const auto ws = property("PropList.txt", "White_Space");
    expect_all("Grapheme_Extend", [&](char32_t c) { return is_grapheme_extend(c) == ge[c]; });
    expect_all("XID_Start", [&](char32_t c) { return is_xid_start(c) == xs[c]; });
    expect_all("XID_Continue", [&](char32_t c) { return is_xid_continue(c) == xc[c]; });
    expect_all("White_Space", [&](char32_t c) { return is_white_space(c) == ws[c]; });
}

TEST_F(UnicodeDataFiles, CategoriesAndWidthsMatchEveryCodePoint) {
    // General category per code point, filled from the ranges in DerivedGeneralCategory.txt; a
    // later line overwrites an earlier one where ranges overlap.
    std::vector<std::string> gc(kCount);
    read("DerivedGeneralCategory.txt", [&](char32_t a, char32_t b, const std::string& value) {
        for (char32_t c = a; c <= b; ++c) gc[c] = value;
    });
    std::vector<bool> wide(kCount);
    // East Asian Width W and F both count as wide; every other value leaves the flag false.
    read("EastAsianWidth.txt", [&](char32_t a, char32_t b, const std::string& value) {
        if (value == "W" || value == "F")
            for (char32_t c = a; c <= b; ++c) wide[c] = true;
    });
    const auto ignorable = property("DerivedCoreProperties.txt", "Default_Ignorable_Code_Point");

    expect_all("unprintable category", [&](char32_t c) {
        const std::string& g = gc[c];
        // Unprintable means one of the C categories Cc, Cf, Cs, Co, Cn or a separator, Zl, Zp or
        // Zs. So U+0020 space is unprintable, as its table row also says.
        const bool expected =
            g == "Cc" || g == "Cf" || g == "Cs" || g == "Co" || g == "Cn" || g == "Zl" || g == "Zp" || g == "Zs";
        return is_unprintable_category(c) == expected;
    });
    expect_all("display width", [&](char32_t c) {
        // The width rules apply in priority order. U+00AD is Cf yet gets 1 from the first branch,
        // U+200B is Cf and gets 0, and U+3000 is F and gets 2.
        int expected = 1;
        // This branch only sets the default, but it keeps C0 controls, DEL through the C1
        // controls, and the soft hyphen out of the later rules. For the soft hyphen, a Cf, that is
        // what makes its width 1 instead of 0.
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0xAD) expected = 1;
        else if (gc[c] == "Mn" || gc[c] == "Me" || gc[c] == "Cf" || ignorable[c] || (c >= 0x1160 && c <= 0x11FF) ||
                 (c >= 0xD7B0 && c <= 0xD7FF))
            expected = 0;
        else if (wide[c]) expected = 2;
        // A wide code point that also meets a zero-width condition, such as the Hangul jamo ranges
        // 1160..11FF and D7B0..D7FF or a mark, gets 0, since that branch is checked first.
        return display_width(c) == expected;
    });
}

// A code point paired with its UTF-8 bytes. The rows sit on each side of the length changes at
// 0x7F/0x80, 0x7FF/0x800 and 0xFFFF/0x10000, around the surrogate gap at 0xD7FF/0xE000, and at the
// last code point 0x10FFFF.
struct Utf8Case {
    char32_t cp;
    std::string bytes;
};

class UnicodeUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(UnicodeUtf8, EncodesAndDecodes) {
    const Utf8Case& u = GetParam();
    SCOPED_TRACE(hex(u.cp));
    char out[4] = {};
    // Four bytes is the longest UTF-8 sequence; encode_utf8 returns how many bytes it wrote, which
    // bounds the compared string.
    const unsigned n = encode_utf8(u.cp, out);
    EXPECT_EQ(std::string(out, n), u.bytes);

    const Decoded d = decode_utf8(u.bytes.data(), u.bytes.size());
    EXPECT_EQ(d.cp, u.cp);
    // len is the number of bytes the decoder used and must equal the encoded length.
    EXPECT_EQ(d.len, u.bytes.size());

    // Trailing text must not change the result.
    const std::string longer = u.bytes + "xyz";
    const Decoded d2 = decode_utf8(longer.data(), longer.size());
    EXPECT_EQ(d2.cp, u.cp);
    // With more bytes after the character, len still stops at the character's own length, so the
    // decoder reads only as far as the lead byte calls for.
    EXPECT_EQ(d2.len, u.bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Boundaries, UnicodeUtf8,
                         ::testing::Values(Utf8Case{0x0000, std::string(1, '\0')}, Utf8Case{0x0041, "A"},
                                           Utf8Case{0x007F, "\x7F"}, Utf8Case{0x0080, "\xC2\x80"},
                                           Utf8Case{0x00E9, "\xC3\xA9"}, Utf8Case{0x07FF, "\xDF\xBF"},
                                           Utf8Case{0x0800, "\xE0\xA0\x80"}, Utf8Case{0x65E5, "\xE6\x97\xA5"},
                                           Utf8Case{0xD7FF, "\xED\x9F\xBF"}, Utf8Case{0xE000, "\xEE\x80\x80"},
                                           Utf8Case{0xFFFF, "\xEF\xBF\xBF"}, Utf8Case{0x10000, "\xF0\x90\x80\x80"},
                                           Utf8Case{0x1F600, "\xF0\x9F\x98\x80"},
                                           Utf8Case{0x10FFFF, "\xF4\x8F\xBF\xBF"}));

TEST(UnicodeUtf8, RoundTripsEveryScalarValue) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates are skipped: they are not scalar values, so no round trip is expected for
        // them.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        char buf[4];
        const unsigned n = encode_utf8(c, buf);
        const Decoded d = decode_utf8(buf, n);
        // Both the value and the length must survive. break reports only the first mismatch out of
        // over a million checks.
        if (d.cp != c || d.len != n) {
            ADD_FAILURE() << hex(c) << " decoded as " << hex(d.cp) << " length " << d.len;
            break;
        }
    }
}

TEST(UnicodeUtf8, CutOffSequenceStaysInsideTheText) {
    // Each prefix of a multi-byte character: the decoder must not step past the end.
    for (const std::string full : {"\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80"}) {
        // Every prefix shorter than the whole character is tried; the four-byte one is cut to 1, 2
        // and 3 bytes.
        for (std::size_t n = 1; n < full.size(); ++n) {
            const Decoded d = decode_utf8(full.data(), n);
            // A cut sequence decodes as one byte, so a caller stepping by len never reads past n.
            EXPECT_EQ(d.len, 1u) << full.size() << "-byte character cut to " << n;
            // cp is the lead byte's value taken as unsigned char; without the cast, a signed char
            // would compare as a negative number.
            EXPECT_EQ(d.cp, static_cast<unsigned char>(full[0]));
        }
    }
}

TEST(UnicodeUtf8, DecodesAStringCharacterByCharacter) {
    const std::string text = "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80z";
    std::vector<char32_t> got;
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decode_utf8(text.data() + i, text.size() - i);
        got.push_back(d.cp);
        // Stepping by d.len moves from character to character. The walk needs len to be at least
        // one for non-empty input, or i would not advance.
        i += d.len;
    }
    // One character of each encoded length, 1 through 4, between two ASCII letters.
    EXPECT_EQ(got, (std::vector<char32_t>{U'a', 0xE9, 0x65E5, 0x1F600, U'z'}));
}

TEST(UnicodeUtf8Check, FirstIllFormedSequence) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::size_t> bad_at;
    };
    // bad_at is the offset where the first ill-formed sequence begins, not where it breaks. The
    // "bad third byte" row reports 0 and the "overlong two-byte" row reports 1, just after the x.
    // The cut-off row reports 2, where its partial three-byte character starts after é.
    const Case cases[] = {
        {"empty", "", std::nullopt},
        {"ascii with NUL", std::string("a\0b", 3), std::nullopt},
        {"every length", "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", std::nullopt},
        {"highest scalar value", "\xF4\x8F\xBF\xBF", std::nullopt},
        {"stray continuation byte", "ab\x80", 2},
        {"0xFF", "\xFF", 0},
        {"overlong two-byte", "x\xC0\xAF", 1},
        {"overlong three-byte", "\xE0\x80\xAF", 0},
        {"overlong four-byte", "\xF0\x80\x80\xAF", 0},
        {"surrogate", "ok\xED\xA0\x80", 2},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0},
        {"lead byte past F4", "\xF5\x80\x80\x80", 0},
        {"cut off at the end", "\xC3\xA9\xE6\x97", 2},
        {"bad third byte", "\xE6\x97\x41", 0},
        {"bad fourth byte", "\xF0\x9F\x98\xC0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(first_invalid_utf8(c.text), c.bad_at);
        // is_valid_utf8 must agree: the text is valid exactly when no offset is reported.
        EXPECT_EQ(is_valid_utf8(c.text), !c.bad_at.has_value());
    }
}

TEST(UnicodeUtf8Check, EveryScalarValueIsWellFormedAndNoSurrogateIs) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        char buf[4];
        // encode_utf8 is given surrogates too, and the checker must refuse the bytes it makes for
        // them while accepting those of every other value.
        const unsigned n = encode_utf8(c, buf);
        const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
        // Equality here means a wrong answer in either direction: refusing a scalar value or
        // accepting a surrogate.
        if (is_valid_utf8(std::string_view(buf, n)) == surrogate) {
            ADD_FAILURE() << hex(c) << (surrogate ? " accepted" : " refused");
            break;
        }
    }
}

}  // namespace
