// The checks behind the report's shared rules.
#include "package/version/report_rules.hpp"

namespace vorel::package::version::report_rules {

// A custom message replaces the generated one, so only its bytes are checked. The other kinds of
// expected pattern write fixed words, so only characters and Label or Word texts need checking.
bool message_valid(const ErrorView& error) noexcept {
    using Kind = ExpectedPattern::Kind;
    if (error.custom_message) return is_utf8(*error.custom_message);
    if (error.found && !is_scalar(*error.found)) return false;
    for (const auto& p : error.expected) {
        if (p.kind == Kind::Char && !is_scalar(p.ch)) return false;
        if ((p.kind == Kind::Label || p.kind == Kind::Word) && !is_utf8(p.text)) return false;
    }
    return true;
}

}  // namespace vorel::package::version::report_rules
