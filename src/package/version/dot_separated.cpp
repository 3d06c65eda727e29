#include "package/version/dot_separated.hpp"

#include "package/version/fast_path.hpp"
#include "package/version/forms.hpp"
#include "package/version/grammar.hpp"
#include "package/version/order.hpp"
#include "package/version/report.hpp"

namespace vorel::package::version::dot_separated {

bool DotSeparated::write_text(base::TextSink& sink) const { return forms::write_joined(sink, parts); }

bool DotSeparated::write_debug(base::TextSink& sink) const {
    return sink.append("DotSeparated") && sink.append(" { ") && sink.append("parts") && sink.append(": ") &&
           forms::write_list_debug(sink, parts) && sink.append(" }");
}

base::Result<DotSeparated, ParseError> DotSeparated::parse(const char* text, std::size_t len) {
    return parse_whole<DotSeparated>(SOURCE_ID, text, len, fast_dot_separated, dot_separated_failure,
                                     parse_dot_separated_errors);
}

Utf16Parse<DotSeparated> DotSeparated::parse_utf16(const char* text, std::size_t len, Utf16Report& report) {
    return parse_whole_utf16<DotSeparated>(SOURCE_ID, text, len, fast_dot_separated, dot_separated_failure,
                                           parse_dot_separated_errors, report);
}

}  // namespace vorel::package::version::dot_separated
