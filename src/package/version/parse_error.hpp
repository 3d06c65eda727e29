#pragma once
// The error a whole-string parser returns: one rendered report, no cause.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"
#include "error/error.hpp"

namespace vorel::package::version {

class ParseError {
public:
    // Captures a stack trace when the error-value backtrace switch says so.
    explicit ParseError(std::string message) : error_(error::Error::message(std::move(message))) {}

    const std::string& message() const noexcept { return error_.text(); }
    const error::Error& error() const& noexcept { return error_; }
    error::Error&& into_error() && noexcept { return std::move(error_); }

private:
    error::Error error_;
};

// A report written as UTF-16 code units, for a caller that makes a string
// of two-byte units from it. Short reports stay in the object; a longer one
// goes to the room that `allocate` gives (a caller's string of exactly that
// many units), or without it to the heap.
class Utf16Report {
public:
    // Room for exactly n units, or null when there is none (the owner keeps
    // its own account of that failure).
    using Allocate = char16_t* (*)(void* context, std::size_t n) noexcept;

    Utf16Report() noexcept {}
    Utf16Report(Allocate allocate, void* context) noexcept : allocate_(allocate), context_(context) {}
    Utf16Report(const Utf16Report&) = delete;
    Utf16Report& operator=(const Utf16Report&) = delete;

    std::u16string_view units() const noexcept { return {data_, size_}; }
    // Not below the largest unit, and of the same string width: every
    // report holds the frame's glyphs, which are above U+00FF.
    char16_t max_char() const noexcept { return 0xFFFF; }
    // The allocator had no room: there is no report.
    bool failed() const noexcept { return failed_; }

    // For the renderer: the room in the object, room for n units elsewhere
    // (null when allocate gives none), then where the text stands.
    static constexpr std::size_t INLINE = 2048;
    char16_t* inline_units() noexcept { return inline_; }
    char16_t* allocate(std::size_t n);
    void finish(const char16_t* data, std::size_t size) noexcept {
        data_ = data;
        size_ = size;
    }

private:
    char16_t inline_[INLINE];
    std::unique_ptr<char16_t[]> heap_;  // cheaper than a string on every construction
    Allocate allocate_ = nullptr;
    void* context_ = nullptr;
    const char16_t* data_ = inline_;
    std::size_t size_ = 0;
    bool failed_ = false;
};

// A whole-text parse for a caller that takes its report as UTF-16: the
// value, or the ParseError, or nothing as the error when the report went
// into the Utf16Report (then it is the ParseError's text exactly).
template <class V>
using Utf16Parse = base::Result<V, std::optional<ParseError>>;

}  // namespace vorel::package::version
