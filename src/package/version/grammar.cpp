#include "package/version/grammar.hpp"

#include <utility>
#include <vector>

#include "failure/panic.hpp"
#include "unicode/unicode.hpp"

namespace vorel::package::version {
namespace {

using Kind = ExpectedPattern::Kind;

constexpr AsciiSet make_set(std::string_view chars) {
    AsciiSet set{};
    for (char c : chars) set.member[static_cast<unsigned char>(c)] = true;
    return set;
}

constexpr AsciiSet PART_CHAR_SET = make_set(PART_CHARS);

constexpr std::string_view PART_CHAR_LABEL = "alphanumeric or '-'";
constexpr std::string_view LIST_LABEL = "dot-separated list";
constexpr std::string_view IDENTIFIER_LABEL = "identifier";
constexpr std::uint64_t U32_MAX = 0xFFFFFFFFu;

// Span end and found character of a step that failed at p.
void locate(const ParseState& st, std::size_t p, GrammarError& e) {
    e.start = p;
    if (p >= st.len) {
        e.end = p;
        e.found.reset();
        return;
    }
    const unicode::Decoded d = unicode::decode_utf8(st.text + p, st.len - p);
    e.end = p + d.len;
    e.found = d.cp;
}

void set_entry(ExpectedPattern& e, Kind kind, char32_t ch, std::string_view text) {
    e.kind = kind;
    e.ch = ch;
    e.text = text;
}

bool same_entry(const ExpectedPattern& e, Kind kind, char32_t ch, std::string_view text) {
    if (e.kind != kind) return false;
    switch (kind) {
        case Kind::Char: return e.ch == ch;
        case Kind::Label:
        case Kind::Word: return e.text == text;
        default: return true;
    }
}

// keep_error for a step's one-entry error at p, built in place: a replaced
// kept error reuses its storage, so a long repetition does not allocate.
void offer(ParseState& st, std::size_t p, Kind kind, char32_t ch = 0, std::string_view text = {}) {
    if (!st.kept) {
        GrammarError& e = st.kept.emplace();
        locate(st, p, e);
        e.expected.swap(st.spare);
        // Room for the few entries that merging at one position adds.
        if (e.expected.capacity() < 4) e.expected.reserve(4);
        e.expected.resize(1);
        set_entry(e.expected[0], kind, ch, text);
        return;
    }
    GrammarError& kept = *st.kept;
    if (p > kept.start) {
        locate(st, p, kept);
        kept.custom_message.reset();
        kept.expected.resize(1);
        set_entry(kept.expected[0], kind, ch, text);
        return;
    }
    if (p < kept.start || kept.custom_message) return;
    for (const auto& e : kept.expected) {
        if (same_entry(e, kind, ch, text)) return;
    }
    kept.expected.emplace_back();
    set_entry(kept.expected.back(), kind, ch, text);
}

void append_new(std::vector<ExpectedPattern>& into, std::vector<ExpectedPattern>& from) {
    for (auto& e : from) {
        bool present = false;
        for (std::size_t i = 0; i < into.size() && !present; ++i) present = into[i] == e;
        if (!present) into.push_back(std::move(e));
    }
}

// A labelled rule runs its inner steps against an empty kept error; this
// holds the kept error of the enclosing rule meanwhile.
class LabelScope {
public:
    explicit LabelScope(ParseState& st) : st_(st), start_(st.cursor), aside_(std::move(st.kept)) {
        st_.kept.reset();
    }
    LabelScope(const LabelScope&) = delete;
    LabelScope& operator=(const LabelScope&) = delete;

    std::size_t start() const noexcept { return start_; }

    // Takes the inner error, restores the enclosing one and offers the inner
    // error relabelled when it stands at the rule's start.
    void finish(std::string_view label) {
        std::optional<GrammarError> taken = std::move(st_.kept);
        st_.kept = std::move(aside_);
        if (!taken) return;
        if (taken->start == start_ && !taken->custom_message) {
            taken->expected.resize(1);
            set_entry(taken->expected[0], Kind::Label, 0, label);
        }
        keep_error(st_, std::move(*taken));
    }

    // Drops the inner error and offers a replacement in its place.
    void finish_with(GrammarError replacement) {
        st_.kept = std::move(aside_);
        keep_error(st_, std::move(replacement));
    }

private:
    ParseState& st_;
    std::size_t start_;
    std::optional<GrammarError> aside_;
};

constexpr bool ascii_xid_continue(unsigned char b) noexcept {
    return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_';
}

}  // namespace

void keep_error(ParseState& state, GrammarError offered) {
    if (!state.kept) {
        state.kept = std::move(offered);
        return;
    }
    GrammarError& kept = *state.kept;
    // Whichever list is dropped lends its storage to the next error.
    if (offered.start > kept.start) {
        state.spare.swap(kept.expected);
        kept = std::move(offered);
        return;
    }
    if (offered.start < kept.start) {
        state.spare.swap(offered.expected);
        return;
    }
    if (kept.custom_message || offered.custom_message) {
        if (!kept.custom_message) {
            state.spare.swap(kept.expected);
            kept = std::move(offered);
        } else {
            state.spare.swap(offered.expected);
        }
        return;
    }
    if (offered.expected.size() > kept.expected.size()) {
        append_new(offered.expected, kept.expected);
        kept.expected.swap(offered.expected);
    } else {
        append_new(kept.expected, offered.expected);
    }
    state.spare.swap(offered.expected);
}

PartCharRule part_char() { return PartCharRule{&PART_CHAR_SET, PART_CHAR_LABEL}; }

ListRule dot_separated_list() { return ListRule{LIST_LABEL, part_char(), SEPARATOR}; }

SemVerRule semver_parser() {
    return SemVerRule{'0', '9', "digit", "integer", SEPARATOR, VERSION_PREFIX,
                      RC_PREFIX, dot_separated_list(), META_PREFIX, dot_separated_list()};
}

VersionRule version_parser() { return VersionRule{semver_parser(), dot_separated_list()}; }

bool single_char(ParseState& state, char c) {
    const std::size_t p = state.cursor;
    if (p < state.len && state.text[p] == c) {
        state.cursor = p + 1;
        return true;
    }
    offer(state, p, Kind::Char, static_cast<unsigned char>(c));
    return false;
}

std::optional<char> digit(const SemVerRule& rule, ParseState& state) {
    const std::size_t p = state.cursor;
    if (p < state.len) {
        const char c = state.text[p];
        if (c >= rule.digit_first && c <= rule.digit_last) {
            state.cursor = p + 1;
            return c;
        }
    }
    offer(state, p, Kind::Label, 0, rule.digit_label);
    return std::nullopt;
}

std::optional<std::uint32_t> integer(const SemVerRule& rule, ParseState& state) {
    LabelScope scope(state);
    const std::size_t p = scope.start();
    std::uint64_t value = 0;
    bool too_large = false;
    while (const auto d = digit(rule, state)) {
        // Once past the limit the value no longer matters; leading zeros
        // never get there.
        if (!too_large) {
            value = value * 10 + static_cast<std::uint64_t>(*d - '0');
            too_large = value > U32_MAX;
        }
    }
    if (state.cursor == p) {
        scope.finish(rule.integer_label);
        return std::nullopt;
    }
    if (too_large) {
        GrammarError e;
        locate(state, p, e);
        e.end = state.cursor;
        e.custom_message.emplace(TOO_LARGE_MESSAGE);
        state.cursor = p;
        scope.finish_with(std::move(e));
        return std::nullopt;
    }
    scope.finish(rule.integer_label);
    return static_cast<std::uint32_t>(value);
}

std::optional<VersionCore> version_core(const SemVerRule& rule, ParseState& state) {
    const auto major = integer(rule, state);
    if (!major) return std::nullopt;
    std::size_t before = state.cursor;
    if (!single_char(state, rule.core_separator)) return std::nullopt;
    const auto minor = integer(rule, state);
    if (!minor) {
        state.cursor = before;
        return std::nullopt;
    }
    before = state.cursor;
    if (!single_char(state, rule.core_separator)) return std::nullopt;
    const auto patch = integer(rule, state);
    if (!patch) {
        state.cursor = before;
        return std::nullopt;
    }
    return VersionCore{*major, *minor, *patch};
}

std::optional<VersionCore> parse_version_core(const SemVerRule& rule, ParseState& state) {
    return version_core(rule, state);
}

std::optional<char> part_char(const PartCharRule& rule, ParseState& state) {
    const std::size_t p = state.cursor;
    if (p < state.len) {
        const char c = state.text[p];
        if (rule.chars->contains(static_cast<unsigned char>(c))) {
            state.cursor = p + 1;
            return c;
        }
    }
    offer(state, p, Kind::Label, 0, rule.label);
    return std::nullopt;
}

std::optional<std::string> part(const ListRule& rule, ParseState& state) {
    const std::size_t p = state.cursor;
    while (part_char(rule.part_char, state)) {
    }
    if (state.cursor == p) return std::nullopt;
    return std::string(state.text + p, state.cursor - p);
}

StringList dot_separated_list(const ListRule& rule, ParseState& state) {
    LabelScope scope(state);
    StringList parts;
    if (auto first = part(rule, state)) {
        parts.push_back(std::move(*first));
        for (;;) {
            const std::size_t q = state.cursor;
            if (!single_char(state, rule.separator)) break;
            auto next = part(rule, state);
            if (!next) {
                state.cursor = q;
                break;
            }
            parts.push_back(std::move(*next));
        }
    }
    scope.finish(rule.label);
    return parts;
}

StringList parse_dot_separated_list(const ListRule& rule, ParseState& state) {
    return dot_separated_list(rule, state);
}

std::optional<SemVer> semver_rule(const SemVerRule& rule, ParseState& state) {
    (void)single_char(state, rule.version_prefix);
    const auto core = version_core(rule, state);
    if (!core) return std::nullopt;
    SemVer v;
    v.major = core->major;
    v.minor = core->minor;
    v.patch = core->patch;
    if (single_char(state, rule.rc_prefix)) v.rc = dot_separated_list(rule.rc, state);
    if (single_char(state, rule.meta_prefix)) v.meta = dot_separated_list(rule.meta, state);
    return v;
}

bool identifier_start(ParseState& state) {
    const std::size_t p = state.cursor;
    if (p < state.len) {
        const unicode::Decoded d = unicode::decode_utf8(state.text + p, state.len - p);
        if (d.cp == U'_' || unicode::is_xid_start(d.cp)) {
            state.cursor = p + d.len;
            return true;
        }
    }
    offer(state, p, Kind::Label, 0, IDENTIFIER_LABEL);
    return false;
}

bool identifier_continue(ParseState& state) {
    const std::size_t p = state.cursor;
    if (p < state.len) {
        const auto b = static_cast<unsigned char>(state.text[p]);
        if (b < 0x80) {
            if (ascii_xid_continue(b)) {
                state.cursor = p + 1;
                return true;
            }
        } else {
            const unicode::Decoded d = unicode::decode_utf8(state.text + p, state.len - p);
            if (unicode::is_xid_continue(d.cp)) {
                state.cursor = p + d.len;
                return true;
            }
        }
    }
    offer(state, p, Kind::Label, 0, IDENTIFIER_LABEL);
    return false;
}

std::optional<std::string_view> identifier(ParseState& state) {
    const std::size_t p = state.cursor;
    if (!identifier_start(state)) return std::nullopt;
    while (identifier_continue(state)) {
    }
    return std::string_view(state.text + p, state.cursor - p);
}

bool end_of_input(ParseState& state) {
    if (state.cursor >= state.len) return true;
    offer(state, state.cursor, Kind::EndOfInput);
    return false;
}

std::optional<Version> version_rule(const VersionRule& rule, ParseState& state) {
    const std::size_t start = state.cursor;
    if (auto v = semver_rule(rule.semver, state)) {
        if (end_of_input(state)) return Version(std::move(*v));
    }
    state.cursor = start;
    {
        StringList parts = dot_separated_list(rule.dot_separated, state);
        if (end_of_input(state)) return Version(DotSeparated{std::move(parts)});
    }
    state.cursor = start;
    if (const auto id = identifier(state)) {
        if (end_of_input(state)) return Version(Other{std::string(*id)});
    }
    state.cursor = start;
    return std::nullopt;
}

namespace {

// Every failing rule offers an error before it returns.
GrammarError take_kept(ParseState& state) {
    if (!state.kept) failure::panic("a failed parse left no error");
    return std::move(*state.kept);
}

// Runs a rule over the whole text; the kept error is the result on failure.
template <class T, class Rule>
base::Result<T, GrammarError> run_whole(const char* text, std::size_t len, Rule&& rule) {
    ParseState state(text, len);
    if (auto v = rule(state)) {
        if (end_of_input(state)) return T(std::move(*v));
    }
    return take_kept(state);
}

}  // namespace

base::Result<SemVer, GrammarError> parse_semver_errors(const char* text, std::size_t len) {
    const SemVerRule rule = semver_parser();
    return run_whole<SemVer>(text, len, [&](ParseState& st) { return semver_rule(rule, st); });
}

base::Result<DotSeparated, GrammarError> parse_dot_separated_errors(const char* text, std::size_t len) {
    const ListRule rule = dot_separated_list();
    return run_whole<DotSeparated>(text, len, [&](ParseState& st) {
        return std::optional<DotSeparated>(DotSeparated{dot_separated_list(rule, st)});
    });
}

base::Result<Other, GrammarError> parse_other_errors(const char* text, std::size_t len) {
    ParseState state(text, len);
    // The value is copied only once the whole text is known to match.
    if (const auto id = identifier(state)) {
        if (end_of_input(state)) return Other{std::string(*id)};
    }
    return take_kept(state);
}

base::Result<Version, GrammarError> parse_version_errors(const char* text, std::size_t len) {
    const VersionRule rule = version_parser();
    return run_whole<Version>(text, len, [&](ParseState& st) { return version_rule(rule, st); });
}

}  // namespace vorel::package::version
