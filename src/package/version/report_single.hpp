#pragma once
// The one-label renderer: the report of one error, written straight into a
// buffer in UTF-8 or UTF-16, never past the buffer's end.
#include <cstddef>
#include <optional>
#include <string_view>

#include "package/version/grammar_error.hpp"

namespace vorel::package::version {

// The line that holds the label, as index_source cuts the text, and the
// label's place in it. Byte offsets into the text.
struct LabelLine {
    std::size_t number = 1;  // 1-based
    std::size_t begin = 0;
    std::size_t shown_end = 0;  // past the last character that is not white space
    std::size_t start_col = 0;
    std::size_t end_col = 0;
    // ASCII without tabs: every cell one column wide.
    bool narrow = false;
};

// One error's report, for the cases a failed parse makes (valid UTF-8, a
// span within the text on character boundaries): the very text that
// building and rendering the report gives, colours as given. The text, the
// source id and the error's entries are borrowed.
class SingleLabelReport {
public:
    // Nothing for what the general renderer handles.
    static std::optional<SingleLabelReport> of(std::string_view source_id, std::string_view text,
                                               const ErrorView& error, bool colours) noexcept;

    // Whether the text is ASCII, and the label's line.
    bool ascii() const noexcept { return ascii_; }
    const LabelLine& line() const noexcept { return line_; }

    // The report's size in bytes of UTF-8, or in UTF-16 units (nothing when
    // a character is above U+FFFF): a pass of the writing code that counts.
    std::size_t size_utf8() const noexcept;
    std::optional<std::size_t> size_utf16() const noexcept;

    // Writes the report into [buffer, buffer + capacity) and gives its size;
    // nothing when it does not fit, or (UTF-16) a character is above U+FFFF.
    // Nothing is ever written past the end.
    std::optional<std::size_t> write(char* buffer, std::size_t capacity) const noexcept;
    std::optional<std::size_t> write(char16_t* buffer, std::size_t capacity) const noexcept;

private:
    SingleLabelReport(std::string_view source_id, std::string_view text, const ErrorView& error, bool colours,
                      const LabelLine& line, bool ascii) noexcept
        : source_id_(source_id), text_(text), error_(error), colours_(colours), ascii_(ascii), line_(line) {}

    std::string_view source_id_;
    std::string_view text_;
    ErrorView error_;
    bool colours_;
    bool ascii_;
    LabelLine line_;
};

}  // namespace vorel::package::version
