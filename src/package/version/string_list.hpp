#pragma once
// StringList: an owned, ordered list of UTF-8 strings (parts of a version),
// kept in one heap block behind one pointer. OptionalStringList: the same
// pointer, where null means "no list", distinct from an empty list.
//
// The block holds the parts joined by "." as the text form writes them, and
// where each part ends, so the text form is one piece and a copy is one
// allocation of the block's exact size:
//   narrow: u32 head = count << 1; u32 ends[count]; the joined bytes
//   wide:   u32 head = 1; (pad); u64 count; u64 ends[count]; the joined bytes
// Part i spans [i ? ends[i-1] + 1 : 0, ends[i]). Wide blocks exist only for
// lists whose joined text or count does not fit 32 bits. An empty list is
// a shared constant block, never allocated.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace vorel::package::version {

class OptionalStringList;

class StringList {
public:
    StringList() noexcept : block_(EMPTY_BLOCK) {}
    StringList(std::initializer_list<std::string_view> parts)
        : StringList(std::span<const std::string_view>(parts.begin(), parts.size())) {}
    explicit StringList(std::span<const std::string_view> parts);

    // `count` parts taken from `joined`, which holds them with one '.'
    // between neighbours and none inside a part. An empty `joined` with a
    // count of 1 is the list of one empty part.
    static StringList from_joined(std::string_view joined, std::size_t count);

    // Writes a list straight into its block: the caller gives the count and
    // the joined length up front, then exactly that many parts.
    class Builder {
    public:
        Builder(std::size_t count, std::size_t joined_length) : Builder(count, joined_length, false) {}
        // force_wide: the wide layout whatever the sizes, so that tests reach it.
        Builder(std::size_t count, std::size_t joined_length, bool force_wide);
        Builder(const Builder&) = delete;
        Builder& operator=(const Builder&) = delete;
        ~Builder();
        void append(std::string_view part) noexcept;
        StringList finish() noexcept;

    private:
        unsigned char* block_ = nullptr;
        std::uint32_t* ends32_ = nullptr;  // narrow
        std::uint64_t* ends64_ = nullptr;  // wide
        char* bytes_ = nullptr;
        std::size_t index_ = 0;
        std::size_t at_ = 0;
    };

    StringList(const StringList& other);
    StringList(StringList&& other) noexcept : block_(std::exchange(other.block_, EMPTY_BLOCK)) {}
    StringList& operator=(const StringList& other) {
        StringList copy(other);
        std::swap(block_, copy.block_);
        return *this;
    }
    StringList& operator=(StringList&& other) noexcept {
        std::swap(block_, other.block_);
        return *this;
    }
    ~StringList() { release(block_); }

    std::size_t size() const noexcept {
        const std::uint32_t head = *words();
        if (head & 1u) [[unlikely]] return wide_count();
        return head >> 1;
    }
    bool empty() const noexcept { return size() == 0; }

    std::string_view operator[](std::size_t i) const noexcept {
        const std::uint32_t head = *words();
        if (head & 1u) [[unlikely]] return wide_part(i);
        const std::uint32_t* ends = words() + 1;
        const char* bytes = reinterpret_cast<const char*>(ends + (head >> 1));
        const std::size_t begin = i == 0 ? 0 : std::size_t{ends[i - 1]} + 1;
        return std::string_view(bytes + begin, ends[i] - begin);
    }
    std::string_view front() const noexcept { return (*this)[0]; }
    std::string_view back() const noexcept { return (*this)[size() - 1]; }

    // The parts with one "." between neighbours.
    std::string_view joined() const noexcept;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() noexcept = default;
        const_iterator(const StringList* list, std::size_t i) noexcept : list_(list), i_(i) {}
        std::string_view operator*() const noexcept { return (*list_)[i_]; }
        const_iterator& operator++() noexcept {
            ++i_;
            return *this;
        }
        const_iterator operator++(int) noexcept {
            const_iterator before = *this;
            ++i_;
            return before;
        }
        bool operator==(const const_iterator& other) const noexcept { return i_ == other.i_; }

    private:
        const StringList* list_ = nullptr;
        std::size_t i_ = 0;
    };
    using iterator = const_iterator;
    using value_type = std::string_view;
    using size_type = std::size_t;

    const_iterator begin() const noexcept { return const_iterator(this, 0); }
    const_iterator end() const noexcept { return const_iterator(this, size()); }

    // Same parts, by length and bytes.
    friend bool operator==(const StringList& a, const StringList& b) noexcept;

private:
    friend class OptionalStringList;

    // The empty list; also what a moved-from list holds.
    static constexpr std::uint32_t EMPTY_BLOCK[1] = {0};

    explicit StringList(const std::uint32_t* block) noexcept : block_(block) {}
    // Only inside an absent OptionalStringList.
    explicit StringList(std::nullptr_t) noexcept : block_(nullptr) {}
    const std::uint32_t* words() const noexcept { return block_; }
    std::size_t wide_count() const noexcept;
    std::string_view wide_part(std::size_t i) const noexcept;
    static void release(const std::uint32_t* block) noexcept;

    // Null only inside an absent OptionalStringList.
    const std::uint32_t* block_;
};

// std::optional<StringList> in one pointer: the list's own block pointer,
// null when absent. Reads like std::optional.
class OptionalStringList {
public:
    OptionalStringList() noexcept : list_(nullptr) {}
    OptionalStringList(std::nullopt_t) noexcept : list_(nullptr) {}
    OptionalStringList(const StringList& list) : list_(list) {}
    OptionalStringList(StringList&& list) noexcept : list_(std::move(list)) {}
    OptionalStringList(std::optional<StringList> list) : list_(nullptr) {
        if (list) list_ = std::move(*list);
    }
    OptionalStringList(const OptionalStringList& other) : list_(nullptr) {
        if (other) list_ = other.list_;
    }
    OptionalStringList(OptionalStringList&& other) noexcept
        : list_(std::exchange(other.list_.block_, nullptr)) {}
    OptionalStringList& operator=(const OptionalStringList& other) {
        OptionalStringList copy(other);
        std::swap(list_.block_, copy.list_.block_);
        return *this;
    }
    OptionalStringList& operator=(OptionalStringList&& other) noexcept {
        std::swap(list_.block_, other.list_.block_);
        return *this;
    }
    OptionalStringList& operator=(std::nullopt_t) noexcept {
        reset();
        return *this;
    }
    OptionalStringList& operator=(StringList list) noexcept {
        reset();
        list_.block_ = std::exchange(list.block_, StringList::EMPTY_BLOCK);
        return *this;
    }

    bool has_value() const noexcept { return list_.block_ != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }
    void reset() noexcept { StringList::release(std::exchange(list_.block_, nullptr)); }
    StringList& emplace() noexcept {
        reset();
        list_.block_ = StringList::EMPTY_BLOCK;
        return list_;
    }

    const StringList& operator*() const noexcept { return list_; }
    StringList& operator*() noexcept { return list_; }
    const StringList* operator->() const noexcept { return &list_; }
    StringList* operator->() noexcept { return &list_; }

    // Both absent, or both present with the same parts.
    friend bool operator==(const OptionalStringList& a, const OptionalStringList& b) noexcept {
        if (a.has_value() != b.has_value()) return false;
        return !a.has_value() || a.list_ == b.list_;
    }
    friend bool operator==(const OptionalStringList& a, std::nullopt_t) noexcept { return !a.has_value(); }

private:
    StringList list_;
};

}  // namespace vorel::package::version
