#pragma once
// The diagnostic report of a failed parse: the failure path of the kinds,
// the general renderer (any errors) and the one-label renderer (one error,
// in UTF-8 or UTF-16).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "package/version/failure_scan.hpp"
#include "package/version/grammar_error.hpp"
#include "package/version/parse_error.hpp"

namespace vorel::package::version {

// The failure path shared by the four kinds: the one-label renderer for a
// single error it takes, else index the text, build the report (one label
// per error) and render it; the text wrapped in a ParseError.
ParseError report_parse_errors(std::string_view source_id, const char* text, std::size_t len,
                               std::vector<GrammarError> errors);
// The same for the one error a failed parse keeps.
ParseError report_parse_error(std::string_view source_id, const char* text, std::size_t len, GrammarError error);
// The same for the error the failure scan kept, made a GrammarError only
// when the general renderer needs one.
ParseError report_parse_error(std::string_view source_id, const char* text, std::size_t len, const ScannedError& error);

// The report of the scanned error into `out` as UTF-16, colours as the
// switch says. False when that would not be the text of report_parse_error's
// ParseError as its exception shows it (the one-label renderer declines, a
// character is above U+FFFF, or a trace is captured); `out` is void then.
bool report_parse_error_utf16(std::string_view source_id, const char* text, std::size_t len, const ScannedError& error,
                              Utf16Report& out);

// A kind's whole-text parse: the one-scan fast path for texts that parse,
// else the failure scan for its kept error and the report of that error
// under the kind's source id. Should the two scans both miss a text, the
// grammar's run decides.
template <class V>
base::Result<V, ParseError> parse_whole(std::string_view source_id, const char* text, std::size_t len,
                                        std::optional<V> (*fast)(std::string_view),
                                        std::optional<ScannedError> (*scan)(std::string_view),
                                        base::Result<V, GrammarError> (*run)(const char*, std::size_t)) {
    if (auto v = fast({text, len})) return std::move(*v);
    if (const auto e = scan({text, len})) return report_parse_error(source_id, text, len, *e);
    auto r = run(text, len);
    if (r) return std::move(r).value();
    return report_parse_error(source_id, text, len, std::move(r).error());
}

// The same for a caller that takes the report as UTF-16: the report goes
// into `report` when it is the one-label renderer's text and the ParseError
// would hold nothing more (no trace), else this is parse_whole.
template <class V>
Utf16Parse<V> parse_whole_utf16(std::string_view source_id, const char* text, std::size_t len,
                                std::optional<V> (*fast)(std::string_view),
                                std::optional<ScannedError> (*scan)(std::string_view),
                                base::Result<V, GrammarError> (*run)(const char*, std::size_t), Utf16Report& report) {
    if (auto v = fast({text, len})) return std::move(*v);
    if (const auto e = scan({text, len})) {
        if (report_parse_error_utf16(source_id, text, len, *e, report)) return std::optional<ParseError>();
        return std::optional<ParseError>(report_parse_error(source_id, text, len, *e));
    }
    auto r = run(text, len);
    if (r) return std::move(r).value();
    return std::optional<ParseError>(report_parse_error(source_id, text, len, std::move(r).error()));
}

// One line of the indexed text; lengths include the line's terminator.
struct SourceLine {
    std::size_t offset = 0;       // in characters
    std::size_t len = 0;          // in characters
    std::size_t byte_offset = 0;
    std::size_t byte_len = 0;

    friend bool operator==(const SourceLine&, const SourceLine&) = default;
};

// The input indexed by lines; the text is borrowed.
struct ReportSource {
    std::vector<SourceLine> lines;
    std::string_view text;
};

// Cuts the text after every line terminator (CR LF counts as one).
ReportSource index_source(std::string_view text);

struct ReportLabel {
    std::size_t start = 0;  // byte offsets into the text
    std::size_t end = 0;
    std::string message;
    std::uint8_t colour = 0;  // 256-colour index
};

struct ParseReport {
    ReportSource source;
    std::string source_id;
    std::size_t span_start = 0;  // byte offset of the first error
    std::vector<ReportLabel> labels;
};

// Label colours; a fresh palette for every report.
class LabelPalette {
public:
    std::uint8_t next() noexcept;

private:
    std::uint16_t a_ = 30000;
    std::uint16_t b_ = 15000;
    std::uint16_t c_ = 35000;
};

// "found X expected Y", or the error's custom message unchanged.
std::string label_message(const GrammarError& error);

// Nothing for an empty error list.
std::optional<ParseReport> build_parse_report(ReportSource source, std::vector<GrammarError> errors,
                                              std::string_view source_id);

// Starts the text that stands in for a rendering that is not valid UTF-8.
inline constexpr std::string_view INVALID_UTF8_TEXT = "Invalid UTF-8 string: ";

// The report's text, or the failure text. With the process-wide colour
// switch for standard error.
std::string render_parse_report(ParseReport report);
// With colours as given; the switch is not consulted.
std::string render_parse_report(ParseReport report, bool colours);

// The report of one error, written straight into a buffer (on the stack,
// or one counted to its size): the very text that building and rendering
// the report gives, colours as given. It takes the cases a failed parse
// makes (valid UTF-8, a span within the text on character boundaries) and
// gives nothing for the others, which the general renderer handles.
std::optional<std::string> render_single_label(std::string_view source_id, std::string_view text,
                                               const GrammarError& error, bool colours);
std::optional<std::string> render_single_label(std::string_view source_id, std::string_view text,
                                               const ErrorView& error, bool colours);

// render_single_label in UTF-16 units; false when it declines or a
// character is above U+FFFF.
bool render_single_label_utf16(std::string_view source_id, std::string_view text, const GrammarError& error,
                               bool colours, Utf16Report& out);
bool render_single_label_utf16(std::string_view source_id, std::string_view text, const ErrorView& error, bool colours,
                               Utf16Report& out);

}  // namespace vorel::package::version
