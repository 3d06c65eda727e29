#pragma once
// Renders the errors of a failed parse into the diagnostic report text.
#include <cstddef>
#include <string_view>
#include <vector>

#include "package/version/grammar_error.hpp"
#include "package/version/parse_error.hpp"

namespace vorel::package::version {

// The failure path shared by the four kinds: index the text, build the
// report (one label per error), render it and wrap the text in a ParseError.
ParseError report_parse_errors(std::string_view source_id, const char* text, std::size_t len,
                               std::vector<GrammarError> errors);

}  // namespace vorel::package::version
