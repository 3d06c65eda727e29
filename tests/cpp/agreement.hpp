#pragma once
// The agreement checks between a kind's paths, for the test programs and the
// fuzzer alike: the fast path against the grammar, the failure scan against
// the grammar's kept error, the one-label renderer against the general one,
// a UTF-16 report against its UTF-8 text, and a str parse against the
// parse. Each gives the first disagreement it finds as a text, or nothing;
// the tests make that an assertion, the fuzzer aborts on it. No test
// framework here.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "error/error.hpp"
#include "package/version/kinds.hpp"
#include "package/version/report.hpp"
#include "version_test_util.hpp"

namespace vorel_test {

// What went wrong first; nothing when the paths agree.
using Disagreement = std::optional<std::string>;

// Field by field; SemVer::equals would skip meta.
inline bool same(const v::SemVer& a, const v::SemVer& b) {
    return a.major == b.major && a.minor == b.minor && a.patch == b.patch && a.rc == b.rc && a.meta == b.meta;
}
inline bool same(const v::DotSeparated& a, const v::DotSeparated& b) { return a.parts == b.parts; }
inline bool same(const v::Other& a, const v::Other& b) { return a.value == b.value; }
inline bool same(const v::Version& a, const v::Version& b) {
    if (a.kind().index() != b.kind().index()) return false;
    if (a.semver()) return same(*a.semver(), *b.semver());
    if (a.dot_separated()) return same(*a.dot_separated(), *b.dot_separated());
    return same(*a.other(), *b.other());
}

// Every field, the expected entries' included.
inline bool same_error(const v::GrammarError& a, const v::GrammarError& b) {
    if (a.start != b.start || a.end != b.end || a.found != b.found || a.custom_message != b.custom_message)
        return false;
    if (a.expected.size() != b.expected.size()) return false;
    for (std::size_t i = 0; i < a.expected.size(); ++i) {
        const auto& x = a.expected[i];
        const auto& y = b.expected[i];
        if (x.kind != y.kind || x.ch != y.ch || x.text != y.text) return false;
    }
    return true;
}

// Every field, so that two errors that render alike still differ here.
inline std::string full_form(const std::optional<v::GrammarError>& e) {
    if (!e) return "parses";
    std::string out = describe(*e);
    out += e->found ? " found U+" + std::to_string(static_cast<unsigned long>(*e->found)) : " found EOI";
    return out;
}

// The grammar's kept error for the kind, nothing when the text parses.
template <class V>
std::optional<v::GrammarError> kept_error(const v::KindEntry<V>& kind, std::string_view text) {
    auto r = kind.grammar(text.data(), text.size());
    if (r) return std::nullopt;
    return std::move(r).error();
}

// How the fast path fared against the grammar on one text. A decline (the
// grammar accepts, the fast path gives nothing) is no disagreement here:
// the tests count them, the fuzzer takes none.
struct FastOutcome {
    bool grammar_accepts = false;
    bool fast_accepts = false;
    Disagreement wrong;  // a value the grammar does not give

    bool declined() const noexcept { return grammar_accepts && !fast_accepts; }
};

template <class V>
FastOutcome check_fast(const v::KindEntry<V>& kind, std::string_view text) {
    const std::optional<V> f = kind.fast(text);
    const auto g = kind.grammar(text.data(), text.size());
    FastOutcome out{g.ok(), f.has_value(), std::nullopt};
    if (f && !g) {
        out.wrong = "fast path accepts what the grammar rejects: " + debug(*f) + "; grammar: " + describe(g.error());
    } else if (f && !same(*f, g.value())) {
        out.wrong =
            "fast path gives another value than the grammar: fast " + debug(*f) + ", grammar " + debug(g.value());
    }
    return out;
}

// The failure scan against the grammar's kept error (`kept`, nothing when
// the text parses).
template <class V>
Disagreement check_scan(const v::KindEntry<V>& kind, std::string_view text,
                        const std::optional<v::GrammarError>& kept) {
    const std::optional<v::ScannedError> s = kind.scan(text);
    const std::optional<v::GrammarError> scanned = s ? std::optional(s->to_grammar_error()) : std::nullopt;
    if (scanned && !kept) return "failure scan finds an error where the grammar parses: " + full_form(scanned);
    if (!scanned && kept) return "failure scan finds none where the grammar fails: " + full_form(kept);
    if (scanned && !same_error(*scanned, *kept))
        return "failure scan's error differs from the grammar's: scan " + full_form(scanned) + ", grammar " +
               full_form(kept);
    return std::nullopt;
}

// The string width the units need: 1, 2 (or 4, which UTF-16 never needs).
inline int width_of(char16_t c) { return c < 0x80 ? 0 : c < 0x100 ? 1 : 2; }

// A UTF-16 report (or its absence) against the UTF-8 text it stands for:
// there is one exactly when the UTF-8 one has no character above U+FFFF,
// it holds that text's units, and its max_char has its largest unit's width.
inline Disagreement check_units(const std::optional<std::string>& utf8, const v::Utf16Report* utf16) {
    const std::optional<std::u16string> units = utf8 ? utf16_of(*utf8) : std::nullopt;
    if (!units && utf16) return "UTF-16 report where the UTF-8 one has none or a character above U+FFFF";
    if (!units) return std::nullopt;
    if (!utf16) return "no UTF-16 report for a UTF-8 one without characters above U+FFFF: " + *utf8;
    if (utf16->units() != *units) return "UTF-16 report differs from the UTF-8 one: " + *utf8;
    char16_t largest = 0;
    for (char16_t c : *units) largest = std::max(largest, c);
    if (utf16->max_char() < largest || width_of(utf16->max_char()) != width_of(largest))
        return "UTF-16 report's max_char gives another width: " + *utf8;
    return std::nullopt;
}

// The general renderer's report of one error; nothing when it builds none.
inline std::optional<std::string> general_text(std::string_view source_id, std::string_view text,
                                               const v::GrammarError& e, bool colours) {
    auto report = v::build_parse_report(v::index_source(text), {e}, source_id);
    if (!report) return std::nullopt;
    return v::render_parse_report(std::move(*report), colours);
}

// Both renderers on one error, colours off and on: what the one-label
// renderer gives is the general text, in UTF-8 and (but for a character
// above U+FFFF) in UTF-16. `must_take`: it may not decline.
inline Disagreement check_renderers(const v::GrammarError& e, std::string_view source_id, std::string_view text,
                                    bool must_take) {
    for (const bool colours : {false, true}) {
        const std::string with = colours ? " (colours on)" : " (colours off)";
        const auto fast = v::render_single_label(source_id, text, e, colours);
        v::Utf16Report utf16;
        const bool given = v::render_single_label_utf16(source_id, text, e, colours, utf16);
        if (auto d = check_units(fast, given ? &utf16 : nullptr)) return *d + with;
        if (!fast) {
            if (must_take) return "one-label renderer declines" + with;
            continue;
        }
        const auto general = general_text(source_id, text, e, colours);
        if (!general) return "no report for one error" + with;
        if (*fast != *general) return "one-label renderer differs from the general one" + with + ": " + *fast;
    }
    return std::nullopt;
}

template <class V>
std::optional<std::string> checked_debug(const V& value) {
    std::string out;
    vorel::base::StringSink sink(out);
    if (!value.write_debug(sink)) return std::nullopt;
    return out;
}

// A kind's str parse (parse_utf16, with its report) against its parse: the
// same value, or the same exception text, and from the UTF-16 report
// whenever it has no character above U+FFFF and no trace follows it.
template <class V>
Disagreement check_str_parse(const vorel::base::Result<V, v::ParseError>& parsed, const v::Utf16Parse<V>& str_parse,
                             const v::Utf16Report& report) {
    if (str_parse.ok() != parsed.ok()) return "str parse and parse disagree";
    if (parsed) {
        const auto a = checked_debug(str_parse.value());
        const auto b = checked_debug(parsed.value());
        if (!a || !b) return "a string sink refused the debug form";
        if (*a != *b) return "str parse gives another value: " + *a + ", parse " + *b;
        return std::nullopt;
    }
    const std::string& expected = parsed.error().message();
    const auto& error = str_parse.error();
    // A captured trace follows the report in the exception text: then
    // only the ParseError holds all of it.
    const bool trace = vorel::error::message_captures_trace();
    if (error) {
        if (error->message() != expected) return "str parse's report differs: " + error->message();
        if (error->error().backtrace().has_value() != trace) return "str parse's error has the trace or lacks it";
        if (!trace && utf16_of(expected).has_value()) return "the UTF-16 report was not taken: " + expected;
        return std::nullopt;
    }
    if (trace) return "the UTF-16 report drops the trace";
    if (vorel::error::exception_text(parsed.error().error()) != expected)
        return "the exception text is not the report: " + expected;
    return check_units(expected, &report);
}

// The same, parsing the text both ways.
template <class V>
Disagreement check_str_parse(const v::KindEntry<V>&, std::string_view text) {
    v::Utf16Report report;
    const auto str_parse = V::parse_utf16(text.data(), text.size(), report);
    const auto parsed = V::parse(text.data(), text.size());
    return check_str_parse<V>(parsed, str_parse, report);
}

}  // namespace vorel_test
