/*
 * Reruns the version grammar over a text without building any value, only to recover the error the
 * grammar would keep. A Scan carries the cursor and one kept error; each step offers an error at
 * the position where it stops or fails, and weigh decides whether that offer is dropped, merged
 * into the kept expected entries or takes their place. Labelled rules run under a LabelScope,
 * which sets the outer error aside and may rename the inner one to the label. Finally kept_error
 * turns the kept position and entry numbers into a ScannedError with the found character and the
 * expected patterns.
 */
#include "package/version/failure_scan.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

#include "failure/panic.hpp"
#include "package/version/grammar.hpp"
#include "package/version/keep_rule.hpp"
#include "unicode/unicode.hpp"

namespace vorel::package::version {
namespace {

// The entries the grammar expects, by number.
enum Entry : std::uint8_t {
    // Each entry number indexes PATTERNS and is also its bit position in EntryList::set.
    PREFIX_ENTRY,
    SEPARATOR_ENTRY,
    RC_ENTRY,
    META_ENTRY,
    DIGIT_ENTRY,
    INTEGER_ENTRY,
    PART_CHAR_ENTRY,
    LIST_ENTRY,
    IDENTIFIER_ENTRY,
    END_ENTRY,
    ENTRY_COUNT,
};

// kept_error copies one pattern per listed entry into ScannedError::expected, so every entry must
// fit in it.
static_assert(ENTRY_COUNT <= ScannedError::CAPACITY);

// Ordered as the enum, because kept_error maps entry e to PATTERNS[e]; reordering one needs
// reordering the other.
constexpr ExpectedPattern PATTERNS[ENTRY_COUNT] = {
    ExpectedPattern::character(static_cast<unsigned char>(VERSION_PREFIX)),
    ExpectedPattern::character(static_cast<unsigned char>(SEPARATOR)),
    ExpectedPattern::character(static_cast<unsigned char>(RC_PREFIX)),
    ExpectedPattern::character(static_cast<unsigned char>(META_PREFIX)),
    ExpectedPattern::label(DIGIT_LABEL),
    ExpectedPattern::label(INTEGER_LABEL),
    ExpectedPattern::label(PART_CHAR_LABEL),
    ExpectedPattern::label(LIST_LABEL),
    ExpectedPattern::label(IDENTIFIER_LABEL),
    ExpectedPattern::end_of_input(),
};

constexpr const std::array<bool, 256>& PART = PART_CHAR_TABLE;

// An expected list of entry numbers: the grammar's lists hold each entry
// once, so ENTRY_COUNT entries are room enough.
struct EntryList {
    std::uint8_t count = 0;
    // With ten entries the bits fit in 16, so holds answers membership with one shift.
    std::uint16_t set = 0;  // bit e: entry e is in the list
    Entry entries[ENTRY_COUNT];

    std::size_t size() const noexcept { return count; }
    const Entry* begin() const noexcept { return entries; }
    const Entry* end() const noexcept { return entries + count; }
    void clear() noexcept {
        count = 0;
        set = 0;
    }
    // No bound check: count stays within ENTRY_COUNT only because each entry is pushed at most
    // once.
    void push_back(Entry e) noexcept {
        entries[count++] = e;
        set = static_cast<std::uint16_t>(set | (1u << e));
    }
    // Replaces the list with a single entry, used when a new error is taken or renamed to a label.
    void only(Entry e) noexcept {
        count = 1;
        entries[0] = e;
        set = static_cast<std::uint16_t>(1u << e);
    }
};

bool holds(const EntryList& list, Entry e) noexcept { return (list.set >> e) & 1u; }

// A step's one entry, as a list.
struct OneEntry {
    Entry e;
    std::size_t size() const noexcept { return 1; }
    const Entry* begin() const noexcept { return &e; }
    const Entry* end() const noexcept { return &e + 1; }
};

// An error as the scan keeps it. The span end and the found character
// follow from the start, except for the too-large error.
struct Kept {
    std::size_t start = 0;
    std::size_t end = 0;  // of a too-large error
    bool present = false;
    bool too_large = false;
    EntryList list;
};

struct Scan {
    const unsigned char* b;
    std::size_t len;
    std::size_t cursor = 0;
    Kept kept;

    explicit Scan(std::string_view text) noexcept
        : b(reinterpret_cast<const unsigned char*>(text.data())), len(text.size()) {}

    bool at(char c) const noexcept { return cursor < len && b[cursor] == static_cast<unsigned char>(c); }
};

// keep_error for a step's one entry at p.
[[gnu::always_inline]] inline void offer(Scan& s, std::size_t p, Entry e) noexcept {
    Kept& k = s.kept;
    // An offered single entry is never too large; on Take the kept error becomes position p with e
    // alone.
    switch (weigh(k.present, k.start, k.too_large, p, false)) {
        case Keep::Drop: return;
        case Keep::Merge: merge_expected(k.list, OneEntry{e}); return;
        case Keep::Take: break;
    }
    k.present = true;
    k.too_large = false;
    k.start = p;
    k.list.only(e);
}

// keep_error for a labelled rule's error.
void keep(Scan& s, const Kept& offered) noexcept {
    Kept& k = s.kept;
    switch (weigh(k.present, k.start, k.too_large, offered.start, offered.too_large)) {
        // Take copies the whole record, including end and too_large.
        case Keep::Take: k = offered; return;
        case Keep::Drop: return;
        case Keep::Merge: merge_expected(k.list, offered.list); return;
    }
}

// The inner steps of a labelled rule run against an empty kept error.
class LabelScope {
public:
    // Saves the outer kept error and the rule's start, then clears present so the inner steps
    // start with no error.
    explicit LabelScope(Scan& s) noexcept : s_(s), start_(s.cursor), aside_(s.kept) { s_.kept.present = false; }

    void finish(Entry label) noexcept {
        Kept taken = s_.kept;
        s_.kept = aside_;
        if (!taken.present) return;
        // relabels decides from the inner error's start, the rule's start and too_large; when it
        // does, the inner entries collapse to the label entry before the error is weighed against
        // the outer one.
        if (relabels(taken.start, start_, taken.too_large)) taken.list.only(label);
        keep(s_, taken);
    }

    void finish_with(const Kept& replacement) noexcept {
        s_.kept = aside_;
        keep(s_, replacement);
    }

private:
    Scan& s_;
    std::size_t start_;
    Kept aside_;
};

bool single_char(Scan& s, char c, Entry e) noexcept {
    if (s.at(c)) {
        ++s.cursor;
        return true;
    }
    // On a mismatch the cursor stays put, so callers need no rollback.
    offer(s, s.cursor, e);
    return false;
}

// The labelled integer rule. Its inner steps make one error, after the
// digits: renamed to the label when there are none, else kept as it is. So
// the error goes straight to the kept one, without a scope of its own.
bool integer(Scan& s) noexcept {
    const std::size_t p = s.cursor;
    std::uint64_t value = 0;
    bool too_large = false;
    // The unsigned subtraction makes bytes below '0' wrap to large values, so one comparison tests
    // for 0 to 9.
    while (s.cursor < s.len && static_cast<unsigned>(s.b[s.cursor] - '0') < 10u) {
        if (!too_large) {
            value = value * 10 + static_cast<unsigned>(s.b[s.cursor] - '0');
            // Accumulation stops once the value passes U32_MAX, so long digit runs cannot overflow
            // 64 bits; the cursor still walks all digits to mark the error's end.
            too_large = value > U32_MAX;
        }
        ++s.cursor;
    }
    if (s.cursor == p) {
        offer(s, p, INTEGER_ENTRY);
        return false;
    }
    // For "4294967296" the value passes U32_MAX on the last digit; the error spans all ten digits
    // and the cursor goes back to where the number began.
    if (too_large) {
        Kept e;
        e.present = true;
        e.too_large = true;
        e.start = p;
        e.end = s.cursor;
        s.cursor = p;
        keep(s, e);
        return false;
    }
    // Records that a further digit could have continued the number at this position.
    offer(s, s.cursor, DIGIT_ENTRY);
    return true;
}

bool version_core(Scan& s) noexcept {
    if (!integer(s)) return false;
    // Two more separator and number pairs after the first number give the three numbers of the
    // core.
    for (int k = 0; k < 2; ++k) {
        const std::size_t before = s.cursor;
        if (!single_char(s, SEPARATOR, SEPARATOR_ENTRY)) return false;
        if (!integer(s)) {
            // Rolls back over the separator just taken, so the rule fails where that pair began.
            s.cursor = before;
            return false;
        }
    }
    return true;
}

bool part(Scan& s) noexcept {
    const std::size_t p = s.cursor;
    while (s.cursor < s.len && PART[s.b[s.cursor]]) ++s.cursor;
    // Offered even on success, since more part characters could have followed.
    offer(s, s.cursor, PART_CHAR_ENTRY);
    return s.cursor != p;
}

void dot_separated_list(Scan& s) noexcept {
    LabelScope scope(s);
    // No part at all is still a valid, empty list, so this rule never fails.
    if (part(s)) {
        for (;;) {
            const std::size_t q = s.cursor;
            if (!single_char(s, SEPARATOR, SEPARATOR_ENTRY)) break;
            // A separator counts only when a part follows it: with a trailing separator the cursor
            // returns to before it.
            if (!part(s)) {
                s.cursor = q;
                break;
            }
        }
    }
    scope.finish(LIST_ENTRY);
}

bool semver_rule(Scan& s) noexcept {
    (void)single_char(s, VERSION_PREFIX, PREFIX_ENTRY);
    if (!version_core(s)) return false;
    // The rc and meta lists may be empty, since the list rule accepts nothing after the prefix.
    if (single_char(s, RC_PREFIX, RC_ENTRY)) dot_separated_list(s);
    if (single_char(s, META_PREFIX, META_ENTRY)) dot_separated_list(s);
    return true;
}

bool identifier(Scan& s) noexcept {
    const char* text = reinterpret_cast<const char*>(s.b);
    if (s.cursor < s.len) {
        const unicode::Decoded d = unicode::decode_utf8(text + s.cursor, s.len - s.cursor);
        // The first code point must be '_' or XID_Start; the rest must be XID_Continue.
        if (d.cp != U'_' && !unicode::is_xid_start(d.cp)) {
            offer(s, s.cursor, IDENTIFIER_ENTRY);
            return false;
        }
        s.cursor += d.len;
    } else {
        offer(s, s.cursor, IDENTIFIER_ENTRY);
        return false;
    }
    while (s.cursor < s.len) {
        const unicode::Decoded d = unicode::decode_utf8(text + s.cursor, s.len - s.cursor);
        if (!unicode::is_xid_continue(d.cp)) break;
        s.cursor += d.len;
    }
    // Offered on success too, since the identifier could have gone on.
    offer(s, s.cursor, IDENTIFIER_ENTRY);
    return true;
}

bool end_of_input(Scan& s) noexcept {
    if (s.cursor >= s.len) return true;
    offer(s, s.cursor, END_ENTRY);
    return false;
}

ScannedError kept_error(const Scan& s) {
    const Kept& k = s.kept;
    if (!k.present) failure::panic("a failed parse left no error");
    ScannedError e;
    e.start = k.start;
    e.end = k.start;
    // When the error sits at the end of the text, the span is empty and found stays unset.
    if (k.start < s.len) {
        const unicode::Decoded d = unicode::decode_utf8(reinterpret_cast<const char*>(s.b) + k.start, s.len - k.start);
        e.end = k.start + d.len;
        e.found = d.cp;
    }
    // A too-large error keeps the span over the whole number and the custom message, with no
    // expected list.
    if (k.too_large) {
        e.end = k.end;
        e.too_large = true;
        return e;
    }
    for (const Entry entry : k.list) e.expected[e.size++] = PATTERNS[entry];
    return e;
}

}  // namespace

// The span points into this record's array, so the view is only valid while the record lives.
ErrorView ScannedError::view() const noexcept {
    return ErrorView{start, end, found, std::span<const ExpectedPattern>(expected.data(), size),
                     too_large ? std::optional<std::string_view>(TOO_LARGE_MESSAGE) : std::nullopt};
}

GrammarError ScannedError::to_grammar_error() const {
    GrammarError e{
        start, end, found, {expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(size)}, std::nullopt};
    if (too_large) e.custom_message.emplace(TOO_LARGE_MESSAGE);
    return e;
}

namespace {

// No error when the alternative read the whole text, else the kept one.
std::optional<ScannedError> unless_whole(Scan& s, bool read) {
    // Without a read the end check is skipped and its entry never offered.
    if (read && end_of_input(s)) return std::nullopt;
    return kept_error(s);
}

}  // namespace

std::optional<ScannedError> semver_failure(std::string_view text) {
    Scan s(text);
    return unless_whole(s, semver_rule(s));
}

std::optional<ScannedError> dot_separated_failure(std::string_view text) {
    Scan s(text);
    dot_separated_list(s);
    // The list rule cannot fail, so only reaching the end decides.
    return unless_whole(s, true);
}

std::optional<ScannedError> other_failure(std::string_view text) {
    Scan s(text);
    return unless_whole(s, identifier(s));
}

std::optional<ScannedError> version_failure(std::string_view text) {
    Scan s(text);
    // The three alternatives share one Scan: only the cursor is reset, so the error returned is
    // the one kept across all three.
    if (semver_rule(s) && end_of_input(s)) return std::nullopt;
    s.cursor = 0;
    dot_separated_list(s);
    if (end_of_input(s)) return std::nullopt;
    s.cursor = 0;
    return unless_whole(s, identifier(s));
}

}  // namespace vorel::package::version
