#pragma once
// Pieces shared by the text and debug forms of the kinds.
#include <cstdint>
#include <string_view>

#include "base/text_sink.hpp"
#include "package/version/string_list.hpp"

namespace vorel::package::version::forms {

// Plain decimal, no sign, no leading zeros.
[[nodiscard]] bool write_number(base::TextSink& sink, std::uint32_t n);
// The parts with one "." between neighbours, sent as one piece.
[[nodiscard]] bool write_joined(base::TextSink& sink, const StringList& parts);
// "[", each part quoted, separated by ", ", "]".
[[nodiscard]] bool write_list_debug(base::TextSink& sink, const StringList& parts);

}  // namespace vorel::package::version::forms
