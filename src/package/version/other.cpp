/*
 * Renders an Other either as its bare bytes or as a debug form with the value quoted, and routes
 * parsing to the shared parse_kind helpers.
 */
#include "package/version/other.hpp"

#include "base/quoted.hpp"
#include "package/version/kinds.hpp"
#include "package/version/order.hpp"

namespace vorel::package::version::other {

// An empty value writes nothing and still counts as success, so the sink is never called with an
// empty text.
bool Other::write_text(base::TextSink& sink) const { return value.empty() || sink.append(value); }

bool Other::write_debug(base::TextSink& sink) const {
    return sink.append("Other") && sink.append(" { ") && sink.append("value") && sink.append(": ") &&
           base::write_quoted(sink, value) && sink.append(" }");
}

base::Result<Other, ParseError> Other::parse(const char* text, std::size_t len) { return parse_kind<Other>(text, len); }

Utf16Parse<Other> Other::parse_utf16(const char* text, std::size_t len, Utf16Report& report) {
    return parse_kind_utf16<Other>(text, len, report);
}

}  // namespace vorel::package::version::other
