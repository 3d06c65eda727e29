// The failure path of the four kinds: the one-label renderer where it takes
// the error, else the general renderer, and the text as a ParseError.
#include "package/version/report.hpp"

#include <utility>

#include "error/error.hpp"
#include "failure/panic.hpp"
#include "term_colour/term_colour.hpp"

namespace vorel::package::version {

bool report_parse_error_utf16(std::string_view source_id, const char* text, std::size_t len, const ScannedError& error,
                              Utf16Report& out) {
    // A captured trace would follow the report in the exception's text.
    if (error::message_captures_trace()) return false;
    return render_single_label_utf16(source_id, std::string_view(text, len), error.view(),
                                     term_colour::stderr_colours(), out);
}

ParseError report_parse_error(std::string_view source_id, const char* text, std::size_t len, GrammarError error) {
    auto rendered = render_single_label(source_id, std::string_view(text, len), error, term_colour::stderr_colours());
    if (rendered) return ParseError(std::move(*rendered));
    std::vector<GrammarError> errors;
    errors.push_back(std::move(error));
    return report_parse_errors(source_id, text, len, std::move(errors));
}

ParseError report_parse_error(std::string_view source_id, const char* text, std::size_t len,
                              const ScannedError& error) {
    auto rendered =
        render_single_label(source_id, std::string_view(text, len), error.view(), term_colour::stderr_colours());
    if (rendered) return ParseError(std::move(*rendered));
    return report_parse_error(source_id, text, len, error.to_grammar_error());
}

ParseError report_parse_errors(std::string_view source_id, const char* text, std::size_t len,
                               std::vector<GrammarError> errors) {
    if (errors.size() == 1) {
        auto rendered =
            render_single_label(source_id, std::string_view(text, len), errors.front(), term_colour::stderr_colours());
        if (rendered) return ParseError(std::move(*rendered));
    }
    ReportSource source = index_source(std::string_view(text, len));
    auto report = build_parse_report(std::move(source), std::move(errors), source_id);
    if (!report) failure::panic("Parse failed without an error to report");
    return ParseError(render_parse_report(std::move(*report)));
}

}  // namespace vorel::package::version
