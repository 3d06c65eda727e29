/*
 * Builds Error values and renders an Error as exception text. Error::message captures a backtrace
 * only when backtrace::error_values_capture allows it. exception_text appends a "Caused by:"
 * section and the backtrace to the error's own text. The rvalue overload skips building a new
 * string when there is nothing to append.
 */
#include "error/error.hpp"

#include <string_view>
#include <utility>

#include "backtrace/backtrace.hpp"
#include "base/number.hpp"

namespace vorel::error {

bool message_captures_trace() { return backtrace::error_values_capture(); }

Error Error::message(std::string text) {
    std::optional<std::string> trace;
    if (message_captures_trace()) trace = backtrace::capture();
    return Error(std::move(text), {}, std::move(trace));
}

namespace {

bool is_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Writes each line of text, the first after `first`, the others after `rest`.
void append_indented(std::string& out, std::string_view text, std::string_view first, std::string_view rest) {
    bool first_line = true;
    // The loop runs at least once, so empty text still gets the first prefix. For example, "a\nb"
    // with prefixes "P" and "R" gives "Pa\nRb". A trailing newline leaves a last line holding only
    // the prefix.
    for (;;) {
        const auto nl = text.find('\n');
        out += first_line ? first : rest;
        out += text.substr(0, nl);
        first_line = false;
        if (nl == std::string_view::npos) break;
        out += '\n';
        text.remove_prefix(nl + 1);
    }
}

}  // namespace

std::string exception_text(const Error& error) {
    std::string out = error.text();
    const auto& causes = error.causes();
    if (!causes.empty()) {
        out += "\n\nCaused by:";
        for (std::size_t n = 0; n < causes.size(); ++n) {
            out += '\n';
            // A single cause is indented four spaces without a number. With several causes,
            // numbering starts at 0 as "    0: ", seven columns wide, which matches the
            // seven-space indent for continuation lines.
            if (causes.size() == 1) {
                append_indented(out, causes[n], "    ", "    ");
            } else {
                // The cause's number right-aligned in five columns.
                std::string number(base::decimal(n, 5, ' '));
                number += ": ";
                append_indented(out, causes[n], number, "       ");
            }
        }
    }
    if (const auto& trace = error.backtrace()) {
        std::string_view t = *trace;
        while (!t.empty() && is_space(t.back())) t.remove_suffix(1);
        constexpr std::string_view header = "stack backtrace:";
        out += "\n\n";
        // A trace that already starts with "stack backtrace:" only has its first letter
        // capitalised. Any other trace gets a new header line.
        if (t.substr(0, header.size()) == header) {
            out += 'S';
            out += t.substr(1);
        } else {
            out += "Stack backtrace:\n";
            out += t;
        }
    }
    return out;
}

std::string exception_text(Error&& error) {
    // With nothing to append, the text is moved out of the error instead of copied.
    if (error.causes().empty() && !error.backtrace()) return std::move(error).into_text();
    return exception_text(static_cast<const Error&>(error));
}

}  // namespace vorel::error
