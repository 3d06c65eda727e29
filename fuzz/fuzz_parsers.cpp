// libFuzzer target over the four whole-string parsers and the two report
// renderers, each checked against the other.
//
// Every input is first made valid UTF-8 (the parsers require it): a valid
// input is used as it is, an invalid one has each bad byte replaced by
// U+FFFD. Then, for each parser:
//   - a value's text form reparses with the same parser to an equal value
//     with the same text form, and its debug form is valid UTF-8;
//   - an error's report is valid UTF-8, starts with "Error: ", shows the
//     kind and the error's character column on its location row and ends
//     with the label message and the closing row (so with a line feed);
//     the error itself spans the character it found, on the first line;
// the fast path gives the grammar's own value, field by field, exactly where
// the grammar accepts, and the failure scan the grammar's kept error exactly
// where it rejects;
// the one-label renderer gives the general renderer's report byte for byte,
// colours off and on, for each kept error and for a span the input picks,
// and in UTF-16 its units, unless a character is above U+FFFF; each
// parser's str form (parse_utf16) gives its parse's value or report text;
// and the four parsers agree with each other: Version picks SemVer, then
// DotSeparated, then Other, and fails only when all three fail. An input
// with '|' in it is also cut into up to three pieces whose Versions must be
// ordered consistently.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "agreement.hpp"
#include "base/text_sink.hpp"
#include "error/error.hpp"
#include "package/version/dot_separated.hpp"
#include "package/version/failure_scan.hpp"
#include "package/version/fast_path.hpp"
#include "package/version/grammar.hpp"
#include "package/version/grammar_error.hpp"
#include "package/version/kinds.hpp"
#include "package/version/mod.hpp"
#include "package/version/other.hpp"
#include "package/version/parse_error.hpp"
#include "package/version/report.hpp"
#include "package/version/semver.hpp"
#include "term_colour/term_colour.hpp"
#include "unicode/unicode.hpp"
#include "version_test_util.hpp"

namespace {

namespace v = vorel::package::version;

[[noreturn]] void broken(std::string_view what, std::string_view input, std::string_view detail = {}) {
    std::fprintf(stderr, "\nbroken invariant: %.*s\ninput (%zu bytes): [%.*s]\n", static_cast<int>(what.size()),
                 what.data(), input.size(), static_cast<int>(input.size()), input.data());
    if (!detail.empty())
        std::fprintf(stderr, "detail (%zu bytes): [%.*s]\n", detail.size(), static_cast<int>(detail.size()),
                     detail.data());
    std::abort();
}

// Aborts on a disagreement of two paths.
void agree(const vorel_test::Disagreement& d, std::string_view input) {
    if (d) broken(*d, input);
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
    vorel::base::StringSink sink(out);
    if (!value.write_text(sink)) broken("a string sink refused the text form", input);
    return out;
}

template <class T>
std::string debug_of(const T& value, std::string_view input) {
    std::string out;
    vorel::base::StringSink sink(out);
    if (!value.write_debug(sink)) broken("a string sink refused the debug form", input);
    return out;
}

std::size_t count_chars(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

bool has_line_terminator(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto d = vorel::unicode::decode_utf8(s.data() + i, s.size() - i);
        if ((d.cp >= 0x0A && d.cp <= 0x0D) || d.cp == 0x85 || d.cp == 0x2028 || d.cp == 0x2029) return true;
        i += d.len;
    }
    return false;
}

// The kept error that the report was made from, checked on its own terms.
void check_grammar_error(const v::GrammarError& e, std::string_view input) {
    if (e.start > e.end || e.end > input.size()) broken("error span outside the text", input);
    if (e.custom_message) {
        if (e.start == e.end) broken("custom-message error with an empty span", input);
    } else if (e.start == input.size()) {
        if (e.found || e.end != e.start) broken("error at the end does not find end of input", input);
    } else {
        const auto d = vorel::unicode::decode_utf8(input.data() + e.start, input.size() - e.start);
        if (!e.found || *e.found != d.cp || e.end != e.start + d.len)
            broken("error does not span the character it found", input);
    }
    // No rule accepts a line terminator, so the error lies on the first line.
    if (has_line_terminator(input.substr(0, e.start))) broken("error lies behind a line terminator", input);
}

void check_report(const v::ParseError& error, const v::GrammarError& kept, std::string_view source_id,
                  std::string_view input) {
    check_grammar_error(kept, input);
    const std::string& m = error.message();
    if (!valid_utf8(m)) broken("report is not valid UTF-8", input, m);
    if (m.rfind("Error: \n", 0) != 0) broken("report does not start with \"Error: \" and a line feed", input, m);
    // Location row: the column counts characters, from 1.
    const std::string location = "\n   \xE2\x95\xAD\xE2\x94\x80[ " + std::string(source_id) +
                                 ":1:" + std::to_string(count_chars(input.substr(0, kept.start)) + 1) + " ]\n";
    if (m.compare(7, location.size(), location) != 0) broken("report location row is wrong", input, m);
    if (m.find("\n 1 \xE2\x94\x82 ") == std::string::npos) broken("report has no source row", input, m);
    // Arrow row, then the closing row.
    const std::string tail = " " + v::label_message(kept) + "\n\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x95\xAF\n";
    if (m.size() < tail.size() || m.compare(m.size() - tail.size(), tail.size(), tail) != 0)
        broken("report does not end with the label message and the closing row", input, m);
}

// Removes the colour sequences that the renderers write: ESC "[" code "m".
std::string strip_colours(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
            const std::size_t m = s.find('m', i);
            if (m == std::string_view::npos) break;
            i = m + 1;
        } else {
            out += s[i++];
        }
    }
    return out;
}

// With colours on, the report is the plain one plus colour sequences.
void check_coloured_report(const v::GrammarError& kept, std::string_view source_id, std::string_view input,
                           const std::string& plain) {
    if (input.find('\x1b') != std::string_view::npos) return;  // the text's own ESC would be stripped too
    auto report = v::build_parse_report(v::index_source(input), {kept}, source_id);
    if (!report) broken("no report for one error", input);
    const std::string coloured = v::render_parse_report(std::move(*report), true);
    if (coloured.rfind(v::INVALID_UTF8_TEXT, 0) == 0 || !valid_utf8(coloured))
        broken("coloured report failed or is not valid UTF-8", input);
    if (coloured.rfind("\x1b[31mError:\x1b[0m \n", 0) != 0) broken("coloured header is wrong", input, coloured);
    if (strip_colours(coloured) != plain)
        broken("coloured report differs from the plain one beyond its colours", input, coloured);
}

// A span that the input's first bytes pick, on character boundaries, with
// a found character or a custom message.
void check_picked_span(std::string_view input) {
    if (input.size() < 2) return;
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i <= input.size(); ++i) {
        if (i == input.size() || (static_cast<unsigned char>(input[i]) & 0xC0) != 0x80) starts.push_back(i);
    }
    const auto a = static_cast<unsigned char>(input[0]);
    const auto b = static_cast<unsigned char>(input[1]);
    std::size_t start = starts[a % starts.size()];
    std::size_t end = starts[b % starts.size()];
    if (start > end) std::swap(start, end);
    v::GrammarError e{
        start, end, U'x', {v::ExpectedPattern::label("digit"), v::ExpectedPattern::end_of_input()}, std::nullopt};
    if (a & 1) e.custom_message = "custom";
    // Behind a final line terminator the general renderer has a place of its own for the label.
    bool behind_final_terminator = false;
    for (std::string_view t : {"\n", "\r", "\v", "\f", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
        behind_final_terminator = behind_final_terminator || (start == input.size() && input.size() >= t.size() &&
                                                              input.substr(input.size() - t.size()) == t);
    }
    agree(vorel_test::check_renderers(e, v::KIND<v::Version>.source_id, input, !behind_final_terminator), input);
}

// Parses `input` with T; on success checks the round trip and the debug form.
template <class T>
vorel::base::Result<T, v::ParseError> parse_checked(std::string_view input) {
    const std::string_view source_id = v::KIND<T>.source_id;
    auto r = T::parse(input.data(), input.size());
    v::Utf16Report utf16;
    auto str_parse = T::parse_utf16(input.data(), input.size(), utf16);
    agree(vorel_test::check_str_parse<T>(r, str_parse, utf16), input);
    if (!r) {
        const v::GrammarError kept = *vorel_test::kept_error(v::KIND<T>, input);
        check_report(r.error(), kept, source_id, input);
        agree(vorel_test::check_renderers(kept, source_id, input, true), input);
        if constexpr (std::is_same_v<T, v::Version>) check_coloured_report(kept, source_id, input, r.error().message());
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

// What a parsed SemVer's text form must be, worked out from its input on
// its own: no 'v' prefix, no leading zeros in the three numbers, the rest
// verbatim. Catches numbers that wrapped or parts that moved.
std::string expected_semver_text(std::string_view input) {
    std::string_view rest = input;
    if (!rest.empty() && rest.front() == 'v') rest.remove_prefix(1);
    std::string out;
    for (int i = 0; i < 3; ++i) {
        std::size_t n = 0;
        while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
        if (n == 0) broken("SemVer parsed without a number", input);
        std::size_t z = 0;
        while (z + 1 < n && rest[z] == '0') ++z;
        out.append(rest.substr(z, n - z));
        rest.remove_prefix(n);
        if (i < 2) {
            if (rest.empty() || rest.front() != '.') broken("SemVer parsed without a '.'", input);
            out += '.';
            rest.remove_prefix(1);
        }
    }
    out.append(rest);
    return out;
}

// Every part is a non-empty run of ASCII alphanumerics and '-'.
void check_parts(const v::StringList& parts, std::string_view input) {
    for (const auto& part : parts) {
        if (part.empty()) broken("empty part", input);
        for (char ch : part) {
            if (v::PART_CHARS.find(ch) == std::string_view::npos)
                broken("part holds a character outside its set", input, part);
        }
    }
}

int sign(int c) { return (c > 0) - (c < 0); }

// Antisymmetry, agreement of equals with compare, and transitivity.
void check_order(const std::vector<v::Version>& vs, std::string_view input) {
    for (const auto& a : vs) {
        for (const auto& b : vs) {
            const int ab = v::Version::compare(a, b);
            if (ab < -1 || ab > 1) broken("compare is not -1, 0 or 1", input);
            if (ab != -v::Version::compare(b, a)) broken("Version order is not antisymmetric", input);
            if (v::Version::equals(a, b) != (ab == 0)) broken("Version equals disagrees with compare", input);
            for (const auto& c : vs) {
                const int bc = v::Version::compare(b, c);
                if (ab <= 0 && bc <= 0 && v::Version::compare(a, c) > 0)
                    broken("Version order is not transitive", input);
                if (ab == 0 && sign(v::Version::compare(a, c)) != sign(bc))
                    broken("equal Versions order differently", input);
            }
        }
    }
}

void check_pieces(std::string_view input) {
    std::vector<v::Version> vs;
    std::string_view rest = input;
    for (int i = 0; i < 3; ++i) {
        const std::size_t bar = rest.find('|');
        const std::string_view piece = rest.substr(0, bar);
        auto r = v::Version::parse(piece.data(), piece.size());
        if (r) vs.push_back(std::move(r).value());
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
    }
    check_order(vs, input);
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
    if (input.find('|') != std::string_view::npos) check_pieces(input);

    // Each kind's fast path and failure scan against its grammar.
    v::for_each_kind([&](const auto& kind) {
        const vorel_test::FastOutcome fast = vorel_test::check_fast(kind, input);
        agree(fast.wrong, input);
        if (fast.declined()) broken("fast path declines what the grammar accepts", input);
        agree(vorel_test::check_scan(kind, input, vorel_test::kept_error(kind, input)), input);
        return true;
    });
    check_picked_span(input);

    auto semver = parse_checked<v::SemVer>(input);
    auto dotted = parse_checked<v::DotSeparated>(input);
    auto other = parse_checked<v::Other>(input);
    auto version = parse_checked<v::Version>(input);

    if (other && other.value().value != input) broken("Other value is not the whole text", input);
    if (dotted) {
        check_parts(dotted.value().parts, input);
        // Parts joined by the separator give the text back unchanged.
        if (text_of(dotted.value(), input) != input) broken("DotSeparated text form differs from the input", input);
    }
    if (semver) {
        if (semver.value().rc) check_parts(*semver.value().rc, input);
        if (semver.value().meta) check_parts(*semver.value().meta, input);
        const std::string text = text_of(semver.value(), input);
        if (text != expected_semver_text(input)) broken("SemVer text form does not match its input", input, text);
        // A SemVer's text form is a SemVer for Version too.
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
