// The general renderer: indexes the text by lines, builds the report of any
// list of errors and renders it label by label through a canvas that wraps
// each styled piece in its colour.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/number.hpp"
#include "failure/panic.hpp"
#include "package/version/report.hpp"
#include "package/version/report_rules.hpp"
#include "term_colour/term_colour.hpp"
#include "unicode/unicode.hpp"

namespace vorel::package::version {

namespace {

using namespace report_rules;

// Number of characters in the first `offset` bytes of the text.
std::size_t char_position(std::string_view text, std::size_t offset) noexcept {
    // Clamping keeps an offset past the end from reading beyond the text. A character whose bytes
    // straddle the offset is counted whole, because `i` steps over all of its bytes. For example,
    // with "aé b", where é takes two bytes, an offset of 3 gives 2.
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

// Appends to a string, for the label message.
class StringWriter {
public:
    using UnitType = char;
    using View = std::string_view;

    // Gives write_message the writer shape it calls (UnitType, put, put_char, put_text) and writes
    // straight into the caller's string, which must outlive the writer.
    explicit StringWriter(std::string& out) noexcept : out_(out) {}
    void put(View s) { out_.append(s); }
    void put(char c) { out_ += c; }
    void put_char(char32_t c) {
        // Four bytes hold any UTF-8 encoding. The count that encode_utf8 returns is the number of
        // bytes appended.
        char buf[4];
        out_.append(buf, unicode::encode_utf8(c, buf));
    }
    void put_text(std::string_view s) { out_.append(s); }

private:
    std::string& out_;
};

// The report's bytes as they are written; with colours on, each styled
// piece is wrapped in its own colour sequence.
class ReportCanvas {
public:
    explicit ReportCanvas(bool colours) : colours_(colours) {}

    void plain(std::string_view s) { out_.append(s); }
    void plain(std::size_t n, char c) { out_.append(n, c); }
    // With colours on, "Error:" in code "31" becomes ESC[31mError:ESC[0m. Every call opens and
    // resets on its own, so no style leaks into the next piece.
    void styled(std::string_view s, std::string_view code) {
        if (!colours_) {
            out_.append(s);
            return;
        }
        out_.append(VOREL_SGR_OPEN);
        out_.append(code);
        out_.append(VOREL_SGR_END);
        out_.append(s);
        out_.append(VOREL_SGR_RESET);
    }
    // `n` styled pieces of `s` each.
    void styled(std::size_t n, std::string_view s, std::string_view code) {
        // Each repetition gets its own open and reset pair, so three pieces give three wrapped
        // copies rather than one wrapped run.
        for (std::size_t i = 0; i < n; ++i) styled(s, code);
    }
    // Moves the buffer out, so this only works on an rvalue canvas. The canvas is left spent after
    // the call.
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

// Cells are indexed by character, so cell k is column k of the label's start_col and end_col. The
// chars and bytes vectors stay parallel: each pop removes the same character from both.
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
    while (!chars.empty() && is_white(chars.back())) {
        chars.pop_back();
        bytes.pop_back();
    }
    // Cell widths are counted per character index, not per accumulated display column. A tab at k
    // = 1 gets width 3 and writes three single-space pieces.
    std::vector<Cell> cells(chars.size());
    for (std::size_t k = 0; k < chars.size(); ++k) {
        const char32_t c = chars[k];
        Cell& cell = cells[k];
        cell.width = cell_width(c, k);
        if (c == U'\t') {
            cell.pieces.assign(cell.width, " ");
        } else if (shown_char(c) != c) {
            cell.pieces.emplace_back(" ");
        } else {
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
    // Taken from the placed line index plus one. The margin width must have at least as many
    // digits, which render_parse_report ensures by sizing it from the largest line.
    std::size_t number;  // 1-based line number
    std::vector<Cell> cells;
    std::size_t start_col;
    std::size_t end_col;
    // An SGR code string such as "38;5;" followed by the palette's decimal index.
    std::string colour;
    std::string_view message;

    // A column past the end of the shown text is one wide.
    std::size_t width_of(std::size_t k) const noexcept { return k < cells.size() ? cells[k].width : 1; }
};

// The byte slice includes the line's terminator. source_cells strips it along with any other
// trailing white space.
LabelBlock label_block(const ReportSource& source, const PlacedLabel& placed) {
    const SourceLine& line = source.lines[placed.line];
    return LabelBlock{placed.line + 1,
                      source_cells(source.text.substr(line.byte_offset, line.byte_len)),
                      placed.start_col,
                      placed.end_col,
                      std::string(VOREL_COLOUR_256) + std::string(base::decimal(placed.label->colour)),
                      placed.label->message};
}

void write_header_row(ReportCanvas& canvas) {
    canvas.styled("Error:", VOREL_RED);
    canvas.plain(" \n");
}

void write_location_row(ReportCanvas& canvas, std::size_t margin_width, std::string_view source_id, std::size_t line,
                        std::size_t column) {
    // The spaces are two wider than the margin, so ╭ sits under the │ of the source rows. A margin
    // width of 1 gives three spaces.
    canvas.plain(margin_width + 2, ' ');
    canvas.styled(VOREL_TOP_LEFT, VOREL_FRAME);
    canvas.styled(VOREL_HORIZONTAL, VOREL_FRAME);
    canvas.styled("[", VOREL_FRAME);
    canvas.plain(" ");
    canvas.plain(source_id);
    canvas.plain(":");
    canvas.plain(base::decimal(line));
    canvas.plain(":");
    canvas.plain(base::decimal(column));
    canvas.plain(" ");
    canvas.styled("]", VOREL_FRAME);
    canvas.plain("\n");
}

void write_frame_row(ReportCanvas& canvas, std::size_t margin_width) {
    canvas.plain(margin_width + 2, ' ');
    canvas.styled(VOREL_VERTICAL, VOREL_FRAME);
    canvas.plain("\n");
}

void write_source_row(ReportCanvas& canvas, std::size_t margin_width, const LabelBlock& block) {
    std::string margin(margin_width - base::decimal_size(block.number), ' ');
    margin += base::decimal(block.number);
    margin += ' ';
    margin += VOREL_VERTICAL;
    canvas.plain(" ");
    canvas.styled(margin, VOREL_FRAME);
    canvas.plain(" ");
    for (std::size_t k = 0; k < block.cells.size(); ++k) {
        // Columns are half-open, start_col ≤ k < end_col. An empty label (start equals end)
        // colours nothing here.
        const bool covered = k >= block.start_col && k < block.end_col;
        const std::string_view code = covered ? std::string_view(block.colour) : VOREL_SOURCE_TEXT;
        for (const auto& piece : block.cells[k].pieces) canvas.styled(piece, code);
    }
    canvas.plain("\n");
}

// The margin of the marker and arrow rows: blank and │, as wide as the
// source row's line number and │.
std::string label_margin(std::size_t margin_width) {
    std::string margin(margin_width + 1, ' ');
    margin += VOREL_VERTICAL;
    return margin;
}

void write_label_margin(ReportCanvas& canvas, std::string_view margin) {
    canvas.plain(" ");
    canvas.styled(margin, VOREL_MARGIN);
    canvas.plain(" ");
}

void write_marker_row(ReportCanvas& canvas, std::string_view margin, const LabelBlock& block) {
    const std::size_t c = block.start_col;
    const std::size_t e = block.end_col;
    write_label_margin(canvas, margin);
    // Runs through e + 1, so with c = 2, e = 5 and one-wide cells, this writes two spaces, ┬ and
    // four spaces. When the cell at c has width 0, only spaces are written and no marker appears.
    for (std::size_t k = 0; k <= e + 1; ++k) {
        const std::size_t width = block.width_of(k);
        // An empty label (e equals c) gets │ instead of ┬ followed by ─.
        if (k != c || width == 0) {
            canvas.plain(width, ' ');
        } else if (e > c) {
            canvas.styled(VOREL_TEE, block.colour);
            canvas.styled(width - 1, VOREL_HORIZONTAL, block.colour);
        } else {
            canvas.styled(VOREL_VERTICAL, block.colour);
            canvas.plain(width - 1, ' ');
        }
    }
    canvas.plain("\n");
}

void write_arrow_row(ReportCanvas& canvas, std::string_view margin, const LabelBlock& block) {
    const std::size_t c = block.start_col;
    write_label_margin(canvas, margin);
    // With c = 2, e = 5 and one-wide cells, this writes two spaces and then ╰ with four ─. The
    // message follows after one more space.
    for (std::size_t k = 0; k <= block.end_col + 1; ++k) {
        const std::size_t width = block.width_of(k);
        if (k < c) {
            canvas.plain(width, ' ');
        } else if (k == c) {
            // A zero-width cell at the start column skips the ╰. The ─ of later columns is still
            // drawn.
            if (width == 0) continue;
            canvas.styled(VOREL_BOTTOM_LEFT, block.colour);
            canvas.styled(width - 1, VOREL_HORIZONTAL, block.colour);
        } else {
            canvas.styled(width, VOREL_HORIZONTAL, block.colour);
        }
    }
    canvas.plain(" ");
    canvas.plain(block.message);
    canvas.plain("\n");
}

void write_closing_row(ReportCanvas& canvas, std::size_t margin_width) {
    std::string closing;
    // Written as one frame piece with no leading space. A margin width of 1 gives ───╯.
    for (std::size_t i = 0; i < margin_width + 2; ++i) closing += VOREL_HORIZONTAL;
    closing += VOREL_BOTTOM_RIGHT;
    canvas.styled(closing, VOREL_FRAME);
    canvas.plain("\n");
}

// The rendered bytes as text, or the failure text when they are not UTF-8.
std::string rendered_text(std::string bytes) {
    // The whole output is checked because the source text, the source id and messages can carry
    // bytes that are not UTF-8. The offset counts bytes of the rendered output, colour sequences
    // included.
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
        // Labels hold byte offsets. Converting both ends to characters lets the columns line up
        // with the character-indexed cells.
        const std::size_t start = char_position(source.text, label.start);
        const std::size_t end = char_position(source.text, label.end);
        const std::size_t li = line_of(source, start);
        const std::size_t line_offset = source.lines[li].offset;
        // Both columns are taken relative to the start's line. An end on a later line yields an
        // end column past this line's cells.
        placed.push_back(PlacedLabel{&label, li, start - line_offset, end - line_offset});
    }
    return placed;
}

}  // namespace

ReportSource index_source(std::string_view text) {
    ReportSource source;
    source.text = text;
    // An empty text still gets one empty line, so line_of and the `lines[...]` lookups in
    // rendering always find a line.
    if (text.empty()) {
        source.lines.push_back(SourceLine{});
        return source;
    }
    SourceLine current;
    std::size_t chars = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto d = unicode::decode_utf8(text.data() + i, text.size() - i);
        // A carriage return followed by a line feed gives 2, which is more than its own one-byte
        // length.
        const std::size_t terminator = terminator_size(text, i, d.cp, d.len);
        i += d.len;
        ++chars;
        if (terminator == 0) continue;
        if (terminator > d.len) {
            // The line feed after a carriage return.
            ++i;
            ++chars;
        }
        current.len = chars - current.offset;
        current.byte_len = i - current.byte_offset;
        source.lines.push_back(current);
        // In SourceLine, the positions are character offset, character length, byte offset and
        // byte length, with the lengths filled in when the line closes.
        current = SourceLine{chars, 0, i, 0};
    }
    // Only unterminated trailing text adds a line. A text that ends in a terminator gets no empty
    // last line, so a position at its end falls on the previous line.
    if (current.byte_offset < text.size()) {
        current.len = chars - current.offset;
        current.byte_len = text.size() - current.byte_offset;
        source.lines.push_back(current);
    }
    return source;
}

std::uint8_t LabelPalette::next() noexcept {
    // The counters wrap modulo 65536, so the colour sequence repeats over their period.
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
    // The weighted sum is formed in a fixed order: (t1·30 + t2·5) + t0·180. Each t lies in [0.5,
    // 1], so v is in [107.5, 215] and the index returned is in [123, 231]. Keep the first value of
    // a fresh palette equal to VOREL_FIRST_LABEL, which the one-label renderer uses in place of
    // this call.
    volatile float product = t1 * 30.0f;
    volatile float v = product;
    product = t2 * 5.0f;
    v = v + product;
    product = t0 * 180.0f;
    v = v + product;
    return static_cast<std::uint8_t>(16 + static_cast<int>(v));
}

std::string label_message(const GrammarError& error) {
    std::string out;
    StringWriter w(out);
    // No UTF-8 check is made here. Bad bytes in a message reach the canvas and are caught when
    // rendered_text checks the whole output.
    write_message(w, ErrorView::of(error));
    return out;
}

std::optional<ParseReport> build_parse_report(ReportSource source, std::vector<GrammarError> errors,
                                              std::string_view source_id) {
    // With no errors, there is no report to build.
    if (errors.empty()) return std::nullopt;
    ParseReport report;
    report.source = std::move(source);
    report.source_id = std::string(source_id);
    // The location row points at the first error's start.
    report.span_start = errors.front().start;
    // One palette serves the whole report, so labels take successive colours in error order.
    LabelPalette palette;
    report.labels.reserve(errors.size());
    for (const auto& error : errors) {
        // An end past the text passes this check and is clamped later by char_position.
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
    const std::size_t margin_width = base::decimal_size(widest_line);

    const std::size_t span_pos = char_position(source.text, report.span_start);
    const std::size_t span_line = line_of(source, span_pos);
    const std::size_t span_col = span_pos - source.lines[span_line].offset;

    ReportCanvas canvas(colours);
    write_header_row(canvas);
    write_location_row(canvas, margin_width, report.source_id, span_line + 1, span_col + 1);
    write_frame_row(canvas, margin_width);
    const std::string row_margin = label_margin(margin_width);
    // Each label gets its own three rows in error order, even when several labels share a line.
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
    // Colour is decided by whether stderr takes colours.
    const bool colours = term_colour::stderr_colours();
    return render_parse_report(std::move(report), colours);
}

}  // namespace vorel::package::version
