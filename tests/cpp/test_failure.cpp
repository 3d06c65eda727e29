/*
 * Tests the internal-failure reports: the line layout of format_failure_report, panic writing its
 * report to stderr before throwing Panic, resume_panic throwing without a word, and the hint that
 * shows once per process unless VOREL_BACKTRACE puts a trace in its place. CapturedStderr points
 * fd 2 at a pipe so a test can read what was written. Tests that need their failures to be a
 * process's first, or that set the environment, run in death-test children and answer through
 * their exit code.
 */
#include "failure/panic.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "backtrace/backtrace.hpp"

namespace {

using namespace vorel::failure;

// Follows the report when no trace is taken, and only on the process's first failure.
constexpr const char* kHint = "note: set VOREL_BACKTRACE=1 to show a stack trace of internal failures\n";

// Sends fd 2 into a pipe for the object's lifetime; a reader thread drains it
// so a long report cannot block the writer.
class CapturedStderr {
public:
    // Fd 2 is saved with dup before being pointed at the pipe, and the pipe's own write descriptor
    // is closed at once, so fd 2 stays the only writer; a failed pipe aborts the test program.
    CapturedStderr() {
        int fds[2];
        if (::pipe(fds) != 0) std::abort();
        saved_ = ::dup(2);
        ::dup2(fds[1], 2);
        ::close(fds[1]);
        read_end_ = fds[0];
        // The thread reads until read returns 0, which happens only once fd 2 is restored and no
        // write end is left open.
        reader_ = std::thread([this] {
            char buf[4096];
            for (ssize_t n; (n = ::read(read_end_, buf, sizeof buf)) > 0;)
                text_.append(buf, static_cast<std::size_t>(n));
        });
    }
    ~CapturedStderr() { finish(); }

    // Restoring fd 2 closes the last write end, so the reader sees end of file and join returns;
    // the text is read only after the join. Setting saved_ to -1 makes a second call, such as the
    // destructor's, just return the text.
    const std::string& finish() {
        if (saved_ >= 0) {
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
            reader_.join();
            ::close(read_end_);
        }
        return text_;
    }

private:
    int saved_ = -1;
    int read_end_ = -1;
    std::thread reader_;
    std::string text_;
};

// Files of the project show relative to its root.
std::string shown(const char* file) {
    // VOREL_SOURCE_DIR is a string literal joined with "/" at compile time; a file outside that
    // root is shown as given.
    const std::string root = VOREL_SOURCE_DIR "/";
    std::string f = file;
    if (f.rfind(root, 0) == 0) f.erase(0, root.size());
    return f;
}

// The expected header: a leading newline, the thread name in quotes, then file:line:column and a
// closing colon.
std::string location_line(const std::string& thread, const std::source_location& where) {
    return "\ninternal failure in thread '" + thread + "' at " + shown(where.file_name()) + ":" +
           std::to_string(where.line()) + ":" + std::to_string(where.column()) + ":\n";
}

TEST(FailureFormat, LinesInOrder) {
    const auto where = std::source_location::current();
    const std::string head = location_line("<unnamed>", where) + "not yet implemented\n";
    // The last argument asks for the hint; a given trace takes the hint's place even when it is
    // asked for.
    EXPECT_EQ(format_failure_report("not yet implemented", where, "<unnamed>", std::nullopt, true), head + kHint);
    EXPECT_EQ(format_failure_report("not yet implemented", where, "<unnamed>", std::nullopt, false), head);
    EXPECT_EQ(format_failure_report("not yet implemented", where, "<unnamed>",
                                    std::string("stack backtrace:\n   0: f\n"), true),
              head + "stack backtrace:\n   0: f\n");
}

TEST(FailureFormat, ProjectFilesRelativeToTheRoot) {
    const auto where = std::source_location::current();
    const std::string text = format_failure_report("m", where, "main", std::nullopt, false);
    EXPECT_EQ(text.rfind("\ninternal failure in thread 'main' at tests/cpp/test_failure.cpp:", 0), 0u) << text;
}

TEST(FailureFormat, MultiLineMessageStaysAsGiven) {
    const auto where = std::source_location::current();
    EXPECT_EQ(format_failure_report("a\nb", where, "main", std::nullopt, false),
              location_line("main", where) + "a\nb\n");
}

TEST(FailureThreadName, MainNamedAndUnnamed) {
    EXPECT_EQ(current_thread_name(), "main");
    std::string unnamed, named;
    // A thread that was never named reads as "<unnamed>", one named with pthread_setname_np reads
    // back that name.
    std::thread([&] { unnamed = current_thread_name(); }).join();
    std::thread([&] {
        ::pthread_setname_np(::pthread_self(), "worker-7");
        named = current_thread_name();
    }).join();
    EXPECT_EQ(unnamed, "<unnamed>");
    EXPECT_EQ(named, "worker-7");
}

TEST(FailurePanic, WritesTheReportThenThrows) {
    CapturedStderr err;
    std::source_location where;
    try {
        // One line: the report must name the line `where` was taken on.
        // clang-format off
        where = std::source_location::current(); panic("Label start is after its end");
        // clang-format on
    } catch (const Panic& p) {
        EXPECT_EQ(p.message, "Label start is after its end");
    }
    const std::string text = err.finish();
    const std::string head = location_line("main", where);
    // The call's own line; the column may differ from current()'s.
    const std::string prefix = head.substr(0, head.rfind(':', head.size() - 3));
    EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
    EXPECT_NE(text.find(":\nLabel start is after its end\n"), std::string::npos) << text;
    // Which of trace or hint follows depends on this process's switch, read once.
    if (vorel::backtrace::failure_reports_trace()) {
        EXPECT_NE(text.find("\nstack backtrace:\n"), std::string::npos) << text;
    } else {
        // The hint shows only on the first failure of the process.
        const auto after = text.substr(text.find("end\n") + 4);
        EXPECT_TRUE(after.empty() || after == kHint) << text;
    }
}

TEST(FailurePanic, ResumeWritesNothing) {
    CapturedStderr err;
    // Caught as Panic twice, once by type and once for its message, with stderr captured
    // throughout; nothing may reach it.
    EXPECT_THROW(resume_panic("Unwrapped panic from Python code"), Panic);
    try {
        resume_panic("again");
    } catch (const Panic& p) {
        EXPECT_EQ(p.message, "again");
    }
    EXPECT_EQ(err.finish(), "");
}

// Runs in a fresh process so that its failures are the first ones.
void two_failures_then_exit() {
    // With traces on the hint can never show, so the child fails with exit code 2 and not 1.
    if (vorel::backtrace::failure_reports_trace()) std::_Exit(2);
    std::string text;
    {
        CapturedStderr err;
        write_failure_report("first", std::source_location::current());
        write_failure_report("second", std::source_location::current());
        text = err.finish();
    }
    const auto first_hint = text.find(kHint);
    // The hint must appear exactly once and before the second report, so it belongs to the first
    // failure.
    const bool once = first_hint != std::string::npos && text.find(kHint, first_hint + 1) == std::string::npos &&
                      first_hint < text.find("second");
    std::_Exit(once ? 0 : 1);
}

TEST(FailureDeathTest, HintOnlyOnTheFirstFailure) {
    // Mirrors the child's own check; skipping here gives a clear reason instead of an exit-code
    // mismatch.
    if (vorel::backtrace::failure_reports_trace()) GTEST_SKIP() << "VOREL_BACKTRACE is on";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(two_failures_then_exit(), ::testing::ExitedWithCode(0), "");
}

TEST(FailureDeathTest, TraceInsteadOfHintWhenSwitchedOn) {
    // The threadsafe style runs the child as a new run of the test program, so the setenv below
    // comes before that process first reads the switch.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("VOREL_BACKTRACE", "1", 1);
            std::string text;
            {
                CapturedStderr err;
                write_failure_report("boom", std::source_location::current());
                text = err.finish();
            }
            const bool ok = text.find(":\nboom\nstack backtrace:\n   0: ") != std::string::npos &&
                            text.find(kHint) == std::string::npos;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
