#pragma once
// Stack traces and the two switches that ask for them.
#include <optional>
#include <string>
#include <string_view>

namespace vorel::backtrace {

// The current thread's stack in text form: "stack backtrace:\n", then one
// numbered frame per line, innermost first.
std::string capture();

// Error values capture a trace when VOREL_LIB_BACKTRACE is set to anything
// but "0", or when it is unset and VOREL_BACKTRACE is set to anything but "0".
bool decide_error_capture(std::optional<std::string_view> lib_backtrace,
                          std::optional<std::string_view> backtrace) noexcept;
// Failure reports show a trace when VOREL_BACKTRACE is set to anything but "0".
bool decide_failure_trace(std::optional<std::string_view> backtrace) noexcept;

// The same decisions over the process environment. Both switches are read
// together once per process, at the first call of either, so the two
// answers always come from the same environment.
bool error_values_capture();
bool failure_reports_trace();

}  // namespace vorel::backtrace
