#include "backtrace/backtrace.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>

#include "env_table.hpp"
#include "error/error.hpp"

namespace {

using namespace vorel::backtrace;
using Env = std::optional<std::string_view>;

TEST(BacktraceSwitch, ErrorValues) {
    struct Case {
        Env lib;
        Env general;
        bool capture;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false},
        {std::nullopt, "1", true},
        {std::nullopt, "full", true},
        {std::nullopt, "", true},
        {std::nullopt, "0", false},
        {"1", std::nullopt, true},
        {"", std::nullopt, true},
        {"0", std::nullopt, false},
        {"0", "1", false},  // the library switch wins when set
        {"1", "0", true},
    };
    for (const auto& c : cases) {
        EnvTable env;
        env.set("VOREL_LIB_BACKTRACE", c.lib).set("VOREL_BACKTRACE", c.general);
        EXPECT_EQ(decide_switches(env).error_capture, c.capture)
            << "lib=" << (c.lib ? std::string(*c.lib) : "<unset>")
            << " general=" << (c.general ? std::string(*c.general) : "<unset>");
    }
}

TEST(BacktraceSwitch, FailureReports) {
    const auto failure_trace = [](Env general) {
        EnvTable env;
        env.set("VOREL_BACKTRACE", general);
        return decide_switches(env).failure_trace;
    };
    EXPECT_FALSE(failure_trace(std::nullopt));
    EXPECT_FALSE(failure_trace("0"));
    EXPECT_TRUE(failure_trace("1"));
    EXPECT_TRUE(failure_trace(""));
    EXPECT_TRUE(failure_trace("short"));
}

TEST(BacktraceSwitch, ReadOncePerProcess) {
    const bool errors = error_values_capture();
    const bool failures = failure_reports_trace();
    const char* old = std::getenv("VOREL_BACKTRACE");
    const std::string saved = old ? old : "";
    ::setenv("VOREL_BACKTRACE", failures ? "0" : "1", 1);
    EXPECT_EQ(failure_reports_trace(), failures);
    EXPECT_EQ(error_values_capture(), errors);
    if (old) ::setenv("VOREL_BACKTRACE", saved.c_str(), 1);
    else ::unsetenv("VOREL_BACKTRACE");
}

// In a fresh process: the first query reads the environment, and a change
// made after it must not reach the other decision.
void query_change_query(bool errors_first) {
    ::unsetenv("VOREL_LIB_BACKTRACE");
    ::setenv("VOREL_BACKTRACE", "1", 1);
    const bool first = errors_first ? error_values_capture() : failure_reports_trace();
    ::setenv("VOREL_BACKTRACE", "0", 1);
    const bool second = errors_first ? failure_reports_trace() : error_values_capture();
    std::_Exit(first && second ? 0 : 1);
}

TEST(BacktraceSwitchDeathTest, BothDecisionsComeFromOneReading) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(query_change_query(true), ::testing::ExitedWithCode(0), "") << "error values asked first";
    EXPECT_EXIT(query_change_query(false), ::testing::ExitedWithCode(0), "") << "failure reports asked first";
}

TEST(BacktraceCapture, HeaderThenNumberedFrames) {
    const std::string trace = capture();
    ASSERT_EQ(trace.rfind("stack backtrace:\n", 0), 0u) << trace;
    ASSERT_EQ(trace.back(), '\n');
    std::istringstream lines(trace.substr(17));
    int expected = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("             at ", 0) == 0) continue;
        char num[16];
        std::snprintf(num, sizeof num, "%4d: ", expected);
        EXPECT_EQ(line.rfind(num, 0), 0u) << line;
        EXPECT_GT(line.size(), 6u);
        ++expected;
    }
    // At least the test body, the test framework and the program entry.
    EXPECT_GE(expected, 3);
}

// Takes a trace when the C++ library hands it text, so that the trace holds
// a frame of that library: the test program's own names are not exported.
class TracingBuffer final : public std::streambuf {
public:
    std::string trace;

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
        trace = capture();
        return n;
    }
};

TEST(BacktraceCapture, NamesDemangledWhereKnown) {
    // The library's exported ostream::write calls the buffer: its frame shows
    // the demangled name, and no raw mangled name is left behind.
    TracingBuffer buffer;
    std::ostream out(&buffer);
    out.write("x", 1);
    const std::string& trace = buffer.trace;
    ASSERT_EQ(trace.rfind("stack backtrace:\n", 0), 0u) << trace;
    EXPECT_NE(trace.find(": std::ostream::write(char const*, long) + 0x"), std::string::npos) << trace;
    EXPECT_EQ(trace.find(" _Z"), std::string::npos) << trace;
}

// In a fresh process: an error value made under the switch, set as given.
void message_under_the_switch(const char* general) {
    ::unsetenv("VOREL_LIB_BACKTRACE");
    ::setenv("VOREL_BACKTRACE", general, 1);
    const bool on = std::string_view(general) != "0";
    const auto e = vorel::error::Error::message("boom");
    const bool ok = e.backtrace().has_value() == on && (!on || e.backtrace()->rfind("stack backtrace:\n", 0) == 0);
    std::_Exit(ok ? 0 : 1);
}

TEST(BacktraceError, MessageCapturesUnderTheSwitch) {
    // The switches of this process come from its environment; each value of
    // the switch is also shown in a process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(message_under_the_switch("1"), ::testing::ExitedWithCode(0), "") << "switched on";
    EXPECT_EXIT(message_under_the_switch("0"), ::testing::ExitedWithCode(0), "") << "switched off";
    const auto e = vorel::error::Error::message("boom");
    EXPECT_EQ(e.backtrace().has_value(), error_values_capture());
    if (e.backtrace()) {
        EXPECT_EQ(e.backtrace()->rfind("stack backtrace:\n", 0), 0u);
    }
}

}  // namespace
