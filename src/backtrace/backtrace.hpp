#pragma once
// Stack traces and the two switches that ask for them.
#include <string>

#include "base/env.hpp"

namespace vorel::backtrace {

// The current thread's stack in text form: "stack backtrace:\n", then one
// numbered frame per line, innermost first.
std::string capture();

struct Switches {
    // Error values capture a trace: VOREL_LIB_BACKTRACE is set to anything
    // but "0", or it is unset and VOREL_BACKTRACE is set to anything but "0".
    bool error_capture = false;
    // Failure reports show a trace: VOREL_BACKTRACE is set to anything but "0".
    bool failure_trace = false;
};

// Both decisions from one reading of the environment.
Switches decide_switches(const base::Env& env);

// The same decisions over the process environment, read once per process
// at the first call of either, so the two answers always come from the
// same environment.
bool error_values_capture();
bool failure_reports_trace();

}  // namespace vorel::backtrace
