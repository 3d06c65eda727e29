// The one-block list and its optional: every way of building gives the same
// parts, copies share nothing, and an absent list stays apart from an empty one.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/version/mod.hpp"
#include "package/version/order.hpp"
#include "package/version/string_list.hpp"

namespace {

namespace v = vorel::package::version;
using v::OptionalStringList;
using v::StringList;

std::vector<std::string> parts_of(const StringList& l) {
    std::vector<std::string> out;
    for (std::string_view p : l) out.emplace_back(p);
    return out;
}

StringList built(const std::vector<std::string_view>& parts, bool force_wide) {
    std::size_t joined = parts.empty() ? 0 : parts.size() - 1;
    for (auto p : parts) joined += p.size();
    StringList::Builder b(parts.size(), joined, force_wide);
    for (auto p : parts) b.append(p);
    return b.finish();
}

struct ListShape {
    std::vector<std::string_view> parts;
    std::string_view joined;
    bool cut = true;  // from_joined can make it: no '.' inside a part
};

// Empty parts, a '.' inside a part (only the keyword forms make those) and
// NUL bytes all have to survive.
const std::vector<ListShape> SHAPES = {
    {{}, ""},
    {{""}, ""},
    {{"", ""}, "."},
    {{"rc", "1"}, "rc.1"},
    {{"a.b", "c"}, "a.b.c", false},
    {{"a", "", "b"}, "a..b"},
    {{std::string_view("x\0y", 3), "z"}, std::string_view("x\0y.z", 5)},
    {{"a-part-long-enough-to-live-on-the-heap-in-a-std-string"},
     "a-part-long-enough-to-live-on-the-heap-in-a-std-string"},
};

TEST(StringList, EveryBuilderGivesTheSameParts) {
    for (const auto& shape : SHAPES) {
        std::vector<std::string> want(shape.parts.begin(), shape.parts.end());
        const std::string label =
            "joined '" + std::string(shape.joined) + "', " + std::to_string(want.size()) + " parts";
        std::vector<StringList> lists;
        lists.emplace_back(std::span<const std::string_view>(shape.parts));
        lists.push_back(built(shape.parts, false));
        lists.push_back(built(shape.parts, true));
        if (shape.cut) lists.push_back(StringList::from_joined(shape.joined, shape.parts.size()));
        for (std::size_t k = 0; k < lists.size(); ++k) {
            const StringList& l = lists[k];
            EXPECT_EQ(parts_of(l), want) << label << ", builder " << k;
            EXPECT_EQ(l.size(), want.size()) << label;
            EXPECT_EQ(l.empty(), want.empty()) << label;
            EXPECT_EQ(l.joined(), shape.joined) << label << ", builder " << k;
            for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(l[i], want[i]) << label << " part " << i;
            if (!want.empty()) {
                EXPECT_EQ(l.front(), want.front()) << label;
                EXPECT_EQ(l.back(), want.back()) << label;
            }
            // Equal whatever the layout, both ways.
            for (const StringList& other : lists) {
                EXPECT_TRUE(l == other) << label;
                EXPECT_EQ(v::order::compare_lists(l, other), 0) << label;
            }
        }
    }
}

TEST(StringList, EqualityLooksAtEveryPartBoundary) {
    // Same joined bytes, other boundaries; same boundaries, other bytes.
    const std::vector<StringList> distinct = {
        StringList{},         StringList{""},       StringList{"", ""}, StringList{"a.b"},
        StringList{"a", "b"}, StringList{"a", "c"}, StringList{"ab"},   StringList{"a", "b", ""},
    };
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        for (std::size_t j = 0; j < distinct.size(); ++j) {
            EXPECT_EQ(distinct[i] == distinct[j], i == j) << i << " vs " << j;
            EXPECT_EQ(v::order::compare_lists(distinct[i], distinct[j]) == 0, i == j) << i << " vs " << j;
        }
    }
    // A wide block against a narrow one with other parts.
    EXPECT_FALSE(built({"a", "b"}, true) == StringList({"a", "c"}));
    EXPECT_FALSE(StringList({"a"}) == built({"a", "b"}, true));
    EXPECT_EQ(v::order::compare_lists(built({"a", "b"}, true), StringList({"a", "c"})), -1);
    EXPECT_EQ(v::order::compare_lists(StringList({"a", "bc"}), built({"a", "b"}, true)), 1);
    EXPECT_EQ(v::order::compare_lists(built({"a"}, true), built({"a", ""}, true)), -1);
}

// The order and equality against std::vector<std::string>, whose order is
// the same pairwise unsigned-byte order with the shorter list first. Parts
// come from few characters, so that shared prefixes, equal lengths at
// different offsets and '.' inside a part all occur; some start with a long
// run of one byte, so that blocks of either side of 16 bytes are compared.
TEST(StringList, OrderAgreesWithAListOfStrings) {
    std::uint64_t state = 12345;
    const auto next = [&state](std::uint64_t bound) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return (state >> 33) % bound;
    };
    const std::string_view alphabet("1.a-\0\xff", 6);
    std::vector<std::vector<std::string>> lists;
    for (int i = 0; i < 300; ++i) {
        std::vector<std::string> parts(next(4));
        for (auto& p : parts) {
            if (next(4) == 0) p.assign(13 + next(6), '1');
            for (std::uint64_t len = next(4); len > 0; --len) p += alphabet[next(alphabet.size())];
        }
        lists.push_back(std::move(parts));
    }
    const auto make = [](const std::vector<std::string>& parts, bool wide) {
        std::vector<std::string_view> views(parts.begin(), parts.end());
        return built(views, wide);
    };
    for (const auto& x : lists) {
        for (const auto& y : lists) {
            const int want = x < y ? -1 : (y < x ? 1 : 0);
            for (bool wide : {false, true}) {
                const StringList a = make(x, wide);
                const StringList b = make(y, false);
                ASSERT_EQ(v::order::compare_lists(a, b), want)
                    << ::testing::PrintToString(x) << " vs " << ::testing::PrintToString(y);
                ASSERT_EQ(v::order::compare_lists(b, a), -want);
                ASSERT_EQ(a == b, want == 0);
            }
        }
    }
}

TEST(StringList, CopiesShareNothingAndMovesLeaveAnEmptyList) {
    for (bool wide : {false, true}) {
        const StringList src = built({"a-part-long-enough-to-live-on-the-heap", "x"}, wide);
        StringList copy = src;
        EXPECT_TRUE(copy == src);
        EXPECT_NE(copy[0].data(), src[0].data());
        EXPECT_EQ(parts_of(copy), parts_of(src));

        StringList assigned{"old"};
        assigned = src;
        EXPECT_TRUE(assigned == src);
        EXPECT_NE(assigned.joined().data(), src.joined().data());

        const char* before = copy.joined().data();
        StringList moved = std::move(copy);
        EXPECT_EQ(moved.joined().data(), before) << "a move must not copy the block";
        EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): moved-from lists are empty
        EXPECT_EQ(copy.joined(), "");
        copy = std::move(moved);
        EXPECT_TRUE(copy == src);
    }
    // Copies of the empty list stay empty.
    const StringList none;
    StringList c = none;
    EXPECT_TRUE(c.empty());
    EXPECT_TRUE(c == none);
}

TEST(OptionalStringList, AbsentEmptyAndFullStayDistinct) {
    const OptionalStringList absent;
    const OptionalStringList nullopt = std::nullopt;
    const OptionalStringList empty = StringList{};
    const OptionalStringList one_empty = StringList{""};
    const OptionalStringList full = StringList{"rc", "1"};
    const std::vector<const OptionalStringList*> all = {&absent, &empty, &one_empty, &full};

    EXPECT_FALSE(absent.has_value());
    EXPECT_FALSE(nullopt.has_value());
    EXPECT_TRUE(nullopt == absent);
    EXPECT_TRUE(absent == std::nullopt);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    EXPECT_FALSE(empty == std::nullopt);
    EXPECT_EQ(one_empty->size(), 1u);
    EXPECT_EQ(parts_of(*full), (std::vector<std::string>{"rc", "1"}));
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (std::size_t j = 0; j < all.size(); ++j) EXPECT_EQ(*all[i] == *all[j], i == j) << i << " vs " << j;
        // A copy keeps what it copies, absent included.
        const OptionalStringList copy = *all[i];
        EXPECT_TRUE(copy == *all[i]) << i;
        EXPECT_EQ(copy.has_value(), all[i]->has_value()) << i;
    }

    // Replacing, resetting and moving.
    OptionalStringList o = full;
    EXPECT_NE((*o)[0].data(), (*full)[0].data());
    o = std::nullopt;
    EXPECT_FALSE(o.has_value());
    o = StringList{"a"};
    EXPECT_EQ(o->front(), "a");
    o.emplace();
    ASSERT_TRUE(o.has_value());
    EXPECT_TRUE(o->empty());
    o = full;
    OptionalStringList taken = std::move(o);
    EXPECT_TRUE(taken == full);
    o.reset();
    EXPECT_FALSE(o.has_value());
    // From a std::optional, as the callers of the old field wrote it.
    EXPECT_FALSE(OptionalStringList(std::optional<StringList>()).has_value());
    EXPECT_TRUE(OptionalStringList(std::optional<StringList>(StringList{})) == empty);
}

// What the instance records are sized by: one pointer per list, and a
// SemVer or Version whose tail padding takes the record's 32-bit borrow flag.
template <class V>
struct WithFlag {
    [[no_unique_address]] V value;
    std::int32_t flag;
};

TEST(StringList, ValuesLeaveRoomForTheBorrowFlag) {
    static_assert(sizeof(StringList) == sizeof(void*));
    static_assert(sizeof(OptionalStringList) == sizeof(void*));
    static_assert(sizeof(v::SemVer) == 32);
    static_assert(sizeof(WithFlag<v::SemVer>) == sizeof(v::SemVer));
    static_assert(sizeof(WithFlag<v::Version>) == sizeof(v::Version));
    static_assert(sizeof(v::DotSeparated) == sizeof(void*));
    SUCCEED();
}

}  // namespace
