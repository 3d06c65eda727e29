// The general helpers of the base layer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <latch>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "base/env.hpp"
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

std::atomic<int> decisions{0};

int slow_decision() {
    // Long enough for the other first callers to arrive meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return decisions.fetch_add(1) + 1;
}

constinit ProcessSwitch<int> slow_switch{slow_decision};

TEST(BaseProcessSwitch, ConcurrentFirstCallersShareOneDecision) {
    constexpr int THREADS = 8;
    std::latch start(THREADS);
    std::vector<int> seen(THREADS, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            seen[static_cast<std::size_t>(i)] = slow_switch.get();
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(decisions.load(), 1);
    for (int v : seen) EXPECT_EQ(v, 1);
    EXPECT_EQ(slow_switch.get(), 1);
    EXPECT_EQ(decisions.load(), 1);
}

constinit ProcessSwitch<bool> env_switch{[] { return process_env().get("VOREL_TEST_SWITCH").has_value(); }};

TEST(BaseProcessSwitch, LaterChangesOfTheEnvironmentDoNotReachIt) {
    ::unsetenv("VOREL_TEST_SWITCH");
    EXPECT_FALSE(env_switch.get());
    ::setenv("VOREL_TEST_SWITCH", "1", 1);
    EXPECT_FALSE(env_switch.get());
    // The environment itself is read afresh at every get().
    EXPECT_EQ(process_env().get("VOREL_TEST_SWITCH"), "1");
    ::setenv("VOREL_TEST_SWITCH", "", 1);
    EXPECT_EQ(process_env().get("VOREL_TEST_SWITCH"), "");
    ::unsetenv("VOREL_TEST_SWITCH");
    EXPECT_EQ(process_env().get("VOREL_TEST_SWITCH"), std::nullopt);
}

}  // namespace
