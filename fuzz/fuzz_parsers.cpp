// libFuzzer target over the four whole-string parsers and the report renderer.
//
// Every input is first made valid UTF-8 (the parsers require it): a valid
// input is used as it is, an invalid one has each bad byte replaced by
// U+FFFD. Then, for each parser:
//   - a value's text form reparses with the same parser to an equal value
//     with the same text form, and its debug form is valid UTF-8;
//   - an error's report is valid UTF-8, starts with "Error: ", names the
//     kind on its location row and ends with a line feed;
// and the four parsers agree with each other: Version picks SemVer, then
// DotSeparated, then Other, and fails only when all three fail.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "package/version/dot_separated.hpp"
#include "package/version/mod.hpp"
#include "package/version/other.hpp"
#include "package/version/parse_error.hpp"
#include "package/version/semver.hpp"
#include "package/version/text_sink.hpp"
#include "term_colour/term_colour.hpp"

namespace {

namespace v = vorel::package::version;

[[noreturn]] void broken(const char* what, std::string_view input, std::string_view detail = {}) {
    std::fprintf(stderr, "\nbroken invariant: %s\ninput (%zu bytes): [%.*s]\n", what, input.size(),
                 static_cast<int>(input.size()), input.data());
    if (!detail.empty())
        std::fprintf(stderr, "detail (%zu bytes): [%.*s]\n", detail.size(), static_cast<int>(detail.size()),
                     detail.data());
    std::abort();
}

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one
// (overlong forms, surrogates and values above U+10FFFF are invalid).
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const std::size_t left = s.size() - i;
    const unsigned char b0 = b(0);
    if (b0 < 0x80) return 1;
    const auto cont = [&](std::size_t k) { return (b(k) & 0xC0) == 0x80; };
    if (b0 >= 0xC2 && b0 <= 0xDF) return left >= 2 && cont(1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (left < 3 || !cont(1) || !cont(2)) return 0;
        if (b0 == 0xE0 && b(1) < 0xA0) return 0;   // overlong
        if (b0 == 0xED && b(1) >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (left < 4 || !cont(1) || !cont(2) || !cont(3)) return 0;
        if (b0 == 0xF0 && b(1) < 0x90) return 0;   // overlong
        if (b0 == 0xF4 && b(1) >= 0x90) return 0;  // above U+10FFFF
        return 4;
    }
    return 0;
}

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8_sequence(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string make_valid_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8_sequence(s, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

template <class T>
std::string text_of(const T& value, std::string_view input) {
    std::string out;
    v::StringSink sink(out);
    if (!value.write_text(sink)) broken("a string sink refused the text form", input);
    return out;
}

template <class T>
std::string debug_of(const T& value, std::string_view input) {
    std::string out;
    v::StringSink sink(out);
    if (!value.write_debug(sink)) broken("a string sink refused the debug form", input);
    return out;
}

void check_report(const v::ParseError& error, std::string_view source_id, std::string_view input) {
    const std::string& m = error.message();
    if (!valid_utf8(m)) broken("report is not valid UTF-8", input, m);
    if (m.rfind("Error: \n", 0) != 0) broken("report does not start with \"Error: \" and a line feed", input, m);
    if (m.empty() || m.back() != '\n') broken("report does not end with a line feed", input, m);
    const std::string location = std::string("\xE2\x94\x80[ ") + std::string(source_id) + ":1:";
    if (m.find(location) == std::string::npos) broken("report location row does not name the kind", input, m);
    if (m.size() < 4 || m.compare(m.size() - 4, 4, "\xE2\x95\xAF\n") != 0)
        broken("report does not end with the closing row", input, m);
}

// Parses `input` with T; on success checks the round trip and the debug form.
template <class T>
v::Result<T, v::ParseError> parse_checked(std::string_view input, std::string_view source_id) {
    auto r = T::parse(input.data(), input.size());
    if (!r) {
        check_report(r.error(), source_id, input);
        return r;
    }
    const T& value = r.value();
    if (!T::equals(value, value) || T::compare(value, value) != 0) broken("value not equal to itself", input);
    const std::string debug = debug_of(value, input);
    if (!valid_utf8(debug)) broken("debug form is not valid UTF-8", input, debug);
    const std::string text = text_of(value, input);
    if (!valid_utf8(text)) broken("text form is not valid UTF-8", input, text);
    auto again = T::parse(text.data(), text.size());
    if (!again) broken("text form does not reparse", input, text);
    if (!T::equals(value, again.value()) || T::compare(value, again.value()) != 0)
        broken("text form reparses to a different value", input, text);
    if (text_of(again.value(), input) != text) broken("text form is not stable under reparsing", input, text);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Reports must come out plain, and error values need no stack traces.
    unsetenv("CLICOLOR_FORCE");
    unsetenv("TERM");
    unsetenv("VOREL_BACKTRACE");
    unsetenv("VOREL_LIB_BACKTRACE");
    if (vorel::term_colour::stderr_colours()) broken("colours are on", {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    const std::string owned = valid_utf8(raw) ? std::string(raw) : make_valid_utf8(raw);
    const std::string_view input = owned;

    auto semver = parse_checked<v::SemVer>(input, "vorel::package::version::semver::SemVer");
    auto dotted = parse_checked<v::DotSeparated>(input, "vorel::package::version::dot_separated::DotSeparated");
    auto other = parse_checked<v::Other>(input, "vorel::package::version::other::Other");
    auto version = parse_checked<v::Version>(input, "vorel::package::version::Version");

    if (other && other.value().value != input) broken("Other value is not the whole text", input);
    if (dotted) {
        // Parts joined by the separator give the text back unchanged.
        if (text_of(dotted.value(), input) != input) broken("DotSeparated text form differs from the input", input);
    }
    if (semver) {
        // A SemVer's text form is a SemVer for Version too.
        const std::string text = text_of(semver.value(), input);
        auto through = v::Version::parse(text.data(), text.size());
        if (!through || !through.value().semver() || !v::SemVer::equals(*through.value().semver(), semver.value()))
            broken("SemVer text form is not a SemVer for Version", input, text);
    }

    // Version tries SemVer, then DotSeparated, then Other.
    if (!version) {
        if (semver || dotted || other) broken("Version fails where a kind parses", input);
        return 0;
    }
    const v::Version& ver = version.value();
    const std::string debug = ver.debug_string();
    if (!valid_utf8(debug)) broken("Version debug_string is not valid UTF-8", input, debug);
    if (semver) {
        if (!ver.semver() || !v::SemVer::equals(*ver.semver(), semver.value()))
            broken("Version did not pick the SemVer", input, debug);
        if (text_of(*ver.semver(), input) != text_of(semver.value(), input))
            broken("Version's SemVer has another text form", input, debug);
    } else if (dotted) {
        if (!ver.dot_separated() || !v::DotSeparated::equals(*ver.dot_separated(), dotted.value()))
            broken("Version did not pick the DotSeparated", input, debug);
    } else if (other) {
        if (!ver.other() || !v::Other::equals(*ver.other(), other.value()))
            broken("Version did not pick the Other", input, debug);
    } else {
        broken("Version parses where no kind does", input, debug);
    }
    return 0;
}
