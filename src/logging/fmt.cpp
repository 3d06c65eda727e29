/*
 * Turns spans and events into readable text and hands it to a writer, which is stdout by default.
 * FmtSubscriber filters callsites by level. It formats a span's fields once at creation and
 * appends later records to SpanData::formatted under the span's mutex. An event becomes a first
 * line (timestamp, level, target, fields), a location line, one line per span from the innermost
 * out, and an empty line. ANSI styles are added only when options_.ansi is set. When a value
 * cannot write itself, a notice listing every field replaces the output.
 */
#include "logging/fmt.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <system_error>

#include "base/fd.hpp"
#include "base/number.hpp"
#include "base/quoted.hpp"
#include "base/text_sink.hpp"
#include "stdio/stdout.hpp"
#include "unicode/unicode.hpp"

namespace vorel::logging {

namespace {

constexpr std::string_view RESET = "\x1b[0m";
constexpr std::string_view DIM = "\x1b[2m";
constexpr std::string_view BOLD = "\x1b[1m";
constexpr std::string_view DIM_ITALIC = "\x1b[2;3m";

struct LevelStyle {
    std::string_view text;
    std::string_view colour;       // ESC[cm
    std::string_view bold_colour;  // ESC[1;cm
};

LevelStyle level_style(Level level) {
    switch (level) {
        // Level texts are five characters wide, with INFO and WARN padded by a space, so the
        // targets line up.
        case Level::Trace: return {"TRACE", "\x1b[35m", "\x1b[1;35m"};
        case Level::Debug: return {"DEBUG", "\x1b[34m", "\x1b[1;34m"};
        case Level::Info: return {" INFO", "\x1b[32m", "\x1b[1;32m"};
        case Level::Warn: return {" WARN", "\x1b[33m", "\x1b[1;33m"};
        case Level::Error: return {"ERROR", "\x1b[31m", "\x1b[1;31m"};
    }
    return {"ERROR", "\x1b[31m", "\x1b[1;31m"};
}

// How field names and message text are wrapped; all empty without colours.
struct FieldStyle {
    std::string_view name_before;
    std::string_view name_after;
    std::string_view name_resume;
    std::string_view message_before;
};

// With colours, a field name gets the level's bold colour, then a reset, then the plain level
// colour again for the rest of the field; the message starts in the level colour because it has no
// name.
FieldStyle event_field_style(bool ansi, const LevelStyle& level) {
    if (!ansi) return {};
    // After a field name the level colour resumes for ": " and the value.
    return {level.bold_colour, RESET, level.colour, level.colour};
}

// A span's fields carry no level colour.
FieldStyle span_field_style(bool ansi) {
    if (!ansi) return {};
    // Span field names are bold. Nothing is resumed after the reset, since scope lines carry no
    // level colour.
    return {BOLD, RESET, {}, {}};
}

void write_name(std::string& out, std::string_view name, std::string_view suffix, const FieldStyle& style) {
    // The suffix sits inside the name's style, so err.sources is styled as one name.
    out += style.name_before;
    out += name;
    out += suffix;
    out += style.name_after;
    out += style.name_resume;
}

// A finite double as the shortest digits that read back to it and the
// decimal exponent of the first digit: -0.25 is {true, "25", -1}.
struct ShortestDecimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

ShortestDecimal shortest_decimal(double v) {
    char buf[64];
    // Without a precision, scientific to_chars gives the shortest digits that read back to v:
    // 1500.0 becomes 1.5e+03, which gives digits 15 and exponent 3.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    ShortestDecimal d;
    if (sci.starts_with('-')) {
        d.negative = true;
        sci.remove_prefix(1);
    }
    // Every character before 'e' except the point is kept, leaving the significant digits in
    // order.
    const std::size_t e_pos = sci.find('e');
    for (char c : sci.substr(0, e_pos)) {
        if (c != '.') d.digits += c;
    }
    std::string_view exp_text = sci.substr(e_pos + 1);
    // std::from_chars accepts no leading '+', so the '+' is dropped; a '-' stays and is parsed.
    if (exp_text.starts_with('+')) exp_text.remove_prefix(1);
    (void)std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), d.exponent);
    return d;
}

// Plain notation with at least one fractional digit: 1500.0, 0.00025.
void write_plain(std::string& out, const ShortestDecimal& d) {
    // The first digit sits -exponent places after the point: digits 25 with exponent -4 give 0.
    // plus three zeros plus 25, that is 0.00025.
    if (d.exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
        out += d.digits;
        return;
    }
    const auto int_len = static_cast<std::size_t>(d.exponent) + 1;
    // When there are too few digits, zeros fill out the integer part: 15 with exponent 3 gives
    // 1500.0.
    if (d.digits.size() <= int_len) {
        out += d.digits;
        out.append(int_len - d.digits.size(), '0');
        out += ".0";
    } else {
        // Otherwise the point splits the digits: 12345 with exponent 2 gives 123.45.
        out.append(d.digits, 0, int_len);
        out += '.';
        out.append(d.digits, int_len);
    }
}

// d.ddde-N: 1e20, 1.5e-7.
void write_exponent_form(std::string& out, const ShortestDecimal& d) {
    // digits always holds at least one digit, so digits[0] exists; a single digit gets no point,
    // as in 1e20.
    out += d.digits[0];
    if (d.digits.size() > 1) {
        out += '.';
        out.append(d.digits, 1);
    }
    out += 'e';
    out += base::decimal(d.exponent);
}

// Shortest text that reads back to the same double; plain notation for
// moderate magnitudes, the exponent form otherwise.
void write_f64(std::string& out, double v) {
    if (std::isnan(v)) {
        out += "NaN";
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-inf" : "inf";
        return;
    }
    const ShortestDecimal d = shortest_decimal(v);
    if (d.negative) out += '-';
    // Plain form covers first-digit exponents from -5 to 15, so 0.00001 and 1e15 print plainly
    // while 1e-6 and 1e16 switch to the exponent form. Zero prints as 0.0, and -0.0 keeps its sign
    // as -0.0.
    if (d.digits == "0" || (d.exponent >= -5 && d.exponent < 16)) {
        write_plain(out, d);
    } else {
        write_exponent_form(out, d);
    }
}

// The debug form of a value; false when the value could not write itself.
bool write_debug(std::string& out, const Value& value) {
    // Each alternative writes itself into out. Only quoted strings and debug callbacks can fail,
    // and a failure may leave partial text in out.
    return std::visit(
        [&](const auto& v) -> bool {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string_view>) {
                base::StringSink sink(out);
                return base::write_quoted(sink, v);
            } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>) {
                out += base::decimal(v);
                return true;
            } else if constexpr (std::is_same_v<T, bool>) {
                out += v ? "true" : "false";
                return true;
            } else if constexpr (std::is_same_v<T, double>) {
                write_f64(out, v);
                return true;
            } else if constexpr (std::is_same_v<T, DebugValue>) {
                // A DebugValue without a write callback counts as a failure.
                return v.write && v.write(out);
            } else {
                out += v.text;
                return true;
            }
        },
        value.get());
}

// The message's text: a str as it is, anything else in its debug form,
// and either way escaped.
bool write_message(std::string& out, const Value& value) {
    // A str or an error message is escaped directly. Any other value is first rendered in its
    // debug form into a separate string, so a failed value writes nothing to out.
    if (const auto* s = std::get_if<std::string_view>(&value.get())) {
        write_escaped(out, *s);
        return true;
    }
    if (const auto* e = std::get_if<ErrorValue>(&value.get())) {
        write_escaped(out, e->text);
        return true;
    }
    std::string text;
    if (!write_debug(text, value)) return false;
    write_escaped(out, text);
    return true;
}

void write_error(std::string& out, std::string_view name, const ErrorValue& error, const FieldStyle& style) {
    write_name(out, name, {}, style);
    out += ": ";
    write_escaped(out, error.text);
    if (error.sources.empty()) return;
    out += ", ";
    write_name(out, name, ".sources", style);
    out += ": [";
    for (std::size_t i = 0; i < error.sources.size(); ++i) {
        if (i > 0) out += ", ";
        write_escaped(out, error.sources[i]);
    }
    out += ']';
}

// Appends the printed fields, ", " between two of them; `first` says
// whether anything is printed before them. False when a value failed.
bool write_fields(std::string& out, Fields fields, const FieldStyle& style, bool first) {
    for (const Field& field : fields) {
        std::string_view name = field.name;
        // log.* fields are dropped before the separator, so they neither print nor leave a stray
        // ", ".
        if (name.starts_with("log.")) continue;
        if (!first) out += ", ";
        first = false;
        // The message prints without its name: message=hello shows as hello.
        if (name == "message") {
            out += style.message_before;
            if (!write_message(out, field.value)) return false;
            continue;
        }
        // An r# prefix is removed for display: r#type prints as type.
        if (name.starts_with("r#")) name.remove_prefix(2);
        // An error prints as name: text, followed by name.sources: [..] when it has sources.
        if (const auto* e = std::get_if<ErrorValue>(&field.value.get())) {
            write_error(out, name, *e, style);
            continue;
        }
        write_name(out, name, {}, style);
        out += ": ";
        if (!write_debug(out, field.value)) return false;
    }
    return true;
}

// For notices: every field, raw name and debug form, in braces.
std::string fields_debug(Fields fields) {
    // Unlike write_fields, nothing here is skipped or renamed, and a failing value does not stop
    // the listing.
    std::string out = "{";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ", ";
        out += fields[i].name;
        out += ": ";
        // A value that fails again shows what it wrote before failing.
        (void)write_debug(out, fields[i].value);
    }
    out += '}';
    return out;
}

Writer stdout_writer() {
    // The writer returns an error text or nullopt; a stdout failure is passed on as its text.
    return [](std::string_view text) -> std::optional<std::string> {
        if (auto e = stdio::Stdout::get().write(text)) return e->text();
        return std::nullopt;
    };
}

Clock system_clock() {
    return []() -> std::optional<Timestamp> {
        return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
    };
}

// One per thread, reused for every event; taken while an event is being
// formatted so that an event raised meanwhile uses a buffer of its own.
struct ThreadBuffer {
    std::string text;
    bool in_use = false;
};

ThreadBuffer& thread_buffer() {
    thread_local ThreadBuffer buffer;
    return buffer;
}

class BufferLease {
public:
    // The outer lease takes the thread buffer. A nested lease, made while the outer one is
    // formatting, finds in_use set and works on its own temporary string, so the two events never
    // share text.
    BufferLease() : shared_(thread_buffer()), owns_(!shared_.in_use) {
        if (owns_) shared_.in_use = true;
    }
    BufferLease(const BufferLease&) = delete;
    BufferLease& operator=(const BufferLease&) = delete;
    ~BufferLease() {
        if (owns_) {
            // Only the owner clears and releases the buffer, so the end of a nested lease leaves
            // the outer event's text intact.
            shared_.text.clear();
            shared_.in_use = false;
        }
    }
    std::string& text() { return owns_ ? shared_.text : temporary_; }

private:
    ThreadBuffer& shared_;
    bool owns_;
    std::string temporary_;
};

class FmtSubscriber final : public Subscriber {
public:
    explicit FmtSubscriber(FmtOptions o) : options_(std::move(o)) {
        if (!options_.writer) options_.writer = stdout_writer();
        if (!options_.clock) options_.clock = system_clock();
    }

    // Compares the callsite's level with the configured minimum, using Level's ordering.
    bool enabled(const Callsite& callsite) const override { return callsite.level >= options_.level; }

    void new_span(SpanData& span, Fields fields) override {
        const Callsite& cs = *span.callsite;
        // On failure the notice has already gone to fd 2, and the span keeps no fields.
        auto text =
            format_span_fields(fields, {"logging: unable to format the fields of a new span; target: ", cs.target,
                                        ", name: ", cs.name, ", fields: "});
        if (!text) return;
        std::lock_guard<std::mutex> g(span.mutex);
        span.formatted = std::move(*text);
    }

    void record(SpanData& span, Fields fields) override {
        const Callsite& cs = *span.callsite;
        auto text = format_span_fields(fields, {"logging: unable to format fields recorded on span ", cs.target,
                                                "::", cs.name, "; fields: "});
        // An empty record, such as one holding only log.* fields, adds no ", ".
        if (!text || text->empty()) return;
        std::lock_guard<std::mutex> g(span.mutex);
        if (!span.formatted.empty()) span.formatted += ", ";
        span.formatted += *text;
    }

    void event(const Event& event) override {
        // The lease returns the buffer to the thread when event returns, on either path.
        BufferLease lease;
        std::string& out = lease.text();
        // A failed field leaves partial text, so the buffer is cleared and reused for the notice.
        if (!format_event(out, event)) {
            out.clear();
            out += "Unable to format the following event. Name: ";
            out += event.callsite.name;
            out += "; Fields: ";
            out += fields_debug(event.fields);
            out += '\n';
            // The notice goes through the same writer; fd 2 gets a line only if that write fails
            // too.
            if (auto err = options_.writer(out)) {
                base::write_stderr("logging: unable to write the notice of an unformattable event: " + *err + "\n");
            }
            return;
        }
        if (auto err = options_.writer(out)) {
            // A failed write of the event is reported on fd 2 and is not retried.
            base::write_stderr("logging: unable to write an event: " + *err + "\n\n");
        }
    }

private:
    // A span's fields by the field rules. When a value fails, the notice
    // (its head, then every field) goes to fd 2 and there is no text.
    std::optional<std::string> format_span_fields(Fields fields,
                                                  std::initializer_list<std::string_view> notice_head) const {
        std::string text;
        // Span fields start with no separator and use the span style.
        if (write_fields(text, fields, span_field_style(options_.ansi), true)) return text;
        std::string notice;
        for (std::string_view piece : notice_head) notice += piece;
        notice += fields_debug(fields);
        notice += '\n';
        base::write_stderr(notice);
        return std::nullopt;
    }

    // The event's lines: the first line, the location line, one line per
    // span of its scope and an empty line. False when a field failed.
    bool format_event(std::string& out, const Event& event) const {
        if (!write_first_line(out, event)) return false;
        write_location_line(out, event.callsite);
        // A current parent is resolved now, to this thread's innermost entered span; an explicit
        // parent is taken as given, and an empty one gives no scope lines.
        write_scope_lines(out, event.parent.is_current() ? current_span() : event.parent.span());
        out += '\n';
        return true;
    }

    // Timestamp, level, target and the fields.
    bool write_first_line(std::string& out, const Event& event) const {
        const bool ansi = options_.ansi;
        const LevelStyle level = level_style(event.callsite.level);
        out += "  ";
        if (ansi) out += DIM;
        // A clock that returns no time prints <unknown time> in its place.
        if (auto now = options_.clock()) {
            write_timestamp(out, *now);
        } else {
            out += "<unknown time>";
        }
        if (ansi) out += RESET;
        out += ' ';
        styled(out, level.colour, level.text);
        out += ' ';
        styled(out, level.bold_colour, event.callsite.target);
        // The level colour runs from the ": " through the fields until the reset below.
        if (ansi) out += level.colour;
        out += ": ";
        if (!write_fields(out, event.fields, event_field_style(ansi, level), true)) return false;
        if (ansi) out += RESET;
        out += '\n';
        return true;
    }

    // "at file:line" when the event has a file, then "on ThreadId(N)".
    void write_location_line(std::string& out, const Callsite& callsite) const {
        out += "    ";
        // Without a file, neither the file nor the line prints; a line is shown only after a file.
        if (callsite.file) {
            styled(out, DIM_ITALIC, "at");
            out += ' ';
            out += *callsite.file;
            if (callsite.line) {
                out += ':';
                out += base::decimal(*callsite.line);
            }
            out += ' ';
        }
        styled(out, DIM_ITALIC, "on");
        out += " ThreadId(";
        // Dispatch::emit calls event directly, so this is the number of the thread that emitted
        // the event.
        out += base::decimal(thread_number());
        out += ")\n";
    }

    // "in target::name [with fields]" for the span and each of its parents.
    void write_scope_lines(std::string& out, SpanRef span) const {
        // Walks from the given span outward through its parents, innermost first, one line each.
        for (; span; span = span->parent) {
            out += "    ";
            styled(out, DIM_ITALIC, "in");
            out += ' ';
            out += span->callsite->target;
            out += "::";
            styled(out, BOLD, span->callsite->name);
            const std::string fields = span->fields();
            // A span with no formatted fields gets no "with" part.
            if (!fields.empty()) {
                out += ' ';
                styled(out, DIM_ITALIC, "with");
                out += ' ';
                out += fields;
            }
            out += '\n';
        }
    }

    // The text wrapped in the style and a reset; the text alone without colours.
    void styled(std::string& out, std::string_view style, std::string_view text) const {
        if (options_.ansi) {
            out += style;
            out += text;
            out += RESET;
        } else {
            out += text;
        }
    }

    FmtOptions options_;
};

// Days since 1970-01-01 to the proleptic Gregorian date.
struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Shifts the day count so that years begin in March, which puts any leap day last, then splits it
// into 400-year eras. Worked case: z = 0 gives era 4, doe 135080, yoe 369, doy 306 and mp 10, so
// day 1, month 1, year 1970.
CivilDate civil_from_days(std::int64_t z) {
    z += 719468;
    // Floor division: a negative z moves to the earlier era instead of rounding toward zero.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<std::uint64_t>(z - era * 146097);
    const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::uint64_t mp = (5 * doy + 2) / 153;
    const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the next calendar year in the March-based count, hence the
    // +1.
    const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

}  // namespace

std::shared_ptr<Subscriber> make_fmt_subscriber(FmtOptions options) {
    return std::make_shared<FmtSubscriber>(std::move(options));
}

void write_timestamp(std::string& out, Timestamp t) {
    constexpr std::int64_t us_per_day = 86'400'000'000;
    const std::int64_t us = t.time_since_epoch().count();
    std::int64_t days = us / us_per_day;
    // C++ division truncates toward zero, so a time before the epoch needs its remainder moved
    // into one whole day: -1 us becomes day -1 at 23:59:59.999999.
    std::int64_t rem = us % us_per_day;
    if (rem < 0) {
        rem += us_per_day;
        --days;
    }
    const CivilDate date = civil_from_days(days);
    // Four digits at least; a year past 9999 gets a "+", one before 0 its "-".
    if (date.year > 9999) out += '+';
    out += base::decimal(date.year, date.year < 0 ? 5 : 4);
    const auto rem_u = static_cast<std::uint64_t>(rem);
    const std::uint64_t secs = rem_u / 1'000'000;
    out += '-';
    out += base::decimal(date.month, 2);
    out += '-';
    out += base::decimal(date.day, 2);
    out += 'T';
    out += base::decimal(secs / 3600, 2);
    out += ':';
    out += base::decimal(secs / 60 % 60, 2);
    out += ':';
    out += base::decimal(secs % 60, 2);
    out += '.';
    out += base::decimal(rem_u % 1'000'000, 6);
    out += 'Z';
}

void write_escaped(std::string& out, std::string_view text) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        const bool control = b == 0x07 || b == 0x08 || b == 0x0C || b == 0x1B || b == 0x7F;
        // U+0080..U+009F are the two bytes C2 80..C2 9F.
        const bool c1 = b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (!control && !c1) continue;
        out.append(text.data() + run, i - run);
        if (control) {
            out += "\\x";
            out += base::hex(b, 2);
            run = i + 1;
        } else {
            const auto cp = static_cast<unsigned char>(text[i + 1]);
            out += "\\u{";
            out += base::hex(cp);
            out += '}';
            ++i;
            run = i + 1;
        }
    }
    out.append(text.data() + run, text.size() - run);
}

bool colours_on(const base::Env& env) {
    const auto no_color = env.get("NO_COLOR");
    // Colours stay on when NO_COLOR is unset or empty; a non-empty value turns them off, unless
    // that value is not valid UTF-8.
    if (!no_color || no_color->empty()) return true;
    return !unicode::is_valid_utf8(*no_color);
}

std::optional<std::string> init_default_subscriber() {
    FmtOptions options;
    // Info is the minimum level; the writer and clock fall back to stdout and the system clock.
    options.level = Level::Info;
    options.ansi = colours_on(base::process_env());
    // Returns set_global_default's text when a default is already installed, in which case this
    // new subscriber is dropped.
    return set_global_default(Dispatch(make_fmt_subscriber(std::move(options))));
}

}  // namespace vorel::logging
