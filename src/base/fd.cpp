#include "base/fd.hpp"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <ctime>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "base/number.hpp"

namespace vorel::base {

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
    SigpipeGuard() noexcept {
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
    out += decimal(os_error);
    out += ')';
    return out;
}

std::optional<WriteError> write_all(int fd, std::string_view text) noexcept {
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

void write_stderr(std::string_view text) noexcept { (void)write_all(2, text); }

}  // namespace vorel::base
