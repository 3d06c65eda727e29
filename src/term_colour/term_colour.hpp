#pragma once
// Whether the diagnostic report is coloured on standard error.
#include <functional>

#include "base/env.hpp"

namespace vorel::term_colour {

// The decision from the switches alone; the terminal test runs only when
// the environment leaves it open.
bool decide_colours(const base::Env& env, const std::function<bool()>& stderr_is_terminal);

// Decided once per process, at the first call; later changes of the
// environment or of standard error have no effect.
bool stderr_colours();

}  // namespace vorel::term_colour
