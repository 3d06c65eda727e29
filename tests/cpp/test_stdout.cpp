// The standard output handle, with fd 1 pointed at a pipe or a packet socket
// for the length of each test.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "package/version/mod.hpp"
#include "stdio/stdout.hpp"

namespace {

using vorel::base::TextSink;
using vorel::base::WriteError;
using vorel::stdio::Stdout;

// Points fd 1 at `fd` until destroyed; the handle starts and ends empty.
class Fd1Redirect {
public:
    // Flushes both C stdio and Stdout's held bytes to the old fd 1 first, so none of them lands in
    // the redirected stream, then keeps a duplicate of the old fd 1 for the destructor to restore.
    explicit Fd1Redirect(int fd) {
        std::fflush(stdout);
        (void)Stdout::get().flush();
        saved_ = ::dup(1);
        ::dup2(fd, 1);
    }
    // Copies are deleted: two owners would each restore fd 1 and close the same saved descriptor.
    Fd1Redirect(const Fd1Redirect&) = delete;
    Fd1Redirect& operator=(const Fd1Redirect&) = delete;
    // Flushes before restoring, so text still held at the end of a test reaches the redirected
    // stream and not the real stdout.
    ~Fd1Redirect() {
        // Whatever is still held belongs to the redirected stream.
        (void)Stdout::get().flush();
        ::dup2(saved_, 1);
        ::close(saved_);
    }

private:
    int saved_ = -1;
};

// A packet socket keeps the boundary of every write(2), so the test sees
// exactly how the handle split its output.
class StdoutPacketFd1 : public ::testing::Test {
protected:
    void SetUp() override {
        // fds_[1] becomes fd 1 and fds_[0] is read back by writes().
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds_), 0);
        // Buffers of 1 << 20 bytes, so the largest test output, 6400 bytes in the two-thread test,
        // fits without blocking a writer while no one reads; the setsockopt results are not
        // checked.
        int size = 1 << 20;
        ::setsockopt(fds_[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        ::setsockopt(fds_[0], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        redirect_ = std::make_unique<Fd1Redirect>(fds_[1]);
    }
    void TearDown() override {
        // Resetting the redirect first lets its destructor flush into the socket while both ends
        // are still open.
        redirect_.reset();
        ::close(fds_[0]);
        ::close(fds_[1]);
    }

    // Every write that reached fd 1 so far, one entry per write(2).
    std::vector<std::string> writes() {
        std::vector<std::string> out;
        std::vector<char> buf(1 << 16);
        for (;;) {
            // MSG_DONTWAIT makes recv fail at once when the queue is empty, which ends the loop
            // instead of blocking; each successful recv returns one packet.
            const ssize_t n = ::recv(fds_[0], buf.data(), buf.size(), MSG_DONTWAIT);
            if (n < 0) break;
            out.emplace_back(buf.data(), static_cast<std::size_t>(n));
        }
        return out;
    }

    int fds_[2] = {-1, -1};
    std::unique_ptr<Fd1Redirect> redirect_;
};

TEST_F(StdoutPacketFd1, StdoutHoldsAPartialLineUntilItsNewline) {
    auto& out = Stdout::get();
    EXPECT_EQ(out.write("abc"), std::nullopt);
    EXPECT_TRUE(writes().empty());
    // Text with no newline is held in the handle and counted by buffered().
    EXPECT_EQ(out.buffered(), 3u);

    // Up to the last newline leaves at once, with what was held, in one write.
    EXPECT_EQ(out.write("def\nghi"), std::nullopt);
    // The held "abc" and the new text up to the newline go out in one write; "ghi" after it stays
    // held.
    EXPECT_EQ(writes(), std::vector<std::string>{"abcdef\n"});
    EXPECT_EQ(out.buffered(), 3u);

    EXPECT_EQ(out.write("\n"), std::nullopt);
    EXPECT_EQ(writes(), std::vector<std::string>{"ghi\n"});
    EXPECT_EQ(out.buffered(), 0u);
}

struct SplitCase {
    const char* name;
    std::vector<std::string> pieces;
    // The packets expected on fd 1 after all pieces are written, in order.
    std::vector<std::string> writes;
    // Bytes still held afterwards.
    std::size_t held_after;
};

TEST_F(StdoutPacketFd1, StdoutSplitsWritesAtLinesAndBufferSize) {
    const std::string line1024 = std::string(1023, 'a') + "\n";
    const std::string line3000 = std::string(2999, 'b') + "\n";
    const std::string ten(10, 'h');
    const std::string line1020 = std::string(1019, 'c') + "\n";
    const std::string x1000(1000, 'x');
    const std::string y100(100, 'y');
    const std::string z2000(2000, 'z');
    // Together the cases bound the hold size: 1000 bytes are held, yet 10 + 1020 = 1030 do not
    // fit, and neither do 1000 + 100, which sends the held 1000 alone; a line of 1024 or 3000
    // bytes, or 2000 bytes with no newline, goes out in a single write.
    const std::vector<SplitCase> cases = {
        {"short line", {"hello\n"}, {"hello\n"}, 0},
        {"line in pieces", {"a", "b", "c\n"}, {"abc\n"}, 0},
        {"several lines in one piece", {"one\ntwo\n"}, {"one\ntwo\n"}, 0},
        {"line filling the buffer", {line1024}, {line1024}, 0},
        {"line longer than the buffer", {line3000}, {line3000}, 0},
        {"held text that no longer fits goes first", {ten, line1020}, {ten, line1020}, 0},
        {"full buffer flushed to hold more", {x1000, y100}, {x1000}, 100},
        {"too long to hold", {z2000}, {z2000}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each piece reports success even when the handle only holds it.
        for (const auto& p : c.pieces) EXPECT_EQ(Stdout::get().write(p), std::nullopt);
        EXPECT_EQ(writes(), c.writes);
        // The flush and drain that follow leave the handle and the socket empty for the next case.
        EXPECT_EQ(Stdout::get().buffered(), c.held_after);
        (void)Stdout::get().flush();
        (void)writes();
    }
}

vorel::package::version::Version parsed_version() {
    // 14 is the byte length of "1.2.3-rc.1+b.5".
    auto parsed = vorel::package::version::Version::parse("1.2.3-rc.1+b.5", 14);
    EXPECT_TRUE(parsed.ok());
    return parsed.value();
}

TEST_F(StdoutPacketFd1, VersionLineLeavesInOneWrite) {
    const auto version = parsed_version();
    // The callback writes the version into the sink; the prefix, the version and the newline leave
    // in a single write.
    const auto err = vorel::stdio::write_version_line([&](TextSink& sink) { return version.write_text(sink); });
    EXPECT_EQ(err, std::nullopt);
    EXPECT_EQ(writes(), std::vector<std::string>{"Got version: 1.2.3-rc.1+b.5\n"});
}

// Another thread holds the lock with half a line written: the version line
// waits for the rest of it.
TEST_F(StdoutPacketFd1, VersionLineWaitsForAWriterHoldingTheLock) {
    const auto version = parsed_version();
    auto& out = Stdout::get();
    std::atomic<bool> printed{false};
    std::optional<WriteError> err;
    std::thread printer;
    {
        // The lock stays held while the printer thread starts, so the printer has to wait for it.
        auto lock = out.lock();
        // No newline yet, so this text is held under the lock.
        EXPECT_EQ(lock.write("A: start, "), std::nullopt);
        printer = std::thread([&] {
            err = vorel::stdio::write_version_line([&](TextSink& sink) { return version.write_text(sink); });
            printed = true;
        });
        // Time enough to reach the lock; it must still be waiting there.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // After 50 ms the printer has still not finished, so it is blocked on the handle's lock
        // and has not slipped in mid-line.
        EXPECT_FALSE(printed.load());
        // The line ends here, and the lock is released when the block closes.
        EXPECT_EQ(lock.write("end\n"), std::nullopt);
    }
    printer.join();
    EXPECT_EQ(err, std::nullopt);
    // The locked line comes whole, then the version line, each as its own packet.
    EXPECT_EQ(writes(), (std::vector<std::string>{"A: start, end\n", "Got version: 1.2.3-rc.1+b.5\n"}));
}

// Another thread tries to write while the version line is half written: it
// gets in only after the line's newline.
TEST_F(StdoutPacketFd1, VersionLineKeepsOtherWritersOutUntilItsNewline) {
    const auto version = parsed_version();
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    bool other_done = false;
    std::thread other([&] {
        {
            std::unique_lock<std::mutex> l(m);
            // Waits until the version line has been started.
            cv.wait(l, [&] { return go; });
        }
        (void)Stdout::get().write("B line\n");
        {
            std::lock_guard<std::mutex> l(m);
            other_done = true;
        }
        cv.notify_all();
    });
    bool other_got_in = false;
    // The callback runs after "Got version: " and while write_version_line holds the handle, so
    // the other writer's attempt blocks.
    const auto err = vorel::stdio::write_version_line([&](TextSink& sink) {
        // "Got version: " is written; let the other writer try now.
        std::unique_lock<std::mutex> l(m);
        go = true;
        cv.notify_all();
        // Waits up to 100 ms for the other writer; the wait must time out, because that writer
        // cannot get in before the version line's newline.
        other_got_in = cv.wait_for(l, std::chrono::milliseconds(100), [&] { return other_done; });
        return version.write_text(sink);
    });
    other.join();
    EXPECT_EQ(err, std::nullopt);
    EXPECT_FALSE(other_got_in);
    // The version line leaves first and whole, and "B line" follows.
    EXPECT_EQ(writes(), (std::vector<std::string>{"Got version: 1.2.3-rc.1+b.5\n", "B line\n"}));
}

TEST_F(StdoutPacketFd1, StdoutLockKeepsLinesOfTwoThreadsApart) {
    auto& out = Stdout::get();
    // Each thread writes 200 lines of five 3-character pieces plus a newline, 16 bytes each,
    // holding the lock across the whole line.
    auto writer = [&](char c) {
        for (int i = 0; i < 200; ++i) {
            auto lock = out.lock();
            for (int k = 0; k < 5; ++k) {
                // Taking the lock again in the thread that already holds it must not deadlock, and
                // `out.write` under it goes through.
                auto inner = out.lock();  // re-entrant
                (void)out.write(std::string(3, c));
                // The yield gives the other thread a chance to cut in mid-line if the lock failed
                // to keep it out.
                std::this_thread::yield();
            }
            (void)lock.write("\n");
        }
    };
    std::thread a(writer, 'A');
    std::thread b(writer, 'B');
    a.join();
    b.join();
    std::string all;
    for (const auto& w : writes()) all += w;
    // 400 lines of 16 bytes in all, so nothing was lost or duplicated.
    ASSERT_EQ(all.size(), 400u * 16u);
    // Every 16-byte chunk must be one thread's whole line; a mix of letters would mean the two
    // threads interleaved.
    for (std::size_t i = 0; i < all.size(); i += 16) {
        const std::string line = all.substr(i, 16);
        EXPECT_TRUE(line == std::string(15, 'A') + "\n" || line == std::string(15, 'B') + "\n") << line;
    }
}

TEST(StdoutClosed, WriteToClosedFd1CountsAsDoneAndDiscards) {
    std::fflush(stdout);
    (void)Stdout::get().flush();
    // fd 1 is duplicated before it is closed, so it can be restored afterwards.
    const int saved = ::dup(1);
    ::close(1);
    // With fd 1 closed, writes report success, and what they hold or send is dropped.
    EXPECT_EQ(Stdout::get().write("held"), std::nullopt);
    EXPECT_EQ(Stdout::get().write(" and a line\n"), std::nullopt);
    EXPECT_EQ(Stdout::get().write(std::string(5000, 'q') + "\n"), std::nullopt);
    // Nothing is left held, not even from the 5001-byte line.
    EXPECT_EQ(Stdout::get().buffered(), 0u);
    ::dup2(saved, 1);
    ::close(saved);
}

bool sigpipe_pending() {
    sigset_t set;
    sigemptyset(&set);
    // sigpending reports signals pending on the calling thread or on the process.
    sigpending(&set);
    return sigismember(&set, SIGPIPE) == 1;
}

bool sigpipe_blocked() {
    sigset_t set;
    sigemptyset(&set);
    // SIG_BLOCK with a null set leaves the mask unchanged and only reads the calling thread's
    // mask.
    pthread_sigmask(SIG_BLOCK, nullptr, &set);
    return sigismember(&set, SIGPIPE) == 1;
}

// A pipe whose reader is gone, on fd 1.
class StdoutBrokenPipe : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::pipe(fds_), 0);
        ::close(fds_[0]);
        std::fflush(stdout);
        (void)Stdout::get().flush();
        // The real stdout is saved for TearDown.
        saved_ = ::dup(1);
        ::dup2(fds_[1], 1);
    }
    void TearDown() override {
        (void)Stdout::get().flush();
        ::dup2(saved_, 1);
        ::close(saved_);
        ::close(fds_[1]);
    }
    int fds_[2] = {-1, -1};
    int saved_ = -1;
};

TEST_F(StdoutBrokenPipe, StdoutReportsEpipeAndTheProcessLivesOn) {
    // The default disposition would end the process if a SIGPIPE got through.
    struct sigaction dfl {};
    // Under the default disposition, a SIGPIPE that reached the process would end it, so simply
    // surviving shows the handle kept the signal away.
    dfl.sa_handler = SIG_DFL;
    struct sigaction old {};
    sigaction(SIGPIPE, &dfl, &old);

    auto& out = Stdout::get();
    // Only held, so nothing touches the pipe yet and no error comes back.
    EXPECT_EQ(out.write("partial"), std::nullopt);
    // The newline forces a write, which fails.
    const auto err = out.write(" line\n");
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->os_error, EPIPE);
    EXPECT_EQ(err->text(), "Broken pipe (os error 32)");
    // After the failure the held text is dropped, not kept for a retry.
    EXPECT_EQ(out.buffered(), 0u);

    // The sink keeps the first error and refuses from then on.
    vorel::stdio::StdoutSink sink(out);
    // The sink's append reports failure, and the sink records the EPIPE.
    EXPECT_FALSE(sink.append("Got version: 1\n"));
    ASSERT_TRUE(sink.error().has_value());
    EXPECT_EQ(sink.error()->os_error, EPIPE);
    // Once an error is kept, later appends are refused as well.
    EXPECT_FALSE(sink.append("more\n"));

    // No SIGPIPE is left pending and the signal is not left blocked.
    EXPECT_FALSE(sigpipe_pending());
    EXPECT_FALSE(sigpipe_blocked());
    sigaction(SIGPIPE, &old, nullptr);
}

TEST_F(StdoutBrokenPipe, StdoutLeavesACallersBlockedSigpipeAlone) {
    sigset_t pipe_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    // The caller blocks SIGPIPE itself before writing.
    pthread_sigmask(SIG_BLOCK, &pipe_set, nullptr);

    const auto err = Stdout::get().write("x\n");
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->os_error, EPIPE);
    // The handle leaves the caller's mask as it found it, with SIGPIPE still blocked and the
    // signal from the failed write pending.
    EXPECT_TRUE(sigpipe_blocked());
    EXPECT_TRUE(sigpipe_pending());

    timespec zero{};
    // A zero timeout takes the pending SIGPIPE off the queue, so unblocking it next does not
    // deliver it under its current disposition.
    sigtimedwait(&pipe_set, nullptr, &zero);
    pthread_sigmask(SIG_UNBLOCK, &pipe_set, nullptr);
}

TEST(StdoutWriteError, TextIsDescriptionAndOsErrorNumber) {
    const std::vector<std::pair<int, std::string>> cases = {
        {EPIPE, "Broken pipe (os error 32)"},
        {ENOSPC, "No space left on device (os error 28)"},
    };
    // The text is the system's description of the error followed by "(os error N)".
    for (const auto& [code, text] : cases) EXPECT_EQ(WriteError{code}.text(), text);
    // Even error number 0 gives some text.
    EXPECT_FALSE(WriteError{0}.text().empty());
}

// Atomic because the signal handler increments it while the writing thread is inside write.
std::atomic<int> interruptions{0};
void count_interruption(int) { interruptions.fetch_add(1); }

TEST(StdoutInterrupted, WriteGoesOnAfterSignalsAndPartialWrites) {
    // A handler without SA_RESTART makes a blocked write return early.
    struct sigaction sa {};
    sa.sa_handler = count_interruption;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART, so a write blocked on a full pipe returns early when the signal arrives, with
    // EINTR or a partial count.
    sa.sa_flags = 0;
    struct sigaction old {};
    sigaction(SIGUSR1, &sa, &old);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::fflush(stdout);
    (void)Stdout::get().flush();
    const int saved = ::dup(1);
    ::dup2(fds[1], 1);

    std::string text;
    // At least 512 * 1024 bytes of comma-separated numbers, more than the pipe takes at once, so
    // the write blocks and gets interrupted.
    for (int i = 0; text.size() < 512 * 1024; ++i) text += std::to_string(i) + ',';
    text += '\n';

    interruptions = 0;
    // Signals are aimed at this thread, which makes the single long write.
    const pthread_t writer = pthread_self();
    std::string received;
    std::thread reader([&] {
        for (int i = 0; i < 5; ++i) {
            // Five signals 20 ms apart arrive before any reading starts, while the writer is
            // blocked on the full pipe.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            pthread_kill(writer, SIGUSR1);
        }
        std::vector<char> buf(4096);
        while (received.size() < text.size()) {
            const ssize_t n = ::read(fds[0], buf.data(), buf.size());
            if (n <= 0) break;
            received.append(buf.data(), static_cast<std::size_t>(n));
            // Roughly once per 64 KiB read, another signal lands on the writer while it is
            // writing.
            if (received.size() % (64 * 1024) < 4096) pthread_kill(writer, SIGUSR1);
        }
    });
    // One call must deliver the whole text despite the interruptions and short writes.
    const auto err = Stdout::get().write(text);
    // Closing the write ends lets the reader see the end even after a failure.
    ::dup2(saved, 1);
    ::close(saved);
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    sigaction(SIGUSR1, &old, nullptr);

    EXPECT_EQ(err, std::nullopt);
    EXPECT_GT(interruptions.load(), 0);
    // Every byte arrives, in order.
    EXPECT_TRUE(received == text) << "received " << received.size() << " of " << text.size() << " bytes";
}

}  // namespace
