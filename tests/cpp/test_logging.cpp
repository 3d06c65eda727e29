// The logging core and the multi-line formatter, with an injected writer and
// clock; the last tests use the standard output handle and the global default.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "env_table.hpp"
#include "logging/fmt.hpp"
#include "logging/logging.hpp"
#include "stdio/stdout.hpp"

namespace {

using namespace vorel::logging;
using namespace std::chrono;

// 2026-12-15T10:05:43.123456Z
Timestamp fixed_time() {
    // Whole days since the epoch plus the time of day, so it prints as kTime in UTC.
    return Timestamp(sys_days(year(2026) / 12 / 15).time_since_epoch()) + hours(10) + minutes(5) + seconds(43) +
           microseconds(123456);
}

// Every fixture event carries this time because the injected clock always returns fixed_time(),
// which lets whole lines be compared as text.
constexpr std::string_view kTime = "2026-12-15T10:05:43.123456Z";

// The first line of an INFO event from target app, colours off.
std::string first_line(std::string_view fields) {
    // The level text is right-aligned to five characters, so the separating space plus " INFO"
    // gives two spaces after the time.
    return "  " + std::string(kTime) + "  INFO app: " + std::string(fields) + "\n";
}

// Uses the calling thread's number, so it only matches events emitted on that same thread.
std::string tid() { return "ThreadId(" + std::to_string(thread_number()) + ")"; }

// Fields: name, target, level, file, line. The name appears in the notice that replaces an
// unformattable event.
constexpr Callsite kInfo{"event src/main:7", "app", Level::Info, "src/main", 7};
// With no file, the location line has no "at" part, only "on ThreadId(n)".
constexpr Callsite kNoFile{"event", "app", Level::Info, std::nullopt, std::nullopt};
// A file without a line prints as "at src/lib" with no ":line".
constexpr Callsite kNoLine{"event", "app", Level::Warn, "src/lib", std::nullopt};
// Its target is printed in front of the span name: "app::net::outer".
constexpr Callsite kOuter{"outer", "app::net", Level::Info, "src/net", 1};
constexpr Callsite kInner{"inner", "app", Level::Info, "src/net", 2};
// Debug is below the fixture's default Info, so this span is disabled.
constexpr Callsite kDebugSpan{"quiet", "app", Level::Debug, "src/net", 3};

// A formatter whose output lands in `writes`, one entry per write.
class LoggingFmt : public ::testing::Test {
protected:
    // Each call builds a new subscriber; all of them append to the same writes vector.
    Dispatch make(bool ansi, Level level = Level::Info) {
        FmtOptions o;
        o.level = level;
        o.ansi = ansi;
        // Returning nullopt means the write succeeded; a returned string is taken as the write's
        // error, as LoggingWriteFailure shows.
        o.writer = [this](std::string_view text) -> std::optional<std::string> {
            writes.emplace_back(text);
            return std::nullopt;
        };
        o.clock = [] { return std::optional<Timestamp>(fixed_time()); };
        return Dispatch(make_fmt_subscriber(std::move(o)));
    }

    // Gives an empty string when nothing was written, so the comparison still fails cleanly
    // instead of reading past an empty vector.
    std::string only_write() {
        EXPECT_EQ(writes.size(), 1u);
        return writes.empty() ? std::string() : writes.back();
    }

    std::vector<std::string> writes;
};

TEST_F(LoggingFmt, PlainEventHasThreeLines) {
    // Fields are joined with ", ". The message field is printed bare and other fields as "name:
    // value". An empty line ends each event.
    make(false).event(kInfo, {{"message", "hello"}, {"n", 3}});
    EXPECT_EQ(only_write(),
              "  2026-12-15T10:05:43.123456Z  INFO app: hello, n: 3\n"
              "    at src/main:7 on " +
                  tid() +
                  "\n"
                  "\n");
}

TEST_F(LoggingFmt, LocationLineWithoutFileOrLine) {
    auto d = make(false);
    d.event(kNoFile, {{"message", "x"}});
    d.event(kNoLine, {{"message", "y"}});
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], first_line("x") + "    on " + tid() + "\n\n");
    EXPECT_EQ(writes[1], "  " + std::string(kTime) + "  WARN app: y\n    at src/lib on " + tid() + "\n\n");
}

// The span entered last is listed first. A span with no fields has no "with" part. An ErrorValue
// prints its own text, then a "<name>.sources" field listing its causes in brackets. With colours
// on, the time is dim, and the level, target and fields use the level's colour, with field names
// in bold.
TEST_F(LoggingFmt, ColouredEventInsideSpans) {
    auto d = make(true);
    auto outer = d.span(kOuter, {{"id", 7}});
    auto g1 = outer.enter();
    auto inner = d.span(kInner, {});
    auto g2 = inner.enter();
    d.event(kInfo, {{"message", "hello"}, {"n", 3}, {"e", ErrorValue{"top", {"cause"}}}});
    const std::string E = "\x1b";
    EXPECT_EQ(only_write(), "  " + E + "[2m" + std::string(kTime) + E + "[0m " + E + "[32m INFO" + E + "[0m " + E +
                                "[1;32mapp" + E + "[0m" + E + "[32m: " + E + "[32mhello, " + E + "[1;32mn" + E + "[0m" +
                                E + "[32m: 3, " + E + "[1;32me" + E + "[0m" + E + "[32m: top, " + E +
                                "[1;32me.sources" + E + "[0m" + E + "[32m: [cause]" + E + "[0m\n" + "    " + E +
                                "[2;3mat" + E + "[0m src/main:7 " + E + "[2;3mon" + E + "[0m " + tid() + "\n" + "    " +
                                E + "[2;3min" + E + "[0m app::" + E + "[1minner" + E + "[0m\n" + "    " + E +
                                "[2;3min" + E + "[0m app::net::" + E + "[1mouter" + E + "[0m " + E + "[2;3mwith" + E +
                                "[0m " + E + "[1mid" + E + "[0m: 7\n" + "\n");
}

TEST_F(LoggingFmt, ColouredEventWithoutFieldsStillResets) {
    // Even with no fields, the colour opened after "app: " is reset before the line feed.
    make(true).event(kNoFile, {});
    const std::string E = "\x1b";
    EXPECT_EQ(only_write(), "  " + E + "[2m" + std::string(kTime) + E + "[0m " + E + "[32m INFO" + E + "[0m " + E +
                                "[1;32mapp" + E + "[0m" + E + "[32m: " + E + "[0m\n" + "    " + E + "[2;3mon" + E +
                                "[0m " + tid() + "\n\n");
}

TEST_F(LoggingFmt, LevelsHaveTheirTextAndColour) {
    struct Row {
        Level level;
        const char* text;
        const char* code;
    };
    const Row rows[] = {{Level::Trace, "TRACE", "35"},
                        {Level::Debug, "DEBUG", "34"},
                        {Level::Info, " INFO", "32"},
                        {Level::Warn, " WARN", "33"},
                        {Level::Error, "ERROR", "31"}};
    for (bool ansi : {false, true}) {
        // Trace level lets all five rows through.
        auto d = make(ansi, Level::Trace);
        for (const auto& r : rows) {
            SCOPED_TRACE(r.text);
            writes.clear();
            const Callsite cs{"ev", "t", r.level, std::nullopt, std::nullopt};
            d.event(cs, {{"message", "m"}});
            const std::string c = r.code;
            // With colours, the level text, target and message all take the level's code, and the
            // target is bold.
            const std::string expected = ansi ? "\x1b[2m" + std::string(kTime) + "\x1b[0m \x1b[" + c + "m" + r.text +
                                                    "\x1b[0m \x1b[1;" + c + "mt\x1b[0m\x1b[" + c + "m: \x1b[" + c +
                                                    "mm\x1b[0m\n"
                                              : std::string(kTime) + " " + r.text + " t: m\n";
            const std::string line = only_write();
            // Skips the two-space indent and keeps everything up to and including the first line
            // feed: starting at 2, a length of find('\n') - 1 ends on the '\n'.
            EXPECT_EQ(line.substr(2, line.find('\n') - 1), expected);
        }
    }
}

struct FieldCase {
    const char* name;
    std::vector<Field> fields;
    std::string printed;
};

TEST_F(LoggingFmt, FieldRules) {
    const std::vector<FieldCase> cases = {
        {"message escapes ESC, keeps tab and LF", {{"message", "a\x1b[31mb\tc\nd"}}, "a\\x1b[31mb\tc\nd"},
        {"message escapes BEL BS FF DEL, keeps CR", {{"message", "\x07\x08\x0c\x7f\r"}}, "\\x07\\x08\\x0c\\x7f\r"},
        {"message escapes C1 controls only",
         {{"message", "\u0085|\u0080|\u009f|\u00a0|\u00e9"}},
         "\\u{85}|\\u{80}|\\u{9f}|\u00a0|\u00e9"},
        {"message that is not a str prints its debug form", {{"message", 42}}, "42"},
        {"message from a debug value is escaped",
         {{"message", DebugValue{[](std::string& o) { return o += "d\x1b", true; }}}},
         "d\\x1b"},
        {"str field is quoted", {{"s", "a\"b\\c\td\u0085"}}, "s: \"a\\\"b\\\\c\\td\\u{85}\""},
        {"r# prefix dropped", {{"r#type", "x"}, {"r#n", 1}}, "type: \"x\", n: 1"},
        {"log. fields skipped with their separator",
         {{"log.target", "x"}, {"message", "hi"}, {"log.line", 3}, {"n", 1}, {"log.file", "f"}},
         "hi, n: 1"},
        {"integers, booleans, floats",
         {{"i", -5}, {"u", std::numeric_limits<std::uint64_t>::max()}, {"b", true}, {"f", 1.5}, {"g", 3.0}},
         "i: -5, u: 18446744073709551615, b: true, f: 1.5, g: 3.0"},
        {"float extremes",
         {{"a", 1e20}, {"b", 1e-7}, {"c", -0.25}, {"d", std::numeric_limits<double>::quiet_NaN()}},
         "a: 1e20, b: 1e-7, c: -0.25, d: NaN"},
        {"debug value written as given",
         {{"v", DebugValue{[](std::string& o) { return o += "V { x: 1 }", true; }}}},
         "v: V { x: 1 }"},
        {"error without sources escapes its text",
         {{"error", ErrorValue{"bad\x1b[31m\x07\u0085\tend", {}}}},
         "error: bad\\x1b[31m\\x07\\u{85}\tend"},
        {"error with sources escapes every text",
         {{"error", ErrorValue{"outer\x1b", {"mid\u0085", "root"}}}},
         "error: outer\\x1b, error.sources: [mid\\u{85}, root]"},
        {"error under an r# name", {{"r#err", ErrorValue{"e", {"s"}}}}, "err: e, err.sources: [s]"},
        {"no fields", {}, ""},
    };
    auto d = make(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writes.clear();
        // No span is entered, so Parent::current() gives no "in" lines, the same as the event
        // calls elsewhere.
        d.emit(kNoFile, Parent::current(), Fields(c.fields));
        EXPECT_EQ(only_write(), first_line(c.printed) + "    on " + tid() + "\n\n");
    }
}

// With colours off, every text source is escaped: the message, span fields, error text and
// sources. No ESC byte survives, even inside a span.
TEST_F(LoggingFmt, NoEscByteAnywhereWithColoursOff) {
    auto d = make(false);
    auto s = d.span(kOuter, {{"id", 1}, {"message", "m"}});
    auto g = s.enter();
    d.event(kInfo, {{"message", "hello\x1b"},
                    {"n", 3},
                    {"e", ErrorValue{"top\x1b", {"cause\x1b"}}},
                    {"bare", ErrorValue{"\x1b[2J", {}}}});
    EXPECT_EQ(only_write().find('\x1b'), std::string::npos);
}

TEST_F(LoggingFmt, SpansNestInnermostFirstAndKeepRecordedFields) {
    auto d = make(false);
    // Span fields follow the same rules as event fields: "log.x" is dropped, and the span's
    // message prints bare and escaped.
    auto outer = d.span(kOuter, {{"id", 1}, {"log.x", 0}, {"message", "m\x1b"}});
    auto g1 = outer.enter();
    auto inner = d.span(kInner, {});
    {
        auto g2 = inner.enter();
        // Recorded fields print after the span's creation fields, and the span keeps them after
        // the guard is gone.
        outer.record({{"state", "up"}});
        // A recorded "log." field is skipped, so the inner span shows only late: true.
        inner.record({{"log.skip", 1}});
        inner.record({{"late", true}});
        d.event(kInfo, {{"message", "in both"}});
    }
    d.event(kInfo, {{"message", "outer only"}});
    ASSERT_EQ(writes.size(), 2u);
    const std::string loc = "    at src/main:7 on " + tid() + "\n";
    EXPECT_EQ(writes[0], first_line("in both") + loc + "    in app::inner with late: true\n" +
                             "    in app::net::outer with id: 1, m\\x1b, state: \"up\"\n\n");
    EXPECT_EQ(writes[1],
              first_line("outer only") + loc + "    in app::net::outer with id: 1, m\\x1b, state: \"up\"\n\n");
}

TEST_F(LoggingFmt, ExplicitParentsOverrideTheCurrentSpan) {
    auto d = make(false);
    auto a = d.span(kOuter, {{"k", "a"}});
    // The span chain comes from the parents given at creation, not from what is entered.
    auto b = d.span(kInner, a.as_parent(), {});  // child of a, though a was never entered
    auto other = d.span(kInner, {{"k", "other"}});
    auto g = other.enter();
    d.event(kNoFile, b.as_parent(), {{"message", "explicit"}});
    d.event(kNoFile, Parent::root(), {{"message", "root"}});
    d.event(kNoFile, {{"message", "contextual"}});
    ASSERT_EQ(writes.size(), 3u);
    const std::string loc = "    on " + tid() + "\n";
    EXPECT_EQ(writes[0], first_line("explicit") + loc + "    in app::inner\n    in app::net::outer with k: \"a\"\n\n");
    // A root event has no "in" lines, so the location line is followed directly by the empty line.
    EXPECT_EQ(writes[1], first_line("root") + loc + "\n");
    // With no parent given, the entered span `other` is used.
    EXPECT_EQ(writes[2], first_line("contextual") + loc + "    in app::inner with k: \"other\"\n\n");
}

TEST_F(LoggingFmt, TraceAndDebugAreFilteredAtInfo) {
    auto d = make(false);
    const Callsite trace{"t", "app", Level::Trace, std::nullopt, std::nullopt};
    const Callsite debug{"d", "app", Level::Debug, std::nullopt, std::nullopt};
    // Set by the probe only if a filtered event or span formats its fields.
    bool formatted = false;
    const DebugValue probe{[&](std::string& o) {
        formatted = true;
        return o += "p", true;
    }};
    d.event(trace, {{"message", "no"}, {"p", probe}});
    d.event(debug, {{"message", "no"}, {"p", probe}});
    EXPECT_TRUE(writes.empty());
    EXPECT_FALSE(formatted);

    // A span below the level is disabled: events inside it see the span around it.
    auto outer = d.span(kOuter, {});
    auto g1 = outer.enter();
    auto quiet = d.span(kDebugSpan, {{"p", probe}});
    // Entering a disabled span leaves the current span unchanged, and its fields are never
    // formatted.
    EXPECT_TRUE(quiet.is_disabled());
    auto g2 = quiet.enter();
    d.event(kNoFile, {{"message", "yes"}});
    EXPECT_FALSE(formatted);
    EXPECT_EQ(only_write(), first_line("yes") + "    on " + tid() + "\n    in app::net::outer\n\n");
}

TEST_F(LoggingFmt, UnknownTimeStandsInForTheTimestamp) {
    FmtOptions o;
    o.ansi = false;
    o.writer = [this](std::string_view t) -> std::optional<std::string> {
        writes.emplace_back(t);
        return std::nullopt;
    };
    // A clock that cannot tell the time makes the line print "<unknown time>" in its place.
    o.clock = [] { return std::optional<Timestamp>(); };
    Dispatch(make_fmt_subscriber(std::move(o))).event(kNoFile, {{"message", "m"}});
    EXPECT_EQ(only_write(), "  <unknown time>  INFO app: m\n    on " + tid() + "\n\n");
}

// Years 0 to 9999 print as four zero-padded digits, later years take a '+', and negative years
// take a '-' with at least four digits. Year 0 exists. One microsecond before the epoch falls on
// the previous day.
TEST(LoggingTimestamp, CalendarAndYearRules) {
    const auto at = [](int y, unsigned m, unsigned d, microseconds extra) {
        return Timestamp(sys_days(year(y) / month(m) / day(d)).time_since_epoch()) + extra;
    };
    const std::vector<std::pair<Timestamp, std::string>> cases = {
        {Timestamp(microseconds(0)), "1970-01-01T00:00:00.000000Z"},
        {Timestamp(microseconds(-1)), "1969-12-31T23:59:59.999999Z"},
        {at(2000, 2, 29, hours(23) + minutes(59) + seconds(58) + microseconds(7)), "2000-02-29T23:59:58.000007Z"},
        {at(2024, 12, 31, microseconds(0)), "2024-12-31T00:00:00.000000Z"},
        {at(9999, 12, 31, hours(24) - microseconds(1)), "9999-12-31T23:59:59.999999Z"},
        {at(10000, 1, 1, microseconds(0)), "+10000-01-01T00:00:00.000000Z"},
        {at(123, 4, 5, seconds(1)), "0123-04-05T00:00:01.000000Z"},
        {at(0, 3, 1, microseconds(0)), "0000-03-01T00:00:00.000000Z"},
        {at(-1, 12, 31, microseconds(0)), "-0001-12-31T00:00:00.000000Z"},
        {at(-12345, 6, 7, microseconds(0)), "-12345-06-07T00:00:00.000000Z"},
    };
    for (const auto& [t, text] : cases) {
        std::string out;
        write_timestamp(out, t);
        EXPECT_EQ(out, text);
    }
}

TEST(LoggingTimestamp, SystemClockGivesUtcToTheMicrosecond) {
    std::vector<std::string> writes;
    FmtOptions o;
    o.ansi = false;
    o.writer = [&](std::string_view t) -> std::optional<std::string> {
        writes.emplace_back(t);
        return std::nullopt;
    };
    // No clock is set here, so the default clock is used; this is the day before the event.
    const auto before = floor<days>(system_clock::now());
    Dispatch(make_fmt_subscriber(std::move(o))).event(kInfo, {{"message", "now"}});
    ASSERT_EQ(writes.size(), 1u);
    const std::regex layout(
        R"(  (\d{4}-\d\d-\d\d)T([01]\d|2[0-3]):[0-5]\d:[0-5]\d\.\d{6}Z  INFO app: now
    at src/main:7 on ThreadId\(\d+\)

)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(writes[0], m, layout)) << writes[0];
    const year_month_day today{before};
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02u-%02u", static_cast<int>(today.year()),
                  static_cast<unsigned>(today.month()), static_cast<unsigned>(today.day()));
    // The event was formatted today or, right at midnight, tomorrow.
    EXPECT_GE(m[1].str(), std::string(date));
}

// The time printed at the start of an event, or nothing when the text does
// not start with one.
std::optional<Timestamp> printed_time(const std::string& event) {
    int y = 0;
    unsigned mo = 0, d = 0, h = 0, mi = 0, s = 0, us = 0;
    char z = 0;
    // All eight conversions must succeed and the character after the six fraction digits must be
    // 'Z'; anything else, such as "<unknown time>", gives nullopt.
    if (std::sscanf(event.c_str(), "  %4d-%2u-%2uT%2u:%2u:%2u.%6u%c", &y, &mo, &d, &h, &mi, &s, &us, &z) != 8 ||
        z != 'Z') {
        return std::nullopt;
    }
    return Timestamp(sys_days(year(y) / month(mo) / day(d)).time_since_epoch()) + hours(h) + minutes(mi) + seconds(s) +
           microseconds(us);
}

TEST(LoggingTimestamp, SystemClockTimeLiesBetweenReadingsTakenAroundTheEvent) {
    std::vector<std::string> writes;
    FmtOptions o;
    o.ansi = false;
    o.writer = [&](std::string_view t) -> std::optional<std::string> {
        writes.emplace_back(t);
        return std::nullopt;
    };
    const Dispatch d(make_fmt_subscriber(std::move(o)));
    bool printed_sub_ms = false;
    bool clock_sub_ms = false;
    for (int i = 0; i < 8; ++i) {
        writes.clear();
        // Both readings are cut to microseconds, the printed resolution, so an exact match at
        // either end still passes.
        const auto before = floor<microseconds>(system_clock::now());
        d.event(kNoFile, {{"message", "now"}});
        const auto after = floor<microseconds>(system_clock::now());
        ASSERT_EQ(writes.size(), 1u);
        const auto t = printed_time(writes[0]);
        ASSERT_TRUE(t.has_value()) << writes[0];
        // Microseconds since the epoch, so a failure shows numbers.
        EXPECT_LE(before.time_since_epoch().count(), t->time_since_epoch().count()) << writes[0];
        EXPECT_LE(t->time_since_epoch().count(), after.time_since_epoch().count()) << writes[0];
        // Records whether any printed time has digits below the millisecond.
        printed_sub_ms = printed_sub_ms || t->time_since_epoch().count() % 1000 != 0;
        // Records whether the system clock itself showed sub-millisecond digits; the check below
        // runs only then, so a coarse clock does not fail the test.
        clock_sub_ms = clock_sub_ms || before.time_since_epoch().count() % 1000 != 0 ||
                       after.time_since_epoch().count() % 1000 != 0;
    }
    // Eight readings that all fall on whole milliseconds mean a cut clock.
    if (clock_sub_ms) {
        EXPECT_TRUE(printed_sub_ms) << "every printed time ends in 000 microseconds";
    }
}

TEST(LoggingThreads, NumbersAreDistinctAndStablePerThread) {
    const auto mine = thread_number();
    // Numbers start at 1 and do not change within a thread.
    EXPECT_GE(mine, 1u);
    EXPECT_EQ(thread_number(), mine);
    std::vector<std::uint64_t> others(4);
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, and all are joined before the check.
    for (auto& n : others) threads.emplace_back([&n] { n = thread_number(); });
    for (auto& t : threads) t.join();
    for (std::size_t i = 0; i < others.size(); ++i) {
        EXPECT_NE(others[i], mine);
        // Threads may end before the next one starts, so distinct numbers mean a finished thread's
        // number is not handed out again.
        for (std::size_t k = 0; k < i; ++k) EXPECT_NE(others[i], others[k]);
    }
}

TEST_F(LoggingFmt, EventsShowTheEmittingThreadAndSpansAreThreadLocal) {
    auto d = make(false);
    auto s = d.span(kOuter, {});
    auto g = s.enter();
    std::uint64_t n = 0;
    // The span is entered on the main thread only, so the event from this thread has no "in" line
    // and shows this thread's number.
    std::thread([&] {
        n = thread_number();
        d.event(kNoFile, {{"message", "t"}});
    }).join();
    EXPECT_EQ(only_write(), first_line("t") + "    on ThreadId(" + std::to_string(n) + ")\n\n");
}

// The inner event is written complete before the outer one and does not disturb its text, and the
// event after them is unaffected.
TEST_F(LoggingFmt, EventRaisedWhileFormattingGetsItsOwnBuffer) {
    auto d = make(false);
    const DebugValue nested{[&](std::string& o) {
        d.event(kNoFile, {{"message", "inner"}});
        o += "outer value";
        return true;
    }};
    d.event(kNoFile, {{"message", "outer"}, {"v", nested}});
    d.event(kNoFile, {{"message", "after"}});
    ASSERT_EQ(writes.size(), 3u);
    const std::string loc = "    on " + tid() + "\n\n";
    EXPECT_EQ(writes[0], first_line("inner") + loc);
    EXPECT_EQ(writes[1], first_line("outer, v: outer value") + loc);
    EXPECT_EQ(writes[2], first_line("after") + loc);
}

// Collects what is written to fd 2 while alive.
class Fd2Capture {
public:
    // The read end is non-blocking so text() returns once the pipe is drained. fd 2 is saved first
    // so the destructor can put it back.
    Fd2Capture() {
        ::pipe(fds_);
        ::fcntl(fds_[0], F_SETFL, O_NONBLOCK);
        saved_ = ::dup(2);
        ::dup2(fds_[1], 2);
    }
    // fd 2 is restored before the pipe closes, so later writes to fd 2 do not go to a closed pipe.
    ~Fd2Capture() {
        ::dup2(saved_, 2);
        ::close(saved_);
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    std::string text() {
        std::string out;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fds_[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
        return out;
    }

private:
    int fds_[2] = {-1, -1};
    int saved_ = -1;
};

// A DebugValue returning false makes the whole event unformattable. One notice line is written
// instead, naming the callsite and listing the fields in debug form with strings quoted; the
// partial "half" is kept.
TEST_F(LoggingFmt, UnformattableEventIsReplacedByANotice) {
    auto d = make(false);
    const DebugValue broken{[](std::string& o) {
        o += "half";
        return false;
    }};
    d.event(kInfo, {{"message", "hi"}, {"v", broken}, {"n", 2}});
    EXPECT_EQ(
        only_write(),
        "Unable to format the following event. Name: event src/main:7; Fields: {message: \"hi\", v: half, n: 2}\n");
}

TEST_F(LoggingFmt, SpanWithUnformattableFieldsKeepsNone) {
    auto d = make(false);
    std::string notice;
    // Declared outside the block so the span outlives the capture that records its notice.
    Span s;
    {
        Fd2Capture err;
        // The failing field makes the span keep none of its fields, even "a". The notice naming
        // the target and span goes to fd 2, not to the writer.
        s = d.span(kOuter, {{"a", 1}, {"v", DebugValue{[](std::string&) { return false; }}}});
        notice = err.text();
    }
    EXPECT_NE(notice.find("app::net"), std::string::npos) << notice;
    EXPECT_NE(notice.find("outer"), std::string::npos) << notice;
    auto g = s.enter();
    d.event(kNoFile, {{"message", "m"}});
    // The span still appears in the chain, with no "with" part.
    EXPECT_EQ(only_write(), first_line("m") + "    on " + tid() + "\n    in app::net::outer\n\n");
}

TEST(LoggingWriteFailure, NoticeOnFd2FollowedByAnEmptyLine) {
    int calls = 0;
    FmtOptions o;
    o.ansi = false;
    o.writer = [&](std::string_view) -> std::optional<std::string> {
        ++calls;
        return std::string("Broken pipe (os error 32)");
    };
    std::string notice;
    {
        Fd2Capture err;
        // The writer fails, so the error text goes to fd 2 as one line followed by an empty line.
        Dispatch(make_fmt_subscriber(std::move(o))).event(kInfo, {{"message", "lost"}});
        notice = err.text();
    }
    EXPECT_EQ(calls, 1);  // not retried
    ASSERT_GE(notice.size(), 2u);
    EXPECT_NE(notice.find("Broken pipe (os error 32)"), std::string::npos) << notice;
    EXPECT_EQ(notice.substr(notice.size() - 2), "\n\n");
    // The only line feeds are the two at the end: the notice is a single line.
    EXPECT_EQ(notice.find('\n'), notice.size() - 2);
}

// The child's exit code and what it wrote to fd 2.
struct ChildOutcome {
    // The body's result, or -1 when the child did not exit normally.
    int exit_code = -1;
    std::string stderr_text;
};

// Runs `body` in a forked child whose fd 2 is collected; the body's result
// is the child's exit code. For tests that point fd 1 somewhere for good.
ChildOutcome run_in_child(const std::function<int()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    // Flushes stdio buffers so the child does not write out a copy of the parent's pending output.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], 2);
        ::close(fds[1]);
        // _Exit ends the child without running exit handlers or flushing stdio.
        std::_Exit(body());
    }
    ::close(fds[1]);
    ChildOutcome out;
    char buf[4096];
    // Reads until end of file, which comes once the child exits and its write end closes;
    // interrupted reads are retried.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        out.stderr_text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    // A failed fork gives pid -1: there is no child to wait for, and exit_code stays -1.
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) out.exit_code = WEXITSTATUS(status);
    return out;
}

// The default writer writes to fd 1, which the child points at a target that fails. An exit code
// of 0 requires the child to survive the write to the pipe with no reader, so that failure must
// come back as an error rather than end the process.
TEST(LoggingWriteFailure, StandardOutputErrorsReachFd2) {
    struct Case {
        const char* name;
        std::function<int()> open_target;  // the descriptor to put on fd 1
        const char* error;
    };
    const Case cases[] = {
        {"device that is always full", [] { return ::open("/dev/full", O_WRONLY); },
         "No space left on device (os error 28)"},
        {"pipe whose reader is gone",
         [] {
             int p[2];
             if (::pipe(p) != 0) return -1;
             ::close(p[0]);
             return p[1];
         },
         "Broken pipe (os error 32)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto child = run_in_child([&] {
            const int fd = c.open_target();
            // 3 marks a failed setup, which fails the exit-code check with the child's stderr
            // shown.
            if (fd < 0 || ::dup2(fd, 1) < 0) return 3;
            // The default writer and clock.
            FmtOptions o;
            o.ansi = false;
            Dispatch(make_fmt_subscriber(std::move(o))).event(kInfo, {{"message", "lost"}});
            return 0;
        });
        EXPECT_EQ(child.exit_code, 0) << child.stderr_text;
        const std::string& notice = child.stderr_text;
        EXPECT_NE(notice.find(c.error), std::string::npos) << notice;
        // The lost event's text must not appear in the notice.
        EXPECT_EQ(notice.find("lost"), std::string::npos) << notice;
        ASSERT_GE(notice.size(), 2u);
        EXPECT_EQ(notice.substr(notice.size() - 2), "\n\n") << notice;
        EXPECT_EQ(notice.find('\n'), notice.size() - 2) << notice;
    }
}

// Colours stay on when NO_COLOR is unset, empty or not valid UTF-8. Any non-empty valid UTF-8
// value turns them off, even "0".
TEST(LoggingNoColor, ColoursOffOnlyForNonEmptyUtf8) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {nullptr, true},
        {"", true},
        {"1", false},
        {"0", false},
        {"\u00e9", false},
        {"\xff", true},
        {"a\x80", true},
        {"\xc0\xaf", true},
        {"\xed\xa0\x80", true},
        {"\xf4\x90\x80\x80", true},
        {"\xf0\x9f\x98\x80", false},
    };
    for (const auto& [value, on] : cases) {
        SCOPED_TRACE(value == nullptr ? "unset" : value);
        // A private environment table, so the process environment is not touched.
        EnvTable env;
        if (value != nullptr) env.set("NO_COLOR", value);
        EXPECT_EQ(colours_on(env), on);
    }
}

// fd 1 as a packet socket, so each write(2) is seen on its own.
class LoggingStdout : public ::testing::Test {
protected:
    void SetUp() override {
        // A sequenced-packet socket keeps message boundaries, so each write to fd 1 arrives as one
        // recv.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds_), 0);
        // Flushes both stdio and the library's own stdout so no pending bytes reach the socket
        // after the swap.
        std::fflush(stdout);
        (void)vorel::stdio::Stdout::get().flush();
        saved_ = ::dup(1);
        ::dup2(fds_[1], 1);
    }
    void TearDown() override {
        ::dup2(saved_, 1);
        ::close(saved_);
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    std::vector<std::string> writes() {
        std::vector<std::string> out;
        std::vector<char> buf(1 << 16);
        ssize_t n;
        // MSG_DONTWAIT makes recv return -1 once no packet is waiting, which ends the loop; each
        // packet may be up to 64 KiB.
        while ((n = ::recv(fds_[0], buf.data(), buf.size(), MSG_DONTWAIT)) >= 0)
            out.emplace_back(buf.data(), static_cast<std::size_t>(n));
        return out;
    }
    int fds_[2] = {-1, -1};
    int saved_ = -1;
};

TEST_F(LoggingStdout, DefaultWriterSendsALongEventInOneWrite) {
    FmtOptions o;
    o.ansi = false;
    o.clock = [] { return std::optional<Timestamp>(fixed_time()); };
    const std::string long_message(3000, 'm');
    Dispatch(make_fmt_subscriber(std::move(o))).event(kNoFile, {{"message", long_message}});
    // One packet holding the whole 3000-byte message means the default writer sends each event in
    // a single write.
    EXPECT_EQ(writes(), std::vector<std::string>{first_line(long_message) + "    on " + tid() + "\n\n"});
}

// The only test that touches the process-wide default.
TEST_F(LoggingStdout, GlobalDefaultIsSetOnceAndKeepsItsColourChoice) {
    ::setenv("NO_COLOR", "1", 1);
    // nullopt means success. NO_COLOR is read here and unset right after, yet the events below
    // carry no ESC, so the choice is fixed at init.
    ASSERT_EQ(init_default_subscriber(), std::nullopt);
    ::unsetenv("NO_COLOR");

    const Callsite debug{"d", "app", Level::Debug, std::nullopt, std::nullopt};
    // The default level filters Debug, so only two writes arrive.
    event(debug, {{"message", "filtered"}});
    event(kInfo, {{"message", "first"}});

    auto second = init_default_subscriber();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, "a global default trace dispatcher has already been set");

    // Another subscriber is refused too, and dropped.
    struct Counting : Subscriber {
        // Accepts every callsite and drops everything; only its lifetime is observed.
        bool enabled(const Callsite&) const override { return true; }
        void new_span(SpanData&, Fields) override {}
        void record(SpanData&, Fields) override {}
        void event(const Event&) override {}
    };
    auto counting = std::make_shared<Counting>();
    std::weak_ptr<Subscriber> watch = counting;
    auto third = set_global_default(Dispatch(std::move(counting)));
    ASSERT_TRUE(third.has_value());
    EXPECT_EQ(*third, "a global default trace dispatcher has already been set");
    // The refused dispatch held the last reference, so the subscriber has been destroyed.
    EXPECT_TRUE(watch.expired());

    // Still goes to the first default subscriber.
    event(kInfo, {{"message", "second"}});
    const auto got = writes();
    ASSERT_EQ(got.size(), 2u);
    // \S+ stands for the real-time timestamp, which changes from run to run.
    const std::regex layout(R"(  \S+  INFO app: (first|second)
    at src/main:7 on ThreadId\(\d+\)

)");
    for (const auto& w : got) {
        EXPECT_TRUE(std::regex_match(w, layout)) << w;
        EXPECT_EQ(w.find('\x1b'), std::string::npos);
    }
}

}  // namespace
