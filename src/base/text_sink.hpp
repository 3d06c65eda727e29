#pragma once
// Where text is written piece by piece (the text and debug forms, the quoted
// form). A sink may refuse a piece (an output stream whose write failed);
// whoever writes stops at the first refusal.
#include <string>
#include <string_view>

namespace vorel::base {

class TextSink {
public:
    // Returns false when the piece is refused.
    [[nodiscard]] virtual bool append(std::string_view piece) = 0;

protected:
    TextSink() = default;
    TextSink(const TextSink&) = default;
    TextSink& operator=(const TextSink&) = default;
    ~TextSink() = default;
};

// A growing string in memory: never refuses.
class StringSink final : public TextSink {
public:
    explicit StringSink(std::string& out) : out_(out) {}
    [[nodiscard]] bool append(std::string_view piece) override {
        out_.append(piece);
        return true;
    }

private:
    std::string& out_;
};

}  // namespace vorel::base
