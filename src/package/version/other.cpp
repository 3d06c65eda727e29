#include "package/version/other.hpp"

#include "base/quoted.hpp"
#include "package/version/fast_path.hpp"
#include "package/version/grammar.hpp"
#include "package/version/order.hpp"
#include "package/version/report.hpp"

namespace vorel::package::version::other {

bool Other::write_text(base::TextSink& sink) const { return value.empty() || sink.append(value); }

bool Other::write_debug(base::TextSink& sink) const {
    return sink.append("Other") && sink.append(" { ") && sink.append("value") && sink.append(": ") &&
           base::write_quoted(sink, value) && sink.append(" }");
}

base::Result<Other, ParseError> Other::parse(const char* text, std::size_t len) {
    return parse_whole<Other>(SOURCE_ID, text, len, fast_other, other_failure, parse_other_errors);
}

Utf16Parse<Other> Other::parse_utf16(const char* text, std::size_t len, Utf16Report& report) {
    return parse_whole_utf16<Other>(SOURCE_ID, text, len, fast_other, other_failure, parse_other_errors, report);
}

}  // namespace vorel::package::version::other
