#pragma once
// Writing whole texts to a file descriptor. Nothing here allocates or
// throws, so it serves where memory has run out and for failure reports.
#include <optional>
#include <string>
#include <string_view>

namespace vorel::base {

// A failed write: a system error number, or 0 when a write accepted no bytes.
struct WriteError {
    int os_error = 0;

    // "Broken pipe (os error 32)" for a system error.
    std::string text() const;

    friend bool operator==(const WriteError&, const WriteError&) = default;
};

// Writes the whole text to fd: interrupted writes repeated, partial writes
// continued, EBADF counted as done. A pipe without reader yields EPIPE
// without raising SIGPIPE in the process.
[[nodiscard]] std::optional<WriteError> write_all(int fd, std::string_view text) noexcept;

// Unbuffered write to fd 2 for notices and failure reports; failures are
// ignored, as there is nowhere left to report them.
void write_stderr(std::string_view text) noexcept;

}  // namespace vorel::base
