#include "stdio/stdout.hpp"

#include <cstring>

namespace vorel::stdio {

StdoutLock::StdoutLock(Stdout& handle) : handle_(handle), guard_(handle.mutex_) {}

std::optional<base::WriteError> StdoutLock::write(std::string_view text) { return handle_.write_locked(text); }

Stdout::Stdout() = default;

Stdout& Stdout::get() {
    // Never destroyed, so writes during process exit still find it.
    static Stdout* const handle = new Stdout();
    return *handle;
}

std::optional<base::WriteError> Stdout::write(std::string_view text) {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    return write_locked(text);
}

std::optional<base::WriteError> Stdout::flush() {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    return flush_locked();
}

std::size_t Stdout::buffered() const {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    return len_;
}

std::optional<base::WriteError> Stdout::write_locked(std::string_view text) {
    const std::size_t nl = text.rfind('\n');
    if (nl == std::string_view::npos) return hold(text);
    const std::string_view lines = text.substr(0, nl + 1);
    if (len_ + lines.size() <= BUFFER_CAPACITY) {
        // Held text and the new lines leave together in one write.
        std::memcpy(buffer_ + len_, lines.data(), lines.size());
        len_ += lines.size();
        if (auto e = flush_locked()) return e;
    } else {
        if (auto e = flush_locked()) return e;
        if (auto e = base::write_all(1, lines)) return e;
    }
    return hold(text.substr(nl + 1));
}

std::optional<base::WriteError> Stdout::hold(std::string_view tail) {
    if (tail.empty()) return std::nullopt;
    if (len_ + tail.size() > BUFFER_CAPACITY) {
        if (auto e = flush_locked()) return e;
        // Too long to hold at all: it goes out as it is.
        if (tail.size() > BUFFER_CAPACITY) return base::write_all(1, tail);
    }
    std::memcpy(buffer_ + len_, tail.data(), tail.size());
    len_ += tail.size();
    return std::nullopt;
}

std::optional<base::WriteError> Stdout::flush_locked() {
    if (len_ == 0) return std::nullopt;
    // The held text is given up whatever the outcome; a failed write is
    // reported once and not retried with the next piece.
    auto e = base::write_all(1, std::string_view(buffer_, len_));
    len_ = 0;
    return e;
}

bool StdoutSink::append(std::string_view piece) {
    if (error_) return false;
    error_ = handle_.write(piece);
    return !error_;
}

std::optional<base::WriteError> write_version_line(const std::function<bool(base::TextSink&)>& write_text) {
    Stdout& out = Stdout::get();
    StdoutLock lock = out.lock();
    StdoutSink sink(out);
    if (sink.append("Got version: ") && write_text(sink)) (void)sink.append("\n");
    return sink.error();
}

}  // namespace vorel::stdio
