// The report as UTF-16 units, for a caller that makes a str of two-byte
// units from it: short reports in the Utf16Report itself, longer ones
// counted and written straight into the room its owner gives.
#include <string_view>

#include "package/version/parse_error.hpp"
#include "package/version/report.hpp"
#include "package/version/report_single.hpp"

namespace vorel::package::version {

char16_t* Utf16Report::allocate(std::size_t n) {
    if (!allocate_) {
        heap_.reset(new char16_t[n]);
        return heap_.get();
    }
    char16_t* const room = allocate_(context_, n);
    failed_ = room == nullptr;
    return room;
}

bool render_single_label_utf16(std::string_view source_id, std::string_view text, const GrammarError& error,
                               bool colours, Utf16Report& out) {
    return render_single_label_utf16(source_id, text, ErrorView::of(error), colours, out);
}

bool render_single_label_utf16(std::string_view source_id, std::string_view text, const ErrorView& error, bool colours,
                               Utf16Report& out) {
    const auto report = SingleLabelReport::of(source_id, text, error, colours);
    if (!report) return false;
    // A character above U+FFFF comes mostly from the shown line (which the
    // found character is in): found before rendering, it costs no rendering.
    // The writer finds any other.
    if (!report->ascii()) {
        const auto* b = reinterpret_cast<const unsigned char*>(text.data());
        for (std::size_t i = report->line().begin; i < report->line().shown_end; ++i) {
            if (b[i] >= 0xF0) return false;
        }
    }
    if (const auto n = report->write(out.inline_units(), Utf16Report::INLINE)) {
        out.finish(out.inline_units(), *n);
        return true;
    }
    const auto size = report->size_utf16();
    if (!size) return false;
    char16_t* const room = out.allocate(*size);
    // No room: the owner's failure stands for the report.
    if (!room) return true;
    const auto n = report->write(room, *size);
    // The count is the writing code's own, so this always fits; else the
    // general renderer takes over.
    if (!n || *n != *size) return false;
    out.finish(room, *n);
    return true;
}

}  // namespace vorel::package::version
