#include "package/version/grammar.hpp"

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "failure/panic.hpp"
#include "package/version/keep_rule.hpp"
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

// What offering an error that starts at `start` does to the kept error:
// the rule for whole errors (keep_error) and for the errors that steps
// build in place (offer).
Keep weigh(const std::optional<GrammarError>& kept, std::size_t start, bool custom) noexcept {
    return version::weigh(kept.has_value(), kept ? kept->start : 0, kept && kept->custom_message, start, custom);
}

// keep_error for a step's one-entry error at p, built in place: a replaced
// kept error reuses its storage, so a long repetition does not allocate.
// The entry comes in pieces, which travel in registers.
void offer(ParseState& st, std::size_t p, Kind kind, char32_t ch = 0, std::string_view text = {}) {
    const ExpectedPattern entry{kind, ch, text};
    switch (weigh(st.kept, p, false)) {
        case Keep::Drop: return;
        case Keep::Merge: merge_expected(st.kept->expected, std::span<const ExpectedPattern, 1>(&entry, 1)); return;
        case Keep::Take: break;
    }
    if (!st.kept) {
        st.kept.emplace().expected.swap(st.spare);
        // Room for the few entries that merging at one position adds.
        if (st.kept->expected.capacity() < 4) st.kept->expected.reserve(4);
    }
    GrammarError& kept = *st.kept;
    locate(st, p, kept);
    kept.custom_message.reset();
    kept.expected.assign(1, entry);
}

// A labelled rule runs its inner steps against an empty kept error; this
// holds the kept error of the enclosing rule meanwhile.
class LabelScope {
public:
    explicit LabelScope(ParseState& st) : st_(st), start_(st.cursor), aside_(std::move(st.kept)) { st_.kept.reset(); }
    LabelScope(const LabelScope&) = delete;
    LabelScope& operator=(const LabelScope&) = delete;

    std::size_t start() const noexcept { return start_; }

    // Takes the inner error, restores the enclosing one and offers the inner
    // error relabelled when it stands at the rule's start.
    void finish(std::string_view label) {
        std::optional<GrammarError> taken = std::move(st_.kept);
        restore();
        if (!taken) return;
        if (relabels(taken->start, start_, taken->custom_message.has_value())) {
            taken->expected.assign(1, ExpectedPattern::label(label));
        }
        keep_error(st_, std::move(*taken));
    }

    // Drops the inner error and offers a replacement in its place.
    void finish_with(GrammarError replacement) {
        restore();
        keep_error(st_, std::move(replacement));
    }

private:
    // Puts the enclosing rule's kept error back. Assigning the value rather
    // than the optional keeps this step inline on the hot path.
    void restore() {
        if (aside_) {
            st_.kept = std::move(*aside_);
        } else {
            st_.kept.reset();
        }
    }

    ParseState& st_;
    std::size_t start_;
    std::optional<GrammarError> aside_;
};

}  // namespace

void keep_error(ParseState& state, GrammarError offered) {
    // Whichever list is dropped lends its storage to the next error.
    switch (weigh(state.kept, offered.start, offered.custom_message.has_value())) {
        case Keep::Take:
            if (state.kept) state.spare.swap(state.kept->expected);
            state.kept = std::move(offered);
            return;
        case Keep::Drop: break;
        case Keep::Merge:
            merge_expected(state.kept->expected, std::span<const ExpectedPattern>(offered.expected));
            break;
    }
    state.spare.swap(offered.expected);
}

PartCharRule part_char() { return PartCharRule{&PART_CHAR_SET, PART_CHAR_LABEL}; }

ListRule dot_separated_list() { return ListRule{LIST_LABEL, part_char(), SEPARATOR}; }

SemVerRule semver_parser() {
    return SemVerRule{'0',         '9',
                      DIGIT_LABEL, INTEGER_LABEL,
                      SEPARATOR,   VERSION_PREFIX,
                      RC_PREFIX,   dot_separated_list(),
                      META_PREFIX, dot_separated_list()};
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

std::optional<VersionCore> parse_version_core(const SemVerRule& rule, ParseState& state) {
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

std::optional<char> parse_part_char(const PartCharRule& rule, ParseState& state) {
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

namespace {

// The steps of part() without making the string.
bool skip_part(const ListRule& rule, ParseState& state) {
    const std::size_t p = state.cursor;
    while (parse_part_char(rule.part_char, state)) {
    }
    return state.cursor != p;
}

}  // namespace

std::optional<std::string> part(const ListRule& rule, ParseState& state) {
    const std::size_t p = state.cursor;
    if (!skip_part(rule, state)) return std::nullopt;
    return std::string(state.text + p, state.cursor - p);
}

static_assert(SEPARATOR == '.', "a StringList keeps its parts joined by '.'");

StringList parse_dot_separated_list(const ListRule& rule, ParseState& state) {
    LabelScope scope(state);
    // The parts stand joined in the text; the list is cut from it at the end.
    const std::size_t start = state.cursor;
    std::size_t count = 0;
    if (skip_part(rule, state)) {
        ++count;
        for (;;) {
            const std::size_t q = state.cursor;
            if (!single_char(state, rule.separator)) break;
            if (!skip_part(rule, state)) {
                state.cursor = q;
                break;
            }
            ++count;
        }
    }
    scope.finish(rule.label);
    return StringList::from_joined(std::string_view(state.text + start, state.cursor - start), count);
}

std::optional<SemVer> semver_rule(const SemVerRule& rule, ParseState& state) {
    (void)single_char(state, rule.version_prefix);
    const auto core = parse_version_core(rule, state);
    if (!core) return std::nullopt;
    SemVer v;
    v.major = core->major;
    v.minor = core->minor;
    v.patch = core->patch;
    if (single_char(state, rule.rc_prefix)) v.rc = parse_dot_separated_list(rule.rc, state);
    if (single_char(state, rule.meta_prefix)) v.meta = parse_dot_separated_list(rule.meta, state);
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
        const unicode::Decoded d = unicode::decode_utf8(state.text + p, state.len - p);
        if (unicode::is_xid_continue(d.cp)) {
            state.cursor = p + d.len;
            return true;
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
        StringList parts = parse_dot_separated_list(rule.dot_separated, state);
        if (end_of_input(state)) return Version(DotSeparated{std::move(parts)});
    }
    state.cursor = start;
    if (const auto id = identifier(state)) {
        if (end_of_input(state)) return Version(Other{OwnedText(*id)});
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
        return std::optional<DotSeparated>(DotSeparated{parse_dot_separated_list(rule, st)});
    });
}

base::Result<Other, GrammarError> parse_other_errors(const char* text, std::size_t len) {
    ParseState state(text, len);
    // The value is copied only once the whole text is known to match.
    if (const auto id = identifier(state)) {
        if (end_of_input(state)) return Other{OwnedText(*id)};
    }
    return take_kept(state);
}

base::Result<Version, GrammarError> parse_version_errors(const char* text, std::size_t len) {
    const VersionRule rule = version_parser();
    return run_whole<Version>(text, len, [&](ParseState& st) { return version_rule(rule, st); });
}

}  // namespace vorel::package::version
