#include "term_colour/term_colour.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace vorel::term_colour {

bool decide_colours(const EnvLookup& env, const std::function<bool()>& stderr_is_terminal) {
    if (auto force = env("CLICOLOR_FORCE"); force && *force != "0") return true;
    if (auto clicolor = env("CLICOLOR"); clicolor && *clicolor == "0") return false;
    if (auto no_colour = env("NO_COLOR"); no_colour && !no_colour->empty()) return false;
    auto term = env("TERM");
    if (!term || *term == "dumb") return false;
    return stderr_is_terminal();
}

namespace {

enum : int { unknown = -1, off = 0, on = 1 };
std::atomic<int> decision{unknown};

std::optional<std::string> process_env(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string(v);
}

}  // namespace

bool stderr_colours() {
    int d = decision.load(std::memory_order_acquire);
    if (d != unknown) return d == on;
    const int mine = decide_colours(process_env, [] { return ::isatty(2) == 1; }) ? on : off;
    int expected = unknown;
    // Concurrent first renderings all use whichever value landed first.
    if (decision.compare_exchange_strong(expected, mine, std::memory_order_acq_rel)) return mine == on;
    return expected == on;
}

}  // namespace vorel::term_colour
