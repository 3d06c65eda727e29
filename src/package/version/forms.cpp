#include "package/version/forms.hpp"

#include <cstddef>
#include <string>

#include "base/number.hpp"
#include "base/quoted.hpp"

namespace vorel::package::version::forms {

bool write_number(base::TextSink& sink, std::uint32_t n) { return sink.append(base::decimal(n)); }

bool write_joined(base::TextSink& sink, const StringList& parts) {
    if (parts.empty()) return true;
    if (parts.size() == 1) return parts.front().empty() || sink.append(parts.front());
    std::size_t total = parts.size() - 1;
    for (const auto& p : parts) total += p.size();
    std::string joined;
    joined.reserve(total);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i != 0) joined.push_back('.');
        joined.append(parts[i]);
    }
    return sink.append(joined);
}

bool write_list_debug(base::TextSink& sink, const StringList& parts) {
    if (!sink.append("[")) return false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i != 0 && !sink.append(", ")) return false;
        if (!base::write_quoted(sink, parts[i])) return false;
    }
    return sink.append("]");
}

}  // namespace vorel::package::version::forms
