// Inputs of 1 MiB through the four parsers and the report: no deep
// recursion, no quadratic work, and the same answers as for short texts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/text_sink.hpp"
#include "package/version/mod.hpp"

namespace {

namespace v = vorel::package::version;

constexpr std::size_t MIB = std::size_t{1} << 20;

std::string repeat(std::string_view piece, std::size_t total_bytes) {
    std::string out;
    out.reserve(total_bytes + piece.size());
    while (out.size() + piece.size() <= total_bytes) out.append(piece);
    return out;
}

template <class T>
std::string text_of(const T& value) {
    std::string out;
    vorel::base::StringSink sink(out);
    EXPECT_TRUE(value.write_text(sink));
    return out;
}

// The report's location row: "╭─[ <source id>:1:<column> ]".
std::string location(std::string_view source_id, std::size_t column) {
    return "\xE2\x95\xAD\xE2\x94\x80[ " + std::string(source_id) + ":1:" + std::to_string(column) + " ]\n";
}

struct LongCase {
    const char* name;
    std::string text;
    // Expected Version kind: 0 SemVer, 1 DotSeparated, 2 Other, -1 failure.
    int version_kind;
    bool semver_ok;
    bool dotted_ok;
    bool other_ok;
    // For a Version failure: the column (1-based, in characters) on the location row.
    std::size_t fail_column;
};

class FuzzLongInputs : public ::testing::TestWithParam<LongCase> {};

TEST_P(FuzzLongInputs, ParsesAndReportsInBoundedTime) {
    const LongCase& c = GetParam();
    const auto start = std::chrono::steady_clock::now();

    auto semver = v::SemVer::parse(c.text.data(), c.text.size());
    auto dotted = v::DotSeparated::parse(c.text.data(), c.text.size());
    auto other = v::Other::parse(c.text.data(), c.text.size());
    auto version = v::Version::parse(c.text.data(), c.text.size());

    EXPECT_EQ(semver.ok(), c.semver_ok);
    EXPECT_EQ(dotted.ok(), c.dotted_ok);
    EXPECT_EQ(other.ok(), c.other_ok);
    ASSERT_EQ(version.ok(), c.version_kind >= 0);
    if (version) {
        EXPECT_EQ(static_cast<int>(version.value().kind().index()), c.version_kind);
        EXPECT_EQ(text_of(version.value()).size(), c.text.size() - (c.text[0] == 'v' ? 1 : 0));
    } else {
        const std::string& m = version.error().message();
        EXPECT_EQ(m.rfind("Error: \n", 0), 0u);
        EXPECT_NE(m.find(location("vorel::package::version::Version", c.fail_column)), std::string::npos)
            << m.substr(0, 200);
        EXPECT_EQ(m.back(), '\n');
    }
    if (dotted) {
        EXPECT_EQ(text_of(dotted.value()), c.text);
    }
    if (other) {
        EXPECT_EQ(other.value().value, c.text);
    }

    // Linear work on 1 MiB takes milliseconds even under sanitizers; a
    // quadratic step would take minutes.
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count(), 30);
}

const std::string PARTS = repeat("a.", MIB) + "a";
const std::string E_ACUTE = repeat("\xC3\xA9", MIB);

INSTANTIATE_TEST_SUITE_P(Shapes, FuzzLongInputs,
                         ::testing::Values(
        // A number far above 4294967295: no SemVer, one DotSeparated part.
                             LongCase{"Digits", repeat("1", MIB), 1, false, true, false, 0},
                             LongCase{"ManyParts", PARTS, 1, false, true, false, 0},
                             LongCase{"SemVerManyRcParts", "v1.2.3-" + PARTS + "+" + PARTS, 0, true, false, false, 0},
                             LongCase{"OtherNonAscii", "_" + E_ACUTE, 2, false, false, true, 0},
        // The error lies behind 512 Ki two-byte characters: the column counts characters.
                             LongCase{"FailsAtTheEnd", E_ACUTE + " ", -1, false, false, false, MIB / 2 + 1},
                             LongCase{"LineFeeds", repeat("\n", MIB), -1, false, false, false, 1},
                             LongCase{"WideThenTab", repeat("\xE6\x97\xA5", MIB) + "\t", -1, false, false, false,
                                      MIB / 3 + 1},
                             LongCase{"DoubleDotAtTheEnd", PARTS + "..", -1, false, false, false, PARTS.size() + 2}),
                         [](const ::testing::TestParamInfo<LongCase>& info) { return std::string(info.param.name); });

}  // namespace
