/*
 * Decides whether standard error gets colours by checking environment switches in order, then
 * whether standard error is a terminal; the per-process answer is cached at the first call.
 */
#include "term_colour/term_colour.hpp"

#include <unistd.h>

namespace vorel::term_colour {

bool decide_colours(const base::Env& env, const std::function<bool()>& stderr_is_terminal) {
    // Forcing is checked first, so CLICOLOR_FORCE=1 gives colours even with NO_COLOR set.
    if (auto force = env.get("CLICOLOR_FORCE"); force && *force != "0") return true;
    if (auto clicolor = env.get("CLICOLOR"); clicolor && *clicolor == "0") return false;
    if (auto no_colour = env.get("NO_COLOR"); no_colour && !no_colour->empty()) return false;
    auto term = env.get("TERM");
    if (!term || *term == "dumb") return false;
    return stderr_is_terminal();
}

namespace {

// Concurrent first renderings wait for one decision and all use it.
constinit base::ProcessSwitch<bool> process_colours{
    [] { return decide_colours(base::process_env(), [] { return ::isatty(2) == 1; }); }};

}  // namespace

bool stderr_colours() { return process_colours.get(); }

}  // namespace vorel::term_colour
