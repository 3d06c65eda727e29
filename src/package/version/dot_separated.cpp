/*
 * Gives DotSeparated its text form, debug form and parsers, each handed to shared code: the text
 * form joins the parts, the debug form writes "DotSeparated { parts: " then the list's debug form
 * then " }", and both parsers forward to the generic kind parsers.
 */
#include "package/version/dot_separated.hpp"

#include "package/version/forms.hpp"
#include "package/version/kinds.hpp"
#include "package/version/order.hpp"

namespace vorel::package::version::dot_separated {

bool DotSeparated::write_text(base::TextSink& sink) const { return forms::write_joined(sink, parts); }

bool DotSeparated::write_debug(base::TextSink& sink) const {
    // The chain stops at the first append that fails and returns false, so a sink error leaves a
    // partial debug form.
    return sink.append("DotSeparated") && sink.append(" { ") && sink.append("parts") && sink.append(": ") &&
           forms::write_list_debug(sink, parts) && sink.append(" }");
}

base::Result<DotSeparated, ParseError> DotSeparated::parse(const char* text, std::size_t len) {
    return parse_kind<DotSeparated>(text, len);
}

Utf16Parse<DotSeparated> DotSeparated::parse_utf16(const char* text, std::size_t len, Utf16Report& report) {
    return parse_kind_utf16<DotSeparated>(text, len, report);
}

}  // namespace vorel::package::version::dot_separated
