#pragma once
// OwnedText: an owned UTF-8 text whose all-zero bytes are the empty text.
//
// The zeroed bytes of a std::string are no string at all, and an instance
// record the interpreter allocated without our constructor holds just those.
// Here the length decides where the bytes are: up to LOCAL of them in place,
// more in a heap block of exactly their size. A length of 0 is the empty
// text in place, whatever else the bytes hold. The size is a std::string's,
// so the records keep theirs.
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vorel::package::version {

class OwnedText {
public:
    static constexpr std::size_t LOCAL = 24;

    OwnedText() noexcept = default;
    OwnedText(std::string_view text) { assign(text); }
    OwnedText(const std::string& text) : OwnedText(std::string_view(text)) {}
    OwnedText(const char* text) : OwnedText(std::string_view(text)) {}

    OwnedText(const OwnedText& other) { assign(other.view()); }
    OwnedText(OwnedText&& other) noexcept { take(other); }
    OwnedText& operator=(const OwnedText& other) {
        if (this != &other) *this = OwnedText(other);
        return *this;
    }
    OwnedText& operator=(OwnedText&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    ~OwnedText() { release(); }

    std::string_view view() const noexcept { return std::string_view(data(), size_); }
    operator std::string_view() const noexcept { return view(); }
    bool empty() const noexcept { return size_ == 0; }
    std::size_t size() const noexcept { return size_; }
    const char* data() const noexcept { return size_ <= LOCAL ? bytes_ : heap(); }

    friend bool operator==(const OwnedText& a, const OwnedText& b) noexcept { return a.view() == b.view(); }
    // Against any text (std::string, a literal, std::string_view), without a
    // temporary OwnedText.
    template <class T>
        requires(std::is_convertible_v<const T&, std::string_view> && !std::is_same_v<T, OwnedText>)
    friend bool operator==(const OwnedText& a, const T& b) noexcept {
        return a.view() == std::string_view(b);
    }

private:
    // Only on an empty text.
    void assign(std::string_view text) {
        if (text.size() > LOCAL) {
            char* block = static_cast<char*>(::operator new(text.size()));
            std::memcpy(block, text.data(), text.size());
            std::memcpy(bytes_, &block, sizeof block);
        } else if (!text.empty()) {
            std::memcpy(bytes_, text.data(), text.size());
        }
        size_ = text.size();
    }
    // Only on an empty text: other's bytes or its block move here.
    void take(OwnedText& other) noexcept {
        std::memcpy(bytes_, other.bytes_, LOCAL);
        size_ = std::exchange(other.size_, 0);
    }
    void release() noexcept {
        if (size_ > LOCAL) ::operator delete(heap());
        size_ = 0;
    }

    // The heap block's address, kept in the first bytes when size_ > LOCAL.
    char* heap() const noexcept {
        char* block;
        std::memcpy(&block, bytes_, sizeof block);
        return block;
    }

    std::size_t size_ = 0;
    // Zeroed first, so a move copies no unset byte.
    alignas(char*) char bytes_[LOCAL] = {};
};

}  // namespace vorel::package::version
