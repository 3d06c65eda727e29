#include "base/quoted.hpp"

#include <cstddef>

#include "base/number.hpp"
#include "unicode/unicode.hpp"

namespace vorel::base {
namespace {

// Printable ASCII that stands for itself: everything from space to '~'
// except the two characters that need a backslash.
constexpr bool plain_ascii(unsigned char b) noexcept {
    return b >= 0x20 && b < 0x7F && b != '"' && b != '\\';
}

bool write_hex_escape(TextSink& sink, char32_t cp) {
    // One piece: "\u{", the digits, "}".
    const NumberText digits = hex(cp);
    char buf[16] = {'\\', 'u', '{'};
    std::size_t len = 3;
    for (char c : digits.view()) buf[len++] = c;
    buf[len++] = '}';
    return sink.append(std::string_view(buf, len));
}

}  // namespace

bool write_quoted(TextSink& sink, std::string_view utf8) {
    if (!sink.append("\"")) return false;
    const char* const data = utf8.data();
    const std::size_t len = utf8.size();
    std::size_t run = 0;  // start of the pending run of unescaped characters
    std::size_t i = 0;
    while (i < len) {
        const auto b = static_cast<unsigned char>(data[i]);
        if (plain_ascii(b)) {
            ++i;
            continue;
        }
        std::string_view escape;
        char32_t hex = 0;
        bool use_hex = false;
        unsigned width = 1;
        if (b < 0x80) {
            switch (b) {
                case '"': escape = "\\\""; break;
                case '\\': escape = "\\\\"; break;
                case 0x00: escape = "\\0"; break;
                case '\t': escape = "\\t"; break;
                case '\n': escape = "\\n"; break;
                case '\r': escape = "\\r"; break;
                default: use_hex = true; hex = b; break;  // other C0 controls and DEL
            }
        } else {
            const unicode::Decoded d = unicode::decode_utf8(data + i, len - i);
            width = d.len;
            if (unicode::is_grapheme_extend(d.cp) || unicode::is_unprintable_category(d.cp)) {
                use_hex = true;
                hex = d.cp;
            } else {
                i += width;
                continue;
            }
        }
        if (i > run && !sink.append(std::string_view(data + run, i - run))) return false;
        if (use_hex ? !write_hex_escape(sink, hex) : !sink.append(escape)) return false;
        i += width;
        run = i;
    }
    if (i > run && !sink.append(std::string_view(data + run, i - run))) return false;
    return sink.append("\"");
}

}  // namespace vorel::base
