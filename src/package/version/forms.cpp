/*
 * Writes the shared pieces of the kinds' text and debug forms to a TextSink; each writer returns
 * false at the first failed append, so its caller can stop writing.
 */
#include "package/version/forms.hpp"

#include <cstddef>
#include <string_view>

#include "base/number.hpp"
#include "base/quoted.hpp"

namespace vorel::package::version::forms {

bool write_number(base::TextSink& sink, std::uint32_t n) { return sink.append(base::decimal(n)); }

bool write_joined(base::TextSink& sink, const StringList& parts) {
    // The list keeps its parts joined.
    const std::string_view joined = parts.joined();
    // An empty list appends nothing and still counts as success.
    return joined.empty() || sink.append(joined);
}

bool write_list_debug(base::TextSink& sink, const StringList& parts) {
    if (!sink.append("[")) return false;
    for (std::size_t i = 0, n = parts.size(); i < n; ++i) {
        // The separator goes only before parts after the first, so one part gets none and an empty
        // list writes just "[]".
        if (i != 0 && !sink.append(", ")) return false;
        if (!base::write_quoted(sink, parts[i])) return false;
    }
    return sink.append("]");
}

}  // namespace vorel::package::version::forms
