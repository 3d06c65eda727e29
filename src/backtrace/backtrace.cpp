/*
 * Builds a text stack trace of the calling thread, and decides from the environment whether error
 * values capture a trace and whether failure reports show one. Frames come from execinfo's
 * backtrace() when that header exists, otherwise from the unwinder through collect_frame. Each
 * frame is resolved with dladdr into a demangled symbol plus offset, and then into the object file
 * plus offset. decide_switches works over any Env. process_switches runs it once over the process
 * environment for both public queries.
 */
#include "backtrace/backtrace.hpp"

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <optional>
#include <string_view>

#include "base/number.hpp"

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define VOREL_HAVE_EXECINFO 1
#else
#include <unwind.h>
#endif

namespace vorel::backtrace {

namespace {

constexpr int MAX_FRAMES = 128;

#if !defined(VOREL_HAVE_EXECINFO)
struct UnwindState {
    void** frames;
    int count;
    int max;
};

// Stops at capacity or at a zero instruction pointer; otherwise it records the address and asks
// the unwinder to continue.
_Unwind_Reason_Code collect_frame(struct _Unwind_Context* ctx, void* arg) {
    auto* state = static_cast<UnwindState*>(arg);
    if (state->count >= state->max) return _URC_END_OF_STACK;
    const auto ip = _Unwind_GetIP(ctx);
    if (ip == 0) return _URC_END_OF_STACK;
    state->frames[state->count++] = reinterpret_cast<void*>(ip);
    return _URC_NO_REASON;
}
#endif

// Falls back to the raw name whenever demangling fails, for example a plain C symbol, which is not
// a mangled name.
std::string demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    if (status == 0 && out) return out.get();
    return name;
}

// An empty value counts as set; only an exact "0" turns the switch off.
bool set_and_not_zero(std::optional<std::string_view> v) noexcept { return v && *v != "0"; }

}  // namespace

__attribute__((noinline)) std::string capture() {
    void* frames[MAX_FRAMES];
    // Collected here, not in a helper, so that frame 0 is always this function.
#if defined(VOREL_HAVE_EXECINFO)
    const int count = ::backtrace(frames, MAX_FRAMES);
#else
    UnwindState state{frames, 0, MAX_FRAMES};
    _Unwind_Backtrace(collect_frame, &state);
    const int count = state.count;
#endif
    std::string out = "stack backtrace:\n";
    // Starts at 1 to skip capture's own frame, so n renumbers from 0 at its caller. Numbers are
    // right-aligned to width 4, as in "   0: ".
    for (int i = 1, n = 0; i < count; ++i, ++n) {
        const auto addr = reinterpret_cast<std::uintptr_t>(frames[i]);
        out += base::decimal(n, 4, ' ');
        out += ": ";
        Dl_info info{};
        if (::dladdr(frames[i], &info) != 0 && info.dli_sname != nullptr) {
            out += demangle(info.dli_sname);
            out += " + ";
            // The offset from the symbol start: an address 0x1234 in a symbol at 0x1200 prints "+
            // 0x34".
            out += base::hex_0x(addr - reinterpret_cast<std::uintptr_t>(info.dli_saddr));
        } else {
            out += base::hex_0x(addr);
            out += " - <unknown>";
        }
        out += '\n';
        // info is zero-initialized, so this is null when dladdr failed; a file may still be known
        // when no symbol is.
        if (info.dli_fname != nullptr) {
            out += "             at ";
            out += info.dli_fname;
            out += " + ";
            out += base::hex_0x(addr - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
            out += '\n';
        }
    }
    return out;
}

Switches decide_switches(const base::Env& env) {
    const auto lib = env.get("VOREL_LIB_BACKTRACE");
    const auto general = env.get("VOREL_BACKTRACE");
    // Example: VOREL_LIB_BACKTRACE="0" with VOREL_BACKTRACE="1" gives {false, true}.
    return Switches{lib ? *lib != "0" : set_and_not_zero(general), set_and_not_zero(general)};
}

namespace {

constinit base::ProcessSwitch<Switches> process_switches{[] { return decide_switches(base::process_env()); }};

}  // namespace

bool error_values_capture() { return process_switches.get().error_capture; }

bool failure_reports_trace() { return process_switches.get().failure_trace; }

}  // namespace vorel::backtrace
