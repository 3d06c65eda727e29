// The one-label renderer never writes past its buffer: a buffer too short
// for the report gets nothing past its end and no report, one of the
// counted size gets the general renderer's text, and a long report asks
// its owner for room of exactly its size.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/version/report.hpp"
#include "package/version/report_single.hpp"
#include "version_test_util.hpp"

namespace {

using namespace vorel_test;
using P = v::ExpectedPattern;

// The same source id goes to both renderers, so the header line of each report names the same
// source and the texts can be compared byte for byte.
constexpr std::string_view ID = "vorel::package::version::Version";

struct Case {
    const char* name;
    std::string text;
    // Brace-initialised in the order start, end, found character (nullopt when the span sits at
    // the end of the text), expected patterns, and an optional custom message that replaces the
    // expected list.
    v::GrammarError error;
};

std::vector<Case> cases() {
    std::string lines;
    // Eleven lines of "line\n" fill 55 bytes, so the "two-digit margin" case puts its span, bytes
    // 56 to 57, on the space of "x y" on line twelve, and the report needs a two-digit line
    // number.
    for (int i = 1; i <= 11; ++i) lines += "line\n";
    return {
        {"ascii", "1.2.3 beta", {5, 6, U' ', {P::label("digit"), P::character(U'-'), P::end_of_input()}, std::nullopt}},
        {"tab and wide", "a\t\xE6\x97\xA5 x", {5, 6, U' ', {P::end_of_input()}, std::nullopt}},
        {"end of input", "1.2", {3, 3, std::nullopt, {P::label("digit")}, std::nullopt}},
        {"custom message", "4294967296.0", {0, 10, std::nullopt, {}, std::string("number too large")}},
        {"two-digit margin",
         lines + "x y",
         {lines.size() + 1, lines.size() + 2, U' ', {P::end_of_input()}, std::nullopt}},
        {"long line", std::string(3000, 'a') + " b", {3000, 3001, U' ', {P::end_of_input()}, std::nullopt}},
    };
}

std::string general(const Case& c, bool colours) {
    // The reference text comes from the general path: index the source, build a report from this
    // single error, then render it.
    auto report = v::build_parse_report(v::index_source(c.text), {c.error}, ID);
    EXPECT_TRUE(report.has_value());
    return v::render_parse_report(std::move(*report), colours);
}

// Capacities around the report's size, and a spread below it.
std::vector<std::size_t> capacities(std::size_t size) {
    // Small fixed sizes, including 0 and the sizes on each side of 8, 16 and 32, whatever the
    // report's length.
    std::vector<std::size_t> out = {0, 1, 2, 7, 8, 15, 16, 17, 31, 32, 33};
    // The forty sizes just under the report's; `k <= size` keeps `size - k` from wrapping below
    // zero on short reports.
    for (std::size_t k = 1; k <= 40 && k <= size; ++k) out.push_back(size - k);
    // An even spread below the size: for a 300-unit report the step is 300 / 97 + 1 = 4, which
    // adds 0, 4, ..., 296.
    for (std::size_t step = size / 97 + 1, n = 0; n < size; n += step) out.push_back(n);
    // The exact size and one spare unit must both succeed.
    out.push_back(size);
    out.push_back(size + 1);
    return out;
}

// Writes into a buffer of `capacity` units followed by a guard, and checks
// the guard and the outcome: the report when it fits, else nothing.
template <class Unit>
void expect_bounded(const v::SingleLabelReport& report, const std::basic_string<Unit>& full, std::string_view what) {
    constexpr Unit GUARD = static_cast<Unit>('#');
    constexpr std::size_t GUARD_UNITS = 64;
    for (const std::size_t capacity : capacities(full.size())) {
        // The whole buffer starts as guard units, so any unit written at or past `capacity` shows
        // up as a changed guard.
        std::vector<Unit> buffer(capacity + GUARD_UNITS, GUARD);
        const auto n = report.write(buffer.data(), capacity);
        for (std::size_t i = capacity; i < buffer.size(); ++i) {
            ASSERT_EQ(buffer[i], GUARD) << what << ": written past a buffer of " << capacity << " at " << i;
        }
        // A buffer even one unit short must get no count at all, not a truncated report.
        if (capacity < full.size()) {
            ASSERT_FALSE(n.has_value()) << what << ": a report in a buffer of " << capacity << " < " << full.size();
        } else {
            ASSERT_TRUE(n.has_value()) << what << ": no report in a buffer of " << capacity;
            // With room to spare the count is still the report's length and not the capacity.
            ASSERT_EQ(*n, full.size()) << what;
            ASSERT_TRUE(std::basic_string<Unit>(buffer.data(), *n) == full) << what;
        }
    }
}

TEST(ReportBounds, ShortBufferGetsNothingPastItsEnd) {
    for (const Case& c : cases()) {
        for (const bool colours : {false, true}) {
            const std::string what = std::string(c.name) + (colours ? ", colours" : "");
            const std::string full = general(c, colours);
            // The one-label report is built from a view of the same error; it must accept every
            // case in the table.
            const auto report = v::SingleLabelReport::of(ID, c.text, v::ErrorView::of(c.error), colours);
            ASSERT_TRUE(report.has_value()) << what;
            // The predicted UTF-8 size must equal the general text's length before anything is
            // written.
            EXPECT_EQ(report->size_utf8(), full.size()) << what;
            expect_bounded<char>(*report, full, what);
            // The expected UTF-16 text is the general UTF-8 text converted, so both encodings are
            // checked against one reference.
            const std::optional<std::u16string> units = utf16_of(full);
            ASSERT_TRUE(units.has_value());
            EXPECT_EQ(report->size_utf16(), units->size()) << what;
            expect_bounded<char16_t>(*report, *units, what + " UTF-16");
            // An ASSERT inside expect_bounded returns only from that helper, so the loop checks
            // for a fatal failure itself and stops after the first one.
            if (testing::Test::HasFatalFailure()) return;
        }
    }
}

TEST(ReportBounds, CharacterAboveU16IsNoUtf16Report) {
    // The expected character lies above U+FFFF, which a single UTF-16 unit cannot hold.
    const v::GrammarError e{0, 1, U'x', {P::character(U'\U0001F600')}, std::nullopt};
    const auto report = v::SingleLabelReport::of(ID, "x", v::ErrorView::of(e), false);
    ASSERT_TRUE(report.has_value());
    // The UTF-16 form declines: it reports no size, and write gives no count even with 4096 units
    // of room.
    EXPECT_FALSE(report->size_utf16().has_value());
    std::vector<char16_t> buffer(4096, u'#');
    EXPECT_FALSE(report->write(buffer.data(), buffer.size()).has_value());
    // The UTF-8 report has it.
    const std::string utf8 = general({"astral", "x", e}, false);
    // The UTF-8 size still matches the general text for the same error.
    EXPECT_EQ(report->size_utf8(), utf8.size());
}

// What a Utf16Report's owner saw of its requests for room.
struct Room {
    // Each size the report asked for, in the order of its requests.
    std::vector<std::size_t> asked;
    // Storage handed to the report; each request replaces it, so only the latest pointer is valid.
    std::vector<char16_t> units;
    // When set, every request is recorded and then answered with nullptr.
    bool refuse = false;

    // A plain function taking its context as `void*`, the form Utf16Report takes together with the
    // context pointer.
    static char16_t* allocate(void* self, std::size_t n) noexcept {
        auto& room = *static_cast<Room*>(self);
        room.asked.push_back(n);
        if (room.refuse) return nullptr;
        room.units.assign(n, u'#');
        return room.units.data();
    }
};

TEST(ReportBounds, LongUtf16ReportGoesToRoomOfItsExactSize) {
    // 5000 ASCII letters, then a two-byte character and a space; the span 5002 to 5003 is that
    // space.
    const std::string text = std::string(5000, 'a') + "\xC3\xA9 ";
    const v::GrammarError e{5002, 5003, U' ', {P::end_of_input()}, std::nullopt};
    for (const bool colours : {false, true}) {
        const std::optional<std::u16string> full = utf16_of(general({"long", text, e}, colours));
        ASSERT_TRUE(full.has_value());
        Room room;
        v::Utf16Report report(&Room::allocate, &room);
        ASSERT_TRUE(v::render_single_label_utf16(ID, text, e, colours, report));
        // Exactly one request, sized to the report's full UTF-16 length, so nothing is grown or
        // asked for twice.
        ASSERT_EQ(room.asked, std::vector<std::size_t>{full->size()});
        // The finished units lie in the owner's storage, not in a copy held by the report.
        EXPECT_EQ(report.units().data(), room.units.data());
        EXPECT_TRUE(report.units() == *full);
        EXPECT_FALSE(report.failed());
    }
    // A short report stays in the object and asks for nothing.
    Room room;
    v::Utf16Report report(&Room::allocate, &room);
    ASSERT_TRUE(
        v::render_single_label_utf16(ID, "a b", {1, 2, U' ', {P::end_of_input()}, std::nullopt}, false, report));
    // A report this short fits in the object's own storage, so the allocator is never called, yet
    // the units are there.
    EXPECT_TRUE(room.asked.empty());
    EXPECT_FALSE(report.units().empty());
}

TEST(ReportBounds, RefusedRoomIsAFailedReport) {
    const std::string text = std::string(5000, 'a') + " ";
    Room room;
    room.refuse = true;
    v::Utf16Report report(&Room::allocate, &room);
    // The renderer still returns true because it took the case; a refused allocation shows only
    // through failed().
    EXPECT_TRUE(
        v::render_single_label_utf16(ID, text, {5000, 5001, U' ', {P::end_of_input()}, std::nullopt}, false, report));
    EXPECT_EQ(room.asked.size(), 1u);
    EXPECT_TRUE(report.failed());
}

}  // namespace
