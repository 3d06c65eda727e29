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
// of two-byte units from it. Short reports stay in place.
class Utf16Report {
public:
    std::u16string_view units() const noexcept { return {data_, size_}; }
    // The OR of all units: not below the largest, and below 128, 256 or
    // 65536 exactly when the largest is, so it picks the same string width.
    char16_t max_char() const noexcept { return bits_; }

    // For the renderer: room for n units, then where the text ends.
    char16_t* reserve(std::size_t n) {
        if (n > INLINE) heap_.reset(new char16_t[n]);
        data_ = n <= INLINE ? inline_ : heap_.get();
        return data_;
    }
    void finish(const char16_t* end) noexcept;

private:
    static constexpr std::size_t INLINE = 2048;
    char16_t inline_[INLINE];
    std::unique_ptr<char16_t[]> heap_;  // cheaper than a string on every construction
    char16_t* data_ = inline_;
    std::size_t size_ = 0;
    char16_t bits_ = 0;
};

// A whole-text parse for a caller that takes its report as UTF-16: the
// value, or the ParseError, or nothing as the error when the report went
// into the Utf16Report (then it is the ParseError's text exactly).
template <class V>
using Utf16Parse = base::Result<V, std::optional<ParseError>>;

}  // namespace vorel::package::version
