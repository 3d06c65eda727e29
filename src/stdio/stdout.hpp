#pragma once
// The process's one standard output handle: file descriptor 1, line-buffered
// (1024 bytes), behind one re-entrant lock. Nothing here throws; a failed
// write comes back as a base::WriteError.
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/fd.hpp"
#include "base/text_sink.hpp"

namespace vorel::stdio {

class Stdout;

// Holds the handle's lock until destroyed; the same thread may lock again.
class StdoutLock {
public:
    explicit StdoutLock(Stdout& handle);
    StdoutLock(const StdoutLock&) = delete;
    StdoutLock& operator=(const StdoutLock&) = delete;

    std::optional<base::WriteError> write(std::string_view text);

private:
    Stdout& handle_;
    std::unique_lock<std::recursive_mutex> guard_;
};

class Stdout {
public:
    static constexpr std::size_t BUFFER_CAPACITY = 1024;

    // Made on first use; lives until the process ends.
    static Stdout& get();

    Stdout(const Stdout&) = delete;
    Stdout& operator=(const Stdout&) = delete;

    [[nodiscard]] StdoutLock lock() { return StdoutLock(*this); }

    // Each call takes the lock for its own duration.
    std::optional<base::WriteError> write(std::string_view text);
    std::optional<base::WriteError> flush();

    // Bytes held back (text after the last newline written so far).
    std::size_t buffered() const;

private:
    friend class StdoutLock;
    Stdout();

    std::optional<base::WriteError> write_locked(std::string_view text);
    std::optional<base::WriteError> flush_locked();
    std::optional<base::WriteError> hold(std::string_view tail);

    mutable std::recursive_mutex mutex_;
    char buffer_[BUFFER_CAPACITY];
    std::size_t len_ = 0;
};

// Writes pieces through the handle (the caller usually holds its lock) and
// keeps the first error; after an error every later piece is refused.
class StdoutSink final : public base::TextSink {
public:
    explicit StdoutSink(Stdout& handle) : handle_(handle) {}

    [[nodiscard]] bool append(std::string_view piece) override;
    const std::optional<base::WriteError>& error() const noexcept { return error_; }

private:
    Stdout& handle_;
    std::optional<base::WriteError> error_;
};

// test_function's line: "Got version: ", the text that `write_text` puts
// into the sink, and a newline, written straight into the handle under its
// lock for the whole line, so no other text lands inside it.
// Returns the first write error.
std::optional<base::WriteError> write_version_line(const std::function<bool(base::TextSink&)>& write_text);

}  // namespace vorel::stdio
