#include "stdio/stdout.hpp"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <new>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace vorel::stdio {

namespace {

// strerror_r comes in two shapes (GNU returns the text, XSI fills the buffer).
[[maybe_unused]] const char* strerror_text(int rc, const char* buf) { return rc == 0 ? buf : nullptr; }
[[maybe_unused]] const char* strerror_text(const char* text, const char*) { return text; }

// Blocks SIGPIPE for this thread while alive, so a write to a pipe without
// reader fails with EPIPE instead of ending the process. A SIGPIPE raised by
// our own write is taken back before the old mask returns; one that was
// already pending, or a mask that already blocked it, is left alone.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&pipe_set_);
        sigaddset(&pipe_set_, SIGPIPE);
        active_ = pthread_sigmask(SIG_BLOCK, &pipe_set_, &old_) == 0 && !sigismember(&old_, SIGPIPE);
        if (active_) {
            sigset_t pending;
            sigemptyset(&pending);
            was_pending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE);
        }
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

    void saw_epipe() noexcept { saw_epipe_ = true; }

    ~SigpipeGuard() {
        if (!active_) return;
        if (saw_epipe_ && !was_pending_) {
            const int saved = errno;
            timespec zero{};
            while (sigtimedwait(&pipe_set_, nullptr, &zero) < 0 && errno == EINTR) {
            }
            errno = saved;
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

private:
    sigset_t pipe_set_;
    sigset_t old_;
    bool active_ = false;
    bool was_pending_ = false;
    bool saw_epipe_ = false;
};

}  // namespace

std::string WriteError::text() const {
    if (os_error == 0) return "failed to write the whole buffer";
    char buf[256] = {};
    const char* desc = strerror_text(strerror_r(os_error, buf, sizeof buf), buf);
    std::string out = desc != nullptr ? desc : "Unknown error";
    out += " (os error ";
    out += std::to_string(os_error);
    out += ')';
    return out;
}

std::optional<WriteError> write_all(int fd, std::string_view text) {
    SigpipeGuard guard;
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const std::size_t chunk = left < static_cast<std::size_t>(SSIZE_MAX) ? left : SSIZE_MAX;
        const ssize_t n = ::write(fd, p, chunk);
        if (n < 0) {
            const int e = errno;
            if (e == EINTR) continue;
            // No descriptor to write to: the text is dropped, not an error.
            if (e == EBADF) return std::nullopt;
            if (e == EPIPE) guard.saw_epipe();
            return WriteError{e};
        }
        if (n == 0) return WriteError{0};
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return std::nullopt;
}

void write_stderr(std::string_view text) { (void)write_all(2, text); }

StdoutLock::StdoutLock(Stdout& handle) : handle_(handle), guard_(handle.mutex_) {}

std::optional<WriteError> StdoutLock::write(std::string_view text) { return handle_.write_locked(text); }

Stdout::Stdout() = default;

Stdout& Stdout::get() {
    // Never destroyed, so writes during process exit still find it.
    static Stdout* const handle = new Stdout();
    return *handle;
}

std::optional<WriteError> Stdout::write(std::string_view text) {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    return write_locked(text);
}

std::optional<WriteError> Stdout::flush() {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    return flush_locked();
}

std::size_t Stdout::buffered() const {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    return len_;
}

std::optional<WriteError> Stdout::write_locked(std::string_view text) {
    const std::size_t nl = text.rfind('\n');
    if (nl == std::string_view::npos) return hold(text);
    const std::string_view lines = text.substr(0, nl + 1);
    if (len_ + lines.size() <= buffer_capacity) {
        // Held text and the new lines leave together in one write.
        std::memcpy(buffer_ + len_, lines.data(), lines.size());
        len_ += lines.size();
        if (auto e = flush_locked()) return e;
    } else {
        if (auto e = flush_locked()) return e;
        if (auto e = write_all(1, lines)) return e;
    }
    return hold(text.substr(nl + 1));
}

std::optional<WriteError> Stdout::hold(std::string_view tail) {
    if (tail.empty()) return std::nullopt;
    if (len_ + tail.size() > buffer_capacity) {
        if (auto e = flush_locked()) return e;
        // Too long to hold at all: it goes out as it is.
        if (tail.size() > buffer_capacity) return write_all(1, tail);
    }
    std::memcpy(buffer_ + len_, tail.data(), tail.size());
    len_ += tail.size();
    return std::nullopt;
}

std::optional<WriteError> Stdout::flush_locked() {
    if (len_ == 0) return std::nullopt;
    // The held text is given up whatever the outcome; a failed write is
    // reported once and not retried with the next piece.
    auto e = write_all(1, std::string_view(buffer_, len_));
    len_ = 0;
    return e;
}

bool StdoutSink::append(std::string_view piece) {
    if (error_) return false;
    error_ = handle_.write(piece);
    return !error_;
}

std::optional<WriteError> write_version_line(
    const std::function<bool(base::TextSink&)>& write_text) {
    Stdout& out = Stdout::get();
    StdoutLock lock = out.lock();
    StdoutSink sink(out);
    if (sink.append("Got version: ") && write_text(sink)) (void)sink.append("\n");
    return sink.error();
}

}  // namespace vorel::stdio
