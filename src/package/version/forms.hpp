#pragma once
// Pieces shared by the text and debug forms of the kinds.
#include <cstdint>
#include <string_view>

#include "package/version/string_list.hpp"
#include "package/version/text_sink.hpp"

namespace vorel::package::version::forms {

// Plain decimal, no sign, no leading zeros.
[[nodiscard]] bool write_number(TextSink& sink, std::uint32_t n);
// The parts with one "." between neighbours, sent as one piece.
[[nodiscard]] bool write_joined(TextSink& sink, const StringList& parts);
// "[", each part quoted, separated by ", ", "]".
[[nodiscard]] bool write_list_debug(TextSink& sink, const StringList& parts);

}  // namespace vorel::package::version::forms
