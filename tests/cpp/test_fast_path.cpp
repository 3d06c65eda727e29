// The fast path against the grammar: wherever it gives a value, the grammar
// gives the same one (kind, numbers, every part, rc and meta presence), and
// it declines no text the grammar accepts.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "agreement.hpp"
#include "package/version/kinds.hpp"
#include "version_test_util.hpp"

namespace {

using namespace vorel_test;

// How the fast path fared against the grammar over a set of texts.
struct Tally {
    std::size_t texts = 0;
    std::size_t grammar_accepts = 0;
    std::size_t fast_accepts = 0;
    std::size_t declined = 0;  // the grammar accepts, the fast path gave nothing
    std::string first_declined;
};

template <class V>
void compare_one(const v::KindEntry<V>& kind, std::string_view text, Tally& tally) {
    const FastOutcome o = check_fast(kind, text);
    ++tally.texts;
    if (o.grammar_accepts) ++tally.grammar_accepts;
    if (o.fast_accepts) ++tally.fast_accepts;
    if (o.declined() && tally.declined++ == 0) tally.first_declined = text;
    ASSERT_FALSE(o.wrong) << "text \"" << text << "\": " << *o.wrong;
}

// One tally per kind, in the order of the kinds' table.
using Tallies = std::array<Tally, v::KIND_COUNT>;

template <class V>
Tally& tally_of(Tallies& t, const v::KindEntry<V>& = v::KIND<V>) {
    return t[v::KIND_INDEX<V>];
}

void compare_all(std::string_view text, Tallies& t) {
    v::for_each_kind([&](const auto& kind) {
        compare_one(kind, text, tally_of(t, kind));
        return !testing::Test::HasFatalFailure();
    });
}

void expect_nothing_declined(const Tallies& t) {
    for (const Tally& k : t) EXPECT_EQ(k.declined, 0u) << "first declined: \"" << k.first_declined << "\"";
}

TEST(FastPath, RealVersionsAsTheGrammar) {
    const std::vector<std::string> texts = corpus();
    ASSERT_GT(texts.size(), 20000u) << "corpus missing or short";
    Tallies t;
    for (const auto& text : texts) {
        compare_all(text, t);
        if (testing::Test::HasFatalFailure()) return;
    }
    const auto report = [&](const char* kind, const Tally& k) {
        const double of_accepted = static_cast<double>(k.fast_accepts) / static_cast<double>(k.grammar_accepts);
        std::printf("fast path %-12s takes %5zu of %zu lines (%.1f%%), %.2f%% of those the grammar accepts\n", kind,
                    k.fast_accepts, k.texts, 100.0 * static_cast<double>(k.fast_accepts) / static_cast<double>(k.texts),
                    100.0 * of_accepted);
        RecordProperty(std::string(kind) + "_fast_accepts", static_cast<int>(k.fast_accepts));
        // Most real versions must take the fast path, or it buys nothing.
        EXPECT_GE(of_accepted, 0.99) << kind;
    };
    v::for_each_kind([&](const auto& kind) {
        report(std::string(kind.source_id.substr(kind.source_id.rfind(':') + 1)).c_str(), tally_of(t, kind));
        return true;
    });
    expect_nothing_declined(t);
}

// Every text of up to six symbols over characters that steer the grammar:
// digits, the prefix 'v', the three separators, part letters, '_', a
// character of two bytes and one the grammar never accepts. Under the
// sanitizers only every twentieth text of six symbols.
TEST(FastPath, EveryShortTextAsTheGrammar) {
    const std::vector<std::string> alphabet = {"0", "1", "2", "9", "v", ".", "-", "+", "a", "Z", "_", "\xC3\xA9", " "};
    constexpr std::size_t kLongestStride = REDUCED_SIZES ? 20 : 1;
    Tallies t;
    for_each_text(alphabet, 6, kLongestStride, [&](const std::string& text) {
        compare_all(text, t);
        return !testing::Test::HasFatalFailure();
    });
    if (testing::Test::HasFatalFailure()) return;
    expect_nothing_declined(t);
    // Each kind had successes to compare.
    EXPECT_GT(tally_of<v::SemVer>(t).fast_accepts, REDUCED_SIZES ? 100u : 1000u);
    EXPECT_GT(tally_of<v::DotSeparated>(t).fast_accepts, 1000u);
    EXPECT_GT(tally_of<v::Other>(t).fast_accepts, 1000u);
}

// What six symbols cannot reach: numbers at and past 32 bits, long leading
// zeros, long lists and identifiers beyond ASCII.
TEST(FastPath, LongerTextsAsTheGrammar) {
    const std::vector<std::string> fixed = {
        "4294967295.4294967295.4294967295",
        "4294967296.0.0",
        "v4294967296.0.0",
        "1.4294967296.0",
        "1.2.4294967296",
        "1.2.4294967296-rc",
        "1.2.99999999999999999999999",
        "00000000000000000004294967295.0.0",
        "00000000004294967296.0.0",
        "18446744073709551616.1.1",
        "1.2.3-rc.1+build.5",
        "1.2.3-alpha.beta.gamma.delta.epsilon.1.2.3.4.5.6+exp.sha.5114f85",
        "10.20.30-0-0--.a-b.c+d-e.f",
        "1.2.3-rc..1",
        "1.2.3-.4",       // an empty rc, then a list goes on past it
        "v1.2.3-.rc.1",
        "V1.2.3",
        "1.2.3-rc.+b",
        "1.2.3+b.",
        "1.2.3+b+c",
        "2024.01.15.3.7.9.11",
        "a.very.long.list.of.parts.that.grows.past.the.small.string.buffer.of.std.string",
        "_\xE6\x97\xA5\xE6\x9C\xAC",               // _日本
        "\xE6\x97\xA5\xE6\x9C\xAC",                // 日本
        "e\xCC\x81x",                              // e, combining acute, x
        "\xCC\x81",                                // a combining mark cannot start
        "\xF0\x9F\x98\x80",                        // an emoji is no identifier
        std::string("1.2.3\0", 6),
        std::string("\0", 1),
        "1.2.3\n",
        "abc\xE2\x80\xA8",                         // line separator
    };
    Tallies t;
    for (const auto& text : fixed) {
        compare_all(text, t);
        if (testing::Test::HasFatalFailure()) return;
    }
    expect_nothing_declined(t);
}

// Random versions: a SemVer, a list or loose pieces, then up to two pieces
// inserted, dropped or replaced, so that most texts sit near the boundary.
TEST(FastPath, RandomTextsAsTheGrammar) {
    const std::vector<std::string> numbers = {"0",    "1",          "7",          "42",          "007",
                                              "2024", "4294967295", "4294967296", "99999999999", "0000000000"};
    const std::vector<std::string> words = {"rc", "alpha", "beta", "build", "x", "Z9", "v", "V", "-", "0a", "sha-5f"};
    const std::vector<std::string> odd = {".",        "-", "+",  "v",  "_",   "\xC3\xA9", "\xE6\x97\xA5",
                                          "\xCC\x81", " ", "\t", "..", "a_b", ""};
    std::mt19937 rng(12345);
    const auto one_of = [&](const std::vector<std::string>& from) -> const std::string& {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
    };
    const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const auto list = [&](std::vector<std::string>& out) {
        for (int k = below(4); k >= 0; --k) {
            out.push_back(below(2) ? one_of(numbers) : one_of(words));
            if (k) out.push_back(".");
        }
    };
    Tallies t;
    for (int n = 0; n < 200000; ++n) {
        std::vector<std::string> p;
        switch (below(3)) {
            case 0:
                if (below(3) == 0) p.push_back("v");
                p.insert(p.end(), {one_of(numbers), ".", one_of(numbers), ".", one_of(numbers)});
                if (below(2)) {
                    p.push_back("-");
                    if (below(4)) list(p);
                }
                if (below(2)) {
                    p.push_back("+");
                    if (below(4)) list(p);
                }
                break;
            case 1: list(p); break;
            default:
                for (int k = below(6); k > 0; --k) p.push_back(below(2) ? one_of(odd) : one_of(words));
        }
        for (int k = below(3); k > 0; --k) {
            const auto at = p.begin() + below(static_cast<int>(p.size()) + 1);
            const int how = below(3);
            if (how == 0 || at == p.end()) {
                p.insert(at, one_of(odd));
            } else if (how == 1) {
                p.erase(at);
            } else {
                *at = one_of(odd);
            }
        }
        std::string text;
        for (const auto& piece : p) text += piece;
        compare_all(text, t);
        if (testing::Test::HasFatalFailure()) return;
    }
    expect_nothing_declined(t);
    EXPECT_GT(tally_of<v::SemVer>(t).grammar_accepts, 10000u);
    EXPECT_GT(tally_of<v::Version>(t).grammar_accepts - tally_of<v::SemVer>(t).grammar_accepts, 20000u);
}

}  // namespace
