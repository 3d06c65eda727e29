/*
 * Tests the parse-error report. build_parse_report turns a source indexed by index_source and a
 * list of GrammarError values into labelled report data. render_parse_report draws that data as
 * text, with or without ANSI colour codes. report_parse_errors and report_parse_error combine both
 * steps into a ParseError. The checks cover byte-exact renders, coloured output equal to plain
 * output once escape sequences are removed, label wording, palette order, line indexing, and
 * panics on bad input. The last test runs the public report in child processes under set colour
 * environment variables.
 */
#include "package/version/report.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "failure/panic.hpp"
#include "term_colour/term_colour.hpp"

namespace {

using namespace vorel::package::version;
using P = ExpectedPattern;

// Source ids shown in the report header before the :line:column.
constexpr const char* SEMVER_ID = "vorel::package::version::semver::SemVer";
constexpr const char* OTHER_ID = "vorel::package::version::other::Other";
constexpr const char* DOT_SEPARATED_ID = "vorel::package::version::dot_separated::DotSeparated";
constexpr const char* VERSION_ID = "vorel::package::version::Version";

// Builds an error over bytes [start, end) with the character found there and no custom message.
GrammarError found(std::size_t start, std::size_t end, char32_t c, std::vector<P> expected) {
    return GrammarError{start, end, c, std::move(expected), std::nullopt};
}

// Start equals end and no character is found, which renders as "found end of input".
GrammarError end_of_input(std::size_t at, std::vector<P> expected) {
    return GrammarError{at, at, std::nullopt, std::move(expected), std::nullopt};
}

// The message replaces the found/expected wording, and the expected list stays empty.
GrammarError custom(std::size_t start, std::size_t end, std::string message) {
    return GrammarError{start, end, std::nullopt, {}, std::move(message)};
}

// Builds and renders one error, so a report is always expected. A render that begins with
// INVALID_UTF8_TEXT counts as failed; rfind with position 0 tests only the prefix.
std::string render(std::string_view text, GrammarError error, const char* id, bool colours) {
    auto report = build_parse_report(index_source(text), {std::move(error)}, id);
    EXPECT_TRUE(report.has_value());
    std::string out = render_parse_report(std::move(*report), colours);
    EXPECT_NE(out.rfind(INVALID_UTF8_TEXT, 0), 0u) << "rendering failed";
    return out;
}

// Ends every line with '\n', the last one included, matching the renderer's output.
std::string rows(std::initializer_list<std::string_view> lines) {
    std::string out;
    for (auto l : lines) {
        out += l;
        out += '\n';
    }
    return out;
}

// A piece wrapped in its colour code.
std::string in(std::string_view code, std::string_view piece) {
    // "38;5;N" selects foreground colour N of the 256-colour set, and "0" resets. So each piece
    // carries its own start and reset codes.
    return "\x1b[" + std::string(code) + "m" + std::string(piece) + "\x1b[0m";
}

struct RenderCase {
    const char* name;
    std::string text;
    GrammarError error;
    const char* id;
    std::string expected;
};

// gtest calls PrintTo to show a parameter; printing only the name keeps failure output short.
void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

class ReportRenderPlain : public ::testing::TestWithParam<RenderCase> {};

// Colours off, so each expectation is plain box-drawing text.
TEST_P(ReportRenderPlain, ByteForByte) {
    const RenderCase& c = GetParam();
    EXPECT_EQ(render(c.text, c.error, c.id, false), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Worked, ReportRenderPlain,
    ::testing::Values(
        RenderCase{"SemVerX", "x", found(0, 1, U'x', {P::character(U'v'), P::label("integer")}), SEMVER_ID,
                   rows({"Error: ", "   ╭─[ vorel::package::version::semver::SemVer:1:1 ]", "   │", " 1 │ x",
                         "   │ ┬  ", "   │ ╰── found 'x' expected 'v', or integer", "───╯"})},
        RenderCase{"SemVerEndOfInput", "1.2", end_of_input(3, {P::label("digit"), P::character(U'.')}), SEMVER_ID,
                   rows({"Error: ", "   ╭─[ vorel::package::version::semver::SemVer:1:4 ]", "   │", " 1 │ 1.2",
                         "   │    │ ", "   │    ╰─ found end of input expected digit, or '.'", "───╯"})},
        RenderCase{"OtherEmpty", "", end_of_input(0, {P::label("identifier")}), OTHER_ID,
                   rows({"Error: ", "   ╭─[ vorel::package::version::other::Other:1:1 ]", "   │", " 1 │ ", "   │ │ ",
                         "   │ ╰─ found end of input expected identifier", "───╯"})},
        RenderCase{"TrailingSpaceNotShown", "1.2.3 ",
                   found(5, 6, U' ', {P::label("digit"), P::character(U'-'), P::character(U'+'), P::end_of_input()}),
                   SEMVER_ID,
                   rows({"Error: ", "   ╭─[ vorel::package::version::semver::SemVer:1:6 ]", "   │", " 1 │ 1.2.3",
                         "   │      ┬  ", "   │      ╰── found ' ' expected digit, '-', '+', or end of input",
                         "───╯"})},
        RenderCase{
            "FoundLineFeedPrintedRaw", "ab\n",
            found(2, 3, U'\n',
                  {P::label("alphanumeric or '-'"), P::character(U'.'), P::end_of_input(), P::label("identifier")}),
            VERSION_ID,
            rows({"Error: ", "   ╭─[ vorel::package::version::Version:1:3 ]", "   │", " 1 │ ab", "   │   ┬  ",
                  "   │   ╰── found '\n' expected alphanumeric or '-', '.', end of input, or identifier", "───╯"})},
        RenderCase{"WideCharactersWidenCells", "a 日本",
                   found(1, 2, U' ', {P::label("alphanumeric or '-'"), P::character(U'.'), P::end_of_input()}),
                   DOT_SEPARATED_ID,
                   rows({"Error: ", "   ╭─[ vorel::package::version::dot_separated::DotSeparated:1:2 ]", "   │",
                         " 1 │ a 日本", "   │  ┬    ",
                         "   │  ╰──── found ' ' expected alphanumeric or '-', '.', or end of input", "───╯"})},
        RenderCase{"TabCellIsThreeWideAtIndexOne", "a\tb", found(1, 2, U'\t', {P::end_of_input()}), OTHER_ID,
                   rows({"Error: ", "   ╭─[ vorel::package::version::other::Other:1:2 ]", "   │", " 1 │ a   b",
                         "   │  ┬──  ", "   │  ╰──── found '\t' expected end of input", "───╯"})},
        RenderCase{"TabWidthCountsCharactersNotColumns", "日\tb", found(4, 5, U'b', {P::end_of_input()}), OTHER_ID,
                   // the tab is at index 1 although it starts at display column 2
                   rows({"Error: ", "   ╭─[ vorel::package::version::other::Other:1:3 ]", "   │", " 1 │ 日   b",
                         "   │      ┬  ", "   │      ╰── found 'b' expected end of input", "───╯"})},
        RenderCase{"MultiByteCharacterBeforeError", "é-x", found(2, 3, U'-', {P::end_of_input()}), OTHER_ID,
                   rows({"Error: ", "   ╭─[ vorel::package::version::other::Other:1:2 ]", "   │", " 1 │ é-x",
                         "   │  ┬  ", "   │  ╰── found '-' expected end of input", "───╯"})},
        RenderCase{"CombiningMarkBeforeError", "e\u0301-x", found(3, 4, U'-', {P::end_of_input()}), OTHER_ID,
                   rows({"Error: ", "   ╭─[ vorel::package::version::other::Other:1:3 ]", "   │", " 1 │ e\u0301-x",
                         "   │  ┬  ", "   │  ╰── found '-' expected end of input", "───╯"})},
        RenderCase{"FoundWideCharacter", "日", found(0, 3, U'日', {P::label("identifier")}), OTHER_ID,
                   rows({"Error: ", "   ╭─[ vorel::package::version::other::Other:1:1 ]", "   │", " 1 │ 日",
                         "   │ ┬─  ", "   │ ╰─── found '日' expected identifier", "───╯"})},
        RenderCase{"OtherWhiteSpaceIsOneSpace", "a\u3000b", found(4, 5, U'b', {P::end_of_input()}), OTHER_ID,
                   rows({"Error: ", "   ╭─[ vorel::package::version::other::Other:1:3 ]", "   │", " 1 │ a b",
                         "   │   ┬  ", "   │   ╰── found 'b' expected end of input", "───╯"})},
        RenderCase{"ControlCharacterIsOneWide",
                   "a\x01"
                   "b",
                   found(2, 3, U'b', {P::end_of_input()}), OTHER_ID,
                   rows({"Error: ", "   ╭─[ vorel::package::version::other::Other:1:3 ]", "   │",
                         " 1 │ a\x01"
                         "b",
                         "   │   ┬  ", "   │   ╰── found 'b' expected end of input", "───╯"})},
        RenderCase{"CustomMessageOverSeveralCharacters", "4294967296.0.0",
                   custom(0, 10, "number too large (at most 4294967295)"), SEMVER_ID,
                   rows({"Error: ", "   ╭─[ vorel::package::version::semver::SemVer:1:1 ]", "   │",
                         " 1 │ 4294967296.0.0", "   │ ┬           ",
                         "   │ ╰─────────── number too large (at most 4294967295)", "───╯"})},
        RenderCase{"LabelOnSecondLine", "a\nbc", found(3, 4, U'c', {P::end_of_input()}), OTHER_ID,
                   rows({"Error: ", "   ╭─[ vorel::package::version::other::Other:2:2 ]", "   │", " 2 │ bc",
                         "   │  ┬  ", "   │  ╰── found 'c' expected end of input", "───╯"})},
        RenderCase{"TwoDigitLineNumberWidensTheMargin", "1\n2\n3\n4\n5\n6\n7\n8\n9\nx",
                   found(18, 19, U'x', {P::end_of_input()}), OTHER_ID,
                   rows({"Error: ", "    ╭─[ vorel::package::version::other::Other:10:1 ]", "    │", " 10 │ x",
                         "    │ ┬  ", "    │ ╰── found 'x' expected end of input", "────╯"})}),
    [](const auto& info) { return std::string(info.param.name); });

// The header word is in 31, frame pieces in 246, and the margin of label rows in 240. The label's
// colour, 201, the palette's first, covers the found character, ┬, ╰ and each dash separately. The
// message text itself stays uncoloured.
TEST(ReportRenderColour, SemVerXPieceByPiece) {
    const std::string expected =
        in("31", "Error:") + " \n" + "   " + in("38;5;246", "╭") + in("38;5;246", "─") + in("38;5;246", "[") + " " +
        SEMVER_ID + ":1:1" + " " + in("38;5;246", "]") + "\n" + "   " + in("38;5;246", "│") + "\n" + " " +
        in("38;5;246", "1 │") + " " + in("38;5;201", "x") + "\n" + " " + in("38;5;240", "  │") + " " +
        in("38;5;201", "┬") + "  \n" + " " + in("38;5;240", "  │") + " " + in("38;5;201", "╰") + in("38;5;201", "─") +
        in("38;5;201", "─") + " found 'x' expected 'v', or integer\n" + in("38;5;246", "───╯") + "\n";
    EXPECT_EQ(render("x", found(0, 1, U'x', {P::character(U'v'), P::label("integer")}), SEMVER_ID, true), expected);
}

std::string source_row(const std::string& text) {
    const auto begin = text.find("\n " + in("38;5;246", "1 │"));
    const auto end = text.find('\n', begin + 1);
    return text.substr(begin + 1, end - begin - 1);
}

// Characters outside the span are in 249 and characters inside it in the label colour 201, one
// escape pair per character.
TEST(ReportRenderColour, SourceRowColoursTheCoveredCharacters) {
    EXPECT_EQ(source_row(render("a b", found(1, 2, U' ', {P::end_of_input()}), OTHER_ID, true)),
              " " + in("38;5;246", "1 │") + " " + in("38;5;249", "a") + in("38;5;201", " ") + in("38;5;249", "b"));
    // Each space of a tab is its own piece.
    EXPECT_EQ(source_row(render("a\tb", found(1, 2, U'\t', {P::end_of_input()}), OTHER_ID, true)),
              " " + in("38;5;246", "1 │") + " " + in("38;5;249", "a") + in("38;5;201", " ") + in("38;5;201", " ") +
                  in("38;5;201", " ") + in("38;5;249", "b"));
    // A label over several characters colours all of them and nothing after.
    EXPECT_EQ(source_row(render("123.4", custom(0, 3, "too large"), SEMVER_ID, true)),
              " " + in("38;5;246", "1 │") + " " + in("38;5;201", "1") + in("38;5;201", "2") + in("38;5;201", "3") +
                  in("38;5;249", ".") + in("38;5;249", "4"));
}

// An empty span, end of input at byte 3 of "1.2", draws │ instead of ┬ and a single dash after ╰.
// The four spaces are the margin's separator plus three cells, which put the marker at cell 3. The
// wide character gets ┬ plus one dash for its second cell.
TEST(ReportRenderColour, EmptyLabelMarkerAndMultiCharacterArrow) {
    const std::string empty = render("1.2", end_of_input(3, {P::label("digit")}), SEMVER_ID, true);
    EXPECT_NE(empty.find(" " + in("38;5;240", "  │") + "    " + in("38;5;201", "│") + " \n"), std::string::npos);
    EXPECT_NE(empty.find(" " + in("38;5;240", "  │") + "    " + in("38;5;201", "╰") + in("38;5;201", "─") +
                         " found end of input expected digit\n"),
              std::string::npos);

    const std::string wide = render("日", found(0, 3, U'日', {P::label("identifier")}), OTHER_ID, true);
    EXPECT_NE(wide.find(in("38;5;201", "┬") + in("38;5;201", "─") + "  \n"), std::string::npos);
}

// Erasing each sequence from ESC through the next 'm' must leave exactly the plain render. So
// colour never adds, drops or moves text.
TEST(ReportRenderColour, PlainTextIsTheColouredTextWithoutSequences) {
    const std::vector<std::pair<std::string, GrammarError>> cases = {
        {"a 日本", found(1, 2, U' ', {P::end_of_input()})},
        {"e\u0301-x\t ", found(3, 4, U'-', {P::end_of_input()})},
        {"4294967296.0.0", custom(0, 10, "number too large (at most 4294967295)")},
    };
    for (const auto& [text, error] : cases) {
        std::string coloured = render(text, error, OTHER_ID, true);
        for (std::size_t at; (at = coloured.find('\x1b')) != std::string::npos;) {
            coloured.erase(at, coloured.find('m', at) - at + 1);
        }
        EXPECT_EQ(coloured, render(text, error, OTHER_ID, false)) << text;
    }
}

// Random texts and spans: rendering stays in bounds and the colours only
// wrap pieces, never change the text.
TEST(ReportRenderRandom, AnySpanRendersConsistently) {
    // Mixes many line terminators, tab, wide, combining, control and four-byte characters, so
    // spans hit every width and line-splitting case.
    const std::vector<std::string> alphabet = {"a",      "1",      ".",      " ", "\t", "\n",     "\r",   "\r\n", "\v",
                                               "\u0085", "\u2028", "\u3000", "é", "日", "\u0301", "\x01", "𝄞"};
    // The fixed seed and linear congruential step make all 2000 rounds repeat exactly on every
    // run; unsigned wrap-around is defined. The low 8 bits are dropped before taking the modulus.
    unsigned state = 12345;
    const auto next = [&](unsigned n) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % n;
    };
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        std::vector<std::size_t> boundaries = {0};
        // Each text has 0 to 11 pieces. boundaries records each piece's end, so spans never split
        // a multi-byte character.
        for (unsigned i = 0, n = next(12); i < n; ++i) {
            text += alphabet[next(static_cast<unsigned>(alphabet.size()))];
            boundaries.push_back(text.size());
        }
        std::size_t start = boundaries[next(static_cast<unsigned>(boundaries.size()))];
        std::size_t end = boundaries[next(static_cast<unsigned>(boundaries.size()))];
        // Keeps start <= end, since a start after end panics. Equal values give an empty span.
        if (start > end) std::swap(start, end);
        // Alternates between custom errors and found errors with an empty expected list.
        const GrammarError error = next(2) ? custom(start, end, "custom") : found(start, end, U'a', {});
        const std::string plain = render(text, error, OTHER_ID, false);
        std::string coloured = render(text, error, OTHER_ID, true);
        for (std::size_t at; (at = coloured.find('\x1b')) != std::string::npos;) {
            coloured.erase(at, coloured.find('m', at) - at + 1);
        }
        ASSERT_EQ(coloured, plain) << "text of " << text.size() << " bytes, span " << start << ".." << end;
        // Every render starts with the "Error: " header line and ends with a newline.
        ASSERT_EQ(plain.rfind("Error: \n", 0), 0u);
        ASSERT_EQ(plain.back(), '\n');
    }
}

// An empty expected list reads "something else". Items are joined with ", " and the last one after
// two or more takes "or ", while a single item has none. Characters and words are single-quoted,
// labels bare, and any_char reads "any". A custom message is returned unchanged.
TEST(ReportLabelMessage, FoundAndExpectedParts) {
    struct Case {
        GrammarError error;
        const char* message;
    };
    const std::vector<Case> cases = {
        {found(0, 1, U'x', {P::character(U'v'), P::label("integer")}), "found 'x' expected 'v', or integer"},
        {end_of_input(3, {P::label("digit"), P::character(U'.')}), "found end of input expected digit, or '.'"},
        {found(0, 1, U'x', {P::label("digit"), P::character(U'-'), P::character(U'+'), P::end_of_input()}),
         "found 'x' expected digit, '-', '+', or end of input"},
        {found(0, 1, U'1', {P::label("identifier")}), "found '1' expected identifier"},
        {found(0, 1, U'x', {}), "found 'x' expected something else"},
        {end_of_input(0, {}), "found end of input expected something else"},
        {found(0, 1, U'\r', {P::word("abc"), P::any_char(), P::something_else()}),
         "found '\r' expected 'abc', any, or something else"},
        {found(0, 3, U'本', {P::character(U'é'), P::label("alphanumeric or '-'")}),
         "found '本' expected 'é', or alphanumeric or '-'"},
        {custom(0, 10, "number too large (at most 4294967295)"), "number too large (at most 4294967295)"},
    };
    for (const auto& c : cases) EXPECT_EQ(label_message(c.error), c.message);
}

// A palette yields 201, 155, 187, 218 in turn. A new palette starts again at 201, so the sequence
// belongs to each instance.
TEST(ReportLabelPalette, FirstValuesOfAFreshPalette) {
    LabelPalette palette;
    const std::vector<int> got = {palette.next(), palette.next(), palette.next(), palette.next()};
    EXPECT_EQ(got, (std::vector<int>{201, 155, 187, 218}));
    LabelPalette fresh;
    EXPECT_EQ(fresh.next(), 201);
}

// Labels take palette colours in the order of the error list. span_start here is 0, the first
// error's start.
TEST(ReportLabelPalette, LabelsTakeSuccessiveColours) {
    auto report = build_parse_report(index_source("ab"),
                                     {found(0, 1, U'a', {}), found(1, 2, U'b', {}), end_of_input(2, {})}, OTHER_ID);
    ASSERT_TRUE(report.has_value());
    ASSERT_EQ(report->labels.size(), 3u);
    EXPECT_EQ(report->labels[0].colour, 201);
    EXPECT_EQ(report->labels[1].colour, 155);
    EXPECT_EQ(report->labels[2].colour, 187);
    EXPECT_EQ(report->labels[1].message, "found 'b' expected something else");
    EXPECT_EQ(report->span_start, 0u);
    EXPECT_EQ(report->labels[0].end, 1u);
    EXPECT_EQ(report->source_id, OTHER_ID);
}

// Judging by the cases, each SourceLine holds character offset, character length, byte offset and
// byte length, terminator included. For example, "é日\n𝄞x" gives {0,3,0,6} and {3,2,6,5}.
struct IndexCase {
    const char* name;
    std::string text;
    std::vector<SourceLine> lines;
    std::size_t chars;
};

void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.name; }

class ReportSourceIndex : public ::testing::TestWithParam<IndexCase> {};

TEST_P(ReportSourceIndex, Lines) {
    const IndexCase& c = GetParam();
    const ReportSource source = index_source(c.text);
    EXPECT_EQ(source.lines, c.lines);
    // The lines cover the whole text, in characters and in bytes.
    EXPECT_EQ(source.lines.back().offset + source.lines.back().len, c.chars);
    EXPECT_EQ(source.lines.back().byte_offset + source.lines.back().byte_len, c.text.size());
    EXPECT_EQ(source.text, c.text);
}

// LF, VT, FF, CR, NEL, LS and PS each end a line, CR LF counts as one terminator, and LF CR as
// two. The terminator belongs to the line it ends. A terminator at the very end adds no empty
// line, and tab is not a terminator.
INSTANTIATE_TEST_SUITE_P(
    Terminators, ReportSourceIndex,
    ::testing::Values(IndexCase{"Empty", "", {{0, 0, 0, 0}}, 0}, IndexCase{"NoTerminator", "abc", {{0, 3, 0, 3}}, 3},
                      IndexCase{"LineFeed", "a\nb", {{0, 2, 0, 2}, {2, 1, 2, 1}}, 3},
                      IndexCase{"VerticalTab", "a\vb", {{0, 2, 0, 2}, {2, 1, 2, 1}}, 3},
                      IndexCase{"FormFeed", "a\fb", {{0, 2, 0, 2}, {2, 1, 2, 1}}, 3},
                      IndexCase{"CarriageReturn", "a\rb", {{0, 2, 0, 2}, {2, 1, 2, 1}}, 3},
                      IndexCase{"CrLfIsOneTerminator", "a\r\nb", {{0, 3, 0, 3}, {3, 1, 3, 1}}, 4},
                      IndexCase{"LfCrIsTwo", "a\n\rb", {{0, 2, 0, 2}, {2, 1, 2, 1}, {3, 1, 3, 1}}, 4},
                      IndexCase{"CrCrLf", "\r\r\n", {{0, 1, 0, 1}, {1, 2, 1, 2}}, 3},
                      IndexCase{"NextLine", "a\u0085b", {{0, 2, 0, 3}, {2, 1, 3, 1}}, 3},
                      IndexCase{"LineSeparator", "a\u2028b", {{0, 2, 0, 4}, {2, 1, 4, 1}}, 3},
                      IndexCase{"ParagraphSeparator", "a\u2029b", {{0, 2, 0, 4}, {2, 1, 4, 1}}, 3},
                      IndexCase{"TrailingTerminatorAddsNoLine", "ab\n", {{0, 3, 0, 3}}, 3},
                      IndexCase{"OnlyTerminators", "\n\n", {{0, 1, 0, 1}, {1, 1, 1, 1}}, 2},
                      IndexCase{"CharactersVersusBytes", "é日\n𝄞x", {{0, 3, 0, 6}, {3, 2, 6, 5}}, 5},
                      IndexCase{"TabAndNelAreNotTheSame", "a\tb", {{0, 3, 0, 3}}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// With no errors there is nothing to label, so no report is made.
TEST(ReportBuild, EmptyErrorListGivesNothing) {
    EXPECT_FALSE(build_parse_report(index_source("x"), {}, OTHER_ID).has_value());
}

// Swallows what the failure report writes to standard error.
class QuietStderr {
public:
    // Keeps a duplicate of fd 2 and points fd 2 at /dev/null for the object's life; the destructor
    // restores it. The temporary FILE can be closed right after dup2 because fd 2 holds its own
    // reference.
    QuietStderr() : saved_(::dup(2)) {
        std::FILE* null = std::fopen("/dev/null", "w");
        ::dup2(::fileno(null), 2);
        std::fclose(null);
    }
    ~QuietStderr() {
        ::dup2(saved_, 2);
        ::close(saved_);
    }

private:
    int saved_;
};

// A start of 2 after an end of 1 must throw Panic with this exact message. FAIL catches the case
// where nothing is thrown.
TEST(ReportBuild, LabelStartAfterEndPanics) {
    QuietStderr quiet;
    try {
        (void)build_parse_report(index_source("ab"), {found(2, 1, U'b', {})}, OTHER_ID);
        FAIL() << "no panic";
    } catch (const vorel::failure::Panic& p) {
        EXPECT_EQ(p.message, "Label start is after its end");
    }
}

// report_parse_errors panics on an empty list, where build_parse_report only returns nothing.
TEST(ReportParseErrors, EmptyErrorListPanics) {
    QuietStderr quiet;
    EXPECT_THROW((void)report_parse_errors(OTHER_ID, "x", 1, {}), vorel::failure::Panic);
}

TEST(ReportParseErrors, OneErrorWithStartAfterEndPanics) {
    QuietStderr quiet;
    try {
        (void)report_parse_error(OTHER_ID, "ab", 2, found(2, 1, U'b', {}));
        FAIL() << "no panic";
    } catch (const vorel::failure::Panic& p) {
        EXPECT_EQ(p.message, "Label start is after its end");
    }
}

// One error at the end of "1.2", as the report gives it and as the general
// renderer draws it.
const std::string kSwitchText = "1.2";
// The same error reaches the public path in switch_report and the test renderer in
// switch_rendered. Their equality shows which colour choice the public path made.
GrammarError switch_error() { return end_of_input(3, {P::label("digit"), P::character(U'.')}); }
ParseError switch_report() {
    return report_parse_errors(SEMVER_ID, kSwitchText.data(), kSwitchText.size(), {switch_error()});
}
std::string switch_rendered(bool colours) { return render(kSwitchText, switch_error(), SEMVER_ID, colours); }

// In a fresh process: the report under the colour switch, set as given.
void report_under_the_switch(bool colours) {
    // CLICOLOR_FORCE turns colours on. For off it is removed and NO_COLOR is set.
    if (colours) {
        ::setenv("CLICOLOR_FORCE", "1", 1);
    } else {
        ::unsetenv("CLICOLOR_FORCE");
        ::setenv("NO_COLOR", "1", 1);
    }
    // _Exit ends the child at once, skipping destructors and atexit handlers. EXPECT_EXIT checks
    // only the exit code: 0 on a match.
    std::_Exit(switch_report().message() == switch_rendered(colours) ? 0 : 1);
}

TEST(ReportParseErrors, MessageIsTheReportUnderTheProcessSwitch) {
    // The switch of this process comes from its environment; each value of
    // the switch is also shown in a process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts each child by re-executing the test binary. The child therefore
    // begins as a new process and sees the environment it sets.
    EXPECT_EXIT(report_under_the_switch(true), ::testing::ExitedWithCode(0), "") << "colours on";
    EXPECT_EXIT(report_under_the_switch(false), ::testing::ExitedWithCode(0), "") << "colours off";
    const ParseError error = switch_report();
    // In this process the expectation follows whatever stderr_colours reports. A report from one
    // error carries no causes.
    EXPECT_EQ(error.message(), switch_rendered(vorel::term_colour::stderr_colours()));
    EXPECT_TRUE(error.error().causes().empty());
}

}  // namespace
