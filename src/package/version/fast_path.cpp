#include "package/version/fast_path.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "package/version/grammar.hpp"
#include "unicode/unicode.hpp"

namespace vorel::package::version {
namespace {

constexpr const std::array<bool, 256>& PART = PART_CHAR_TABLE;

// The text as unsigned bytes, so that table lookups need no casts.
struct Bytes {
    const unsigned char* s;
    std::size_t n;

    explicit Bytes(std::string_view t) noexcept : s(reinterpret_cast<const unsigned char*>(t.data())), n(t.size()) {}

    bool part(std::size_t i) const noexcept { return i < n && PART[s[i]]; }
    bool digit(std::size_t i) const noexcept { return i < n && static_cast<unsigned>(s[i] - '0') < 10u; }
    bool is(std::size_t i, char c) const noexcept { return i < n && s[i] == static_cast<unsigned char>(c); }
};

// One number of the version core from i. False when no digit stands at i or
// the number exceeds 32 bits (the grammar fails both); i then stops at the
// offending byte, with only digits before it since the number began.
bool read_number(const Bytes& b, std::size_t& i, std::uint32_t& out) noexcept {
    const std::size_t start = i;
    std::uint64_t v = 0;
    while (b.digit(i)) {
        v = v * 10 + static_cast<unsigned>(b.s[i] - '0');
        if (v > U32_MAX) return false;
        ++i;
    }
    out = static_cast<std::uint32_t>(v);
    return i != start;
}

// Parts joined by single separators from i, as the list rule reads them: a
// separator is taken only when a part follows it. Returns the number of
// parts; i ends after the last one.
std::size_t read_list(const Bytes& b, std::size_t& i) noexcept {
    std::size_t parts = 0;
    while (b.part(i)) {
        ++parts;
        do ++i;
        while (b.part(i));
        if (!(b.is(i, SEPARATOR) && b.part(i + 1))) break;
        ++i;
    }
    return parts;
}

struct Range {
    std::size_t begin;
    std::size_t end;
    std::size_t parts;
};

// What one scan for a SemVer learns. When the text is no SemVer, `stop` is
// where the scan gave up: before it stand only part characters and
// separators, never a leading one or two in a row, with `separators` of
// them, so a dot-separated list can go on from there; unless a '+' was
// taken (has_meta), which no list or identifier holds.
// Fields are set only where they mean something: zeroing the whole record
// for every text showed in the profile.
struct SemVerScan {
    bool ok;
    bool has_rc;
    bool has_meta;
    std::size_t stop;
    std::size_t separators;
    std::uint32_t core[3];
    Range rc;    // when has_rc
    Range meta;  // when has_meta
};

SemVerScan scan_semver(const Bytes& b) noexcept {
    SemVerScan r;
    r.ok = r.has_rc = r.has_meta = false;
    r.separators = 0;
    std::size_t i = b.is(0, VERSION_PREFIX) ? 1 : 0;
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            if (!b.is(i, SEPARATOR)) {
                r.stop = i;
                return r;
            }
            ++i;
            ++r.separators;
        }
        if (!read_number(b, i, r.core[k])) {
            r.stop = i;
            return r;
        }
    }
    if (b.is(i, RC_PREFIX)) {
        r.has_rc = true;
        r.rc.begin = ++i;
        r.rc.parts = read_list(b, i);
        r.rc.end = i;
        if (r.rc.parts > 1) r.separators += r.rc.parts - 1;
    }
    if (b.is(i, META_PREFIX)) {
        r.has_meta = true;
        r.meta.begin = ++i;
        r.meta.parts = read_list(b, i);
        r.meta.end = i;
    }
    r.ok = i == b.n;
    r.stop = i;
    return r;
}

// Whether the whole text is a dot-separated list, given that the bytes
// before `from` already are a valid start of one with `separators` in them.
// Adds the separators after `from`.
bool finish_dot_separated(const Bytes& b, std::size_t from, std::size_t& separators) noexcept {
    for (std::size_t i = from; i < b.n; ++i) {
        const unsigned char c = b.s[i];
        if (c == static_cast<unsigned char>(SEPARATOR)) {
            if (i == 0 || b.s[i - 1] == c) return false;
            ++separators;
        } else if (!PART[c]) {
            return false;
        }
    }
    return b.n == 0 || b.s[b.n - 1] != static_cast<unsigned char>(SEPARATOR);
}

// The parts of text[begin, end), split at each separator; `parts` of them.
StringList split(std::string_view text, std::size_t begin, std::size_t end, std::size_t parts) {
    return StringList::from_joined(text.substr(begin, end - begin), parts);
}

SemVer build_semver(std::string_view text, const SemVerScan& r) {
    SemVer v;
    v.major = r.core[0];
    v.minor = r.core[1];
    v.patch = r.core[2];
    if (r.has_rc) v.rc = split(text, r.rc.begin, r.rc.end, r.rc.parts);
    if (r.has_meta) v.meta = split(text, r.meta.begin, r.meta.end, r.meta.parts);
    return v;
}

DotSeparated build_dot_separated(std::string_view text, std::size_t separators) {
    return DotSeparated{split(text, 0, text.size(), text.empty() ? 0 : separators + 1)};
}

constexpr bool ascii_xid_continue(unsigned char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// The whole text is one identifier: XID_Start or '_', then XID_Continue.
bool whole_identifier(std::string_view text) noexcept {
    if (text.empty()) return false;
    const char* p = text.data();
    const unicode::Decoded first = unicode::decode_utf8(p, text.size());
    if (first.cp != U'_' && !unicode::is_xid_start(first.cp)) return false;
    for (std::size_t i = first.len; i < text.size();) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c < 0x80) {
            if (!ascii_xid_continue(c)) return false;
            ++i;
            continue;
        }
        const unicode::Decoded d = unicode::decode_utf8(p + i, text.size() - i);
        if (!unicode::is_xid_continue(d.cp)) return false;
        i += d.len;
    }
    return true;
}

}  // namespace

std::optional<SemVer> fast_semver(std::string_view text) {
    const SemVerScan r = scan_semver(Bytes(text));
    if (!r.ok) return std::nullopt;
    return build_semver(text, r);
}

std::optional<DotSeparated> fast_dot_separated(std::string_view text) {
    std::size_t separators = 0;
    if (!finish_dot_separated(Bytes(text), 0, separators)) return std::nullopt;
    return build_dot_separated(text, separators);
}

std::optional<Other> fast_other(std::string_view text) {
    if (!whole_identifier(text)) return std::nullopt;
    return Other{OwnedText(text)};
}

std::optional<Version> fast_version(std::string_view text) {
    const Bytes b(text);
    const SemVerScan r = scan_semver(b);
    if (r.ok) return Version(build_semver(text, r));
    if (r.has_meta) return std::nullopt;
    // The list goes on from where the SemVer scan stopped.
    std::size_t separators = r.separators;
    if (finish_dot_separated(b, r.stop, separators)) return Version(build_dot_separated(text, separators));
    if (whole_identifier(text)) return Version(Other{OwnedText(text)});
    return std::nullopt;
}

}  // namespace vorel::package::version
