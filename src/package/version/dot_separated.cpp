#include "package/version/dot_separated.hpp"

#include <utility>

#include "package/version/fast_path.hpp"
#include "package/version/forms.hpp"
#include "package/version/grammar.hpp"
#include "package/version/order.hpp"
#include "package/version/report.hpp"

namespace vorel::package::version::dot_separated {

int DotSeparated::compare(const DotSeparated& a, const DotSeparated& b) noexcept {
    return order::compare_lists(a.parts, b.parts);
}

bool DotSeparated::equals(const DotSeparated& a, const DotSeparated& b) noexcept {
    return order::equal_lists(a.parts, b.parts);
}

bool DotSeparated::write_text(TextSink& sink) const { return forms::write_joined(sink, parts); }

bool DotSeparated::write_debug(TextSink& sink) const {
    return sink.append("DotSeparated") && sink.append(" { ") && sink.append("parts") &&
           sink.append(": ") && forms::write_list_debug(sink, parts) && sink.append(" }");
}

Result<DotSeparated, ParseError> DotSeparated::parse(const char* text, std::size_t len) {
    if (auto v = fast_dot_separated({text, len})) return std::move(*v);
    auto r = parse_dot_separated_errors(text, len);
    if (r) return std::move(r).value();
    std::vector<GrammarError> errors;
    errors.push_back(std::move(r).error());
    return report_parse_errors(text, len, std::move(errors));
}

ParseError DotSeparated::report_parse_errors(const char* text, std::size_t len,
                                             std::vector<GrammarError> errors) {
    return version::report_parse_errors("vorel::package::version::dot_separated::DotSeparated",
                                        text, len, std::move(errors));
}

}  // namespace vorel::package::version::dot_separated
