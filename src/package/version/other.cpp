#include "package/version/other.hpp"

#include <utility>

#include "package/version/fast_path.hpp"
#include "package/version/grammar.hpp"
#include "package/version/order.hpp"
#include "package/version/quoted.hpp"
#include "package/version/report.hpp"

namespace vorel::package::version::other {

int Other::compare(const Other& a, const Other& b) noexcept {
    return order::compare_bytes(a.value, b.value);
}

bool Other::equals(const Other& a, const Other& b) noexcept {
    return order::equal_bytes(a.value, b.value);
}

bool Other::write_text(TextSink& sink) const { return value.empty() || sink.append(value); }

bool Other::write_debug(TextSink& sink) const {
    return sink.append("Other") && sink.append(" { ") && sink.append("value") &&
           sink.append(": ") && write_quoted(sink, value) && sink.append(" }");
}

Result<Other, ParseError> Other::parse(const char* text, std::size_t len) {
    if (auto v = fast_other({text, len})) return std::move(*v);
    auto r = parse_other_errors(text, len);
    if (r) return std::move(r).value();
    std::vector<GrammarError> errors;
    errors.push_back(std::move(r).error());
    return report_parse_errors(text, len, std::move(errors));
}

ParseError Other::report_parse_errors(const char* text, std::size_t len,
                                      std::vector<GrammarError> errors) {
    return version::report_parse_errors("vorel::package::version::other::Other", text, len,
                                        std::move(errors));
}

}  // namespace vorel::package::version::other
