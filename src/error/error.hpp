#pragma once
// Message errors: a text, a chain of causes and, when the backtrace switches
// ask for it, the stack trace of the place that made the error.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorel::error {

class Error {
public:
    // A message error with no cause; captures a trace when error-value
    // backtraces are switched on (see backtrace/backtrace.hpp).
    static Error message(std::string text);

    // An error made whole from its parts: its text, the texts of its causes
    // (outermost first) and a trace; nothing is captured.
    Error(std::string text, std::vector<std::string> causes, std::optional<std::string> backtrace)
        : text_(std::move(text)), causes_(std::move(causes)), backtrace_(std::move(backtrace)) {}

    const std::string& text() const noexcept { return text_; }
    // Outermost first.
    const std::vector<std::string>& causes() const noexcept { return causes_; }
    // The trace in text form, when one was captured.
    const std::optional<std::string>& backtrace() const noexcept { return backtrace_; }
    std::string&& into_text() && noexcept { return std::move(text_); }

private:
    std::string text_;
    std::vector<std::string> causes_;
    std::optional<std::string> backtrace_;
};

// Whether Error::message captures a trace now, which exception_text would
// add to the error's text.
bool message_captures_trace();

// The exception message for an error: its text, then the causes under
// "Caused by:", then the trace under "Stack backtrace:" when one was captured.
std::string exception_text(const Error& error);
// The same, taking the text over: with no cause and no trace nothing is copied.
std::string exception_text(Error&& error);

}  // namespace vorel::error
