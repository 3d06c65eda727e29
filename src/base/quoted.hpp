#pragma once
// The quoted, escaped form of a string used by the debug forms.
#include <string_view>

#include "base/text_sink.hpp"

namespace vorel::base {

// Writes utf8 (valid UTF-8) between quotation marks, escaping quotes,
// backslashes, the common control characters and every character that is
// not printable or extends a grapheme. Characters written as themselves go
// to the sink in runs; stops at the first refused piece and returns false.
[[nodiscard]] bool write_quoted(TextSink& sink, std::string_view utf8);

}  // namespace vorel::base
