#pragma once
// The error a whole-string parser returns: one rendered report, no cause.
#include <string>
#include <utility>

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

}  // namespace vorel::package::version
