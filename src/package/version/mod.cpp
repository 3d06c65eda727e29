/*
 * Forwards Version's writes to its held kind through std::visit, and hands both parse entry points
 * to the parse_kind helpers with Version as the target type.
 */
#include "package/version/mod.hpp"

#include "package/version/kinds.hpp"

namespace vorel::package::version {

bool Version::write_text(base::TextSink& sink) const {
    return std::visit([&](const auto& v) { return v.write_text(sink); }, kind_);
}

bool Version::write_debug(base::TextSink& sink) const {
    // Writes the prefix first, so if the sink refuses it, the held kind writes nothing.
    if (!sink.append("Version::")) return false;
    return std::visit([&](const auto& v) { return v.write_debug(sink); }, kind_);
}

std::string Version::debug_string() const {
    std::string out;
    base::StringSink sink(out);
    (void)write_debug(sink);  // a string sink never refuses
    return out;
}

base::Result<Version, ParseError> Version::parse(const char* text, std::size_t len) {
    return parse_kind<Version>(text, len);
}

Utf16Parse<Version> Version::parse_utf16(const char* text, std::size_t len, Utf16Report& report) {
    return parse_kind_utf16<Version>(text, len, report);
}

}  // namespace vorel::package::version
