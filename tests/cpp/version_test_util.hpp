#pragma once
// Small helpers for the version tests: compact text forms of grammar errors
// and values so that tables can state them exactly.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/version/grammar.hpp"
#include "package/version/grammar_error.hpp"
#include "package/version/mod.hpp"
#include "unicode/unicode.hpp"

namespace vorel_test {

namespace v = vorel::package::version;

// The sanitizers make the exhaustive enumerations ten times slower: their
// builds run them at a smaller size that takes the same branches of src/
// (scripts/coverage-compare.sh shows it). Every other build runs them in full.
#ifdef VOREL_TEST_REDUCED_SIZES
inline constexpr bool REDUCED_SIZES = true;
#else
inline constexpr bool REDUCED_SIZES = false;
#endif

inline std::string utf8(char32_t c) {
    char buf[4];
    return std::string(buf, vorel::unicode::encode_utf8(c, buf));
}

// Char 'c', Label "text", Word `text`, EOI, ANY, ELSE.
inline std::string describe(const v::ExpectedPattern& p) {
    using K = v::ExpectedPattern::Kind;
    switch (p.kind) {
        case K::Char: return "'" + utf8(p.ch) + "'";
        case K::Label: return "\"" + std::string(p.text) + "\"";
        case K::Word: return "`" + std::string(p.text) + "`";
        case K::AnyChar: return "ANY";
        case K::SomethingElse: return "ELSE";
        case K::EndOfInput: return "EOI";
    }
    return "?";
}

// (start,end) found [expected, ...], or (start,end) !message for a custom message.
inline std::string describe(const v::GrammarError& e) {
    std::string out = "(" + std::to_string(e.start) + "," + std::to_string(e.end) + ") ";
    if (e.custom_message) {
        out += "!" + *e.custom_message;
        if (!e.expected.empty()) out += " +expected";
        return out;
    }
    out += e.found ? "'" + utf8(*e.found) + "'" : std::string("EOI");
    out += " [";
    for (std::size_t i = 0; i < e.expected.size(); ++i) {
        if (i) out += ", ";
        out += describe(e.expected[i]);
    }
    return out + "]";
}

inline std::string describe(const std::optional<v::GrammarError>& e) { return e ? describe(*e) : std::string("none"); }

inline std::string debug(const v::Version& x) { return x.debug_string(); }

template <class T>
std::string debug(const T& x) {
    std::string out;
    vorel::base::StringSink sink(out);
    (void)x.write_debug(sink);
    return out;
}

template <class T>
std::string text(const T& x) {
    std::string out;
    vorel::base::StringSink sink(out);
    (void)x.write_text(sink);
    return out;
}

inline v::SemVer semver(std::uint32_t major, std::uint32_t minor, std::uint32_t patch,
                        std::optional<v::StringList> rc = std::nullopt,
                        std::optional<v::StringList> meta = std::nullopt) {
    return v::SemVer{major, minor, patch, std::move(rc), std::move(meta)};
}

// A sink that records its pieces and refuses from the piece at index refuse_at on.
class RecordingSink final : public vorel::base::TextSink {
public:
    explicit RecordingSink(std::size_t refuse_at = static_cast<std::size_t>(-1)) : refuse_at_(refuse_at) {}
    [[nodiscard]] bool append(std::string_view piece) override {
        ++calls;
        if (pieces.size() >= refuse_at_) return false;
        pieces.emplace_back(piece);
        return true;
    }
    std::string joined() const {
        std::string s;
        for (const auto& p : pieces) s += p;
        return s;
    }
    std::vector<std::string> pieces;
    std::size_t calls = 0;

private:
    std::size_t refuse_at_;
};

// The lines of the real-version corpus; empty when the file is missing.
inline std::vector<std::string> corpus() {
    std::vector<std::string> out;
    std::FILE* f = std::fopen(VOREL_SOURCE_DIR "/data/corpus/real-versions.txt", "rb");
    if (!f) return out;
    std::string line;
    for (int c; (c = std::fgetc(f)) != EOF;) {
        if (c == '\n') {
            out.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    if (!line.empty()) out.push_back(line);
    std::fclose(f);
    return out;
}

// Well-formed UTF-8 as UTF-16; nothing when a character is above U+FFFF.
inline std::optional<std::u16string> utf16_of(std::string_view utf8) {
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto d = vorel::unicode::decode_utf8(utf8.data() + i, utf8.size() - i);
        if (d.cp > 0xFFFF) return std::nullopt;
        out += static_cast<char16_t>(d.cp);
        i += d.len;
    }
    return out;
}

// Calls visit(text) for every text of up to max_symbols symbols of the
// alphabet, shorter texts first, but of the longest only every
// longest_stride-th; stops as soon as visit returns false. A stride prime
// to the alphabet's size still puts each symbol at each place, but where
// the size is 1 modulo the stride, the texts kept are those whose symbols'
// indices sum to a multiple of it.
template <class Visit>
void for_each_text(const std::vector<std::string>& alphabet, std::size_t max_symbols, std::size_t longest_stride,
                   Visit visit) {
    std::vector<std::size_t> digits;
    for (std::size_t len = 0; len <= max_symbols; ++len) {
        digits.assign(len, 0);
        for (std::size_t n = 0;; ++n) {
            if (len < max_symbols || n % longest_stride == 0) {
                std::string text;
                for (std::size_t d : digits) text += alphabet[d];
                if (!visit(text)) return;
            }
            std::size_t i = 0;
            while (i < len && ++digits[i] == alphabet.size()) digits[i++] = 0;
            if (i == len) break;
        }
    }
}

}  // namespace vorel_test
