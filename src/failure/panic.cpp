/*
 * Writes the report for an internal failure and then unwinds with Panic. panic writes the report
 * first and then throws, while resume_panic only throws. One process-wide flag ensures that only
 * the first report carries the hint line. The report names the thread through current_thread_name
 * and the location through shown_file, and it holds a trace only when the backtrace switches ask
 * for one.
 */
#include "failure/panic.hpp"

#include <errno.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>

#include "backtrace/backtrace.hpp"
#include "base/fd.hpp"
#include "base/number.hpp"

namespace vorel::failure {

namespace {

// Flips to true on the first report; because exchange is atomic, exactly one report sees the old
// false, even across threads.
std::atomic<bool> failed_before{false};

// Locations inside the project show relative to its root.
std::string_view shown_file(std::string_view file) noexcept {
    // The root is whatever precedes src/failure/panic.cpp in this file's own path: with
    // /p/src/failure/panic.cpp, the file /p/src/a.cpp shows as src/a.cpp. A path outside that root
    // stays unchanged, and so does every path when __FILE__ is relative, because the root is then
    // empty.
    constexpr std::string_view self = __FILE__;
    constexpr std::string_view tail = "src/failure/panic.cpp";
    if (self.size() >= tail.size() && self.substr(self.size() - tail.size()) == tail) {
        const std::string_view root = self.substr(0, self.size() - tail.size());
        if (!root.empty() && file.substr(0, root.size()) == root) file.remove_prefix(root.size());
    }
    return file;
}

}  // namespace

std::string current_thread_name() {
    // The main thread's thread id equals the process id.
    if (::syscall(SYS_gettid) == ::getpid()) return "main";
    // The kernel's name of the calling thread (at most 15 bytes); works on
    // every C library, unlike pthread_getname_np.
    char name[17] = {};
    if (::prctl(PR_GET_NAME, name, 0, 0, 0) != 0 || name[0] == '\0') return "<unnamed>";
    // A thread nobody named carries the name it inherited from the program.
    const char* program = program_invocation_short_name;
    // The kernel keeps only the first 15 bytes of an inherited name, so a name counts as inherited
    // when it equals that many bytes of the program name.
    if (program != nullptr && std::strncmp(name, program, 15) == 0 &&
        std::strlen(name) == std::min<std::size_t>(std::strlen(program), 15)) {
        return "<unnamed>";
    }
    return name;
}

std::string format_failure_report(const std::string& message, const std::source_location& where,
                                  const std::string& thread_name, const std::optional<std::string>& trace,
                                  bool first_failure) {
    std::string out = "\ninternal failure in thread '";
    out += thread_name;
    out += "' at ";
    out += shown_file(where.file_name());
    out += ':';
    out += base::decimal(where.line());
    out += ':';
    out += base::decimal(where.column());
    out += ":\n";
    out += message;
    out += '\n';
    if (trace) {
        out += *trace;
        // An empty trace adds nothing; a trace without a final newline gets one, so the report
        // ends on a line break.
        if (!trace->empty() && trace->back() != '\n') out += '\n';
    } else if (first_failure) {
        out += "note: set VOREL_BACKTRACE=1 to show a stack trace of internal failures\n";
    }
    return out;
}

void write_failure_report(const std::string& message, const std::source_location& where) {
    const bool first = !failed_before.exchange(true, std::memory_order_acq_rel);
    std::optional<std::string> trace;
    if (backtrace::failure_reports_trace()) trace = backtrace::capture();
    base::write_stderr(format_failure_report(message, where, current_thread_name(), trace, first));
}

void panic(std::string message, const std::source_location& where) {
    write_failure_report(message, where);
    throw Panic{std::move(message)};
}

void resume_panic(std::string message) { throw Panic{std::move(message)}; }

}  // namespace vorel::failure
