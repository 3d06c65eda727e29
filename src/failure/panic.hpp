#pragma once
// Internal invariant failures. panic() writes the failure report to fd 2 and
// unwinds to the nearest call frame, which turns it into the panic exception.
#include <optional>
#include <source_location>
#include <string>

namespace vorel::failure {

// Thrown only by panic() and resume_panic(); caught only by the binding
// layer's call frame.
struct Panic {
    std::string message;
};

// Writes the failure report: an empty line, the thread and location line,
// the message, then a trace or (first failure only) the hint line.
void write_failure_report(const std::string& message, const std::source_location& where);

// Writes the failure report, then unwinds with Panic{message}.
[[noreturn]] void panic(std::string message, const std::source_location& where = std::source_location::current());

// Unwinds with Panic{message} without writing a report: for a failure whose
// report was already written (one taken back out of the interpreter).
[[noreturn]] void resume_panic(std::string message);

// The report text. `trace` is the stack trace to show; without one, the
// hint line is added when `first_failure` is set.
std::string format_failure_report(const std::string& message, const std::source_location& where,
                                  const std::string& thread_name, const std::optional<std::string>& trace,
                                  bool first_failure);

// "main" for the process's main thread, the thread's own name when it was
// given one, otherwise "<unnamed>".
std::string current_thread_name();

}  // namespace vorel::failure
