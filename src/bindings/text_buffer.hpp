#pragma once
// A text form written piece by piece, for making one str of it: in a buffer
// on the stack, which nearly every text fits, and on the heap past it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/copy.hpp"
#include "base/text_sink.hpp"

namespace vorel::bindings {

class TextBuffer final : public base::TextSink {
public:
    TextBuffer() = default;
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    [[nodiscard]] bool append(std::string_view piece) override {
        const std::size_t n = piece.size();
        const std::size_t len = len_;  // read once: the copy's stores could alias it
        if (n <= sizeof(local_) - len) [[likely]] {
            base::copy_bytes(local_ + len, piece.data(), n);
            len_ = len + n;
        } else {
            spill(piece);
        }
        return true;
    }

    std::string_view text() const noexcept {
        return heap_.empty() ? std::string_view(local_, len_) : std::string_view(heap_);
    }

private:
    // Moves what is written to the heap, where the rest goes too. The local
    // length is then set to "full", so every later piece comes here.
    [[gnu::noinline]] void spill(std::string_view piece) {
        if (heap_.empty()) {
            heap_.reserve(2 * (len_ + piece.size()));
            heap_.assign(local_, len_);
            len_ = sizeof(local_);
        }
        heap_.append(piece);
    }

    char local_[240];
    std::size_t len_ = 0;
    std::string heap_;
};

}  // namespace vorel::bindings
