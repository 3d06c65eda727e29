// The one-label renderer: the report of one error in one pass of fixed runs
// and the label's line, into a buffer whose end every write respects, or
// counted by the same code to size that buffer exactly.
#include "package/version/report_single.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "base/copy.hpp"
#include "base/number.hpp"
#include "package/version/report.hpp"
#include "package/version/report_rules.hpp"
#include "unicode/unicode.hpp"

namespace vorel::package::version {

namespace {

using namespace report_rules;

std::size_t utf8_size(char32_t c) noexcept { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// What a writer writes in: UTF-8 bytes (Unit char) or UTF-16 code units
// (char16_t).
template <class Unit>
struct UnitsOf {
    using UnitType = Unit;
    using View = std::basic_string_view<Unit>;
    static constexpr bool UTF16 = sizeof(Unit) == 2;
};

// Writes into [begin, end). A write that does not fit writes nothing and stops the writer
// for good, so the text is never cut in the middle and never runs past the
// end. The pieces are short: word stores, not calls to memcpy and memset.
template <class Unit>
class BoundedBuffer : public UnitsOf<Unit> {
public:
    using typename UnitsOf<Unit>::View;
    using UnitsOf<Unit>::UTF16;

    BoundedBuffer(Unit* p, std::size_t capacity) noexcept : begin_(p), p_(p), end_(p + capacity) {}

    // The size written; nothing when a write did not fit or a character
    // above U+FFFF was to be written as UTF-16.
    std::optional<std::size_t> size() const noexcept {
        if (stopped_) return std::nullopt;
        return static_cast<std::size_t>(p_ - begin_);
    }

    // A fixed run, already in the buffer's units.
    [[gnu::always_inline]] void put(View s) noexcept {
        if (!room(s.size())) return;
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
    void put(char c) noexcept {
        if (!room(1)) return;
        *p_++ = static_cast<Unit>(static_cast<unsigned char>(c));
    }
    void fill(std::size_t n, char c) noexcept {
        if (!room(n)) return;
        if (n * sizeof(Unit) <= 16 && static_cast<std::size_t>(end_ - p_) * sizeof(Unit) >= 16) {
            // Two words, within the buffer though past the run.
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
            if (c > 0xFFFF) return stop();
            if (!room(1)) return;
            *p_++ = static_cast<Unit>(c);
        } else {
            if (!room(utf8_size(c))) return;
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
                if (n - i >= 8 && (std::memcpy(&word, b + i, 8), unicode::ascii_word(word))) {
                    if (!room(8)) return;
                    widen8(word);
                    i += 8;
                } else if (b[i] < 0x80) {
                    put(static_cast<char>(b[i++]));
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
        if (!room(n)) return;
        while (n > 0) *p_++ = digits[--n];
    }

private:
    [[gnu::always_inline]] bool room(std::size_t n) noexcept {
        if (n <= static_cast<std::size_t>(end_ - p_)) [[likely]]
            return true;
        stop();
        return false;
    }
    // No later write fits either.
    [[gnu::cold, gnu::noinline]] void stop() noexcept {
        stopped_ = true;
        end_ = p_;
    }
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

    Unit* begin_;
    Unit* p_;
    Unit* end_;
    bool stopped_ = false;
};

// Counts what a BoundedBuffer with room enough would write.
template <class Unit>
class CountingBuffer : public UnitsOf<Unit> {
public:
    using typename UnitsOf<Unit>::View;
    using UnitsOf<Unit>::UTF16;

    std::optional<std::size_t> size() const noexcept {
        if (astral_) return std::nullopt;
        return n_;
    }

    void put(View s) noexcept { n_ += s.size(); }
    void put(char) noexcept { ++n_; }
    void fill(std::size_t n, char) noexcept { n_ += n; }
    void put_char(char32_t c) noexcept {
        if constexpr (UTF16) {
            astral_ |= c > 0xFFFF;
            ++n_;
        } else {
            n_ += utf8_size(c);
        }
    }
    // One unit for each byte that starts a character.
    void put_text(std::string_view s) noexcept {
        if constexpr (UTF16) {
            for (const char c : s) {
                const auto b = static_cast<unsigned char>(c);
                n_ += (b & 0xC0) != 0x80;
                astral_ |= b >= 0xF0;
            }
        } else {
            n_ += s.size();
        }
    }
    void put_decimal(std::size_t v) noexcept { n_ += base::decimal_size(v); }

private:
    std::size_t n_ = 0;
    bool astral_ = false;
};

// The fixed runs of the report, without and with colours, in the units of
// a buffer. The label's colour is the first of a fresh palette, the only
// one a report of one label takes.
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

#define VOREL_H VOREL_HORIZONTAL
#define VOREL_V VOREL_VERTICAL
#define VOREL_OPEN(code) VOREL_SGR_OPEN code VOREL_SGR_END

// Each table is written once and made twice, prefix P empty for UTF-8 and
// u"" for UTF-16 (the pieces after it take its encoding).
#define VOREL_PLAIN_RUNS(P)                                                                                            \
    {                                                                                                                  \
        P "Error: \n", P VOREL_TOP_LEFT VOREL_H "[ ", P " ]\n", P VOREL_V "\n", P " ", P " " VOREL_V " ", P " ",       \
            P VOREL_V " ", P "", P VOREL_BOTTOM_RIGHT "\n", P "", P "", P "",                                          \
            P "Error: \n   " VOREL_TOP_LEFT VOREL_H "[ ", P " ]\n   " VOREL_V "\n", P "   " VOREL_V " ",               \
            P VOREL_H VOREL_H VOREL_H VOREL_BOTTOM_RIGHT "\n", P VOREL_TEE, P VOREL_V, P VOREL_H, P VOREL_BOTTOM_LEFT, \
    }

#define VOREL_COLOUR_RUNS(P)                                                                                          \
    {                                                                                                                 \
        P VOREL_SGR(VOREL_RED, "Error:") " \n",                                                                       \
            P VOREL_SGR(VOREL_FRAME, VOREL_TOP_LEFT) VOREL_SGR(VOREL_FRAME, VOREL_H) VOREL_SGR(VOREL_FRAME, "[") " ", \
            P " " VOREL_SGR(VOREL_FRAME, "]") "\n", P VOREL_SGR(VOREL_FRAME, VOREL_V) "\n",                           \
            P " " VOREL_OPEN(VOREL_FRAME), P " " VOREL_V VOREL_SGR_RESET " ", P " " VOREL_OPEN(VOREL_MARGIN),         \
            P VOREL_V VOREL_SGR_RESET " ", P VOREL_OPEN(VOREL_FRAME), P VOREL_BOTTOM_RIGHT VOREL_SGR_RESET "\n",      \
            P VOREL_OPEN(VOREL_SOURCE_TEXT), P VOREL_OPEN(VOREL_FIRST_LABEL), P VOREL_SGR_RESET,                      \
            P VOREL_SGR(VOREL_RED, "Error:") " \n   " VOREL_SGR(VOREL_FRAME, VOREL_TOP_LEFT)                          \
                VOREL_SGR(VOREL_FRAME, VOREL_H) VOREL_SGR(VOREL_FRAME, "[") " ",                                      \
            P " " VOREL_SGR(VOREL_FRAME, "]") "\n   " VOREL_SGR(VOREL_FRAME, VOREL_V) "\n",                           \
            P " " VOREL_OPEN(VOREL_MARGIN) "  " VOREL_V VOREL_SGR_RESET " ",                                          \
            P VOREL_SGR(VOREL_FRAME, VOREL_H VOREL_H VOREL_H VOREL_BOTTOM_RIGHT) "\n", P VOREL_TEE, P VOREL_V,        \
            P VOREL_H, P VOREL_BOTTOM_LEFT,                                                                           \
    }

constexpr Runs<char> PLAIN_RUNS = VOREL_PLAIN_RUNS();
constexpr Runs<char> COLOUR_RUNS = VOREL_COLOUR_RUNS();
constexpr Runs<char16_t> PLAIN_RUNS_16 = VOREL_PLAIN_RUNS(u"");
constexpr Runs<char16_t> COLOUR_RUNS_16 = VOREL_COLOUR_RUNS(u"");

#undef VOREL_COLOUR_RUNS
#undef VOREL_PLAIN_RUNS
#undef VOREL_OPEN
#undef VOREL_V
#undef VOREL_H

static_assert(same_table(PLAIN_RUNS, PLAIN_RUNS_16));
static_assert(same_table(COLOUR_RUNS, COLOUR_RUNS_16));
// Row 2's ╭ is above U+00FF: a report's str always takes two-byte units.
static_assert(PLAIN_RUNS_16.head_1.find(u'\u256D') != std::u16string_view::npos);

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

// Characters in [from, to) of well-formed UTF-8: the bytes that start one.
std::size_t count_chars(const unsigned char* b, std::size_t from, std::size_t to) noexcept {
    std::size_t n = 0;
    for (std::size_t i = from; i < to; ++i) n += (b[i] & 0xC0) != 0x80;
    return n;
}

bool starts_char(std::string_view text, std::size_t at) noexcept {
    return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// The line of an ASCII text: one pass over its bytes.
std::optional<LabelLine> locate_label_ascii(std::string_view text, std::size_t start, std::size_t end) noexcept {
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t len = text.size();
    LabelLine line;
    std::size_t tabs = 0;
    for (std::size_t i = 0; i < len; ++i) {
        const unsigned char c = b[i];
        if (c > ' ') {
            line.shown_end = i + 1;
        } else if (c == '\t') {
            ++tabs;
        } else if (const std::size_t terminator = terminator_size(text, i, c, 1)) {
            if (i + terminator > start) break;
            i += terminator - 1;
            line.begin = line.shown_end = i + 1;
            tabs = 0;
            ++line.number;
        } else if (c != ' ') {
            line.shown_end = i + 1;  // a control character, shown
        }
    }
    if (line.begin == len && line.number > 1) return std::nullopt;
    line.start_col = start - line.begin;
    line.end_col = end - line.begin;
    line.narrow = tabs == 0;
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
        const auto d = unicode::decode_utf8(text.data() + i, len - i);
        const std::size_t terminator = terminator_size(text, i, d.cp, d.len);
        if (terminator == 0) {
            i += d.len;
            continue;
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
        const auto d = unicode::decode_utf8(text.data() + i, len - i);
        i += d.len;
        if (!is_white(d.cp)) line.shown_end = i;
    }
    line.start_col = count_chars(b, line.begin, start);
    line.end_col = count_chars(b, line.begin, end);
    return line;
}

// Calls f(k, width) for the columns 0 to last of the line's cells; a column
// past the shown text is one wide.
template <class F>
void for_each_column(std::string_view text, const LabelLine& line, std::size_t last, F&& f) {
    std::size_t i = line.begin;
    for (std::size_t k = 0; k <= last; ++k) {
        std::size_t width = 1;
        if (i < line.shown_end) {
            const auto d = unicode::decode_utf8(text.data() + i, text.size() - i);
            i += d.len;
            width = cell_width(d.cp, k);
        }
        f(k, width);
    }
}

// The report of one label into w, in w's units.
template <bool COLOURS, class W>
void write_single(W& w, std::string_view source_id, std::string_view text, const ErrorView& error,
                  const LabelLine& line) {
    constexpr const auto& r = runs<typename W::UnitType, COLOURS>();
    const std::size_t c = line.start_col;
    const std::size_t e = line.end_col;
    const std::size_t margin_width = base::decimal_size(line.number);

    const bool one_digit = margin_width == 1;
    using View = typename W::View;
    // A fixed run around a margin of spaces: joined in one piece for a
    // one-digit margin, else written around `spaces` spaces.
    const auto around_margin = [&](View joined, View open, std::size_t spaces, View close)
        __attribute__((always_inline)) {
        if (one_digit) {
            w.put(joined);
            return;
        }
        w.put(open);
        w.fill(spaces, ' ');
        w.put(close);
    };
    // The margin of the marker and arrow rows.
    const auto label_margin = [&]() __attribute__((always_inline)) {
        around_margin(r.label_1, r.label_open, margin_width + 1, r.label_close);
    };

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
                for (std::size_t n = cell_width(U'\t', k); n > 0; --n) source_piece<COLOURS>(w, covered, U' ');
            } else if constexpr (COLOURS) {
                source_piece<COLOURS>(w, covered, shown_char(b[i]));
            } else {
                w.put(static_cast<char>(shown_char(b[i])));
            }
            ++i;
            continue;
        }
        const auto d = unicode::decode_utf8(text.data() + i, text.size() - i);
        source_piece<COLOURS>(w, covered, shown_char(d.cp));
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

template <class W>
void write_report(W& w, bool colours, std::string_view source_id, std::string_view text, const ErrorView& error,
                  const LabelLine& line) {
    if (colours) {
        write_single<true>(w, source_id, text, error, line);
    } else {
        write_single<false>(w, source_id, text, error, line);
    }
}

// Reports up to this size are written on the stack.
constexpr std::size_t STACK_BUFFER = 2048;

}  // namespace

std::optional<SingleLabelReport> SingleLabelReport::of(std::string_view source_id, std::string_view text,
                                                       const ErrorView& error, bool colours) noexcept {
    if (error.start > error.end || error.end > text.size()) return std::nullopt;
    if (!starts_char(text, error.start) || !starts_char(text, error.end)) return std::nullopt;
    const bool ascii = unicode::is_ascii(text);
    if ((!ascii && !unicode::is_valid_utf8(text)) || !is_utf8(source_id)) return std::nullopt;
    if (!message_valid(error)) return std::nullopt;
    const auto line =
        ascii ? locate_label_ascii(text, error.start, error.end) : locate_label(text, error.start, error.end);
    if (!line) return std::nullopt;
    return SingleLabelReport(source_id, text, error, colours, *line, ascii);
}

std::size_t SingleLabelReport::size_utf8() const noexcept {
    CountingBuffer<char> w;
    write_report(w, colours_, source_id_, text_, error_, line_);
    return *w.size();
}

std::optional<std::size_t> SingleLabelReport::size_utf16() const noexcept {
    CountingBuffer<char16_t> w;
    write_report(w, colours_, source_id_, text_, error_, line_);
    return w.size();
}

std::optional<std::size_t> SingleLabelReport::write(char* buffer, std::size_t capacity) const noexcept {
    BoundedBuffer<char> w(buffer, capacity);
    write_report(w, colours_, source_id_, text_, error_, line_);
    return w.size();
}

std::optional<std::size_t> SingleLabelReport::write(char16_t* buffer, std::size_t capacity) const noexcept {
    BoundedBuffer<char16_t> w(buffer, capacity);
    write_report(w, colours_, source_id_, text_, error_, line_);
    return w.size();
}

std::optional<std::string> render_single_label(std::string_view source_id, std::string_view text,
                                               const GrammarError& error, bool colours) {
    return render_single_label(source_id, text, ErrorView::of(error), colours);
}

std::optional<std::string> render_single_label(std::string_view source_id, std::string_view text,
                                               const ErrorView& error, bool colours) {
    const auto report = SingleLabelReport::of(source_id, text, error, colours);
    if (!report) return std::nullopt;
    // A short report goes through a buffer on the stack, and the string is
    // made once at its size; a longer one is counted first.
    char stack[STACK_BUFFER];
    if (const auto n = report->write(stack, STACK_BUFFER)) return std::string(stack, *n);
    std::string out(report->size_utf8(), '\0');
    const auto n = report->write(out.data(), out.size());
    // The count is the writing code's own, so this always fits; else the
    // general renderer takes over.
    if (!n || *n != out.size()) return std::nullopt;
    return out;
}

}  // namespace vorel::package::version
