#include "package/version/report.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "failure/panic.hpp"
#include "term_colour/term_colour.hpp"
#include "unicode/unicode.hpp"

namespace vorel::package::version {

namespace {

bool is_line_terminator(char32_t c) noexcept {
    return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == U'\u0085' || c == U'\u2028' ||
           c == U'\u2029';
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

constexpr std::string_view kHorizontal = "\u2500";  // ─
constexpr std::string_view kVertical = "\u2502";    // │
constexpr std::string_view kTopLeft = "\u256D";     // ╭
constexpr std::string_view kBottomLeft = "\u2570";  // ╰
constexpr std::string_view kBottomRight = "\u256F"; // ╯
constexpr std::string_view kTee = "\u252C";         // ┬

constexpr std::string_view kRed = "31";
constexpr std::string_view kFrame = "38;5;246";
constexpr std::string_view kMargin = "38;5;240";
constexpr std::string_view kSourceText = "38;5;249";

class Writer {
public:
    explicit Writer(bool colours) : colours_(colours) {}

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

struct PlacedLabel {
    const ReportLabel* label;
    std::size_t line;  // index into the source's lines
    std::size_t start_col;
    std::size_t end_col;
};

void write_label_block(Writer& w, const ReportSource& source, const PlacedLabel& placed,
                       std::size_t margin_width) {
    const SourceLine& line = source.lines[placed.line];
    const std::vector<Cell> cells = source_cells(source.text.substr(line.byte_offset, line.byte_len));
    const std::size_t number = placed.line + 1;
    const std::size_t c = placed.start_col;
    const std::size_t e = placed.end_col;
    const std::string colour = "38;5;" + std::to_string(placed.label->colour);

    // Source row.
    std::string margin(margin_width - decimal_digits(number), ' ');
    margin += std::to_string(number);
    margin += ' ';
    margin += kVertical;
    w.plain(" ");
    w.styled(margin, kFrame);
    w.plain(" ");
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const bool covered = k >= c && k < e;
        for (const auto& piece : cells[k].pieces) w.styled(piece, covered ? std::string_view(colour) : kSourceText);
    }
    w.plain("\n");

    const auto width_of = [&](std::size_t k) { return k < cells.size() ? cells[k].width : std::size_t{1}; };
    std::string row_margin(margin_width + 1, ' ');
    row_margin += kVertical;

    // Marker row.
    w.plain(" ");
    w.styled(row_margin, kMargin);
    w.plain(" ");
    for (std::size_t k = 0; k <= e + 1; ++k) {
        const std::size_t width = width_of(k);
        if (k != c || width == 0) {
            w.plain(width, ' ');
        } else if (e > c) {
            w.styled(kTee, colour);
            for (std::size_t i = 1; i < width; ++i) w.styled(kHorizontal, colour);
        } else {
            w.styled(kVertical, colour);
            w.plain(width - 1, ' ');
        }
    }
    w.plain("\n");

    // Arrow row.
    w.plain(" ");
    w.styled(row_margin, kMargin);
    w.plain(" ");
    for (std::size_t k = 0; k <= e + 1; ++k) {
        const std::size_t width = width_of(k);
        if (k < c) {
            w.plain(width, ' ');
        } else if (k == c) {
            if (width == 0) continue;
            w.styled(kBottomLeft, colour);
            for (std::size_t i = 1; i < width; ++i) w.styled(kHorizontal, colour);
        } else {
            for (std::size_t i = 0; i < width; ++i) w.styled(kHorizontal, colour);
        }
    }
    w.plain(" ");
    w.plain(placed.label->message);
    w.plain("\n");
}

}  // namespace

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

RenderedReport render_parse_report(ParseReport report, bool colours) {
    const ReportSource& source = report.source;
    std::vector<PlacedLabel> placed;
    placed.reserve(report.labels.size());
    std::size_t widest_line = 1;
    for (const auto& label : report.labels) {
        const std::size_t start = char_position(source.text, label.start);
        const std::size_t end = char_position(source.text, label.end);
        const std::size_t li = line_of(source, start);
        const std::size_t line_offset = source.lines[li].offset;
        placed.push_back(PlacedLabel{&label, li, start - line_offset, end - line_offset});
        widest_line = std::max(widest_line, li + 1);
    }
    const std::size_t margin_width = decimal_digits(widest_line);

    const std::size_t span_pos = char_position(source.text, report.span_start);
    const std::size_t span_line = line_of(source, span_pos);
    const std::size_t span_col = span_pos - source.lines[span_line].offset;

    Writer w(colours);
    w.styled("Error:", kRed);
    w.plain(" \n");

    w.plain(margin_width + 2, ' ');
    w.styled(kTopLeft, kFrame);
    w.styled(kHorizontal, kFrame);
    w.styled("[", kFrame);
    w.plain(" ");
    w.plain(report.source_id);
    w.plain(":" + std::to_string(span_line + 1) + ":" + std::to_string(span_col + 1));
    w.plain(" ");
    w.styled("]", kFrame);
    w.plain("\n");

    w.plain(margin_width + 2, ' ');
    w.styled(kVertical, kFrame);
    w.plain("\n");

    for (const auto& p : placed) write_label_block(w, source, p, margin_width);

    std::string closing;
    for (std::size_t i = 0; i < margin_width + 2; ++i) closing += kHorizontal;
    closing += kBottomRight;
    w.styled(closing, kFrame);
    w.plain("\n");

    std::string text = std::move(w).take();
    if (auto bad = unicode::first_invalid_utf8(text)) {
        return RenderedReport{false, "Invalid UTF-8 string: invalid byte sequence at offset " +
                                         std::to_string(*bad)};
    }
    return RenderedReport{true, std::move(text)};
}

RenderedReport render_parse_report(ParseReport report) {
    const bool colours = term_colour::stderr_colours();
    return render_parse_report(std::move(report), colours);
}

ParseError report_parse_errors(std::string_view source_id, const char* text, std::size_t len,
                               std::vector<GrammarError> errors) {
    ReportSource source = index_source(std::string_view(text, len));
    auto report = build_parse_report(std::move(source), std::move(errors), source_id);
    if (!report) failure::panic("Parse failed without an error to report");
    RenderedReport rendered = render_parse_report(std::move(*report));
    return ParseError(std::move(rendered.text));
}

}  // namespace vorel::package::version
