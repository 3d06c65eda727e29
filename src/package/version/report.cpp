#include "package/version/report.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "base/copy.hpp"
#include "base/number.hpp"
#include "error/error.hpp"
#include "failure/panic.hpp"
#include "term_colour/term_colour.hpp"
#include "unicode/unicode.hpp"

namespace vorel::package::version {

namespace {

bool is_line_terminator(char32_t c) noexcept {
    return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == U'\u0085' || c == U'\u2028' || c == U'\u2029';
}

void append_utf8(std::string& out, char32_t c) {
    char buf[4];
    out.append(buf, unicode::encode_utf8(c, buf));
}

// Number of characters in the first `offset` bytes of the text.
std::size_t char_position(std::string_view text, std::size_t offset) noexcept {
    offset = std::min(offset, text.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < offset;) {
        i += unicode::decode_utf8(text.data() + i, text.size() - i).len;
        ++n;
    }
    return n;
}

// Index of the last line whose character offset is not above pos.
std::size_t line_of(const ReportSource& source, std::size_t pos) noexcept {
    std::size_t li = 0;
    for (std::size_t i = 0; i < source.lines.size(); ++i) {
        if (source.lines[i].offset <= pos) li = i;
        else break;
    }
    return li;
}

void append_pattern(std::string& out, const ExpectedPattern& p) {
    switch (p.kind) {
        case ExpectedPattern::Kind::Char:
            out += '\'';
            append_utf8(out, p.ch);
            out += '\'';
            break;
        case ExpectedPattern::Kind::Label: out += p.text; break;
        case ExpectedPattern::Kind::Word:
            out += '\'';
            out += p.text;
            out += '\'';
            break;
        case ExpectedPattern::Kind::AnyChar: out += "any"; break;
        case ExpectedPattern::Kind::SomethingElse: out += "something else"; break;
        case ExpectedPattern::Kind::EndOfInput: out += "end of input"; break;
    }
}

std::size_t decimal_digits(std::size_t n) noexcept {
    std::size_t d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

constexpr std::string_view HORIZONTAL = "\u2500";    // ─
constexpr std::string_view VERTICAL = "\u2502";      // │
constexpr std::string_view TOP_LEFT = "\u256D";      // ╭
constexpr std::string_view BOTTOM_LEFT = "\u2570";   // ╰
constexpr std::string_view BOTTOM_RIGHT = "\u256F";  // ╯
constexpr std::string_view TEE = "\u252C";           // ┬

constexpr std::string_view RED = "31";
constexpr std::string_view FRAME = "38;5;246";
constexpr std::string_view MARGIN = "38;5;240";
constexpr std::string_view SOURCE_TEXT = "38;5;249";

// The report's bytes as they are written; with colours on, each styled
// piece is wrapped in its own colour sequence.
class ReportCanvas {
public:
    explicit ReportCanvas(bool colours) : colours_(colours) {}

    void plain(std::string_view s) { out_.append(s); }
    void plain(std::size_t n, char c) { out_.append(n, c); }
    void styled(std::string_view s, std::string_view code) {
        if (!colours_) {
            out_.append(s);
            return;
        }
        out_.append("\x1b[");
        out_.append(code);
        out_.append("m");
        out_.append(s);
        out_.append("\x1b[0m");
    }
    // `n` styled pieces of `s` each.
    void styled(std::size_t n, std::string_view s, std::string_view code) {
        for (std::size_t i = 0; i < n; ++i) styled(s, code);
    }
    std::string take() && { return std::move(out_); }

private:
    bool colours_;
    std::string out_;
};

// One source cell: its width and what it writes (one piece per entry).
struct Cell {
    std::size_t width = 0;
    std::vector<std::string> pieces;
};

std::vector<Cell> source_cells(std::string_view line) {
    std::vector<char32_t> chars;
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < line.size();) {
        const auto d = unicode::decode_utf8(line.data() + i, line.size() - i);
        chars.push_back(d.cp);
        bytes.push_back(line.substr(i, d.len));
        i += d.len;
    }
    // The terminator is white space too, so this drops it along with the rest.
    while (!chars.empty() && unicode::is_white_space(chars.back())) {
        chars.pop_back();
        bytes.pop_back();
    }
    std::vector<Cell> cells(chars.size());
    for (std::size_t k = 0; k < chars.size(); ++k) {
        const char32_t c = chars[k];
        Cell& cell = cells[k];
        if (c == U'\t') {
            cell.width = 4 - (k % 4);
            cell.pieces.assign(cell.width, " ");
        } else if (unicode::is_white_space(c)) {
            cell.width = 1;
            cell.pieces.emplace_back(" ");
        } else {
            const bool control = c <= 0x1F || (c >= 0x7F && c <= 0x9F);
            cell.width = control ? 1 : static_cast<std::size_t>(unicode::display_width(c));
            cell.pieces.emplace_back(bytes[k]);
        }
    }
    return cells;
}

// A label placed on its line: the line and the label's columns in it.
struct PlacedLabel {
    const ReportLabel* label;
    std::size_t line;  // index into the source's lines
    std::size_t start_col;
    std::size_t end_col;
};

// What the three rows of one label draw from.
struct LabelBlock {
    std::size_t number;  // 1-based line number
    std::vector<Cell> cells;
    std::size_t start_col;
    std::size_t end_col;
    std::string colour;
    std::string_view message;

    // A column past the end of the shown text is one wide.
    std::size_t width_of(std::size_t k) const noexcept { return k < cells.size() ? cells[k].width : 1; }
};

LabelBlock label_block(const ReportSource& source, const PlacedLabel& placed) {
    const SourceLine& line = source.lines[placed.line];
    return LabelBlock{placed.line + 1,
                      source_cells(source.text.substr(line.byte_offset, line.byte_len)),
                      placed.start_col,
                      placed.end_col,
                      std::string("38;5;") + std::string(base::decimal(placed.label->colour)),
                      placed.label->message};
}

void write_header_row(ReportCanvas& canvas) {
    canvas.styled("Error:", RED);
    canvas.plain(" \n");
}

void write_location_row(ReportCanvas& canvas, std::size_t margin_width, std::string_view source_id, std::size_t line,
                        std::size_t column) {
    canvas.plain(margin_width + 2, ' ');
    canvas.styled(TOP_LEFT, FRAME);
    canvas.styled(HORIZONTAL, FRAME);
    canvas.styled("[", FRAME);
    canvas.plain(" ");
    canvas.plain(source_id);
    canvas.plain(":");
    canvas.plain(base::decimal(line));
    canvas.plain(":");
    canvas.plain(base::decimal(column));
    canvas.plain(" ");
    canvas.styled("]", FRAME);
    canvas.plain("\n");
}

void write_frame_row(ReportCanvas& canvas, std::size_t margin_width) {
    canvas.plain(margin_width + 2, ' ');
    canvas.styled(VERTICAL, FRAME);
    canvas.plain("\n");
}

void write_source_row(ReportCanvas& canvas, std::size_t margin_width, const LabelBlock& block) {
    std::string margin(margin_width - decimal_digits(block.number), ' ');
    margin += base::decimal(block.number);
    margin += ' ';
    margin += VERTICAL;
    canvas.plain(" ");
    canvas.styled(margin, FRAME);
    canvas.plain(" ");
    for (std::size_t k = 0; k < block.cells.size(); ++k) {
        const bool covered = k >= block.start_col && k < block.end_col;
        const std::string_view code = covered ? std::string_view(block.colour) : SOURCE_TEXT;
        for (const auto& piece : block.cells[k].pieces) canvas.styled(piece, code);
    }
    canvas.plain("\n");
}

// The margin of the marker and arrow rows: blank and │, as wide as the
// source row's line number and │.
std::string label_margin(std::size_t margin_width) {
    std::string margin(margin_width + 1, ' ');
    margin += VERTICAL;
    return margin;
}

void write_label_margin(ReportCanvas& canvas, std::string_view margin) {
    canvas.plain(" ");
    canvas.styled(margin, MARGIN);
    canvas.plain(" ");
}

void write_marker_row(ReportCanvas& canvas, std::string_view margin, const LabelBlock& block) {
    const std::size_t c = block.start_col;
    const std::size_t e = block.end_col;
    write_label_margin(canvas, margin);
    for (std::size_t k = 0; k <= e + 1; ++k) {
        const std::size_t width = block.width_of(k);
        if (k != c || width == 0) {
            canvas.plain(width, ' ');
        } else if (e > c) {
            canvas.styled(TEE, block.colour);
            canvas.styled(width - 1, HORIZONTAL, block.colour);
        } else {
            canvas.styled(VERTICAL, block.colour);
            canvas.plain(width - 1, ' ');
        }
    }
    canvas.plain("\n");
}

void write_arrow_row(ReportCanvas& canvas, std::string_view margin, const LabelBlock& block) {
    const std::size_t c = block.start_col;
    write_label_margin(canvas, margin);
    for (std::size_t k = 0; k <= block.end_col + 1; ++k) {
        const std::size_t width = block.width_of(k);
        if (k < c) {
            canvas.plain(width, ' ');
        } else if (k == c) {
            if (width == 0) continue;
            canvas.styled(BOTTOM_LEFT, block.colour);
            canvas.styled(width - 1, HORIZONTAL, block.colour);
        } else {
            canvas.styled(width, HORIZONTAL, block.colour);
        }
    }
    canvas.plain(" ");
    canvas.plain(block.message);
    canvas.plain("\n");
}

void write_closing_row(ReportCanvas& canvas, std::size_t margin_width) {
    std::string closing;
    for (std::size_t i = 0; i < margin_width + 2; ++i) closing += HORIZONTAL;
    closing += BOTTOM_RIGHT;
    canvas.styled(closing, FRAME);
    canvas.plain("\n");
}

// The rendered bytes as text, or the failure text when they are not UTF-8.
std::string rendered_text(std::string bytes) {
    if (const auto bad = unicode::first_invalid_utf8(bytes)) {
        return std::string(INVALID_UTF8_TEXT) + "invalid byte sequence at offset " + std::string(base::decimal(*bad));
    }
    return bytes;
}

// Each label with its line and its columns, in label order.
std::vector<PlacedLabel> place_labels(const ParseReport& report) {
    const ReportSource& source = report.source;
    std::vector<PlacedLabel> placed;
    placed.reserve(report.labels.size());
    for (const auto& label : report.labels) {
        const std::size_t start = char_position(source.text, label.start);
        const std::size_t end = char_position(source.text, label.end);
        const std::size_t li = line_of(source, start);
        const std::size_t line_offset = source.lines[li].offset;
        placed.push_back(PlacedLabel{&label, li, start - line_offset, end - line_offset});
    }
    return placed;
}

// One label, one buffer: what render_parse_report gives for the report of a
// single error, written in one pass into a buffer sized for it beforehand.

// Room past the most a report can take, so that a short write may store
// whole words beyond its end.
constexpr std::size_t SLACK = 16;

// Reports up to this size are written on the stack.
constexpr std::size_t STACK_BUFFER = 2048;

// Writes into a buffer sized for the most the report can take, plus SLACK,
// in UTF-8 bytes (Unit char) or UTF-16 code units (char16_t): a report
// takes no more UTF-16 units than UTF-8 bytes, so one bound serves both.
// The pieces are short: word stores, not calls to memcpy and memset.
template <class Unit>
class PresizedBuffer {
public:
    using UnitType = Unit;
    using View = std::basic_string_view<Unit>;
    static constexpr bool UTF16 = sizeof(Unit) == 2;

    explicit PresizedBuffer(Unit* p) noexcept : p_(p) {}
    Unit* pos() const noexcept { return p_; }
    // Something above U+FFFF was to be written: the UTF-16 text is void.
    bool astral() const noexcept { return astral_; }
    // A fixed run, already in the buffer's units.
    [[gnu::always_inline]] void put(View s) noexcept {
        const std::size_t n = s.size() * sizeof(Unit);
        auto* dst = reinterpret_cast<char*>(p_);
        const auto* src = reinterpret_cast<const char*>(s.data());
        if (n > 16 && n <= 32) {
            // Two overlapping halves: UTF-16 runs are mostly of this size.
            char head[16], tail[16];
            std::memcpy(head, src, 16);
            std::memcpy(tail, src + n - 16, 16);
            std::memcpy(dst, head, 16);
            std::memcpy(dst + n - 16, tail, 16);
        } else {
            base::copy_bytes(dst, src, n);
        }
        p_ += s.size();
    }
    // An ASCII character.
    void put(char c) noexcept { *p_++ = static_cast<Unit>(static_cast<unsigned char>(c)); }
    void fill(std::size_t n, char c) noexcept {
        if (n * sizeof(Unit) <= 16) {
            const std::uint64_t word =
                (UTF16 ? 0x0001000100010001u : 0x0101010101010101u) * static_cast<unsigned char>(c);
            std::memcpy(p_, &word, 8);
            std::memcpy(reinterpret_cast<char*>(p_) + 8, &word, 8);
        } else {
            std::fill_n(p_, n, static_cast<Unit>(static_cast<unsigned char>(c)));
        }
        p_ += n;
    }
    void put_char(char32_t c) noexcept {
        if constexpr (UTF16) {
            astral_ |= c > 0xFFFF;
            *p_ = static_cast<Unit>(c);
            p_ += c <= 0xFFFF;
        } else {
            p_ += unicode::encode_utf8(c, p_);
        }
    }
    // Well-formed UTF-8 text; ASCII eight bytes at a time.
    void put_text(std::string_view s) noexcept {
        if constexpr (UTF16) {
            const auto* b = reinterpret_cast<const unsigned char*>(s.data());
            const std::size_t n = s.size();
            std::size_t i = 0;
            while (i < n) {
                std::uint64_t word;
                if (n - i >= 8 && (std::memcpy(&word, b + i, 8), (word & 0x8080808080808080u) == 0)) {
                    widen8(word);
                    i += 8;
                } else if (b[i] < 0x80) {
                    *p_++ = b[i++];
                } else {
                    const auto d = unicode::decode_utf8(s.data() + i, n - i);
                    put_char(d.cp);
                    i += d.len;
                }
            }
        } else {
            put(s);
        }
    }
    void put_decimal(std::size_t v) noexcept {
        Unit digits[20];
        std::size_t n = 0;
        do {
            digits[n++] = static_cast<Unit>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (n > 0) *p_++ = digits[--n];
    }

private:
    // Eight ASCII bytes as eight units.
    void widen8(std::uint64_t word) noexcept {
#if defined(__SSE2__) && defined(__x86_64__)
        const __m128i v = _mm_cvtsi64_si128(static_cast<long long>(word));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p_), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
#else
        for (std::size_t k = 0; k < 8; ++k) p_[k] = static_cast<Unit>((word >> (8 * k)) & 0xFF);
#endif
        p_ += 8;
    }

    Unit* p_;
    bool astral_ = false;
};

// A piece in its colour: the literal text of styled(piece, code).
#define VOREL_SGR(code, piece) "\x1b[" code "m" piece "\x1b[0m"

// The fixed runs of the report, without and with colours, in the units of
// a buffer. The label's colour is the first of a fresh palette, 201, the
// only one a report of one label takes.
template <class Unit>
struct Runs {
    using View = std::basic_string_view<Unit>;
    View header;          // row 1 and its line feed
    View location_open;   // after the blanks of row 2: ╭─[ and a space
    View location_close;  // a space, ] and the line feed
    View frame;           // after the blanks of row 3: │ and the line feed
    View source_open;     // row 4 up to the line number
    View source_close;    // after it: a space, │ and a space
    View label_open;      // rows 5 and 6 up to the blanks of the margin
    View label_close;     // after them: │ and a space
    View closing_open;    // row 7 up to its ─ when the margin is wider
    View closing;         // ╯ and the line feed, after the ─ of row 7
    View text_open;       // around a source character not under the label
    View mark_open;       // around a character or glyph in the label colour
    View close;           // after either
    // The same joined for a line number of one digit, as every report of
    // this grammar has: rows 1 and 2 up to the source id, the end of row 2
    // and row 3, the margin of rows 5 and 6, and row 7.
    View head_1;
    View frame_1;
    View label_1;
    View closing_1;
    // The glyphs of the marker and arrow rows.
    View tee;
    View vertical;
    View horizontal;
    View bottom_left;

    constexpr std::array<View, 21> all() const noexcept {
        return {header,      location_open, location_close, frame,     source_open, source_close, label_open,
                label_close, closing_open,  closing,        text_open, mark_open,   close,        head_1,
                frame_1,     label_1,       closing_1,      tee,       vertical,    horizontal,   bottom_left};
    }
};

// Each table is written once and made twice, prefix P empty for UTF-8 and
// u"" for UTF-16 (the pieces after it take its encoding).
#define VOREL_PLAIN_RUNS(P)                                                                                       \
    {                                                                                                             \
        P "Error: \n", P "\u256D\u2500[ ", P " ]\n", P "\u2502\n", P " ", P " \u2502 ", P " ", P "\u2502 ", P "", \
            P "\u256F\n", P "", P "", P "", P "Error: \n   \u256D\u2500[ ", P " ]\n   \u2502\n", P "   \u2502 ",  \
            P "\u2500\u2500\u2500\u256F\n", P "\u252C", P "\u2502", P "\u2500", P "\u2570",                       \
    }

#define VOREL_COLOUR_RUNS(P)                                                                                           \
    {                                                                                                                  \
        P VOREL_SGR("31", "Error:") " \n",                                                                             \
            P VOREL_SGR("38;5;246", "\u256D") VOREL_SGR("38;5;246", "\u2500") VOREL_SGR("38;5;246", "[") " ",          \
            P " " VOREL_SGR("38;5;246", "]") "\n", P VOREL_SGR("38;5;246", "\u2502") "\n", P " \x1b[38;5;246m",        \
            P " \u2502\x1b[0m ", P " \x1b[38;5;240m", P "\u2502\x1b[0m ", P "\x1b[38;5;246m", P "\u256F\x1b[0m\n",     \
            P "\x1b[38;5;249m", P "\x1b[38;5;201m", P "\x1b[0m",                                                       \
            P VOREL_SGR("31", "Error:") " \n   " VOREL_SGR("38;5;246", "\u256D") VOREL_SGR("38;5;246", "\u2500")       \
                VOREL_SGR("38;5;246", "[") " ",                                                                        \
            P " " VOREL_SGR("38;5;246", "]") "\n   " VOREL_SGR("38;5;246", "\u2502") "\n",                             \
            P " \x1b[38;5;240m  \u2502\x1b[0m ", P VOREL_SGR("38;5;246", "\u2500\u2500\u2500\u256F") "\n", P "\u252C", \
            P "\u2502", P "\u2500", P "\u2570",                                                                        \
    }

constexpr Runs<char> PLAIN_RUNS = VOREL_PLAIN_RUNS();
constexpr Runs<char> COLOUR_RUNS = VOREL_COLOUR_RUNS();
constexpr Runs<char16_t> PLAIN_RUNS_16 = VOREL_PLAIN_RUNS(u"");
constexpr Runs<char16_t> COLOUR_RUNS_16 = VOREL_COLOUR_RUNS(u"");

#undef VOREL_COLOUR_RUNS
#undef VOREL_PLAIN_RUNS
#undef VOREL_SGR

// The UTF-16 runs are the UTF-8 ones, decoded: checked here, once.
constexpr bool same_text(std::string_view utf8, std::u16string_view utf16) noexcept {
    std::size_t k = 0;
    for (std::size_t i = 0; i < utf8.size(); ++k) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        const std::size_t len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : 3;
        char32_t cp = len == 1 ? b0 : len == 2 ? b0 & 0x1Fu : b0 & 0x0Fu;
        for (std::size_t j = 1; j < len; ++j) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + j]) & 0x3Fu);
        if (k >= utf16.size() || static_cast<char32_t>(utf16[k]) != cp) return false;
        i += len;
    }
    return k == utf16.size();
}

template <template <class> class Table>
constexpr bool same_table(const Table<char>& a, const Table<char16_t>& b) noexcept {
    const auto x = a.all();
    const auto y = b.all();
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (!same_text(x[i], y[i])) return false;
    }
    return true;
}

static_assert(same_table(PLAIN_RUNS, PLAIN_RUNS_16));
static_assert(same_table(COLOUR_RUNS, COLOUR_RUNS_16));
// The words of a label message, in the units of a buffer.
template <class Unit>
struct Words {
    using View = std::basic_string_view<Unit>;
    View found, end_of_input, expected, something_else, comma, or_, any;

    constexpr std::array<View, 7> all() const noexcept {
        return {found, end_of_input, expected, something_else, comma, or_, any};
    }
};

#define VOREL_WORDS(P) \
    { P "found ", P "end of input", P " expected ", P "something else", P ", ", P "or ", P "any" }
constexpr Words<char> WORDS = VOREL_WORDS();
constexpr Words<char16_t> WORDS_16 = VOREL_WORDS(u"");
#undef VOREL_WORDS
static_assert(same_table(WORDS, WORDS_16));

template <class Unit>
constexpr const Words<Unit>& words() noexcept {
    if constexpr (sizeof(Unit) == 2) {
        return WORDS_16;
    } else {
        return WORDS;
    }
}

// The most a colour sequence adds to one piece.
constexpr std::size_t SEQUENCE_SIZE = 15;

template <class Unit, bool COLOURS>
constexpr const Runs<Unit>& runs() noexcept {
    if constexpr (sizeof(Unit) == 2) {
        return COLOURS ? COLOUR_RUNS_16 : PLAIN_RUNS_16;
    } else {
        return COLOURS ? COLOUR_RUNS : PLAIN_RUNS;
    }
}

// A piece in the label colour (a marker glyph or a covered character), or
// in the source text colour.
template <bool COLOURS, class W>
void marked(W& w, typename W::View piece) noexcept {
    if constexpr (COLOURS) w.put(runs<typename W::UnitType, true>().mark_open);
    w.put(piece);
    if constexpr (COLOURS) w.put(runs<typename W::UnitType, true>().close);
}

template <bool COLOURS, class W>
void marked(W& w, std::size_t n, typename W::View piece) noexcept {
    for (std::size_t i = 0; i < n; ++i) marked<COLOURS>(w, piece);
}

template <bool COLOURS, class W>
void source_piece(W& w, bool covered, char32_t c) noexcept {
    constexpr const auto& r = runs<typename W::UnitType, true>();
    if constexpr (COLOURS) w.put(covered ? r.mark_open : r.text_open);
    w.put_char(c);
    if constexpr (COLOURS) w.put(r.close);
}

// Eight bytes at a time: texts here are mostly ASCII.
bool is_ascii(std::string_view s) noexcept {
    const char* p = s.data();
    const std::size_t n = s.size();
    std::uint64_t any = 0;
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 <= n; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            any |= word;
        }
        std::uint64_t last;
        std::memcpy(&last, p + n - 8, 8);
        any |= last;
    } else {
        for (std::size_t i = 0; i < n; ++i) any |= static_cast<unsigned char>(p[i]);
    }
    return (any & 0x8080808080808080u) == 0;
}

bool is_utf8(std::string_view s) noexcept { return is_ascii(s) || unicode::is_valid_utf8(s); }

// A value whose UTF-8 form is well-formed.
bool is_scalar(char32_t c) noexcept { return c < 0xD800 || (c >= 0xE000 && c <= 0x10FFFF); }

std::size_t utf8_size(char32_t c) noexcept { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// White space among ASCII: tab to carriage return, and the space.
bool is_ascii_space(unsigned char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The size of label_message(error); nothing when the message would not be
// well-formed UTF-8 (the general renderer reports that).
std::optional<std::size_t> message_size(const ErrorView& error) noexcept {
    using Kind = ExpectedPattern::Kind;
    if (error.custom_message) {
        if (!is_utf8(*error.custom_message)) return std::nullopt;
        return error.custom_message->size();
    }
    std::size_t n = std::string_view("found  expected ").size();
    if (error.found) {
        if (!is_scalar(*error.found)) return std::nullopt;
        n += 2 + utf8_size(*error.found);
    } else {
        n += std::string_view("end of input").size();
    }
    const auto& expected = error.expected;
    if (expected.empty()) return n + std::string_view("something else").size();
    for (const auto& p : expected) {
        switch (p.kind) {
            case Kind::Char:
                if (!is_scalar(p.ch)) return std::nullopt;
                n += 2 + utf8_size(p.ch);
                break;
            case Kind::Label:
            case Kind::Word:
                if (!is_utf8(p.text)) return std::nullopt;
                n += p.text.size() + (p.kind == Kind::Word ? 2 : 0);
                break;
            case Kind::AnyChar: n += std::string_view("any").size(); break;
            case Kind::SomethingElse: n += std::string_view("something else").size(); break;
            case Kind::EndOfInput: n += std::string_view("end of input").size(); break;
        }
    }
    // ", " after all but the last, "or " before the last of two or more.
    n += 2 * (expected.size() - 1) + (expected.size() > 1 ? 3 : 0);
    return n;
}

// label_message(error), in place.
template <class W>
void write_message(W& w, const ErrorView& error) noexcept {
    using Kind = ExpectedPattern::Kind;
    constexpr const auto& t = words<typename W::UnitType>();
    if (error.custom_message) {
        w.put_text(*error.custom_message);
        return;
    }
    w.put(t.found);
    if (error.found) {
        w.put('\'');
        w.put_char(*error.found);
        w.put('\'');
    } else {
        w.put(t.end_of_input);
    }
    w.put(t.expected);
    const auto& expected = error.expected;
    if (expected.empty()) {
        w.put(t.something_else);
        return;
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (i > 0) w.put(t.comma);
        if (i > 0 && i + 1 == expected.size()) w.put(t.or_);
        const ExpectedPattern& p = expected[i];
        const bool quoted = p.kind == Kind::Char || p.kind == Kind::Word;
        if (quoted) w.put('\'');
        switch (p.kind) {
            case Kind::Char: w.put_char(p.ch); break;
            case Kind::Label:
            case Kind::Word: w.put_text(p.text); break;
            case Kind::AnyChar: w.put(t.any); break;
            case Kind::SomethingElse: w.put(t.something_else); break;
            case Kind::EndOfInput: w.put(t.end_of_input); break;
        }
        if (quoted) w.put('\'');
    }
}

// The line that holds the label, as index_source cuts the text, and the
// label's place in it. Byte offsets into the text.
struct LabelLine {
    std::size_t number = 1;  // 1-based
    std::size_t begin = 0;
    std::size_t shown_end = 0;  // past the last character that is not white space
    std::size_t start_col = 0;
    std::size_t end_col = 0;
    // Of the line without its terminator, for sizing the buffer.
    std::size_t chars = 0;
    std::size_t tabs = 0;
    // ASCII without tabs: every cell one column wide.
    bool narrow = false;
};

// Characters in [from, to) of well-formed UTF-8: the bytes that start one.
std::size_t count_chars(const unsigned char* b, std::size_t from, std::size_t to) noexcept {
    std::size_t n = 0;
    for (std::size_t i = from; i < to; ++i) n += (b[i] & 0xC0) != 0x80;
    return n;
}

bool starts_char(std::string_view text, std::size_t at) noexcept {
    return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// The line of an ASCII text: one pass over its bytes. Line feed, vertical
// tab, form feed and carriage return end a line; CR LF ends one.
std::optional<LabelLine> locate_label_ascii(std::string_view text, std::size_t start, std::size_t end) noexcept {
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t len = text.size();
    LabelLine line;
    line.shown_end = 0;
    for (std::size_t i = 0; i < len; ++i) {
        const unsigned char c = b[i];
        if (c > ' ') {
            line.shown_end = i + 1;
            continue;
        }
        if (c == '\t') {
            ++line.tabs;
        } else if (c >= '\n' && c <= '\r') {
            const std::size_t terminator = c == '\r' && i + 1 < len && b[i + 1] == '\n' ? 2 : 1;
            if (i + terminator > start) {
                line.chars = i - line.begin;
                break;
            }
            i += terminator - 1;
            line.begin = line.shown_end = i + 1;
            line.tabs = 0;
            ++line.number;
            continue;
        } else if (c != ' ') {
            line.shown_end = i + 1;  // a control character, shown
        }
        line.chars = i + 1 - line.begin;
    }
    if (line.begin == len && line.number > 1) return std::nullopt;
    if (line.shown_end < line.begin) line.shown_end = line.begin;
    line.chars = std::max(line.chars, line.shown_end - line.begin);
    line.start_col = start - line.begin;
    line.end_col = end - line.begin;
    line.narrow = line.tabs == 0;
    return line;
}

// Nothing for a label that lies behind a final line terminator; the
// general renderer places it on the line before.
std::optional<LabelLine> locate_label(std::string_view text, std::size_t start, std::size_t end) noexcept {
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t len = text.size();
    LabelLine line;
    std::size_t content_end = len;
    for (std::size_t i = 0; i < len;) {
        std::size_t terminator = 0;
        if (b[i] < 0x80) {
            if (b[i] < '\n' || b[i] > '\r') {
                ++i;
                continue;
            }
            terminator = b[i] == '\r' && i + 1 < len && b[i + 1] == '\n' ? 2 : 1;
        } else {
            const auto d = unicode::decode_utf8(text.data() + i, len - i);
            if (d.cp != U'\u0085' && d.cp != U'\u2028' && d.cp != U'\u2029') {
                i += d.len;
                continue;
            }
            terminator = d.len;
        }
        if (i + terminator > start) {
            content_end = i;
            break;
        }
        i += terminator;
        line.begin = i;
        ++line.number;
    }
    if (line.begin == len && line.number > 1) return std::nullopt;
    line.shown_end = line.begin;
    for (std::size_t i = line.begin; i < content_end;) {
        ++line.chars;
        if (b[i] < 0x80) {
            line.tabs += b[i] == '\t';
            if (!is_ascii_space(b[i++])) line.shown_end = i;
            continue;
        }
        const auto d = unicode::decode_utf8(text.data() + i, len - i);
        i += d.len;
        if (!unicode::is_white_space(d.cp)) line.shown_end = i;
    }
    line.start_col = count_chars(b, line.begin, start);
    line.end_col = count_chars(b, line.begin, end);
    return line;
}

// Calls f(k, width) for the columns 0 to last of the line's cells; a column
// past the shown text is one wide.
template <class F>
void for_each_column(std::string_view text, const LabelLine& line, std::size_t last, F&& f) {
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = line.begin;
    for (std::size_t k = 0; k <= last; ++k) {
        std::size_t width = 1;
        if (i < line.shown_end) {
            if (b[i] < 0x80) {
                if (b[i] == '\t') width = 4 - (k % 4);
                ++i;
            } else {
                const auto d = unicode::decode_utf8(text.data() + i, text.size() - i);
                i += d.len;
                // White space and the C1 controls are one wide.
                if (!unicode::is_white_space(d.cp) && d.cp > 0x9F) {
                    width = static_cast<std::size_t>(unicode::display_width(d.cp));
                }
            }
        }
        f(k, width);
    }
}

std::size_t decimal_size(std::size_t v) noexcept {
    std::size_t n = 1;
    for (; v >= 10; v /= 10) ++n;
    return n;
}

// The most the report takes, in bytes of UTF-8 or units of UTF-16: the fixed
// runs less than 128 and 9 for each digit of the margin, the numbers at
// most 60. The source row takes each byte once and a tab's three more
// spaces; the marker and arrow rows take at most 2 columns for a cell, a
// tab's 4, and 3 bytes for a column; with colours every piece adds a
// sequence.
template <bool COLOURS>
std::size_t single_bound(std::string_view source_id, const LabelLine& line, std::size_t message_len) noexcept {
    const std::size_t sequence = COLOURS ? SEQUENCE_SIZE : 0;
    const std::size_t cell_columns = 2 * (line.end_col + 2) + 2 * line.tabs;
    return 256 + 16 * decimal_size(line.number) + source_id.size() + message_len + (line.shown_end - line.begin) +
           3 * line.tabs + sequence * (line.chars + 3 * line.tabs) + 2 * cell_columns * (3 + sequence);
}

// The report of one label into w, in w's units.
template <bool COLOURS, class W>
void write_single(W& w, std::string_view source_id, std::string_view text, const ErrorView& error,
                  const LabelLine& line) {
    constexpr const auto& r = runs<typename W::UnitType, COLOURS>();
    const std::size_t c = line.start_col;
    const std::size_t e = line.end_col;
    const std::size_t margin_width = decimal_size(line.number);

    const bool one_digit = margin_width == 1;
    using View = typename W::View;
    // A fixed run around a margin of spaces: joined in one piece for a
    // one-digit margin, else written around `spaces` spaces.
    const auto around_margin = [&](View joined, View open, std::size_t spaces, View close) {
        if (one_digit) {
            w.put(joined);
            return;
        }
        w.put(open);
        w.fill(spaces, ' ');
        w.put(close);
    };
    // The margin of the marker and arrow rows.
    const auto label_margin = [&] { around_margin(r.label_1, r.label_open, margin_width + 1, r.label_close); };

    around_margin(r.head_1, r.header, margin_width + 2, r.location_open);
    w.put_text(source_id);
    w.put(':');
    w.put_decimal(line.number);
    w.put(':');
    w.put_decimal(c + 1);
    around_margin(r.frame_1, r.location_close, margin_width + 2, r.frame);

    // Source row: a piece per character, one per space of a tab.
    w.put(r.source_open);
    w.put_decimal(line.number);
    w.put(r.source_close);
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    // A narrow line holds no white space but the space: shown as it is.
    const bool verbatim = !COLOURS && line.narrow;
    if (verbatim) w.put_text(text.substr(line.begin, line.shown_end - line.begin));
    for (std::size_t i = verbatim ? line.shown_end : line.begin, k = 0; i < line.shown_end; ++k) {
        const bool covered = k >= c && k < e;
        if (b[i] < 0x80) {
            if (b[i] == '\t') {
                for (std::size_t n = 4 - (k % 4); n > 0; --n) source_piece<COLOURS>(w, covered, U' ');
            } else if constexpr (COLOURS) {
                source_piece<COLOURS>(w, covered, is_ascii_space(b[i]) ? U' ' : char32_t{b[i]});
            } else {
                w.put(is_ascii_space(b[i]) ? ' ' : static_cast<char>(b[i]));
            }
            ++i;
            continue;
        }
        const auto d = unicode::decode_utf8(text.data() + i, text.size() - i);
        source_piece<COLOURS>(w, covered, unicode::is_white_space(d.cp) ? U' ' : d.cp);
        i += d.len;
    }
    w.put('\n');

    // Marker row.
    label_margin();
    if (line.narrow) {
        w.fill(c, ' ');
        marked<COLOURS>(w, e > c ? r.tee : r.vertical);
        w.fill(e + 1 - c, ' ');
    } else {
        for_each_column(text, line, e + 1, [&](std::size_t k, std::size_t width) {
            if (k != c || width == 0) {
                w.fill(width, ' ');
            } else if (e > c) {
                marked<COLOURS>(w, r.tee);
                marked<COLOURS>(w, width - 1, r.horizontal);
            } else {
                marked<COLOURS>(w, r.vertical);
                w.fill(width - 1, ' ');
            }
        });
    }
    w.put('\n');

    // Arrow row.
    label_margin();
    if (line.narrow) {
        w.fill(c, ' ');
        marked<COLOURS>(w, r.bottom_left);
        marked<COLOURS>(w, e + 1 - c, r.horizontal);
    } else {
        for_each_column(text, line, e + 1, [&](std::size_t k, std::size_t width) {
            if (k < c) {
                w.fill(width, ' ');
            } else if (k == c) {
                if (width == 0) return;
                marked<COLOURS>(w, r.bottom_left);
                marked<COLOURS>(w, width - 1, r.horizontal);
            } else {
                marked<COLOURS>(w, width, r.horizontal);
            }
        });
    }
    w.put(' ');
    write_message(w, error);
    w.put('\n');

    // Closing row: one piece.
    if (one_digit) {
        w.put(r.closing_1);
    } else {
        w.put(r.closing_open);
        for (std::size_t i = 0; i < margin_width + 2; ++i) w.put(r.horizontal);
        w.put(r.closing);
    }
}

template <bool COLOURS>
std::string render_single(std::string_view source_id, std::string_view text, const ErrorView& error,
                          const LabelLine& line, std::size_t message_len) {
    const std::size_t bound = single_bound<COLOURS>(source_id, line, message_len);
    // A short report goes through a buffer on the stack, and the string is
    // made once at its size.
    char stack[STACK_BUFFER];
    std::string heap;
    char* const buffer = bound + SLACK <= STACK_BUFFER ? stack : (heap.resize(bound + SLACK), heap.data());
    PresizedBuffer<char> w(buffer);
    write_single<COLOURS>(w, source_id, text, error, line);
    const auto size = static_cast<std::size_t>(w.pos() - buffer);
    if (buffer == stack) return std::string(stack, size);
    heap.resize(size);
    return heap;
}

template <bool COLOURS>
bool render_single_16(std::string_view source_id, std::string_view text, const ErrorView& error, const LabelLine& line,
                      std::size_t message_len, Utf16Report& out) {
    PresizedBuffer<char16_t> w(out.reserve(single_bound<COLOURS>(source_id, line, message_len) + SLACK));
    write_single<COLOURS>(w, source_id, text, error, line);
    if (w.astral()) return false;
    out.finish(w.pos());
    return true;
}

// What a label must be for the one-label renderer: its line, and the size
// of its message; nothing for what it leaves to the general renderer.
struct SingleLabel {
    LabelLine line;
    std::size_t message_len;
    bool ascii;  // the whole text
};

std::optional<SingleLabel> single_label(std::string_view source_id, std::string_view text,
                                        const ErrorView& error) noexcept {
    if (error.start > error.end || error.end > text.size()) return std::nullopt;
    if (!starts_char(text, error.start) || !starts_char(text, error.end)) return std::nullopt;
    const bool ascii = is_ascii(text);
    if ((!ascii && !unicode::is_valid_utf8(text)) || !is_utf8(source_id)) return std::nullopt;
    const auto message_len = message_size(error);
    if (!message_len) return std::nullopt;
    const auto line =
        ascii ? locate_label_ascii(text, error.start, error.end) : locate_label(text, error.start, error.end);
    if (!line) return std::nullopt;
    return SingleLabel{*line, *message_len, ascii};
}

}  // namespace

void Utf16Report::finish(const char16_t* end) noexcept {
    size_ = static_cast<std::size_t>(end - data_);
    std::size_t i = 0;
    std::uint64_t bits = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    __m128i v = _mm_setzero_si128();
    for (; i + 8 <= size_; i += 8) v = _mm_or_si128(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(data_ + i)));
    bits = static_cast<std::uint64_t>(_mm_cvtsi128_si64(v)) |
           static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
#endif
    for (; i + 4 <= size_; i += 4) {
        std::uint64_t word;
        std::memcpy(&word, data_ + i, 8);
        bits |= word;
    }
    for (; i < size_; ++i) bits |= data_[i];
    bits |= bits >> 32;
    bits |= bits >> 16;
    bits_ = static_cast<char16_t>(bits);
}

ReportSource index_source(std::string_view text) {
    ReportSource source;
    source.text = text;
    if (text.empty()) {
        source.lines.push_back(SourceLine{});
        return source;
    }
    SourceLine current;
    std::size_t chars = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto d = unicode::decode_utf8(text.data() + i, text.size() - i);
        i += d.len;
        ++chars;
        if (!is_line_terminator(d.cp)) continue;
        if (d.cp == U'\r' && i < text.size() && text[i] == '\n') {
            ++i;
            ++chars;
        }
        current.len = chars - current.offset;
        current.byte_len = i - current.byte_offset;
        source.lines.push_back(current);
        current = SourceLine{chars, 0, i, 0};
    }
    if (current.byte_offset < text.size()) {
        current.len = chars - current.offset;
        current.byte_len = text.size() - current.byte_offset;
        source.lines.push_back(current);
    }
    source.char_len = chars;
    source.byte_len = text.size();
    return source;
}

std::uint8_t LabelPalette::next() noexcept {
    a_ = static_cast<std::uint16_t>(a_ + 24262u);
    b_ = static_cast<std::uint16_t>(b_ + 55202u);
    c_ = static_cast<std::uint16_t>(c_ + 20606u);
    // Every step is stored in single precision, so no fused multiply-add
    // or wider intermediate can change the result.
    const auto scaled = [](std::uint16_t counter) {
        volatile float q = static_cast<float>(counter) / 65535.0f;
        volatile float half = q * 0.5f;
        return 0.5f + half;
    };
    volatile float t0 = scaled(a_);
    volatile float t1 = scaled(b_);
    volatile float t2 = scaled(c_);
    volatile float product = t1 * 30.0f;
    volatile float v = product;
    product = t2 * 5.0f;
    v = v + product;
    product = t0 * 180.0f;
    v = v + product;
    return static_cast<std::uint8_t>(16 + static_cast<int>(v));
}

std::string label_message(const GrammarError& error) {
    if (error.custom_message) return *error.custom_message;
    std::string out = "found ";
    if (error.found) {
        out += '\'';
        append_utf8(out, *error.found);
        out += '\'';
    } else {
        out += "end of input";
    }
    out += " expected ";
    const auto& expected = error.expected;
    if (expected.empty()) {
        out += "something else";
    } else {
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (i + 1 == expected.size() && i > 0) out += "or ";
            append_pattern(out, expected[i]);
            if (i + 1 < expected.size()) out += ", ";
        }
    }
    return out;
}

std::optional<ParseReport> build_parse_report(ReportSource source, std::vector<GrammarError> errors,
                                              std::string_view source_id) {
    if (errors.empty()) return std::nullopt;
    ParseReport report;
    report.source = std::move(source);
    report.source_id = std::string(source_id);
    report.span_start = errors.front().start;
    report.span_end = errors.front().end;
    LabelPalette palette;
    report.labels.reserve(errors.size());
    for (const auto& error : errors) {
        if (error.start > error.end) failure::panic("Label start is after its end");
        report.labels.push_back(ReportLabel{error.start, error.end, label_message(error), palette.next()});
    }
    return report;
}

std::string render_parse_report(ParseReport report, bool colours) {
    const ReportSource& source = report.source;
    const std::vector<PlacedLabel> placed = place_labels(report);
    std::size_t widest_line = 1;
    for (const auto& p : placed) widest_line = std::max(widest_line, p.line + 1);
    const std::size_t margin_width = decimal_digits(widest_line);

    const std::size_t span_pos = char_position(source.text, report.span_start);
    const std::size_t span_line = line_of(source, span_pos);
    const std::size_t span_col = span_pos - source.lines[span_line].offset;

    ReportCanvas canvas(colours);
    write_header_row(canvas);
    write_location_row(canvas, margin_width, report.source_id, span_line + 1, span_col + 1);
    write_frame_row(canvas, margin_width);
    const std::string row_margin = label_margin(margin_width);
    for (const auto& p : placed) {
        const LabelBlock block = label_block(source, p);
        write_source_row(canvas, margin_width, block);
        write_marker_row(canvas, row_margin, block);
        write_arrow_row(canvas, row_margin, block);
    }
    write_closing_row(canvas, margin_width);
    return rendered_text(std::move(canvas).take());
}

std::string render_parse_report(ParseReport report) {
    const bool colours = term_colour::stderr_colours();
    return render_parse_report(std::move(report), colours);
}

std::optional<std::string> render_single_label(std::string_view source_id, std::string_view text,
                                               const GrammarError& error, bool colours) {
    return render_single_label(source_id, text, ErrorView::of(error), colours);
}

std::optional<std::string> render_single_label(std::string_view source_id, std::string_view text,
                                               const ErrorView& error, bool colours) {
    const auto label = single_label(source_id, text, error);
    if (!label) return std::nullopt;
    if (colours) return render_single<true>(source_id, text, error, label->line, label->message_len);
    return render_single<false>(source_id, text, error, label->line, label->message_len);
}

bool render_single_label_utf16(std::string_view source_id, std::string_view text, const GrammarError& error,
                               bool colours, Utf16Report& out) {
    return render_single_label_utf16(source_id, text, ErrorView::of(error), colours, out);
}

bool render_single_label_utf16(std::string_view source_id, std::string_view text, const ErrorView& error, bool colours,
                               Utf16Report& out) {
    const auto label = single_label(source_id, text, error);
    if (!label) return false;
    // A character above U+FFFF comes mostly from the shown line (which the
    // found character is in): found before rendering, it costs no rendering.
    // The renderer finds any other.
    if (!label->ascii) {
        const auto* b = reinterpret_cast<const unsigned char*>(text.data());
        for (std::size_t i = label->line.begin; i < label->line.shown_end; ++i) {
            if (b[i] >= 0xF0) return false;
        }
    }
    if (colours) return render_single_16<true>(source_id, text, error, label->line, label->message_len, out);
    return render_single_16<false>(source_id, text, error, label->line, label->message_len, out);
}

bool report_parse_error_utf16(std::string_view source_id, const char* text, std::size_t len, const ScannedError& error,
                              Utf16Report& out) {
    // A captured trace would follow the report in the exception's text.
    if (error::message_captures_trace()) return false;
    return render_single_label_utf16(source_id, std::string_view(text, len), error.view(),
                                     term_colour::stderr_colours(), out);
}

ParseError report_parse_error(std::string_view source_id, const char* text, std::size_t len, GrammarError error) {
    auto rendered = render_single_label(source_id, std::string_view(text, len), error, term_colour::stderr_colours());
    if (rendered) return ParseError(std::move(*rendered));
    std::vector<GrammarError> errors;
    errors.push_back(std::move(error));
    return report_parse_errors(source_id, text, len, std::move(errors));
}

ParseError report_parse_error(std::string_view source_id, const char* text, std::size_t len,
                              const ScannedError& error) {
    auto rendered =
        render_single_label(source_id, std::string_view(text, len), error.view(), term_colour::stderr_colours());
    if (rendered) return ParseError(std::move(*rendered));
    return report_parse_error(source_id, text, len, error.to_grammar_error());
}

ParseError report_parse_errors(std::string_view source_id, const char* text, std::size_t len,
                               std::vector<GrammarError> errors) {
    if (errors.size() == 1) {
        auto rendered =
            render_single_label(source_id, std::string_view(text, len), errors.front(), term_colour::stderr_colours());
        if (rendered) return ParseError(std::move(*rendered));
    }
    ReportSource source = index_source(std::string_view(text, len));
    auto report = build_parse_report(std::move(source), std::move(errors), source_id);
    if (!report) failure::panic("Parse failed without an error to report");
    return ParseError(render_parse_report(std::move(*report)));
}

}  // namespace vorel::package::version
