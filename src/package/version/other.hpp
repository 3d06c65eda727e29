#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "base/text_sink.hpp"
#include "package/version/parse_error.hpp"

namespace vorel::package::version {
struct GrammarError;
}

namespace vorel::package::version::other {

// An opaque identifier; possibly empty when built from Python.
struct Other {
    std::string value;

    Other clone() const { return *this; }

    static int compare(const Other& a, const Other& b) noexcept;
    static bool equals(const Other& a, const Other& b) noexcept;

    [[nodiscard]] bool write_text(base::TextSink& sink) const;
    [[nodiscard]] bool write_debug(base::TextSink& sink) const;

    static base::Result<Other, ParseError> parse(const char* text, std::size_t len);
    static ParseError report_parse_errors(const char* text, std::size_t len,
                                          std::vector<GrammarError> errors);
};

}  // namespace vorel::package::version::other
