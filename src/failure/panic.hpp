#pragma once
// Internal invariant failures. panic() writes the failure report to fd 2 and
// unwinds to the nearest call frame, which turns it into the panic exception.
#include <source_location>
#include <string>

namespace vorel::failure {

// Thrown only by panic(); caught only by the binding layer's call frame.
struct Panic {
    std::string message;
};

// Writes the failure report: an empty line, the thread and location line,
// the message, then a trace or (first failure only) the hint line.
void write_failure_report(const std::string& message, const std::source_location& where);

[[noreturn]] void panic(std::string message,
                        const std::source_location& where = std::source_location::current());

}  // namespace vorel::failure
