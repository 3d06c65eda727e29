// The general helpers of the base layer.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "base/number.hpp"

namespace {

using namespace vorel::base;

TEST(BaseNumber, DecimalHexAndPadding) {
    struct Case {
        const char* name;
        NumberText text;
        const char* expected;
    };
    const Case cases[] = {
        {"zero", decimal(0u), "0"},
        {"u32 max", decimal(std::uint32_t{4294967295u}), "4294967295"},
        {"u64 max", decimal(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
        {"negative", decimal(-5), "-5"},
        {"i64 min", decimal(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {"i64 max", decimal(std::numeric_limits<std::int64_t>::max()), "9223372036854775807"},
        {"zero-padded", decimal(7u, 2), "07"},
        {"wider than asked", decimal(123456u, 4), "123456"},
        {"zeros after the sign", decimal(-1, 5), "-0001"},
        {"right-aligned", decimal(3, 5, ' '), "    3"},
        {"spaces before the sign", decimal(-3, 5, ' '), "   -3"},
        {"hex", hex(0x301), "301"},
        {"hex zero", hex(0), "0"},
        {"hex two digits", hex(0x7, 2), "07"},
        {"hex u64 max", hex(std::numeric_limits<std::uint64_t>::max()), "ffffffffffffffff"},
        {"0x", hex_0x(0x1f), "0x1f"},
        {"0x zero", hex_0x(0), "0x0"},
        {"width capped by the capacity", decimal(1u, 100), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expected == nullptr) {
            EXPECT_EQ(c.text.view(), std::string(NumberText::CAPACITY - 1, '0') + "1");
        } else {
            EXPECT_EQ(c.text.view(), c.expected);
        }
    }
}

TEST(BaseNumber, AppendsToStringsAndViews) {
    std::string out = "line ";
    out += decimal(42u);
    out += ':';
    out.append(hex(255, 4));
    EXPECT_EQ(out, "line 42:00ff");
}

}  // namespace
