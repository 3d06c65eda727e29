/*
 * Gives SemVer its plain text form (major.minor.patch, then -rc and +meta when those lists are
 * present) and a field-by-field debug form. Both stop at the first append the sink refuses and
 * report false. Parsing hands off to the shared parse_kind templates.
 */
#include "package/version/semver.hpp"

#include "package/version/forms.hpp"
#include "package/version/kinds.hpp"
#include "package/version/order.hpp"

namespace vorel::package::version::semver {

bool SemVer::write_text(base::TextSink& sink) const {
    if (!forms::write_number(sink, major) || !sink.append(".") || !forms::write_number(sink, minor) ||
        !sink.append(".") || !forms::write_number(sink, patch))
        return false;
    // An absent list writes nothing, but a present empty one still writes its '-' or '+', so the
    // two stay apart in the text.
    if (rc && (!sink.append("-") || !forms::write_joined(sink, *rc))) return false;
    if (meta && (!sink.append("+") || !forms::write_joined(sink, *meta))) return false;
    return true;
}

namespace {

bool write_optional_list(base::TextSink& sink, const OptionalStringList& list) {
    // An absent list prints None; a present one, even an empty one, prints Some around the list's
    // debug form.
    if (!list) return sink.append("None");
    return sink.append("Some") && sink.append("(") && forms::write_list_debug(sink, *list) && sink.append(")");
}

}  // namespace

bool SemVer::write_debug(base::TextSink& sink) const {
    return sink.append("SemVer") && sink.append(" { ") && sink.append("major") && sink.append(": ") &&
           forms::write_number(sink, major) && sink.append(", ") && sink.append("minor") && sink.append(": ") &&
           forms::write_number(sink, minor) && sink.append(", ") && sink.append("patch") && sink.append(": ") &&
           forms::write_number(sink, patch) && sink.append(", ") && sink.append("rc") && sink.append(": ") &&
           write_optional_list(sink, rc) && sink.append(", ") && sink.append("meta") && sink.append(": ") &&
           write_optional_list(sink, meta) && sink.append(" }");
}

base::Result<SemVer, ParseError> SemVer::parse(const char* text, std::size_t len) {
    return parse_kind<SemVer>(text, len);
}

Utf16Parse<SemVer> SemVer::parse_utf16(const char* text, std::size_t len, Utf16Report& report) {
    return parse_kind_utf16<SemVer>(text, len, report);
}

}  // namespace vorel::package::version::semver
