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
//
// A null block reads as the empty list too: it is what a list holds whose
// bytes were zeroed and never constructed (an instance record the
// interpreter allocated without our constructor), and a list moved out of
// one. Every read that may meet it goes through words(), which sees the
// empty block. Copies, move assignments and whatever fills an
// OptionalStringList hand on the empty block instead, since there null
// means absent.
#include <cstddef>
#include <cstdint>
#include <cstring>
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
        const std::uint32_t* mine = words();
        block_ = other.words();
        other.block_ = mine;
        return *this;
    }
    ~StringList() { release(block_); }

    std::size_t size() const noexcept {
        const std::uint32_t head = *words();
        if (head & 1u) [[unlikely]]
            return wide_count();
        return head >> 1;
    }
    bool empty() const noexcept { return size() == 0; }

    // i < size(): so the block is not null.
    std::string_view operator[](std::size_t i) const noexcept {
        const std::uint32_t head = *block_;
        if (head & 1u) [[unlikely]]
            return wide_part(i);
        const std::uint32_t* ends = block_ + 1;
        const char* bytes = reinterpret_cast<const char*>(ends + (head >> 1));
        const std::size_t begin = i == 0 ? 0 : std::size_t{ends[i - 1]} + 1;
        return std::string_view(bytes + begin, ends[i] - begin);
    }
    std::string_view front() const noexcept { return (*this)[0]; }
    std::string_view back() const noexcept { return (*this)[size() - 1]; }

    // The parts with one "." between neighbours.
    std::string_view joined() const noexcept;

    // Walks the parts in order, keeping where the next one starts, so a pass
    // over the list reads its head once.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() noexcept = default;
        std::string_view operator*() const noexcept { return std::string_view(bytes_ + begin_, end() - begin_); }
        const_iterator& operator++() noexcept {
            begin_ = end() + 1;
            ++i_;
            return *this;
        }
        const_iterator operator++(int) noexcept {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const noexcept { return i_ == other.i_; }

    private:
        friend class StringList;
        std::size_t end() const noexcept { return ends32_ ? std::size_t{ends32_[i_]} : std::size_t(ends64_[i_]); }

        const char* bytes_ = nullptr;
        const std::uint32_t* ends32_ = nullptr;  // narrow
        const std::uint64_t* ends64_ = nullptr;  // wide
        std::size_t i_ = 0;
        std::size_t begin_ = 0;
    };
    using iterator = const_iterator;
    using value_type = std::string_view;
    using size_type = std::size_t;

    const_iterator begin() const noexcept {
        const_iterator it;
        const std::uint32_t head = *words();
        if (head & 1u) [[unlikely]] {
            const auto* wide = reinterpret_cast<const std::uint64_t*>(block_);
            it.ends64_ = wide + 2;
            it.bytes_ = reinterpret_cast<const char*>(it.ends64_ + wide[1]);
        } else {
            it.ends32_ = words() + 1;
            it.bytes_ = reinterpret_cast<const char*>(it.ends32_ + (head >> 1));
        }
        return it;
    }
    const_iterator end() const noexcept {
        const_iterator it;
        it.i_ = size();
        return it;
    }

    // Same parts, by length and bytes. Two narrow blocks hold equal parts
    // exactly when their heads (the counts), ends and joined bytes match:
    // one comparison of the blocks.
    friend bool operator==(const StringList& a, const StringList& b) noexcept {
        return equal_blocks(a, b, a.words(), b.words());
    }

    // The part-list order: pairwise by unsigned bytes, then the shorter
    // list first. -1, 0 or 1.
    static int compare(const StringList& a, const StringList& b) noexcept {
        return compare_blocks(a, b, a.words(), b.words());
    }

private:
    friend class OptionalStringList;

    // The bodies of == and compare, given the blocks of a and b to read
    // (never null): a present OptionalStringList hands its own over as they
    // are, without the null check.
    using Block = const std::uint32_t*;
    static bool equal_blocks(const StringList& a, const StringList& b, Block wa, Block wb) noexcept {
        const std::uint32_t ha = *wa;
        const std::uint32_t hb = *wb;
        if ((ha | hb) & 1u) [[unlikely]]
            return equal_any(a, b);
        if (ha != hb) return false;
        const std::size_t n = ha >> 1;
        if (n == 0) return true;
        const std::uint32_t* ea = wa + 1;
        const std::uint32_t* eb = wb + 1;
        // The last end is the joined length.
        if (ea[n - 1] != eb[n - 1]) return false;
        return std::memcmp(ea, eb, 4 * n + ea[n - 1]) == 0;
    }

    // Leading parts with the same ends in both lists have the same lengths
    // and offsets, so their bytes, the '.' between them and the common
    // length of the first part whose ends differ compare as one block; when
    // that block is equal, the shorter of those parts comes first.
    static int compare_blocks(const StringList& a, const StringList& b, Block wa, Block wb) noexcept {
        const std::uint32_t ha = *wa;
        const std::uint32_t hb = *wb;
        if ((ha | hb) & 1u) [[unlikely]]
            return compare_any(a, b);
        const std::size_t na = ha >> 1;
        const std::size_t nb = hb >> 1;
        const std::uint32_t* ea = wa + 1;
        const std::uint32_t* eb = wb + 1;
        const char* ba = reinterpret_cast<const char*>(ea + na);
        const char* bb = reinterpret_cast<const char*>(eb + nb);
        const std::size_t n = na < nb ? na : nb;
        std::size_t k = 0;
        while (k < n && ea[k] == eb[k]) ++k;
        if (k == n) {
            if (n != 0) {
                if (const int c = compare_block(ba, bb, ea[n - 1])) return c;
            }
            return na == nb ? 0 : (na < nb ? -1 : 1);
        }
        const std::size_t start = k == 0 ? 0 : std::size_t{ea[k - 1]} + 1;
        const std::size_t la = ea[k] - start;
        const std::size_t lb = eb[k] - start;
        if (const int c = compare_block(ba, bb, start + (la < lb ? la : lb))) return c;
        return la < lb ? -1 : 1;
    }

    // The empty list; also what a list moved into a new one holds (a move
    // assignment swaps).
    static constexpr std::uint32_t EMPTY_BLOCK[1] = {0};

    explicit StringList(const std::uint32_t* block) noexcept : block_(block) {}
    // Only inside an absent OptionalStringList.
    explicit StringList(std::nullptr_t) noexcept : block_(nullptr) {}
    // The block to read: the empty block for a null one.
    const std::uint32_t* words() const noexcept { return block_ ? block_ : EMPTY_BLOCK; }
    std::size_t wide_count() const noexcept;
    static int compare_any(const StringList& a, const StringList& b) noexcept;
    // Unsigned byte order of two blocks of n bytes. Parts are short: up to
    // 16 bytes a loop costs less than the call.
    static int compare_block(const char* a, const char* b, std::size_t n) noexcept {
        if (n <= 16) {
            for (std::size_t i = 0; i < n; ++i) {
                const auto x = static_cast<unsigned char>(a[i]);
                const auto y = static_cast<unsigned char>(b[i]);
                if (x != y) return x < y ? -1 : 1;
            }
            return 0;
        }
        const int c = std::memcmp(a, b, n);
        return c == 0 ? 0 : (c < 0 ? -1 : 1);
    }
    static bool equal_any(const StringList& a, const StringList& b) noexcept;
    std::string_view wide_part(std::size_t i) const noexcept;
    // Allocated blocks never have a zero head; the empty block does.
    static void release(const std::uint32_t* block) noexcept {
        if (block && block[0] != 0) free_block(block);
    }
    static void free_block(const std::uint32_t* block) noexcept;

    // Null inside an absent OptionalStringList, and in a list never
    // constructed (read as empty).
    const std::uint32_t* block_;
};

// std::optional<StringList> in one pointer: the list's own block pointer,
// null when absent, so zeroed bytes never constructed read as absent.
// Reads like std::optional, except that one moved into a new one is absent
// (a move assignment swaps). A present list never holds null: what a
// StringList hands over is never null.
class OptionalStringList {
public:
    OptionalStringList() noexcept : list_(nullptr) {}
    OptionalStringList(std::nullopt_t) noexcept : list_(nullptr) {}
    OptionalStringList(const StringList& list) : list_(list) {}
    OptionalStringList(StringList&& list) noexcept : list_(list.words()) { list.block_ = StringList::EMPTY_BLOCK; }
    OptionalStringList(std::optional<StringList> list) : list_(nullptr) {
        if (list) list_ = std::move(*list);
    }
    OptionalStringList(const OptionalStringList& other) : list_(nullptr) {
        if (other) list_ = other.list_;
    }
    OptionalStringList(OptionalStringList&& other) noexcept : list_(std::exchange(other.list_.block_, nullptr)) {}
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
        list_.block_ = list.words();
        list.block_ = StringList::EMPTY_BLOCK;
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
        return !a.has_value() || equal_present(a, b);
    }

    // == and compare of the lists of two present ones, whose blocks are
    // never null: SemVer's order reads its rc lists so.
    static bool equal_present(const OptionalStringList& a, const OptionalStringList& b) noexcept {
        return StringList::equal_blocks(a.list_, b.list_, a.list_.block_, b.list_.block_);
    }
    static int compare_present(const OptionalStringList& a, const OptionalStringList& b) noexcept {
        return StringList::compare_blocks(a.list_, b.list_, a.list_.block_, b.list_.block_);
    }
    friend bool operator==(const OptionalStringList& a, std::nullopt_t) noexcept { return !a.has_value(); }

private:
    StringList list_;
};

}  // namespace vorel::package::version
